// Random rows written by a writer of the test's own, in every encoding and
// quoting the reader takes, read back against the rows they were written
// from (replay with VX_CSV_FUZZ_SEED=<seed>; VX_CSV_FUZZ_FILES files).
#include <gtest/gtest.h>

#include <random>

#include "tests/support/EnvNumber.h"
#include "ImportTestSupport.h"
#include "platform/rtl/CodePages.h"

namespace {

struct TDialect {
  WideString Delimiter;
  bool QuoteAll = false;
  const char* LineEnd = "\r\n";
  TTextEncoding Encoding = teUtf8;
  bool Mark = false;
  bool FinalLineEnd = true;
};

class TCsvGenerator {
public:
  explicit TCsvGenerator(unsigned Seed) : FRandom(Seed) {}

  unsigned Below(unsigned N) { return std::uniform_int_distribution<unsigned>(0, N - 1)(FRandom); }

  TDialect Dialect() {
    static const WideString delimiters[] = {u",", u"\t", u";"};
    TDialect d;
    d.Delimiter = delimiters[Below(3)];
    d.QuoteAll = Below(2) == 0;
    d.LineEnd = Below(2) ? "\r\n" : "\n";
    d.Encoding = static_cast<TTextEncoding>(Below(4));
    d.Mark = d.Encoding == teUtf16LE || d.Encoding == teUtf16BE || (d.Encoding == teUtf8 && Below(2));
    d.FinalLineEnd = Below(4) != 0;
    return d;
  }

  // Mostly short fields; one in ten is long enough to cross the reader's
  // blocks. A long field is a slice of a random text made once per encoding
  // (drawing each of its up to 40 000 characters would be most of the test's
  // time), starting and ending on whole characters.
  WideString Field(TTextEncoding Encoding) {
    if (Below(10) == 0) {
      const WideString& pool = Pool(Encoding);
      std::size_t first = Below(static_cast<unsigned>(pool.size() - MaxLong));
      std::size_t last = first + Below(MaxLong);
      if (IsLowSurrogate(pool[first])) ++first;
      if (last > first && IsHighSurrogate(pool[last - 1])) --last;
      return last > first ? pool.substr(first, last - first) : WideString();
    }
    return Drawn(Encoding, Below(12));
  }

private:
  static constexpr unsigned MaxLong = 40000;
  static bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c < 0xDC00; }
  static bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c < 0xE000; }

  WideString Drawn(TTextEncoding Encoding, unsigned Length) {
    static const char16_t common[] = u"abZ 09,;\t\"\r\n\u00e9\u00fc\u20ac";
    static const char16_t wide[] = u"\u0416\u4e2d";
    WideString text;
    for (unsigned i = 0; i < Length; ++i) {
      if (Encoding != teWindows1252 && Below(20) == 0) {
        if (Below(2))
          text += u"\U0001F600";
        else
          text += wide[Below(2)];
      } else {
        text += common[Below(sizeof common / sizeof common[0] - 1)];
      }
    }
    return text;
  }
  // Windows-1252 files hold no characters beyond the common ones.
  const WideString& Pool(TTextEncoding Encoding) {
    WideString& pool = Encoding == teWindows1252 ? FNarrowPool : FWidePool;
    if (pool.empty()) pool = Drawn(Encoding, 2 * MaxLong);
    return pool;
  }

  std::mt19937 FRandom;
  WideString FNarrowPool, FWidePool;
};

WideString Written(const TCsvRows& Rows, const TDialect& D) {
  WideString text;
  for (std::size_t r = 0; r < Rows.size(); ++r) {
    const TCsvRow& row = Rows[r];
    for (std::size_t i = 0; i < row.size(); ++i) {
      if (i > 0) text += D.Delimiter;
      const WideString& f = row[i];
      const bool quote = D.QuoteAll || f.find_first_of(D.Delimiter + u"\"\r\n") != WideString::npos ||
                         (row.size() == 1 && f.empty());
      if (!quote) {
        text += f;
        continue;
      }
      text += u'"';
      for (std::size_t from = 0;;) {
        const std::size_t quote = f.find(u'"', from);
        text.append(f, from, quote == WideString::npos ? WideString::npos : quote + 1 - from);
        if (quote == WideString::npos) break;
        text += u'"';
        from = quote + 1;
      }
      text += u'"';
    }
    if (r + 1 < Rows.size() || D.FinalLineEnd) text += AnsiToWide(D.LineEnd);
  }
  return text;
}

