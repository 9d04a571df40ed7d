// What the import's tests share: a sink that keeps what the reader gave it,
// files written byte for byte, and Python's csv module as the peer that
// writes fixtures and reads them back.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/rtl/Strings.h"
#include "tools/import/DelimitedTextReader.h"

using TCsvRow = std::vector<WideString>;
using TCsvRows = std::vector<TCsvRow>;

// Keeps the header as the first row, then the data rows.
class TRecordingSink : public TDelimitedTextSink {
public:
  void Header(const std::vector<WideString>& Fields, Integer Total) override {
    Rows.push_back(Fields);
    HeaderTotal = Total;
  }
  void Row(const std::vector<WideString>& Cells) override { Rows.push_back(Cells); }
  TCsvRows Rows;
  Integer HeaderTotal = 0;
};

inline TCsvRows ReadRows(const AnsiString& Bytes, const WideString& Delimiter = u",") {
  TRecordingSink sink;
  TDelimitedTextReader reader(Delimiter);
  reader.ReadBytes(Bytes, sink);
  return sink.Rows;
}

inline void WriteFile(const std::string& Name, const std::string& Bytes) {
  std::ofstream(Name, std::ios::binary) << Bytes;
}

inline std::string HexOf(const std::string& Bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : Bytes) out += {digits[b >> 4], digits[b & 15]};
  return out.empty() ? "-" : out;
}

inline std::string BytesOfHex(const std::string& Hex) {
  if (Hex == "-") return {};
  std::string out;
  for (std::size_t i = 0; i + 1 < Hex.size(); i += 2) out += static_cast<char>(std::stoi(Hex.substr(i, 2), nullptr, 16));
  return out;
}

struct TPythonCsv {
  const char* Quoting = "minimal";  // or "all"
  const char* Dialect = "excel";    // or "excel-tab"
  const char* LineEnd = "crlf";     // or "lf"
  const char* Encoding = "utf-8";   // a Python codec
};

// Writes Rows to File with Python's csv.writer and answers the rows its
// csv.reader reads back. Fails the test when python3 does not run.
inline TCsvRows WriteByPython(const std::string& File, const TCsvRows& Rows, const TPythonCsv& Options) {
  const char* oracle = std::getenv("VX_CSV_ORACLE");
  if (oracle == nullptr) {
    ADD_FAILURE() << "VX_CSV_ORACLE is not set";
    return {};
  }
  const std::string input = File + ".in";
  {
    std::ofstream in(input, std::ios::binary);
    in << File << ' ' << Options.Quoting << ' ' << Options.Dialect << ' ' << Options.LineEnd << ' '
       << Options.Encoding << '\n';
    for (const TCsvRow& row : Rows) {
      for (std::size_t i = 0; i < row.size(); ++i) in << (i ? " " : "") << HexOf(UTF8Encode(row[i]));
      in << '\n';
    }
  }
  const std::string command = std::string("python3 '") + oracle + "' < '" + input + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    ADD_FAILURE() << "cannot run " << command;
    return {};
  }
  std::string out;
  char buffer[4096];
  for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  EXPECT_EQ(pclose(pipe), 0) << command;
  TCsvRows read;
  std::size_t start = 0;
  while (start < out.size()) {
    std::size_t end = out.find('\n', start);
    if (end == std::string::npos) end = out.size();
    const std::string line = out.substr(start, end - start);
    TCsvRow row;
    std::size_t at = 0;
    while (at <= line.size()) {
      std::size_t blank = line.find(' ', at);
      if (blank == std::string::npos) blank = line.size();
      row.push_back(UTF8Decode(BytesOfHex(line.substr(at, blank - at))));
      at = blank + 1;
    }
    read.push_back(row);
    start = end + 1;
  }
  return read;
}

inline std::string FileBytes(const std::string& Name) {
  std::ifstream in(Name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
