/*
 * Checks how the themed list boxes, list view, draw grid, bevel and panel paint, by reading single
 * pixels and comparing them with the theme palette. Pixels come by two routes: PaintFrame drawing
 * straight onto a TTestPicture, whose fill colour shows where nothing was painted, or a grab of
 * the live control once the form is showing. The fixture sets its own theme colour for the length
 * of a test, and controls made through Add belong to its form. The last test fills one panel with
 * several wrappers and saves a PNG.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "controls/PlixControls.h"
#include "controls/PlixWrappers.h"
#include "platform/vcl/Messages.h"
#include "tests/platform/vcl/VclFixture.h"

namespace {

// Opens the protected parts the pixel checks paint through.
struct TOpenDrawGrid : TplixDrawGrid {
  using TplixDrawGrid::TplixDrawGrid;
  using TplixDrawGrid::Loaded;
};

// An off-screen picture prefilled with a marker colour. A pixel that still reads RGB(1, 2, 3)
// after a paint call was left alone by it.
struct TTestPicture {
  TBitmap Bitmap;
  TTestPicture(Integer W, Integer H, TColor Fill = RGB(1, 2, 3)) {
    // Pixels are compared for exact equality, so each channel needs its full 8 bits; a 16-bit
    // format would round the marker colour.
    Bitmap.SetPixelFormat(pf24bit);
    Bitmap.SetSize(W, H);
    Bitmap.Canvas()->Brush()->SetColor(Fill);
    Bitmap.Canvas()->FillRect(TRect{0, 0, W, H});
  }
  TCanvas* Canvas() { return Bitmap.Canvas(); }
  TColor At(Integer X, Integer Y) { return Bitmap.Canvas()->Pixel(X, Y); }
};

// Pixels read back as plain RGB, while constants such as clBtnHighlight only name a system colour,
// so expected values are resolved here before the comparison.
TColor RGBOf(TColor C) { return ColorToRGB(C); }

class PlixWrappersTest : public VclTest_ {
protected:
  void SetUp() override {
    VclTest_::SetUp();
    // A dark base, so that every palette entry differs from the others.
    SetThemeColor(RGB(70, 80, 100));
  }
  // The theme colour is shared beyond this fixture. Without the reset, later tests in the same
  // process would start from the dark palette.
  void TearDown() override {
    VclTest_::TearDown();
    SetThemeColor(clBtnFace);
  }
  // The form is owner as well as parent, so it frees the control and tests must not delete the
  // pointer they get.
  template <class T>
  T* Add(Integer L, Integer Tp, Integer W, Integer H) {
    auto* c = new T(Form.get());
    c->SetParent(Form.get());
    c->SetBounds(L, Tp, W, H);
    return c;
  }
  // Coordinates count from the control's outer corner, frame included: (99, 79) is the last pixel
  // of a 100 x 80 list. Each call takes a new capture, so it sees the state at that moment.
  static TColor Grabbed(TControl* C, Integer X, Integer Y) {
    TBitmap b;
    EXPECT_TRUE(VclTest::Grab(C, b));
    return b.Canvas()->Pixel(X, Y);
  }
};

TEST_F(PlixWrappersTest, ListFramesAreTwoRingsInThePaletteColours) {
  auto* list = Add<TplixListBox>(10, 10, 100, 80);
  auto* checks = Add<TplixCheckListBox>(120, 10, 100, 80);
  EXPECT_EQ(list->Color(), ThemeWindow);
  EXPECT_EQ(checks->Color(), ThemeWindow);
  for (TControl* c : {static_cast<TControl*>(list), static_cast<TControl*>(checks)}) {
    // In a 40 x 30 picture the outer ring passes through (0, 0) and (39, 29), the inner one
    // through (1, 1) and (38, 28). The marker at (20, 15) must survive, as the frame may not fill
    // its inside.
    TTestPicture p(40, 30);
    if (auto* l = dynamic_cast<TplixListBox*>(c)) l->PaintFrame(p.Canvas(), TRect{0, 0, 40, 30});
    if (auto* l = dynamic_cast<TplixCheckListBox*>(c)) l->PaintFrame(p.Canvas(), TRect{0, 0, 40, 30});
    EXPECT_EQ(p.At(0, 0), RGBOf(ThemeBtnShadow));
    EXPECT_EQ(p.At(39, 29), RGBOf(ThemeBtnHighlight));
    EXPECT_EQ(p.At(1, 1), RGBOf(Theme3DDkShadow));
    EXPECT_EQ(p.At(38, 28), RGBOf(ThemeBtnFace));
    EXPECT_EQ(p.At(20, 15), RGB(1, 2, 3));
  }

  // Through the window: the frame shows, and not without a border.
  auto* none = Add<TplixListBox>(240, 10, 100, 80);
  none->SetBorderStyle(bsNone);
  ShowForm();
  EXPECT_EQ(Grabbed(list, 0, 0), RGBOf(ThemeBtnShadow));
  EXPECT_EQ(Grabbed(list, 99, 79), RGBOf(ThemeBtnHighlight));
  EXPECT_EQ(Grabbed(list, 1, 1), RGBOf(Theme3DDkShadow));
  EXPECT_NE(Grabbed(none, 0, 0), RGBOf(ThemeBtnShadow));
  EXPECT_EQ(Grabbed(none, 0, 0), RGBOf(ThemeWindow));
}

TEST_F(PlixWrappersTest, TheListViewCornerSquareAndBand) {
  auto* view = Add<TplixListView>(10, 10, 100, 80);
  // A strong red stands apart from the palette, so pixels painted in Color can't be taken for
  // frame or corner square.
  view->SetColor(RGB(200, 10, 10));
  TTestPicture p(60, 50);
  view->PaintFrame(p.Canvas(), TRect{0, 0, 60, 50});
  EXPECT_EQ(p.At(0, 0), RGBOf(ThemeBtnShadow));
  EXPECT_EQ(p.At(1, 1), RGBOf(Theme3DDkShadow));
  EXPECT_EQ(p.At(59, 49), RGBOf(ThemeBtnHighlight));
  EXPECT_EQ(p.At(55, 45), RGBOf(ThemeBtnFace));  // the corner square
  // The two checks bracket the square's top left corner: 60 - 11 = 49 and 50 - 11 = 39 are inside,
  // one pixel further up and left is not.
  EXPECT_EQ(p.At(49, 39), RGBOf(ThemeBtnFace));
  EXPECT_EQ(p.At(48, 38), RGB(200, 10, 10));      // the band in Color
  EXPECT_EQ(p.At(5, 5), RGB(200, 10, 10));

  // It erases its own background in Color, 2 beyond the window.
  TTestPicture e(110, 90);
  // The canvas pointer travels in the message's first parameter. A result of 1 reports the
  // background as erased.
  EXPECT_EQ(view->Perform(WM_ERASEBKGND, reinterpret_cast<NativeUInt>(e.Canvas()), 0), 1);
  EXPECT_EQ(e.At(0, 0), RGB(200, 10, 10));
  // The view is 100 x 80, so 2 extra pixels reach x = 101 and y = 81; (103, 83) lies past that and
  // keeps the marker.
  EXPECT_EQ(e.At(101, 81), RGB(200, 10, 10));
  EXPECT_EQ(e.At(103, 83), RGB(1, 2, 3));
}

TEST_F(PlixWrappersTest, TheDrawGridSquareShowsOnlyWithBothBarsAndItsColourFollowsLoading) {
  // Sixty rows and thirty columns overflow both ways, which calls for both bars. The second grid
  // has only two columns, so just its rows overflow.
  auto* both = Add<TOpenDrawGrid>(10, 10, 150, 100);
  both->SetRowCount(60);
  both->SetColCount(30);
  auto* one = Add<TOpenDrawGrid>(170, 10, 150, 100);
  one->SetRowCount(60);
  one->SetColCount(2);
  EXPECT_EQ(both->Color(), ThemeBtnFace);
  ShowForm();
  TTestPicture a(80, 60), b(80, 60);
  both->PaintFrame(a.Canvas(), TRect{0, 0, 80, 60});
  one->PaintFrame(b.Canvas(), TRect{0, 0, 80, 60});
  EXPECT_EQ(a.At(0, 0), RGBOf(ThemeBtnShadow));
  EXPECT_EQ(a.At(1, 1), RGBOf(Theme3DDkShadow));
  EXPECT_EQ(a.At(77, 57), RGBOf(ThemeBtnFace));  // inside the square
  // The square is 20 x 20 and touches the two-pixel frame: x runs from 58 to 77 and y from 38 to
  // 57.
  EXPECT_EQ(a.At(58, 38), RGBOf(ThemeBtnFace));
  EXPECT_EQ(a.At(57, 37), RGB(1, 2, 3));
  EXPECT_EQ(b.At(70, 50), RGB(1, 2, 3));
  EXPECT_EQ(b.At(1, 1), RGBOf(Theme3DDkShadow));

  // Streaming calls Loaded after reading a form's properties, which doesn't happen to a control
  // built in code, so the call is made by hand.
  both->Loaded();
  EXPECT_EQ(both->Color(), ThemeWindow);
}

TEST_F(PlixWrappersTest, BevelShapesAndStyles) {
  const TColor sh = RGBOf(ThemeBtnShadow), hi = RGBOf(ThemeBtnHighlight);
  // A value of 0 stands for a pixel the bevel doesn't paint. The form behind is set to black, so
  // exactly 0 shows through there.
  struct Pixel {
    Integer X, Y;
    TColor Lowered;  // raised swaps shadow and highlight
  };
  // Line shapes are two neighbouring lines, shadow first when lowered: bsBottomLine on a 20-pixel
  // bevel has shadow in row 18 and highlight in row 19.
  struct Case {
    TBevelShape Shape;
    std::vector<Pixel> Pixels;
  } cases[] = {
      {bsBox, {{0, 0, sh}, {0, 19, sh}, {19, 0, hi}, {19, 19, hi}, {10, 10, 0}}},
      {bsFrame, {{0, 0, sh}, {1, 1, hi}, {18, 18, sh}, {19, 19, sh}, {10, 10, 0}}},
      {bsTopLine, {{5, 0, sh}, {5, 1, hi}, {5, 5, 0}}},
      {bsBottomLine, {{5, 18, sh}, {5, 19, hi}, {5, 5, 0}}},
      {bsLeftLine, {{0, 5, sh}, {1, 5, hi}, {5, 5, 0}}},
      {bsRightLine, {{18, 5, sh}, {19, 5, hi}, {5, 5, 0}}},
      {bsSpacer, {{0, 0, 0}, {19, 19, 0}}},
  };
  auto* bevel = Add<TplixBevel>(10, 10, 20, 20);
  Form->SetColor(RGB(0, 0, 0));
  ShowForm();
  for (const Case& c : cases)
    for (TBevelStyle style : {bsLowered, bsRaised}) {
      bevel->SetShape(c.Shape);
      bevel->SetStyle(style);
      TBitmap b;
      ASSERT_TRUE(VclTest::Grab(bevel, b));
      for (const Pixel& px : c.Pixels) {
        TColor want = px.Lowered;
        // For bsTopLine raised, (5, 0) turns from shadow to highlight and (5, 1) the other way,
        // while (5, 5) stays 0.
        if (style == bsRaised && want != 0) want = want == sh ? hi : sh;
        EXPECT_EQ(b.Canvas()->Pixel(px.X, px.Y), want) << c.Shape << " " << style << " " << px.X << "," << px.Y;
      }
    }
  // Built with no owner or parent, so these values come from the constructor alone.
  TplixBevel fresh(nullptr);
  EXPECT_EQ(fresh.Width(), 50);
  EXPECT_EQ(fresh.Shape(), bsBox);
  EXPECT_EQ(fresh.Style(), bsLowered);
}

TEST_F(PlixWrappersTest, PanelBevelsGradientAndCaption) {
  const TColor base = RGB(100, 120, 140);
  // A lowered bevel takes its shades from the panel's own Color, dark at the top left and light at
  // the bottom right. A bvSpace bevel uses ThemeBtnShadow at both corners. Panels a and b swap the
  // two, which shows that the outer bevel is ring 0 and the inner one ring 1.
  const TColor dark = ShiftColor(base, -48), light = ShiftColor(base, 64);
  auto* a = Add<TplixPanel>(10, 10, 80, 60);
  // ParentColor starts out true, as the fresh panel below confirms, so it is switched off before
  // the panel gets a colour of its own.
  a->SetParentColor(false);
  a->SetColor(base);
  a->SetBevelOuter(bvLowered);
  a->SetBevelInner(bvSpace);
  auto* b = Add<TplixPanel>(100, 10, 80, 60);
  b->SetParentColor(false);
  b->SetColor(base);
  b->SetBevelOuter(bvSpace);
  b->SetBevelInner(bvLowered);
  auto* g = Add<TplixPanel>(190, 10, 80, 100);
  g->SetParentColor(false);
  g->SetColor(RGB(250, 0, 0));
  g->SetColor2(RGB(0, 0, 250));
  g->SetBackgroundPaintStyle(1);
  g->SetBevelOuter(bvNone);
  TplixPanel fresh(nullptr);
  EXPECT_TRUE(fresh.ParentColor());
  EXPECT_FALSE(fresh.FullRepaint());
  EXPECT_EQ(fresh.Width(), 100);
  EXPECT_EQ(fresh.Height(), 90);
  EXPECT_EQ(fresh.Color2(), clBtnFace);
  EXPECT_EQ(fresh.Layout(), tlCenter);
  ShowForm();

  EXPECT_EQ(Grabbed(a, 0, 0), dark);
  EXPECT_EQ(Grabbed(a, 79, 59), light);
  EXPECT_EQ(Grabbed(a, 1, 1), RGBOf(ThemeBtnShadow));
  EXPECT_EQ(Grabbed(a, 78, 58), RGBOf(ThemeBtnShadow));
  EXPECT_EQ(Grabbed(a, 40, 30), base);
  EXPECT_EQ(Grabbed(b, 0, 0), RGBOf(ThemeBtnShadow));
  EXPECT_EQ(Grabbed(b, 1, 1), dark);
  EXPECT_EQ(Grabbed(b, 78, 58), light);

  // Limits are used instead of equality because the end rows may be a step off the pure colours;
  // 250 levels over 100 rows make about 2.5 per row.
  const TColor top = Grabbed(g, 40, 0), bottom = Grabbed(g, 40, 99);
  EXPECT_GT(GetRValue(top), 240);
  EXPECT_LT(GetBValue(top), 15);
  EXPECT_GT(GetBValue(bottom), 235);
  EXPECT_LT(GetRValue(bottom), 15);

  // The caption, embossed when disabled.
  auto* cap = Add<TplixPanel>(10, 120, 200, 40);
  cap->SetParentColor(false);
  cap->SetColor(RGB(200, 200, 200));
  cap->SetBevelOuter(bvNone);
  cap->SetCaption(u"MMMM");
  cap->Font()->SetColor(RGB(0, 0, 200));
  cap->Font()->SetSize(20);
  // This panel joins a form that is already showing, so pending messages are run before the first
  // capture.
  VclTest::RunPostedMessages();
  // Only exact matches count, so glyph edges blended with the background are left out and the
  // thresholds ask merely for some solid strokes.
  auto count = [&](TColor C) {
    TBitmap shot;
    EXPECT_TRUE(VclTest::Grab(cap, shot));
    Integer n = 0;
    for (Integer y = 0; y < shot.Height(); ++y)
      for (Integer x = 0; x < shot.Width(); ++x)
        if (shot.Canvas()->Pixel(x, y) == C) ++n;
    return n;
  };
  EXPECT_GT(count(RGB(0, 0, 200)), 10);
  EXPECT_EQ(count(RGBOf(clBtnHighlight)), 0);
  cap->SetEnabled(false);
  VclTest::RunPostedMessages();
  EXPECT_EQ(count(RGB(0, 0, 200)), 0);
  EXPECT_GT(count(RGBOf(clGrayText)), 10);
  EXPECT_GT(count(RGBOf(clBtnHighlight)), 10);
}

TEST_F(PlixWrappersTest, Screenshot) {
  auto* panel = Add<TplixPanel>(0, 0, 400, 300);
  panel->SetAlign(alClient);
  panel->SetParentColor(false);
  panel->SetColor(ThemeBtnFace);
  panel->SetColor2(ShiftColor(ThemeBtnFace, -30));
  panel->SetBackgroundPaintStyle(1);
  panel->SetCaption(u"Themed wrappers");
  panel->SetLayout(tlBottom);
  auto* list = new TplixListBox(Form.get());
  list->SetParent(panel);
  list->SetBounds(10, 10, 120, 110);
  list->Font()->SetColor(ThemeWindowText);
  // Forty items can't fit in 110 pixels, which gives the list a reason to show the vertical bar
  // checked below.
  for (Integer i = 0; i < 40; ++i) list->Items()->Add(u"List item");
  auto* memo = new TplixMemo(Form.get());
  memo->SetParent(panel);
  memo->SetBounds(140, 10, 120, 110);
  memo->SetScrollBars(ssVertical);
  memo->Font()->SetColor(ThemeWindowText);
  WideString text;
  for (Integer i = 0; i < 30; ++i) text += u"Memo line\r\n";
  memo->SetText(text);
  auto* grid = new TplixDrawGrid(Form.get());
  grid->SetParent(panel);
  grid->SetBounds(270, 10, 120, 110);
  grid->SetRowCount(40);
  grid->SetColCount(12);
  auto* view = new TplixListView(Form.get());
  view->SetParent(panel);
  view->SetBounds(10, 130, 180, 110);
  view->SetViewStyle(vsReport);
  view->Columns()->Add()->SetCaption(u"Name");
  for (Integer i = 0; i < 30; ++i) view->Items()->Add()->SetCaption(u"Row");
  auto* bevel = new TplixBevel(Form.get());
  bevel->SetParent(panel);
  bevel->SetBounds(210, 140, 60, 60);
  auto* inner = new TplixPanel(Form.get());
  inner->SetParent(panel);
  inner->SetBounds(290, 140, 100, 60);
  inner->SetBevelInner(bvLowered);
  inner->SetCaption(u"Panel");
  ShowForm();
  // The contents were added after the bounds were set, so a size message is sent by hand to have
  // each control respond to its size once filled.
  for (TWinControl* c : {static_cast<TWinControl*>(list), static_cast<TWinControl*>(memo),
                         static_cast<TWinControl*>(grid), static_cast<TWinControl*>(view)})
    c->Perform(WM_SIZE, 0, 0);
  VclTest::RunPostedMessages();
  EXPECT_TRUE(list->SubScrollBar()->VertBar()->Visible());

  // VX_SCREENSHOTS chooses the output folder; when it is unset, the picture goes to a folder under
  // the system's temporary directory.
  const char* dir = std::getenv("VX_SCREENSHOTS");
  const std::filesystem::path out = std::filesystem::path(
      dir != nullptr ? dir : (std::filesystem::temp_directory_path() / "controls-screenshots").string());
  // Missing parent folders are made too, and an existing folder is no error, so the test can be
  // repeated.
  std::filesystem::create_directories(out);
  ASSERT_TRUE(VclTest::GrabPng(Form.get(), AnsiString((out / "themed_wrappers.png").string())));
}

}  // namespace
