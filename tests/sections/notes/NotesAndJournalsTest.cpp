// The documents and journal window on one database for the suite: its two
// modes, showing and saving through the tree, the card board, the journal's
// navigator and its view modes, the item commands, the quick search, the
// window pictured, and a document and an entry made through the window's
// controls found again after the database was closed and reopened.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "DataModuleTestSupport.h"
#include "NotesTestSupport.h"
#include "controls/PlixControls.h"
#include "controls/PlixSplitter.h"
#include "controls/PlixWrappers.h"
#include "controls/richactions/RVDialogs.h"
#include "controls/Scroller.h"
#include "controls/plixTabset.h"
#include "controls/uluDynaMess.h"
#include "controls/plixRegistry.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/DataModuleHooks.h"
#include "datamodule/FullTextIndex.h"
#include "datamodule/NavigationTree.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/PrintPreviewHost.h"
#include "engine/foundations/WideStringList.h"
#include "platform/db/Params.h"
#include "platform/richview/RVEdit.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Variant.h"
#include "platform/scheduler/DateNavigator.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/toolbar/TBXToolbars.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/ImgList.h"
#include "platform/vcl/PrintDialogs.h"
#include "platform/vcl/Printers.h"
#include "sections/noteboard/canvas/SuperNoteboardObj.h"
#include "sections/notes/NoteBodyStore.h"
#include "sections/notes/uJotletForm.h"
#include "sections/notes/uNoteEditForm.h"
#include "sections/notes/uNotesAndJournalsForm.h"
#include "sections/reports/printing/uPrintPrev.h"
#include "platform/richview/RVTable.h"
#include "platform/toolbar/TBXPopup.h"
#include "shell/QuickSearch.h"
#include "shell/ShellLinkServices.h"
#include "tests/support/PdfPeer.h"
#include "tests/tools/shared/PublicationWriter.h"
#include "tools/shared/Compress_Zip.h"
#include "tools/shared/Scramble.h"

namespace fs = std::filesystem;
using namespace notes_test;