AnsiString Encoded(const WideString& Text, const TDialect& D) {
  switch (D.Encoding) {
    case teWindows1252:
      return WideToSystemAnsi(Text);
    case teUtf8:
      return (D.Mark ? AnsiString("\xEF\xBB\xBF") : AnsiString()) + UTF8Encode(Text);
    case teUtf16LE:
    case teUtf16BE: {
      AnsiString bytes = D.Encoding == teUtf16LE ? "\xFF\xFE" : "\xFE\xFF";
      bytes.resize(2 + 2 * Text.size());
      const std::size_t highAt = D.Encoding == teUtf16LE ? 1 : 0;
      for (std::size_t i = 0; i < Text.size(); ++i) {
        bytes[2 + 2 * i + highAt] = static_cast<char>(Text[i] >> 8);
        bytes[2 + 2 * i + 1 - highAt] = static_cast<char>(Text[i] & 0xFF);
      }
      return bytes;
    }
  }
  return {};
}

}  // namespace

TEST(DelimitedTextRandomized, ReadsBackTheRowsAWriterWrote) {
  const unsigned seed = EnvNumber("VX_CSV_FUZZ_SEED", 151);
  const unsigned files = EnvNumber("VX_CSV_FUZZ_FILES", 150);
  SCOPED_TRACE("VX_CSV_FUZZ_SEED=" + std::to_string(seed));
  TCsvGenerator g(seed);
  for (unsigned file = 0; file < files; ++file) {
    const TDialect d = g.Dialect();
    const unsigned columns = 1 + g.Below(8);
    TCsvRows written, model;
    TCsvRow header;
    // A windows-1252 file must not happen to be valid UTF-8.
    header.push_back(d.Encoding == teWindows1252 ? WideString(u"Caf\u00e9") : g.Field(d.Encoding));
    for (unsigned c = 1; c < columns; ++c) header.push_back(g.Field(d.Encoding));
    written.push_back(header);
    model.push_back(header);
    const unsigned rows = g.Below(30);
    for (unsigned r = 0; r < rows; ++r) {
      // Now and then a row of fewer or more fields than the header.
      const unsigned count = g.Below(6) == 0 ? 1 + g.Below(columns + 3) : columns;
      TCsvRow row;
      for (unsigned c = 0; c < count; ++c) row.push_back(g.Field(d.Encoding));
      written.push_back(row);
      row.resize(columns);
      model.push_back(row);
    }
    const AnsiString bytes = Encoded(Written(written, d), d);
    TRecordingSink sink;
    TDelimitedTextReader reader(d.Delimiter);
    reader.ReadBytes(bytes, sink);
    ASSERT_EQ(sink.Rows, model) << "file " << file;
    ASSERT_EQ(reader.Encoding(), d.Encoding) << "file " << file;
  }
}

// Read for each line's own fields, no line is a header: every row comes back
// as written, however many fields it has, and an empty line as a row without
// fields.
TEST(DelimitedTextRandomized, ReadsEachLineWithItsOwnFields) {
  const unsigned seed = EnvNumber("VX_CSV_FUZZ_SEED", 159);
  const unsigned files = EnvNumber("VX_CSV_FUZZ_FILES", 40);
  SCOPED_TRACE("VX_CSV_FUZZ_SEED=" + std::to_string(seed));
  TCsvGenerator g(seed);
  for (unsigned file = 0; file < files; ++file) {
    const TDialect d = g.Dialect();
    TCsvRows written;
    TCsvRow first{d.Encoding == teWindows1252 ? WideString(u"Caf\u00e9") : g.Field(d.Encoding)};
    for (unsigned c = g.Below(6); c > 0; --c) first.push_back(g.Field(d.Encoding));
    written.push_back(first);
    for (unsigned r = g.Below(30); r > 0; --r) {
      TCsvRow row;
      for (unsigned c = g.Below(5) == 0 ? 0 : 1 + g.Below(10); c > 0; --c) row.push_back(g.Field(d.Encoding));
      written.push_back(row);
    }
    TCsvRows model = written;
    // A last line without fields and without its line end is no line.
    if (!d.FinalLineEnd && model.back().empty()) model.pop_back();
    const AnsiString bytes = Encoded(Written(written, d), d);
    TRecordingSink sink;
    TDelimitedTextReader reader(d.Delimiter, drOwnFields);
    reader.ReadBytes(bytes, sink);
    ASSERT_EQ(sink.Rows, model) << "file " << file;
    ASSERT_EQ(reader.Encoding(), d.Encoding) << "file " << file;
  }
}
