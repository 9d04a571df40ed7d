#include "NoteboardFixture.h"

namespace {

using NoteboardGeometry = NoteboardTest;

// Points around a block at (100, 100) of 100 x 80 for the handle settings
// (T, L, R, B); the codes follow the test order of the hit test.
TEST_F(NoteboardGeometry, BlockHitTestTable) {
  FreeBoard();
  TmmObjectBase* b = Add(100, 100, 100, 80);
  struct Case {
    const char* Handles;  // which of T, L, R, B are allowed
    bool ConnectMode;
    Integer X, Y, Code;
  };
  const Case cases[] = {
      {"TLRB", false, 150, 140, htBody},
      {"TLRB", false, 100, 100, htBody},         // the left and top edge belong to the block
      {"TLRB", false, 199, 179, htBody},
      {"TLRB", false, 190, 105, htConnectButton},  // 16 x 20 at the top right
      {"TLRB", false, 183, 105, htBody},
      {"TLRB", false, 190, 120, htBody},
      {"TLRB", true, 190, 105, htBody},
      {"TLRB", false, 200, 180, htBottomRight},  // right and bottom edges lie outside
      {"TLRB", false, 204, 184, htBottomRight},
      {"TLRB", false, 205, 180, htBottomEdge},   // V(right) ends at right + 5
      {"TLRB", false, 98, 182, htBottomLeft},
      {"TLRB", false, 98, 98, htTopLeft},
      {"TLRB", false, 202, 98, htTopRight},
      {"TLRB", false, 150, 182, htBottomEdge},
      {"TLRB", false, 150, 96, htTopEdge},
      {"TLRB", false, 150, 95, htTopEdge},
      {"TLRB", false, 150, 94, htOutside},
      {"TLRB", false, 96, 140, htLeftEdge},
      {"TLRB", false, 203, 140, htRightEdge},
      {"TLRB", false, 203, 104, htTopRight},
      {"RB", false, 203, 104, htOutside},        // the right edge strip keeps 5 from the corners
      {"RB", false, 203, 105, htRightEdge},
      {"TLRB", false, 94, 140, htOutside},
      // Corner codes need their flags, and fall through to the edges.
      {"TLR", false, 204, 184, htOutside},
      {"TLB", false, 204, 184, htBottomEdge},
      {"TRB", false, 98, 98, htTopEdge},
      {"LRB", false, 98, 98, htLeftEdge},
      {"TLB", false, 202, 98, htTopRight},       // the top-right corner asks for the left handle
      {"TRB", false, 202, 98, htTopEdge},
      {"LRB", false, 98, 182, htBottomLeft},     // the bottom-left corner asks for the bottom one only
      {"TLR", false, 98, 182, htLeftEdge},
      {"", false, 150, 182, htOutside},
      {"", false, 150, 140, htBody},
  };
  for (const Case& c : cases) {
    const std::string h = c.Handles;
    Board->SizeHandleTop = h.find('T') != std::string::npos;
    Board->SizeHandleLeft = h.find('L') != std::string::npos;
    Board->SizeHandleRight = h.find('R') != std::string::npos;
    Board->SizeHandleBottom = h.find('B') != std::string::npos;
    Board->ConnectMode = c.ConnectMode;
    EXPECT_EQ(BlockHitTest(b, c.X, c.Y), c.Code) << c.Handles << " (" << c.X << ", " << c.Y << ")";
  }
}

TEST_F(NoteboardGeometry, HitTestOfHiddenTitleFooterAndShadow) {
  FreeBoard();
  TmmObjectBase* b = Add(100, 100, 100, 80);
  b->FooterVisible = true;
  EXPECT_EQ(BlockHitTest(b, 150, 160), htFooter);
  EXPECT_EQ(BlockHitTest(b, 150, 159), htBody);
  b->TitleVisible = false;
  EXPECT_EQ(BlockHitTest(b, 150, 90), htBody);  // 10 pixels above a hidden title
  EXPECT_EQ(BlockHitTest(b, 150, 89), htOutside);
  EXPECT_EQ(BlockHitTest(b, 150, 170), htBody);  // the hidden title's rule comes before the footer's
  EXPECT_EQ(BlockHitTest(b, 190, 95), htBody);
  b->TitleVisible = true;
  b->ShadowVisible = true;
  b->ShadowBlur = 10;
  // The shadow's rectangle starts at blur + offset.
  EXPECT_EQ(BlockHitTest(b, 100 + 25, 100 + 25), htBody);
  EXPECT_EQ(BlockHitTest(b, 220, 200), htShadow);
  EXPECT_EQ(BlockHitTest(b, 224, 204), htShadow);
  EXPECT_EQ(BlockHitTest(b, 225, 204), htOutside);
  EXPECT_EQ(BlockHitTest(b, 224, 205), htOutside);
  b->ShadowVisible = false;
  EXPECT_EQ(BlockHitTest(b, 220, 200), htOutside);
}

TEST_F(NoteboardGeometry, BlockAtScansFromTheFront) {
  FreeBoard();
  TmmObjectBase* back = Add(100, 100);
  TmmObjectBase* front = Add(150, 120);
  EXPECT_EQ(Board->BlockAt(160, 150), front);
  EXPECT_EQ(Board->BlockAt(110, 110), back);
  EXPECT_EQ(Board->BlockAt(10, 10), nullptr);
  EXPECT_EQ(Board->BlockAt(248, 125), nullptr);  // the connect button is not Body
}

TEST_F(NoteboardGeometry, BoundsCountVisibleBorderOffsets) {
  FreeBoard();
  EXPECT_EQ(Board->BoardBounds(), TRect());
  Board->UpdateExtent();
  EXPECT_EQ(Board->ExtentWidth(), 0);
  EXPECT_EQ(Board->ExtentHeight(), 0);
  TmmObjectBase* a = Add(20, 30, 100, 50);
  TmmObjectBase* b = Add(200, -40, 60, 60);
  a->BorderWidth = 0x00070002;  // offset 7
  a->BorderVisible = true;
  b->BorderWidth = 0x00090002;
  b->BorderVisible = false;
  EXPECT_EQ(Board->BoardBounds(), TRect(13, -40, 260, 87));
  Board->UpdateExtent();
  EXPECT_EQ(Board->ExtentHeight(), 40 + 87);
  EXPECT_EQ(Board->ExtentWidth(), 13 + 260);
  EXPECT_EQ(Board->SelectionBounds(), TRect(INT_MAX, INT_MAX, 0, 0));
  Board->SetBlockSelected(a, true);
  EXPECT_EQ(Board->SelectionBounds(), TRect(20, 30, 120, 80));
  Board->SetBlockSelected(b, true);
  EXPECT_EQ(Board->SelectionBounds(), TRect(20, -40, 260, 80));
}

TEST_F(NoteboardGeometry, ScrollBarsFollowTheExtent) {
  FreeBoard();
  Board->RefreshBoard();
  // An empty board: both bars off.
  EXPECT_EQ(Board->ExtentHeight(), 100);
  EXPECT_FALSE(Board->VertBar()->Visible() || Board->HorzBar()->Visible());
  EXPECT_FALSE(Board->VertBar()->Enabled());
  // 300 + 100 < 400: still off; 301 + 100 > 400 ... at 400 on.
  Add(0, 0, 100, 299);
  Board->RefreshBoard();
  EXPECT_EQ(Board->ExtentHeight(), 399);
  EXPECT_FALSE(Board->VertBar()->Visible());
  Board->Block(0)->Height = 300;
  Board->RefreshBoard();
  EXPECT_TRUE(Board->VertBar()->Visible());
  EXPECT_TRUE(Board->VertBar()->Enabled());
  EXPECT_EQ(Board->VertBar()->Range(), 400);
  EXPECT_EQ(Board->VertBar()->Window(), 400);
  EXPECT_EQ(Board->VertBar()->Increment(), 400);
  EXPECT_FALSE(Board->HorzBar()->Visible());
  // A block above and left of the origin: the positions reach the negative top and left.
  Add(-150, -200, 100, 100);
  Board->RefreshBoard();
  EXPECT_EQ(Board->ExtentHeight(), 200 + 300 + 100);
  EXPECT_EQ(Board->ExtentWidth(), 150 + 100 + 100);
  EXPECT_FALSE(Board->HorzBar()->Visible());  // 350 < 500
  Board->SetVertPosition(-1000);
  EXPECT_EQ(Board->VertPosition(), -200);
  Board->SetVertPosition(1000);
  EXPECT_EQ(Board->VertPosition(), -200 + 600 - 400);
  Board->ScrollToBoardOrigin(-10);
  EXPECT_EQ(Board->VertPosition(), 0);  // abs(top) - 10 = 190, limited to the range
  Add(700, 0, 100, 100);
  Board->RefreshBoard();
  EXPECT_TRUE(Board->HorzBar()->Visible());
  Board->SetHorzPosition(-1000);
  EXPECT_EQ(Board->HorzPosition(), -150);
  Board->ScrollToBoardOrigin(-10);
  EXPECT_EQ(Board->HorzPosition(), 140);
  EXPECT_EQ(Board->VertPosition(), 0);
  // Programmatic changes fire no OnScroll.
  EXPECT_TRUE(std::find(Log.begin(), Log.end(), "scroll") == Log.end());
}

TEST_F(NoteboardGeometry, ScrollBlockIntoView) {
  FreeBoard();
  TmmObjectBase* near = Add(50, 50);
  TmmObjectBase* far = Add(900, 1200);
  Add(1500, 2000);
  Board->RefreshBoard();
  Board->ScrollBlockIntoView(near);
  EXPECT_EQ(Board->VertPosition(), 0);
  EXPECT_EQ(Board->HorzPosition(), 0);
  Board->ScrollBlockIntoView(far);
  EXPECT_EQ(Board->VertPosition(), 1195);
  EXPECT_EQ(Board->HorzPosition(), 895);
  Board->ScrollBlockIntoView(nullptr);
  EXPECT_EQ(Board->VertPosition(), 1195);
  // Corners within 5 pixels above and left of the view count as inside.
  Board->SetVertPosition(55);
  Board->SetHorzPosition(55);
  Board->ScrollBlockIntoView(near);
  EXPECT_EQ(Board->VertPosition(), 55);
  Board->SetVertPosition(56);
  Board->ScrollBlockIntoView(near);
  EXPECT_EQ(Board->VertPosition(), 45);
  EXPECT_EQ(Board->HorzPosition(), 45);
}

TEST_F(NoteboardGeometry, ResizePlacesTheBars) {
  FreeBoard();
  Add(0, 0, 900, 900);
  Board->RefreshBoard();
  Board->SetBounds(0, 0, 420, 300);
  TRangeBar* v = Board->VertBar();
  TRangeBar* h = Board->HorzBar();
  ASSERT_TRUE(v->Visible() && h->Visible());
  EXPECT_EQ(v->BoundsRect(), TRect(410, 1, 420, 1 + 300 - 10 - 2));
  EXPECT_EQ(h->BoundsRect(), TRect(1, 290, 1 + 420 - 10 - 2, 300));
  Board->Block(0)->Width = 100;
  Board->SetBounds(0, 0, 400, 300);
  EXPECT_FALSE(h->Visible());
  EXPECT_EQ(v->BoundsRect(), TRect(390, 1, 400, 1 + 300 - 2));
}

TEST_F(NoteboardGeometry, ResizeArrangesWithAutoArrange) {
  for (Integer i = 0; i < 6; ++i) Board->AddBlock(0, 0);
  Board->SetBounds(0, 0, 250, 400);
  EXPECT_EQ(Board->Block(1)->Left, 120);
  EXPECT_EQ(Board->Block(2)->Left, 10);
  Board->SetBounds(0, 0, 500, 400);
  EXPECT_EQ(Board->Block(2)->Left, 230);
  EXPECT_EQ(Board->Block(3)->Top, 10);
}

}  // namespace
