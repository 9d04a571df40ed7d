/*
 * Decodes delimited text and hands its fields to a sink line by line. ReadFile goes through the
 * input twice, first to choose the encoding and then to parse; ReadBytes does the same over
 * memory. Begin resets the state, Feed turns each block into UTF-16 units, Unit runs the quote and
 * delimiter rules on one unit at a time, and EndField and EndLine build the cells. Finish must
 * come last, since it delivers a line that has no LF. Because the decoding and parsing state lives
 * in members, a block may end anywhere, even inside a character or a quoted field.
 */
#include "tools/import/DelimitedTextReader.h"

#include <array>
#include <memory>

#include "platform/rtl/CodePages.h"
#include "platform/rtl/Format.h"
#include "platform/win/FileStream.h"

namespace {

constexpr char16_t ReplacementCharacter = 0xFFFD;

// windows-1252 byte by byte, the table made once from the code page layer.
const std::array<char16_t, 256>& Windows1252Units() {
  static const std::array<char16_t, 256> units = [] {
    std::array<char16_t, 256> table{};
    AnsiString all(256, '\0');
    for (int b = 0; b < 256; ++b) all[static_cast<std::size_t>(b)] = static_cast<char>(b);
    const WideString wide = SystemAnsiToWide(all);
    // A conversion that gives fewer than 256 units leaves the replacement character in the
    // remaining entries, so every byte value can be looked up.
    for (std::size_t b = 0; b < 256; ++b) table[b] = b < wide.size() ? wide[b] : ReplacementCharacter;
    return table;
  }();
  return units;
}

// The continuation bytes a UTF-8 lead byte announces, or -1 for a byte that
// cannot lead; Code gets the lead's bits.
int Utf8Lead(unsigned char B, char32_t& Code) {
  if (B < 0x80) return Code = B, 0;
  // C0 and C1 could only start overlong two-byte forms, so leads begin at C2; F5 and above would
  // pass U+10FFFF.
  if (B >= 0xC2 && B <= 0xDF) return Code = B & 0x1F, 1;
  if (B >= 0xE0 && B <= 0xEF) return Code = B & 0x0F, 2;
  if (B >= 0xF0 && B <= 0xF4) return Code = B & 0x07, 3;
  return -1;
}

// Whether a complete sequence of a lead and Continuations bytes gave a code
// it may stand for (no overlong form, no surrogate).
bool Utf8CodeFits(char32_t Code, int Continuations) {
  // Indexed by the number of continuation bytes: E0 80 80 decodes to 0, below 0x800, and is
  // refused as overlong, while F4 90 80 80 gives 0x110000 and fails the upper limit.
  static constexpr char32_t least[4] = {0, 0x80, 0x800, 0x10000};
  return Code >= least[Continuations] && Code <= 0x10FFFF && (Code < 0xD800 || Code > 0xDFFF);
}

}  // namespace

bool ContinueUtf8Check(const char* Bytes, std::size_t Count, AnsiString& Carry) {
  AnsiString joined;
  const char* data = Bytes;
  std::size_t size = Count;
  if (!Carry.empty()) {
    // The bytes left over go in front of the new block in a separate string, so Carry can be
    // overwritten below while data still points at them.
    joined = Carry + AnsiString(Bytes, Count);
    data = joined.data();
    size = joined.size();
  }
  std::size_t i = 0;
  while (i < size) {
    char32_t code = 0;
    const int need = Utf8Lead(static_cast<unsigned char>(data[i]), code);
    if (need < 0) return false;
    // With size 10, a lead at 8 that needs 2 more bytes would end at index 10, one past the block,
    // so bytes 8 and 9 are carried. Carry thus holds at most three bytes, and the range check
    // waits until the sequence is complete.
    if (i + static_cast<std::size_t>(need) >= size && need > 0) {
      // The sequence goes on in the next block; what is here must fit.
      for (std::size_t k = i + 1; k < size; ++k)
        if ((static_cast<unsigned char>(data[k]) & 0xC0) != 0x80) return false;
      Carry.assign(data + i, size - i);
      return true;
    }
    for (int k = 1; k <= need; ++k) {
      const auto b = static_cast<unsigned char>(data[i + static_cast<std::size_t>(k)]);
      if ((b & 0xC0) != 0x80) return false;
      code = code << 6 | (b & 0x3F);
    }
    if (!Utf8CodeFits(code, need)) return false;
    i += static_cast<std::size_t>(need) + 1;
  }
  Carry.clear();
  return true;
}

TTextEncoding TDelimitedTextReader::DetectEncoding(const AnsiString& Head, bool ValidUtf8, Integer& BomLength) {
  // A Head shorter than the mark compares unequal, so tiny and empty files need no length check. A
  // mark decides before ValidUtf8 is looked at.
  auto starts = [&](const char* Mark, std::size_t Length) { return Head.compare(0, Length, Mark, Length) == 0; };
  BomLength = 0;
  if (starts("\xEF\xBB\xBF", 3)) return BomLength = 3, teUtf8;
  if (starts("\xFF\xFE", 2)) return BomLength = 2, teUtf16LE;
  if (starts("\xFE\xFF", 2)) return BomLength = 2, teUtf16BE;
  return ValidUtf8 ? teUtf8 : teWindows1252;
}

