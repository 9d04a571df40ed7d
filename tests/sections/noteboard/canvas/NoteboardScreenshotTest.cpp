#include "NoteboardFixture.h"
#include "controls/PlixPngImageList.h"

namespace {

class NoteboardScreenshot : public NoteboardTest {
protected:
  void Shoot(const char* Name) {
    VclTest::RunPostedMessages();
    const std::filesystem::path file = ShotFolder() / Name;
    ASSERT_TRUE(VclTest::GrabPng(Board, file.string()));
    EXPECT_GT(std::filesystem::file_size(file), 1000u);
  }
  // A 16 x 16 icon list of solid squares.
  TPlixPngImageList* Icons(std::initializer_list<TColor32> Colors) {
    auto* list = new TPlixPngImageList(Form.get());
    for (TColor32 c : Colors) {
      TBitmap32 b;
      b.SetSize(16, 16);
      b.Clear(0);
      b.FillRectS(Rect(2, 2, 14, 14), c);
      b.FrameRectS(Rect(2, 2, 14, 14), clBlack32);
      TMemoryStream png;
      b.SavePngToStream(png);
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
    TmmObjectBase* b = Add(40 + (s % 5) * 145, 40 + (s / 5) * 130, 90, 60);
    b->TitleText = names[s];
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
  Board->SetBlockSelected(c, true);
  Board->SetBlockSelected(d, true);
  Board->FocusedBlock = d;
  TmmObjectBase* e = Add(450, 230, 120, 80);
  e->TitleText = u"Hot";
  Board->HotBlock = e;
  Board->RefreshBoard();
  Shoot("shadows-grid-icons-selection.png");
}

}  // namespace
