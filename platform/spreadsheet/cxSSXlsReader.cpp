/*
 * Turns the records of a workbook stream into a TcxSSWorkbook. Run first reads the global records
 * (fonts, formats, shared texts, sheet list), then makes the pages and the default style, then
 * goes to each worksheet's offset and loads its cells and layout. That order matters: cells look
 * up shared texts and cell formats by index, and a formula may refer to a later page, so the pages
 * need their ids before the first cell is read. One position, Pos, walks the stream throughout. A
 * fault is thrown as EcxSSReadError, and the partly filled book travels with it.
 */
#include "platform/spreadsheet/cxSSXlsReader.h"

#include <map>
#include <optional>

#include "platform/rtl/CodePages.h"
#include "platform/rtl/Strings.h"
#include "platform/spreadsheet/cxSSCompoundFile.h"
#include "platform/spreadsheet/cxSSXlsTokens.h"

using namespace cxSSXls;

namespace {

// These three may stand between a formula and the STRING record that holds its text result;
// Formula steps over them.
enum : Word { rSHRFMLA = 0x04BC, rARRAY = 0x0221, rTABLE = 0x0236 };

// A view of one record: Data points into the stream's bytes and is valid only while those live.
// Length does not count the four header bytes.
struct TRecord {
  Word Id = 0;
  Int64 Offset = 0;  // of the record's header in the stream
  const Byte* Data = nullptr;
  std::size_t Length = 0;
  TBytesIn In() const { return TBytesIn(Data, Length, Offset); }
};

// Color is a palette index, or -1 when the file's colour lies outside the palette.
struct TXlsFont {
  WideString Name = u"Arial";
  Integer Size = 10;
  bool Bold = false, Italic = false, Underline = false, StrikeOut = false;
  Integer Color = -1;
};

// Font and Format stay the file's own numbers until StyleFromXf resolves them after the globals,
// so the order of FONT, FORMAT and XF records does not matter.
struct TXf {
  Integer Font = 0;
  Integer Format = 0;
  Integer Align = 0;
  Integer Pattern = 0;
  Integer FillColor = 64;
};

// Offset counts from the start of the workbook stream. Type 0 is a worksheet, the one kind that
// gets a page.
struct TSheet {
  Cardinal Offset = 0;
  Integer Type = 0;
  WideString Name;
  Integer Page = -1;  // index of the model's page; -1 for sheets not read (charts, macros)
};

// A palette index from a colour index of the file: 8..63 are the palette's
// entries, 0..7 the fixed colours that the palette's first eight repeat.
Integer PaletteIndex(Integer icv) {
  // Colours 10 and 2 both give entry 2; 64 and above give -1.
  if (icv >= kPaletteBase && icv < kPaletteBase + cxSSPaletteSize) return icv - kPaletteBase;
  if (icv >= 0 && icv < kPaletteBase) return icv;
  return -1;
}

// The model's number format of a format code of the file.
void FormatOf(const WideString& code, TcxSSCellStyle& st) {
  // Scans the first section of the code and notes which placeholders occur. "#,##0.00" has digits,
  // two of them after the point, so it is Fixed with 2 decimals; "dd.mm.yyyy hh:mm" has date and
  // time letters, so it is DateTime. A code with no placeholder leaves the style's format as it
  // was.
  bool date = false, time = false, percent = false, inQuote = false;
  Integer decimals = 0;
  bool afterPoint = false, digits = false;
  for (std::size_t i = 0; i < code.size(); ++i) {
    const char16_t c = code[i];
    if (c == u'"') { inQuote = !inQuote; continue; }
    if (inQuote) continue;
    // The character after one of these is not a placeholder, so it is stepped over: in "0\d" the d
    // must not make a date.
    if (c == u'\\' || c == u'_' || c == u'*') { ++i; continue; }
    if (c == u'[') {  // colours and conditions
      while (i < code.size() && code[i] != u']') ++i;
      continue;
    }
    // Later sections would add to the same count: "0.00;-0.00" has to give 2 decimals, not 5.
    if (c == u';') break;
    // Setting this bit folds ASCII letters to lower case, so YYYY and yyyy read alike; the tests
    // for digits and signs use c itself.
    const char16_t l = c | 0x20;
    // An m counts as minutes once an h or s has been seen, otherwise as a month, so "hh:mm" is a
    // time and not a date.
    if (l == u'y' || l == u'd') date = true;
    else if (l == u'h' || l == u's') time = true;
    else if (l == u'm') (time ? time : date) = true;
    else if (c == u'%') percent = true;
    else if (c == u'.') afterPoint = true;
    else if (c == u'0' || c == u'#' || c == u'?') {
      digits = true;
      if (afterPoint) ++decimals;
    }
  }
  using F = TcxSSNumberFormat;
  // Date and time come before percent and digits because a time such as "hh:mm:ss.00" holds digit
  // placeholders too.
  if (date && time) st.NumberFormat = F::DateTime;
  else if (date) st.NumberFormat = F::Date;
  else if (time) st.NumberFormat = F::Time;
  else if (percent) st.NumberFormat = F::Percent;
  else if (digits) st.NumberFormat = F::Fixed;
  else return;
  if (st.NumberFormat == F::Fixed || st.NumberFormat == F::Percent) st.Decimals = decimals;
}

// Serves ids for which the file has no FORMAT record. An id not listed leaves the style's format
// as it was.
void BuiltInFormat(Integer id, TcxSSCellStyle& st) {
  using F = TcxSSNumberFormat;
  auto set = [&](F f, Integer d) {
    st.NumberFormat = f;
    if (f == F::Fixed || f == F::Percent) st.Decimals = d;
  };
  switch (id) {
    case 1: case 3: set(F::Fixed, 0); break;
    case 2: case 4: set(F::Fixed, 2); break;
    case 9: set(F::Percent, 0); break;
    case 10: set(F::Percent, 2); break;
    case 14: case 15: case 16: case 17: set(F::Date, 0); break;
    case 18: case 19: case 20: case 21: case 45: case 46: case 47: set(F::Time, 0); break;
    case 22: set(F::DateTime, 0); break;
    default: break;
  }
}

// Holds the state of one read. The tables are only appended to and not cleared, so an instance is
// good for a single Run.
class TStreamReader {
public:
  explicit TStreamReader(const std::vector<Byte>& data) : D(data) {}
  // Shared, so that the caller can keep the partly filled book after a fault has ended the read.
  std::shared_ptr<TcxSSWorkbook> Book = std::make_shared<TcxSSWorkbook>();

