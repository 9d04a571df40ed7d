/*
 * Turns a workbook model into the binary workbook stream and hands that stream to the compound
 * file writer. A first pass over the cells gathers the styles, fonts and texts in use, because the
 * global records come before the sheets and cells refer to those tables by index. The globals then
 * go out with a zero offset per sheet, which is patched once that sheet's position is known. Cells
 * become the most compact record that holds them exactly, and a formula that cannot be stored as
 * tokens falls back to its last value.
 */
#include "platform/spreadsheet/cxSSXlsWriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <tuple>

#include "platform/spreadsheet/cxSSCompoundFile.h"
#include "platform/spreadsheet/cxSSXlsTokens.h"

using namespace cxSSXls;

namespace {

// The RK form of V, when one holds it exactly: a 30-bit integer, the top 30
// bits of the double, or a 30-bit integer of hundredths.
bool ToRK(Double v, Cardinal& rk) {
  // Negative zero equals 0, so the integer form would drop its sign. It is left to the double form
  // below, which keeps the sign bit.
  const bool negativeZero = v == 0 && std::signbit(v);
  auto integer = [](Double w, Integer& i) {
    // The range is that of a signed 30-bit integer, since two of the 32 bits are taken by the form
    // flags.
    if (!(w == std::floor(w) && w >= -536870912.0 && w <= 536870911.0)) return false;
    i = static_cast<Integer>(w);
    return true;
  };
  Integer i;
  // Flag 2 marks a plain integer: 5 becomes 5 * 4 + 2 = 22.
  if (std::isfinite(v) && !negativeZero && integer(v, i)) {
    rk = (static_cast<Cardinal>(i) << 2) | 2;
    return true;
  }
  std::uint64_t bits;
  std::memcpy(&bits, &v, 8);
  // The low 34 bits must be zero: the 32 that are dropped and the two whose place the flags take.
  // 1.5 is 0x3FF8000000000000 and gives 0x3FF80000, with both flags clear.
  if ((bits & 0x3FFFFFFFFULL) == 0) {
    rk = static_cast<Cardinal>(bits >> 32);
    return true;
  }
  // Flag 3 marks hundredths: 0.1 gives 10 and is stored as 43. Dividing back must return exactly
  // V, otherwise the cell would reload with a slightly different number and needs the full double.
  if (std::isfinite(v) && integer(v * 100, i) && static_cast<Double>(i) / 100 == v) {
    rk = (static_cast<Cardinal>(i) << 2) | 3;
    return true;
  }
  return false;
}

// Builds the whole stream in S for one workbook and is meant for a single Run, as its tables are
// only ever added to. It keeps a reference to the workbook, which must outlive it and stay
// unchanged between collecting and writing.
class TStreamWriter {
public:
  explicit TStreamWriter(const TcxSSWorkbook& book) : Book(book) {}
  TBytesOut S;

  void Run() {
    CollectStyles();
    CollectTexts();
    Globals();
    for (Integer p = 0; p < Book.PageCount(); ++p) {
      // The current size is where this sheet's BOF is about to go, so the patch has to come before
      // Sheet writes anything.
      S.SetU32(SheetOffsetAt[p], static_cast<Cardinal>(S.Size()));
      Sheet(p);
    }
  }

private:
  const TcxSSWorkbook& Book;
  std::vector<Integer> UsedStyles;         // model styles written, in XF order
  std::map<Integer, Integer> XfOfStyle;    // model style -> XF index
  // The tuple order is name, size, bold, italic, underline, strikeout, color. CollectStyles packs
  // it and Globals unpacks it by position, so a change must be made in both.
  std::vector<std::tuple<WideString, Integer, bool, bool, bool, bool, Integer>> Fonts;
  std::vector<Integer> FontOfXf;           // per used style: font index in Fonts
  std::map<std::pair<Integer, Integer>, Integer> CustomFormats;  // (format, decimals) -> id
  std::vector<WideString> Texts;
  std::map<WideString, Integer> TextIndex;
  // Counts text cells including repeats, while Texts holds distinct entries. Text results of
  // formulas are listed in Texts but not counted here.
  Cardinal TextTotal = 0;
  // Per page, the position in S of the offset field inside its BOUNDSHEET record, not the offset
  // itself.
  std::vector<std::size_t> SheetOffsetAt;

