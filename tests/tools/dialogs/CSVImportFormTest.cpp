// "Import CSV as a New Table": the preview of a file Python's csv module
// wrote, the table built from it with the dialog's settings and colours,
// the value limits, the warning without columns, the stored bounds, and a
// documents editor's "Import CSV as Table..." inserting the table into a
// document that keeps it across a reopen of the database.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "controls/ColorPickerButton.h"
#include "controls/PlixEdit.h"
#include "controls/plixRegistry.h"
#include "controls/uluDynaMess.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/DataModuleHooks.h"
#include "datamodule/FullTextIndex.h"
#include "datamodule/NavigationTree.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "platform/richview/RVEdit.h"
#include "platform/richview/RVTable.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Strings.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/TestSupport.h"
#include "sections/notes/RichEditCommands.h"
#include "sections/notes/uNoteEditForm.h"
#include "sections/notes/uNotesAndJournalsForm.h"
#include "tests/datamodule/DataModuleTestSupport.h"
#include "tests/support/CaptionFit.h"
#include "tests/support/TestFolder.h"
#include "tools/dialogs/ToolDialogWindows.h"
#include "tools/dialogs/uCSVImportForm.h"

namespace fs = std::filesystem;

namespace {

// The data module, its open database, the scripted dialogs and the folder are static: made once
// for the suite and shared by the tests, so records and settings that one test leaves are there
// for the next. Host alone belongs to a single test.
class CSVTableTest : public ::testing::Test {
protected:
  // Without VX_DEFAULTS_TEMPLATE this returns before anything is made: dm stays nullptr, SetUp
  // then fails each test, and TearDownTestSuite has nothing to undo. The outcomes of later steps
  // are kept in Opened and Written for SetUp to check.
  static void SetUpTestSuite() {
    const char* templateFile = std::getenv("VX_DEFAULTS_TEMPLATE");
    if (templateFile == nullptr) return;
    VclTest::Begin();
    RegisterToolDialogWindows();
    Folder = new TTestFolder("csvtable");
    fs::create_directories(*Folder / "System");
    // One template serves twice, as the defaults file below System and as the database the tests
    // open.
    fs::copy_file(templateFile, *Folder / "System/Defaults.ds4");
    fs::copy_file(templateFile, *Folder / "tables.vxm");
    // Set before the data module exists, so whatever looks up the XDG config folder from here on
    // gets one inside the test folder.
    setenv("XDG_CONFIG_HOME", (*Folder / "config").c_str(), 1);
    Dialogs = new TScriptedDialogs;
    dm = new Tdm(nullptr);
    dm->SetFolders(TAppFolders::InFolder(Folder->Path()));
    // The index puts its hooks into dm, so it must be installed before the database is opened and
    // must outlive the use of those hooks.
    Index = new TFullTextIndex(*dm);
    Index->Install();
    dm->DataModuleCreate();
    dm->Dialogs = Dialogs;
    dm->Settings.CurrentDatabaseFileName = UTF8Decode(*Folder / "tables.vxm");
    Opened = dm->OpenDatabaseByName(dm->Settings.CurrentDatabaseFileName);
    // The fixture, written by Python's csv module.
    const char* writer = std::getenv("VX_CSV_TABLE_FIXTURE");
    // The single quotes keep a path with spaces one shell argument. Written turns true on exit
    // status 0; with no script named it stays false.
    if (writer != nullptr)
      Written = std::system(("python3 '" + std::string(writer) + "' '" + Fixture() + "'").c_str()) == 0;
  }
  // The order matters: the database closes while the index still exists, the hooks are replaced by
  // empty ones before the index they came from is deleted, and the folder goes last because the
  // database file lies in it. A null dm means the set-up returned early.
  static void TearDownTestSuite() {
    if (dm == nullptr) return;
    dm->Dialogs = nullptr;
    dm->CloseDatabase();
    dm->Hooks = TDataModuleHooks();
    delete Index;
    Index = nullptr;
    delete dm;
    dm = nullptr;
    delete Dialogs;
    Dialogs = nullptr;
    unsetenv("XDG_CONFIG_HOME");
    VclTest::RunPostedMessages();
    VclTest::End();
    delete Folder;
    Folder = nullptr;
  }
  // A fatal failure here makes GoogleTest skip the test body, so the tests may use dm and the
  // fixture file without checking them again.
  void SetUp() override {
    ASSERT_NE(dm, nullptr) << "VX_DEFAULTS_TEMPLATE names the template database";
    ASSERT_TRUE(Opened);
    ASSERT_TRUE(Written) << "python3 wrote the fixture";
  }
  // Deleting a null Host is harmless, but a test whose window has freed itself must set Host to
  // nullptr first, or it would be deleted twice.
  void TearDown() override {
    delete Host;
    Host = nullptr;
    VclTest::RunPostedMessages();
  }
  static std::string Fixture() { return *Folder / "table.csv"; }
  // Without VX_SCREENSHOTS the picture goes into the test folder and is removed with it at the end
  // of the suite.
  static std::string Shot(const std::string& Name) {
    const char* shots = std::getenv("VX_SCREENSHOTS");
    const fs::path folder = shots != nullptr ? fs::path(shots) : fs::path(Folder->Path());
    fs::create_directories(folder);
    return (folder / Name).string();
  }
  // The next message box answered with OK, its text kept.
  static void AnswerBox(WideString& Text) {
    // The handler has to be registered before the click that opens the box, and it keeps a
    // reference to Text, so that string must live until the box is answered.
    VclTest::AnswerModal([&Text](TCustomForm* F) {
      auto* box = dynamic_cast<TluDynaMess*>(F);
      ASSERT_NE(box, nullptr);
      Text = box->MessageLabel->Caption();
      box->SetModalResult(mrOk);
    });
  }
  static WideString CellText(const TRVTableItemInfo& Table, Integer Row, Integer Col) {
    return Table.Cells(Row, Col)->GetPlainText();
  }
  // The first table item of the editor's document, or nullptr.
  static TRVTableItemInfo* FirstTable(TCustomRichViewEdit& Editor) {
    // Looks through the top-level items and not into table cells. The pointer still belongs to the
    // document's item and is good only as long as that item is.
    TCustomRVData& data = Editor.RVData();
    for (Integer i = 0; i < data.ItemCount(); ++i)
      if (data.GetItemKind(i) == rvkTable) return data.GetItem(i).Table.get();
    return nullptr;
  }
  // Replaces the former window and enters the new one in the data module's slot for the documents
  // section. The fixture owns it until a test closes it.
  TNotesAndJournalsForm& NewHost() {
    delete Host;
    Host = new TNotesAndJournalsForm(nullptr);
    Host->SetBounds(0, 0, 900, 560);
    dm->SectionForms[static_cast<size_t>(SectionDocuments)] = Host;
    Host->Show();
    return *Host;
  }
  // Selects a document the way a user does, so NewHost must have shown the window first. The click
  // lands 4 pixels inside the left edge of the node's text at half its height, and the posted
  // messages run before returning so that their effects can be checked at once.
  void ClickNode(Integer Id) {
    TVirtualStringTree* tree = Host->vstNJTree;
    TVirtualNode* node = nullptr;
    for (TVirtualNode* n = tree->GetFirst(); n != nullptr && node == nullptr; n = tree->GetNext(n)) {
      const TFolderNodeData* data = tree->GetNodeRecord<TFolderNodeData>(n);
      if (data != nullptr && data->id == Id) node = n;
    }
    ASSERT_NE(node, nullptr) << Id;
    const TRect r = tree->GetDisplayRect(node, 0, true);
    VclTest::Click(tree, r.Left + 4, (r.Top + r.Bottom) / 2);
    VclTest::RunPostedMessages();
  }
  // The item of Menu (one level of submenus searched) that runs Action.
  static TMenuItem* ItemOf(TMenuItem* Menu, TBasicAction* Action) {
    // Depth first: an item is compared before its own submenu is searched, at whatever depth, and
    // the first match is returned.
    for (Integer i = 0; i < Menu->Count(); ++i) {
      TMenuItem* item = Menu->Items(i);
      if (item->Action() == Action) return item;
      if (TMenuItem* inner = ItemOf(item, Action)) return inner;
    }
    return nullptr;
  }

