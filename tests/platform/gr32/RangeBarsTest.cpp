/*
 * Checks a range bar's geometry, its limits, its mouse handling and its drawing hooks on a shown
 * form. The fixture builds one bar, 200 by 16 pixels, and counts its two change events separately,
 * so a test can tell a user's action from a program's call. Mouse input is aimed at the zones the
 * bar itself reports, and held buttons are driven by a simulated clock instead of real waiting.
 * Most expected numbers follow from one rule: the position runs from 0 to the range less the
 * effective window, and the handle's travel along the track is scaled to that. The last test
 * repeats this rule in a small model and compares it with the bar after each random step.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "platform/gr32/RangeBars.h"
#include "Gr32Fixture.h"

namespace {

class RangeBarTest : public Gr32Test_ {
protected:
  void SetUp() override {
    // The base set-up comes first because the bar needs the form as its owner and parent.
    Gr32Test_::SetUp();
    Bar = new TRangeBar(Form.get());
    Bar->SetParent(Form.get());
    Bar->SetBounds(10, 10, 200, 16);
    Bar->OnChange = [this](TObject*) { ++Changes; };
    Bar->OnUserChange = [this](TObject*) { ++UserChanges; };
    ShowForm();
  }
  void TearDown() override {
    // The hooks are installed for all bars, not for one, and their lambdas refer to locals of the
    // test that set them. They must be gone before anything else paints.
    SetArrowBarHooks({});
    Gr32Test_::TearDown();
  }
  // The centre of a part of the bar.
  TPoint Centre(TRBZone Zone) const {
    const TRect r = Bar->ZoneRect(Zone);
    // An absent zone is reported as TRect{}, for which this gives (0, 0), a point outside the
    // zone. Check for an empty zone before clicking on it.
    return {(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
  }
  void ClickOn(TRBZone Zone) {
    const TPoint p = Centre(Zone);
    // The clock does not move during the click, so a click makes one step and no repeats.
    VclTest::Click(Bar, p.X, p.Y);
  }
  TRangeBar* Bar = nullptr;
  Integer Changes = 0;
  Integer UserChanges = 0;
};

TEST_F(RangeBarTest, GeometryAndLimitsOfThePosition) {
  Bar->SetRange(100);
  Bar->SetWindow(20);
  // Inside the one-pixel frame: 14-pixel buttons, a 170-pixel track, a
  // handle of 170 × 20 / 100.
  EXPECT_EQ(Bar->InnerRect(), Rect(1, 1, 199, 15));
  EXPECT_EQ(Bar->ZoneRect(zBtnPrev), Rect(1, 1, 15, 15));
  EXPECT_EQ(Bar->ZoneRect(zBtnNext), Rect(185, 1, 199, 15));
  EXPECT_EQ(Bar->ZoneRect(zHandle), Rect(15, 1, 49, 15));
  EXPECT_EQ(Bar->ZoneRect(zTrackPrev), TRect{});  // the handle stands at the start
  EXPECT_EQ(Bar->ZoneRect(zTrackNext), Rect(49, 1, 185, 15));
  EXPECT_EQ(Bar->MaxPosition(), 80.0);
  Bar->SetPosition(40);
  // The handle is 34 pixels long and has 170 - 34 = 136 to travel. Position 40 of 80 is half of
  // that, 68, so it starts at 15 + 68 = 83.
  EXPECT_EQ(Bar->ZoneRect(zHandle), Rect(83, 1, 117, 15));
  EXPECT_EQ(Bar->ZoneAt(90, 8), zHandle);
  EXPECT_EQ(Bar->ZoneAt(50, 8), zTrackPrev);
  EXPECT_EQ(Bar->ZoneAt(150, 8), zTrackNext);
  EXPECT_EQ(Bar->ZoneAt(5, 8), zBtnPrev);
  EXPECT_EQ(Bar->ZoneAt(0, 0), zNone);
  Bar->SetPosition(500);
  EXPECT_EQ(Bar->Position(), 80.0);
  Bar->SetPosition(-3);
  EXPECT_EQ(Bar->Position(), 0.0);
  Bar->SetPosition(12.25);
  EXPECT_EQ(Bar->Position(), 12.25);
  Bar->SetPosition(std::nan(""));
  // Not a number passes through ordinary comparisons unnoticed, so it has to end up as a definite
  // position, here 0.
  EXPECT_EQ(Bar->Position(), 0.0);
  // A window of 0 stands for the bar's length; a range it covers leaves
  // nothing to scroll and no handle.
  Bar->SetPosition(50);
  Bar->SetWindow(0);
  // The whole length of 200 counts, not the 170 pixels of track. It exceeds the range of 100, so
  // the position drops from 50 to 0.
  EXPECT_EQ(Bar->EffectiveWindow(), 200);
  EXPECT_EQ(Bar->Position(), 0.0);
  EXPECT_TRUE(Bar->ZoneRect(zHandle).IsEmpty());
  EXPECT_EQ(Bar->ZoneRect(zTrackPrev), Rect(15, 1, 185, 15));
  Bar->SetRange(1000);
  Bar->SetPosition(120);
  EXPECT_EQ(Bar->Position(), 120.0);
  // A shorter range pulls the position back.
  Bar->SetRange(300);
  // 300 - 200 leaves 100 as the highest position, below the 120 set before.
  EXPECT_EQ(Bar->Position(), 100.0);
  // Without frame or arrows the track is the whole bar.
  Bar->SetBorderStyle(bsNone);
  Bar->SetShowArrows(false);
  EXPECT_EQ(Bar->ZoneRect(zBtnPrev), TRect{});
  EXPECT_EQ(Bar->InnerRect(), Rect(0, 0, 200, 16));
  const TRect h = Bar->ZoneRect(zHandle);
  EXPECT_EQ(h.Width(), 133);  // 200 × 200 / 300
}

TEST_F(RangeBarTest, VerticalBars) {
  Bar->SetKind(sbVertical);
  Bar->SetBounds(10, 10, 11, 100);
  Bar->SetBorderStyle(bsNone);
  Bar->SetRange(1000);
  EXPECT_EQ(Bar->EffectiveWindow(), 100);
  EXPECT_EQ(Bar->ZoneRect(zBtnPrev), Rect(0, 0, 11, 11));
  EXPECT_EQ(Bar->ZoneRect(zBtnNext), Rect(0, 89, 11, 100));
  Bar->SetPosition(900);
  // At the highest position, 1000 - 100 = 900, the handle ends exactly where the next button
  // begins.
  EXPECT_EQ(Bar->ZoneRect(zHandle).Bottom, 89);
  ClickOn(zBtnPrev);
  // A button steps by the increment, 8 unless set otherwise; the track below pages by the
  // effective window of 100.
  EXPECT_EQ(Bar->Position(), 892.0);
  ClickOn(zTrackPrev);
  EXPECT_EQ(Bar->Position(), 792.0);
  // The bar's length counts again after a resize.
  Bar->SetHeight(200);
  EXPECT_EQ(Bar->MaxPosition(), 800.0);
  Bar->SetHeight(300);
  // The longer bar lowers the limit to 1000 - 300 = 700, and the position of 792 is pulled back
  // without a call to SetPosition. At height 200 the limit was 800 and it could stay.
  EXPECT_EQ(Bar->Position(), 700.0);
}

TEST_F(RangeBarTest, ProgramChangesAreNotTheUsers) {
  Bar->SetRange(100);
  Bar->SetWindow(20);
  Bar->SetPosition(30);
  // Setting the range and the window left the position at 0, so only SetPosition has counted.
  EXPECT_EQ(Changes, 1);
  Bar->SetPosition(30);
  EXPECT_EQ(Changes, 1);
  EXPECT_EQ(UserChanges, 0);
  ClickOn(zBtnNext);
  EXPECT_EQ(Bar->Position(), 38.0);
  EXPECT_EQ(Changes, 2);
  EXPECT_EQ(UserChanges, 1);
  Bar->SetIncrement(3);
  ClickOn(zBtnPrev);
  EXPECT_EQ(Bar->Position(), 35.0);
  EXPECT_EQ(UserChanges, 2);
  // At an end a click changes nothing and tells nobody.
  Bar->SetPosition(0);
  // Taken after SetPosition(0), which is itself a change from 35 and has been counted.
  const Integer before = Changes;
  ClickOn(zBtnPrev);
  EXPECT_EQ(Changes, before);
  EXPECT_EQ(UserChanges, 2);
  // A disabled bar takes no clicks.
  Bar->SetEnabled(false);
  ClickOn(zBtnNext);
  EXPECT_EQ(Bar->Position(), 0.0);
  EXPECT_EQ(UserChanges, 2);
}

TEST_F(RangeBarTest, HeldButtonsAndTrackRepeatOnTheClock) {
  Bar->SetRange(100);
  Bar->SetWindow(20);
  const TPoint next = Centre(zBtnNext);
  VclTest::MouseDown(Bar, next.X, next.Y);
  EXPECT_EQ(Bar->Position(), 8.0);
  EXPECT_EQ(Bar->PushedZone(), zBtnNext);
  // The press steps at once. The first repeat comes after 400 ms, checked on both sides of the
  // limit, and later ones every 50 ms.
  VclTest::AdvanceClock(399);
  EXPECT_EQ(Bar->Position(), 8.0);
  VclTest::AdvanceClock(1);
  EXPECT_EQ(Bar->Position(), 16.0);
  VclTest::AdvanceClock(50);
  EXPECT_EQ(Bar->Position(), 24.0);
  // Off the button the step waits; back on it, it goes on.
  VclTest::MouseMove(Bar, 100, 8);
  VclTest::AdvanceClock(100);
  EXPECT_EQ(Bar->Position(), 24.0);
  VclTest::MouseMove(Bar, next.X, next.Y);
  VclTest::AdvanceClock(50);
  EXPECT_EQ(Bar->Position(), 32.0);
  VclTest::MouseUp(Bar, next.X, next.Y);
  EXPECT_EQ(Bar->PushedZone(), zNone);
  VclTest::AdvanceClock(1000);
  EXPECT_EQ(Bar->Position(), 32.0);
  // One for each step to 8, 16, 24 and 32; the wait off the button adds none.
  EXPECT_EQ(UserChanges, 4);
  // The track pages by the window until the handle reaches the pointer.
  Bar->SetPosition(0);
  VclTest::MouseDown(Bar, 170, 8);
  EXPECT_EQ(Bar->Position(), 20.0);
  VclTest::AdvanceClock(400);
  EXPECT_EQ(Bar->Position(), 40.0);
  for (int i = 0; i < 10; ++i) VclTest::AdvanceClock(50);
  // The handle now lies under the pointer.
  EXPECT_EQ(Bar->ZoneAt(170, 8), zHandle);
  // At 60 the handle covers 117 to 151 and has not reached x = 170; at 80 it covers 151 to 185.
  // The remaining ticks of the loop must change nothing.
  EXPECT_EQ(Bar->Position(), 80.0);
  VclTest::MouseUp(Bar, 170, 8);
}

TEST_F(RangeBarTest, DraggingTheHandleGivesRealPositions) {
  Bar->SetRange(100);
  Bar->SetWindow(20);
  // 136 pixels of travel for 80 of position.
  const TPoint h = Centre(zHandle);
  VclTest::MouseDown(Bar, h.X, h.Y);
  EXPECT_EQ(Bar->PushedZone(), zHandle);
  VclTest::MouseMove(Bar, h.X + 17, h.Y);
  // 17 × 80 / 136 = 10.
  EXPECT_DOUBLE_EQ(Bar->Position(), 10.0);
  VclTest::MouseMove(Bar, h.X + 3, h.Y + 30);  // off the bar it still follows
  // The offset counts from the point of the press, not from the last move, so the result belongs
  // to 3 pixels and not to 20.
  EXPECT_DOUBLE_EQ(Bar->Position(), 3 * 80.0 / 136);
  VclTest::MouseMove(Bar, h.X + 1000, h.Y);
  EXPECT_EQ(Bar->Position(), 80.0);
  VclTest::MouseMove(Bar, h.X - 1000, h.Y);
  EXPECT_EQ(Bar->Position(), 0.0);
  VclTest::MouseUp(Bar, h.X - 1000, h.Y);
  // Each of the four moves changed the position and counts once; the press and the release add
  // nothing.
  EXPECT_EQ(UserChanges, 4);
  EXPECT_EQ(Bar->PushedZone(), zNone);
  // After the release moves do nothing.
  VclTest::MouseMove(Bar, h.X + 50, h.Y);
  EXPECT_EQ(Bar->Position(), 0.0);
}

TEST_F(RangeBarTest, PlainLookAndTheHooksOfTheMacStyle) {
  Bar->SetRange(100);
  Bar->SetWindow(20);
  Bar->SetPosition(40);
  Bar->SetBorderColor(clRed);
  Bar->SetButtonColor(clLime);
  Bar->SetHandleColor(clBlue);
  Bar->SetColor(clYellow);
  TBitmap shot;
  ASSERT_TRUE(VclTest::Grab(Bar, shot));
  EXPECT_EQ(shot.Canvas()->Pixel(0, 0), clRed);
  EXPECT_EQ(shot.Canvas()->Pixel(5, 3), clLime);
  EXPECT_EQ(shot.Canvas()->Pixel(100, 7), clBlue);
  // The plain track is checkered in the control and highlight colours.
  EXPECT_EQ(shot.Canvas()->Pixel(151, 7), clYellow);
  EXPECT_EQ(shot.Canvas()->Pixel(150, 7), ColorToRGB(Bar->HighLightColor()));
  EXPECT_EQ(shot.Canvas()->Pixel(150, 8), clYellow);

  struct Call {
    char Part;
    TRect R;
    TRBDirection D;
    bool Enabled;
  };
  std::vector<Call> calls;
  // Captured by reference, so clearing it later changes the answer of the hook already installed.
  bool paintHandle = true;
  TArrowBarHooks hooks;
  hooks.DrawButton = [&](TArrowBar* B, TCanvas* C, const TRect& R, TRBDirection D, bool, bool Enabled, bool) {
    EXPECT_EQ(B, Bar);
    calls.push_back({'b', R, D, Enabled});
    C->Brush()->SetColor(clFuchsia);
    C->FillRect(R);
    // True tells the bar that the part is drawn; false makes it draw its plain look.
    return true;
  };
  hooks.DrawTrack = [&](TArrowBar*, TCanvas*, const TRect& R, TRBDirection D, bool, bool Enabled, bool) {
    calls.push_back({'t', R, D, Enabled});
    return false;  // the plain track
  };
  hooks.DrawHandle = [&](TArrowBar*, TCanvas* C, const TRect& R, bool Horz, bool, bool) {
    EXPECT_TRUE(Horz);
    // This hook is given neither a direction nor an enabled state, so the last two values are
    // fillers.
    calls.push_back({'h', R, drLeft, true});
    if (!paintHandle) return false;
    C->Brush()->SetColor(clAqua);
    C->FillRect(R);
    return true;
  };
  SetArrowBarHooks(hooks);
  // rbsDefault does not ask the hooks.
  ASSERT_TRUE(VclTest::Grab(Bar, shot));
  EXPECT_TRUE(calls.empty());
  Bar->SetStyle(rbsMac);
  VclTest::RunPostedMessages();
  // Drops calls from painting caused by the change of style, so that the count below belongs to a
  // single grab.
  calls.clear();
  ASSERT_TRUE(VclTest::Grab(Bar, shot));
  ASSERT_EQ(calls.size(), 5u);
  EXPECT_EQ(calls[0].Part, 'b');
  EXPECT_EQ(calls[0].R, Bar->ZoneRect(zBtnPrev));
  EXPECT_EQ(calls[0].D, drLeft);
  EXPECT_EQ(calls[1].D, drRight);
  EXPECT_EQ(calls[2].Part, 't');
  EXPECT_EQ(calls[2].R, Bar->ZoneRect(zTrackPrev));
  EXPECT_EQ(calls[3].R, Bar->ZoneRect(zTrackNext));
  EXPECT_EQ(calls[3].D, drRight);
  EXPECT_EQ(calls[4].Part, 'h');
  EXPECT_EQ(shot.Canvas()->Pixel(5, 3), clFuchsia);
  EXPECT_EQ(shot.Canvas()->Pixel(100, 7), clAqua);
  EXPECT_EQ(shot.Canvas()->Pixel(151, 7), clYellow);
  // A hook that declines leaves the plain look.
  paintHandle = false;
  ASSERT_TRUE(VclTest::Grab(Bar, shot));
  EXPECT_EQ(shot.Canvas()->Pixel(100, 7), clBlue);
  // The settings the hooks read.
  Bar->SetRoundedHandle(true);
  Bar->SetTrackKind(1);
  Bar->SetTrackFill(true);
  Bar->SetTrackColor(clInfoBk);
  Bar->SetLabelScale(0);
  EXPECT_TRUE(Bar->RoundedHandle());
  EXPECT_EQ(Bar->TrackKind(), 1);
  EXPECT_TRUE(Bar->TrackFill());
  EXPECT_EQ(Bar->TrackColor(), clInfoBk);
  // Disabled: the hooks hear of it, and there is no handle.
  Bar->SetEnabled(false);
  VclTest::RunPostedMessages();
  calls.clear();
  ASSERT_TRUE(VclTest::Grab(Bar, shot));
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_FALSE(calls[0].Enabled);
}

// Random settings and clicks against a model of the position. Replay with
// VX_GR32_BAR_SEED; VX_GR32_BAR_STEPS sets the number of steps.
TEST_F(RangeBarTest, RandomUseMatchesTheModel) {
  const unsigned seed = EnvNumber("VX_GR32_BAR_SEED", 777), steps = EnvNumber("VX_GR32_BAR_STEPS", 1500);
  std::printf("range bar model: seed %u (VX_GR32_BAR_SEED), %u steps\n", seed, steps);
  std::mt19937 random(seed);
  // The model starts from the values of a new bar, since nothing is set on it before the first
  // step.
  Integer range = 0, window = 0, increment = 8;
  Double position = 0;
  Integer userChanges = 0;
  auto effective = [&] { return window > 0 ? window : Bar->Width(); };
  // The inner max keeps the upper bound from falling below 0 when the window covers the range;
  // std::clamp requires ordered bounds.
  auto clamp = [&](Double v) { return std::clamp(v, 0.0, static_cast<Double>(std::max(0, range - effective()))); };
  for (unsigned step = 0; step < steps; ++step) {
    const Double before = position;
    bool user = false;
    switch (random() % 7) {
      // The range is stored before clamping because clamp reads it through its reference. The
      // window below follows the same order.
      case 0: range = static_cast<Integer>(random() % 600); position = clamp(position); Bar->SetRange(range); break;
      case 1: window = static_cast<Integer>(random() % 300); position = clamp(position); Bar->SetWindow(window); break;
      case 2: increment = static_cast<Integer>(random() % 40); Bar->SetIncrement(increment); break;
      case 3: {
        // Values run from -100 to 699.75, so both limits are tried. Quarters are exact in binary,
        // which allows comparing with ASSERT_EQ.
        const Double v = static_cast<Integer>(random() % 800) - 100 + (random() % 4) / 4.0;
        position = clamp(v);
        Bar->SetPosition(v);
        break;
      }
      default: {
        const TRBZone zones[] = {zBtnPrev, zBtnNext, zTrackPrev, zTrackNext};
        const TRBZone z = zones[random() % 4];
        // A track part is empty when the handle stands against that end, or when there is nothing
        // to scroll. The step then passes without a click.
        if (Bar->ZoneRect(z).IsEmpty()) break;
        user = true;
        const Double delta = z == zBtnPrev ? -increment : z == zBtnNext ? increment : z == zTrackPrev ? -effective() : effective();
        position = clamp(position + delta);
        ClickOn(z);
        break;
      }
    }
    // A click at a limit, or with an increment of 0, moves nothing and must not be reported. A
    // position pulled back by a new range or window is not the user's doing either.
    if (user && position != before) ++userChanges;
    ASSERT_EQ(Bar->Position(), position) << "step " << step;
    ASSERT_EQ(UserChanges, userChanges) << "step " << step;
  }
}

}  // namespace