namespace {

// Drives the documents and journal window against one database that stays open for the whole
// suite, by clicking and typing in it and then reading back widgets, tables, settings and exported
// files. The suite setup builds the folder, the scripted dialogs, the data module and the text
// index once, while each test opens windows of its own through Open. A test makes its rows first,
// then opens the window, then clicks nodes; choosing another node is what stores the open
// document. Rows, settings and theme outlive a test, so tests use folders of their own and put
// back the settings that would disturb others.
class NotesAndJournalsTest : public ::testing::Test {
protected:
  // Without the template variable the method returns before anything is built, dm stays null, and
  // SetUp then skips each test instead of failing it. With it, the template is copied twice: as
  // the defaults file under System and as the database that the suite opens.
  static void SetUpTestSuite() {
    const char* templateFile = std::getenv("VX_DEFAULTS_TEMPLATE");
    if (templateFile == nullptr) return;
    VclTest::Begin();
    Folder = new TTestFolder("notesjournals");
    fs::create_directories(*Folder / "System");
    fs::copy_file(templateFile, *Folder / "System/Defaults.ds4");
    fs::copy_file(templateFile, *Folder / "journal.vxm");
    // The configuration folder is redirected before the data module exists, so a path derived from
    // the environment during its creation lands in the suite's folder and not in the user's own.
    setenv("XDG_CONFIG_HOME", (*Folder / "config").c_str(), 1);
    Dialogs = new TScriptedDialogs;
    dm = new Tdm(nullptr);
    dm->SetFolders(TAppFolders::InFolder(Folder->Path()));
    // The index is built on the data module and installs its hooks before DataModuleCreate and the
    // opening of the database, so both of those steps already run with the hooks in place.
    Index = new TFullTextIndex(*dm);
    Index->Install();
    dm->DataModuleCreate();
    dm->Dialogs = Dialogs;
    dm->Settings.CurrentDatabaseFileName = UTF8Decode(*Folder / "journal.vxm");
    ASSERT_TRUE(dm->OpenDatabaseByName(dm->Settings.CurrentDatabaseFileName));
  }
  // Undoes the setup in reverse. The null check covers the run where the setup returned early, in
  // which nothing was created and VclTest::Begin was not called either.
  static void TearDownTestSuite() {
    if (dm == nullptr) return;
    dm->Dialogs = nullptr;
    dm->CloseDatabase();
    // The hooks are replaced by empty ones before the index is deleted, because they were
    // installed by it; a later call through them would otherwise reach a destroyed object. The
    // index goes before the data module for the same reason, since it was constructed on a
    // reference to it.
    dm->Hooks = TDataModuleHooks();
    delete Index;
    Index = nullptr;
    delete dm;
    dm = nullptr;
    delete Dialogs;
    unsetenv("XDG_CONFIG_HOME");
    // The picture tests switch themes, so the theme colour is set back here, and messages still
    // posted are delivered while the windowing layer exists, before End.
    SetThemeColor(clBtnFace);
    VclTest::RunPostedMessages();
    VclTest::End();
    delete Folder;
    Folder = nullptr;
  }
  // The scripted dialogs are shared by the suite, so their messages, questions and prepared
  // answers are emptied here; tests then compare absolute counts such as one message. The recorded
  // open and save dialogs are not emptied, which is why tests that count those clear the lists
  // themselves.
  void SetUp() override {
    if (dm == nullptr) GTEST_SKIP() << "VX_DEFAULTS_TEMPLATE names the database template";
    Dialogs->Messages.clear();
    Dialogs->Questions.clear();
    Dialogs->Answers.clear();
  }
  // Runs after a failed ASSERT too, so a test that stops halfway leaves no window behind. The
  // posted messages are delivered after the window is gone and before the next test starts.
  void TearDown() override {
    CloseWindow();
    VclTest::RunPostedMessages();
  }
  // The data module's slot for the section is emptied before the window is deleted, so that no
  // pointer to the destroyed form stays there. Calling it with no window open does nothing, which
  // lets Open and TearDown call it unconditionally.
  void CloseWindow() {
    if (Window == nullptr) return;
    dm->SectionForms[static_cast<size_t>(Window->Section)] = nullptr;
    delete Window;
    Window = nullptr;
  }
  // Replaces the fixture's window by a new one in the wanted mode. The previous window is deleted
  // first, so a reference returned by an earlier Open is dead after the next call; tests that
  // reopen take the new reference under a new name or reassign a pointer.
  TNotesAndJournalsForm& Open(bool Journal) {
    CloseWindow();
    Window = new TNotesAndJournalsForm(nullptr);
    // The mode comes before the registration below because the window's Section follows from it: 4
    // for documents and 5 for the journal, as the first test checks. Registering first could put
    // the form into the wrong slot.
    Window->SetJournalMode(Journal);
    Window->SetBounds(0, 0, 1000, 640);
    dm->SectionForms[static_cast<size_t>(Window->Section)] = Window;
    Window->Show();
    VclTest::RunPostedMessages();
    return *Window;
  }
  // A folder of its own under the section's top folder, for one test.
  Integer NewFolder(bool Journal, const WideString& Name) {
    // The type numbers run in two parallel rows: 100 for the journal's top, 101 for its folders
    // and 102 for its entries, against 200, 201 and 202 for documents. The new row's id is
    // returned, and tests use it for clicks and table lookups.
    return dm->AddFolderRecord(dm->GetTopFolderId(Journal ? 100 : 200), Journal ? 101 : 201, Name, 0, Now(), 1,
                               WideString(), false);
  }
  // Adds a document (202) or a journal entry (102) and returns its id. A When of 0 means the
  // present moment, so an explicit date has to be greater than 0; the body is handed over as plain
  // text.
  Integer NewItem(bool Journal, Integer Parent, const WideString& Name, TDateTime When = 0,
                  const WideString& Body = WideString()) {
    return dm->AddFolderRecord(Parent, Journal ? 102 : 202, Name, 0, When > 0 ? When : Now(), 1, Body, false);
  }
  // The node, made and shown (its parents expanded), not chosen.
  TVirtualNode* NodeOf(Integer Id) {
    // The node is looked up by id, then each ancestor below the invisible root is expanded, since
    // a node under a collapsed parent has no place on screen to click. An id that is not found
    // gives null and expands nothing.
    TVirtualStringTree* tree = Window->vstNJTree;
    TVirtualNode* node = dm->FindNodeById(tree, Id);
    for (TVirtualNode* p = node != nullptr ? node->Parent() : nullptr; p != nullptr && p != tree->RootNode();
         p = p->Parent())
      tree->SetExpanded(p, true);
    return node;
  }
  // A click on the node's text in the tree.
  void ClickNode(Integer Id) {
    // An ASSERT in a helper leaves the helper and not the test, so after a missing node the test
    // goes on with the old focus. That is why tests often check CurrentItemId or Focused straight
    // after a click.
    TVirtualNode* node = NodeOf(Id);
    ASSERT_NE(node, nullptr) << Id;
    // The node is scrolled into view before its rectangle is taken; the other way round the click
    // would land at its old position. The click goes 4 pixels into the text, clear of the expand
    // button, and halfway down the row.
    Window->vstNJTree->ScrollIntoView(node, false);
    const TRect r = Window->vstNJTree->GetDisplayRect(node, 0, true);
    VclTest::Click(Window->vstNJTree, r.Left + 4, (r.Top + r.Bottom) / 2);
    VclTest::RunPostedMessages();
  }
  // A click on the toolbar button of the command.
  void ClickCommand(TAction* Action) {
    // Actions are refreshed first, so that the button's state and place match the present focus.
    // Only the toolbar's own items are looked through, not submenus; if two of them share the
    // action, the last one is clicked.
    Window->UpdateActions();
    TTBCustomItem* item = nullptr;
    TTBCustomItem* items = Window->tbNavigator->Items();
    for (Integer i = 0; i < items->Count(); ++i)
      if (items->Items(i)->Action() == Action) item = items->Items(i);
    ASSERT_NE(item, nullptr) << Action->Name();
    const TRect r = Window->tbNavigator->ItemRect(item);
    VclTest::Click(Window->tbNavigator, (r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
    VclTest::RunPostedMessages();
  }
  // The record belongs to the open window's tree. Tests that need the id after a reopen or a
  // delete copy it into a local first.
  const TFolderNodeData* Focused() { return Window->vstNJTree->GetNodeRecord<TFolderNodeData>(Window->vstNJTree->FocusedNode()); }
  // Reads the stored bytes from the database and not from the editor, so it shows what was really
  // saved. A row that does not exist gives "<missing>", while a row with no body gives an empty
  // string, and the import tests rely on telling the two apart. The lookup moves the shared
  // table's cursor, so callers locate their row again afterwards.
  AnsiString Body(bool Journal, Integer Id) {
    TPlixDBTable& table = dm->Table(Journal ? "DiaryProperties" : "NoteProperties");
    if (!table.Locate(Journal ? "DiaryId" : "NoteId", Variant(Id), {})) return "<missing>";
    std::unique_ptr<TStream> blob = table.CreateBlobStream("DocumentBody", TPlixDBTable::bsRead);
    return blob ? StreamBytes(*blob) : AnsiString();
  }
  // Titles in board order, so a comparison checks both which cards are shown and how they are
  // sorted.
  std::vector<WideString> CardTitles() {
    std::vector<WideString> titles;
    for (Integer i = 0; i < Window->mmfolder->BlockCount(); ++i) titles.push_back(Window->mmfolder->Block(i)->TitleText);
    return titles;
  }
  // Counts the links in which the item stands at either end; a row that links an item to itself
  // would count once, since the two conditions are joined by OR. The kind is 1000 for a document
  // and 6000 for a journal entry.
  Integer LinkCount(Integer Kind, Integer Id) {
    TPlixDBQuery query(&dm->VxOrg());
    query.SetDatabaseName(dm->VxOrg().DatabaseName());
    query.GetSQL().SetText(u"SELECT COUNT(*) AS N FROM Links WHERE ((FromIdType = :K) AND (FromId = :I)) OR "
                           u"((ToIdType = :K2) AND (ToId = :I2));");
    query.ParamByName("K")->SetAsInteger(Kind);
    query.ParamByName("K2")->SetAsInteger(Kind);
    query.ParamByName("I")->SetAsInteger(Id);
    query.ParamByName("I2")->SetAsInteger(Id);
    query.Open();
    return query.GetInteger("N");
  }

  // A file of the suite's folder with the bytes given.
  static std::string NJFile(const std::string& Name, const std::string& Bytes) {
    const std::string path = std::string(*Folder / Name);
    WriteFile(path, Bytes);
    return path;
  }

  // xmllint's HTML parser and Python's (through the rich-text pack's
  // checker) over exported pages; empty when both agree with Expected (the
  // checker's lines: "T " and the text, "I " and each picture source).
  static std::string CheckExportedPages(const std::vector<std::string>& Pages, const std::string& Expected) {
    const char* checker = std::getenv("HTML_CHECKER");
    // The unset variable is reported as a non-empty text, so the caller's comparison with the
    // empty string fails visibly and the check is not passed over in silence.
    if (checker == nullptr) return "HTML_CHECKER is not set";
    const std::string expected = *Folder / "page.expected";
    WriteFile(expected, Expected);
    // The two commands are built side by side: the first takes a plain list of pages, the second a
    // pair for each page, the page and then the file with the expected lines. Two pages thus give
    // the checker four arguments.
    std::string lint = "xmllint --html --noout", check = std::string("python3 '") + checker + "'";
    for (const std::string& page : Pages) {
      lint += " '" + page + "'";
      check += " '" + page + "' '" + expected + "'";
    }
    std::string problems = RunCommand(lint + " 2>&1");
    const std::string checked = RunCommand(check + " 2>&1");
    // The checker's success is exactly the line "ok"; anything else, including a Python error sent
    // to its error stream, is added to the result. The first tool is expected to print nothing at
    // all.
    if (checked != "ok\n") problems += checked;
    return problems;
  }

  // Static because the framework makes a new fixture object for each test, while the folder,
  // dialogs and index live as long as the suite. Window below is a plain member and so starts as
  // null in each test.
  static TTestFolder* Folder;
  static TScriptedDialogs* Dialogs;
  static TFullTextIndex* Index;
  TNotesAndJournalsForm* Window = nullptr;
};

TTestFolder* NotesAndJournalsTest::Folder = nullptr;
TScriptedDialogs* NotesAndJournalsTest::Dialogs = nullptr;
TFullTextIndex* NotesAndJournalsTest::Index = nullptr;

TEST_F(NotesAndJournalsTest, TheTwoModesDifferAsTheirTableSays) {
  struct TMode {
    bool Journal;
    Integer Tag;
    const char16_t* Root;
    Integer Image;
    const char16_t* AddCaption;
    const char16_t* Layout;
    const char16_t* Settings;
  };
  // One pass for each mode, with the expected values side by side. The second Open deletes the
  // documents window, so the journal's values are read from a newly made window and not from one
  // that was switched over.
  for (const TMode& m : {TMode{false, 4, u"Documents", 15, u"Add a New Note", u"NotesForm", u"Documents"},
                         TMode{true, 5, u"Journals", 13, u"Add A New Journal", u"JournalsForm", u"Journals"}}) {
    SCOPED_TRACE(m.Journal ? "journal" : "documents");
    TNotesAndJournalsForm& w = Open(m.Journal);
    EXPECT_EQ(w.vstNJTree->Tag(), m.Tag);
    // The tag and the section number are the same value, and Open uses the section as the index
    // into the data module's list of forms.
    EXPECT_EQ(w.Section, m.Tag);
    const auto* root = w.vstNJTree->GetNodeRecord<TFolderNodeData>(w.vstNJTree->GetFirst());
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->id, dm->GetTopFolderId(m.Journal ? 100 : 200));
    EXPECT_EQ(root->FolderType, m.Journal ? 100 : 200);
    EXPECT_EQ(w.actAddNote->Caption(), m.AddCaption);
    EXPECT_EQ(w.LayoutName(), m.Layout);
    EXPECT_EQ(w.SettingsSection(), m.Settings);
    EXPECT_EQ(w.LinkItemKind(), m.Journal ? 6000 : 1000);
    EXPECT_EQ(w.JournalDateNavigator->Visible(), m.Journal);
    EXPECT_EQ(w.smFilter->Visible(), m.Journal);
    w.UpdateActions();
    EXPECT_EQ(w.actGoToToday->Visible(), m.Journal);
    EXPECT_EQ(w.actGoToToday->Enabled(), m.Journal);
    EXPECT_FALSE(w.tbJournalDate->Parent()->Visible()) << "the date toolbar is hidden in both modes";
    // The folder trees ask the journal window for its range.
    EXPECT_EQ(dm->FolderTreeViews != nullptr && dm->FolderTreeViews->JournalTree() == w.vstNJTree, m.Journal);
  }
}

TEST_F(NotesAndJournalsTest, SwitchingDocumentsStoresOnlyTheChangedOne) {
  const Integer folder = NewFolder(false, u"Switching");
  const Integer first = NewItem(false, folder, u"First");
  const Integer second = NewItem(false, folder, u"Second");
  // The second one's stamps, to see that it is not written.
  TPlixDBTable& notes = dm->Table("NoteProperties");
  ASSERT_TRUE(notes.Locate("NoteId", Variant(second), {}));
  notes.Edit();
  // A recognisable old date: a store of the second document would replace it with the present
  // time, so finding 40000.0 again later proves that the row was left alone.
  notes.SetDateTime("ModifiedDate", 40000.0);
  notes.Post();
  std::vector<Integer> indexed;
  dm->Settings.IndexBuildMode = 1;
  auto hook = dm->Hooks.IndexRecordText;
  // The suite's hook again, whatever the test's end.
  struct TRestore {
    decltype(hook) Saved;
    ~TRestore() {
      dm->Hooks.IndexRecordText = Saved;
      dm->Settings.IndexBuildMode = 0;
    }
  } restore{hook};
  // The recorder notes the ids stored in the documents table and then passes the call on, so the
  // suite's index still sees each record.
  dm->Hooks.IndexRecordText = [&](const AnsiString& Table, Integer Id, bool Existing) {
    if (Table == "NoteProperties") indexed.push_back(Id);
    if (hook) hook(Table, Id, Existing);
  };
  TNotesAndJournalsForm& w = Open(false);
  ClickNode(first);
  ASSERT_EQ(w.CurrentItemId(), first);
  ASSERT_FALSE(w.NoteEdit->rve->ReadOnly());
  w.NoteEdit->rve->SetFocus();
  VclTest::TypeText(w.NoteEdit->rve, u"Pack the tent");
  // Clicking the second document is the whole save command here: the first one is stored, and then
  // the second is loaded into the same editor.
  ClickNode(second);
  ASSERT_EQ(w.CurrentItemId(), second);
  EXPECT_EQ(Paragraphs(*w.NoteEdit->rve), "") << "the second loaded after the first was stored";
  EXPECT_NE(Body(false, first).find("Pack the tent"), std::string::npos);
  ASSERT_TRUE(notes.Locate("NoteId", Variant(first), {}));
  // The size column has to agree with the byte length of the body just written. The row is located
  // again because reading the body and loading the second document use the same shared table.
  EXPECT_EQ(notes.GetInteger("DocumentSize"), static_cast<Integer>(Body(false, first).size()));
  TPlixDBTable& folders = dm->Table("Folders");
  ASSERT_TRUE(folders.Locate("id", Variant(first), {}));
  // Dates count in days, so 1.0 / 24 is one hour: the folder row was stamped within the last hour.
  // The index time of 0 marks the row as not indexed since the change.
  EXPECT_GT(folders.GetDateTime("ModifiedDate"), Now() - 1.0 / 24);
  EXPECT_EQ(folders.GetDateTime("LastIndexTime"), 0.0);
  EXPECT_EQ(indexed, std::vector<Integer>{first});
  // Leaving the unchanged one writes nothing.
  ClickNode(first);
  ASSERT_TRUE(notes.Locate("NoteId", Variant(second), {}));
  EXPECT_EQ(notes.GetDateTime("ModifiedDate"), 40000.0);
  EXPECT_EQ(indexed, std::vector<Integer>{first});
  EXPECT_EQ(Paragraphs(*w.NoteEdit->rve), "Pack the tent");
  EXPECT_FALSE(w.NoteEdit->IsModified());

  // A properties row gone: an error, the pane keeps the text as changed.
  VclTest::TypeText(w.NoteEdit->rve, u"!");
  // The row is deleted behind the window's back, so the save has nothing to write to. The pane
  // must stay marked as changed, since it now holds the last copy of the typed text.
  ASSERT_TRUE(notes.LocateAndDelete("NoteId", Variant(first), {}));
  w.SaveCurrent();
  EXPECT_TRUE(w.NoteEdit->IsModified());
  ASSERT_EQ(Dialogs->Messages.size(), 1u);
  EXPECT_EQ(Dialogs->Messages[0].first, TDataModuleMessage::Error);
}

TEST_F(NotesAndJournalsTest, AFolderShowsItsChildrenAsCards) {
  const Integer folder = NewFolder(false, u"Cards");
  // Longer than the card's limit on purpose: of these 2000 characters the board is expected to
  // keep 1500.
  const WideString longText(2000, u'x');
  // The three items are dated two days ago, yesterday and now, so the board's order by creation
  // date can be told from an order by name or by kind: the folder stands between the two
  // documents.
  NewItem(false, folder, u"Long", Now() - 2, longText);
  const Integer sub = dm->AddFolderRecord(folder, 201, u"Sub folder", 0, Now() - 1, 2, WideString(), false);
  TPlixDBTable& folders = dm->Table("Folders");
  ASSERT_TRUE(folders.Locate("id", Variant(sub), {}));
  folders.Edit();
  folders.SetWideString("Notes", u"Folder remarks");
  folders.SetBoolean("fldrusecustomfont", true);
  folders.SetWideString("fldrfontname", u"Courier New");
  folders.SetInteger("fldrfontsize", 12);
  folders.SetBoolean("fldrfontbold", true);
  folders.Post();
  const Integer shortDoc = NewItem(false, folder, u"Short");
  {
    // This document is saved through an editor pane, unlike the first one whose body was given as
    // plain text, so the board meets both forms of stored body.
    TNoteEditForm pane(nullptr);
    pane.LoadContentFromText(u"Bold words");
    ASSERT_TRUE(SaveDocumentBody(pane, false, shortDoc));
  }
  TNotesAndJournalsForm& w = Open(false);
  ClickNode(folder);
  EXPECT_TRUE(w.PanelFolder->Visible());
  EXPECT_FALSE(w.PanelRVE->Visible());
  // By creation date.
  ASSERT_EQ(CardTitles(), (std::vector<WideString>{u"Long", u"Sub folder", u"Short"}));
  TNoteboard& board = *w.mmfolder;
  EXPECT_EQ(board.Block(0)->DescriptionText.size(), 1500u);
  // The first item sets no font of its own and gets the board's default; the sub folder, with its
  // custom font switched on, shows its own name, size and weight on the same board.
  EXPECT_EQ(board.Block(0)->TitleFont->Name(), u"MS Shell Dlg 2");
  EXPECT_EQ(board.Block(0)->TitleFont->Size(), 8);
  EXPECT_EQ(board.Block(1)->DescriptionText, u"Folder remarks");
  EXPECT_EQ(board.Block(1)->TitleFont->Name(), u"Courier New");
  EXPECT_EQ(board.Block(1)->TitleFont->Size(), 12);
  EXPECT_TRUE(board.Block(1)->TitleFont->Style().Contains(fsBold));
  // A stored XML body is read as a document: its text, not its markup.
  EXPECT_EQ(board.Block(2)->DescriptionText, u"Bold words");
  EXPECT_FALSE(board.Block(0)->FooterVisible) << "documents have no date footer";
  // A double click on a card chooses its node.
  board.FocusedBlock = board.Block(2);
  // The handler works on the focused card, so FocusedBlock has to be set before it is called. Its
  // effect is seen in the tree, where the card's node becomes the focused one.
  w.mmfolderDoubleClick();
  ASSERT_NE(Focused(), nullptr);
  EXPECT_EQ(Focused()->Name, u"Short");
}

TEST_F(NotesAndJournalsTest, TheJournalShowsTheEntriesOfItsViewMode) {
  const Integer folder = NewFolder(true, u"Trips");
  // The fraction is the time of day: 0.5 is noon, and the second entry at 0.5 + 0.3 = 0.8 falls at
  // 19:12 on the same date. The two entries therefore share a day, a footer text and one mark in
  // the navigator.
  const TDateTime day = EncodeDate(2026, 3, 14) + 0.5;
  const TDateTime later = EncodeDate(2026, 5, 2) + 0.25;
  NewItem(true, folder, u"Pi day", day, WideString(700, u'p'));
  NewItem(true, folder, u"Pi evening", day + 0.3);
  NewItem(true, folder, u"May", later);
  TNotesAndJournalsForm& w = Open(true);
  TDateNavigator& nav = *w.JournalDateNavigator;
  // The view modes by number, as used below: 0 shows the navigator's month, 1 the selected day and
  // 2 all entries. The date is set after the mode, and the posted messages are run so that the
  // tree is filled before the click.
  w.FilterItemClick(0);
  nav.SetDate(day);
  VclTest::RunPostedMessages();
  ClickNode(folder);
  EXPECT_EQ(CardTitles(), (std::vector<WideString>{u"Pi day", u"Pi evening"})) << "the shown month";
  ASSERT_EQ(w.mmfolder->BlockCount(), 2);
  // A journal card keeps 500 characters of the 700 stored, a shorter limit than the 1500 of a
  // document card.
  EXPECT_EQ(w.mmfolder->Block(0)->DescriptionText.size(), 500u);
  EXPECT_TRUE(w.mmfolder->Block(0)->FooterVisible);
  EXPECT_EQ(w.mmfolder->Block(0)->FooterText, UTF8Decode(FormatDateTime("dddddd", day)));
  EXPECT_EQ(w.mmfolder->Block(1)->FooterText, w.mmfolder->Block(0)->FooterText);
  // Two entries of one day mark it once; the other month's is not marked.
  EXPECT_TRUE(w.MarkedDays().count(static_cast<Integer>(EncodeDate(2026, 3, 14))));
  EXPECT_FALSE(w.MarkedDays().count(static_cast<Integer>(EncodeDate(2026, 5, 2))));
  EXPECT_TRUE(nav.IsMarked(day));
  // The period of the month view runs from the month's first to its last day, March 1 to March 31
  // for a navigator date of March 14.
  EXPECT_EQ(w.GetSelectedPeriodText(), UTF8Decode(FormatDateTime("dddddd", EncodeDate(2026, 3, 1)) + " to " +
                                                  FormatDateTime("dddddd", EncodeDate(2026, 3, 31))));
  EXPECT_NE(w.StatusBarCaptionItem->Caption().find(u"   Selected Period: "), WideString::npos);
  // Searching backwards from position 0 can only match at the start, so this is a test for the
  // caption's prefix. The same form is used for other prefixes in the file.
  EXPECT_EQ(w.StatusBarCaptionItem->Caption().rfind(u"Calendar: ", 0), 0u);

  // Every entry.
  w.FilterItemClick(2);
  ClickNode(folder);
  EXPECT_EQ(CardTitles(), (std::vector<WideString>{u"Pi day", u"Pi evening", u"May"}));
  EXPECT_EQ(w.GetSelectedPeriodText(), u"All");
  // The selected day only; a click on another day of the navigator.
  w.FilterItemClick(1);
  // The cell's rectangle comes from the navigator, so the click hits the right day whatever month
  // the control starts with or however large its cells are.
  const TRect cell = nav.DayRect(EncodeDate(2026, 3, 14));
  VclTest::Click(&nav, (cell.Left + cell.Right) / 2, (cell.Top + cell.Bottom) / 2);
  VclTest::RunPostedMessages();
  EXPECT_EQ(w.GetSelectedPeriodText(), UTF8Decode(FormatDateTime("dddddd", EncodeDate(2026, 3, 14))));
  ClickNode(folder);
  EXPECT_EQ(CardTitles(), (std::vector<WideString>{u"Pi day", u"Pi evening"}));
  {
    TplixRegistry settings(dm->Folders().SettingsFileName());
    // The mode chosen last, 1, has to reach the settings file under the journal's own section when
    // the window saves.
    w.SaveSettings();
    ASSERT_TRUE(settings.OpenKey("Journals", false));
    EXPECT_EQ(settings.ReadInteger("JournalDateNavigator.viewmode"), 1);
  }
  w.FilterItemClick(2);
}

TEST_F(NotesAndJournalsTest, ANodeDroppedOnADayIsRedated) {
  const Integer folder = NewFolder(true, u"Redating");
  // The entry keeps a time of day of noon, so the checks further down take the whole part of the
  // stored dates and compare days only.
  const Integer entry = NewItem(true, folder, u"Moved", EncodeDate(2026, 2, 3) + 0.5);
  TNotesAndJournalsForm& w = Open(true);
  w.FilterItemClick(2);
  ClickNode(entry);
  TDateNavigator& nav = *w.JournalDateNavigator;
  nav.SetDate(EncodeDate(2026, 2, 3));
  const TRect cell = nav.DayRect(EncodeDate(2026, 2, 20));
  // Starts as false, so the true seen afterwards can only come from the window's handler accepting
  // the tree as the source of the drag.
  bool accept = false;
  // The drag is played by calling the navigator's two events with a point 2 pixels inside the
  // target day's cell; the handlers learn the day from that point. The tree's focused node, chosen
  // by the click above, is what gets redated.
  nav.OnDragOver(&nav, w.vstNJTree, cell.Left + 2, cell.Top + 2, dsDragMove, accept);
  EXPECT_TRUE(accept);
  nav.OnDragDrop(&nav, w.vstNJTree, cell.Left + 2, cell.Top + 2);
  TPlixDBTable& folders = dm->Table("Folders");
  ASSERT_TRUE(folders.Locate("id", Variant(entry), {}));
  // The day is held twice, as the folder row's creation date and as the entry's own date, and both
  // must move from the 3rd to the 20th together. The navigator then shows and marks the new day.
  EXPECT_EQ(std::floor(folders.GetDateTime("CreationDate")), EncodeDate(2026, 2, 20));
  TPlixDBTable& diary = dm->Table("DiaryProperties");
  ASSERT_TRUE(diary.Locate("DiaryId", Variant(entry), {}));
  EXPECT_EQ(std::floor(diary.GetDateTime("DiaryDate")), EncodeDate(2026, 2, 20));
  EXPECT_EQ(nav.Date(), EncodeDate(2026, 2, 20));
  EXPECT_TRUE(nav.IsMarked(EncodeDate(2026, 2, 20)));
}

TEST_F(NotesAndJournalsTest, NotesAreAddedBesideOrUnderTheFocusedNode) {
  const Integer folder = NewFolder(false, u"Adding");
  const Integer doc = NewItem(false, folder, u"Parent doc");
  TNotesAndJournalsForm& w = Open(false);
  ClickNode(doc);
  ClickCommand(w.actAddNote);
  ASSERT_NE(Focused(), nullptr);
  EXPECT_EQ(Focused()->FolderType, 202);
  EXPECT_EQ(dm->GetFolderParentId(Focused()->id), folder) << "a sibling of the focused document";
  // A newly added node starts with its caption being edited. The editing is ended before the next
  // click, so that the click acts on the tree and not on the open caption editor.
  w.vstNJTree->CancelEditNode();
  ClickNode(doc);
  // The focus has to be back on the parent document first: the previous command moved it to the
  // new sibling, and the sub note goes under whichever node is focused.
  w.actAddSubNote->Execute();
  ASSERT_NE(Focused(), nullptr);
  EXPECT_EQ(dm->GetFolderParentId(Focused()->id), doc) << "a child of the focused document";
  const Integer child = Focused()->id;
  w.vstNJTree->CancelEditNode();
  ClickNode(folder);
  w.actAddSubFolder->Execute();
  ASSERT_NE(Focused(), nullptr);
  EXPECT_EQ(Focused()->FolderType, 201);
  EXPECT_EQ(dm->GetFolderParentId(Focused()->id), folder);
  w.vstNJTree->CancelEditNode();

  // Deleting: not offered while the document's child is shown (the refusal
  // of a folder whose children are not read yet is tried below), else asked
  // first.
  ClickNode(doc);
  w.UpdateActions();
  EXPECT_FALSE(w.actDelete->Enabled());
  // A link from the child to its parent document, made only so that the deletion has something to
  // clean up; the count of 1 before and 0 after shows that it did.
  ASSERT_TRUE(dm->AddLink(1000, child, 1000, doc));
  ASSERT_EQ(LinkCount(1000, child), 1);
  ClickNode(child);
  // The first round answers with the second button, Cancel, and must leave the row in place. The
  // second round answers with the first button, and then the folder row, the properties row and
  // the link are gone.
  Dialogs->Answers = {mrSecondButton};
  w.actDelete->Execute();
  ASSERT_EQ(Dialogs->Questions.size(), 1u);
  EXPECT_EQ(Dialogs->Questions[0].Text, Focused()->Name + u"\r\n\r\nAre you sure you want to delete this Note? Once "
                                                          u"deleted, you will not be able to retrieve it.");
  EXPECT_EQ(Dialogs->Questions[0].Buttons, (std::vector<WideString>{u"&Delete Note", u"&Cancel"}));
  EXPECT_TRUE(dm->Table("Folders").Locate("id", Variant(child), {})) << "cancelled";
  Dialogs->Answers = {mrFirstButton};
  w.actDelete->Execute();
  EXPECT_FALSE(dm->Table("Folders").Locate("id", Variant(child), {}));
  EXPECT_FALSE(dm->Table("NoteProperties").Locate("NoteId", Variant(child), {}));
  EXPECT_EQ(LinkCount(1000, child), 0) << "its links went with it";
}

TEST_F(NotesAndJournalsTest, TheDeleteTextsNameTheKind) {
  struct TCase {
    bool Journal;
    bool Folder;
    const char16_t* Kind;
  };
  // Three of the four combinations; the wording for a single document is checked in the test
  // before this one.
  for (const TCase& c : {TCase{false, true, u"Folder"}, TCase{true, true, u"Journal Folder"},
                         TCase{true, false, u"Journal"}}) {
    SCOPED_TRACE(UTF8Encode(WideString(c.Kind)));
    const Integer folder = NewFolder(c.Journal, u"Kind");
    const Integer node = c.Folder ? folder : NewItem(c.Journal, folder, u"Entry");
    // The folder cases get one child each, because a folder is refused only for its contents: the
    // window shows a message and asks no question. The lone entry is asked about and then deleted.
    if (c.Folder) NewItem(c.Journal, folder, u"Inside");
    TNotesAndJournalsForm& w = Open(c.Journal);
    w.FilterItemClick(2);
    ClickNode(node);
    // The recordings are cleared inside the loop as well, since SetUp runs once for the whole test
    // and each case expects exactly one message or one question.
    Dialogs->Messages.clear();
    Dialogs->Questions.clear();
    Dialogs->Answers = {mrFirstButton};
    w.actDelete->Execute();
    const WideString kind = c.Kind;
    if (c.Folder) {
      ASSERT_EQ(Dialogs->Messages.size(), 1u);
      EXPECT_EQ(Dialogs->Messages[0].second.rfind(u"Any " + kind + u" that contains", 0), 0u);
    } else {
      ASSERT_EQ(Dialogs->Questions.size(), 1u);
      EXPECT_EQ(Dialogs->Questions[0].Buttons.front(), u"&Delete " + kind);
      EXPECT_FALSE(dm->Table("DiaryProperties").Locate("DiaryId", Variant(node), {}));
    }
  }
}

TEST_F(NotesAndJournalsTest, MovingAJournalNodeKeepsTheManualOrder) {
  const Integer folder = NewFolder(true, u"Order");
  const Integer a = NewItem(true, folder, u"A", Now() - 1);
  const Integer b = NewItem(true, folder, u"B", Now());
  // Starts with a sort field other than 0. Moving a node by hand has to set it to 0, or the next
  // sort would undo the move.
  dm->Settings.JournalsTreeSortFieldOrder = 1;
  TNotesAndJournalsForm& w = Open(true);
  w.FilterItemClick(2);
  ClickNode(b);
  TVirtualNode* nodeB = w.vstNJTree->FocusedNode();
  // The sort direction decides whether B or A comes first, and the test does not depend on it. If
  // B is already at index 0, where the command must be disabled, A is clicked instead, so the node
  // that is moved up stands at index 1 in both cases.
  const Cardinal before = nodeB->Index();
  w.UpdateActions();
  ASSERT_EQ(w.actMoveUp->Enabled(), before > 0);
  if (before == 0) {
    ClickNode(a);
    nodeB = w.vstNJTree->FocusedNode();
  }
  w.actMoveUp->Execute();
  EXPECT_EQ(dm->Settings.JournalsTreeSortFieldOrder, 0);
  // With two siblings, one step up from index 1 has to end at index 0, and the moved node keeps
  // the focus.
  EXPECT_EQ(w.vstNJTree->FocusedNode()->Index(), 0u);
}

TEST_F(NotesAndJournalsTest, RegularExpressionsAreTriedFirst) {
  // The result is a position counted from 1, with 0 for no match and -1 for a pattern that does
  // not compile. In the probe text "quick" is found at 6 and takes places 6 to 10, and "b.own"
  // follows at 12 after one character between them.
  struct TCase {
    const char16_t* Pattern;
    const char16_t* Text;
    Integer Result;
  };
  for (const TCase& c : {TCase{u"quick", u"", 0}, TCase{u"quick", RegExprProbeText, 6},
                         TCase{u"b.own", RegExprProbeText, 12}, TCase{u"cat", RegExprProbeText, 0},
                         TCase{u"(unbalanced", RegExprProbeText, -1}}) {
    WideString error;
    EXPECT_EQ(TestRegularExpression(c.Pattern, c.Text, &error), c.Result) << UTF8Encode(WideString(c.Pattern));
    // The error text is filled exactly when the result is -1; an ordinary miss with the result 0
    // leaves it empty.
    EXPECT_EQ(error.empty(), c.Result >= 0);
  }
}

TEST_F(NotesAndJournalsTest, TheQuickSearchFindsInTheOpenDocument) {
  const Integer folder = NewFolder(false, u"Searching");
  const Integer doc = NewItem(false, folder, u"Searched");
  TNotesAndJournalsForm& w = Open(false);
  ClickNode(doc);
  w.NoteEdit->rve->SetFocus();
  VclTest::TypeText(w.NoteEdit->rve, u"alpha beta alpha gamma");
  TCustomRichViewEdit& rve = *w.NoteEdit->rve;
  // An empty box takes the selection and searches nothing.
  rve.CaretToStart();
  // The argument picks the command: 0 searches from the start of the document, 1 goes on from the
  // present selection.
  w.tbiFindQuickSearchClick(0);
  EXPECT_EQ(w.edQuickSearchTerm->Text(), u"");
  w.edQuickSearchTerm->SetText(u"alpha");
  w.tbiFindQuickSearchClick(0);
  EXPECT_EQ(rve.GetSelText(), u"alpha");
  EXPECT_TRUE(Dialogs->Messages.empty());
  // Both hits read "alpha", so the text alone does not prove that the search moved on. The third
  // call does: after the words at the start and in third place there is nothing left, and the
  // message for no more results appears.
  w.tbiFindQuickSearchClick(1);
  EXPECT_EQ(rve.GetSelText(), u"alpha");
  w.tbiFindQuickSearchClick(1);
  ASSERT_EQ(Dialogs->Messages.size(), 1u);
  EXPECT_EQ(Dialogs->Messages[0].second, u"No more results found.");
  w.edQuickSearchTerm->SetText(u"delta");
  w.tbiFindQuickSearchClick(0);
  ASSERT_EQ(Dialogs->Messages.size(), 2u);
  EXPECT_EQ(Dialogs->Messages[1].second, u"No results were found in this current document.");
  // A pattern; then one that does not compile leaves the caret alone.
  w.edQuickSearchTerm->SetText(u"regex:g.mma");
  w.tbiFindQuickSearchClick(0);
  EXPECT_EQ(rve.GetSelText(), u"gamma");
  const WideString selected = rve.GetSelText();
  w.edQuickSearchTerm->SetText(u"regex:(al");
  w.tbiFindQuickSearchClick(0);
  ASSERT_EQ(Dialogs->Messages.size(), 3u);
  EXPECT_EQ(Dialogs->Messages[2].second, u"There is an error in the regular expression search syntax.");
  EXPECT_EQ(rve.GetSelText(), selected);
  // The history: newest first, at most 20, stored UTF-8.
  for (int i = 0; i < 25; ++i) {
    w.edQuickSearchTerm->SetText(u"t\u00e9rm" + UTF8Decode(std::to_string(i)));
    w.tbiFindQuickSearchClick(0);
  }
  ASSERT_EQ(w.MRUQuickSearch.size(), 20u);
  EXPECT_EQ(w.MRUQuickSearch.front(), u"t\u00e9rm24");
  // The history is written by the save and read by the window made next, and the second list must
  // equal the first in length and at both ends.
  w.SaveSettings();
  TNotesAndJournalsForm& again = Open(false);
  EXPECT_EQ(again.MRUQuickSearch.size(), 20u);
  EXPECT_EQ(again.MRUQuickSearch.front(), u"t\u00e9rm24");
  EXPECT_EQ(again.MRUQuickSearch.back(), u"t\u00e9rm5");
}

TEST_F(NotesAndJournalsTest, EditingInANewWindowMakesThePaneReadOnly) {
  const Integer folder = NewFolder(false, u"Two editors");
  const Integer doc = NewItem(false, folder, u"Shared");
  TNotesAndJournalsForm& w = Open(false);
  ClickNode(doc);
  w.NoteEdit->rve->SetFocus();
  VclTest::TypeText(w.NoteEdit->rve, u"Draft");
  w.actEditInNewWindow->Execute();
  std::vector<TJotletForm*> jotlets = JotletWindowList().Forms();
  // The new window is found by the document it is bound to and not by its position in the list, as
  // other small note windows may be open.
  auto it = std::find_if(jotlets.begin(), jotlets.end(), [&](TJotletForm* j) { return j->BoundNoteId == doc; });
  ASSERT_NE(it, jotlets.end());
  TJotletForm* jotlet = *it;
  EXPECT_TRUE(w.NoteEdit->rve->ReadOnly());
  // The unsaved word must travel with the document: the new window already shows it and counts as
  // changed, while the pane behind stops accepting input so that the same text is not edited in
  // two places.
  EXPECT_TRUE(jotlet->IsModified()) << "the unsaved text went on in the new window";
  EXPECT_EQ(Paragraphs(*jotlet->rve), "Draft");
  // Shown again while the other edits it: read-only, and that one in front.
  ClickNode(folder);
  ClickNode(doc);
  EXPECT_TRUE(w.NoteEdit->rve->ReadOnly());
  // The test closes the other window by deleting it. The pane learns of it through a posted
  // message, so its state is checked only after the messages have run.
  delete jotlet;
  VclTest::RunPostedMessages();
  EXPECT_FALSE(w.NoteEdit->rve->ReadOnly()) << "editable again once the other window closed";
}

TEST_F(NotesAndJournalsTest, DroppedFilesAreLinkedToTheOpenItem) {
  const Integer folder = NewFolder(false, u"Dropping");
  const Integer doc = NewItem(false, folder, u"With files");
  TNotesAndJournalsForm& w = Open(false);
  // Without an open item nothing is linked.
  ClickNode(folder);
  // With a folder chosen no document is open, so the list of files is dropped without a link; the
  // last lookup in the table confirms that not even a file row was made for it.
  w.LinkDroppedFiles({u"/home/user/ignored.txt"});
  EXPECT_EQ(LinkCount(1000, doc), 0);
  ClickNode(doc);
  w.LinkDroppedFiles({u"/home/user/plan.odt", u"/home/user/map.png"});
  EXPECT_EQ(LinkCount(1000, doc), 2);
  TPlixDBTable& files = dm->Table("FileLinkProperties");
  ASSERT_TRUE(files.Locate("LinkedFileName", Variant(WideString(u"/home/user/plan.odt")), {}));
  EXPECT_EQ(files.GetInteger("ConnectionType"), 60000);
  EXPECT_FALSE(files.Locate("LinkedFileName", Variant(WideString(u"/home/user/ignored.txt")), {}));
  // The links list shows them under their group.
  ASSERT_EQ(w.vstNoteLinksList->RootNodeCount(), 1u);
  EXPECT_EQ(w.vstNoteLinksList->GetFirst()->ChildCount(), 2u);
}

// Each mode is drawn in the dark and in the light theme, which gives four pictures. The size check
// of 1000 bytes only shows that a picture was written; its look is not compared.
TEST_F(NotesAndJournalsTest, BothModesArePictured) {
  const Integer folder = NewFolder(true, u"Pictured");
  NewItem(true, folder, u"Morning walk", Now(), u"Met the neighbours by the lake.");
  NewItem(true, folder, u"Evening", Now(), u"Read two chapters.");
  const Integer docs = NewFolder(false, u"Pictured documents");
  NewItem(false, docs, u"Shopping", Now(), u"Bread, apples, tea.");
  NewItem(false, docs, u"Ideas", Now(), u"A shed for the bikes.");
  for (bool journal : {false, true}) {
    TNotesAndJournalsForm& w = Open(journal);
    // Mode 0 shows the current month, and the items are dated now, so the journal's entries fall
    // inside it.
    w.FilterItemClick(0);
    ClickNode(journal ? folder : docs);
    for (bool dark : {false, true}) {
      dark ? dm->actThemeSetToHarlaxonExecute(nullptr) : dm->actThemeSetToHarlaxonLightExecute(nullptr);
      w.ApplyThemeColors();
      ClickNode(journal ? folder : docs);
      const std::string file =
          ShotFile(std::string(journal ? "Journal" : "Documents") + (dark ? "_dark.png" : "_light.png"));
      ASSERT_TRUE(VclTest::GrabPng(&w, file));
      EXPECT_GT(fs::file_size(file), 1000u);
    }
  }
  // Back to the light theme, since the data module keeps the chosen theme for the tests that
  // follow.
  dm->actThemeSetToHarlaxonLightExecute(nullptr);
}

// Through the window's controls, across a close and a reopen of the
// database: a document and a journal entry typed into are there again.
// The section header and the status bar stay hidden across a reopen, each
// on its own, and show again once shown.
TEST_F(NotesAndJournalsTest, TheHeaderAndStatusBarKeepTheirVisibility) {
  TNotesAndJournalsForm& w = Open(true);
  EXPECT_TRUE(w.PanelSectionHeader->Visible());
  EXPECT_TRUE(w.tbStatusBar->Visible());
  w.PanelSectionHeader->SetVisible(false);
  w.SaveSettings();
  {
    TplixRegistry settings(dm->Folders().SettingsFileName());
    ASSERT_TRUE(settings.OpenKey("Journals", false));
    EXPECT_FALSE(settings.ReadBool("PanelSectionHeader.visible"));
    EXPECT_TRUE(settings.ReadBool("StatusBar.visible"));
  }
  TNotesAndJournalsForm& hidden = Open(true);
  EXPECT_FALSE(hidden.PanelSectionHeader->Visible());
  EXPECT_TRUE(hidden.tbStatusBar->Visible());
  hidden.PanelSectionHeader->SetVisible(true);
  hidden.tbStatusBar->SetVisible(false);
  hidden.SaveSettings();
  TNotesAndJournalsForm& again = Open(true);
  EXPECT_TRUE(again.PanelSectionHeader->Visible());
  EXPECT_FALSE(again.tbStatusBar->Visible());
  // The settings file is shared by the suite, so the last state is saved with both parts visible
  // again.
  again.tbStatusBar->SetVisible(true);
  again.SaveSettings();
}

// The links list's columns, the toolbars' places and layout and, for a
// window of its own, its place: written on save, read when the window is
// made again. A window docked in the main window keeps no place.
TEST_F(NotesAndJournalsTest, TheWindowKeepsItsColumnsToolbarsAndPlace) {
  // The layouts are those of toolbars with pictures: the program's small
  // pictures, or a list of that size where the suite has none.
  TCustomImageList* const smallImages = dm->ImageListSmall;
  // A list made here is deleted at the end, after the window: the scroller of the links tab holds
  // the same pointer, as the check on its arrow images shows.
  if (smallImages == nullptr) dm->ImageListSmall = new TImageList(dm);
  TNotesAndJournalsForm& w = Open(false);
  EXPECT_EQ(w.Name(), "NotesAndJournalsForm");
  // The links list's one slanted tab, with the data module's arrows.
  EXPECT_EQ(w.RecordTabs->TabStyle(), tsSingleSlant);
  ASSERT_EQ(w.RecordTabs->AdvTabs()->Count(), 1);
  EXPECT_EQ(w.RecordTabs->AdvTabs()->Items(0)->Caption(), u"Related Links");
  EXPECT_EQ(w.RecordTabs->Scroller()->ArrowImages(), dm->ImageListSmall);
  EXPECT_EQ(w.RecordTabs->Scroller()->PrevImageIndex(), 232);
  EXPECT_EQ(w.RecordTabs->Scroller()->NextImageIndex(), 233);
  // Docked, as in the main window; a place stored before stays as it was.
  w.SetBorderStyle(bsNone);
  {
    TplixRegistry settings(dm->Folders().SettingsFileName());
    ASSERT_TRUE(settings.OpenKey("Documents", true));
    settings.WriteInteger("Left", 777);
    settings.Close();
  }
  TVTHeader* header = w.vstNoteLinksList->Header();
  ASSERT_EQ(header->Columns()->Count(), 3);
  EXPECT_EQ(header->Columns()->Items(1)->Text(), u"Details");
  header->Columns()->Items(0)->SetWidth(222);
  // An empty set of options takes the visible flag away from the second column, so it is saved as
  // hidden while its width stays stored.
  header->Columns()->Items(1)->SetOptions(TVTColumnOptions{});
  header->SetSortColumn(2);
  header->SetSortDirection(sdDescending);
  w.tbNavigator->SetVisible(false);
  w.SaveSettings();
  {
    TplixRegistry settings(dm->Folders().SettingsFileName());
    ASSERT_TRUE(settings.OpenKey("Documents", false));
    // The values expected after the changes: the first column at its new width of 222, the other
    // two at 100, sorting by column 2, and descending stored as 1.
    const std::vector<std::pair<const char*, Integer>> numbers{
        {"vstNoteLinks.ListViewColWid.0", 222}, {"vstNoteLinks.ListViewColWid.1", 100},
        {"vstNoteLinks.ListViewColWid.2", 100}, {"vstNoteLinks.ListViewColPos.2", 2},
        {"vstNoteLinks.Header.SortColumn", 2},  {"vstNoteLinks.Header.SortDirection", 1}};
    for (const auto& [key, value] : numbers) {
      ASSERT_TRUE(settings.ValueExists(key)) << key;
      EXPECT_EQ(settings.ReadInteger(key), value) << key;
    }
    EXPECT_TRUE(settings.ReadBool("vstNoteLinks.ListViewColVis.0"));
    EXPECT_FALSE(settings.ReadBool("vstNoteLinks.ListViewColVis.1"));
    EXPECT_EQ(settings.ReadInteger("Left"), 777);
    settings.CloseKey();
    ASSERT_TRUE(settings.OpenKey("Documents\\Toolbar_tbNavigator", false));
    ASSERT_TRUE(settings.ValueExists("Visible"));
    EXPECT_FALSE(settings.ReadBool("Visible"));
    settings.CloseKey();
    ASSERT_TRUE(settings.KeyExists("NotesAndJournalsForm\\ToolbarOptions"));
    ASSERT_TRUE(settings.OpenKey("NotesAndJournalsForm\\ToolbarOptions", false));
    EXPECT_EQ(settings.ReadInteger("tbMain_Items.Count"), w.tbMain->Items()->Count());
    EXPECT_EQ(settings.ReadInteger("tbMain_ImageSize"), 16);
    // A main toolbar of two separators.
    settings.WriteInteger("tbMain_Items.Count", 2);
    settings.WriteString("tbMain_Items.0.Action", "Separator");
    settings.WriteString("tbMain_Items.1.Action", "Separator");
    settings.Close();
  }
  TNotesAndJournalsForm& again = Open(false);
  TVTHeader* reread = again.vstNoteLinksList->Header();
  EXPECT_EQ(reread->Columns()->Items(0)->Width(), 222);
  EXPECT_FALSE(reread->Columns()->Items(1)->IsVisible());
  EXPECT_TRUE(reread->Columns()->Items(2)->IsVisible());
  EXPECT_EQ(reread->SortColumn(), 2);
  EXPECT_EQ(reread->SortDirection(), sdDescending);
  EXPECT_FALSE(again.tbNavigator->Visible());
  ASSERT_EQ(again.tbMain->Items()->Count(), 2);
  EXPECT_EQ(again.tbMain->Items()->Items(1)->ItemKind(), ikSeparator);
  // A window of its own keeps its place; a maximised one only that.
  again.SetBorderStyle(bsSizeable);
  again.SetBounds(30, 40, 900, 600);
  again.SaveSettings();
  {
    TplixRegistry settings(dm->Folders().SettingsFileName());
    ASSERT_TRUE(settings.OpenKey("Documents", false));
    EXPECT_FALSE(settings.ReadBool("Maximized"));
    EXPECT_EQ(settings.ReadInteger("Left"), 30);
    EXPECT_EQ(settings.ReadInteger("Top"), 40);
    EXPECT_EQ(settings.ReadInteger("Width"), 900);
    EXPECT_EQ(settings.ReadInteger("Height"), 600);
    // A mark to see when the place is read. The window made next is not at 12 at first; once it
    // has a border of its own and loads the settings again, it takes 12 together with the saved
    // top, width and height.
    settings.WriteInteger("Left", 12);
    settings.Close();
  }
  TNotesAndJournalsForm& placed = Open(false);
  EXPECT_NE(placed.Left(), 12);
  placed.SetBorderStyle(bsSizeable);
  placed.LoadSettings();
  EXPECT_EQ(placed.Left(), 12);
  EXPECT_EQ(placed.Top(), 40);
  EXPECT_EQ(placed.Width(), 900);
  EXPECT_EQ(placed.Height(), 600);
  // Back to the designed look for the other tests.
  placed.SetBorderStyle(bsNone);
  placed.vstNoteLinksList->Header()->Columns()->Items(0)->SetWidth(150);
  placed.vstNoteLinksList->Header()->Columns()->Items(1)->SetOptions(TVTColumnOptions{coVisible});
  placed.vstNoteLinksList->Header()->SetSortColumn(NoColumn);
  placed.vstNoteLinksList->Header()->SetSortDirection(sdAscending);
  placed.tbNavigator->SetVisible(true);
  placed.SaveSettings();
  TplixRegistry settings(dm->Folders().SettingsFileName());
  ASSERT_TRUE(settings.OpenKey("NotesAndJournalsForm\\ToolbarOptions", false));
  settings.WriteInteger("tbMain_Items.Count", 0);
  settings.Close();
  // The journal window is the program's second of its kind, with layouts of
  // its own.
  EXPECT_EQ(Open(true).Name(), "NotesAndJournalsForm_1");
  // The window has to go before the picture list it uses is deleted; TearDown would close it too
  // late.
  CloseWindow();
  if (smallImages == nullptr) {
    delete dm->ImageListSmall;
    dm->ImageListSmall = nullptr;
  }
}

// "Spell As You Type" of the window's Tools menu follows the pane's own
// command: on only while the open item can be edited, switching the
// setting and the editor's live spelling together.
TEST_F(NotesAndJournalsTest, SpellAsYouTypeSwitchesTheOpenItemsLiveSpelling) {
  const Integer doc = NewItem(false, NewFolder(false, u"Spelled"), u"Spelled document");
  TNotesAndJournalsForm& w = Open(false);
  // The previous value is kept for the end and the setting starts as false, so the first click
  // must switch it on and the second one off.
  const bool before = dm->Settings.SpellAsYouType;
  dm->Settings.SpellAsYouType = false;
  ClickNode(doc);
  TTBCustomItem* item = nullptr;
  // The menu entry is found through its action, so the test does not depend on where in the Tools
  // menu it stands.
  for (Integer i = 0; i < w.smTools->Count(); ++i)
    if (w.smTools->Items(i)->Action() == w.tnaSpellAsYouType) item = w.smTools->Items(i);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(w.tnaSpellAsYouType->Caption(), u"Spell As You Type");
  w.UpdateActions();
  ASSERT_TRUE(w.tnaSpellAsYouType->Enabled());
  EXPECT_FALSE(w.tnaSpellAsYouType->Checked());
  item->Click();
  EXPECT_TRUE(dm->Settings.SpellAsYouType);
  EXPECT_TRUE(w.NoteEdit->rve->LiveSpellingActive());
  w.UpdateActions();
  EXPECT_TRUE(w.tnaSpellAsYouType->Checked());
  item->Click();
  EXPECT_FALSE(dm->Settings.SpellAsYouType);
  EXPECT_FALSE(w.NoteEdit->rve->LiveSpellingActive());
  // Read-only, the command is off and changes nothing.
  w.NoteEdit->rve->SetReadOnly(true);
  w.UpdateActions();
  EXPECT_FALSE(w.tnaSpellAsYouType->Enabled());
  w.NoteEdit->rve->SetReadOnly(false);
  dm->Settings.SpellAsYouType = before;
}

// What document links and the search window ask of the documents window,
// through the program's link services: the editor scrolled to a checkpoint,
// the quick search run; nothing reaches a window that is not there.
TEST_F(NotesAndJournalsTest, TheLinkServicesReachTheDocumentsWindow) {
  const Integer folder = NewFolder(false, u"Linked to");
  const Integer doc = NewItem(false, folder, u"Anchored");
  TShellLinkServices services;
  // No window is open at this point, and the two calls have no result to check: the test only
  // requires that they return without doing harm.
  services.GoToDocumentAnchor(u"Middle");
  services.RunDocumentQuickSearch(u"beta");
  TNotesAndJournalsForm& w = Open(false);
  ASSERT_TRUE(services.SelectFolderNode(SectionDocuments, doc));
  EXPECT_EQ(dm->DatabaseState.CurrentNoteID, doc);
  TCustomRichViewEdit& rve = *w.NoteEdit->rve;
  // 150 lines, a table of two rows after line 60 with a checkpoint in its
  // second row; "middle" on line 10, "Middle" on lines 30 and 50.
  rve.Clear();
  TCustomRVData& data = rve.RVData();
  auto line = [&](int i) {
    data.AddNLW(u"line " + UTF8Decode(std::to_string(i)) + (i == 100 ? u" beta" : u""), 0, 0);
    if (i == 10) data.GetItem(data.ItemCount() - 1).Checkpoint = TRVCheckpoint{u"middle", false};
    if (i == 30 || i == 50) data.GetItem(data.ItemCount() - 1).Checkpoint = TRVCheckpoint{u"Middle", false};
  };
  for (int i = 0; i <= 60; ++i) line(i);
  auto table = std::make_unique<TRVTableItemInfo>(2, 1);
  table->Cells(0, 0)->SetItemTextW(0, u"upper cell");
  table->Cells(1, 0)->SetItemTextW(0, u"lower cell");
  table->Cells(1, 0)->GetItem(0).Checkpoint = TRVCheckpoint{u"Cell", false};
  data.AddTable(std::move(table), 0);
  const Integer tableItem = data.ItemCount() - 1;
  for (int i = 61; i < 150; ++i) line(i);
  rve.Format();
  // With a scroll step of 1 the scroll position counts single pixels and can be compared directly
  // with a checkpoint's top; a larger step would round it.
  rve.VSmallStep = 1;
  VclTest::RunPostedMessages();
  const Integer lineHeight = (rve.CheckpointTop(u"Middle") - rve.CheckpointTop(u"middle")) / 20;
  ASSERT_GT(rve.CheckpointTop(u"middle"), 0);
  ASSERT_GT(lineHeight, 0);
  // A checkpoint can reach the top of the view only if the document goes on far enough below it.
  // The lines after the table provide that, and this check keeps a shorter document from making
  // the scroll checks misleading.
  ASSERT_GT(rve.VScrollMax(), rve.CheckpointTop(u"Cell"));
  struct TCase {
    const char16_t* Anchor;
    Integer Item;
  };
  for (const TCase& c : {TCase{u"Middle", 30}, TCase{u"middle", 10}}) {
    services.GoToDocumentAnchor(c.Anchor);
    EXPECT_EQ(rve.VScrollPos(), rve.CheckpointTop(c.Anchor)) << UTF8Encode(WideString(c.Anchor));
    Integer item = -1, offset = 0;
    ASSERT_TRUE(rve.GetItemAt(rve.LeftMargin() + 2, 2, item, offset));
    EXPECT_EQ(item, c.Item) << "the checkpoint's line at the top";
  }
  // In a table, the cell's checkpoint: below the table's top, above line 61.
  rve.CaretToStart();
  services.GoToDocumentAnchor(u"Cell");
  EXPECT_EQ(rve.VScrollPos(), rve.CheckpointTop(u"Cell"));
  EXPECT_GT(rve.CheckpointTop(u"Cell"), rve.CheckpointTop(u"Middle") + 30 * lineHeight);
  Integer item = -1, offset = 0;
  ASSERT_TRUE(rve.GetItemAt(rve.LeftMargin() + 2, 2, item, offset));
  // A hit inside a table may be reported as the table's own item number or as the first item
  // within the cell, so both 61 and 0 are accepted.
  EXPECT_TRUE(item == tableItem || item == 0) << item;
  // No checkpoint of that name: the view stays.
  const Integer before = rve.VScrollPos();
  // Neither a name that differs only in case nor an empty one may scroll; the stored scroll
  // position is compared after both calls.
  services.GoToDocumentAnchor(u"MIDDLE");
  services.GoToDocumentAnchor(u"");
  EXPECT_EQ(rve.VScrollPos(), before);
  EXPECT_EQ(rve.CheckpointTop(u"MIDDLE"), -1);

  // The quick search: the text into the box, Find First from the start.
  const WideString box = w.edQuickSearchTerm->Text();
  services.RunJournalQuickSearch(u"line");
  EXPECT_EQ(w.edQuickSearchTerm->Text(), box) << "the journal window is not open";
  services.RunDocumentQuickSearch(u"beta");
  EXPECT_EQ(w.edQuickSearchTerm->Text(), u"beta");
  EXPECT_EQ(rve.GetSelText(), u"beta");
  EXPECT_EQ(rve.CurItemNo(), tableItem + 100 - 60);
  ASSERT_FALSE(w.MRUQuickSearch.empty());
  EXPECT_EQ(w.MRUQuickSearch.front(), u"beta");
  EXPECT_TRUE(Dialogs->Messages.empty());
  services.RunDocumentQuickSearch(u"gamma");
  ASSERT_EQ(Dialogs->Messages.size(), 1u);
  EXPECT_EQ(Dialogs->Messages[0].second, u"No results were found in this current document.");
}

// A journal link moves the navigator to the entry's day, which brings the
// entry into the tree to be selected; the search window's body search runs
// in the journal's quick search.
TEST_F(NotesAndJournalsTest, TheLinkServicesReachTheJournalWindow) {
  const Integer folder = NewFolder(true, u"Long ago");
  // Years before the present month, so the month view of a new window cannot contain it; the steps
  // below depend on the entry being out of view at first.
  const TDateTime day = EncodeDate(2019, 3, 14);
  const Integer entry = NewItem(true, folder, u"Old entry", day + 0.4);
  TShellLinkServices services;
  services.ShowJournalDate(day);
  EXPECT_FALSE(services.SelectFolderNode(SectionJournal, entry)) << "no journal window";
  TNotesAndJournalsForm& w = Open(true);
  w.FilterItemClick(0);
  VclTest::RunPostedMessages();
  TDateNavigator& nav = *w.JournalDateNavigator;
  ASSERT_NE(static_cast<Integer>(nav.Date()), static_cast<Integer>(day));
  EXPECT_FALSE(w.MarkedDays().count(static_cast<Integer>(day)));
  // The tree holds only the entries of the shown period, so selecting by id fails until the
  // navigator has been moved to the entry's date.
  EXPECT_FALSE(services.SelectFolderNode(SectionJournal, entry)) << "outside the shown months";
  // The time part of 0.7 differs from the entry's own 0.4 on purpose: only the day may count for
  // the navigator and for finding the entry.
  services.ShowJournalDate(day + 0.7);
  VclTest::RunPostedMessages();
  EXPECT_EQ(static_cast<Integer>(nav.Date()), static_cast<Integer>(day));
  EXPECT_TRUE(w.MarkedDays().count(static_cast<Integer>(day)));
  ASSERT_TRUE(services.SelectFolderNode(SectionJournal, entry));
  VclTest::RunPostedMessages();
  ASSERT_NE(Focused(), nullptr);
  EXPECT_EQ(Focused()->id, entry);
  EXPECT_EQ(dm->CurrentJournalID, entry);
  TCustomRichViewEdit& rve = *w.NoteEdit->rve;
  rve.SetFocus();
  VclTest::TypeText(&rve, u"a walk by the river");
  const WideString box = w.edQuickSearchTerm->Text();
  services.RunDocumentQuickSearch(u"walk");
  EXPECT_EQ(w.edQuickSearchTerm->Text(), box) << "the documents window is not open";
  services.RunJournalQuickSearch(u"river");
  EXPECT_EQ(w.edQuickSearchTerm->Text(), u"river");
  EXPECT_EQ(rve.GetSelText(), u"river");
  EXPECT_TRUE(Dialogs->Messages.empty());
  // The typed text is stored explicitly here, as no other node is chosen afterwards, and then
  // looked up in the database.
  w.SaveCurrent();
  EXPECT_NE(Body(true, entry).find("river"), AnsiString::npos);
}

TEST_F(NotesAndJournalsTest, ADocumentAndAnEntryMadeThroughTheWindowSurviveAReopen) {
  const Integer docs = NewFolder(false, u"Kept documents");
  const Integer diary = NewFolder(true, u"Kept journal");
  // A pointer and not a reference, because the test opens several windows one after another and
  // each Open deletes the one before.
  TNotesAndJournalsForm* w = &Open(false);
  ClickNode(docs);
  ClickCommand(w->actAddNote);
  ASSERT_NE(Focused(), nullptr);
  const Integer doc = Focused()->id;
  w->vstNJTree->CancelEditNode();
  ClickNode(doc);
  ASSERT_EQ(w->CurrentItemId(), doc);
  w->NoteEdit->rve->SetFocus();
  VclTest::TypeText(w->NoteEdit->rve, u"Remember the lanterns");
  // Choosing the folder stores the document, so the window can be deleted in the next step without
  // the text being lost.
  ClickNode(docs);
  CloseWindow();

  w = &Open(true);
  TDateNavigator& nav = *w->JournalDateNavigator;
  const TDateTime day = EncodeDate(2026, 7, 9);
  // The date is set first so that July is on display and the day has a cell to click; the click
  // then selects that day the way a user would, and the new entry is expected to be dated to it.
  nav.SetDate(day);
  const TRect cell = nav.DayRect(day);
  VclTest::Click(&nav, (cell.Left + cell.Right) / 2, (cell.Top + cell.Bottom) / 2);
  VclTest::RunPostedMessages();
  ClickNode(diary);
  ClickCommand(w->actAddNote);
  ASSERT_NE(Focused(), nullptr);
  const Integer entry = Focused()->id;
  EXPECT_EQ(Focused()->FolderType, 102);
  ClickNode(entry);
  ASSERT_EQ(w->CurrentItemId(), entry);
  w->NoteEdit->rve->SetFocus();
  VclTest::TypeText(w->NoteEdit->rve, u"Swam across the bay");
  // Closing the window stores the open entry.
  w->Close();
  VclTest::RunPostedMessages();
  // The window frees itself on closing.
  Window = nullptr;

  // Copied by value before the database is closed, because the setting does not keep the name
  // across a reopen.
  const WideString file = dm->Settings.CurrentDatabaseFileName;
  dm->CloseDatabase();
  ASSERT_TRUE(dm->OpenDatabaseByName(file));
  w = &Open(false);
  ClickNode(doc);
  EXPECT_EQ(Paragraphs(*w->NoteEdit->rve), "Remember the lanterns");
  w->edQuickSearchTerm->SetText(u"lanterns");
  w->tbiFindQuickSearchClick(0);
  EXPECT_EQ(w->NoteEdit->rve->GetSelText(), u"lanterns");
  w = &Open(true);
  w->JournalDateNavigator->SetDate(day);
  // The dates are read again explicitly, so the mark on the day comes from the reopened database.
  w->LoadJournalDates(0, 0);
  EXPECT_TRUE(w->JournalDateNavigator->IsMarked(day)) << "the navigator marks the entry's day";
  TPlixDBTable& diaryRows = dm->Table("DiaryProperties");
  ASSERT_TRUE(diaryRows.Locate("DiaryId", Variant(entry), {}));
  EXPECT_EQ(std::floor(diaryRows.GetDateTime("DiaryDate")), day);
  ClickNode(entry);
  EXPECT_EQ(Paragraphs(*w->NoteEdit->rve), "Swam across the bay");
  w->edQuickSearchTerm->SetText(u"bay");
  w->tbiFindQuickSearchClick(0);
  EXPECT_EQ(w->NoteEdit->rve->GetSelText(), u"bay");
}

// The rich-text command pack of the documents window's editor: its dialogs
// open from the editor's menu, and what they insert is stored with the
// document and found again after the database was closed and reopened.
TEST_F(NotesAndJournalsTest, ATableAndASymbolInsertedThroughTheEditorsMenuSurviveAReopen) {
  const Integer docs = NewFolder(false, u"Pack documents");
  const Integer doc = NewItem(false, docs, u"Packing list");
  TNotesAndJournalsForm* w = &Open(false);
  ClickNode(doc);
  ASSERT_EQ(w->CurrentItemId(), doc);
  TCustomRichViewEdit& rve = *w->NoteEdit->rve;
  rve.SetFocus();
  VclTest::TypeText(&rve, u"Costs ");
  TMenuItem* root = w->NoteEdit->pmFullEditorMenu->Items();
  // Looks up a command by the captions of its submenu and of the entry itself, two levels deep,
  // and gives null when either is absent, which the callers check before clicking.
  auto entry = [root](const WideString& Sub, const WideString& Caption) -> TMenuItem* {
    for (Integer i = 0; i < root->Count(); ++i) {
      TMenuItem* sub = root->Items(i);
      if (sub->Caption() != Sub) continue;
      for (Integer k = 0; k < sub->Count(); ++k)
        if (sub->Items(k)->Caption() == Caption) return sub->Items(k);
    }
    return nullptr;
  };

  // "Symbol...": a click on the section sign's cell chooses it.
  TMenuItem* symbol = entry(u"Insert Other...", u"Symbol...");
  ASSERT_NE(symbol, nullptr);
  bool symbolShown = false;
  // The answer is prepared before the menu click, since the dialog is modal and the click does not
  // return until it is closed. The flag set inside tells a dialog that was answered from one that
  // never opened.
  VclTest::AnswerModal([&](TCustomForm* F) {
    auto* d = dynamic_cast<TfrmRVSymbol*>(F);
    ASSERT_NE(d, nullptr);
    symbolShown = true;
    // The grid shows the characters in rows from left to right, starting at FirstChar. The index
    // within it is split by the number of columns: the remainder gives the column and the quotient
    // the row, and 5 more pixels put the click inside the cell.
    const Integer code = 0xA7 - TfrmRVSymbol::FirstChar;
    VclTest::Click(d->pbChars, (code % TfrmRVSymbol::Columns) * TfrmRVSymbol::CellSize + 5,
                   (code / TfrmRVSymbol::Columns) * TfrmRVSymbol::CellSize + 5);
    EXPECT_EQ(d->Chosen, u'\u00A7');
    const std::string shot = ShotFile("Documents_Symbol_dialog.png");
    ASSERT_TRUE(VclTest::GrabPng(F, shot));
    EXPECT_GT(fs::file_size(shot), 1000u);
    d->btnOK->Click();
  });
  symbol->Click();
  VclTest::RunPostedMessages();
  EXPECT_TRUE(symbolShown) << "the symbol dialog opened from the documents editor";

  // "Insert Table...": two rows of three cells.
  TMenuItem* table = entry(u"Table", u"Insert Table...");
  ASSERT_NE(table, nullptr);
  bool tableShown = false;
  VclTest::AnswerModal([&](TCustomForm* F) {
    auto* d = dynamic_cast<TfrmRVInsertTable*>(F);
    ASSERT_NE(d, nullptr);
    tableShown = true;
    d->seRows.SetValue(2);
    d->seCols.SetValue(3);
    const std::string shot = ShotFile("Documents_InsertTable_dialog.png");
    ASSERT_TRUE(VclTest::GrabPng(F, shot));
    EXPECT_GT(fs::file_size(shot), 1000u);
    d->btnOK->Click();
  });
  table->Click();
  VclTest::RunPostedMessages();
  EXPECT_TRUE(tableShown) << "the table dialog opened from the documents editor";
  // A further dialog that nobody had prepared an answer for would be counted here.
  EXPECT_EQ(VclTest::UnansweredModals(), 0);
  // Choosing another node stores the open document.
  ClickNode(docs);
  CloseWindow();

  // The suite's database by its path: a reopen by name leaves the setting empty.
  const WideString file = UTF8Decode(*Folder / "journal.vxm");
  dm->CloseDatabase();
  ASSERT_TRUE(dm->OpenDatabaseByName(file));
  w = &Open(false);
  ClickNode(doc);
  ASSERT_EQ(w->CurrentItemId(), doc);
  TCustomRVData& data = w->NoteEdit->rve->RVData();
  EXPECT_NE(Paragraphs(*w->NoteEdit->rve).find("Costs \u00A7"), std::string::npos) << Paragraphs(*w->NoteEdit->rve);
  const TRVTableItemInfo* found = nullptr;
  // The document holds one table, so the loop needs no early end. Its rows, columns, width and
  // padding are checked on the copy loaded from the reopened database.
  for (Integer i = 0; i < data.ItemCount(); ++i)
    if (data.GetItemKind(i) == rvkTable) found = data.GetItem(i).Table.get();
  ASSERT_NE(found, nullptr) << "the inserted table was stored";
  EXPECT_EQ(found->RowCount(), 2);
  EXPECT_EQ(found->ColCount(), 3);
  EXPECT_EQ(found->BestWidth, -100) << "the pack's tables are 100 percent wide";
  EXPECT_EQ(found->CellPadding, 4);
}

// ---- import, export and printing ---------------------------------------------------------

std::string NJFixture(const std::string& Name) {
  // Without the variable the bare name is returned, so the file is then looked for in the working
  // directory.
  const char* folder = std::getenv("VX_NOTES_FIXTURES");
  return folder != nullptr ? std::string(folder) + "/" + Name : Name;
}

TEST_F(NotesAndJournalsTest, ImportFromFileAsksWithTheDialogAndMakesOneDocumentPerFile) {
  const Integer docs = NewFolder(false, u"Imported texts");
  TNotesAndJournalsForm& w = Open(false);
  ClickNode(docs);
  Dialogs->OpenDialogs.clear();
  // Three files that differ in their line ends and encoding: CR LF without a final break, a final
  // LF which must not add a paragraph, and single-byte accented letters which must come out as
  // UTF-8.
  Dialogs->OpenFilesAnswer = std::vector<WideString>{
      UTF8Decode(NJFile("alpha.txt", "Alpha one\r\nAlpha two")), UTF8Decode(NJFile("beta.txt", "Beta only\n")),
      UTF8Decode(NJFile("gamma.txt", "Gamma \xE9t\xE9"))};
  w.UpdateActions();
  ASSERT_TRUE(w.actImportOther->Enabled());
  w.actImportOther->Execute();
  VclTest::RunPostedMessages();
  // The prepared answer stays until it is reset, so a later import dialog would otherwise receive
  // the same three files again.
  Dialogs->OpenFilesAnswer.reset();
  ASSERT_EQ(Dialogs->OpenDialogs.size(), 1u);
  const TOpenDatabaseFileDialog& dialog = Dialogs->OpenDialogs.front();
  EXPECT_EQ(dialog.Title, u"Vellumix  - Import File as New Note");
  EXPECT_EQ(dialog.Filter,
            u"RTF files(*.rtf)|*.rtf|Text files (*.txt)|*.txt|jotLet files (*.jtl)|*.jtl|Quillary Data files "
            u"(*.qlr)|*.qlr|Quillary Template/Note files (*.qln)|*.qln|Quillary eBook Publication files "
            u"(*.qlp)|*.qlp|HTML files (*.htm,*.html)|*.htm;*.html|EML Mail Message files (eml)|*.eml|MHT Single "
            u"File HTML (mht)|*.mht|");
  EXPECT_EQ(dialog.FilterIndex, 1);
  EXPECT_TRUE(dialog.HideReadOnly && dialog.PathMustExist && dialog.FileMustExist && dialog.EnableSizing);
  // The chosen files' folder is the next import's.
  EXPECT_EQ(UTF8Encode(dm->Settings.LastImportTextPath), fs::path(*Folder / "alpha.txt").parent_path().string() + "/");
  // Three files: no caption editing, each document with its own text.
  EXPECT_FALSE(w.vstNJTree->IsEditing());
  TVirtualNode* folder = NodeOf(docs);
  ASSERT_EQ(folder->ChildCount(), 3u);
  const std::vector<std::pair<WideString, std::string>> expected{
      {u"alpha", "Alpha one|Alpha two"}, {u"beta", "Beta only"}, {u"gamma", "Gamma \xC3\xA9t\xC3\xA9"}};
  for (Cardinal i = 0; i < 3; ++i) {
    const auto* data = w.vstNJTree->GetNodeRecord<TFolderNodeData>(folder->Child(i));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->Name, expected[i].first);
    EXPECT_EQ(data->FolderType, 202);
    TPlixDBTable& rows = dm->Table("NoteProperties");
    ASSERT_TRUE(rows.Locate("NoteId", Variant(data->id), {}));
    const AnsiString body = Body(false, data->id);
    // The import writes the size column itself, so it is compared with the bytes really stored for
    // each file.
    EXPECT_EQ(rows.GetInteger("DocumentSize"), static_cast<Integer>(body.size()));
    // Stored in the native form, not yet as XML.
    EXPECT_EQ(body.find("<?xml"), AnsiString::npos);
    ClickNode(data->id);
    EXPECT_EQ(Paragraphs(*w.NoteEdit->rve), expected[i].second) << UTF8Encode(data->Name);
  }
  // One file under a focused document: a child, with caption editing.
  const Integer alpha = w.vstNJTree->GetNodeRecord<TFolderNodeData>(folder->Child(0))->id;
  ClickNode(alpha);
  // For this extension the contents are not read: the document is named after the file and stays
  // empty. As a single file it also goes straight into caption editing, unlike the three files
  // above.
  w.ImportFiles({UTF8Decode(NJFile("empty.qln", "whatever is inside"))});
  EXPECT_TRUE(w.vstNJTree->IsEditing());
  w.vstNJTree->CancelEditNode();
  TVirtualNode* alphaNode = NodeOf(alpha);
  ASSERT_EQ(alphaNode->ChildCount(), 1u);
  const auto* empty = w.vstNJTree->GetNodeRecord<TFolderNodeData>(alphaNode->Child(0));
  EXPECT_EQ(empty->Name, u"empty");
  ClickNode(empty->id);
  EXPECT_EQ(Paragraphs(*w.NoteEdit->rve), "");
}

TEST_F(NotesAndJournalsTest, ImportedFilesOfEachKindGiveTheirText) {
  const Integer docs = NewFolder(false, u"Imported kinds");
  TNotesAndJournalsForm& w = Open(false);
  // A native file made by the editor itself.
  ClickNode(docs);
  // The native file is made on the spot: a text is imported, and the editor's contents are saved
  // in its own format, so the test needs no binary fixture for it.
  w.ImportFiles({UTF8Decode(NJFile("seed.txt", "Native words"))});
  w.vstNJTree->CancelEditNode();
  TMemoryStream native;
  w.NoteEdit->rve->SaveRVFToStream(native, false);
  const std::string jtl = NJFile("native.jtl", StreamBytes(native));
  struct Case {
    std::string File;
    std::string Expected;
  };
  const std::vector<Case> cases{
      {NJFile("letter.rtf", "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 Dear {\\b friend}\\par Second\\par}"),
       "Dear friend|Second"},
      {jtl, "Native words"},
      {NJFile("page.html", "<html><body><p>First <b>para</b></p><p>Next</p></body></html>"), "First para|Next"},
      {NJFixture("mail_plain.eml"), "First line|Second line"},
      {NJFixture("mail_html.eml"), "Bold words here"},
      {NJFixture("mail_both.eml"), "Plain version|Html version"},
      {NJFixture("mail_page.mht"), "Saved page"},
  };
  for (const Case& c : cases) {
    // The folder is chosen again before each import, since the import focuses the new document and
    // the next one would otherwise become its child.
    ClickNode(docs);
    w.ImportFiles({UTF8Decode(c.File)});
    w.vstNJTree->CancelEditNode();
    const TFolderNodeData* made = Focused();
    ASSERT_NE(made, nullptr) << c.File;
    ASSERT_EQ(made->FolderType, 202) << c.File;
    // Leaving the new document and coming back forces it to be loaded from the database, so the
    // comparison is about what was stored and not about what the importer left in the editor.
    ClickNode(docs);
    ClickNode(made->id);
    std::string text = Paragraphs(*w.NoteEdit->rve);
    // Trailing empty paragraphs of the HTML importers do not matter here.
    while (text.size() > 0 && text.back() == '|') text.pop_back();
    EXPECT_EQ(text, c.Expected) << c.File;
  }
  EXPECT_TRUE(Dialogs->Messages.empty());
}

TEST_F(NotesAndJournalsTest, MailPicturesComeFromTheAttachmentsOrArePlaceholders) {
  TNotesAndJournalsForm& w = Open(false);
  w.rveNotes->Clear();
  // The mail reader is called directly on the window's working editor, without making a document,
  // so the pictures can be examined one by one.
  w.ImportMailFile(UTF8Decode(NJFixture("mail_related.eml")));
  std::vector<std::pair<Integer, Integer>> sizes;
  std::vector<TColor> corners;
  TCustomRVData& data = w.rveNotes->RVData();
  for (Integer i = 0; i < data.ItemCount(); ++i) {
    TGraphic* picture = data.GetItem(i).Graphic.get();
    if (picture == nullptr) continue;
    sizes.emplace_back(picture->Width(), picture->Height());
    TBitmap bitmap;
    // Each picture is drawn on a bitmap to read the pixel at its centre, whatever graphic class it
    // has. Colours are stored with red in the lowest byte, so 0x0000FF is red and 0xFF0000 is
    // blue.
    bitmap.SetSize(picture->Width(), picture->Height());
    bitmap.Canvas()->Draw(0, 0, picture);
    corners.push_back(bitmap.Canvas()->Pixel(picture->Width() / 2, picture->Height() / 2));
  }
  // The content ID's red picture, the missing one's placeholder of the size
  // asked for, the file name's blue picture.
  ASSERT_EQ(sizes.size(), 3u);
  EXPECT_EQ(sizes[0], (std::pair<Integer, Integer>{3, 2}));
  EXPECT_EQ(sizes[1], (std::pair<Integer, Integer>{7, 5}));
  EXPECT_EQ(sizes[2], (std::pair<Integer, Integer>{4, 4}));
  EXPECT_EQ(corners[0], static_cast<TColor>(0x0000FF));
  EXPECT_EQ(corners[2], static_cast<TColor>(0xFF0000));
  // A damaged file names itself and imports nothing.
  const std::string bad = NJFile("broken.eml", std::string("\x00\x01\x02 not a message", 17));
  w.rveNotes->Clear();
  w.ImportMailFile(UTF8Decode(bad));
  ASSERT_EQ(Dialogs->Messages.size(), 1u);
  EXPECT_EQ(Dialogs->Messages[0].second,
            UTF8Decode(bad) + u"\n\nThis file could not be recognized as a valid EML or MHT file.");
  EXPECT_EQ(w.rveNotes->ItemCount(), 0);
}

TEST_F(NotesAndJournalsTest, ImportedJournalEntriesTakeTheSelectedDay) {
  const Integer diary = NewFolder(true, u"Imported journal");
  TNotesAndJournalsForm& w = Open(true);
  const TDateTime day = EncodeDate(2026, 3, 14);
  w.JournalDateNavigator->SetDate(day);
  ClickNode(diary);
  w.ImportFiles({UTF8Decode(NJFile("trip.txt", "Went north"))});
  w.vstNJTree->CancelEditNode();
  const TFolderNodeData* entry = Focused();
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->FolderType, 102);
  TPlixDBTable& rows = dm->Table("DiaryProperties");
  ASSERT_TRUE(rows.Locate("DiaryId", Variant(entry->id), {}));
  // Importing does not take the present date but the day chosen in the navigator, and the new day
  // is marked there without a reload by the test.
  EXPECT_EQ(std::floor(rows.GetDateTime("DiaryDate")), day);
  EXPECT_TRUE(w.MarkedDays().count(static_cast<Integer>(day)) > 0);
}

