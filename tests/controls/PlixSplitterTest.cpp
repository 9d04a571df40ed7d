/*
 * Tests a splitter that collapses the pane beside it to one pixel and brings it back, in steps or
 * at once. Build lays out a pane and a splitter on the same edge; the pane records its sizes, so a
 * test can compare a whole animation, and the fixture counts the OnMoved calls. Other tests cover
 * dragging, the direction of the arrow and the pixels of the shrink button. AnimatedSplitter and
 * the theme colour are global and are set again in TearDown.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "controls/PlixControls.h"
#include "controls/PlixSplitter.h"
#include "tests/platform/vcl/VclFixture.h"

namespace {

// A pane that records every new size along one axis.
class TRecordingPanel : public TPanel {
public:
  using TPanel::TPanel;
  bool Horizontal = true;
  std::vector<Integer> Sizes;
  void SetBounds(Integer ALeft, Integer ATop, Integer AWidth, Integer AHeight) override {
    // The base class goes first, so the size recorded is the one the pane really has. A size equal
    // to the last entry is skipped, which means a mere move adds nothing.
    TPanel::SetBounds(ALeft, ATop, AWidth, AHeight);
    const Integer size = Horizontal ? Width() : Height();
    if (Sizes.empty() || Sizes.back() != size) Sizes.push_back(size);
  }
};

class PlixSplitterTest : public VclTest_ {
protected:
  void SetUp() override {
    VclTest_::SetUp();
    SetThemeColor(clBtnFace);
    AnimatedSplitter = true;
  }
  void TearDown() override {
    VclTest_::TearDown();
    AnimatedSplitter = true;
    SetThemeColor(clBtnFace);
  }
  // A pane of Size aligned to Align, and the splitter beside it.
  void Build(TAlign Align, Integer Size) {
    Pane = new TRecordingPanel(Form.get());
    // The axis is chosen before the pane gets its parent, alignment and size, because each of
    // these may already call SetBounds.
    Pane->Horizontal = Align == alLeft || Align == alRight;
    Pane->SetParent(Form.get());
    Pane->SetAlign(Align);
    if (Pane->Horizontal)
      Pane->SetWidth(Size);
    else
      Pane->SetHeight(Size);
    Splitter = new TPlixSplitter(Form.get());
    Splitter->SetParent(Form.get());
    Splitter->SetAlign(Align);
    if (Pane->Horizontal)
      Splitter->SetWidth(6);
    else
      Splitter->SetHeight(6);
    Splitter->OnMoved = [this](TObject*) { ++Moves; };
    ShowForm();
    // Layout and showing have recorded sizes of their own; they are dropped so that the list holds
    // just what the test causes.
    Pane->Sizes.clear();
  }
  TRecordingPanel* Pane = nullptr;
  TPlixSplitter* Splitter = nullptr;
  Integer Moves = 0;
};

TEST_F(PlixSplitterTest, CollapsingAndRestoringRunThroughHalvedSizes) {
  Build(alLeft, 200);
  Splitter->SetCollapsed(true);
  EXPECT_TRUE(Splitter->Collapsed());
  EXPECT_EQ(Splitter->RestoreSize(), 200);
  // The first step sets the size the pane already has, then it is halved in whole numbers, 25
  // giving 12. After 6 it goes straight to the final size of 1.
  EXPECT_EQ(Pane->Sizes, (std::vector<Integer>{200, 100, 50, 25, 12, 6, 1}));
  EXPECT_EQ(Splitter->Left(), Pane->Left() + 1);
  EXPECT_EQ(Moves, 1);
  // A second collapse does nothing at all.
  Pane->Sizes.clear();
  Splitter->SetCollapsed(true);
  EXPECT_TRUE(Pane->Sizes.empty());
  EXPECT_EQ(Moves, 1);

  Splitter->SetCollapsed(false);
  EXPECT_FALSE(Splitter->Collapsed());
  // Restoring adds the same halves to the collapsed size: 1 + 100 = 101, then 50, 25, 12 and 6
  // more give 194, and the last step sets the stored 200 exactly.
  EXPECT_EQ(Pane->Sizes, (std::vector<Integer>{1, 101, 151, 176, 188, 194, 200}));
  EXPECT_EQ(Splitter->Left(), Pane->Left() + 200);
  EXPECT_EQ(Moves, 2);
}

TEST_F(PlixSplitterTest, WithoutAnimationThePaneJumps) {
  Build(alTop, 120);
  // The switch is turned off after Build and must still count, so it is read when the pane
  // collapses.
  AnimatedSplitter = false;
  Splitter->SetCollapsed(true);
  EXPECT_EQ(Pane->Sizes, (std::vector<Integer>{1}));
  EXPECT_EQ(Splitter->Top(), Pane->Top() + 1);
  Pane->Sizes.clear();
  Splitter->SetCollapsed(false);
  EXPECT_EQ(Pane->Sizes, (std::vector<Integer>{120}));
  EXPECT_EQ(Splitter->Top(), Pane->Top() + 120);
}

TEST_F(PlixSplitterTest, APaneOfOnePixelHasNoSteps) {
  Build(alLeft, 1);
  Splitter->SetCollapsed(true);
  // The pane has the same size before and after. The entry appears because Build cleared the list,
  // so the final size is set even though it changes nothing.
  EXPECT_EQ(Pane->Sizes, (std::vector<Integer>{1}));  // only the final size
  EXPECT_EQ(Splitter->RestoreSize(), 1);
  EXPECT_EQ(Moves, 1);
}

TEST_F(PlixSplitterTest, WithoutANeighbourOnlyTheStateChanges) {
  TPlixSplitter* lone = new TPlixSplitter(Form.get());
  lone->SetParent(Form.get());
  lone->SetAlign(alLeft);
  Integer moves = 0;
  lone->OnMoved = [&](TObject*) { ++moves; };
  ShowForm();
  const TRect before = lone->BoundsRect();
  lone->SetCollapsed(true);
  EXPECT_TRUE(lone->Collapsed());
  EXPECT_EQ(moves, 1);
  // With no pane to resize the splitter must stay where it is, yet OnMoved is still called for
  // both changes of state.
  EXPECT_EQ(lone->BoundsRect(), before);
  lone->SetCollapsed(false);
  EXPECT_EQ(moves, 2);
  // The state and the size to restore can be set from the settings.
  lone->SetRestoreSize(140);
  EXPECT_EQ(lone->RestoreSize(), 140);
}

TEST_F(PlixSplitterTest, TheButtonAreaAndACollapsedPaneStartNoDrag) {
  Build(alLeft, 150);
  const Integer h = Splitter->ClientHeight();
  const TRect button = Splitter->GetShrinkButtonRect();
  // The button takes the last fifth of the length, ending 2 short of the edge, and is inset by 1
  // across the width of 6. A height of 400 would give Rect(1, 320, 5, 398).
  EXPECT_EQ(button, Rect(1, h - static_cast<Integer>(h * 0.2), 5, h - 2));
  // In the last fifth (grown by 2), button shown or not: no drag.
  VclTest::Drag(Splitter, {3, button.Top - 1}, Form.get(), {260, button.Top - 1 + Splitter->Top()});
  EXPECT_EQ(Pane->Width(), 150);
  // Above it, a drag resizes and keeps the pane open.
  VclTest::Drag(Splitter, {3, 20}, Form.get(), {Splitter->Left() + 3 + 40, 20 + Splitter->Top()});
  // The drag starts at 3 inside the splitter and ends at its left edge plus 3 plus 40 on the form,
  // so the pane grows by exactly 40. The target is in form coordinates, hence the added Left and
  // Top.
  EXPECT_EQ(Pane->Width(), 190);
  EXPECT_FALSE(Splitter->Collapsed());
  EXPECT_EQ(Splitter->Left(), Pane->Left() + 190);
  // Collapsed, nothing drags.
  Splitter->SetCollapsed(true);
  VclTest::Drag(Splitter, {3, 20}, Form.get(), {Splitter->Left() + 3 + 40, 20 + Splitter->Top()});
  EXPECT_EQ(Pane->Width(), 1);
  EXPECT_TRUE(Splitter->Collapsed());
}

TEST_F(PlixSplitterTest, TheArrowPointsTowardAnOpenPane) {
  const struct {
    TAlign Align;
    Integer Open, Shut;
  } cases[] = {{alTop, 2, 3}, {alBottom, 3, 2}, {alLeft, 0, 1}, {alRight, 1, 0}};
  // The direction follows from the alignment and the state alone, so a splitter without owner,
  // parent or pane will do. Collapsing swaps each direction for its opposite: 2 with 3, and 0 with
  // 1.
  for (const auto& c : cases) {
    TPlixSplitter s(nullptr);
    s.SetAlign(c.Align);
    EXPECT_EQ(s.GetArrowDirection(), c.Open) << c.Align;
    s.SetCollapsed(true);
    EXPECT_EQ(s.GetArrowDirection(), c.Shut) << c.Align;
  }
  TPlixSplitter across(nullptr);
  across.SetAlign(alTop);
  across.SetBounds(0, 0, 300, 7);
  // Lying across, the same rule runs along the width: a fifth of 300 is 60, so the button goes
  // from 240 to 298, and from 1 to 6 in a height of 7.
  EXPECT_EQ(across.GetShrinkButtonRect(), Rect(240, 1, 298, 6));
}

TEST_F(PlixSplitterTest, TheShrinkButtonShowsGradientArrowsAndDots) {
  // The theme is set before the form is shown, so the button is painted in these colours from the
  // start.
  SetThemeColor(RGB(100, 130, 170));
  Build(alTop, 80);
  // An odd height gives one middle row: the grown rectangle runs from 0 to 9, so cy is 4, with
  // four rows on either side.
  Splitter->SetHeight(9);
  Splitter->SetShrinkButton(true);
  Splitter->Invalidate();
  VclTest::RunPostedMessages();
  TBitmap shot;
  ASSERT_TRUE(VclTest::Grab(Splitter, shot));
  TRect o = Splitter->GetShrinkButtonRect();
  // The painted button is one pixel larger on each side than the rectangle returned, and the
  // offsets below count from its outer edge.
  o = Rect(o.Left - 1, o.Top - 1, o.Right + 1, o.Bottom + 1);
  const Integer cy = o.Top + (o.Bottom - o.Top) / 2;
  TCanvas* c = shot.Canvas();
  // The up arrow's tip and base at the left end.
  EXPECT_EQ(c->Pixel(o.Left + 6, cy - 1), ThemeBtnShadow);
  EXPECT_EQ(c->Pixel(o.Left + 4, cy + 1), ThemeBtnShadow);
  EXPECT_NE(c->Pixel(o.Left + 4, cy - 1), ThemeBtnShadow);
  EXPECT_EQ(c->Pixel(o.Right - 6, cy), ThemeBtnShadow);
  // The grip: light, shadow, dark in a column every third pixel.
  EXPECT_EQ(c->Pixel(o.Left + 15, cy - 1), ThemeBtnHighlight);
  EXPECT_EQ(c->Pixel(o.Left + 15, cy), ThemeBtnShadow);
  EXPECT_EQ(c->Pixel(o.Left + 15, cy + 1), Theme3DDkShadow);
  EXPECT_EQ(c->Pixel(o.Left + 18, cy), ThemeBtnShadow);
  EXPECT_NE(c->Pixel(o.Left + 16, cy), ThemeBtnShadow);
  // The gradient runs from the highlight at the top toward the dark face.
  auto distance = [](TColor A, TColor B) {
    return std::abs(GetRValue(A) - GetRValue(B)) + std::abs(GetGValue(A) - GetGValue(B)) +
           std::abs(GetBValue(A) - GetBValue(B));
  };
  // Column 11 lies between the arrow and the first dots at 15, so it shows the bare gradient. Only
  // nearness to each end colour is compared, as the sum of the channel differences, so the exact
  // blend may vary.
  const TColor top = c->Pixel(o.Left + 11, o.Top), bottom = c->Pixel(o.Left + 11, o.Bottom - 1);
  EXPECT_LT(distance(top, ThemeBtnHighlight), distance(top, ThemeBtnFaceDark));
  EXPECT_LT(distance(bottom, ThemeBtnFaceDark), distance(bottom, ThemeBtnHighlight));
  // Collapsed, it points down.
  Splitter->SetCollapsed(true);
  VclTest::RunPostedMessages();
  ASSERT_TRUE(VclTest::Grab(Splitter, shot));
  // The arrow is mirrored about the middle row: the tip is now below it and the base above.
  EXPECT_EQ(shot.Canvas()->Pixel(o.Left + 6, cy + 1), ThemeBtnShadow);
  EXPECT_EQ(shot.Canvas()->Pixel(o.Left + 4, cy - 1), ThemeBtnShadow);
  EXPECT_NE(shot.Canvas()->Pixel(o.Left + 4, cy + 1), ThemeBtnShadow);

  // The pane is opened again so that the saved picture shows the splitter in its normal state.
  Splitter->SetCollapsed(false);
  VclTest::RunPostedMessages();
  const char* dir = std::getenv("VX_SCREENSHOTS");
  // VX_SCREENSHOTS names the folder for the picture; when it is unset, a folder under the system's
  // temporary directory is used.
  const std::filesystem::path out = std::filesystem::path(
      dir != nullptr ? dir : (std::filesystem::temp_directory_path() / "controls-screenshots").string());
  // An existing folder is no error here, so the test can be run repeatedly.
  std::filesystem::create_directories(out);
  ASSERT_TRUE(VclTest::GrabPng(Form.get(), AnsiString((out / "splitter_shrink_button.png").string())));
}

}  // namespace