  void Run() {
    Globals();
    MakePages();
    for (TSheet& s : Sheets)
      if (s.Page >= 0) Sheet(s);
    // MakePages has already failed if there is no page, so the upper bound is at least 0, as clamp
    // requires.
    Book->SetActivePage(std::clamp(ActivePage, 0, Book->PageCount() - 1));
  }

private:
  const std::vector<Byte>& D;
  // Offset of the next record's header. Next moves it by whole records, and Sheet sets it anew for
  // each page.
  std::size_t Pos = 0;
  bool LastSkipped = false;  // the record before was one that is not read
  Integer CodePage = 1252;
  bool Date1904 = false;
  std::vector<TXlsFont> Fonts;
  std::map<Integer, WideString> Formats;
  // Kept in file order, since cells name an XF by its position.
  std::vector<TXf> Xfs;
  std::vector<Integer> StyleOfXf;  // -1 until made
  std::vector<TSheet> Sheets;
  std::vector<std::pair<Integer, Integer>> Xtis;  // supbook, first sheet
  std::vector<bool> SelfBook;                     // per SUPBOOK: the workbook itself
  std::vector<WideString> Texts;
  Integer ActivePage = 0;
  // Runs parallel to Sheets, with 0 for a sheet that has no page.
  std::vector<Integer> PageIdOfSheet;

  [[noreturn]] static void Fail(const char* message, Int64 offset) { throw EcxSSReadError(message, offset); }

  // Reads the header, a 2-byte id and a 2-byte length with the low byte first, and moves Pos past
  // the data: a record of length 10 at offset 100 leaves Pos at 114. The test for the end comes
  // first because the unsigned D.size() - Pos would wrap if Pos lay past it.
  TRecord Next() {
    if (Pos >= D.size()) Fail("The workbook stream ends before its last record", static_cast<Int64>(Pos));
    if (D.size() - Pos < 4) Fail("A record is cut short", static_cast<Int64>(Pos));
    TRecord r;
    r.Offset = static_cast<Int64>(Pos);
    r.Id = static_cast<Word>(D[Pos] | (D[Pos + 1] << 8));
    r.Length = static_cast<std::size_t>(D[Pos + 2] | (D[Pos + 3] << 8));
    if (r.Length > D.size() - Pos - 4) Fail("A record's length runs past the end of the stream", r.Offset);
    r.Data = D.data() + Pos + 4;
    Pos += 4 + r.Length;
    return r;
  }
  // Looks at the next id without moving. Near the end of the stream it gives nothing, which equals
  // no id, so the loops that peek simply stop.
  std::optional<Word> PeekId() const {
    if (D.size() - Pos < 4 || Pos >= D.size()) return std::nullopt;
    return static_cast<Word>(D[Pos] | (D[Pos + 1] << 8));
  }
  // A CONTINUE follows only records that take one (those read here join
  // theirs) or records that are not read (whose continuations are skipped).
  void Continuation(const TRecord& r) {
    // The callers mark the CONTINUE itself as skipped, so several in a row after one unread record
    // are accepted.
    if (!LastSkipped) Fail("A CONTINUE record stands where no record continues", r.Offset);
  }

