// The MiniBar's pictures as pixels: the four bands, the frame, the button
// shapes, the icon's opacity, the band each state shows, the tint and the
// balloon's text.
#include "shell/MiniBarDrawing.h"

#include <gtest/gtest.h>

#include "ShellTestSupport.h"
#include "controls/PlixControls.h"
#include "controls/PlixPngImageList.h"
#include "platform/gr32/Bitmap32.h"
#include "platform/rtl/Streams.h"
#include "platform/vcl/Graphics.h"
#include "shell/MiniBarLayout.h"

namespace {

TColor32 Opaque(TColor C) { return SetAlpha(Color32(ColorToRGB(C)), 0xFF); }

class MiniBarDrawing : public ShellTest {
protected:
  void SetUp() override {
    ShellTest::SetUp();
    Icons = std::make_unique<TPlixPngImageList>(nullptr);
    LoadPngIconResources(Icons.get(), "MiniBar_", 28);
  }
  // One object of the given look at (Left, 4), 40 x 20, on a 200 x 30 bar.
  TMiniBarLayout Bar(const char16_t* Name, Integer Mode, TColor ButtonColor, TColor BarColor = clNone) {
    TMiniBarLayout l;
    l.BarWidth = 200;
    l.BarHeight = 30;
    l.BarColor = BarColor;
    auto obj = std::make_unique<TvFormObj>();
    obj->Name = Name;
    const TMiniBarName e = MiniBarNameEntry(Name);
    obj->ImageIndex = e.ImageIndex;
    obj->NeedsRight = e.Right > 0;
    obj->Left = 50;
    obj->Top = 4;
    obj->Width = 40;
    obj->Height = 20;
    obj->DisplayMode = Mode;
    obj->ButtonColor = ButtonColor;
    obj->Caption = u"Go";
    l.Buttons.push_back(std::move(obj));
    return l;
  }
  std::unique_ptr<TPlixPngImageList> Icons;
};

TEST_F(MiniBarDrawing, FourBandsAFrameOnlyForTheExactStyleAndButtonShadesPerBand) {
  const TColor base = RGB(120, 140, 160);
  TMiniBarLayout l = Bar(u"sbNone", 0, RGB(100, 100, 100), base);
  TBitmap32 b;
  DrawBar(b, l, Icons.get());
  ASSERT_EQ(b.Width(), 200);
  ASSERT_EQ(b.Height(), 120);
  // "Raised3D" draws no frame: the corner is the bar's colour.
  EXPECT_EQ(b.Pixel(0, 0), Opaque(base));
  l.BarBorderStyle = u"xxRaised3D";
  DrawBar(b, l, Icons.get());
  for (Integer band = 0; band < 4; ++band) {
    SCOPED_TRACE(band);
    const Integer y = band * 30;
    EXPECT_EQ(b.Pixel(10, y), Opaque(Shade(base, 48)));
    EXPECT_EQ(b.Pixel(10, y + 29), Opaque(Shade(base, -64)));
    EXPECT_EQ(b.Pixel(10, y + 1), Opaque(Shade(base, 32)));
    EXPECT_EQ(b.Pixel(10, y + 28), Opaque(Shade(base, -48)));
    // Everything opaque.
    EXPECT_EQ(AlphaComponent(b.Pixel(100, y + 15)), 255);
  }
  // The button's gradient: lighter at the top in bands 1 and 2, darker in
  // band 3, plain in band 4.
  const Integer x = 70;
  auto red = [&](Integer y) { return RedComponent(b.Pixel(x, y)); };
  EXPECT_EQ(red(4 + 1), 100 + 32);
  EXPECT_EQ(red(4 + 18), 100 - 32);
  EXPECT_EQ(red(30 + 4 + 1), 100 + 32);
  EXPECT_EQ(red(60 + 4 + 1), 100 - 32);
  EXPECT_EQ(red(60 + 4 + 18), 100 + 32);
  EXPECT_EQ(red(90 + 4 + 5), 100);
  EXPECT_EQ(red(90 + 4 + 15), 100);
  // Shade holds each channel to 0..255.
  EXPECT_EQ(Shade(RGB(250, 10, 128), 10), RGB(255, 20, 138));
  EXPECT_EQ(Shade(RGB(250, 10, 128), -20), RGB(230, 0, 108));

  // An automatic button on an automatic bar: a shape on band 2 only.
  TMiniBarLayout automatic = Bar(u"sbNone", 0, clNone);
  DrawBar(b, automatic, Icons.get());
  EXPECT_EQ(b.Pixel(70, 4 + 10), Opaque(ThemeBtnFace));
  EXPECT_EQ(b.Pixel(50, 30 + 4 + 10), Opaque(ThemeBtnShadow));
  EXPECT_EQ(b.Pixel(50, 4 + 10), Opaque(ThemeBtnFace));
}

// The shipped layout's four bands, for a person to look at.
TEST_F(MiniBarDrawing, TheShippedLayoutsBandsArePictured) {
  TMiniBarLayout l;
  AnsiString file = AnsiString(VX_SHELL_RESOURCES) + "/MINIBARLAYOUT/Default.mbd";
  LoadBarLayoutFile(file, file, l);
  ASSERT_GT(l.Buttons.size(), 15u);
  // The rights buttons fade on band 4.
  for (auto& obj : l.Buttons) obj->Enabled = true;
  TBitmap32 b;
  DrawBar(b, l, Icons.get());
  EXPECT_EQ(b.Width(), 750);
  EXPECT_EQ(b.Height(), 120);
  TMemoryStream png;
  b.SavePngToStream(png);
  png.SaveToFile(ShotFile("MiniBar_bands.png"));
}

TEST_F(MiniBarDrawing, TheIconFadesOnTheDisabledBandOfARightsButton) {
  // Icon only, on no button shape, so that the icon's pixels are its own.
  for (const char16_t* name : {u"sbCalendar", u"sbHome"}) {
    SCOPED_TRACE(UTF8Encode(name));
    TMiniBarLayout l = Bar(name, 1, clNone);
    l.Buttons[0]->ButtonLook = false;
    TBitmap32 b;
    DrawBar(b, l, Icons.get());
    // Centred: (40 - 16) / 2 = 12 from the left, (20 - 16) / 2 = 2 from the top.
    const Integer ix = 50 + 12 + 8, iy = 4 + 2 + 8;
    const TColor32 normal = b.Pixel(ix, iy), disabled = b.Pixel(ix, 90 + iy);
    EXPECT_NE(normal, Opaque(ThemeBtnFace));
    if (l.Buttons[0]->NeedsRight) {
      // 48 of 255 of the icon over the face.
      const TColor32 expected = BlendOver(SetAlpha(normal, 48), Opaque(ThemeBtnFace));
      EXPECT_NEAR(RedComponent(disabled), RedComponent(expected), 2);
      EXPECT_NEAR(GreenComponent(disabled), GreenComponent(expected), 2);
    } else {
      EXPECT_EQ(disabled, normal);
    }
  }
}

TEST_F(MiniBarDrawing, EachStateShowsItsBandAndTheTintKeepsTheAlpha) {
  TMiniBarLayout l = Bar(u"sbHome", 0, RGB(90, 120, 200));
  TBitmap32 bar;
  DrawBar(bar, l, Icons.get());
  struct TCase {
    bool Enabled, Hot, Pressed;
    Integer Band;
  };
  const TCase cases[] = {{true, false, false, 1}, {true, true, false, 2}, {true, true, true, 3},
                         {false, true, true, 4},  {false, false, false, 4}, {true, false, true, 1}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Band);
    TvFormObj& obj = *l.Buttons[0];
    obj.Enabled = c.Enabled;
    obj.Hot = c.Hot;
    obj.Pressed = c.Pressed;
    TBitmap32 picture;
    picture.SetSize(200, 30);
    bar.DrawTo(picture, 0, 0);
    ComposeButtonStates(picture, bar, l);
    for (Integer y : {5, 12, 22}) EXPECT_EQ(picture.Pixel(60, y), bar.Pixel(60, (c.Band - 1) * 30 + y));
    // Outside the object: band 1 always.
    EXPECT_EQ(picture.Pixel(10, 12), bar.Pixel(10, 12));
  }
  // The tint: channel x tint / 256, alpha kept.
  TBitmap32 p;
  p.SetSize(2, 1);
  p.SetPixel(0, 0, Color32(200, 100, 50, 32));
  p.SetPixel(1, 0, Color32(255, 255, 255, 255));
  TintPicture(p, RGB(128, 64, 255));
  EXPECT_EQ(p.Pixel(0, 0), Color32(100, 25, 49, 32));
  EXPECT_EQ(p.Pixel(1, 0), Color32(127, 63, 254, 255));
  TintPicture(p, 0);
  EXPECT_EQ(p.Pixel(0, 0), Color32(100, 25, 49, 32));
  // A picture below 6 pixels gets no states.
  TBitmap32 strip;
  strip.SetSize(200, 3);
  strip.Clear(0);
  l.Buttons[0]->Enabled = false;
  ComposeButtonStates(strip, bar, l);
  EXPECT_EQ(strip.Pixel(60, 1), 0u);
}

TEST(MiniBarBalloon, TheHintSplitsAtTheBarAndTheBodyWrapsAtFifty) {
  WideString title, body;
  SplitBalloonHint(u"Calendar|Go to the calendar.", title, body);
  EXPECT_EQ(title, u"Calendar");
  EXPECT_EQ(body, u"Go to the calendar.");
  SplitBalloonHint(u"No title here", title, body);
  EXPECT_EQ(title, u"");
  EXPECT_EQ(body, u"No title here");
  const WideString text = u"This hint text is long enough that it has to wrap onto a second line somewhere.";
  const WideString wrapped = WrapBalloonText(text, 50);
  const auto br = wrapped.find(u"\r\n");
  ASSERT_NE(br, WideString::npos);
  EXPECT_LE(br, 50u);
  EXPECT_EQ(wrapped.substr(0, br), u"This hint text is long enough that it has to wrap ");
  EXPECT_EQ(StringReplace(wrapped, u"\r\n", u"", rfReplaceAll), text);
  EXPECT_EQ(WrapBalloonText(u"short", 50), u"short");
  EXPECT_EQ(WrapBalloonText(u"well-known.things", 6), u"well-\r\nknown.\r\nthings");
}

}  // namespace
