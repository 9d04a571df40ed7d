/*
 * Answers charset questions by scanning one constexpr table from the top, and converts text by way
 * of a second table that turns a code page into a converter name. The two tables are linked by the
 * code page number alone, so a page with a row but no converter can still be looked up, yet its
 * text goes to the system ANSI code page. Both conversions first resolve -1, then try the
 * converter, then fall back. The tables are constant, so calls need no particular order.
 */
#include "datamodule/utils/Charsets.h"

#include "platform/rtl/CodePages.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unicode.h"

namespace {

// The Windows font character sets the rows use.
constexpr Byte kAnsi = 0;
constexpr Byte kShiftJis = 128;
constexpr Byte kHangeul = 129;
constexpr Byte kGb2312 = 134;
constexpr Byte kChineseBig5 = 136;
constexpr Byte kGreek = 161;
constexpr Byte kTurkish = 162;
constexpr Byte kHebrew = 177;
constexpr Byte kArabic = 178;
constexpr Byte kBaltic = 186;
constexpr Byte kRussian = 204;
constexpr Byte kThai = 222;
constexpr Byte kEastEurope = 238;

// Row order decides wherever a code page has several rows: 932 gives the name "shift-jis" because
// that row stands before "x-shift-jis", while both names lead to 932. A new alias therefore
// belongs below the row whose name should be given out.
constexpr TCharsetRec kTable[] = {
    {"US ASCII", DefaultCodePage, kAnsi, ""},
    {"US ASCII", DefaultCodePage, kAnsi, "us-ascii"},
    {"Western Europe (ISO)", 28591, kAnsi, "iso-8859-1"},
    {"Western Europe (Windows)", 1252, kAnsi, "windows-1252"},
    {"Latin (3)", 28593, kTurkish, "iso-8859-3"},
    {"Latin (9)", 28605, kAnsi, "iso-8859-15"},
    {"Thai", 874, kThai, "iso-8859-11"},
    {"Japanese (JIS)", 50220, kShiftJis, "iso-2022-jp"},
    {"Japanese (EUC)", 51932, kShiftJis, "euc-jp"},
    {"Japanese (EUC)", 51932, kShiftJis, "x-euc-jp"},
    {"Japanese (Shift-JIS)", 932, kShiftJis, "shift-jis"},
    {"Japanese (Shift-JIS)", 932, kShiftJis, "x-shift-jis"},
    {"Chinese - Simplified (GB2312)", 936, kGb2312, "gb2312"},
    {"Chinese - Simplified (HZ)", 52936, kGb2312, "hz-gb-2312"},
    {"Chinese - Traditional (Big5)", 950, kChineseBig5, "big5"},
    {"Chinese - Traditional (Big5)", 950, kChineseBig5, "x-big5"},
    {"Korean", 949, kHangeul, "iso-2022-kr"},
    {"Korean", 949, kHangeul, "KS_C_5601-1987"},
    {"Korean (EUC)", 51949, kHangeul, "euc-kr"},
    {"Korean (EUC)", 51949, kHangeul, "x-euc-kr"},
    {"Central European (ISO)", 28592, kEastEurope, "iso-8859-2"},
    {"Central European (Windows)", 1250, kEastEurope, "windows-1250"},
    {"Russian (KOI8-R)", 20878, kRussian, "koi8-r"},
    {"Russian (KOI8-R)", 20878, kRussian, "x-koi8-r"},
    {"Russian (KOI8)", 20866, kRussian, "koi8"},
    {"Russian (KOI8)", 20866, kRussian, "x-koi8"},
    {"Russian (ISO)", 28595, kRussian, "iso-8859-5"},
    {"Russian (Windows)", 1251, kRussian, "windows-1251"},
    {"Greek (ISO)", 28597, kGreek, "iso-8859-7"},
    {"Greek (Windows)", 1253, kGreek, "windows-1253"},
    {"Turkish (ISO)", 28599, kTurkish, "iso-8859-9"},
    {"Hebrew (Windows)", 1255, kHebrew, "windows-1255"},
    {"Hebrew (ISO)", 28598, kHebrew, "ISO-8859-8"},
    {"Arabic (ISO)", 28596, kArabic, "iso-8859-6"},
    {"Baltic (ISO)", 28594, kBaltic, "iso-8859-4"},
    {"Unicode (UTF-8)", 65001, kAnsi, "utf-8"},
};

struct TConverterName {
  Integer CodePage;
  const char* Converter;
};

// The converter of every code page the table names, and of the Windows code
// pages that "windows-N" charset names reach without a row. Both KOI8 rows
// carry Russian KOI8-R text.
constexpr TConverterName kConverters[] = {
    {20127, "US-ASCII"},       {28591, "ISO-8859-1"},   {1252, "windows-1252"},
    {28593, "ISO-8859-3"},     {28605, "ISO-8859-15"},  {874, "windows-874"},
    {50220, "ISO-2022-JP"},    {51932, "EUC-JP"},       {932, "windows-932"},
    {936, "windows-936"},      {52936, "HZ-GB-2312"},   {950, "windows-950"},
    {949, "windows-949"},      {51949, "EUC-KR"},       {28592, "ISO-8859-2"},
    {1250, "windows-1250"},    {20878, "KOI8-R"},       {20866, "KOI8-R"},
    {28595, "ISO-8859-5"},     {1251, "windows-1251"},  {28597, "ISO-8859-7"},
    {1253, "windows-1253"},    {28599, "ISO-8859-9"},   {1255, "windows-1255"},
    {28598, "ISO-8859-8"},     {28596, "ISO-8859-6"},   {28594, "ISO-8859-4"},
    {65001, "UTF-8"},          {1254, "windows-1254"},  {1256, "windows-1256"},
    {1257, "windows-1257"},    {1258, "windows-1258"},
};

// The null answer for an unlisted page is what sends both conversions to their fallback.
const char* ConverterOf(Integer codePage) {
  for (const TConverterName& c : kConverters)
    if (c.CodePage == codePage) return c.Converter;
  return nullptr;
}

// Replaces -1 alone; 0 passes through, and the callers skip the converter for it.
Integer ResolveCodePage(Integer codePage) { return codePage == -1 ? DefaultCodePage : codePage; }

}  // namespace

