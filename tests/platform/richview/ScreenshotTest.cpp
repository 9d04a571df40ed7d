// Pictures of the editor for a person to look at: styles, a list, a table
// with merged cells and background pictures, pictures, bullets, a break, a
// hovered link, spelling marks; light and dark palettes.
#include <gtest/gtest.h>

#include <filesystem>

#include "RichViewTestSupport.h"
#include "platform/richview/RVEdit.h"
#include "platform/richview/RVGraphics.h"
#include "platform/richview/RVTable.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/ImgList.h"
#include "platform/vcl/TestSupport.h"

using namespace rvtest;

namespace {

// Renders one sample document in a rich-text editor under a light and a dark palette and saves
// PNGs for a person to judge; the assertions cover only finding the link, the misspelt-word count
// and the grab itself. For each palette the test rebuilds the styles and items from scratch, runs
// the spelling check, puts the pointer over the link and grabs the control. One last picture is
// drawn from whatever the editor holds after the loop. Form, image list, style and editor are
// shared by both passes, so each pass must undo or replace what the previous one left. Pictures go
// to the folder named by VX_SCREENSHOTS, or to one under the temp directory, created on demand.
std::filesystem::path ShotFolder() {
  const char* dir = std::getenv("VX_SCREENSHOTS");
  const std::filesystem::path folder = dir ? dir : (std::filesystem::temp_directory_path() / "richview-screenshots");
  std::filesystem::create_directories(folder);
  return folder;
}

// A small picture: a gradient with a frame, made here.
std::unique_ptr<TGraphic> Picture(Integer W, Integer H, TColor A, TColor B, bool Frame = true) {
  auto bmp = std::make_unique<TBitmap>();
  bmp->SetSize(W, H);
  TCanvas* c = bmp->Canvas();
  for (Integer y = 0; y < H; ++y) {
    // Integer division splits the rows into two flat bands: with H = 28, rows 0 to 13 take A and
    // rows 14 to 27 take B. An odd H gives the extra row to B.
    c->Pen()->SetColor(y < H / 2 ? A : B);
    c->MoveTo(0, y);
    c->LineTo(W, y);
  }
  if (Frame) {
    // Rectangle fills with the current brush, so without a clear brush the frame would paint over
    // the bands.
    c->Brush()->SetStyle(bsClear);
    c->Pen()->SetColor(clBlack);
    c->Rectangle(0, 0, W, H);
  }
  return bmp;
}

// The test fills this by position, so a field moved or added here must be matched in its palettes
// array. Name ends up in the PNG file name and in failure messages.
struct TPalette {
  const char* Name;
  TRVColor Back, Text, Link, Hover, Heading;
  // The cells' background pictures (two colours each) and colour, chosen
  // for the palette's text to stay readable on them.
  TColor Tiled[2], Stretched[2], CellColor;
};

void BuildDocument(TRichViewEdit& Edit, TRVStyle& Style, const TPalette& P) {
  // Starting from a fresh style keeps the appended entries at the same indexes in each pass;
  // otherwise the second palette would add its styles behind the first one's, and the items would
  // still pick the old colours.
  Style = TRVStyle();
  Style.Color = P.Back;
  Style.TextStyles[0].Color = P.Text;
  Style.TextStyles[0].FontName = u"DejaVu Sans";
  Style.TextStyles[0].Size = 10;
  TFontInfo bold = Style.TextStyles[0];
  bold.Style.Include(fsBold);
  TFontInfo link = Style.TextStyles[0];
  link.Jump = true;
  link.Color = P.Link;
  link.HoverColor = P.Hover;
  link.Style.Include(fsUnderline);
  TFontInfo heading = Style.TextStyles[0];
  heading.Size = 15;
  heading.Color = P.Heading;
  heading.Style.Include(fsBold);
  TFontInfo italicRed = Style.TextStyles[0];
  italicRed.Style.Include(fsItalic);
  // TColor holds blue, green, red from high byte to low, so 0x2020D0 is a red.
  italicRed.Color = 0x2020D0;
  TFontInfo marked = Style.TextStyles[0];
  marked.BackColor = 0x80FFFF;
  // Fixed black rather than P.Text, because the pale yellow behind it is the same in both palettes
  // and the dark palette's light text would vanish on it.
  marked.Color = 0;
  // The order sets the indexes used below: 0 plain, 1 bold, 2 link, 3 heading, 4 italic red, 5
  // marked.
  Style.TextStyles.insert(Style.TextStyles.end(), {bold, link, heading, italicRed, marked});
  TParaInfo centred;
  centred.Alignment = rvaCenter;
  TParaInfo listPara;
  listPara.LeftIndent = 24;
  // A hanging indent: the first line starts at 24 - 14 = 10, leaving room for the list marker.
  listPara.FirstIndent = -14;
  Style.ParaStyles.insert(Style.ParaStyles.end(), {centred, listPara});
  TRVListInfo list;
  TRVListLevel level;
  level.ListType = rvlstDecimal;
  level.FormatString = u"%0:s.";
  level.FontName = u"DejaVu Sans";
  level.FontSize = 10;
  level.FontColor = P.Text;
  list.Levels.push_back(level);
  Style.ListStyles.push_back(list);

  Edit.SetStyle(&Style);
  Edit.Clear();
  TCustomRVData& d = Edit.RVData();
  // The second argument is a text style index and the third a paragraph style index; -1 continues
  // the current paragraph. Here that means heading style 3, centred.
  d.AddNLW(u"Rich text in the editor", 3, 1);
  d.AddNLW(u"Plain, ", 0, 0);
  d.AddNLW(u"bold", 1, -1);
  d.AddNLW(u", ", 0, -1);
  d.AddNLW(u"italic red", 4, -1);
  d.AddNLW(u", marked", 5, -1);
  d.AddNLW(u" and a ", 0, -1);
  // This is item 7, counting the heading as 0. The test searches for the link by that number, so
  // adding or removing an item before it means changing the test too.
  d.AddNLW(u"hypertext link", 2, -1);
  d.AddNLW(u". A wrng word and speling.", 0, -1);
  for (int i = 0; i < 3; ++i) {
    auto marker = std::make_unique<TCustomRVItemInfo>(rvkListMarker);
    marker->ListNo = 0;
    d.AddItem(std::move(marker), 2);
    d.AddNLW(i == 0 ? u"first list item" : i == 1 ? u"second list item" : u"third list item", 0, -1);
  }
  d.AddNLW(u"Pictures ", 0, 0);
  d.AddPicture(Picture(40, 28, 0x40A0FF, 0xFF8040), -1);
  d.AddNLW(u" and bullets ", 0, -1);
  // Image indexes refer to the list the test fills: 0 is red, 1 is green.
  d.AddBullet(0, -1);
  d.AddBullet(1, -1);
  d.AddHotspot(2, 0, -1);
  d.AddBreak(2, rvbsLine, 0x808080);
  auto table = std::make_unique<TRVTableItemInfo>(3, 3);
  table->BorderWidth = 1;
  table->Color = rvclNone;
  table->BestWidth = -90;
  // The empty text belongs to the cell that the merge below joins to its left neighbour.
  const char16_t* texts[3][3] = {{u"merged across two", u"", u"c"}, {u"tiled", u"stretched", u"centred"},
                                 {u"g", u"h", u"i"}};
  for (Integer r = 0; r < 3; ++r)
    for (Integer c = 0; c < 3; ++c) table->Cells(r, c)->SetItemTextW(0, texts[r][c]);
  table->Cells(1, 0)->BackgroundImage = Picture(8, 8, P.Tiled[0], P.Tiled[1], false);
  table->Cells(1, 0)->BackgroundStyle = rvbsTiled;
  table->Cells(1, 1)->BackgroundImage = Picture(10, 10, P.Stretched[0], P.Stretched[1], false);
  table->Cells(1, 1)->BackgroundStyle = rvbsStretched;
  table->Cells(1, 2)->BackgroundImage = Picture(12, 12, 0x40C0FF, 0x4080FF, false);
  table->Cells(1, 2)->BackgroundStyle = rvbsCentered;
  table->Cells(0, 2)->Color = P.CellColor;
  table->MergeCells(0, 0, 2, 1);
  // Ownership passes to the document here, so the cells have to be filled and merged first.
  d.AddTable(std::move(table), 0);
  d.AddNLW(u"The end.", 0, 0);
  Edit.Format();
}

}  // namespace