  // Appends one complete record. Nothing is split here, so callers must keep the data within the
  // record limit; SharedStrings, which needs CONTINUE records, writes to S directly instead.
  void Record(Word id, const TBytesOut& data) {
    S.U16(id);
    S.U16(static_cast<Integer>(data.Size()));
    S.Bytes(data.Data);
  }

  void CollectStyles() {
    std::vector<bool> used(Book.StyleCount(), false);
    // Style 0 is written even when no cell has it, because XF kFirstCellXF must exist: XfOf falls
    // back to it, and the column and row records name it.
    used[0] = true;
    for (Integer p = 0; p < Book.PageCount(); ++p)
      for (const auto& [key, cell] : Book.Page(p).Cells())
        if (cell.Style >= 0 && cell.Style < Book.StyleCount()) used[cell.Style] = true;
    for (Integer s = 0; s < Book.StyleCount(); ++s)
      if (used[s]) {
        // XF indexes are dense although style numbers may have gaps: with styles 0, 3 and 5 in use
        // they become kFirstCellXF, + 1 and + 2.
        XfOfStyle[s] = kFirstCellXF + static_cast<Integer>(UsedStyles.size());
        UsedStyles.push_back(s);
        const TcxSSCellStyle& st = Book.Style(s);
        // The name is cut to what the one-byte length of ShortString can count, before the
        // comparison, so names equal after the cut share a font.
        auto font = std::make_tuple(st.FontName.substr(0, 255), st.FontSize, st.Bold, st.Italic, st.Underline,
                                    st.StrikeOut, st.FontColor);
        auto it = std::find(Fonts.begin(), Fonts.end(), font);
        // For a new font the distance to the end equals the index that the push_back on the next
        // line gives it, so the index must be taken first.
        FontOfXf.push_back(static_cast<Integer>(it - Fonts.begin()));
        if (it == Fonts.end()) Fonts.push_back(font);
      }
  }

  Integer XfOf(Integer style) const {
    auto it = XfOfStyle.find(style);
    return it == XfOfStyle.end() ? kFirstCellXF : it->second;
  }
  // Falls back to style 0 just as XfOf does, so the number format that decides a date conversion
  // is the one of the XF the cell is written with.
  const TcxSSCellStyle& StyleOf(const TcxSSCell& cell) const {
    return Book.Style(cell.Style >= 0 && cell.Style < Book.StyleCount() ? cell.Style : 0);
  }

  // ValueCell looks its text up without checking for a miss, so any text it may be asked to write
  // has to be collected here.
  void CollectTexts() {
    for (Integer p = 0; p < Book.PageCount(); ++p)
      for (const auto& [key, cell] : Book.Page(p).Cells())
        // A formula's text result is listed too: a formula whose tokens
        // cannot be stored is written as its value.
        if (cell.Kind == TcxSSCellKind::Text ||
            (cell.Kind == TcxSSCellKind::Formula && cell.Value.Kind == TcxSSValueKind::Text)) {
          if (cell.Kind == TcxSSCellKind::Text) ++TextTotal;
          // The index offered is the place the next push_back fills. A repeated text leaves the
          // map unchanged and is not pushed again.
          if (TextIndex.emplace(cell.Value.Text, static_cast<Integer>(Texts.size())).second)
            Texts.push_back(cell.Value.Text);
        }
  }

  // One length byte, then a flags byte of 1 for 16-bit characters. Callers must keep the text to
  // 255 characters: font names are cut beforehand and longer captions are refused.
  static void ShortString(TBytesOut& d, const WideString& s) {
    d.U8(static_cast<Integer>(s.size()));
    d.U8(1);
    for (char16_t c : s) d.U16(c);
  }
  static void LongString(TBytesOut& d, const WideString& s) {
    d.U16(static_cast<Integer>(s.size()));
    d.U8(1);
    for (char16_t c : s) d.U16(c);
  }

