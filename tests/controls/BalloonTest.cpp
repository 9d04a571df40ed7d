/*
 * Checks the balloon window through a simulated clock, clicks and posted messages: its look,
 * placement, size, fading and picture. The fixture registers the bitmaps and builds a hidden
 * balloon; the tests then call Show to place it and Steps to move its fade along. Alpha changes by
 * 30 a step, and many expected numbers below follow from that.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "controls/Balloon.h"
#include "controls/PlixControls.h"
#include "platform/rtl/Streams.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Messages.h"
#include "platform/vcl/Resources.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/WinApi.h"
#include "tests/controls/ThemeFixture.h"

namespace {

// Makes CreateParams callable from the tests and takes over the constructors.
class TOpenBalloon : public TBalloon {
public:
  using TBalloon::CreateParams;
  using TBalloon::TBalloon;
};

// The kinds' bitmaps, told apart by their widths.
void RegisterKindBitmaps() {
  // Static, so the bytes handed to RegisterResource by pointer stay in place after this function
  // returns.
  static std::string data[3];
  const char* names[] = {"INFO", "ERROR", "WARNING"};
  for (Integer i = 0; i < 3; ++i) {
    // SetUp runs before every test; a bitmap already made is neither rebuilt nor registered again,
    // so its bytes never move.
    if (!data[i].empty()) continue;
    TBitmap b;
    // Gives widths of 16, 20 and 24, which the kind test reads back.
    FillBitmap(b, 16 + 4 * i, 16, clRed);
    TMemoryStream s;
    b.SaveToStream(s);
    data[i].assign(static_cast<const char*>(s.Memory()), static_cast<std::size_t>(s.Size()));
    RegisterResource("BITMAP", names[i], data[i].data(), data[i].size());
  }
}

class BalloonTest : public ThemeTest {
protected:
  // The base fixture comes first, and the bitmaps are registered before a balloon could ask for
  // them.
  void SetUp() override {
    ThemeTest::SetUp();
    RegisterKindBitmaps();
    Balloon = std::make_unique<TOpenBalloon>(nullptr, 0);
  }
  void TearDown() override {
    // Destroys the window before the base fixture is taken down.
    Balloon.reset();
    ThemeTest::TearDown();
  }
  void Show(Integer X, Integer Y, Byte Corner, const WideString& Text = u"Some text", Integer Seconds = 5,
            Byte Kind = 0, const WideString& Title = u"Title") {
    Balloon->ShowBalloon(X, Y, Title, Text, Kind, Seconds, Corner);
    // Runs what ShowBalloon may have posted, so the tests see the settled window.
    VclTest::RunPostedMessages();
  }
  void Steps(Integer N) {
    // 5 is the fade timer's interval, so one step is one tick of the fade.
    for (Integer i = 0; i < N; ++i) VclTest::AdvanceClock(5);
  }
  std::unique_ptr<TOpenBalloon> Balloon;
};

TEST_F(BalloonTest, CreatedHiddenInTheThemeWithItsWindowFlags) {
  SetThemeColor(RGB(50, 60, 70));
  // A balloon of its own, created after the colour change, because the fixture's was built before
  // it.
  auto b = std::make_unique<TOpenBalloon>(nullptr, 0);
  EXPECT_FALSE(b->Visible());
  EXPECT_EQ(b->Color(), ThemeWindow);
  EXPECT_EQ(b->Font()->Name(), u"Segoe UI");
  EXPECT_EQ(b->Font()->Color(), ThemeWindowText);
  EXPECT_TRUE(b->AlphaBlend());
  EXPECT_EQ(b->AlphaBlendValue(), 225);
  EXPECT_EQ(b->BorderStyle(), bsNone);
  EXPECT_EQ(b->TitleLabel()->Font()->Size(), 11);
  EXPECT_FALSE(b->TitleLabel()->ShowAccelChar());
  EXPECT_FALSE(b->TextLabel()->ShowAccelChar());
  EXPECT_EQ(b->TitleLabel()->Left(), 10);
  EXPECT_FALSE(b->Picture()->Visible());
  EXPECT_FALSE(b->DisplayTimer()->Enabled());
  EXPECT_FALSE(b->FadeTimer()->Enabled());
  EXPECT_EQ(b->FadeTimer()->Interval(), 5u);
  // Shows the flags the window would be created with: no caption, a popup, and never activated, so
  // that it takes no focus.
  TCreateParams p;
  b->CreateParams(p);
  EXPECT_EQ(p.Style & WS_CAPTION, 0u);
  EXPECT_NE(p.Style & WS_POPUP, 0u);
  for (Cardinal flag : {WS_EX_NOACTIVATE, WS_EX_TOOLWINDOW, WS_EX_TOPMOST}) EXPECT_NE(p.ExStyle & flag, 0u) << flag;
}

TEST_F(BalloonTest, ThePointersTipSitsOnThePoint) {
  const struct {
    Byte Corner;
    Integer TitleTop, PictureTop;
  } cases[] = {{0, 6, 10}, {1, 6, 10}, {2, 18, 18}, {3, 18, 18}, {1, 6, 10}};
  // Corner 1 comes again after 2 and 3 to prove that the labels move back up once the pointer is
  // no longer above them.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Corner);
    Show(500, 300, c.Corner);
    const Integer w = Balloon->Width(), h = Balloon->Height();
    EXPECT_EQ(Balloon->TitleLabel()->Top(), c.TitleTop);
    EXPECT_EQ(Balloon->Picture()->Top(), c.PictureTop);
    EXPECT_EQ(Balloon->TextLabel()->Top(), Balloon->TitleLabel()->Top() + Balloon->TitleLabel()->Height());
    EXPECT_EQ(h, Balloon->TextLabel()->Top() + Balloon->TextLabel()->Height() + 20);
    const bool left = c.Corner == 1 || c.Corner == 3, below = c.Corner >= 2;
    // The tip lies 20 pixels in from the side: 480 + 20 is 500 on the left, and Left + w - 20 is
    // 500 on the right.
    EXPECT_EQ(Balloon->Left(), left ? 480 : 500 - w + 20);
    if (below) {
      // Below the point the window starts 2 pixels above it, at 298; above the point its lower
      // edge is exactly 300.
      EXPECT_EQ(Balloon->Top(), 298);
    }
    else
      EXPECT_EQ(Balloon->Top() + h, 300);
    // The window is the box and the pointer.
    HRGN r = CreateRectRgn(0, 0, 0, 0);
    // GetWindowRgn copies into a region that must already exist, hence the empty one made before
    // it. The copy belongs to the test, which deletes it at the end of the round.
    ASSERT_NE(GetWindowRgn(Balloon->Handle(), r), RGNERROR);
    const Integer tipX = left ? 20 : w - 20;
    const Integer inX = left ? 22 : w - 22;
    // A row close to the tip, where the pointer is narrow. For a left pointer x 22 is inside,
    // while 10 and 32 miss it on either side.
    const Integer y = below ? 5 : h - 3;
    EXPECT_TRUE(PtInRegion(r, inX, y)) << "inside the pointer";
    EXPECT_FALSE(PtInRegion(r, left ? 10 : w - 10, y)) << "beside the pointer";
    EXPECT_FALSE(PtInRegion(r, left ? tipX + 12 : tipX - 12, y)) << "beyond the slope";
    EXPECT_TRUE(PtInRegion(r, w / 2, h / 2)) << "the box";
    DeleteObject(r);
  }
}

TEST_F(BalloonTest, SizedToTitleAndTextWithinTheLabelsLimits) {
  Show(500, 300, 1, u"short");
  EXPECT_EQ(Balloon->TextLabel()->Width(), 200);
  // The text label's least width of 200 plus 30 for the margins; a wider title takes its place in
  // the sum below.
  EXPECT_EQ(Balloon->Width(), 230);
  Show(500, 300, 1, u"short", 5, 0, u"A title far wider than the text label, which is at least two hundred wide");
  EXPECT_GT(Balloon->TitleLabel()->Width(), 200);
  EXPECT_EQ(Balloon->Width(), Balloon->TitleLabel()->Width() + 30);
  Show(500, 300, 1, WideString(200, u'W'));
  EXPECT_EQ(Balloon->TextLabel()->Width(), 450) << "cut at the widest";
  WideString lines;
  for (Integer i = 0; i < 60; ++i) lines += u"line\r\n";
  Show(500, 300, 1, lines);
  EXPECT_EQ(Balloon->TextLabel()->Height(), 400);
  // Measured at once and kept as a number, because the next Show resizes the same balloon.
  const Integer few = [&] {
    Show(500, 300, 1, u"one\r\ntwo");
    return Balloon->Height();
  }();
  Show(500, 300, 1, u"one");
  EXPECT_GT(few, Balloon->Height()) << "line breaks make it taller";
}

TEST_F(BalloonTest, HeldOnTheDesktop) {
  const TRect desk = Screen->DesktopRect();
  // With the tip at its left the balloon would begin 25 pixels before the desktop's right edge and
  // run past it.
  Show(desk.Right - 5, 100, 3);
  EXPECT_EQ(Balloon->Left() + Balloon->Width(), desk.Right) << "moved left; the pointer misses the point";
  // Unheld, the left edge would be 18 pixels outside the desktop and the top well above it.
  Show(desk.Left + 2, desk.Top + 3, 1);
  EXPECT_EQ(Balloon->Left(), desk.Left);
  EXPECT_EQ(Balloon->Top(), desk.Top);
  Show(300, desk.Bottom + 50, 2);
  EXPECT_EQ(Balloon->Top() + Balloon->Height(), desk.Bottom);
}

TEST_F(BalloonTest, FadesInStaysAndFadesOut) {
  Show(500, 300, 0, u"text", 2);
  EXPECT_TRUE(Balloon->Visible());
  EXPECT_TRUE(Balloon->FadingIn());
  EXPECT_EQ(Balloon->AlphaBlendValue(), 0);
  // 7 steps of 30 give 210; the eighth reaches 240 and stops the fade timer.
  Steps(7);
  EXPECT_EQ(Balloon->AlphaBlendValue(), 210);
  EXPECT_TRUE(Balloon->FadeTimer()->Enabled());
  Steps(1);
  EXPECT_EQ(Balloon->AlphaBlendValue(), 240);
  EXPECT_FALSE(Balloon->FadeTimer()->Enabled());
  EXPECT_EQ(Balloon->DisplayTimer()->Interval(), 2000u);
  // The 8 steps have used 40 of the 2000 milliseconds, so the display time counts from showing and
  // not from the end of the fade.
  VclTest::AdvanceClock(2000 - 40);
  EXPECT_FALSE(Balloon->FadingIn());
  // Down by 30 a step until 20 or less, then hidden.
  while (Balloon->FadeTimer()->Enabled()) {
    const Integer before = Balloon->AlphaBlendValue();
    Steps(1);
    // The last step stops the timer and hides the window, so the checks for a step in between do
    // not apply to it.
    if (Balloon->FadeTimer()->Enabled()) {
      EXPECT_EQ(Balloon->AlphaBlendValue(), before - 30);
      EXPECT_TRUE(Balloon->Visible());
    }
  }
  EXPECT_LE(Balloon->AlphaBlendValue(), 20);
  EXPECT_FALSE(Balloon->Visible());
}

TEST_F(BalloonTest, WithoutSecondsItStaysUntilClicked) {
  Show(500, 300, 1, u"text", 0);
  Steps(8);
  // Far longer than any fade: 0 seconds must mean no time limit, not an immediate end.
  VclTest::AdvanceClock(100000);
  EXPECT_TRUE(Balloon->Visible());
  EXPECT_EQ(Balloon->AlphaBlendValue(), 240);
  // x 5 is left of the title label, which starts at 10, so the click meets the balloon itself. The
  // next test clicks a label instead.
  VclTest::Click(Balloon.get(), 5, Balloon->Height() / 2);
  EXPECT_FALSE(Balloon->FadingIn());
  // From 240 it takes 8 steps of 30 to reach 0.
  Steps(8);
  EXPECT_FALSE(Balloon->Visible());
}

TEST_F(BalloonTest, AClickWhileFadingInFadesOutFromThere) {
  Show(500, 300, 1, u"text", 10);
  Steps(3);
  EXPECT_EQ(Balloon->AlphaBlendValue(), 90);
  VclTest::Click(Balloon->TextLabel(), 2, 2);
  EXPECT_FALSE(Balloon->FadingIn());
  EXPECT_FALSE(Balloon->DisplayTimer()->Enabled());
  Steps(1);
  // Goes down from the 90 reached so far, without first rising to 240; two more steps, 30 and 0,
  // hide it.
  EXPECT_EQ(Balloon->AlphaBlendValue(), 60);
  Steps(2);
  EXPECT_FALSE(Balloon->Visible());
  // Showing again starts over.
  Show(500, 300, 1, u"again", 10);
  EXPECT_TRUE(Balloon->Visible());
  // Starts at 0 again, with nothing left over from the fade that ended.
  EXPECT_EQ(Balloon->AlphaBlendValue(), 0);
  EXPECT_TRUE(Balloon->FadingIn());
}

TEST_F(BalloonTest, TheKindPicksTheHiddenPicture) {
  const struct {
    Byte Kind;
    Integer Width;
    const char* Name;
  } cases[] = {{0, 16, "INFO"}, {1, 20, "ERROR"}, {2, 24, "WARNING"}, {3, 16, "INFO"}, {255, 16, "INFO"}};
  for (const auto& c : cases) {
    Show(500, 300, 1, u"text", 5, c.Kind);
    // Kinds beyond 2 fall back to INFO, up to the largest byte, 255.
    EXPECT_EQ(TBalloon::KindResource(c.Kind), c.Name);
    EXPECT_EQ(Balloon->Picture()->Picture()->Width(), c.Width) << c.Kind;
    EXPECT_FALSE(Balloon->Picture()->Visible());
  }
}

TEST_F(BalloonTest, OutlinedInTheShadowColourAndShownAgainWhenMinimised) {
  SetThemeColor(RGB(200, 210, 220));
  Show(500, 300, 1, u"text", 0);
  TBitmap shot;
  ASSERT_TRUE(VclTest::Grab(Balloon.get(), shot));
  // Corner 1 has its pointer at the bottom, so row 20 crosses the box: x 0 is the outline, x 5 the
  // background.
  EXPECT_EQ(shot.Canvas()->Pixel(0, 20), ColorToRGB(ThemeBtnShadow));
  EXPECT_EQ(shot.Canvas()->Pixel(5, 20), ColorToRGB(ThemeWindow));
  Balloon->Hide();
  // Sends the message a minimised window gets; the balloon answers it by showing itself, though it
  // was hidden just before.
  Balloon->Perform(WM_SIZE, SIZE_MINIMIZED, 0);
  EXPECT_TRUE(Balloon->Visible());
}

}  // namespace

namespace {

// Checks only that the pictures can be written; their content is for a person to look at.
TEST_F(BalloonTest, Screenshot) {
  for (Byte corner : {Byte(1), Byte(2)}) {
    Show(400, 300, corner, u"The folder holds 12 notes,\r\nthree of them flagged.", 0, 0, u"Projects & plans");
    // Lets the fade finish, so the picture is taken at full strength.
    Steps(8);
    const std::string name = "balloon-corner" + std::to_string(corner) + ".png";
    ASSERT_TRUE(VclTest::GrabPng(Balloon.get(), (ShotFolder() / name).string()));
  }
}

}  // namespace
