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

  WideString Field(TTextEncoding Encoding) {
    static const char16_t common[] = u"abZ 09,;\t\"\r\n\u00e9\u00fc\u20ac";
    static const char16_t wide[] = u"\u0416\u4e2d";
    const unsigned length = Below(10) == 0 ? Below(40000) : Below(12);
    WideString text;
    for (unsigned i = 0; i < length; ++i) {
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

private:
  std::mt19937 FRandom;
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
      for (char16_t c : f) text += c == u'"' ? WideString(u"\"\"") : WideString(1, c);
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
      for (char16_t c : Text) {
        const char high = static_cast<char>(c >> 8), low = static_cast<char>(c & 0xFF);
        bytes += D.Encoding == teUtf16LE ? AnsiString{low, high} : AnsiString{high, low};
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
