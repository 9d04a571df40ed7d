/*
 * Runs a POP3 session in which each command is one line and each status one line. SendCmd does
 * that exchange, and ReadLines collects the further lines that UIDL and RETR bring after a "+OK";
 * they must be read to their end before the next command, or they would be taken for its status.
 * Connect logs in as well, so the other commands are ready to use after it.
 */
#include "platform/net/IdPOP3.h"

#include "platform/net/IdException.h"
#include "platform/net/IdIOHandlerSocket.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/Streams.h"

namespace {

// The explicit length keeps the NUL in the set; without it the text would end before it.
const AnsiString kLineBreaks("\r\n\0", 3);

}  // namespace

TIdPOP3::TIdPOP3() { Port = 110; }

TIdPOP3::~TIdPOP3() = default;

void TIdPOP3::Refused(const AnsiString& Reply) {
  CloseConnection();
  throw EIdReplyError(Reply, 0);
}

bool TIdPOP3::SendCmd(const AnsiString& Command, AnsiString* Reply) {
  TIdIOHandlerSocket& io = IO();
  io.WriteLn(Command);
  AnsiString line = io.ReadLn();
  if (Reply != nullptr) *Reply = line;
  // Only the status line has been read here; a multi-line answer still waits in the handler.
  if (line.compare(0, 3, "+OK") == 0) return true;
  if (line.compare(0, 4, "-ERR") == 0) return false;
  CloseConnection();
  throw EIdProtocolError(Where() + " sent an answer that is not POP3: " + line.substr(0, 200));
}

template <class Sink>
void TIdPOP3::ReadLines(Sink Add) {
  TIdIOHandlerSocket& io = IO();
  for (;;) {
    AnsiString line = io.ReadLn();
    if (line == ".") return;
    // The server doubles a leading dot so that text is not taken for the end mark: "..x" is handed
    // on as ".x". The lone dot must therefore be tested first.
    if (!line.empty() && line[0] == '.') line.erase(0, 1);
    Add(line);
  }
}

void TIdPOP3::Connect() {
  if (UseTLS == utUseRequireTLS || UseTLS == utUseExplicitTLS) {
    throw EIdArgumentError(Where() + ": POP3 connects with TLS from the first byte or without it");
  }
  // Both values are sent as part of a command line, where a line break would begin another
  // command.
  CheckArgument(Username, kLineBreaks, "user name");
  CheckArgument(Password, kLineBreaks, "password");
  TIdTCPClient::Connect();
  try {
    const AnsiString greeting = IO().ReadLn();
    if (greeting.compare(0, 3, "+OK") != 0) Refused(greeting);
    AnsiString reply;
    if (!SendCmd("USER " + Username, &reply)) Refused(reply);
    if (!SendCmd("PASS " + Password, &reply)) Refused(reply);
  } catch (...) {
    CloseConnection();
    throw;
  }
}

Integer TIdPOP3::CheckMessages() {
  AnsiString reply;
  if (!SendCmd("STAT", &reply)) return -1;
  // "+OK count size"
  std::size_t p = 3;
  while (p < reply.size() && reply[p] == ' ') ++p;
  Int64 count = 0;
  bool digits = false;
  while (p < reply.size() && reply[p] >= '0' && reply[p] <= '9' && count < 0x7fffffff) {
    count = count * 10 + (reply[p++] - '0');
    digits = true;
  }
  // The loop stops at the limit before count can overflow. "+OK 3 1200" gives 3; an answer without
  // digits raises.
  if (!digits || count >= 0x7fffffff) {
    CloseConnection();
    throw EIdProtocolError(Where() + " sent an unreadable STAT answer: " + reply.substr(0, 200));
  }
  return static_cast<Integer>(count);
}

bool TIdPOP3::UIDL(TStrings& Dest) {
  Dest.Clear();
  if (!SendCmd("UIDL")) return false;
  ReadLines([&](const AnsiString& line) { Dest.Add(line); });
  return true;
}

bool TIdPOP3::RetrieveRaw(Integer Number, TStream& Dest) {
  if (!SendCmd("RETR " + std::to_string(Number))) return false;
  AnsiString chunk;
  ReadLines([&](const AnsiString& line) {
    chunk += line;
    chunk += "\r\n";
    // ReadLn removed the line ends, so CR LF is put back; the message goes out in pieces of about
    // 64 KiB, not held whole.
    if (chunk.size() >= 65536) {
      Dest.WriteBuffer(chunk.data(), static_cast<Int64>(chunk.size()));
      chunk.clear();
    }
  });
  if (!chunk.empty()) Dest.WriteBuffer(chunk.data(), static_cast<Int64>(chunk.size()));
  return true;
}

bool TIdPOP3::Delete(Integer Number) { return SendCmd("DELE " + std::to_string(Number)); }

void TIdPOP3::Disconnect() { Disconnect(true); }

void TIdPOP3::Disconnect(bool NotifyPeer) {
  // A POP3 server carries out the deletions marked by DELE only on QUIT; closing without it leaves
  // those messages in the mailbox.
  if (NotifyPeer && Connected()) {
    try {
      SendCmd("QUIT");
    } catch (const EIdException&) {
    }
  }
  CloseConnection();
}
