/*
 * Measures, paints and hit-tests cards on a small bitmap and compares the results with heights and
 * pixels worked out by hand. Measure and Paint both go through PaintCellObject, the first without
 * a bitmap. They leave values in the card, such as HeaderHeight and each line's LineTop, which the
 * line and picture hit tests and many pixel checks read, so one of the two has to run first.
 * Painting with a shadow also builds a bitmap that the card keeps for later paints.
 */
#include <gtest/gtest.h>

#include <set>

#include "controls/PlixControls.h"
#include "controls/PlixPngImageList.h"
#include "controls/cgCellObject.h"
#include "platform/gr32/Bitmap32.h"
#include "tests/controls/SolidPng.h"
#include "tests/controls/ThemeFixture.h"

namespace {

// Written as alpha, red, green, blue, and all opaque. Red falls from 0xFF in Header to 0x20 in
// Body, so the red channel alone shows how far the gradient has come.
constexpr TColor32 Body = 0xFF20C020, Header = 0xFFFFFF00, Back = 0xFF404040;

// The cast keeps the lowest 8 bits after the shift: for 0xFF20C020 the shift gives 0xFF20 and the
// cast 0x20.
Byte Red(TColor32 C) { return static_cast<Byte>(C >> 16); }
Byte Green(TColor32 C) { return static_cast<Byte>(C >> 8); }
Byte Blue(TColor32 C) { return static_cast<Byte>(C); }
// Compares the three colour channels one by one, the tolerance included, and ignores alpha. Bytes
// are widened to int before the subtraction, so a negative difference survives until abs.
bool Near(TColor32 A, TColor32 B, Integer Tolerance = 8) {
  return std::abs(Red(A) - Red(B)) <= Tolerance && std::abs(Green(A) - Green(B)) <= Tolerance &&
         std::abs(Blue(A) - Blue(B)) <= Tolerance;
}

// The height of "Wy" in the palette font at Size.
Integer FontHeight(Integer Size) {
  TBitmap32 b;
  // Nothing is drawn, only measured, so a single pixel is enough. The expected heights come from
  // the same font as the card's and hold on machines with other font sizes.
  b.SetSize(1, 1);
  b.Canvas()->Font()->SetName(MainThemeFontName);
  b.Canvas()->Font()->SetSize(Size);
  return b.Canvas()->TextHeight(u"Wy");
}

class CardTest : public ThemeTest {
protected:
  void SetUp() override {
    ThemeTest::SetUp();
    ResetCellCounter();
    Card = std::make_unique<TcgCellObject>();
    Card->Left = 20;
    Card->Top = 20;
    // At 20, 20 the card covers x 20 to 139 and y 20 to 119. The bitmap of 200 by 160 leaves room
    // around it for frames, outlines and shadows.
    Card->Width = 120;
    Card->Height = 100;
    Card->BodyColor = Body;
    Card->HeaderColor = Header;
    Target.SetSize(200, 160);
    Target.Clear(Back);
  }
  // Returns the height the card needs and updates the card on the way; no bitmap or canvas is
  // passed.
  Integer Measure() { return PaintCellObject(nullptr, Card.get(), true, nullptr, Context); }
  Integer Paint() {
    // Clearing first keeps pixels of an earlier paint from satisfying a check.
    Target.Clear(Back);
    return PaintCellObject(&Target, Card.get(), false, Target.Canvas(), Context);
  }
  // The key must be new to the card: AddData gives null for a key already in use, and the text is
  // set without a check. The card owns the line.
  TcgCellData* Line(Integer Key, const WideString& Text) {
    TcgCellData* line = Card->AddData(Key);
    line->Text = Text;
    return line;
  }