TDelimitedTextReader::TDelimitedTextReader(const WideString& Delimiter, TDelimitedRows Rows)
    : FDelimiter(Delimiter.empty() ? char16_t{0} : Delimiter[0]), FHasDelimiter(!Delimiter.empty()), FRows(Rows) {}

void TDelimitedTextReader::ReadFile(const AnsiString& FileName, TDelimitedTextSink& Sink) {
  // Other programs keep every access while the file is read.
  TFileStream file(FileName, fmOpenRead | fmShareDenyNone);
  const Int64 size = file.Size();
  auto buffer = std::make_unique<char[]>(BlockSize);

  // The first pass only decides the encoding: the whole file must be valid
  // UTF-8 to be read as such.
  AnsiString head;
  bool valid = true;
  AnsiString carry;
  for (;;) {
    const Integer got = file.Read(buffer.get(), BlockSize);
    if (got <= 0) break;
    if (head.size() < 4) head.append(buffer.get(), static_cast<std::size_t>(std::min<Integer>(got, 4)));
    if (valid) valid = ContinueUtf8Check(buffer.get(), static_cast<std::size_t>(got), carry);
    // Once the UTF-8 check has failed, only the first bytes still matter, so the rest of the first
    // pass is skipped.
    if (!valid && head.size() >= 4) break;
  }
  // Bytes still carried at the end are a sequence the file cut off, which makes the whole file
  // invalid as UTF-8.
  valid = valid && carry.empty();
  Integer bom = 0;
  const TTextEncoding encoding = DetectEncoding(head, valid, bom);

  // Goes back for the second pass and starts behind the byte-order mark, so the mark never becomes
  // part of the first field.
  file.SetPosition(bom);
  Begin(encoding, Sink);
  for (;;) {
    const Integer got = file.Read(buffer.get(), BlockSize);
    if (got <= 0) break;
    Feed(buffer.get(), static_cast<std::size_t>(got));
    if (OnProgress) OnProgress(file.Position(), size);
  }
  Finish();
}

void TDelimitedTextReader::ReadBytes(const AnsiString& Bytes, TDelimitedTextSink& Sink) {
  AnsiString carry;
  const bool valid = ContinueUtf8Check(Bytes.data(), Bytes.size(), carry) && carry.empty();
  Integer bom = 0;
  const TTextEncoding encoding = DetectEncoding(Bytes.substr(0, 4), valid, bom);
  Begin(encoding, Sink);
  // Starting behind the mark keeps the reported positions counted from the start of Bytes, so the
  // last one equals the full size.
  for (std::size_t at = static_cast<std::size_t>(bom); at < Bytes.size(); at += BlockSize) {
    const std::size_t count = std::min<std::size_t>(BlockSize, Bytes.size() - at);
    Feed(Bytes.data() + at, count);
    if (OnProgress) OnProgress(static_cast<Int64>(at + count), static_cast<Int64>(Bytes.size()));
  }
  Finish();
}

// Clears whatever an earlier reading left, including one that an exception ended before Finish.
// FHeaderColumns needs no reset: it is used only once FHeaderDone is set, and EndLine sets both
// together.
void TDelimitedTextReader::Begin(TTextEncoding Encoding, TDelimitedTextSink& Sink) {
  FEncoding = Encoding;
  FSink = &Sink;
  FCode = 0;
  FPendingNeed = 0;
  FPendingByte = -1;
  FField.clear();
  FInQuotes = false;
  FQuoteInQuotes = false;
  FHeaderDone = false;
  FLineHasText = false;
  FLine = 1;
  FFieldLine = 1;
  FHeaderTotal = 0;
  FCells.clear();
}