  // The number format id of a style, custom ones numbered from 164.
  Integer FormatId(const TcxSSCellStyle& st) {
    using F = TcxSSNumberFormat;
    // Fixed and Percent have built-in ids for 0 and 2 decimals only; other counts leave the switch
    // and get a custom id.
    switch (st.NumberFormat) {
      case F::General: return 0;
      case F::Date: return 14;
      case F::Time: return 20;
      case F::DateTime: return 22;
      case F::Fixed:
        if (st.Decimals == 0) return 1;
        if (st.Decimals == 2) return 2;
        break;
      case F::Percent:
        if (st.Decimals == 0) return 9;
        if (st.Decimals == 2) return 10;
        break;
    }
    // Decimals are clamped before the lookup, so 30 and 35 share one format. If Fixed with 3
    // decimals comes first and Percent with 1 next, they get 164 and 165.
    const auto key = std::make_pair(static_cast<Integer>(st.NumberFormat), std::clamp(st.Decimals, 0, 30));
    auto it = CustomFormats.find(key);
    if (it != CustomFormats.end()) return it->second;
    const Integer id = 164 + static_cast<Integer>(CustomFormats.size());
    CustomFormats[key] = id;
    return id;
  }

  void Globals() {
    TBytesOut d;
    d.U16(0x0600); d.U16(0x0005); d.U16(0x0DBB); d.U16(0x07CC); d.U32(0); d.U32(6);
    Record(rBOF, d);
    d = {}; d.U16(1200); Record(rCODEPAGE, d);
    d = {};
    d.U16(0); d.U16(0); d.U16(0x3000); d.U16(0x1E00); d.U16(0x0038);
    d.U16(Book.ActivePage()); d.U16(0); d.U16(1); d.U16(0x0258);
    Record(rWINDOW1, d);
    d = {}; d.U16(0); Record(rDATEMODE, d);
    for (const auto& [name, size, bold, italic, underline, strike, color] : Fonts) {
      d = {};
      // Font height is stored in twentieths of a point: size 10 gives 200, and a size of 0 is
      // raised to 1 and gives 20.
      d.U16(std::clamp(size, 1, 409) * 20);
      d.U16((bold ? 0x01 : 0) | (italic ? 0x02 : 0) | (strike ? 0x08 : 0));  // bit 0 for readers of older forms
      d.U16(color >= 0 && color < cxSSPaletteSize ? color + kPaletteBase : kAutomaticColor);
      d.U16(bold ? 700 : 400);
      d.U16(0);
      d.U8(underline ? 1 : 0);
      d.U8(0); d.U8(0); d.U8(0);
      ShortString(d, name);
      Record(rFONT, d);
    }
    // FormatId fills CustomFormats as it is called, so every used style must pass through it
    // before the FORMAT records are written. The ids are kept in XF order for the cell XFs below.
    std::vector<Integer> formats;
    for (Integer s : UsedStyles) formats.push_back(FormatId(Book.Style(s)));
    for (const auto& [key, id] : CustomFormats) {
      // Fixed with 3 decimals gives 0.000 and Percent with 1 gives 0.0%.
      WideString code = u"0";
      if (key.second > 0) code += u"." + WideString(key.second, u'0');
      if (key.first == static_cast<Integer>(TcxSSNumberFormat::Percent)) code += u"%";
      d = {};
      d.U16(id);
      LongString(d, code);
      Record(rFORMAT, d);
    }
    // These style XFs occupy the indexes below kFirstCellXF. Their number must match the base used
    // in CollectStyles, or every cell would point at the wrong XF.
    for (Integer i = 0; i < kFirstCellXF; ++i) {
      d = {};
      d.U16(0); d.U16(0); d.U16(0xFFF5); d.U8(0x20); d.U8(0); d.U8(0); d.U8(0);
      d.U32(0); d.U32(0); d.U16(0x20C0);
      Record(rXF, d);
    }
    for (std::size_t i = 0; i < UsedStyles.size(); ++i) {
      const TcxSSCellStyle& st = Book.Style(UsedStyles[i]);
      // Fonts 0 to 3 keep their index and later ones move up by one, so entry 4 of Fonts is
      // referred to as 5.
      const Integer font = FontOfXf[i] < 4 ? FontOfXf[i] : FontOfXf[i] + 1;  // there is no font 4
      const bool fill = st.FillColor >= 0 && st.FillColor < cxSSPaletteSize;
      d = {};
      d.U16(font);
      d.U16(formats[i]);
      d.U16(0x0001);
      d.U8(static_cast<Integer>(st.HorzAlign) | 0x20);
      d.U8(0); d.U8(0); d.U8(0xFC);
      d.U32(0);
      d.U32(fill ? (1u << 26) : 0);
      // The low seven bits hold the pattern color and the next seven the background. Without a
      // fill, 0x20C0 is the pair 64 and 65, the system colors.
      d.U16(fill ? ((st.FillColor + kPaletteBase) | (64 << 7)) : 0x20C0);
      Record(rXF, d);
    }
    d = {}; d.U16(0x8000); d.U8(0); d.U8(0xFF); Record(rSTYLE, d);
    d = {};
    d.U16(cxSSPaletteSize);
    for (Integer i = 0; i < cxSSPaletteSize; ++i) {
      const Cardinal c = Book.PaletteColor(i);
      // The highest of the three color bytes goes first: 0x112233 is written as 11 22 33 00.
      d.U8((c >> 16) & 0xFF); d.U8((c >> 8) & 0xFF); d.U8(c & 0xFF); d.U8(0);
    }
    Record(rPALETTE, d);
    for (Integer p = 0; p < Book.PageCount(); ++p) {
      const WideString& caption = Book.Page(p).Caption();
      if (caption.size() > 255) throw EcxSSWriteError("A page caption is too long for the workbook file");
      d = {};
      d.U32(0); d.U8(0); d.U8(0);
      ShortString(d, caption);
      // Taken before Record runs; the 4 skips the record's id and length, as the offset is its
      // first field. A record starting at 1000 has its offset at 1004.
      SheetOffsetAt.push_back(S.Size() + 4);
      Record(rBOUNDSHEET, d);
    }
    d = {}; d.U16(Book.PageCount()); d.U16(0x0401); Record(rSUPBOOK, d);
    d = {};
    d.U16(Book.PageCount());
    // Entry p covers just sheet p, so an EXTERNSHEET index equals a page index. FormulaCell relies
    // on this when it answers page indexes to EncodeFormula.
    for (Integer p = 0; p < Book.PageCount(); ++p) { d.U16(0); d.U16(p); d.U16(p); }
    Record(rEXTERNSHEET, d);
    SharedStrings();
    d = {}; Record(rEOF, d);
  }

