// The image view: where the image lies at each scale and scroll position,
// the scroll bars, the painting stages, the mouse routed to layers, the
// rubber band's dragging, and a random use of all of it against a model.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "Gr32Fixture.h"
#include "platform/gr32/ImgView32.h"
#include "platform/gr32/RubberbandLayer.h"
#include "tests/support/EnvNumber.h"

namespace {

// The placement worked out directly: of the four ways to show the bars, the
// one in which each bar is shown exactly when the scaled image does not fit
// beside the other, taking the fewest bars.
struct TDirect {
  bool H = false, V = false;
  Integer VW = 0, VH = 0, Left = 0, Top = 0, SW = 0, SH = 0, ScrollX = 0, ScrollY = 0;
};

TDirect DirectPlacement(Integer W, Integer H, Double S, Integer CW, Integer CH, Integer ScrollX, Integer ScrollY) {
  TDirect d;
  d.SW = W > 0 ? std::max<Integer>(1, static_cast<Integer>(std::floor(W * S + 0.5))) : 0;
  d.SH = H > 0 ? std::max<Integer>(1, static_cast<Integer>(std::floor(H * S + 0.5))) : 0;
  const bool combos[4][2] = {{false, false}, {true, false}, {false, true}, {true, true}};
  for (const auto& c : combos) {
    const Integer vw = CW - (c[1] ? 16 : 0), vh = CH - (c[0] ? 16 : 0);
    if ((d.SW > vw) == c[0] && (d.SH > vh) == c[1]) {
      d.H = c[0];
      d.V = c[1];
      d.VW = std::max(0, vw);
      d.VH = std::max(0, vh);
      break;
    }
  }
  d.ScrollX = d.H ? std::clamp(ScrollX, 0, d.SW - d.VW) : 0;
  d.ScrollY = d.V ? std::clamp(ScrollY, 0, d.SH - d.VH) : 0;
  d.Left = d.H ? -d.ScrollX : (d.VW - d.SW) / 2;
  d.Top = d.V ? -d.ScrollY : (d.VH - d.SH) / 2;
  return d;
}

TImgViewGeometry ViewGeometry(Integer W, Integer H, Double S, Integer CW, Integer CH, Integer X, Integer Y) {
  TImgViewGeometry g;
  g.BitmapWidth = W;
  g.BitmapHeight = H;
  g.Scale = S;
  g.ClientWidth = CW;
  g.ClientHeight = CH;
  g.ScrollX = X;
  g.ScrollY = Y;
  g.ClampScroll();
  return g;
}

}  // namespace

