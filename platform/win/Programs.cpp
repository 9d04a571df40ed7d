#include "platform/win/Programs.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/win/Errors.h"
#include "platform/win/FileNames.h"

bool StartProgram(const AnsiString& FileName, const std::vector<AnsiString>& Arguments) {
  std::string path;
  if (!PathOfName(FileName, path)) return false;
  // Everything the children use is made before the fork: between fork and
  // exec only async-signal-safe calls are allowed.
  std::vector<std::string> args{path};
  args.insert(args.end(), Arguments.begin(), Arguments.end());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) {
    SetLastErrorFromErrno(errno);
    return false;
  }
  // The program is the child of a child that ends at once, so that it never
  // waits as a zombie for this process; a failed exec reports its errno
  // through the pipe, which a successful one closes.
  const pid_t child = ::fork();
  if (child < 0) {
    const int error = errno;
    ::close(report[0]);
    ::close(report[1]);
    SetLastErrorFromErrno(error);
    return false;
  }
  if (child == 0) {
    ::close(report[0]);
    ::setsid();
    const pid_t program = ::fork();
    if (program == 0) {
      ::execv(argv[0], argv.data());
      const int error = errno;
      [[maybe_unused]] ssize_t ignored = ::write(report[1], &error, sizeof error);
      ::_exit(127);
    }
    if (program < 0) {
      const int error = errno;
      [[maybe_unused]] ssize_t ignored = ::write(report[1], &error, sizeof error);
    }
    ::_exit(0);
  }
  ::close(report[1]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  int error = 0;
  ssize_t got;
  do {
    got = ::read(report[0], &error, sizeof error);
  } while (got < 0 && errno == EINTR);
  ::close(report[0]);
  if (got == static_cast<ssize_t>(sizeof error)) {
    SetLastErrorForPath(error, path);
    return false;
  }
  SetLastError(ERROR_SUCCESS);
  return true;
}
