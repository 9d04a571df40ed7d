#include <gtest/gtest.h>

#include <memory>

#include "controls/PlixPngImageList.h"
#include "controls/Scroller.h"
#include "platform/gr32/Bitmap32.h"
#include "platform/vcl/ImgList.h"
#include "tests/controls/ThemeFixture.h"

namespace {

class ScrollerTest : public ThemeTest {
protected:
  void SetUp() override {
    ThemeTest::SetUp();
    Form = std::make_unique<TForm>(nullptr, 0);
    Form->SetBounds(100, 100, 200, 100);
    Scroller = new TScroller(Form.get());
    Scroller->SetParent(Form.get());
    Scroller->SetLeft(20);
    Scroller->SetTop(20);
    Scroller->SetColor(clWhite);
    Scroller->SetArrowColor(clBlack);
    Scroller->OnClick = [this](TObject*) { ++Clicks; };
    Form->Show();
    VclTest::RunPostedMessages();
  }
  void TearDown() override {
    Form.reset();
    ThemeTest::TearDown();
  }
  void Press(Integer X, Integer Y) {
    VclTest::MouseDown(Scroller, X, Y);
    VclTest::RunPostedMessages();
  }
  void Release(Integer X, Integer Y) {
    VclTest::MouseUp(Scroller, X, Y);
    VclTest::RunPostedMessages();
  }
  // The scroller as it shows now.
  TCanvas* Shot() {
    VclTest::RunPostedMessages();
    Picture = std::make_unique<TBitmap>();
    EXPECT_TRUE(VclTest::Grab(Scroller, *Picture));
    return Picture->Canvas();
  }
  std::unique_ptr<TBitmap> Picture;
  std::unique_ptr<TForm> Form;
  TScroller* Scroller = nullptr;
  Integer Clicks = 0;
};

TEST_F(ScrollerTest, SizeIsFixedByTheLayout) {
  EXPECT_EQ(Scroller->Width(), 15);
  EXPECT_EQ(Scroller->Height(), 16);
  Scroller->SetBounds(5, 6, 60, 70);
  EXPECT_EQ(Scroller->BoundsRect(), Rect(5, 6, 20, 22));
  Scroller->SetScrollPosition(spVertical);
  EXPECT_EQ(Scroller->Width(), 16);
  EXPECT_EQ(Scroller->Height(), 31);
  Scroller->SetHeight(100);
  EXPECT_EQ(Scroller->Height(), 31);
  EXPECT_EQ(Scroller->BackRect(), Rect(0, 0, 16, 16));
  EXPECT_EQ(Scroller->ForwardRect(), Rect(0, 16, 16, 31));
  // Back to side by side: as high as one made that way.
  Scroller->SetScrollPosition(spHorizontal);
  EXPECT_EQ(Scroller->Width(), 15);
  EXPECT_EQ(Scroller->Height(), 16);
  EXPECT_EQ(Scroller->BackRect(), Rect(0, 0, 8, 16));
  EXPECT_EQ(Scroller->ForwardRect(), Rect(8, 0, 15, 16));
}

TEST_F(ScrollerTest, RangeWritesAreCheckedAndPositionIsLimited) {
  EXPECT_EQ(Scroller->Min(), 0);
  EXPECT_EQ(Scroller->Max(), 0);
  EXPECT_EQ(Scroller->Change(), 1);
  EXPECT_EQ(Scroller->ArrowColor(), clBlack);
  Scroller->SetMax(3);
  EXPECT_EQ(Scroller->Max(), 3);
  Scroller->SetMin(5);  // not below Max
  EXPECT_EQ(Scroller->Min(), 0);
  Scroller->SetMin(3);  // not below Max either
  EXPECT_EQ(Scroller->Min(), 0);
  Scroller->SetMax(-1);  // below Min
  EXPECT_EQ(Scroller->Max(), 3);
  Scroller->SetPosition(10);
  EXPECT_EQ(Scroller->Position(), 3);
  EXPECT_EQ(Clicks, 1);
  Scroller->SetPosition(3);
  EXPECT_EQ(Clicks, 1);
  // Changing the range does not move the position.
  Scroller->SetMin(2);
  Scroller->SetMax(2);
  EXPECT_EQ(Scroller->Position(), 3);
  Scroller->SetPosition(-4);
  EXPECT_EQ(Scroller->Position(), 2);
}

TEST_F(ScrollerTest, ButtonsStepOnReleaseInsideOnly) {
  Scroller->SetMax(3);
  // Back is disabled at the minimum: pressing it does nothing.
  Press(3, 8);
  Release(3, 8);
  EXPECT_EQ(Scroller->Position(), 0);
  EXPECT_EQ(Clicks, 0);
  // Forward: a press and a release step once.
  Press(11, 8);
  EXPECT_EQ(Scroller->Position(), 0);
  Release(11, 8);
  EXPECT_EQ(Scroller->Position(), 1);
  EXPECT_EQ(Clicks, 1);
  // Pressed, dragged off the button and released outside: nothing.
  Press(11, 8);
  VclTest::MouseMove(Scroller, 40, 30);
  Release(40, 30);
  EXPECT_EQ(Scroller->Position(), 1);
  EXPECT_EQ(Clicks, 1);
  // Off and back on again counts.
  Press(11, 8);
  VclTest::MouseMove(Scroller, 3, 8);  // the back half is not the held button
  VclTest::MouseMove(Scroller, 12, 4);
  Release(12, 4);
  EXPECT_EQ(Scroller->Position(), 2);
  // Back now acts, by Change.
  Scroller->SetChange(2);
  Press(2, 2);
  Release(2, 2);
  EXPECT_EQ(Scroller->Position(), 0);
  EXPECT_EQ(Clicks, 3);
  // Stacked: the upper half steps back.
  Scroller->SetScrollPosition(spVertical);
  Scroller->SetChange(1);
  Press(8, 20);
  Release(8, 20);
  EXPECT_EQ(Scroller->Position(), 1);
  Press(8, 5);
  Release(8, 5);
  EXPECT_EQ(Scroller->Position(), 0);
}

// The line arrows: disabled ones are outlines, the others filled, pressed
// ones framed; each arrow sits in the middle of its button.
TEST_F(ScrollerTest, LineArrowsShowTheButtonStates) {
  Scroller->SetMax(3);
  TCanvas* c = Shot();
  // The back arrow's 5 x 9 box sits at (1, 3) in the 8 x 16 half: its flat
  // side at x = 5, its tip at (1, 7); the filled middle (4, 7) stays white.
  EXPECT_EQ(c->Pixel(5, 3), clBlack);
  EXPECT_EQ(c->Pixel(5, 11), clBlack);
  EXPECT_EQ(c->Pixel(1, 7), clBlack);
  EXPECT_EQ(c->Pixel(4, 7), clWhite);
  // The forward arrow (box at (9, 3) in the 7 x 16 half) is filled.
  EXPECT_EQ(c->Pixel(9, 3), clBlack);
  EXPECT_EQ(c->Pixel(13, 7), clBlack);
  EXPECT_EQ(c->Pixel(10, 7), clBlack);
  EXPECT_EQ(c->Pixel(12, 0), clWhite);
  // Pressed forward: a sunken frame, black on the left and top.
  Press(11, 8);
  c = Shot();
  EXPECT_EQ(c->Pixel(8, 0), clBlack);
  EXPECT_EQ(c->Pixel(8, 10), clBlack);
  EXPECT_EQ(c->Pixel(14, 10), clWhite);
  EXPECT_EQ(c->Pixel(11, 15), clWhite);
  Release(11, 8);
  // Both enabled now: the back arrow filled too.
  c = Shot();
  EXPECT_EQ(c->Pixel(4, 7), clBlack);
  EXPECT_EQ(c->Pixel(8, 0), clWhite);
}

// A PNG list's pictures: back at (0, 0), forward at (8, 0); disabled ones at
// opacity 48; a pressed stacked picture moves one pixel right (the back one
// also down). Another kind of list puts the forward picture at (16, 0).
TEST_F(ScrollerTest, PngArrowsAreFadedWhenDisabled) {
  auto* list = new TPlixPngImageList(Form.get());
  for (TColor32 color : {clRed32, clBlue32}) {
    TBitmap32 b;
    b.SetSize(4, 4);
    b.Clear(color);
    TMemoryStream png;
    b.SavePngToStream(png);
    png.SetPosition(0);
    list->AddPngStream(png);
  }
  Scroller->SetArrowImages(list);
  Scroller->SetPrevImageIndex(0);
  Scroller->SetNextImageIndex(1);
  Scroller->SetMax(3);
  TCanvas* c = Shot();
  // Red at 48 of 255 over white.
  const TColor faded = c->Pixel(1, 1);
  EXPECT_EQ(GetRValue(faded), 255);
  EXPECT_NEAR(GetGValue(faded), 255 - 48, 2);
  EXPECT_EQ(c->Pixel(9, 1), clBlue);
  EXPECT_EQ(c->Pixel(11, 3), clBlue);
  EXPECT_EQ(c->Pixel(12, 1), clWhite);
  EXPECT_EQ(c->Pixel(9, 5), clWhite);

  Scroller->SetScrollPosition(spVertical);
  Scroller->SetPosition(1);
  Press(8, 20);
  c = Shot();
  EXPECT_EQ(c->Pixel(0, 17), clWhite);
  EXPECT_EQ(c->Pixel(1, 16), clBlue);
  Release(8, 20);
  Press(8, 4);
  c = Shot();
  EXPECT_EQ(c->Pixel(0, 1), clWhite);
  EXPECT_EQ(c->Pixel(1, 0), clWhite);
  EXPECT_EQ(c->Pixel(1, 1), clRed);
  Release(8, 4);

  // A freed list is forgotten: line arrows again.
  delete list;
  EXPECT_EQ(Scroller->ArrowImages(), nullptr);
  auto* plain = new TImageList(Form.get());
  plain->SetSize(4, 4);
  TPngImage blue;
  blue.SetSize(4, 4);
  for (Integer y = 0; y < 4; ++y)
    for (Integer x = 0; x < 4; ++x) blue.SetPixelARGB(x, y, 0xFF0000FF);
  plain->AddImage(blue);
  plain->AddImage(blue);
  Scroller->SetScrollPosition(spHorizontal);
  Scroller->SetArrowImages(plain);
  Scroller->SetPosition(0);
  c = Shot();
  EXPECT_EQ(c->Pixel(9, 1), clWhite);
  // The forward picture lies at (16, 0), past the 15-pixel-wide control.
  EXPECT_EQ(c->Pixel(14, 1), clWhite);
}

}  // namespace
