/*
 * Checks that a board survives the trip through the database. Tests fill a board or insert rows by
 * SQL, save or load through the store, then compare the raw rows, a board loaded afresh, or both.
 * Blocks and connectors are turned into text images, so comparing two string lists covers many
 * fields at once. A save writes blocks and connectors if MindMapProperties has a row for the
 * board, so tests insert that row first unless its absence is the subject. Rich bodies, picture
 * pixels and icons are not in the images and are checked apart.
 */
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

#include "platform/richview/RVTable.h"
#include "platform/rtl/Streams.h"
#include "platform/vcl/Resources.h"
#include "tests/support/EnvNumber.h"
#include "tests/support/TestFolder.h"

#include "NoteboardStoreFixture.h"

namespace {

// Pads to eight digits, so 0xFF gives "000000FF" and values line up in a failure message.
std::string StoreHex(Cardinal V) {
  char text[16];
  std::snprintf(text, sizeof text, "%08X", V);
  return text;
}

std::string StoreFontImage(const TFont& F) {
  // The style letters come in the fixed order B, U, I, S, so the text does not depend on the order
  // in which styles were set. The charset is cast to int to be printed as a number.
  std::ostringstream out;
  out << UTF8Encode(F.Name()) << "/" << F.Size() << "/" << (F.Style().Contains(fsBold) ? "B" : "")
      << (F.Style().Contains(fsUnderline) ? "U" : "") << (F.Style().Contains(fsItalic) ? "I" : "")
      << (F.Style().Contains(fsStrikeOut) ? "S" : "") << "/" << static_cast<int>(F.Charset()) << "/"
      << StoreHex(static_cast<Cardinal>(F.Color()));
  return out.str();
}

// Every stored field of a block, as text.
std::string StoreBlockImage(const TmmObjectBase& B) {
  // The row id is left out on purpose: it is -1 before the first save and a real id afterwards, so
  // an image with it could not match across a reload. Of the back picture just the width goes in,
  // with 0 for none.
  std::ostringstream out;
  out << B.CellID << " " << B.InternalId << " " << B.Top << "," << B.Left << "," << B.Width << "," << B.Height << " "
      << B.Visible << B.Locked << B.ShadowVisible << " " << B.ShadowOffsetX << "," << B.ShadowOffsetY << ","
      << B.ShadowIntensity << "," << StoreHex(B.ShadowColor) << "," << B.ShadowBlur << " " << StoreFontImage(*B.TitleFont)
      << " [" << UTF8Encode(B.TitleText) << "] " << StoreFontImage(*B.DescriptionFont) << " ["
      << UTF8Encode(B.CommentsText) << "] " << B.BackImageStyle << B.ShowBackImage << " " << StoreHex(B.BorderColor)
      << " " << StoreHex(static_cast<Cardinal>(B.BorderWidth)) << " " << B.BorderVisible << B.DescriptionVisible
      << B.TitleVisible << B.FooterVisible << " flag " << B.FlagId << " " << StoreHex(B.TitleBackground) << ","
      << StoreHex(B.FooterBackground) << "," << StoreHex(B.BodyBackground) << " " << B.BodyBackgroundAlpha << " "
      << B.GroupIndex << " image " << (B.BackImage ? B.BackImage->Width() : 0);
  // Connectors are written in the order the block holds them, so two images match if that order
  // survived the save as well.
  for (const auto& l : B.Links)
    out << " link->" << l->LinkToId << ":" << l->LinkType << "," << StoreHex(l->LineColor) << "," << l->LineWidth << ","
        << l->ConnectorType << "," << l->StaticFromPos << l->iFromPos << "," << l->StaticToPos << l->iToPos << ","
        << l->ToArrowHeadSize << "," << l->ToArrowHeadTailSize << "," << l->ToArrowHeadType << ","
        << StoreHex(l->ToArrowColor) << "," << l->FromArrowHeadSize << "," << l->FromArrowHeadTailSize << ","
        << l->FromArrowHeadType << "," << StoreHex(l->FromArrowColor);
  return out.str();
}

// The blocks in CellID order: the order rows come back in is the engine's.
std::vector<std::string> StoreBoardImage(const TNoteboard& Board) {
  std::vector<std::string> images;
  for (const auto& b : Board.Blocks()) images.push_back(StoreBlockImage(*b));
  // An image starts with its CellID, so sorting the texts sorts the blocks.
  std::sort(images.begin(), images.end());
  return images;
}

std::string StoreBodyText(TPlixRVE* Editor) { return Editor == nullptr ? "<none>" : UTF8Encode(Editor->GetPlainText()); }

}  // namespace

// ---- every column, with edge values --------------------------------------------------

