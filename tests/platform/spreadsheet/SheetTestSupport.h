// Helpers of the sheet tests: UTF-8 in and out of the model's wide texts.
#pragma once

#include <string>

#include "platform/rtl/Strings.h"
#include "platform/spreadsheet/cxSSWorkbook.h"

inline WideString W(const std::string& s) { return UTF8Decode(s); }
inline std::string U(const WideString& s) { return UTF8Encode(s); }

// The value of a cell as one readable text: "n:5", "t:abc", "b:TRUE",
// "e:#DIV/0!" or "" for empty.
inline std::string Shown(const TcxSSValue& v) {
  switch (v.Kind) {
    case TcxSSValueKind::Empty: return "";
    case TcxSSValueKind::Number: return "n:" + U(cxSSNumberText(v.Number));
    case TcxSSValueKind::Text: return "t:" + U(v.Text);
    case TcxSSValueKind::Boolean: return v.Number != 0 ? "b:TRUE" : "b:FALSE";
    case TcxSSValueKind::Error: return "e:" + U(cxSSErrorText(v.Error));
  }
  return "?";
}

// Cell text access by A1 name on a page.
inline void Set(TcxSSWorkbook& book, const std::string& a1, const std::string& text, Integer page = 0) {
  TcxSSCellRef ref;
  if (!cxSSParseCellRef(W(a1), ref)) throw Exception("bad test reference " + a1);
  book.SetCellText(page, ref.Row, ref.Col, W(text));
}
inline std::string Value(const TcxSSWorkbook& book, const std::string& a1, Integer page = 0) {
  TcxSSCellRef ref;
  if (!cxSSParseCellRef(W(a1), ref)) throw Exception("bad test reference " + a1);
  return Shown(book.GetCellValue(page, ref.Row, ref.Col));
}
inline std::string Text(const TcxSSWorkbook& book, const std::string& a1, Integer page = 0) {
  TcxSSCellRef ref;
  if (!cxSSParseCellRef(W(a1), ref)) throw Exception("bad test reference " + a1);
  return U(book.GetCellText(page, ref.Row, ref.Col));
}
inline TcxSSRange R(const std::string& a1) {
  TcxSSReferenceText ref;
  if (!cxSSParseReference(W(a1), ref)) throw Exception("bad test range " + a1);
  return TcxSSRange{ref.First.Col, ref.First.Row, ref.Last.Col, ref.Last.Row};
}

// Everything of a workbook that its edits change, as one text: per page its
// caption, sizes and merged ranges, and every stored cell with its editing
// text, value and style.
inline std::string Dump(const TcxSSWorkbook& book) {
  std::string out;
  for (Integer p = 0; p < book.PageCount(); ++p) {
    const TcxSSPage& page = book.Page(p);
    out += "[" + U(page.Caption()) + "]\n";
    for (const auto& [col, w] : page.Layout().ColumnWidths) out += " w" + std::to_string(col) + "=" + std::to_string(w);
    for (const auto& [row, h] : page.Layout().RowHeights) out += " h" + std::to_string(row) + "=" + std::to_string(h);
    for (const TcxSSRange& m : page.Merges()) out += " m" + U(SelectionReference(m));
    out += "\n";
    for (const auto& [key, cell] : page.Cells()) {
      const Integer row = cxSSKeyRow(key), col = cxSSKeyCol(key);
      const TcxSSCellStyle& st = book.Style(cell.Style);
      out += U(cxSSCellRefText(TcxSSCellRef{row, col, false, false})) + "=" + U(book.GetCellText(p, row, col)) + "|" +
             Shown(cell.Value) + "|" + U(st.FontName) + std::to_string(st.FontSize) + (st.Bold ? "B" : "") +
             (st.Italic ? "I" : "") + (st.Underline ? "U" : "") + (st.StrikeOut ? "S" : "") + " c" +
             std::to_string(st.FontColor) + " f" + std::to_string(st.FillColor) + " a" +
             std::to_string(static_cast<int>(st.HorzAlign)) + " n" + std::to_string(static_cast<int>(st.NumberFormat)) +
             "\n";
    }
  }
  return out;
}
