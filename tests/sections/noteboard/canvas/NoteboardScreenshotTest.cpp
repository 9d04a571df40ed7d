/*
 * Draws staged noteboards and saves each as a PNG for a person to look at. A test empties the
 * board, sizes it, adds blocks at fixed places, sets their properties and then calls RefreshBoard
 * and Shoot. The automatic checks cover the grab's success and a minimum file size, not the
 * picture's contents, so a drawing mistake shows up by eye alone. Board, Form, Add and FreeBoard
 * come from the fixture.
 */
#include "NoteboardFixture.h"
#include "controls/PlixPngImageList.h"

namespace {

class NoteboardScreenshot : public NoteboardTest {
protected:
  // Posted messages run first, so that work the board has queued for itself is finished before the
  // grab. An existing file name would be shared between tests, so each test passes its own.
  void Shoot(const char* Name) {
    VclTest::RunPostedMessages();
    const std::filesystem::path file = ShotFolder() / Name;
    ASSERT_TRUE(VclTest::GrabPng(Board, file.string()));
    EXPECT_GT(std::filesystem::file_size(file), 1000u);
  }
  // A 16 x 16 icon list of solid squares.
  TPlixPngImageList* Icons(std::initializer_list<TColor32> Colors) {
    // The form is passed as owner, so the tests hand the list to the board and do not delete it.
    auto* list = new TPlixPngImageList(Form.get());
    for (TColor32 c : Colors) {
      TBitmap32 b;
      b.SetSize(16, 16);
      // Zero is fully transparent in 32-bit colour, which leaves a margin of 2 pixels round the
      // square: 2 to 14 of 16.
      b.Clear(0);
      b.FillRectS(Rect(2, 2, 14, 14), c);
      b.FrameRectS(Rect(2, 2, 14, 14), clBlack32);
      TMemoryStream png;
      b.SavePngToStream(png);
      // Writing leaves the position at the end; without the rewind the list would find nothing to
      // read.
      png.SetPosition(0);
      list->AddPngStream(png);
    }
    return list;
  }
};

// Every border style 0 to 14, in rows, with their names as titles.
TEST_F(NoteboardScreenshot, BorderStyles) {
  FreeBoard();
  Board->SetBounds(0, 0, 760, 420);
  const char16_t* names[] = {u"Single Line", u"Small Dots", u"Medium Dots", u"Long Dashes", u"Dots and Dashes",
                             u"Inset", u"Raised", u"Circle", u"Triangle (Up)", u"Round Rect",
                             u"Ellipse", u"Diamond", u"Triangle (Down)", u"Triangle (Left)", u"Triangle (Right)"};
  for (Integer s = 0; s < 15; ++s) {
    // Five to a row: style 7 gives column 2 and row 1, so its block stands at 330, 170.
    TmmObjectBase* b = Add(40 + (s % 5) * 145, 40 + (s / 5) * 130, 90, 60);
    b->TitleText = names[s];
    // The style number sits in bits 8 to 15 of the packed value: style 3 gives 0x00020303 and
    // style 9 gives 0x00060902. The shapes, from Circle (7) on, take other values in the remaining
    // bits than the line styles.
    b->BorderWidth = (s << 8) | (s >= 7 ? 0x00060002 : 0x00020003);
    b->BorderColor = 0xFF2050A0;
    b->DescriptionText = u"Border style " + WideString(1, static_cast<char16_t>(u'A' + s));
    b->BodyBackground = 0xFFF4F0E0;
  }
  Board->RefreshBoard();
  Shoot("border-styles.png");
}

TEST_F(NoteboardScreenshot, ShadowsGridIconsAndSelection) {
  FreeBoard();
  Board->SetBounds(0, 0, 640, 420);
  Board->ShowGrid = true;
  Board->GridLineTint = 24;
  Board->CustomIcons = Icons({0xFF30A030});
  // Two entries, so that the index 1 given to the first block below lies within the list.
  Board->FlagImages = Icons({0xFFE02020, 0xFF2020E0});
  Board->ConnectButtons = true;
  TmmObjectBase* a = Add(40, 40, 160, 100);
  a->ShadowVisible = true;
  a->TitleText = u"Shadow & icons";
  a->FlagIndex = 1;
  a->DescriptionText = u"A grey shadow offset by 15, blurred by 10, with a custom icon and a flag.";
  TmmObjectBase* b = Add(260, 60, 150, 90);
  b->ShadowVisible = true;
  b->ShadowColor = 0;
  b->ShadowOffsetX = 6;
  b->ShadowOffsetY = 8;
  b->ShadowBlur = 4;
  b->TitleText = u"Black shadow with a title far too long to fit";
  b->FooterVisible = true;
  b->FooterText = u"Footer line";
  b->DescriptionText = u"Its body text wraps over several lines and is cut with an ellipsis at the end of the "
                       u"last visible line because there is far too much of it.";
  TmmObjectBase* c = Add(90, 220, 120, 80);
  TmmObjectBase* d = Add(260, 230, 120, 80);
  c->TitleText = u"Selected";
  d->TitleText = u"Selected, focused";
  // Three states side by side: c is selected, d is selected and focused, e is hot without being
  // selected.
  Board->SetBlockSelected(c, true);
  Board->SetBlockSelected(d, true);
  Board->FocusedBlock = d;
  TmmObjectBase* e = Add(450, 230, 120, 80);
  e->TitleText = u"Hot";
  Board->HotBlock = e;
  Board->RefreshBoard();
  Shoot("shadows-grid-icons-selection.png");
}

// Every connector type (columns) with every side pairing (rows: both
// horizontal, both vertical, vertical to horizontal, horizontal to
// vertical), the four end decorations turning through both ends, the Curve
// of the second row selected, and the connect preview at the bottom.
TEST_F(NoteboardScreenshot, Connectors) {
  FreeBoard();
  Board->SetBounds(0, 0, 1270, 760);
  const char16_t* types[] = {u"Line", u"Ends only", u"Curve", u"Swoosh", u"Dart", u"Rounded", u"Square"};
  const char16_t* pairings[] = {u"R > L", u"B > T", u"B > L", u"R > T"};
  const Integer from[] = {csRight, csBottom, csBottom, csRight}, to[] = {csLeft, csTop, csLeft, csTop};
  const TColor32 colors[] = {0xFF1F4E9C, 0xFF7A3E9D, 0xFF1E7F4F, 0xFFB5541B, 0xFF8C1C3A, 0xFF2A6F8F, 0xFF5A5A1E};
  for (Integer row = 0; row < 4; ++row)
    for (Integer type = 0; type < 7; ++type) {
      // Type 6 starts at 1090 and its target ends at 1090 + 112 + 56 = 1258, inside the width of
      // 1270. Row 3 ends at 590, clear of the preview blocks at 640.
      const Integer x = 10 + type * 180, y = 10 + row * 150;
      TmmObjectBase* s = Add(x, y, 56, 34);
      TmmObjectBase* t = Add(x + 112, y + 96, 56, 34);
      s->TitleText = types[type];
      t->TitleText = pairings[row];
      s->DescriptionVisible = t->DescriptionVisible = false;
      TmmCellLink* l = s->AddLink(t->InternalId);
      l->ConnectorType = type;
      l->LineColor = colors[type];
      l->LineWidth = 2;
      l->StaticFromPos = l->StaticToPos = true;
      l->iFromPos = from[row];
      l->iToPos = to[row];
      // The two ends differ by one step, so they never match: type 2 in row 1 gets 3 at the start
      // and 0 at the end.
      l->FromArrowHeadType = (type + row) % 4;
      l->ToArrowHeadType = (type + row + 1) % 4;
      l->FromArrowHeadSize = l->ToArrowHeadSize = 8;
      l->FromArrowHeadTailSize = l->ToArrowHeadTailSize = 3;
      if (row == 1 && type == 2) {
        Board->CurrentLink = l;
        Board->CurrentLinkOwner = s;
      }
    }
  TmmObjectBase* p = Add(240, 640, 110, 60);
  TmmObjectBase* q = Add(620, 680, 110, 60);
  p->TitleText = u"Focused (source)";
  q->TitleText = u"Hot (target)";
  p->DescriptionText = u"Connect mode: the preview in the default style.";
  // A reference, so the settings reach the board's own default connector; a copy would leave the
  // preview unchanged.
  TmmCellLink& d = Board->DefaultConnector;
  d.LineColor = 0xFF0000FF;
  d.LineWidth = 1;
  d.ConnectorType = 5;
  d.ToArrowHeadType = 1;
  d.ToArrowHeadSize = 10;
  d.ToArrowHeadTailSize = 5;
  d.FromArrowHeadType = 2;
  d.FromArrowHeadSize = 10;
  d.FromArrowHeadTailSize = 5;
  Board->ConnectMode = true;
  Board->FocusedBlock = p;
  Board->HotBlock = q;
  Board->RefreshBoard();
  Shoot("connectors.png");
}

}  // namespace