TEST(ImgViewGeometry, PlacementAndMappingAtEachScale) {
  struct TCase {
    Integer W, H;
    Double S;
    Integer CW, CH, X, Y;
    TRect Expected;  // the bitmap rectangle, worked out by hand
  } cases[] = {
      {1000, 500, 0.2, 500, 440, 0, 0, {150, 170, 350, 270}},
      {1000, 500, 0.46, 500, 440, 40, 40, {20, 105, 480, 335}},  // no bars: scrolling is ignored
      {1000, 500, 1, 500, 440, 100, 30, {-100, -30, 900, 470}},
      {100, 50, 4, 420, 320, 0, 0, {10, 60, 410, 260}},
      {100, 50, 20, 420, 320, 5000, 5000, {-1596, -696, 404, 304}},
      {100, 50, 20, 420, 320, -7, 3, {0, -3, 2000, 997}},
      // The vertical bar takes the width the image needed.
      {490, 450, 1, 500, 440, 3, 3, {-3, -3, 487, 447}},
      {490, 430, 1, 500, 440, 3, 3, {5, 5, 495, 435}},
      {333, 777, 0.46, 160, 120, 10, 1000, {-9, -253, 144, 104}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.W) + "x" + std::to_string(c.H) + " at " + std::to_string(c.S));
    const TImgViewGeometry g = ViewGeometry(c.W, c.H, c.S, c.CW, c.CH, c.X, c.Y);
    const TDirect d = DirectPlacement(c.W, c.H, c.S, c.CW, c.CH, c.X, c.Y);
    EXPECT_EQ(g.BitmapRect(), c.Expected);
    EXPECT_EQ(g.BitmapRect(), (TRect{d.Left, d.Top, d.Left + d.SW, d.Top + d.SH}));
    EXPECT_EQ(g.HorzBarShown(), d.H);
    EXPECT_EQ(g.VertBarShown(), d.V);
    EXPECT_EQ(g.ViewportRect(), (TRect{0, 0, d.VW, d.VH}));
    EXPECT_EQ(g.ScrollX, d.ScrollX);
    EXPECT_EQ(g.ScrollY, d.ScrollY);
    // Points both ways: the image's corners land on the rectangle's.
    const TFloatPoint corner = g.BitmapToControl({static_cast<Double>(c.W), static_cast<Double>(c.H)});
    EXPECT_DOUBLE_EQ(corner.X, c.Expected.Right);
    EXPECT_DOUBLE_EQ(corner.Y, c.Expected.Bottom);
    for (const TFloatPoint p : {TFloatPoint{0, 0}, TFloatPoint{17, 9}, TFloatPoint{250.5, 219.25}}) {
      const TFloatPoint b = g.ControlToBitmap(p);
      EXPECT_NEAR(b.X, (p.X - d.Left) * c.W / d.SW, 1e-9);
      EXPECT_NEAR(b.Y, (p.Y - d.Top) * c.H / d.SH, 1e-9);
      const TFloatPoint back = g.BitmapToControl(b);
      EXPECT_NEAR(back.X, p.X, 1e-9);
      EXPECT_NEAR(back.Y, p.Y, 1e-9);
    }
  }
}

namespace {

class ImgViewTest : public Gr32Test_ {
protected:
  TImgView32* Put(Integer W, Integer H) {
    Form->SetClientWidth(W + 20);
    Form->SetClientHeight(H + 20);
    auto* view = new TImgView32(Form.get());
    view->SetParent(Form.get());
    view->SetBounds(0, 0, W, H);
    return view;
  }
  static TColor Shown(TImgView32* View, Integer X, Integer Y) {
    TBitmap shot;
    EXPECT_TRUE(VclTest::Grab(View, shot));
    return shot.Canvas()->Pixel(X, Y);
  }
};

}  // namespace

TEST_F(ImgViewTest, BarsAppearOnlyWhenNeededAndFollowTheScroll) {
  TImgView32* view = Put(200, 150);
  view->Bitmap()->SetSize(100, 50);
  view->Bitmap()->Clear(clRed32);
  ShowForm();
  EXPECT_FALSE(view->HorzScrollBar()->Visible());
  EXPECT_FALSE(view->VertScrollBar()->Visible());
  view->SetScale(4);  // 400 × 200 in 200 × 150
  EXPECT_TRUE(view->HorzScrollBar()->Visible());
  EXPECT_TRUE(view->VertScrollBar()->Visible());
  EXPECT_EQ(view->HorzScrollBar()->BoundsRect(), (TRect{0, 134, 184, 150}));
  EXPECT_EQ(view->VertScrollBar()->BoundsRect(), (TRect{184, 0, 200, 134}));
  EXPECT_EQ(view->HorzScrollBar()->Range(), 400);
  EXPECT_EQ(view->HorzScrollBar()->Window(), 184);
  // The centre stays: (400 − 184) / 2 and (200 − 134) / 2.
  EXPECT_EQ(view->ScrollX(), 108);
  EXPECT_EQ(view->ScrollY(), 33);
  view->Scroll(-500, 10);
  EXPECT_EQ(view->ScrollX(), 0);
  EXPECT_EQ(view->ScrollY(), 43);
  EXPECT_EQ(view->HorzScrollBar()->Position(), 0);
  EXPECT_EQ(view->VertScrollBar()->Position(), 43);
  // The user's bar moves the view.
  VclTest::Click(view->HorzScrollBar(), 176, 8);  // the right arrow
  EXPECT_EQ(view->ScrollX(), static_cast<Integer>(view->HorzScrollBar()->Position()));
  EXPECT_GT(view->ScrollX(), 0);
  view->SetScale(1);
  EXPECT_FALSE(view->HorzScrollBar()->Visible());
  EXPECT_EQ(view->ScrollX(), 0);
  EXPECT_EQ(view->GetBitmapRect(), (TRect{50, 50, 150, 100}));
}