TEST_F(NoteboardStoreTest, EdgeValuesOfEveryColumnRoundTripAndASecondSaveWritesTheSameRows) {
  // Without this row the save below would write neither the blocks nor the canvas.
  AddPropertiesRow();
  Board->CanvasColor = 0x80FF0000;
  Board->CanvasImageMode = 3;
  // The seed has 0x7F as its top byte, so a picture format that drops alpha or makes it opaque
  // fails the comparison after the reload.
  Board->CanvasImage = Picture(5, 4, 0x7F102030);
  struct TEdge {
    TColor32 Color;
    Integer Top, Left;
    const char16_t* Title;
    TFontStyles Style;
    Integer Charset;
  };
  // The first entry takes negative positions, a colour with every bit set, all four styles and a
  // character outside the 16-bit range; the second is zero or empty nearly throughout; the third
  // has a colour whose top bit is set but which is not all ones. Charset also picks the flags
  // below: 0 makes a block locked and without shadow.
  const TEdge edges[] = {
      {0xFFFFFFFF, -40, -25, u"\U0001F4DD note \u0416\u4E2D", TFontStyles{fsBold, fsUnderline, fsItalic, fsStrikeOut},
       255},
      {0x00000000, 0, 0, u"plain", TFontStyles{}, 0},
      {0x80FF0000, 12, -1, u"\u20AC \u0141\u00F3d\u017A", TFontStyles{fsItalic}, 128},
  };
  TResourceStream iconBytes(HInstance, "MMC_0000", "SICON");
  for (const TEdge& e : edges) {
    TmmObjectBase* b = Board->AddBlock(e.Left, e.Top);
    // The position is set again directly, so the stored values do not hang on how AddBlock places
    // a block.
    b->Top = e.Top;
    b->Left = e.Left;
    b->ShadowColor = e.Color;
    // BorderColor also serves as a key later on: it equals the seed of the back picture, from
    // which the expected picture is rebuilt.
    b->BorderColor = e.Color;
    b->TitleBackground = e.Color;
    // The inverted colour differs from the title's and the body's, so mixed-up background columns
    // would show.
    b->FooterBackground = ~e.Color;
    b->BodyBackground = e.Color;
    b->BorderWidth = 0x64010902;
    b->TitleText = e.Title;
    b->CommentsText = WideString(e.Title) + u" \U00010348";
    b->TitleFont->SetStyle(e.Style);
    b->TitleFont->SetCharset(static_cast<TFontCharset>(e.Charset));
    b->TitleFont->SetColor(static_cast<TColor>(e.Color));
    // Gives 0, 255 and 127 for title charsets 255, 0 and 128. The two fonts of a block never share
    // a charset, so swapped columns are noticed.
    b->DescriptionFont->SetCharset(static_cast<TFontCharset>(255 - e.Charset));
    b->DescriptionFont->SetStyle(e.Style);
    b->ShadowVisible = e.Charset != 0;
    b->Locked = e.Charset == 0;
    // Gives flag ids 258, 3 and 131; the first is looked for in IconImageIndex below.
    b->FlagId = e.Charset + 3;
    b->BackImage = Picture(3, 2, e.Color);
    b->ShowBackImage = true;
    b->BackImageStyle = 2;
  }
  // A custom icon on the last block.
  TmmObjectBase* last = Board->Block(2);
  last->CustomIcon = std::make_unique<TIcon>();
  iconBytes.SetPosition(0);
  last->CustomIcon->LoadFromStream(iconBytes);
  last->CustomIconIndex = 1;
  // A connector names its target by InternalId, not by CellID or row id. The two colours set here
  // have the top bit on, as the block colours do.
  Board->Block(0)->AddLink(Board->Block(1)->InternalId)->LineColor = 0xFFFFFFFF;
  Board->Block(0)->AddLink(Board->Block(2)->InternalId)->ToArrowColor = 0x80FF0000;
  // Taken before the save, so it holds what the test set and nothing the store may have changed.
  const std::vector<std::string> before = StoreBoardImage(*Board);
  Board->Modified = true;

  Store->SaveNoteboard();
  EXPECT_FALSE(Board->Modified);
  EXPECT_EQ(FlagsCleared, 1);
  const std::vector<TStoredRow> firstRows = BlockRows();
  ASSERT_EQ(firstRows.size(), 3u);
  // The stored forms themselves: colours' 32 bits read as signed, the style
  // letters in order, the packed border width with its top byte.
  const auto byTitle = [&](const std::string& Title) {
    // Rows are found by title because they are sorted by CellID, which the test does not choose.
    // No match gives an empty row, hence the ASSERT_FALSE checks before at() is used, which throws
    // on a missing column.
    for (const TStoredRow& r : firstRows)
      if (r.at("TitleText") == Title) return r;
    return TStoredRow{};
  };
  const TStoredRow white = byTitle("\xF0\x9F\x93\x9D note \xD0\x96\xE4\xB8\xAD");
  ASSERT_FALSE(white.empty());
  EXPECT_EQ(white.at("ShadowColor"), "-1");
  EXPECT_EQ(white.at("TitleFontStyle"), "BUIS");
  EXPECT_EQ(white.at("TitleFontCharSet"), "255");
  EXPECT_EQ(white.at("Top"), "-40");
  EXPECT_EQ(white.at("Left"), "-25");
  EXPECT_EQ(white.at("BorderWidth"), std::to_string(0x64010902));
  EXPECT_EQ(white.at("IconImageIndex"), "258");
  EXPECT_EQ(white.at("customicon"), "NULL") << "no custom icon at index 0";
  // The literal is split after \xB3 because a hexadecimal escape takes in as many hex digits as
  // follow, and the letter d is one.
  const TStoredRow red = byTitle("\xE2\x82\xAC \xC5\x81\xC3\xB3" "d\xC5\xBA");
  ASSERT_FALSE(red.empty());
  // 0x80FF0000 is 2164195328 unsigned; less 2^32 it is -2130771968, the text expected in the row.
  EXPECT_EQ(red.at("BorderColor"), std::to_string(static_cast<Integer>(0x80FF0000)));
  EXPECT_EQ(red.at("TitleFontStyle"), "I");
  EXPECT_NE(red.at("customicon"), "NULL");
  EXPECT_EQ(byTitle("plain").at("TitleFontStyle"), "NULL") << "no styles, an empty text";
  const std::vector<TStoredRow> props = Rows("SELECT * FROM MindMapProperties WHERE MindMapId = 7");
  ASSERT_EQ(props.size(), 1u);
  EXPECT_EQ(props[0].at("fCanvasBackColor"), std::to_string(static_cast<Integer>(0x80FF0000)));
  EXPECT_EQ(props[0].at("fCanvasBackDrawMode"), "3");
  EXPECT_NE(props[0].at("fCanvasBackImage"), "NULL");
  EXPECT_EQ(LinkRows().size(), 2u);

  Reload();
  EXPECT_EQ(StoreBoardImage(*Board), before);
  EXPECT_EQ(Board->CanvasColor, 0x80FF0000u);
  EXPECT_EQ(Board->CanvasImageMode, 3);
  EXPECT_TRUE(Board->ShowCanvasImage);
  EXPECT_TRUE(SamePixels(Board->CanvasImage.get(), Picture(5, 4, 0x7F102030).get())) << "alpha kept";
  // Maps CellID to row id from the first save, since the loaded blocks may come in another order.
  std::map<std::string, std::string> rowIds;
  for (const TStoredRow& r : firstRows) rowIds[r.at("CellID")] = r.at("id");
  for (Integer i = 0; i < 3; ++i) {
    const TmmObjectBase* b = Board->Block(i);
    EXPECT_TRUE(SamePixels(b->BackImage.get(), Picture(3, 2, b->BorderColor).get())) << i;
    // FlagIndex is not part of the block image; loading has to work it out from the stored FlagId.
    EXPECT_EQ(b->FlagIndex, Under.Dm.GetFlagImageIndex(b->FlagId));
    EXPECT_EQ(std::to_string(b->id), rowIds[b->CellID]) << "ids are row ids";
    // The block with the icon is told by its title, as its position after loading is not fixed.
    const bool withIcon = b->TitleText == edges[2].Title;
    EXPECT_EQ(b->CustomIconIndex, withIcon ? 1 : 0);
    if (!withIcon) continue;
    ASSERT_TRUE(b->CustomIcon);
    EXPECT_EQ(b->CustomIcon->Width(), 16);
  }
  EXPECT_EQ(Store->ImageListCells().Count(), 2) << "the default icon and the custom one";
  // The second save works on loaded blocks, which carry row ids, so it must update the rows in
  // place. Equal BLOB texts also mean that pictures and the icon are encoded to the same bytes
  // again.
  Board->Modified = true;
  Store->SaveNoteboard();
  EXPECT_EQ(BlockRows(), firstRows) << "the same rows, ids and BLOB bytes alike";
  // For connectors just the number of rows is compared, not their values.
  EXPECT_EQ(WithoutIds(LinkRows()).size(), 2u);
}

