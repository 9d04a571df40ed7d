// Helpers of the workbook file tests: saving and loading through memory, the
// whole of a workbook written down as text, the records of a stream.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "SheetTestSupport.h"
#include "platform/rtl/Streams.h"
#include "platform/spreadsheet/cxSSCompoundFile.h"
#include "platform/spreadsheet/cxSSXlsReader.h"
#include "platform/spreadsheet/cxSSXlsWriter.h"
#include "tests/support/TestFolder.h"

// Gives the workbook tests three views of one workbook: the bytes of its file, the stream of
// records inside that file, and a text listing of its contents. SaveBytes and LoadBytes go between
// a TcxSSWorkbook and bytes through a TMemoryStream, so a round trip needs no disk.
// WorkbookStreamOf unwraps the compound file, and Records splits what it gives into single
// records. FileDump builds its listing from StyleText, ValueText, Num and Hex, and FirstDifference
// reduces two listings to the first line that disagrees. The helpers keep no state between calls.
inline std::vector<Byte> SaveBytes(const TcxSSWorkbook& book) {
  TMemoryStream s;
  TcxSSXlsWriter(book).Write(s);
  const Byte* p = static_cast<const Byte*>(s.Memory());
  return std::vector<Byte>(p, p + s.Size());
}

inline void LoadBytes(const std::vector<Byte>& bytes, TcxSSWorkbook& book) {
  TMemoryStream s;
  // data() of an empty vector may be null, so nothing is written then and the reader gets an empty
  // stream.
  if (!bytes.empty()) s.WriteBuffer(bytes.data(), static_cast<Int64>(bytes.size()));
  // Writing leaves the position after the last byte; without this the reader would start at the
  // end.
  s.SetPosition(0);
  TcxSSXlsReader::Read(s, book);
}

// The caller owns the book. If the reader throws, the unique_ptr frees it on the way out.
inline std::unique_ptr<TcxSSWorkbook> LoadBytes(const std::vector<Byte>& bytes) {
  auto book = std::make_unique<TcxSSWorkbook>();
  LoadBytes(bytes, *book);
  return book;
}

inline std::vector<Byte> WorkbookStreamOf(const std::vector<Byte>& file) {
  TMemoryStream s;
  s.WriteBuffer(file.data(), static_cast<Int64>(file.size()));
  s.SetPosition(0);
  return TcxSSCompoundFile::Read(s);
}

inline std::vector<Byte> FileBytes(const std::string& path) {
  const std::string s = FileContent(path);
  return std::vector<Byte>(s.begin(), s.end());
}

