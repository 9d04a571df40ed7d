// A cell, its style and what of a page lies outside its cells.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "platform/spreadsheet/cxSSFormula.h"

enum class TcxSSNumberFormat : Byte { General, Fixed, Percent, Date, Time, DateTime };

// Horizontal alignment: 0 general (numbers right, Booleans centred, other
// text left), 1 left, 2 centre, 3 right.
enum class TcxSSHorzAlign : Byte { General = 0, Left = 1, Center = 2, Right = 3 };

// Colours are indexes into the workbook's palette of 56; -1 is automatic
// (black text, no fill).
struct TcxSSCellStyle {
  WideString FontName = u"Arial";
  Integer FontSize = 10;
  bool Bold = false;
  bool Italic = false;
  bool Underline = false;
  bool StrikeOut = false;
  Integer FontColor = -1;
  Integer FillColor = -1;
  TcxSSHorzAlign HorzAlign = TcxSSHorzAlign::General;
  TcxSSNumberFormat NumberFormat = TcxSSNumberFormat::General;
  Integer Decimals = 2;  // of the fixed and the percent format
  friend bool operator==(const TcxSSCellStyle&, const TcxSSCellStyle&) = default;
};

enum class TcxSSCellKind : Byte { Empty, Number, Text, Boolean, Error, Formula };

// One cell: its content (Value for a stored value, the cached result for a
// formula) and the index of its style in the workbook's style list. A cell
// with kind Empty and a style other than 0 is a formatted empty cell.
struct TcxSSCell {
  TcxSSCellKind Kind = TcxSSCellKind::Empty;
  TcxSSValue Value;
  TcxSSFormulaPtr Formula;
  Integer Style = 0;

  bool HasContent() const { return Kind != TcxSSCellKind::Empty; }
  friend bool operator==(const TcxSSCell& a, const TcxSSCell& b) {
    return a.Kind == b.Kind && a.Value == b.Value && a.Formula == b.Formula && a.Style == b.Style;
  }
};

// The key of a cell in its page: row-major, so that keys sort row by row.
using TcxSSCellKey = std::uint32_t;
inline TcxSSCellKey cxSSCellKey(Integer row, Integer col) {
  return (static_cast<TcxSSCellKey>(row) << 8) | static_cast<TcxSSCellKey>(col);
}
inline Integer cxSSKeyRow(TcxSSCellKey key) { return static_cast<Integer>(key >> 8); }
inline Integer cxSSKeyCol(TcxSSCellKey key) { return static_cast<Integer>(key & 0xFF); }

// What of a page lies outside its cells.
struct TcxSSPageLayout {
  WideString Caption;
  std::map<Integer, Integer> ColumnWidths;  // only the columns not of default width
  std::map<Integer, Integer> RowHeights;
  std::vector<TcxSSRange> Merges;
  friend bool operator==(const TcxSSPageLayout&, const TcxSSPageLayout&) = default;
};

