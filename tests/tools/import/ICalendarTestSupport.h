// What the iCalendar import's tests share: a local zone set for one test,
// times as digits, and running a Python peer on files.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/rtl/DateTime.h"
#include "platform/rtl/Types.h"

// The process's local zone while it lives (the reader converts into it).
class TLocalZone {
public:
  explicit TLocalZone(const char* Zone) {
    if (const char* old = std::getenv("TZ")) FOld = old, FHad = true;
    setenv("TZ", Zone, 1);
    tzset();
  }
  ~TLocalZone() {
    if (FHad) setenv("TZ", FOld.c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }
  TLocalZone(const TLocalZone&) = delete;
  TLocalZone& operator=(const TLocalZone&) = delete;

private:
  std::string FOld;
  bool FHad = false;
};

inline std::string Digits(TDateTime Value) { return FormatDateTime("yyyymmddhhnnss", Value); }
inline std::string Minutes(TDateTime Value) { return FormatDateTime("yyyymmddhhnn", Value); }

// Debian's interpreter, which has the packages scripts/setup installs.
inline const char* DebianPython() { return "/usr/bin/python3"; }

// Runs Script with the arguments (quoted) under the zone; the lines it
// printed, its status in Status.
inline std::vector<std::string> RunPeer(const std::filesystem::path& Folder, const char* Script,
                                        const std::vector<std::string>& Arguments, const char* Zone,
                                        int& Status) {
  const auto script = Folder / "peer.py";
  std::ofstream(script) << Script;
  std::string command = std::string("TZ='") + Zone + "' " + DebianPython() + " '" + script.string() + "'";
  for (const std::string& argument : Arguments) command += " '" + argument + "'";
  command += " 2>&1";
  std::vector<std::string> lines;
  Status = -1;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return lines;
  std::string line;
  char buffer[4096];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
    line += buffer;
    if (!line.empty() && line.back() == '\n') {
      line.pop_back();
      lines.push_back(line);
      line.clear();
    }
  }
  if (!line.empty()) lines.push_back(line);
  Status = pclose(pipe);
  return lines;
}

inline std::vector<std::string> SplitOn(const std::string& Text, char Separator) {
  std::vector<std::string> parts;
  size_t at = 0;
  for (;;) {
    const size_t end = Text.find(Separator, at);
    parts.push_back(Text.substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (end == std::string::npos) return parts;
    at = end + 1;
  }
}
