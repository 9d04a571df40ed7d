// Editing through the control's keys and its in-place editor: typing,
// F2, Enter, Tab, Escape, the moving keys with and without Shift, header
// clicks, OnEditing's refusal, a formula that does not parse, copy and
// paste as one history step, undo and redo.
#include <gtest/gtest.h>

#include "SheetFixture.h"
#include "platform/vcl/Clipbrd.h"

namespace {

// Drives the sheet control as a user would, with clicks and keys, and checks what came of it in
// cell texts, calculated values, the selection and the history. Typing opens an in-place editor,
// and the typed text reaches the cell only when that editor commits, by Enter, Tab or a click on
// another cell; Escape drops it. The tests therefore look at InplaceEditor() to learn whether an
// edit is still open. They share the Sheet of the base fixture and build their own cells.
class SheetEditing : public SheetTest_ {};

TEST_F(SheetEditing, TypingStartsTheEditorAndEnterCommitsAndMovesDown) {
  ClickCell("B2");
  // The first key opens the editor and is also its first character; what follows is added to it,
  // so 4 and 2.5 make 42.5.
  Type("4");
  ASSERT_NE(Sheet->InplaceEditor(), nullptr);
  EXPECT_EQ(U(Sheet->InplaceEditor()->Text()), "4");
  Type("2.5");
  Key(VK_RETURN);
  EXPECT_EQ(Sheet->InplaceEditor(), nullptr);
  EXPECT_EQ(Value(Sheet->Book(), "B2"), "n:42.5");
  EXPECT_EQ(Selected(), "B3");
  // Tab commits and moves right; Shift+Tab back.
  Type("=B2*2");
  Key(VK_TAB);
  EXPECT_EQ(Value(Sheet->Book(), "B3"), "n:85");
  EXPECT_EQ(Selected(), "C3");
  Key(VK_TAB, {ssShift});
  EXPECT_EQ(Selected(), "B3");
  // Escape cancels: the cell keeps its formula.
  Type("99");
  Key(VK_ESCAPE);
  EXPECT_EQ(Sheet->InplaceEditor(), nullptr);
  EXPECT_EQ(Cell("B3"), "=B2*2");
  EXPECT_EQ(Selected(), "B3");
}

TEST_F(SheetEditing, ClickingAnotherCellCommitsTheEditor) {
  ClickCell("B2");
  Type("5");
  ClickCell("C3");
  EXPECT_EQ(Sheet->InplaceEditor(), nullptr);
  EXPECT_EQ(Cell("B2"), "5");
  EXPECT_EQ(Selected(), "C3");
}

TEST_F(SheetEditing, AControlDestroyedWhileEditingDropsTheEdit) {
  ClickCell("B2");
  Type("5");
  ASSERT_NE(Sheet->InplaceEditor(), nullptr);
  Form.reset();  // the sheet goes with its form, the editor focused
  // The pointer would dangle now. No expectation follows: the point is that destruction runs
  // through with an edit open.
  Sheet = nullptr;
}

TEST_F(SheetEditing, F2EditsTheEditingTextWithTheCaretAtItsEnd) {
  Enter("A1", "=1+2");
  ClickCell("A1");
  Key(VK_F1 + 1);  // F2
  ASSERT_NE(Sheet->InplaceEditor(), nullptr);
  EXPECT_EQ(U(Sheet->InplaceEditor()->Text()), "=1+2");
  // Only a caret at the end gives =1+20, hence 21; a caret at the start would make the text 0=1+2.
  Type("0");
  Key(VK_RETURN);
  EXPECT_EQ(Cell("A1"), "=1+20");
  EXPECT_EQ(Value(Sheet->Book(), "A1"), "n:21");
}

TEST_F(SheetEditing, MovingKeysAndShiftExtendTheSelection) {
  struct Step {
    Word Key;
    TShiftState Shift;
    const char* Selection;
    const char* Active;
  };
  ClickCell("C3");
  // The steps build on each other. With Shift the active cell stays C3 while the opposite corner
  // moves: from C3:D4 one Shift+Left gives C3:C4, and the next passes the active cell to give
  // B3:C4. The last two press against the sheet's edge at A1.
  const Step steps[] = {
      {VK_RIGHT, {}, "D3", "D3"},          {VK_DOWN, {}, "D4", "D4"},
      {VK_LEFT, {}, "C4", "C4"},           {VK_UP, {}, "C3", "C3"},
      {VK_RIGHT, {ssShift}, "C3:D3", "C3"}, {VK_DOWN, {ssShift}, "C3:D4", "C3"},
      {VK_LEFT, {ssShift}, "C3:C4", "C3"},  {VK_LEFT, {ssShift}, "B3:C4", "C3"},
      {VK_HOME, {}, "A3", "A3"},            {VK_HOME, {ssCtrl}, "A1", "A1"},
      {VK_UP, {}, "A1", "A1"},              {VK_LEFT, {}, "A1", "A1"},
  };
  for (const Step& s : steps) {
    Key(s.Key, s.Shift);
    EXPECT_EQ(Selected(), s.Selection) << "after key " << s.Key;
    EXPECT_EQ(U(cxSSCellRefText({Sheet->ActiveRow(), Sheet->ActiveCol(), false, false})), s.Active);
  }
  // The steps end at A1, so the rows in view start at 0. With 20 of them fully visible, 0 to 19,
  // Page Down makes row 20 both active and topmost.
  const Integer page = Sheet->ViewInfo().FullyVisibleRows();
  Key(VK_NEXT);
  EXPECT_EQ(Sheet->ActiveRow(), page);
  EXPECT_EQ(Sheet->TopRow(), page);
  Key(VK_PRIOR);
  EXPECT_EQ(Sheet->ActiveRow(), 0);
  EXPECT_EQ(Sheet->TopRow(), 0);
  // Ctrl+Page Down is the host's: nothing moves.
  Key(VK_NEXT, {ssCtrl});
  EXPECT_EQ(Sheet->ActiveRow(), 0);
}

TEST_F(SheetEditing, AHeaderClickSelectsTheRowOrTheColumnAndShiftSpansThem) {
  const TcxSSViewInfo& vi = Sheet->ViewInfo();
  // Header index 0 is the header strip itself, so column C, index 2 in the cells, is 3 here, and
  // row 4 is (0, 4).
  TRect c = vi.HeaderCellRect(3, 0);  // column C
  VclTest::Click(Sheet, (c.Left + c.Right) / 2, (c.Top + c.Bottom) / 2);
  EXPECT_EQ(Selected(), "C1:C65536");
  c = vi.HeaderCellRect(5, 0);
  VclTest::Click(Sheet, (c.Left + c.Right) / 2, (c.Top + c.Bottom) / 2, mbLeft, {ssShift});
  EXPECT_EQ(Selected(), "C1:E65536");
  TRect r = Sheet->ViewInfo().HeaderCellRect(0, 4);  // row 4
  VclTest::Click(Sheet, (r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
  EXPECT_EQ(Selected(), "A4:IV4");
  // Dragging over cells spans them from the pressed one.
  VclTest::Drag(Sheet, At("B2"), Sheet, At("D5"));
  EXPECT_EQ(Selected(), "B2:D5");
  // The active cell is the one pressed first, B2, counted from 0.
  EXPECT_EQ(Sheet->ActiveRow(), 1);
  EXPECT_EQ(Sheet->ActiveCol(), 1);
}

TEST_F(SheetEditing, ARefusedEditChangesNothingAndABadFormulaStaysInTheEditor) {
  Enter("A1", "5");
  Integer asked = 0;
  Sheet->OnEditing = [&](TObject*, Integer row, Integer col, bool& canEdit) {
    ++asked;
    // Only A1 is refused, so the edit of B1 further down goes ahead.
    canEdit = !(row == 0 && col == 0);
  };
  const Integer steps = Sheet->Book().History().UndoCount();
  ClickCell("A1");
  Type("7");
  Key(VK_F1 + 1);  // F2
  EXPECT_EQ(Sheet->InplaceEditor(), nullptr);
  // Typing and F2 each ask once.
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(Cell("A1"), "5");
  EXPECT_EQ(Sheet->Book().History().UndoCount(), steps);

  ClickCell("B1");
  Type("=SUM(");
  Key(VK_RETURN);
  ASSERT_NE(Sheet->InplaceEditor(), nullptr) << "the text typed must not be lost";
  EXPECT_EQ(U(Sheet->InplaceEditor()->Text()), "=SUM(");
  EXPECT_EQ(Cell("B1"), "");
  // The editor kept its text, so this completes =SUM(A1), which gives 5.
  Type("A1)");
  Key(VK_RETURN);
  EXPECT_EQ(Value(Sheet->Book(), "B1"), "n:5");
}

TEST_F(SheetEditing, CopyWritesTabSeparatedTextAndPasteFillsFromTheActiveCellInOneStep) {
  Enter("A1", "1");
  Enter("B1", "x");
  Enter("A2", "=A1+1");
  VclTest::Drag(Sheet, At("A1"), Sheet, At("B2"));
  Key('C', {ssCtrl});
  // Each row ends in a line break, the last one too. The empty B2 leaves nothing after its tab,
  // and A2 is copied as its formula, not as its value 2.
  EXPECT_EQ(U(Clipboard()->AsText()), "1\tx\r\n=A1+1\t\r\n");
  ClickCell("D4");
  const Integer steps = Sheet->Book().History().UndoCount();
  Key('V', {ssCtrl});
  EXPECT_EQ(Sheet->Book().History().UndoCount(), steps + 1);
  EXPECT_EQ(Cell("D4"), "1");
  EXPECT_EQ(Cell("E4"), "x");
  // The formula is pasted as text, so its reference does not shift to D4.
  EXPECT_EQ(Cell("D5"), "=A1+1");
  Sheet->Undo();
  EXPECT_EQ(Cell("D4"), "");
  EXPECT_EQ(Cell("D5"), "");
  EXPECT_TRUE(Sheet->CanRedo());
  Sheet->Redo();
  EXPECT_EQ(Cell("E4"), "x");
}

}  // namespace