  // Null or false here means that SetUpTestSuite did not get as far as setting it.
  static inline TTestFolder* Folder = nullptr;
  static inline TScriptedDialogs* Dialogs = nullptr;
  static inline TFullTextIndex* Index = nullptr;
  static inline bool Opened = false, Written = false;
  TNotesAndJournalsForm* Host = nullptr;
};

// Drives the dialog without a modal loop: the test sets Editor itself, loads the preview, clicks
// the button and reads ModalResult and the editor's document. The form is declared after the
// editor, so it is destroyed first and its Editor pointer stays valid for its whole life.
TEST_F(CSVTableTest, PreviewsEachLineAndBuildsTheTableWithTheSettings) {
  TNoteEditForm editor(nullptr);
  editor.Show();
  TCSVImportForm form(nullptr);
  EXPECT_EQ(form.Caption(), u"Vellumix - Import CSV as a New Table");
  form.Editor = editor.rve;
  form.LoadPreview(UTF8Decode(Fixture()));
  EXPECT_EQ(form.FileName(), UTF8Decode(Fixture()));

  // One row per line; the widest line (55 fields) gives 50 columns.
  TVirtualStringTree& grid = *form.vst;
  // Rows are records rather than physical lines: the field with a line break in row 2 does not add
  // a row.
  ASSERT_EQ(grid.RootNodeCount(), 7u);
  TVirtualTreeColumns& columns = *grid.Header()->Columns();
  ASSERT_EQ(columns.Count(), 50);
  EXPECT_EQ(columns.Items(0)->Text(), u"Column 1");
  EXPECT_EQ(columns.Items(49)->Text(), u"Column 50");
  EXPECT_EQ(columns.Items(49)->Width(), 100);
  // The tag is the zero-based column, one less than the number in the caption.
  EXPECT_EQ(columns.Items(49)->Tag(), 49);
  std::vector<TVirtualNode*> rows;
  for (TVirtualNode* n = grid.GetFirst(); n != nullptr; n = grid.GetNext(n)) rows.push_back(n);
  // The hard cases one by one: letters outside ASCII, quotes and a comma inside a field, a line
  // break inside a field, and an empty field.
  EXPECT_EQ(grid.Text(rows[1], 1), u"\u0141\u00f3d\u017a");
  EXPECT_EQ(grid.Text(rows[1], 2), u"says \"hi\", twice");
  EXPECT_EQ(grid.Text(rows[2], 1), u"Paris\nNord");
  EXPECT_EQ(grid.Text(rows[2], 2), u"");
  // The preview shows the first 255 characters of a field that has 300; the table built below must
  // hold all 300.
  EXPECT_EQ(grid.Text(rows[3], 1), WideString(255, u'L'));
  EXPECT_EQ(grid.Text(rows[4], 0), u"");
  EXPECT_EQ(grid.Text(rows[5], 49), u"c49");
  EXPECT_EQ(grid.Text(rows[6], 2), u"fields");

  // The boxes start at the table's defaults; values outside 0..1000 are
  // brought into range as they change.
  std::vector<WideString> defaults;
  // The boxes are listed in the order of the table properties checked after the import: border
  // spacing vertical and horizontal, border width, cell border width, cell padding, then cell
  // spacing vertical and horizontal.
  for (TplixEdit* box : {form.RzMultiEdit3, form.RzMultiEdit4, form.RzMultiEdit1, form.RzMultiEdit2,
                         form.RzMultiEdit5, form.RzMultiEdit6, form.RzMultiEdit7})
    defaults.push_back(box->Text());
  EXPECT_EQ(defaults, (std::vector<WideString>{u"0", u"0", u"1", u"1", u"2", u"0", u"0"}));
  form.RzMultiEdit3->SetText(u"-3");
  EXPECT_EQ(form.RzMultiEdit3->GetAsInteger(), 0);
  form.RzMultiEdit5->SetText(u"1500");
  EXPECT_EQ(form.RzMultiEdit5->GetAsInteger(), 1000);
  // Seven different values, so a box that fed the wrong property would show up in the checks
  // below.
  const struct {
    TplixEdit* Box;
    const char16_t* Value;
  } typed[] = {{form.RzMultiEdit3, u"4"}, {form.RzMultiEdit4, u"5"}, {form.RzMultiEdit1, u"3"},
               {form.RzMultiEdit2, u"2"}, {form.RzMultiEdit5, u"6"}, {form.RzMultiEdit6, u"7"},
               {form.RzMultiEdit7, u"8"}};
  for (const auto& t : typed) t.Box->SetText(t.Value);
  // The first colours are the system's; the table colour is chosen.
  EXPECT_EQ(form.cpb1->SelectedColor(), static_cast<Integer>(ColorToRGB(cl3DDkShadow)));
  EXPECT_EQ(form.cpb2->SelectedColor(), static_cast<Integer>(ColorToRGB(clBtnShadow)));
  // Registered before the click, since the colour dialog opens inside Click.
  VclTest::AnswerColorDialog([](VclTest::TColorDialogView& Dialog) {
    Dialog.ChooseColor(0xCCEEFF);
    Dialog.Accept();
  });
  form.cpb3->Click();
  EXPECT_EQ(form.cpb3->SelectedColor(), 0xCCEEFF);
  form.Show();
  form.Repaint();
  EXPECT_EQ(caption_fit::Clipped(&form), std::vector<std::string>());
  EXPECT_EQ(caption_fit::Overlaps(&form), std::vector<std::string>());
  EXPECT_TRUE(VclTest::GrabPng(&form, Shot("CSVImportForm.png")));

  // The table is in the editor's document when Click returns, so it can be looked up directly.
  form.bSaveQ->Click();
  EXPECT_EQ(form.ModalResult(), mrOk);
  TRVTableItemInfo* table = FirstTable(*editor.rve);
  ASSERT_NE(table, nullptr);
  ASSERT_EQ(table->RowCount(), 7);
  ASSERT_EQ(table->ColCount(), 50);
  EXPECT_EQ(table->BorderVSpacing, 4);
  EXPECT_EQ(table->BorderHSpacing, 5);
  EXPECT_EQ(table->BorderWidth, 3);
  EXPECT_EQ(table->CellBorderWidth, 2);
  EXPECT_EQ(table->CellPadding, 6);
  EXPECT_EQ(table->CellVSpacing, 7);
  EXPECT_EQ(table->CellHSpacing, 8);
  // In TRichView a negative best width is a percentage, so -100 stands for the full width, while
  // the 100 of a cell further down is in pixels.
  EXPECT_EQ(table->BestWidth, -100);
  EXPECT_EQ(table->Color, 0xCCEEFF);
  EXPECT_EQ(table->BorderColor, static_cast<Integer>(ColorToRGB(cl3DDkShadow)));
  // Light and dark side share one colour, which draws the border flat instead of raised.
  EXPECT_EQ(table->BorderLightColor, table->BorderColor);
  EXPECT_EQ(table->CellBorderColor, static_cast<Integer>(ColorToRGB(clBtnShadow)));
  EXPECT_EQ(table->CellBorderLightColor, table->CellBorderColor);
  // Fields fill cells whole; cells without a field stay empty and plain.
  EXPECT_EQ(CellText(*table, 0, 3), u"Extra");
  EXPECT_EQ(CellText(*table, 1, 2), u"says \"hi\", twice");
  EXPECT_EQ(CellText(*table, 3, 1), WideString(300, u'L'));
  // A line break of a quoted field starts a paragraph.
  EXPECT_EQ(CellText(*table, 2, 1), u"Paris\r\nNord");
  EXPECT_EQ(CellText(*table, 5, 49), u"c49");
  EXPECT_EQ(CellText(*table, 6, 0), u"Last");
  // A filled cell carries the table colour as its own and a best width; the empty cell at 2,2
  // keeps rvclNone.
  EXPECT_EQ(table->Cells(1, 0)->Color, 0xCCEEFF);
  EXPECT_EQ(table->Cells(1, 0)->BestWidth, 100);
  EXPECT_EQ(CellText(*table, 2, 2), u"");
  EXPECT_EQ(table->Cells(2, 2)->Color, rvclNone);
  EXPECT_EQ(CellText(*table, 4, 0), u"");
  // Imported text uses text style 0 and paragraph style 0, whatever the editor's current style.
  const TCustomRVItemInfo& filled = table->Cells(0, 0)->GetItem(0);
  EXPECT_EQ(table->Cells(0, 0)->GetItemStyle(0), 0);
  EXPECT_EQ(filled.ParaNo, 0);
}

TEST_F(CSVTableTest, WarnsWithoutColumnsAndKeepsItsBounds) {
  TNoteEditForm editor(nullptr);
  const std::string empty = *Folder / "empty.csv";
  // The stream is a temporary, closed at the end of the statement, so the file is complete before
  // the preview reads it. Its two lines have no fields, which gives two rows and no columns.
  std::ofstream(empty) << "\n\n";
  {
    TCSVImportForm form(nullptr);
    form.Editor = editor.rve;
    // A file that is not there changes nothing.
    form.LoadPreview(u"/no/such/file.csv");
    EXPECT_EQ(form.FileName(), u"");
    form.LoadPreview(UTF8Decode(empty));
    EXPECT_EQ(form.vst->RootNodeCount(), 2u);
    EXPECT_EQ(form.vst->Header()->Columns()->Count(), 0);
    WideString text;
    AnswerBox(text);
    form.bSaveQ->Click();
    EXPECT_EQ(text, u"Please define which columns data goes to which field by clicking on the column headers.");
    // mrNone means that the dialog stays open after the warning.
    EXPECT_EQ(form.ModalResult(), mrNone);
    EXPECT_EQ(FirstTable(*editor.rve), nullptr);
    form.SetBounds(40, 50, 610, 430);
    TCloseAction action = caHide;
    // The form was never shown, so the close handler that stores the bounds is called by hand.
    form.FormClose(&form, action);
  }
  // The settings are read once the form is gone. As with TRegistry, passing false to OpenKey does
  // not create the key, so the assertion fails if the form stored nothing.
  TplixRegistry settings(dm->Folders().SettingsFileName());
  ASSERT_TRUE(settings.OpenKey("CSVTableImport", false));
  EXPECT_EQ(settings.ReadInteger("MainWindow.Left"), 40);
  EXPECT_EQ(settings.ReadInteger("MainWindow.Width"), 610);
  settings.CloseKey();
  settings.Close();
  // Neither shown nor loaded: the constructor alone brings the stored bounds back.
  TCSVImportForm again(nullptr);
  EXPECT_EQ(again.Left(), 40);
  EXPECT_EQ(again.Top(), 50);
  EXPECT_EQ(again.Width(), 610);
  EXPECT_EQ(again.Height(), 430);
}

// Long files tell their progress in the caption every 250 lines; a file gone
// since the preview inserts nothing.
TEST_F(CSVTableTest, CountsLinesInTheCaptionAndSkipsAFileGoneMeanwhile) {
  TNoteEditForm editor(nullptr);
  editor.Show();
  const std::string lines = *Folder / "lines.csv";
  {
    std::ofstream out(lines);
    // 251 lines are one more than the step of 250, so the caption is set once and stays at 250
    // while the table still gets its last row, index 250 with "row 251".
    for (int i = 1; i <= 251; ++i) out << i << ",\"row " << i << "\"\r\n";
  }
  {
    TCSVImportForm form(nullptr);
    form.Editor = editor.rve;
    form.LoadPreview(UTF8Decode(lines));
    form.bSaveQ->Click();
    EXPECT_EQ(form.Caption(), u"Importing...250");
    TRVTableItemInfo* table = FirstTable(*editor.rve);
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->RowCount(), 251);
    ASSERT_EQ(table->ColCount(), 2);
    EXPECT_EQ(CellText(*table, 250, 1), u"row 251");
  }
  // A fresh editor, because the first one already holds a table and FirstTable would find that.
  TNoteEditForm other(nullptr);
  other.Show();
  TCSVImportForm form(nullptr);
  form.Editor = other.rve;
  form.LoadPreview(UTF8Decode(lines));
  // Removed between preview and click: the import reads the file anew and does not fall back on
  // the previewed rows.
  fs::remove(lines);
  form.bSaveQ->Click();
  EXPECT_EQ(form.ModalResult(), mrNone);
  EXPECT_EQ(FirstTable(*other.rve), nullptr);
}