  // The shared texts, CONTINUE records taking what does not fit: a text's
  // characters may be split between records, each continuation starting
  // with its flags byte; a text's header is never split.
  void SharedStrings() {
    // Keeps the index to at most 128 buckets: 1000 texts take 8 per bucket, 2000 take 16 and make
    // 125 buckets.
    const Integer perBucket = std::max<Integer>(8, (static_cast<Integer>(Texts.size()) + 127) / 128);
    std::vector<std::pair<Cardinal, Integer>> buckets;
    std::size_t recordStart = S.Size();
    // The length is written as 0 and filled in by end, so each begin needs its end before the next
    // record starts.
    auto begin = [&](Word id) {
      recordStart = S.Size();
      S.U16(id);
      S.U16(0);
    };
    auto length = [&] { return static_cast<Integer>(S.Size() - recordStart - 4); };
    auto end = [&] { S.SetU16(recordStart + 2, length()); };
    begin(rSST);
    S.U32(TextTotal);
    S.U32(static_cast<Cardinal>(Texts.size()));
    for (std::size_t i = 0; i < Texts.size(); ++i) {
      const WideString& t = Texts[i];
      // Moves to a new record when the 3-byte header would not fit. The bucket position is taken
      // after this, so it refers to the record that really holds the header.
      if (length() + 3 > kMaxRecordData) { end(); begin(rCONTINUE); }
      if (i % perBucket == 0)
        buckets.emplace_back(static_cast<Cardinal>(S.Size()), static_cast<Integer>(S.Size() - recordStart));
      S.U16(static_cast<Integer>(std::min<std::size_t>(t.size(), 0xFFFF)));
      S.U8(1);
      std::size_t at = 0;
      const std::size_t count = std::min<std::size_t>(t.size(), 0xFFFF);
      while (at < count) {
        // Room is counted in whole characters, so none is cut in half: with 5 bytes left, 2
        // characters go in and one byte stays unused.
        std::size_t room = static_cast<std::size_t>(kMaxRecordData - length()) / 2;
        if (room == 0) {
          end();
          begin(rCONTINUE);
          S.U8(1);
          room = static_cast<std::size_t>(kMaxRecordData - length()) / 2;
        }
        const std::size_t n = std::min(room, count - at);
        for (std::size_t k = 0; k < n; ++k) S.U16(t[at + k]);
        at += n;
      }
    }
    end();
    TBytesOut d;
    d.U16(perBucket);
    for (const auto& [ib, cb] : buckets) { d.U32(ib); d.U16(cb); d.U16(0); }
    Record(rEXTSST, d);
  }

