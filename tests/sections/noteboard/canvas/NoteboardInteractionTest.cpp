/*
 * Feeds simulated mouse, key, wheel and clock input to a board and checks what comes out: focus,
 * selection, block bounds, scroll positions, cursors and hints. Events the board fires arrive as
 * names in Log, and the tests count them to tell a user's action from a silent change. Press
 * leaves the button down, so a test can look at the state in the middle of a drag and then sends
 * the release itself. The clock is simulated as well, and both double clicks and panning depend on
 * it.
 */
#include <algorithm>

#include "NoteboardFixture.h"
#include "platform/vcl/Messages.h"

namespace {

// FreeBoard runs before each test body, so the tests about automatic layout switch AutoArrange
// back on themselves.
class NoteboardInteraction : public NoteboardTest {
protected:
  void SetUp() override {
    NoteboardTest::SetUp();
    FreeBoard();
  }
  // Compares whole log entries. The log is not emptied between steps, so a count covers everything
  // since the test began, and later checks build on earlier totals.
  Integer Count(const char* Event) const { return static_cast<Integer>(std::count(Log.begin(), Log.end(), Event)); }
  // Moves to the point before pressing, as a real pointer would, after a pause that keeps the
  // press from pairing with an earlier one as a double click. The button stays down until the test
  // sends MouseUp.
  void Press(Integer X, Integer Y, TMouseButton Button = mbLeft, TShiftState Shift = {}) {
    Pause();
    VclTest::MouseMove(Board, X, Y);
    VclTest::MouseDown(Board, X, Y, Button, Shift);
  }
};

TEST_F(NoteboardInteraction, ClickSelectsAndFocuses) {
  TmmObjectBase* a = Add(50, 50);
  TmmObjectBase* b = Add(250, 50);
  Click(80, 90);
  EXPECT_EQ(Board->FocusedBlock, a);
  EXPECT_TRUE(a->Selected);
  EXPECT_EQ(Board->SelectedCount(), 1);
  Click(280, 90);
  EXPECT_EQ(Board->FocusedBlock, b);
  EXPECT_FALSE(a->Selected);
  EXPECT_TRUE(b->Selected);
  // A click on empty canvas clears both.
  Click(400, 300);
  EXPECT_EQ(Board->FocusedBlock, nullptr);
  EXPECT_EQ(Board->SelectedCount(), 0);
}

// A double click is recognised by time alone: the second press lands on another block, yet it
// fires the event and leaves focus and selection with the first.
TEST_F(NoteboardInteraction, DoubleClickWithin500Ms) {
  TmmObjectBase* a = Add(50, 50);
  Add(250, 50);
  Click(80, 90);
  VclTest::AdvanceClock(400);
  VclTest::Click(Board, 280, 90);  // the second press: only the event
  EXPECT_EQ(Count("double"), 1);
  EXPECT_EQ(Board->FocusedBlock, a);
  EXPECT_TRUE(a->Selected);
  EXPECT_EQ(Board->SelectedCount(), 1);
  // The release after it is ignored, and the next press is an ordinary one.
  VclTest::AdvanceClock(499);
  // This press comes 899 ms after the first click but 499 ms after the latest one, so the window
  // is measured from the latest press, even when that press was itself a double click.
  VclTest::Click(Board, 280, 90);
  EXPECT_EQ(Count("double"), 2);  // 499 ms after the last press
  Click(280, 90);
  EXPECT_EQ(Count("double"), 2);
  EXPECT_NE(Board->FocusedBlock, a);
}

TEST_F(NoteboardInteraction, CtrlClickTogglesAndFocuses) {
  TmmObjectBase* a = Add(50, 50);
  Click(80, 90);
  ASSERT_TRUE(a->Selected);
  // Ctrl toggles the selection but still gives focus, so a block can be focused without being
  // selected.
  Click(80, 90, {ssCtrl});
  EXPECT_FALSE(a->Selected);
  EXPECT_EQ(Board->FocusedBlock, a);
  EXPECT_EQ(Board->SelectedCount(), 0);
}

TEST_F(NoteboardInteraction, OverlappingBlocks) {
  TmmObjectBase* lower = Add(50, 50);
  TmmObjectBase* upper = Add(80, 70);
  // The point lies in both blocks: the lower one covers (50, 50) to (150, 125) and the upper one
  // starts at (80, 70). With Ctrl both are toggled and the focus ends on the one behind; the plain
  // click further down takes the front one alone.
  Click(100, 100, {ssCtrl});
  EXPECT_TRUE(lower->Selected);
  EXPECT_TRUE(upper->Selected);
  EXPECT_EQ(Board->FocusedBlock, lower);
  EXPECT_EQ(Board->SelectedCount(), 2);
  Click(400, 300);
  Click(100, 100);
  EXPECT_TRUE(upper->Selected);
  EXPECT_FALSE(lower->Selected);
  EXPECT_EQ(Board->FocusedBlock, upper);
}

TEST_F(NoteboardInteraction, FooterIsInert) {
  TmmObjectBase* a = Add(50, 50, 100, 80);
  a->FooterVisible = true;
  // The footer fills the last 20 pixels of the block, here y = 110 to 129, so 125 lies in it.
  Click(90, 125);
  EXPECT_FALSE(a->Selected);
  EXPECT_EQ(Board->FocusedBlock, nullptr);
}

TEST_F(NoteboardInteraction, ConnectorsAreHitWithin25Pixels) {
  TmmObjectBase* a = Add(50, 50);
  TmmObjectBase* b = Add(350, 50);
  TmmCellLink* l = a->AddLink(b->InternalId);
  // The ends are set by hand because the hit test measures to these stored points. The line at y =
  // 250 runs well below both blocks, so no block takes the click first.
  l->FromPoint = {150, 250};
  l->ToPoint = {350, 250};
  Click(250, 270);
  EXPECT_EQ(Board->CurrentLink, l);
  EXPECT_EQ(Board->CurrentLinkOwner, a);
  // Exactly 25 pixels from the line is already a miss, and a miss also clears the current
  // connector and its owner.
  Click(250, 275);
  EXPECT_EQ(Board->CurrentLink, nullptr);
  EXPECT_EQ(Board->CurrentLinkOwner, nullptr);
  // A connector hit keeps the selection.
  Click(80, 90);
  Click(250, 260);
  EXPECT_EQ(Board->CurrentLink, l);
  EXPECT_TRUE(a->Selected);
  // The hover marks it too.
  Pause();
  VclTest::MouseMove(Board, 250, 265);
  EXPECT_EQ(Board->HotLink, l);
  VclTest::MouseMove(Board, 250, 290);
  EXPECT_EQ(Board->HotLink, nullptr);
}

TEST_F(NoteboardInteraction, LeftEdgeDraggedPastTheMinimum) {
  TmmObjectBase* a = Add(100, 100, 100, 75);
  Click(150, 150);
  // The pointer moves 90 to the right, which takes Left from 100 to 190 and would leave a width of
  // 10. The width is held at the minimum of 20 while Left keeps following, so the right edge ends
  // at 210 instead of 200.
  Drag({98, 140}, {188, 140});
  EXPECT_EQ(a->Width, 20);
  EXPECT_EQ(a->Left, 190);
  EXPECT_FALSE(a->Moving);
  EXPECT_TRUE(Board->Modified);
  EXPECT_GE(Count("modified"), 1);
  EXPECT_FALSE(Board->Sizing());
}

TEST_F(NoteboardInteraction, SizingEdgesAndCorners) {
  // Expected holds left, top, right and bottom. An edge drag uses one direction of the movement:
  // pulling the bottom edge by (30, 20) moves the bottom from 175 to 195 and ignores the 30.
  struct Case {
    TPoint From, To;
    TRect Expected;
  };
  // A block at (100, 100) of 100 x 75, dragged by 30 x 20.
  const Case cases[] = {
      {{150, 176}, {180, 196}, {100, 100, 200, 195}},  // bottom edge
      {{150, 97}, {180, 117}, {100, 120, 200, 175}},   // top edge
      {{202, 140}, {232, 160}, {100, 100, 230, 175}},  // right edge
      {{202, 177}, {232, 197}, {100, 100, 230, 195}},  // bottom right
      {{98, 98}, {128, 118}, {130, 120, 200, 175}},    // top left
      {{98, 177}, {128, 197}, {130, 100, 200, 195}},   // bottom left
  };
  for (const Case& c : cases) {
    // Each case starts from a new block, since the previous drag has changed the bounds.
    Board->ClearBoard();
    TmmObjectBase* a = Add(100, 100, 100, 75);
    Click(150, 150);
    Drag(c.From, c.To);
    EXPECT_EQ(a->BoundsRect(), c.Expected) << c.From.X << "," << c.From.Y;
  }
  // The top-right corner sizes only with the top and right handles; its hit
  // needs the left one.
  Board->ClearBoard();
  TmmObjectBase* a = Add(100, 100, 100, 75);
  Click(150, 150);
  Drag({202, 98}, {232, 118});
  EXPECT_EQ(a->BoundsRect(), TRect(100, 120, 230, 175));
  // The press is 2 pixels right of and 2 above the corner, now at (230, 120). Without the left
  // handle the corner is not hit and the top edge's strip, which reaches past the corner, takes
  // over. So the 10 down count and the 10 to the right do not.
  Board->SizeHandleLeft = false;
  Drag({232, 118}, {242, 128});  // now only the top edge's strip: a top-edge size
  EXPECT_EQ(a->BoundsRect(), TRect(100, 130, 230, 175));
}

TEST_F(NoteboardInteraction, MovingSnapsAndStaysOnTheBoard) {
  TmmObjectBase* a = Add(100, 100);
  Board->SnapToGrid = true;
  Click(150, 150);
  // The raw target is (113, 121), and each coordinate goes to the nearest multiple of 5: 115 and
  // 120.
  Drag({150, 150}, {163, 171}, 5);
  EXPECT_EQ(a->Left % 5, 0);
  EXPECT_EQ(a->Top % 5, 0);
  EXPECT_EQ(a->Left, 115);
  EXPECT_EQ(a->Top, 120);
  Board->SnapToGrid = false;
  // From (115, 120) this would lead to (-5, -15); both coordinates stop at 0.
  Drag({130, 140}, {10, 5}, 4);
  EXPECT_EQ(a->Left, 0);
  EXPECT_EQ(a->Top, 0);
  EXPECT_GE(Count("modified"), 2);
}

TEST_F(NoteboardInteraction, ShadowDragMovesTheShadowOnly) {
  TmmObjectBase* a = Add(100, 100);
  a->ShadowVisible = true;
  // Snapping is on to show that a shadow drag ignores it: moving by (7, 3) takes the offset from
  // (15, 15) to (22, 18), not to multiples of 5.
  Board->SnapToGrid = true;
  Click(150, 150);
  // Painting makes the cached geometry current, which gives the later GeometryValid checks
  // something to lose.
  Board->PaintBoard(*Board->Buffer(), true, false);
  ASSERT_TRUE(Board->GeometryValid);
  // The shadow's hit area starts at blur + offset (25) from the block.
  Press(210, 190);
  EXPECT_TRUE(Board->ShadowDrag());
  VclTest::MouseMove(Board, 217, 193);
  EXPECT_EQ(a->ShadowOffsetX, 22);
  EXPECT_EQ(a->ShadowOffsetY, 18);
  EXPECT_EQ(a->Left, 100);
  EXPECT_EQ(a->Top, 100);
  EXPECT_TRUE(Board->GeometryValid);  // the connectors' ends stay as they were
  EXPECT_TRUE(Board->Modified);
  VclTest::MouseUp(Board, 217, 193);
  EXPECT_FALSE(Board->ShadowDrag());
  // A move, by contrast, makes them stale.
  Board->PaintBoard(*Board->Buffer(), true, false);
  Press(150, 150);
  VclTest::MouseMove(Board, 160, 150);
  EXPECT_FALSE(Board->GeometryValid);
  EXPECT_EQ(a->Left, 110);
  VclTest::MouseUp(Board, 160, 150);
}

TEST_F(NoteboardInteraction, AutoArrangeKeepsBlocksInPlace) {
  Board->AutoArrange = true;
  TmmObjectBase* a = Add(0, 0);
  Board->ArrangeInRows();
  Click(40, 50);
  // The drag covers 160 by 150 pixels, but the block ends in the slot that ArrangeInRows gives a
  // first block, at the margins of 10.
  Drag({40, 50}, {200, 200});
  EXPECT_EQ(a->Left, 10);
  EXPECT_EQ(a->Top, 10);
}

TEST_F(NoteboardInteraction, ReleaseOnTheTopLeftSquare) {
  Add(100, 100);
  Add(300, 100);
  Drag({400, 300}, {305, 110});  // a press on the canvas, released on the second block's corner
  EXPECT_EQ(Count("focused"), 1);
  // 18 pixels in from the left edge is still over the block but outside the corner square, so no
  // further focus event comes.
  Drag({400, 300}, {318, 110});
  EXPECT_EQ(Count("focused"), 1);
}

TEST_F(NoteboardInteraction, ConnectModeByTheButton) {
  Board->ConnectButtons = true;
  TmmObjectBase* a = Add(50, 50);
  TmmObjectBase* b = Add(250, 50);
  // The button covers the top right 16 x 20 pixels, here x = 134 to 149 and y = 50 to 69.
  Click(140, 55);  // the connect button of a
  EXPECT_TRUE(Board->ConnectMode);
  EXPECT_EQ(Board->FocusedBlock, a);
  Pause();
  VclTest::MouseMove(Board, 280, 90);
  EXPECT_EQ(Board->HotBlock, b);
  EXPECT_EQ(Board->Hint(),
            u"Click on a cell to create the connector line.  Click on the canvas blank area to cancel connector line.");
  EXPECT_EQ(Board->Cursor(), crArrow);
  // The click that picks a target fires the event, ends the mode and moves the focus to the
  // target.
  Click(280, 90);
  EXPECT_EQ(Count("picking"), 1);
  EXPECT_FALSE(Board->ConnectMode);
  EXPECT_EQ(Board->FocusedBlock, b);
  // A click on the canvas ends it as well; Escape ends it silently.
  Board->ConnectMode = true;
  Click(400, 300);
  EXPECT_EQ(Count("picking"), 2);
  Board->ConnectMode = true;
  VclTest::Key(Board, VK_ESCAPE);
  EXPECT_FALSE(Board->ConnectMode);
  EXPECT_EQ(Count("picking"), 2);
  Pause();
  VclTest::MouseMove(Board, 280, 90);
  EXPECT_TRUE(Board->Hint().empty());
  // Without ConnectButtons the button area is a plain select.
  Board->ConnectButtons = false;
  Click(140, 55);
  EXPECT_FALSE(Board->ConnectMode);
  EXPECT_EQ(Board->FocusedBlock, a);
}

TEST_F(NoteboardInteraction, CursorPerHitCode) {
  Add(100, 100, 100, 75)->ShadowVisible = true;
  struct Case {
    Integer X, Y;
    TCursor Cursor;
  };
  // With the shadow the block's area reaches to (225, 200), so (215, 190) is over the shadow. The
  // point (190, 105) is in the connect button's area, but while ConnectButtons is off it counts as
  // body and shows the move cursor.
  const Case cases[] = {
      {150, 150, crSizeAll},  {204, 179, crSizeNWSE}, {98, 98, crSizeNWSE},   {202, 98, crSizeNESW},
      {98, 177, crSizeNESW},  {150, 177, crSizeNS},   {150, 97, crSizeNS},    {97, 140, crSizeWE},
      {202, 140, crSizeWE},   {215, 190, crArrow},    {400, 350, crDefault},  {190, 105, crSizeAll},
  };
  for (const Case& c : cases) {
    VclTest::MouseMove(Board, c.X, c.Y);
    EXPECT_EQ(Board->Cursor(), c.Cursor) << c.X << "," << c.Y;
  }
  Board->ConnectButtons = true;
  VclTest::MouseMove(Board, 190, 105);
  EXPECT_EQ(Board->Cursor(), crArrow);
  // Blocks that cannot be moved lose the move cursor, but the hover still finds them.
  Board->CanMoveCells = false;
  VclTest::MouseMove(Board, 150, 150);
  EXPECT_EQ(Board->Cursor(), crDefault);
  EXPECT_NE(Board->HotBlock, nullptr);
}

TEST_F(NoteboardInteraction, KeyTable) {
  TmmObjectBase* a = Add(100, 100);
  // The distant block gives the board room to scroll in both directions for the key table below.
  TmmObjectBase* b = Add(1200, 1600);
  // Both flags are set by hand to show that a width key drops the cached shadow of the block it
  // resizes and leaves the other's alone.
  b->ShadowCacheValid = true;
  a->ShadowCacheValid = true;
  Board->RefreshBoard();
  Click(150, 150);
  VclTest::Key(Board, VK_ADD, {ssCtrl});
  EXPECT_EQ(a->Width, 104);
  EXPECT_FALSE(a->ShadowCacheValid);
  EXPECT_EQ(b->Width, 100);
  EXPECT_TRUE(b->ShadowCacheValid);
  VclTest::Key(Board, VK_ADD);  // without Ctrl nothing
  EXPECT_EQ(a->Width, 104);
  a->Width = 25;
  VclTest::Key(Board, VK_SUBTRACT, {ssCtrl});
  EXPECT_EQ(a->Width, 21);
  VclTest::Key(Board, VK_SUBTRACT, {ssCtrl});  // 17 would not stay above 20
  EXPECT_EQ(a->Width, 21);
  struct Case {
    Word Key;
    Integer H, V;
  };
  // The rows form one sequence, each starting where the last one ended. Arrows move by 8 and page
  // keys by 400, the height of the view: 8 + 400 = 408, then Up gives 400. The final Left shows
  // that the position stops at 0.
  for (const Case& c : {Case{VK_RIGHT, 8, 0}, Case{VK_DOWN, 8, 8}, Case{VK_NEXT, 8, 408}, Case{VK_LEFT, 0, 408},
                        Case{VK_UP, 0, 400}, Case{VK_PRIOR, 0, 0}, Case{VK_LEFT, 0, 0}}) {
    VclTest::Key(Board, c.Key);
    EXPECT_EQ(Board->HorzPosition(), c.H) << c.Key;
    EXPECT_EQ(Board->VertPosition(), c.V) << c.Key;
  }
  EXPECT_EQ(Count("scroll"), 0);
}

TEST_F(NoteboardInteraction, WidthKeysRearrangeWithAutoArrange) {
  Board->AutoArrange = true;
  Board->SetBounds(0, 0, 360, 400);
  Add(0, 0);
  Add(0, 0);
  Add(0, 0);
  Board->ArrangeInRows();
  // At width 100 the third block still fits the row exactly: 230 + 100 + 10 = 340.
  ASSERT_EQ(Board->Block(2)->Top, 10);
  Board->SelectAll(true);
  VclTest::Key(Board, VK_ADD, {ssCtrl});
  EXPECT_EQ(Board->Block(1)->Left, 124);
  EXPECT_EQ(Board->Block(2)->Left, 10);  // 238 + 104 + 10 > 340
  EXPECT_EQ(Board->Block(2)->Top, 95);
}

TEST_F(NoteboardInteraction, WheelScrollsByItsDelta) {
  Add(0, 0, 100, 2000);
  Board->RefreshBoard();
  // The position moves by the delta with its sign reversed and unscaled, so turning the wheel down
  // by 120 scrolls 120 pixels down.
  VclTest::Wheel(Board, 100, 100, -120);
  EXPECT_EQ(Board->VertPosition(), 120);
  VclTest::Wheel(Board, 100, 100, -240);
  EXPECT_EQ(Board->VertPosition(), 360);
  VclTest::Wheel(Board, 100, 100, 120);
  EXPECT_EQ(Board->VertPosition(), 240);
  EXPECT_EQ(Count("scroll"), 0);
}

TEST_F(NoteboardInteraction, MiddleButtonPans) {
  Add(0, 0, 3000, 3000);
  Board->RefreshBoard();
  Press(200, 200, mbMiddle);
  EXPECT_TRUE(Board->Panning());
  VclTest::MouseMove(Board, 230, 210);
  EXPECT_EQ(Board->PanCursorName(), "VT_MOVESE");
  // Every 10 ms the board scrolls by the pointer's distance from the press, here (30, 10),
  // although the pointer rests. Another 20 ms add that twice, giving (90, 30).
  VclTest::AdvanceClock(10);
  EXPECT_EQ(Board->HorzPosition(), 30);
  EXPECT_EQ(Board->VertPosition(), 10);
  VclTest::AdvanceClock(20);
  EXPECT_EQ(Board->HorzPosition(), 90);
  EXPECT_EQ(Board->VertPosition(), 30);
  EXPECT_EQ(Board->Cursor(), static_cast<TCursor>(TNoteboard::PanCursorSlot));
  EXPECT_NE(Screen->Cursors(TNoteboard::PanCursorSlot), nullptr);
  VclTest::MouseUp(Board, 230, 210, mbMiddle);
  EXPECT_FALSE(Board->Panning());
  VclTest::AdvanceClock(100);
  EXPECT_EQ(Board->HorzPosition(), 90);
}

// The pan cursor by the distance from the press, at the table's bounds.
TEST_F(NoteboardInteraction, PanCursorTable) {
  struct Case {
    Integer DX, DY;
    const char* Name;
  };
  // Up to 7 in both directions is the neutral zone. East or west needs more than 8 sideways, and a
  // diagonal more than 8 in both. Otherwise the sign of DY decides, with 0 counting as south, as
  // in the row (8, 0).
  const Case cases[] = {
      {7, 7, "VT_MOVEALL"},   {-7, -7, "VT_MOVEALL"}, {8, 0, "VT_MOVES"},     {8, -1, "VT_MOVEN"},
      {-8, 9, "VT_MOVES"},    {0, -8, "VT_MOVEN"},    {9, -9, "VT_MOVENE"},   {9, -8, "VT_MOVEE"},
      {9, 8, "VT_MOVEE"},     {9, 9, "VT_MOVESE"},    {-9, -9, "VT_MOVENW"},  {-9, -8, "VT_MOVEW"},
      {-9, 8, "VT_MOVEW"},    {-9, 9, "VT_MOVESW"},   {0, 8, "VT_MOVES"},     {7, 8, "VT_MOVES"},
  };
  // One press serves all rows, because the distance is taken from the press and not from the
  // previous move.
  Press(200, 200, mbMiddle);
  for (const Case& c : cases) {
    VclTest::MouseMove(Board, 200 + c.DX, 200 + c.DY);
    EXPECT_EQ(Board->PanCursorName(), c.Name) << c.DX << "," << c.DY;
  }
  VclTest::MouseUp(Board, 200, 200, mbMiddle);
}

TEST_F(NoteboardInteraction, UserBarChangesFireOnScroll) {
  Add(0, 0, 100, 2000);
  Board->RefreshBoard();
  TRangeBar* bar = Board->VertBar();
  ASSERT_TRUE(bar->Visible());
  Board->SetVertPosition(100);
  EXPECT_EQ(Count("scroll"), 0);
  // The handle's place is read from the bar after the scroll to 100, which has moved it.
  const TRect handle = bar->ZoneRect(zHandle);
  const TPoint from{handle.Left + handle.Width() / 2, handle.Top + handle.Height() / 2};
  VclTest::Drag(bar, from, bar, {from.X, from.Y + 40});
  EXPECT_GE(Count("scroll"), 1);
  EXPECT_GT(Board->VertPosition(), 100);
  // One drag may fire several events, so the button click is compared with the count reached so
  // far.
  const Integer scrolls = Count("scroll");
  VclTest::Click(bar, from.X, bar->Height() - 3);  // the bottom button
  EXPECT_GT(Count("scroll"), scrolls);
}

TEST_F(NoteboardInteraction, BodyEditorShowsOnThePress) {
  std::vector<FakeBodyEditor*> editors;
  Board->BodyEditorFactory = [&editors](TNoteboard&) {
    auto e = std::make_unique<FakeBodyEditor>();
    // The board takes ownership of the editor; the raw pointer kept here is for looking at it
    // while its block exists.
    editors.push_back(e.get());
    return std::unique_ptr<TmmBodyEditor>(std::move(e));
  };
  Board->BodyEditors = true;
  Add(50, 50);
  Click(80, 90);
  ASSERT_EQ(editors.size(), 1u);
  EXPECT_TRUE(editors[0]->Visible());
  EXPECT_GE(editors[0]->Focuses, 1);
}

}  // namespace