TEST_F(NoteboardStoreTest, StyleLettersAreReadAnywhereInTheText) {
  AddPropertiesRow();
  // The letters may stand in any order and among others: "SU" means the same as "US", and the two
  // x in "xBx" count for nothing.
  const struct {
    const char* Text;
    TFontStyles Expected;
  } cases[] = {{"IB", {fsBold, fsItalic}}, {"SU", {fsUnderline, fsStrikeOut}}, {"", {}}, {"xBx", {fsBold}}};
  Integer n = 0;
  for (const auto& c : cases) {
    // Cases are numbered from 1, giving CellIDs cell1 to cell4 and InternalIds 1 to 4.
    ++n;
    Exec("INSERT INTO MindMapRecs (MindMapId, CellID, InternalId, Width, Height, TitleFontStyle, "
         "DescriptionFontStyle) VALUES (7, 'cell" +
         std::to_string(n) + "', " + std::to_string(n) + ", 50, 40, '" + c.Text + "', '" + c.Text + "')");
  }
  Store->LoadNoteboard();
  ASSERT_EQ(Board->BlockCount(), 4);
  // Block i is compared with case i, which relies on the rows loading in the order they were
  // inserted.
  for (Integer i = 0; i < 4; ++i) {
    EXPECT_EQ(Board->Block(i)->TitleFont->Style(), cases[i].Expected) << cases[i].Text;
    EXPECT_EQ(Board->Block(i)->DescriptionFont->Style(), cases[i].Expected) << cases[i].Text;
  }
}

