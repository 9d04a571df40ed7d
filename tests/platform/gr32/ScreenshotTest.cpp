#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <string>

#include <unistd.h>

#include "Gr32Fixture.h"
#include "platform/gr32/Filters.h"
#include "platform/gr32/ImgView32.h"
#include "platform/gr32/RubberbandLayer.h"
#include "platform/gr32/PaintBox32.h"
#include "platform/gr32/Polygons.h"
#include "platform/gr32/RangeBars.h"

namespace {

// A five-pointed star of radius R around (CX, CY), drawn in one stroke so
// that its centre is crossed twice.
TArrayOfFixedPoint SampleStar(Double CX, Double CY, Double R) {
  TArrayOfFixedPoint p;
  for (int i = 0; i < 5; ++i) {
    const Double a = -std::numbers::pi / 2 + i * 4 * std::numbers::pi / 5;
    p.push_back({Fixed(CX + R * std::cos(a)), Fixed(CY + R * std::sin(a))});
  }
  return p;
}

// What the pack draws, on one paint box with two range bars beside it;
// written as a PNG for a person to look at.
void PaintSample(TBitmap32& B) {
  B.Clear(clWhite32);
  // The star by both rules, antialiased: hollow centre, then full.
  PolygonXS(B, SampleStar(60, 62, 50), Color32(30, 90, 200), pfAlternate);
  PolygonXS(B, SampleStar(170, 62, 50), Color32(200, 60, 30), pfWinding);
  // Blended rectangles over each other.
  B.FillRectTS({240, 15, 300, 75}, Color32(255, 0, 0, 160));
  B.FillRectTS({265, 35, 325, 95}, Color32(0, 160, 0, 160));
  B.FillRectTS({250, 55, 310, 115}, Color32(0, 0, 255, 110));
  B.FrameRectS({240, 15, 300, 75}, clBlack32);
  // A fan of antialiased lines and a stippled one.
  for (int i = 0; i <= 8; ++i) {
    const Double a = i * std::numbers::pi / 16;
    B.LineFS(20, 210, 20 + 90 * std::cos(a), 210 - 90 * std::sin(a), Color32(40, 40, 40));
  }
  B.SetStipple({clBlack32, clBlack32, clBlack32, clTransparent32, clTransparent32});
  B.HorzLineTSP(130, 200, 330);
  // A grown open path: a band with round joins.
  TPolygon32 path;
  path.Closed = false;
  path.Antialiased = true;
  path.AddPoints({FixedPoint(Fixed(140), Fixed(180)), FixedPoint(Fixed(180), Fixed(130)),
                  FixedPoint(Fixed(220), Fixed(180)), FixedPoint(Fixed(260), Fixed(130))});
  path.Grow(Fixed(5), 0);
  path.DrawFill(B, Color32(120, 0, 160, 200));
  // A coloured square, rotated, grey and modulated copies of it.
  TBitmap32 tile;
  tile.SetSize(40, 40);
  tile.Clear(Color32(255, 180, 0));
  tile.FillRectS({0, 0, 20, 20}, Color32(0, 120, 255));
  tile.FillRectS({20, 20, 40, 40}, Color32(220, 0, 80));
  tile.SetDrawMode(dmBlend);
  TBitmap32 turned;
  Rotate(turned, tile, 30);
  turned.SetDrawMode(dmBlend);
  TBitmap32 grey;
  ColorToGrayscale(grey, tile, true);
  TBitmap32 tinted;
  tinted.Assign(&tile);
  Modulate(tinted, Color32(128, 255, 128));
  tile.DrawTo(B, 20, 230);
  turned.DrawTo(B, 75, 230);
  grey.DrawTo(B, 130, 230);
  tinted.DrawTo(B, 185, 230);
  // Antialiased text, blended.
  B.Font()->SetName(u"DejaVu Sans");
  B.Font()->SetSize(10);
  B.RenderText(240, 240, u"Blended text", Color32(0, 0, 0, 220));
  B.RenderText(240, 258, u"alpha 50%", Color32(0, 0, 160, 128));
}

using Gr32Screenshot = Gr32Test_;

TEST_F(Gr32Screenshot, PaintBoxWithShapesAndRangeBars) {
  Form->SetClientWidth(356);
  Form->SetClientHeight(296);
  auto* box = new TPaintBox32(Form.get());
  box->SetParent(Form.get());
  box->SetBounds(0, 0, 340, 280);
  box->OnPaintBuffer = [&](TObject*) { PaintSample(*box->Buffer()); };
  auto* vert = new TRangeBar(Form.get());
  vert->SetParent(Form.get());
  vert->SetKind(sbVertical);
  vert->SetBounds(340, 0, 16, 280);
  vert->SetRange(1000);
  vert->SetWindow(280);
  vert->SetPosition(300);
  auto* horz = new TRangeBar(Form.get());
  horz->SetParent(Form.get());
  horz->SetBounds(0, 280, 340, 16);
  horz->SetRange(680);
  horz->SetPosition(0);
  ShowForm();

  TBitmap shot;
  ASSERT_TRUE(VclTest::Grab(box, shot));
  // The alternate star leaves its centre open, the winding one fills it.
  EXPECT_EQ(shot.Canvas()->Pixel(60, 66), clWhite);
  EXPECT_EQ(shot.Canvas()->Pixel(170, 66), RGB(200, 60, 30));
  // Outside every shape the buffer's white shows.
  EXPECT_EQ(shot.Canvas()->Pixel(335, 5), clWhite);

  const char* dir = std::getenv("VX_SCREENSHOTS");
  const std::filesystem::path out =
      std::filesystem::path(dir != nullptr ? dir : (std::filesystem::temp_directory_path() / "gr32-screenshots").string());
  std::filesystem::create_directories(out);
  const std::filesystem::path file = out / "paint_box_and_range_bars.png";
  ASSERT_TRUE(VclTest::GrabPng(Form.get(), file.string()));
  EXPECT_GT(std::filesystem::file_size(file), 0u);
}

}  // namespace

