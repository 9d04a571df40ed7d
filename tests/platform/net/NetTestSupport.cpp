/*
 * Gives the network tests their far ends: the running mail servers with their Maildirs, and
 * loopback sockets that a test controls itself. The mail side reads the file named by
 * MAIL_TEST_ENV once, answers ports and accounts from it, hands messages to an external deliver
 * command and notices arrivals by polling the Maildir folders. A scripted server has one thread
 * that accepts a connection, runs the script on it to its end, closes it, counts it and then takes
 * the next. Its destructor waits for that thread, so a script must come to an end by itself.
 */
#include "NetTestSupport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

// POSIX leaves this declaration to the program; Deliver passes it on so that the script sees the
// environment of the test.
extern char** environ;

namespace fs = std::filesystem;

namespace nettest {

namespace {

// getenv answers null for an unset variable, from which no std::string may be built; unset and
// empty look the same to the callers.
std::string EnvOrEmpty(const char* Name) {
  const char* value = std::getenv(Name);
  return value != nullptr ? value : "";
}

// A file that cannot be opened, for instance because it was moved after the folder was listed,
// reads as empty.
std::string ReadFile(const fs::path& Path) {
  std::ifstream in(Path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Makes a group name fit for a key: "imap-idle" becomes "IMAP_IDLE". The cast to unsigned char is
// needed because isalnum is undefined for negative values.
std::string KeyOf(const std::string& Group) {
  std::string key;
  for (const char c : Group) key += std::isalnum(static_cast<unsigned char>(c)) ? static_cast<char>(std::toupper(c)) : '_';
  return key;
}

// Binds to port 0, so that the system picks a free port, and reads the choice back into Port in
// host byte order. The caller owns the returned socket.
int ListenOn(int Backlog, Word& Port) {
  const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) throw std::runtime_error("socket failed");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(s, Backlog) != 0) {
    ::close(s);
    throw std::runtime_error("cannot listen on a loopback port");
  }
  socklen_t length = sizeof address;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
  Port = ntohs(address.sin_port);
  return s;
}

}  // namespace

const TMailServers& TMailServers::Get() {
  // Filled on the first call, also when threads race for it. When the lambda throws, the static
  // stays unset and the next call tries again.
  static const TMailServers servers = [] {
    TMailServers result;
    const std::string path = EnvOrEmpty("MAIL_TEST_ENV");
    std::ifstream in(path);
    if (path.empty() || !in) {
      throw std::runtime_error("the mail test servers do not run (no " + path +
                               "): CTest starts them, or run scripts/mail-test-servers start " +
                               fs::path(path).parent_path().string());
    }
    std::string line;
    while (std::getline(in, line)) {
      // Splits at the first '=', so a value may hold more of them; lines without one are passed
      // over.
      const std::size_t equals = line.find('=');
      if (equals != std::string::npos) result.FValues.emplace_back(line.substr(0, equals), line.substr(equals + 1));
    }
    return result;
  }();
  return servers;
}

std::string TMailServers::Value(const std::string& Key) const {
  for (const auto& [key, value] : FValues) {
    if (key == Key) return value;
  }
  throw std::runtime_error("the mail test servers' env file has no " + Key);
}

// A value that is no number raises from stoi and does not turn into port 0.
Word TMailServers::Port(const std::string& Key) const { return static_cast<Word>(std::stoi(Value(Key))); }

TAccount TMailServers::Account(const std::string& Group) const {
  // For the group "pop3" the keys are USER_POP3, PASS_POP3 and so on; Value raises when one of the
  // four is absent.
  const std::string key = KeyOf(Group);
  return {Value("USER_" + key), Value("PASS_" + key), Value("MAILDIR_" + key), Value("SMTP_MAILDIR_" + key)};
}

void TMailServers::Deliver(const TAccount& Account, const std::string& Bytes, const std::string& Date) const {
  const std::string file = TestFolder() + "/message.eml";
  {
    // The block closes the stream, so that the whole message is in the file before the script
    // reads it. Binary mode keeps the line ends as given.
    std::ofstream out(file, std::ios::binary);
    out << Bytes;
  }
  const std::string script = EnvOrEmpty("MAIL_TEST_SERVERS");
  const std::string dir = fs::path(EnvOrEmpty("MAIL_TEST_ENV")).parent_path().string();
  std::vector<std::string> args{script, "deliver", dir, Account.User, file, Date};
  std::vector<char*> argv;
  // The pointers lead into the strings of args, which must not change from here until the process
  // has been started.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawn does not search PATH, so the script has to be given as a path. It returns the
  // error number and not -1, hence the comparison with 0.
  if (::posix_spawn(&pid, script.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
    throw std::runtime_error("cannot start " + script);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // Death by a signal counts as failure too, and the exit status means something only after a
  // normal exit.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("mail-test-servers deliver failed");
}

std::vector<TMaildirFile> MaildirFiles(const std::string& Maildir) {
  std::vector<TMaildirFile> files;
  for (const char* sub : {"new", "cur"}) {
    std::error_code error;
    // With the error code a missing new/ or cur/ counts as empty and does not raise.
    for (const auto& entry : fs::directory_iterator(fs::path(Maildir) / sub, error)) {
      if (entry.is_regular_file()) files.push_back({entry.path().string(), ReadFile(entry.path())});
    }
  }
  // Compares the file names alone; with full paths everything in cur/ would come before new/.
  std::sort(files.begin(), files.end(), [](const TMaildirFile& a, const TMaildirFile& b) {
    return fs::path(a.Path).filename() < fs::path(b.Path).filename();
  });
  return files;
}

void EmptyMaildir(const std::string& Maildir) {
  for (const TMaildirFile& file : MaildirFiles(Maildir)) fs::remove(file.Path);
}

// Looks at least once and then about every 50 ms. When the minute is over it answers what it has,
// which may be fewer than Count, so callers have to check the size.
std::vector<TMaildirFile> WaitForMessages(const std::string& Maildir, const std::string& Marker, std::size_t Count) {
  std::vector<TMaildirFile> found;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  do {
    // Each pass starts afresh, because a message may have moved or been renamed since the last
    // one.
    found.clear();
    for (TMaildirFile& file : MaildirFiles(Maildir)) {
      if (file.Bytes.find(Marker) != std::string::npos) found.push_back(std::move(file));
    }
    if (found.size() >= Count) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  } while (std::chrono::steady_clock::now() < deadline);
  return found;
}

TPeer::~TPeer() { Close(); }

void TPeer::Close() {
  if (FSocket >= 0) ::close(FSocket);
  FSocket = -1;
}

bool TPeer::Send(const std::string& Bytes) {
  std::size_t sent = 0;
  while (sent < Bytes.size()) {
    // The system may take just a part of the bytes, hence the loop. MSG_NOSIGNAL turns a client
    // that has gone into an error return; otherwise SIGPIPE could end the test process.
    const ssize_t n = ::send(FSocket, Bytes.data() + sent, Bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) {
      if (n < 0 && errno == EINTR) continue;
      return false;
    }
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

bool TPeer::SendChopped(const std::string& Bytes, unsigned Seed) {
  std::mt19937 random(Seed);
  std::size_t at = 0;
  while (at < Bytes.size()) {
    // Tiny pieces and large ones, which cut lines, line ends and literals
    // anywhere.
    const std::size_t n = std::min(Bytes.size() - at, random() % 3 == 0 ? 1 + random() % 7 : 1 + random() % 20000);
    if (!Send(Bytes.substr(at, n))) return false;
    at += n;
  }
  return true;
}

// Adds one chunk to FBuffer. A silence of 30 seconds, a closed connection and an error all give
// false, and the callers cannot tell them apart.
bool TPeer::Fill() {
  pollfd entry{FSocket, POLLIN, 0};
  if (::poll(&entry, 1, 30000) <= 0) return false;
  char buffer[8192];
  const ssize_t n = ::recv(FSocket, buffer, sizeof buffer, 0);
  if (n <= 0) return false;
  FBuffer.append(buffer, static_cast<std::size_t>(n));
  return true;
}

bool TPeer::ReadLine(std::string& Line) {
  for (;;) {
    const std::size_t lf = FBuffer.find('\n');
    if (lf != std::string::npos) {
      // Drops one CR before the LF: for "ab\r\n" lf is 3 and two characters remain. The test lf >
      // 0 keeps an empty line from looking before the buffer.
      Line = FBuffer.substr(0, lf > 0 && FBuffer[lf - 1] == '\r' ? lf - 1 : lf);
      FBuffer.erase(0, lf + 1);
      return true;
    }
    if (!Fill()) return false;
  }
}

// Bytes that ReadLine left in the buffer count at once. A close by the client also ends the wait
// with true, since poll reports it as readable.
bool TPeer::HasMore(int Milliseconds) {
  if (!FBuffer.empty()) return true;
  pollfd entry{FSocket, POLLIN, 0};
  return ::poll(&entry, 1, Milliseconds) > 0;
}

// Bytes is changed on success alone; what came beyond Count stays buffered for the next read.
bool TPeer::ReadBytes(std::size_t Count, std::string& Bytes) {
  while (FBuffer.size() < Count) {
    if (!Fill()) return false;
  }
  Bytes = FBuffer.substr(0, Count);
  FBuffer.erase(0, Count);
  return true;
}

TScriptedServer::TScriptedServer(TScript Script, int Backlog, bool Accept) {
  // Listening starts before the constructor returns, so a client may connect to Port() at once and
  // wait in the backlog.
  FListener = ListenOn(Backlog, FPort);
  if (!Accept) return;
  FThread = std::thread([this, Script = std::move(Script)] {
    while (!FStop.load()) {
      pollfd entry{FListener, POLLIN, 0};
      // Wakes every 50 ms to look at FStop, which bounds the wait of the destructor while no
      // script runs.
      if (::poll(&entry, 1, 50) <= 0) continue;
      const int s = ::accept4(FListener, nullptr, nullptr, SOCK_CLOEXEC);
      if (s < 0) continue;
      {
        TPeer peer(s);
        Script(peer);
      }
      // Counted after the peer is closed and the script has returned, so a test that sees the new
      // count may read what the script wrote.
      FServed.fetch_add(1);
    }
  });
}

TScriptedServer::~TScriptedServer() {
  FStop.store(true);
  // Joins before the listener closes, because the thread still polls it. A script that waits for
  // its client delays this, so declare clients after the server: they are then destroyed first.
  if (FThread.joinable()) FThread.join();
  ::close(FListener);
}

TFullBacklog::TFullBacklog() {
  FListener = ListenOn(0, FPort);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(FPort);
  // Connections that complete fill the queue that nobody accepts from; the
  // first that does not complete shows it is full.
  for (int i = 0; i < 64; ++i) {
    // Non-blocking, so that connect returns at once and the poll below decides how long to wait.
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    FClients.push_back(s);
    if (::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) continue;
    pollfd entry{s, POLLOUT, 0};
    // No answer within 200 ms means that the queue is full. The sockets stay open until the
    // destructor, which keeps it full.
    if (::poll(&entry, 1, 200) == 0) return;
  }
  throw std::runtime_error("the loopback listener's backlog did not fill");
}

TFullBacklog::~TFullBacklog() {
  for (const int s : FClients) ::close(s);
  ::close(FListener);
}

// The bound socket is never read. Because the port exists, the system sends back no "port
// unreachable", and a sender has to run into its own time-out.
TSilentUdpPort::TSilentUdpPort() {
  FSocket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (FSocket < 0 || ::bind(FSocket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(FSocket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    throw std::runtime_error("no loopback UDP port");
  FPort = ntohs(address.sin_port);
}

TSilentUdpPort::~TSilentUdpPort() { ::close(FSocket); }

std::string TestFolder() {
  static std::atomic<int> counter{0};
  std::string base = EnvOrEmpty("VX_TEST_TMP");
  if (base.empty()) base = fs::temp_directory_path().string();
  // The process id separates tests that run side by side and the counter separates calls within
  // one process.
  const fs::path folder = fs::path(base) / ("net" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
  fs::create_directories(folder);
  return folder.string();
}

std::string UniqueMarker() {
  static std::atomic<int> counter{0};
  // The random number tells this run's messages from older ones, should a process id come round
  // again.
  std::random_device random;
  return "vx" + std::to_string(::getpid()) + "x" + std::to_string(random()) + "n" + std::to_string(++counter);
}

}  // namespace nettest
