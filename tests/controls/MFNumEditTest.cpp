#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "controls/MFEdit.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Strings.h"
#include "platform/vcl/WinApi.h"
#include "tests/controls/EditFixture.h"

namespace {

using MFNumEditTest = NumEditTest;

TEST_F(MFNumEditTest, TheSpinStepsInsideTheLimits) {
  ShowForm();
  Edit->SetMinValue(0);
  Edit->SetMaxValue(10);
  Edit->SetIncrement(1);
  struct Step {
    Double From;
    bool Up;
    Double To;
  };
  const Step steps[] = {{2, false, 1}, {1, false, 0}, {0, false, 0}, {0.5, false, 0}, {8, true, 10},
                        {7, true, 8},  {9, true, 10}, {10, true, 10}, {3, true, 4},   {10, false, 9}};
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << s.From << (s.Up ? " up" : " down"));
    Edit->SetValue(s.From);
    Edit->Spin(s.Up);
    EXPECT_DOUBLE_EQ(Edit->Value(), s.To);
  }
  // The arrow keys are the same steps, and swallowed.
  Edit->SetFocus();
  Edit->SetValue(5);
  Integer downs = 0;
  Edit->OnKeyDown = [&](TObject*, Word&, TShiftState) { ++downs; };
  VclTest::Key(Edit, VK_UP);
  EXPECT_DOUBLE_EQ(Edit->Value(), 6);
  VclTest::Key(Edit, VK_DOWN);
  VclTest::Key(Edit, VK_DOWN);
  EXPECT_DOUBLE_EQ(Edit->Value(), 4);
  EXPECT_EQ(downs, 0);
}

TEST_F(MFNumEditTest, WithoutLimitsTheSpinNeverStops) {
  ShowForm();
  EXPECT_EQ(Edit->MaxValue(), 0);
  Edit->SetValue(100);
  Edit->Spin(true);
  EXPECT_DOUBLE_EQ(Edit->Value(), 101);
  Edit->SetValue(-3);
  Edit->Spin(false);
  EXPECT_DOUBLE_EQ(Edit->Value(), -4);
  Edit->SetValue(0.5);
  Edit->Spin(false);
  EXPECT_DOUBLE_EQ(Edit->Value(), -0.5);
  // A maximum equal to the minimum is no limit either.
  Edit->SetMinValue(5);
  Edit->SetMaxValue(5);
  Edit->SetValue(20);
  EXPECT_DOUBLE_EQ(Edit->Value(), 20);
  Edit->Spin(true);
  EXPECT_DOUBLE_EQ(Edit->Value(), 21);
}

TEST_F(MFNumEditTest, TheUnitFollowsTheNumberAndStaysWhileTyping) {
  ShowForm();
  Edit->SetValueUnit("kg");
  Edit->SetPrecision(2);
  Edit->SetValue(3);
  EXPECT_EQ(Edit->Text(), u"3.00 kg");
  Edit->SetFocus();
  Edit->SetSelStart(0);
  Edit->SetSelLength(4);
  VclTest::TypeText(Edit, u"4");
  EXPECT_EQ(Edit->Text(), u"4.00 kg");
  EXPECT_DOUBLE_EQ(Edit->Value(), 4);
  EXPECT_EQ(Edit->SelStart(), 1);
  // Any text whose number ends in a digit shows the value in its form; one
  // ending in the separator waits for the next digit.
  Edit->SetText(u"12 kg");
  EXPECT_EQ(Edit->Text(), u"12.00 kg");
  Edit->SetText(u"7.");
  EXPECT_EQ(Edit->Text(), u"7.");
  Edit->SetSelStart(2);
  VclTest::TypeText(Edit, u"5");
  EXPECT_EQ(Edit->Text(), u"7.50 kg");
  // Precision -1 is the general format with four digits.
  Edit->SetPrecision(-1);
  Edit->SetValue(3.14159);
  EXPECT_EQ(Edit->Text(), u"3.142 kg");
  Edit->SetValueUnit("");
  EXPECT_EQ(Edit->Text(), u"3.142");
}

