// Shared pieces of the MIME tests: a private folder per test, small message
// fixtures, and the independent reader (Python's email package).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/mime/IdMessage.h"

namespace mimetest {

// A fresh folder below $VX_TEST_TMP (or the system temporary folder).
std::string MakeTestFolder();
void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);

// What the independent reader found in a file: facts by key, in order.
struct TReaderFacts {
  std::multimap<std::string, std::string> Facts;
  std::string One(const std::string& key) const;
  std::vector<std::string> All(const std::string& key) const;
  bool Has(const std::string& key) const { return Facts.count(key) > 0; }
};
TReaderFacts ReadWithPython(const std::string& path);
// Several files in one run of the reader (starting Python is slow).
std::vector<TReaderFacts> ReadWithPython(const std::vector<std::string>& paths);
// Saves the message into a file of the folder and reads it back.
TReaderFacts SaveAndReadWithPython(TIdMessage& message, const std::string& folder);

// Lines joined with LF, then every LF made CR LF: fixtures read like mail.
std::string Crlf(const std::string& text);
std::string Hex(const std::string& bytes);

struct TFixture {
  const char* Name;
  std::string Bytes;
};
// The table of small received messages the reading tests share.
const std::vector<TFixture>& Fixtures();
const TFixture& Fixture(const std::string& name);

}  // namespace mimetest
