// Random edits made through the control (clicks, typing into the in-place
// editor, Enter, Tab, Escape, F2, Shift and the arrows, copy and paste,
// columns sized by dragging their header edges, undo and redo) against a
// model of the page's cell texts and column widths, its selection and its
// history. VX_SHEET_EDIT_FUZZ_SEED and VX_SHEET_EDIT_FUZZ_ROUNDS
// size it.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <vector>

#include "SheetFixture.h"
#include "tests/support/EnvNumber.h"

namespace {

constexpr Integer kRows = 8, kCols = 5;

struct TModel {
  std::map<std::pair<Integer, Integer>, std::string> Cells;  // (row, col) -> editing text
  std::map<Integer, Integer> Widths;                          // columns not of width 80
  bool operator==(const TModel&) const = default;
};

class SheetEditsRandomized : public SheetTest_ {
protected:
  std::mt19937 Rng;
  int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(Rng); }
  static std::string Name(Integer row, Integer col) { return U(cxSSCellRefText({row, col, false, false})); }

  // Texts whose editing text is the text typed.
  std::string RandomText() {
    static const char* words[] = {"apple", "kiwi", "fig", "x", "plum tree"};
    switch (Pick(5)) {
      case 0: return std::to_string(1 + Pick(999));  // never "0": F2 and a digit would give "07"
      case 1: return words[Pick(5)];
      case 2: return "=" + Name(Pick(kRows), Pick(kCols)) + "+" + std::to_string(Pick(9));
      case 3: return "=SUM(" + Name(Pick(kRows), Pick(kCols)) + ":" + Name(kRows - 1, kCols - 1) + ")";
      default: return std::to_string(Pick(100)) + "." + std::to_string(1 + Pick(9));
    }
  }

  void Check(const TModel& m, const std::string& what) {
    const TcxSSPage& page = Sheet->Book().Page(0);
    std::map<std::pair<Integer, Integer>, std::string> actual;
    for (const auto& [key, cell] : page.Cells())
      if (cell.HasContent()) actual[{cxSSKeyRow(key), cxSSKeyCol(key)}] = U(Sheet->Book().GetCellText(0, cxSSKeyRow(key), cxSSKeyCol(key)));
    ASSERT_EQ(actual, m.Cells) << "after " << what;
    ASSERT_EQ(page.Layout().ColumnWidths, m.Widths) << "after " << what;
  }
  void Put(TModel& m, Integer row, Integer col, const std::string& text) {
    if (text.empty()) m.Cells.erase({row, col});
    else m.Cells[{row, col}] = text;
  }
};