TEST_F(NotesAndJournalsTest, ExportWritesEachFormat) {
  const Integer docs = NewFolder(false, u"Exported");
  TNotesAndJournalsForm& w = Open(false);
  ClickNode(docs);
  // A third line of 30 words of 6 letters (209 characters), which the
  // text exports break at blanks into lines of at most 80.
  std::string longLine;
  for (int i = 0; i < 30; ++i) longLine += (i ? " w" : "w") + std::to_string(10000 + i);
  // The name holds a colon and a question mark on purpose. The document keeps them in its title,
  // as the HTML check shows, while the file name proposed for saving drops them and becomes "Re
  // plans".
  w.ImportFiles({UTF8Decode(NJFile("Re: plans?.txt", "Caf\xC3\xA9 plans\nSecond line\n" + longLine))});
  w.vstNJTree->CancelEditNode();
  const Integer doc = Focused()->id;
  ClickNode(doc);
  std::vector<std::string> pages;
  struct Case {
    Integer Index;
    std::string Name;
    std::string Written;
  };
  // The filter index, the name typed into the dialog and the file expected. A foreign extension is
  // replaced, out.x becoming out.jtl, a missing one is added, and css.html stays because the
  // chosen filter allows it.
  const std::vector<Case> cases{{1, "out.x", "out.jtl"},   {2, "out.x", "out.rtf"}, {3, "out8", "out8.txt"},
                                {4, "out16", "out16.txt"}, {5, "page", "page.htm"}, {6, "css.html", "css.html"}};
  for (const Case& c : cases) {
    Dialogs->SaveDialogs.clear();
    Dialogs->SaveAnswer = UTF8Decode(*Folder / c.Name);
    Dialogs->SaveFilterIndex = c.Index;
    w.ExportDocument(false);
    ASSERT_EQ(Dialogs->SaveDialogs.size(), 1u);
    const TSaveFileDialog& dialog = Dialogs->SaveDialogs.front();
    EXPECT_EQ(dialog.Title, u"Export Note Document as File");
    EXPECT_EQ(dialog.DefaultExtension, u"jtl");
    EXPECT_EQ(dialog.FileName, u"Re plans");
    EXPECT_EQ(dialog.Filter,
              u"jotLet Document (*.jtl)|*.jtl|RTF Files (*.rtf)|*.rtf|Text (*.txt)|*.txt|Unicode Text (*.txt)|*.txt|"
              u"HTML - Plain (*.htm;*.html)|*.htm;*.html|HTML - Almost accurate (*.htm;*.html)|*.htm;*.html|");
    AnsiString bytes;
    {
      std::ifstream in(*Folder / c.Written, std::ios::binary);
      ASSERT_TRUE(in) << c.Written;
      bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    switch (c.Index) {
      case 1: {
        TMemoryStream stream;
        stream.WriteBuffer(bytes.data(), static_cast<Integer>(bytes.size()));
        stream.SetPosition(0);
        w.rveNotes->Clear();
        // The native format is read back by the editor itself, and the text must start with the
        // first line.
        ASSERT_TRUE(w.rveNotes->LoadRVFFromStream(stream));
        EXPECT_EQ(UTF8Encode(w.rveNotes->GetPlainText()).find("Caf\xC3\xA9 plans"), 0u);
        break;
      }
      case 2: {
        EXPECT_EQ(bytes.rfind("{\\rtf", 0), 0u);
        // An independent reader finds every line.
        const std::string text = RunCommand("unrtf --text '" + (*Folder / c.Written) + "' 2>/dev/null");
        // The first line is searched for without its accented word, as the outside reader may
        // write that letter in its own way.
        for (const std::string& words : {std::string(" plans"), std::string("Second line"), longLine})
          EXPECT_NE(text.find(words), std::string::npos) << words << "\n" << text;
        break;
      }
      case 3:
      case 4: {
        // One byte a character, or two (after the byte-order mark); lines
        // end in CR LF.
        std::string text;
        if (c.Index == 3) {
          // In the plain text export the accented letter is the single byte E9, though the
          // imported file held it as two bytes of UTF-8.
          EXPECT_NE(bytes.find("Caf\xE9 plans"), AnsiString::npos);
          text = bytes;
        } else {
          EXPECT_EQ(bytes.rfind("\xFF\xFE", 0), 0u);
          // The pattern contains zero bytes, so its length of 8 is given: four characters of two
          // bytes, the low byte first. The loop below starts behind the two-byte mark and keeps
          // the low bytes, turning characters with a high byte into question marks.
          EXPECT_NE(bytes.find(std::string("C\0a\0f\0\xE9\0", 8)), AnsiString::npos);
          for (size_t i = 2; i + 1 < bytes.size(); i += 2) text += bytes[i + 1] == 0 ? bytes[i] : '?';
        }
        std::vector<std::string> lines;
        // Splits at CR LF and keeps the rest after the last break, so a break at the very end
        // would show up as one more, empty line.
        for (size_t at = 0;;) {
          const size_t end = text.find("\r\n", at);
          lines.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
          if (end == std::string::npos) break;
          at = end + 2;
        }
        // Eleven words with their blanks take 11 * 7 - 1 = 76 characters and a twelfth would make
        // 83, over the limit of 80. The 30 words thus fall into 11, 11 and 8, three lines, which
        // with the two short ones makes five.
        ASSERT_EQ(lines.size(), 5u) << text;
        EXPECT_EQ(lines[1], "Second line");
        std::string joined;
        for (size_t i = 2; i < lines.size(); ++i) {
          EXPECT_LE(lines[i].size(), 80u) << lines[i];
          joined += (i > 2 ? " " : "") + lines[i];
        }
        // Joined again with single blanks the pieces must give the original line, so the wrapping
        // loses no word and breaks only at blanks.
        EXPECT_EQ(joined, longLine);
        break;
      }
      default:
        EXPECT_NE(bytes.find("<title>Re: plans?</title>"), AnsiString::npos) << bytes;
        EXPECT_NE(bytes.find("plans"), AnsiString::npos);
        if (c.Index == 6) EXPECT_NE(bytes.find("<style"), AnsiString::npos);
        pages.push_back((*Folder / c.Written));
        break;
    }
  }
  // Both pages read by xmllint's HTML parser without a complaint, and by
  // Python's parser with the document's text.
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(CheckExportedPages(pages, "T Caf\xC3\xA9 plans Second line " + longLine + "\n"), "");
  // The selection alone: two formats, the selected words only.
  Dialogs->SaveDialogs.clear();
  // Offsets count from 1 and the end is exclusive, so 1 to 5 covers the four characters of the
  // accented first word. Only "Caf" is searched for in the result, as the last letter may be
  // written as an escape.
  w.NoteEdit->rve->SetSelectionBounds(0, 1, 0, 5);
  Dialogs->SaveAnswer = UTF8Decode(*Folder / "part.rtf");
  Dialogs->SaveFilterIndex = 2;
  w.ExportDocument(true);
  ASSERT_EQ(Dialogs->SaveDialogs.size(), 1u);
  EXPECT_EQ(Dialogs->SaveDialogs.front().Filter, u"jotLet Document (*.jtl)|*.jtl|RTF Files (*.rtf)|*.rtf|");
  std::ifstream in(*Folder / "part.rtf", std::ios::binary);
  const std::string rtf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(rtf.find("Caf"), std::string::npos);
  EXPECT_EQ(rtf.find("Second"), std::string::npos);
  Dialogs->SaveAnswer.reset();
  Dialogs->SaveFilterIndex = 0;
}

// The pictures of an HTML export are files of their own beside the page,
// with bare names that differ (three pictures, two of them alike).
TEST_F(NotesAndJournalsTest, ExportedPagesKeepTheirPicturesUnderBareUniqueNames) {
  const Integer doc = NewItem(false, NewFolder(false, u"Exported pictures"), u"Pictured");
  TNotesAndJournalsForm& w = Open(false);
  ClickNode(doc);
  TCustomRichViewEdit& editor = *w.NoteEdit->rve;
  editor.Clear();
  editor.AddNLW(u"Three pictures", 0, 0);
  // The first two pictures are equal, so names derived from the contents or reused for the same
  // picture would collide and fail the comparisons at the end.
  for (const TColor colour : {clRed, clRed, clBlue}) {
    auto picture = std::make_unique<TBitmap>();
    picture->SetSize(4, 3);
    picture->Canvas()->Brush()->SetColor(colour);
    picture->Canvas()->FillRect(TRect(0, 0, 4, 3));
    editor.AddPicture(std::move(picture), 0);
  }
  editor.Format();
  const fs::path out = *Folder / "pictures";
  fs::create_directories(out);
  Dialogs->SaveAnswer = UTF8Decode(out / "page.htm");
  Dialogs->SaveFilterIndex = 5;
  w.ExportDocument(false);
  Dialogs->SaveAnswer.reset();
  Dialogs->SaveFilterIndex = 0;
  std::ifstream in(out / "page.htm", std::ios::binary);
  const std::string page((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> sources;
  // Collects the text between the quotes after each src=" mark, which is 5 characters long. The
  // order is that of the page, so the list can also serve as the checker's expected picture lines.
  for (size_t at = page.find("src=\""); at != std::string::npos; at = page.find("src=\"", at + 1)) {
    const size_t start = at + 5;
    sources.push_back(page.substr(start, page.find('"', start) - start));
  }
  ASSERT_EQ(sources.size(), 3u) << page;
  for (const std::string& source : sources) {
    // A slash would mean a path; a bare name keeps the page and its pictures working when the
    // folder is moved.
    EXPECT_EQ(source.find('/'), std::string::npos) << source;
    EXPECT_EQ(source.rfind("img", 0), 0u) << source;
    EXPECT_TRUE(fs::is_regular_file(out / source)) << source;
  }
  EXPECT_NE(sources[0], sources[1]);
  EXPECT_NE(sources[1], sources[2]);
  EXPECT_NE(sources[0], sources[2]);
  EXPECT_EQ(CheckExportedPages({(out / "page.htm").string()},
                               "T Three pictures\nI " + sources[0] + "\nI " + sources[1] + "\nI " + sources[2] + "\n"),
            "");
}

TEST_F(NotesAndJournalsTest, PrintingHandsTheOpenItemToThePreview) {
  const Integer docs = NewFolder(false, u"Printed");
  TNotesAndJournalsForm& w = Open(false);
  ClickNode(docs);
  w.ImportFiles({UTF8Decode(NJFile("print.txt", "Print me"))});
  w.vstNJTree->CancelEditNode();
  struct Call {
    Integer Mode;
    bool Selection;
    std::string Text;
  };
  std::vector<Call> calls;
  class TRecordingPreview : public TPrintPreviewHost {
  public:
    explicit TRecordingPreview(std::vector<Call>& Calls, Integer Mode) : FCalls(Calls), FMode(Mode) {}
    void AddTreeAsTable(TVirtualStringTree*) override {}
    void AddRichView(TCustomRichView* Source, bool SelectionOnly) override {
      FCalls.push_back({FMode, SelectionOnly, UTF8Encode(Source->GetPlainText())});
    }
    void PreviewControlImage(TControl*) override {}
    void AddPicture(std::unique_ptr<TBitmap>) override {}

  private:
    std::vector<Call>& FCalls;
    Integer FMode;
  };
  // The runner is global to the program, so the old one is kept and put back right after the two
  // calls. It is restored before the first ASSERT, because the replacement refers to the local
  // vector.
  const TPrintPreviewRunner before = PrintPreviewRunner();
  SetPrintPreviewRunner([&calls](Tdm&, TComponent*, Integer Mode, const TPrintFillStep& Fill) {
    TRecordingPreview preview(calls, Mode);
    Fill(preview);
  });
  // The first argument decides between preview and direct printing and arrives at the runner as
  // mode 0 or 1; the second is passed on as the selection flag.
  w.PrintDocument(false, false);
  w.PrintDocument(true, true);
  SetPrintPreviewRunner(before);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].Mode, 0);
  EXPECT_FALSE(calls[0].Selection);
  EXPECT_NE(calls[0].Text.find("Print me"), std::string::npos);
  EXPECT_EQ(calls[1].Mode, 1);
  EXPECT_TRUE(calls[1].Selection);
}

// Printed for real: the preview window of the reports section and the PDF
// test printer, read back by poppler's tools. The whole item with its
// picture inside the settings' margins, the selection alone, an empty
// selection printing nothing, the preview showing the item, and without a
// printer the error box and no file.
TEST_F(NotesAndJournalsTest, PrintingPutsTheItemOrItsSelectionOnPdfPages) {
  const Integer doc = NewItem(false, NewFolder(false, u"Printed on paper"), u"Paper");
  TNotesAndJournalsForm& w = Open(false);
  ClickNode(doc);
  TCustomRichViewEdit& editor = *w.NoteEdit->rve;
  editor.Clear();
  editor.AddNLW(u"Alpha words printed", 0, 0);
  auto picture = std::make_unique<TBitmap>();
  picture->SetSize(60, 40);
  picture->Canvas()->Brush()->SetColor(clGreen);
  picture->Canvas()->FillRect(TRect(0, 0, 60, 40));
  editor.AddPicture(std::move(picture), 0);
  editor.AddNLW(u"Omega line", 0, 0);
  editor.Format();

  const std::string pdf = *Folder / "printed.pdf";
  const Integer left = dm->Settings.Print_LeftMarginMM, top = dm->Settings.Print_TopMarginMM;
  // Two different margins, so that a mix-up of left and top would show in the positions measured
  // below. The old values are put back at the end.
  dm->Settings.Print_LeftMarginMM = 40;
  dm->Settings.Print_TopMarginMM = 30;
  const TPrintPreviewRunner before = PrintPreviewRunner();
  RegisterPrintPreview();
  VclTest::InstallPdfPrinter(pdf);
  // Removes the previous output first, so whatever is found afterwards was printed by this call;
  // that also makes a missing file meaningful. The answer to the print dialog is prepared before
  // printing, since the dialog is modal.
  const auto print = [&](bool SelectionOnly) {
    fs::remove(pdf);
    VclTest::AnswerPrintDialog([](VclTest::TPrintDialogView& D) {
      D.ShowOptions();
      D.ChooseAllPages();
      D.Accept();
    });
    w.PrintDocument(true, SelectionOnly);
  };
  // Joins the words of the PDF with single blanks, so the comparison does not depend on line
  // positions. It includes the page footer, which is why the expected texts end in "Page 1 of 1".
  const auto folded = [&] {
    std::string text;
    for (const pdfpeer::Word& word : pdfpeer::Words(pdf)) text += (text.empty() ? "" : " ") + word.Text;
    return text;
  };
  const auto images = [&] {
    // Two heading lines, then one line a picture.
    const std::string list = RunCommand("pdfimages -list '" + pdf + "' 2>/dev/null");
    // The listing has two heading lines even when there is no picture, so the count becomes 0 for
    // none and 1 for one. If the tool printed nothing the result would be -2 and the check would
    // fail.
    return static_cast<int>(std::count(list.begin(), list.end(), '\n')) - 2;
  };

  print(false);
  ASSERT_EQ(pdfpeer::Pages(pdf), 1);
  EXPECT_EQ(folded(), "Alpha words printed Omega line Page 1 of 1");
  EXPECT_EQ(images(), 1);
  const std::vector<pdfpeer::Word> words = pdfpeer::Words(pdf);
  ASSERT_FALSE(words.empty());
  // The editor's own few pixels of padding come on top of the margin.
  EXPECT_GT(words.front().XMin, 40 / 25.4 * 72 - 1);
  EXPECT_LT(words.front().XMin, 40 / 25.4 * 72 + 8);
  EXPECT_GT(words.front().YMin, 30 / 25.4 * 72 - 1);
  EXPECT_LT(words.front().YMin, 30 / 25.4 * 72 + 20);

  // In "Alpha words printed" the w is character 7, and the exclusive end 12 lies just after the s.
  // The next line confirms the selection before anything is printed.
  editor.SetSelectionBounds(0, 7, 0, 12);
  ASSERT_EQ(UTF8Encode(editor.GetSelText()), "words");
  print(true);
  ASSERT_EQ(pdfpeer::Pages(pdf), 1) << UTF8Encode(editor.GetSelText());
  EXPECT_EQ(folded(), "words Page 1 of 1");
  EXPECT_EQ(images(), 0);

  // An empty selection is an empty document, which the print pack gives no
  // page: nothing is printed and no error shows.
  editor.SetSelectionBounds(0, 3, 0, 3);
  Dialogs->Messages.clear();
  print(true);
  EXPECT_FALSE(fs::exists(pdf));
  EXPECT_TRUE(Dialogs->Messages.empty());

  fs::remove(pdf);
  WideString previewed;
  // The preview is closed by cancelling after its text was copied, so it must show the item and
  // still leave no file behind.
  VclTest::AnswerModal([&](TCustomForm* F) {
    if (auto* preview = dynamic_cast<TPrintPrev*>(F)) previewed = preview->prve->GetPlainText();
    F->SetModalResult(mrCancel);
  });
  w.PrintDocument(false, false);
  EXPECT_NE(UTF8Encode(previewed).find("Alpha words printed"), std::string::npos) << UTF8Encode(previewed);
  EXPECT_FALSE(fs::exists(pdf));

  // With no printer installed the same command has to end in the message box and write nothing;
  // the caption is taken out of the box while it is open.
  VclTest::InstallNoPrinter();
  WideString shown;
  VclTest::AnswerModal([&](TCustomForm* F) {
    if (auto* box = dynamic_cast<TluDynaMess*>(F)) shown = box->MessageLabel->Caption();
    F->SetModalResult(mrOk);
  });
  w.PrintDocument(true, false);
  EXPECT_EQ(UTF8Encode(shown), UTF8Encode(NoDefaultPrinterText));
  EXPECT_FALSE(fs::exists(pdf));

  // The printer, the preview runner and the margins belong to the whole program, so they are put
  // back for the tests that follow.
  VclTest::RemoveTestPrinter();
  SetPrintPreviewRunner(before);
  dm->Settings.Print_LeftMarginMM = left;
  dm->Settings.Print_TopMarginMM = top;
}

TEST_F(NotesAndJournalsTest, AFileImportedThroughTheFileMenuSurvivesAReopen) {
  const Integer docs = NewFolder(false, u"Imported and kept");
  TNotesAndJournalsForm* w = &Open(false);
  ClickNode(docs);
  TTBCustomItem* item = nullptr;
  for (Integer i = 0; i < w->smFile->Count(); ++i)
    if (w->smFile->Items(i)->Action() == w->actImportOther) item = w->smFile->Items(i);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->Caption(), u"Import from file...");
  Dialogs->OpenFilesAnswer =
      std::vector<WideString>{UTF8Decode(NJFile("kept.rtf", "{\\rtf1\\ansi Lanterns by the {\\i river}\\par}"))};
  w->UpdateActions();
  // The command is run through its menu entry, so the entry's link to the action is tested along
  // with the import; the actions are refreshed first because a disabled entry would do nothing.
  item->Click();
  VclTest::RunPostedMessages();
  Dialogs->OpenFilesAnswer.reset();
  w->vstNJTree->CancelEditNode();
  ASSERT_NE(Focused(), nullptr);
  const Integer doc = Focused()->id;
  EXPECT_EQ(Focused()->Name, u"kept");
  CloseWindow();
  // The suite's database by its path: a reopen by name leaves the setting empty.
  const WideString file = UTF8Decode(*Folder / "journal.vxm");
  dm->CloseDatabase();
  ASSERT_TRUE(dm->OpenDatabaseByName(file));
  w = &Open(false);
  ClickNode(doc);
  EXPECT_EQ(Paragraphs(*w->NoteEdit->rve), "Lanterns by the river");
}

