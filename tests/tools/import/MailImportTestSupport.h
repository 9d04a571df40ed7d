// What the mail file import's tests share: the independent fixture writers
// (Python's email and mailbox packages, a struct script for ".dbx" files)
// and small readers of what they write.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

// Runs the fixture script with Arguments; its standard output.
inline std::string RunMailFixtures(const std::string& Arguments) {
  const char* script = std::getenv("VX_MAIL_FIXTURES");
  if (script == nullptr) {
    ADD_FAILURE() << "VX_MAIL_FIXTURES is not set";
    return {};
  }
  const std::string command = "python3 '" + std::string(script) + "' " + Arguments;
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    EXPECT_EQ(pclose(pipe), 0) << command;
  } else {
    ADD_FAILURE() << "cannot run " << command;
  }
  return out;
}

inline std::string ReadBytesOf(const std::string& File) {
  std::ifstream in(File, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteBytesTo(const std::string& File, const std::string& Bytes) {
  std::ofstream(File, std::ios::binary) << Bytes;
}

// LF line ends made CR LF.
inline std::string WithCrLf(const std::string& Text) {
  std::string out;
  for (std::size_t i = 0; i < Text.size(); ++i) {
    if (Text[i] == '\n' && (i == 0 || Text[i - 1] != '\r')) out += '\r';
    out += Text[i];
  }
  return out;
}

// The subjects a ".dbx" case should give and the skipped count, as the
// script prints them.
struct TDbxExpectation {
  std::vector<std::string> Subjects;
  int Skipped = -1;
};

inline TDbxExpectation ParseDbxExpectation(const std::string& Output) {
  TDbxExpectation e;
  std::istringstream lines(Output);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("skipped ", 0) == 0)
      e.Skipped = std::stoi(line.substr(8));
    else if (!line.empty())
      e.Subjects.push_back(line);
  }
  return e;
}

// The value of a message text's "Subject: " line.
inline std::string SubjectOf(const std::string& Text) {
  const auto at = Text.find("Subject: ");
  if (at == std::string::npos) return {};
  const auto end = Text.find("\r\n", at);
  return Text.substr(at + 9, end == std::string::npos ? std::string::npos : end - at - 9);
}
