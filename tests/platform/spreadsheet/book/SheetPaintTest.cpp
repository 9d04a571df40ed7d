// What the painter draws, probed on the control's grabbed picture: grid
// lines on and off, header captions and selected headers, merged cells
// drawn once, fonts, font and fill colours from the palette, the general
// alignment, texts clipped at filled neighbours and running over empty
// ones, formulas shown, and a custom painter's header cells.
#include <gtest/gtest.h>

#include <set>

#include "SheetFixture.h"

namespace {

// Checks the painter by its pixels: a test fills the workbook, calls Shoot to grab the control
// into Shot, then probes colours or counts dark pixels in rectangles taken from the view info.
// Shot is a still picture, so Shoot must run before the first probe and again after a change that
// should be seen. Many tests click H20 first, which moves the selection frame away from the cells
// they probe. Alignment and clipping are judged by which part of a cell holds ink, not by
// comparing whole pictures.
class SheetPaint : public SheetTest_ {
protected:
  void Shoot() {
    Shot = std::make_unique<TBitmap>();
    ASSERT_TRUE(VclTest::Grab(Sheet, *Shot));
  }
  // The mask drops the top byte, so the result compares equal to a plain RGB colour.
  TColor Pixel(Integer x, Integer y) { return Shot->Canvas()->Pixel(x, y) & 0xFFFFFF; }
  // Ink is a channel average below 150: mid grey at 128 each sums to 384 and counts, light grey at
  // 192 sums to 576 and does not. Strong colours count too, since pure red sums to only 255.
  static bool IsInk(TColor c) { return GetRValue(c) + GetGValue(c) + GetBValue(c) < 3 * 150; }
  // The pixels of R that are text (dark).
  Integer Ink(const TRect& r) {
    Integer n = 0;
    for (Integer y = r.Top; y < r.Bottom; ++y)
      for (Integer x = r.Left; x < r.Right; ++x)
        if (IsInk(Pixel(x, y))) ++n;
    return n;
  }
  Integer Count(const TRect& r, const std::function<bool(TColor)>& test) {
    Integer n = 0;
    for (Integer y = r.Top; y < r.Bottom; ++y)
      for (Integer x = r.Left; x < r.Right; ++x)
        if (test(Pixel(x, y))) ++n;
    return n;
  }
  // A cell's inside, without its grid lines and the selection frame.
  TRect Inside(const std::string& a1) {
    // The name must be valid and the cell in view, because neither result is checked here.
    TcxSSCellRef ref;
    cxSSParseCellRef(W(a1), ref);
    TRect r;
    Sheet->ViewInfo().CellRect(ref.Row, ref.Col, r);
    return {r.Left + 2, r.Top + 2, r.Right - 3, r.Bottom - 3};
  }
  TRect Half(const TRect& r, bool left) {
    // Twelve pixels around the middle belong to neither half, so a glyph close to it cannot count
    // for the wrong side. An inside from x 2 to 77 has its middle at 39 and gives 2 to 33 and 45
    // to 77.
    const Integer mid = (r.Left + r.Right) / 2;
    return left ? TRect{r.Left, r.Top, mid - 6, r.Bottom} : TRect{mid + 6, r.Top, r.Right, r.Bottom};
  }
  void Style(const std::string& range, const std::function<void(TcxSSCellStyle&)>& change) {
    Sheet->Book().ChangeStyle(0, R(range), change);
  }
  // The outer quarter of a cell on one side.
  TRect Quarter(const TRect& r, bool left) {
    const Integer q = r.Width() / 4;
    return left ? TRect{r.Left, r.Top, r.Left + q, r.Bottom} : TRect{r.Right - q, r.Top, r.Right, r.Bottom};
  }
  std::unique_ptr<TBitmap> Shot;
};

TEST_F(SheetPaint, GridLinesShowOnlyWithShowGrid) {
  ClickCell("H20");
  TRect b;
  Sheet->ViewInfo().CellRect(4, 1, b);  // B5
  // A cell's grid lines are its last pixel column and last pixel row. Each is probed halfway
  // along, clear of the crossing lines.
  const TPoint vertical{b.Right - 1, (b.Top + b.Bottom) / 2}, horizontal{(b.Left + b.Right) / 2, b.Bottom - 1};
  Shoot();
  EXPECT_EQ(Pixel(vertical.X, vertical.Y), ColorToRGB(Sheet->GridColor()));
  EXPECT_EQ(Pixel(horizontal.X, horizontal.Y), ColorToRGB(Sheet->GridColor()));
  Sheet->SetShowGrid(false);
  Shoot();
  EXPECT_EQ(Pixel(vertical.X, vertical.Y), ColorToRGB(Sheet->BackgroundColor()));
  EXPECT_EQ(Pixel(horizontal.X, horizontal.Y), ColorToRGB(Sheet->BackgroundColor()));
}

TEST_F(SheetPaint, HeadersShowLettersAndNumbersAndMarkTheSelectedOnes) {
  // The drag selects C3:D4, so exactly the headers with index 3 and 4 are marked in both
  // directions.
  VclTest::Drag(Sheet, At("C3"), Sheet, At("D4"));
  Shoot();
  const TcxSSViewInfo& vi = Sheet->ViewInfo();
  const TColor header = ColorToRGB(Sheet->HeaderColor()), selected = ColorToRGB(Sheet->SelectedHeaderColor());
  // Column headers A..F and row headers 1..6: a caption in the middle, the
  // header colour beside it; C, D and 3, 4 in the selected colour.
  std::set<Integer> inks;
  for (Integer i = 1; i <= 6; ++i) {
    // Header indexes are one higher than cell indexes, because 0 is the header strip itself: (i,
    // 0) is a column header, (0, i) a row header and (0, 0) the corner.
    for (const TRect& r : {vi.HeaderCellRect(i, 0), vi.HeaderCellRect(0, i)}) {
      const bool isSelected = i == 3 || i == 4;
      EXPECT_EQ(Pixel(r.Left + 3, r.Bottom - 4), isSelected ? selected : header) << "header " << i;
      const Integer ink = Ink({r.Left + 2, r.Top + 2, r.Right - 2, r.Bottom - 2});
      EXPECT_GT(ink, 5) << "header " << i << " has its caption";
      inks.insert(ink);
    }
  }
  // Two different captions may happen to have the same number of dark pixels, so the twelve
  // headers need only give four different counts.
  EXPECT_GT(inks.size(), 3u) << "the captions differ";
  // The corner carries no text.
  const TRect corner = vi.HeaderCellRect(0, 0);
  EXPECT_EQ(Ink({corner.Left + 2, corner.Top + 2, corner.Right - 2, corner.Bottom - 2}), 0);
  // 26 is Z and 27 is AA, so 28 gives AB.
  EXPECT_EQ(U(vi.HeaderCaption(28, 0)), "AB");
  EXPECT_EQ(U(vi.HeaderCaption(0, 12)), "12");
}

TEST_F(SheetPaint, MergedCellsAreDrawnOnceOverTheGridInsideThem) {
  Sheet->Book().SetCellText(0, 1, 1, u"Wide");
  Sheet->Book().MergeCells(0, R("B2:D3"));
  Style("B2", [](TcxSSCellStyle& s) { s.HorzAlign = TcxSSHorzAlign::Center; });
  ClickCell("H20");
  Shoot();
  TRect b2, m;
  Sheet->ViewInfo().CellRect(1, 1, b2);
  Sheet->ViewInfo().RangeRect(R("B2:D3"), m);
  // No grid line inside the merged range: not between B and C, not between rows 2 and 3.
  EXPECT_EQ(Pixel(b2.Right - 1, m.Top + 3), ColorToRGB(Sheet->BackgroundColor()));
  // The default column is 80 pixels wide, so this is where the line between C and D would run,
  // probed in row 3.
  EXPECT_EQ(Pixel(b2.Right - 1 + 80, m.Bottom - 3), ColorToRGB(Sheet->BackgroundColor()));
  EXPECT_EQ(Pixel(m.Left + 3, b2.Bottom - 1), ColorToRGB(Sheet->BackgroundColor()));
  // Its border is a grid line.
  EXPECT_EQ(Pixel(m.Right - 1, m.Top + 3), ColorToRGB(Sheet->GridColor()));
  // The text is centred on the whole range: in C's column, none in B's or D's.
  const Integer c = Ink({b2.Right + 2, m.Top, b2.Right + 78, m.Bottom - 1});
  EXPECT_GT(c, 10);
  EXPECT_EQ(Ink({m.Left + 1, m.Top, b2.Right - 8, m.Bottom - 1}), 0);
  // A click on any of its cells selects the whole merged range.
  ClickCell("C3");
  EXPECT_EQ(Selected(), "B2:D3");
}

TEST_F(SheetPaint, FontsAndPaletteColoursAndFills) {
  // The row comes from the digit in the name: "A3" gives 3, less one for the zero-based row 2. All
  // four cells get the same text, so their ink can be compared.
  for (const char* a1 : {"A1", "A2", "A3", "A4"}) Sheet->Book().SetCellText(0, std::stoi(a1 + 1) - 1, 0, u"Mmmm");
  Style("A2", [](TcxSSCellStyle& s) { s.Bold = true; });
  Style("A3", [](TcxSSCellStyle& s) { s.FontColor = 2; });
  Style("A4", [](TcxSSCellStyle& s) {
    s.FillColor = 5;
    s.FontSize = 14;
  });
  Sheet->Book().SetPaletteColor(2, 0xE00000);  // red, as the workbook's palette says
  ClickCell("H20");
  Shoot();
  const Integer normal = Ink(Inside("A1")), bold = Ink(Inside("A2"));
  // A quarter more ink is asked for, so small differences in smoothing do not pass as bold: 80
  // dark pixels would need more than 100.
  EXPECT_GT(bold, normal * 5 / 4) << "bold draws heavier";
  // The limits leave out the pale edge pixels of smoothed glyphs and the dark ones of black text.
  const auto red = [](TColor c) { return GetRValue(c) > 150 && GetGValue(c) < 90 && GetBValue(c) < 90; };
  EXPECT_GT(Count(Inside("A3"), red), 10);
  EXPECT_EQ(Count(Inside("A1"), red), 0);
  // The palette keeps red in its high byte, a TColor in its low byte, so an entry must be
  // converted before it is compared with a pixel.
  const TColor fill = cxSSPaletteToColor(Sheet->Book().PaletteColor(5));
  const TRect a4 = Inside("A4");
  EXPECT_EQ(Pixel(a4.Right - 1, a4.Top), fill);
  EXPECT_EQ(Pixel(a4.Left, a4.Bottom - 1), fill);
  EXPECT_GT(Ink(a4), bold) << "the larger font";
}

TEST_F(SheetPaint, TheGeneralAlignmentPutsNumbersRightBooleansCentreAndTextsLeft) {
  struct Case {
    const char* Text;
    TcxSSHorzAlign Own;
    bool LeftInk, RightInk;
  };
  // The texts are short enough to stay within an outer quarter when aligned to a side. A centred
  // one leaves both quarters empty, which is why the test also asks for ink somewhere in the cell.
  const Case cases[] = {
      {"12", TcxSSHorzAlign::General, false, true},
      {"TRUE", TcxSSHorzAlign::General, false, false},
      {"ab", TcxSSHorzAlign::General, true, false},
      {"12", TcxSSHorzAlign::Left, true, false},
      {"ab", TcxSSHorzAlign::Right, false, true},
      {"ab", TcxSSHorzAlign::Center, false, false},
  };
  Integer row = 0;
  for (const Case& c : cases) {
    Sheet->Book().SetCellText(0, row, 1, W(c.Text));
    // Each case has its own row in column B, so one picture can serve all of them in the second
    // loop.
    Sheet->Book().ChangeStyle(0, TcxSSRange::Cell(row, 1), [&](TcxSSCellStyle& s) { s.HorzAlign = c.Own; });
    EXPECT_EQ(cxSSEffectiveAlignment(Sheet->Book(), 0, row, 1, false),
              c.Own != TcxSSHorzAlign::General ? c.Own
              : std::string(c.Text) == "12"    ? TcxSSHorzAlign::Right
              : std::string(c.Text) == "TRUE"  ? TcxSSHorzAlign::Center
                                               : TcxSSHorzAlign::Left);
    ++row;
  }
  ClickCell("H20");
  Shoot();
  row = 0;
  for (const Case& c : cases) {
    const TRect in = Inside("B" + std::to_string(row + 1));
    // An inside 75 pixels wide gives quarters of 18 pixels.
    const TRect left = Quarter(in, true), right = Quarter(in, false);
    EXPECT_EQ(Ink(left) > 0, c.LeftInk) << c.Text << " row " << row;
    EXPECT_EQ(Ink(right) > 0, c.RightInk) << c.Text << " row " << row;
    EXPECT_GT(Ink(in), 0) << c.Text;
    ++row;
  }
}

TEST_F(SheetPaint, TextsRunOverEmptyNeighboursAndAreClippedAtFilledOnes) {
  Sheet->Book().SetCellText(0, 0, 0, u"A rather long text that does not fit");
  Sheet->Book().SetCellText(0, 1, 0, u"A rather long text that does not fit");
  Sheet->Book().SetCellText(0, 1, 1, u"1");
  Sheet->Book().SetCellText(0, 2, 0, u"123456789012345678901234567890");  // numbers stay in their cell
  ClickCell("H20");
  Shoot();
  EXPECT_GT(Ink(Half(Inside("B1"), true)), 10) << "runs over the empty B1";
  // B2's own number stands at the right, so ink in the left half could only come from the text in
  // A2.
  EXPECT_EQ(Ink(Half(Inside("B2"), true)), 0) << "clipped at the filled B2";
  EXPECT_GT(Ink(Half(Inside("B2"), false)), 0) << "B2's own number";
  // B3 is as empty as B1, yet the long number in A3 must not reach into it.
  EXPECT_EQ(Ink(Inside("B3")), 0);
}

TEST_F(SheetPaint, ShowFormulasShowsTheFormulaTextLeftAligned) {
  Sheet->Book().SetCellText(0, 0, 0, u"=1+1");
  ClickCell("H20");
  Shoot();
  EXPECT_EQ(U(cxSSCellDisplayText(Sheet->Book(), 0, 0, 0, false)), "2");
  // The result 2 is a number and stands at the right. Ink in this half after the switch therefore
  // shows both the longer formula text and its left alignment.
  EXPECT_EQ(Ink(Half(Inside("A1"), true)), 0);
  EXPECT_GT(Ink(Half(Inside("A1"), false)), 0);
  Sheet->SetShowFormulas(true);
  Shoot();
  EXPECT_EQ(U(cxSSCellDisplayText(Sheet->Book(), 0, 0, 0, true)), "=1+1");
  EXPECT_GT(Ink(Half(Inside("A1"), true)), 0);
}

TEST_F(SheetPaint, NumberFormatsGiveTheShownText) {
  struct Case {
    const char* Text;
    TcxSSNumberFormat Format;
    Integer Decimals;
    const char* Shown;
  };
  // General ignores the decimals, Percent multiplies by 100 so that 0.125 reads 12.5%, and Fixed
  // with none drops the point. Fixed leaves booleans and error values as they are.
  const Case cases[] = {
      {"1.5", TcxSSNumberFormat::General, 2, "1.5"}, {"1.5", TcxSSNumberFormat::Fixed, 3, "1.500"},
      {"0.125", TcxSSNumberFormat::Percent, 1, "12.5%"}, {"-2", TcxSSNumberFormat::Fixed, 0, "-2"},
      {"TRUE", TcxSSNumberFormat::Fixed, 2, "TRUE"},    {"=1/0", TcxSSNumberFormat::Fixed, 2, "#DIV/0!"},
  };
  // Every case reuses A1, so each pass sets both the format and the decimals and nothing carries
  // over from the pass before.
  for (const Case& c : cases) {
    Sheet->Book().SetCellText(0, 0, 0, W(c.Text));
    Sheet->Book().ChangeStyle(0, TcxSSRange::Cell(0, 0), [&](TcxSSCellStyle& s) {
      s.NumberFormat = c.Format;
      s.Decimals = c.Decimals;
    });
    EXPECT_EQ(U(cxSSCellDisplayText(Sheet->Book(), 0, 0, 0, false)), c.Shown) << c.Text;
  }
}

// A painter that draws every header cell in one colour and records them.
class TFlatPainter : public TcxSheetPainter {
public:
  using TcxSheetPainter::TcxSheetPainter;
  // The test hands the control a painter class and holds no painter object, so the record is
  // static. It outlives a paint and has to be cleared before the one to be checked.
  static inline std::set<std::pair<Integer, Integer>> Drawn;
  void DrawHeaderCell(Integer h, Integer v) override {
    Drawn.insert({h, v});
    const TRect r = ViewInfo().HeaderCellRect(h, v);
    Canvas()->Brush()->SetColor(clLime);
    Canvas()->FillRect(r);
    // Taking the cell out of the clip region keeps later drawing in the same paint off it.
    Canvas()->ExcludeClipRect(r);
  }
};

TEST_F(SheetPaint, ACustomPainterDrawsEveryHeaderCellAndWhatItExcludesStays) {
  Sheet->OnCustomPaint = [](TObject*, TcxSheetPainterClass& painter) { painter = cxSSPainterClass<TFlatPainter>(); };
  Sheet->SetPainterType(ptCustom);
  // Paints before this point may have recorded cells already, and the size check below needs those
  // of the grabbed picture only.
  TFlatPainter::Drawn.clear();
  Shoot();
  const TcxSSViewInfo& vi = Sheet->ViewInfo();
  EXPECT_TRUE(TFlatPainter::Drawn.count({0, 0}));
  for (const TcxSSLine& c : vi.Columns()) EXPECT_TRUE(TFlatPainter::Drawn.count({c.Index + 1, 0})) << c.Index;
  for (const TcxSSLine& r : vi.Rows()) EXPECT_TRUE(TFlatPainter::Drawn.count({0, r.Index + 1})) << r.Index;
  // The corner plus one header for each column and row in view: 8 columns and 20 rows would give
  // 29. A larger set would mean that headers out of view were drawn.
  EXPECT_EQ(TFlatPainter::Drawn.size(), 1 + vi.Columns().size() + vi.Rows().size());
  // Nothing painted over them: no caption, no raised edge.
  for (const TRect& r : {vi.HeaderCellRect(0, 0), vi.HeaderCellRect(1, 0), vi.HeaderCellRect(0, 1)})
    EXPECT_EQ(Count(r, [](TColor c) { return c != ColorToRGB(clLime); }), 0);
}

}  // namespace