// ---- the earlier product's data files ------------------------------------------------------

// A Folders row as the import leaves it.
struct TNJRow {
  Integer Id = 0;
  WideString Name;
  Integer Type = 0;
  Integer Order = 0;
};

std::vector<TNJRow> NJChildRows(Integer Parent) {
  TPlixDBQuery query(&dm->VxOrg());
  query.SetDatabaseName(dm->VxOrg().DatabaseName());
  // The column name is also an SQL keyword, so it is written with its table in the sorting clause.
  // Sorting by it makes the list comparable with the order of the notes in the file.
  query.GetSQL().SetText(u"SELECT * FROM Folders WHERE ParentId = :P ORDER BY Folders.order;");
  query.ParamByName("P")->SetAsInteger(Parent);
  query.Open();
  std::vector<TNJRow> rows;
  for (; !query.GetEof(); query.Next())
    rows.push_back({query.GetInteger("id"), query.GetWideString("Name"), query.GetInteger("FolderType"),
                    query.GetInteger("order")});
  return rows;
}

// A note of the fixture writer with an RTF body.
fixture::TNote NJNote(std::int32_t Level, std::int32_t Kind, const WideString& Title, const std::string& Body = "",
                      std::int32_t Format = 0) {
  // The defaults describe an empty note with body format 0; a test sets fonts or a password on the
  // returned note when it needs them.
  fixture::TNote note;
  note.Level = Level;
  note.Kind = Kind;
  note.Title = Title;
  note.Body = Body;
  note.BodyFormat = Format;
  return note;
}

