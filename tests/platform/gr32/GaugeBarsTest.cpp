#include <gtest/gtest.h>

#include "platform/gr32/GaugeBars.h"
#include "Gr32Fixture.h"

namespace {

class GaugeBarTest : public Gr32Test_ {
protected:
  void SetUp() override {
    Gr32Test_::SetUp();
    Bar = new TGaugeBar(Form.get());
    Bar->SetParent(Form.get());
    Bar->SetBounds(10, 10, 200, 16);
    Bar->OnChange = [this](TObject*) { ++Changes; };
    Bar->OnUserChange = [this](TObject*) { ++UserChanges; };
    ShowForm();
  }
  TPoint Centre(TRBZone Zone) const {
    const TRect r = Bar->ZoneRect(Zone);
    return {(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
  }
  void TearDown() override {
    SetArrowBarHooks({});
    Gr32Test_::TearDown();
  }
  TGaugeBar* Bar = nullptr;
  Integer Changes = 0;
  Integer UserChanges = 0;
};

TEST_F(GaugeBarTest, PositionStaysInItsRangeAndOnlyUserMovesAreTheUsers) {
  Bar->SetMin(5);
  Bar->SetMax(500);
  EXPECT_EQ(Bar->Position(), 5);  // pulled up to the new minimum
  Bar->SetPosition(100);
  Bar->SetPosition(900);
  EXPECT_EQ(Bar->Position(), 500);
  Bar->SetPosition(-3);
  EXPECT_EQ(Bar->Position(), 5);
  Bar->SetPosition(5);  // no change, no event
  EXPECT_EQ(Changes, 4);
  EXPECT_EQ(UserChanges, 0);
  // A maximum below the position pulls it down.
  Bar->SetPosition(300);
  Bar->SetMax(200);
  EXPECT_EQ(Bar->Position(), 200);
  EXPECT_EQ(UserChanges, 0);
}

TEST_F(GaugeBarTest, ButtonsTrackAndHandleMoveItForTheUser) {
  Bar->SetMin(1);
  Bar->SetMax(11);
  Bar->SetLargeChange(3);
  Bar->SetPosition(6);
  Changes = 0;
  // The handle is as long as the bar is thick and stands in proportion.
  const TRect h = Bar->ZoneRect(zHandle);
  EXPECT_EQ(h.Width(), 14);
  const Integer track = Bar->ZoneRect(zBtnNext).Left - Bar->ZoneRect(zBtnPrev).Right;
  EXPECT_NEAR(h.Left - Bar->ZoneRect(zBtnPrev).Right, (track - 14) / 2, 1);

  TPoint p = Centre(zBtnNext);
  VclTest::Click(Bar, p.X, p.Y);
  EXPECT_EQ(Bar->Position(), 7);
  p = Centre(zTrackPrev);
  VclTest::Click(Bar, p.X, p.Y);
  EXPECT_EQ(Bar->Position(), 4);
  p = Centre(zBtnPrev);
  for (int i = 0; i < 5; ++i) VclTest::Click(Bar, p.X, p.Y);
  EXPECT_EQ(Bar->Position(), 1);  // stops at the minimum
  EXPECT_EQ(UserChanges, 5);      // the clicks at the minimum changed nothing
  EXPECT_EQ(Changes, UserChanges);

  // Dragging the handle to the far end gives the maximum.
  p = Centre(zHandle);
  VclTest::MouseDown(Bar, p.X, p.Y);
  VclTest::MouseMove(Bar, p.X + 400, p.Y);
  VclTest::MouseUp(Bar, p.X + 400, p.Y);
  EXPECT_EQ(Bar->Position(), 11);
  EXPECT_EQ(Changes, UserChanges);
}

// The gauge is painted by the arrow bars' painting: the plain look in its
// own colours with the handle where the position says, the second look
// through the program's theme hooks, which get the gauge's handle.
TEST_F(GaugeBarTest, TheHandleIsPaintedAtItsPositionInTheColoursAndThroughTheHooks) {
  Bar->SetHandleColor(clBlue);
  Bar->SetColor(clYellow);
  Bar->SetMax(10);
  TBitmap shot;
  for (Integer position : {0, 10}) {
    Bar->SetPosition(position);
    VclTest::RunPostedMessages();
    const TPoint h = Centre(zHandle);
    ASSERT_TRUE(VclTest::Grab(Bar, shot));
    EXPECT_EQ(shot.Canvas()->Pixel(h.X, h.Y), clBlue) << position;
    // The track on the side the handle left, checkered: its colour on the
    // pixels whose coordinates add up to an even number.
    TPoint t = Centre(position == 0 ? zTrackNext : zTrackPrev);
    if (((t.X + t.Y) & 1) != 0) ++t.X;
    EXPECT_EQ(shot.Canvas()->Pixel(t.X, t.Y), clYellow) << position;
  }
  std::vector<TRect> handles;
  TArrowBarHooks hooks;
  hooks.DrawHandle = [&](TArrowBar* B, TCanvas* C, const TRect& R, bool Horz, bool, bool) {
    EXPECT_EQ(B, Bar);
    EXPECT_TRUE(Horz);
    handles.push_back(R);
    C->Brush()->SetColor(clAqua);
    C->FillRect(R);
    return true;
  };
  SetArrowBarHooks(hooks);
  Bar->SetStyle(rbsMac);
  Bar->SetPosition(5);
  VclTest::RunPostedMessages();
  handles.clear();
  ASSERT_TRUE(VclTest::Grab(Bar, shot));
  ASSERT_EQ(handles.size(), 1u);
  EXPECT_EQ(handles[0], Bar->ZoneRect(zHandle));
  const TPoint h = Centre(zHandle);
  EXPECT_EQ(shot.Canvas()->Pixel(h.X, h.Y), clAqua);
}

}  // namespace