namespace {

// A 1000 × 500 picture with real alpha: a colour ramp, opaque inside a disc,
// half-transparent around it and clear in the corners; written as a PNG.
void WriteHalfTransparentPng(const std::string& Path) {
  TBitmap32 b;
  b.SetSize(1000, 500);
  for (Integer y = 0; y < 500; ++y)
    for (Integer x = 0; x < 1000; ++x) {
      const Double dx = (x - 500) / 500.0, dy = (y - 250) / 250.0;
      const Double r = std::sqrt(dx * dx + dy * dy);
      const Byte alpha = r < 0.6 ? 255 : r < 1 ? 128 : 0;
      b.SetPixel(x, y, Color32(static_cast<Byte>(x * 255 / 999), static_cast<Byte>(y * 255 / 499), 160, alpha));
    }
  b.FillRectS({480, 0, 520, 500}, Color32(0, 0, 0, 200));
  TMemoryStream s;
  b.SavePngToStream(s);
  s.SaveToFile(Path);
}

// Checker squares of 8 pixels in white and light grey, as a preview pane
// paints its background stage.
void PaintChecker(TBitmap32& Buffer) {
  Buffer.Clear(clWhite32);
  for (Integer y = 0; y < Buffer.Height(); y += 8)
    for (Integer x = 0; x < Buffer.Width(); x += 8)
      if (((x / 8) + (y / 8)) % 2 == 1) Buffer.FillRectS({x, y, x + 8, y + 8}, 0xFFEAEAEA);
}

std::filesystem::path ScreenshotFile(const char* Name) {
  const char* dir = std::getenv("VX_SCREENSHOTS");
  const std::filesystem::path out =
      std::filesystem::path(dir != nullptr ? dir : (std::filesystem::temp_directory_path() / "gr32-screenshots").string());
  std::filesystem::create_directories(out);
  return out / Name;
}

}  // namespace

TEST_F(Gr32Screenshot, ImageViewAtTwoScalesAndWithARubberBand) {
  const std::filesystem::path png = std::filesystem::temp_directory_path() / ("imgview-" + std::to_string(::getpid()) + ".png");
  WriteHalfTransparentPng(png.string());
  Form->SetClientWidth(500);
  Form->SetClientHeight(440);
  auto* view = new TImgView32(Form.get());
  view->SetParent(Form.get());
  view->SetBounds(0, 0, 500, 440);
  view->Bitmap()->LoadFromFile(png.string());
  std::filesystem::remove(png);
  view->Bitmap()->SetDrawMode(dmBlend);
  view->Bitmap()->SetStretchFilter(sfLanczos);
  view->SetBackgroundStage(pstCustom);
  view->OnPaintStage = [](TObject*, TBitmap32* Buffer) { PaintChecker(*Buffer); };
  view->SetScrollBarStyle(rbsDefault);
  for (TRangeBar* bar : {view->HorzScrollBar(), view->VertScrollBar()}) {
    bar->SetBorderColor(clBtnShadow);
    bar->SetButtonColor(clBtnFace);
    bar->SetColor(clBtnFace);
    bar->SetHandleColor(clBtnFace);
    bar->SetShadowColor(clBtnFace);
    bar->SetHighLightColor(clBtnHighlight);
  }
  view->SetScale(0.46);
  ShowForm();
  TBitmap shot;
  ASSERT_TRUE(VclTest::Grab(view, shot));
  // 460 × 230 centred: the checker shows in the clear corners and round it.
  EXPECT_EQ(view->GetBitmapRect(), (TRect{20, 105, 480, 335}));
  EXPECT_EQ(shot.Canvas()->Pixel(3, 3), clWhite);
  EXPECT_EQ(shot.Canvas()->Pixel(11, 3), RGB(0xEA, 0xEA, 0xEA));
  EXPECT_EQ(shot.Canvas()->Pixel(22, 107), RGB(0xEA, 0xEA, 0xEA));  // through a clear corner of the image
  EXPECT_FALSE(view->HorzScrollBar()->Visible());
  ASSERT_TRUE(VclTest::GrabPng(view, ScreenshotFile("imgview-46.png").string()));

  view->SetScale(4);
  view->Scroll(-300, 100);
  ASSERT_TRUE(VclTest::Grab(view, shot));
  EXPECT_TRUE(view->HorzScrollBar()->Visible());
  EXPECT_TRUE(view->VertScrollBar()->Visible());
  ASSERT_TRUE(VclTest::GrabPng(view, ScreenshotFile("imgview-400.png").string()));

  view->SetScale(0.46);
  auto* band = view->AddLayer<TRubberbandLayer>();
  band->SetLocation({300, 100, 700, 400});
  ASSERT_TRUE(VclTest::GrabPng(view, ScreenshotFile("imgview-band.png").string()));
}
