// Every event of the sheet control, each fired by synthetic mouse and key
// input, with what it reports; the properties the host sets and reads.
#include <gtest/gtest.h>

#include <map>

#include "SheetFixture.h"
#include "platform/rtl/Streams.h"

namespace {

// Fires the sheet control's events with synthetic mouse and key input, checks how often they came
// and what they reported, and goes through the properties a host uses. SetUp hangs handlers on the
// control that count into Fired under the event's name; some also keep an argument in a Last
// field. During empties Fired, runs an action and returns the counts, so a test sees that action
// alone, while the Last fields carry over from one action to the next. SheetLooks, on the same
// base fixture, checks sizes, fonts and scroll bars without these handlers.
class SheetEvents : public SheetTest_ {
protected:
  void SetUp() override {
    SheetTest_::SetUp();
    // The inner lambda takes any arguments, so one helper fits events of different signatures. It
    // keeps the bare pointer to the name, which is fine for string literals, as they live as long
    // as the program.
    const auto count = [this](const char* name) { return [this, name](auto&&...) { ++Fired[name]; }; };
    Sheet->OnHistoryChanged = count("HistoryChanged");
    Sheet->OnChangeSheetCaption = [this](TObject*, Integer page) {
      ++Fired["ChangeSheetCaption"];
      LastPage = page;
    };
    Sheet->OnEndEdit = count("EndEdit");
    Sheet->OnDeleteSheet = [this](TObject*, Integer page) {
      ++Fired["DeleteSheet"];
      LastPage = page;
    };
    Sheet->OnResizeCol = [this](TObject*, Integer col) {
      ++Fired["ResizeCol"];
      LastIndex = col;
    };
    Sheet->OnResizeRow = [this](TObject*, Integer row) {
      ++Fired["ResizeRow"];
      LastIndex = row;
    };
    Sheet->OnCellChange = [this](TObject*, Integer, Integer row, Integer col) {
      ++Fired["CellChange"];
      // A point holds x before y, so the column goes first although the event reports the row
      // first: B3 would be {1, 2}.
      LastCell = {col, row};
    };
    // The bool is left alone, so the control's own preset decides and the handler refuses nothing.
    Sheet->OnEditing = [this](TObject*, Integer, Integer, bool&) { ++Fired["Editing"]; };
    Sheet->OnSetSelection = count("SetSelection");
    Sheet->OnSheetPopupMenu = [this](TObject*, Integer x, Integer y) {
      ++Fired["SheetPopupMenu"];
      LastPoint = {x, y};
    };
    Sheet->OnCaptionPopupMenu = [this](TObject*, Integer x, Integer y) {
      ++Fired["CaptionPopupMenu"];
      LastPoint = {x, y};
    };
    Sheet->OnMouseDown = count("MouseDown");
    Sheet->OnMouseMove = count("MouseMove");
    Sheet->OnMouseUp = count("MouseUp");
    Sheet->OnKeyDown = [this](TObject*, Word& key, TShiftState) {
      ++Fired["KeyDown"];
      // The key comes by reference but is only read, so the control still acts on it.
      LastKey = key;
    };
    Sheet->OnKeyPress = count("KeyPress");
    Sheet->OnTopLeftChanging = [this](TObject*, Integer top, Integer) {
      ++Fired["TopLeftChanging"];
      LastIndex = top;
    };
    Sheet->OnAfterCalculation = count("AfterCalculation");
  }
  // The events an action fired (and how often).
  std::map<std::string, int> During(const std::function<void()>& action) {
    // Counts left by earlier steps, such as the click that picks a cell, must not leak into this
    // action's result. The map is returned by value, so a later call does not change it.
    Fired.clear();
    action();
    return Fired;
  }
  TPoint Middle(const TRect& r) const { return {(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2}; }
  TRect Tab(Integer page) const {
    for (const TcxSSTabInfo& t : Sheet->ViewInfo().Tabs())
      if (t.Page == page) return t.Bounds;
    // A page without a tab in the view gives an empty rectangle. Check for that before clicking,
    // since the middle of an empty one is the point 0, 0.
    return {};
  }

  std::map<std::string, int> Fired;
  // Events share these fields: LastIndex serves both resize events and scrolling, LastPage
  // renaming and deleting, LastPoint both menus. Read them right after the action that sets them;
  // -1 means none has come yet.
  Integer LastPage = -1, LastIndex = -1;
  TPoint LastCell{-1, -1}, LastPoint{-1, -1};
  Word LastKey = 0;
};

TEST_F(SheetEvents, TypingAFormulaFiresTheEditingHistoryCellAndCalculationEvents) {
  ClickCell("A1");
  // The click on A1 stays outside the measured action, so its own events are not counted.
  auto fired = During([&] { Type("="); });
  EXPECT_EQ(fired["Editing"], 1);
  EXPECT_EQ(fired["KeyPress"], 1);
  EXPECT_EQ(fired["KeyDown"], 1);
  fired = During([&] {
    Type("6*7");
    Key(VK_RETURN);
  });
  EXPECT_EQ(fired["EndEdit"], 1);
  // At least one, as a single commit may report more than one change; the events checked for
  // exactly 1 must not repeat.
  EXPECT_GE(fired["CellChange"], 1);
  EXPECT_EQ(LastCell, (TPoint{0, 0}));
  EXPECT_GE(fired["HistoryChanged"], 1);
  EXPECT_GE(fired["AfterCalculation"], 1);
  EXPECT_EQ(fired["SetSelection"], 1);  // Enter moved down
  EXPECT_EQ(Value(Sheet->Book(), "A1"), "n:42");
}

TEST_F(SheetEvents, MouseEventsAndTheSelectionEventFollowTheClick) {
  const auto fired = During([&] { ClickCell("C4"); });
  // The map is const, so at() is used; it throws when the event never came, which fails the test
  // as well.
  EXPECT_EQ(fired.at("MouseDown"), 1);
  EXPECT_GE(fired.at("MouseMove"), 1);
  EXPECT_EQ(fired.at("MouseUp"), 1);
  EXPECT_EQ(fired.at("SetSelection"), 1);
  EXPECT_EQ(Selected(), "C4");
}

TEST_F(SheetEvents, DraggingAHeaderEdgeSizesTheLineAndFiresItsResizeEvent) {
  const TcxSSViewInfo& vi = Sheet->ViewInfo();
  const TRect b = vi.HeaderCellRect(2, 0);  // column B
  // The drag starts one pixel inside the right edge and covers 30 pixels, so the default width of
  // 80 becomes 110. The event reports column B as 1, while its header index is 2.
  auto fired = During([&] { VclTest::Drag(Sheet, {b.Right - 1, b.Top + 5}, Sheet, {b.Right + 29, b.Top + 5}); });
  EXPECT_EQ(fired["ResizeCol"], 1);
  EXPECT_EQ(LastIndex, 1);
  EXPECT_EQ(Sheet->ColumnWidth(1), 110);
  EXPECT_EQ(fired["SetSelection"], 0) << "sizing selects nothing";
  const TRect r = Sheet->ViewInfo().HeaderCellRect(0, 3);  // row 3
  fired = During([&] { VclTest::Drag(Sheet, {r.Left + 10, r.Bottom - 1}, Sheet, {r.Left + 10, r.Bottom + 9}); });
  EXPECT_EQ(fired["ResizeRow"], 1);
  EXPECT_EQ(LastIndex, 2);
  EXPECT_EQ(Sheet->RowHeight(2), cxSSDefaultRowHeight + 10);
  // One history step each.
  Sheet->Undo();
  EXPECT_EQ(Sheet->RowHeight(2), cxSSDefaultRowHeight);
  // The undo took back the later step, the row's height, and left the column as sized.
  EXPECT_EQ(Sheet->ColumnWidth(1), 110);
}

TEST_F(SheetEvents, PageTabsActivateRenameOnADoubleClickAndAskForTheirMenu) {
  Sheet->SetPageCount(3);
  ASSERT_EQ(Sheet->PageCount(), 3);
  ASSERT_FALSE(Tab(2).IsEmpty());
  auto fired = During([&] {
    const TPoint p = Middle(Tab(2));
    VclTest::Click(Sheet, p.X, p.Y);
  });
  EXPECT_EQ(Sheet->ActivePage(), 2);
  EXPECT_EQ(Sheet->GetHitTest(Middle(Tab(1)).X, Middle(Tab(1)).Y).Kind, htPageTab);
  EXPECT_EQ(Sheet->GetHitTest(Middle(Tab(1)).X, Middle(Tab(1)).Y).Page, 1);

  fired = During([&] {
    const TPoint p = Middle(Tab(1));
    VclTest::DoubleClick(Sheet, p.X, p.Y);
    // A failed ASSERT leaves only this lambda; the test itself goes on after During.
    ASSERT_NE(Sheet->InplaceEditor(), nullptr);
    Type("Costs");
    Key(VK_RETURN);
  });
  EXPECT_EQ(fired["ChangeSheetCaption"], 1);
  EXPECT_EQ(LastPage, 1);
  EXPECT_EQ(U(Sheet->Book().Page(1).Caption()), "Costs");
  // A caption in use is refused: the editor stays and the page keeps its name.
  fired = During([&] {
    const TPoint p = Middle(Tab(2));
    VclTest::DoubleClick(Sheet, p.X, p.Y);
    // Page 1 is already named Costs, so the refusal shows that captions are compared without
    // regard to case.
    Type("costs");
    Key(VK_RETURN);
  });
  EXPECT_EQ(fired["ChangeSheetCaption"], 0);
  ASSERT_NE(Sheet->InplaceEditor(), nullptr);
  // The refused caption keeps its editor open, so it is cancelled before the next click on a tab.
  Key(VK_ESCAPE);
  EXPECT_EQ(Sheet->InplaceEditor(), nullptr);

  // The right button on a tab asks the host's menu there; the host deletes the page.
  Sheet->OnCaptionPopupMenu = [this](TObject*, Integer x, Integer y) {
    LastPoint = {x, y};
    // The tab double-clicked last was that of page 2. That page 1 is reported as deleted shows
    // that the right button activates the tab under it before it asks for the menu.
    Sheet->Book().DeletePage(Sheet->ActivePage());
  };
  // Worked out before the click, because the handler deletes this page and the tabs change with
  // it.
  const TPoint p = Middle(Tab(1));
  fired = During([&] { VclTest::Click(Sheet, p.X, p.Y, mbRight); });
  EXPECT_EQ(LastPoint, p);
  EXPECT_EQ(fired["DeleteSheet"], 1);
  EXPECT_EQ(LastPage, 1);
  EXPECT_EQ(Sheet->PageCount(), 2);
}

TEST_F(SheetEvents, TheRightButtonOnTheCellsAsksForTheSheetMenuAtItsPoint) {
  const TPoint p = At("D6");
  const auto fired = During([&] { VclTest::Click(Sheet, p.X, p.Y, mbRight); });
  EXPECT_EQ(fired.at("SheetPopupMenu"), 1);
  EXPECT_EQ(LastPoint, p);
  // The right button moves the selection to the cell under it as well.
  EXPECT_EQ(Selected(), "D6");
  EXPECT_EQ(fired.count("CaptionPopupMenu"), 0u);
}

TEST_F(SheetEvents, ScrollingAsksTopLeftChangingAndCtrlPageDownIsLeftToTheHost) {
  auto fired = During([&] { Key(VK_NEXT); });
  EXPECT_EQ(fired["TopLeftChanging"], 1);
  // The event reports the top row scrolled to, not the one left.
  EXPECT_EQ(LastIndex, Sheet->TopRow());
  EXPECT_GT(Sheet->TopRow(), 0);
  // A positive delta turns the wheel up, so this relies on the Page Down before it having left
  // rows above to go back to.
  fired = During([&] { VclTest::Wheel(Sheet, 100, 100, 120); });
  EXPECT_EQ(fired["TopLeftChanging"], 1);
  fired = During([&] { Key(VK_NEXT, {ssCtrl}); });
  EXPECT_EQ(fired["KeyDown"], 1);
  EXPECT_EQ(LastKey, VK_NEXT);
  EXPECT_EQ(fired.count("TopLeftChanging"), 0u);
  EXPECT_EQ(fired.count("SetSelection"), 0u);
}

TEST_F(SheetEvents, ACustomPainterTypeAsksOnCustomPaintForThePainterClass) {
  Integer asked = 0;
  Sheet->OnCustomPaint = [&](TObject*, TcxSheetPainterClass& painter) {
    ++asked;
    // The answer goes back through the reference parameter.
    painter = cxSSPainterClass<TcxSheetPainter>();
  };
  Sheet->SetPainterType(ptCustom);
  TBitmap shot;
  ASSERT_TRUE(VclTest::Grab(Sheet, shot));
  EXPECT_EQ(asked, 1);
  ASSERT_TRUE(VclTest::Grab(Sheet, shot));
  // The count stays at 1 after a second painting, so the handler is not asked anew for each one.
  EXPECT_EQ(asked, 1) << "the painter is made once";
}

TEST_F(SheetEvents, PagesWorkbookAndSelectionPropertiesAsTheHostUsesThem) {
  Enter("B2", "1");
  Enter("D7", "x");
  Integer lastRow = 0, lastCol = 0;
  ASSERT_TRUE(Sheet->GetDataArea(lastRow, lastCol));
  // Row and column are the last ones in use, counted from 0, here those of D7. The sizes below run
  // from A1, empty cells included: 4 columns and 7 rows.
  EXPECT_EQ(lastRow, 6);
  EXPECT_EQ(lastCol, 3);
  EXPECT_EQ(Sheet->DataAreaWidth(), 4 * 80);
  EXPECT_EQ(Sheet->DataAreaHeight(), 7 * cxSSDefaultRowHeight);
  VclTest::Drag(Sheet, At("B2"), Sheet, At("C4"));
  EXPECT_EQ(U(Sheet->SelectionReference()), "B2:C4");
  Sheet->SetPageCount(4);
  EXPECT_EQ(Sheet->PageCount(), 4);
  Sheet->SetPageFlag(3, true);
  Sheet->SetPageCount(2);
  EXPECT_EQ(Sheet->PageCount(), 2);
  // By now the history is empty altogether; even the two cells entered at the start can no longer
  // be undone.
  EXPECT_FALSE(Sheet->CanUndo()) << "the page count is not a history step";
  Sheet->SetActivePage(1);
  EXPECT_EQ(Sheet->ActivePage(), 1);
  // Page 1 has no cells, so there is no area to report and the answer is false.
  EXPECT_FALSE(Sheet->GetDataArea(lastRow, lastCol));

  // Automatic calculation off: nothing recomputes until Recalc.
  Sheet->SetActivePage(0);
  Enter("B3", "=B2*10");
  EXPECT_EQ(Value(Sheet->Book(), "B3"), "n:10");
  Sheet->SetAutoCalc(false);
  Enter("B2", "5");
  // Still the result for B2 = 1; with the 5 just entered, Recalc makes it 50.
  EXPECT_EQ(Value(Sheet->Book(), "B3"), "n:10");
  Sheet->Recalc();
  EXPECT_EQ(Value(Sheet->Book(), "B3"), "n:50");

  // Saved and loaded: the same cells, history gone, page 0 active.
  TMemoryStream file;
  Sheet->SaveToStream(file);
  Sheet->ClearAll();
  // Clearing goes back to one page, so the two pages found after loading come from the stream.
  EXPECT_EQ(Sheet->PageCount(), 1);
  EXPECT_EQ(Cell("B2"), "");
  EXPECT_FALSE(Sheet->CanUndo());
  file.SetPosition(0);
  Sheet->LoadFromStream(file);
  EXPECT_EQ(Sheet->PageCount(), 2);
  EXPECT_EQ(Cell("B3"), "=B2*10");
  EXPECT_EQ(Cell("D7"), "x");
  EXPECT_FALSE(Sheet->CanUndo());

  // A stream that is no workbook file: an error, and the workbook as it was.
  TMemoryStream junk;
  // 14 is the length of the text without its closing zero.
  junk.Write("not a workbook", 14);
  junk.SetPosition(0);
  EXPECT_THROW(Sheet->LoadFromStream(junk), EcxSSReadError);
  EXPECT_EQ(Cell("D7"), "x");

  // Inside an update bracket nothing is painted, and one change shows at its end.
  Sheet->BeginUpdate();
  // The arguments are page, row and column, all from 0, so this is A1 on the first page.
  Sheet->Book().SetCellText(0, 0, 0, u"7");
  Sheet->EndUpdate();
  EXPECT_EQ(Cell("A1"), "7");
}

}  // namespace

namespace {

class SheetLooks : public SheetTest_ {};

TEST_F(SheetLooks, DefaultsFontsAutoHeightAndScrollBars) {
  EXPECT_EQ(Sheet->DefaultColWidth(), 80);
  EXPECT_EQ(Sheet->RowHeaderWidth(), 50);
  // The cells begin where the row header ends, so its width shows up as their left edge.
  EXPECT_EQ(Sheet->ViewInfo().CellsRect().Left, 50);
  Sheet->SetRowHeaderWidth(64);
  EXPECT_EQ(Sheet->ViewInfo().CellsRect().Left, 64);
  // The default cell font is the workbook's style 0 and stays after ClearAll.
  Sheet->SetDefaultCellFont(u"MS Shell Dlg 2", 9);
  EXPECT_EQ(U(Sheet->Book().Style(0).FontName), "MS Shell Dlg 2");
  Sheet->ClearAll();
  EXPECT_EQ(U(Sheet->Book().Style(0).FontName), "MS Shell Dlg 2");
  EXPECT_EQ(Sheet->Book().Style(0).FontSize, 9);
  Sheet->HeaderFont()->SetName(u"MS Shell Dlg 2");
  Sheet->HeaderFont()->SetSize(8);
  EXPECT_EQ(Sheet->HeaderFont()->Size(), 8);

  // Rows grow to their tallest font only with RowsAutoHeight, and never a
  // row with a height of its own.
  Enter("A1", "big");
  Sheet->Book().ChangeStyle(0, R("A1"), [](TcxSSCellStyle& s) { s.FontSize = 20; });
  EXPECT_EQ(Sheet->RowHeight(0), cxSSDefaultRowHeight);
  Sheet->SetRowsAutoHeight(true);
  // Whole-number arithmetic from left to right: 20 * 4 is 80, divided by 3 is 26, plus 4 is 30.
  // The font was set before the option, so switching it on is enough to grow the row.
  EXPECT_EQ(Sheet->RowHeight(0), 20 * 4 / 3 + 4);
  EXPECT_EQ(Sheet->RowHeight(1), cxSSDefaultRowHeight);
  Sheet->Book().SetRowHeight(0, 0, 0, 12);
  // 12 is less than the 30 the font asks for, yet the height set by hand wins.
  EXPECT_EQ(Sheet->RowHeight(0), 12);

  // The scroll bars: a press on the vertical bar's track below its handle
  // scrolls a page; without bars there is none to press.
  TRangeBar* vert = nullptr;
  // The bars are child controls of the sheet, and Kind() tells the vertical one from others of the
  // same class. The sheet keeps owning it; vert only points to it.
  for (Integer i = 0; i < Sheet->ControlCount(); ++i)
    if (auto* bar = dynamic_cast<TRangeBar*>(Sheet->Controls(i)); bar != nullptr && bar->Kind() == sbVertical) vert = bar;
  ASSERT_NE(vert, nullptr);
  ASSERT_TRUE(vert->Visible());
  const TRect track = vert->ZoneRect(zTrackNext);
  // Three pixels above the end of the track, well away from the handle, which sits at the top
  // while the sheet is not scrolled.
  VclTest::Click(vert, (track.Left + track.Right) / 2, track.Bottom - 3);
  EXPECT_GT(Sheet->TopRow(), 0);
  Sheet->SetScrollBars(ssNone);
  // The bar is hidden, not destroyed, so vert may still be asked.
  EXPECT_FALSE(vert->Visible());
  EXPECT_TRUE(Sheet->ViewInfo().VertScrollRect().IsEmpty());
}

}  // namespace