// The documents editor's menu "Table" > "Import CSV as Table...": the file
// asked for in the last import folder, the dialog, the table in the
// document, and the document saved, the database reopened, the table there.
TEST_F(CSVTableTest, ADocumentKeepsTheImportedTableAcrossAReopen) {
  const Integer top = dm->GetTopFolderId(200);
  ASSERT_GT(top, 0);
  // Two documents are needed, since moving from the first to the second is what saves the first.
  const Integer id = dm->AddFolderRecord(top, 202, u"Price list", 0, Now(), 1, WideString(), false);
  const Integer other = dm->AddFolderRecord(top, 202, u"Other", 0, Now(), 1, WideString(), false);
  TNotesAndJournalsForm& host = NewHost();
  ClickNode(id);
  ASSERT_EQ(host.CurrentItemId(), id);
  TNoteEditForm& pane = *host.NoteEdit;
  pane.rve->SetFocus();
  VclTest::TypeText(pane.rve, u"Prices");
  // Found by its action and not by its caption, so the caption can be checked separately.
  TMenuItem* item = ItemOf(pane.pmFullEditorMenu->Items(), pane.Commands->actImportCSV);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->Caption(), u"Import CSV as Table...");
  // Path() already ends in a slash, so this string ends in two. The check of InitialFolder expects
  // the same two, which shows that the setting reaches the dialog unchanged.
  dm->Settings.LastImportTextPath = UTF8Decode(Folder->Path() + "/");
  Dialogs->OpenFileAnswer = UTF8Decode(Fixture());
  bool shown = false;
  // The menu click does not return until the dialog is closed, so the answer is prepared first.
  // The checks inside count only if the handler ran, which is what shown records.
  VclTest::AnswerModal([&](TCustomForm* F) {
    auto* form = dynamic_cast<TCSVImportForm*>(F);
    ASSERT_NE(form, nullptr);
    shown = true;
    EXPECT_EQ(form->Owner(), &pane);
    EXPECT_EQ(form->vst->RootNodeCount(), 7u);
    // Differs from the default of 1, so the border width read after the reopen proves that the
    // dialog's value was stored with the document.
    form->RzMultiEdit1->SetText(u"2");
    form->Repaint();
    EXPECT_EQ(caption_fit::Clipped(form), std::vector<std::string>());
    EXPECT_EQ(caption_fit::Overlaps(form), std::vector<std::string>());
    EXPECT_TRUE(VclTest::GrabPng(form, Shot("CSVImportForm_editor.png")));
    form->bSaveQ->Click();
  });
  // The commands' states follow the focus, as the menu's opening updates them.
  pane.Commands->UpdateCommands();
  EXPECT_TRUE(pane.Commands->actImportCSV->Enabled());
  EXPECT_TRUE(item->Enabled());
  EXPECT_EQ(Screen->ActiveControl(), pane.rve);
  item->Click();
  EXPECT_EQ(Dialogs->OpenDialogs.size(), 1u);
  ASSERT_TRUE(shown);
  EXPECT_EQ(VclTest::UnansweredModals(), 0);
  // Fatal this time, because back() on an empty list would be undefined.
  ASSERT_EQ(Dialogs->OpenDialogs.size(), 1u);
  EXPECT_EQ(Dialogs->OpenDialogs.back().Title, u"Import CSV file as a Table");
  EXPECT_EQ(Dialogs->OpenDialogs.back().InitialFolder, UTF8Decode(Folder->Path() + "/"));
  EXPECT_TRUE(pane.IsModified());
  ASSERT_NE(FirstTable(*pane.rve), nullptr);
  // Choosing the other document saves this one.
  ClickNode(other);
  // Closing frees the window.
  host.Close();
  // The window is freed while these messages run, so Host is cleared by hand to keep NewHost and
  // TearDown from deleting it again. The references host and pane and the pointer item must not be
  // used after this.
  VclTest::RunPostedMessages();
  Host = nullptr;
  // A copy, so the reopen does not depend on what closing does to the setting.
  const WideString file = dm->Settings.CurrentDatabaseFileName;
  dm->CloseDatabase();
  ASSERT_TRUE(dm->OpenDatabaseByName(file));

  // The record id outlives the reopen, but windows and table pointers do not: all are fetched
  // again, so what is checked comes from the database file.
  TNotesAndJournalsForm& again = NewHost();
  ClickNode(id);
  TRVTableItemInfo* table = FirstTable(*again.NoteEdit->rve);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->RowCount(), 7);
  EXPECT_EQ(table->ColCount(), 50);
  EXPECT_EQ(table->BorderWidth, 2);
  EXPECT_EQ(table->CellBorderColor, static_cast<Integer>(ColorToRGB(clBtnShadow)));
  EXPECT_EQ(CellText(*table, 1, 1), u"\u0141\u00f3d\u017a");
  EXPECT_EQ(CellText(*table, 2, 1), u"Paris\r\nNord");
  EXPECT_EQ(CellText(*table, 3, 1), WideString(300, u'L'));
  EXPECT_EQ(CellText(*table, 2, 2), u"");
  EXPECT_NE(again.NoteEdit->rve->RVData().GetPlainText().find(u"Prices"), WideString::npos);
}

}  // namespace
