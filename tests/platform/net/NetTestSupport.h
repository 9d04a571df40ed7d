// What the network tests share: the mail servers that
// scripts/mail-test-servers started (read from the env file it wrote), the
// Maildirs they keep, and a scripted server of the test's own on a loopback
// port for what a real server will not do (stay silent, send garbage, send
// at random moments).
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/rtl/Types.h"

namespace nettest {

struct TAccount {
  std::string User;
  std::string Password;
  std::string Maildir;      // Dovecot's mailbox of the user
  std::string SmtpMaildir;  // where Exim delivers mail for the user
};

class TMailServers {
public:
  // The servers of this test run; raises std::runtime_error, saying how to
  // start them, when they do not run.
  static const TMailServers& Get();

  std::string Value(const std::string& Key) const;
  Word Port(const std::string& Key) const;
  std::string Host() const { return Value("MAIL_HOST"); }
  std::string CA() const { return Value("MAIL_CA"); }
  // The user of a group named in tests/platform/net/CMakeLists.txt.
  TAccount Account(const std::string& Group) const;
  // Puts Bytes into the user's inbox with Date ("2001-02-03 04:05:06") as
  // its internal date, through the script's deliver command.
  void Deliver(const TAccount& Account, const std::string& Bytes, const std::string& Date) const;

private:
  std::vector<std::pair<std::string, std::string>> FValues;
};

// A Maildir message file.
struct TMaildirFile {
  std::string Path;
  std::string Bytes;
};
// Every message of the Maildir (new/ and cur/), oldest name first.
std::vector<TMaildirFile> MaildirFiles(const std::string& Maildir);
// Removes every message of the Maildir.
void EmptyMaildir(const std::string& Maildir);
// Waits (a minute at most) until Count messages lie in the Maildir
// whose bytes hold Marker, and answers them.
std::vector<TMaildirFile> WaitForMessages(const std::string& Maildir, const std::string& Marker, std::size_t Count);

// A connection the scripted server accepted.
class TPeer {
public:
  explicit TPeer(int Socket) : FSocket(Socket) {}
  ~TPeer();
  TPeer(const TPeer&) = delete;
  TPeer& operator=(const TPeer&) = delete;
  // Sends every byte; false when the client has gone.
  bool Send(const std::string& Bytes);
  // Sends Bytes in pieces of random sizes (from 1 byte up) drawn from Seed.
  bool SendChopped(const std::string& Bytes, unsigned Seed);
  // The next line without CR LF; false when the client has gone or nothing
  // came for ten seconds.
  bool ReadLine(std::string& Line);
  // Exactly Count bytes, or false.
  bool ReadBytes(std::size_t Count, std::string& Bytes);
  // True when the client sent more than was read, within Milliseconds.
  bool HasMore(int Milliseconds);
  void Close();

private:
  bool Fill();
  int FSocket;
  std::string FBuffer;
};

// Listens on 127.0.0.1 at a free port; each accepted connection runs Script
// on a thread of its own, one after the other.
class TScriptedServer {
public:
  using TScript = std::function<void(TPeer&)>;
  explicit TScriptedServer(TScript Script, int Backlog = 16, bool Accept = true);
  ~TScriptedServer();
  Word Port() const { return FPort; }
  // Connections run to their end so far.
  int Served() const { return FServed.load(); }

private:
  int FListener = -1;
  Word FPort = 0;
  std::atomic<bool> FStop{false};
  std::atomic<int> FServed{0};
  std::thread FThread;
};

// Holds a listener whose backlog is full, so that a connect to Port() is
// never answered.
class TFullBacklog {
public:
  TFullBacklog();
  ~TFullBacklog();
  Word Port() const { return FPort; }

private:
  int FListener = -1;
  Word FPort = 0;
  std::vector<int> FClients;
};

// A UDP port on 127.0.0.1 that takes datagrams and never answers (a name
// server that has gone quiet).
class TSilentUdpPort {
public:
  TSilentUdpPort();
  ~TSilentUdpPort();
  TSilentUdpPort(const TSilentUdpPort&) = delete;
  TSilentUdpPort& operator=(const TSilentUdpPort&) = delete;
  Word Port() const { return FPort; }

private:
  int FSocket = -1;
  Word FPort = 0;
};

// A fresh folder of this test below the process's temporary folder.
std::string TestFolder();
// The text of a unique marker for this test's messages.
std::string UniqueMarker();

}  // namespace nettest