// The span views static storage, so it stays valid for the whole run.
std::span<const TCharsetRec> CharsetTable() { return kTable; }

Integer CharsetToCodePage(const AnsiString& Charset) {
  if (SameText(Charset, "us-ascii")) return DefaultCodePage;
  // Pos counts from 1 and gives 0 when there is no dash. "windows-1254" has its dash at 8, so
  // seven characters are compared and the rest, "1254", becomes the answer although the table has
  // no such row.
  const Integer dash = Pos("-", Charset);
  if (dash > 0 && SameText(Copy(Charset, 1, dash - 1), "windows")) {
    const Integer codePage = StrToIntDef(Copy(Charset, dash + 1, Integer(Charset.size())), 1252);
    // "windows-0" goes on to the table, matches no row there and ends as 20127; "windows-x" has
    // already become 1252.
    if (codePage != 0) return codePage;
  }
  for (const TCharsetRec& row : kTable)
    if (SameText(row.MimeName, Charset)) return row.CodePage;
  return DefaultCodePage;
}

AnsiString CodePageToCharset(Integer CodePage) {
  for (const TCharsetRec& row : kTable)
    if (row.CodePage == CodePage) return row.MimeName;
  return {};
}

Byte CodePageToFontCharset(Integer CodePage) {
  // The table's own UTF-8 row holds the same value, so this return merely saves the scan.
  if (CodePage == 65001) return kAnsi;
  for (const TCharsetRec& row : kTable)
    if (row.CodePage == CodePage) return row.FontCharset;
  return kAnsi;
}

AnsiString WideToCodePage(const WideString& Text, Integer CodePage) {
  CodePage = ResolveCodePage(CodePage);
  AnsiString bytes;
  if (CodePage != 0)
    if (const char* converter = ConverterOf(CodePage)) bytes = WideToCodePageBytes(Text, converter);
  // An empty result stands for failure, so an empty Text passes through the fallback too.
  return bytes.empty() ? WideToSystemAnsi(Text) : bytes;
}

WideString CodePageToWide(const AnsiString& Bytes, Integer CodePage) {
  // With empty input out of the way, an empty text below means that no converter was tried or that
  // it gave nothing.
  if (Bytes.empty()) return {};
  CodePage = ResolveCodePage(CodePage);
  WideString text;
  if (CodePage != 0)
    if (const char* converter = ConverterOf(CodePage)) text = CodePageBytesToWide(Bytes, converter);
  return text.empty() ? SystemAnsiToWide(Bytes) : text;
}

Integer GetLocaleAnsiCodePage(Cardinal /*Locale*/) { return SystemAnsiCodePage; }
