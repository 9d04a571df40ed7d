// The file list reading a folder of 20 000 files (first rows shown, whole
// folder listed) beside "ls -f" of the same folder, started without a shell.
// Printed: the times, the best of a few runs each, and the ratio.
//
//   shellviews_bench [runs]   (default 3)
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/shellviews/VirtualExplorerEasyListview.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/TestSupport.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point Start) { return std::chrono::duration<double>(Clock::now() - Start).count(); }

// "ls -f Folder" with its output thrown away; the time it took.
double TimeLs(const std::string& Folder) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  char ls[] = "ls", flag[] = "-f";
  std::string folder = Folder;
  char* argv[] = {ls, flag, folder.data(), nullptr};
  const auto start = Clock::now();
  pid_t pid = 0;
  if (posix_spawnp(&pid, "ls", &actions, nullptr, argv, environ) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  posix_spawn_file_actions_destroy(&actions);
  return SecondsSince(start);
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  char pattern[] = "/tmp/shellviews-bench-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) return 1;
  const std::string folder = pattern;
  for (int i = 0; i < 20000; ++i) std::ofstream(folder + "/file" + std::to_string(i) + ".txt") << i;

  VclTest::Begin();
  double first = 1e9, whole = 1e9, peer = 1e9;
  {
    TForm form(nullptr, 0);
    form.SetBounds(0, 0, 800, 600);
    auto* list = new TVirtualExplorerEasyListview(&form);
    list->SetParent(&form);
    list->SetAlign(alClient);
    list->SetView(elsReport);
    form.Show();
    VclTest::RunPostedMessages();
    for (int r = 0; r < runs; ++r) {
      list->BrowseToFolder("/");
      const auto start = Clock::now();
      list->BrowseToFolder(folder);
      while (list->ItemCount() == 0) VclTest::RunPostedMessages();
      first = std::min(first, SecondsSince(start));
      while (list->Enumerating()) VclTest::RunPostedMessages();
      whole = std::min(whole, SecondsSince(start));
      if (list->ItemCount() != 20000) {
        std::fprintf(stderr, "shellviews_bench: listed %d files\n", list->ItemCount());
        return 1;
      }
      peer = std::min(peer, TimeLs(folder));
    }
  }
  VclTest::End();
  std::filesystem::remove_all(folder);
  std::printf("Listing 20000 files: first rows %.3f s, all %.3f s; ls -f: %.3f s; ratio %.1f (figure to reach: first "
              "rows under 0.2 s, all under 2 s)\n",
              first, whole, peer, whole / peer);
  return 0;
}