TEST_F(ImgViewTest, TheCustomStagePaintsTheBackgroundUnderTheImage) {
  TImgView32* view = Put(120, 80);
  view->SetColor(clYellow);
  view->Bitmap()->SetSize(20, 20);
  view->Bitmap()->Clear(Color32(0, 0, 255, 128));
  view->Bitmap()->SetDrawMode(dmBlend);
  ShowForm();
  EXPECT_EQ(Shown(view, 2, 2), clYellow);  // the view's colour around the image
  EXPECT_EQ(Shown(view, 60, 40), RGB(127, 127, 128));
  TSize seen;
  view->SetBackgroundStage(pstCustom);
  view->OnPaintStage = [&](TObject* Sender, TBitmap32* Buffer) {
    EXPECT_EQ(Sender, view);
    seen = {Buffer->Width(), Buffer->Height()};
    Buffer->Clear(clWhite32);
  };
  EXPECT_EQ(Shown(view, 2, 2), clWhite);
  EXPECT_EQ(Shown(view, 60, 40), RGB(127, 127, 255));  // blended over the stage's white
  EXPECT_EQ(seen.cx, 120);
  EXPECT_EQ(seen.cy, 80);
}

TEST_F(ImgViewTest, ALargePictureIsStretchedOncePerScale) {
  TImgView32* view = Put(200, 150);
  TBitmap32* b = view->Bitmap();
  // A photograph's size; the view never goes back to the file, and each
  // scale's copy is made once however the view scrolls.
  b->SetSize(6000, 4000);
  b->Clear(clWhite32);
  b->FillRectS({0, 0, 3000, 2000}, clBlack32);
  b->Changed();
  view->SetScale(0.02);  // 120 × 80, centred at (40, 35)
  ShowForm();
  EXPECT_EQ(Shown(view, 40 + 10, 35 + 10), clBlack);
  EXPECT_EQ(Shown(view, 40 + 100, 35 + 70), clWhite);
  const Integer made = view->StretchCount();
  EXPECT_GE(made, 1);
  view->Repaint();
  Shown(view, 0, 0);
  EXPECT_EQ(view->StretchCount(), made);
  // A scale that needs scrolling: one copy, then scrolls reuse it.
  view->SetScale(0.1);
  Shown(view, 0, 0);
  for (Integer i = 0; i < 5; ++i) {
    view->Scroll(37, -21);
    Shown(view, 0, 0);
  }
  EXPECT_EQ(view->ScrollX(), (600 - 184) / 2 + 5 * 37);
  EXPECT_EQ(view->StretchCount(), made + 1);
  // Back at the first scale the copy is made again (one is kept).
  view->SetScale(0.02);
  Shown(view, 0, 0);
  EXPECT_EQ(view->StretchCount(), made + 2);
  // New pixels, announced, are stretched again; a filter change too.
  b->FillRectS(b->BoundsRect(), clRed32);
  b->Changed();
  EXPECT_EQ(Shown(view, 100, 75), clRed);
  EXPECT_EQ(view->StretchCount(), made + 3);
  b->SetStretchFilter(sfLinear);
  view->Invalidate();
  EXPECT_EQ(Shown(view, 100, 75), clRed);
  EXPECT_EQ(view->StretchCount(), made + 4);
  // Enlarged beyond the copy's limit: only the part in view is drawn, and
  // nothing is kept.
  b->SetStretchFilter(sfNearest);
  view->SetScale(2);
  EXPECT_EQ(Shown(view, 100, 75), clRed);
  EXPECT_EQ(view->StretchCount(), made + 4);
}

