// A child process of this program that runs a function and talks to its
// parent over a pair of pipes, one character at a time. Tests of code that
// several processes share (byte-range locks, share modes) drive a second
// process with it without touching the operating system themselves.
#pragma once

#include <functional>

class TChildProcess {
public:
  // Forks; the child runs Body and leaves with its answer as exit code,
  // without running the parent's exit handlers or destructors. The child
  // should touch only simple state: other threads of the parent do not exist
  // in it.
  explicit TChildProcess(const std::function<int(TChildProcess&)>& Body);
  // Closes the parent's end (a child waiting for a character sees the end and
  // can go) and waits for a child that is still running.
  ~TChildProcess();
  TChildProcess(const TChildProcess&) = delete;
  TChildProcess& operator=(const TChildProcess&) = delete;

  // False when the other side has gone.
  bool Send(char C);
  // The next character from the other side; '\0' when it has gone.
  char Receive();
  // Parent only: waits for the child to end and answers its exit code (-1
  // when it did not exit normally, or was already waited for).
  int Wait();
  // Parent only: ends the child at once, as a crash or a kill from outside
  // would (nothing of the child runs any more), and waits for it.
  void Kill();

private:
  int FPid = 0;
  int FReadFd = -1;
  int FWriteFd = -1;
};