TEST_F(SheetEditsRandomized, EditsThroughTheControlMatchAModelOfTextsSelectionAndHistory) {
  const unsigned seed = EnvNumber("VX_SHEET_EDIT_FUZZ_SEED", 134);
  const unsigned rounds = EnvNumber("VX_SHEET_EDIT_FUZZ_ROUNDS", 150);
  Rng.seed(seed);
  SCOPED_TRACE("seed " + std::to_string(seed));
  TModel model;
  std::vector<TModel> undo, redo;
  Integer row = 0, col = 0;                    // the active cell
  Integer endRow = 0, endCol = 0;              // the selection's moving corner
  TcxSSRange selection = TcxSSRange::Cell(0, 0);
  std::string copied;                          // tab-separated, as the clipboard holds it
  TcxSSRange copiedRange;
  bool haveCopy = false;
  // Every change of the texts is one step; a commit that changes nothing is
  // none, but a formula set is always a new formula (a step), even when its
  // text is the one the cell had.
  const auto changed = [&](const TModel& before, bool formula = false) {
    if (before == model && !formula) return;
    undo.push_back(before);
    redo.clear();
  };
  ClickCell("A1");
  for (unsigned i = 0; i < rounds; ++i) {
    std::string what;
    switch (Pick(11)) {
      case 10: {  // size a column by its header edge, kept between 40 and 80 so
                  // that every column the edits reach stays in view
        const Integer c = Pick(kCols);
        const auto it = model.Widths.find(c);
        const Integer old = it != model.Widths.end() ? it->second : 80;
        const Integer width = 40 + Pick(41);
        const TRect h = Sheet->ViewInfo().HeaderCellRect(c + 1, 0);
        VclTest::Drag(Sheet, {h.Right - 1, h.Top + 5}, Sheet, {h.Right - 1 + width - old, h.Top + 5});
        const TModel before = model;
        if (width == 80) model.Widths.erase(c);
        else model.Widths[c] = width;
        changed(before);
        what = "width of column " + std::to_string(c) + " to " + std::to_string(width);
        break;
      }
      case 0:
      case 1: {  // click a cell
        row = Pick(kRows);
        col = Pick(kCols);
        ClickCell(Name(row, col));
        selection = TcxSSRange::Cell(row, col);
        what = "click " + Name(row, col);
        break;
      }
      case 2:
      case 3:
      case 4: {  // type a text and commit it with Enter or Tab, or cancel
        const std::string text = RandomText();
        const int end = Pick(5);
        Type(text);
        const TModel before = model;
        if (end == 0) {
          Key(VK_ESCAPE);
        } else {
          Put(model, row, col, text);
          changed(before, text[0] == '=');
          if (end <= 2) {
            Key(VK_RETURN);
            row = std::min<Integer>(row + 1, cxSSMaxRow);
          } else {
            Key(VK_TAB);
            col = std::min<Integer>(col + 1, cxSSMaxCol);
          }
        }
        if (end != 0) selection = TcxSSRange::Cell(row, col);
        what = "type " + text + " end " + std::to_string(end);
        break;
      }
      case 5: {  // F2, add to the text (a formula gets "+7"), Enter
        const auto it = model.Cells.find({row, col});
        const std::string old = it != model.Cells.end() ? it->second : "";
        const std::string more = old.rfind("=", 0) == 0 ? "+7" : "7";
        Key(VK_F1 + 1);
        Type(more);
        const TModel before = model;
        Put(model, row, col, old + more);
        changed(before, more == "+7");
        Key(VK_RETURN);
        row = std::min<Integer>(row + 1, cxSSMaxRow);
        selection = TcxSSRange::Cell(row, col);
        what = "F2 at " + Name(row - 1, col);
        break;
      }
      case 6: {  // Shift and arrows span the selection, then copy it
        // Spans stay near the texts, in view.
        const Integer dr = endRow < kRows ? Pick(3) : 0, dc = endCol < kCols ? Pick(3) : 0;
        for (Integer k = 0; k < dr; ++k) Key(VK_DOWN, {ssShift});
        for (Integer k = 0; k < dc; ++k) Key(VK_RIGHT, {ssShift});
        endRow = std::min(endRow + dr, cxSSMaxRow);
        endCol = std::min(endCol + dc, cxSSMaxCol);
        selection = TcxSSRange{std::min(col, endCol), std::min(row, endRow), std::max(col, endCol), std::max(row, endRow)};
        Key('C', {ssCtrl});
        copiedRange = selection;
        copied.clear();
        for (Integer r = selection.Top; r <= selection.Bottom; ++r) {
          for (Integer c = selection.Left; c <= selection.Right; ++c) {
            if (c > selection.Left) copied += "\t";
            const auto it = model.Cells.find({r, c});
            if (it != model.Cells.end()) copied += it->second;
          }
          copied += "\r\n";
        }
        haveCopy = true;
        what = "copy " + U(SelectionReference(selection));
        break;
      }
      case 7: {  // paste at the active cell
        if (!haveCopy) continue;
        Key('V', {ssCtrl});
        const TModel before = model;
        // The copied texts at the same offsets from the active cell.
        bool formula = false;
        for (Integer r = copiedRange.Top; r <= copiedRange.Bottom; ++r)
          for (Integer c = copiedRange.Left; c <= copiedRange.Right; ++c) {
            const Integer tr = row + r - copiedRange.Top, tc = col + c - copiedRange.Left;
            if (tr > cxSSMaxRow || tc > cxSSMaxCol) continue;
            std::string text;
            // From the copied text, not the cells now: they may have changed since.
            size_t line = 0, pos = 0;
            for (; line < static_cast<size_t>(r - copiedRange.Top); ++line) pos = copied.find("\r\n", pos) + 2;
            const size_t lineEnd = copied.find("\r\n", pos);
            std::string l = copied.substr(pos, lineEnd - pos);
            for (Integer k = 0; k < c - copiedRange.Left; ++k) l = l.substr(l.find('\t') + 1);
            text = l.substr(0, l.find('\t'));
            Put(model, tr, tc, text);
            formula = formula || text.rfind("=", 0) == 0;
          }
        changed(before, formula);
        what = "paste at " + Name(row, col);
        break;
      }
      case 8: {  // undo
        EXPECT_EQ(Sheet->CanUndo(), !undo.empty()) << "step " << i;
        Sheet->Undo();
        if (!undo.empty()) {
          redo.push_back(model);
          model = undo.back();
          undo.pop_back();
        }
        what = "undo";
        break;
      }
      default: {  // redo
        EXPECT_EQ(Sheet->CanRedo(), !redo.empty()) << "step " << i;
        Sheet->Redo();
        if (!redo.empty()) {
          undo.push_back(model);
          model = redo.back();
          redo.pop_back();
        }
        what = "redo";
        break;
      }
    }
    ASSERT_EQ(Sheet->InplaceEditor(), nullptr) << what;
    Check(model, what + " (step " + std::to_string(i) + ")");
    if (HasFatalFailure()) return;
    if (what != "undo" && what != "redo") {
      ASSERT_EQ(U(Sheet->SelectionReference()), U(SelectionReference(selection))) << what;
      ASSERT_EQ(Sheet->ActiveRow(), row) << what;
      ASSERT_EQ(Sheet->ActiveCol(), col) << what;
    } else {
      // Undo and redo keep the selection where it was.
      row = Sheet->ActiveRow();
      col = Sheet->ActiveCol();
      selection = Sheet->Selection();
    }
    // Now and then the active cell goes back to the area the texts live in.
    if (row >= kRows || col >= kCols) {
      row = Pick(kRows);
      col = Pick(kCols);
      ClickCell(Name(row, col));
      selection = TcxSSRange::Cell(row, col);
    }
    if (selection.IsSingleCell()) {
      endRow = row;
      endCol = col;
    }
  }
  // What automatic calculation left is what a full recalculation gives.
  std::map<std::pair<Integer, Integer>, std::string> values;
  for (const auto& [key, cell] : Sheet->Book().Page(0).Cells()) values[{cxSSKeyRow(key), cxSSKeyCol(key)}] = Shown(cell.Value);
  Sheet->Recalc();
  for (const auto& [key, cell] : Sheet->Book().Page(0).Cells())
    EXPECT_EQ(Shown(cell.Value), (values[{cxSSKeyRow(key), cxSSKeyCol(key)}])) << Name(cxSSKeyRow(key), cxSSKeyCol(key));
}

}  // namespace
