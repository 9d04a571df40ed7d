// The list editor "List": loading with the current line focused, the
// commands through the toolbar, saving trimmed lines, the question on
// closing, the stored bounds, and a text list of the data folder edited
// from the data module's command.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "controls/PlixControls.h"
#include "controls/plixRegistry.h"
#include "controls/uluDynaMess.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/SectionWindows.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "platform/rtl/Strings.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Graphics.h"
#include "platform/rtl/Streams.h"
#include "controls/PlixPngImageList.h"
#include "platform/vcl/Messages.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/TestSupport.h"
#include "tests/datamodule/CommandFakes.h"
#include "tests/support/CaptionFit.h"
#include "tests/support/TestFolder.h"
#include "tools/dialogs/ToolDialogWindows.h"
#include "tools/dialogs/uGenericCategoriesForm.h"
#include "tools/dialogs/uItemHistoryForm.h"
#include "datamodule/PlixDBInterface.h"
#include "engine/foundations/WideStringList.h"

namespace fs = std::filesystem;

namespace {

using TLines = std::vector<WideString>;

// The data module's windows as far as the list editor goes: through the
// registered editor, as the program's own windows do.
class TListEditorWindows : public TLoggedCommandWindows {
public:
  // Returns false without touching Entries when no editor is registered, so
  // RegisterToolDialogWindows in SetUp has to run before a command reaches this method.
  bool EditItemHistory(std::vector<WideString>& Entries) override {
    TListEditorRoutine editor = RegisteredListEditor();
    return editor != nullptr && editor(Entries, WideString());
  }
};

// Each test gets a data module set up over a temporary folder and a shown, empty editor form. No
// database is opened here; the list editor needs just the folders and the settings. The form
// belongs to the fixture, while the data module is the global dm that the tested code reads as
// well.
class ItemHistoryTest : public ::testing::Test {
protected:
  void SetUp() override {
    VclTest::Begin();
    RegisterToolDialogWindows();
    fs::create_directories(Folder / "System");
    // Set before the data module is created, so that code reading the variable from here on is
    // directed into the test folder and not to the configuration of the user who runs the tests.
    setenv("XDG_CONFIG_HOME", (Folder / "config").c_str(), 1);
    dm = new Tdm(nullptr);
    dm->SetFolders(TAppFolders::InFolder(Folder.Path()));
    // The defaults are derived from the data module's folders, so SetFolders has to come first.
    dm->Settings.SetDefaults(dm->Folders());
    Form = std::make_unique<TItemHistoryForm>(nullptr);
    Form->Show();
  }
  // Takes things down in reverse: the form goes first, then the messages it may have left in the
  // queue run while dm still exists, and then the data module is deleted. The pointer is cleared
  // because dm is global and the next fixture starts from it.
  void TearDown() override {
    Form.reset();
    VclTest::RunPostedMessages();
    delete dm;
    dm = nullptr;
    unsetenv("XDG_CONFIG_HOME");
    VclTest::End();
  }
  // Reads column 1, the item text, from top to bottom as the list stands now. Column 0 holds the
  // row number and is left out, so a comparison shows both content and order.
  TLines Rows() {
    TLines out;
    TVirtualStringTree& list = *Form->vstURLList;
    for (TVirtualNode* n = list.GetFirst(); n != nullptr; n = list.GetNext(n)) out.push_back(list.Text(n, 1));
    return out;
  }
  // The next message box answered with its button of that result.
  static void AnswerBox(TModalResult Result, WideString* Text = nullptr, std::vector<WideString>* Buttons = nullptr) {
    // The handler is stored here and runs later, when a box opens, so it captures the pointers by
    // value. Text and Buttons themselves must therefore live until the box has been answered; the
    // tests keep them as locals of the test body.
    VclTest::AnswerModal([=](TCustomForm* F) {
      auto* box = dynamic_cast<TluDynaMess*>(F);
      ASSERT_NE(box, nullptr);
      if (Text != nullptr) *Text = box->MessageLabel->Caption();
      if (Buttons != nullptr)
        *Buttons = {box->Button2->Caption(), box->MMButton1->Caption(), box->Button3->Caption()};
      // Setting the modal result ends the box as a click on the matching button would, without
      // depending on where that button is placed.
      box->SetModalResult(Result);
    });
  }
  TTestFolder Folder{"itemhistory"};
  std::unique_ptr<TItemHistoryForm> Form;
};

// Loads five lines, one of them empty and one 300 characters long, and follows them through the
// display and back out. The second argument of LoadList names the line to focus; here it is the
// last one.
TEST_F(ItemHistoryTest, LoadsSelectingTheExactLineAndSavesTrimmedLines) {
  const WideString longLine(300, u'a');
  Form->LoadList(TLines{u"alpha", u"  Beta \t", u"", longLine, u"gamma"}, u"gamma");
  EXPECT_EQ(Form->Caption(), u"List");
  // The empty line is counted while the list is shown: five lines in, five items. It is dropped on
  // saving, which returns four.
  EXPECT_EQ(Form->lblCount->Caption(), u"5 items");
  TVirtualStringTree& list = *Form->vstURLList;
  ASSERT_NE(list.FocusedNode(), nullptr);
  EXPECT_EQ(list.Text(list.FocusedNode(), 1), u"gamma");
  // Numbers in column 0 start at 1, so the node at index 4 shows "5".
  EXPECT_EQ(list.Text(list.FocusedNode(), 0), u"5");
  EXPECT_EQ(list.FocusedColumn(), 1);
  EXPECT_EQ(Form->edItemSelected->Text(), u"gamma");
  EXPECT_EQ(list.Header()->Columns()->Items(0)->Text(), u"Number");
  EXPECT_EQ(list.Header()->Columns()->Items(1)->Text(), u"Item name");
  // The long line comes back whole, blanks and empty lines go.
  EXPECT_EQ(Form->SaveList(), (TLines{u"alpha", u"Beta", longLine, u"gamma"}));
  // Only an exact match is selected.
  Form->LoadList(TLines{u"Gamma"}, u"gamma");
  // "Gamma" and "gamma" differ in case, so nothing matches, and the focus left from the first load
  // must be gone as well.
  EXPECT_EQ(list.FocusedNode(), nullptr);
  EXPECT_EQ(list.SelectedCount(), 0u);
}

// Runs one list through the toolbar commands in sequence. Every step starts from the state the
// previous one left, the selection included, so moving or removing a step changes what the later
// checks have to expect.
TEST_F(ItemHistoryTest, TheToolbarEditsTheList) {
  Form->LoadList(TLines{u"one", u"two", u"three"}, u"two");
  TVirtualStringTree& list = *Form->vstURLList;
  // Moving does not count as a change.
  Form->tbMoveUp->Click();
  // LoadList focused "two" at index 1, and Move Up swaps it with "one" above it.
  EXPECT_EQ(Rows(), (TLines{u"two", u"one", u"three"}));
  Form->tbMoveDown->Click();
  Form->tbMoveDown->Click();
  // The focus travels with the moved row: two, one, three becomes one, two, three after the first
  // click and one, three, two after the second.
  EXPECT_EQ(Rows(), (TLines{u"one", u"three", u"two"}));
  EXPECT_FALSE(Form->Modified);

  Form->tbNew->Click();
  ASSERT_TRUE(list.IsEditing());
  // The change is recorded as soon as the row is added, before a text is typed, and the count
  // already includes the new row.
  EXPECT_TRUE(Form->Modified);
  EXPECT_EQ(Form->lblCount->Caption(), u"4 items");
  list.DefaultEditor()->SetText(u"four");
  // Ending the edit commits the editor's text to the node. Without it the text would still sit in
  // the editor and Rows() would not show "four".
  list.EndEditNode();
  EXPECT_EQ(Rows(), (TLines{u"one", u"three", u"two", u"four"}));
  EXPECT_EQ(Form->edItemSelected->Text(), u"four");

  Form->tbSelectAll->Click();
  EXPECT_EQ(list.SelectedCount(), 4u);
  Form->tbSelectNone->Click();
  EXPECT_EQ(list.SelectedCount(), 0u);
  // One selected row out of four is the starting point for the inversion, which leaves the other
  // three selected. Those three are what the delete command below works on.
  list.SetSelected(list.GetFirst(), true);
  Form->tbInvertSelection->Click();
  EXPECT_EQ(list.SelectedCount(), 3u);
  EXPECT_FALSE(list.Selected(list.GetFirst()));

  WideString text;
  std::vector<WideString> buttons;
  // The answer has to be in place before the click, because the box runs modally inside Click and
  // the call does not return until the box is closed.
  AnswerBox(mrNo, &text, &buttons);
  Form->tbDelete->Click();
  EXPECT_EQ(text, u"Are you sure you want to delete the selected items?");
  EXPECT_EQ(buttons, (std::vector<WideString>{u"&Delete", u"Do &Not Delete", u"&Cancel"}));
  // Answering No keeps all four rows, and the selection too: the next click deletes the same three
  // rows without selecting them again.
  EXPECT_EQ(Rows().size(), 4u);
  AnswerBox(mrYes);
  Form->tbDelete->Click();
  // Three, two and four were selected, so just the unselected first row remains.
  EXPECT_EQ(Rows(), (TLines{u"one"}));
  // The caption uses the plural for a single row too.
  EXPECT_EQ(Form->lblCount->Caption(), u"1 items");

  // The two variables are reused; the handler overwrites both with the texts of the new box.
  AnswerBox(mrYes, &text, &buttons);
  Form->tbDeleteAll->Click();
  EXPECT_EQ(text, u"Are you sure you want to delete ALL the items?");
  EXPECT_EQ(buttons, (std::vector<WideString>{u"&Clear All", u"Do &Not Clear", u"&Abort"}));
  EXPECT_TRUE(Rows().empty());
  EXPECT_EQ(Form->lblCount->Caption(), u"0 items");
  EXPECT_EQ(VclTest::UnansweredModals(), 0);
}

// Covers the question before changes are thrown away, the bounds written on closing, and a second
// form that has to pick those bounds up.
TEST_F(ItemHistoryTest, ClosingAChangedListAsksAndTheBoundsAreKept) {
  Form->LoadList(TLines{u"one"}, u"");
  Form->tbNew->Click();
  // The edit is ended without a text being set. Adding the row is enough to make the list count as
  // changed, so Close has to ask.
  Form->vstURLList->EndEditNode();
  WideString text;
  std::vector<WideString> buttons;
  AnswerBox(mrNo, &text, &buttons);
  Form->Close();
  // No is the "Do Not Cancel" button here: it refuses the close, and the form stays open for the
  // second attempt.
  EXPECT_TRUE(Form->Visible());
  EXPECT_EQ(text, u"Are you sure you want to cancel any changes?");
  EXPECT_EQ(buttons[0], u"&Cancel Changes");
  EXPECT_EQ(buttons[1], u"Do &Not Cancel");
  AnswerBox(mrYes);
  // Moved after the refused close and before the accepted one, so the values read below can come
  // only from the close that succeeded.
  Form->SetBounds(30, 40, 350, 300);
  Form->Close();
  EXPECT_FALSE(Form->Visible());
  TplixRegistry settings(dm->Folders().SettingsFileName());
  // The false argument opens an existing key and does not create one, so success shows that the
  // form wrote it.
  ASSERT_TRUE(settings.OpenKey("HistoryList", false));
  EXPECT_EQ(settings.ReadInteger("Window.Left"), 30);
  EXPECT_EQ(settings.ReadInteger("Window.Width"), 350);
  EXPECT_FALSE(settings.ReadBool("Window.Maximized"));
  settings.Close();
  // An unchanged list (only moved) closes from its modal run without a
  // question, in the stored bounds.
  VclTest::AnswerModal([](TCustomForm* F) {
    // This is a second form, created by EditLinesInListEditor below; the fixture's own form is
    // already hidden.
    auto* again = dynamic_cast<TItemHistoryForm*>(F);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->Left(), 30);
    EXPECT_EQ(again->Top(), 40);
    EXPECT_EQ(again->Height(), 300);
    // "x" is the focused line, so this turns the editor's order into y, x. Moving does not mark
    // the list as changed, and Cancel can then close it without a further box.
    again->tbMoveDown->Click();
    again->btnCancel->Click();
  });
  TLines lines{u"x", u"y"};
  EXPECT_FALSE(EditLinesInListEditor(lines, u"x"));
  // The editor had the rows the other way round when it was cancelled, so the unchanged order
  // shows that the caller's lines are written back only when the editor is accepted.
  EXPECT_EQ(lines, (TLines{u"x", u"y"}));
  EXPECT_EQ(VclTest::UnansweredModals(), 0);
}