  // Widens one-byte characters. Under code page 1200 each byte is the low half of its character
  // and is taken as it is. Other pages look for a converter by name: 437 tries "windows-437", then
  // "ibm-437". Page 1252, or a page with neither converter, goes to SystemAnsiToWide.
  WideString Narrow(const Byte* p, std::size_t n) const {
    if (CodePage == 1200) {
      WideString s;
      s.reserve(n);
      for (std::size_t i = 0; i < n; ++i) s += static_cast<char16_t>(p[i]);
      return s;
    }
    const AnsiString bytes(reinterpret_cast<const char*>(p), n);
    const std::string name = "windows-" + std::to_string(CodePage);
    if (CodePage != 1252 && CodePageConverterExists(name.c_str())) return CodePageBytesToWide(bytes, name.c_str());
    const std::string ibm = "ibm-" + std::to_string(CodePage);
    if (CodePage != 1252 && CodePageConverterExists(ibm.c_str())) return CodePageBytesToWide(bytes, ibm.c_str());
    return SystemAnsiToWide(bytes);
  }

  // A text with a 1- or 2-byte length, its flags byte and characters.
  WideString String(TBytesIn& in, bool longLength) {
    const Integer cch = longLength ? in.U16() : in.U8();
    const Integer flags = in.U8();
    Integer runs = 0;
    Cardinal ext = 0;
    // Both sizes stand before the characters while the data they describe stands after them, so
    // they are kept for the skip at the end.
    if (flags & 0x08) runs = in.U16();
    if (flags & 0x04) ext = in.U32();
    WideString s;
    if (flags & 1) {
      in.Need(static_cast<std::size_t>(cch) * 2);
      s.reserve(cch);
      for (Integer i = 0; i < cch; ++i) s += static_cast<char16_t>(in.U16());
    } else {
      // Need comes before Here because Narrow reads cch bytes from the raw pointer without a check
      // of its own.
      in.Need(cch);
      s = Narrow(in.Here(), cch);
      in.Skip(cch);
    }
    // Each formatting run takes 4 bytes, so 2 runs and 10 extra bytes skip 18. The skip is capped
    // at what is left, so a record that ends inside this unused tail is still accepted.
    in.Skip(std::min<std::size_t>(in.Left(), static_cast<std::size_t>(runs) * 4 + ext));
    return s;
  }

