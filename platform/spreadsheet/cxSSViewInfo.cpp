/*
 * Lays out the sheet control in client pixels and answers questions about that layout. Calculate
 * comes first: it keeps the parameters, splits the client area into bars, headers and cells, and
 * lists the columns, rows and page tabs in view. The other methods read those lists and the kept
 * parameters, so Calculate must run again after a scroll, a resize or a new selection. Header and
 * range rectangles go from indexes to pixels, and HitTest goes back from a point to what lies
 * there.
 */
#include "platform/spreadsheet/cxSSViewInfo.h"

#include <algorithm>

#include "platform/rtl/Numbers.h"
#include "platform/rtl/Strings.h"
#include "platform/vcl/Graphics.h"

namespace {

// How far a walk out of view goes: far enough that a frame drawn around a
// range that starts there stays out of view.
constexpr Integer kOutOfViewSlack = 8;

}  // namespace

void TcxSSViewInfo::Calculate(const TcxSSViewParams& params) {
  FParams = params;
  const Integer w = std::max(0, params.ClientWidth), h = std::max(0, params.ClientHeight);
  const bool band = params.ShowCaptionBar || params.HorzScrollBar;
  // The limit at 0 keeps the rectangles from turning inside out when the control is smaller than a
  // bar. Without a band bandTop is h, and the vertical scroll bar takes the full height.
  const Integer bandTop = band ? std::max(0, h - cxSSBarSize) : h;
  const Integer vertLeft = params.VertScrollBar ? std::max(0, w - cxSSBarSize) : w;

  FVertScrollRect = params.VertScrollBar ? TRect{vertLeft, 0, w, bandTop} : TRect{};
  FCaptionBarRect = FHorzScrollRect = FSizeGripRect = TRect{};
  if (band) {
    if (params.ShowCaptionBar && params.HorzScrollBar) {
      // The tabs get three fifths of the width: with vertLeft 500 they take 0 to 300 and the
      // scroll bar 300 to 500.
      const Integer split = vertLeft * 3 / 5;
      FCaptionBarRect = {0, bandTop, split, h};
      FHorzScrollRect = {split, bandTop, vertLeft, h};
    } else if (params.ShowCaptionBar) {
      FCaptionBarRect = {0, bandTop, vertLeft, h};
    } else {
      FHorzScrollRect = {0, bandTop, vertLeft, h};
    }
    if (params.VertScrollBar) FSizeGripRect = {vertLeft, bandTop, w, h};
  }

  FSheetRect = {0, 0, vertLeft, bandTop};
  FCellsRect = FSheetRect;
  if (params.ShowHeaders) {
    // Headers larger than the sheet are cut to it, which leaves an empty cells area and not a
    // negative one.
    FCellsRect.Left = std::min(FSheetRect.Right, FSheetRect.Left + params.RowHeaderWidth);
    FCellsRect.Top = std::min(FSheetRect.Bottom, FSheetRect.Top + params.ColumnHeaderHeight);
  }

  FColumns.clear();
  // Lists lines until one starts at or past the edge, so the last may stick out: from 40 to 200
  // with widths of 64 the starts are 40, 104 and 168, and the last ends at 232. A line of size 0
  // keeps its entry, so the indexes run without gaps; RowStart relies on this for rows.
  for (Integer col = std::clamp(params.LeftCol, 0, cxSSMaxCol), x = FCellsRect.Left;
       x < FCellsRect.Right && col <= cxSSMaxCol; ++col) {
    const Integer size = std::max(0, params.ColumnWidth(col));
    FColumns.push_back({col, x, size});
    x += size;
  }
  FRows.clear();
  for (Integer row = std::clamp(params.TopRow, 0, cxSSMaxRow), y = FCellsRect.Top;
       y < FCellsRect.Bottom && row <= cxSSMaxRow; ++row) {
    const Integer size = std::max(0, params.RowHeight(row));
    FRows.push_back({row, y, size});
    y += size;
  }

  FTabs.clear();
  if (!FCaptionBarRect.IsEmpty()) {
    Integer x = FCaptionBarRect.Left + 2;
    for (std::size_t page = 0; page < params.TabTextWidths.size(); ++page) {
      // Each tab is its text plus 16 pixels. From a bar at 0, text widths 40 and 30 give tabs at 2
      // to 58 and 58 to 104. A tab that crosses the right edge is cut there, and the next one ends
      // the loop.
      const Integer tw = params.TabTextWidths[page] + 16;
      if (x >= FCaptionBarRect.Right) break;
      FTabs.push_back({static_cast<Integer>(page),
                       {x, FCaptionBarRect.Top, std::min(x + tw, FCaptionBarRect.Right), FCaptionBarRect.Bottom - 1}});
      x += tw;
    }
  }
}