  // Cells with a date format hold the model's date value, which is converted to the file's serial
  // number. The RK test and the written number both go through here, so they agree.
  Double NumberOf(const TcxSSCell& cell, Double v) const {
    return IsDateFormat(StyleOf(cell).NumberFormat) ? DateTimeToSerial(v) : v;
  }

  void CellHead(TBytesOut& d, Integer row, Integer col, const TcxSSCell& cell) {
    d.U16(row); d.U16(col); d.U16(XfOf(cell.Style));
  }

  // A value cell (also a formula whose tokens cannot be stored).
  void ValueCell(Integer row, Integer col, const TcxSSCell& cell, const TcxSSValue& v) {
    TBytesOut d;
    CellHead(d, row, col, cell);
    switch (v.Kind) {
      case TcxSSValueKind::Empty: Record(rBLANK, d); return;
      case TcxSSValueKind::Number: {
        const Double n = NumberOf(cell, v.Number);
        Cardinal rk;
        if (ToRK(n, rk)) { d.U32(rk); Record(rRK, d); }
        else { d.F64(n); Record(rNUMBER, d); }
        return;
      }
      case TcxSSValueKind::Text: {
        const auto it = TextIndex.find(v.Text);
        d.U32(static_cast<Cardinal>(it->second));
        Record(rLABELSST, d);
        return;
      }
      // The second byte tells the two uses of BOOLERR apart: 0 for a boolean, 1 for an error code.
      case TcxSSValueKind::Boolean: d.U8(v.Number != 0 ? 1 : 0); d.U8(0); Record(rBOOLERR, d); return;
      case TcxSSValueKind::Error: d.U8(static_cast<Integer>(v.Error)); d.U8(1); Record(rBOOLERR, d); return;
    }
  }

  void FormulaCell(Integer row, Integer col, const TcxSSCell& cell) {
    std::vector<Byte> tokens;
    const Integer pages = Book.PageCount();
    // The callback gives -1 for a page id that is no longer in the workbook. A missing formula
    // object or a failed encoding writes the cell as its last value instead.
    const bool ok = cell.Formula && EncodeFormula(*cell.Formula, [&](Integer id) {
      const Integer index = Book.PageIndexOf(id);
      return index >= 0 && index < pages ? index : -1;
    }, tokens);
    if (!ok) {
      ValueCell(row, col, cell, cell.Value);
      return;
    }
    TBytesOut d;
    CellHead(d, row, col, cell);
    const TcxSSValue& v = cell.Value;
    bool text = false;
    // The cached result takes exactly 8 bytes in every case. A number is the plain double; the
    // others end in 0xFFFF, which no finite double does, and start with a type byte from 0 to 3.
    switch (v.Kind) {
      case TcxSSValueKind::Number: d.F64(NumberOf(cell, v.Number)); break;
      case TcxSSValueKind::Text: d.U8(0); d.U8(0); d.U32(0); d.U16(0xFFFF); text = true; break;
      case TcxSSValueKind::Boolean: d.U8(1); d.U8(0); d.U8(v.Number != 0 ? 1 : 0); d.U8(0); d.U16(0); d.U16(0xFFFF); break;
      case TcxSSValueKind::Error: d.U8(2); d.U8(0); d.U8(static_cast<Integer>(v.Error)); d.U8(0); d.U16(0); d.U16(0xFFFF); break;
      case TcxSSValueKind::Empty: d.U8(3); d.U8(0); d.U32(0); d.U16(0xFFFF); break;
    }
    d.U16(0);  // options
    d.U32(0);
    d.Bytes(tokens);
    Record(rFORMULA, d);
    // The FORMULA record only says that the result is text. The text itself must follow at once in
    // a STRING record.
    if (text) {
      TBytesOut s;
      LongString(s, v.Text.substr(0, 0xFFFF));
      if (s.Size() > static_cast<std::size_t>(kMaxRecordData)) {  // kept short: the record has no continuation here
        s = {};
        // The 3 bytes are LongString's length and flags; the rest holds two bytes per character.
        LongString(s, v.Text.substr(0, (kMaxRecordData - 3) / 2));
      }
      Record(rSTRING, s);
    }
  }

