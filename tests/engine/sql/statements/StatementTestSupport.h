// What the statement tests share: a text parsed through the processor's
// dispatcher without a database, the statement cast to its class, and the
// native error a parse raises.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/foundations/ZDRException.h"
#include "engine/sql/Lexer.h"
#include "engine/sql/statements/SQLCommand.h"
#include "engine/sql/statements/SQLProcessor.h"
#include "engine/values/SQLParams.h"
#include "platform/rtl/Strings.h"

// The first statement of Text, parsed as the processor parses it; the
// statement no longer reaches the lexer afterwards.
inline std::unique_ptr<TZDRSQLCommand> ParseStatement(const std::string& Text, TZDRSQLParams* Params = nullptr,
                                                      const TZDRSQLDatabaseParams* Descriptor = nullptr) {
  TZDRBaseSQLProcessor processor(nullptr, nullptr);
  if (Descriptor != nullptr) processor.DatabaseParams = *Descriptor;
  TZDRLexer lexer(AnsiToWide(Text), Params);
  if (!lexer.NextCommand()) throw EZDRException(30146, "Blank SQL command");
  TToken token;
  lexer.PeekToken(token);
  std::unique_ptr<TZDRSQLCommand> command = processor.CreateStatement(lexer, token);
  command->Lexer = nullptr;
  return command;
}

template <class TStatement>
std::unique_ptr<TStatement> ParseAs(const std::string& Text, TZDRSQLParams* Params = nullptr,
                                    const TZDRSQLDatabaseParams* Descriptor = nullptr) {
  std::unique_ptr<TZDRSQLCommand> command = ParseStatement(Text, Params, Descriptor);
  auto* typed = dynamic_cast<TStatement*>(command.get());
  if (typed == nullptr) {
    ADD_FAILURE() << Text << " was parsed as " << command->ClassName();
    return nullptr;
  }
  command.release();
  return std::unique_ptr<TStatement>(typed);
}

// The native error of the parse of Text; -1 when it parses.
inline Integer ParseError(const std::string& Text, AnsiString* Message = nullptr) {
  try {
    ParseStatement(Text);
  } catch (const EZDRException& e) {
    if (Message != nullptr) *Message = e.Message();
    return e.NativeError;
  }
  return -1;
}