// Compresses a body with the program's own zip algorithm, to give the import a packed note whose
// unpacked form is known.
std::string NJPacked(const std::string& Data) {
  TMemoryStream source, packed;
  source.WriteBuffer(Data.data(), static_cast<Integer>(Data.size()));
  TCompAlgo_Zip(0).Compress(source, packed, static_cast<Integer>(Data.size()));
  return StreamBytes(packed);
}

// The text is put in without escaping, so it must not contain braces or backslashes; control words
// can be passed on purpose. The closing paragraph mark ends the one paragraph.
std::string NJRtf(const std::string& Text) { return "{\\rtf1\\ansi " + Text + "\\par}"; }

TEST_F(NotesAndJournalsTest, DataFilesOfEveryVersionBecomeDocumentsAndFoldersInTheFilesOrder) {
  // The target folders for all versions are made before the window opens, and the loop then
  // imports one book into each, so the versions cannot influence one another's children.
  std::vector<Integer> targets;
  for (int version : fixture::AllVersions)
    targets.push_back(NewFolder(false, UTF8Decode("Imported book " + std::to_string(version))));
  TNotesAndJournalsForm& w = Open(false);
  for (size_t at = 0; at < targets.size(); ++at) {
    const int version = fixture::AllVersions[at];
    const Integer target = targets[at];
    SCOPED_TRACE(version);
    // Body format codes are used from version 21 on; for older versions the same text is written
    // unpacked. The password and the font are expected below only for versions from 21 up to but
    // not including 40.
    const bool formats = version >= 21;
    const std::string v = std::to_string(version);
    const WideString first =
        version == 40 ? WideString(u"Erste \u03a9 ") + UTF8Decode(v) : UTF8Decode("Caf\xc3\xa9 " + v);
    fixture::TFile file = fixture::File(version, 3, 1);
    fixture::TNote opening = NJNote(0, 2, first, NJRtf("Opening " + v));
    opening.FontName = "Georgia";
    opening.FontColor = 0x0000FF;
    opening.FontSize = 14;
    opening.FontBold = 1;
    opening.FontStrikeOut = 1;
    opening.NotePassword = "\x13\x81Z";
    // The levels are 0, 1, 1, 4 and 0. The jump to 4 lands one step below the note before it, and
    // the running order numbers 0 to 4 follow the file through the whole tree, which is why the
    // second top note has order 4 and not 1.
    file.Notes = {opening,
                  NJNote(1, 2, u"Packed", formats ? NJPacked(NJRtf("Packed " + v)) : NJRtf("Packed " + v),
                         formats ? 25 : 0),
                  NJNote(1, 4, u"Picture", "picture bytes"),
                  // A drawing's children stay under its folder; a jump of
                  // three levels goes under the last note.
                  NJNote(4, 2, u"Deep", NJRtf("Deep " + v), formats ? 35 : 0),
                  NJNote(0, 2, u"Closing")};
    const std::string path = NJFile("book" + v + ".qlr", file.Bytes());
    ClickNode(target);
    // Through "Import from file...", which re-reads the focused node.
    w.ImportFiles({UTF8Decode(path)});
    EXPECT_TRUE(Dialogs->PasswordPrompts.empty());
    EXPECT_TRUE(Dialogs->Messages.empty());

    const std::vector<TNJRow> top = NJChildRows(target);
    ASSERT_EQ(top.size(), 2u);
    EXPECT_EQ(top[0].Name, first);
    EXPECT_EQ(top[0].Type, 202);
    EXPECT_EQ(top[0].Order, 0);
    EXPECT_EQ(top[1].Name, u"Closing");
    EXPECT_EQ(top[1].Order, 4);
    const std::vector<TNJRow> under = NJChildRows(top[0].Id);
    ASSERT_EQ(under.size(), 2u);
    EXPECT_EQ(under[0].Name, u"Packed");
    EXPECT_EQ(under[0].Order, 1);
    EXPECT_EQ(under[1].Name, u"Picture");
    // The note of kind 4 becomes a folder and its bytes are dropped, as the missing properties row
    // confirms further down.
    EXPECT_EQ(under[1].Type, 201);
    EXPECT_EQ(under[1].Order, 2);
    const std::vector<TNJRow> deep = NJChildRows(under[1].Id);
    ASSERT_EQ(deep.size(), 1u);
    EXPECT_EQ(deep[0].Name, u"Deep");
    EXPECT_EQ(deep[0].Order, 3);
    // A folder has no properties row; an empty note keeps an empty body.
    EXPECT_EQ(Body(false, under[1].Id), "<missing>");
    EXPECT_EQ(Body(false, top[1].Id), "");
    // The packed body is stored unpacked; the code 35 body as it is.
    EXPECT_EQ(Body(false, under[0].Id), NJRtf("Packed " + v));
    EXPECT_EQ(Body(false, deep[0].Id), NJRtf("Deep " + v));
    TPlixDBTable& properties = dm->Table("NoteProperties");
    ASSERT_TRUE(properties.Locate("NoteId", Variant(top[0].Id), {}));
    EXPECT_EQ(properties.GetInteger("DocumentSize"), static_cast<Integer>(NJRtf("Opening " + v).size()));
    EXPECT_EQ(properties.GetWideString("Passwd"), formats && version < 40 ? WideString(u"\x13\x81Z") : WideString());

    // The font of the note's tree entry, for the versions that carry it.
    TPlixDBTable& folders = dm->Table("Folders");
    ASSERT_TRUE(folders.Locate("id", Variant(top[0].Id), {}));
    const bool fonts = formats && version < 40;
    EXPECT_EQ(folders.GetWideString("fldrfontname") == u"Georgia", fonts);
    EXPECT_EQ(folders.GetInteger("fldrfontsize") == 14, fonts);
    EXPECT_EQ(folders.GetInteger("fldrfontcolor") == 0x0000FF, fonts);
    EXPECT_EQ(folders.GetBoolean("fldrfontbold"), fonts);
    EXPECT_EQ(folders.GetBoolean("fldrfontstrikeout"), fonts);
    // The font is carried over but not switched on, so the tree goes on showing the entry in its
    // usual font until the user asks for the custom one.
    if (fonts) EXPECT_FALSE(folders.GetBoolean("fldrusecustomfont"));

    // The tree shows the new items under the focused folder; each body opens.
    TVirtualNode* node = NodeOf(target);
    ASSERT_NE(node, nullptr);
    EXPECT_TRUE(w.vstNJTree->Expanded(node));
    EXPECT_EQ(node->ChildCount(), 2u);
    // The stored bodies open in the window (once: the loader is the same).
    if (version != 36) continue;
    for (const auto& [id, text] : std::vector<std::pair<Integer, std::string>>{
             {top[0].Id, "Opening " + v}, {under[0].Id, "Packed " + v}, {deep[0].Id, "Deep " + v}}) {
      ClickNode(id);
      EXPECT_EQ(Paragraphs(*w.NoteEdit->rve), text);
    }
  }
}