// ---- the load and save rules ------------------------------------------------------------

TEST_F(NoteboardStoreTest, ConnectorsDuplicatesAndTargetsThatNameNoBlock) {
  AddPropertiesRow();
  // The InternalId comes from the letter: A is 1, B is 2, C is 3. A connector row names its owner
  // by CellID but its target by InternalId, so OwnerCellID 'A' with LinkToId 2 runs from A to B.
  for (const char* cell : {"A", "B", "C"})
    Exec(std::string("INSERT INTO MindMapRecs (MindMapId, CellID, InternalId, Width, Height) VALUES (7, '") + cell +
         "', " + std::to_string(cell[0] - 'A' + 1) + ", 60, 40)");
  // Two rows from A to B, one from A to a block that is not there, one of
  // another board.
  Exec("INSERT INTO CellLinks (MindMapId, OwnerCellID, LinkToId, LineWidth) VALUES (7, 'A', 2, 3)");
  Exec("INSERT INTO CellLinks (MindMapId, OwnerCellID, LinkToId, LineWidth) VALUES (7, 'A', 2, 9)");
  Exec("INSERT INTO CellLinks (MindMapId, OwnerCellID, LinkToId, LineWidth) VALUES (7, 'A', 99, 4)");
  Exec("INSERT INTO CellLinks (MindMapId, OwnerCellID, LinkToId) VALUES (8, 'B', 1)");
  Store->LoadNoteboard();
  ASSERT_EQ(Board->BlockCount(), 3);
  TmmObjectBase* a = Board->Block(0);
  ASSERT_EQ(a->Links.size(), 2u);
  EXPECT_EQ(a->Links[0]->LinkToId, 2);
  EXPECT_EQ(a->Links[0]->LineWidth, 3) << "the second row to B is skipped";
  EXPECT_EQ(a->Links[1]->LinkToId, 99) << "kept in memory";
  // B has no connector because the row that names it as owner belongs to board 8; CellID alone
  // does not pick a row.
  EXPECT_TRUE(Board->Block(1)->Links.empty());
  EXPECT_GE(Board->InternalIdCounter(), 3) << "new blocks never reuse an id";
  EXPECT_EQ(Loads, 1);

  // C to A makes three connectors in memory: A to B, A to 99 and C to A. The duplicate with width
  // 9 was dropped on loading, so it does not come back in the save.
  Board->Block(2)->AddLink(1);
  Store->SaveNoteboard();
  // LinkRows sorts by owner and then by target, which fixes the indices used below.
  const std::vector<TStoredRow> links = LinkRows();
  ASSERT_EQ(links.size(), 3u) << "one row per connector, the orphan written back";
  EXPECT_EQ(links[0].at("LinkToId"), "2");
  EXPECT_EQ(links[1].at("LinkToId"), "99");
  EXPECT_EQ(links[2].at("OwnerCellID"), "C");
  EXPECT_EQ(Rows("SELECT id FROM CellLinks WHERE MindMapId = 8").size(), 1u) << "other boards untouched";
  // Sorted by CellID, the rows line up with blocks A, B and C, so row i must carry the id that
  // block i holds in memory after the save.
  const std::vector<TStoredRow> rows = Rows("SELECT id, CellID FROM MindMapRecs ORDER BY CellID");
  for (Integer i = 0; i < 3; ++i) EXPECT_EQ(std::to_string(Board->Block(i)->id), rows[static_cast<size_t>(i)].at("id"));
}

