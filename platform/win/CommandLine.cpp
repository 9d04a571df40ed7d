/*
 * Answers parameter lookups from one process-wide record guarded by a mutex. The first lookup
 * reads and splits the process's arguments and keeps them for later ones, unless a replacement
 * list is set, which takes precedence. Index 0 goes another way: it resolves the executable's link
 * on each call and uses neither the record nor its lock.
 */
#include "platform/win/CommandLine.h"

#include <limits.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <mutex>

namespace {

struct TCommandLine {
  std::mutex Lock;
  bool Read = false;
  std::vector<AnsiString> Arguments;  // the process's own, the program name first
  std::optional<std::vector<AnsiString>> Replaced;
};

TCommandLine& CommandLine() {
  static TCommandLine line;
  return line;
}

// The arguments of the process, each ended by a NUL in /proc/self/cmdline.
std::vector<AnsiString> ReadArguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<AnsiString> arguments;
  std::string::size_type start = 0;
  while (start < all.size()) {
    std::string::size_type end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    arguments.push_back(all.substr(start, end - start));
    // Empty arguments are kept: for prog, NUL, -a, NUL, NUL the ends are 4, 7 and 8, which gives
    // prog, -a and an empty string.
    start = end + 1;
  }
  return arguments;
}

// The parameters after the program name, under the lock.
const std::vector<AnsiString>& Parameters(TCommandLine& line, std::vector<AnsiString>& storage) {
  // The result refers to Replaced or to the caller's storage, so the caller must hold the lock for
  // as long as it uses it.
  if (line.Replaced) return *line.Replaced;
  if (!line.Read) {
    line.Arguments = ReadArguments();
    line.Read = true;
  }
  // With an empty list begin() + 1 would lie past the end, so the range then starts at end().
  storage.assign(line.Arguments.size() > 1 ? line.Arguments.begin() + 1 : line.Arguments.end(),
                 line.Arguments.end());
  return storage;
}

AnsiString ProgramFile() {
  char buffer[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer);
  // readlink writes no terminating NUL, so n gives the length.
  return n > 0 ? AnsiString(buffer, static_cast<std::size_t>(n)) : AnsiString();
}

}  // namespace

Integer ParamCount() {
  TCommandLine& line = CommandLine();
  std::lock_guard<std::mutex> guard(line.Lock);
  std::vector<AnsiString> storage;
  return static_cast<Integer>(Parameters(line, storage).size());
}

AnsiString ParamStr(Integer Index) {
  if (Index == 0) return ProgramFile();
  TCommandLine& line = CommandLine();
  std::lock_guard<std::mutex> guard(line.Lock);
  std::vector<AnsiString> storage;
  const std::vector<AnsiString>& params = Parameters(line, storage);
  if (Index < 0 || static_cast<std::size_t>(Index) > params.size()) return AnsiString();
  return params[static_cast<std::size_t>(Index) - 1];
}

void SetCommandLineForTesting(const std::optional<std::vector<AnsiString>>& Params) {
  TCommandLine& line = CommandLine();
  std::lock_guard<std::mutex> guard(line.Lock);
  line.Replaced = Params;
}