// "Edit Email Blacklist" of the data folder through the registered editor:
// a line added through the toolbar and saved lands in the file.
TEST_F(ItemHistoryTest, TheSenderBlacklistIsEditedAndWritten) {
  // The command creates its own editor, so the fixture's form is removed first. TearDown resets
  // the empty pointer again, which does nothing.
  Form.reset();
  TListEditorWindows windows;
  // The data module keeps a plain pointer to this local object, so it must be cleared before the
  // test body ends.
  dm->CommandWindows = &windows;
  // 16 is also the tag of the command component below. The same number has to be used in both
  // places, or the command would edit a different list from the one prepared and checked here.
  const std::string file = dm->ListFileName(16);
  fs::create_directories(fs::path(file).parent_path());
  // The temporary stream is closed at the end of the statement, so the line is on disk before the
  // editor loads the file.
  std::ofstream(file) << "spam@example.com\n";
  bool shown = false;
  VclTest::AnswerModal([&](TCustomForm* F) {
    auto* editor = dynamic_cast<TItemHistoryForm*>(F);
    ASSERT_NE(editor, nullptr);
    shown = true;
    EXPECT_EQ(editor->lblCount->Caption(), u"1 items");
    editor->tbNew->Click();
    // The blanks around the address are deliberate input: saving has to trim them, which the last
    // search in the file's bytes checks.
    editor->vstURLList->DefaultEditor()->SetText(u"  junk@example.org ");
    editor->vstURLList->EndEditNode();
    const char* shots = std::getenv("VX_SCREENSHOTS");
    // Without the environment variable the picture goes into the test folder, so the grab is
    // exercised in either case.
    const fs::path folder = shots != nullptr ? fs::path(shots) : fs::path(Folder.Path());
    fs::create_directories(folder);
    // Comparing with an empty list, not testing for emptiness, makes a failure print the entries
    // that were reported.
    EXPECT_EQ(caption_fit::Clipped(editor), std::vector<std::string>());
    EXPECT_EQ(caption_fit::Overlaps(editor), std::vector<std::string>());
    EXPECT_TRUE(VclTest::GrabPng(editor, (folder / "ItemHistoryForm.png").string()));
    editor->btnSave->Click();
  });
  TComponent command(nullptr);
  command.SetTag(16);
  // The handler finds out which list to edit from the tag of its sender, so a bare component with
  // a tag is enough and no menu is needed. The call returns after the editor has closed.
  dm->smiDefaultRichTextTemplateClick(&command);
  dm->CommandWindows = nullptr;
  // Guards against a command that opens nothing: the checks inside the handler would then never
  // run and could not fail.
  EXPECT_TRUE(shown);
  std::ifstream in(file);
  std::stringstream bytes;
  bytes << in.rdbuf();
  EXPECT_NE(bytes.str().find("spam@example.com"), std::string::npos);
  EXPECT_NE(bytes.str().find("junk@example.org"), std::string::npos);
  EXPECT_EQ(bytes.str().find("  junk"), std::string::npos);
  EXPECT_EQ(VclTest::UnansweredModals(), 0);
}

}  // namespace

