// Randomized runs of the workbook's edits against a model of its history:
// after every edit the whole workbook is written down; undo and redo, in a
// random order, must give back exactly the state written down for that
// point, and what automatic calculation left must be what a full
// recalculation gives. VX_SHEET_FUZZ_SEED and VX_SHEET_FUZZ_ROUNDS size it.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "SheetTestSupport.h"
#include "platform/spreadsheet/cxSSWorkbook.h"
#include "tests/support/EnvNumber.h"

namespace {

class TEditor {
public:
  explicit TEditor(unsigned seed) : Rng(seed) {}
  std::mt19937 Rng;
  int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(Rng); }

  static std::string Name(int row, int col) { return std::string(1, static_cast<char>('A' + col)) + std::to_string(row + 1); }
  // A cell above row Row (or anywhere when Row is 0... then any cell of the
  // first row): formulas mostly read the rows above them, so that they
  // form chains rather than cycles.
  std::string Cell(int row = 6) { return Name(row > 0 ? Pick(row) : 0, Pick(4)); }
  TcxSSRange Range(int rows = 6) {
    TcxSSRange r;
    r.Left = Pick(4);
    r.Top = Pick(rows);
    r.Right = r.Left + Pick(4 - r.Left);
    r.Bottom = r.Top + Pick(rows - r.Top);
    return r;
  }
  std::string Text(const TcxSSWorkbook& book, int row) {
    if (row == 0 && Pick(2) == 0) return std::to_string(Pick(100));
    const int above = std::max(row, 1);
    switch (Pick(9)) {
      case 0: return "";
      case 1: return std::to_string(Pick(100));
      case 2: return std::string(1, static_cast<char>('a' + Pick(5)));
      case 3: return "=" + Cell(row) + "+" + std::to_string(Pick(5));
      case 4: return "=SUM(" + U(SelectionReference(Range(above))) + ")";
      case 5: return "=" + Cell(row) + "*" + Cell(row);
      case 6: {
        const Integer page = Pick(book.PageCount());
        return "=" + U(cxSSPageQualifier(book.Page(page).Caption())) + Cell(row) + "&\"x\"";
      }
      case 7: return Pick(2) ? "TRUE" : "25%";
      default: return "=IF(" + Cell(row) + ">2,COUNT(" + U(SelectionReference(Range(above))) + "),\"n\")";
    }
  }

  // One random edit; false when it was refused.
  bool Edit(TcxSSWorkbook& book, std::string& what) {
    // Most edits go to the first page and set cells, so that formulas come
    // to read each other in chains.
    const Integer page = Pick(4) == 0 ? Pick(book.PageCount()) : 0;
    const int kind = Pick(40);
    switch (kind < 28 ? 0 : kind - 24) {
      case 0: {
        const int row = Pick(6);
        const std::string cell = Name(row, Pick(4)), text = Text(book, row);
        what = "set " + cell + " " + text;
        Set(book, cell, text, page);
        return true;
      }
      case 4: {
        what = "style";
        const bool bold = Pick(2) == 1;
        const Integer fill = Pick(56);
        book.ChangeStyle(page, Range(), [&](TcxSSCellStyle& s) {
          s.Bold = bold;
          s.FillColor = fill;
        });
        return true;
      }
      case 5: what = "insert rows"; book.InsertRows(page, Pick(7), 1 + Pick(2)); return true;
      case 6: what = "delete rows"; book.DeleteRows(page, Pick(7), 1 + Pick(2)); return true;
      case 7: what = "insert columns"; book.InsertColumns(page, Pick(5), 1 + Pick(2)); return true;
      case 8: what = "delete columns"; book.DeleteColumns(page, Pick(5), 1 + Pick(2)); return true;
      case 9: what = "merge"; book.MergeCells(page, Range()); return true;
      case 10: what = "split"; book.SplitCells(page, Range()); return true;
      case 11: what = "sort"; book.SortRange(page, Range(), Pick(2) == 1); return true;
      case 12: {
        what = "paste";
        const WideString copied = book.CopyRange(Pick(book.PageCount()), Range());
        book.PasteText(page, Pick(6), Pick(4), copied);
        return true;
      }
      case 13:
        what = "sizes";
        if (Pick(2)) book.SetColumnWidth(page, Pick(4), 3, 40 + Pick(3) * 20);
        else book.SetRowHeight(page, Pick(6), 5, 17 + Pick(3) * 5);
        return true;
      case 14:
        switch (Pick(4)) {
          case 0: what = "add page"; book.AddPage(); return true;
          case 1: what = "insert page"; book.InsertPage(Pick(book.PageCount() + 1)); return true;
          case 2:
            what = "delete page";
            if (book.PageCount() == 1) return false;
            book.DeletePage(page);
            return true;
          default:
            what = "exchange pages";
            book.ExchangePages(page, Pick(book.PageCount()));
            return true;
        }
      default: {
        const WideString caption = W("P" + std::to_string(Pick(4)) + (Pick(2) ? " q" : ""));
        what = "caption " + U(caption);
        if (book.PageIdByName(caption) != 0) return false;
        book.SetPageCaption(page, caption);
        return true;
      }
    }
  }
};

TEST(SheetWorkbookRandomized, UndoAndRedoGiveBackEveryStateAndCalculationAgreesWithRecalc) {
  const unsigned seed = EnvNumber("VX_SHEET_FUZZ_SEED", 132);
  const unsigned rounds = EnvNumber("VX_SHEET_FUZZ_ROUNDS", 400);
  TEditor editor(seed);
  TcxSSWorkbook book;
  std::vector<std::string> states = {Dump(book)};
  std::size_t at = 0;  // the state the workbook is in
  for (unsigned round = 0; round < rounds; ++round) {
    SCOPED_TRACE("seed " + std::to_string(seed) + " round " + std::to_string(round));
    const int action = editor.Pick(10);
    if (action < 6) {
      std::string what;
      const Integer undos = book.History().UndoCount();
      if (!editor.Edit(book, what)) continue;
      SCOPED_TRACE(what);
      const std::string now = Dump(book);
      book.Recalc();
      ASSERT_EQ(Dump(book), now) << "automatic calculation differs from a full one after " << what;
      if (book.History().UndoCount() == undos) {
        ASSERT_EQ(now, states[at]) << what << " changed the workbook without a history step";
        continue;
      }
      ASSERT_EQ(book.History().UndoCount(), undos + 1);
      states.resize(at + 1);
      states.push_back(now);
      ++at;
    } else if (action < 8) {
      ASSERT_EQ(book.History().CanUndo(), at > 0);
      if (at == 0) continue;
      book.History().Undo();
      --at;
      ASSERT_EQ(Dump(book), states[at]) << "undo";
    } else {
      ASSERT_EQ(book.History().CanRedo(), at + 1 < states.size());
      if (at + 1 >= states.size()) continue;
      book.History().Redo();
      ++at;
      ASSERT_EQ(Dump(book), states[at]) << "redo";
    }
    const std::string now = Dump(book);
    book.Recalc();
    ASSERT_EQ(Dump(book), now) << "calculation after undo or redo differs from a full one";
  }
}

}  // namespace
