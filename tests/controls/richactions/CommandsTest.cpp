// The pack's commands on a real editor: the items and styles after each, and
// one undo restoring the document; the command list's captions, shortcuts
// and settings; find and replace; table commands at the caret.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "PackFixture.h"
#include "controls/richactions/RVDialogs.h"
#include "platform/richview/RVTable.h"
#include "platform/rtl/Strings.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Messages.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/TestSupport.h"
#include "tests/support/TestFolder.h"

using namespace packtest;

namespace {

// Outline text for the three-paragraph sample: a newline opens a paragraph, brackets hold its
// style, and braces hold an item as text, a bar, then font name, size and flags. Tests compare
// against it both after loading and after undo. It must be initialised before EditCases() first
// runs, because one row there keeps the pointer from c_str().
const std::string kSample =
    "\n[left] {Hello world|DejaVu Sans 10}\n[left] {Second line here|DejaVu Sans 10}\n[left] {Third|DejaVu Sans 10}";

TEST_F(PackTest, CommandListCaptionsShortcutsAndSettings) {
  const char16_t* const captions[] = {
      u"New", u"Open...", u"Export...", u"Print Preview...", u"Print...", u"Print", u"Cut", u"Copy", u"Paste",
      u"Paragraph Settings and Borders...", u"Increase Indent", u"Decrease Indent", u"Paste As...", u"Select All",
      u"Undo Note Edit", u"Redo Note Edit", u"Font...", u"Bold", u"Italic", u"Underline", u"Strike out",
      u"Grow Font", u"Shrink Font", u"Grow Font By One Point", u"Shrink Font By One Point", u"Word Wrap",
      u"Align Left", u"Align Right", u"Align Center", u"Justify", u"Insert Table...", u"Insert Row Above",
      u"Insert Row Below", u"Insert Column Left", u"Insert Column Right", u"Delete Rows", u"Delete Columns",
      u"Delete Table", u"Merge Cells", u"Split Cells...", u"Select Table", u"Select Rows", u"Select Columns",
      u"Select Cell", u"All Capitals", u"Overline", u"Find...", u"Find Next", u"Search and Replace",
      u"Text Color...", u"Text Background Color...", u"Paragraph Background Color...", u"Background &Color...",
      u"Fill Color...", u"Insert a File...", u"Insert a Picture...", u"Single Line Spacing", u"1.5 Line Spacing",
      u"Double Line Spacing", u"Page Break", u"Remove Page Break", u"Align To The Top", u"Align To The Middle",
      u"Align To The Bottom", u"Default Cell Vertical Alignment", u"Properties of Current Item...",
      u"Horizontal Line", u"Hyperlink...", u"Table and Cell Properties...", u"Show Table Grid Guidelines",
      u"Bullets and Numbering...", u"Symbol...", u"Left Border", u"Right Border", u"Top Border", u"Bottom Border",
      u"All Borders", u"No Borders", u"Bullets", u"Numbering", u"Note Margins and Background", u"Page Setup...",
      u"Right To Left Text", u"Left To Right Text", u"Right To Left", u"Left To Right", u"Change Character Case",
      u"Show Tabs and Space Characters"};
  // A caption that is not found gives null, and the UTF-8 form of the caption is printed so that
  // the failing entry can be told from the others.
  for (const char16_t* c : captions) EXPECT_NE(Pack->FindByCaption(c), nullptr) << UTF8Encode(c);
  // Both font dialogs are in the list.
  EXPECT_EQ(Pack->Action(rvcFonts)->Caption(), u"Font...");
  // Two commands share this caption, so a search by caption cannot tell them apart; they are
  // fetched by command value instead.
  EXPECT_EQ(Pack->Action(rvcFontEx)->Caption(), u"Font...");
  // Together with the caption checks this ties the size of the list to rvcCount, so an action
  // added without a command value, or the reverse, shows up here.
  EXPECT_EQ(List->ActionCount(), rvcCount);

  // Pairs of caption and expected key. The same letter may appear with different modifiers, such
  // as B with Ctrl for bold and with Ctrl+Shift for bullets, so the modifiers are part of what is
  // compared.
  struct {
    const char16_t* Caption;
    TShortCut Key;
  } keys[] = {{u"New", ShortCut('N', scCtrl)},
              {u"Open...", ShortCut('O', scCtrl)},
              {u"Increase Indent", ShortCut('I', scCtrl | scShift)},
              {u"Decrease Indent", ShortCut('D', scCtrl | scShift)},
              {u"Paste As...", ShortCut('V', scShift | scAlt)},
              {u"Select All", ShortCut('A', scCtrl)},
              {u"Bold", ShortCut('B', scCtrl)},
              {u"Italic", ShortCut('I', scCtrl)},
              {u"Underline", ShortCut('U', scCtrl)},
              {u"Grow Font", ShortCut(0x75, 0)},
              {u"Shrink Font", ShortCut(0x75, scCtrl)},
              {u"Select Table", ShortCut(0x0C, scAlt)},
              {u"Search and Replace", ShortCut('H', scCtrl)},
              {u"Properties of Current Item...", ShortCut(VK_RETURN, scAlt)},
              {u"Hyperlink...", ShortCut(VK_F12, 0)},
              {u"Bullets", ShortCut('B', scCtrl | scShift)},
              {u"Numbering", ShortCut('O', scCtrl | scShift)},
              {u"Change Character Case", ShortCut(0x74, scShift)}};
  for (const auto& k : keys) {
    // A fatal check, since the next line dereferences the result.
    ASSERT_NE(Pack->FindByCaption(k.Caption), nullptr);
    EXPECT_EQ(Pack->FindByCaption(k.Caption)->ShortCut(), k.Key) << UTF8Encode(k.Caption);
    // The list itself must also resolve the key to an action; setting the key on the action alone
    // would not satisfy this.
    EXPECT_EQ(List->FindShortCut(k.Key) != nullptr, true);
  }

  EXPECT_EQ(Pack->Action(rvcExport)->DialogTitle, u"Export");
  EXPECT_EQ(Pack->Action(rvcExport)->ImagePrefix, u"img");
  // This limit is what the "indent stops at 200" case below runs into.
  EXPECT_EQ(Pack->Action(rvcIndentInc)->IndentMax, 200);
  EXPECT_EQ(Pack->Action(rvcIndentDec)->IndentMax, 200);
  const TrvAction* table = Pack->Action(rvcInsertTable);
  // A negative width is a percentage: -100 is shown as 100 in the insert dialog and appears as
  // w-100 in the outline of the new table.
  EXPECT_EQ(table->TableWidth, -100);
  EXPECT_EQ(table->CellPadding, 4);
  EXPECT_EQ(table->CellSpacing, 0);
  EXPECT_EQ(table->BorderSpacing, 0);
  const TrvAction* picture = Pack->Action(rvcInsertPicture);
  EXPECT_EQ(picture->PictureVAlign, rvvaBaseline);
  EXPECT_EQ(picture->DefaultPictureExt, u"bmp");
  EXPECT_TRUE(picture->StoreFileName);
  // The "horizontal line" case depends on this default: clMedGray is 0xA4A0A0, which its expected
  // outline gives in decimal as 10789024.
  EXPECT_EQ(Pack->Action(rvcInsertHLine)->Color, clMedGray);
  EXPECT_EQ(Pack->Action(rvcInsertHyperlink)->Space, u" ");
  EXPECT_EQ(Pack->Action(rvcBackgroundColor)->Color, clWindow);
  // Checked at the start; undo, redo and the table commands start disabled.
  TrvActionPack fresh(nullptr, nullptr, &Panel);
  // Read from a pack that has no editor and has not been updated, so these are the starting states
  // and not ones worked out from a document.
  EXPECT_TRUE(fresh.Action(rvcAlignLeft)->Checked());
  EXPECT_TRUE(fresh.Action(rvcTableGrid)->Checked());
  for (TrvCommand c : {rvcUndo, rvcRedo, rvcTableInsertRowsBelow, rvcTableMergeCells, rvcTableDeleteTable})
    EXPECT_FALSE(fresh.Action(c)->Enabled()) << c;
  // The test frees the actions of this extra pack itself, while the pack is still in scope.
  for (TrvAction* a : fresh.Actions()) delete a;

  // The control panel of the data module.
  const TRVAControlPanel panel;
  // A default-constructed panel is read here, not the fixture's Panel, so settings changed through
  // the fixture cannot affect these values.
  EXPECT_EQ(panel.DialogFontName, u"Tahoma");
  EXPECT_EQ(panel.ColorDialog, nullptr);
  EXPECT_TRUE(panel.SolidTableGrid);
  EXPECT_EQ(panel.RVFFilter, u"Harlaxon Notes Files (*.jtl;*.qln)|*.jtl;*.qln");
  EXPECT_EQ(panel.DefaultExt, u"rvf");
  EXPECT_EQ(panel.RVFormatTitle, u"Harlaxon Note Format");
  EXPECT_EQ(panel.DefaultFileName, u"Untitled.qln");
  EXPECT_TRUE(panel.ShowSoftPageBreaks);
  EXPECT_EQ(panel.Language, u"English (US)");
  // The pack's messages.
  EXPECT_EQ(RVAMessage(211), u"Help");
  EXPECT_FALSE(RVAMessage(241).empty());
  EXPECT_FALSE(RVAMessage(242).empty());
  EXPECT_EQ(RVAMessage(243), u"Black");
  EXPECT_EQ(RVAMessage(282), u"White");
  // The colour names form one unbroken block of 40 messages, 243 to 282, with "Black" first and
  // "White" last. The next number, 283, has to give an empty string.
  for (Integer i = 243; i <= 282; ++i) EXPECT_FALSE(RVAMessage(i).empty()) << i;
  EXPECT_TRUE(RVAMessage(283).empty());
}

// Enabled and checked states are worked out by UpdateActions(), so the test calls it after a
// change and before reading them. The first half follows one bold command through undo and redo;
// the second covers read-only mode and the choice of editor by focus.
TEST_F(PackTest, UndoRedoAndTableCommandsFollowTheEditor) {
  LoadSample();
  List->UpdateActions();
  // Loading the sample must not leave an undo step behind; otherwise Undo would be enabled before
  // any command has run.
  EXPECT_FALSE(Pack->Action(rvcUndo)->Enabled());
  EXPECT_FALSE(Pack->Action(rvcTableDeleteRows)->Enabled());
  // Characters 0 to 5 of the first item, "Hello".
  Select(0, 0, 5);
  Run(rvcBold);
  List->UpdateActions();
  EXPECT_TRUE(Pack->Action(rvcUndo)->Enabled());
  EXPECT_FALSE(Pack->Action(rvcRedo)->Enabled());
  // The selection is still on the text just made bold, so the command shows as checked.
  EXPECT_TRUE(Pack->Action(rvcBold)->Checked());
  Run(rvcUndo);
  List->UpdateActions();
  EXPECT_TRUE(Pack->Action(rvcRedo)->Enabled());
  // Bold split the first item in two; undo has to join the pieces again as well as restore the
  // font, or the outline would still differ.
  EXPECT_EQ(Outline(*Edit), kSample);
  Run(rvcRedo);
  EXPECT_NE(Outline(*Edit), kSample);
  // Read-only: the editing commands go off.
  Edit->SetReadOnly(true);
  List->UpdateActions();
  EXPECT_FALSE(Pack->Action(rvcBold)->Enabled());
  // Copy does not change the document, so read-only mode must not disable it. It may still be off
  // when nothing is selected, which the second half of the condition allows.
  EXPECT_TRUE(Pack->Action(rvcCopy)->Enabled() || !Edit->SelectionExists());
  Edit->SetReadOnly(false);
  // Without an editor set, the focused one counts; with the focus on
  // another control nothing is enabled but the settings commands.
  Pack->SetEditor(nullptr);
  Edit->SetFocus();
  // Setting the focus can post messages; they are run before the pack is asked which editor it
  // works on.
  VclTest::RunPostedMessages();
  EXPECT_EQ(Pack->Editor(), Edit);
  // The form is passed as owner, so by the usual VCL rule it frees this control and the test does
  // not.
  auto* other = new TEdit(Form.get());
  other->SetParent(Form.get());
  other->SetBounds(0, 340, 100, 20);
  other->SetFocus();
  VclTest::RunPostedMessages();
  EXPECT_EQ(Pack->Editor(), nullptr);
  List->UpdateActions();
  EXPECT_FALSE(Pack->Action(rvcBold)->Enabled());
  // Page setup works on panel settings and not on a document, so it stays available with no
  // current editor.
  EXPECT_TRUE(Pack->Action(rvcPageSetup)->Enabled());
}

// One row of the editing table. Prepare places the selection or caret in a freshly loaded sample,
// Commands run in order, and Expected is the complete outline afterwards, not a fragment of it.
struct TEditCase {
  const char* Name;
  std::function<void(PackTest&, TRichViewEdit&)> Prepare;
  std::vector<TrvCommand> Commands;
  const char* Expected;
};

// The parameter is an index into EditCases(), which keeps the std::function and the vectors of a
// row out of the test parameter.
class EditCommands : public PackTest, public ::testing::WithParamInterface<int> {};

// Takes character positions counted from 0 and turns them into editor offsets, where 1 stands
// before the first character. For example 6 to 11 in "Hello world" becomes offsets 7 to 12 and
// selects "world". Equal positions give a caret with no selection.
void SelectChars(TRichViewEdit& E, Integer Item, Integer From, Integer To) {
  E.SetSelectionBounds(Item, From + 1, Item, To + 1);
}

// Built on the first call and shared afterwards, so the test count, the test names and the test
// bodies read the same rows.
const std::vector<TEditCase>& EditCases() {
  // Some expected values come from several steps. Indenting twice and back once leaves 24, one
  // step. Ten steps would reach 240, but eight make 192 and a ninth would pass the limit, so the
  // result is 200. One-point changes go 10 + 1 + 1 - 1 = 11. Repeated case changes go lower,
  // upper, then title, so the third run gives "Second Line Here". Bullets use list 0 and numbering
  // list 1.
  static const std::vector<TEditCase> cases = {
      {"bold", [](PackTest&, TRichViewEdit& E) { SelectChars(E, 0, 6, 11); }, {rvcBold},
       "\n[left] {Hello |DejaVu Sans 10} {world|DejaVu Sans 10 b}\n[left] {Second line here|DejaVu Sans 10}\n[left] {Third|DejaVu Sans 10}"},
      {"italic underline strike overline", [](PackTest&, TRichViewEdit& E) { SelectChars(E, 2, 0, 5); },
       {rvcItalic, rvcUnderline, rvcStrikeOut, rvcOverline},
       "\n[left] {Hello world|DejaVu Sans 10}\n[left] {Second line here|DejaVu Sans 10}\n[left] {Third|DejaVu Sans 10 i u s o}"},
      {"grow font", [](PackTest&, TRichViewEdit& E) { SelectChars(E, 2, 0, 5); }, {rvcFontGrow, rvcFontGrow},
       "\n[left] {Hello world|DejaVu Sans 10}\n[left] {Second line here|DejaVu Sans 10}\n[left] {Third|DejaVu Sans 12}"},
      {"shrink font", [](PackTest&, TRichViewEdit& E) { SelectChars(E, 2, 0, 5); }, {rvcFontShrink},
       "\n[left] {Hello world|DejaVu Sans 10}\n[left] {Second line here|DejaVu Sans 10}\n[left] {Third|DejaVu Sans 9}"},
      {"font by one point", [](PackTest&, TRichViewEdit& E) { SelectChars(E, 2, 0, 5); },
       {rvcFontGrowOnePoint, rvcFontGrowOnePoint, rvcFontShrinkOnePoint},
       "\n[left] {Hello world|DejaVu Sans 10}\n[left] {Second line here|DejaVu Sans 10}\n[left] {Third|DejaVu Sans 11}"},
      {"indents over two paragraphs", [](PackTest&, TRichViewEdit& E) { E.SetSelectionBounds(0, 3, 1, 3); },
       {rvcIndentInc, rvcIndentInc, rvcIndentDec},
       "\n[left li24] {Hello world|DejaVu Sans 10}\n[left li24] {Second line here|DejaVu Sans 10}\n[left] {Third|DejaVu Sans 10}"},
      {"indent stops at 200", [](PackTest&, TRichViewEdit& E) { SelectChars(E, 1, 0, 0); },
       {rvcIndentInc, rvcIndentInc, rvcIndentInc, rvcIndentInc, rvcIndentInc, rvcIndentInc, rvcIndentInc,
        rvcIndentInc, rvcIndentInc, rvcIndentInc},
       "\n[left] {Hello world|DejaVu Sans 10}\n[left li200] {Second line here|DejaVu Sans 10}\n[left] {Third|DejaVu Sans 10}"},
      {"align center", [](PackTest&, TRichViewEdit& E) { SelectChars(E, 1, 2, 2); }, {rvcAlignCenter},
       "\n[left] {Hello world|DejaVu Sans 10}\n[center] {Second line here|DejaVu Sans 10}\n[left] {Third|DejaVu Sans 10}"},
      {"align right", [](PackTest&, TRichViewEdit& E) { SelectChars(E, 1, 2, 2); }, {rvcAlignRight},
       "\n[left] {Hello world|DejaVu Sans 10}\n[right] {Second line here|DejaVu Sans 10}\n[left] {Third|DejaVu Sans 10}"},
      {"justify", [](PackTest&, TRichViewEdit& E) { SelectChars(E, 2, 1, 1); }, {rvcAlignJustify},
       "\n[left] {Hello world|DejaVu Sans 10}\n[left] {Second line here|DejaVu Sans 10}\n[justify] {Third|DejaVu Sans 10}"},
      {"line spacing 150", [](PackTest&, TRichViewEdit& E) { SelectChars(E, 0, 1, 1); }, {rvcLineSpacing150},
       "\n[left ls150] {Hello world|DejaVu Sans 10}\n[left] {Second line here|DejaVu Sans 10}\n[left] {Third|DejaVu Sans 10}"},
      {"line spacing 200", [](PackTest&, TRichViewEdit& E) { SelectChars(E, 0, 1, 1); }, {rvcLineSpacing200},
       "\n[left ls200] {Hello world|DejaVu Sans 10}\n[left] {Second line here|DejaVu Sans 10}\n[left] {Third|DejaVu Sans 10}"},
      {"line spacing back to 100", [](PackTest&, TRichViewEdit& E) { SelectChars(E, 0, 1, 1); },
       {rvcLineSpacing200, rvcLineSpacing100},
       kSample.c_str()},
      {"bullets", [](PackTest&, TRichViewEdit& E) { E.SetSelectionBounds(0, 2, 1, 2); }, {rvcParaBullets},
       "\n[left] <list 0> {Hello world|DejaVu Sans 10}\n[left] <list 0> {Second line here|DejaVu Sans 10}\n[left] {Third|DejaVu Sans 10}"},
      {"numbering", [](PackTest&, TRichViewEdit& E) { E.SetSelectionBounds(1, 2, 2, 2); }, {rvcParaNumbering},
       "\n[left] {Hello world|DejaVu Sans 10}\n[left] <list 1> {Second line here|DejaVu Sans 10}\n[left] <list 1> {Third|DejaVu Sans 10}"},
      {"change case: lower", [](PackTest&, TRichViewEdit& E) { SelectChars(E, 0, 0, 11); }, {rvcChangeTextCase},
       "\n[left] {hello world|DejaVu Sans 10}\n[left] {Second line here|DejaVu Sans 10}\n[left] {Third|DejaVu Sans 10}"},
      {"change case: lower, upper", [](PackTest&, TRichViewEdit& E) { SelectChars(E, 0, 0, 11); },
       {rvcChangeTextCase, rvcChangeTextCase},
       "\n[left] {HELLO WORLD|DejaVu Sans 10}\n[left] {Second line here|DejaVu Sans 10}\n[left] {Third|DejaVu Sans 10}"},
      {"change case: lower, upper, title", [](PackTest&, TRichViewEdit& E) { SelectChars(E, 1, 0, 16); },
       {rvcChangeTextCase, rvcChangeTextCase, rvcChangeTextCase},
       "\n[left] {Hello world|DejaVu Sans 10}\n[left] {Second Line Here|DejaVu Sans 10}\n[left] {Third|DejaVu Sans 10}"},
      {"all capitals", [](PackTest&, TRichViewEdit& E) { SelectChars(E, 0, 6, 11); }, {rvcAllCaps},
       "\n[left] {Hello WORLD|DejaVu Sans 10}\n[left] {Second line here|DejaVu Sans 10}\n[left] {Third|DejaVu Sans 10}"},
      {"right to left", [](PackTest&, TRichViewEdit& E) { SelectChars(E, 2, 0, 0); }, {rvcParaRTL},
       "\n[left] {Hello world|DejaVu Sans 10}\n[left] {Second line here|DejaVu Sans 10}\n[left rtl] {Third|DejaVu Sans 10}"},
      {"word wrap off", [](PackTest&, TRichViewEdit& E) { SelectChars(E, 2, 0, 0); }, {rvcWordWrap},
       "\n[left] {Hello world|DejaVu Sans 10}\n[left] {Second line here|DejaVu Sans 10}\n[left nowrap] {Third|DejaVu Sans 10}"},
      {"page break", [](PackTest&, TRichViewEdit& E) { SelectChars(E, 1, 0, 0); }, {rvcInsertPageBreak},
       "\n[left] {Hello world|DejaVu Sans 10}\n[left] pagebreak {Second line here|DejaVu Sans 10}\n[left] {Third|DejaVu Sans 10}"},
      {"horizontal line", [](PackTest&, TRichViewEdit& E) { SelectChars(E, 0, 11, 11); }, {rvcInsertHLine},
       "\n[left] {Hello world|DejaVu Sans 10}\n[left] <hr 10789024>\n[left] {Second line here|DejaVu Sans 10}\n[left] {Third|DejaVu Sans 10}"},
  };
  return cases;
}

// Runs one table row on a new sample: check the start, prepare, run the commands, compare, undo,
// compare again.
TEST_P(EditCommands, ItemsAfterAndOneUndoRestores) {
  const TEditCase& c = EditCases()[static_cast<std::size_t>(GetParam())];
  LoadSample();
  // Fatal, because the item numbers and offsets in Prepare make sense only if the sample loaded
  // exactly as written.
  ASSERT_EQ(Outline(*Edit), kSample);
  c.Prepare(*this, *Edit);
  for (TrvCommand cmd : c.Commands) Run(cmd);
  EXPECT_EQ(Outline(*Edit), c.Expected) << c.Name;
  // One undo for each command in the row, so "grow font" is undone twice. In the capped indent
  // row, a command that changed nothing may leave fewer steps than calls, and the extra undo must
  // then leave the sample as it is.
  for (std::size_t i = 0; i < c.Commands.size(); ++i) Edit->Undo();
  EXPECT_EQ(Outline(*Edit), kSample) << c.Name << ": undone";
}

// The end of Range is exclusive, so the indices run from 0 to the last row and a new row is picked
// up without a change here.
INSTANTIATE_TEST_SUITE_P(Table, EditCommands, ::testing::Range(0, static_cast<int>(EditCases().size())),
                         [](const ::testing::TestParamInfo<int>& I) {
                           // Google Test accepts only letters, digits and underscores in a test
                           // name, so other characters are replaced: "change case: lower" becomes
                           // "change_case__lower". Row names must still differ from one another
                           // after this.
                           std::string n = EditCases()[static_cast<std::size_t>(I.param)].Name;
                           for (char& ch : n)
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return n;
                         });

// Inserts a break before the second paragraph and then works from inside that paragraph, to show
// that the remove command does not need the caret at its very start.
TEST_F(PackTest, PageBreakRemovedByItsCommand) {
  LoadSample();
  Select(1, 0, 0);
  Run(rvcInsertPageBreak);
  // The caret moves to the fourth character position, away from the place where the break was
  // inserted.
  Select(1, 3, 3);
  List->UpdateActions();
  EXPECT_TRUE(Pack->Action(rvcRemovePageBreak)->Enabled());
  Run(rvcRemovePageBreak);
  EXPECT_EQ(Outline(*Edit), kSample);
  List->UpdateActions();
  // With the break gone there is nothing to remove, though the caret has stayed in the same
  // paragraph.
  EXPECT_FALSE(Pack->Action(rvcRemovePageBreak)->Enabled());
  Edit->Undo();
  // This undo reverts the removal alone; had it taken back the insertion as well, no break would
  // be found.
  EXPECT_NE(Outline(*Edit).find("pagebreak"), std::string::npos);
}

TEST_F(PackTest, ItemPropertiesIsEnabledOnlyOnAPictureOrBreak) {
  LoadSample();
  Select(0, 1, 1);
  List->UpdateActions();
  EXPECT_FALSE(Pack->Action(rvcItemProperties)->Enabled()) << "text at the caret";
  Run(rvcInsertHLine);
  TCustomRVData& root = Edit->RVData();
  Integer line = -1;
  // The line went in at a caret inside the first item, which changes the item numbers, so the
  // break is looked up by kind. The -1 start value lets the check below catch a break that was not
  // inserted.
  for (Integer i = 0; i < root.ItemCount(); ++i)
    if (root.GetItem(i).Kind == rvkBreak) line = i;
  ASSERT_GE(line, 0);
  // Offset 0 puts the caret directly before the line, with the line as current item.
  Edit->SetSelectionBounds(line, 0, line, 0);
  List->UpdateActions();
  EXPECT_TRUE(Pack->Action(rvcItemProperties)->Enabled()) << "a line at the caret";
}

// The command removes bullets when the whole selection has them and otherwise adds them where they
// are missing. The steps go from two bulleted paragraphs, through a mixed selection, to three, and
// then back to none.
TEST_F(PackTest, BulletsToggleOff) {
  LoadSample();
  // Before any marker exists, items 0 and 1 are the first two paragraphs; each marker added shifts
  // the numbers of the text items after it.
  Edit->SetSelectionBounds(0, 2, 1, 2);
  Run(rvcParaBullets);
  // Items now: marker, "Hello world", marker, "Second line here", "Third".
  Edit->SetSelectionBounds(3, 2, 4, 2);
  Run(rvcParaBullets);
  // Second and third paragraph were not both bulleted: they become so.
  EXPECT_EQ(Outline(*Edit),
            "\n[left] <list 0> {Hello world|DejaVu Sans 10}\n[left] <list 0> {Second line here|DejaVu Sans 10}\n[left] "
            "<list 0> {Third|DejaVu Sans 10}");
  // Now the three paragraphs are bulleted, so the same command takes the bullets off and the
  // sample comes back.
  Edit->SelectAll();
  Run(rvcParaBullets);
  EXPECT_EQ(Outline(*Edit), kSample);
}

// Searches run forward from the caret or current match, so the order of the calls matters: a step
// starts where the previous one left the selection. CaretToStart() begins a new search.
TEST_F(PackTest, FindFindNextAndReplace) {
  Edit->Clear();
  Edit->AddNLW(u"one two one", 0, 0);
  Edit->AddNLW(u"One three", 0, 0);
  Edit->Format();
  Edit->CaretToStart();
  Pack->FindText = u"one";
  // The first search goes through the command and later ones call the pack directly; both use the
  // same FindText.
  Run(rvcFindNext);
  EXPECT_EQ(Edit->GetSelText(), u"one");
  Integer s = 0, so = 0, e = 0, eo = 0;
  Edit->GetSelectionBounds(s, so, e, eo, true);
  // Text offsets start at 1, so a match at the beginning of the item is at 1. The next "one" in
  // "one two one" follows eight characters and is therefore at 9.
  EXPECT_EQ(so, 1);
  ASSERT_TRUE(Pack->FindNext());
  Edit->GetSelectionBounds(s, so, e, eo, true);
  EXPECT_EQ(so, 9);
  // Without match case the next paragraph's "One" follows; with it none.
  ASSERT_TRUE(Pack->FindNext());
  Edit->GetSelectionBounds(s, so, e, eo, true);
  EXPECT_EQ(s, 1);
  // The search ends at the end of the document; it does not wrap round to the first match.
  EXPECT_FALSE(Pack->FindNext());
  Edit->CaretToStart();
  Pack->MatchCase = true;
  Pack->ReplaceText = u"1";
  // ReplaceOne() works on a match already selected, so one is found first.
  ASSERT_TRUE(Pack->FindNext());
  EXPECT_TRUE(Pack->ReplaceOne());  // replaced, and the next one found
  EXPECT_EQ(Edit->GetSelText(), u"one");
  EXPECT_EQ(UTF8Encode(Edit->RVData().GetPlainText()), "1 two one\r\nOne three");
  // One undo takes back the replacement, although ReplaceOne() also moved on to the next match.
  Edit->Undo();
  EXPECT_EQ(UTF8Encode(Edit->RVData().GetPlainText()), "one two one\r\nOne three");
  Pack->MatchCase = false;
  // Ignoring case, the count takes in "One" in the second paragraph: two matches plus one make 3.
  // The single undo below has to restore the three together.
  EXPECT_EQ(Pack->ReplaceAll(), 3);
  EXPECT_EQ(UTF8Encode(Edit->RVData().GetPlainText()), "1 two 1\r\n1 three");
  Edit->Undo();
  EXPECT_EQ(UTF8Encode(Edit->RVData().GetPlainText()), "one two one\r\nOne three");

  // Through the dialog: Find Next, then Cancel.
  Edit->CaretToStart();
  // The answer has to be registered before the command runs, because Run() does not return until
  // the modal dialog has closed.
  VclTest::AnswerModal([](TCustomForm* F) {
    auto* d = dynamic_cast<TfrmRVFind*>(F);
    ASSERT_NE(d, nullptr);
    d->edFind->SetText(u"three");
    d->btnFindNext->Click();
    // Find Next leaves the dialog open, so Cancel is what ends it. The match stays selected and
    // the search text stays in the pack.
    d->btnCancel->Click();
  });
  Run(rvcFind);
  EXPECT_EQ(Edit->GetSelText(), u"three");
  EXPECT_EQ(Pack->FindText, u"three");
  VclTest::AnswerModal([](TCustomForm* F) {
    auto* d = dynamic_cast<TfrmRVFind*>(F);
    ASSERT_NE(d, nullptr);
    // The same dialog class serves both commands, and the replacement field is a pointer that must
    // be set when it is opened for replacing.
    ASSERT_NE(d->edReplace, nullptr);
    d->edFind->SetText(u"two");
    d->edReplace->SetText(u"2");
    d->btnReplaceAll->Click();
    EXPECT_EQ(d->lblResult->Caption(), u"1 replacement(s) made.");
    d->btnCancel->Click();
  });
  Run(rvcReplace);
  EXPECT_EQ(UTF8Encode(Edit->RVData().GetPlainText()), "one 2 one\r\nOne three");
  // Fails if a dialog came up for which no answer had been registered.
  EXPECT_EQ(VclTest::UnansweredModals(), 0);
}

TEST_F(PackTest, HyperlinkAsksItsTargetThroughTheEvent) {
  LoadSample();
  Select(1, 0, 11);  // "Second line"
  // A marker value: if the event were not called, asked would keep it and the check for an empty
  // target would fail.
  WideString asked = u"unset";
  // Target works both ways. It comes in with the present target, empty for plain text, and goes
  // out with the one to set; the return value says whether to apply it.
  Pack->OnHyperlinkForm = [&](TrvAction*, WideString& Target) {
    asked = Target;
    Target = u"https://example.org/a";
    return true;
  };
  Run(rvcInsertHyperlink);
  EXPECT_EQ(asked, u"");
  const std::string out = Outline(*Edit);
  // The linked text becomes an item of its own, underlined and coloured. The colour 16711680 is
  // 0xFF0000, which is blue because a TColor keeps blue in the high byte.
  EXPECT_NE(out.find("{Second line|DejaVu Sans 10 u link c16711680|https://example.org/a}"), std::string::npos)
      << out;
  Edit->Undo();
  EXPECT_EQ(Outline(*Edit), kSample);
  // Returning false is a cancel: the selected text must stay as it was.
  Pack->OnHyperlinkForm = [&](TrvAction*, WideString&) { return false; };
  Select(1, 0, 6);
  Run(rvcInsertHyperlink);
  EXPECT_EQ(Outline(*Edit), kSample);
}

// A paragraph, a 2 x 2 table of "a" to "d", a paragraph; the caret in cell
// (0, 0).
void LoadTable(TRichViewEdit& E) {
  E.Clear();
  E.AddNLW(u"Before", 0, 0);
  auto t = std::make_unique<TRVTableItemInfo>(2, 2);
  const char16_t* texts[] = {u"a", u"b", u"c", u"d"};
  // Cells are filled row by row: i / 2 is the row and i % 2 the column, so "c" (i = 2) lands in
  // row 1, column 0. This is done before the table is moved into the document, after which t is
  // empty.
  for (Integer i = 0; i < 4; ++i) t->Cells(i / 2, i % 2)->SetItemTextW(0, texts[i]);
  E.RVData().AddTable(std::move(t), 0);
  E.AddNLW(u"After", 0, 0);
  E.Format();
  E.CaretToStart();
  // From the start of "Before", one Down key enters the table below it. The layout has to be built
  // by Format() first, since moving by line depends on it.
  VclTest::Key(&E, VK_DOWN);
}

// One row of the table-command list. Unlike in TEditCase, Expected is a piece to look for in the
// outline, so a row names just the part that its commands change.
struct TTableCase {
  const char* Name;
  std::vector<TrvCommand> Commands;
  const char* Expected;  // the table's outline
};

// Indexed like EditCommands, but into TableCases().
class TableCommands : public PackTest, public ::testing::WithParamInterface<int> {};

// The number after b is a sum of borders: left 1, top 2, right 4, bottom 8. A full cell is 15, so
// switching the right border off gives 15 - 4 = 11. After va come 0 top, 1 middle, 2 bottom and 3
// for the default. Spans are written columns first, so a merged two-column row is span2x1.
const std::vector<TTableCase>& TableCases() {
  static const std::vector<TTableCase> cases = {
      {"row above", {rvcTableInsertRowsAbove}, "3x2"},
      {"row below", {rvcTableInsertRowsBelow}, "3x2"},
      {"column left", {rvcTableInsertColLeft}, "2x3"},
      {"column right", {rvcTableInsertColRight}, "2x3"},
      {"delete rows", {rvcTableDeleteRows}, "1x2"},
      {"delete columns", {rvcTableDeleteCols}, "2x1"},
      {"merge the row", {rvcTableSelectRows, rvcTableMergeCells}, "span2x1"},
      {"left border off", {rvcTableCellLeftBorder}, "(0,0 span1x1 va3 b14"},
      {"top border off", {rvcTableCellTopBorder}, "(0,0 span1x1 va3 b13"},
      {"right border off", {rvcTableCellRightBorder}, "(0,0 span1x1 va3 b11"},
      {"bottom border off", {rvcTableCellBottomBorder}, "(0,0 span1x1 va3 b7"},
      {"no borders", {rvcTableCellNoBorders}, "(0,0 span1x1 va3 b0"},
      {"align top", {rvcCellVAlignTop}, "(0,0 span1x1 va0 b15"},
      {"align middle", {rvcCellVAlignMiddle}, "(0,0 span1x1 va1 b15"},
      {"align bottom", {rvcCellVAlignBottom}, "(0,0 span1x1 va2 b15"},
  };
  return cases;
}

// Starts with the caret in cell (0, 0) and compares the undone document with an outline taken
// beforehand, so no complete table outline has to be written out.
TEST_P(TableCommands, AtTheCaretAndOneUndoRestores) {
  const TTableCase& c = TableCases()[static_cast<std::size_t>(GetParam())];
  LoadTable(*Edit);
  const std::string before = Outline(*Edit);
  Integer item = 0, row = 0, col = 0;
  // Confirms that the Down key in LoadTable() reached the table; without that, the commands would
  // have no current cell.
  ASSERT_TRUE(Edit->GetCurrentTable(item, row, col));
  ASSERT_EQ(row, 0);
  List->UpdateActions();
  for (TrvCommand cmd : c.Commands) Run(cmd);
  const std::string after = Outline(*Edit);
  EXPECT_NE(after.find(c.Expected), std::string::npos) << c.Name << ": " << after;
  // A single undo is enough even for the merge row with its two commands, because selecting the
  // row changes no content and adds no undo step.
  Edit->Undo();
  EXPECT_EQ(Outline(*Edit), before) << c.Name;
}

// The same naming rule as for EditCommands: characters Google Test does not accept become
// underscores, and the results must stay distinct.
INSTANTIATE_TEST_SUITE_P(Table, TableCommands, ::testing::Range(0, static_cast<int>(TableCases().size())),
                         [](const ::testing::TestParamInfo<int>& I) {
                           std::string n = TableCases()[static_cast<std::size_t>(I.param)].Name;
                           for (char& ch : n)
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return n;
                         });

// Takes the table commands that open a dialog, and deletion, in turn. LoadTable() is called again
// between parts so that each starts from an unchanged 2 x 2 table.
TEST_F(PackTest, TableInsertedDeletedSplitAndItsProperties) {
  LoadSample();
  Select(2, 5, 5);
  VclTest::AnswerModal([](TCustomForm* F) {
    auto* d = dynamic_cast<TfrmRVInsertTable*>(F);
    ASSERT_NE(d, nullptr);
    // The dialog shows the command's default of -100 as a plain 100; the sign, which marks a
    // percentage, is put back when the table is made.
    EXPECT_EQ(d->seWidth.Value(), 100);
    d->seRows.SetValue(2);
    d->seCols.SetValue(3);
    d->btnOK->Click();
  });
  Run(rvcInsertTable);
  std::string out = Outline(*Edit);
  EXPECT_NE(out.find("<table 2x3 w-100 pad4"), std::string::npos) << out;
  // Borrowed from the document, which owns the table. It must not be used after LoadTable() below,
  // since that clears the editor.
  const TRVTableItemInfo* t = nullptr;
  for (Integer i = 0; i < Edit->RVData().ItemCount(); ++i)
    if (Edit->RVData().GetItemKind(i) == rvkTable) t = Edit->RVData().GetItem(i).Table.get();
  ASSERT_NE(t, nullptr);
  // Zero spacing comes from the command's defaults, as the dialog answer did not touch it.
  EXPECT_EQ(t->CellHSpacing, 0);
  EXPECT_EQ(t->BorderHSpacing, 0);

  // Delete, undo; merge a row, split it again through the dialog.
  LoadTable(*Edit);
  const std::string before = Outline(*Edit);
  Run(rvcTableDeleteTable);
  EXPECT_EQ(Outline(*Edit).find("<table"), std::string::npos);
  Edit->Undo();
  EXPECT_EQ(Outline(*Edit), before);
  LoadTable(*Edit);
  // Merging acts on the selected cells, so the row is selected first; a lone caret would give it
  // nothing to join.
  Run(rvcTableSelectRows);
  Run(rvcTableMergeCells);
  ASSERT_NE(Outline(*Edit).find("span2x1"), std::string::npos);
  VclTest::AnswerModal([](TCustomForm* F) {
    auto* d = dynamic_cast<TfrmRVSplit*>(F);
    ASSERT_NE(d, nullptr);
    // One row by two columns undoes the merge: the wide cell disappears from the outline and a
    // cell at (0, 1) with a span of one is there again.
    d->seRows.SetValue(1);
    d->seCols.SetValue(2);
    d->btnOK->Click();
  });
  Run(rvcTableSplitCells);
  out = Outline(*Edit);
  EXPECT_EQ(out.find("span2x1"), std::string::npos) << out;
  EXPECT_NE(out.find("(0,1 span1x1"), std::string::npos) << out;

  // Table and cell properties.
  LoadTable(*Edit);
  VclTest::AnswerModal([](TCustomForm* F) {
    auto* d = dynamic_cast<TfrmRVTableBorders*>(F);
    ASSERT_NE(d, nullptr);
    // The percentage 50 is stored as -50, hence w-50 in the outline. The cell colour 0x00FFFF
    // appears there in decimal, as c65535.
    d->seWidthPercent.SetValue(50);
    d->sePadding.SetValue(7);
    d->cmbCellColor->SetChosenColor(0x00FFFF);
    d->cmbVAlign->SetItemIndex(1);
    d->btnOK->Click();
  });
  Run(rvcTableProperties);
  out = Outline(*Edit);
  EXPECT_NE(out.find("w-50 pad7"), std::string::npos) << out;
  EXPECT_NE(out.find("(0,0 span1x1 va1 b15 c65535"), std::string::npos) << out;
  EXPECT_EQ(VclTest::UnansweredModals(), 0);
}

// "Export..." writes each type of its list; a web page saves its pictures
// beside it under the command's prefix.
TEST_F(PackTest, ExportWritesTheChosenTypeAndThePagesPictures) {
  TTestFolder folder("packexport");
  LoadSample();
  // A small filled bitmap gives the web pages a picture to save. It is drawn before being handed
  // over, because the move leaves this pointer empty.
  auto picture = std::make_unique<TBitmap>();
  picture->SetSize(6, 4);
  picture->Canvas()->Brush()->SetColor(clRed);
  picture->Canvas()->FillRect(TRect{0, 0, 6, 4});
  Edit->AddPicture(std::move(picture), -1);
  Edit->Format();
  // Registers the answer for the file dialog, runs the command and returns the bytes of the
  // written file. Type and Name are captured by reference, which works because the dialog is
  // answered inside Run(), before this call returns.
  auto exportAs = [&](Integer Type, const std::string& Name) {
    VclTest::AnswerFileDialog([&](VclTest::TFileDialogView& D) {
      EXPECT_EQ(D.Caption(), u"Export");
      ASSERT_EQ(D.FileTypes().size(), 6u);
      // File types are counted from 1, so with six entries the last one is 6.
      D.ChooseFileType(Type);
      D.TypeFileName(UTF8Decode(folder / Name));
      D.Accept();
    });
    Run(rvcExport);
    // Binary mode keeps the bytes as written. If the export made no file, the result is an empty
    // string and the content checks of the callers fail.
    std::ifstream in(folder / Name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  EXPECT_NE(exportAs(3, "plain.txt").find("Second line here"), std::string::npos);
  // A search from the back limited to position 0 is a "starts with" test: 0 means that the file
  // begins with the RTF header.
  EXPECT_EQ(exportAs(2, "doc.rtf").rfind("{\\rtf", 0), 0u);
  // Both types are web pages with the same text and picture link; they differ in whether a style
  // sheet is written. Separate file names keep the second page from overwriting the first.
  for (Integer type : {5, 6}) {
    const std::string name = "page" + std::to_string(type) + ".htm";
    const std::string page = exportAs(type, name);
    EXPECT_NE(page.find("Hello world"), std::string::npos) << type;
    EXPECT_EQ(page.find("<style") != std::string::npos, type == 5) << "style sheets only in type 5";
    // The picture link starts with the command's ImagePrefix, "img".
    EXPECT_NE(page.find("src=\"img"), std::string::npos) << page;
  }
  // Counts the files beside the pages that begin with the prefix. At least one is asked for, so
  // the check does not depend on whether the second page writes a picture of its own.
  int pictures = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
    if (entry.path().filename().string().rfind("img", 0) == 0) ++pictures;
  EXPECT_GE(pictures, 1);
  EXPECT_EQ(VclTest::UnansweredModals(), 0);
}

// Goes through the dialogs one after another on the same document. Apart from the font change,
// nothing is undone, so item numbers and expected text in later steps depend on the earlier ones.
TEST_F(PackTest, DialogCommandsApplyWhatTheDialogsSay) {
  LoadSample();
  Select(0, 0, 5);
  VclTest::AnswerModal([](TCustomForm* F) {
    auto* d = dynamic_cast<TfrmRVFont*>(F);
    ASSERT_NE(d, nullptr);
    // The dialog must open with the selection's present size, not with a fixed default.
    EXPECT_EQ(d->cmbSize->Text(), u"10");
    d->cmbSize->SetText(u"abc");  // not a number: 8
    d->cbItalic->SetChecked(true);
    d->btnOK->Click();
  });
  Run(rvcFonts);
  // The font is applied to the selected word alone, which therefore becomes a separate item.
  EXPECT_NE(Outline(*Edit).find("{Hello|DejaVu Sans 8 i}"), std::string::npos) << Outline(*Edit);
  Edit->Undo();
  EXPECT_EQ(Outline(*Edit), kSample);

  Select(1, 0, 0);
  VclTest::AnswerModal([](TCustomForm* F) {
    auto* d = dynamic_cast<TfrmRVPara*>(F);
    ASSERT_NE(d, nullptr);
    // Entry 2 of the alignment list is centre and entry 1 of the spacing list is 150, as the
    // outline below shows.
    d->cmbAlignment->SetItemIndex(2);
    d->seLeft.SetValue(30);
    d->cmbLineSpacing->SetItemIndex(1);
    d->btnOK->Click();
  });
  Run(rvcParagraph);
  EXPECT_NE(Outline(*Edit).find("[center li30 ls150] {Second"), std::string::npos) << Outline(*Edit);

  Select(2, 0, 0);
  VclTest::AnswerModal([](TCustomForm* F) {
    auto* d = dynamic_cast<TfrmRVListGallery*>(F);
    ASSERT_NE(d, nullptr);
    d->lstGallery->SetItemIndex(5);  // "1. 2. 3."
    d->btnOK->Click();
  });
  Run(rvcParaList);
  EXPECT_NE(Outline(*Edit).find("<list 1> {Third"), std::string::npos) << Outline(*Edit);

  // The marker took number 2 and moved "Third" to 3, so this puts the caret behind its last
  // letter.
  Select(3, 5, 5);  // after the new list marker
  VclTest::AnswerModal([](TCustomForm* F) {
    auto* d = dynamic_cast<TfrmRVSymbol*>(F);
    ASSERT_NE(d, nullptr);
    // The position is in pixels: one cell to the right in the top row, plus 3 to land inside the
    // cell and not on its edge.
    d->ChooseAt(TfrmRVSymbol::CellSize * 1 + 3, TfrmRVSymbol::CellSize * 0 + 3);  // "!"
    d->btnOK->Click();
  });
  Run(rvcInsertSymbol);
  EXPECT_NE(UTF8Encode(Edit->RVData().GetPlainText()).find("Third!"), std::string::npos);
  // Codes 128 to 159 are the Western code page's characters, not control
  // characters; its unused codes are empty cells nobody can choose.
  const struct {
    Integer Code;
    char16_t Char;
  } cells[] = {{0x41, u'A'},      {0x80, u'\u20AC'}, {0x85, u'\u2026'}, {0x93, u'\u201C'}, {0x97, u'\u2014'},
               {0x9F, u'\u0178'}, {0xE9, u'\u00E9'}, {0x81, 0},        {0x9D, 0}};
  // CellChar() takes a cell index and not a code, hence the subtraction. Code 0x80 gives the euro
  // sign, while the unused 0x81 gives 0.
  for (const auto& c : cells) EXPECT_EQ(TfrmRVSymbol::CellChar(c.Code - TfrmRVSymbol::FirstChar), c.Char) << c.Code;
  VclTest::AnswerModal([](TCustomForm* F) {
    auto* d = dynamic_cast<TfrmRVSymbol*>(F);
    ASSERT_NE(d, nullptr);
    // Turns a character code into a point inside its cell: the remainder by Columns gives the
    // column and the quotient the row. If a grid had 32 columns and started at 32, code 128 would
    // have index 96, column 0 of row 3.
    auto at = [](Integer Code, Integer& X, Integer& Y) {
      X = ((Code - TfrmRVSymbol::FirstChar) % TfrmRVSymbol::Columns) * TfrmRVSymbol::CellSize + 3;
      Y = ((Code - TfrmRVSymbol::FirstChar) / TfrmRVSymbol::Columns) * TfrmRVSymbol::CellSize + 3;
    };
    Integer x = 0, y = 0;
    at(0x80, x, y);
    d->ChooseAt(x, y);
    EXPECT_EQ(d->lblCode->Caption(), u"Character code: 128 (U+20AC)");
    at(0x81, x, y);
    d->ChooseAt(x, y);
    // Clicking an empty cell keeps the previous choice, so OK still inserts the euro sign.
    EXPECT_EQ(d->Chosen, u'\u20AC') << "an unused code is not chosen";
    d->btnOK->Click();
  });
  Run(rvcInsertSymbol);
  // The caret stayed behind the "!" inserted before, so the new character follows it directly.
  EXPECT_NE(Edit->RVData().GetPlainText().find(u"Third!\u20AC"), WideString::npos);

  VclTest::AnswerModal([](TCustomForm* F) {
    auto* d = dynamic_cast<TfrmRVBackground*>(F);
    ASSERT_NE(d, nullptr);
    d->seLeft.SetValue(12);
    d->cmbColor->SetChosenColor(0xFFFFCC);
    d->btnOK->Click();
  });
  Run(rvcBackground);
  // The dialog's values go to two places: the margin to the editor and the colour to its document.
  EXPECT_EQ(Edit->LeftMargin(), 12);
  EXPECT_EQ(Edit->Document().Color, 0xFFFFCC);

  VclTest::AnswerModal([](TCustomForm* F) {
    auto* d = dynamic_cast<TfrmRVPageSetup*>(F);
    ASSERT_NE(d, nullptr);
    d->seTop.SetValue(33);
    d->btnOK->Click();
  });
  Run(rvcPageSetup);
  // Page settings are kept in the control panel, not in the document.
  EXPECT_EQ(Panel.PageMarginTop, 33);

  // The print commands go to the host's print operation.
  std::vector<Integer> modes;
  // The handler records the calls, so that both the mode and the order can be compared afterwards.
  Panel.OnPrint = [&](TCustomRichViewEdit* E, Integer Mode, bool Selection) {
    EXPECT_EQ(E, Edit);
    EXPECT_FALSE(Selection);
    modes.push_back(Mode);
  };
  Run(rvcPrintPreview);
  Run(rvcPrintDialog);
  Run(rvcPrint);
  // Preview reports mode 0, and both print commands report 1. The handler is therefore not told by
  // the mode which of the two was used.
  EXPECT_EQ(modes, (std::vector<Integer>{0, 1, 1}));
  EXPECT_EQ(VclTest::UnansweredModals(), 0);
}

}  // namespace