Integer TcxSSViewInfo::FullyVisibleRows() const {
  Integer n = 0;
  for (const TcxSSLine& r : FRows)
    if (r.End() <= FCellsRect.Bottom) ++n;
  // At least 1, even when the only row in view is cut off. Rows of height 0 inside the area count
  // too.
  return std::max<Integer>(1, n);
}

Integer TcxSSViewInfo::FullyVisibleColumns() const {
  Integer n = 0;
  for (const TcxSSLine& c : FColumns)
    if (c.End() <= FCellsRect.Right) ++n;
  return std::max<Integer>(1, n);
}

// Index 0 means the header band itself and h or v above 0 means column h - 1 or row v - 1, so 0, 0
// is the corner and two positive indexes name no header. The result is empty for a line that is
// out of view or has no size, and is cut at the far edge of the cells area.
TRect TcxSSViewInfo::HeaderCellRect(Integer h, Integer v) const {
  if (!FParams.ShowHeaders || h < 0 || v < 0 || (h > 0 && v > 0)) return {};
  if (h == 0 && v == 0) return {FSheetRect.Left, FSheetRect.Top, FCellsRect.Left, FCellsRect.Top};
  TRect r;
  if (v == 0) {
    const Integer x = ColumnStart(h - 1);
    if (x < 0) return {};
    r = {x, FSheetRect.Top, x + FParams.ColumnWidth(h - 1), FCellsRect.Top};
    r.Right = std::min(r.Right, FCellsRect.Right);
  } else {
    const Integer y = RowStart(v - 1);
    if (y < 0) return {};
    r = {FSheetRect.Left, y, FCellsRect.Left, y + FParams.RowHeight(v - 1)};
    r.Bottom = std::min(r.Bottom, FCellsRect.Bottom);
  }
  return r.IsEmpty() ? TRect{} : r;
}

bool TcxSSViewInfo::IsHeaderSelected(Integer h, Integer v) const {
  const TcxSSRange& s = FParams.Selection;
  if (h > 0 && v == 0) return h - 1 >= s.Left && h - 1 <= s.Right;
  if (h == 0 && v > 0) return v - 1 >= s.Top && v - 1 <= s.Bottom;
  return false;
}

WideString TcxSSViewInfo::HeaderCaption(Integer h, Integer v) const {
  if (h > 0 && v == 0) return cxSSColumnName(h - 1);
  // v already counts from 1 as the caption does, so row 0 at v = 1 shows "1"; a column needs h - 1
  // because cxSSColumnName counts from 0.
  if (h == 0 && v > 0) return AnsiToWide(IntToStr(v));
  return WideString();
}

// DT_VCENTER takes effect only together with DT_SINGLELINE, so the two must stay paired.
Cardinal TcxSSViewInfo::HeaderTextFormat() const { return DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX; }

Integer TcxSSViewInfo::ColumnStart(Integer col) const {
  for (const TcxSSLine& c : FColumns)
    if (c.Index == col) return c.Start;
  return -1;
}

Integer TcxSSViewInfo::RowStart(Integer row) const {
  if (FRows.empty() || row < FRows.front().Index || row > FRows.back().Index) return -1;
  // The offset from the first row is the position in the list, with no search needed.
  return FRows[static_cast<std::size_t>(row - FRows.front().Index)].Start;
}

// Unlike ColumnStart, this also answers for columns out of view, by adding or subtracting widths
// from LeftCol. The walk stops once it is past the slack, so such a result tells only the side:
// with LeftCol 3 and widths of 64, column 1 gives Left - 64, not Left - 128.
Integer TcxSSViewInfo::ColumnX(Integer col) const {
  Integer x = FCellsRect.Left;
  if (col >= FParams.LeftCol) {
    for (Integer c = FParams.LeftCol; c < col && x <= FCellsRect.Right + kOutOfViewSlack; ++c) x += FParams.ColumnWidth(c);
  } else {
    for (Integer c = FParams.LeftCol - 1; c >= col && x >= FCellsRect.Left - kOutOfViewSlack; --c)
      x -= FParams.ColumnWidth(c);
  }
  return x;
}

