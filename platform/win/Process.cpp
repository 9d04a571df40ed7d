/*
 * Forks a child tied to its parent by two pipes, one for each direction. After the fork each side
 * closes the two ends it does not use, so that a read meets the end of the stream once the other
 * side is gone; Send and Receive then work alike on both sides.
 */
#include "platform/win/Process.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

TChildProcess::TChildProcess(const std::function<int(TChildProcess&)>& Body) {
  std::signal(SIGPIPE, SIG_IGN);  // a gone child makes Send fail, not end the parent
  int toChild[2], toParent[2];
  if (::pipe(toChild) != 0) std::abort();
  if (::pipe(toParent) != 0) std::abort();
  FPid = ::fork();
  if (FPid < 0) std::abort();
  if (FPid == 0) {
    ::close(toChild[1]);
    ::close(toParent[0]);
    FReadFd = toChild[0];
    FWriteFd = toParent[1];
    ::_exit(Body(*this));
  }
  ::close(toChild[0]);
  ::close(toParent[1]);
  FReadFd = toParent[0];
  FWriteFd = toChild[1];
}

TChildProcess::~TChildProcess() {
  ::close(FWriteFd);
  if (FPid > 0) Wait();
  ::close(FReadFd);
}

bool TChildProcess::Send(char C) { return ::write(FWriteFd, &C, 1) == 1; }

char TChildProcess::Receive() {
  char c = 0;
  return ::read(FReadFd, &c, 1) == 1 ? c : '\0';
}

int TChildProcess::Wait() {
  if (FPid <= 0) return -1;
  int status = 0;
  const pid_t pid = FPid;
  // Cleared before waiting, so that a later Wait, Kill or the destructor does not wait for the
  // same child twice.
  FPid = 0;
  pid_t got;
  do {
    got = ::waitpid(pid, &status, 0);
  } while (got < 0 && errno == EINTR);
  if (got != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

void TChildProcess::Kill() {
  if (FPid <= 0) return;
  ::kill(FPid, SIGKILL);
  Wait();
}
