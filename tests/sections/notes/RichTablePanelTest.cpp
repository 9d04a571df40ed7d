// The table page of the editor's tools panel, the controls a document
// brings along wired after a load, and both driven on a real database
// across a close and a reopen.
#include <filesystem>
#include <memory>
#include <string>

#include "DataModuleTestSupport.h"
#include "NotesTestSupport.h"
#include "controls/PlixRVAnnotate.h"
#include "controls/PlixRVE.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/FullTextIndex.h"
#include "datamodule/PlixDBInterface.h"
#include "platform/richview/RVGraphics.h"
#include "platform/richview/RVTable.h"
#include "platform/richview/RichViewXML.h"
#include "platform/rtl/DateTime.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/ImgList.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/Messages.h"
#include "sections/notes/NoteBodyStore.h"
#include "sections/notes/uNotesAndJournalsForm.h"
#include "sections/notes/RichEmbeddedControls.h"
#include "sections/notes/RichTablePanel.h"
#include "sections/notes/uNoteEditForm.h"

namespace fs = std::filesystem;
using namespace notes_test;

namespace {

// A 2 x 3 table with text in every cell, between two paragraphs.
void TableDocument(TBaseRichEditForm& Form) {
  TCustomRichViewEdit& e = *Form.rve;
  e.Clear();
  e.AddNLW(u"Before", 0, 0);
  // The move into the document comes later, so the table is built on its own first; the nested
  // loop numbers the cells row by row, which puts "0" in cell (0, 0) and r * 3 + c = 1 * 3 + 2 =
  // "5" in cell (1, 2).
  auto t = std::make_unique<TRVTableItemInfo>(2, 3);
  for (Integer r = 0; r < 2; ++r)
    for (Integer c = 0; c < 3; ++c) t->Cells(r, c)->SetItemTextW(0, AnsiToWide(IntToStr(r * 3 + c)));
  // A negative width is a percentage and a positive one is pixels: -80 is shown by the page as "80
  // %", while the 120 given to cell (0, 1) below is shown as "120".
  t->BestWidth = -80;
  // The seven border, padding and spacing values all differ, so a box that is filled from its
  // neighbour's property fails its own check.
  t->BorderWidth = 2;
  t->CellBorderWidth = 1;
  t->CellPadding = 4;
  t->CellHSpacing = 3;
  t->CellVSpacing = 5;
  t->BorderHSpacing = 6;
  t->BorderVSpacing = 7;
  // Colours hold blue in the high byte and red in the low one: 0x00FFFF is yellow, 0x0000FF red
  // and 0xFF0000 blue.
  t->Color = 0x00FFFF;
  t->BorderColor = 0x0000FF;
  t->CellBorderColor = 0x00FF00;
  t->Cells(0, 1)->Color = 0xFF0000;
  t->Cells(0, 1)->BestWidth = 120;
  t->Cells(0, 1)->BestHeight = -30;
  t->Cells(1, 2)->Color = 0x808080;
  // The document takes ownership of the table here. "Before" is item 0, so the table becomes item
  // 1 and "After" item 2; the tests rely on these indexes.
  e.RVData().AddTable(std::move(t), 0);
  e.AddNLW(u"After", 0, 0);
  e.Format();
}

// Fetches the table anew on each call, so a check made after Undo or Redo does not lean on a
// pointer taken before it. It holds only for a document laid out by TableDocument, with the table
// as item 1.
TRVTableItemInfo& TableOf(TBaseRichEditForm& Form) { return *Form.rve->RVData().GetItem(1).Table; }

// Writes a 12 x 8 checkered picture and returns its full path. The blocks are 3 pixels wide and 2
// high: pixel (3, 0) gives 1 + 0, which is odd, and takes ARGB, while (3, 2) gives 1 + 1, which is
// even, and stays opaque white.
std::string PngFile(const fs::path& Folder, const char* Name, Cardinal ARGB) {
  TPngImage png;
  png.SetSize(12, 8);
  for (Integer y = 0; y < 8; ++y)
    for (Integer x = 0; x < 12; ++x) png.SetPixelARGB(x, y, (x / 3 + y / 2) % 2 ? ARGB : 0xFFFFFFFFu);
  const std::string file = (Folder / Name).string();
  png.SaveToFile(file);
  return file;
}

// Gives each test a visible note form with the table page in front and the 2 x 3 table loaded. The
// helpers act through clicks and keys, then run the posted messages before a test reads the
// result.
class TablePanelTest : public NotesTest {
protected:
  void SetUp() override {
    NotesTest::SetUp();
    Form = std::make_unique<TNoteEditForm>(nullptr);
    Form->SetBounds(0, 0, 760, 560);
    Form->PanelRichTools->SetVisible(true);
    Form->ToolsTabSet->SetTabIndex(0);
    Form->ShowToolsPanel(0);
    Form->Show();
    TableDocument(*Form);
    // Building the document may count as an edit, so the flag is cleared for the tests that check
    // that merely filling the page leaves the note unmodified.
    Form->SetIsModified(false);
    P = Form->TablePanel;
    VclTest::RunPostedMessages();
  }
  // The form is destroyed before the base fixture takes down what it set up, since the form works
  // on top of it. P points into the form and is dead from here on.
  void TearDown() override {
    Form.reset();
    NotesTest::TearDown();
  }
  // Selects exactly one cell of item 1 and lets the page follow the selection. A failed assertion
  // leaves only this helper; the test that called it goes on.
  void InCell(Integer Row, Integer Col) {
    ASSERT_TRUE(Form->rve->SelectTableCells(1, Row, Col, 1, 1));
    VclTest::RunPostedMessages();
  }
  // The box is emptied first so that the typed text replaces the old value instead of joining it.
  // Enter then commits what was typed.
  void Type(TTableSpinEdit* Edit, const WideString& Text) {
    Edit->SetText(u"");
    VclTest::TypeText(Edit, Text);
    VclTest::Key(Edit, VK_RETURN);
    VclTest::RunPostedMessages();
  }
  // Chooses the drop-down entry of that caption.
  void DropDown(TTableDropButton* Button, const WideString& Caption) {
    // The answer is prepared before the click because the menu asks for it while it is open. A
    // caption that is not found returns null, so nothing is chosen and the caller's next check
    // fails.
    VclTest::AnswerPopups([Caption](TPopupMenu* Menu) -> TMenuItem* {
      for (Integer i = 0; i < Menu->Items()->Count(); ++i)
        if (Menu->Items()->Items(i)->Caption() == Caption) return Menu->Items()->Items(i);
      return nullptr;
    });
    // Four pixels from the right edge is the arrow part, which opens the menu. The tests that
    // click at x = 5 hit the main part instead, which starts the button's own action.
    VclTest::Click(Button, Button->Width() - 4, 10);
    // Removes the answer so that it cannot reply to a menu opened later in the test.
    VclTest::AnswerPopups(nullptr);
    VclTest::RunPostedMessages();
  }
  // True only if each control has the given state. AllEnabled(false) therefore means that every
  // control is disabled, not merely that some are.
  bool AllEnabled(bool Value) {
    for (TControl* c : P->PageControls())
      if (c->Enabled() != Value) return false;
    return true;
  }
  std::unique_ptr<TNoteEditForm> Form;
  // Borrowed from Form, which owns the page.
  TRichTablePanel* P = nullptr;
};

// Moves the selection through cells with and without their own settings, then out of the table,
// and compares the page with the values given in TableDocument.
TEST_F(TablePanelTest, FillsFromTheCaretAndDisablesOutsideTables) {
  // Before any table: all disabled but the table width, which starts at 100.
  {
    // A second form that never receives a document shows the page's starting state, which the
    // fixture's form has already left behind.
    TNoteEditForm fresh(nullptr);
    for (TControl* c : fresh.TablePanel->PageControls())
      EXPECT_EQ(c->Enabled(), c == fresh.TablePanel->tpTableWidth) << c->Name();
    EXPECT_EQ(fresh.TablePanel->tpTableWidth->Text(), u"100");
    EXPECT_EQ(fresh.TablePanel->tpTableWidth->Hint(),
              u"Enter 0 for Automatic Width|Enter 0 for Automatic Width, or type in percentage, or number of pixels");
  }
  // Cell (0, 1) is the one with its own colour, width and height, so the cell boxes have something
  // other than defaults to show.
  InCell(0, 1);
  EXPECT_TRUE(AllEnabled(true));
  EXPECT_EQ(P->tpTableWidth->Text(), u"80 %");
  EXPECT_EQ(P->tpTableWidth->Postfix(), u"%");
  EXPECT_EQ(P->tpTableBorderWidth->Value(), 2);
  EXPECT_EQ(P->tpCellBorderWidth->Value(), 1);
  EXPECT_EQ(P->tpCellPadding->Value(), 4);
  EXPECT_EQ(P->tpCellHSpacing->Value(), 3);
  EXPECT_EQ(P->tpCellVSpacing->Value(), 5);
  EXPECT_EQ(P->tpTableHSpacing->Value(), 6);
  EXPECT_EQ(P->tpTableVSpacing->Value(), 7);
  EXPECT_EQ(P->tpTableColor->ChosenColor(), 0x00FFFF);
  EXPECT_EQ(P->tpTableBorderColor->ChosenColor(), 0x0000FF);
  EXPECT_EQ(P->tpCellBorderColor->ChosenColor(), 0x00FF00);
  // The edited cell: its colour, width and height.
  EXPECT_EQ(P->tpCellColor->ChosenColor(), 0xFF0000);
  EXPECT_EQ(P->tpCellWidth->Text(), u"120");
  EXPECT_EQ(P->tpCellHeight->Text(), u"30 %");
  // No picture has been set on the cell or the table yet, so the menu entries that work on one are
  // off.
  EXPECT_FALSE(P->CellBack.Clear->Enabled());
  EXPECT_FALSE(P->TableBack.Tiled->Enabled());
  EXPECT_FALSE(Form->IsModified()) << "filling changes nothing";
  // Cell (1, 0) has no settings of its own: its colour reads as none and its stored width of 0 is
  // shown as "Auto".
  InCell(1, 0);
  EXPECT_EQ(P->tpCellColor->ChosenColor(), rvclNone);
  EXPECT_EQ(P->tpCellWidth->Text(), u"Auto");
  // Several selected cells: the last one visited gives the colour.
  ASSERT_TRUE(Form->rve->SelectTableCells(1, 0, 1, 2, 2));
  VclTest::RunPostedMessages();
  // The selection covers rows 0 and 1 of columns 1 and 2. Cell (0, 1) in it is blue, but cell (1,
  // 2) comes last and its grey is shown.
  EXPECT_EQ(P->tpCellColor->ChosenColor(), 0x808080);
  // Out of the table: the whole page is disabled.
  Form->rve->SetSelectionBounds(2, 1, 2, 1);
  VclTest::RunPostedMessages();
  EXPECT_TRUE(AllEnabled(false));
  EXPECT_FALSE(Form->IsModified());
}

// Types into the spin boxes and checks both the stored number and the text shown back, then runs
// every numeric box through its limits.
TEST_F(TablePanelTest, WidthsAreTypedAsPercentagesPixelsOrAuto) {
  InCell(0, 0);
  struct TCase {
    const char16_t* Typed;
    Integer Stored;
    const char16_t* Shown;
  } cases[] = {{u"50 %", -50, u"50 %"}, {u"300", 300, u"300"}, {u"0", 0, u"Auto"}, {u"70%", -70, u"70 %"},
               {u"99999", 65000, u"65000"}};
  // Each text is checked twice because the box tidies it: "70%" is stored as -70 and comes back as
  // "70 %" with a space, and "99999" is cut to the maximum of 65000.
  for (const TCase& c : cases) {
    Type(P->tpTableWidth, c.Typed);
    EXPECT_EQ(TableOf(*Form).BestWidth, c.Stored) << UTF8Encode(c.Typed);
    EXPECT_EQ(P->tpTableWidth->Text(), c.Shown) << UTF8Encode(c.Typed);
  }
  EXPECT_TRUE(Form->IsModified());
  // "Auto" typed changes nothing: no undo step either.
  Type(P->tpTableWidth, u"300");
  Form->rve->Undo();
  Form->rve->Redo();
  Type(P->tpTableWidth, u"Auto");
  EXPECT_EQ(TableOf(*Form).BestWidth, 300);
  // The width before 300 was 65000, left by the last case of the loop. One undo must land there;
  // had "Auto" recorded a step of its own, this undo would still leave 300.
  Form->rve->Undo();
  EXPECT_EQ(TableOf(*Form).BestWidth, 65000);
  // The cell's width and height as the table's, in the edited cell.
  InCell(1, 1);
  Type(P->tpCellWidth, u"25 %");
  Type(P->tpCellHeight, u"40");
  EXPECT_EQ(TableOf(*Form).Cells(1, 1)->BestWidth, -25);
  EXPECT_EQ(TableOf(*Form).Cells(1, 1)->BestHeight, 40);
  // The neighbour in the same row keeps its 0, so the typed width went to the edited cell alone.
  EXPECT_EQ(TableOf(*Form).Cells(1, 0)->BestWidth, 0);
  // Each box's range and target, and the caret stays in the cell.
  struct TRange {
    // Stored is a function rather than a value, so the table is read again after each entry. Cell
    // sizes are read from (1, 1), the cell selected above.
    TTableSpinEdit* Edit;
    Integer Max;
    std::function<Integer()> Stored;
  } ranges[] = {
      {P->tpCellBorderWidth, 2000, [&] { return TableOf(*Form).CellBorderWidth; }},
      {P->tpCellPadding, 2000, [&] { return TableOf(*Form).CellPadding; }},
      {P->tpCellHSpacing, 2000, [&] { return TableOf(*Form).CellHSpacing; }},
      {P->tpCellVSpacing, 2000, [&] { return TableOf(*Form).CellVSpacing; }},
      {P->tpTableBorderWidth, 2000, [&] { return TableOf(*Form).BorderWidth; }},
      {P->tpTableHSpacing, 2000, [&] { return TableOf(*Form).BorderHSpacing; }},
      {P->tpTableVSpacing, 2000, [&] { return TableOf(*Form).BorderVSpacing; }},
      {P->tpCellHeight, 2000, [&] { return TableOf(*Form).Cells(1, 1)->BestHeight; }},
      {P->tpCellWidth, 65000, [&] { return TableOf(*Form).Cells(1, 1)->BestWidth; }},
  };
  for (const TRange& r : ranges) {
    EXPECT_EQ(r.Edit->MaxValue, r.Max) << r.Edit->Name();
    // Four probes per box: 9 is taken as it is, -5 is raised to 0, 100000 is cut to the box's
    // maximum, and the Up key turns 11 into 12.
    Type(r.Edit, u"9");
    EXPECT_EQ(r.Stored(), 9) << r.Edit->Name();
    Type(r.Edit, u"-5");
    EXPECT_EQ(r.Stored(), 0) << r.Edit->Name();
    Type(r.Edit, u"100000");
    EXPECT_EQ(r.Stored(), r.Max) << r.Edit->Name();
    // The up button adds one, as the arrow key does.
    Type(r.Edit, u"11");
    VclTest::Key(r.Edit, VK_UP);
    // No Enter follows the Up key, so the step must reach the table by itself.
    EXPECT_EQ(r.Stored(), 12) << r.Edit->Name();
  }
  // The entries above went through the boxes, yet the editor must still report cell (1, 1) as
  // current; otherwise the next entry would change some other cell.
  Integer item = 0, row = 0, col = 0;
  ASSERT_TRUE(Form->rve->GetCurrentTable(item, row, col));
  EXPECT_EQ(row, 1);
  EXPECT_EQ(col, 1);
}

// Colours a whole row at once and expects a single undo to give each cell back its own earlier
// state, then tries the colour dialog and the two border colours.
TEST_F(TablePanelTest, ColoursOfSeveralCellsComeBackWithOneUndo) {
  // Used only for the preparation below; the checks after an edit fetch the table again through
  // TableOf.
  TRVTableItemInfo& before = TableOf(*Form);
  // The picture is set straight on the cell, not through the editor, so the undo further down
  // meets the colour change and not this preparation.
  before.Cells(0, 0)->BackgroundImage = RVCloneGraphic(*RVCreateGraphic("TPngImage", [] {
    TPngImage png;
    png.SetSize(2, 2);
    return RVGraphicBytes(png);
  }()));
  before.Cells(0, 0)->BackgroundStyle = rvbsTiled;
  Form->rve->Format();
  // One row of three columns starting at (0, 0). Before the change its cells hold no colour, blue
  // and no colour, so a restore that used one value for all of them would be noticed.
  ASSERT_TRUE(Form->rve->SelectTableCells(1, 0, 0, 1, 3));
  VclTest::RunPostedMessages();
  DropDown(P->tpCellColor, u"Red");
  for (Integer c = 0; c < 3; ++c) {
    EXPECT_EQ(TableOf(*Form).Cells(0, c)->Color, 0x0000FF) << c;
    // Choosing a colour also switches the background style to plain colour, so that a tiled
    // picture no longer shows over it.
    EXPECT_EQ(TableOf(*Form).Cells(0, c)->BackgroundStyle, rvbsColor) << c;
  }
  EXPECT_NE(TableOf(*Form).Cells(0, 0)->BackgroundImage, nullptr) << "the picture is kept";
  EXPECT_EQ(TableOf(*Form).Cells(1, 0)->Color, rvclNone);
  Integer row = 0, col = 0, rows = 0, cols = 0;
  ASSERT_TRUE(Form->rve->GetSelectedCells(row, col, rows, cols));
  EXPECT_EQ(rows * cols, 3) << "the cells stay selected";
  Form->rve->Undo();
  EXPECT_EQ(TableOf(*Form).Cells(0, 0)->Color, rvclNone);
  // The style belongs to the same undo step as the colour: cell (0, 0) is tiled again without a
  // second undo.
  EXPECT_EQ(TableOf(*Form).Cells(0, 0)->BackgroundStyle, rvbsTiled);
  EXPECT_EQ(TableOf(*Form).Cells(0, 1)->Color, 0xFF0000);
  EXPECT_EQ(TableOf(*Form).Cells(0, 2)->Color, rvclNone);

  // The table's colour through the colour dialog resets its background;
  // "Transparent" is no colour.
  InCell(1, 1);
  // A style other than plain colour is set first, so that the reset checked below is a real
  // change.
  TableOf(*Form).BackgroundStyle = rvbsCentered;
  VclTest::AnswerColorDialog([](VclTest::TColorDialogView& D) {
    D.ChooseColor(0x123456);
    D.Accept();
  });
  // The main part of the button opens the colour dialog, which the answer prepared above accepts
  // with 0x123456.
  VclTest::Click(P->tpTableColor, 5, 10);
  EXPECT_EQ(TableOf(*Form).Color, 0x123456);
  EXPECT_EQ(TableOf(*Form).BackgroundStyle, rvbsColor);
  EXPECT_EQ(P->tpTableColor->ChosenColor(), 0x123456);
  DropDown(P->tpTableBorderColor, u"Transparent");
  EXPECT_EQ(TableOf(*Form).BorderColor, rvclNone);
  DropDown(P->tpCellBorderColor, u"Blue");
  EXPECT_EQ(TableOf(*Form).Cells(1, 1)->BorderColor, 0xFF0000);
  // A cell's border colour goes to the selected cell only, whereas the page's first reading of it
  // came from the table's CellBorderColor.
  EXPECT_EQ(TableOf(*Form).Cells(1, 0)->BorderColor, rvclNone);
  // A cancelled dialog changes nothing.
  VclTest::AnswerColorDialog([](VclTest::TColorDialogView& D) { D.Cancel(); });
  VclTest::Click(P->tpCellColor, 5, 10);
  EXPECT_EQ(TableOf(*Form).Cells(1, 1)->Color, rvclNone);
}

// Follows a background picture from the file dialog through undo, styles and clearing, first for a
// cell and then for the table, and ends with a file that cannot be read.
TEST_F(TablePanelTest, BackgroundPicturesLoadAndTakeTheirStyles) {
  const fs::path pictures = Folder / "pictures";
  fs::create_directories(pictures);
  const std::string file = PngFile(pictures, "dots.png", 0xFF2040C0u);
  // The dialog opens in the folder kept in this setting, which is checked through shownFolder.
  dm->Settings.LastOpenPicturePath = UTF8Decode(pictures.string());
  InCell(0, 2);
  WideString shownFolder, shownTitle;
  VclTest::AnswerFileDialog([&](VclTest::TFileDialogView& D) {
    shownFolder = D.Folder();
    shownTitle = D.Caption();
    D.TypeFileName(UTF8Decode(file));
    D.Accept();
  });
  VclTest::Click(P->tpCellBackImg, 5, 10);
  EXPECT_EQ(shownFolder, UTF8Decode(pictures.string()));
  EXPECT_EQ(shownTitle, u"Open Image As Cell Background");
  // This pointer is used only up to the undo below; later checks look the cell up again.
  TRVTableCellData* cell = TableOf(*Form).Cells(0, 2);
  ASSERT_NE(cell->BackgroundImage, nullptr);
  EXPECT_EQ(RVGraphicClassName(*cell->BackgroundImage), "TPngImage");
  EXPECT_EQ(cell->BackgroundImage->Width(), 12);
  EXPECT_EQ(cell->BackgroundStyle, rvbsTiled) << "none becomes tiled";
  EXPECT_EQ(TableOf(*Form).Cells(0, 1)->BackgroundImage, nullptr);
  EXPECT_TRUE(P->CellBack.Tiled->Checked());
  EXPECT_TRUE(P->CellBack.Clear->Enabled());
  EXPECT_TRUE(P->CellBack.Save->Enabled());
  // One undo step takes the picture back out, and redo brings it again.
  Form->rve->Undo();
  EXPECT_EQ(TableOf(*Form).Cells(0, 2)->BackgroundImage, nullptr);
  // Loading changed the picture and turned the style from plain colour to tiled, and one undo must
  // take back both.
  EXPECT_EQ(TableOf(*Form).Cells(0, 2)->BackgroundStyle, rvbsColor);
  Form->rve->Redo();
  ASSERT_NE(TableOf(*Form).Cells(0, 2)->BackgroundImage, nullptr);
  // Selects the cell once more, so that the menu entries below act on it whatever undo and redo
  // did to the selection.
  InCell(0, 2);
  // The styles of the cell's menu, each shown checked after.
  struct TStyleCase {
    WideString Entry;
    TRVItemBackgroundStyle Style;
  } styles[] = {{u"Centered", rvbsCentered}, {u"Stretch To Fit", rvbsStretched}, {u"Tiled", rvbsTiled}};
  // The loaded picture is already tiled, so the list starts with another style and returns to
  // tiled last; that way every entry makes a visible change.
  for (const TStyleCase& s : styles) {
    DropDown(P->tpCellBackImg, s.Entry);
    EXPECT_EQ(TableOf(*Form).Cells(0, 2)->BackgroundStyle, s.Style) << UTF8Encode(s.Entry);
    EXPECT_EQ(P->CellBack.Centered->Checked(), s.Style == rvbsCentered);
    EXPECT_EQ(P->CellBack.Stretch->Checked(), s.Style == rvbsStretched);
  }
  // "Save Cell Background Image" loads again (here cancelled).
  const Integer dialogsBefore = VclTest::UnansweredModals();
  DropDown(P->tpCellBackImg, u"Save Cell Background Image");
  // No file answer is waiting here, so a dialog that opens is counted as unanswered. The count
  // going up by one is the proof that the entry opened it.
  EXPECT_EQ(VclTest::UnansweredModals(), dialogsBefore + 1) << "the load dialog came and was cancelled";
  DropDown(P->tpCellBackImg, u"Clear Cell Background Image");
  EXPECT_EQ(TableOf(*Form).Cells(0, 2)->BackgroundStyle, rvbsColor);
  EXPECT_NE(TableOf(*Form).Cells(0, 2)->BackgroundImage, nullptr) << "kept, shown none";
  // The picture is still stored, but with the style back at plain colour the style entries are
  // off; having a picture is not enough to enable them.
  EXPECT_FALSE(P->CellBack.Tiled->Enabled());

  // The table's picture; the dialog now starts where the last one was chosen.
  const std::string other = PngFile(Folder.Path(), "stripes.png", 0xFFC04020u);
  VclTest::AnswerFileDialog([&](VclTest::TFileDialogView& D) {
    shownFolder = D.Folder();
    D.TypeFileName(UTF8Decode(other));
    D.Accept();
  });
  DropDown(P->tpTableBackImg, u"Load Table Background Image...");
  EXPECT_EQ(shownFolder, UTF8Decode(pictures.string()));
  EXPECT_EQ(dm->Settings.LastOpenPicturePath, UTF8Decode(Folder.Path()));
  ASSERT_NE(TableOf(*Form).BackgroundImage, nullptr);
  EXPECT_EQ(TableOf(*Form).BackgroundStyle, rvbsTiled);
  // "Save Table Background Image" does nothing.
  ASSERT_TRUE(P->TableBack.Save->Enabled());
  DropDown(P->tpTableBackImg, u"Save Table Background Image");
  // The count is the same as after the cell's entry, so no dialog opened this time.
  EXPECT_EQ(VclTest::UnansweredModals(), dialogsBefore + 1);
  EXPECT_EQ(TableOf(*Form).BackgroundStyle, rvbsTiled);

  for (const TStyleCase& s : styles) {
    DropDown(P->tpTableBackImg, s.Entry);
    EXPECT_EQ(TableOf(*Form).BackgroundStyle, s.Style) << UTF8Encode(s.Entry);
    EXPECT_EQ(P->TableBack.Centered->Checked(), s.Style == rvbsCentered);
  }
  DropDown(P->tpTableBackImg, u"Clear Table Background Image");
  EXPECT_EQ(TableOf(*Form).BackgroundStyle, rvbsColor);
  EXPECT_NE(TableOf(*Form).BackgroundImage, nullptr);

  // One picture of each style, for a person to look at: the cell's picture
  // shows where the table has no colour over it.
  DropDown(P->tpTableColor, u"Transparent");
  VclTest::AnswerFileDialog([&](VclTest::TFileDialogView& D) {
    D.TypeFileName(UTF8Decode(file));
    D.Accept();
  });
  // The cell's picture was cleared to plain colour earlier; loading one again makes the style
  // entries usable for the shots below.
  DropDown(P->tpCellBackImg, u"Load Cell Background Image...");
  for (const TStyleCase& s : styles) {
    DropDown(P->tpCellBackImg, s.Entry);
    EXPECT_EQ(TableOf(*Form).Cells(0, 2)->BackgroundStyle, s.Style);
    VclTest::RunPostedMessages();
    // Spaces become underscores in the file name, as in TableBackground_Stretch_To_Fit.png.
    std::string name = "TableBackground_" + UTF8Encode(s.Entry) + ".png";
    for (char& ch : name)
      if (ch == ' ') ch = '_';
    ASSERT_TRUE(VclTest::GrabPng(Form.get(), ShotFile(name)));
  }
  // A file that is no picture goes to the application's error handling and
  // changes nothing.
  const std::string broken = Folder / "broken.png";
  WriteFile(broken, "not a picture");
  VclTest::AnswerFileDialog([&](VclTest::TFileDialogView& D) {
    D.TypeFileName(UTF8Decode(broken));
    D.Accept();
  });
  // Cell (1, 0) has never had a picture, so a null image afterwards shows that the failed load
  // left nothing behind.
  InCell(1, 0);
  Integer errors = 0;
  // The handler counts into a local variable and is removed right after the click, before that
  // variable goes out of scope.
  Application->OnException = [&](TObject*, const std::exception&) { ++errors; };
  VclTest::Click(P->tpCellBackImg, 5, 10);
  Application->OnException = nullptr;
  EXPECT_EQ(errors, 1);
  EXPECT_EQ(TableOf(*Form).Cells(1, 0)->BackgroundImage, nullptr);
}

// ---- the controls a document brings along ----

AnsiString BodyWithControls() {
  // The document keeps a pointer to the style, so the style is declared first and outlives it.
  TRVStyle style;
  TRVDocument doc(&style);
  // The order fixes the item indexes used by the test: the text is item 0, the marker 1, " and" 2
  // and the embedded note 3. A paragraph number of -1 continues the current line, and 0 starts a
  // new paragraph.
  doc.RVData.AddNLW(u"See ", 0, 0);
  auto marker = std::make_unique<TPlixRVAnnotate>(nullptr);
  marker->SetImageIndexOpen(1);
  marker->PopupEditor()->rve->AddNLW(u"The note", 0, 0);
  marker->PopupEditor()->rve->Format();
  doc.RVData.AddControl(std::move(marker), -1);
  doc.RVData.AddNLW(u" and", 0, -1);
  auto note = std::make_unique<TPlixRVE>(nullptr);
  note->AddNLW(u"Embedded", 0, 0);
  note->Format();
  doc.RVData.AddControl(std::move(note), 0);
  TRichViewXML xml;
  xml.RichView = &doc;
  return xml.SaveToString();
}

// Loads that body and checks that both controls got their images, menu and events from the form,
// then drives the marker through its menu and the keyboard.
TEST_F(TablePanelTest, ALoadWiresMarkersAndEmbeddedNotesToTheForm) {
  Form->LoadContentFromAnsiText(BodyWithControls());
  // Guards the reads of items 1 and 3 below, which would go past the end of a shorter document.
  ASSERT_GE(Form->rve->ItemCount(), 4);
  auto* marker = dynamic_cast<TPlixRVAnnotate*>(Form->rve->RVData().GetItem(1).Control.get());
  auto* note = dynamic_cast<TPlixRVE*>(Form->rve->RVData().GetItem(3).Control.get());
  ASSERT_NE(marker, nullptr);
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(marker->ImageList, dm->ImageListAnnotations);
  EXPECT_EQ(marker->SmallImageList, dm->ImageListAnnotationsSmall);
  EXPECT_EQ(TPlixRVAnnotate::SharedImageList(), dm->ImageListAnnotations);
  EXPECT_EQ(dm->ImageListAnnotations->Count(), 20);
  EXPECT_EQ(dm->ImageListAnnotationsSmall->Count(), 20);
  EXPECT_EQ(dm->ImageListAnnotationsSmall->Height(), 10);
  EXPECT_EQ(marker->PopupMenu(), Form->pmAnnotation);
  EXPECT_FALSE(Form->IsModified());
  // A change in the marker's note or the embedded note is the document's.
  ASSERT_TRUE(marker->PopupEditor()->rve->OnChange);
  // Calling the event directly stands in for typing in the note. The assertion before it matters
  // because calling an empty handler would throw.
  marker->PopupEditor()->rve->OnChange(marker->PopupEditor()->rve);
  EXPECT_TRUE(Form->IsModified());
  // Cleared again, so that the next check can only succeed through the embedded note's own change.
  Form->SetIsModified(false);
  ASSERT_TRUE(note->OnChange);
  note->OnChange(note);
  EXPECT_TRUE(Form->IsModified());
  // Links in them go where the form's editor sends them.
  Integer jumps = 0;
  // The handler is set after the load has wired the controls, so a jump in them must reach
  // whatever handler the form's editor has at that moment, not a copy taken earlier.
  Form->rve->OnJump = [&](TObject*, Integer) { ++jumps; };
  marker->PopupEditor()->rve->OnJump(marker->PopupEditor()->rve, 0);
  note->OnJump(note, 0);
  EXPECT_EQ(jumps, 2);
  // The embedded note's click selects it in the document.
  note->Click();
  Integer s1 = 0, o1 = 0, s2 = 0, o2 = 0;
  Form->rve->GetSelectionBounds(s1, o1, s2, o2, true);
  // Both ends of the selection lie in item 3, which is the embedded note.
  EXPECT_EQ(s1, 3);
  EXPECT_EQ(s2, 3);

  // The icon menu's palettes: cells 0 to 9 of the 16-pixel palette set the
  // icon; the 10-pixel palette also makes the marker 10 high.
  Form->pmAnnotation->SetPopupComponent(marker);
  // Finds a menu item by its component name. The assertion leaves only the lambda when the name is
  // missing, before the pointer is used.
  auto click = [&](const char* Name) {
    TComponent* item = Form->FindComponent(Name);
    ASSERT_NE(item, nullptr) << Name;
    static_cast<TMenuItem*>(item)->Click();
  };
  click("pmaIcon16_5");
  EXPECT_EQ(marker->ImageIndexOpen(), 5);
  EXPECT_EQ(marker->Height(), 16);
  // 12 lies outside cells 0 to 9, so the click must leave icon 5 in place.
  click("pmaIcon16_12");
  EXPECT_EQ(marker->ImageIndexOpen(), 5) << "the open icons' row is not chosen";
  click("pmaIcon10_3");
  EXPECT_EQ(marker->ImageIndexOpen(), 3);
  EXPECT_EQ(marker->Height(), 10);
  // After the small palette made the marker 10 high, choosing from the large one must bring back
  // 16.
  click("pmaIcon16_9");
  EXPECT_EQ(marker->Height(), 16);
  EXPECT_TRUE(Form->IsModified());

  // Alt+Enter on the marker opens and closes its note.
  Form->rve->SetFocus();
  // Offset 1 of item 1 puts the caret just behind the marker, and AnnotationAtCaret must still
  // find it from there.
  Form->rve->SetSelectionBounds(1, 1, 1, 1);
  VclTest::RunPostedMessages();
  ASSERT_EQ(AnnotationAtCaret(*Form), marker);
  VclTest::Key(Form->rve, VK_RETURN, TShiftState{ssAlt});
  EXPECT_TRUE(marker->IsOpen());
  VclTest::Key(Form->rve, VK_RETURN, TShiftState{ssAlt});
  EXPECT_FALSE(marker->IsOpen());
  EXPECT_EQ(Paragraphs(*Form->rve).find("See"), 0u) << "no line break typed";
}

// ---- on a database, through the window ----

class TableDatabaseTest : public ::testing::Test {
protected:
  void SetUp() override {
    VclTest::Begin();
    const char* templateFile = std::getenv("VX_DEFAULTS_TEMPLATE");
    ASSERT_NE(templateFile, nullptr);
    fs::create_directories(Folder / "System");
    fs::copy_file(templateFile, Folder / "System/Defaults.ds4");
    // Points the configuration folder into the test folder before the data module exists, so that
    // settings are not read from or written to the user's own.
    setenv("XDG_CONFIG_HOME", (Folder / "config").c_str(), 1);
    dm = new Tdm(nullptr);
    dm->SetFolders(TAppFolders::InFolder(Folder.Path()));
    // The index is installed before DataModuleCreate and before a database is opened, so that it
    // is in place for both.
    Index = std::make_unique<TFullTextIndex>(*dm);
    Index->Install();
    dm->DataModuleCreate();
    // The test database starts as a copy of the defaults file under another name, which leaves the
    // defaults file itself unchanged.
    fs::copy_file(Folder / "System/Defaults.ds4", Folder / "tables.vxm");
    dm->Dialogs = &Dialogs;
    dm->Settings.CurrentDatabaseFileName = UTF8Decode(Folder / "tables.vxm");
    ASSERT_TRUE(dm->OpenDatabaseByName(dm->Settings.CurrentDatabaseFileName));
  }
  void TearDown() override {
    // The window goes first, while the data module and the open database it works on still exist.
    delete Host;
    Host = nullptr;
    // SetUp can stop before the data module is made, for instance when the template variable is
    // not set, and TearDown still runs then.
    if (dm != nullptr) {
      dm->Dialogs = nullptr;
      dm->CloseDatabase();
      // The hooks are emptied before the index is destroyed, so none of them can call into it. The
      // index refers to the data module and therefore goes before it.
      dm->Hooks = TDataModuleHooks();
      Index.reset();
      delete dm;
      dm = nullptr;
    }
    unsetenv("XDG_CONFIG_HOME");
    SetThemeColor(clBtnFace);
    VclTest::RunPostedMessages();
    VclTest::End();
  }
  // Replaces the current window with a new one and registers it as the documents section. A
  // reference from an earlier call is dead afterwards.
  TNotesAndJournalsForm& NewHost() {
    delete Host;
    Host = new TNotesAndJournalsForm(nullptr);
    Host->SetBounds(0, 0, 900, 560);
    dm->SectionForms[static_cast<size_t>(SectionDocuments)] = Host;
    Host->Show();
    return *Host;
  }
  // Walks the tree for the node with that record id and clicks just inside its label at
  // mid-height, as a user would. If no node matches, the failure is recorded but the calling test
  // goes on.
  void ClickNode(Integer Id) {
    TVirtualStringTree* tree = Host->vstNJTree;
    for (TVirtualNode* n = tree->GetFirst(); n != nullptr; n = tree->GetNext(n)) {
      const TFolderNodeData* data = tree->GetNodeRecord<TFolderNodeData>(n);
      if (data == nullptr || data->id != Id) continue;
      const TRect r = tree->GetDisplayRect(n, 0, true);
      VclTest::Click(tree, r.Left + 4, (r.Top + r.Bottom) / 2);
      VclTest::RunPostedMessages();
      return;
    }
    FAIL() << "no node " << Id;
  }
  TTestFolder Folder{"tablesdb"};
  TScriptedDialogs Dialogs;
  TNotesAndJournalsForm* Host = nullptr;
  std::unique_ptr<TFullTextIndex> Index;
};

// Edits one document through the window, leaves it by choosing another, reopens the database and
// looks for the same table and marker in a new window.
TEST_F(TableDatabaseTest, ATableAndAnAnnotationMadeInTheDocumentsPaneSurviveAReopen) {
  const Integer top = dm->GetTopFolderId(200);
  const Integer id = dm->AddFolderRecord(top, 202, u"Inventory", 0, Now(), 1, WideString(), false);
  const Integer other = dm->AddFolderRecord(top, 202, u"Other", 0, Now(), 1, WideString(), false);
  TNotesAndJournalsForm& host = NewHost();
  ClickNode(id);
  ASSERT_EQ(host.CurrentItemId(), id);
  TNoteEditForm& pane = *host.NoteEdit;
  pane.PanelRichTools->SetVisible(true);
  pane.ToolsTabSet->SetTabIndex(0);
  pane.ShowToolsPanel(0);
  pane.rve->SetFocus();
  VclTest::TypeText(pane.rve, u"Shelves");
  // A table, and a marker with a note, as documents bring them.
  pane.rve->InsertTable(std::make_unique<TRVTableItemInfo>(2, 2));
  auto marker = std::make_unique<TPlixRVAnnotate>(nullptr);
  marker->SetImageIndexOpen(4);
  marker->PopupEditor()->rve->AddNLW(u"Count again in May", 0, 0);
  marker->PopupEditor()->rve->Format();
  // Kept before the move below, because the marker is still needed for wiring once the editor owns
  // it.
  TPlixRVAnnotate* placed = marker.get();
  // Text offsets start at 1, so 8 is the place behind the seven letters of "Shelves".
  pane.rve->SetSelectionBounds(0, 8, 0, 8);
  pane.rve->InsertControl(u"", std::move(marker), rvvaBaseline);
  // The marker was inserted by hand and not by a load, so its connection to the form is made here
  // explicitly.
  WireEmbeddedControl(pane, placed);
  VclTest::RunPostedMessages();
  // The marker was inserted ahead of the table, so the table's index is searched for instead of
  // assumed.
  Integer tableItem = -1;
  for (Integer i = 0; i < pane.rve->ItemCount(); ++i)
    if (pane.rve->RVData().GetItemKind(i) == rvkTable) tableItem = i;
  ASSERT_GE(tableItem, 0);
  ASSERT_TRUE(pane.rve->SelectTableCells(tableItem, 1, 1, 1, 1));
  VclTest::RunPostedMessages();
  TRichTablePanel& page = *pane.TablePanel;
  ASSERT_TRUE(page.tpCellColor->Enabled());
  // Through the page's own controls: the cell's colour and the width.
  VclTest::AnswerPopups([&](TPopupMenu* Menu) -> TMenuItem* {
    for (Integer i = 0; i < Menu->Items()->Count(); ++i)
      if (Menu->Items()->Items(i)->Caption() == u"Yellow") return Menu->Items()->Items(i);
    return nullptr;
  });
  VclTest::Click(page.tpCellColor, page.tpCellColor->Width() - 4, 10);
  VclTest::AnswerPopups(nullptr);
  // Same steps as the Type helper of the other fixture: empty the box, type, and commit with
  // Enter. "60 %" is stored as -60.
  page.tpTableWidth->SetText(u"");
  VclTest::TypeText(page.tpTableWidth, u"60 %");
  VclTest::Key(page.tpTableWidth, VK_RETURN);
  VclTest::RunPostedMessages();
  EXPECT_TRUE(pane.IsModified());
  ASSERT_TRUE(VclTest::GrabPng(&host, ShotFile("NotesPane_table_annotation.png")));

  // Choosing the other document saves this one; then the database closes.
  ClickNode(other);
  host.Close();
  VclTest::RunPostedMessages();
  // The window has been closed, so the pointer is dropped; otherwise NewHost or TearDown would
  // delete it once more. The references host and pane are not used after this.
  Host = nullptr;
  // The name is copied before the database closes, so that the same file can be opened again
  // whatever closing does to the setting.
  const WideString file = dm->Settings.CurrentDatabaseFileName;
  dm->CloseDatabase();
  ASSERT_TRUE(dm->OpenDatabaseByName(file));
  TNotesAndJournalsForm& again = NewHost();
  ClickNode(id);
  TCustomRVData& items = again.NoteEdit->rve->RVData();
  const TRVTableItemInfo* table = nullptr;
  TPlixRVAnnotate* found = nullptr;
  // One table and one marker were put in, so looking by kind finds them without relying on their
  // positions after the load.
  for (Integer i = 0; i < items.ItemCount(); ++i) {
    if (items.GetItemKind(i) == rvkTable) table = items.GetItem(i).Table.get();
    if (items.GetItemKind(i) == rvkControl) found = dynamic_cast<TPlixRVAnnotate*>(items.GetItem(i).Control.get());
  }
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->BestWidth, -60);
  // Yellow with red in the low byte. Cell (0, 0) below was never coloured and must still have
  // none, so the colour was saved for its own cell only.
  EXPECT_EQ(table->Cells(1, 1)->Color, 0x00FFFF);
  EXPECT_EQ(table->Cells(0, 0)->Color, rvclNone);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->ImageIndexOpen(), 4);
  EXPECT_EQ(found->PopupEditor()->rve->GetPlainText(), u"Count again in May");
  EXPECT_EQ(found->ImageList, dm->ImageListAnnotations) << "wired after the load";
  // Loading the document and wiring its controls must not count as an edit, or merely opening a
  // note would mark it for saving.
  EXPECT_FALSE(again.NoteEdit->IsModified());
}

}  // namespace