  void Globals() {
    TRecord bof = Next();
    TBytesIn in = bof.In();
    if (bof.Id != rBOF || bof.Length < 4) Fail("The workbook stream does not start with a BOF record", bof.Offset);
    const Integer version = in.U16();
    const Integer type = in.U16();
    if (version != 0x0600 || type != 0x0005)
      Fail("The workbook stream is not of the version read (BIFF8 workbook globals)", bof.Offset);
    // Ends at the EOF record; if the stream runs out sooner, Next fails. Unhandled ids count as
    // skipped so that their CONTINUE records are let through.
    for (;;) {
      TRecord r = Next();
      TBytesIn rin = r.In();
      bool skipped = false;
      switch (r.Id) {
        case rEOF: return;
        case rCONTINUE: Continuation(r); skipped = true; break;
        case rFILEPASS: Fail("The workbook file is encrypted; encrypted workbooks are not read", r.Offset);
        case rBOF: Fail("A BOF record stands inside the workbook globals", r.Offset);
        case rCODEPAGE: CodePage = rin.U16(); break;
        case rDATEMODE: Date1904 = rin.U16() == 1; break;
        case rWINDOW1: rin.Skip(10); ActivePage = rin.U16(); break;
        case rFONT: {
          TXlsFont f;
          // The height is in twentieths of a point, so 200 gives 10. Values below 20 would give 0,
          // hence the floor of 1.
          f.Size = std::max(1, rin.U16() / 20);
          const Integer grbit = rin.U16();
          f.Italic = grbit & 0x02;
          f.StrikeOut = grbit & 0x08;
          f.Color = PaletteIndex(rin.U16());
          // Either a weight of 700 or more or the flag bit is enough for bold.
          f.Bold = rin.U16() >= 700 || (grbit & 0x01) != 0;
          rin.U16();
          f.Underline = rin.U8() != 0;
          rin.Skip(3);
          f.Name = String(rin, false);
          Fonts.push_back(f);
          break;
        }
        case rFORMAT: {
          const Integer id = rin.U16();
          // A later record with the same id replaces the earlier one.
          Formats[id] = String(rin, true);
          break;
        }
        case rXF: {
          TXf x;
          x.Font = rin.U16();
          x.Format = rin.U16();
          rin.U16();
          x.Align = rin.U8() & 0x07;
          rin.Skip(3);
          rin.U32();
          // The fill pattern is the top six bits of this field. StyleFromXf sets a fill colour
          // only when it is not 0.
          x.Pattern = static_cast<Integer>(rin.U32() >> 26) & 0x3F;
          x.FillColor = rin.U16() & 0x7F;
          Xfs.push_back(x);
          break;
        }
        case rPALETTE: {
          // Entries beyond the model's palette are ignored. Each takes four bytes, of which the
          // first three are used.
          const Integer count = std::min(rin.U16(), cxSSPaletteSize);
          for (Integer i = 0; i < count; ++i) {
            const Cardinal red = rin.U8(), green = rin.U8(), blue = rin.U8();
            rin.U8();
            Book->SetPaletteColor(i, (red << 16) | (green << 8) | blue);
          }
          break;
        }
        case rBOUNDSHEET: {
          TSheet s;
          s.Offset = rin.U32();
          rin.U8();
          s.Type = rin.U8();
          s.Name = String(rin, false);
          Sheets.push_back(s);
          break;
        }
        case rSUPBOOK: {
          rin.U16();
          // An XTI names its book by position, so each SUPBOOK adds an entry, including one for
          // another workbook.
          SelfBook.push_back(r.Length == 4 && rin.U16() == 0x0401);
          break;
        }
        case rEXTERNSHEET: {
          const Integer count = rin.U16();
          for (Integer i = 0; i < count; ++i) {
            const Integer book = rin.U16();
            const Integer first = rin.U16();
            const Integer last = rin.U16();
            // A reference in the model names one page, so a span of sheets cannot be kept: 2 to 2
            // is stored as 2, but 1 to 3 becomes -1 and ends up as a reference error.
            Xtis.emplace_back(book, first == last ? first : -1);
          }
          break;
        }
        case rSST: SharedStrings(r); break;
        default: skipped = true; break;
      }
      LastSkipped = skipped;
    }
  }

  // The shared texts, joined across their CONTINUE records: a text's
  // characters may go on in the next record, which then starts with a new
  // flags byte.
  void SharedStrings(const TRecord& sst) {
    // The CONTINUE records are gathered up front, so the loop in Globals does not see them and a
    // text may cross several borders.
    std::vector<TRecord> parts{sst};
    while (PeekId() == rCONTINUE) parts.push_back(Next());
    std::size_t part = 0;
    std::size_t at = 0;
    auto fail = [&](const char* m) { Fail(m, parts[part].Offset); };
    auto nextPart = [&] {
      if (part + 1 >= parts.size()) fail("The shared texts are cut short");
      ++part;
      at = 0;
    };
    // This and skip cross a record border without reading a flags byte. Such a byte follows the
    // border only where a text's characters are split, and the character loop reads it there.
    auto byte = [&]() -> Integer {
      while (at >= parts[part].Length) nextPart();
      return parts[part].Data[at++];
    };
    auto skip = [&](std::size_t n) {
      while (n > 0) {
        while (at >= parts[part].Length) nextPart();
        const std::size_t k = std::min(n, parts[part].Length - at);
        at += k;
        n -= k;
      }
    };
    auto u16 = [&] { Integer lo = byte(); return lo | (byte() << 8); };
    skip(4);
    const Cardinal unique = static_cast<Cardinal>(u16()) | (static_cast<Cardinal>(u16()) << 16);
    for (Cardinal i = 0; i < unique; ++i) {
      if (part + 1 == parts.size() && at >= parts[part].Length) break;  // fewer than listed: what is there counts
      const Integer cch = u16();
      Integer flags = byte();
      Integer runs = 0;
      Cardinal ext = 0;
      if (flags & 0x08) runs = u16();
      if (flags & 0x04) { ext = static_cast<Cardinal>(u16()); ext |= static_cast<Cardinal>(u16()) << 16; }
      WideString s;
      std::string narrow;
      for (Integer k = 0; k < cch; ++k) {
        if (at >= parts[part].Length) {
          // The next record may change the character width, so the one-byte characters gathered so
          // far are converted now to keep the order. A text of 10 may have 6 narrow characters,
          // then a flags byte with bit 0 set and 4 wide ones.
          if (!narrow.empty()) { s += Narrow(reinterpret_cast<const Byte*>(narrow.data()), narrow.size()); narrow.clear(); }
          nextPart();
          flags = byte();
        }
        if (flags & 1) {
          if (parts[part].Length - at < 2) fail("A shared text's character is split between records");
          s += static_cast<char16_t>(parts[part].Data[at] | (parts[part].Data[at + 1] << 8));
          at += 2;
        } else {
          narrow += static_cast<char>(parts[part].Data[at++]);
        }
      }
      if (!narrow.empty()) s += Narrow(reinterpret_cast<const Byte*>(narrow.data()), narrow.size());
      skip(static_cast<std::size_t>(runs) * 4 + ext);
      // Empty texts get an entry too, since LABELSST names a text by its position.
      Texts.push_back(std::move(s));
    }
  }