TEST_F(NoteboardStoreTest, CanvasPictureSnapAndNewBlocksGetTheirRowIds) {
  AddPropertiesRow();
  // The flag asks for a canvas picture although the row has none, so the load has to go by the
  // picture.
  Exec("UPDATE MindMapProperties SET fCanvasBackDraw = TRUE, fCanvasBackColor = 255 WHERE MindMapId = 7");
  Exec("INSERT INTO MindMapRecs (MindMapId, CellID, InternalId, Top, Left, Width, Height) VALUES "
       "(7, 'S', 4, 13, 27, 60, 40)");
  // 13 and 27 are not multiples of 10, so finding them unchanged shows that loading does not snap
  // stored positions.
  Board->SnapToGrid = true;
  Board->SnapSize = 10;
  Store->LoadNoteboard();
  EXPECT_FALSE(Board->ShowCanvasImage) << "no picture stored, whatever fCanvasBackDraw says";
  EXPECT_EQ(Board->CanvasColor, 255u);
  ASSERT_EQ(Board->BlockCount(), 1);
  EXPECT_EQ(Board->Block(0)->Top, 13);
  EXPECT_EQ(Board->Block(0)->Left, 27);

  TmmObjectBase* added = Board->AddBlock(100, 100);
  // -1 marks a block that has no row yet; the save must replace it with the id of the inserted
  // row.
  EXPECT_EQ(added->id, -1);
  Store->SaveNoteboard();
  // Sorted by id, the row inserted by the save comes second, after the one the test put in.
  const std::vector<TStoredRow> rows = Rows("SELECT id, CellID FROM MindMapRecs WHERE MindMapId = 7 ORDER BY id");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(std::to_string(added->id), rows[1].at("id"));
  EXPECT_EQ(added->CellID, rows[1].at("CellID"));
  const std::vector<TStoredRow> props = Rows("SELECT fCanvasBackImage, fCanvasBackDraw FROM MindMapProperties");
  EXPECT_EQ(props[0].at("fCanvasBackImage"), "NULL");
  // The TRUE set by hand is overwritten: a save stores whether a picture is shown, not what was
  // loaded.
  EXPECT_EQ(props[0].at("fCanvasBackDraw"), "False");
}

TEST_F(NoteboardStoreTest, WithoutAPropertiesRowOnlyTheDeletionsAreWritten) {
  Exec("INSERT INTO MindMapRecs (MindMapId, CellID, InternalId) VALUES (7, 'X', 1)");
  Exec("INSERT INTO MindMapRecs (MindMapId, CellID, InternalId) VALUES (7, 'Y', 2)");
  Exec("INSERT INTO CellLinks (MindMapId, OwnerCellID, LinkToId) VALUES (7, 'X', 2)");
  Store->LoadNoteboard();
  EXPECT_EQ(Board->BlockCount(), 0) << "an empty board";
  // This block must not reach the table, since the board still has no properties row.
  Board->AddBlock(10, 10);
  const std::vector<TStoredRow> rows = Rows("SELECT id FROM MindMapRecs ORDER BY id");
  // Row X was inserted first, so it has the lower id and is the one listed for deletion.
  Store->DeletedBlockIds = {std::stoi(rows[0].at("id"))};
  Store->SaveNoteboard();
  EXPECT_TRUE(Store->DeletedBlockIds.empty());
  EXPECT_EQ(Rows("SELECT CellID FROM MindMapRecs"), (std::vector<TStoredRow>{{{"CellID", "Y"}}}));
  // The connector row stays although its owner X is gone: connectors are not rewritten without a
  // properties row.
  EXPECT_EQ(Rows("SELECT id FROM CellLinks").size(), 1u);

  // With the row, deleted ids go and rows of removed blocks not listed stay.
  AddPropertiesRow();
  Store->LoadNoteboard();
  // Loading again replaced the block added above, leaving Y alone on the board.
  ASSERT_EQ(Board->BlockCount(), 1);
  Board->RemoveBlock(Board->Block(0));
  // Y's row stays because its id was not put in DeletedBlockIds. The connector row goes, because
  // this time the save writes the connectors anew from the board, which has none left.
  Store->SaveNoteboard();
  EXPECT_EQ(Rows("SELECT CellID FROM MindMapRecs").size(), 1u);
  EXPECT_TRUE(LinkRows().empty());
}

TEST_F(NoteboardStoreTest, AFailedSaveRollsBackEveryRowAndKeepsTheBoardModified) {
  AddPropertiesRow();
  Exec("INSERT INTO MindMapRecs (MindMapId, CellID, InternalId, Width, Height) VALUES (7, 'A', 1, 60, 40)");
  Exec("INSERT INTO MindMapRecs (MindMapId, CellID, InternalId, Width, Height) VALUES (7, 'B', 2, 60, 40)");
  Exec("INSERT INTO CellLinks (MindMapId, OwnerCellID, LinkToId) VALUES (7, 'A', 2)");
  Store->LoadNoteboard();
  const std::vector<TStoredRow> blocks = BlockRows(), links = LinkRows();
  // The id has to be read before RemoveBlock, which takes the block off the board.
  Store->DeletedBlockIds = {Board->Block(1)->id};
  Board->RemoveBlock(Board->Block(1));
  Board->Block(0)->TitleText = u"changed";
  // With a deletion, a changed title and a new block pending, the failing save has each kind of
  // block write to undo.
  TmmObjectBase* added = Board->AddBlock(5, 5);
  Board->Modified = true;
  // The connectors' table fails once its rows were deleted.
  Under.Dm.Table("CellLinks").SetActive(false);
  EXPECT_ANY_THROW(Store->SaveNoteboard());
  // Opened again so that the second save below can succeed.
  Under.Dm.Table("CellLinks").SetActive(true);
  EXPECT_EQ(BlockRows(), blocks);
  EXPECT_EQ(LinkRows(), links) << "no connector lost";
  EXPECT_TRUE(Board->Modified);
  // The pending deletion and the -1 of the new block must outlive the failure; otherwise the retry
  // would leave B's row in place or treat the new block as one already stored.
  EXPECT_EQ(Store->DeletedBlockIds.size(), 1u);
  EXPECT_EQ(added->id, -1);
  // The same store tries again with nothing set up anew. A and the added block remain as rows, and
  // A's connector to the deleted B is still written as an orphan.
  Store->SaveNoteboard();
  EXPECT_EQ(BlockRows().size(), 2u);
  EXPECT_EQ(LinkRows().size(), 1u);
}