  void Sheet(Integer p) {
    const TcxSSPage& page = Book.Page(p);
    TBytesOut d;
    d.U16(0x0600); d.U16(0x0010); d.U16(0x0DBB); d.U16(0x07CC); d.U32(0); d.U32(6);
    Record(rBOF, d);
    d = {}; d.U16(cxSSDefaultColumnWidth / 7); Record(rDEFCOLWIDTH, d);
    const auto& widths = page.Layout().ColumnWidths;
    for (auto it = widths.begin(); it != widths.end();) {
      // Neighboring columns of equal width share one record. Columns 2, 3, 4 and 6 of the same
      // width give 2 to 4 and 6 to 6, as the gap at 5 ends the run.
      auto last = it;
      auto next = std::next(it);
      while (next != widths.end() && next->first == last->first + 1 && next->second == it->second) last = next++;
      d = {};
      d.U16(it->first); d.U16(last->first); d.U16(WidthToColdx(it->second)); d.U16(kFirstCellXF);
      // A width of 0 sets the hidden flag.
      d.U16(it->second == 0 ? 1 : 0); d.U16(0);
      Record(rCOLINFO, d);
      it = next;
    }
    Integer lastRow = -1, lastCol = -1, firstRow = 0, firstCol = 0;
    if (page.DataArea(lastRow, lastCol)) {
      // Cells are ordered by row, so the first key gives the first row. The first column can occur
      // in any row and needs the scan.
      firstRow = cxSSKeyRow(page.Cells().begin()->first);
      firstCol = cxSSMaxCol;
      for (const auto& [key, cell] : page.Cells()) firstCol = std::min(firstCol, cxSSKeyCol(key));
    } else {
      lastRow = lastCol = -1;
    }
    d = {};
    // The end row and column are exclusive. An empty page has -1 for both and so writes 0 to 0.
    d.U32(static_cast<Cardinal>(firstRow)); d.U32(static_cast<Cardinal>(lastRow + 1));
    d.U16(firstCol); d.U16(lastCol + 1); d.U16(0);
    Record(rDIMENSIONS, d);

    // Rows in blocks of 32: the block's ROW records, then its cells.
    std::map<Integer, std::pair<Integer, Integer>> rows;  // row -> first col, last col + 1
    for (const auto& [key, cell] : page.Cells()) {
      auto [it, fresh] = rows.emplace(cxSSKeyRow(key), std::make_pair(cxSSKeyCol(key), cxSSKeyCol(key) + 1));
      // Columns rise within a row, so the last cell visited sets the end: cells in columns 2 and 5
      // give 2 and 6.
      if (!fresh) it->second.second = cxSSKeyCol(key) + 1;
    }
    // Adds rows that have a height but no cells, with an empty column range. Rows already entered
    // from cells keep their range, since emplace does not overwrite.
    for (const auto& [row, h] : page.Layout().RowHeights) rows.emplace(row, std::make_pair(0, 0));
    // Moves in step with the row loop. Every cell's row is in rows and both run in row order, so
    // each block takes up the cells exactly where the last one stopped.
    auto cellIt = page.Cells().begin();
    for (auto it = rows.begin(); it != rows.end();) {
      const Integer block = it->first / 32;
      auto blockEnd = it;
      while (blockEnd != rows.end() && blockEnd->first / 32 == block) {
        const auto& heights = page.Layout().RowHeights;
        auto h = heights.find(blockEnd->first);
        const bool custom = h != heights.end();
        d = {};
        d.U16(blockEnd->first); d.U16(blockEnd->second.first); d.U16(blockEnd->second.second);
        d.U16(HeightToTwips(custom ? h->second : cxSSDefaultRowHeight));
        d.U16(0); d.U16(0);
        // 0x40 marks a height set in the layout rather than the default; the upper half names the
        // row's XF.
        d.U32(0x00000100u | (custom ? 0x40u : 0u) | (static_cast<Cardinal>(kFirstCellXF) << 16));
        Record(rROW, d);
        ++blockEnd;
      }
      while (cellIt != page.Cells().end() && cxSSKeyRow(cellIt->first) / 32 == block) cellIt = Cells(cellIt, page);
      it = blockEnd;
    }

    d = {};
    const bool active = p == Book.ActivePage();
    // The two extra bits, 0x0600, mark the active page as selected and shown, in agreement with
    // the page named in WINDOW1.
    d.U16(active ? 0x06B6 : 0x00B6); d.U16(0); d.U16(0); d.U16(64); d.U16(0); d.U16(0); d.U16(0); d.U16(0); d.U16(0);
    Record(rWINDOW2, d);
    const auto& merges = page.Merges();
    // 1026 ranges of 8 bytes and the count make 8210 bytes per record. 2000 merges are written as
    // 1026 and 974, and a page without merges writes no record.
    for (std::size_t at = 0; at < merges.size(); at += 1026) {
      const std::size_t n = std::min<std::size_t>(1026, merges.size() - at);
      d = {};
      d.U16(static_cast<Integer>(n));
      for (std::size_t i = at; i < at + n; ++i) {
        d.U16(merges[i].Top); d.U16(merges[i].Bottom); d.U16(merges[i].Left); d.U16(merges[i].Right);
      }
      Record(rMERGEDCELLS, d);
    }
    d = {};
    Record(rEOF, d);
  }