  // Numbers the pages over worksheets alone: a worksheet, a chart and a worksheet get the Page
  // values 0, -1 and 1.
  void MakePages() {
    Integer count = 0;
    for (TSheet& s : Sheets)
      if (s.Type == 0) s.Page = count++;
    if (count == 0) Fail("The workbook has no worksheet", 0);
    Book->SetPageCount(count);
    std::vector<WideString> captions;
    for (const TSheet& s : Sheets) {
      PageIdOfSheet.push_back(s.Page >= 0 ? Book->Page(s.Page).Id() : 0);
      if (s.Page >= 0) captions.push_back(s.Name);
    }
    try {
      Book->LoadCaptions(captions);
    } catch (const EcxSSError& e) {
      // Thrown again as a read error so that ReadWorkbookStream can attach the partial book.
      Fail(e.what(), 0);
    }
    StyleOfXf.assign(Xfs.size(), -1);
    // The first cell XF becomes style 0, which StyleOf also returns for an XF number out of range.
    // Filling its cache entry keeps it from being added a second time.
    if (Xfs.size() > static_cast<std::size_t>(kFirstCellXF)) {
      Book->SetDefaultStyle(StyleFromXf(Xfs[kFirstCellXF]));
      StyleOfXf[kFirstCellXF] = 0;
    }
  }

  TcxSSCellStyle StyleFromXf(const TXf& x) const {
    TcxSSCellStyle st;
    // The file's font numbers leave out 4: number 3 is Fonts[3], but number 5 is Fonts[4]. A
    // number that names no font leaves the style's default font.
    const Integer fi = x.Font < 4 ? x.Font : x.Font - 1;
    if (x.Font != 4 && fi >= 0 && fi < static_cast<Integer>(Fonts.size())) {
      const TXlsFont& f = Fonts[fi];
      st.FontName = f.Name;
      st.FontSize = f.Size;
      st.Bold = f.Bold;
      st.Italic = f.Italic;
      st.Underline = f.Underline;
      st.StrikeOut = f.StrikeOut;
      st.FontColor = f.Color;
    }
    // Codes 0 to 3 are cast, so the first four values of TcxSSHorzAlign must keep the file's
    // order. Code 6 is taken as Center and the rest as General.
    st.HorzAlign = x.Align <= 3 ? static_cast<TcxSSHorzAlign>(x.Align)
                   : x.Align == 6 ? TcxSSHorzAlign::Center : TcxSSHorzAlign::General;
    if (x.Pattern != 0) st.FillColor = PaletteIndex(x.FillColor);
    // A FORMAT record of the file wins over the built-in meaning of the same id.
    auto it = Formats.find(x.Format);
    if (it != Formats.end()) FormatOf(it->second, st);
    else BuiltInFormat(x.Format, st);
    return st;
  }

  // A style is made when a cell first needs it, so XFs that no cell uses add nothing to the book,
  // and cells with the same XF share one style.
  Integer StyleOf(Integer xf) {
    if (xf < 0 || xf >= static_cast<Integer>(Xfs.size())) return 0;
    if (StyleOfXf[xf] < 0) StyleOfXf[xf] = Book->AddStyle(StyleFromXf(Xfs[xf]));
    return StyleOfXf[xf];
  }