// ---- bodies ---------------------------------------------------------------------------

TEST_F(NoteboardStoreTest, RichBodiesSurviveItemForItemAndPassTheSchema) {
  AddPropertiesRow();
  TmmObjectBase* b = Board->AddBlock(10, 10);
  TPlixRVE* editor = TNoteboardStore::BodyEditorOf(*b);
  ASSERT_NE(editor, nullptr);
  EXPECT_GE(EditorsMade, 1);
  TRVStyle& style = *editor->Style();
  // The two styles pushed here are used as numbers 1 and 2 below, which holds as long as the
  // editor's style starts with a single text style.
  TFontInfo bold = style.TextStyles[0];
  bold.Style = TFontStyles{fsBold};
  style.TextStyles.push_back(bold);
  TFontInfo jump = style.TextStyles[0];
  jump.Jump = true;
  style.TextStyles.push_back(jump);
  editor->RVData().AddNLW(u"bold \U0001F600", 1, 0);
  auto table = std::make_unique<TRVTableItemInfo>(2, 2);
  table->Cells(1, 0)->AddNLW(u"cell", 0, 0);
  editor->RVData().AddTable(std::move(table), 0);
  editor->RVData().AddNLW(u"link", 2, 0);
  // The items are 0 the bold text, 1 the table, 2 the link and 3 the picture; the checks after the
  // reload use the same numbers.
  editor->RVData().GetItem(2).Tag = u"http://x.test/";
  TBitmap bmp;
  bmp.SetSize(4, 3);
  auto png = std::make_unique<TPngImage>();
  png->Assign(&bmp);
  editor->RVData().AddPicture(std::move(png), 0);
  // RichView needs Format after items were added by code.
  editor->Format();
  Store->SaveNoteboard();
  const std::string body = BlockRows()[0].at("DescriptionText");

  TTestFolder folder;
  {
    // RVXML_DOC must name a document with the schema in it. Lines are copied from the one that
    // starts with <grammar to the one that starts with </grammar>, so both tags have to stand at
    // the start of a line. The enclosing block closes the schema file before xmllint reads it.
    std::ifstream in(std::getenv("RVXML_DOC"));
    std::ofstream schema(folder / "rvxml.rng");
    std::string line;
    bool inside = false;
    while (std::getline(in, line)) {
      if (!inside && line.rfind("<grammar", 0) == 0) inside = true;
      if (inside) schema << line << "\n";
      if (inside && line.rfind("</grammar>", 0) == 0) break;
    }
    std::ofstream(folder / "body.xml", std::ios::binary) << body;
  }
  const std::string lint = "xmllint --noout --relaxng '" + (folder / "rvxml.rng") + "' '" + (folder / "body.xml") +
                           "' >/dev/null 2>&1";
  // xmllint's own output is thrown away, so a failure prints the body instead. A missing xmllint
  // fails here too, as the shell then returns a status other than 0.
  EXPECT_EQ(std::system(lint.c_str()), 0) << body;

  Reload();
  TPlixRVE* loaded = TNoteboardStore::BodyEditorOf(*Board->Block(0));
  ASSERT_NE(loaded, nullptr);
  TCustomRVData& data = loaded->RVData();
  ASSERT_EQ(data.ItemCount(), 4);
  EXPECT_EQ(UTF8Encode(data.GetItemTextW(0)), "bold \xF0\x9F\x98\x80");
  // The style is looked up through the item's style number, so the check holds even if loading
  // numbers the styles differently.
  EXPECT_TRUE(loaded->Style()->TextStyles.at(static_cast<size_t>(data.GetItemStyle(0))).Style.Contains(fsBold));
  ASSERT_EQ(data.GetItemKind(1), rvkTable);
  // The added text follows a line break, so it stands in the cell as a second paragraph after an
  // empty one.
  EXPECT_EQ(UTF8Encode(data.GetItem(1).Table->Cells(1, 0)->GetPlainText()), "\r\ncell");
  EXPECT_TRUE(loaded->Style()->TextStyles.at(static_cast<size_t>(data.GetItemStyle(2))).Jump);
  EXPECT_EQ(UTF8Encode(data.GetItemTag(2)), "http://x.test/");
  ASSERT_EQ(data.GetItemKind(3), rvkPicture);
  EXPECT_EQ(data.GetItem(3).Graphic->Width(), 4);
}