TEST_F(ImgViewTest, MouseAndWheelReachTheOwnerAndTheBandTakesItsOwn) {
  TImgView32* view = Put(200, 150);
  view->Bitmap()->SetSize(100, 50);
  view->SetScale(2);  // 200 × 100 at (0, 25): no bars
  auto* band = view->AddLayer<TRubberbandLayer>();
  band->SetLocation({10, 10, 40, 30});
  band->SetMouseEvents(true);
  ShowForm();
  std::vector<std::string> seen;
  view->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, Integer X, Integer Y) {
    seen.push_back("down " + std::to_string(X) + "," + std::to_string(Y));
  };
  view->OnMouseMove = [&](TObject*, TShiftState, Integer X, Integer Y) {
    seen.push_back("move " + std::to_string(X) + "," + std::to_string(Y));
  };
  view->OnMouseUp = [&](TObject*, TMouseButton, TShiftState, Integer, Integer) { seen.push_back("up"); };
  view->OnMouseWheelUp = [&](TObject*, TShiftState, TPoint, bool& Handled) {
    seen.push_back("wheel up");
    Handled = true;
  };
  view->OnMouseWheelDown = [&](TObject*, TShiftState, TPoint, bool& Handled) {
    seen.push_back("wheel down");
    Handled = true;
  };
  Integer changes = 0;
  band->OnChange = [&](TObject* Sender) {
    EXPECT_EQ(Sender, band);
    ++changes;
  };
  // Outside the band: the owner's.
  VclTest::MouseDown(view, 150, 120);
  VclTest::MouseMove(view, 160, 121, {ssLeft});
  VclTest::MouseUp(view, 160, 121);
  VclTest::Wheel(view, 100, 100, 120);
  VclTest::Wheel(view, 100, 100, -120);
  EXPECT_EQ(seen, (std::vector<std::string>{"down 150,120", "move 160,121", "up", "wheel up", "wheel down"}));
  seen.clear();
  // Inside: the band moves by the drag over the scale (control 50,65 is
  // bitmap 25,20, inside 10..40 × 10..30).
  VclTest::MouseDown(view, 50, 65);
  VclTest::MouseMove(view, 60, 61, {ssLeft});
  VclTest::MouseUp(view, 70, 55);
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(band->Location(), (TFloatRect{20, 5, 50, 25}));
  EXPECT_EQ(changes, 2);
  // The bottom-right handle (bitmap 50,25 is control 100,75) resizes.
  VclTest::MouseDown(view, 101, 76);
  VclTest::MouseUp(view, 121, 96);
  EXPECT_EQ(band->Location(), (TFloatRect{20, 5, 60, 35}));
  // The left edge's middle handle, dragged past the right edge: the
  // rectangle turns round rather than going negative.
  VclTest::MouseDown(view, 40, 65);
  VclTest::MouseUp(view, 160, 65);
  EXPECT_EQ(band->Location(), (TFloatRect{60, 5, 80, 35}));
  // Without mouse events, or hidden, the band takes nothing.
  band->SetMouseEvents(false);
  VclTest::MouseDown(view, 140, 65);
  VclTest::MouseUp(view, 140, 65);
  band->SetMouseEvents(true);
  band->SetVisible(false);
  VclTest::MouseDown(view, 140, 65);
  VclTest::MouseUp(view, 140, 65);
  EXPECT_EQ(seen, (std::vector<std::string>{"down 140,65", "up", "down 140,65", "up"}));
  EXPECT_EQ(band->Location(), (TFloatRect{60, 5, 80, 35}));
  // Arrow keys reach the view (not the focus order), released as well.
  seen.clear();
  view->OnKeyUp = [&](TObject*, Word& Key, TShiftState) { seen.push_back("key up " + std::to_string(Key)); };
  view->SetFocus();
  VclTest::Key(view, VK_LEFT);
  VclTest::Key(view, VK_RETURN);
  EXPECT_EQ(seen, (std::vector<std::string>{"key up " + std::to_string(VK_LEFT), "key up " + std::to_string(VK_RETURN)}));
}