TEST_F(MFNumEditTest, TextsParseWithTheLocalesSeparator) {
  struct Case {
    const char16_t* Text;
    bool Ok;
    Double Value;
  };
  const Case cases[] = {
      {u"1,5", true, 1.5},  {u"12 ", true, 12},   {u"", true, 0},       {u"-", true, 0},
      {u".5", true, 0.5},   {u"7.", true, 7},     {u"-2.25", true, -2.25}, {u"1 2", true, 1},
      {u"1.2.3", false, 0}, {u"abc", false, 0},   {u"3x5", true, 3.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(UTF8Encode(c.Text));
    Double v = -99;
    EXPECT_EQ(Edit->ParseValue(c.Text, v), c.Ok);
    if (c.Ok) {
      EXPECT_DOUBLE_EQ(v, c.Value);
    }
  }
  // With a unit, the number is the text before it.
  Edit->SetValueUnit("kg");
  Double v = 0;
  EXPECT_TRUE(Edit->ParseValue(u"2.5 kg", v));
  EXPECT_DOUBLE_EQ(v, 2.5);
  // A comma as the separator.
  FormatSettings.DecimalSeparator = ',';
  EXPECT_TRUE(Edit->ParseValue(u"1.5", v));
  EXPECT_DOUBLE_EQ(v, 1.5);
  Edit->SetValueUnit("");
  Edit->SetValue(2.5);
  EXPECT_EQ(Edit->Text(), u"2,50");
}

TEST_F(MFNumEditTest, ReadingTheValueRewritesATextThatIsNotAValue) {
  ShowForm();
  Edit->SetMinValue(5);
  Edit->SetMaxValue(50);
  Edit->SetValue(12);
  EXPECT_EQ(Edit->Text(), u"12.00");
  // An empty text reads as the limited 0, written back.
  Edit->SetText(u"");
  EXPECT_DOUBLE_EQ(Edit->Value(), 5);
  EXPECT_EQ(Edit->Text(), u"5.00");
  // A text that does not parse reads as the stored value; the caret moves
  // one to the left.
  Edit->SetValue(12);
  Edit->SetText(u"1x.2.3");
  Edit->SetSelStart(4);
  EXPECT_DOUBLE_EQ(Edit->Value(), 12);
  EXPECT_EQ(Edit->Text(), u"12.00");
  EXPECT_EQ(Edit->SelStart(), 3);
  // ... unless it is at the start.
  Edit->SetText(u"junk..");
  Edit->SetSelStart(0);
  EXPECT_DOUBLE_EQ(Edit->Value(), 12);
  EXPECT_EQ(Edit->SelStart(), 0);
  // Outside the limits: the stored value too.
  Edit->SetText(u"80");
  EXPECT_DOUBLE_EQ(Edit->Value(), 12);
  EXPECT_EQ(Edit->Text(), u"12.00");
  // The value is rounded to what shows.
  Edit->SetText(u"7.129");
  EXPECT_DOUBLE_EQ(Edit->Value(), 7.13);
  // Writing a value outside the limits stores the limit.
  Edit->SetValue(99);
  EXPECT_DOUBLE_EQ(Edit->Value(), 50);
  // New limits pull the value inside.
  Edit->SetMaxValue(20);
  EXPECT_DOUBLE_EQ(Edit->Value(), 20);
  Edit->SetMinValue(30);
  EXPECT_DOUBLE_EQ(Edit->Value(), 30);
}

TEST_F(MFNumEditTest, ChangesFireOnChangeOncePerValue) {
  ShowForm();
  Integer changes = 0;
  Edit->OnChange = [&](TObject*) { ++changes; };
  Edit->SetValue(3);
  EXPECT_EQ(changes, 1);
  Edit->SetValue(3);
  EXPECT_EQ(changes, 1);
  Edit->SetFocus();
  Edit->SelectAll();
  VclTest::TypeText(Edit, u"7");
  EXPECT_EQ(changes, 2);
}

TEST_F(MFNumEditTest, PasteAndCutOnlyWithTheEditorEnabled) {
  ShowForm();
  Edit->SetFocus();
  Edit->SetValue(42);
  Edit->SelectAll();
  Edit->Perform(WM_COPY, 0, 0);
  Edit->SelectAll();
  Edit->Perform(WM_CUT, 0, 0);
  EXPECT_EQ(Edit->Text(), u"42.00");
  Edit->SetSelStart(0);
  Edit->Perform(WM_PASTE, 0, 0);
  EXPECT_EQ(Edit->Text(), u"42.00");
  VclTest::Key(Edit, 'V', TShiftState{ssCtrl});
  VclTest::Key(Edit, VK_INSERT, TShiftState{ssShift});
  EXPECT_EQ(Edit->Text(), u"42.00");
  Edit->SelectAll();
  VclTest::Key(Edit, 'X', TShiftState{ssCtrl});
  EXPECT_EQ(Edit->Text(), u"42.00");

  Edit->SetEditorEnabled(true);
  Edit->SelectAll();
  Edit->Perform(WM_CUT, 0, 0);
  EXPECT_EQ(Edit->Text(), u"");
  Edit->Perform(WM_PASTE, 0, 0);
  EXPECT_EQ(Edit->Text(), u"42.00");
  // Read-only, neither.
  Edit->SetReadOnly(true);
  Edit->SelectAll();
  Edit->Perform(WM_CUT, 0, 0);
  EXPECT_EQ(Edit->Text(), u"42.00");
}

TEST_F(MFNumEditTest, StoredSettingsStayInTheirRanges) {
  const Integer widths[][2] = {{20, 50}, {50, 50}, {125, 125}, {300, 300}, {400, 300}};
  for (const auto& w : widths) {
    Edit->SetTrackBarWidth(w[0]);
    EXPECT_EQ(Edit->TrackBarWidth(), w[1]);
  }
  const Integer precisions[][2] = {{9, 6}, {6, 6}, {0, 0}, {-1, -1}, {-5, -1}};
  for (const auto& p : precisions) {
    Edit->SetPrecision(p[0]);
    EXPECT_EQ(Edit->Precision(), p[1]);
  }
  EXPECT_EQ(Edit->Popup()->Width(), 300);
  Edit->SetTrackBarOrientation(trVertical);
  EXPECT_EQ(Edit->Popup()->Height(), 300);
  EXPECT_EQ(Edit->Popup()->TrackBar()->Orientation(), trVertical);
}

TEST_F(MFNumEditTest, TheSpinButtonGoesBackToItsMiddleAfterEachStep) {
  ShowForm();
  TUpDown* spin = Edit->SpinButton();
  EXPECT_TRUE(spin->Wrap());
  EXPECT_EQ(spin->Max(), 100);
  EXPECT_EQ(spin->Width(), 11);
  Edit->SetValue(1);
  // The upper half steps up.
  VclTest::Click(spin, 5, 2);
  EXPECT_DOUBLE_EQ(Edit->Value(), 2);
  EXPECT_NE(spin->Position(), 50);
  VclTest::RunPostedMessages();
  EXPECT_EQ(spin->Position(), 50);
  VclTest::Click(spin, 5, spin->Height() - 2);
  EXPECT_DOUBLE_EQ(Edit->Value(), 1);
  VclTest::RunPostedMessages();
  EXPECT_EQ(spin->Position(), 50);
  EXPECT_TRUE(Edit->Focused());
  // Disabled with the edit.
  Edit->SetEnabled(false);
  EXPECT_FALSE(spin->Enabled());
  EXPECT_FALSE(Edit->DropButton()->Enabled());
  Edit->SetEnabled(true);
  EXPECT_TRUE(spin->Enabled());
}

TEST_F(MFNumEditTest, TheLayoutKeepsTheButtonsRightAndTheGaugeBelow) {
  ShowForm();
  const Integer w = Edit->Width(), h = Edit->Height();
  TPanel* panel = Edit->ButtonPanel();
  EXPECT_EQ(panel->Left(), w - 11 - 11 - 7);
  EXPECT_EQ(panel->Width(), 11 + 11 + 3);
  EXPECT_EQ(panel->Height(), h - 3 - 4);
  EXPECT_EQ(Edit->SpinButton()->Height(), panel->Height() - 2);
  EXPECT_EQ(Edit->Gauge()->Top(), h - 3 - 5);
  EXPECT_EQ(Edit->Gauge()->Width(), w - 4);
  EXPECT_EQ(Edit->Gauge()->Height(), 3 + 2);
  TRect format{};
  Edit->Perform(EM_GETRECT, 0, reinterpret_cast<NativeInt>(&format));
  EXPECT_LE(format.Right, panel->Left());
  // Without the track bar only the spin button.
  Edit->SetTrackBarEnabled(false);
  EXPECT_FALSE(Edit->DropButton()->Visible());
  EXPECT_EQ(panel->Left(), w - 11 - 7);
  EXPECT_EQ(panel->Width(), 11 + 3);
  // Never lower than the minimum.
  Edit->SetHeight(8);
  EXPECT_GT(Edit->Height(), 8);
  const Integer min = Edit->Height();
  Edit->SetGaugeHeight(10);
  EXPECT_EQ(Edit->Height(), min + 7);
}

// The gauge's columns drawn in a colour near Colour.
std::vector<Integer> ColumnsOf(TBitmap& B, TColor Colour) {
  std::vector<Integer> xs;
  const Integer y = B.Height() / 2;
  for (Integer x = 0; x < B.Width(); ++x) {
    const TColor c = B.Canvas()->Pixel(x, y);
    if (std::abs(GetRValue(c) - GetRValue(Colour)) < 8 && std::abs(GetGValue(c) - GetGValue(Colour)) < 8 &&
        std::abs(GetBValue(c) - GetBValue(Colour)) < 8)
      xs.push_back(x);
  }
  return xs;
}

TEST_F(MFNumEditTest, TheGaugeGrowsFromItsCentreWhenOneIsSet) {
  ShowForm();
  Edit->SetGaugeMinValue(-10);
  Edit->SetGaugeMaxValue(10);
  Edit->SetGaugeAroundCenter(0);
  Edit->SetGaugeBeginColor(clRed);
  Edit->SetGaugeEndColor(clRed);
  Edit->SetGaugeHeight(9);
  TMFNumEditGauge* g = Edit->Gauge();
  const Integer w = g->Width();
  // Positions round halves to the even neighbour.
  const Integer cx = static_cast<Integer>(std::nearbyint(10.0 * (w - 1) / 20 + 1));
  const Integer x5 = static_cast<Integer>(std::nearbyint(15.0 * (w - 1) / 20 + 1));
  Edit->SetValue(5);
  TBitmap b;
  ASSERT_TRUE(VclTest::Grab(g, b));
  std::vector<Integer> red = ColumnsOf(b, clRed);
  ASSERT_FALSE(red.empty());
  EXPECT_EQ(red.front(), cx + 1);
  EXPECT_EQ(red.back(), x5 - 1);
  EXPECT_EQ(b.Canvas()->Pixel(cx, b.Height() / 2), ColorToRGB(clWindowFrame));
  // 0: only the centre line.
  Edit->SetValue(0);
  ASSERT_TRUE(VclTest::Grab(g, b));
  EXPECT_TRUE(ColumnsOf(b, clRed).empty());
  EXPECT_EQ(b.Canvas()->Pixel(cx, b.Height() / 2), ColorToRGB(clWindowFrame));
  // Below the centre the bar runs the other way.
  Edit->SetValue(-10);
  ASSERT_TRUE(VclTest::Grab(g, b));
  red = ColumnsOf(b, clRed);
  ASSERT_FALSE(red.empty());
  EXPECT_EQ(red.front(), 1);
  EXPECT_EQ(red.back(), cx - 1);
  // The frame in the face colour.
  EXPECT_EQ(b.Canvas()->Pixel(0, 0), ColorToRGB(clBtnFace));
  EXPECT_EQ(b.Canvas()->Pixel(w - 1, b.Height() - 1), ColorToRGB(clBtnFace));

  // Without a centre, from the left; the shade runs from the begin colour to
  // the end colour with the value.
  Edit->SetGaugeAroundCenter(-10);
  Edit->SetGaugeBeginColor(RGB(0, 0, 0));
  Edit->SetGaugeEndColor(RGB(0, 0, 255));
  Edit->SetValue(0);
  ASSERT_TRUE(VclTest::Grab(g, b));
  const TColor mid = b.Canvas()->Pixel(2, b.Height() / 2);
  EXPECT_NEAR(GetBValue(mid), 128, 2);
  EXPECT_EQ(b.Canvas()->Pixel(cx + 2, b.Height() / 2), ColorToRGB(Edit->Color()));
}

TEST_F(MFNumEditTest, TheGaugePicksValuesByTheMouseSnapped) {
  ShowForm();
  Edit->SetMinValue(0);
  Edit->SetMaxValue(100);
  Edit->SetIncrementGauge(5);
  TMFNumEditGauge* g = Edit->Gauge();
  const Integer w = g->Width();
  auto expected = [&](Integer X) {
    const Integer p = X + 1;
    const Double v = 100.0 * p / (w - 2);
    return std::min(100.0, std::round(v / 5) * 5);
  };
  VclTest::MouseDown(g, 40, 2);
  EXPECT_DOUBLE_EQ(Edit->Value(), expected(40));
  EXPECT_TRUE(Edit->Focused());
  VclTest::MouseMove(g, 70, 2, TShiftState{ssLeft});
  EXPECT_DOUBLE_EQ(Edit->Value(), expected(70));
  VclTest::MouseMove(g, -20, 2, TShiftState{ssLeft});
  EXPECT_DOUBLE_EQ(Edit->Value(), 0);
  VclTest::MouseUp(g, 100, 2);
  EXPECT_DOUBLE_EQ(Edit->Value(), expected(100));
  // Released, moves pick nothing.
  VclTest::MouseMove(g, 10, 2);
  EXPECT_DOUBLE_EQ(Edit->Value(), expected(100));
}

TEST_F(MFNumEditTest, ThePopUpTrackBarOpensUnderThePressAndPicksValues) {
  ShowForm();
  Edit->SetMinValue(0);
  Edit->SetMaxValue(200);
  Edit->SetValue(50);
  TSpeedButton* drop = Edit->DropButton();
  TTrackBar* bar = Edit->Popup()->TrackBar();
  VclTest::MouseDown(drop, 5, 5);
  ASSERT_TRUE(Edit->DroppedDown());
  EXPECT_TRUE(Edit->Popup()->Visible());
  EXPECT_TRUE(drop->Down());
  EXPECT_TRUE(Edit->Focused());
  EXPECT_EQ(bar->Position(), 250);
  // The thumb's centre under the press point.
  const TPoint press = drop->ClientToScreen(TPoint{5, 5});
  const TRect thumb = bar->ThumbRect();
  const TPoint centre = bar->ClientToScreen(TPoint{thumb.Left + thumb.Width() / 2, 0});
  EXPECT_NEAR(centre.X, press.X, 1);
  EXPECT_EQ(Edit->Popup()->Top(), drop->ClientToScreen(TPoint{0, drop->Height()}).Y);
  // Moving maps the channel onto the limits.
  const TRect channel = bar->ChannelRect();
  const Integer room = channel.Width() - thumb.Width();
  auto moveTo = [&](Integer BarX) {
    const TPoint s = bar->ClientToScreen(TPoint{BarX, 5});
    const TPoint local = drop->ScreenToClient(s);
    VclTest::MouseMove(drop, local.X, local.Y, TShiftState{ssLeft});
  };
  moveTo(channel.Left + thumb.Width() / 2 + room / 2);
  EXPECT_NEAR(Edit->Value(), 100, 200.0 / room + 0.01);
  moveTo(channel.Left - 40);
  EXPECT_DOUBLE_EQ(Edit->Value(), 0);
  moveTo(channel.Right + 40);
  EXPECT_DOUBLE_EQ(Edit->Value(), 200);
  // Snapped to IncrementGauge.
  Edit->SetIncrementGauge(25);
  moveTo(channel.Left + thumb.Width() / 2 + room / 3);
  EXPECT_DOUBLE_EQ(std::fmod(Edit->Value(), 25), 0);
  // The release hides the pop-up and lets the button up.
  const TPoint up = drop->ScreenToClient(bar->ClientToScreen(TPoint{channel.Left, 5}));
  VclTest::MouseUp(drop, up.X, up.Y);
  EXPECT_FALSE(Edit->DroppedDown());
  EXPECT_FALSE(Edit->Popup()->Visible());
  EXPECT_FALSE(drop->Down());
}

TEST_F(MFNumEditTest, AVerticalTrackBarRunsFromTheBottomUp) {
  ShowForm();
  Edit->SetTrackBarOrientation(trVertical);
  Edit->SetMinValue(0);
  Edit->SetMaxValue(100);
  Edit->SetValue(25);
  TSpeedButton* drop = Edit->DropButton();
  TTrackBar* bar = Edit->Popup()->TrackBar();
  VclTest::MouseDown(drop, 5, 5);
  ASSERT_TRUE(Edit->DroppedDown());
  EXPECT_EQ(bar->Position(), 1000 - 250);
  EXPECT_EQ(Edit->Popup()->Left(), drop->ClientToScreen(TPoint{drop->Width(), 0}).X);
  const TPoint press = drop->ClientToScreen(TPoint{5, 5});
  const TRect thumb = bar->ThumbRect();
  EXPECT_NEAR(bar->ClientToScreen(TPoint{0, thumb.Top + thumb.Height() / 2}).Y, press.Y, 1);
  const TRect channel = bar->ChannelRect();
  const TPoint low = drop->ScreenToClient(bar->ClientToScreen(TPoint{5, channel.Bottom + 30}));
  VclTest::MouseMove(drop, low.X, low.Y, TShiftState{ssLeft});
  EXPECT_DOUBLE_EQ(Edit->Value(), 0);
  const TPoint high = drop->ScreenToClient(bar->ClientToScreen(TPoint{5, channel.Top - 30}));
  VclTest::MouseMove(drop, high.X, high.Y, TShiftState{ssLeft});
  EXPECT_DOUBLE_EQ(Edit->Value(), 100);
  VclTest::MouseUp(drop, high.X, high.Y);
  EXPECT_FALSE(Edit->DroppedDown());
}

}  // namespace