Integer TcxSSViewInfo::RowY(Integer row) const {
  Integer y = FCellsRect.Top;
  if (row >= FParams.TopRow) {
    for (Integer r = FParams.TopRow; r < row && y <= FCellsRect.Bottom + kOutOfViewSlack; ++r) y += FParams.RowHeight(r);
  } else {
    for (Integer r = FParams.TopRow - 1; r >= row && y >= FCellsRect.Top - kOutOfViewSlack; --r)
      y -= FParams.RowHeight(r);
  }
  return y;
}

// The far edges are the starts of the next column and row. r is filled even when the result is
// false, and it is not cut to the cells area, so a frame drawn on it shows no false side at the
// border of the view.
bool TcxSSViewInfo::RangeRect(const TcxSSRange& range, TRect& r) const {
  r = {ColumnX(range.Left), RowY(range.Top), ColumnX(range.Right + 1), RowY(range.Bottom + 1)};
  TRect in;
  return IntersectRect(in, r, FCellsRect);
}

// A point on a scroll bar, the size grip or the header corner matches no branch and returns the
// default hit.
TcxSSHitTest TcxSSViewInfo::HitTest(TPoint p) const {
  TcxSSHitTest hit;
  if (FCaptionBarRect.Contains(p)) {
    for (const TcxSSTabInfo& t : FTabs)
      if (t.Bounds.Contains(p)) {
        hit.Kind = htPageTab;
        hit.Page = t.Page;
      }
    return hit;
  }
  if (!FSheetRect.Contains(p)) return hit;
  // The end is exclusive: a shared border belongs to the following line, and a line of size 0 is
  // never found.
  const auto find = [](const std::vector<TcxSSLine>& lines, Integer at) -> const TcxSSLine* {
    for (const TcxSSLine& l : lines)
      if (at >= l.Start && at < l.End()) return &l;
    return nullptr;
  };
  // A header's sizing edge: near the end of a line, or near the start of a
  // line whose previous one is in view.
  const auto edge = [](const std::vector<TcxSSLine>& lines, Integer at, Integer& index) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const TcxSSLine& l = lines[i];
      // The first match wins, so on both sides of a border the line that ends there is the one
      // reported. The start of the first line in view is no edge.
      if (at >= l.End() - cxSSResizeMargin && at <= l.End() + cxSSResizeMargin) {
        index = l.Index;
        return true;
      }
    }
    return false;
  };
  const bool inColHeaders = p.Y < FCellsRect.Top && p.X >= FCellsRect.Left;
  const bool inRowHeaders = p.X < FCellsRect.Left && p.Y >= FCellsRect.Top;
  if (inColHeaders) {
    Integer index = -1;
    // Edges are tried before find, since a point near a border also lies inside a column and would
    // be reported as a plain header.
    if (edge(FColumns, p.X, index)) {
      hit.Kind = htColHeader;
      hit.Col = index;
      hit.Edge = true;
    } else if (const TcxSSLine* c = find(FColumns, p.X)) {
      hit.Kind = htColHeader;
      hit.Col = c->Index;
    }
    return hit;
  }
  if (inRowHeaders) {
    Integer index = -1;
    if (edge(FRows, p.Y, index)) {
      hit.Kind = htRowHeader;
      hit.Row = index;
      hit.Edge = true;
    } else if (const TcxSSLine* r = find(FRows, p.Y)) {
      hit.Kind = htRowHeader;
      hit.Row = r->Index;
    }
    return hit;
  }
  if (!FCellsRect.Contains(p)) return hit;
  const TcxSSLine* c = find(FColumns, p.X);
  const TcxSSLine* r = find(FRows, p.Y);
  // Either can be null when the last column or row of the sheet ends before the cells area does.
  if (c != nullptr && r != nullptr) {
    hit.Kind = htCell;
    hit.Col = c->Index;
    hit.Row = r->Index;
  }
  return hit;
}