TEST_F(ImgViewTest, TheBandIsDrawnAsADashedFrameWithHandles) {
  TImgView32* view = Put(100, 100);
  view->SetColor(clGray);
  view->Bitmap()->SetSize(50, 50);
  view->Bitmap()->Clear(clWhite32);
  view->SetScale(2);  // fills the view
  auto* band = view->AddLayer<TRubberbandLayer>();
  band->SetLocation({10, 10, 40, 30});  // control 20..80 × 20..60
  ShowForm();
  TBitmap shot;
  ASSERT_TRUE(VclTest::Grab(view, shot));
  TCanvas* c = shot.Canvas();
  // Handles: white squares framed in black at the corners and edge middles.
  EXPECT_EQ(c->Pixel(20 - 3, 20 - 3), clBlack);
  EXPECT_EQ(c->Pixel(20 - 2, 20 - 2), clWhite);
  EXPECT_EQ(c->Pixel(50 - 3, 20), clBlack);
  EXPECT_EQ(c->Pixel(79 + 3, 59 + 3), clBlack);
  // The frame between handles is dashed: both black and white pixels.
  Integer black = 0;
  for (Integer x = 25; x < 45; ++x) black += c->Pixel(x, 20) == clBlack;
  EXPECT_GT(black, 5);
  EXPECT_LT(black, 15);
  // Inside, the image as it is.
  EXPECT_EQ(c->Pixel(35, 40), clWhite);
  band->SetVisible(false);
  ASSERT_TRUE(VclTest::Grab(view, shot));
  EXPECT_EQ(shot.Canvas()->Pixel(17, 17), clWhite);
}