TEST(RichViewScreenshots, LightAndDark) {
  VclTest::Begin();
  {
    auto form = std::make_unique<TForm>(nullptr, 0);
    form->SetBounds(50, 50, 520, 470);
    TImageList images(nullptr);
    images.SetSize(12, 12);
    for (TColor c : {TColor(0x3030E0), TColor(0x30B030), TColor(0xE07030)}) {
      TBitmap b;
      b.SetSize(12, 12);
      b.Canvas()->Brush()->SetColor(c);
      b.Canvas()->FillRect(TRect{0, 0, 12, 12});
      images.Add(&b, nullptr);
    }
    auto* edit = new TRichViewEdit(form.get());
    edit->SetParent(form.get());
    edit->SetBounds(0, 0, 500, 440);
    edit->ImageList = &images;
    edit->OnSpellingCheck = [](TObject*, const WideString& Word, Integer, bool& Misspelt) {
      Misspelt = Word == u"wrng" || Word == u"speling";
    };
    form->Show();
    VclTest::RunPostedMessages();
    const TPalette palettes[] = {{"light", 0xFFFFFF, 0x000000, 0xC00000, 0x0000FF, 0x804000, {0xE0E0FF, 0xC0C0FF},
                                  {0xC0FFC0, 0x80E080}, 0xD0F0FF},
                                 {"dark", 0x302820, 0xE8E8E8, 0xFFC080, 0x80C0FF, 0x80D0FF, {0x503060, 0x402050},
                                  {0x305030, 0x204020}, 0x204060}};
    TRVStyle style;
    for (const TPalette& p : palettes) {
      BuildDocument(*edit, style, p);
      edit->StartLiveSpelling();
      VclTest::RunPostedMessages();
      // The pointer over the link shows it in the hover colour.
      Integer x = 0, y = 0;
      // x == 0 means not found yet and ends both loops on the first hit; px starts at 5, so a real
      // hit is never 0. The 4 added to x moves the pointer in from the link's edge.
      for (Integer py = 30; py < 80 && x == 0; py += 2)
        for (Integer px = 5; px < 490 && x == 0; px += 3) {
          Integer item = -1, offs = 0;
          if (edit->GetItemAt(px, py, item, offs) && item == 7) {
            x = px + 4;
            y = py;
          }
        }
      ASSERT_GT(x, 0) << p.Name;
      VclTest::MouseMove(edit, x, y);
      VclTest::RunPostedMessages();
      // One hit each for "wrng" and "speling".
      EXPECT_EQ(edit->MisspeltWords().size(), 2u) << p.Name;
      ASSERT_TRUE(VclTest::GrabPng(edit, (ShotFolder() / (std::string("editor-") + p.Name + ".png")).string()));
      // Drops this pass's marks before the document is rebuilt for the next palette.
      edit->ClearLiveSpellingResults();
    }
    // The document drawn for others: a slice, half size, onto a bitmap.
    TBitmap canvas;
    canvas.SetSize(260, 160);
    canvas.Canvas()->Brush()->SetColor(clWhite);
    canvas.Canvas()->FillRect(TRect{0, 0, 260, 160});
    // At scale 0.5 the 500 by 300 slice takes 250 by 150 pixels, which with the offset of 5 fits
    // the 260 by 160 bitmap. The document is the dark one, left from the last pass.
    edit->DrawTo(canvas.Canvas(), 5, 5, 500, 0, 300, 0.5);
    TPngImage png;
    png.AssignFromBitmap(canvas);
    png.SaveToFile((ShotFolder() / "drawn-half-size.png").string());
    // The editor points at style and images, which as later locals would be destroyed before the
    // form, so the form has to go first.
    form.reset();
  }
  VclTest::RunPostedMessages();
  VclTest::End();
}