TEST_F(NotesAndJournalsTest, DataFilesThatAreShortUnknownDamagedOrLockedImportNothing) {
  const Integer target = NewFolder(false, u"Refused files");
  const Integer diary = NewFolder(true, u"Journal import");
  const Integer other = NewFolder(false, u"Through the file import");
  TNotesAndJournalsForm& w = Open(false);
  ClickNode(target);
  // Makes a locked file of one note. The password is stored in its scrambled form, while the
  // prompt is answered with the plain word.
  auto withPassword = [](int Version, const std::string& Password) {
    fixture::TFile file = fixture::File(Version);
    file.StoredPassword = ScrambleText(Password, GetScrambleSettings().FileKey, -1);
    file.Notes = {NJNote(0, 2, u"Locked", NJRtf("Locked"))};
    return file.Bytes();
  };
  fixture::TFile plain = fixture::File(36);
  plain.Notes = {NJNote(0, 2, u"One", NJRtf("One")), NJNote(0, 2, u"Two", NJRtf("Two"))};
  std::string unknown = plain.Bytes();
  // One changed byte near the start of an otherwise good file makes the import refuse it without a
  // word, before a password or a note is looked at.
  unknown[19] = '9';
  struct Case {
    std::string Name;
    std::string Bytes;
    std::optional<WideString> Password;
    std::vector<WideString> Prompts;
    std::vector<WideString> Messages;
  };
  const std::string damagedName = "damaged.qlr";
  // The three outcomes side by side: a file that ends early in its head, an unknown version or a
  // cancelled prompt is refused silently; a wrong password and a damaged body give one message
  // each. The answer "key" for "Key" also shows that case counts.
  const std::vector<Case> cases{
      {"short.qlr", fixture::File(10).Bytes().substr(0, 26), {}, {}, {}},
      {"short25.qlr", fixture::File(25).Bytes().substr(0, 155), {}, {}, {}},
      {"unknown.qlr", unknown, {}, {}, {}},
      {"cancel25.qlr", withPassword(25, "Key"), {}, {u"Enter the Quillary Data File Password"}, {}},
      {"cancel40.qlp", withPassword(40, "Key"), {}, {u"Enter the Quillary Pro Data File Password"}, {}},
      {"wrong30.qlr", withPassword(30, "Key"), WideString(u"key"), {u"Enter the Quillary Data File Password"},
       {u"The password you entered was incorrect."}},
      // Cut inside the second note's body: not even the first note stays.
      {damagedName, plain.Bytes().substr(0, plain.Bytes().size() - 3), {}, {},
       {u"The file is damaged and could not be imported:\n" + UTF8Decode(std::string(*Folder / damagedName))}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Dialogs->PasswordPrompts.clear();
    Dialogs->Messages.clear();
    // An absent answer stands for cancelling the prompt. The lists are cleared in each round, so a
    // case without prompts is compared with zero.
    Dialogs->PasswordAnswer = c.Password;
    const WideString path = UTF8Decode(NJFile(c.Name, c.Bytes));
    EXPECT_FALSE(w.ImportQuillaryDataFile(path));
    EXPECT_TRUE(NJChildRows(target).empty());
    ASSERT_EQ(Dialogs->PasswordPrompts.size(), c.Prompts.size());
    for (size_t i = 0; i < c.Prompts.size(); ++i) {
      EXPECT_EQ(Dialogs->PasswordPrompts[i].first, c.Prompts[i]);
      EXPECT_EQ(Dialogs->PasswordPrompts[i].second, path);
    }
    EXPECT_EQ(Dialogs->MessageTexts(), c.Messages);
  }
  // The right password imports; a missing file does nothing.
  Dialogs->PasswordAnswer = WideString(u"Key");
  EXPECT_TRUE(w.ImportQuillaryDataFile(UTF8Decode(NJFile("right.qlr", withPassword(25, "Key")))));
  Dialogs->PasswordAnswer.reset();
  ASSERT_EQ(NJChildRows(target).size(), 1u);
  EXPECT_EQ(NJChildRows(target)[0].Name, u"Locked");
  EXPECT_FALSE(w.ImportQuillaryDataFile(UTF8Decode(std::string(*Folder / "absent.qlr"))));

  // In the journal the command is disabled and the import changes nothing;
  // "Import from file..." hands only the first data file to the import.
  const std::string book = NJFile("two.qlr", plain.Bytes());
  // From here on the first window is gone and its reference must not be used; the journal and the
  // second documents window have names of their own.
  TNotesAndJournalsForm& journal = Open(true);
  journal.UpdateActions();
  EXPECT_TRUE(journal.actImportQuillary->Visible());
  EXPECT_FALSE(journal.actImportQuillary->Enabled());
  ClickNode(diary);
  EXPECT_FALSE(journal.ImportQuillaryDataFile(UTF8Decode(book)));
  journal.ImportFiles({UTF8Decode(book)});
  EXPECT_TRUE(NJChildRows(diary).empty());
  TNotesAndJournalsForm& docs = Open(false);
  ClickNode(other);
  // With a data file at the front of the list the others are left aside, so the two notes of the
  // book are the only new children and the text file adds none.
  docs.ImportFiles({UTF8Decode(book), UTF8Decode(NJFile("ignored.txt", "ignored"))});
  const std::vector<TNJRow> rows = NJChildRows(other);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].Name, u"One");
  EXPECT_EQ(rows[1].Name, u"Two");
  EXPECT_EQ(NodeOf(other)->ChildCount(), 2u);
}

