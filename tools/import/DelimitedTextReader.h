// The window-free reader of delimited text files (comma- or tab-separated
// values) behind the CSV import: it decodes the file, splits it into lines
// and fields and hands the first line and every later line to a sink.
//
// The rules, which the import window's users rely on:
// - A quote starts a quoted part anywhere in a field (the quote itself is not
//   kept); inside it two quotes in a row give one quote and every other
//   character, the delimiter, CR and LF included, belongs to the field; a
//   single quote ends the quoted part.
// - Outside quotes the delimiter ends a field, CR is dropped (so CR LF and LF
//   read alike) and LF ends the line. An empty delimiter makes every line one
//   field. A last line without LF counts as a line.
// - The first line is the header. Its first MaxColumns fields name the
//   columns; every later line is a data row of exactly that many cells:
//   missing cells are empty and fields beyond the header are dropped.
// - Read with drOwnFields, no line is a header: every line, the first too, is
//   a row of its own fields (at most MaxColumns), as many as it has, and an
//   empty line is a row without fields.
// - Encoding: a UTF-8 byte-order mark, or a file that is valid UTF-8 as a
//   whole, reads as UTF-8; a UTF-16 byte-order mark as UTF-16 of that byte
//   order; anything else as windows-1252, one byte per character.
// - A single field longer than MaxFieldUnits characters (a file that ends
//   inside an opened quote, for one) stops the reading with
//   EDelimitedTextError naming the line where that field's line began.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "platform/rtl/Exception.h"
#include "platform/rtl/Types.h"

VX_DECLARE_EXCEPTION(EDelimitedTextError, Exception);

enum TTextEncoding { teWindows1252, teUtf8, teUtf16LE, teUtf16BE };

// How lines become rows: padded to the header's fields (the first line), or
// each with its own fields and no header.
enum TDelimitedRows { drPaddedToHeader, drOwnFields };

// Where the lines of a file go.
class TDelimitedTextSink {
public:
  virtual ~TDelimitedTextSink() = default;
  // The header's fields (at most MaxColumns); Total is how many the line had.
  virtual void Header(const std::vector<WideString>& Fields, Integer Total) = 0;
  // One data row, as many cells as the header has fields (drOwnFields: the
  // line's own fields).
  virtual void Row(const std::vector<WideString>& Cells) = 0;
};

class TDelimitedTextReader {
public:
  static constexpr Integer BlockSize = 32025;
  static constexpr Integer MaxColumns = 200;
  static constexpr std::size_t MaxFieldUnits = std::size_t{16} << 20;

  // Delimiter: empty or one character.
  explicit TDelimitedTextReader(const WideString& Delimiter, TDelimitedRows Rows = drPaddedToHeader);

  // Called after each block with the bytes read so far and the file's size.
  std::function<void(Int64 Position, Int64 Size)> OnProgress;

  // Reads the whole file into Sink. A file that cannot be opened raises the
  // file stream's EFOpenError; a field over the limit EDelimitedTextError.
  // Whatever the sink raises ends the reading and goes on to the caller.
  void ReadFile(const AnsiString& FileName, TDelimitedTextSink& Sink);
  // The same over bytes in memory (tests, and the file reader's blocks).
  void ReadBytes(const AnsiString& Bytes, TDelimitedTextSink& Sink);

  TTextEncoding Encoding() const noexcept { return FEncoding; }

  // The encoding of a file that starts with Head (at least its first four
  // bytes, when it has them) and of which ValidUtf8 tells whether it is
  // valid UTF-8 as a whole; BomLength gets the length of the byte-order mark.
  static TTextEncoding DetectEncoding(const AnsiString& Head, bool ValidUtf8, Integer& BomLength);

private:
  void Begin(TTextEncoding Encoding, TDelimitedTextSink& Sink);
  void Feed(const char* Bytes, std::size_t Count);
  void Finish();
  void Unit(char16_t C);
  void EndField();
  void EndLine();
  void AddToField(char16_t C);

  char16_t FDelimiter = 0;
  bool FHasDelimiter = false;
  TDelimitedRows FRows = drPaddedToHeader;
  TTextEncoding FEncoding = teWindows1252;
  TDelimitedTextSink* FSink = nullptr;
  // A character that a block boundary split: the code so far and the UTF-8
  // continuation bytes still due, or the first byte of a UTF-16 unit.
  char32_t FCode = 0;
  Integer FPendingNeed = 0;
  Integer FPendingByte = -1;
  // The parser's state.
  WideString FField;
  bool FInQuotes = false;
  bool FQuoteInQuotes = false;
  bool FHeaderDone = false;
  bool FLineHasText = false;
  // Physical lines (every LF counts), for the error text.
  Integer FLine = 1;
  Integer FFieldLine = 1;
  Integer FHeaderTotal = 0;
  std::size_t FHeaderColumns = 0;
  std::vector<WideString> FCells;
};

// True when Bytes are well-formed UTF-8 (no overlong forms, surrogates or
// code points beyond U+10FFFF). Continues a check over blocks: Carry holds
// the bytes of a sequence the last block cut and must start empty.
bool ContinueUtf8Check(const char* Bytes, std::size_t Count, AnsiString& Carry);
