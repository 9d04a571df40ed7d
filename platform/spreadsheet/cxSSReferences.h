// A1 references: "A1", "$A$1", "A$1", ranges "B2:D5" and references to
// another page ("'Page 2'!A1"), as text both ways.
//
// Rows and columns count from 0 here; the text counts rows from 1 and names
// columns "A" to "IV". The last cell is "IV65536", the last one the stored
// workbook form can hold.
#pragma once

#include <cstddef>

#include "platform/rtl/Types.h"

constexpr Integer cxSSMaxRow = 65535;
constexpr Integer cxSSMaxCol = 255;
constexpr WideChar cxSSRangeSeparator = u':';

struct TcxSSCellRef {
  Integer Row = 0;
  Integer Col = 0;
  bool RowAbsolute = false;
  bool ColAbsolute = false;
  friend bool operator==(const TcxSSCellRef&, const TcxSSCellRef&) = default;
};

// Columns Left..Right and rows Top..Bottom, both ends included.
struct TcxSSRange {
  Integer Left = 0;
  Integer Top = 0;
  Integer Right = 0;
  Integer Bottom = 0;

  static TcxSSRange Cell(Integer row, Integer col) { return TcxSSRange{col, row, col, row}; }
  bool Contains(Integer row, Integer col) const {
    return row >= Top && row <= Bottom && col >= Left && col <= Right;
  }
  bool Intersects(const TcxSSRange& r) const {
    return r.Left <= Right && r.Right >= Left && r.Top <= Bottom && r.Bottom >= Top;
  }
  bool IsSingleCell() const { return Left == Right && Top == Bottom; }
  // Left <= Right and Top <= Bottom, inside the sheet.
  bool IsValid() const {
    return Left >= 0 && Top >= 0 && Left <= Right && Top <= Bottom && Right <= cxSSMaxCol &&
           Bottom <= cxSSMaxRow;
  }
  friend bool operator==(const TcxSSRange&, const TcxSSRange&) = default;
};

// "A" for 0, "Z" for 25, "AA" for 26, "IV" for 255.
WideString cxSSColumnName(Integer col);
WideString cxSSCellRefText(const TcxSSCellRef& ref);
// "A1" for one cell, the first and the last cell joined by ":" otherwise.
WideString SelectionReference(const TcxSSRange& range);

// Reads a cell reference at Pos (letters of either case, "$" marks); on
// success Pos moves past it. A reference outside the sheet ("IW1", "A65537",
// "A0") or one followed by a letter, digit or "_" is refused and Pos stays.
bool cxSSScanCellRef(const WideString& s, std::size_t& pos, TcxSSCellRef& ref);
// The whole text is one cell reference.
bool cxSSParseCellRef(const WideString& s, TcxSSCellRef& ref);

// A parsed reference text: an optional page name, one cell or a range.
struct TcxSSReferenceText {
  bool HasPage = false;
  WideString Page;
  TcxSSCellRef First;
  TcxSSCellRef Last;  // equal to First for one cell
  bool IsRange = false;
};
// "A1", "B2:D5", "Page2!A1", "'Page 2'!A1:B2"; false for anything else.
bool cxSSParseReference(const WideString& s, TcxSSReferenceText& ref);

// The page name as a reference writes it, followed by "!": quoted with
// single quotes (doubled inside) unless it is a plain name of letters,
// digits and "_" that does not start with a digit and does not read as a
// cell reference.
WideString cxSSPageQualifier(const WideString& page);
// Reads a page qualifier at Pos: a quoted or plain name followed by "!".
bool cxSSScanPageQualifier(const WideString& s, std::size_t& pos, WideString& page);