// Random level sequences (stays, steps down, jumps up) against a model of
// the placement rules: a deeper note goes under the last one (also several
// levels deeper), one of the same level beside it, a shallower one beside
// the last one's ancestor of its level. Fixed seed here; scripts/fuzz runs
// new ones (VX_NOTES_IMPORT_FUZZ_SEED, VX_NOTES_IMPORT_FUZZ_STEPS notes).
TEST_F(NotesAndJournalsTest, RandomNoteLevelsArePlacedAsTheModelPlacesThem) {
  const char* seedText = std::getenv("VX_NOTES_IMPORT_FUZZ_SEED");
  const char* stepsText = std::getenv("VX_NOTES_IMPORT_FUZZ_STEPS");
  // A fixed default seed keeps the ordinary run repeatable, and the seed is added to failure
  // messages so that a random run can be repeated. The number of notes is at least 1.
  const unsigned seed = seedText != nullptr ? static_cast<unsigned>(std::strtoul(seedText, nullptr, 10)) : 94u;
  const int count = stepsText != nullptr ? std::max(1, std::atoi(stepsText)) : 24;
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  const int version = fixture::AllVersions[random() % fixture::AllVersions.size()];
  fixture::TFile file = fixture::File(version);
  // The model: each note's parent (-1 for the target) and depth.
  std::vector<int> parent, depth;
  int level = 0;
  for (int i = 0; i < count; ++i) {
    // Of ten equally likely draws, 0 to 2 go one level deeper, 3 jumps two to four levels, 4 to 6
    // come back by one to three levels but not below 0, and 7 to 9 stay on the level.
    const unsigned step = random() % 10;
    if (step < 3) level += 1;
    else if (step < 4) level += 2 + static_cast<int>(random() % 3);
    else if (step < 7) level = std::max(0, level - 1 - static_cast<int>(random() % 3));
    // About a third of the notes get kind 0 and are expected as folders, the rest kind 2 and
    // documents. The name carries the note's number, by which it is recognised in the database.
    file.Notes.push_back(NJNote(level, random() % 3 == 0 ? 0 : 2, UTF8Decode("N" + std::to_string(i))));
    int p = -1;
    if (i > 0) {
      // The level from the file is compared with the depth at which the last note was really
      // placed, not with that note's own level. After levels 0 and 4 the second note has depth 1,
      // so a following level 2 still counts as deeper and goes under it.
      const int last = i - 1;
      if (level > depth[last]) {
        p = last;
      } else if (level == depth[last]) {
        p = parent[last];
      } else {
        // Climbs from the last note until the depth is no greater than the new level; a depth
        // falls by one with each step, and level 0 stops at a top note at the latest. The new note
        // then shares that ancestor's parent.
        int a = last;
        while (a != -1 && depth[a] > level) a = parent[a];
        p = a == -1 ? -1 : parent[a];
      }
    }
    parent.push_back(p);
    depth.push_back(p == -1 ? 0 : depth[p] + 1);
  }
  const Integer target = NewFolder(false, u"Random levels");
  TNotesAndJournalsForm& w = Open(false);
  ClickNode(target);
  ASSERT_TRUE(w.ImportQuillaryDataFile(UTF8Decode(NJFile("random.qlr", file.Bytes()))));
  // The database's tree (one read of every row), walked from the target:
  // every note once, under the parent the model gives, the siblings in the
  // file's order.
  std::map<Integer, std::vector<TNJRow>> children;
  {
    TPlixDBQuery query(&dm->VxOrg());
    query.SetDatabaseName(dm->VxOrg().DatabaseName());
    query.GetSQL().SetText(u"SELECT * FROM Folders ORDER BY Folders.order;");
    query.Open();
    for (; !query.GetEof(); query.Next())
      children[query.GetInteger("ParentId")].push_back({query.GetInteger("id"), query.GetWideString("Name"),
                                                        query.GetInteger("FolderType"), query.GetInteger("order")});
  }
  // The value -2 means not seen yet and is kept apart from -1, which stands for the target folder
  // as parent. A note that was lost keeps it and makes the final comparison fail.
  std::vector<int> found(count, -2);
  // An explicit stack of folder ids with their note numbers replaces recursion, so long random
  // chains of ever deeper notes are no problem for the walk.
  std::vector<std::pair<Integer, int>> pending{{target, -1}};
  while (!pending.empty()) {
    const auto [id, at] = pending.back();
    pending.pop_back();
    int previous = -1;
    for (const TNJRow& row : children[id]) {
      // Skips the leading N and reads the number. The check after it rejects a number outside the
      // file and a note met twice.
      const int note = std::atoi(UTF8Encode(row.Name).c_str() + 1);
      ASSERT_TRUE(note >= 0 && note < count && found[note] == -2) << UTF8Encode(row.Name);
      EXPECT_EQ(row.Order, note);
      EXPECT_EQ(row.Type, file.Notes[note].Kind == 2 ? 202 : 201);
      // Siblings come sorted by their order column, and their numbers have to rise strictly, which
      // is the order they had in the file.
      EXPECT_GT(note, previous);
      previous = note;
      found[note] = at;
      pending.push_back({row.Id, note});
    }
  }
  EXPECT_EQ(found, parent) << "version " << version;
}

