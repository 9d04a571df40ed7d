// The Python peers of the report tests (ini_peer.py and report_peer.py,
// beside each other in this folder; INI_PEER names the first), run with the
// system's own Python.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

// The lines Script printed for Arguments; fails the test when it fails.
inline std::vector<std::string> RunReportPeer(const std::string& Script, const std::string& Arguments) {
  const char* ini = std::getenv("INI_PEER");
  const std::string path = ini != nullptr ? (std::filesystem::path(ini).parent_path() / Script).string() : Script;
  const std::string command = "/usr/bin/python3 '" + path + "' " + Arguments;
  FILE* pipe = ::popen(command.c_str(), "r");
  EXPECT_NE(pipe, nullptr);
  if (pipe == nullptr) return {};
  std::string output;
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
  EXPECT_EQ(::pclose(pipe), 0) << command;
  std::vector<std::string> lines;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}
