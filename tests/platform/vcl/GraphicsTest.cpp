#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "VclFixture.h"
#include "platform/rtl/Strings.h"
#include "platform/vcl/Graphics.h"

namespace {

// A white bitmap of W x H with a black pen and a black solid brush.
struct Surface {
  Surface(Integer W, Integer H) {
    Bitmap.SetSize(W, H);
    Bitmap.Canvas()->Brush()->SetColor(clWhite);
    Bitmap.Canvas()->FillRect({0, 0, W, H});
    Bitmap.Canvas()->Pen()->SetColor(clBlack);
    Bitmap.Canvas()->Brush()->SetColor(clBlack);
  }
  TCanvas* C() { return Bitmap.Canvas(); }
  // The picture as rows of '#' (not white) and '.' (white).
  std::vector<std::string> Rows() {
    std::vector<std::string> rows;
    for (Integer y = 0; y < Bitmap.Height(); ++y) {
      std::string r;
      for (Integer x = 0; x < Bitmap.Width(); ++x) r += C()->Pixel(x, y) == clWhite ? '.' : '#';
      rows.push_back(r);
    }
    return rows;
  }
  TBitmap Bitmap;
};

using Rows = std::vector<std::string>;

TEST(CanvasPixels, LinesLeaveOutTheirEndPoint) {
  Surface s(6, 3);
  s.C()->MoveTo(0, 0);
  s.C()->LineTo(4, 0);
  s.C()->MoveTo(0, 2);
  s.C()->LineTo(0, 2);  // a line of no length sets nothing
  EXPECT_EQ(s.Rows(), (Rows{"####..", "......", "......"}));
  EXPECT_EQ(s.C()->PenPos(), Point(0, 2));
}

TEST(CanvasPixels, PolylineJoinsWithoutItsLastPoint) {
  Surface s(5, 5);
  s.C()->Polyline({{0, 0}, {3, 0}, {3, 3}});
  // The corner belongs to the second segment; (3, 3) is not drawn.
  EXPECT_EQ(s.Rows(), (Rows{"####.", "...#.", "...#.", ".....", "....."}));
}

TEST(CanvasPixels, RectangleOutlinesUpToRightAndBottomLessOne) {
  Surface s(6, 4);
  s.C()->Brush()->SetStyle(bsClear);
  s.C()->Rectangle(0, 0, 4, 3);
  EXPECT_EQ(s.Rows(), (Rows{"####..", "#..#..", "####..", "......"}));
}

TEST(CanvasPixels, FillRectLeavesTheRightAndBottomEdges) {
  Surface s(5, 4);
  s.C()->FillRect({1, 1, 4, 3});
  EXPECT_EQ(s.Rows(), (Rows{".....", ".###.", ".###.", "....."}));
  // FrameRect draws the same edges with the brush.
  Surface f(5, 4);
  f.C()->FrameRect({0, 0, 4, 4});
  EXPECT_EQ(f.Rows(), (Rows{"####.", "#..#.", "#..#.", "####."}));
}

TEST(CanvasPixels, AFivePointStarLeavesItsCentreEmpty) {
  Surface s(41, 41);
  s.C()->Pen()->SetStyle(psClear);
  // The star drawn through every second point of a pentagon.
  s.C()->Polygon({{20, 0}, {32, 38}, {1, 14}, {39, 14}, {8, 38}});
  EXPECT_EQ(s.C()->Pixel(20, 21), clWhite);      // centre: crossed twice
  EXPECT_NE(s.C()->Pixel(20, 5), clWhite);       // a point of the star
  EXPECT_NE(s.C()->Pixel(10, 15), clWhite);      // an arm
  s.C()->PolyFillMode(fmWinding);
  s.C()->Polygon({{20, 0}, {32, 38}, {1, 14}, {39, 14}, {8, 38}});
  EXPECT_NE(s.C()->Pixel(20, 21), clWhite);      // winding fills it
}

TEST(CanvasPixels, APolygonOutlineCoversEveryCorner) {
  // A small triangle pointing left: all three corners are drawn, as the
  // Windows polygon draws them.
  Surface s(4, 5);
  s.C()->Polygon({{2, 3}, {1, 2}, {2, 1}});
  EXPECT_EQ(s.Rows(), (Rows{"....", "..#.", ".##.", "..#.", "...."}));
}

TEST(CanvasPixels, PixelsReadBackWhatWasSet) {
  Surface s(3, 3);
  s.C()->SetPixel(1, 2, RGB(10, 20, 30));
  EXPECT_EQ(s.C()->Pixel(1, 2), RGB(10, 20, 30));
  EXPECT_EQ(s.C()->Pixel(5, 5), TColorOf(0xFFFFFFFF));
}

class DrawTextTest : public VclTest_ {
protected:
  Surface S{120, 40};
  void SetUp() override {
    VclTest_::SetUp();
    S.C()->Font()->SetName(u"Tahoma");
    S.C()->Font()->SetSize(12);
    S.C()->Font()->SetColor(clBlack);
    S.C()->Brush()->SetStyle(bsClear);
  }
  // Whether row y has ink between x0 and x1.
  bool Ink(Integer y, Integer x0, Integer x1) {
    for (Integer x = x0; x < x1; ++x)
      if (S.C()->Pixel(x, y) != clWhite) return true;
    return false;
  }
};

TEST_F(DrawTextTest, APrefixUnderlinesItsLetterAndADoubleAmpersandIsOne) {
  TRect r{0, 0, 120, 40};
  S.C()->DrawText(u"&File", r, DT_SINGLELINE);
  const Integer fw = S.C()->TextWidth(u"F");
  const Integer all = S.C()->TextWidth(u"File");
  // The underline row: ink under F, none under "ile".
  bool found = false;
  for (Integer y = 0; y < 30 && !found; ++y)
    if (Ink(y, 1, fw - 1) && !Ink(y, fw + 1, all)) {
      // a row of the underline lies below the letters' baseline
      bool lettersAbove = Ink(y - 3, fw + 1, all);
      if (lettersAbove) found = true;
    }
  EXPECT_TRUE(found);
  TRect calc{0, 0, 0, 0};
  S.C()->DrawText(u"a&&b", calc, DT_CALCRECT | DT_SINGLELINE);
  EXPECT_EQ(calc.Width(), S.C()->TextWidth(u"a&b"));
  TRect plain{0, 0, 0, 0};
  S.C()->DrawText(u"a&&b", plain, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
  EXPECT_EQ(plain.Width(), S.C()->TextWidth(u"a&&b"));
}

TEST_F(DrawTextTest, EndEllipsisCutsTheTextToTheRectangle) {
  WideString text = u"A rather long caption that does not fit";
  TRect r{0, 0, 80, 20};
  S.C()->DrawText(text, r, DT_SINGLELINE | DT_END_ELLIPSIS | DT_MODIFYSTRING);
  ASSERT_GE(text.size(), 3u);
  EXPECT_EQ(text.substr(text.size() - 3), u"...");
  EXPECT_LE(S.C()->TextWidth(text), 80);
  EXPECT_FALSE(Ink(10, 82, 120));
  // A text that fits is left as it is.
  WideString fits = u"Short";
  TRect r2{0, 20, 120, 40};
  S.C()->DrawText(fits, r2, DT_SINGLELINE | DT_END_ELLIPSIS | DT_MODIFYSTRING);
  EXPECT_EQ(fits, u"Short");
}

// The line height is kept per font: after any change of the font, in any
// order and past the number of fonts kept, it is still the height the
// font's own metrics give (TextExtent measures without the kept heights).
TEST_F(DrawTextTest, TheKeptLineHeightFollowsEveryChangeOfTheFont) {
  std::mt19937 random(1033);
  const auto pick = [&](int Count) { return static_cast<int>(random() % static_cast<unsigned>(Count)); };
  const WideString names[] = {u"Tahoma", u"DejaVu Sans", u"DejaVu Serif", u"DejaVu Sans Mono"};
  TFont* font = S.C()->Font();
  for (int step = 0; step < 300; ++step) {
    switch (pick(4)) {
      case 0: font->SetName(names[pick(4)]); break;
      case 1: font->SetHeight(pick(3) == 0 ? 8 + pick(30) : -(6 + pick(40))); break;
      case 2: {
        TFontStyles style;
        if (pick(2) == 0) style.Include(fsBold);
        if (pick(2) == 0) style.Include(fsItalic);
        font->SetStyle(style);
        break;
      }
      default: font->SetPitch(pick(2) == 0 ? fpFixed : fpDefault); break;
    }
    ASSERT_EQ(S.C()->TextHeight(u"Wg"), S.C()->TextExtent(u"Wg").cy)
        << "step " << step << ", " << UTF8Encode(font->Name()) << " " << font->Height();
  }
}

TEST_F(DrawTextTest, WordBreakWrapsAndCalcRectMeasures) {
  const Integer lineHeight = S.C()->TextHeight(u"Wg");
  const Integer wordsWidth = S.C()->TextWidth(u"alpha beta");
  TRect one{0, 0, 0, 0};
  const Integer h1 = S.C()->DrawText(u"alpha beta", one, DT_CALCRECT);
  EXPECT_EQ(h1, lineHeight);
  EXPECT_EQ(one.Width(), wordsWidth);
  EXPECT_EQ(one.Height(), lineHeight);
  // Too narrow for both words: two lines, each word whole.
  TRect two{0, 0, S.C()->TextWidth(u"alpha") + 2, 0};
  const Integer h2 = S.C()->DrawText(u"alpha beta", two, DT_CALCRECT | DT_WORDBREAK);
  EXPECT_EQ(h2, 2 * lineHeight);
  EXPECT_EQ(two.Bottom, 2 * lineHeight);
  EXPECT_EQ(two.Width(), S.C()->TextWidth(u"alpha") + 2);
  // Line breaks start lines, unless the format is single-line.
  TRect breaks{0, 0, 200, 0};
  EXPECT_EQ(S.C()->DrawText(u"a\r\nb\nc", breaks, DT_CALCRECT), 3 * lineHeight);
  TRect single{0, 0, 200, 0};
  EXPECT_EQ(S.C()->DrawText(u"a\r\nb\nc", single, DT_CALCRECT | DT_SINGLELINE), lineHeight);
  // Drawn wrapped, the second word lands on the second line.
  TRect draw{0, 0, S.C()->TextWidth(u"alpha") + 2, 40};
  S.C()->DrawText(u"alpha beta", draw, DT_WORDBREAK);
  EXPECT_TRUE(Ink(lineHeight + lineHeight / 2, 0, 30));
}

TEST_F(DrawTextTest, EditControlFormatLeavesOutAPartlyVisibleLastLine) {
  const Integer lineHeight = S.C()->TextHeight(u"Wg");
  const WideString words = u"alpha beta gamma";
  const Integer narrow = S.C()->TextWidth(u"gamma") + 4;
  // Room for one line and a half: the plain format shows the top of the
  // second line, the edit-control one does not.
  TRect plain{0, 0, narrow, lineHeight + lineHeight / 2};
  S.C()->DrawText(words, plain, DT_WORDBREAK);
  EXPECT_TRUE(Ink(lineHeight + 2, 0, narrow) || Ink(lineHeight + 3, 0, narrow));
  S.C()->Brush()->SetStyle(bsSolid);
  S.C()->Brush()->SetColor(clWhite);
  S.C()->FillRect(Rect(0, 0, 120, 40));
  S.C()->Brush()->SetStyle(bsClear);
  TRect edit = plain;
  S.C()->DrawText(words, edit, DT_WORDBREAK | DT_EDITCONTROL);
  EXPECT_TRUE(Ink(lineHeight / 2, 0, narrow));
  for (Integer y = lineHeight; y < lineHeight + lineHeight / 2; ++y) EXPECT_FALSE(Ink(y, 0, narrow)) << y;
  // With an end ellipsis the last line shown ends in one.
  S.C()->Brush()->SetStyle(bsSolid);
  S.C()->FillRect(Rect(0, 0, 120, 40));
  S.C()->Brush()->SetStyle(bsClear);
  WideString cut = u"alpha beta gamma";
  TRect whole{0, 0, S.C()->TextWidth(u"alpha beta") + 2, lineHeight + 2};
  S.C()->DrawText(cut, whole, DT_WORDBREAK | DT_EDITCONTROL | DT_END_ELLIPSIS);
  // The dots sit low: the last inked columns have no ink in the upper half.
  Integer right = -1;
  for (Integer x = 0; x < 120; ++x)
    for (Integer y = 0; y < lineHeight; ++y)
      if (S.C()->Pixel(x, y) != clWhite) right = x;
  ASSERT_GT(right, 0);
  bool upper = false;
  for (Integer y = 0; y < lineHeight / 2; ++y)
    if (S.C()->Pixel(right, y) != clWhite) upper = true;
  EXPECT_FALSE(upper);
  // Everything fits: nothing changes.
  TRect room{0, 0, narrow, 3 * lineHeight};
  EXPECT_EQ(S.C()->DrawText(words, room, DT_WORDBREAK | DT_EDITCONTROL | DT_CALCRECT), 3 * lineHeight);
}

TEST_F(DrawTextTest, CentredAndRightAlignedTextSitsAtItsEdge) {
  TRect r{0, 0, 120, 20};
  S.C()->DrawText(u"ab", r, DT_SINGLELINE | DT_RIGHT | DT_VCENTER);
  EXPECT_FALSE(Ink(10, 0, 100));
  EXPECT_TRUE(Ink(10, 105, 120) || Ink(12, 105, 120) || Ink(9, 105, 120));
}

TEST(Fonts, SizeNineIsTwelvePixelsAndInterfaceFontsAreDejaVu) {
  TFont f;
  f.SetSize(9);
  EXPECT_EQ(f.Height(), -12);
  EXPECT_EQ(f.Size(), 9);
  f.SetHeight(-16);
  EXPECT_EQ(f.Size(), 12);
  EXPECT_EQ(SubstituteFontName(u"Segoe UI"), u"DejaVu Sans");
  EXPECT_EQ(SubstituteFontName(u"tahoma"), u"DejaVu Sans");
  EXPECT_EQ(SubstituteFontName(u"Courier New"), u"Courier New");
}

TEST(Colors, SystemColoursComeFromTheFixedTable) {
  EXPECT_EQ(ColorToRGB(clBtnFace), RGB(240, 240, 240));
  EXPECT_EQ(ColorToRGB(clWindow), RGB(255, 255, 255));
  EXPECT_EQ(ColorToRGB(clWindowText), RGB(0, 0, 0));
  EXPECT_EQ(ColorToRGB(clRed), RGB(255, 0, 0));
  EXPECT_EQ(ColorToRGB(clNone), clBlack);
  EXPECT_EQ(GetRValue(RGB(1, 2, 3)), 1);
  EXPECT_EQ(GetBValue(RGB(1, 2, 3)), 3);
  EXPECT_EQ(MulDiv(9, 96, 72), 12);
  EXPECT_EQ(MulDiv(-9, 96, 72), -12);
  EXPECT_EQ(MulDiv(5, 3, 2), 8);  // 7.5 rounds away from zero
  EXPECT_EQ(MulDiv(1, 1, 0), -1);
}

TEST(Bitmaps, BmpStreamsKeepPixelsAndAlpha) {
  TBitmap b;
  b.SetPixelFormat(pf32bit);
  b.SetSize(3, 2);
  Byte* row = b.ScanLine(1);
  row[0] = 10;   // blue
  row[1] = 20;   // green
  row[2] = 30;   // red
  row[3] = 128;  // alpha
  TMemoryStream m;
  b.SaveToStream(m);
  const Byte* data = static_cast<const Byte*>(m.Memory());
  EXPECT_EQ(data[0], 'B');
  EXPECT_EQ(data[28], 32);  // bits per pixel
  // Bottom-up rows: the file's first row is the bitmap's last.
  EXPECT_EQ(data[54], 10);
  EXPECT_EQ(data[57], 128);
  m.SetPosition(0);
  TBitmap back;
  back.LoadFromStream(m);
  EXPECT_EQ(back.PixelFormat(), pf32bit);
  EXPECT_EQ(back.Width(), 3);
  const Byte* r = back.ScanLine(1);
  EXPECT_EQ(r[0], 10);
  EXPECT_EQ(r[2], 30);
  EXPECT_EQ(r[3], 128);
  TMemoryStream junk;
  junk.Write("not a bitmap", 12);
  junk.SetPosition(0);
  EXPECT_THROW(back.LoadFromStream(junk), EInvalidGraphic);
}

TEST(Bitmaps, PngKeepsAlphaAndBlendsOverTheCanvas) {
  TPngImage png;
  png.SetSize(2, 1);
  png.SetPixelARGB(0, 0, 0xFF0000FF);  // opaque blue
  png.SetPixelARGB(1, 0, 0x00FF0000);  // transparent red
  TMemoryStream m;
  png.SaveToStream(m);
  m.SetPosition(0);
  TPngImage back;
  back.LoadFromStream(m);
  EXPECT_TRUE(back.HasAlpha());
  EXPECT_EQ(back.PixelARGB(0, 0), 0xFF0000FFu);
  Surface s(2, 1);
  s.C()->Draw(0, 0, &back);
  EXPECT_EQ(s.C()->Pixel(0, 0), clBlue);
  EXPECT_EQ(s.C()->Pixel(1, 0), clWhite);
  TMemoryStream junk;
  junk.Write("xx", 2);
  junk.SetPosition(0);
  EXPECT_THROW(back.LoadFromStream(junk), EInvalidGraphic);
}

TEST(Bitmaps, TransparentBitmapsLeaveOutTheirTransparentColour) {
  TBitmap glyph;
  glyph.SetSize(2, 2);
  glyph.Canvas()->Brush()->SetColor(clFuchsia);
  glyph.Canvas()->FillRect({0, 0, 2, 2});
  glyph.Canvas()->SetPixel(1, 0, clRed);
  glyph.SetTransparent(true);  // bottom-left pixel: fuchsia
  Surface s(2, 2);
  s.C()->Draw(0, 0, &glyph);
  EXPECT_EQ(s.Rows(), (Rows{".#", ".."}));
  EXPECT_EQ(s.C()->Pixel(1, 0), clRed);
}

TEST(Bitmaps, ClippingKeepsDrawingInside) {
  Surface s(4, 2);
  s.C()->ExcludeClipRect({1, 0, 3, 2});
  s.C()->FillRect({0, 0, 4, 2});
  EXPECT_EQ(s.Rows(), (Rows{"#..#", "#..#"}));
  s.C()->ResetClip();
  s.C()->IntersectClipRect({1, 1, 2, 2});
  s.C()->FillRect({0, 0, 4, 2});
  EXPECT_EQ(s.Rows(), (Rows{"#..#", "##.#"}));
  EXPECT_EQ(s.C()->ClipRect(), Rect(1, 1, 2, 2));
}

}  // namespace
