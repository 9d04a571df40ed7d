// Test helpers of the platform/win tests: a private folder for test files and
// a forked child process that the test drives over pipes.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <string>

// A new empty folder below VX_TEST_TMP (or the system's temporary folder),
// removed with everything in it at the end of the test.
class TTestFolder {
public:
  TTestFolder() {
    const char* base = std::getenv("VX_TEST_TMP");
    std::filesystem::path root = base && *base ? base : std::filesystem::temp_directory_path();
    std::filesystem::create_directories(root);
    std::string pattern = (root / "win-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    FPath = pattern + "/";
  }
  ~TTestFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(FPath, ignored);
  }
  // The folder with its trailing '/'.
  const std::string& Path() const { return FPath; }
  std::string operator/(const std::string& name) const { return FPath + name; }

private:
  std::string FPath;
};

// The whole content of a file, empty when it cannot be read.
inline std::string FileContent(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A child process running Body, which answers the child's exit code. Parent
// and child exchange single characters; Receive answers '\0' when the other
// side has gone. The child touches only simple state and leaves by _exit.
class TChildProcess {
public:
  explicit TChildProcess(const std::function<int(TChildProcess&)>& body) {
    std::signal(SIGPIPE, SIG_IGN);  // a gone child makes Send fail, not end the test
    int toChild[2], toParent[2];
    if (::pipe(toChild) != 0 || ::pipe(toParent) != 0) std::abort();
    FPid = ::fork();
    if (FPid < 0) std::abort();
    if (FPid == 0) {
      ::close(toChild[1]);
      ::close(toParent[0]);
      FReadFd = toChild[0];
      FWriteFd = toParent[1];
      ::_exit(body(*this));
    }
    ::close(toChild[0]);
    ::close(toParent[1]);
    FReadFd = toParent[0];
    FWriteFd = toChild[1];
  }
  ~TChildProcess() {
    ::close(FWriteFd);  // a child waiting for a character sees the end and goes
    if (FPid > 0) Wait();
    ::close(FReadFd);
  }

  // Answers false when the other side has gone.
  bool Send(char c) { return ::write(FWriteFd, &c, 1) == 1; }
  char Receive() {
    char c = 0;
    return ::read(FReadFd, &c, 1) == 1 ? c : '\0';
  }
  // Parent only: waits for the child to end and answers its exit code (-1
  // when it did not exit normally).
  int Wait() {
    int status = 0;
    const pid_t pid = FPid;
    FPid = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
  }

private:
  pid_t FPid = 0;
  int FReadFd = -1;
  int FWriteFd = -1;
};
