// The notes pane: its layout in the settings file, the pane docked in the
// documents section's window (pictured light and dark), the body storage on
// a database of the schema, the window driven through its controls across a
// reopen of the database, and the running program's documents tab.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "DataModuleTestSupport.h"
#include "tests/support/ProgramRun.h"
#include "NotesTestSupport.h"
#include "controls/PlixSplitter.h"
#include "controls/PlixWrappers.h"
#include "controls/plixRegistry.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/DataModuleHooks.h"
#include "datamodule/FullTextIndex.h"
#include "datamodule/NavigationTree.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/RichViewBodies.h"
#include "platform/richview/RVRuler.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Variant.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/toolbar/TBXToolbars.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Messages.h"
#include "sections/notes/NoteBodyStore.h"
#include "sections/notes/uNotesAndJournalsForm.h"
#include "sections/notes/RichEditCommands.h"
#include "sections/notes/RichInsertTools.h"
#include "sections/notes/RichPalettes.h"
#include "sections/notes/uNoteEditForm.h"

namespace fs = std::filesystem;
using namespace notes_test;

namespace {

// ---- the layout ----

class LayoutTest : public NotesTest {
protected:
  AnsiString SettingsFile() { return dm->Folders().SettingsFileName(); }
  // The temporary stream replaces the whole file and closes at the end of the statement, so the
  // text is on disk before a test calls LoadLayout.
  void Write(const std::string& Text) { std::ofstream(std::string(SettingsFile())) << Text; }
  // Returns the raw file text, so two calls can be compared to see whether a save touched
  // anything. A file that cannot be opened gives an empty string.
  std::string Read() {
    const std::string file = SettingsFile();
    std::ifstream in(file);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
};

TEST_F(LayoutTest, TheLayoutIsRestoredFromItsSection) {
  // The section name is the pane's prefix joined to the layout name: "contacts" and "List" give
  // contactsList. The plain [List] section holds the opposite ruler value, so reading the wrong
  // section would show up. The template count says 3, but entry 1 is left out on purpose.
  Write("[contactsList]\nDocRuler.visible=1\nPanelRichTools.width=240\nPanelRichTools.visible=1\n"
        "MRUTemplates.Count=3\nMRUTemplates0=/t/first.jtl\nMRUTemplates2=/t/third.jtl\n"
        "[contactsList\\Toolbar_tbrveTable]\nVisible=1\n[contactsList\\Toolbar_tbrveFontFormat]\nVisible=0\n"
        "[List]\nDocRuler.visible=0\n");
  TNoteEditForm pane(nullptr);
  pane.LayoutPrefix = u"contacts";
  // An entry is put in beforehand to show that loading replaces the list and does not add to it.
  pane.MRUTemplates->Add(u"/t/old.jtl");
  pane.LoadLayout(u"List");
  EXPECT_TRUE(pane.RVRuler1->Visible());
  EXPECT_EQ(pane.PanelRichTools->Width(), 240);
  EXPECT_TRUE(pane.PanelRichTools->Visible());
  // The section has no key for the splitter; its visibility is taken from the panel's.
  EXPECT_TRUE(pane.ExSplitter3->Visible());
  // Entry 1 is missing: two entries, in stored order, the old one gone.
  EXPECT_EQ(pane.MRUTemplates->Items(), (std::vector<WideString>{u"/t/first.jtl", u"/t/third.jtl"}));
  EXPECT_TRUE(pane.tbrveTable->Visible());
  EXPECT_FALSE(pane.tbrveFontFormat->Visible());

  // Without a prefix the name alone is the section.
  TNoteEditForm plain(nullptr);
  // The ruler is switched on first, so the hidden ruler checked below must come from the stored 0
  // in [List] and not from the initial state.
  plain.RVRuler1->SetVisible(true);
  plain.LoadLayout(u"List");
  EXPECT_FALSE(plain.RVRuler1->Visible());
  // An empty name reads nothing.
  TNoteEditForm none(nullptr);
  none.LoadLayout(WideString());
  EXPECT_FALSE(none.PanelRichTools->Visible());
  EXPECT_EQ(none.MRUTemplates->Count(), 0);
}

TEST_F(LayoutTest, ACollapsedSplitterKeepsTheStoredWidth) {
  Write("[NotesForm]\nPanelRichTools.width=300\nPanelRichTools.visible=0\n");
  TNoteEditForm pane(nullptr);
  // Splitter and panel are shown before the collapse, so that loading visible=0 has something to
  // hide in both.
  pane.ExSplitter3->SetVisible(true);
  pane.PanelRichTools->SetVisible(true);
  pane.ExSplitter3->SetCollapsed(true);
  // Taken after the collapse: loading must leave this width alone and put the stored 300 into the
  // splitter's RestoreSize, ready for when it is opened again.
  const Integer shown = pane.PanelRichTools->Width();
  pane.LoadLayout(u"NotesForm");
  EXPECT_EQ(pane.ExSplitter3->RestoreSize(), 300);
  EXPECT_EQ(pane.PanelRichTools->Width(), shown);
  EXPECT_FALSE(pane.PanelRichTools->Visible());
  EXPECT_FALSE(pane.ExSplitter3->Visible()) << "the splitter follows the panel";
  // The file already holds 300, so this guards against a save that overwrites it with the width of
  // the collapsed panel.
  pane.SaveLayout(u"NotesForm");
  TplixRegistry settings(SettingsFile());
  ASSERT_TRUE(settings.OpenKey("NotesForm", false));
  EXPECT_EQ(settings.ReadInteger("PanelRichTools.width"), 300);
}

TEST_F(LayoutTest, SavingWritesTheSectionAndTheToolbarSections) {
  TNoteEditForm pane(nullptr);
  pane.LayoutPrefix = u"Bookmarks";
  pane.RVRuler1->SetVisible(true);
  pane.PanelRichTools->SetWidth(210);
  pane.tbrveInsertTools->SetVisible(true);
  // The list keeps the newest entry first: b is added, then a, so a is stored as MRUTemplates0 and
  // b as MRUTemplates1.
  pane.MRUTemplates->Add(u"/t/b.jtl");
  pane.MRUTemplates->Add(u"/t/a.jtl");
  pane.SaveLayout(u"Notes");
  {
    // The inner block ends this reader before the second pane loads from the same file.
    TplixRegistry settings(SettingsFile());
    ASSERT_TRUE(settings.OpenKey("BookmarksNotes", false));
    EXPECT_TRUE(settings.ReadBool("DocRuler.visible"));
    EXPECT_EQ(settings.ReadInteger("PanelRichTools.width"), 210);
    EXPECT_FALSE(settings.ReadBool("PanelRichTools.visible"));
    EXPECT_EQ(settings.ReadInteger("MRUTemplates.Count"), 2);
    EXPECT_EQ(settings.ReadString("MRUTemplates0"), "/t/a.jtl");
    EXPECT_EQ(settings.ReadString("MRUTemplates1"), "/t/b.jtl");
    // The open key is closed first because the toolbar names below are paths from the root of the
    // file, such as BookmarksNotes\Toolbar_tbrveTable.
    settings.CloseKey();
    for (const char* bar : {"tbrveFontFormat", "tbrveParagraph", "tbrveTable", "tbrveInsertTools", "twNoteTextColors"})
      EXPECT_TRUE(settings.KeyExists(AnsiString("BookmarksNotes\\Toolbar_") + bar)) << bar;
  }
  // A second pane with the same prefix must find what the first one saved, which checks that
  // saving and loading agree on the key names.
  TNoteEditForm again(nullptr);
  again.LayoutPrefix = u"Bookmarks";
  again.LoadLayout(u"Notes");
  EXPECT_TRUE(again.RVRuler1->Visible());
  EXPECT_TRUE(again.tbrveInsertTools->Visible());
  EXPECT_EQ(again.MRUTemplates->Items(), pane.MRUTemplates->Items());
  // An empty name writes nothing.
  const std::string before = Read();
  pane.SaveLayout(WideString());
  EXPECT_EQ(Read(), before);
}

// ---- on a database ----

class NotesDatabaseTest : public ::testing::Test {
protected:
  void SetUp() override {
    VclTest::Begin();
    MakeProgramDataModuleHere();
    // The test database is a copy of the defaults file, so it has the program's schema and writes
    // do not reach the file it was copied from.
    fs::copy_file(Folder / "System/Defaults.ds4", Folder / "notes.vxm");
    dm->Dialogs = &Dialogs;
    dm->Settings.CurrentDatabaseFileName = UTF8Decode(Folder / "notes.vxm");
    // A fatal failure here makes the framework skip the test body, but TearDown still runs, which
    // is why it copes with a half-built fixture.
    ASSERT_TRUE(dm->OpenDatabaseByName(dm->Settings.CurrentDatabaseFileName));
  }
  void TearDown() override {
    // The window goes first, while the data module and its tables still exist. Host may be null,
    // since tests that close the window themselves clear it.
    delete Host;
    Host = nullptr;
    if (dm != nullptr) {
      dm->Dialogs = nullptr;
      dm->CloseDatabase();
      // The hooks are emptied before the index is destroyed, so none is left pointing at it, and
      // the index goes before the data module it was built on. This also drops a hook that a test
      // put in to capture its own local variables.
      dm->Hooks = TDataModuleHooks();
      Index.reset();
      delete dm;
      dm = nullptr;
    }
    // The environment variable and the theme colour belong to the whole process; left as they are,
    // they would carry over into the tests that follow.
    unsetenv("XDG_CONFIG_HOME");
    SetThemeColor(clBtnFace);
    VclTest::RunPostedMessages();
    VclTest::End();
  }
  // Lays out a program folder inside the test folder and starts a data module on it.
  // VX_DEFAULTS_TEMPLATE must name the defaults file to copy.
  void MakeProgramDataModuleHere() {
    const char* templateFile = std::getenv("VX_DEFAULTS_TEMPLATE");
    ASSERT_NE(templateFile, nullptr);
    fs::create_directories(Folder / "System");
    fs::copy_file(templateFile, Folder / "System/Defaults.ds4");
    // Set before the data module is created, so that a configuration path taken from this variable
    // falls inside the test folder.
    setenv("XDG_CONFIG_HOME", (Folder / "config").c_str(), 1);
    dm = new Tdm(nullptr);
    dm->SetFolders(TAppFolders::InFolder(Folder.Path()));
    // The full-text index as the program keeps it beside the data module.
    Index = std::make_unique<TFullTextIndex>(*dm);
    // Installed before DataModuleCreate runs, so the hooks are in place from the module's start.
    Index->Install();
    dm->DataModuleCreate();
  }
  Integer NewDocument(const WideString& Name) {
    const Integer top = dm->GetTopFolderId(200);
    // EXPECT is used because the framework's ASSERT macros cannot be used in a function that
    // returns a value. Callers that depend on the new id check it themselves.
    EXPECT_GT(top, 0);
    return dm->AddFolderRecord(top, 202, Name, 0, Now(), 1, WideString(), false);
  }
  // Replaces any earlier window and enters the new one in the data module's section table. Host is
  // deleted here and in TearDown, so a test that closes the window must set Host to null
  // afterwards.
  TNotesAndJournalsForm& NewHost() {
    delete Host;
    Host = new TNotesAndJournalsForm(nullptr);
    Host->SetBounds(0, 0, 900, 560);
    dm->SectionForms[static_cast<size_t>(SectionDocuments)] = Host;
    Host->Show();
    return *Host;
  }
  // Walks the tree from the first node and compares record ids. Nodes without a record are passed
  // over, and an id that is not in the tree gives null. Host must be set.
  TVirtualNode* NodeOf(Integer Id) {
    TVirtualStringTree* tree = Host->vstNJTree;
    for (TVirtualNode* n = tree->GetFirst(); n != nullptr; n = tree->GetNext(n)) {
      const TFolderNodeData* data = tree->GetNodeRecord<TFolderNodeData>(n);
      if (data != nullptr && data->id == Id) return n;
    }
    return nullptr;
  }
  // A click on the node's text in the tree.
  void ClickNode(Integer Id) {
    TVirtualNode* node = NodeOf(Id);
    ASSERT_NE(node, nullptr) << Id;
    const TRect r = Host->vstNJTree->GetDisplayRect(node, 0, true);
    VclTest::Click(Host->vstNJTree, r.Left + 4, (r.Top + r.Bottom) / 2);
    // Work that the click puts in the message queue is done before the caller looks at the current
    // item.
    VclTest::RunPostedMessages();
  }
  // Declared first and therefore destroyed last, after the members that may still use files in it.
  TTestFolder Folder{"notesdb"};
  TScriptedDialogs Dialogs;
  TNotesAndJournalsForm* Host = nullptr;
  std::unique_ptr<TFullTextIndex> Index;
};

TEST_F(NotesDatabaseTest, SavingABodyWritesItsRowTheStampAndTheIndex) {
  const Integer id = NewDocument(u"Plans");
  ASSERT_GT(id, 0);
  std::vector<std::pair<std::string, Integer>> indexed;
  // The installed hook is kept and called from the replacement, so the calls are recorded while
  // the real indexing still takes place.
  auto indexHook = dm->Hooks.IndexRecordText;
  dm->Hooks.IndexRecordText = [&](const AnsiString& Table, Integer Record, bool Existing) {
    indexed.emplace_back(Table, Record);
    if (indexHook) indexHook(Table, Record, Existing);
  };
  dm->Settings.IndexBuildMode = 1;
  TNoteEditForm pane(nullptr);
  pane.LoadContentFromText(u"Buy a lamp\r\nPaint the door");
  // Set by hand so that the cleared flag checked after the save is the work of SaveDocumentBody.
  pane.SetIsModified(true);
  const TDateTime before = Now();
  ASSERT_TRUE(SaveDocumentBody(pane, false, id));
  EXPECT_FALSE(pane.IsModified());
  TPlixDBTable& notes = dm->Table("NoteProperties");
  ASSERT_TRUE(notes.Locate("NoteId", Variant(id), {}));
  std::unique_ptr<TStream> body = notes.CreateBlobStream("DocumentBody", TPlixDBTable::bsRead);
  const AnsiString bytes = StreamBytes(*body);
  // Copy counts from 1, so this takes the first five characters and shows that the body is stored
  // as XML.
  EXPECT_EQ(Copy(bytes, 1, 5), "<?xml");
  EXPECT_EQ(notes.GetInteger("DocumentSize"), static_cast<Integer>(bytes.size()));
  // A TDateTime counts days, so 1.0 / 86400 is one second: a stamp up to a second earlier than the
  // noted time still passes.
  EXPECT_GE(notes.GetDateTime("ModifiedDate"), before - 1.0 / 86400);
  EXPECT_GE(Index->TableChanged("NoteProperties"), before - 1.0 / 86400);
  EXPECT_EQ(indexed, (std::vector<std::pair<std::string, Integer>>{{"NoteProperties", id}}));
  // Read back as the documents section reads it.
  TNoteEditForm other(nullptr);
  // Reads from the row the table stands on, which is still the one located above.
  ReadDocumentBody(other, notes);
  EXPECT_EQ(Paragraphs(*other.rve), "Buy a lamp|Paint the door");

  // Without indexing on save nothing is indexed; a journal entry keeps its
  // own index time.
  dm->Settings.IndexBuildMode = 0;
  const Integer diaryTop = dm->GetTopFolderId(100);
  ASSERT_GT(diaryTop, 0);
  const Integer entry = dm->AddFolderRecord(diaryTop, 102, u"Today", 0, Now(), 1, WideString(), false);
  TPlixDBTable& diary = dm->Table("DiaryProperties");
  ASSERT_TRUE(diary.Locate("DiaryId", Variant(entry), {}));
  diary.Edit();
  // A time other than zero is stored first, so the 0.0 found after the save shows that saving with
  // indexing off clears the entry's stamp.
  diary.SetDateTime("LastIndexTime", Now());
  diary.Post();
  // The pane's modified flag was cleared by the first save and is not set again, so this also
  // shows that SaveDocumentBody writes an unmodified pane when asked.
  ASSERT_TRUE(SaveDocumentBody(pane, true, entry));
  ASSERT_TRUE(diary.Locate("DiaryId", Variant(entry), {}));
  EXPECT_EQ(diary.GetDateTime("LastIndexTime"), 0.0);
  EXPECT_GE(Index->TableChanged("DiaryProperties"), before - 1.0 / 86400);
  EXPECT_EQ(indexed.size(), 1u);

  // A body that could not be read is not written: the row keeps its bytes.
  TNoteEditForm unread(nullptr);
  // The text begins like a stored body but its tags are never closed, so the pane marks it as
  // unread. Saving must then refuse, or the pane's contents would replace the good bytes in the
  // row.
  unread.LoadContentFromText(u"<?xml version=\"1.0\"?><rvxml><items>");
  ASSERT_TRUE(unread.BodyUnread());
  EXPECT_FALSE(SaveDocumentBody(unread, false, id));
  ASSERT_TRUE(notes.Locate("NoteId", Variant(id), {}));
  std::unique_ptr<TStream> kept = notes.CreateBlobStream("DocumentBody", TPlixDBTable::bsRead);
  EXPECT_EQ(StreamBytes(*kept), bytes);
  EXPECT_FALSE(SaveDocumentBody(pane, false, 987654)) << "no such document";
}

TEST_F(NotesDatabaseTest, ATaskNoteFieldIsWrittenAndReadBack) {
  TPlixDBTable& tasks = dm->Table("TaskEvents");
  ASSERT_TRUE(tasks.GetActive());
  tasks.Append();
  tasks.SetWideString("Subject", u"Call the plumber");
  tasks.Post();
  const Integer id = static_cast<Integer>(tasks.GetLastAutoInc("id"));
  // SaveNoteField gets a table and no id, so the table has to stand on the new row before the
  // call.
  ASSERT_TRUE(tasks.Locate("id", Variant(id), {}));
  TNoteEditForm pane(nullptr);
  // The Polish letter and the en dash lie outside Latin-1, so a narrowing conversion on the way to
  // the field or back would change the text.
  pane.rve->AddNLW(u"Ask for \u0141ukasz \u2013 before noon", 0, 0);
  // Items added by code have to be formatted before the editor can lay them out.
  pane.rve->Format();
  // Without indexing on save, which would stamp the row again.
  dm->Settings.IndexBuildMode = 0;
  ASSERT_TRUE(SaveNoteField(pane, tasks, "Notes", ""));
  ASSERT_TRUE(tasks.Locate("id", Variant(id), {}));
  EXPECT_EQ(tasks.GetDateTime("LastIndexTime"), 0.0);
  TNoteEditForm other(nullptr);
  other.LoadContentFromField(&tasks, "Notes");
  EXPECT_EQ(other.rve->RVData().GetItemTextW(0), u"Ask for \u0141ukasz \u2013 before noon");
  EXPECT_FALSE(other.IsModified());
  // A closed table: an empty editor, no error.
  tasks.SetActive(false);
  // The editor still holds the text loaded above, so the zero count shows that it was emptied and
  // not just left alone.
  other.LoadContentFromField(&tasks, "Notes");
  EXPECT_EQ(other.rve->ItemCount(), 0);
  tasks.SetActive(true);
}

TEST_F(NotesDatabaseTest, ThePaneDockedInTheDocumentsWindowIsPictured) {
  const Integer id = NewDocument(u"Garden");
  TNotesAndJournalsForm& host = NewHost();
  // The host's adjustments.
  EXPECT_EQ(host.NoteEdit->Parent(), host.PanelRVE);
  EXPECT_EQ(host.NoteEdit->BorderStyle(), bsNone);
  EXPECT_EQ(host.NoteEdit->EditorMode, 0);
  EXPECT_FALSE(host.NoteEdit->PanelRichTools->Visible());
  EXPECT_FALSE(host.NoteEdit->tbrveTable->Visible());
  ClickNode(id);
  ASSERT_EQ(host.CurrentItemId(), id);
  VclTest::TypeText(host.NoteEdit->rve, u"Roses by the fence. Tulips in spring.");
  for (bool dark : {false, true}) {
    // The theme commands push the palette to every open window.
    dark ? dm->actThemeSetToHarlaxonExecute(nullptr) : dm->actThemeSetToHarlaxonLightExecute(nullptr);
    host.ApplyTheme();
    dm->ApplyThemeToForm(host.NoteEdit);
    ApplyThemeToRichView(host.NoteEdit->rve);
    const std::string file = ShotFile(dark ? "NotesPane_dark.png" : "NotesPane_light.png");
    ASSERT_TRUE(VclTest::GrabPng(&host, file));
    // This tells a real picture from an empty or tiny file; the pixels are not compared with
    // anything.
    EXPECT_GT(fs::file_size(file), 1000u);
  }
}

// Through the window's own controls, across a close and a reopen of the
// database: a body typed into the chosen document is found again.
TEST_F(NotesDatabaseTest, ABodyTypedIntoThePaneSurvivesAReopen) {
  const Integer first = NewDocument(u"Recipes");
  const Integer second = NewDocument(u"Letters");
  TNotesAndJournalsForm& host = NewHost();
  ClickNode(first);
  ASSERT_EQ(host.CurrentItemId(), first);
  ASSERT_FALSE(host.NoteEdit->rve->ReadOnly());
  host.NoteEdit->rve->SetFocus();
  VclTest::TypeText(host.NoteEdit->rve, u"Bake at 180 degrees");
  // Return starts a new paragraph, which Paragraphs shows as the bar between the two lines after
  // the reopen.
  VclTest::Key(host.NoteEdit->rve, VK_RETURN);
  VclTest::TypeText(host.NoteEdit->rve, u"Rest ten minutes");
  EXPECT_TRUE(host.NoteEdit->IsModified());
  // Choosing the other document saves the first.
  ClickNode(second);
  ASSERT_EQ(host.CurrentItemId(), second);
  EXPECT_EQ(Paragraphs(*host.NoteEdit->rve), "");
  VclTest::TypeText(host.NoteEdit->rve, u"Dear Sam,");
  // Closing the window saves the open one and the pane's layout.
  host.Close();
  VclTest::RunPostedMessages();
  // Cleared without a delete, so NewHost and TearDown, which delete whatever Host points to, leave
  // the closed window alone.
  Host = nullptr;
  {
    TplixRegistry settings(dm->Folders().SettingsFileName());
    EXPECT_TRUE(settings.KeyExists("NotesForm"));
  }

  // The name is copied before closing, so the reopen does not depend on what closing does to the
  // setting.
  const WideString file = dm->Settings.CurrentDatabaseFileName;
  dm->CloseDatabase();
  ASSERT_FALSE(dm->DatabaseOpen());
  ASSERT_TRUE(dm->OpenDatabaseByName(file));
  TNotesAndJournalsForm& again = NewHost();
  ClickNode(first);
  EXPECT_EQ(Paragraphs(*again.NoteEdit->rve), "Bake at 180 degrees|Rest ten minutes");
  // Loading a body must not count as an edit, or merely looking at a document would mark it for
  // saving.
  EXPECT_FALSE(again.NoteEdit->IsModified());
  ClickNode(second);
  EXPECT_EQ(Paragraphs(*again.NoteEdit->rve), "Dear Sam,");
  // The folder above documents shows nothing to edit.
  ClickNode(dm->GetTopFolderId(200));
  // A folder is not an item: the current id becomes -1 and the editor read-only, so typing has no
  // document to go to.
  EXPECT_EQ(again.CurrentItemId(), -1);
  EXPECT_TRUE(again.NoteEdit->rve->ReadOnly());
}

// The insert tools through the pane's own toolbars and keys on a real
// database: a date stamp, a line, a smiley from the palette and a field
// marker go into a document, which is saved, closed, reopened and read.
TEST_F(NotesDatabaseTest, InsertedStampsLinesSmileysAndMarkersSurviveAReopen) {
  // The pictures must be in place before the window is made, as its palette is filled from them.
  // Three faces of 20 by 20 pixels are written, Image_001.png to Image_003.png.
  const fs::path smilies = Folder / "System/Smilies";
  fs::create_directories(smilies);
  for (int i = 1; i <= 3; ++i) {
    TBitmap face;
    face.SetSize(20, 20);
    // Multiplying before dividing gives three distinct colours: 0x00C0FF is 49407, so the values
    // are 16469, 32938 and 49407.
    face.Canvas()->Brush()->SetColor(static_cast<TColor>(0x00C0FF * i / 3));
    face.Canvas()->FillRect(TRect{0, 0, 20, 20});
    TPngImage png;
    png.Assign(&face);
    png.SaveToFile((smilies / ("Image_00" + std::to_string(i) + ".png")).string());
  }
  ASSERT_FALSE(dm->DateStampFormats.empty());
  const Integer id = NewDocument(u"Diary");
  const Integer other = NewDocument(u"Other");
  TNotesAndJournalsForm& host = NewHost();
  TNoteEditForm& pane = *host.NoteEdit;
  ASSERT_NE(pane.Commands, nullptr);
  // This and pane refer into the window and must not be used after host.Close() below.
  TRichEditCommands& commands = *pane.Commands;
  ClickNode(id);
  ASSERT_EQ(host.CurrentItemId(), id);
  pane.rve->SetFocus();
  VclTest::TypeText(pane.rve, u"Today ");
  // Ctrl+F8: the date in the first format.
  TRichInsertTools::DateFormatIndex = 0;
  // The function keys are numbered in sequence, so VK_F1 + 7 is F8.
  VclTest::Key(pane.rve, VK_F1 + 7, {ssCtrl});
  const std::string date = UTF8Encode(UTF8Decode(FormatDateTime(UTF8Encode(dm->DateStampFormats[0]), Now())));
  ASSERT_NE(Paragraphs(*pane.rve).find("Today " + date), std::string::npos) << Paragraphs(*pane.rve);
  // A thick line from the line drop-down of the insert toolbar.
  TTBCustomItem* thick = nullptr;
  for (Integer i = 0; i < commands.tbiHorizontalLine->Count(); ++i)
    if (commands.tbiHorizontalLine->Items(i)->Caption() == u"Thick (5 pixels)") thick = commands.tbiHorizontalLine->Items(i);
  ASSERT_NE(thick, nullptr);
  thick->Click();
  // The second smiley, clicked in the palette the toolbar opens.
  VclTest::AnswerModal([](TCustomForm* Popup) {
    TRichCellPalette* palette = nullptr;
    for (Integer i = 0; i < Popup->ControlCount(); ++i)
      if (auto* p = dynamic_cast<TRichCellPalette*>(Popup->Controls(i))) palette = p;
    ASSERT_NE(palette, nullptr);
    const TRect cell = palette->CellRect(0, 1);
    VclTest::Click(palette, cell.Left + 10, cell.Top + 10);
  });
  // The entry that opens the palette is recognised by its empty caption.
  for (Integer i = 0; i < commands.tbiInsertSmiley->Count(); ++i)
    if (commands.tbiInsertSmiley->Items(i)->Caption().empty()) commands.tbiInsertSmiley->Items(i)->Click();
  EXPECT_EQ(VclTest::UnansweredModals(), 0);
  // A field marker: the drop-down lists the 36 fields with the database
  // open.
  commands.tbiFieldMarkers->DoPopup();
  ASSERT_EQ(commands.tbiFieldMarkers->Count(), 36);
  EXPECT_EQ(commands.tbiFieldMarkers->Items(1)->Caption(), u"FullName");
  // The entry with the caption FullName inserts the text {FullName}, which is looked for after the
  // reopen.
  commands.tbiFieldMarkers->Items(1)->Click();
  EXPECT_TRUE(pane.IsModified());
  // Choosing the other document saves this one; the database closes.
  ClickNode(other);
  host.Close();
  VclTest::RunPostedMessages();
  Host = nullptr;
  const WideString file = dm->Settings.CurrentDatabaseFileName;
  dm->CloseDatabase();
  ASSERT_TRUE(dm->OpenDatabaseByName(file));

  TNotesAndJournalsForm& again = NewHost();
  ClickNode(id);
  TCustomRVData& data = again.NoteEdit->rve->RVData();
  EXPECT_NE(Paragraphs(*again.NoteEdit->rve).find("Today " + date), std::string::npos);
  EXPECT_NE(Paragraphs(*again.NoteEdit->rve).find("{FullName}"), std::string::npos);
  // Lines and pictures do not appear as plain text, so they are counted by item kind. Exactly one
  // of each must come back: none lost and none doubled by saving and loading.
  Integer breaks = 0, pictures = 0;
  for (Integer i = 0; i < data.ItemCount(); ++i) {
    if (data.GetItemKind(i) == rvkBreak) {
      ++breaks;
      // The width of 5 is that of the chosen entry, "Thick (5 pixels)".
      EXPECT_EQ(data.GetItem(i).BreakWidth, 5);
    }
    if (data.GetItemKind(i) == rvkPicture) {
      ++pictures;
      ASSERT_NE(data.GetItem(i).Graphic, nullptr);
      // The drawn faces were 20 pixels wide, so the picture came back at its own size.
      EXPECT_EQ(data.GetItem(i).Graphic->Width(), 20);
    }
  }
  EXPECT_EQ(breaks, 1);
  EXPECT_EQ(pictures, 1);
}

}  // namespace

// The built program: the documents command opens the section's tab with the
// notes pane in it, and the program's close saves the pane's layout.
TEST(NotesProgram, TheDocumentsTabOfTheRunningProgramShowsThePane) {
  TTestFolder folder("notesprogram");
  const std::string picture = ShotFile("NotesPane_program.png");
  // A picture left by an earlier run is removed, so the size check below cannot pass on an old
  // file.
  fs::remove(picture);
  const TProgramRun run = RunProgramOnCommand(folder, "actGoToNotes", picture);
  ASSERT_FALSE(run.Folder.empty()) << "VX_PROGRAM names the built program";
  // Checked before the files are examined, so a failed run is reported with the program's own
  // output.
  ASSERT_EQ(run.Status, 0) << run.Output;
  EXPECT_GT(fs::file_size(picture), 1000u) << run.Output;
  // Read after the program has ended, since the pane's layout section is written when it closes.
  TplixRegistry settings((run.Folder / "VellumixSettings.ini").string());
  EXPECT_TRUE(settings.KeyExists("NotesForm")) << "the pane was made and closed with the program";
  ASSERT_TRUE(settings.OpenKey("BrowserWindowTabs", false));
  EXPECT_EQ(settings.ReadString("Tab.2"), "vellumix://documents");
}