void TDelimitedTextReader::Feed(const char* Bytes, std::size_t Count) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(Bytes);
  switch (FEncoding) {
    case teWindows1252: {
      const auto& units = Windows1252Units();
      for (std::size_t i = 0; i < Count; ++i) Unit(units[bytes[i]]);
      break;
    }
    case teUtf8:
      for (std::size_t i = 0; i < Count; ++i) {
        const unsigned char b = bytes[i];
        if (FPendingNeed > 0) {
          if ((b & 0xC0) == 0x80) {
            FCode = FCode << 6 | (b & 0x3F);
            if (--FPendingNeed > 0) continue;
            // FPendingByte holds the continuations due at the start meanwhile.
            if (!Utf8CodeFits(FCode, FPendingByte)) {
              Unit(ReplacementCharacter);
            } else if (FCode >= 0x10000) {
              // Code points above 0xFFFF become a surrogate pair: U+1F600 less 0x10000 is 0xF600,
              // which gives 0xD83D and 0xDE00.
              Unit(static_cast<char16_t>(0xD800 + ((FCode - 0x10000) >> 10)));
              Unit(static_cast<char16_t>(0xDC00 + ((FCode - 0x10000) & 0x3FF)));
            } else {
              Unit(static_cast<char16_t>(FCode));
            }
            FPendingByte = -1;
            continue;
          }
          // A cut sequence (only in a file with a byte-order mark that is not
          // valid UTF-8) stands for one replacement character.
          FPendingNeed = 0;
          FPendingByte = -1;
          Unit(ReplacementCharacter);
        }
        // Also reached by the byte that broke a sequence off, so that byte is decoded afresh and
        // not lost.
        const int need = Utf8Lead(b, FCode);
        if (need < 0) {
          Unit(ReplacementCharacter);
        } else if (need == 0) {
          Unit(static_cast<char16_t>(b));
        } else {
          FPendingNeed = need;
          FPendingByte = need;
        }
      }
      break;
    case teUtf16LE:
    case teUtf16BE:
      for (std::size_t i = 0; i < Count; ++i) {
        // -1 means no first half is waiting; 0 cannot serve for that, as it is an ordinary byte of
        // a UTF-16 unit.
        if (FPendingByte < 0) {
          FPendingByte = bytes[i];
          continue;
        }
        const unsigned first = static_cast<unsigned>(FPendingByte);
        FPendingByte = -1;
        Unit(static_cast<char16_t>(FEncoding == teUtf16LE ? first | bytes[i] << 8 : first << 8 | bytes[i]));
      }
      break;
  }
}

void TDelimitedTextReader::Finish() {
  // A character the file cut off at its end.
  if (FPendingNeed > 0 || (FEncoding != teUtf8 && FPendingByte >= 0)) Unit(ReplacementCharacter);
  FPendingNeed = 0;
  FPendingByte = -1;
  // After a final LF the flag is false, so no extra row follows; an empty file calls neither
  // Header nor Row.
  if (FLineHasText) EndLine();
  FSink = nullptr;
}

void TDelimitedTextReader::AddToField(char16_t C) {
  FLineHasText = true;
  // Tested before the push, so a field may hold exactly MaxFieldUnits units and the next one
  // raises.
  if (FField.size() >= MaxFieldUnits)
    throw EDelimitedTextError(Format("The field that begins in line %d is longer than 16 MiB (is a closing quote "
                                     "missing?); the file was not read.",
                                     {FFieldLine}));
  FField.push_back(C);
}

// A quote inside quotes is undecided until the next unit arrives, which FQuoteInQuotes remembers
// even across blocks. For "a""b", the second quote is held, the third turns it into one kept
// quote, and the comma after the fourth closes the quoted part and then ends the field as a"b.
void TDelimitedTextReader::Unit(char16_t C) {
  if (C == u'\n') ++FLine;
  if (FInQuotes) {
    if (!FQuoteInQuotes) {
      if (C == u'"')
        FQuoteInQuotes = true;
      else
        AddToField(C);
      return;
    }
    FQuoteInQuotes = false;
    if (C == u'"') {
      AddToField(u'"');
      return;
    }
    // The quote before this character closed the quoted part.
    FInQuotes = false;
  }
  if (C == u'"') {
    FInQuotes = true;
    // A quote or delimiter counts as text although it adds no character, so a last line holding
    // only "" is still delivered.
    FLineHasText = true;
  } else if (FHasDelimiter && C == FDelimiter) {
    FLineHasText = true;
    EndField();
  } else if (C == u'\n') {
    EndLine();
  } else if (C != u'\r') {
    AddToField(C);
  }
}

void TDelimitedTextReader::EndField() {
  if (FRows == drOwnFields) {
    if (FCells.size() < static_cast<std::size_t>(MaxColumns)) FCells.push_back(FField);
  } else if (!FHeaderDone) {
    // Counts past MaxColumns too: a header of 250 fields gives 200 cells and a total of 250.
    ++FHeaderTotal;
    if (FCells.size() < static_cast<std::size_t>(MaxColumns)) FCells.push_back(FField);
  } else if (FCells.size() < FHeaderColumns) {
    // Fields beyond the header's are dropped: they have no column.
    FCells.push_back(FField);
  }
  FField.clear();
  FFieldLine = FLine;
}

void TDelimitedTextReader::EndLine() {
  if (FRows == drOwnFields) {
    // A line without any text has no fields; any other keeps its own.
    if (FLineHasText) {
      EndField();
    } else {
      FField.clear();
      FFieldLine = FLine;
    }
    FSink->Row(FCells);
  } else {
    EndField();
    if (!FHeaderDone) {
      FHeaderDone = true;
      FHeaderColumns = FCells.size();
      FSink->Header(FCells, FHeaderTotal);
    } else {
      FCells.resize(FHeaderColumns);
      FSink->Row(FCells);
    }
  }
  FCells.clear();
  FLineHasText = false;
  FInQuotes = false;
  FQuoteInQuotes = false;
}
