// The editor window's own commands, its toolbars and menus, the font boxes,
// the colour bar, "Copy as HTML", web research, printing, and the insert
// tools: stamps, bullets, lines, smileys, templates, field markers, screen
// capture and CSV tables.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "NotesTestSupport.h"
#include "DataModuleTestSupport.h"
#include "controls/PlixPngImageList.h"
#include "controls/PlixWrappers.h"
#include "controls/richactions/ListRVFrm.h"
#include "controls/richactions/RVActions.h"
#include "platform/vcl/ComCtrls.h"
#include "controls/richactions/RVEditCommands.h"
#include "controls/richactions/RVSpellForms.h"
#include "controls/uluDynaMess.h"
#include "datamodule/PrintPreviewHost.h"
#include "datamodule/SectionWindows.h"
#include "platform/richview/RVStyle.h"
#include "platform/rtl/DateTime.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/toolbar/TBXToolbars.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/Clipbrd.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/ImgList.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/Messages.h"
#include "platform/vcl/StdCtrls.h"
#include "controls/plixRegistry.h"
#include "platform/vcl/WinApi.h"
#include "sections/notes/RichEditCommands.h"
#include "sections/notes/RichEditHyperlinks.h"
#include "sections/notes/RichInsertTools.h"
#include "sections/notes/RichPalettes.h"
#include "sections/notes/uNoteEditForm.h"
#include "shell/BrowserHistoryRules.h"

namespace fs = std::filesystem;
using namespace notes_test;

