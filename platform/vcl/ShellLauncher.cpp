/*
 * Starts programs and opens documents through one replaceable object. ShellLauncher() hands out
 * the installed launcher, or a built-in one while none is set. The two program methods resolve the
 * name with FindProgramOnPath first and then start that file with an argument vector.
 */
#include "platform/vcl/ShellLauncher.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/vcl/ShellOpen.h"
#include "platform/win/Programs.h"

extern char** environ;

namespace {

TShellLauncher* Installed = nullptr;

TShellLauncher& DesktopLauncher() {
  static TShellLauncher launcher;
  return launcher;
}

bool IsExecutableFile(const AnsiString& Path) {
  struct stat st {};
  return ::stat(Path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(Path.c_str(), X_OK) == 0;
}

}  // namespace

AnsiString FindProgramOnPath(const AnsiString& Program) {
  if (Program.empty()) return AnsiString();
  if (Program.find('/') != AnsiString::npos) return Program;
  const char* path = std::getenv("PATH");
  const AnsiString folders = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  // With "/a:/b" the folders are read at 0 and 3; start then becomes 6, past the size of 5, and
  // the loop ends.
  while (start <= folders.size()) {
    size_t end = folders.find(':', start);
    if (end == AnsiString::npos) end = folders.size();
    const AnsiString folder = folders.substr(start, end - start);
    // An empty entry, which a shell would read as the current folder, is skipped.
    if (!folder.empty()) {
      const AnsiString candidate = folder + (folder.back() == '/' ? "" : "/") + Program;
      if (IsExecutableFile(candidate)) return candidate;
    }
    start = end + 1;
  }
  return AnsiString();
}

bool TShellLauncher::OpenDocument(const WideString& Target) { return ShellOpen(Target); }

bool TShellLauncher::StartProgram(const AnsiString& Program, const std::vector<AnsiString>& Arguments) {
  const AnsiString file = FindProgramOnPath(Program);
  // The leading :: picks the free function; without it the name would mean this method.
  return !file.empty() && ::StartProgram(file, Arguments);
}

Integer TShellLauncher::RunProgram(const AnsiString& Program, const std::vector<AnsiString>& Arguments,
                                   AnsiString* Output) {
  const AnsiString file = FindProgramOnPath(Program);
  if (file.empty()) return -1;
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(Program.c_str()));
  for (const AnsiString& argument : Arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  int pipeFds[2] = {-1, -1};
  // Close-on-exec keeps both pipe ends out of the started program; the dup2 action below makes a
  // copy without that flag as its standard output.
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, file.c_str(), &actions, nullptr, argv.data(), environ);
  // The parent's write end is closed next; while it stayed open, the read loop would never see the
  // end of the output.
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[1]);
  if (spawned != 0) {
    ::close(pipeFds[0]);
    return -1;
  }
  AnsiString text;
  char buffer[4096];
  // The output is drained before waiting, because a child blocked on a full pipe would never exit.
  for (;;) {
    const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
    if (n > 0) {
      text.append(buffer, static_cast<size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  ::close(pipeFds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return -1;
  if (Output != nullptr) *Output = text;
  // An exit code of 3 returns 3; an end by signal returns -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TShellLauncher& ShellLauncher() { return Installed != nullptr ? *Installed : DesktopLauncher(); }

TShellLauncher* SetShellLauncher(TShellLauncher* Launcher) {
  TShellLauncher* before = Installed;
  Installed = Launcher;
  return before;
}