  // Returns 0 when there is no usable page: an index out of range, another workbook, a span of
  // sheets, or a sheet that is not a worksheet. The formula decoder turns 0 into a reference
  // error.
  Integer PageOfXti(Integer xti) const {
    if (xti < 0 || xti >= static_cast<Integer>(Xtis.size())) return 0;
    const auto [book, sheet] = Xtis[xti];
    if (book < 0 || book >= static_cast<Integer>(SelfBook.size()) || !SelfBook[book]) return 0;
    if (sheet < 0 || sheet >= static_cast<Integer>(PageIdOfSheet.size())) return 0;
    return PageIdOfSheet[sheet];
  }

  // The file stores a date as a plain serial number, and only the cell's format shows that a date
  // is meant, so the style must be known before the value is converted.
  Double Number(Integer style, Double v) const {
    return IsDateFormat(Book->Style(style).NumberFormat) ? SerialToDateTime(v, Date1904) : v;
  }

  // Unpacks a number held in 32 bits. Bit 1 marks a signed 30-bit integer and bit 0 a division by
  // 100: 49383 is 12345 * 4 + 3, so it gives 12345 / 100 = 123.45.
  static Double RK(Cardinal rk) {
    Double v;
    if (rk & 2) {
      v = static_cast<Double>(static_cast<std::int32_t>(rk) >> 2);
    } else {
      // Without bit 1 the upper 30 bits are the top of a double whose other bits are zero:
      // 0x3FF00000 gives 1.0.
      const std::uint64_t bits = static_cast<std::uint64_t>(rk & 0xFFFFFFFCu) << 32;
      std::memcpy(&v, &bits, 8);
    }
    return (rk & 1) ? v / 100 : v;
  }

  // Rows and columns come from unsigned 16-bit fields, so only the upper limits need a test. In
  // MULRK and MULBLANK records first + i can also run past the last column.
  void Put(Integer page, Integer row, Integer col, TcxSSCell cell, Int64 offset) {
    if (col > cxSSMaxCol || row > cxSSMaxRow) Fail("A cell lies outside the sheet", offset);
    Book->LoadCell(page, row, col, cell);
  }
  // Loads a cell that has no formula. The style comes first because Number depends on its format.
  void PutValue(Integer page, Integer row, Integer col, Integer xf, TcxSSValue v, Int64 offset) {
    TcxSSCell c;
    c.Style = StyleOf(xf);
    switch (v.Kind) {
      case TcxSSValueKind::Empty: c.Kind = TcxSSCellKind::Empty; break;
      case TcxSSValueKind::Number: c.Kind = TcxSSCellKind::Number; v.Number = Number(c.Style, v.Number); break;
      case TcxSSValueKind::Text: c.Kind = TcxSSCellKind::Text; break;
      case TcxSSValueKind::Boolean: c.Kind = TcxSSCellKind::Boolean; break;
      case TcxSSValueKind::Error: c.Kind = TcxSSCellKind::Error; break;
    }
    c.Value = std::move(v);
    Put(page, row, col, std::move(c), offset);
  }

  TcxSSError ErrorCode(Integer code, Int64 offset) {
    switch (static_cast<TcxSSError>(code)) {
      case TcxSSError::Null: case TcxSSError::DivZero: case TcxSSError::Value: case TcxSSError::Ref:
      case TcxSSError::Name: case TcxSSError::Num: case TcxSSError::NA: return static_cast<TcxSSError>(code);
    }
    Fail("A cell holds an unknown error code", offset);
  }

  void Sheet(const TSheet& s) {
    if (s.Offset >= D.size()) Fail("A page's records lie past the end of the stream", 0);
    Pos = s.Offset;
    // The record read before this one belongs to another part of the stream, so it must not excuse
    // a CONTINUE here.
    LastSkipped = false;
    TRecord bof = Next();
    TBytesIn bin = bof.In();
    if (bof.Id != rBOF || bof.Length < 4 || bin.U16() != 0x0600 || bin.U16() != 0x0010)
      Fail("A page does not start with a worksheet's BOF record", bof.Offset);
    const Integer page = s.Page;
    TcxSSPageLayout layout = Book->Page(page).Layout();
    // Hands the layout to the book after a fault as well, so that the partial book has what was
    // gathered. An EcxSSError from LoadLayout is swallowed, so it does not replace a fault already
    // on its way out.
    auto finish = [&] {
      try {
        Book->LoadLayout(page, layout);
      } catch (const EcxSSError&) {
      }
    };
    try {
      Records(page, layout);
    } catch (...) {
      finish();
      throw;
    }
    finish();
  }

