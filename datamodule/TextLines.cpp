#include "datamodule/TextLines.h"

#include <fstream>

#include "platform/rtl/Strings.h"
#include "platform/win/WholeFile.h"

bool LoadTextLines(const AnsiString& FileName, std::vector<WideString>& Lines) {
  std::ifstream in(FileName, std::ios::binary);
  if (!in) return false;
  Lines.clear();
  AnsiString line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (Lines.empty() && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
    Lines.push_back(UTF8Decode(line));
  }
  return true;
}

bool SaveTextLines(const AnsiString& FileName, const std::vector<WideString>& Lines) {
  std::string bytes;
  for (const WideString& line : Lines) bytes += UTF8Encode(line) + "\n";
  // Through the file layer: a file the program holds (the open database)
  // is refused, not written over.
  return TryWriteWholeFile(FileName, bytes);
}