  using TCellIt = std::map<TcxSSCellKey, TcxSSCell>::const_iterator;

  bool RKOf(const TcxSSCell& cell, Cardinal& rk) const {
    return cell.Kind == TcxSSCellKind::Number && ToRK(NumberOf(cell, cell.Value.Number), rk);
  }
  static bool IsBlank(const TcxSSCell& cell) { return cell.Kind == TcxSSCellKind::Empty; }

  // Writes the cell at It, or the run of RK numbers or of blanks that starts
  // there as one MULRK or MULBLANK; answers the cell after what it wrote.
  TCellIt Cells(TCellIt it, const TcxSSPage& page) {
    const Integer row = cxSSKeyRow(it->first);
    const Integer col = cxSSKeyCol(it->first);
    Cardinal rk;
    // Extends from It while the row is the same, the columns follow without a gap and the cell
    // fits. The count includes the first cell: columns 2, 3 and 4 leave expect at 5 and give 3.
    auto runOf = [&](auto fits) {
      TCellIt end = std::next(it);
      Integer expect = col + 1;
      while (end != page.Cells().end() && cxSSKeyRow(end->first) == row && cxSSKeyCol(end->first) == expect &&
             fits(end->second)) {
        ++end;
        ++expect;
      }
      return std::make_pair(end, expect - col);
    };
    if (RKOf(it->second, rk)) {
      auto [end, count] = runOf([&](const TcxSSCell& c) { Cardinal r; return RKOf(c, r); });
      // A lone number falls through to ValueCell, which writes it as a single RK.
      if (count >= 2) {
        TBytesOut d;
        d.U16(row); d.U16(col);
        for (TCellIt c = it; c != end; ++c) {
          RKOf(c->second, rk);
          d.U16(XfOf(c->second.Style)); d.U32(rk);
        }
        // The last column closes the record, after the per-cell entries: a run of 3 from column 2
        // ends with 4.
        d.U16(col + count - 1);
        Record(rMULRK, d);
        return end;
      }
    } else if (IsBlank(it->second)) {
      auto [end, count] = runOf([&](const TcxSSCell& c) { return IsBlank(c); });
      if (count >= 2) {
        TBytesOut d;
        d.U16(row); d.U16(col);
        for (TCellIt c = it; c != end; ++c) d.U16(XfOf(c->second.Style));
        d.U16(col + count - 1);
        Record(rMULBLANK, d);
        return end;
      }
    }
    const TcxSSCell& cell = it->second;
    if (cell.Kind == TcxSSCellKind::Formula) FormulaCell(row, col, cell);
    else ValueCell(row, col, cell, cell.Kind == TcxSSCellKind::Empty ? TcxSSValue() : cell.Value);
    return std::next(it);
  }
};

}  // namespace

// Uses a fresh writer for each call, so the tables start empty, and moves the finished bytes out
// of it instead of copying them.
std::vector<Byte> TcxSSXlsWriter::WorkbookStream() const {
  TStreamWriter w(FBook);
  w.Run();
  return std::move(w.S.Data);
}

// The whole workbook stream is built before the compound file writer is called, so a caption that
// is too long raises its error before anything reaches the target stream.
void TcxSSXlsWriter::Write(TStream& stream) const { TcxSSCompoundFile::Write(WorkbookStream(), stream); }