TEST_F(NoteboardStoreTest, OtherBodyFormsLoadThroughTheFallbackAndGarbageGivesAnEmptyEditor) {
  AddPropertiesRow();
  const struct {
    const char* Name;
    WideString Stored;
    std::string Text;
  } cases[] = {
      {"rtf", u"{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 from \\b rtf\\b0\\par}", "from rtf"},
      {"8-bit", u"caf\u00E9 au lait", "caf\xC3\xA9 au lait"},
      {"utf-16", u"\u4E2D\u6587 text", "\xE4\xB8\xAD\xE6\x96\x87 text"},
      {"garbage", u"{\\rtf1\\ansi{{{{\\bin99999 x", ""},
      {"empty", u"", ""},
  };
  const Integer n = static_cast<Integer>(std::size(cases));
  for (Integer i = 0; i < n; ++i)
    Exec("INSERT INTO MindMapRecs (MindMapId, CellID, InternalId, Width, Height) VALUES (7, 'b" + std::to_string(i) +
         "', " + std::to_string(i + 1) + ", 60, 40)");
  // The bodies go in through the data layer, so that any text gets there.
  TPlixDBTable& rows = Under.Dm.Table("MindMapRecs");
  for (Integer i = 0; i < n; ++i) {
    // The table is moved to the row by CellID before it is edited; if that fails, the test stops
    // rather than write the body into another row.
    ASSERT_TRUE(rows.Locate("CellID", Variant(AnsiToWide("b" + std::to_string(i))), {}));
    rows.Edit();
    rows.SetWideMemo("DescriptionText", cases[i].Stored);
    rows.Post();
  }
  EXPECT_NO_THROW(Store->LoadNoteboard());
  ASSERT_EQ(Board->BlockCount(), n);
  for (Integer i = 0; i < n; ++i) {
    // Line breaks at the end are cut off before comparing, so a closing paragraph mark such as the
    // \par of the RTF case makes no difference.
    std::string text = StoreBodyText(TNoteboardStore::BodyEditorOf(*Board->Block(i)));
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    EXPECT_EQ(text, cases[i].Text) << cases[i].Name;
  }
  // An empty editor saves an empty body.
  Store->SaveNoteboard();
  // b3 is the garbage and b4 the empty body. For b3 this means that the unreadable text in the row
  // is replaced by NULL once the board is saved.
  for (const TStoredRow& row : BlockRows())
    if (row.at("CellID") == "b3" || row.at("CellID") == "b4") EXPECT_EQ(row.at("DescriptionText"), "NULL") << row.at("CellID");
}

// ---- random boards ------------------------------------------------------------------------