  std::unique_ptr<TcgCellObject> Card;
  TcgCellPaintContext Context;
  TBitmap32 Target;
};

TEST_F(CardTest, DefaultsOfANewCard) {
  // SetUp has already made a card and used up number 1, so the counter is set back before the two
  // cards here are numbered.
  ResetCellCounter();
  TcgCellObject a, b;
  EXPECT_EQ(a.ID, 1);
  EXPECT_EQ(b.ID, 2);
  // A GUID as text without braces, different for every card.
  EXPECT_EQ(a.CellGUID.size(), 36u);
  EXPECT_EQ(a.CellGUID.find('{'), AnsiString::npos);
  EXPECT_EQ(a.CellGUID[8], '-');
  EXPECT_NE(a.CellGUID, b.CellGUID);
  EXPECT_FALSE(a.Selected);
  EXPECT_FALSE(a.Moving);
  EXPECT_TRUE(a.Title.empty());
  EXPECT_EQ(a.FrameColor, 0u);
  EXPECT_EQ(a.FrameWidth, 0);
  EXPECT_FALSE(a.ShowFrame);
  EXPECT_TRUE(a.Expanded);
  EXPECT_FALSE(a.Collapsed);
  EXPECT_TRUE(a.ShowHeader);
  EXPECT_FALSE(a.ShowFooter);
  EXPECT_EQ(a.HeaderImageIndex, 0);
  EXPECT_EQ(a.HeaderImageIndex2, 0);
  EXPECT_EQ(a.HeaderImages, nullptr);
  EXPECT_EQ(a.DataImages, nullptr);
  ASSERT_NE(a.TitleFont, nullptr);
  ASSERT_NE(a.DescriptionFont, nullptr);
  EXPECT_EQ(a.PicturePosition, 0);
  EXPECT_FALSE(a.HasPicture);
  EXPECT_EQ(a.Width, 0);
  EXPECT_EQ(a.MinWidth, 20);
  EXPECT_EQ(a.MinHeight, 20);
  EXPECT_FALSE(a.ShadowValid);
  EXPECT_FALSE(a.Shadow);
  EXPECT_EQ(a.ShadowOffsetX, 15);
  EXPECT_EQ(a.ShadowOffsetY, 15);
  EXPECT_EQ(a.ShadowAlpha, 128);
  EXPECT_EQ(a.ShadowColor, 0xFF7F7F7Fu);
  EXPECT_EQ(a.ShadowBlur, 10);
  EXPECT_EQ(a.ShadowBitmap, nullptr);
  EXPECT_EQ(a.Picture, nullptr);
  EXPECT_TRUE(a.DataLines.empty());
  // The counter starts over although a and b still exist, so an ID is unique only between two
  // resets.
  ResetCellCounter();
  EXPECT_EQ(TcgCellObject().ID, 1);
}

TEST_F(CardTest, AddDataAppendsLinesWithUniqueKeys) {
  TcgCellData* first = Card->AddData(0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->Key, 0);
  EXPECT_EQ(first->Kind, 0);
  EXPECT_EQ(first->TextColor, 0xFF7F007Fu);
  EXPECT_EQ(first->BackColor, 0x1FFFFFFFu);
  EXPECT_EQ(first->ImageIndex, -1);
  EXPECT_EQ(first->SeparatorColor, 0xFF000000u);
  EXPECT_EQ(first->FontSize, 0);
  EXPECT_NE(Card->AddData(1), nullptr);
  first->Text = u"kept";
  // A key in use adds no line and leaves the first one as it was, text included.
  EXPECT_EQ(Card->AddData(0), nullptr);
  ASSERT_EQ(Card->DataLines.size(), 2u);
  EXPECT_EQ(Card->DataLines[0]->Text, u"kept");
  EXPECT_EQ(Card->DataLines[1]->Key, 1);
}

TEST_F(CardTest, MeasuringFollowsTheTable) {
  const Integer fh = FontHeight(MainThemeFontSize);
  // No title and no lines.
  EXPECT_EQ(Measure(), 24);
  Card->Title = u"A title that plays no part";
  EXPECT_EQ(Measure(), 24);
  // The description band: DefaultCellHeight div 10 + 10.
  Card->Description = u"About";
  // The division drops the remainder: 205 div 10 is 20, and with 10 added the band is 30.
  Context.DefaultCellHeight = 205;
  EXPECT_EQ(Measure(), 24 + 30);
  Card->Description.clear();
  // One line; a separator adds 5; Spacing adds 1 + Spacing.
  TcgCellData* a = Line(0, u"ab");
  EXPECT_EQ(Measure(), 24 + fh);
  a->Separator = true;
  EXPECT_EQ(Measure(), 24 + fh + 5);
  // Spacing 3 adds 4, on top of the 5 for the separator, which is still on.
  a->Spacing = 3;
  EXPECT_EQ(Measure(), 24 + fh + 5 + 4);
  a->Separator = false;
  a->Spacing = 0;
  // Line breaks: CR LF, LF, CR and U+2028 only.
  for (const WideString& text : {WideString(u"a\r\nb"), WideString(u"a\nb"), WideString(u"a\rb"),
                                 WideString(u"a\u2028b")}) {
    a->Text = text;
    EXPECT_EQ(Measure(), 24 + 2 * fh) << "a line break";
  }
  // A tab and a space do not start a new line, so this is as tall as "ab".
  a->Text = u"a\tb c";
  EXPECT_EQ(Measure(), 24 + fh);
  a->Text = u"a\r\nb";
  // The same text with a break now counts as one line.
  a->SingleLine = true;
  EXPECT_EQ(Measure(), 24 + fh);
  a->SingleLine = false;
  a->Text = u"ab";
  // A line with an empty text, and a line of another kind, take no room.
  Line(1, u"");
  Line(2, u"other kind")->Kind = 3;
  EXPECT_EQ(Measure(), 24 + fh);
  // FontSize: 1..47 used, anything else the palette size.
  a->FontSize = 48;
  EXPECT_EQ(Measure(), 24 + fh);
  a->FontSize = 0;
  EXPECT_EQ(Measure(), 24 + fh);
  a->FontSize = 20;
  EXPECT_EQ(Measure(), 24 + FontHeight(20));
  a->FontSize = 0;
  // An image makes the line at least 16 tall.
  TPlixPngImageList images(nullptr);
  AddSolidPng(images, 16, 16, clRed32);
  Card->DataImages = &images;
  a->ImageIndex = 0;
  EXPECT_EQ(Measure(), 24 + std::max(fh, 16));
  a->ImageIndex = -1;
  // At least the picture's height + 24.
  Card->Picture = std::make_unique<TBitmap32>();
  // The picture is 90 tall, and 90 + 24 = 114 outweighs the height of the one short line.
  // HasPicture has to be set as well as the bitmap.
  Card->Picture->SetSize(10, 90);
  Card->HasPicture = true;
  EXPECT_EQ(Measure(), 114);
  // A collapsed card measures 24.
  Card->Expanded = false;
  Card->Collapsed = true;
  EXPECT_EQ(Measure(), 24);
}

TEST_F(CardTest, MeasuringAsksForTheDescriptionAndTheImages) {
  std::vector<bool> asked;
  // The callbacks answer through their reference parameters, and the answers stay in the card:
  // Description and ImageIndex are read back below.
  Context.GetDescription = [&](TcgCellObject* Cell, WideString& Description, bool Measuring) {
    EXPECT_EQ(Cell, Card.get());
    asked.push_back(Measuring);
    Description = u"Supplied";
  };
  Integer imageCalls = 0;
  Context.GetDataImageIndex = [&](TcgCellObject*, TcgCellData* Line, Integer& Index, bool) {
    ++imageCalls;
    EXPECT_EQ(Line->Key, 0);
    Index = 0;
  };
  TPlixPngImageList images(nullptr);
  AddSolidPng(images, 4, 30, clRed32);
  Card->DataImages = &images;
  Line(0, u"x");
  Line(1, u"");  // no text: not asked
  // The supplied description adds its band of 30. The image is 30 tall but still only asks for 16,
  // so the line is as tall as the font or 16, whichever is more.
  EXPECT_EQ(Measure(), 24 + 30 + std::max(FontHeight(MainThemeFontSize), 16));
  EXPECT_EQ(Card->Description, u"Supplied");
  EXPECT_EQ(Card->DataLines[0]->ImageIndex, 0);
  EXPECT_EQ(imageCalls, 1);
  // Painting asks for the description again, this time with Measuring false.
  Paint();
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_TRUE(asked[0]);
  EXPECT_FALSE(asked[1]);
}

TEST_F(CardTest, HitCodesInTheirOrder) {
  Card->Left = 10;
  Card->Top = 10;
  Card->Width = 100;
  Card->Height = 200;
  struct Case {
    Integer X, Y, Code;
  };
  // The card covers x 10 to 109 and y 10 to 209. The button takes the 24 by 24 pixels at the top
  // right, x 86 to 109 and y 10 to 33, and is tried before the edges. Each edge is 5 pixels deep,
  // so the left one is x 10 to 14 and the bottom one y 205 to 209. In the left corners the top and
  // bottom edges win over the left edge.
  const Case cases[] = {
      {109, 10, htExpandButton},  // on the top and right edges, still 11
      {86, 10, htExpandButton},  {109, 33, htExpandButton}, {85, 10, htTopEdge}, {109, 34, htRightEdge},
      {105, 100, htRightEdge},   {104, 100, htInside},      {50, 209, htBottomEdge}, {50, 205, htBottomEdge},
      {50, 204, htInside},       {10, 209, htBottomEdge},   {10, 12, htTopEdge},     {10, 100, htLeftEdge},
      {14, 100, htLeftEdge},     {15, 100, htInside},       {50, 14, htTopEdge},     {50, 15, htInside},
      {110, 100, htOutside},     {9, 100, htOutside},       {50, 210, htOutside},    {50, 9, htOutside},
  };
  for (const Case& c : cases) EXPECT_EQ(Card->HitTest(c.X, c.Y), c.Code) << c.X << "," << c.Y;
  Card->ShowFooter = true;
  // The footer takes the last 20 rows, from 190 on, but the bottom edge is tried first and keeps
  // 205 to 209.
  EXPECT_EQ(Card->HitTest(50, 190), htFooter);
  EXPECT_EQ(Card->HitTest(50, 189), htInside);
  EXPECT_EQ(Card->HitTest(50, 206), htBottomEdge);
}

TEST_F(CardTest, DataLineAtUsesTheLinesOfTheLastMeasure) {
  const Integer fh = FontHeight(MainThemeFontSize);
  TcgCellData* a = Line(0, u"first");
  TcgCellData* hidden = Line(1, u"");
  TcgCellData* b = Line(2, u"second");
  b->Separator = true;
  TcgCellData* c = Line(3, u"third");
  Measure();
  // LineTop counts from the top of the card, while DataLineAt takes positions on the bitmap; hence
  // the 20 added in the calls below. The line without text has height 0, so the one after it
  // follows directly on the first.
  EXPECT_EQ(a->LineTop, 24);
  EXPECT_EQ(a->LineHeight, fh);
  EXPECT_EQ(hidden->LineHeight, 0);
  EXPECT_EQ(b->LineTop, 24 + fh);
  EXPECT_EQ(c->LineTop, 24 + 2 * fh + 5);
  EXPECT_EQ(Card->DataLineAt(25, 20 + 24), a);
  EXPECT_EQ(Card->DataLineAt(25, 20 + 24 + fh - 1), a);
  EXPECT_EQ(Card->DataLineAt(25, 20 + 24 + fh), b);
  EXPECT_EQ(Card->DataLineAt(25, 20 + 24 + 2 * fh), nullptr);  // the separator's gap
  EXPECT_EQ(Card->DataLineAt(25, 20 + 24 + 2 * fh + 5), c);
  // From Left + 5 to Left + Width - 5.
  EXPECT_EQ(Card->DataLineAt(24, 20 + 24), nullptr);
  // The right end is 20 + 120 - 5 = 135 and is itself outside, so 134 is the last column that
  // hits.
  EXPECT_EQ(Card->DataLineAt(134, 20 + 24), a);
  EXPECT_EQ(Card->DataLineAt(135, 20 + 24), nullptr);
  // The picture's width moves the left edge.
  Card->Picture = std::make_unique<TBitmap32>();
  Card->Picture->SetSize(30, 10);
  Card->HasPicture = true;
  // The picture is 30 wide, which moves the left end from 25 to 55. No new measure is needed for
  // this, as only the line tops are kept from the last one.
  EXPECT_EQ(Card->DataLineAt(54, 20 + 24), nullptr);
  EXPECT_EQ(Card->DataLineAt(55, 20 + 24), a);
  // Another kind is never hit; a collapsed card has no lines.
  a->Kind = 5;
  EXPECT_EQ(Card->DataLineAt(55, 20 + 24), nullptr);
  a->Kind = 1;
  Card->Collapsed = true;
  EXPECT_EQ(Card->DataLineAt(55, 20 + 24), nullptr);
}

TEST_F(CardTest, PictureHotSpot) {
  // The spot begins below the header, so HeaderHeight has to be known first.
  Measure();
  const Integer hh = Card->HeaderHeight;
  EXPECT_GE(hh, 20);
  Card->Picture = std::make_unique<TBitmap32>();
  Card->Picture->SetSize(30, 40);
  EXPECT_FALSE(Card->InPictureHotSpot(30, 20 + hh));  // no URL, no picture shown
  Card->PictureURL = "http://example.org/";
  EXPECT_FALSE(Card->InPictureHotSpot(30, 20 + hh));
  Card->HasPicture = true;
  // Needs a URL, HasPicture and a picture with a size. The spot runs from Left + 5 up to Left +
  // the picture's width, so x 25 to 49 for a width of 30, and over the picture's 40 rows from the
  // header's bottom.
  EXPECT_TRUE(Card->InPictureHotSpot(25, 20 + hh));
  EXPECT_TRUE(Card->InPictureHotSpot(49, 20 + hh + 39));
  EXPECT_FALSE(Card->InPictureHotSpot(24, 20 + hh));
  EXPECT_FALSE(Card->InPictureHotSpot(50, 20 + hh));
  EXPECT_FALSE(Card->InPictureHotSpot(30, 20 + hh + 40));
  EXPECT_FALSE(Card->InPictureHotSpot(30, 20 + hh - 1));
  Card->Picture->SetSize(0, 0);
  EXPECT_FALSE(Card->InPictureHotSpot(30, 20 + hh));
}

TEST_F(CardTest, HeaderHeightFollowsTheTitleFont) {
  Measure();
  // The title font's height counts even though the title is empty, with 20 as the least.
  EXPECT_EQ(Card->HeaderHeight, std::max(20, FontHeight(Card->TitleFont->Size())));
  Card->TitleFont->SetSize(30);
  Measure();
  EXPECT_EQ(Card->HeaderHeight, std::max(20, FontHeight(30)));
  EXPECT_GT(Card->HeaderHeight, 20);
  // Without a header the height is 0, not the least height of 20.
  Card->ShowHeader = false;
  Measure();
  EXPECT_EQ(Card->HeaderHeight, 0);
}

TEST_F(CardTest, BodyAndHeaderGradient) {
  Paint();
  // Read after the paint, which sets it.
  const Integer hh = Card->HeaderHeight;
  // Outside the card: untouched.
  EXPECT_EQ(Target.Pixel(10, 10), Back);
  EXPECT_EQ(Target.Pixel(141, 60), Back);
  // The body.
  EXPECT_EQ(Target.Pixel(80, 110), Body);
  EXPECT_EQ(Target.Pixel(20, 119), Body);
  EXPECT_EQ(Target.Pixel(139, 20 + hh), Body);
  // The header runs from HeaderColor at the top to BodyColor at the bottom.
  EXPECT_TRUE(Near(Target.Pixel(80, 20), Header, 16)) << std::hex << Target.Pixel(80, 20);
  EXPECT_TRUE(Near(Target.Pixel(80, 20 + hh - 1), Body, 16)) << std::hex << Target.Pixel(80, 20 + hh - 1);
  EXPECT_GT(Red(Target.Pixel(80, 20)), Red(Target.Pixel(80, 20 + hh / 2)));
  EXPECT_GT(Red(Target.Pixel(80, 20 + hh / 2)), Red(Target.Pixel(80, 20 + hh - 1)));
  // A half-transparent body blends.
  Card->BodyColor = 0x80FFFFFF;
  Paint();
  const TColor32 blended = Target.Pixel(80, 110);
  EXPECT_GT(Red(blended), 0x60);
  EXPECT_LT(Red(blended), 0xE0);
}

TEST_F(CardTest, SelectedHeaderTakesTheHighlight) {
  Card->Selected = true;
  Paint();
  const TColor32 highlight = Color32(ThemeHighlight);
  // A selected header is one flat colour: its first and last rows are equal, and the body colour
  // starts right below.
  EXPECT_EQ(Target.Pixel(80, 20), highlight);
  EXPECT_EQ(Target.Pixel(80, 20 + Card->HeaderHeight - 1), highlight);
  EXPECT_EQ(Target.Pixel(80, 20 + Card->HeaderHeight), Body);
  // The card is still selected; the context alone decides that it is not shown, and the gradient
  // is back.
  Context.ShowSelection = false;
  Paint();
  EXPECT_TRUE(Near(Target.Pixel(80, 20), Header, 16));
}

TEST_F(CardTest, HotOutlineUnderTheFrameRings) {
  const TColor32 highlight = Color32(ThemeHighlight);
  Context.HotCell = Card.get();
  Paint();
  // Around Left - 2, Top - 2, Right + 1, Bottom + 1.
  EXPECT_TRUE(Near(Target.Pixel(18, 70), highlight, 40)) << std::hex << Target.Pixel(18, 70);
  EXPECT_TRUE(Near(Target.Pixel(80, 18), highlight, 40));
  EXPECT_TRUE(Near(Target.Pixel(141, 70), highlight, 40));
  EXPECT_TRUE(Near(Target.Pixel(80, 121), highlight, 40));
  EXPECT_EQ(Target.Pixel(16, 70), Back);
  // Two rings of frame: Left - 1 and Left - 2, drawn after the outline.
  Card->ShowFrame = true;
  // The inner ring is at x 19 and the outer at 18, where the outline was just found. Seeing the
  // frame's colour there proves the order of drawing, and the untouched column 17 proves the
  // width.
  Card->FrameWidth = 2;
  Card->FrameColor = 0xFFFF0000;
  Paint();
  EXPECT_TRUE(Near(Target.Pixel(19, 70), 0xFFFF0000, 40)) << std::hex << Target.Pixel(19, 70);
  EXPECT_TRUE(Near(Target.Pixel(18, 70), 0xFFFF0000, 40)) << std::hex << Target.Pixel(18, 70);
  EXPECT_TRUE(Near(Target.Pixel(140, 70), 0xFFFF0000, 40));
  EXPECT_TRUE(Near(Target.Pixel(80, 120), 0xFFFF0000, 40));
  EXPECT_EQ(Target.Pixel(17, 70), Back);
  EXPECT_EQ(Target.Pixel(80, 110), Body);
}

TEST_F(CardTest, HeaderImagesAndExpandArrow) {
  TPlixPngImageList first(nullptr), second(nullptr);
  AddSolidPng(first, 12, 12, 0xFFFF0000);
  AddSolidPng(second, 10, 30, 0xFF0000FF);
  Card->HeaderImages = &first;
  Card->HeaderImageIndex = 0;
  Card->HeaderImages2 = &second;
  Card->HeaderImageIndex2 = 0;
  Paint();
  const Integer hh = Card->HeaderHeight;
  // The second image is 30 tall; the positions below are meant for a header lower than that, with
  // the image reaching out above it.
  ASSERT_LT(hh, 30);
  // The first at Left + 2, centred; the second after it, bottom-aligned.
  const Integer y1 = 20 + (hh - 12) / 2;
  EXPECT_EQ(Target.Pixel(22, y1), 0xFFFF0000u);
  EXPECT_EQ(Target.Pixel(33, y1 + 11), 0xFFFF0000u);
  EXPECT_NE(Target.Pixel(21, y1), 0xFFFF0000u);
  EXPECT_NE(Target.Pixel(22, y1 - 1), 0xFFFF0000u);
  // Three pixels after the first image: 22 + 12 + 3 = 37. Its last row, y2 + 29, is 20 + hh - 2,
  // one row above the last row of the header.
  const Integer x2 = 22 + 12 + 3, y2 = 20 + hh - 30 - 1;
  EXPECT_EQ(Target.Pixel(x2, y2 + 29), 0xFF0000FFu);
  EXPECT_EQ(Target.Pixel(x2 + 9, y2 + 29), 0xFF0000FFu);
  EXPECT_NE(Target.Pixel(x2, y2 + 30), 0xFF0000FFu);
  // A negative index draws nothing.
  Card->HeaderImageIndex = -1;
  Paint();
  EXPECT_NE(Target.Pixel(22, y1), 0xFFFF0000u);
  // The expand arrow at the right of the header.
  TBitmap32 up, down;
  up.SetSize(8, 6);
  up.Clear(0xFF00FFFF);
  down.SetSize(8, 6);
  down.Clear(0xFFFF00FF);
  Context.ShowExpandButtons = true;
  Context.ArrowUp = &up;
  Context.ArrowDown = &down;
  Paint();
  // The arrow is 8 wide and ends 2 pixels before the card's right end, so it covers x 130 to 137.
  // It is 6 tall, and as both row 25 and row 30 show it, it fills exactly those rows. An expanded
  // card takes ArrowUp, a collapsed one ArrowDown.
  EXPECT_EQ(Target.Pixel(140 - 8 - 2, 25), 0xFF00FFFFu);
  EXPECT_EQ(Target.Pixel(140 - 3, 30), 0xFF00FFFFu);
  EXPECT_NE(Target.Pixel(140 - 2, 25), 0xFF00FFFFu);
  Card->Expanded = false;
  Card->Collapsed = true;
  Paint();
  EXPECT_EQ(Target.Pixel(140 - 8 - 2, 25), 0xFFFF00FFu);
}

TEST_F(CardTest, LineImageTallerThan16SitsWithItsBottomAtLineTopPlus15) {
  TPlixPngImageList images(nullptr);
  AddSolidPng(images, 10, 20, 0xFFFF0000);
  AddSolidPng(images, 10, 12, 0xFF0000FF);
  Card->DataImages = &images;
  TcgCellData* line = Line(0, u"x");
  line->ImageIndex = 0;
  Paint();
  // Painted lines start below the real header, while LineTop keeps counting from 24 whatever the
  // header's height.
  const Integer top = 20 + Card->HeaderHeight + 3;  // the text area's top
  const Integer x = 20 + 3;
  EXPECT_EQ(line->LineTop, 24);
  // The image's 20 rows run from top - 5 to top + 14, so the part over 16 sticks out upwards.
  EXPECT_EQ(Target.Pixel(x, top + 14), 0xFFFF0000u);
  EXPECT_NE(Target.Pixel(x, top + 15), 0xFFFF0000u);
  EXPECT_EQ(Target.Pixel(x, top - 5), 0xFFFF0000u);
  EXPECT_NE(Target.Pixel(x, top - 6), 0xFFFF0000u);
  EXPECT_EQ(Target.Pixel(x + 9, top), 0xFFFF0000u);
  // One of 16 or less at the line top.
  line->ImageIndex = 1;
  Paint();
  EXPECT_EQ(Target.Pixel(x, top), 0xFF0000FFu);
  EXPECT_EQ(Target.Pixel(x, top + 11), 0xFF0000FFu);
  EXPECT_NE(Target.Pixel(x, top - 1), 0xFF0000FFu);
  // The line's own list wins over the card's; BackColor fills 2 pixels
  // around the image opaquely.
  TPlixPngImageList own(nullptr);
  AddSolidPng(own, 10, 12, 0xFF00FF00);
  line->Images = &own;
  line->ImageIndex = 0;
  // The alpha of 0x20 is not used: the field comes out as full white. Around an image of 10 by 12
  // it covers x - 2 to x + 11 and top - 2 to top + 13.
  line->BackColor = 0x20FFFFFF;
  Paint();
  EXPECT_EQ(Target.Pixel(x, top), 0xFF00FF00u);
  EXPECT_EQ(Target.Pixel(x - 2, top - 2), 0xFFFFFFFFu);
  EXPECT_EQ(Target.Pixel(x + 11, top + 13), 0xFFFFFFFFu);
  EXPECT_NE(Target.Pixel(x - 3, top - 3), 0xFFFFFFFFu);
  // An image that would reach past the text area's right is not drawn.
  Card->Width = 14;
  Paint();
  EXPECT_NE(Target.Pixel(x, top), 0xFF00FF00u);
}

TEST_F(CardTest, LineTextSeparatorAndDescription) {
  Card->Description = u"Descr";
  Context.DefaultCellHeight = 100;  // a band of 20
  TcgCellData* line = Line(0, u"WWWW");
  line->TextColor = 0xFF0000FF;
  line->Separator = true;
  line->SeparatorColor = 0xFFFF0000;
  Paint();
  const Integer fh = FontHeight(MainThemeFontSize);
  const Integer band = 20;
  const Integer textTop = 20 + Card->HeaderHeight + 3;
  EXPECT_EQ(line->LineTop, 24 + band);
  // The description's letters lie in the band, the line's below it.
  auto inkIn = [&](Integer Top, Integer Bottom, auto Pred) {
    Integer n = 0;
    for (Integer y = Top; y < Bottom; ++y)
      for (Integer x = 23; x < 137; ++x)
        if (Pred(Target.Pixel(x, y))) ++n;
    return n;
  };
  // The limits leave room for smoothed letter edges. The body fails both tests through its green
  // of 0xC0 and blue of 0x20, and the red separator fails both through its red.
  auto dark = [](TColor32 c) { return Red(c) < 0x60 && Green(c) < 0x60 && Blue(c) < 0x60; };
  auto blue = [](TColor32 c) { return Blue(c) > 0x80 && Red(c) < 0x60 && Green(c) < 0x80; };
  // The exact number of pixels depends on the font, so only a few are asked for.
  EXPECT_GT(inkIn(textTop, textTop + band, dark), 5);
  EXPECT_EQ(inkIn(textTop, textTop + band, blue), 0);
  EXPECT_GT(inkIn(textTop + band, textTop + band + fh, blue), 5);
  // The dotted separator 2 pixels below the line.
  const Integer sy = textTop + band + fh + 2;
  // A set of the colours in the row is enough to show that both kinds of dot occur, without fixing
  // which comes first. The body colour one row lower shows that the separator is one pixel thick.
  std::set<TColor32> dots;
  for (Integer x = 21; x < 139; ++x) dots.insert(Target.Pixel(x, sy));
  EXPECT_TRUE(dots.count(0xFFFF0000u));
  EXPECT_TRUE(dots.count(Color32(ThemeWindow)));
  EXPECT_EQ(Target.Pixel(80, sy + 1), Body);
  // A collapsed card draws no description and no lines.
  Card->Expanded = false;
  Card->Collapsed = true;
  Paint();
  // The ranges are those that held ink before, so the empty result comes from collapsing alone.
  EXPECT_EQ(inkIn(textTop, textTop + band + fh, dark), 0);
  EXPECT_EQ(inkIn(textTop + band, textTop + band + fh, blue), 0);
}

TEST_F(CardTest, TitleIsCutWithAnEllipsis) {
  // The card covers x 20 to 79, far too narrow for twenty letters. Black on white makes a low red
  // channel the sign of ink.
  Card->Width = 60;
  Card->Title = u"WWWWWWWWWWWWWWWWWWWW";
  Card->TitleFont->SetColor(clBlack);
  Card->HeaderColor = 0xFFFFFFFF;
  Card->BodyColor = 0xFFFFFFFF;
  Paint();
  const Integer hh = Card->HeaderHeight;
  auto inkAt = [&](Integer x, Integer y0, Integer y1) {
    for (Integer y = y0; y < y1; ++y)
      if (Red(Target.Pixel(x, y)) < 0x80) return true;
    return false;
  };
  // Ends up as the last column with ink, because later columns overwrite earlier ones.
  Integer right = -1;
  for (Integer x = 20; x < 80; ++x)
    if (inkAt(x, 20, 20 + hh)) right = x;
  // The text stops 2 pixels inside the header.
  ASSERT_GT(right, 60);
  EXPECT_LT(right, 80 - 2);
  // The last marks are dots: ink only in the lower half of the letters.
  Integer topInk = 20 + hh, bottomInk = 20;
  // The first 18 columns hold whole letters, so they give the top and bottom of the ink to compare
  // the last mark with.
  for (Integer y = 20; y < 20 + hh; ++y)
    for (Integer x = 22; x < 40; ++x)
      if (Red(Target.Pixel(x, y)) < 0x80) {
        topInk = std::min(topInk, y);
        bottomInk = std::max(bottomInk, y);
      }
  const Integer middle = (topInk + bottomInk) / 2;
  // The upper range stops one row short of the middle, which leaves room for a smoothed edge.
  EXPECT_FALSE(inkAt(right, topInk, middle - 1));
  EXPECT_TRUE(inkAt(right, middle, bottomInk + 1));
}

TEST_F(CardTest, PictureIsClippedToTheBodyInset) {
  Card->Picture = std::make_unique<TBitmap32>();
  Card->Picture->SetSize(30, 40);
  Card->Picture->Clear(0xFFFF0000);
  Card->HasPicture = true;
  Paint();
  const Integer bodyTop = 20 + Card->HeaderHeight;
  // Three pixels in from the body's corner, the 30 by 40 picture covers x 23 to 52 and rows
  // bodyTop + 3 to bodyTop + 42.
  EXPECT_EQ(Target.Pixel(23, bodyTop + 3), 0xFFFF0000u);
  EXPECT_EQ(Target.Pixel(52, bodyTop + 42), 0xFFFF0000u);
  EXPECT_EQ(Target.Pixel(53, bodyTop + 3), Body);
  EXPECT_EQ(Target.Pixel(22, bodyTop + 3), Body);
  // Right: its right edge at body right - 3.
  Card->PicturePosition = 1;
  Paint();
  // The body ends at 140, so the picture ends before 137 and begins at 137 - 30 = 107.
  EXPECT_EQ(Target.Pixel(136, bodyTop + 3), 0xFFFF0000u);
  EXPECT_EQ(Target.Pixel(107, bodyTop + 3), 0xFFFF0000u);
  EXPECT_EQ(Target.Pixel(137, bodyTop + 3), Body);
  // Stretched: the whole body inside the 3-pixel inset.
  Card->PicturePosition = 6;
  Paint();
  EXPECT_EQ(Target.Pixel(23, bodyTop + 3), 0xFFFF0000u);
  // The inset holds at the bottom too: the card ends at y 120, so 116 is the last row of the
  // picture.
  EXPECT_EQ(Target.Pixel(136, 116), 0xFFFF0000u);
  EXPECT_EQ(Target.Pixel(137, 116), Body);
  EXPECT_EQ(Target.Pixel(136, 117), Body);
  // A collapsed card draws no picture.
  Card->Expanded = false;
  Card->Collapsed = true;
  Paint();
  EXPECT_EQ(Target.Pixel(80, 80), Body);
  // A footer lies over the bottom of the body.
  Card->ShowFooter = true;
  Card->FooterColor = 0xFFBFBFBF;
  Paint();
  EXPECT_EQ(Target.Pixel(80, 119), 0xFFBFBFBFu);
  // The footer is 20 tall and covers rows 100 to 119. It is drawn although the card is still
  // collapsed.
  EXPECT_EQ(Target.Pixel(80, 100), 0xFFBFBFBFu);
  EXPECT_EQ(Target.Pixel(80, 99), Body);
}

TEST_F(CardTest, ShadowIsBuiltOnceAndAgainAfterAResize) {
  Card->Shadow = true;
  Card->ShadowColor = 0;
  Card->ShadowBlur = 3;
  Paint();
  ASSERT_NE(Card->ShadowBitmap, nullptr);
  EXPECT_TRUE(Card->ShadowValid);
  // The bitmap is 50 larger than the card both ways, 120 + 50 and 100 + 50, which leaves a margin
  // for the blur. After the resize below the width is 100 + 50.
  EXPECT_EQ(Card->ShadowBitmap->Width(), 170);
  EXPECT_EQ(Card->ShadowBitmap->Height(), 150);
  // Colour 0 is drawn as $FF010101; far outside it stays transparent.
  EXPECT_EQ(Card->ShadowBitmap->Pixel(85, 75), 0xFF010101u);
  EXPECT_EQ(Card->ShadowBitmap->Pixel(0, 0) >> 24, 0u);
  // The next paint only blends it.
  Card->ShadowBitmap->SetPixel(85, 75, 0xFF123456);
  Paint();
  EXPECT_EQ(Card->ShadowBitmap->Pixel(85, 75), 0xFF123456u);
  // A resize builds it again.
  Card->Width = 100;
  Paint();
  EXPECT_EQ(Card->ShadowBitmap->Width(), 150);
  EXPECT_EQ(Card->ShadowBitmap->Pixel(85, 75), 0xFF010101u);
  Card->ShadowBitmap->SetPixel(85, 75, 0xFF123456);
  // The size is the same as at the last paint, so only the cleared flag can cause this rebuild.
  Card->ShadowValid = false;
  Paint();
  EXPECT_EQ(Card->ShadowBitmap->Pixel(85, 75), 0xFF010101u);
}

TEST_F(CardTest, ShadowIsBlendedAtItsOffset) {
  Card->Shadow = true;
  Card->ShadowColor = 0xFF0000FF;
  Card->ShadowOffsetX = 15;
  Card->ShadowOffsetY = 15;
  Card->ShadowBlur = 2;
  Card->ShadowAlpha = 255;
  Paint();
  // Below and right of the card, inside the shadow's rectangle.
  EXPECT_EQ(Target.Pixel(150, 130), 0xFF0000FFu) << std::hex << Target.Pixel(150, 130);
  EXPECT_EQ(Target.Pixel(20 + 15 - 8, 130), Back);
  // The card is drawn over it.
  EXPECT_EQ(Target.Pixel(130, 110), Body);
  // About half of the blue mixes with the grey of 0x40: blue rises to near 0xA0 and red sinks to
  // near 0x20, inside the limits below.
  Card->ShadowAlpha = 128;
  Paint();
  const TColor32 half = Target.Pixel(150, 130);
  EXPECT_GT(Blue(half), 0x70);
  EXPECT_LT(Blue(half), 0xD0);
  EXPECT_LT(Red(half), Red(Back));
  EXPECT_GT(Red(half), 0x10);
}

TEST_F(CardTest, OpaqueBlackShadowIsNotWipedOut) {
  Card->Shadow = true;
  Card->ShadowColor = 0xFF000000;
  Card->ShadowBlur = 2;
  Card->ShadowAlpha = 255;
  Paint();
  // Opaque black is stored in the same way as colour 0, and with the full alpha it reaches the
  // bitmap unchanged.
  EXPECT_EQ(Card->ShadowBitmap->Pixel(85, 75), 0xFF010101u);
  EXPECT_EQ(Target.Pixel(150, 130), 0xFF010101u);
}

TEST_F(CardTest, MovingCardIsAnOutlineWithoutShadow) {
  Card->Moving = true;
  Card->Shadow = true;
  Paint();
  // Two opposite corners are black and the middle keeps the background. No shadow bitmap is built
  // either, although Shadow is on.
  EXPECT_EQ(Target.Pixel(20, 20), 0xFF000000u);
  EXPECT_EQ(Target.Pixel(139, 119), 0xFF000000u);
  EXPECT_EQ(Target.Pixel(80, 70), Back);
  EXPECT_EQ(Card->ShadowBitmap, nullptr);
  // Painted in full while moving, but no shadow while cards are resized.
  Context.PaintWhileMoving = true;
  Context.Resizing = true;
  Paint();
  EXPECT_EQ(Target.Pixel(80, 110), Body);
  EXPECT_EQ(Card->ShadowBitmap, nullptr);
  // With the resize over, the same moving card gets its shadow, so Resizing alone held it back.
  Context.Resizing = false;
  Paint();
  EXPECT_NE(Card->ShadowBitmap, nullptr);
}

TEST_F(CardTest, CardsOutOfTheBitmapAreSkippedButWideOnesAreNot) {
  // Scrolled out of view: nothing drawn (and the shadow never built).
  Card->Shadow = true;
  // The card's top moves to 20 - 400 = -380, far above the bitmap.
  Context.ScrollY = 400;
  Paint();
  // Looks at every seventh pixel each way; a card of this size could not slip through such a grid.
  for (Integer y = 0; y < Target.Height(); y += 7)
    for (Integer x = 0; x < Target.Width(); x += 7) ASSERT_EQ(Target.Pixel(x, y), Back);
  EXPECT_EQ(Card->ShadowBitmap, nullptr);
  // A card wider than the bitmap has no corner inside it, yet crosses it.
  Card->Shadow = false;
  Context.ScrollY = 0;
  // The card runs from x -50 to 349 across a bitmap of 200, so a test of its corners alone would
  // wrongly skip it.
  Card->Left = -50;
  Card->Width = 400;
  Paint();
  EXPECT_EQ(Target.Pixel(100, 110), Body);
  // And so does one taller than the bitmap.
  Card->Left = 20;
  Card->Width = 120;
  // The same from top to bottom: y -40 to 359 on a bitmap 160 tall.
  Card->Top = -40;
  Card->Height = 400;
  Paint();
  EXPECT_EQ(Target.Pixel(80, 100), Body);
}

}  // namespace