  void Records(Integer page, TcxSSPageLayout& layout) {
    for (;;) {
      TRecord r = Next();
      TBytesIn in = r.In();
      bool skipped = false;
      switch (r.Id) {
        case rEOF: return;
        case rCONTINUE: Continuation(r); skipped = true; break;
        case rBOF: {  // an embedded object's records (a chart): skipped whole
          // Counts nested BOF and EOF pairs, so the EOF of an inner object does not end the skip
          // early. Next fails if the stream ends first.
          for (Integer depth = 1; depth > 0;) {
            const TRecord inner = Next();
            if (inner.Id == rBOF) ++depth;
            else if (inner.Id == rEOF) --depth;
          }
          skipped = true;
          break;
        }
        case rNUMBER: {
          const Integer row = in.U16(), col = in.U16(), xf = in.U16();
          PutValue(page, row, col, xf, TcxSSValue::MakeNumber(in.F64()), r.Offset);
          break;
        }
        case rRK: {
          const Integer row = in.U16(), col = in.U16(), xf = in.U16();
          PutValue(page, row, col, xf, TcxSSValue::MakeNumber(RK(in.U32())), r.Offset);
          break;
        }
        case rMULRK: {
          const Integer row = in.U16(), first = in.U16();
          // Six bytes hold the row, first column and last column, and each cell takes six more:
          // length 18 means 2 cells, and with first column 3 the last must be 4.
          if (r.Length < 6 || (r.Length - 6) % 6 != 0) Fail("A MULRK record has a wrong length", r.Offset);
          const Integer count = static_cast<Integer>((r.Length - 6) / 6);
          for (Integer i = 0; i < count; ++i) {
            // Read into a variable first, because C++ does not fix the order in which a call's
            // arguments are evaluated and the XF stands before the number.
            const Integer xf = in.U16();
            PutValue(page, row, first + i, xf, TcxSSValue::MakeNumber(RK(in.U32())), r.Offset);
          }
          if (in.U16() != first + count - 1) Fail("A MULRK record's last column does not match", r.Offset);
          break;
        }
        case rLABELSST: {
          const Integer row = in.U16(), col = in.U16(), xf = in.U16();
          const Cardinal index = in.U32();
          // The table may hold fewer texts than it announces, so the index is checked against
          // those that were really read.
          if (index >= Texts.size()) Fail("A text cell names a shared text that does not exist", r.Offset);
          PutValue(page, row, col, xf, TcxSSValue::MakeText(Texts[index]), r.Offset);
          break;
        }
        case rLABEL:
        case rRSTRING: {
          const Integer row = in.U16(), col = in.U16(), xf = in.U16();
          PutValue(page, row, col, xf, TcxSSValue::MakeText(String(in, true)), r.Offset);
          break;
        }
        case rBOOLERR: {
          const Integer row = in.U16(), col = in.U16(), xf = in.U16();
          const Integer v = in.U8();
          // The second byte tells whether the first is an error code or a truth value.
          const bool error = in.U8() != 0;
          PutValue(page, row, col, xf,
                   error ? TcxSSValue::MakeError(ErrorCode(v, r.Offset)) : TcxSSValue::MakeBoolean(v != 0), r.Offset);
          break;
        }
        case rBLANK: {
          const Integer row = in.U16(), col = in.U16(), xf = in.U16();
          PutValue(page, row, col, xf, TcxSSValue(), r.Offset);
          break;
        }
        case rMULBLANK: {
          const Integer row = in.U16(), first = in.U16();
          if (r.Length < 6 || (r.Length - 6) % 2 != 0) Fail("A MULBLANK record has a wrong length", r.Offset);
          const Integer count = static_cast<Integer>((r.Length - 6) / 2);
          for (Integer i = 0; i < count; ++i) PutValue(page, row, first + i, in.U16(), TcxSSValue(), r.Offset);
          if (in.U16() != first + count - 1) Fail("A MULBLANK record's last column does not match", r.Offset);
          break;
        }
        case rFORMULA: Formula(page, r); break;
        case rSTRING: break;  // one that follows no formula
        case rCOLINFO: {
          const Integer first = in.U16();
          const Integer last = std::min(in.U16(), cxSSMaxCol);
          const Integer coldx = in.U16();
          in.U16();
          const Integer options = in.U16();
          // Bit 0 marks a hidden column, which the layout holds as width 0.
          const Integer width = (options & 1) ? 0 : ColdxToWidth(coldx);
          for (Integer c = first; c <= last; ++c) {
            // Default widths are not stored; the erase also undoes an earlier record for the same
            // column.
            if (width == cxSSDefaultColumnWidth) layout.ColumnWidths.erase(c);
            else layout.ColumnWidths[c] = width;
          }
          break;
        }
        case rROW: {
          const Integer row = in.U16();
          in.Skip(4);
          const Integer twips = in.U16() & 0x7FFF;
          in.Skip(4);
          const Cardinal options = in.U32();
          Integer height = -1;
          // Hidden wins over a set height. A row with neither bit keeps the default height,
          // whatever height its record states.
          if (options & 0x20) height = 0;
          else if (options & 0x40) height = TwipsToHeight(twips);
          if (height >= 0 && height != cxSSDefaultRowHeight) layout.RowHeights[row] = height;
          break;
        }
        case rMERGEDCELLS: {
          const Integer count = in.U16();
          for (Integer i = 0; i < count; ++i) {
            TcxSSRange m;
            m.Top = in.U16();
            m.Bottom = in.U16();
            m.Left = in.U16();
            m.Right = in.U16();
            if (!m.IsValid()) Fail("A merged range lies outside the sheet", r.Offset);
            if (!m.IsSingleCell()) layout.Merges.push_back(m);
          }
          break;
        }
        default: skipped = true; break;
      }
      LastSkipped = skipped;
    }
  }