// Random scales, scrolls, sizes, new bitmaps and band drags against a model
// of what each must do.
TEST_F(ImgViewTest, RandomUseMatchesTheModel) {
  const unsigned seed = EnvNumber("VX_GR32_VIEW_SEED", 14901);
  const unsigned steps = EnvNumber("VX_GR32_VIEW_STEPS", 400);
  std::mt19937 random(seed);
  auto pick = [&](Integer Lo, Integer Hi) { return std::uniform_int_distribution<Integer>(Lo, Hi)(random); };
  TImgView32* view = Put(300, 200);
  auto* band = view->AddLayer<TRubberbandLayer>();
  band->SetMouseEvents(true);
  ShowForm();

  struct TModel {
    Integer W = 0, H = 0, CW = 300, CH = 200, X = 0, Y = 0;
    Double S = 1;
    TFloatRect Band;
  } m;
  const Double scales[] = {0.05, 0.2, 0.33, 0.46, 0.5, 1, 1.1, 2, 3.7, 4, 10, 20};
  auto direct = [&] { return DirectPlacement(m.W, m.H, m.S, m.CW, m.CH, m.X, m.Y); };
  for (unsigned step = 0; step < steps; ++step) {
    SCOPED_TRACE("seed " + std::to_string(seed) + ", step " + std::to_string(step));
    switch (pick(0, 5)) {
      case 0: {  // a new bitmap size
        m.W = pick(0, 3) == 0 ? 0 : pick(1, 900);
        m.H = m.W == 0 ? 0 : pick(1, 700);  // a bitmap without width has no height either
        view->Bitmap()->SetSize(m.W, m.H);
        const TDirect d = direct();
        m.X = d.ScrollX;
        m.Y = d.ScrollY;
        break;
      }
      case 1: {  // a new scale, about the viewport's centre
        const Double s = scales[pick(0, 11)];
        if (s == m.S) break;
        TDirect d = direct();
        const Double cx = (d.VW / 2.0 - d.Left) * (m.W > 0 ? static_cast<Double>(m.W) / d.SW : 1 / m.S);
        const Double cy = (d.VH / 2.0 - d.Top) * (m.H > 0 ? static_cast<Double>(m.H) / d.SH : 1 / m.S);
        m.S = s;
        d = direct();
        const Double kx = m.W > 0 ? static_cast<Double>(d.SW) / m.W : s;
        const Double ky = m.H > 0 ? static_cast<Double>(d.SH) / m.H : s;
        m.X = static_cast<Integer>(std::floor(cx * kx - d.VW / 2.0 + 0.5));
        m.Y = static_cast<Integer>(std::floor(cy * ky - d.VH / 2.0 + 0.5));
        d = direct();
        m.X = d.ScrollX;
        m.Y = d.ScrollY;
        view->SetScale(s);
        // The centre falls on half pixels; rounding may go either way there.
        ASSERT_LE(std::abs(view->ScrollX() - m.X), 1);
        ASSERT_LE(std::abs(view->ScrollY() - m.Y), 1);
        m.X = view->ScrollX();
        m.Y = view->ScrollY();
        break;
      }
      case 2: {  // a scroll
        const Integer dx = pick(-400, 400), dy = pick(-400, 400);
        m.X += dx;
        m.Y += dy;
        const TDirect d = direct();
        m.X = d.ScrollX;
        m.Y = d.ScrollY;
        view->Scroll(dx, dy);
        break;
      }
      case 3: {  // a new view size
        m.CW = pick(40, 400);
        m.CH = pick(40, 300);
        view->SetBounds(0, 0, m.CW, m.CH);
        const TDirect d = direct();
        m.X = d.ScrollX;
        m.Y = d.ScrollY;
        break;
      }
      case 4: {  // the band placed by the program
        const Double l = pick(0, 400), t = pick(0, 300);
        m.Band = {l, t, l + pick(0, 200), t + pick(0, 200)};
        band->SetLocation(m.Band);
        break;
      }
      case 5: {  // the band moved or its corner dragged with the mouse
        const TDirect d = direct();
        if (m.W == 0) break;
        const Double kx = static_cast<Double>(d.SW) / m.W, ky = static_cast<Double>(d.SH) / m.H;
        const Double l = d.Left + m.Band.Left * kx, r = d.Left + m.Band.Right * kx;
        const Double t = d.Top + m.Band.Top * ky, b = d.Top + m.Band.Bottom * ky;
        const bool corner = pick(0, 1) == 1;
        TPoint press;
        if (corner) {
          press = {static_cast<Integer>(std::floor(r)), static_cast<Integer>(std::floor(b))};
        } else {
          if (r - l < 20 || b - t < 20) break;
          press = {static_cast<Integer>(std::floor((l + r) / 2)), static_cast<Integer>(std::floor((t + b) / 2))};
        }
        // Only presses inside the viewport, on no other handle.
        if (press.X < 0 || press.Y < 0 || press.X >= d.VW || press.Y >= d.VH) break;
        if (corner && (r - l < 10 || b - t < 10)) break;
        const Integer dx = pick(-60, 60), dy = pick(-60, 60);
        const TFloatRect was = m.Band;
        if (corner) {
          m.Band.Right += dx / kx;
          m.Band.Bottom += dy / ky;
        } else {
          m.Band = {was.Left + dx / kx, was.Top + dy / ky, was.Right + dx / kx, was.Bottom + dy / ky};
        }
        if (m.Band.Left > m.Band.Right) std::swap(m.Band.Left, m.Band.Right);
        if (m.Band.Top > m.Band.Bottom) std::swap(m.Band.Top, m.Band.Bottom);
        VclTest::MouseDown(view, press.X, press.Y);
        VclTest::MouseMove(view, press.X + dx / 2, press.Y + dy / 2, {ssLeft});
        VclTest::MouseUp(view, press.X + dx, press.Y + dy);
        break;
      }
    }
    const TDirect d = direct();
    ASSERT_EQ(view->ScrollX(), m.X);
    ASSERT_EQ(view->ScrollY(), m.Y);
    ASSERT_EQ(view->GetBitmapRect(), (TRect{d.Left, d.Top, d.Left + d.SW, d.Top + d.SH}));
    ASSERT_EQ(view->GetViewportRect(), (TRect{0, 0, d.VW, d.VH}));
    ASSERT_EQ(view->HorzScrollBar()->Visible(), d.H);
    ASSERT_EQ(view->VertScrollBar()->Visible(), d.V);
    if (d.H) ASSERT_EQ(view->HorzScrollBar()->Position(), m.X);
    if (d.V) ASSERT_EQ(view->VertScrollBar()->Position(), m.Y);
    const TFloatRect got = band->Location();
    ASSERT_NEAR(got.Left, m.Band.Left, 1e-6);
    ASSERT_NEAR(got.Top, m.Band.Top, 1e-6);
    ASSERT_NEAR(got.Right, m.Band.Right, 1e-6);
    ASSERT_NEAR(got.Bottom, m.Band.Bottom, 1e-6);
  }
}