// ---- the categories editor on a real database -------------------------------------------------

namespace {

// Leads the data module's category commands to the registered editor and returns 0 when none is
// registered.
class TCategoryWindows : public TLoggedCommandWindows {
public:
  Integer ShowCategoriesEditor(const AnsiString& TableName, const WideString& Title, bool UseColor,
                               bool UseIcon) override {
    TCategoriesEditorRoutine editor = RegisteredCategoriesEditor();
    return editor != nullptr ? editor(TableName, Title, UseColor, UseIcon) : 0;
  }
};

// The defaulted comparison lets whole result lists be compared, so one check covers names,
// colours, order and row count.
struct TCategoryRow {
  WideString Name;
  Integer Color;
  bool operator==(const TCategoryRow&) const = default;
};

// Works on a real database copied from the defaults template, with the data module fully created.
// The steps in SetUp depend on one another: the template must lie in the System folder before
// DataModuleCreate, and CommandWindows is set before a command can run.
class CategoriesTest : public ::testing::Test {
protected:
  void SetUp() override {
    VclTest::Begin();
    RegisterToolDialogWindows();
    const char* templateFile = std::getenv("VX_DEFAULTS_TEMPLATE");
    // A fatal failure here leaves SetUp before dm is created. TearDown still runs then, which is
    // why it tests dm for null.
    ASSERT_NE(templateFile, nullptr);
    fs::create_directories(Folder / "System");
    fs::copy_file(templateFile, Folder / "System/Defaults.ds4");
    setenv("XDG_CONFIG_HOME", (Folder / "config").c_str(), 1);
    dm = new Tdm(nullptr);
    dm->SetFolders(TAppFolders::InFolder(Folder.Path()));
    dm->DataModuleCreate();
    fs::copy_file(Folder / "System/Defaults.ds4", Folder / "cats.vxm");
    dm->CommandWindows = &Windows;
    dm->Settings.CurrentDatabaseFileName = UTF8Decode(Folder / "cats.vxm");
    ASSERT_TRUE(dm->OpenDatabaseByName(dm->Settings.CurrentDatabaseFileName));
  }
  void TearDown() override {
    if (dm != nullptr) {
      dm->CommandWindows = nullptr;
      // The database is closed while the data module that owns the connection still exists.
      dm->CloseDatabase();
      delete dm;
      dm = nullptr;
    }
    unsetenv("XDG_CONFIG_HOME");
    VclTest::RunPostedMessages();
    VclTest::End();
  }
  // Reads through a query of its own and not through the table the editor uses. Ordering by
  // Position makes the index in the result the stored order of the categories.
  std::vector<TCategoryRow> Rows() {
    std::vector<TCategoryRow> rows;
    TPlixDBQuery query(&dm->VxOrg());
    query.SetDatabaseName(dm->VxOrg().DatabaseName());
    query.GetSQL().SetText(u"SELECT Name,Color FROM TaskCategories ORDER BY Position;");
    query.Open();
    for (query.First(); !query.GetEof(); query.Next())
      rows.push_back({query.GetWideString("Name"), query.GetInteger("Color")});
    return rows;
  }
  TTestFolder Folder{"categories"};
  TCategoryWindows Windows;
};

TEST_F(CategoriesTest, TaskCategoriesAreRenamedRecolouredAddedAndKeptAfterReopening) {
  TPlixDBTable& table = dm->Table("TaskCategories");
  ASSERT_TRUE(table.GetActive());
  const std::vector<TCategoryRow> seeded = {{u"Home", 0x00FF00}, {u"Work", 0x0000FF}, {u"Calls", 0xFF0000}};
  // New rows go behind the existing ones: with n rows present, the three seeded ones take the
  // positions n, n + 1 and n + 2.
  Integer position = static_cast<Integer>(Rows().size());
  for (const TCategoryRow& row : seeded) {
    table.Append();
    table.SetWideString("Name", row.Name);
    table.SetInteger("Color", row.Color);
    table.SetInteger("Position", position++);
    table.SetInteger("ImageIndex", -1);
    table.SetInteger("ShowOnHomePage", 0);
    table.Post();
  }
  std::vector<TCategoryRow> before = Rows();
  ASSERT_GE(before.size(), 3u);
  // Set before the command runs, because the form is created, used and closed inside Execute.
  for (std::size_t r = 67; r <= 69; ++r) dm->SignInState().UserRights[r] = 1;
  bool shown = false;
  VclTest::AnswerModal([&](TCustomForm* F) {
    auto* form = dynamic_cast<TGenericCategoriesForm*>(F);
    ASSERT_NE(form, nullptr);
    shown = true;
    EXPECT_EQ(form->Caption(), u"Vellumix - Task Categories");
    EXPECT_EQ(form->btnIcon->Caption(), u"Change Co&lor");
    EXPECT_TRUE(form->btnAdd->Visible());
    TVirtualStringTree& list = *form->vstFlags;
    ASSERT_EQ(list.RootNodeCount(), before.size());
    ASSERT_EQ(list.FocusedNode(), list.GetFirst());
    // Rename the first in place and give it a colour.
    form->btnRename->Click();
    ASSERT_TRUE(list.IsEditing());
    // Letters outside ASCII show that the name survives the way into the database and back after
    // reopening.
    list.DefaultEditor()->SetText(u"Errands \u0141\u00F3d\u017A");
    list.EndEditNode();
    // Prepared before the click, since the colour dialog opens inside it.
    VclTest::AnswerColorDialog([](VclTest::TColorDialogView& Dialog) {
      Dialog.ChooseColor(0x3366CC);
      Dialog.Accept();
    });
    form->btnIcon->Click();
    EXPECT_EQ(form->EntryColor(list.GetFirst()), 0x3366CC);
    // Delete the second (asked), then add: the hidden one still counts.
    list.SetFocusedNode(list.GetNext(list.GetFirst()));
    // A second answer is registered while the handler for the form is still running: the box opens
    // on top of the form during the click on Delete.
    VclTest::AnswerModal([](TCustomForm* Box) {
      auto* box = dynamic_cast<TluDynaMess*>(Box);
      ASSERT_NE(box, nullptr);
      EXPECT_EQ(box->Button2->Caption(), u"&Delete ");
      EXPECT_EQ(box->MMButton1->Caption(), u"Do &Not Delete");
      box->SetModalResult(mrYes);
    });
    form->btnDelete->Click();
    form->btnAdd->Click();
    // With three rows to start from, one is now hidden and two are visible, yet the new entry is
    // called "Item 4" and not "Item 3".
    const WideString added = u"Item " + UTF8Decode(std::to_string(before.size() + 1));
    EXPECT_EQ(form->EntryName(list.FocusedNode()), added);
    list.EndEditNode();
    // An entry added and deleted before saving is never written.
    form->btnAdd->Click();
    list.EndEditNode();
    VclTest::AnswerModal([](TCustomForm* Box) { Box->SetModalResult(mrYes); });
    // Removes the entry that was just added and still has the focus. It has no row in the database
    // yet, so saving must neither write nor delete one for it.
    form->btnDelete->Click();
    // The new one moves up before the last visible one.
    list.SetFocusedNode(list.GetPrevious(list.GetLast()));
    // With three rows the nodes are now Errands, hidden Work, Calls, Item 4 and hidden Item 5. The
    // node before the last is Item 4, and moving it up puts it before Calls.
    form->btnUp->Click();
    const char* shots = std::getenv("VX_SCREENSHOTS");
    const fs::path folder = shots != nullptr ? fs::path(shots) : fs::path(Folder.Path());
    fs::create_directories(folder);
    EXPECT_EQ(caption_fit::Clipped(form), std::vector<std::string>());
    EXPECT_EQ(caption_fit::Overlaps(form), std::vector<std::string>());
    EXPECT_TRUE(VclTest::GrabPng(form, (folder / "GenericCategoriesForm.png").string()));
    form->btnSave->Click();
  });
  dm->actTaskCategories->Execute();
  ASSERT_TRUE(shown);
  EXPECT_EQ(VclTest::UnansweredModals(), 0);

  std::vector<TCategoryRow> expected;
  expected.push_back({u"Errands \u0141\u00F3d\u017A", 0x3366CC});
  // Index 1 is left out because that row was deleted, and the last row is appended after the new
  // entry. Three rows give Errands, Item 4, Calls; five give Errands, rows 2 and 3, Item 6, row 4.
  for (std::size_t i = 2; i + 1 < before.size(); ++i) expected.push_back(before[i]);
  // 0xFFFFFF is the colour an added entry keeps when none is chosen for it.
  expected.push_back({u"Item " + UTF8Decode(std::to_string(before.size() + 1)), 0xFFFFFF});
  if (before.size() > 2) expected.push_back(before.back());
  // Copied before the close, so that reopening does not depend on the setting keeping its value.
  const WideString file = dm->Settings.CurrentDatabaseFileName;
  dm->CloseDatabase();
  ASSERT_TRUE(dm->OpenDatabaseByName(file));
  EXPECT_EQ(Rows(), expected);

  // A table without colours shows each entry's own flag image and a fourth
  // button without an operation. The flag pictures: three swatches.
  dm->ImageListFlagMarkers->Clear();
  for (const TColor swatch : {TColor(0x2020C0), TColor(0x20A020), TColor(0xC08020)}) {
    TBitmap picture;
    picture.SetSize(16, 16);
    picture.Canvas()->Brush()->SetColor(swatch);
    // The filled square is 12 by 12 pixels, which leaves a margin of two pixels on every side of
    // the picture.
    picture.Canvas()->FillRect(TRect{2, 2, 14, 14});
    TPngImage png;
    png.Assign(&picture);
    TMemoryStream stream;
    png.SaveToStream(stream);
    // Writing left the position at the end of the stream; reading has to start at the beginning.
    stream.SetPosition(0);
    dm->ImageListFlagMarkers->AddPngStream(stream);
  }
  TPlixDBTable& planner = dm->Table("PlannerCategories");
  ASSERT_TRUE(planner.GetActive());
  const struct {
    const char16_t* Name;
    // Indexes 1 and 2 point to the second and third swatch added above, and -1 stands for no
    // picture.
    Integer Image;
  } flagged[] = {{u"Meetings", 1}, {u"Travel", 2}, {u"No image", -1}};
  // Positions from 100 on place these rows behind those with lower positions, so "No image" is the
  // last node, the one the handler focuses.
  Integer at = 100;
  for (const auto& f : flagged) {
    planner.Append();
    planner.SetWideString("Name", f.Name);
    planner.SetInteger("Color", 0x00FF00);
    planner.SetInteger("Position", at++);
    planner.SetInteger("ImageIndex", f.Image);
    planner.SetInteger("ShowOnHomePage", 0);
    planner.Post();
  }
  // Reset because the first dialog left it true, and the check below would otherwise pass without
  // a second dialog.
  shown = false;
  VclTest::AnswerModal([&](TCustomForm* F) {
    auto* form = dynamic_cast<TGenericCategoriesForm*>(F);
    ASSERT_NE(form, nullptr);
    shown = true;
    EXPECT_EQ(form->Caption(), u"Vellumix - Planner Event Categories");
    EXPECT_FALSE(form->ColorMode);
    EXPECT_EQ(form->btnIcon->Caption(), u"&Icon");
    EXPECT_EQ(form->btnIcon->Hint(), u"Change Icon");
    TVirtualStringTree& list = *form->vstFlags;
    list.SetFocusedNode(list.GetLast());
    // Read before the click, so that the comparison shows the button left the entry's colour
    // alone.
    const Integer color = form->EntryColor(list.GetLast());
    form->btnIcon->Click();
    EXPECT_EQ(form->EntryColor(list.GetLast()), color);
    const char* shots = std::getenv("VX_SCREENSHOTS");
    const fs::path folder = shots != nullptr ? fs::path(shots) : fs::path(Folder.Path());
    // The folder needs no creating here: the first handler of this test has already made it.
    EXPECT_TRUE(VclTest::GrabPng(form, (folder / "GenericCategoriesForm_icons.png").string()));
    form->btnCancel->Click();
  });
  dm->actPlannerEventCategories->Execute();
  ASSERT_TRUE(shown);
  EXPECT_EQ(VclTest::UnansweredModals(), 0);
}

}  // namespace