// The File menu's command on a data file made by fixtures/make_data_file.py:
// the menu pictured, the dialog, and the documents found after a reopen.
TEST_F(NotesAndJournalsTest, ADataFileImportedThroughTheFileMenuSurvivesAReopen) {
  const Integer target = NewFolder(false, u"Travel import");
  TNotesAndJournalsForm* w = &Open(false);
  ClickNode(target);
  w->UpdateActions();
  ASSERT_TRUE(w->actImportQuillary->Enabled());
  TTBCustomItem* item = nullptr;
  for (Integer i = 0; i < w->smFile->Count(); ++i)
    if (w->smFile->Items(i)->Action() == w->actImportQuillary) item = w->smFile->Items(i);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->Caption(), u"Import Quillary/Quillary Pro file...");
  const std::string picture = ShotFile("NotesAndJournals_FileMenu.png");
  // An old picture from an earlier run would satisfy the size check below, so it is removed first.
  fs::remove(picture);
  Dialogs->OpenDialogs.clear();
  Dialogs->OpenFileAnswer = UTF8Decode(NJFixture("travel.qlr"));
  // The open menu counts as a modal window here, so the answer is prepared before the menu bar is
  // clicked. Inside it the popup is pictured and the entry clicked, which runs the import with the
  // prepared file name.
  VclTest::AnswerModal([&](TCustomForm* Form) {
    auto* popup = dynamic_cast<TTBPopupWindow*>(Form);
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(VclTest::GrabPng(popup, picture));
    popup->ClickItem(item);
  });
  // The menu bar's "File", clicked.
  const TRect fileRect = w->tbMainMenu->ItemRect(w->smFile);
  VclTest::Click(w->tbMainMenu, (fileRect.Left + fileRect.Right) / 2, (fileRect.Top + fileRect.Bottom) / 2);
  VclTest::RunPostedMessages();
  Dialogs->OpenFileAnswer.reset();
  EXPECT_GT(fs::file_size(picture), 1000u);
  ASSERT_EQ(Dialogs->OpenDialogs.size(), 1u);
  const TOpenDatabaseFileDialog& dialog = Dialogs->OpenDialogs.front();
  EXPECT_EQ(dialog.Title, u"Vellumix  - Import Quillary Data");
  EXPECT_EQ(dialog.Filter, u"Quillary Data files (*.qlr)|*.qlr");
  EXPECT_TRUE(dialog.HideReadOnly && dialog.PathMustExist && dialog.FileMustExist && dialog.EnableSizing);
  // The folder of the chosen file is remembered with a slash at its end, as for the other import
  // command, so both share the starting place of the next dialog.
  EXPECT_EQ(UTF8Encode(dm->Settings.LastImportTextPath),
            fs::path(NJFixture("travel.qlr")).parent_path().string() + "/");
  EXPECT_EQ(NodeOf(target)->ChildCount(), 2u);
  CloseWindow();

  const WideString file = UTF8Decode(*Folder / "journal.vxm");
  dm->CloseDatabase();
  ASSERT_TRUE(dm->OpenDatabaseByName(file));
  w = &Open(false);
  const std::vector<TNJRow> top = NJChildRows(target);
  ASSERT_EQ(top.size(), 2u);
  EXPECT_EQ(top[0].Name, u"Travel journal");
  EXPECT_EQ(top[1].Name, u"\u00daltima");
  const std::vector<TNJRow> under = NJChildRows(top[0].Id);
  ASSERT_EQ(under.size(), 2u);
  EXPECT_EQ(under[1].Name, u"Sketches");
  EXPECT_EQ(under[1].Type, 201);
  const std::vector<TNJRow> deep = NJChildRows(under[1].Id);
  ASSERT_EQ(deep.size(), 1u);
  TPlixDBTable& folders = dm->Table("Folders");
  ASSERT_TRUE(folders.Locate("id", Variant(top[0].Id), {}));
  EXPECT_EQ(folders.GetWideString("fldrfontname"), u"Georgia");
  EXPECT_EQ(folders.GetInteger("fldrfontsize"), 12);
  EXPECT_TRUE(folders.GetBoolean("fldrfontbold"));
  // The two top notes, the packed one and the one under the folder are opened after the reopen;
  // the last note has no body and must open as an empty document without an error.
  for (const auto& [id, text] : std::vector<std::pair<Integer, std::string>>{
           {top[0].Id, "Rivers of the north"}, {under[0].Id, "Packed lines"}, {deep[0].Id, "Rich under a folder"},
           {top[1].Id, ""}}) {
    ClickNode(id);
    EXPECT_EQ(Paragraphs(*w->NoteEdit->rve), text) << id;
  }
}

}  // namespace