namespace {

// Virtual key codes of the function keys are consecutive, so F1 plus 7 is F8 and F1 plus 10 is
// F11.
constexpr Word KeyF8 = VK_F1 + 7, KeyF11 = VK_F1 + 10;

// Captions of a menu's items in order, "-" for separators.
std::vector<std::string> MenuCaptions(const TMenuItem* Menu) {
  std::vector<std::string> out;
  // Separators need no branch of their own, since their caption already is "-". Sub-menus are not
  // entered; a test that wants their entries asks for them by name through SubMenu.
  for (Integer i = 0; i < Menu->Count(); ++i) out.push_back(UTF8Encode(Menu->Items(i)->Caption()));
  return out;
}

// Captions of a toolbar's items in order, "|" for separators, "[box]" for
// an edit box and "[palette]" for a palette item of a drop-down.
std::vector<std::string> ToolCaptions(const TTBCustomItem* Root) {
  std::vector<std::string> out;
  for (Integer i = 0; i < Root->Count(); ++i) {
    const TTBCustomItem* item = Root->Items(i);
    // The kind is tested before the caption, so a separator or an edit box is named by what it is
    // even if it has no caption. What is left with an empty caption counts as a palette.
    if (item->ItemKind() == ikSeparator)
      out.push_back("|");
    else if (item->ItemKind() == ikEdit)
      out.push_back("[box]");
    else if (item->Caption().empty())
      out.push_back("[palette]");
    else
      out.push_back(UTF8Encode(item->Caption()));
  }
  return out;
}

// Finds the first direct child with exactly this caption and gives null when there is none. Menu
// itself is dereferenced, so in a nested lookup such as "View" and then "Insert Tools" the outer
// caption has to exist.
TMenuItem* SubMenu(TMenuItem* Menu, const WideString& Caption) {
  for (Integer i = 0; i < Menu->Count(); ++i)
    if (Menu->Items(i)->Caption() == Caption) return Menu->Items(i);
  return nullptr;
}

// The toolbar counterpart of SubMenu, also null when nothing matches. An empty caption is a valid
// request: in the smiley drop-down it finds the palette, which stands before the separator there.
TTBCustomItem* ToolItem(TTBCustomItem* Root, const WideString& Caption) {
  for (Integer i = 0; i < Root->Count(); ++i)
    if (Root->Items(i)->Caption() == Caption) return Root->Items(i);
  return nullptr;
}

// Makes a picture of one colour. The colour is alpha, red, green, blue from the high byte down,
// while a TColor read from a canvas has red in its low byte: 0xFFFF0000 here comes back as
// 0x0000FF there, both red.
std::unique_ptr<TPngImage> SolidPng(Integer W, Integer H, Cardinal ARGB) {
  auto png = std::make_unique<TPngImage>();
  TBitmap bitmap;
  bitmap.SetSize(W, H);
  // The blank bitmap is assigned for its size; the loops below then overwrite each of its pixels.
  png->Assign(&bitmap);
  for (Integer y = 0; y < H; ++y)
    for (Integer x = 0; x < W; ++x) png->SetPixelARGB(x, y, ARGB);
  return png;
}

// The fixture of the tests below: a shown note editor with the focus in its text, on the data
// module of NotesTest, with scripted answers in place of message boxes and file dialogs. Tests
// work through the short accessors, and TearDown takes down whatever hooks they installed.
class CommandsTest : public NotesTest {
protected:
  void SetUp() override {
    // The base goes first because it creates dm, which the next line and the editor window depend
    // on.
    NotesTest::SetUp();
    // The data module gets a plain pointer to a member of this fixture, so TearDown has to clear
    // it before the fixture goes.
    dm->Dialogs = &Dialogs;
    Form = std::make_unique<TNoteEditForm>(nullptr);
    Form->SetBounds(0, 0, 760, 420);
    Form->Show();
    Form->rve->SetFocus();
    // Showing and focusing can post messages; they are handled here so that a test starts from a
    // settled window.
    VclTest::RunPostedMessages();
    // A fatal failure in SetUp makes the test framework skip the test body, so the bodies can use
    // C() and T() without a check. TearDown still runs.
    ASSERT_NE(Form->Commands, nullptr);
  }
  void TearDown() override {
    // The window goes while dm still exists, because the base's TearDown deletes dm. The order of
    // the two must stay.
    Form.reset();
    // The three hooks are global and tests install lambdas that refer to their own locals.
    // Clearing them here also covers a test that stopped early at a failed assertion; otherwise
    // the next test could call into a dead stack frame.
    SetScreenAreaCapture(nullptr);
    SetCSVTableImport(nullptr);
    SetPrintPreviewRunner(nullptr);
    Clipboard()->Clear();
    dm->Dialogs = nullptr;
    NotesTest::TearDown();
  }
  TCustomRichViewEdit& Edit() { return *Form->rve; }
  TRichEditCommands& C() { return *Form->Commands; }
  TRichInsertTools& T() { return *Form->Commands->Tools; }
  // Replaces the document with one line in text style 0 and paragraph style 0. The layout is
  // computed at once because selecting, caret moves and clicks work on a formatted document. It
  // leaves no undo step, which the font box test asserts before it relies on it.
  void Text(const WideString& Line) {
    Edit().Clear();
    Edit().AddNLW(Line, 0, 0);
    Edit().Format();
  }
  TScriptedDialogs Dialogs;
  std::unique_ptr<TNoteEditForm> Form;
};

// ---- the command table --------------------------------------------------------------------

TEST_F(CommandsTest, TheOwnCommandsHaveTheirCaptionsAndShortcuts) {
  // One expected line of the command table. A Key of 0 stands for a command without a shortcut;
  // the others are a key code, combined with modifier flags by ShortCut where needed.
  struct Row {
    TAction* Action;
    const char* Caption;
    TShortCut Key;
  };
  const TRichEditCommands& c = C();
  const std::vector<Row> rows = {
      {c.actInsertTemplate, "Insert Template From File...", 0},
      {c.actInsertDateTime, "Date And Time", KeyF8},
      {c.actInsertDate, "Date", ShortCut(KeyF8, scCtrl)},
      {c.actInsertTime, "Time", ShortCut(KeyF8, scCtrl | scShift)},
      {c.actQuickBullet, "Quick Bullet", KeyF11},
      {c.actInsertSmiley, "Insert Smiley", 0},
      {c.actCaptureScreen, "Capture Area of Screen", 0},
      {c.actLines[0], "Very Thin (1 pixel)", 0},
      {c.actLines[1], "Thin (2 pixels)", 0},
      {c.actLines[2], "Medium (3 pixels)", 0},
      {c.actLines[3], "Thick (5 pixels)", 0},
      {c.actLines[4], "Very Thick (9 pixels)", 0},
      {c.actFieldMarker, "Insert Field Marker", 0},
      {c.actSendNetworkNote, "Send Note over Network...", 0},
      {c.actComposeMail, "Compose Mail From Note Content", 0},
      {c.actSendToMobile, "Send To Mobile Device...", 0},
      {c.actImportCSV, "Import CSV as Table...", 0},
      {c.actCopyAsHTML, "Copy as HTML", 0},
      {c.actPrintPreview, "Print Preview...", 0},
      {c.actPrintPreviewSelected, "Print Preview Selected Content...", 0},
      {c.actPrint, "Print...", 0},
      {c.actPrintSelected, "Print Selected Content...", 0},
      {c.actOLEObject, "OLE Object", 0},
      {c.actFlash, "Macromedia Flash Animation...", 0},
      {c.actEmbeddedNote, "Embedded Note", 0},
      {c.actAnnotation, "Annotation", 0},
  };
  for (const Row& row : rows) {
    // Fatal, because the lines below dereference the action. The caption goes into the message
    // since a null pointer would not tell which row failed.
    ASSERT_NE(row.Action, nullptr) << row.Caption;
    EXPECT_EQ(UTF8Encode(row.Action->Caption()), row.Caption);
    EXPECT_EQ(row.Action->ShortCut(), row.Key) << row.Caption;
    // Belonging to the window's own action list is checked too, so a command created outside it
    // fails even with the right caption and key.
    EXPECT_EQ(row.Action->ActionList(), Form->RichEditActionList) << row.Caption;
  }
  TRVSpellingActions& s = *Form->SpellingActions;
  EXPECT_EQ(s.actCheckSpelling->Caption(), u"Check Spelling...");
  EXPECT_EQ(s.actThesaurus->Caption(), u"Lookup Word in Thesaurus...");
}

// The enabling rules over a table of editor states.
TEST_F(CommandsTest, TheCommandsFollowReadOnlyFocusSelectionAndFieldMarkers) {
  // One editor state to try. Five of the sixteen combinations are used, chosen so that each flag
  // occurs both set and clear and the rules that join two flags meet a case where just one of them
  // holds.
  struct State {
    bool ReadOnly, Focused, Selection, Markers;
  };
  Text(u"Some words to select");
  // A second control that can take the focus away from the text. The form is its owner, so the
  // test does not delete it.
  auto* Other = new TEdit(Form.get());
  Other->SetParent(Form.get());
  Other->SetBounds(0, 0, 80, 20);
  for (const State st : {State{false, true, false, true}, State{true, true, true, true}, State{false, false, true, false},
                         State{true, false, false, false}, State{false, true, true, false}}) {
    // The trace prints the flags as four digits in the order of the struct: 0101 is an editable,
    // focused editor without a selection where field markers are allowed.
    SCOPED_TRACE(testing::Message() << st.ReadOnly << st.Focused << st.Selection << st.Markers);
    Edit().SetReadOnly(st.ReadOnly);
    Form->FieldMarkersAllowed = st.Markers;
    if (st.Focused)
      Edit().SetFocus();
    else
      Other->SetFocus();
    if (st.Selection)
      Edit().SelectAll();
    else
      Edit().Deselect();
    // The expected focus is read from the screen after the focus and selection calls, so the
    // checks compare the commands with the control that is really active and not with the flag
    // that asked for it.
    const bool focused = dynamic_cast<TCustomRichViewEdit*>(Screen->ActiveControl()) != nullptr;
    // The flags above were changed directly, so the commands are brought up to date before they
    // are read.
    C().UpdateCommands();
    TRichEditCommands& c = C();
    for (TAction* a : {c.actInsertTemplate, c.actInsertDateTime, c.actInsertDate, c.actInsertTime, c.actQuickBullet,
                       c.actInsertSmiley, c.actCaptureScreen, c.actLines[0], c.actLines[4]})
      EXPECT_EQ(a->Enabled(), !st.ReadOnly) << UTF8Encode(a->Caption());
    EXPECT_EQ(c.actFieldMarker->Visible(), st.Markers);
    // Visibility follows the permission alone, enabling also needs an editable document. In the
    // second state, 1111, the marker command is therefore shown but greyed.
    EXPECT_EQ(c.actFieldMarker->Enabled(), st.Markers && !st.ReadOnly);
    EXPECT_EQ(c.actSendNetworkNote->Enabled(), focused);
    EXPECT_EQ(c.actComposeMail->Enabled(), focused);
    // The import needs both conditions: state 1111 has the focus but is read-only, and 0010 is
    // editable but lacks the focus, so it is disabled in both.
    EXPECT_EQ(c.actImportCSV->Enabled(), focused && !st.ReadOnly);
    // Copying does not change the text, so neither read-only nor a lost focus matters here: 1111
    // and 0010 both enable it, and without a selection it is hidden as well as disabled.
    EXPECT_EQ(c.actCopyAsHTML->Enabled(), st.Selection);
    EXPECT_EQ(c.actCopyAsHTML->Visible(), st.Selection);
    // Expected to be disabled in each of the five states, whatever the flags.
    EXPECT_FALSE(c.actSendToMobile->Enabled());
    // The two commands for selected content stay enabled even when nothing is selected.
    for (TAction* a : {c.actPrintPreview, c.actPrintPreviewSelected, c.actPrint, c.actPrintSelected})
      EXPECT_TRUE(a->Enabled());
    // These are hidden and disabled in each state. They still exist as actions, which is why the
    // toolbars and menus list their captions.
    for (TAction* a : {c.actOLEObject, c.actFlash, c.actEmbeddedNote, c.actAnnotation}) {
      EXPECT_FALSE(a->Visible()) << UTF8Encode(a->Caption());
      EXPECT_FALSE(a->Enabled()) << UTF8Encode(a->Caption());
    }
  }
  Edit().SetReadOnly(false);
}

// ---- toolbars and menus -------------------------------------------------------------------

TEST_F(CommandsTest, TheToolbarsListTheirCommandsInOrder) {
  using V = std::vector<std::string>;
  // The two boxes are the font name and the font size. A wrong order, a missing separator or an
  // additional item each make the lists differ, so a new toolbar command has to be added here in
  // its place.
  EXPECT_EQ(ToolCaptions(Form->tbrveFontFormat->Items()),
            (V{"Insert Smiley", "|", "Font...", "|", "[box]", "[box]", "|", "Bold", "Italic", "Underline",
               "Strike out", "|", "Text Color", "Text Background Color..."}));
  EXPECT_EQ(ToolCaptions(C().tbiInsertSmiley), (V{"Files Explorer", "[palette]", "|", "Cancel"}));
  EXPECT_EQ(ToolCaptions(C().tbiTextColor), (V{"Other Color...", "[palette]", "|", "Cancel"}));
  EXPECT_EQ(ToolCaptions(C().tbiTextBackColor), (V{"Transparent", "Other Color...", "[palette]", "|", "Cancel"}));
  EXPECT_EQ(ToolCaptions(Form->tbrveParagraph->Items()),
            (V{"Left", "Center", "Right", "Justify", "|", "Page Background", "Paragraph", "|", "Inc Indent",
               "Dec Indent", "|", "Bullets and Numbering.", "Bullets", "Numbering", "|", "Undo", "Redo"}));
  EXPECT_EQ(ToolCaptions(Form->tbrveTable->Items()),
            (V{"Table Properties", "|", "Insert Row Above", "Insert Row Below", "Insert Column Left",
               "Insert Column Right", "|", "Split Cells", "Merge Cells", "|", "Delete Rows", "Delete Columns", "|",
               "Left", "Right", "Top", "Bottom", "All", "None", "|", "Table Grid"}));
  EXPECT_EQ(ToolCaptions(Form->tbrveInsertTools->Items()),
            (V{"Database Field Marker", "Insert Table...", "Insert Template From File...", "Insert a File...",
               "Insert a Picture...", "Capture Area of Screen", "|", "Insert Flash", "OLE Object", "Embedded Note",
               "Annotation", "|", "Date And Time", "Date", "Time", "|", "Quick Bullet", "Horizontal Line", "|",
               "Hyperlink", "Launch Hyperlink"}));
  EXPECT_EQ(ToolCaptions(C().tbiHorizontalLine),
            (V{"Very Thin (1 pixel)", "Thin (2 pixels)", "Medium (3 pixels)", "Thick (5 pixels)",
               "Very Thick (9 pixels)"}));
  EXPECT_EQ(ToolCaptions(C().tbiQuickBullet), (V{"[palette]"}));
  // A caption of their own survives the command's later changes.
  Form->RVActions->Action(rvcAlignLeft)->SetEnabled(false);
  // The action reads "Align Left" in the context menu while its button reads "Left". Disabling the
  // action above sends a change to the button; the button must take over the enabled state and
  // keep its shorter caption.
  EXPECT_EQ(Form->tbrveParagraph->Items()->Items(0)->Caption(), u"Left");
  EXPECT_FALSE(Form->tbrveParagraph->Items()->Items(0)->Enabled());
  EXPECT_EQ(Form->twNoteTextColors->Caption(), u"Text Color Bar");
  // The colour bar must sit inside the tool window, so that showing or hiding that window takes
  // the bar along.
  EXPECT_EQ(C().ColorBar->Parent(), Form->twNoteTextColors);
}

TEST_F(CommandsTest, TheSubMenusAndTheContextMenuListTheirEntriesInOrder) {
  using V = std::vector<std::string>;
  const V insert = {"Insert from Scratchpad", "Insert a Picture...", "Insert a File...",
                    "Insert Template From File...", "-", "OLE Object", "Macromedia Flash Animation...",
                    "Capture Area of Screen", "Database Field", "-", "Embedded Note", "Annotation",
                    "Symbol...", "Page Break", "-", "Date And Time", "Date", "Time", "-", "Quick Bullet",
                    "Horizontal Line", "-", "Hyperlink...", "Auto-detect Hyperlinks and URLs",
                    "Quick Scan and Mark URLs", "Clear Auto Marked URLs", "Launch Hyperlink"};
  // The pane names the field markers' sub-menu its own way; the editor
  // window's is the other.
  EXPECT_EQ(MenuCaptions(Form->rimInsert), insert);
  {
    // A bare base form, without what the note editor adds, shows the caption its menu starts with.
    // The block ends its life before the menus of the fixture's form are compared further.
    TBaseRichEditForm plain(nullptr);
    EXPECT_EQ(plain.rimFieldMarker->Caption(), u"Special Database Field Marker");
    EXPECT_EQ(plain.rimFieldMarker->Parent(), plain.rimInsert);
  }
  EXPECT_EQ(MenuCaptions(Form->rimSpelling),
            (V{"Check Spelling...", "Lookup Word in Thesaurus...", "-", "Spelling Options and Dictionaries",
               "Auto Correct Words", "Spell As You Type"}));
  EXPECT_EQ(MenuCaptions(Form->rimFormat),
            (V{"Font...", "Text Style", "Note Margins and Background", "Paragraph and Background", "-",
               "Paragraph Settings and Borders...", "Bullets and Numbering...", "Bullets", "Numbering", "Word Wrap",
               "-", "Increase Indent", "Decrease Indent", "-", "Change Character Case", "-", "Single Line Spacing",
               "1.5 Line Spacing", "Double Line Spacing", "-", "Properties of Current Item..."}));
  // With an empty history this sub-menu holds just its command, a separator and "Cancel". Recent
  // files are placed between them later, as the template test shows.
  EXPECT_EQ(MenuCaptions(SubMenu(Form->rimInsert, u"Insert Template From File...")),
            (V{"Insert Template From File...", "-", "Cancel"}));
  TMenuItem* root = Form->pmFullEditorMenu->Items();
  EXPECT_EQ(MenuCaptions(root),
            (V{"Undo Note Edit", "Redo Note Edit", "-", "Print / Preview", "-", "Research \"Text\" on Web", "-",
               "Send to", "-", "Insert Smiley", "Insert Other...", "Insert from Scratchpad", "-", "Font...",
               "Text Style", "Text Color...", "Text Background Color...", "-", "Paragraph and Background", "Table",
               "-", "Hyperlink...", "Launch Hyperlink", "Spelling", "Insert a File...", "Insert a Picture...",
               "Capture Area of Screen", "-", "Cut", "Copy", "Copy as HTML", "Paste", "Paste As...", "Select All",
               "-", "Word Count and Document Statistics", "-", "View"}));
  EXPECT_EQ(MenuCaptions(SubMenu(root, u"Print / Preview")),
            (V{"Print Preview...", "Print Preview Selected Content...", "Print...", "Print Selected Content..."}));
  EXPECT_EQ(MenuCaptions(SubMenu(root, u"Send to")),
            (V{"Compose Mail From Note Content", "Send To Mobile Device...", "Send Note over Network..."}));
  EXPECT_EQ(MenuCaptions(SubMenu(root, u"Text Style")),
            (V{"Bold", "Italic", "Underline", "Strike out", "Overline", "Grow Font", "Shrink Font"}));
  EXPECT_EQ(MenuCaptions(SubMenu(root, u"Paragraph and Background")),
            (V{"Align Left", "Align Center", "Align Right", "Justify", "Note Margins and Background",
               "Paragraph Settings and Borders...", "Increase Indent", "Decrease Indent", "Bullets and Numbering...",
               "Bullets", "Numbering", "Word Wrap"}));
  EXPECT_EQ(MenuCaptions(SubMenu(root, u"Table")),
            (V{"Insert Table...", "Import CSV as Table...", "Table and Cell Properties...", "Insert Row Above",
               "Insert Row Below", "Insert Column Left", "Insert Column Right", "Split Cells...", "Merge Cells",
               "Delete Rows", "Delete Columns", "Left Border", "Right Border", "Top Border", "Bottom Border",
               "All Borders", "No Borders", "Show Table Grid Guidelines"}));
  EXPECT_EQ(MenuCaptions(SubMenu(root, u"View")),
            (V{"Font Format", "Paragraph Format", "Text Color Bar", "Table Tools", "Insert Tools", "Ruler",
               "Side Tool Panel"}));
  // "Insert Other..." lists the same entries as the Insert menu except for one caption, so the
  // expected list is derived from the other. Index 8 is "Database Field", counting the separator
  // at 4; an entry added before it shifts that index.
  V other = insert;
  other[8] = "Special Database Field Marker";
  EXPECT_EQ(MenuCaptions(SubMenu(root, u"Insert Other...")), other);
  // The context menu's spelling entries are compared with the menu checked above, so the two have
  // to stay alike.
  EXPECT_EQ(MenuCaptions(SubMenu(root, u"Spelling")), MenuCaptions(Form->rimSpelling));
  // The view toggles show and hide their toolbar.
  TMenuItem* insertTools = SubMenu(SubMenu(root, u"View"), u"Insert Tools");
  // The toolbar's state is remembered and not assumed, so the check holds whether the toolbar
  // starts shown or hidden: one click must flip it.
  const bool was = Form->tbrveInsertTools->Visible();
  insertTools->Click();
  EXPECT_NE(Form->tbrveInsertTools->Visible(), was);
}

// ---- font boxes and the colour buttons ------------------------------------------------------

TEST_F(CommandsTest, TheFontBoxesApplyOnlyTheirOwnProperty) {
  EXPECT_EQ(Form->cbxFontName->EditWidth(), 120);
  EXPECT_EQ(Form->cbxFontSize->EditWidth(), 45);
  EXPECT_EQ(TRichEditCommands::FontSizeItems().size(), 19u);
  EXPECT_EQ(TRichEditCommands::FontSizeItems().front(), u"2");
  EXPECT_EQ(TRichEditCommands::FontSizeItems().back(), u"72");
  struct Case {
    const char16_t* Text;
    Integer Size;
  };
  // The whole text, apart from blanks around it, must be a number; anything else gives size 8. So
  // " 9 " is 9, while "12pt" is not read as 12 and an empty box also means 8.
  for (const Case& c : {Case{u"14", 14}, Case{u"abc", 8}, Case{u"", 8}, Case{u"12pt", 8}, Case{u" 9 ", 9}})
    EXPECT_EQ(TRichEditCommands::FontSizeOf(c.Text), c.Size) << UTF8Encode(c.Text);

  Text(u"Styled words");
  TFontInfo& normal = Edit().Style()->TextStyles[0];
  // Style 0 is made bold and red so that a box which applied a whole font, and not just its own
  // property, would visibly lose one of the two.
  normal.Style = {fsBold};
  normal.Color = 0x0000FF;
  // Copied out now, because the check after the command needs the size from before it.
  const Integer sizeBefore = normal.Size;
  Edit().SelectAll();
  // AcceptText stands for the user confirming the box, which runs the command. SetText, used
  // further down, merely fills it.
  Form->cbxFontName->AcceptText(u"Courier New");
  TFontInfo after = RVECurrentFont(Edit());
  EXPECT_EQ(after.FontName, u"Courier New");
  EXPECT_EQ(after.Size, sizeBefore);
  EXPECT_TRUE(after.Style.Contains(fsBold));
  EXPECT_EQ(after.Color, 0x0000FFu);
  Edit().SelectAll();
  // The fallback size is really applied to the text: 8 replaces the earlier size, and the font
  // name set just before must remain.
  Form->cbxFontSize->AcceptText(u"abc");
  after = RVECurrentFont(Edit());
  EXPECT_EQ(after.Size, 8);
  EXPECT_EQ(after.FontName, u"Courier New");
  Edit().SelectAll();
  Form->cbxFontSize->AcceptText(u"18");
  EXPECT_EQ(RVECurrentFont(Edit()).Size, 18);
  // A name typed in another case takes the list's entry.
  Form->FontNameItems = {u"DejaVu Sans", u"Courier New"};
  // With this two-entry list the lower-case "dejavu sans" must reach the document in the list's
  // spelling, and the size of 18 from the step before must survive.
  Edit().SelectAll();
  Form->cbxFontName->AcceptText(u"dejavu sans");
  EXPECT_EQ(RVECurrentFont(Edit()).FontName, u"DejaVu Sans");
  EXPECT_EQ(RVECurrentFont(Edit()).Size, 18);

  // While the form fills the boxes (a caret move) nothing is applied.
  Text(u"Plain");
  // The final check reads the undo state as proof that nothing was applied, so it has meaning only
  // if there is no undo step at this point.
  ASSERT_FALSE(Edit().CanUndo());
  // A name that differs from the caret's font gives the fill something to change. If the change
  // were taken for user input, rveCaretMove would leave an edit in the undo list.
  Form->cbxFontName->SetText(u"Nothing Applied");
  Form->rveCaretMove(Form->rve);
  EXPECT_FALSE(Edit().CanUndo()) << "filling the boxes made an edit";
}

TEST_F(CommandsTest, TheColourButtonsDrawThreePixelBarsInTheCaretsColours) {
  Text(u"Coloured");
  TFontInfo& normal = Edit().Style()->TextStyles[0];
  normal.Color = 0x0000FF;      // red
  normal.BackColor = 0x00FF00;  // green
  // The style was altered in place, so the text is laid out again before the caret is put into it
  // and its colours are read.
  Edit().Format();
  Edit().CaretToStart();
  EXPECT_EQ(C().TextColorBarColor(), static_cast<TColor>(0x0000FF));
  EXPECT_EQ(C().TextBackColorBarColor(), static_cast<TColor>(0x00FF00));
  TBitmap shot;
  ASSERT_TRUE(VclTest::Grab(Form->tbrveFontFormat, shot));
  for (auto [item, color] : {std::pair{C().tbiTextColor, static_cast<TColor>(0x0000FF)},
                             std::pair{C().tbiTextBackColor, static_cast<TColor>(0x00FF00)}}) {
    const TRect r = Form->tbrveFontFormat->ItemRect(item);
    ASSERT_FALSE(r.IsEmpty());
    // The middle column of the button crosses the bar. The loop tests the three rows from Bottom -
    // 3 to Bottom - 1, and the row at Bottom - 4 must differ, which fixes the height at exactly
    // three.
    const Integer x = (r.Left + r.Right) / 2;
    for (Integer y = r.Bottom - 3; y < r.Bottom; ++y) EXPECT_EQ(shot.Canvas()->Pixel(x, y), color) << y;
    EXPECT_NE(shot.Canvas()->Pixel(x, r.Bottom - 4), color);
  }
  // Changing the style is enough for the new answer, since the bar's colour is worked out from the
  // font at the caret when asked.
  normal.BackColor = rvclNone;
  EXPECT_EQ(C().TextBackColorBarColor(), ThemeWindow) << "no background: the window colour";
}

// ---- the text colour bar -------------------------------------------------------------------

TEST_F(CommandsTest, TheColourBarDrawsSwatchesAtTheirPitchWithTheLastColourFramed) {
  TNoteTextColorBar bar(nullptr);
  bar.SetParent(Form.get());
  // The width leaves room for six swatches: an arrow at each end, a margin of 2 and six times the
  // pitch of 14. With nine colours set below, the last three are cut off at first.
  bar.SetBounds(0, 0, 2 * TNoteTextColorBar::ArrowWidth + 2 + 6 * 14, 21);
  bar.Colors = {0x000080, 0x008000, 0x800000, 0x808000, 0x008080, 0x800080, 0x404040, 0xC0C0C0, 0x0000FF};
  // The marked colour is the third in the list, index 2, which is the swatch examined for a frame
  // below.
  bar.MarkedColor = 0x800000;
  TBitmap shot;
  ASSERT_TRUE(VclTest::Grab(&bar, shot));
  // The swatches begin after the left arrow and a margin of 2 pixels.
  const Integer x0 = TNoteTextColorBar::ArrowWidth + 2;
  for (Integer i = 0; i < 6; ++i) {
    const TRect r = bar.SwatchRect(i);
    EXPECT_EQ(r.Left, x0 + 14 * i);
    // A swatch is 12 wide and the gap 2, which together make the pitch of 14. Since a rectangle's
    // Right is exclusive, the pixel at r.Right is the first of the gap and must show the button
    // face.
    EXPECT_EQ(r.Width(), 12);
    EXPECT_EQ(shot.Canvas()->Pixel(r.Left + 1, r.Top + 1), bar.Colors[static_cast<std::size_t>(i)]) << i;
    EXPECT_EQ(shot.Canvas()->Pixel(r.Right, r.Top + 1), ColorToRGB(ThemeBtnFace)) << "the gap after " << i;
  }
  EXPECT_TRUE(bar.SwatchRect(6).IsEmpty()) << "cut off";
  const TRect marked = bar.SwatchRect(2);
  // The frame is one white pixel wide and lies 4 pixels inside the swatch: offsets 3 and 5 still
  // show the swatch's own colour. The unmarked swatch 1 keeps its colour at offset 4 too.
  EXPECT_EQ(shot.Canvas()->Pixel(marked.Left + 4, marked.Top + 4), static_cast<TColor>(clWhite));
  EXPECT_EQ(shot.Canvas()->Pixel(marked.Left + 5, marked.Top + 5), static_cast<TColor>(0x800000));
  EXPECT_EQ(shot.Canvas()->Pixel(marked.Left + 3, marked.Top + 3), static_cast<TColor>(0x800000));
  const TRect plain = bar.SwatchRect(1);
  EXPECT_EQ(shot.Canvas()->Pixel(plain.Left + 4, plain.Top + 4), static_cast<TColor>(0x008000));

  // The arrows move by 4, not below 0, and only while colours are cut off.
  EXPECT_FALSE(bar.LeftEnabled());
  EXPECT_TRUE(bar.RightEnabled());
  // The click lands on the right arrow, 4 pixels from the edge. The first index goes from 0 to 4,
  // which leaves five of the nine colours for six places, so the right arrow becomes disabled.
  VclTest::Click(&bar, bar.ClientWidth() - 4, 10);
  EXPECT_EQ(bar.FirstIndex(), 4);
  EXPECT_TRUE(bar.LeftEnabled());
  EXPECT_FALSE(bar.RightEnabled()) << "swatches 4 to 8 fit";
  // A click on the disabled arrow must leave the index at 4. The same is tried on the left side
  // further down, where it stays at 0.
  VclTest::Click(&bar, bar.ClientWidth() - 4, 10);
  EXPECT_EQ(bar.FirstIndex(), 4);
  VclTest::Click(&bar, 4, 10);
  EXPECT_EQ(bar.FirstIndex(), 0);
  VclTest::Click(&bar, 4, 10);
  EXPECT_EQ(bar.FirstIndex(), 0);
  // The bar is a local variable on a form that outlives it, so it is taken off the form before it
  // goes.
  bar.SetParent(nullptr);
}

TEST_F(CommandsTest, ClicksOnTheColourBarColourTheSelectionAndAreRemembered) {
  TNoteTextColorBar& bar = *C().ColorBar;
  // Fatal, because colours 3 and 5 are used by index below.
  ASSERT_GT(bar.Colors.size(), 10u) << "the named colours";
  // The tool window may be hidden or too narrow. It is shown and widened first, so that both
  // swatches have a rectangle to click on.
  Form->twNoteTextColors->SetVisible(true);
  Form->twNoteTextColors->SetWidth(400);
  bar.SetBounds(0, 0, 400, 21);
  Text(u"Paint me");
  // The colour goes to the selected text, so each click is preceded by a new selection.
  Edit().SelectAll();
  const TRect first = bar.SwatchRect(3);
  VclTest::Click(&bar, first.Left + 2, first.Top + 2);
  EXPECT_EQ(RVECurrentFont(Edit()).Color, static_cast<TRVColor>(bar.Colors[3]));
  EXPECT_EQ(dm->Settings.LastItemsTextColor, static_cast<Integer>(bar.Colors[3]));
  // The chosen colour is kept in three places: the text, the settings and the bar's mark. The
  // settings value is what remains for later use of the colour button.
  EXPECT_EQ(bar.MarkedColor, bar.Colors[3]);
  Edit().SelectAll();
  const TRect second = bar.SwatchRect(5);
  // The right button sets the background from the same swatches. The text colour is checked in
  // both the document and the settings afterwards, since the two choices share one click path.
  VclTest::Click(&bar, second.Left + 2, second.Top + 2, mbRight);
  EXPECT_EQ(RVECurrentFont(Edit()).BackColor, static_cast<TRVColor>(bar.Colors[5]));
  EXPECT_EQ(RVECurrentFont(Edit()).Color, static_cast<TRVColor>(bar.Colors[3])) << "the text colour stays";
  EXPECT_EQ(dm->Settings.LastItemsTextBackColor, static_cast<Integer>(bar.Colors[5]));
  EXPECT_EQ(dm->Settings.LastItemsTextColor, static_cast<Integer>(bar.Colors[3]));
  // A click on the bar could leave the focus there; typing has to go on in the text.
  EXPECT_TRUE(Edit().Focused()) << "the editor has the focus back";
}

// ---- copy as HTML ---------------------------------------------------------------------------

TEST_F(CommandsTest, CopyAsHtmlPutsBodyOnlyHtmlWithInlineStylesOnTheClipboard) {
  TRVStyle& s = *Edit().Style();
  TFontInfo bold = s.TextStyles[0];
  bold.Style = {fsBold};
  s.TextStyles.push_back(bold);
  TFontInfo link = s.TextStyles[0];
  link.Jump = true;
  link.Color = 0xFF0000;
  s.TextStyles.push_back(link);
  // The link style was just pushed, so its number is the last index of the list. Computing it
  // keeps the run below right however many styles came before.
  const Integer linkStyle = static_cast<Integer>(s.TextStyles.size()) - 1;
  Edit().Clear();
  Edit().AddNLW(u"Plain ", 0, 0);
  // Paragraph number -1 continues the current line, while 0 starts a new one. The first four runs
  // therefore form one paragraph and "Second line" a second, which gives the conversion runs of
  // different styles side by side.
  Edit().RVData().AddNLW(u"strong", 1, -1);
  Edit().RVData().AddNLW(u" caf\u00E9 ", 0, -1);
  Edit().RVData().AddNLW(u"site", linkStyle, -1);
  // The link's target is kept in the item's tag, and the query mark and equals sign in it must
  // come through the conversion unharmed.
  Edit().RVData().GetItem(Edit().RVData().ItemCount() - 1).Tag = u"https://example.test/a?b=1";
  Edit().AddNLW(u"Second line", 0, 0);
  Edit().Format();
  Edit().SelectAll();
  // The copy command is disabled without a selection, so the commands are updated after selecting;
  // the assertion then shows that Execute runs an enabled command.
  C().UpdateCommands();
  ASSERT_TRUE(C().actCopyAsHTML->Enabled());
  C().actCopyAsHTML->Execute();
  const std::string html = UTF8Encode(Clipboard()->AsText());
  ASSERT_FALSE(html.empty());
  // The clipboard text must be a fragment that can be put inside another page. A document head, a
  // root element or a style sheet would each mean that something of a full page got in.
  EXPECT_EQ(html.find("<head"), std::string::npos) << html;
  EXPECT_EQ(html.find("<html"), std::string::npos) << html;
  EXPECT_EQ(html.find("<style"), std::string::npos) << "styles inline: " << html;
  EXPECT_NE(html.find("caf\xC3\xA9"), std::string::npos) << "UTF-8 text: " << html;
  const std::string file = (Folder / "copied.html");
  WriteFile(file, html);
  // An independent reader: Python's HTML parser gives the text, the runs
  // in bold (by element or inline style) and the link targets.
  const std::string checker =
      "import sys,html.parser\n"
      "class P(html.parser.HTMLParser):\n"
      "  def __init__(s):\n"
      "    super().__init__(); s.t=''; s.b=[]; s.bold=0; s.links=[]; s.stack=[]\n"
      "  def handle_starttag(s,tag,a):\n"
      "    d=dict(a); st=(d.get('style') or '').replace(' ','')\n"
      "    isb = tag in ('b','strong') or 'font-weight:bold' in st\n"
      "    s.stack.append(isb); s.bold+=isb\n"
      "    if tag=='a' and 'href' in d: s.links.append(d['href'])\n"
      "  def handle_endtag(s,tag):\n"
      "    if s.stack: s.bold-=s.stack.pop()\n"
      "  def handle_data(s,d):\n"
      "    s.t+=d\n"
      "    if s.bold>0 and d.strip(): s.b.append(d.strip())\n"
      "p=P(); p.feed(open(sys.argv[1],encoding='utf-8').read())\n"
      "print('TEXT='+' '.join(p.t.split())); print('BOLD='+'|'.join(p.b)); print('LINKS='+'|'.join(p.links))\n";
  const std::string script = (Folder / "check.py");
  WriteFile(script, checker);
  // Just what the script prints is collected. If Python cannot be started the result is empty and
  // the three checks below fail, so this test needs python3 on the path.
  const std::string out = RunCommand("python3 " + script + " " + file);
  // The script folds runs of white space into one blank, so the break between the two paragraphs
  // appears as a blank and the two lines can be compared as one.
  EXPECT_NE(out.find("TEXT=Plain strong caf\xC3\xA9 site Second line"), std::string::npos) << out;
  // The line end is part of the searched text. A second bold run would follow after "|", so the
  // match also proves that "strong" is the one bold piece.
  EXPECT_NE(out.find("BOLD=strong\n"), std::string::npos) << out;
  EXPECT_NE(out.find("LINKS=https://example.test/a?b=1\n"), std::string::npos) << out;

  // Only a part: only that part.
  Edit().SetSelectionBounds(1, 1, 1, 7);
  const std::string part = UTF8Encode(UTF8Decode(TRichEditCommands::SelectionAsHtml(Edit())));
  EXPECT_NE(part.find("strong"), std::string::npos);
  EXPECT_EQ(part.find("Plain"), std::string::npos) << part;
  EXPECT_EQ(part.find("Second"), std::string::npos) << part;
}

// ---- web research ---------------------------------------------------------------------------

class TRecordingBrowser : public TSectionBrowser {
public:
  // Reports that no matching tab is open, so a caller has to open one, and AddTab records it.
  bool FindTab(Integer, bool) override { return false; }
  void ShowInFront() override {}
  void AddTab(const WideString& URL, bool) override { Tabs.push_back(UTF8Encode(URL)); }
  // The prefix keeps a navigation in an existing tab apart from a new tab, which is recorded as
  // the bare address.
  void Navigate(const WideString& URL) override { Tabs.push_back("navigate " + UTF8Encode(URL)); }
  void CloseSectionTab(Integer) override {}
  Integer WindowNumber() override { return 1; }
  std::vector<std::string> Tabs;
};

// Gives out the same recording browser as an open window and as a new one, so the address arrives
// in one list whichever way the caller takes.
class TRecordingBrowsers : public TSectionBrowsers {
public:
  std::vector<TSectionBrowser*> Windows() override { return {&Browser}; }
  TSectionBrowser* NewWindow() override { return &Browser; }
  TRecordingBrowser Browser;
};

TEST_F(CommandsTest, WebResearchTakesTheFirstFortyCharactersAndTheSortedAddresses) {
  // No selection: no entry.
  Text(u"   ");
  // Blanks alone are selected here, and they count as no text. The second case below is the
  // reverse: real text, but nothing selected.
  Edit().SelectAll();
  // The handler is called directly and not by opening the menu, as it is the step that rebuilds
  // the research entry from the selection.
  C().pmFullEditorMenuPopup();
  EXPECT_FALSE(C().pmfeResearch->Visible());
  Text(u"short text");
  C().pmFullEditorMenuPopup();
  EXPECT_FALSE(C().pmfeResearch->Visible());

  const WideString sixty = u"The quick brown fox jumps over the lazy dog and then it runs";
  ASSERT_EQ(sixty.size(), 60u);
  // The tab, the blanks and the carriage return around the text must be stripped before the 40
  // characters are counted, otherwise the hint would start with them and lose letters at the end.
  Text(u"\t " + sixty + u" \r");
  Edit().SelectAll();
  C().pmFullEditorMenuPopup();
  ASSERT_TRUE(C().pmfeResearch->Visible());
  // The fortieth character is the blank after "lazy". It is kept, so the dots stand apart from the
  // word, and it later becomes a "+" in the address.
  const WideString forty = sixty.substr(0, 40) + u"...";
  ASSERT_EQ(forty, u"The quick brown fox jumps over the lazy ...");
  EXPECT_EQ(C().pmfeResearch->Hint(), forty);
  EXPECT_EQ(C().pmfeResearch->Caption(), u"Research \"" + forty + u"\" on the Web");
  // Nine built-in lines, sorted without case.
  const std::vector<std::string> builtIn = MenuCaptions(C().pmfeResearch);
  EXPECT_EQ(builtIn, (std::vector<std::string>{"Answers", "Bing", "DuckDuckGo", "English to Other Language", "Google",
                                               "Wikipedia", "Wikiwand", "Yahoo", "YouTube"}));
  // Each entry carries its address pattern in its hint, with the place for the query still open.
  // The query is filled in when the entry is chosen.
  for (Integer i = 0; i < C().pmfeResearch->Count(); ++i)
    EXPECT_NE(C().pmfeResearch->Items(i)->Hint().find(u"%s"), WideString::npos);

  // The query: the 40 characters and "...", blanks as "+"; UTF-8 bytes.
  EXPECT_EQ(ResearchURL(u"https://s.test/?q=%s&x=%s", forty),
            "https://s.test/?q=The+quick+brown+fox+jumps+over+the+lazy+...&x=%s");
  struct Enc {
    const char16_t* In;
    const char* Out;
  };
  for (const Enc& e : {Enc{u"a b", "a+b"}, Enc{u"*-.=@_09AZaz", "*-.=@_09AZaz"}, Enc{u"caf\u00E9", "caf%C3%A9"},
                       Enc{u"\u65E5\u672C", "%E6%97%A5%E6%9C%AC"}, Enc{u"a&b/c", "a%26b%2Fc"}})
    EXPECT_EQ(ResearchURL(u"%s", e.In), e.Out) << e.Out;

  // The file: lines split at their last blank and sorted without case.
  fs::create_directories(dm->Folders().DataFolder);
  // The lines are unsorted, mix upper and lower case, and include an empty one, which must yield
  // no entry. Splitting at the last blank lets a name have several words: "beta two" is the
  // caption and the rest the address.
  WriteFile(dm->Folders().DataFolder + "/WebResearch.txt",
            "zeta search https://z.test/?q=%s\r\nAlpha https://a.test/%s\r\n\r\nbeta two https://b.test/?%s\r\n");
  // The file is read when the menu opens, so it takes effect in the existing window. Its three
  // entries replace the nine built-in ones.
  C().pmFullEditorMenuPopup();
  EXPECT_EQ(MenuCaptions(C().pmfeResearch), (std::vector<std::string>{"Alpha", "beta two", "zeta search"}));
  EXPECT_EQ(C().pmfeResearch->Items(2)->Hint(), u"https://z.test/?q=%s");

  // Chosen: not the dispatcher's, so the browser window with target 1001.
  TRecordingBrowsers browsers;
  // The data module gets a pointer to a local object, so it is set for this one click and cleared
  // straight after, before the object goes.
  dm->Browsers = &browsers;
  C().pmfeResearch->Items(0)->Click();
  dm->Browsers = nullptr;
  ASSERT_EQ(browsers.Browser.Tabs.size(), 1u);
  EXPECT_EQ(browsers.Browser.Tabs[0], "https://a.test/The+quick+brown+fox+jumps+over+the+lazy+...");
}

// ---- spelling and printing --------------------------------------------------------------------

TEST_F(CommandsTest, SpellAsYouTypeAndAutoCorrectToggleTheirSettingsFromTheMenu) {
  // Both settings are cleared first, so the direction of each click is known and does not depend
  // on their defaults.
  dm->Settings.SpellAsYouType = false;
  dm->Settings.AutoCorrectWords = false;
  TMenuItem* live = SubMenu(Form->rimSpelling, u"Spell As You Type");
  TMenuItem* correct = SubMenu(Form->rimSpelling, u"Auto Correct Words");
  ASSERT_NE(live, nullptr);
  ASSERT_NE(correct, nullptr);
  live->Click();
  EXPECT_TRUE(dm->Settings.SpellAsYouType);
  // The click must change two things together: the stored setting and the checking that runs in
  // the open editor. The second click must turn off both.
  EXPECT_TRUE(Edit().LiveSpellingActive());
  live->Click();
  EXPECT_FALSE(dm->Settings.SpellAsYouType);
  EXPECT_FALSE(Edit().LiveSpellingActive());
  correct->Click();
  EXPECT_TRUE(dm->Settings.AutoCorrectWords);
}

class TSelectionPrintHost : public TPrintPreviewHost {
public:
  void AddTreeAsTable(TVirtualStringTree*) override {}
  void AddRichView(TCustomRichView* Source, bool SelectionOnly) override {
    // Writes down which part was asked for and whether there was an editor at all, so the order of
    // the print commands can be compared as plain text.
    Log.push_back(std::string(SelectionOnly ? "selection " : "whole ") + (Source != nullptr ? "editor" : "none"));
  }
  void PreviewControlImage(TControl*) override {}
  void AddPicture(std::unique_ptr<TBitmap>) override {}
  std::vector<std::string> Log;
};

TEST_F(CommandsTest, ThePrintCommandsGiveThePreviewTheDocumentOrTheSelection) {
  TSelectionPrintHost host;
  std::vector<Integer> modes;
  TCustomRichView* printed = nullptr;
  // Takes the place of the preview window. It gets the mode and a step that fills whatever host it
  // is given, so running that step here is enough to see which document the command would have
  // printed.
  SetPrintPreviewRunner([&](Tdm&, TComponent*, Integer Mode, const TPrintFillStep& Fill) {
    modes.push_back(Mode);
    // This inner host lives for one call of the runner. It notes the editor's address, which the
    // text log cannot hold, and passes the call on to the outer host, whose log lasts over all
    // four commands.
    struct TCatch : TSelectionPrintHost {
      TCustomRichView** Out;
      TSelectionPrintHost* Host;
      void AddRichView(TCustomRichView* Source, bool SelectionOnly) override {
        *Out = Source;
        Host->AddRichView(Source, SelectionOnly);
      }
    } catcher;
    catcher.Out = &printed;
    catcher.Host = &host;
    Fill(catcher);
  });
  Text(u"Print this");
  for (TAction* a : {C().actPrintPreview, C().actPrintPreviewSelected, C().actPrint, C().actPrintSelected})
    a->Execute();
  // Mode 0 is the preview and 1 the printing. Together with the log this shows that the selected
  // variants differ from the whole ones in what they add and not in the mode.
  EXPECT_EQ(modes, (std::vector<Integer>{0, 0, 1, 1}));
  EXPECT_EQ(host.Log, (std::vector<std::string>{"whole editor", "selection editor", "whole editor",
                                                "selection editor"}));
  EXPECT_EQ(printed, Form->rve);
  // Without a preview and a printer: the data module's one message.
  SetPrintPreviewRunner(nullptr);
  // The question whether a printer exists is answered here, so the test gives the same result on a
  // machine with one. The function is reset after the command.
  dm->PrinterInstalled = [] { return false; };
  C().actPrint->Execute();
  dm->PrinterInstalled = nullptr;
  ASSERT_EQ(Dialogs.Messages.size(), 1u);
  EXPECT_EQ(Dialogs.Messages[0].second,
            u"A default printer must be defined first. Please consult the Windows help on setting up a default "
            u"printer.");
}

// ---- date and time ----------------------------------------------------------------------------

TEST_F(CommandsTest, StampMenusAreRebuiltAndTheChosenFormatStays) {
  dm->DateStampFormats = {u"yyyy-mm-dd", u"dd/mm/yyyy", u"d mmm yyyy"};
  dm->TimeStampFormats = {u"hh:nn", u"hh:nn:ss"};
  // The chosen formats are static members and so shared by all editors and tests in the process.
  // They are set at the start and put back to 0 at the end, because a value left over would change
  // what another test inserts.
  TRichInsertTools::DateFormatIndex = 0;
  TRichInsertTools::TimeFormatIndex = 0;
  // The clock is replaced by a fixed moment, since the inserted texts are compared literally.
  T().Clock = [] { return EncodeDate(2026, 3, 7) + EncodeTime(9, 5, 30, 0); };
  Text(u"");
  // Opening the drop-down builds its items from the formats and the clock. In the formats mm is
  // the month and nn the minutes, and a single d drops the leading zero.
  C().tbiDate->DoPopup();
  using V = std::vector<std::string>;
  EXPECT_EQ(ToolCaptions(C().tbiDate), (V{"2026-03-07", "07/03/2026", "7 Mar 2026", "|", "Cancel"}));
  // The caption shows the formatted example while the hint keeps the format itself.
  EXPECT_EQ(C().tbiDate->Items(1)->Hint(), u"dd/mm/yyyy");
  EXPECT_TRUE(C().tbiDate->Items(0)->Checked());
  EXPECT_FALSE(C().tbiDate->Items(2)->Checked());
  // The third entry inserts and becomes the format of later Ctrl+F8.
  Edit().SetFocus();
  // The click does two things: it inserts the date and stores 2 as the date format. The check mark
  // moves when the drop-down is built again, which is why it is opened once more before it is
  // read.
  C().tbiDate->Items(2)->Click();
  EXPECT_EQ(Paragraphs(Edit()), "7 Mar 2026");
  C().tbiDate->DoPopup();
  EXPECT_TRUE(C().tbiDate->Items(2)->Checked());
  VclTest::Key(Form->rve, KeyF8, {ssCtrl});
  // The stamp goes in at the caret without a blank of its own, so the two dates touch.
  EXPECT_EQ(Paragraphs(Edit()), "7 Mar 20267 Mar 2026");
  // F8: the time, a blank and the date; Ctrl+Shift+F8 the time.
  Text(u"");
  Edit().SetFocus();
  VclTest::Key(Form->rve, KeyF8);
  // Both parts use their current choice: the time still has format 0, the date has format 2 from
  // the click above.
  EXPECT_EQ(Paragraphs(Edit()), "09:05 7 Mar 2026");
  C().tbiTime->DoPopup();
  EXPECT_EQ(ToolCaptions(C().tbiTime), (V{"09:05", "09:05:30", "|", "Cancel"}));
  C().tbiTime->Items(1)->Click();
  VclTest::Key(Form->rve, KeyF8, {ssCtrl, ssShift});
  // Traced: the F8 text is there already, the click on the second time entry adds 09:05:30 and
  // makes it the format, and the shortcut adds the same again.
  EXPECT_EQ(Paragraphs(Edit()), "09:05 7 Mar 202609:05:3009:05:30");
  // An index outside its list inserts nothing, nor does a read-only editor.
  TRichInsertTools::DateFormatIndex = 3;
  Text(u"");
  EXPECT_FALSE(T().InsertDate());
  // The time format is still a valid one here, yet the combined stamp must fail as a whole.
  // Inserting just the time would leave half a stamp.
  EXPECT_FALSE(T().InsertDateTime());
  EXPECT_EQ(Paragraphs(Edit()), "");
  TRichInsertTools::DateFormatIndex = 0;
  TRichInsertTools::TimeFormatIndex = 0;
}

// ---- bullets and lines --------------------------------------------------------------------------

TEST_F(CommandsTest, QuickBulletsInsertTheCellsImageAndRememberItWhenSet) {
  TCustomImageList* images = T().BulletImages();
  ASSERT_NE(images, nullptr) << "the note bullets";
  ASSERT_EQ(images->Width(), 10);
  // Cell 9 is used below, so at least ten images have to be there.
  ASSERT_GE(images->Count(), 10);
  // Searches from the end, because each new bullet is inserted after the earlier ones. The result
  // is -1 when the document has no bullet.
  auto lastBullet = [&] {
    TCustomRVData& data = Edit().RVData();
    for (Integer i = data.ItemCount() - 1; i >= 0; --i)
      if (data.GetItemKind(i) == rvkBullet) return data.GetItem(i).ImageIndex;
    return -1;
  };
  Text(u"");
  dm->Settings.RememberLastGraphicBullet = true;
  dm->Settings.LastQuickBullet = 0;
  ASSERT_TRUE(T().BulletCellClicked(1, 2));
  // The palette has seven columns, so the image number is row times 7 plus column: row 1, column 2
  // is image 9.
  EXPECT_EQ(lastBullet(), 1 * 7 + 2);
  EXPECT_EQ(dm->Settings.LastQuickBullet, 9);
  VclTest::Key(Form->rve, KeyF11);
  EXPECT_EQ(lastBullet(), 9);
  dm->Settings.RememberLastGraphicBullet = false;
  ASSERT_TRUE(T().BulletCellClicked(0, 3));
  // With remembering off the two values part: the click inserts image 3 while the setting stays at
  // 9. The quick bullet command below reads the setting and so inserts 9 again.
  EXPECT_EQ(lastBullet(), 3);
  EXPECT_EQ(dm->Settings.LastQuickBullet, 9) << "not remembered";
  C().actQuickBullet->Execute();
  EXPECT_EQ(lastBullet(), 9);
  EXPECT_FALSE(T().BulletCellClicked(99, 0)) << "no image there";
  // Column 7 would compute to image 7, which exists, so the column has to be checked by itself;
  // testing the image number alone would let it through as the first cell of the next row.
  EXPECT_FALSE(T().BulletCellClicked(0, 7)) << "beyond the columns";
  // A stored number can be larger than the list. The command must then insert nothing and report
  // it.
  dm->Settings.LastQuickBullet = 500;
  EXPECT_FALSE(T().InsertQuickBullet());
}

TEST_F(CommandsTest, TheFiveLineWidthsAndTheButtonRepeatingTheLast) {
  // Lists the widths of the line items in document order and skips all else.
  auto widths = [&] {
    std::vector<Integer> out;
    TCustomRVData& data = Edit().RVData();
    for (Integer i = 0; i < data.ItemCount(); ++i)
      if (data.GetItemKind(i) == rvkBreak) out.push_back(data.GetItem(i).BreakWidth);
    return out;
  };
  Text(u"");
  for (TAction* a : C().actLines) a->Execute();
  EXPECT_EQ(widths(), (std::vector<Integer>{1, 2, 3, 5, 9}));
  // Choosing from the drop-down inserts a line of 3 and remembers it. The click on the button
  // itself then repeats that width, so two threes follow the five lines before.
  ToolItem(C().tbiHorizontalLine, u"Medium (3 pixels)")->Click();
  C().tbiHorizontalLine->Click();
  EXPECT_EQ(widths(), (std::vector<Integer>{1, 2, 3, 5, 9, 3, 3}));
}

// ---- smileys --------------------------------------------------------------------------------

TEST_F(CommandsTest, TheSmileyPaletteDrawsItsCellsAndInsertsThePictureItShows) {
  // The folder holds a file numbered 0, then 1 and 3 (a gap).
  const fs::path smilies = Folder / "System/Smilies";
  fs::create_directories(smilies);
  const Cardinal colours[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF};
  const char* names[] = {"Image_000.png", "Image_001.png", "Image_003.png"};
  // The file numbers are 0, 1 and 3, but the list numbers its pictures without the gap: file 3
  // becomes entry 2. Each colour identifies its file later.
  for (int i = 0; i < 3; ++i) SolidPng(16, 16, colours[i])->SaveToFile((smilies / names[i]).string());
  // The fixture's window was created before these files existed. The list is emptied and the
  // window made anew, so that the pictures are loaded from the folder; the count below confirms
  // it.
  dm->ImageListSmilies().Clear();
  Form.reset();
  Form = std::make_unique<TNoteEditForm>(nullptr);
  Form->SetBounds(0, 0, 600, 400);
  Form->Show();
  ASSERT_EQ(dm->ImageListSmilies().Count(), 3);

  TRichCellPalette palette(nullptr);
  T().SetupSmileyPalette(palette);
  palette.SetParent(Form.get());
  // Cells are 32 pixels square, so 320 by 192 means ten columns and six rows.
  EXPECT_EQ(palette.Width(), 320);
  EXPECT_EQ(palette.Height(), 192);
  // The pointer has to be over the second cell before the picture is taken, as the highlight is
  // drawn for the cell it is on.
  VclTest::MouseMove(&palette, 32 + 5, 5);
  EXPECT_EQ(palette.HotCell(), 1);
  TBitmap shot;
  ASSERT_TRUE(VclTest::Grab(&palette, shot));
  // The palette is a local variable, so it comes off the form before it goes. The picture in shot
  // has been taken already.
  palette.SetParent(nullptr);
  // Frames in the shadow colour, the window colour inside, the hot cell in
  // the highlight colour, each picture centred.
  EXPECT_EQ(shot.Canvas()->Pixel(0, 0), ColorToRGB(ThemeBtnShadow));
  EXPECT_EQ(shot.Canvas()->Pixel(31, 10), ColorToRGB(ThemeBtnShadow));
  EXPECT_EQ(shot.Canvas()->Pixel(3, 3), ColorToRGB(ThemeWindow));
  EXPECT_EQ(shot.Canvas()->Pixel(32 + 3, 3), ColorToRGB(ThemeHighlight));
  EXPECT_EQ(shot.Canvas()->Pixel(16, 16), static_cast<TColor>(0x0000FF)) << "entry 0, red";
  EXPECT_EQ(shot.Canvas()->Pixel(8, 8), static_cast<TColor>(0x0000FF));
  // A picture of 16 in a cell of 32 leaves 8 on each side: the pixel at 8,8 is the first of the
  // picture and the one at 7,7 still background.
  EXPECT_EQ(shot.Canvas()->Pixel(7, 7), ColorToRGB(ThemeWindow)) << "centred: 8 pixels of margin";
  EXPECT_EQ(shot.Canvas()->Pixel(32 + 16, 16), static_cast<TColor>(0x00FF00)) << "entry 1, green";
  EXPECT_EQ(shot.Canvas()->Pixel(64 + 16, 16), static_cast<TColor>(0xFF0000)) << "entry 2, blue";
  EXPECT_EQ(shot.Canvas()->Pixel(96 + 16, 16), ColorToRGB(ThemeWindow)) << "no entry 3";
  ASSERT_TRUE(VclTest::GrabPng(Form.get(), ShotFile("SmileyPalette_form.png")));

  // Each cell inserts the picture it shows.
  Text(u"");
  Edit().SetFocus();
  for (Integer col = 0; col < 3; ++col) ASSERT_TRUE(T().InsertSmiley(0, col)) << col;
  EXPECT_FALSE(T().InsertSmiley(0, 3));
  // Row 6 is one past the last of the six rows. The line above is the other kind of miss, a valid
  // cell with no picture in it.
  EXPECT_FALSE(T().InsertSmiley(6, 0));
  std::vector<Cardinal> shown;
  TCustomRVData& data = Edit().RVData();
  for (Integer i = 0; i < data.ItemCount(); ++i)
    if (data.GetItemKind(i) == rvkPicture) {
      const auto* png = dynamic_cast<const TPngImage*>(data.GetItem(i).Graphic.get());
      ASSERT_NE(png, nullptr);
      // The alpha byte is filled in, so the comparison is about the colour alone. This reads the
      // PNG itself, hence the colours are in the order given to SolidPng and not in that of the
      // canvas.
      shown.push_back(png->PixelARGB(4, 4) | 0xFF000000u);
    }
  EXPECT_EQ(shown, (std::vector<Cardinal>{0xFFFF0000, 0xFF00FF00, 0xFF0000FF}));
}

// ---- templates ------------------------------------------------------------------------------

TEST_F(CommandsTest, TemplatesAreInsertedAsOneStepAndKeptInTheirHistory) {
  const fs::path templates = Folder / "System/Templates";
  fs::create_directories(templates);
  // Saves a one-line document in the editor's own format and returns its full path, in the form
  // that the dialogs and the history use.
  auto makeTemplate = [&](const std::string& Name, const WideString& Line) {
    TRichViewEdit source(nullptr);
    TRVStyle style;
    source.SetStyle(&style);
    source.AddNLW(Line, 0, 0);
    source.Format();
    TMemoryStream out;
    source.SaveRVFToStream(out, false);
    out.SaveToFile((templates / Name).string());
    return UTF8Decode((templates / Name).string());
  };
  const WideString greeting = makeTemplate("greeting.qln", u"Dear reader,");
  Text(u"Start ");
  Edit().SetFocus();
  // The answer has to be in place before the command runs, because the command opens the dialog
  // and waits for it.
  Dialogs.OpenFileAnswer = greeting;
  C().actInsertTemplate->Execute();
  ASSERT_EQ(Dialogs.OpenDialogs.size(), 1u);
  EXPECT_EQ(Dialogs.OpenDialogs[0].Title, u"Choose a Document To Insert");
  EXPECT_EQ(Dialogs.OpenDialogs[0].InitialFolder, UTF8Decode(dm->Folders().SystemFolder + "Templates"));
  EXPECT_EQ(Dialogs.OpenDialogs[0].Filter, u"Note Documents (*.qln,*.jtl)|*.qln;*.jtl");
  EXPECT_TRUE(Dialogs.OpenDialogs[0].FileMustExist);
  EXPECT_NE(Paragraphs(Edit()).find("Dear reader,"), std::string::npos) << Paragraphs(Edit());
  EXPECT_EQ(Form->MRUTemplates->Items().front(), greeting);
  ASSERT_TRUE(Edit().CanUndo());
  // The insertion can consist of several items. One Undo must remove all of them and leave the
  // text as it was before the template.
  Edit().Undo();
  EXPECT_EQ(Paragraphs(Edit()), "Start ") << "one undo step";

  // At most 20, newest first, no duplicates.
  std::vector<WideString> files;
  // Two files more than the limit of 20. After all 22 the history runs from 21 down to 2, and 0
  // and 1 have dropped out.
  for (int i = 0; i < 22; ++i) files.push_back(makeTemplate("t" + std::to_string(i) + ".qln", u"T"));
  for (const WideString& f : files) T().InsertRecentTemplate(f);
  // File 10 is in the list already, so it moves to the front and the count stays 20: the order
  // becomes 10, 21, 20 and so on.
  T().InsertRecentTemplate(files[10]);
  ASSERT_EQ(Form->MRUTemplates->Count(), 20);
  EXPECT_EQ(Form->MRUTemplates->Items()[0], files[10]);
  EXPECT_EQ(Form->MRUTemplates->Items()[1], files[21]);
  EXPECT_EQ(std::count(Form->MRUTemplates->Items().begin(), Form->MRUTemplates->Items().end(), files[10]), 1);
  // The recent entries in the menus.
  C().tbiTemplates->DoPopup();
  EXPECT_EQ(C().tbiTemplates->Items(0)->Caption(), u"Insert Template From File...");
  // In this drop-down a separator at 1 comes before the recent files, so the newest is at 2. In
  // the Insert sub-menu below it follows the command directly, at 1.
  EXPECT_EQ(C().tbiTemplates->Items(2)->Caption(), files[10]);
  EXPECT_EQ(C().tbiTemplates->Items(C().tbiTemplates->Count() - 1)->Caption(), u"Cancel");
  EXPECT_EQ(SubMenu(Form->rimInsert, u"Insert Template From File...")->Items(1)->Caption(), files[10]);

  // The two error boxes.
  fs::remove(UTF8Encode(files[21]));
  Dialogs.Messages.clear();
  T().InsertRecentTemplate(files[21]);
  WriteFile((templates / "broken.qln").string(), "this is no document");
  T().InsertRecentTemplate(UTF8Decode((templates / "broken.qln").string()));
  ASSERT_EQ(Dialogs.Messages.size(), 2u);
  EXPECT_EQ(Dialogs.Messages[0].second,
            files[21] + u"\r\n\r\nUnable to load and insert this template. The file not longer exists.");
  EXPECT_EQ(Dialogs.Messages[1].second, u"Unable to load and insert this file.");

  // Written at the close query in "BaseRichTextEditor", read by the next.
  bool canClose = false;
  Form->FormCloseQuery(Form.get(), canClose);
  EXPECT_TRUE(canClose);
  {
    // The block closes this reader before the next window opens the same settings.
    TplixRegistry settings(dm->Folders().SettingsFileName());
    ASSERT_TRUE(settings.OpenKey("BaseRichTextEditor", false));
    EXPECT_EQ(settings.ReadInteger("MRUTemplates.Count"), 20);
    EXPECT_EQ(UTF8Decode(settings.ReadString("MRUTemplates0")), files[10]);
  }
  // A second editor is created while the first is still there, so the equal list can come only
  // from what the close query stored.
  TNoteEditForm next(nullptr);
  EXPECT_EQ(next.MRUTemplates->Items(), Form->MRUTemplates->Items());
}

// ---- field markers, capture and CSV -----------------------------------------------------------

TEST_F(CommandsTest, FieldMarkersNeedAConnectedDatabase) {
  const auto& names = TRichInsertTools::FieldMarkerNames();
  EXPECT_STREQ(names.front(), "FileAs");
  EXPECT_STREQ(names[14], "PrimaryTelephoneNumber");
  EXPECT_STREQ(names.back(), "OtherAddressCountry");
  C().tbiFieldMarkers->DoPopup();
  // The drop-down needs the database for its entries, whereas the insertion below works without
  // one: it puts the given name between braces as plain text.
  EXPECT_EQ(C().tbiFieldMarkers->Count(), 0) << "no database";
  Text(u"");
  T().InsertFieldMarker(u"FullName");
  EXPECT_EQ(Paragraphs(Edit()), "{FullName}");
  // Here the permission is withdrawn without an update of the commands, so the insertion has to
  // test it by itself. The text stays as the first marker left it.
  Form->FieldMarkersAllowed = false;
  T().InsertFieldMarker(u"Title");
  EXPECT_EQ(Paragraphs(Edit()), "{FullName}");
}

// A window of a kind the capture moves out of the way (a sticky note), and
// one of a kind it leaves.
class TJotletForm : public TForm {
  VX_CLASS(TJotletForm, TForm)
  using TForm::TForm;
};

TEST_F(CommandsTest, ACaptureAsksFirstAndArrivesThroughThePasteDialog) {
  // Cancel: nothing happens.
  std::vector<WideString> questions;
  // Prepares the answer to the next question box and must be called before the command, which does
  // not return until the box is closed. The two flags are copied into the handler, because it runs
  // after this call has ended.
  auto answerQuestion = [&](bool Capture, bool Minimise) {
    VclTest::AnswerModal([&questions, Capture, Minimise](TCustomForm* F) {
      auto* box = dynamic_cast<TluDynaMess*>(F);
      // A fatal check inside a handler leaves just the handler and not the test, so a wrong window
      // would also show up in the counts checked afterwards.
      ASSERT_NE(box, nullptr);
      questions.push_back(box->MessageLabel->Caption() + u"|" + box->Button2->Caption() + u"|" +
                          box->MMButton1->Caption());
      // The box is ticked before the button is clicked, since the click ends the dialog and its
      // state is read then.
      box->cbdaa->SetChecked(Minimise);
      if (Capture)
        box->Button2Click(box);
      else
        box->MMButton1Click(box);
    });
  };
  Integer captures = 0;
  std::vector<std::string> statesDuringCapture;
  TJotletForm* note = nullptr;
  TForm* plain = nullptr;
  SetScreenAreaCapture([&](TBitmap& Picture, WideString&) {
    ++captures;
    // Both pointers are set together before the first capture that counts. Setting note back to
    // null later switches this record off.
    if (note != nullptr)
      statesDuringCapture = {note->WindowState() == wsMinimized ? "note minimised" : "note shown",
                             plain->WindowState() == wsMinimized ? "other minimised" : "other shown"};
    // The size of 30 by 20 is a mark by which the inserted picture is recognised below.
    Picture.SetSize(30, 20);
    Picture.Canvas()->Brush()->SetColor(static_cast<TColor>(0x00FF00));
    Picture.Canvas()->FillRect(TRect{0, 0, 30, 20});
    return true;
  });
  Text(u"");
  answerQuestion(false, false);
  C().actCaptureScreen->Execute();
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(questions[0],
            u"Click on the \"Capture\" button, to mark and take a section of your screen into your editor. "
            u"\r\n\r\nA small cross will appear. \r\nClick and drag the mouse over the area of your screen you want "
            u"to capture.|&Capture|&Cancel");
  EXPECT_EQ(captures, 0);

  // Capture with minimising: the listed windows go and come back, and the
  // picture arrives through "Paste Content As...".
  TJotletForm jotlet(nullptr);
  jotlet.Show();
  TForm other(nullptr);
  other.Show();
  note = &jotlet;
  plain = &other;
  // Two dialogs open during one command, so two answers are queued in the order in which they
  // appear: the question first, the paste dialog second.
  answerQuestion(true, true);
  std::vector<WideString> pasteDialogs;
  VclTest::AnswerModal([&](TCustomForm* F) {
    pasteDialogs.push_back(F->Caption());
    auto* d = dynamic_cast<TfrmRVList*>(F);
    ASSERT_NE(d, nullptr);
    for (std::size_t i = 0; i < d->Rows.size(); ++i)
      if (d->Rows[i].Code == rvpfPNG) d->vst->SetSelected(d->vst->Items()->Item(static_cast<Integer>(i)));
    d->btnOK->Click();
  });
  C().actCaptureScreen->Execute();
  // Still 1 after two runs of the command, as the cancelled one never reached the capture.
  EXPECT_EQ(captures, 1);
  EXPECT_TRUE(dm->Settings.MinimiseOnScreenCapture);
  ASSERT_EQ(pasteDialogs.size(), 1u);
  EXPECT_EQ(pasteDialogs[0], u"Paste Content As...");
  Integer pictures = 0;
  for (Integer i = 0; i < Edit().RVData().ItemCount(); ++i)
    if (Edit().RVData().GetItemKind(i) == rvkPicture) {
      ++pictures;
      EXPECT_EQ(Edit().RVData().GetItem(i).Graphic->Width(), 30);
    }
  EXPECT_EQ(pictures, 1);
  // The states were taken inside the capture, the one moment when the note is out of the way.
  // Looking afterwards would find it restored, as the next check does.
  EXPECT_EQ(statesDuringCapture, (std::vector<std::string>{"note minimised", "other shown"}));
  EXPECT_EQ(jotlet.WindowState(), wsNormal) << "restored after the capture";
  EXPECT_TRUE(jotlet.Visible());
  // Without minimising the windows stay.
  answerQuestion(true, false);
  // The paste dialog is cancelled here, because this round is about the windows. It still has to
  // be answered, or the command would wait for it.
  VclTest::AnswerModal([](TCustomForm* F) { F->SetModalResult(mrCancel); });
  C().actCaptureScreen->Execute();
  EXPECT_FALSE(dm->Settings.MinimiseOnScreenCapture);
  EXPECT_EQ(statesDuringCapture, (std::vector<std::string>{"note shown", "other shown"}));
  // The window records end here; what follows works without a capture function.
  note = nullptr;

  // No capture here: the message, nothing inserted.
  SetScreenAreaCapture(nullptr);
  // The question still comes before the program finds that it cannot capture, so it needs an
  // answer in this round as well.
  answerQuestion(true, false);
  Dialogs.Messages.clear();
  C().actCaptureScreen->Execute();
  ASSERT_EQ(Dialogs.Messages.size(), 1u);
  EXPECT_EQ(Dialogs.Messages[0].second, u"The screen cannot be captured here.");
}

TEST_F(CommandsTest, CsvImportStartsInTheLastFolderAndRefreshesAfterOk) {
  dm->Settings.LastImportTextPath = u"/data/csv/";
  std::vector<std::pair<TCustomRichViewEdit*, WideString>> imports;
  // Stands in for the real import and reports success, as after OK. It records the editor and the
  // file, which is all the command has to hand over.
  SetCSVTableImport([&](TCustomRichViewEdit& Editor, const WideString& FileName) {
    imports.push_back({&Editor, FileName});
    return true;
  });
  // The import command is enabled only while an editor has the focus.
  Edit().SetFocus();
  Dialogs.OpenFileAnswer = u"/home/u/tables/prices.csv";
  C().actImportCSV->Execute();
  ASSERT_EQ(Dialogs.OpenDialogs.size(), 1u);
  EXPECT_EQ(Dialogs.OpenDialogs[0].Title, u"Import CSV file as a Table");
  EXPECT_EQ(Dialogs.OpenDialogs[0].Filter, u"Comma Separated Values files (*.csv)|*.csv");
  // The dialog opens in the folder stored before. Afterwards the setting holds the folder of the
  // chosen file, with its closing slash, ready for the next time.
  EXPECT_EQ(Dialogs.OpenDialogs[0].InitialFolder, u"/data/csv/");
  EXPECT_EQ(dm->Settings.LastImportTextPath, u"/home/u/tables/");
  ASSERT_EQ(imports.size(), 1u);
  EXPECT_EQ(imports[0].first, Form->rve);
  EXPECT_EQ(imports[0].second, u"/home/u/tables/prices.csv");
  // Cancelled: no import.
  Dialogs.OpenFileAnswer.reset();
  // An empty answer stands for Cancel, so the count of imports stays at 1.
  C().actImportCSV->Execute();
  EXPECT_EQ(imports.size(), 1u);
}

// ---- statistics -------------------------------------------------------------------------------

class TStatisticsWindow : public TCommandWindows {
public:
  std::vector<TItemEditorWindow*> ItemEditors() override { return {}; }
  void OpenItemEditor(TItemEditorKind, Integer, const bool*) override {}
  void OpenNewTaskEditor() override {}
  bool VaultHidesPasswords(bool&) override { return false; }
  void CloseMiniBar() override {}
  void ShowImportExportWizard(Integer, const WideString&) override {}
  void ShowSearchWindow() override {}
  void ShowTaxRatesDialog(bool) override {}
  void ShowCustomHomePageDialog() override {}
  WideString ShowScratchpad() override { return WideString(); }
  // Returning true tells the caller that the window was shown, so it gives no message. The other
  // methods are inert, as the statistics command does not depend on them.
  bool ShowDocumentStatistics(TObject* Editor) override {
    Editors.push_back(Editor);
    return true;
  }
  std::vector<TObject*> Editors;
};

TEST_F(CommandsTest, StatisticsOpenForTheEditorOrSayTheWindowIsMissing) {
  TStatisticsWindow windows;
  dm->CommandWindows = &windows;
  C().actDocumentStatistics->Execute();
  // With the pointer cleared the same command takes its other path and must say that the window is
  // missing. This also ends the use of the local object.
  dm->CommandWindows = nullptr;
  ASSERT_EQ(windows.Editors.size(), 1u);
  EXPECT_EQ(windows.Editors[0], Form->rve);
  C().actDocumentStatistics->Execute();
  ASSERT_EQ(Dialogs.Messages.size(), 1u);
  EXPECT_EQ(Dialogs.Messages[0].second,
            u"The window \"Document Statistics\" is not available in this version of Vellumix.");
  // The two never offered do nothing.
  C().actSendToMobile->Execute();
  // The count stays at the one message from before: the command neither acts nor explains itself.
  EXPECT_EQ(Dialogs.Messages.size(), 1u);
}

// ---- randomized: the colour bar's scrolling and the template history --------------------------

unsigned ToolsSeed() {
  // A failed run prints its seed in the trace, and setting this variable to it repeats the same
  // sequence. Without the variable the seed is 89, so ordinary runs are alike.
  const char* s = std::getenv("VX_EDTOOLS_SEED");
  return s ? static_cast<unsigned>(std::strtoul(s, nullptr, 10)) : 89u;
}

Integer ToolsSteps() {
  const char* s = std::getenv("VX_EDTOOLS_STEPS");
  // More steps can be asked for to search longer. A text that is no number counts as 0, and then
  // the loop below does not run at all.
  return s ? std::atoi(s) : 150;
}

// Random arrow clicks, swatch clicks and resizes of the colour bar, and
// random template inserts (present and vanished files), against a model:
// the first index moves by 4 within the colours while cut off, a click
// picks the colour under the pointer, and the history is the newest 20
// distinct files that went in, newest first.
TEST_F(CommandsTest, RandomToolUseFollowsItsModel) {
  const unsigned seed = ToolsSeed();
  SCOPED_TRACE("VX_EDTOOLS_SEED=" + std::to_string(seed));
  std::mt19937 random(seed);
  TNoteTextColorBar& bar = *C().ColorBar;
  Form->twNoteTextColors->SetVisible(true);
  const Integer count = static_cast<Integer>(bar.Colors.size());
  // Enough colours that the bar can be scrolled several times at its widest sizes as well.
  ASSERT_GT(count, 40);
  // The model starts from the bar's real position, and both then have to move in step.
  Integer first = bar.FirstIndex();
  const fs::path templates = Folder / "System/Templates";
  fs::create_directories(templates);
  std::vector<WideString> files;
  // Thirty files against a limit of 20, so that entries drop off the end of the history and can
  // return.
  for (int i = 0; i < 30; ++i) {
    TRichViewEdit source(nullptr);
    TRVStyle style;
    source.SetStyle(&style);
    source.AddNLW(u"t" + AnsiToWide(IntToStr(i)), 0, 0);
    source.Format();
    TMemoryStream out;
    source.SaveRVFToStream(out, false);
    const std::string name = (templates / ("r" + std::to_string(i) + ".qln")).string();
    out.SaveToFile(name);
    files.push_back(UTF8Decode(name));
  }
  std::vector<bool> present(files.size(), true);
  std::vector<WideString> history;
  // The model's history starts empty, so the real one is emptied as well.
  Form->MRUTemplates->Clear();
  Text(u"Random");
  const Integer steps = ToolsSteps();
  for (Integer step = 0; step < steps; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    // Values 4 and 5 both lead to the template branch, so about a third of the steps insert a
    // template and a sixth each go to the other four actions.
    const unsigned kind = random() % 6;
    const Integer width = bar.ClientWidth();
    // Swatches are counted from the space between the arrows. The last one needs no gap after it,
    // hence the 2 added back: a space of 82 gives 84 / 14 = 6. The pitch includes the gap.
    const Integer shown = (width - 2 * TNoteTextColorBar::ArrowWidth - 2 + 2) / TNoteTextColorBar::SwatchPitch;
    // Computed before the click, since it decides whether the right arrow is active at that
    // moment.
    const bool cut = first + shown < count;
    if (kind == 0) {
      VclTest::Click(&bar, 3, 8);
      if (first > 0) first = std::max<Integer>(0, first - 4);
    } else if (kind == 1) {
      VclTest::Click(&bar, width - 3, 8);
      // The index may run up to the last colour but no further. If all remaining colours fit, the
      // arrow is disabled and the model stays put too.
      if (cut) first = std::min<Integer>(count - 1, first + 4);
    } else if (kind == 2) {
      // In a very narrow bar no swatch may fit, so at least 1 is used to keep the division valid.
      // The empty rectangle below then skips the click.
      const Integer swatch = static_cast<Integer>(random() % static_cast<unsigned>(std::max<Integer>(1, shown)));
      const TRect r = bar.SwatchRect(first + swatch);
      if (!r.IsEmpty()) {
        const bool back = random() % 2 == 0;
        Edit().SelectAll();
        // The offset from the left edge is between 1 and 10, which stays inside the swatch's 12
        // pixels and off the gap. The selection above gives the colour something to apply to.
        VclTest::Click(&bar, r.Left + 1 + static_cast<Integer>(random() % 10), r.Top + 2, back ? mbRight : mbLeft);
        const Integer want = static_cast<Integer>(bar.Colors[static_cast<std::size_t>(first + swatch)]);
        EXPECT_EQ(back ? dm->Settings.LastItemsTextBackColor : dm->Settings.LastItemsTextColor, want);
      }
    } else if (kind == 3) {
      // Widths from 60 to 659 change how many swatches fit. The first index must not move through
      // a resize alone, so the model leaves it as it is.
      bar.SetBounds(0, 0, 60 + static_cast<Integer>(random() % 600), 21);
    } else {
      const std::size_t f = random() % files.size();
      // The random number is drawn before the file's state is looked at, so the sequence of
      // numbers stays the same whether or not the file is there. A removed file does not come
      // back.
      if (random() % 8 == 0 && present[f]) {
        fs::remove(UTF8Encode(files[f]));
        present[f] = false;
      }
      T().InsertRecentTemplate(files[f]);
      // The model of the history: a file that went in is taken from its old place, put in front,
      // and the list cut to 20. A vanished file changes nothing, so an entry it already has keeps
      // its place.
      if (present[f]) {
        history.erase(std::remove(history.begin(), history.end(), files[f]), history.end());
        history.insert(history.begin(), files[f]);
        if (history.size() > 20) history.resize(20);
      }
    }
    // Compared after each step and fatal, because once the bar or the history has left the model,
    // later differences would say nothing about their cause.
    ASSERT_EQ(bar.FirstIndex(), first);
    ASSERT_EQ(bar.LeftEnabled(), first > 0);
    ASSERT_EQ(Form->MRUTemplates->Items(), history);
  }
}

// ---- pictures ---------------------------------------------------------------------------------

TEST_F(CommandsTest, TheEditorWithEveryToolbarIsPictured) {
  // A dozen faces in the smiley folder: a yellow disc with two eyes.
  const fs::path smilies = Folder / "System/Smilies";
  fs::create_directories(smilies);
  for (int i = 1; i <= 12; ++i) {
    TBitmap face;
    face.SetSize(24, 24);
    TCanvas* c = face.Canvas();
    c->Brush()->SetColor(clWhite);
    c->FillRect(TRect{0, 0, 24, 24});
    // Each face is a little darker than the one before: 0x000800 lowers green by 8, from 0xCF for
    // the first to 0x77 for the twelfth, without touching red or blue.
    c->Brush()->SetColor(static_cast<TColor>(0x00D7FF - i * 0x000800));
    c->Pen()->SetColor(clBlack);
    c->Ellipse(1, 1, 23, 23);
    c->Brush()->SetColor(clBlack);
    c->Ellipse(7, 7, 10, 11);
    c->Ellipse(14, 7, 17, 11);
    TPngImage png;
    png.Assign(&face);
    char name[32];
    std::snprintf(name, sizeof name, "Image_%03d.png", i);
    png.SaveToFile((smilies / name).string());
  }
  // As in the palette test, the list is emptied and the window rebuilt after the files are
  // written, so that the new faces are loaded.
  dm->ImageListSmilies().Clear();
  Form.reset();
  Form = std::make_unique<TNoteEditForm>(nullptr);
  Form->Show();
  ASSERT_EQ(dm->ImageListSmilies().Count(), 12);
  for (TSpTBXToolbar* bar : Form->Toolbars()) bar->SetVisible(true);
  Form->SetBounds(0, 0, 900, 480);
  C().FillColorBar();
  Text(u"Every toolbar of the editor, the colour bar at the bottom.");
  // Showing twelve or fewer toolbars and resizing the form can leave work in the message queue; it
  // is finished before the picture is taken.
  VclTest::RunPostedMessages();
  const std::string file = ShotFile("EditorToolbars.png");
  ASSERT_TRUE(VclTest::GrabPng(Form.get(), file));
  // A rough lower limit that a picture with drawn content exceeds; the details are left to the
  // eye.
  EXPECT_GT(fs::file_size(file), 2000u);
  // An opened insert tool: the smiley palette over the editor.
  const std::string palette = ShotFile("SmileyPalette.png");
  // Set up before the click below, because the palette opens as a modal window and the click
  // returns when it is closed. The handler takes the picture and closes it.
  VclTest::AnswerModal([&](TCustomForm* F) {
    EXPECT_TRUE(VclTest::GrabPng(F, palette));
    F->SetModalResult(mrCancel);
  });
  // The empty caption selects the palette entry, the one item before the separator without a
  // caption.
  ToolItem(C().tbiInsertSmiley, u"")->Click();
  EXPECT_TRUE(fs::exists(palette));
}

}  // namespace