inline std::string Hex(const std::vector<Byte>& b) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (Byte c : b) {
    // High half first, two digits for each byte: 0x1f becomes "1f".
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

inline std::string Num(Double v) {
  char buf[40];
  // 17 significant digits tell any two different finite doubles apart: 0.1 prints as
  // 0.10000000000000001. The longest such text has 24 characters, so the buffer has room.
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

inline std::string StyleText(const TcxSSCellStyle& s) {
  return U(s.FontName) + " " + std::to_string(s.FontSize) + (s.Bold ? " B" : "") + (s.Italic ? " I" : "") +
         (s.Underline ? " U" : "") + (s.StrikeOut ? " S" : "") + " fc" + std::to_string(s.FontColor) + " fill" +
         std::to_string(s.FillColor) + " al" + std::to_string(static_cast<int>(s.HorzAlign)) + " nf" +
         std::to_string(static_cast<int>(s.NumberFormat)) + "." + std::to_string(s.Decimals);
}

// The prefix keeps kinds apart that would read alike: the number 1 is "n:1", the text 1 is "t:1",
// true is "b:1". A boolean is held in Number.
inline std::string ValueText(const TcxSSValue& v) {
  switch (v.Kind) {
    case TcxSSValueKind::Empty: return "empty";
    case TcxSSValueKind::Number: return "n:" + Num(v.Number);
    case TcxSSValueKind::Text: return "t:" + U(v.Text);
    case TcxSSValueKind::Boolean: return v.Number != 0 ? "b:1" : "b:0";
    case TcxSSValueKind::Error: return "e:" + U(cxSSErrorText(v.Error));
  }
  return "?";
}

// Everything the file keeps of a workbook, one line per fact: stricter than
// Dump (exact numbers, cell kinds, decimals, palette, kept tokens).
inline std::string FileDump(const TcxSSWorkbook& book) {
  std::string out = "active " + std::to_string(book.ActivePage()) + "\n";
  for (Integer i = 0; i < cxSSPaletteSize; ++i)
    if (book.PaletteColor(i) != TcxSSWorkbook::DefaultPalette()[i])
      out += "palette " + std::to_string(i) + " " + std::to_string(book.PaletteColor(i)) + "\n";
  out += "default style " + StyleText(book.Style(0)) + "\n";
  for (Integer p = 0; p < book.PageCount(); ++p) {
    const TcxSSPage& page = book.Page(p);
    out += "page " + U(page.Caption()) + "\n";
    for (const auto& [c, w] : page.Layout().ColumnWidths) out += " col " + std::to_string(c) + " " + std::to_string(w) + "\n";
    for (const auto& [r, h] : page.Layout().RowHeights) out += " row " + std::to_string(r) + " " + std::to_string(h) + "\n";
    for (const auto& m : page.Merges()) out += " merge " + U(SelectionReference(m)) + "\n";
    for (const auto& [key, cell] : page.Cells()) {
      out += " " + U(cxSSCellRefText(TcxSSCellRef{cxSSKeyRow(key), cxSSKeyCol(key)})) + " k" +
             std::to_string(static_cast<int>(cell.Kind)) + " " + ValueText(cell.Value);
      if (cell.Formula) {
        out += " " + U(cell.Formula->Text(book));
        if (!cell.Formula->StoredTokens().empty()) out += " kept:" + Hex(cell.Formula->StoredTokens());
      }
      out += " | " + StyleText(book.Style(cell.Style)) + "\n";
    }
  }
  return out;
}

// The first line where two dumps differ, both ways, "" when they are equal.
inline std::string FirstDifference(const std::string& expected, const std::string& actual) {
  std::size_t a = 0, b = 0;
  for (;;) {
    const std::size_t ea = expected.find('\n', a), eb = actual.find('\n', b);
    // A dump ends in a newline, so an empty piece follows its last line. Comparing "a\n" with
    // "a\nb\n" therefore sets "" against "b" in the second round, and a line missing at the end is
    // reported.
    const std::string la = expected.substr(a, ea == std::string::npos ? std::string::npos : ea - a);
    const std::string lb = actual.substr(b, eb == std::string::npos ? std::string::npos : eb - b);
    if (la != lb) return "expected: " + la + "\nactual:   " + lb;
    if (ea == std::string::npos || eb == std::string::npos) return "";
    a = ea + 1;
    b = eb + 1;
  }
}

// The records of a stream "Workbook": number and data.
inline std::vector<std::pair<Word, std::vector<Byte>>> Records(const std::vector<Byte>& s) {
  std::vector<std::pair<Word, std::vector<Byte>>> out;
  std::size_t pos = 0;
  while (pos + 4 <= s.size()) {
    // Both header fields are little-endian, the low byte first: 09 08 10 00 is record 0x0809 with
    // 16 bytes of data.
    const Word id = static_cast<Word>(s[pos] | (s[pos + 1] << 8));
    const std::size_t len = static_cast<std::size_t>(s[pos + 2] | (s[pos + 3] << 8));
    // Data that would run past the end stops the walk; the whole records before it are still
    // returned.
    if (pos + 4 + len > s.size()) break;
    out.emplace_back(id, std::vector<Byte>(s.begin() + static_cast<long>(pos) + 4, s.begin() + static_cast<long>(pos + 4 + len)));
    pos += 4 + len;
  }
  return out;
}

// Runs a command and answers what it printed; Status its exit status.
inline std::string RunCommand(const std::string& command, int& status) {
  std::string out;
  // The command goes through the shell, and only its standard output comes back through the pipe.
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    status = -1;
    return out;
  }
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  // Closed only after reading to the end, or a command still writing could be cut off. pclose
  // waits for it and gives a status in waitpid's form: 0 is a normal exit with code 0, other codes
  // need WEXITSTATUS.
  status = pclose(pipe);
  return out;
}

inline std::string FixturePath(const std::string& name) {
  const char* dir = std::getenv("VX_XLS_DATA");
  // Without the variable the name is taken from the current folder.
  return std::string(dir ? dir : ".") + "/" + name;
}
