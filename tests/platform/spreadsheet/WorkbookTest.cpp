/*
 * Drives fresh workbooks through cell texts, styles, row and column moves, merging, sorting,
 * copying, paging, searching and clearing, and reads the outcome back as short texts. Many edits
 * go through ExpectOneStep, which compares whole dumps of the workbook around the edit, an undo
 * and a redo, so one call tests both the edit and its history step. The workbook stays in the
 * edited state afterwards, and later lines of a test build on it, so their order matters. Direct
 * calls count rows, columns and pages from zero while A1 names count rows from one: row index 1 is
 * row 2.
 */
#include "platform/spreadsheet/cxSSWorkbook.h"

#include <gtest/gtest.h>

#include <functional>

#include "SheetTestSupport.h"
#include "platform/rtl/DateTime.h"

namespace {

// Runs Edit, checks the result with Check, then that undo gives back the
// state before exactly and redo the state after.
void ExpectOneStep(TcxSSWorkbook& book, const std::function<void()>& edit, const std::function<void()>& check) {
  const std::string before = Dump(book);
  // Taken before the edit, so that an edit recorded as two steps, or as none, fails the count
  // below.
  const Integer undos = book.History().UndoCount();
  edit();
  check();
  const std::string after = Dump(book);
  // An edit that changed nothing would make the undo and redo comparisons below hold without
  // proving anything.
  EXPECT_NE(after, before);
  EXPECT_EQ(book.History().UndoCount(), undos + 1);
  EXPECT_TRUE(book.History().CanUndo());
  // A new step must drop the steps that were undone earlier; callers that undo first, as the sort
  // test does, rely on this line to show it.
  EXPECT_FALSE(book.History().CanRedo());
  book.History().Undo();
  EXPECT_EQ(Dump(book), before);
  EXPECT_TRUE(book.History().CanRedo());
  book.History().Redo();
  EXPECT_EQ(Dump(book), after);
  // The check runs a second time here, so it must only read the workbook and must give the same
  // answer twice.
  check();
}

TEST(SheetWorkbook, CellTextsAreReadByTheFormatSettings) {
  TcxSSWorkbook book;
  // Pairs of typed text and the value it becomes. A date is a day number and a time a part of a
  // day: 6:00 PM is 18/24 = 0.75. A number with a thousand separator stays text, and so does a
  // lone equals sign.
  const std::pair<const char*, const char*> cases[] = {
      {"12", "n:12"},       {" 1.5 ", "n:1.5"},  {"-3e2", "n:-300"},   {"50%", "n:0.5"},    {"true", "b:TRUE"},
      {"#DIV/0!", "e:#DIV/0!"}, {"abc", "t:abc"}, {"1,000", "t:1,000"}, {"=", "t:="},      {"12/25/2024", "n:45651"},
      {"6:00 PM", "n:0.75"},
  };
  int row = 1;
  for (const auto& [text, value] : cases) {
    // Each case has its own cell in column Z, so none starts with a format left by the case
    // before, and the cells of columns A and B used below stay untouched.
    const std::string cell = "Z" + std::to_string(row++);
    Set(book, cell, text);
    EXPECT_EQ(Value(book, cell), value) << text;
  }
  // Editing texts.
  Set(book, "A1", "12/25/2024");
  EXPECT_EQ(Text(book, "A1"), "12/25/2024");
  Set(book, "A2", "12/25/2024 6:30 PM");
  EXPECT_EQ(Text(book, "A2"), "12/25/2024 6:30 PM");
  Set(book, "A3", "6:30 PM");
  EXPECT_EQ(Text(book, "A3"), "6:30 PM");
  Set(book, "A4", "12.5%");
  EXPECT_EQ(Text(book, "A4"), "12.5%");
  Set(book, "A4", "0.25");  // the cell keeps its percent format
  EXPECT_EQ(Text(book, "A4"), "25%");
  Set(book, "A5", "=SUM(A1:A3)");
  EXPECT_EQ(Text(book, "A5"), "=SUM(A1:A3)");
  Set(book, "A6", "x");
  EXPECT_EQ(Text(book, "A6"), "x");
  Set(book, "A7", "FALSE");
  EXPECT_EQ(Text(book, "A7"), "FALSE");
  // The decimal separator of the settings reads and writes numbers.
  const TFormatSettings saved = FormatSettings;
  // FormatSettings is global, so it has to be put back before the test ends or later tests would
  // read numbers with a comma. The checks in between are EXPECT and not ASSERT, which would leave
  // the function before the restore.
  FormatSettings.DecimalSeparator = ',';
  FormatSettings.ThousandSeparator = '.';
  Set(book, "B1", "2,5");
  EXPECT_EQ(Text(book, "B1"), "2,5");
  Set(book, "B2", "=B1*2");
  FormatSettings = saved;
  // Had 2,5 been stored as text, doubling it could not give 5; the value was fixed on entry and no
  // longer depends on the separator.
  EXPECT_EQ(Value(book, "B2"), "n:5");
}

TEST(SheetWorkbook, CellEditsAndStylesAreStepsOfTheHistory) {
  TcxSSWorkbook book;
  // Gives A1 a content first, so that the undo below has to bring back the old text and not merely
  // remove a cell.
  Set(book, "A1", "1");
  ExpectOneStep(book, [&] { Set(book, "A1", "=2+3"); }, [&] { EXPECT_EQ(Value(book, "A1"), "n:5"); });
  ExpectOneStep(book, [&] { Set(book, "A1", ""); }, [&] { EXPECT_EQ(Value(book, "A1"), ""); });
  Set(book, "B2", "x");
  ExpectOneStep(
      book,
      [&] {
        book.ChangeStyle(0, R("A1:B3"), [](TcxSSCellStyle& s) {
          s.Bold = true;
          s.HorzAlign = TcxSSHorzAlign::Center;
          s.FillColor = 5;
        });
      },
      [&] {
        // Cell takes row, then column, so this is B3. It never had a text, yet the style must be
        // kept, which means a styled empty cell is stored.
        EXPECT_TRUE(book.Style(book.Page(0).Cell(2, 1)->Style).Bold);
        EXPECT_EQ(book.Style(book.Page(0).Cell(1, 1)->Style).FillColor, 5);
        EXPECT_EQ(Text(book, "B2"), "x");
      });
  // Styles are shared: six cells, one style more.
  EXPECT_EQ(book.StyleCount(), 2);
  // A step that changes nothing is not recorded.
  const Integer undos = book.History().UndoCount();
  Set(book, "B2", "x");
  EXPECT_EQ(book.History().UndoCount(), undos);
  // The history says what it can do; undo all, then nothing more.
  while (book.History().CanUndo()) book.History().Undo();
  // This is the dump of a page without sizes, merges or stored cells: the caption line and one
  // blank line. A cell left behind empty but stored would show up here.
  EXPECT_EQ(Dump(book), "[Page 1]\n\n");
  // Undo with nothing left to undo must do nothing and must not fail.
  book.History().Undo();
  EXPECT_EQ(Dump(book), "[Page 1]\n\n");
}

TEST(SheetWorkbook, InsertingAndDeletingRowsMovesReferences) {
  TcxSSWorkbook book;
  Set(book, "A1", "1");
  Set(book, "A2", "2");
  Set(book, "A3", "3");
  Set(book, "B1", "=SUM(A1:A3)");
  Set(book, "B2", "=A3*$A$2");
  Set(book, "B3", "=A2");
  book.AddPage();
  // A formula on the second page that reads the first, to show that moves on one page also rewrite
  // references held by other pages.
  Set(book, "A1", "='Page 1'!A3+1", 1);
  book.SetRowHeight(0, 2, 2, 30);
  ExpectOneStep(
      book, [&] { book.InsertRows(0, 1, 2); },
      [&] {
        EXPECT_EQ(Text(book, "A5"), "3");
        EXPECT_EQ(Text(book, "B1"), "=SUM(A1:A5)");
        EXPECT_EQ(Text(book, "B4"), "=A5*$A$4");
        EXPECT_EQ(Text(book, "B5"), "=A4");
        EXPECT_EQ(Text(book, "A1", 1), "='Page 1'!A5+1");
        EXPECT_EQ(Value(book, "B1"), "n:6");
        // The height of 30 travels with its row from index 2 to index 4, and the row now at index
        // 2 has the default again.
        EXPECT_EQ(book.Page(0).RowHeight(4), 30);
        EXPECT_EQ(book.Page(0).RowHeight(2), cxSSDefaultRowHeight);
      });
  ExpectOneStep(
      book, [&] { book.DeleteRows(0, 3, 1); },  // row 4: the 2 and the formula beside it
      [&] {
        // The range loses one row and stays valid, its sum being 1 + 3 = 4. The formula that moved
        // up to B4 pointed at the deleted cell itself, so its reference becomes an error. The
        // other page follows the 3 to A4 and still gives 3 + 1.
        EXPECT_EQ(Text(book, "B1"), "=SUM(A1:A4)");
        EXPECT_EQ(Text(book, "B4"), "=#REF!");
        EXPECT_EQ(Value(book, "B4"), "e:#REF!");
        EXPECT_EQ(Value(book, "B1"), "n:4");
        EXPECT_EQ(Text(book, "A1", 1), "='Page 1'!A4+1");
        EXPECT_EQ(Value(book, "A1", 1), "n:4");
      });
  // A range whose every cell goes becomes an error.
  Set(book, "D1", "=SUM(A2:A3)");
  book.DeleteRows(0, 1, 2);
  EXPECT_EQ(Text(book, "D1"), "=SUM(#REF!)");
  EXPECT_EQ(Value(book, "D1"), "e:#REF!");
}

TEST(SheetWorkbook, InsertingAndDeletingColumnsMovesReferences) {
  TcxSSWorkbook book;
  Set(book, "A1", "1");
  Set(book, "B1", "2");
  Set(book, "C1", "3");
  Set(book, "A2", "=SUM(A1:C1)");
  Set(book, "B2", "=C1");
  book.SetColumnWidth(0, 1, 1, 120);
  book.MergeCells(0, R("B3:C4"));
  ExpectOneStep(
      book, [&] { book.InsertColumns(0, 1, 1); },
      [&] {
        // The new column goes in before B, so C1 becomes D1, and the width set for column B and
        // the merge B3:C4 each move one column right.
        EXPECT_EQ(Text(book, "A2"), "=SUM(A1:D1)");
        EXPECT_EQ(Text(book, "C2"), "=D1");
        EXPECT_EQ(book.Page(0).ColumnWidth(2), 120);
        // ASSERT, because the next line indexes the list and an empty one must stop the check
        // first.
        ASSERT_EQ(book.Page(0).Merges().size(), 1u);
        EXPECT_EQ(U(SelectionReference(book.Page(0).Merges()[0])), "C3:D4");
      });
  ExpectOneStep(
      book, [&] { book.DeleteColumns(0, 3, 1); },
      [&] {
        // Column D held the 3, so the sum falls to 1 + 2. The merge C3:D4 loses its right half and
        // lives on as C3:C4.
        EXPECT_EQ(Text(book, "A2"), "=SUM(A1:C1)");
        EXPECT_EQ(Text(book, "C2"), "=#REF!");
        EXPECT_EQ(Value(book, "A2"), "n:3");
        EXPECT_EQ(U(SelectionReference(book.Page(0).Merges()[0])), "C3:C4");
      });
  // Cells pushed past the last column are lost; references past it are errors.
  Set(book, "IV1", "edge");
  Set(book, "A5", "=IV1");
  book.InsertColumns(0, 0, 1);
  EXPECT_EQ(book.Page(0).Cell(0, 255), nullptr);
  EXPECT_EQ(Text(book, "B5"), "=#REF!");
}

TEST(SheetWorkbook, MergeAndSplit) {
  TcxSSWorkbook book;
  Set(book, "A1", "keep");
  Set(book, "B1", "drop");
  Set(book, "A2", "drop too");
  ExpectOneStep(
      book, [&] { book.MergeCells(0, R("A1:B2")); },
      [&] {
        EXPECT_EQ(Text(book, "A1"), "keep");
        EXPECT_EQ(Text(book, "B1"), "");
        // The lookup by B2, a corner with no content, must find the merge that starts at A1.
        EXPECT_NE(book.Page(0).MergeAt(1, 1), nullptr);
      });
  ExpectOneStep(
      book, [&] { book.SplitCells(0, R("B2")); }, [&] { EXPECT_TRUE(book.Page(0).Merges().empty()); });
}

TEST(SheetWorkbook, SortOrdersRowsAndUndoRestoresThem) {
  TcxSSWorkbook book;
  const char* keys[] = {"pear", "10", "", "Apple", "2", "apple", "TRUE", "banana"};
  for (int i = 0; i < 8; ++i) {
    Set(book, "A" + std::to_string(i + 1), keys[i]);
    // Column B holds the starting position of each row, which shows whether whole rows moved and
    // where equal keys ended up.
    Set(book, "B" + std::to_string(i + 1), std::to_string(i));
  }
  Set(book, "C1", "=B1*10");  // moves with its row, reading its own row's B
  auto column = [&](const char* col) {
    // Each text is followed by a comma, so an empty last cell shows as two commas at the end.
    std::string out;
    for (int i = 1; i <= 8; ++i) out += Text(book, col + std::to_string(i)) + ",";
    return out;
  };
  ExpectOneStep(
      book, [&] { book.SortRange(0, R("A1:C8"), true); },
      [&] {
        // Numbers come first by value, 2 before 10, then texts without regard to case, then
        // booleans, then empties. Apple and apple count as equal and keep their starting order, 3
        // before 5.
        EXPECT_EQ(column("A"), "2,10,Apple,apple,banana,pear,TRUE,,");
        EXPECT_EQ(column("B"), "4,1,3,5,7,0,6,2,");
        EXPECT_EQ(Text(book, "C6"), "=B6*10");
        EXPECT_EQ(Value(book, "C6"), "n:0");
      });
  // Back to the unsorted rows, so that the descending sort is tested from the same start as the
  // ascending one.
  book.History().Undo();
  ExpectOneStep(
      book, [&] { book.SortRange(0, R("A1:C8"), false); },
      [&] {
        // Not the ascending list read backwards: the empty cell is last again, and Apple still
        // stands before apple.
        EXPECT_EQ(column("A"), "TRUE,pear,banana,Apple,apple,10,2,,");
        EXPECT_EQ(column("B"), "6,0,7,3,5,1,4,2,");
      });
}

TEST(SheetWorkbook, CopyAndPasteTabSeparatedText) {
  TcxSSWorkbook book;
  Set(book, "A1", "1");
  Set(book, "B1", "two");
  Set(book, "A2", "=A1+1");
  Set(book, "B2", "50%");
  // The copy holds editing texts, so a formula stays a formula and 50% keeps its sign. The empty
  // column C still gives its tab, which keeps the columns aligned.
  EXPECT_EQ(U(book.CopyRange(0, R("A1:C2"))), "1\ttwo\t\r\n=A1+1\t50%\t\r\n");
  ExpectOneStep(
      book, [&] { book.PasteText(0, 4, 1, book.CopyRange(0, R("A1:B2"))); },
      [&] {
        EXPECT_EQ(Text(book, "B5"), "1");
        EXPECT_EQ(Text(book, "C5"), "two");
        // The copy is plain text without its place of origin, so the pasted formula still reads A1
        // and is not shifted to the new position.
        EXPECT_EQ(Text(book, "B6"), "=A1+1");
        EXPECT_EQ(Value(book, "B6"), "n:2");
        EXPECT_EQ(Value(book, "C6"), "n:0.5");
      });
  // Lines ending in a bare line feed are split too, and the unfinished formula must not stop the
  // paste.
  book.PasteText(0, 9, 0, u"x\ty\n=SUM(\n");
  EXPECT_EQ(Text(book, "B10"), "y");
  EXPECT_EQ(Value(book, "A11"), "t:=SUM(");  // kept as text
}

TEST(SheetWorkbook, EventsTellOfEveryChange) {
  TcxSSWorkbook book;
  std::vector<std::string> cells;
  int changes = 0, histories = 0, captions = 0, deletes = 0;
  book.OnCellChange = [&](Integer page, Integer row, Integer col) {
    cells.push_back(std::to_string(page) + U(cxSSCellRefText(TcxSSCellRef{row, col, false, false})));
  };
  book.OnChange = [&] { ++changes; };
  book.History().OnChanged = [&] { ++histories; };
  book.OnChangeSheetCaption = [&](Integer) { ++captions; };
  book.OnDeleteSheet = [&](Integer) { ++deletes; };
  Set(book, "B2", "1");
  book.History().Undo();
  book.History().Redo();
  book.AddPage();
  book.SetPageCaption(1, u"Two");
  book.DeletePage(1);
  // The set, its undo and its redo each report the cell once. The six actions above, page edits
  // included, each raise one change event and one history event.
  EXPECT_EQ(cells, (std::vector<std::string>{"0B2", "0B2", "0B2"}));
  EXPECT_EQ(changes, 6);
  EXPECT_EQ(histories, 6);
  EXPECT_EQ(captions, 1);
  EXPECT_EQ(deletes, 1);
}

TEST(SheetWorkbook, SizesArePerPageStepsWithEvents) {
  TcxSSWorkbook book;
  int resized = 0;
  book.OnResizeCol = [&](Integer, Integer) { ++resized; };
  book.OnResizeRow = [&](Integer, Integer) { ++resized; };
  EXPECT_EQ(book.Page(0).ColumnWidth(7), 80);
  ExpectOneStep(
      book, [&] { book.SetColumnWidth(0, 2, 4, 100); },
      [&] {
        EXPECT_EQ(book.Page(0).ColumnWidth(3), 100);
        EXPECT_EQ(book.Page(0).ColumnWidth(5), 80);
      });
  ExpectOneStep(book, [&] { book.SetRowHeight(0, 0, 0, 40); }, [&] { EXPECT_EQ(book.Page(0).RowHeight(0), 40); });
  // Edit, undo and redo all run inside ExpectOneStep, yet the total is four. That fits one call
  // for each of columns 2 to 4 and one for the row, with none from undo or redo.
  EXPECT_EQ(resized, 4);
}

TEST(SheetWorkbook, PagesAddInsertDeleteAndExchange) {
  TcxSSWorkbook book;
  Set(book, "A1", "first");
  EXPECT_EQ(book.AddPage(), 1);
  Set(book, "A1", "second", 1);
  Set(book, "A2", "='Page 2'!A1", 0);
  book.SetPageFlag(0, true);
  ExpectOneStep(
      book, [&] { book.InsertPage(1); },
      [&] {
        ASSERT_EQ(book.PageCount(), 3);
        // Page 2 is still in use at index 2, so the new page takes the next free number and not
        // its position.
        EXPECT_EQ(U(book.Page(1).Caption()), "Page 3");
        EXPECT_EQ(Text(book, "A1", 2), "second");
      });
  ExpectOneStep(
      book, [&] { book.ExchangePages(0, 2); },
      [&] {
        EXPECT_EQ(Text(book, "A1", 0), "second");
        // The reference follows the page that moved to index 0, since it names the page and not
        // the index.
        EXPECT_EQ(Text(book, "A2", 2), "='Page 2'!A1");
        EXPECT_EQ(Value(book, "A2", 2), "t:second");
        // The flag stays with the index, not with the page.
        EXPECT_TRUE(book.PageFlag(0));
        EXPECT_FALSE(book.PageFlag(2));
      });
  book.SetActivePage(0);
  ExpectOneStep(
      book, [&] { book.DeletePage(0); },
      [&] {
        ASSERT_EQ(book.PageCount(), 2);
        EXPECT_EQ(Text(book, "A2", 1), "=#REF!");
        EXPECT_EQ(Value(book, "A2", 1), "e:#REF!");
      });
  // After the undo above and redo, undo once more brings the page and its
  // reference back.
  book.History().Undo();
  // The formula's page is at index 2 again, because the page deleted before it has come back.
  EXPECT_EQ(Value(book, "A2", 2), "t:second");
  ExpectOneStep(
      book, [&] { book.SetPageCaption(0, u"Money"); },
      [&] { EXPECT_EQ(Text(book, "A2", 2), "=Money!A1"); });
  // Captions must differ by more than case, as Money is already taken, and a blank one is refused
  // as well.
  EXPECT_THROW(book.SetPageCaption(1, u"money"), EcxSSError);
  EXPECT_THROW(book.SetPageCaption(1, u" "), EcxSSError);
  while (book.PageCount() > 1) book.DeletePage(0);
  // A workbook keeps at least one page, so deleting the last one throws.
  EXPECT_THROW(book.DeletePage(0), EcxSSError);
}

TEST(SheetWorkbook, FindAndReplace) {
  TcxSSWorkbook book;
  Set(book, "B1", "apple pie");
  Set(book, "A3", "crab apple apple");
  Set(book, "A1", "Apple");
  Set(book, "C2", "=LEN(\"apple\")");
  Integer row = -1, col = -1;
  ASSERT_TRUE(book.FindText(0, u"apple", row, col));
  EXPECT_EQ(row, 2);  // column A first: A1 differs in case, A3 holds it
  EXPECT_EQ(col, 0);
  EXPECT_FALSE(book.FindText(0, u"pear", row, col));
  Integer count = 0;
  ExpectOneStep(
      book, [&] { count = book.ReplaceText(0, u"apple", u"plum"); },
      [&] {
        // One replacement is made in each cell, so the second apple stays. The search respects
        // case and reaches into formulas, whose value follows: the length of plum is 4.
        EXPECT_EQ(Text(book, "A3"), "crab plum apple");
        EXPECT_EQ(Text(book, "B1"), "plum pie");
        EXPECT_EQ(Text(book, "A1"), "Apple");
        EXPECT_EQ(Text(book, "C2"), "=LEN(\"plum\")");
        EXPECT_EQ(Value(book, "C2"), "n:4");
      });
  // The number of cells changed: A3, B1 and C2.
  EXPECT_EQ(count, 3);
  // A replacement that breaks a formula leaves that cell alone.
  EXPECT_EQ(book.ReplaceText(0, u"LEN(", u"LEN(("), 0);
  EXPECT_EQ(Text(book, "C2"), "=LEN(\"plum\")");
}

TEST(SheetWorkbook, ClearLeavesOneEmptyPage) {
  TcxSSWorkbook book;
  book.AddPage();
  Set(book, "A1", "x", 1);
  book.ChangeStyle(1, R("A1"), [](TcxSSCellStyle& s) { s.Italic = true; });
  book.SetPaletteColor(3, 0x123456);
  book.SetActivePage(1);
  book.Clear();
  EXPECT_EQ(book.PageCount(), 1);
  EXPECT_EQ(book.ActivePage(), 0);
  EXPECT_EQ(book.StyleCount(), 1);
  EXPECT_FALSE(book.History().CanUndo());
  EXPECT_EQ(book.PaletteColor(3), TcxSSWorkbook::DefaultPalette()[3]);
  EXPECT_EQ(Dump(book), "[Page 1]\n\n");
  book.SetPageCount(3);
  EXPECT_EQ(book.PageCount(), 3);
  // Leaves a step in the history that refers to page index 2, which the next call removes.
  Set(book, "A1", "on the third", 2);
  book.SetPageCount(2);  // loading: the step above must not bring page 3 back
  EXPECT_FALSE(book.History().CanUndo());
  book.SetPageCount(3);
  EXPECT_EQ(U(book.Page(2).Caption()), "Page 3");
  EXPECT_EQ(book.PaletteColor(0), 0x000000u);
  EXPECT_EQ(book.PaletteColor(55), 0x333333u);
}

}  // namespace