TEST_F(NoteboardStoreTest, RandomBoardsLoadAsTheyWereSaved) {
  AddPropertiesRow();
  // Seed and number of rounds can be set through the environment, so a failing run can be repeated
  // or a longer one made. The same seed gives the same boards with the same standard library;
  // uniform_int_distribution may draw other numbers in another.
  std::mt19937 random(EnvNumber("VX_NOTEBOARD_STORE_SEED", 162));
  const unsigned rounds = EnvNumber("VX_NOTEBOARD_STORE_ROUNDS", 4);
  // Both ends are included, so any(0, BlockCount() - 1) needs at least one block on the board.
  auto any = [&random](Integer Low, Integer High) {
    return std::uniform_int_distribution<Integer>(Low, High)(random);
  };
  auto color = [&random] { return static_cast<TColor32>(random()); };
  const char16_t* words[] = {u"", u"a", u"\u00E9t\u00E9", u"\U0001F4A1 idea", u"\u05E9\u05DC\u05D5\u05DD", u"x y z"};
  for (unsigned round = 0; round < rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // From the second round on, this brings back what the round before saved, so changes pile up
    // on stored rows instead of starting from an empty board.
    Store->LoadNoteboard();
    // Some blocks go, the rest change, new ones come.
    while (Board->BlockCount() > 0 && any(0, 2) == 0) {
      TmmObjectBase* gone = Board->Block(any(0, Board->BlockCount() - 1));
      // A removed block's row is deleted if its id is listed, so the id is noted before the block
      // goes. Without it the row would stay and come back on the next load.
      if (gone->id >= 0) Store->DeletedBlockIds.push_back(gone->id);
      Board->RemoveBlock(gone);
    }
    for (Integer i = any(0, 6); i > 0; --i) Board->AddBlock(any(-500, 2000), any(-500, 2000));
    for (const auto& owned : Board->Blocks()) {
      TmmObjectBase& b = *owned;
      // These values replace the position given to AddBlock and reach further, to -1000 and 5000.
      b.Top = any(-1000, 5000);
      b.Left = any(-1000, 5000);
      b.Width = any(20, 400);
      b.Height = any(20, 300);
      b.Visible = any(0, 1) != 0;
      b.Locked = any(0, 1) != 0;
      b.ShadowVisible = any(0, 1) != 0;
      b.ShadowOffsetX = any(-50, 50);
      b.ShadowOffsetY = any(-50, 50);
      b.ShadowIntensity = any(0, 255);
      b.ShadowColor = color();
      b.ShadowBlur = any(0, 30);
      for (TFont* f : {b.TitleFont.get(), b.DescriptionFont.get()}) {
        f->SetName(any(0, 1) ? u"DejaVu Sans" : u"Segoe UI");
        f->SetSize(any(6, 40));
        TFontStyles s;
        for (TFontStyle st : {fsBold, fsItalic, fsUnderline, fsStrikeOut})
          if (any(0, 1)) s.Include(st);
        f->SetStyle(s);
        f->SetCharset(static_cast<TFontCharset>(any(0, 255)));
        f->SetColor(static_cast<TColor>(color()));
      }
      b.TitleText = words[any(0, 5)];
      // Two words are joined, so the comment can be empty, a single word or a mix of scripts.
      b.CommentsText = WideString(words[any(0, 5)]) + words[any(0, 5)];
      b.BackImageStyle = any(0, 4);
      b.ShowBackImage = any(0, 1) != 0;
      // About one block in four gets a picture; the others lose the one they may have been loaded
      // with, so saving must also clear a stored picture.
      b.BackImage = any(0, 3) == 0 ? Picture(any(1, 4), any(1, 4), color()) : nullptr;
      b.BorderColor = color();
      // Takes any 32 bits, negative values included, because the number has to come back bit for
      // bit.
      b.BorderWidth = static_cast<Integer>(random());
      b.BorderVisible = any(0, 1) != 0;
      b.DescriptionVisible = any(0, 1) != 0;
      b.TitleVisible = any(0, 1) != 0;
      b.FooterVisible = any(0, 1) != 0;
      b.FlagId = any(0, 40);
      b.TitleBackground = color();
      b.FooterBackground = color();
      b.BodyBackground = color();
      b.BodyBackgroundAlpha = any(0, 255);
      b.GroupIndex = any(-3, 100);
      while (!b.Links.empty() && any(0, 1) == 0) b.RemoveLink(b.Links.back().get());
      for (Integer i = any(0, 3); i > 0; --i) {
        // Half of the targets are blocks of this board, possibly the block itself. The rest are
        // numbers from 500 to 600, which mostly name no block and so make orphans that have to
        // survive as well.
        const Integer target = any(0, 1) ? Board->Block(any(0, Board->BlockCount() - 1))->InternalId : any(500, 600);
        // AddLink can return null, in which case there is no new connector to fill in.
        if (TmmCellLink* l = b.AddLink(target)) {
          l->LinkType = any(0, 3);
          l->LineColor = color();
          l->LineWidth = any(0, 12);
          l->ConnectorType = any(0, 6);
          l->StaticFromPos = any(0, 1) != 0;
          l->iFromPos = any(0, 3);
          l->StaticToPos = any(0, 1) != 0;
          l->iToPos = any(0, 3);
          l->ToArrowHeadSize = any(0, 30);
          l->ToArrowHeadTailSize = any(0, 30);
          l->ToArrowHeadType = any(0, 3);
          l->ToArrowColor = color();
          l->FromArrowHeadSize = any(0, 30);
          l->FromArrowHeadTailSize = any(0, 30);
          l->FromArrowHeadType = any(0, 3);
          l->FromArrowColor = color();
        }
      }
    }
    // Taken after the loop over the blocks, when all fields and connectors have their final values
    // for this round.
    const std::vector<std::string> model = StoreBoardImage(*Board);
    const TColor32 canvas = color();
    Board->CanvasColor = canvas;
    Board->CanvasImageMode = any(0, 3);
    // The mode is read back from the board, so the expected value is the one the board holds when
    // it is saved.
    const Integer mode = Board->CanvasImageMode;
    Store->SaveNoteboard();
    Reload();
    EXPECT_EQ(StoreBoardImage(*Board), model);
    EXPECT_EQ(Board->CanvasColor, canvas);
    EXPECT_EQ(Board->CanvasImageMode, mode);
    // Equal counts show that no row of a removed block was left behind, which the comparison of
    // images alone would not tell apart from a loading error.
    EXPECT_EQ(Rows("SELECT id FROM MindMapRecs WHERE MindMapId = 7").size(), static_cast<size_t>(Board->BlockCount()));
  }
}