  void Formula(Integer page, const TRecord& r) {
    TBytesIn in = r.In();
    const Integer row = in.U16(), col = in.U16(), xf = in.U16();
    in.Need(8);
    const Byte* result = in.Here();
    const Double number = in.F64();
    in.U16();
    in.U32();
    TcxSSValue value;
    bool text = false;
    // As a double these two top bytes would make a NaN, so they can mark a result that is not a
    // number. Byte 0 then tells its kind and byte 2 holds a truth value or error code.
    if (result[6] == 0xFF && result[7] == 0xFF) {
      switch (result[0]) {
        case 0: text = true; break;
        case 1: value = TcxSSValue::MakeBoolean(result[2] != 0); break;
        case 2: value = TcxSSValue::MakeError(ErrorCode(result[2], r.Offset)); break;
        // The value stays as constructed, the same as for a blank cell.
        case 3: break;
        default: Fail("A formula's result is of an unknown kind", r.Offset);
      }
    } else {
      value = TcxSSValue::MakeNumber(number);
    }
    bool shared = false;
    TcxSSFormulaPtr formula = DecodeFormula(in, [this](Integer xti) { return PageOfXti(xti); }, shared);
    // For other results the records between are left to Records, which skips them as unread.
    if (text) {
      // The text result comes in the STRING record after the formula (past
      // the records of shared and array formulas).
      while (PeekId() == rSHRFMLA || PeekId() == rARRAY || PeekId() == rTABLE) Next();
      WideString s;
      // Without a STRING record the text result is empty.
      if (PeekId() == rSTRING) {
        const TRecord sr = Next();
        TBytesIn sin = sr.In();
        s = String(sin, true);
      }
      value = TcxSSValue::MakeText(std::move(s));
    }
    if (shared || !formula) {  // a shared formula's cells keep their values
      PutValue(page, row, col, xf, value, r.Offset);
      return;
    }
    TcxSSCell c;
    c.Kind = TcxSSCellKind::Formula;
    c.Style = StyleOf(xf);
    // PutValue converts date serials itself; this path bypasses it and has to do the same.
    if (value.Kind == TcxSSValueKind::Number) value.Number = Number(c.Style, value.Number);
    c.Value = std::move(value);
    c.Formula = std::move(formula);
    Put(page, row, col, std::move(c), r.Offset);
  }
};

}  // namespace

std::shared_ptr<TcxSSWorkbook> TcxSSXlsReader::ReadWorkbookStream(const std::vector<Byte>& data) {
  TStreamReader reader(data);
  try {
    reader.Run();
  } catch (EcxSSReadError& e) {
    // Caught by reference and passed on with a plain throw, so the caller gets this same object
    // with Partial set.
    e.Partial = reader.Book;
    throw;
  }
  return reader.Book;
}

// The file is read into a book of its own and TakeContent comes last, so a fault on the way does
// not touch target.
void TcxSSXlsReader::Read(TStream& stream, TcxSSWorkbook& target) {
  const std::vector<Byte> data = TcxSSCompoundFile::Read(stream);
  if (data.empty()) throw EcxSSReadError("The stream \"Workbook\" is empty", 0);
  std::shared_ptr<TcxSSWorkbook> book = ReadWorkbookStream(data);
  target.TakeContent(*book);
}
