// HTML into rich text: the viewer's parse, the importer's walk (on small
// pages and on hand-made viewer trees for what the parse cannot show), the
// pack's importer component, pages of our own writers, and damaged input.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "platform/htmlview/HTMLViewer.h"
#include "platform/htmlview/RvHtmlImporter.h"
#include "platform/htmlview/plxHtmlViewImport.h"
#include "platform/richview/RVGraphics.h"
#include "platform/richview/RVHtml.h"
#include "platform/richview/RVTable.h"
#include "platform/richview/RichView.h"
#include "platform/rtl/Strings.h"
#include "platform/vcl/Graphics.h"
#include "tests/platform/richview/RichViewTestSupport.h"

namespace {

// The document is built with the address of the style table, so Style must stay declared before
// Doc: it is then constructed first and destroyed last. Item style and paragraph numbers in Doc
// are indexes into this Style and mean nothing against another one, which is why each import gets
// a fresh pair.
struct TImported {
  TRVStyle Style;
  TRVDocument Doc{&Style};
};

// The page through a viewer with the holder form's defaults, imported.
void Import(const std::string& Html, TImported& Out, THvImageRequiredEvent Images = {}) {
  // The viewer and its node tree die when this function returns, while the tests read Out
  // afterwards. What the importer stores in Out therefore has to stand without the tree.
  THTMLViewer viewer(nullptr);
  viewer.DefFontName = u"Tahoma";
  viewer.DefFontSize = 9;
  // These 5 pixels come back in the results: as the document's layout margins, and as the amount
  // taken off a coloured paragraph's indent for its border offset.
  viewer.MarginWidth = viewer.MarginHeight = 5;
  viewer.LoadFromString(Html);
  TplxImportHTMLViewer importer;
  importer.OnImageRequired = std::move(Images);
  importer.ImportDocument(viewer.Document(), Out.Doc, Out.Style);
}

// Skips the parser, so a test can set node fields directly and check the importer's walk by
// itself. The tree is only read, and with no handler given the importer runs with its event unset.
void ImportTree(const THvDocument& Tree, TImported& Out, THvImageRequiredEvent Images = {}) {
  TplxImportHTMLViewer importer;
  importer.OnImageRequired = std::move(Images);
  importer.ImportDocument(Tree, Out.Doc, Out.Style);
}

// Goes from an item to its paragraph style in two steps: the item's paragraph number, then that
// entry of the imported style table. Pass Data for a table cell, whose items are numbered on their
// own but use the same style table; without it the top-level document is meant. The item must
// exist.
const TParaInfo& Para(const TImported& I, Integer Item, const TCustomRVData* Data = nullptr) {
  const TCustomRVData& d = Data ? *Data : I.Doc.RVData;
  return I.Style.ParaStyles[static_cast<size_t>(d.GetItemPara(Item))];
}
// The same two-step lookup for text styles. It returns a reference into the style table, so a test
// can read single attributes without knowing which index the importer chose.
const TFontInfo& Font(const TImported& I, Integer Item, const TCustomRVData* Data = nullptr) {
  const TCustomRVData& d = Data ? *Data : I.Doc.RVData;
  return I.Style.TextStyles[static_cast<size_t>(d.GetItemStyle(Item))];
}

// A body holding one block of sections with the given texts.
std::unique_ptr<THvNode> Section(const WideString& Text, THvFont Font = {}) {
  auto s = std::make_unique<THvNode>(hvnSection);
  s->Text = Text;
  // A default font has no name, so it gets the family that the viewer in Import uses; a caller's
  // named font is kept as it is.
  if (Font.Name.empty()) Font.Name = u"Tahoma";
  // A font entry holds from its position up to the next entry, so one entry at position 0 covers
  // the whole text.
  s->Fonts.push_back({0, Font});
  return s;
}
// Takes over the nodes and hangs them under a single body with the 5-pixel margins the parsed
// pages have, so that expectations about margins agree between hand-made trees and real pages.
THvDocument BodyOf(std::vector<std::unique_ptr<THvNode>> Children) {
  THvDocument d;
  auto body = std::make_unique<THvNode>(hvnBody);
  body->Margin = {5, 5, 5, 5};
  body->Children = std::move(Children);
  d.Blocks.push_back(std::move(body));
  return d;
}
// An initializer list can only copy its elements, and unique_ptr can't be copied. The nodes are
// therefore taken by value and moved one by one into the vector, in argument order.
template <class... T>
std::vector<std::unique_ptr<THvNode>> Nodes(T... Items) {
  std::vector<std::unique_ptr<THvNode>> v;
  (v.push_back(std::move(Items)), ...);
  return v;
}

TEST(HtmlImport, BlockSpacingStaysAtTheOuterEdges) {
  TImported one;
  Import("<p style=\"margin-top: 10px; margin-bottom: 20px\">alone</p>", one);
  ASSERT_EQ(one.Doc.RVData.ItemCount(), 1);
  // A block with one line treats it as the first line, so it takes the 10 above; the 20 below goes
  // only to a last line that is not also the first.
  EXPECT_EQ(Para(one, 0).SpaceBefore, 10);
  EXPECT_EQ(Para(one, 0).SpaceAfter, 0);

  TImported three;
  Import("<p style=\"margin-top: 10px; margin-bottom: 20px\">first<br>middle<br>last</p>", three);
  ASSERT_EQ(three.Doc.RVData.ItemCount(), 3);
  EXPECT_EQ(three.Doc.RVData.GetItemTextW(1), u"middle");
  // Each br starts a paragraph of its own, so one block becomes three. If each of them carried
  // both margins, 30 pixels would open between lines that the page shows close together; so only
  // the first gets the 10 and only the last the 20.
  const int expected[3][2] = {{10, 0}, {0, 0}, {0, 20}};
  for (Integer i = 0; i < 3; ++i) {
    EXPECT_TRUE(three.Doc.RVData.IsParaStart(i));
    EXPECT_EQ(Para(three, i).SpaceBefore, expected[i][0]) << i;
    EXPECT_EQ(Para(three, i).SpaceAfter, expected[i][1]) << i;
  }
  EXPECT_EQ(three.Doc.Layout, (TRVLayout{5, 5, 5, 5})) << "the body's margins";
}

TEST(HtmlImport, ParagraphStylesFromBlocks) {
  TImported page;
  Import("<p align=center style=\"margin-left: 30px\">c</p><p style=\"background-color: #ffffff\">w</p>"
         "<p style=\"background-color: #ff0000; margin-left: 40px\">r</p><p align=right>x</p><p align=justify>j</p>",
         page);
  ASSERT_EQ(page.Doc.RVData.ItemCount(), 5);
  EXPECT_EQ(Para(page, 0).Alignment, rvaCenter);
  EXPECT_EQ(Para(page, 0).LeftIndent, 0) << "centred paragraphs lose their indents";
  EXPECT_EQ(Para(page, 1).Background.Color, rvclNone) << "white is no background";
  // Colours are stored with red in the lowest byte, so the page's #ff0000 is 0x0000FF here. The
  // same swap turns #102030 into 0x302010 in the background test.
  EXPECT_EQ(Para(page, 2).Background.Color, 0x0000FF);
  EXPECT_EQ(Para(page, 2).LeftIndent, 40);
  // 40 pixels of indent less the 5 of the view's margin gives 35, so the coloured area reaches
  // left past the text but stops at the margin.
  EXPECT_EQ(Para(page, 2).Background.BorderOffsets.Left, 35) << "the indent less the view's margin";
  EXPECT_EQ(Para(page, 3).Alignment, rvaRight);
  EXPECT_EQ(Para(page, 4).Alignment, rvaJustify);

  // Borders and padding come from blocks our parse cannot show: a tree.
  struct TCase {
    // Pairs of the viewer's border style and the one expected in the document. Solid and dotted
    // both end as a single line, so that difference is lost on import.
    THvBorderStyle In;
    TRVBorderStyle Out;
  } cases[] = {{hvbsNone, rvbNone},         {hvbsInset, rvbThickInside}, {hvbsOutset, rvbThickOutside},
               {hvbsDouble, rvbDouble},     {hvbsSolid, rvbSingle},      {hvbsDotted, rvbSingle}};
  for (const auto& c : cases) {
    auto block = std::make_unique<THvNode>(hvnBlock);
    block->BorderStyle = c.In;
    // The first and third values are the left and right padding. The block has no margins, so the
    // indents of 3 and 4 checked below can come only from here, and the body's own 5 must not be
    // added to them.
    block->Padding = {3, 0, 4, 0};
    block->Children = Nodes(Section(u"b"));
    TImported tree;
    ImportTree(BodyOf(Nodes(std::move(block))), tree);
    EXPECT_EQ(Para(tree, 0).Border.Style, c.Out) << int(c.In);
    EXPECT_EQ(Para(tree, 0).LeftIndent, 3);
    EXPECT_EQ(Para(tree, 0).RightIndent, 4);
  }
}

TEST(HtmlImport, FontRunsAndLinks) {
  TImported page;
  Import("<p>plain <b>bold</b> <i><u><s>ius</s></u></i> <font face=\"Courier New\" color=\"#ff0000\">red</font> "
         "<span style=\"font-size: 20pt; background-color: #00ff00\">big</span> <a href=\"http://x.org/a\">link</a>"
         " H<sub>2</sub>O x<sup>2</sup></p><p>one<a href=\"y\"> </a>two</p>",
         page);
  const auto& d = page.Doc.RVData;
  // Looks up an item by its exact text, blanks included, and returns the first match. If there is
  // none it records a failure and returns 0, so the remaining checks still run, though against
  // item 0.
  auto find = [&](const WideString& Text) {
    for (Integer i = 0; i < d.ItemCount(); ++i)
      if (d.GetItemTextW(i) == Text) return i;
    ADD_FAILURE() << "no item " << UTF8Encode(Text);
    return 0;
  };
  // The blank after a word belongs to the run before the tag, so the item is "plain " and not
  // "plain".
  EXPECT_EQ(Font(page, find(u"plain ")).FontName, u"Tahoma");
  EXPECT_EQ(Font(page, find(u"plain ")).Size, 9);
  EXPECT_EQ(Font(page, find(u"bold")).Style, (TFontStyles{fsBold}));
  // Three nested tags with no text between them give one run whose style set holds all three, not
  // three runs.
  EXPECT_EQ(Font(page, find(u"ius")).Style, (TFontStyles{fsItalic, fsUnderline, fsStrikeOut}));
  EXPECT_EQ(Font(page, find(u"red")).FontName, u"Courier New");
  EXPECT_EQ(Font(page, find(u"red")).Color, 0x0000FF);
  EXPECT_EQ(Font(page, find(u"big")).Size, 20);
  EXPECT_EQ(Font(page, find(u"big")).BackColor, 0x00FF00);
  const Integer link = find(u"link");
  EXPECT_TRUE(Font(page, link).Jump);
  EXPECT_EQ(d.GetItemTag(link), u"http://x.org/a");
  // The text "2" occurs twice. The search finds the first, the subscript in H2O, lowered by 20;
  // the superscript is reached by position instead, as the item just before the closing "onetwo".
  EXPECT_EQ(Font(page, find(u"2")).VShift, -20);
  EXPECT_EQ(Font(page, d.ItemCount() - 2).VShift, 20);
  // The linked blank between two words is dropped, the words stay (and join,
  // being of one style).
  EXPECT_EQ(d.GetItemTextW(d.ItemCount() - 1), u"onetwo");
  EXPECT_TRUE(d.IsParaStart(d.ItemCount() - 1));

  // A run of the single character 8 becomes an empty run.
  TImported tree;
  ImportTree(BodyOf(Nodes(Section(u"\x08"))), tree);
  ASSERT_EQ(tree.Doc.RVData.ItemCount(), 1);
  EXPECT_EQ(tree.Doc.RVData.GetItemTextW(0), u"");
  // Equal fonts share one style; PlainRGB drops the top byte.
  EXPECT_EQ(PlainRGB(0x12345678), 0x345678);
  // The marker for "no colour" has to pass through unchanged; with its top byte cut off it would
  // turn into an ordinary colour.
  EXPECT_EQ(PlainRGB(rvclNone), rvclNone);
}

TEST(HtmlImport, PicturesThroughTheEvent) {
  std::vector<std::string> asked;
  // The handler gets the size by reference and logs it before changing anything, so the log shows
  // what the importer offered: the tag's width and height, or 0 where the tag names none.
  auto event = [&](const WideString& Source, std::unique_ptr<TGraphic>& G, Integer& W, Integer& H) {
    asked.push_back(UTF8Encode(Source) + " " + std::to_string(W) + "x" + std::to_string(H));
    // Returning without a graphic is how a handler refuses a picture. The importer then adds no
    // item for it.
    if (Source == u"none.png") return;
    G = RVCreateGraphic("TPngImage", rvtest::PngBytes(3, 2, 1));
    // Only the width is changed. The height stays 0 and is stored as 0, so the importer takes the
    // handler's numbers as they are and doesn't fill the gap from the graphic.
    if (Source == u"resized.png") W = 40;
  };
  TImported page;
  Import("<p>a<img src=\"pic.png\" width=\"30\" height=\"20\" align=\"middle\">b<img src=\"none.png\">"
         "<img src=\"resized.png\"></p>",
         page, event);
  EXPECT_EQ(asked, (std::vector<std::string>{"pic.png 30x20", "none.png 0x0", "resized.png 0x0"}));
  const auto& d = page.Doc.RVData;
  ASSERT_EQ(d.ItemCount(), 4);  // a, picture, b, resized (none left out)
  const auto& pic = d.GetItem(1);
  EXPECT_EQ(pic.Kind, rvkPicture);
  EXPECT_EQ(pic.FileName, "pic.png");
  EXPECT_EQ(pic.VAlign, rvvaAbsMiddle);
  EXPECT_EQ(pic.ImageWidth, 30);
  EXPECT_EQ(pic.ImageHeight, 20);
  // A picture between two texts stays in their line and must not open a paragraph.
  EXPECT_FALSE(pic.ParaStart);
  EXPECT_EQ(d.GetItem(3).ImageWidth, 40);
  EXPECT_EQ(d.GetItem(3).ImageHeight, 0);
  EXPECT_EQ(d.GetItem(3).VAlign, rvvaBaseline);

  // Without the event: the invalid-picture copy at the image's size.
  TImported plain;
  // This differs from a handler that delivers nothing: with no handler at all the item is kept and
  // shows a placeholder of 33 by 11, so the layout keeps its room.
  Import("<img src=\"x.png\" width=\"33\" height=\"11\">", plain);
  ASSERT_EQ(plain.Doc.RVData.ItemCount(), 1);
  EXPECT_EQ(plain.Doc.RVData.GetItem(0).Graphic->Width(), 33);
  EXPECT_EQ(plain.Doc.RVData.GetItem(0).Graphic->Height(), 11);
}

TEST(HtmlImport, HorizontalLines) {
  // Shading decides first: a shaded line is three-dimensional whatever its thickness. An unshaded
  // one is a plain line at thickness 1 and a rectangle at 3.
  struct TCase {
    Integer Thickness;
    bool Shaded;
    TRVBreakStyle Style;
  } cases[] = {{1, false, rvbsLine}, {3, false, rvbsRectangle}, {1, true, rvbs3d}, {4, true, rvbs3d}};
  for (const auto& c : cases) {
    auto line = std::make_unique<THvNode>(hvnHorzLine);
    line->Thickness = c.Thickness;
    line->Shaded = c.Shaded;
    // The top byte is set on purpose; 0x7F112233 must arrive as 0x112233, since only the low three
    // bytes are colour.
    line->LineColor = 0x7F112233;
    TImported tree;
    ImportTree(BodyOf(Nodes(std::move(line))), tree);
    ASSERT_EQ(tree.Doc.RVData.ItemCount(), 1);
    const auto& it = tree.Doc.RVData.GetItem(0);
    EXPECT_EQ(it.Kind, rvkBreak);
    EXPECT_EQ(it.BreakStyle, c.Style);
    EXPECT_EQ(it.BreakWidth, c.Thickness);
    EXPECT_EQ(it.BreakColor, 0x112233);
  }
  TImported page;
  Import("<p>a</p><hr><p>b</p>", page);
  ASSERT_EQ(page.Doc.RVData.ItemCount(), 3);
  EXPECT_EQ(page.Doc.RVData.GetItemKind(1), rvkBreak);
}

TEST(HtmlImport, TablesWithSpansWidthsAndCells) {
  TImported page;
  // Row one fills columns 0 to 3 with a cell of span 2 and two single ones. D in row two reaches
  // down into row three, so F, the first cell written there, lands in column 1. Rows two and three
  // are shorter than row one and have to be filled up.
  Import("<table border=1 cellpadding=3 cellspacing=4 width=\"50%\" bgcolor=\"#0000ff\">"
         "<tr><td colspan=2>A</td><td>B</td><td>C</td></tr>"
         "<tr><td rowspan=2 valign=top width=\"25%\" bgcolor=\"#ff0000\">D</td><td valign=middle>E</td></tr>"
         "<tr><td valign=bottom><p align=center>F</p></td></tr></table>",
         page);
  ASSERT_EQ(page.Doc.RVData.ItemCount(), 1);
  const auto& t = *page.Doc.RVData.GetItem(0).Table;
  EXPECT_EQ(t.ColCount(), 4) << "colspan 2 in a row of three cells";
  EXPECT_EQ(t.RowCount(), 3);
  EXPECT_EQ(t.Cells(0, 0)->ColSpan, 2);
  // A position covered by a neighbour's span holds a null pointer, not an empty cell. Code that
  // walks the grid must test for it, here for the column span and below for the row span.
  EXPECT_EQ(t.Cells(0, 1), nullptr);
  EXPECT_EQ(t.Cells(0, 0)->GetPlainText(), u"A");
  EXPECT_EQ(t.Cells(0, 3)->GetPlainText(), u"C");
  EXPECT_EQ(t.Cells(1, 0)->RowSpan, 2);
  EXPECT_EQ(t.Cells(2, 0), nullptr);
  EXPECT_EQ(t.Cells(1, 0)->VAlign, rvcTop);
  EXPECT_EQ(t.Cells(1, 1)->VAlign, rvcMiddle);
  EXPECT_EQ(t.Cells(2, 1)->VAlign, rvcBottom);
  EXPECT_EQ(t.Cells(1, 0)->Color, 0x0000FF);
  // One field carries both kinds of width: a positive number is pixels, a negative one is percent.
  // 25% becomes -25, and the table's 50% becomes -50.
  EXPECT_EQ(t.Cells(1, 0)->BestWidth, -25);
  EXPECT_EQ(t.BestWidth, -50);
  EXPECT_EQ(t.Color, 0xFF0000);
  EXPECT_EQ(t.BorderWidth, 1);
  EXPECT_EQ(t.CellPadding, 3);
  EXPECT_EQ(t.CellHSpacing, 4);
  // The cell is passed as the data to look in, because item 0 is counted within the cell while its
  // paragraph number still refers to the page's style table.
  EXPECT_EQ(Para(page, 0, t.Cells(2, 1)).Alignment, rvaCenter);
  EXPECT_EQ(t.Cells(1, 1)->GetItemPara(0), 0) << "cells' blocks start from paragraph style 0";

  TImported full;
  Import("<table width=\"100%\"><tr><td>x</td></tr></table>", full);
  EXPECT_EQ(full.Doc.RVData.GetItem(0).Table->BestWidth, 0) << "full width is automatic";

  // A table without rows gets one; short rows are filled; tenths of a
  // percent go to whole percent; borders, colours and pictures of cells.
  auto make = [](std::vector<std::vector<THvCell>> Rows) {
    auto tn = std::make_unique<THvNode>(hvnTable);
    tn->Table = std::make_unique<THvTable>();
    tn->Table->Rows = std::move(Rows);
    tn->Table->LightColor = 0xFFFFFF;
    tn->Table->DarkColor = 0x808080;
    auto block = std::make_unique<THvNode>(hvnTableBlock);
    block->Width = {true, false, 300};
    block->BgColor = 0x00FF00;
    block->Children = Nodes(std::move(tn));
    return block;
  };
  TImported empty;
  ImportTree(BodyOf(Nodes(make({}))), empty);
  ASSERT_EQ(empty.Doc.RVData.GetItemKind(0), rvkTable);
  const auto& et = *empty.Doc.RVData.GetItem(0).Table;
  EXPECT_EQ(et.RowCount(), 1);
  EXPECT_EQ(et.BestWidth, 300);
  EXPECT_EQ(et.Color, 0x00FF00) << "the table block's colour";
  EXPECT_EQ(et.BorderColor, 0x808080);
  EXPECT_EQ(et.BorderLightColor, 0xFFFFFF);

  // The rows are given different lengths, three cells and one, so the import has to add two cells
  // to the second row.
  std::vector<std::vector<THvCell>> rows(2);
  rows[0].resize(3);
  rows[1].resize(1);
  // A percentage in tenths: 255 stands for 25.5% and is stored as -25, with the fraction cut off
  // and not rounded.
  rows[0][1].Width = {true, true, 255};
  // Border flags 0 and 2 are the left and right sides. Switching them off leaves exactly top and
  // bottom in the visible set.
  rows[0][1].Border[0] = rows[0][1].Border[2] = false;
  rows[0][1].BorderColor = 0x01020304;
  // A cell's background is asked for through the same event as pictures in the text, so the log
  // must show this one name, once.
  rows[0][2].BackgroundImage = u"cellback.png";
  rows[0][2].Height = 44;
  TImported cells;
  std::vector<std::string> asked;
  ImportTree(BodyOf(Nodes(make(std::move(rows)))), cells,
             [&](const WideString& S, std::unique_ptr<TGraphic>& G, Integer&, Integer&) {
               asked.push_back(UTF8Encode(S));
               G = RVCreateGraphic("TPngImage", rvtest::PngBytes(2, 2, 5));
             });
  const auto& ct = *cells.Doc.RVData.GetItem(0).Table;
  EXPECT_EQ(ct.ColCount(), 3);
  ASSERT_NE(ct.Cells(1, 2), nullptr) << "rows are made equally long";
  EXPECT_EQ(ct.Cells(0, 1)->BestWidth, -25);
  EXPECT_EQ(ct.Cells(0, 1)->VisibleBorders, rvsideTop | rvsideBottom);
  EXPECT_EQ(ct.Cells(0, 1)->BorderColor, 0x020304);
  EXPECT_NE(ct.Cells(0, 2)->BackgroundImage, nullptr);
  EXPECT_EQ(ct.Cells(0, 2)->BestHeight, 44);
  EXPECT_EQ(asked, std::vector<std::string>{"cellback.png"});
}

TEST(HtmlImport, ListsByBulletKind) {
  // One row for each bullet kind. The bullet kinds use a fixed character as their format, empty
  // for blank and none, while the numbered kinds use a pattern with the level's number and a full
  // stop.
  struct TCase {
    THvBulletKind Kind;
    TRVListType Type;
    const char16_t* Format;
    const char16_t* FontName;  // nullptr: the item's
  } cases[] = {
      {hvlCircle, rvlstBullet, u"o", u"Courier New"},
      {hvlDecimal, rvlstDecimal, u"%0:s.", u"Arial"},
      {hvlDisc, rvlstBullet, u"\u00B7", u"Symbol"},
      {hvlLowerAlpha, rvlstLowerAlpha, u"%0:s.", nullptr},
      {hvlLowerRoman, rvlstLowerRoman, u"%0:s.", nullptr},
      {hvlSquare, rvlstBullet, u"\u00A7", u"Symbol"},
      {hvlUpperAlpha, rvlstUpperAlpha, u"%0:s.", nullptr},
      {hvlUpperRoman, rvlstUpperRoman, u"%0:s.", nullptr},
      {hvlBlank, rvlstBullet, u"", nullptr},
      {hvlNone, rvlstBullet, u"", nullptr},
  };
  for (const auto& c : cases) {
    // Makes a list item as the viewer's tree has it: the item node holds the marker's kind,
    // number, indent and font, and a block inside it holds the text.
    auto item = [&](const WideString& Text, Integer Start) {
      auto li = std::make_unique<THvNode>(hvnListItem);
      li->Bullet = c.Kind;
      li->StartNumber = Start;
      li->Indent = 40;
      li->ItemFont.Name = u"Verdana";
      li->ItemFont.Size = 11;
      li->ItemFont.Color = 0x112233;
      auto block = std::make_unique<THvNode>(hvnBlock);
      block->Children = Nodes(Section(Text));
      li->Children = Nodes(std::move(block));
      return li;
    };
    TImported tree;
    ImportTree(BodyOf(Nodes(item(u"one", 3), item(u"two", 3))), tree);
    const auto& d = tree.Doc.RVData;
    // Each list item becomes two document items, a marker followed by its text in the same
    // paragraph. The texts are therefore items 1 and 3.
    ASSERT_EQ(d.ItemCount(), 4);
    ASSERT_EQ(tree.Style.ListStyleCount(), 1) << "equal list styles are reused";
    const TRVListLevel& l = tree.Style.ListStyles[0].Levels.at(0);
    EXPECT_EQ(l.ListType, c.Type);
    EXPECT_EQ(l.FormatString, c.Format);
    // Kinds that draw a special glyph name a font of their own, since the character looks right
    // only in it; the others take the item's Verdana. Size and colour come from the item in every
    // case.
    EXPECT_EQ(l.FontName, c.FontName ? c.FontName : u"Verdana");
    EXPECT_EQ(l.FontSize, 11);
    EXPECT_EQ(l.FontColor, 0x112233);
    EXPECT_EQ(l.MarkerIndent, 40);
    // The marker stands at the item's indent of 40 and the text 20 further in, at 60.
    EXPECT_EQ(l.LeftIndent, 60);
    // The start number goes into the level itself only for decimal lists; the other kinds keep 1
    // there. The marker item carries the 3 in each case, as checked below.
    EXPECT_EQ(l.StartFrom, c.Kind == hvlDecimal ? 3 : 1);
    EXPECT_EQ(d.GetItemKind(0), rvkListMarker);
    EXPECT_EQ(d.GetItem(0).ListLevel, 0);
    EXPECT_EQ(d.GetItem(0).StartFrom, 3);
    EXPECT_FALSE(d.IsParaStart(1));
    EXPECT_EQ(d.GetItemTextW(3), u"two");
  }
  TImported page;
  Import("<ol><li>a</li><li>b</li></ol><ul type=circle><li>c</li></ul>", page);
  const auto& d = page.Doc.RVData;
  // Three list items give marker and text in turn, so the markers are items 0, 2 and 4.
  ASSERT_EQ(d.ItemCount(), 6);
  EXPECT_EQ(d.GetItem(0).ListNo, d.GetItem(2).ListNo);
  // The first marker of a list sets the number and the second continues from it. Were the flag set
  // on both, the second item would start counting again.
  EXPECT_TRUE(d.GetItem(0).UseStartFrom);
  EXPECT_FALSE(d.GetItem(2).UseStartFrom);
  EXPECT_EQ(page.Style.ListStyles[static_cast<size_t>(d.GetItem(0).ListNo)].Levels[0].ListType, rvlstDecimal);
  EXPECT_EQ(page.Style.ListStyles[static_cast<size_t>(d.GetItem(4).ListNo)].Levels[0].FormatString, u"o");
}

TEST(HtmlImport, BackgroundColourAndPicture) {
  TImported page;
  Import("<body bgcolor=\"#102030\"><p>x</p></body>", page);
  EXPECT_EQ(page.Doc.Color, 0x302010);
  struct TCase {
    // The last row uses a code outside the three named ones and must fall back to tiling.
    Integer Code;
    TBackgroundStyle Style;
  } cases[] = {{hvBackgroundCentred, bsCentered}, {hvBackgroundStretched, bsStretched}, {hvBackgroundTiled, bsTiled}, {3, bsTiled}};
  for (const auto& c : cases) {
    THvDocument tree = BodyOf(Nodes(Section(u"x")));
    tree.BackgroundImage = u"back.png";
    tree.BackgroundPlacement = c.Code;
    tree.BgColor = 0;  // not above 0: the window colour stays
    TImported t;
    ImportTree(tree, t, [](const WideString&, std::unique_ptr<TGraphic>& G, Integer&, Integer&) {
      G = RVCreateGraphic("TPngImage", rvtest::PngBytes(2, 2, 9));
    });
    EXPECT_EQ(t.Doc.BackgroundStyle, c.Style) << c.Code;
    EXPECT_NE(t.Doc.BackgroundBitmap, nullptr);
    // The window colour as a signed 32-bit number: -2147483648 + 5, which is 0x80000005.
    EXPECT_EQ(t.Doc.Color, -2147483643);
  }
}

TEST(HtmlImport, FormControlsShowTheirTexts) {
  TImported page;
  // Controls become text in brackets: an input shows its value with entities decoded, a button its
  // inner text without the markup, a select the option marked selected, and a textarea its
  // content. The hidden input must leave no trace, so only the one blank before it separates the
  // first two brackets.
  Import("<form><p>Name: <input type=\"text\" value=\"Ann &amp; Bo\"> <input type=hidden value=secret>"
         "<button>Go <b>now</b></button> <select><option>one<option selected>two</select>"
         "<textarea>long text</textarea></p></form>",
         page);
  const WideString text = page.Doc.RVData.GetPlainText();
  EXPECT_EQ(text, u"Name: [Ann & Bo] [Go now] [two][long text]") << UTF8Encode(text);
}

TEST(HtmlImport, ExtraColourNames) {
  THTMLViewer viewer(nullptr);
  // The handler answers false for a name it doesn't know and otherwise sets the colour and answers
  // true.
  viewer.OnColorName = [](const WideString& Name, TRVColor& C) {
    if (Name != u"GenHeaders") return false;
    C = 0x00C0FF;
    return true;
  };
  // The same word appears as a colour, as text and as a link target. Only the first may be looked
  // up; replacing it anywhere in the source would damage the other two.
  viewer.LoadFromString("<table bgcolor=\"GenHeaders\"><tr><td>x</td></tr></table>"
                        "<p style=\"color: GenHeaders\">GenHeaders <a href=\"GenHeaders\">y</a></p>");
  TImported out;
  TplxImportHTMLViewer().ImportDocument(viewer.Document(), out.Doc, out.Style);
  ASSERT_EQ(out.Doc.RVData.GetItemKind(0), rvkTable);
  EXPECT_EQ(out.Doc.RVData.GetItem(0).Table->Color, 0x00C0FF);
  EXPECT_EQ(Font(out, 1).Color, 0x00C0FF);
  EXPECT_EQ(out.Doc.RVData.GetItemTextW(1), u"GenHeaders ") << "only colour values are names";
  EXPECT_EQ(out.Doc.RVData.GetItemTag(2), u"GenHeaders");
}

TEST(HtmlImport, PackImporterAddsToItsView) {
  TRVStyle style;
  TRichView view(nullptr);
  view.SetStyle(&style);
  // Something must already be in the view, to show that loading HTML appends and doesn't clear
  // what is there.
  view.AddNLW(u"plain part", 0, 0);
  TRvHtmlImporter rvhi(nullptr);
  rvhi.RichView = &view;
  rvhi.DefaultFontName = u"Verdana";
  rvhi.DefaultFontSize = 8;
  rvhi.TextColor = 0x404040;
  rvhi.LinkColor = 0x00AA00;
  // The base path is put only before names without a scheme: "a.png" is asked for as
  // "/mail/files/a.png", while the cid: and http: names reach the handler unchanged.
  rvhi.BasePath = u"/mail/files";
  std::vector<std::string> asked;
  // This event passes width and height by value, so unlike the importer's own event the handler
  // can supply a picture but not resize it.
  rvhi.OnImageRequired2 = [&](TObject* Sender, const WideString& Source, Integer W, Integer H,
                              std::unique_ptr<TGraphic>& G) {
    EXPECT_EQ(Sender, &rvhi);
    asked.push_back(UTF8Encode(Source) + " " + std::to_string(W) + "x" + std::to_string(H));
    if (Source != u"cid:gone") G = RVCreateGraphic("TPngImage", rvtest::PngBytes(2, 2, 4));
  };
  rvhi.LoadHtml(u"<p>html <a href=\"vxsys://Go\">part</a><img src=\"a.png\" width=7 height=8>"
                u"<img src=\"cid:gone\"><img src=\"http://x/b.gif\"></p>");
  EXPECT_EQ(asked, (std::vector<std::string>{"/mail/files/a.png 7x8", "cid:gone 0x0", "http://x/b.gif 0x0"}));
  const auto& d = view.RVData();
  // The five are the text that was there, "html ", the link, a.png and b.gif. The cid: picture got
  // no graphic and is left out.
  ASSERT_EQ(d.ItemCount(), 5);
  EXPECT_EQ(d.GetItemTextW(0), u"plain part") << "added at the end";
  EXPECT_TRUE(d.IsParaStart(1));
  EXPECT_EQ(style.TextStyles[static_cast<size_t>(d.GetItemStyle(1))].FontName, u"Verdana");
  EXPECT_EQ(style.TextStyles[static_cast<size_t>(d.GetItemStyle(1))].Size, 8);
  EXPECT_EQ(style.TextStyles[static_cast<size_t>(d.GetItemStyle(1))].Color, 0x404040);
  EXPECT_EQ(style.TextStyles[static_cast<size_t>(d.GetItemStyle(2))].Color, 0x00AA00);
  EXPECT_EQ(d.GetItemTag(2), u"vxsys://Go");
  EXPECT_EQ(d.GetItemKind(3), rvkPicture);

  // The home page's side page: full-width and 95 % tables with padding and
  // spacing, a named colour, centred divisions, linked pictures with their
  // alternative text, bold, font size 3 and no-break spaces.
  RvHtmlSetColorNameResolver([](const WideString& Name, TRVColor& C) {
    if (Name != u"GenHeaders") return false;
    C = 0xEEDDCC;
    return true;
  });
  view.Clear();
  rvhi.LoadHtml(u"<html><body><table width=\"100%\" cellpadding=\"4\" cellspacing=\"0\"><tr><td>"
                u"<div align=\"center\"><a href=\"vxsys://Image\"><img src=\"home.png\" alt=\"Side picture\"></a>"
                u"</div></td></tr></table>"
                u"<table width=\"95%\" bgcolor=\"GenHeaders\" cellpadding=\"2\" cellspacing=\"1\"><tr>"
                u"<td align=\"left\" height=\"24\"><font size=\"3\"><b>&nbsp;What would you like to do?&nbsp;</b>"
                u"</font></td></tr></table></body></html>");
  // Reset before the first ASSERT below: a failed ASSERT leaves the test at once, and the resolver
  // would then still answer for tests that run later.
  RvHtmlSetColorNameResolver({});
  // The reference d was taken before the view was cleared and is still used here, so clearing must
  // empty the same data object and not replace it. Two items means the earlier content is gone and
  // each table is one item.
  ASSERT_EQ(d.ItemCount(), 2);
  const auto& t1 = *d.GetItem(0).Table;
  EXPECT_EQ(t1.BestWidth, 0);
  EXPECT_EQ(t1.CellPadding, 4);
  EXPECT_EQ(t1.CellHSpacing, 0);
  ASSERT_EQ(t1.Cells(0, 0)->ItemCount(), 1);
  const auto& picture = t1.Cells(0, 0)->GetItem(0);
  EXPECT_EQ(picture.FileName, "home.png");
  // A picture inside a link becomes a kind of its own, with the link target in its tag; a plain
  // picture kind would lose the link.
  EXPECT_EQ(picture.Kind, rvkHotPicture);
  EXPECT_EQ(picture.Tag, u"vxsys://Image");
  EXPECT_EQ(picture.Alt, u"Side picture");
  EXPECT_EQ(style.ParaStyles[static_cast<size_t>(t1.Cells(0, 0)->GetItemPara(0))].Alignment, rvaCenter);
  const auto& t2 = *d.GetItem(1).Table;
  EXPECT_EQ(t2.BestWidth, -95);
  EXPECT_EQ(t2.Color, 0xEEDDCC);
  EXPECT_EQ(t2.CellPadding, 2);
  const auto* cell = t2.Cells(0, 0);
  ASSERT_EQ(cell->ItemCount(), 1);
  // No-break spaces are kept as U+00A0 even at the ends of the cell, where ordinary blanks would
  // be dropped.
  EXPECT_EQ(cell->GetItemTextW(0), u"\u00A0What would you like to do?\u00A0");
  EXPECT_EQ(style.TextStyles[static_cast<size_t>(cell->GetItemStyle(0))].Style, TFontStyles{fsBold});
  EXPECT_EQ(style.TextStyles[static_cast<size_t>(cell->GetItemStyle(0))].Size, 8) << "size 3 is the default";
}

// Pages of our own writers come back as the documents they were, for what
// the HTML reader keeps: text styles (font, size, style, colours, sub- and
// superscript as +-20), alignments, links and tables.
TEST(HtmlImport, OwnPagesComeBack) {
  // A fixed seed and plain remainders instead of the library's distributions, whose results may
  // differ between implementations.
  std::mt19937 random(8520);
  const char16_t* fonts[] = {u"Arial", u"Courier New", u"Verdana"};
  for (int round = 0; round < 40; ++round) {
    TRVStyle style;
    // The base font equals the defaults that Import gives its viewer, so text for which the writer
    // emits no font still reads back as the same font.
    style.TextStyles[0].FontName = u"Tahoma";
    style.TextStyles[0].Size = 9;
    TRVDocument doc(&style);
    const int paras = 1 + static_cast<int>(random() % 5);
    for (int p = 0; p < paras; ++p) {
      TParaInfo para;
      para.Alignment = static_cast<TRVAlignment>(random() % 4);
      const Integer pn = style.FindOrAddParaStyle(para);
      const int runs = 1 + static_cast<int>(random() % 4);
      for (int r = 0; r < runs; ++r) {
        TFontInfo f = style.TextStyles[0];
        f.FontName = fonts[random() % 3];
        f.Size = 8 + static_cast<Integer>(random() % 10);
        if (random() % 2) f.Style.Include(fsBold);
        if (random() % 3 == 0) f.Style.Include(fsItalic);
        if (random() % 4 == 0) f.Style.Include(fsUnderline);
        f.Color = static_cast<TRVColor>(random() & 0xFFFFFF);
        if (random() % 4 == 0) f.BackColor = static_cast<TRVColor>(random() & 0xFFFFFF);
        // Only 20 up or down is drawn, since HTML has just sub and sup for this and the reader
        // gives those two values back.
        if (random() % 6 == 0) f.VShift = random() % 2 ? 20 : -20;
        f.Jump = random() % 5 == 0;
        const Integer sn = style.FindOrAddTextStyle(f);
        WideString text = u"w" + UTF8Decode(std::to_string(random() % 1000)) + (random() % 2 ? u" \u00E9\u4E2D" : u"");
        // The first run opens the paragraph with its style; -1 on the later ones appends them to
        // the same line.
        doc.RVData.AddNLW(text, sn, r == 0 ? pn : -1);
        if (f.Jump) doc.RVData.SetItemTag(doc.RVData.ItemCount() - 1, u"http://e.org/" + text);
      }
    }
    if (random() % 2) {
      auto t = std::make_unique<TRVTableItemInfo>(2, 2);
      for (Integer r = 0; r < 2; ++r)
        for (Integer c = 0; c < 2; ++c) t->Cells(r, c)->SetItemTextW(0, u"c" + UTF8Decode(std::to_string(r * 2 + c)));
      // Half of the tables get a merged cell, so the comparison below also meets null positions
      // and the written spans.
      if (random() % 2) t->MergeCells(0, 0, 2, 1);
      doc.RVData.AddTable(std::move(t), 0);
    }
    // The importer joins neighbouring texts of one style. Two runs drawn here can have equal
    // styles too, so the source is brought to its normal form before items are compared one by
    // one.
    doc.RVData.Normalize();
    THtmlDocumentWriter w;
    w.Options = {rvsoUTF8};
    // Odd rounds write inline CSS and even rounds don't, so both ways of expressing a style are
    // read back.
    if (round % 2) w.Options.Include(rvsoInlineCSS);
    TImported back;
    back.Style.TextStyles[0] = style.TextStyles[0];
    Import(w.Write(doc), back);
    const auto& a = doc.RVData;
    const auto& b = back.Doc.RVData;
    // Collected only for the failure message: when the counts differ, the page and the items read
    // from it show where a text was split or joined.
    std::string items;
    for (Integer i = 0; i < b.ItemCount(); ++i) items += "[" + UTF8Encode(b.GetItemTextW(i)) + "]";
    ASSERT_EQ(a.ItemCount(), b.ItemCount()) << "round " << round << "\n" << w.Write(doc) << items;
    for (Integer i = 0; i < a.ItemCount(); ++i) {
      SCOPED_TRACE("round " + std::to_string(round) + " item " + std::to_string(i));
      ASSERT_EQ(a.GetItemKind(i), b.GetItemKind(i));
      EXPECT_EQ(a.IsParaStart(i), b.IsParaStart(i));
      if (a.GetItemKind(i) == rvkTable) {
        const auto& ta = *a.GetItem(i).Table;
        const auto& tb = *b.GetItem(i).Table;
        ASSERT_EQ(ta.RowCount(), tb.RowCount());
        ASSERT_EQ(ta.ColCount(), tb.ColCount());
        for (Integer r = 0; r < ta.RowCount(); ++r)
          for (Integer c = 0; c < ta.ColCount(); ++c) {
            // Spans are compared through their effect: a position covered in one grid has to be
            // covered in the other.
            ASSERT_EQ(ta.Cells(r, c) == nullptr, tb.Cells(r, c) == nullptr);
            if (ta.Cells(r, c)) EXPECT_EQ(ta.Cells(r, c)->GetPlainText(), tb.Cells(r, c)->GetPlainText());
          }
        continue;
      }
      EXPECT_EQ(a.GetItemTextW(i), b.GetItemTextW(i));
      EXPECT_EQ(a.GetItemTag(i), b.GetItemTag(i));
      // The two documents have separate style tables, and the same look may have different numbers
      // in them. The styles are therefore compared by content, field by field.
      TFontInfo fa = style.TextStyles[static_cast<size_t>(a.GetItemStyle(i))];
      TFontInfo fb = back.Style.TextStyles[static_cast<size_t>(b.GetItemStyle(i))];
      EXPECT_EQ(fa.FontName, fb.FontName);
      EXPECT_EQ(fa.Size, fb.Size);
      EXPECT_EQ(fa.Style, fb.Style);
      EXPECT_EQ(fa.Color, fb.Color);
      EXPECT_EQ(fa.BackColor, fb.BackColor);
      EXPECT_EQ(fa.VShift, fb.VShift);
      EXPECT_EQ(fa.Jump, fb.Jump);
      EXPECT_EQ(style.ParaStyles[static_cast<size_t>(a.GetItemPara(i))].Alignment,
                back.Style.ParaStyles[static_cast<size_t>(b.GetItemPara(i))].Alignment);
    }
  }
}

// Outside input: cut, repeated and scrambled pages, deep nesting and long
// text give a document or a clean failure.
TEST(HtmlImport, DamagedPagesImport) {
  unsigned seed = 91;
  // Seed and round count can come from the environment, to replay a failure or run longer; the
  // fixed defaults make an ordinary run repeatable.
  if (const char* s = std::getenv("VX_HTML_SEED")) seed = static_cast<unsigned>(std::strtoul(s, nullptr, 10));
  int rounds = 15;
  if (const char* s = std::getenv("VX_HTML_ROUNDS")) rounds = std::atoi(s);
  std::mt19937 random(seed);
  // Fragments chosen to break assumptions: spans far too large or negative, attributes whose quote
  // never closes, bytes that are not UTF-8, comment marks without a partner, and character
  // references outside the valid range. 1114112 is 0x110000, one past the last Unicode code point.
  const std::string pieces[] = {"<p>", "</p>", "<table>", "<tr>", "<td colspan=9999>", "<td rowspan=-4>", "</td>",
                                "</table>", "<ul>", "<li>", "<ol start=x>", "<img src=\"a\" width=99999>", "<br>",
                                "<input value=\"", "<select><option>", "<button>", "<b>", "<a href=\"", "&#x0;",
                                "&#1114112;", "&amp", "<!--", "-->", "<hr size=0>", "\xC3", "\xFF\xFE", "text ",
                                "<font size=99 color=GenHeaders>", "<span style=\"margin-left: -99999px\">", "<"};
  for (int round = 0; round < rounds; ++round) {
    std::string html;
    const int n = static_cast<int>(random() % 60);
    for (int i = 0; i < n; ++i) html += pieces[random() % std::size(pieces)];
    TImported out;
    try {
      Import(html, out, [](const WideString&, std::unique_ptr<TGraphic>& G, Integer& W, Integer& H) {
        G = RVCreateGraphic("TPngImage", rvtest::PngBytes(1, 1, 1));
        // One fragment asks for a width of 99999; the handler reduces what it is offered, so the
        // pictures themselves stay small.
        W = std::min<Integer>(W, 100);
        H = std::min<Integer>(H, 100);
      });
    } catch (const Exception&) {
      continue;  // a clean failure
    }
    // The walk also goes into table cells. An item's paragraph and text style numbers must lie
    // inside the tables, or a later lookup would read past their end. ASSERT returns only from
    // this lambda, so a failure ends the check of one list and not the test.
    RVWalkLists(out.Doc.RVData, [&](TCustomRVData& D) {
      for (Integer i = 0; i < D.ItemCount(); ++i) {
        ASSERT_LT(D.GetItemPara(i), out.Style.ParaStyleCount());
        if (D.GetItemKind(i) == rvkText) ASSERT_LT(D.GetItemStyle(i), out.Style.TextStyleCount());
      }
    });
  }
  // Spans beyond any page: the grid is cut, not allocated.
  TImported wide;
  // Taken at their word these spans ask for 10 to the power of 16 positions, far more than a
  // 32-bit product can hold. The importer has to limit the grid before it multiplies or allocates.
  Import("<table><tr><td colspan=100000000 rowspan=100000000>x</td><td>y</td></tr></table>", wide);
  ASSERT_EQ(wide.Doc.RVData.GetItemKind(0), rvkTable);
  EXPECT_LE(wide.Doc.RVData.GetItem(0).Table->RowCount() * wide.Doc.RVData.GetItem(0).Table->ColCount(), 100000);
  std::string deep;
  // 10000 open tags with no closing ones, block and inline by turns. Parsing, walking and freeing
  // such a tree must not use up the stack, and the text at the innermost level must still arrive.
  for (int i = 0; i < 10000; ++i) deep += i % 2 ? "<span>" : "<div>";
  deep += "bottom";
  TImported d;
  Import(deep, d);
  EXPECT_NE(d.Doc.RVData.GetPlainText().find(u"bottom"), WideString::npos);
  int words = 3000;  // scripts/fuzz runs more, and 50 MB of text
  if (const char* s = std::getenv("VX_HTML_WORDS")) words = std::atoi(s);
  std::string big = "<p>";
  for (int i = 0; i < words; ++i) big += "word <b>bold</b> ";
  TImported b;
  Import(big, b);
  // Each repetition adds one plain and one bold run, so 3000 words give 6000 items. The blank
  // after the last bold word adds none, otherwise there would be one more.
  EXPECT_EQ(b.Doc.RVData.ItemCount(), 2 * words);
  // Megabytes of plain text in one paragraph (scripts/fuzz: 50).
  if (const char* s = std::getenv("VX_HTML_TEXT_MB")) {
    std::string text = "<p>";
    // Shifting left by 20 turns the number of megabytes into bytes.
    const size_t size = static_cast<size_t>(std::atoi(s)) << 20;
    while (text.size() < size) text += "plain words of a long page ";
    TImported t;
    Import(text, t);
    EXPECT_EQ(t.Doc.RVData.ItemCount(), 1);
  }
}

// The viewer's sections for random nested bold, italic, underline and link
// markup with line breaks, pictures and form controls: the text, the look of
// each character, the pictures and controls at their places, and one font
// change only where the look changes, as a stack of the open tags says
// (replay with VX_HTML_SEED=<seed>, more with VX_HTML_ROUNDS).
TEST(HtmlImport, SectionFontsOfRandomMarkupFollowTheTags) {
  unsigned seed = 20261220;
  if (const char* s = std::getenv("VX_HTML_SEED")) seed = static_cast<unsigned>(std::strtoul(s, nullptr, 10));
  int rounds = 12;
  if (const char* s = std::getenv("VX_HTML_ROUNDS")) rounds = std::atoi(s);
  std::mt19937 random(seed);
  // The look of one character. The defaulted comparison covers all four members, so a member added
  // here is checked automatically.
  struct TLook {
    bool Bold = false, Italic = false, Underline = false;
    WideString Link;
    bool operator==(const TLook&) const = default;
  };
  // One line as the test expects it. Looks has exactly one entry for each character of Text;
  // images and controls are stored with the index of their placeholder character in Text.
  struct TLine {
    WideString Text;
    std::vector<TLook> Looks;
    std::vector<std::pair<Integer, WideString>> Images, Controls;
  };
  int breaks = 0, pictures = 0, controls = 0;
  for (int round = 0; round < rounds; ++round) {
    std::string html = "<html><body>";
    std::vector<TLine> expected;
    // Counts over the whole page, not per paragraph, because each control's placeholder character
    // is derived from it.
    Integer controlNo = 0;
    const int paragraphs = 1 + static_cast<int>(random() % 6);
    for (int p = 0; p < paragraphs; ++p) {
      html += "<p>";
      expected.emplace_back();
      std::vector<std::string> open;  // the tags open, innermost last
      // Works the look out anew from all open tags instead of switching flags. With b open twice,
      // closing one leaves the text bold, as it must.
      auto look = [&] {
        TLook l;
        for (const std::string& t : open) {
          if (t == "b") l.Bold = true;
          if (t == "i") l.Italic = true;
          if (t == "u") l.Underline = true;
          // An open link is kept on the stack as "a " and its target; rfind from position 0 is a
          // test for that prefix, and the rest of the string is the link.
          if (t.rfind("a ", 0) == 0) {
            l.Underline = true;  // links are underlined
            l.Link = UTF8Decode(t.substr(2));
          }
        }
        return l;
      };
      // Text and Looks grow only through here, which keeps them equally long.
      auto put = [&](char16_t C) {
        expected.back().Text += C;
        expected.back().Looks.push_back(look());
      };
      bool afterWord = false;
      const int tokens = 1 + static_cast<int>(random() % 40);
      for (int t = 0; t < tokens; ++t) {
        const unsigned kind = random() % 10;
        const bool inLink =
            std::any_of(open.begin(), open.end(), [](const std::string& o) { return o.rfind("a ", 0) == 0; });
        // The last token is made a word whatever was drawn, so no line is empty or ends in a
        // break, and tags opened before it have text to act on.
        if (kind <= 2 || t + 1 == tokens) {
          // The blank is written just before the word, after any tags opened or closed since the
          // last one, and so takes the look in force here. At the start of a line none is written,
          // since the viewer would drop it.
          if (afterWord) {  // one blank between two words, in the look of where it stands
            html += " ";
            put(u' ');
          }
          const std::string word = "w" + std::to_string(random() % 1000);
          html += word;
          for (char c : word) put(static_cast<char16_t>(c));
          afterWord = true;
        } else if (kind == 3 && !open.empty()) {
          const std::string tag = open.back();
          open.pop_back();
          // Cuts the target off a link entry to get the tag name. For "b" no blank is found and
          // substr takes the whole string.
          html += "</" + tag.substr(0, tag.find(' ')) + ">";
        } else if (kind == 4 && afterWord && t + 2 < tokens) {
          html += "<br>";
          expected.emplace_back();
          // Until the next word, no second break, picture or control can be drawn, so a line
          // always begins with a word.
          afterWord = false;
          ++breaks;
        } else if (kind == 5 && afterWord) {
          const WideString source = u"p/" + UTF8Decode(std::to_string(random() % 100)) + u".png";
          html += "<img src=\"" + UTF8Encode(source) + "\" width=8 height=8>";
          expected.back().Images.emplace_back(static_cast<Integer>(expected.back().Text.size()), source);
          // The viewer puts U+FFFC into the section text where a picture stands. The position is
          // stored before this character is added, so it points at the placeholder.
          put(u'\uFFFC');
          ++pictures;
        } else if (kind == 6 && afterWord) {
          const WideString value = u"v" + UTF8Decode(std::to_string(random() % 100));
          html += "<input value=\"" + UTF8Encode(value) + "\">";
          expected.back().Controls.emplace_back(static_cast<Integer>(expected.back().Text.size()), value);
          // Each control gets a character of its own from U+E000 upwards: the third on a page is
          // U+E002, even if it stands in a later paragraph.
          put(static_cast<char16_t>(0xE000 + controlNo++));
          ++controls;
        } else if (kind == 7 && !inLink) {
          // Reached only when no link is open, so links never nest and one target per character is
          // enough.
          const std::string target = "http://x.test/" + std::to_string(random() % 100);
          html += "<a href=\"" + target + "\">";
          open.push_back("a " + target);
        } else {
          // This branch also takes the draws that couldn't be used: a close with nothing open, a
          // break or picture before a word, a link inside a link. Kind 8 opens bold, the rest
          // italic or underline.
          const std::string tag = kind == 8 ? "b" : random() % 2 ? "i" : "u";
          html += "<" + tag + ">";
          open.push_back(tag);
        }
      }
      // Leftover tags are closed from the innermost outwards, so the markup is well nested and no
      // look runs on into the next paragraph.
      while (!open.empty()) {
        html += "</" + open.back().substr(0, open.back().find(' ')) + ">";
        open.pop_back();
      }
      html += "</p>";
    }
    html += "</body></html>";

    THTMLViewer viewer(nullptr);
    viewer.LoadFromString(html);
    // Sections lie two levels below the body, one block for each paragraph and one section for
    // each line in it. The pointers refer into the viewer's document, so the viewer must outlive
    // them.
    std::vector<const THvNode*> sections;
    for (const auto& block : viewer.Document().Blocks.front()->Children)
      for (const auto& child : block->Children)
        if (child->Kind == hvnSection) sections.push_back(child.get());
    ASSERT_EQ(sections.size(), expected.size()) << html;
    for (size_t k = 0; k < sections.size(); ++k) {
      const THvNode& got = *sections[k];
      const TLine& want = expected[k];
      ASSERT_EQ(UTF8Encode(got.Text), UTF8Encode(want.Text)) << html;
      ASSERT_FALSE(got.Fonts.empty()) << html;
      // The first font has to start at 0, or the opening characters would have none. Later
      // positions must rise strictly, and neighbours must differ, which rules out needless splits.
      ASSERT_EQ(got.Fonts.front().Pos, 0) << html;
      for (size_t f = 1; f < got.Fonts.size(); ++f) {
        ASSERT_GT(got.Fonts[f].Pos, got.Fonts[f - 1].Pos) << html;
        ASSERT_FALSE(got.Fonts[f].Font == got.Fonts[f - 1].Font) << "a change to the same font at " << got.Fonts[f].Pos
                                                                  << " in " << html;
      }
      // The font index only moves forward while the characters are walked: it advances as soon as
      // the next entry's position is reached, so each character is compared with the last font
      // that starts at or before it.
      size_t f = 0;
      for (size_t c = 0; c < got.Text.size(); ++c) {
        while (f + 1 < got.Fonts.size() && got.Fonts[f + 1].Pos <= static_cast<Integer>(c)) ++f;
        const THvFont& font = got.Fonts[f].Font;
        const TLook have{font.Style.Contains(fsBold), font.Style.Contains(fsItalic), font.Style.Contains(fsUnderline),
                         font.Link};
        ASSERT_TRUE(have == want.Looks[c]) << "character " << c << " of line " << k << " in " << html;
      }
      ASSERT_EQ(got.Images.size(), want.Images.size()) << html;
      for (size_t i = 0; i < got.Images.size(); ++i) {
        EXPECT_EQ(got.Images[i].Pos, want.Images[i].first) << html;
        EXPECT_EQ(UTF8Encode(got.Images[i].Source), UTF8Encode(want.Images[i].second)) << html;
      }
      ASSERT_EQ(got.Controls.size(), want.Controls.size()) << html;
      for (size_t i = 0; i < got.Controls.size(); ++i) {
        EXPECT_EQ(got.Controls[i].Pos, want.Controls[i].first) << html;
        EXPECT_EQ(UTF8Encode(got.Controls[i].Text), UTF8Encode(want.Controls[i].second)) << html;
      }
    }
  }
  // The rounds met every kind of piece, so that each check above could fail.
  EXPECT_GT(breaks, 0);
  EXPECT_GT(pictures, 0);
  EXPECT_GT(controls, 0);
}

// Gives an empty string if the directory isn't set or the file can't be read, and leaves it to the
// caller to reject that. Binary mode keeps the bytes of the page as they are.
std::string ReadFixture(const std::string& Name) {
  const char* dir = std::getenv("RV_FIXTURES");
  if (!dir) return std::string();
  std::ifstream in(std::string(dir) + "/" + Name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Pages of other writers (pandoc, LibreOffice) and of ours import without
// error, and the document holds the text and links that Python's html.parser
// reads from the page.
TEST(HtmlImport, PagesOfOtherWritersReadAsTheyShow) {
  const char* checker = std::getenv("HTML_CHECKER");
  // Without the checker the test fails and isn't skipped, so a wrong setup doesn't pass unnoticed.
  ASSERT_NE(checker, nullptr);
  // The process number keeps test runs going on at the same time out of each other's files.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("vx-html-import-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::string command = std::string("python3 '") + checker + "'";
  std::vector<std::pair<std::string, std::string>> pages = {{"pandoc-2.17.html", ReadFixture("pandoc-2.17.html")},
                                                           {"libreoffice-7.4.html", ReadFixture("libreoffice-7.4.html")}};
  {
    TRVStyle style;
    TRVDocument doc(&style);
    TImported from;
    Import(pages[0].second, from);
    THtmlDocumentWriter w;
    // The comma expression sets the flavour and then writes, in that order. Both of our own pages
    // are made from the imported first page, so they pass through import, writer and import again
    // and must still show the same text.
    pages.push_back({"ours-plain.html", (w.Flavour = rvhfPlain, w.Write(from.Doc))});
    w.Flavour = rvhfStyleSheets;
    pages.push_back({"ours-css.html", w.Write(from.Doc)});
  }
  for (const auto& [name, html] : pages) {
    ASSERT_FALSE(html.empty()) << name;
    TImported out;
    Import(html, out);
    WideString text = out.Doc.RVData.GetPlainText();
    // The expected file has one record to a line, so line ends inside the text are turned into
    // blanks before it is written as a single record.
    for (char16_t& c : text)
      if (c == u'\r' || c == u'\n') c = u' ';
    EXPECT_NE(text.find(u"The roses need water every second day; see the plan for more."), WideString::npos) << name;
    EXPECT_NE(text.find(u"Caf\u00E9 corner with \u20AC prices"), WideString::npos) << name;
    // The records for the checker: T with the page's text, an X line, then one L line for each
    // linked text in document order.
    std::string expected = "T " + UTF8Encode(text) + "\nX images\n";
    RVWalkItems(out.Doc.RVData, [&](TCustomRVData& D, Integer I) {
      const auto& it = D.GetItem(I);
      if (it.Kind == rvkText && out.Style.TextStyles[static_cast<size_t>(it.StyleNo)].Jump && !it.TextW().empty())
        expected += "L " + UTF8Encode(it.Tag) + "\n";
    });
    // The stream is a temporary and closes at the end of the statement, so both files are complete
    // on disk before the checker runs.
    std::ofstream(dir / name, std::ios::binary) << html;
    std::ofstream(dir / (name + ".expected"), std::ios::binary) << expected;
    command += " '" + (dir / name).string() + "' '" + (dir / (name + ".expected")).string() + "'";
  }
  // One run checks all pages, given as pairs of page and expected file. Error output is merged in
  // and the whole answer must be "ok", so even a warning from the script fails the test.
  EXPECT_EQ(rvtest::RunCommand(command + " 2>&1"), "ok\n");
  std::filesystem::remove_all(dir);
}

}  // namespace
