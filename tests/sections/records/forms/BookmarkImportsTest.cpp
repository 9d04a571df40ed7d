// The record windows' imports, list exports and print commands on one
// database for the whole suite: browser files, hotlists, shortcut folders
// and ".wvb" files through the bookmarks window's File menu, CSV through a
// fake mapping window in the three windows, the lists to CSV read back by
// Python's csv module, and the print commands. The end-to-end case closes and
// reopens that database.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "controls/plixTabset.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/CSVImportWindow.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/PrintPreviewHost.h"
#include "datamodule/uDM.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Variant.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Printers.h"
#include "platform/vcl/TestSupport.h"
#include "sections/records/WaveliskFile.h"
#include "sections/records/uBookmarksForm.h"
#include "sections/records/uPasswordsForm.h"
#include "sections/records/uResourcesForm.h"
#include "shell/ShellCommandWindows.h"
#include "tests/datamodule/DataModuleTestSupport.h"
#include "tests/sections/records/WaveliskWriter.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/ProgramRun.h"

namespace {

namespace bifs = std::filesystem;

// Drives the record windows as a user would, by clicking menu items, while scripted dialogs supply
// files, passwords and button answers, and then reads the result from the database. The fixture
// opens one database for the suite and notes the next free ids before each case, so a case looks
// at its own rows without removing those of others. Expected trees come from a Python script or
// are written out. Answers, hooks and marks must be set before the click that uses them, and hooks
// that refer to a case's locals are taken back before it ends.
std::string BiU8(const WideString& Text) { return UTF8Encode(Text); }
WideString BiW(Int64 Value) { return UTF8Decode(IntToStr(Value)); }

// Without the environment variable the path is relative, so it then depends on the directory the
// tests are started in.
std::string BiFixture(const std::string& Name) {
  const char* dir = std::getenv("VX_BOOKMARK_FIXTURES");
  return std::string(dir != nullptr ? dir : "fixtures") + "/" + Name;
}

std::string BiShot(const std::string& Name) {
  const char* dir = std::getenv("VX_SCREENSHOTS");
  const std::string folder = dir != nullptr ? dir : "screenshots";
  bifs::create_directories(folder);
  return folder + "/" + Name;
}

// Runs a script with the file as its argument and splits its output into rows at line ends and
// fields at tabs. The shell sees Script inside double quotes, so backslashes in it need doubling
// once more. A failed run gives a single marker row, which makes the caller's comparison fail with
// a readable text.
std::vector<std::vector<std::string>> BiPython(const std::string& Script, const std::string& File) {
  const std::string out = File + ".rows";
  const std::string command = "python3 -c \"" + Script + "\" '" + File + "' > '" + out + "'";
  std::vector<std::vector<std::string>> rows;
  if (std::system(command.c_str()) != 0) return {{"<python failed>"}};
  std::ifstream in(out);
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> fields;
    std::stringstream s(line);
    for (std::string f; std::getline(s, f, '\t');) fields.push_back(f);
    // getline gives nothing after a final tab, so the empty last field is put back: "a" and a tab
    // must count as two fields.
    if (!line.empty() && line.back() == '\t') fields.emplace_back();
    rows.push_back(fields);
  }
  bifs::remove(out);
  return rows;
}

// Stands in for the mapping window and writes each call into a log, so a test can compare both the
// calls and their order. The log belongs to the test and must outlive the window.
class TBiCSVWindow : public TCSVImportWindow {
public:
  TBiCSVWindow(std::vector<std::string>& Log, bool Answer) : FLog(Log), FAnswer(Answer) {}
  void SetDelimiter(const WideString& Delimiter) override { FLog.push_back("delimiter " + BiU8(Delimiter)); }
  void AddField(const AnsiString& Field, const WideString& Caption) override {
    // A field with a caption is logged as "flag2=Rating", one without as its bare name.
    FLog.push_back(Field + (Caption.empty() ? "" : "=" + BiU8(Caption)));
  }
  void BuildFieldMenu() override { FLog.push_back("menu"); }
  void SetTarget(TPlixDBTable& Table, const WideString& FileName, Integer FolderId, const WideString&) override {
    FLog.push_back("target " + Table.GetTableName() + " " + BiU8(FileName) + " " + std::to_string(FolderId));
  }
  bool Execute() override {
    // Logged before OnExecute runs. The return value plays the user's OK or Cancel.
    FLog.push_back("execute");
    if (OnExecute) OnExecute();
    return FAnswer;
  }
  std::function<void()> OnExecute;

private:
  std::vector<std::string>& FLog;
  bool FAnswer;
};

// Holds the data module, database and scripted dialogs for the whole suite and one window for the
// running case. Rows made by earlier cases stay in the database; FirstFolder and FirstBookmark
// separate them from those of the current case.
class BookmarkImportsTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    VclTest::Begin();
    Folder = new TTestFolder("bookmarkimports");
    MakeProgramDataModule(*Folder);
    // Returning here leaves Opened false, so SetUp stops each case with a failed assertion instead
    // of letting it use a missing data module.
    if (dm == nullptr) return;
    // The cases write to a copy, so the defaults file stays as it was delivered.
    bifs::copy_file(*Folder / "System/Defaults.ds4", *Folder / "imports.vxm");
    Dialogs = new TScriptedDialogs;
    Windows = new TShellCommandWindows;
    dm->Dialogs = Dialogs;
    dm->CommandWindows = Windows;
    dm->Settings.CurrentBookmarkListViewMode = 1;
    dm->Settings.CurrentResourceListViewMode = 1;
    Opened = Open();
  }
  static void TearDownTestSuite() {
    if (dm != nullptr) {
      // The data module holds plain pointers to these helpers. They are detached first, and the
      // helpers are deleted after it.
      dm->Dialogs = nullptr;
      dm->CommandWindows = nullptr;
      dm->CSVImportWindowFactory = nullptr;
      delete dm;
      dm = nullptr;
    }
    delete Windows;
    delete Dialogs;
    unsetenv("XDG_CONFIG_HOME");
    VclTest::RunPostedMessages();
    VclTest::End();
    // Deleted last, since the database file lies in this folder and must be out of use by then.
    delete Folder;
  }
  static bool Open() {
    dm->Settings.CurrentDatabaseFileName = UTF8Decode(*Folder / "imports.vxm");
    return dm->OpenDatabaseByName(dm->Settings.CurrentDatabaseFileName);
  }
  // Some cases also call this halfway to begin a second stage: it empties the scripted dialogs and
  // moves the marks, but leaves the open window alone.
  void SetUp() override {
    ASSERT_TRUE(Opened);
    Dialogs->Messages.clear();
    Dialogs->Questions.clear();
    Dialogs->Answers.clear();
    Dialogs->PasswordPrompts.clear();
    Dialogs->PasswordAnswer.reset();
    Dialogs->FolderAnswer.reset();
    Dialogs->SaveAnswer.reset();
    MarkStart();
  }
  // What ImportedTree lists: the folders and bookmarks made from here on.
  void MarkStart() {
    // Relies on new rows getting ids above the highest one present.
    FirstFolder = Number(u"SELECT MAX(id) AS N FROM Folders;") + 1;
    FirstBookmark = Number(u"SELECT MAX(id) AS N FROM Bookmarks;") + 1;
  }
  void TearDown() override {
    // The window goes before the message queue is run, so messages it left behind are handled
    // within this case and not in the next.
    delete Form;
    Form = nullptr;
    VclTest::RunPostedMessages();
  }
  template <class F>
  F& NewForm() {
    // One window exists at a time, so a reference from an earlier call is dead after this line.
    delete Form;
    auto* f = new F(nullptr);
    Form = f;
    f->SetBounds(0, 0, 1000, 640);
    // Registered before Show, so the data module can already find the window while it is being
    // shown.
    dm->SectionForms[static_cast<size_t>(f->Traits.Section)] = f;
    f->Show();
    // The window's first show may make its "General" folder.
    MarkStart();
    return *f;
  }
  static Integer Number(const WideString& Sql) {
    TPlixDBQuery q(&dm->VxOrg());
    q.SetDatabaseName(dm->VxOrg().DatabaseName());
    q.GetSQL().SetText(Sql);
    q.Open();
    q.First();
    // The query must name its result N. No row at all gives -1, which differs from a count of 0.
    return q.GetEof() ? -1 : q.GetInteger("N");
  }
  // The folders this case made, as paths below the top folder, and their
  // bookmarks, in the oracle's lines.
  std::vector<std::string> ImportedTree() {
    std::map<Integer, std::pair<Integer, std::string>> folders;
    {
      TPlixDBQuery q(&dm->VxOrg());
      q.SetDatabaseName(dm->VxOrg().DatabaseName());
      // Older folders are left out on purpose: the path below ends at the first parent that is not
      // in this map.
      q.GetSQL().SetText(u"SELECT id, ParentId, Name FROM Folders WHERE id >= " + BiW(FirstFolder) +
                         u" ORDER BY id;");
      q.Open();
      for (q.First(); !q.GetEof(); q.Next())
        folders[q.GetInteger("id")] = {q.GetInteger("ParentId"), BiU8(q.GetWideString("Name"))};
    }
    auto path = [&](Integer Id) {
      std::string p;
      // Walks up from the folder and puts each name in front. For "Deep" it takes "Deep", then
      // "Reading", then meets the top folder, which is not in the map, and gives "Reading > Deep".
      for (Integer at = Id; folders.count(at) != 0; at = folders[at].first)
        p = folders[at].second + (p.empty() ? "" : " > " + p);
      return p;
    };
    std::vector<std::string> lines;
    // The map is ordered by id, so the folders come out in the order in which they were made.
    for (const auto& [id, row] : folders) lines.push_back("F\t" + path(id));
    TPlixDBQuery q(&dm->VxOrg());
    q.SetDatabaseName(dm->VxOrg().DatabaseName());
    q.GetSQL().SetText(u"SELECT FolderId, URL, Title FROM Bookmarks WHERE id >= " + BiW(FirstBookmark) +
                       u" ORDER BY id;");
    q.Open();
    for (q.First(); !q.GetEof(); q.Next())
      lines.push_back("B\t" + path(q.GetInteger("FolderId")) + "\t" + BiU8(q.GetWideString("URL")) + "\t" +
                      BiU8(q.GetWideString("Title")));
    return lines;
  }
  // The oracle's lines, folders first (the database keeps folders and
  // bookmarks in tables of their own).
  static std::vector<std::string> Oracle(const std::string& File) {
    // Runs the Python script that reads the same bookmark file independently of the program, so a
    // misreading in the importer does not slip into the expected result as well.
    const std::string out = *Folder / "oracle.txt";
    const std::string command = "python3 '" + BiFixture("bookmark_oracle.py") + "' '" + File + "' > '" + out + "'";
    if (std::system(command.c_str()) != 0) return {"<oracle failed>"};
    std::vector<std::string> folders, bookmarks;
    std::ifstream in(out);
    // Splitting into two lists keeps the file's order within each kind, which is what ImportedTree
    // gives with its two queries by id.
    for (std::string line; std::getline(in, line);) (line[0] == 'F' ? folders : bookmarks).push_back(line);
    folders.insert(folders.end(), bookmarks.begin(), bookmarks.end());
    return folders;
  }
  static void ChooseFile(const std::string& File, WideString* Caption = nullptr,
                         std::vector<WideString>* Types = nullptr) {
    // Sets the answer for a dialog that is yet to open, so it has to come before the click. The
    // lambda runs after this function has returned and therefore copies its values; Caption and
    // Types must still exist by then.
    VclTest::AnswerFileDialog([=](VclTest::TFileDialogView& V) {
      if (Caption != nullptr) *Caption = V.Caption();
      if (Types != nullptr) *Types = V.FileTypes();
      V.TypeFileName(UTF8Decode(File));
      V.Accept();
    });
  }

  // Static, since googletest makes a new fixture object for each case while these have to last for
  // the suite.
  static inline TTestFolder* Folder = nullptr;
  static inline TScriptedDialogs* Dialogs = nullptr;
  static inline TShellCommandWindows* Windows = nullptr;
  static inline bool Opened = false;
  TRecordSectionForm* Form = nullptr;
  Integer FirstFolder = 0, FirstBookmark = 0;
};

// End to end: a browser's file through File, Import, the tree the oracle
// reads, on screen, and still there after the database is closed and opened.
TEST_F(BookmarkImportsTest, ABrowserFileThroughTheMenuGivesTheOraclesTreeAndSurvivesAReopen) {
  TBookmarksForm& form = NewForm<TBookmarksForm>();
  std::vector<WideString> captions;
  for (Integer i = 0; i < form.smRecordsImport->Count(); ++i) captions.push_back(form.smRecordsImport->Items(i)->Caption());
  EXPECT_EQ(captions, (std::vector<WideString>{u"Microsoft Internet Explorer...", u"FireFox, Chrome or Mozilla...",
                                               u"Opera...", u"Wavelisk...", u"Import Bookmarks from CSV file..."}));
  EXPECT_EQ(form.smFile->IndexOf(form.smRecordsImport), 0);
  MarkStart();
  const std::string file = BiFixture("firefox-esr.html");
  WideString caption;
  std::vector<WideString> types;
  dm->Settings.LastImportFilterIndex = 1;
  ChooseFile(file, &caption, &types);
  form.SpTBXItem79->Click();
  EXPECT_EQ(caption, u"Vellumix  - Import Mozilla Compatible Bookmarks");
  ASSERT_FALSE(types.empty());
  EXPECT_NE(BiU8(types[0]).find("Mozilla Compatible bookmarks file"), std::string::npos);
  // The remembered path ends in a slash, which parent_path leaves off.
  EXPECT_EQ(BiU8(dm->Settings.LastImportTextPath), bifs::path(file).parent_path().string() + "/");
  EXPECT_TRUE(Dialogs->Messages.empty());
  const std::vector<std::string> expected = Oracle(file);
  EXPECT_EQ(ImportedTree(), expected);
  // The import folder directly below the top folder.
  const Integer top = dm->GetTopFolderId(1100);
  EXPECT_EQ(Number(u"SELECT ParentId AS N FROM Folders WHERE id = " + BiW(FirstFolder) + u";"), top);
  const auto bookmarkLines = std::count_if(expected.begin(), expected.end(), [](const std::string& L) { return L[0] == 'B'; });
  // The counts agree only if each imported bookmark starts with flag2 at 1.
  EXPECT_EQ(Number(u"SELECT COUNT(*) AS N FROM Bookmarks WHERE id >= " + BiW(FirstBookmark) + u" AND flag2 = 1;"),
            static_cast<Integer>(bookmarkLines));
  {
    TPlixDBTable& t = dm->Table("Bookmarks");
    // Locate moves the table to the first imported row, and the reads below take their values from
    // there.
    ASSERT_TRUE(t.Locate("id", Variant(FirstBookmark), {}));
    EXPECT_EQ(t.GetWideString("EntryID").size(), 36u);
    // A date value counts days, so 0.01 allows 14.4 minutes between the import and this check.
    EXPECT_NEAR(t.GetDateTime("SubmitDate"), Now(), 0.01);
    EXPECT_NEAR(t.GetDateTime("CreationDate"), Now(), 0.01);
    EXPECT_NEAR(t.GetDateTime("LastModificationTime"), Now(), 0.01);
    EXPECT_EQ(t.GetInteger("flag1") + t.GetInteger("flag3") + t.GetInteger("Status"), 0);
  }
  // On screen: the import folder chosen in the navigator.
  for (TVirtualNode* n = form.vstTree->GetFirst(); n != nullptr; n = form.vstTree->GetNext(n))
    if (form.vstTree->Text(n, 0) == u"Bookmarks Toolbar") {
      form.vstTree->SetExpanded(n, true);
      form.vstTree->SetFocusedNode(n);
      form.vstTree->SetSelected(n, true);
    }
  // Lets messages posted by the selection run before the picture is taken, so that what they
  // change is on it.
  VclTest::RunPostedMessages();
  ASSERT_TRUE(VclTest::GrabPng(&form, BiShot("BookmarksImported_Netscape.png")));

  // The window is deleted before the database under it is closed. After the reopen the rows have
  // to come from the file and not from tables that were still open.
  delete Form;
  Form = nullptr;
  dm->CloseDatabase();
  ASSERT_TRUE(Open());
  // Must come before NewForm, which moves the marks: after that ImportedTree would no longer list
  // these folders.
  EXPECT_EQ(ImportedTree(), expected);
  TBookmarksForm& again = NewForm<TBookmarksForm>();
  // The navigator lists the new folders in the file's order.
  std::vector<std::string> listed;
  for (TVirtualNode* n = again.vstTree->GetFirst(); n != nullptr; n = again.vstTree->GetNext(n)) {
    const std::string name = BiU8(again.vstTree->Text(n, 0));
    // The navigator also lists folders from other cases in the shared database, so the check picks
    // out four names and compares their order.
    if (name == "Netscape/Mozilla Bookmarks" || name == "Mozilla Firefox" || name == "Bookmarks Toolbar" ||
        name == "www.example.net archive")
      listed.push_back(name);
  }
  EXPECT_EQ(listed, (std::vector<std::string>{"Netscape/Mozilla Bookmarks", "Mozilla Firefox", "Bookmarks Toolbar",
                                              "www.example.net archive"}));

  // The built program on a copy of this database shows the imported tree in
  // its bookmarks tab.
  delete Form;
  Form = nullptr;
  // The file is copied while closed, so that the copy is a finished database.
  dm->CloseDatabase();
  TTestFolder program("bookmarkimportsprogram");
  bifs::create_directories(bifs::path(program / "prog") / "Data Files");
  bifs::copy_file(*Folder / "imports.vxm", bifs::path(program / "prog") / "Data Files" / "Vellumix.vxm");
  // Opened again before the program runs: an assertion that ends the case further down must not
  // leave later cases without a database.
  ASSERT_TRUE(Open());
  const std::string picture = BiShot("BookmarksImported_program.png");
  // With an older picture out of the way, the size check below can pass only on one written by
  // this run.
  bifs::remove(picture);
  const TProgramRun run =
      RunProgramOnCommand(program, "actGoToBookmarks VELLUMIX_SNAPSHOT_WINDOW='" + picture + "'", "");
  ASSERT_FALSE(run.Folder.empty()) << "VX_PROGRAM names the built program";
  ASSERT_EQ(run.Status, 0) << run.Output;
  EXPECT_GT(bifs::file_size(picture), 1000u) << run.Output;
}

TEST_F(BookmarkImportsTest, ConvertersRejectOtherFilesWithTheirMessages) {
  TBookmarksForm& form = NewForm<TBookmarksForm>();
  const std::string bad = *Folder / "bad.html";
  // One file serves both converters: it has bookmark markup, yet neither accepts it as its own
  // format.
  std::ofstream(bad) << "<!DOCTYPE html>\n<DL><p>\n<DT><A HREF=\"https://x.example/\">x</A>\n";
  const std::string outline = *Folder / "outline.txt";
  EXPECT_FALSE(form.ConvertNetscapeBookmarks(bad, outline));
  EXPECT_FALSE(form.ConvertOperaHotlist(bad, outline));
  ASSERT_EQ(Dialogs->Messages.size(), 2u);
  // The two refusals differ in kind as well as in text: an error for the Netscape file, an
  // information for the hotlist.
  EXPECT_EQ(Dialogs->Messages[0].first, TDataModuleMessage::Error);
  EXPECT_EQ(Dialogs->Messages[0].second, u"This doesn't appear to be a valid Netscape/Mozilla bookmarks file.");
  EXPECT_EQ(Dialogs->Messages[1].first, TDataModuleMessage::Information);
  EXPECT_EQ(Dialogs->Messages[1].second, u"This doesn't appear to be a valid Opera Hotlist file.");
  EXPECT_FALSE(form.ConvertNetscapeBookmarks(*Folder / "missing.html", outline));
  EXPECT_EQ(Dialogs->Messages.size(), 2u) << "a missing file says nothing";
  // A refused or missing file leaves no outline behind, so a caller cannot go on to import a stale
  // or partial one.
  EXPECT_FALSE(bifs::exists(outline));
  // Cancelled dialogs import nothing.
  VclTest::AnswerFileDialog([](VclTest::TFileDialogView& V) { V.Cancel(); });
  form.SpTBXItem80->Click();
  // This command asks a question before anything else. No answer is scripted for it here, and the
  // folder count at the end shows that nothing was imported.
  form.SpTBXItem78->Click();
  ASSERT_EQ(Dialogs->Questions.size(), 1u);
  EXPECT_EQ(Dialogs->Questions[0].Text, u"Are you sure you want to import bookmark favorites from Internet Explorer?");
  EXPECT_EQ(Dialogs->Questions[0].Buttons, (std::vector<WideString>{u"&Import", u"&Cancel"}));
  EXPECT_EQ(Dialogs->Questions[0].Kind, TDataModuleMessage::Warning);
  EXPECT_EQ(Number(u"SELECT COUNT(*) AS N FROM Folders WHERE id >= " + BiW(FirstFolder) + u";"), 0);
}

TEST_F(BookmarkImportsTest, HotlistsAndShortcutFoldersThroughTheMenu) {
  TBookmarksForm& form = NewForm<TBookmarksForm>();
  WideString caption;
  ChooseFile(BiFixture("opera.adr"), &caption);
  form.SpTBXItem80->Click();
  EXPECT_EQ(caption, u"Vellumix  - Import Opera Bookmarks");
  EXPECT_EQ(ImportedTree(), (std::vector<std::string>{
                                "F\tOpera Bookmarks", "F\tReading", "F\tReading > Deep", "F\tSecond",
                                "B\tOpera Bookmarks\thttp://www.opera.example/\tOpera Web",
                                "B\tReading\thttps://news.example/\tNews",
                                "B\tReading > Deep\tftp://deep.example/pub\tDeep one",
                                "B\tReading > Deep\tgopher://after.example/\tAfter deep"}));

  // Starts the second stage by hand: without new marks the Opera folders would turn up in the next
  // tree as well.
  SetUp();
  const bifs::path favorites = *Folder / "favorites";
  bifs::create_directories(favorites / "Links");
  std::ofstream(favorites / "Home.url") << "[InternetShortcut]\r\nURL=https://home.example/\r\n";
  std::ofstream(favorites / "Links" / "Old.url") << "[InternetShortcut]\r\nURL=http://old.example/\r\n";
  // The command first asks for confirmation and then for a folder, so both answers have to be
  // ready. The first button is "Import".
  Dialogs->Answers = {mrFirstButton};
  Dialogs->FolderAnswer = UTF8Decode(favorites.string());
  form.SpTBXItem78->Click();
  EXPECT_EQ(ImportedTree(), (std::vector<std::string>{"F\tInternet Explorer Bookmarks", "F\tLinks",
                                                      "B\tInternet Explorer Bookmarks\thttps://home.example/\tHome",
                                                      "B\tLinks\thttp://old.example/\tOld"}));
  const Integer top = dm->GetTopFolderId(1100);
  // Counts the new folders directly below the top one. A count of 1 would mean that "Links" had
  // been put inside the import folder.
  EXPECT_EQ(Number(u"SELECT COUNT(*) AS N FROM Folders WHERE ParentId = " + BiW(top) + u" AND id >= " +
                   BiW(FirstFolder) + u";"),
            2)
      << "\"Links\" beside the import folder";
}

TEST_F(BookmarkImportsTest, EachImportedBookmarkIsItsOwnTransaction) {
  TBookmarksForm& form = NewForm<TBookmarksForm>();
  MarkStart();
  dm->UseTransactions = true;
  std::vector<std::string> marked;
  std::vector<Integer> indexed;
  // The data module is shared by the suite, so the hooks are kept here and put back after the
  // import.
  const auto savedMark = dm->Hooks.MarkTableChanged;
  const auto savedIndex = dm->Hooks.IndexRecordText;
  // Called after a row has been posted, which makes it the place to fail one bookmark: a throw
  // here must undo that row and leave the others alone.
  dm->Hooks.MarkTableChanged = [&](const AnsiString& Table, TDateTime) {
    marked.push_back(Table);
    // A failure after the row was posted: its transaction is rolled back.
    if (dm->Table("Bookmarks").GetWideString("Title") == u"fails") throw std::runtime_error("refused");
  };
  dm->Hooks.IndexRecordText = [&](const AnsiString&, Integer Id, bool Existing) {
    EXPECT_FALSE(Existing);
    indexed.push_back(Id);
  };
  const Integer saved = dm->Settings.IndexBuildMode;
  dm->Settings.IndexBuildMode = 1;
  const std::string outline = *Folder / "own.txt";
  // A tab gives the depth and the code 2 parts address from title; a line without that code is a
  // folder. The literal is split before "fails" because \x would otherwise take the f as a further
  // hex digit.
  std::ofstream(outline, std::ios::binary) << "Own Import\r\nhttps://one.example\x02one\r\nhttps://two.example\x02"
                                              "fails\r\n\twww.three.example\r\n\thttps://four.example\x02\r\n";
  form.ImportOutlineFile(outline);
  // Settings and hooks go back before the checks, so a failed assertion cannot carry them into the
  // next case.
  dm->Settings.IndexBuildMode = saved;
  dm->UseTransactions = false;
  dm->Hooks.MarkTableChanged = savedMark;
  dm->Hooks.IndexRecordText = savedIndex;
  // "www." in a line without the code 2: a folder.
  EXPECT_EQ(ImportedTree(), (std::vector<std::string>{"F\tOwn Import", "F\twww.three.example",
                                                      "B\tOwn Import\thttps://one.example\tone",
                                                      "B\twww.three.example\thttps://four.example\t"}));
  // Three rows were posted and reported, the refused one among them, while just two went on to be
  // indexed. Indexing therefore has to follow the point where a row can still fail.
  EXPECT_EQ(marked.size(), 3u);
  ASSERT_EQ(indexed.size(), 2u) << "the failed one is not indexed";
  // The import has two ways to refuse a row with -1: title and address both empty, or no folder to
  // put it in.
  EXPECT_EQ(form.AddImportedBookmark(FirstFolder, u"", u""), -1);
  EXPECT_EQ(form.AddImportedBookmark(-1, u"t", u"u"), -1);

  // A long import shows its progress in the status bar every 100 lines and
  // clears it at the end.
  const std::string big = *Folder / "big.txt";
  {
    std::ofstream out(big, std::ios::binary);
    out << "Big Import\r\n";
    // Split for the same reason as above: b is a hex digit.
    for (int i = 0; i < 210; ++i) out << "https://b" << i << ".example\x02" << "b" << i << "\r\n";
  }
  std::vector<WideString> shown;
  // Reads the caption at the moment messages are processed, since that is when a user would see it
  // change.
  Dialogs->OnProcessMessages = [&] { shown.push_back(form.StatusBarCaptionItem->Caption()); };
  form.ImportOutlineFile(big);
  Dialogs->OnProcessMessages = nullptr;
  // The file has 1 folder line and 210 bookmarks, hence 211. Captions come at 100 and 200, and the
  // empty one clears the bar, which makes the 3 steps counted below.
  EXPECT_EQ(shown, (std::vector<WideString>{u"Importing 100 of 211", u"Importing 200 of 211", u""}));
  EXPECT_EQ(form.ImportProgressSteps, 3);
}

TEST_F(BookmarkImportsTest, WaveliskFilesAskTheirPasswordAndKeepWhatTheyRead) {
  TBookmarksForm& form = NewForm<TBookmarksForm>();
  TWvwWriter w("open sesame");
  TWvwEntry e;
  e.URL = "https://wv.example/";
  e.Title = "Wavelisk one";
  e.Email = "a@b.example";
  e.Keywords = "keys";
  e.User = "me";
  e.Reference = "ref";
  e.Password = "pw";
  e.Other1 = "x1";
  e.Other2 = "x2";
  e.Added = 40000.5;
  e.Visited = 40001;
  e.Checked = 40002;
  e.Flag1 = 2;
  e.Rating = 55;
  e.Visits = 7;
  e.Flag4 = 9;
  e.Colour = 255;
  e.Status = 200;
  e.Comment = "the comment";
  // Must equal the length of the comment text, as the writer does not work it out.
  e.CommentLength = 11;
  // The length is given because the fifth byte is zero and would end a plain literal.
  e.Thumbnail = std::string("\xFF\xD8\xFF\xE0\x00\x10", 6);
  TWvwEntry f = e;
  f.Title = "Wavelisk two";
  w.Folder({"Level one", 1, {e, f}});
  w.Folder({"Level two", 2, {f}});
  w.Folder({"One again", 1, {}});
  // Level 3 straight after level 1 has no parent at level 2, so no folder is made and its bookmark
  // falls to "One again".
  w.Folder({"Level three", 3, {f}});
  const std::string file = *Folder / "bookmarks.wvb";
  std::ofstream(file, std::ios::binary) << w.Bytes;

  // Goes through the menu with a wrong password first: one prompt, one message, and no row in the
  // database.
  Dialogs->PasswordAnswer = u"wrong";
  WideString caption;
  ChooseFile(file, &caption);
  form.SpTBXItem81->Click();
  EXPECT_EQ(caption, u"Vellumix  - Import Plix Wavelisk Bookmarks");
  ASSERT_EQ(Dialogs->PasswordPrompts.size(), 1u);
  EXPECT_EQ(Dialogs->PasswordPrompts[0].first, u"Enter the Wavelisk Data File Password");
  // The prompt shows the bare file name and not its path.
  EXPECT_EQ(Dialogs->PasswordPrompts[0].second, u"bookmarks.wvb");
  EXPECT_EQ(Dialogs->MessageTexts(), std::vector<WideString>{u"The password you entered was incorrect."});
  EXPECT_TRUE(ImportedTree().empty());

  Dialogs->Messages.clear();
  Dialogs->PasswordAnswer = u"open sesame";
  // Calls the import directly, so no file dialog has to be answered this time.
  EXPECT_TRUE(form.ImportWaveliskFile(file));
  EXPECT_TRUE(Dialogs->Messages.empty());
  // Levels 1, 2, 1, 3: a child, a sibling, and no folder for the jump.
  EXPECT_EQ(ImportedTree(), (std::vector<std::string>{
                                "F\tLevel one", "F\tLevel one > Level two", "F\tOne again",
                                "B\tLevel one\thttps://wv.example/\tWavelisk one",
                                "B\tLevel one\thttps://wv.example/\tWavelisk two",
                                "B\tLevel one > Level two\thttps://wv.example/\tWavelisk two",
                                "B\tOne again\thttps://wv.example/\tWavelisk two"}));
  // Counts the folder's own two bookmarks; the one in its child "Level two" is not added.
  EXPECT_EQ(Number(u"SELECT NumOfItems AS N FROM Folders WHERE id = " + BiW(FirstFolder) + u";"), 2);
  // "One again" was written without entries. Its 1 is the bookmark taken over from "Level three".
  EXPECT_EQ(Number(u"SELECT NumOfItems AS N FROM Folders WHERE id = " + BiW(FirstFolder + 2) + u";"), 1);
  TPlixDBTable& t = dm->Table("Bookmarks");
  ASSERT_TRUE(t.Locate("id", Variant(FirstBookmark), {}));
  // Some values land in columns with another name: the keywords in ContactName, the reference in
  // Username2. The texts differ from one another, so a swap of two columns would show.
  EXPECT_EQ(BiU8(t.GetWideString("Email")), "a@b.example");
  EXPECT_EQ(BiU8(t.GetWideString("ContactName")), "keys");
  EXPECT_EQ(BiU8(t.GetWideString("Username")), "me");
  EXPECT_EQ(BiU8(t.GetWideString("Username2")), "ref");
  EXPECT_EQ(BiU8(t.GetWideString("Password")), "pw");
  EXPECT_EQ(BiU8(t.GetWideString("Otherref1")), "x1");
  EXPECT_EQ(BiU8(t.GetWideString("Otherref2")), "x2");
  // The value is noon of its day; a half is exact in binary, so the date must come back unchanged.
  EXPECT_DOUBLE_EQ(t.GetDateTime("SubmitDate"), 40000.5);
  EXPECT_DOUBLE_EQ(t.GetDateTime("LastVisit"), 40001);
  EXPECT_DOUBLE_EQ(t.GetDateTime("LastCheck"), 40002);
  // Rating goes to flag2, Visits to flag3 and Colour to flag5. Six different numbers make a mix-up
  // visible.
  EXPECT_EQ(std::vector<Integer>({t.GetInteger("flag1"), t.GetInteger("flag2"), t.GetInteger("flag3"),
                                  t.GetInteger("flag4"), t.GetInteger("flag5"), t.GetInteger("Status")}),
            std::vector<Integer>({2, 55, 7, 9, 255, 200}));
  EXPECT_EQ(BiU8(t.GetWideString("Comments")), "the comment");
  EXPECT_EQ(t.GetWideString("EntryID").size(), 36u);
  {
    std::unique_ptr<TStream> blob = t.CreateBlobStream("ThumbImage", TPlixDBTable::bsRead);
    ASSERT_NE(blob, nullptr);
    AnsiString bytes(static_cast<size_t>(blob->Size()), '\0');
    blob->SetPosition(0);
    if (!bytes.empty()) blob->ReadBuffer(bytes.data(), static_cast<Int64>(bytes.size()));
    // Compares the whole bytes, so a picture cut at its zero byte would fail.
    EXPECT_EQ(bytes, e.Thumbnail);
  }

  // Damaged: what came before the fault stays, and an error box says so.
  SetUp();
  TWvwWriter d;
  d.Folder({"Kept", 1, {e}});
  d.Folder({"Cut", 1, {e, f}});
  // An entry here takes 1128 + 33 = 1161 bytes, so cutting 300 leaves 861 of the last one and ends
  // inside its fixed record.
  std::ofstream(file, std::ios::binary | std::ios::trunc) << d.Bytes.substr(0, d.Bytes.size() - 300);
  EXPECT_FALSE(form.ImportWaveliskFile(file));
  ASSERT_EQ(Dialogs->Messages.size(), 1u);
  EXPECT_EQ(Dialogs->Messages[0].first, TDataModuleMessage::Error);
  EXPECT_NE(BiU8(Dialogs->Messages[0].second).find("is damaged"), std::string::npos);
  // "Cut" is missing as a whole, though its first entry was complete: a folder is taken over after
  // its entire block has been read, not entry by entry.
  EXPECT_EQ(ImportedTree(), (std::vector<std::string>{"F\tKept", "B\tKept\thttps://wv.example/\tWavelisk one"}));
}

TEST_F(BookmarkImportsTest, CsvImportsHandTheMappingWindowTheirFields) {
  std::vector<std::string> log;
  bool answer = false;
  std::function<void()> onExecute;
  // Builds a new window for each click and reads answer and onExecute at that moment, so the test
  // can change either between two clicks.
  dm->CSVImportWindowFactory = [&] {
    auto w = std::make_unique<TBiCSVWindow>(log, answer);
    w->OnExecute = onExecute;
    return w;
  };
  const std::string csv = *Folder / "rows.csv";
  std::ofstream(csv) << "a,b\r\n";
  TBookmarksForm& bookmarks = NewForm<TBookmarksForm>();
  const Integer folder = dm->DatabaseState.LastBookmarkFolderId;
  ASSERT_GT(folder, 0);
  // The selected folder is where the import goes, so its id has to turn up in the logged target.
  dm->SelectNodeById(bookmarks.vstTree, folder);
  const Integer listed = static_cast<Integer>(bookmarks.vstList->RootNodeCount());
  // A row the window would add: the list shows it only after OK.
  onExecute = [&] {
    TPlixDBTable& t = dm->Table("Bookmarks");
    t.Append();
    t.SetInteger("FolderId", folder);
    t.SetWideString("Title", u"From CSV");
    t.Post();
  };
  WideString caption;
  std::vector<WideString> types;
  dm->Settings.LastImportFilterIndex = 1;
  ChooseFile(csv, &caption, &types);
  bookmarks.SpTBXItem27->Click();
  EXPECT_EQ(caption, u"Vellumix  - Import Bookmarks from CSV");
  ASSERT_EQ(types.size(), 1u);
  EXPECT_NE(BiU8(types[0]).find("Comma Separated Values"), std::string::npos);
  const std::vector<std::string> fields = {"Title",     "URL",        "Email",        "ContactName", "Username",
                                           "Username2", "Password",   "SubmitDate",   "LastVisit",   "LastCheck",
                                           "ExpiryDate", "flag2=Rating", "flag3=Num of Visits", "Status", "Comments"};
  // The window expects its fields first, then the menu, the target and the run. No "delimiter"
  // line appears, since this command leaves the delimiter alone.
  std::vector<std::string> want = fields;
  for (const char* s : {"menu"}) want.push_back(s);
  want.push_back("target Bookmarks " + csv + " " + std::to_string(folder));
  want.push_back("execute");
  EXPECT_EQ(log, want);
  // The fake has already added a row by now; the list keeps its old count because the answer was
  // not OK.
  EXPECT_EQ(static_cast<Integer>(bookmarks.vstList->RootNodeCount()), listed) << "no reload without OK";
  EXPECT_EQ(BiU8(dm->Settings.LastImportTextPath), std::string(*Folder / ""));
  EXPECT_EQ(dm->Settings.LastImportFilterIndex, 1);
  answer = true;
  log.clear();
  ChooseFile(csv);
  bookmarks.SpTBXItem27->Click();
  // Two more, not one: the row from the refused run is in the table too and shows up with this
  // reload.
  EXPECT_EQ(static_cast<Integer>(bookmarks.vstList->RootNodeCount()), listed + 2) << "reloaded after OK";
  // The two windows below use the same factory and would otherwise add bookmarks as well.
  onExecute = nullptr;

  TPasswordsForm& vault = NewForm<TPasswordsForm>();
  log.clear();
  vault.Locked = true;
  // Taken before the click, so that a dialog opened by it would show as a difference.
  const Integer unanswered = VclTest::UnansweredModals();
  vault.SpTBXItem37->Click();
  EXPECT_TRUE(log.empty()) << "nothing while the vault is locked";
  EXPECT_EQ(VclTest::UnansweredModals(), unanswered) << "not even the file dialog";
  vault.Locked = false;
  ChooseFile(csv, &caption);
  vault.SpTBXItem37->Click();
  EXPECT_EQ(caption, u"Vellumix  - Import Passwords from CSV");
  EXPECT_EQ(log, (std::vector<std::string>{"Name", "UserName", "Password", "Password2", "CreationDate", "ExpiryDate",
                                           "Notes", "menu",
                                           "target Vault " + csv + " " +
                                               std::to_string(dm->DatabaseState.LastPasswordFolderId),
                                           "execute"}));
  vault.Locked = true;

  TResourcesForm& resources = NewForm<TResourcesForm>();
  log.clear();
  ChooseFile(csv, &caption);
  resources.SpTBXItem27->Click();
  EXPECT_EQ(caption, u"Vellumix  - Import Resources from CSV");
  EXPECT_EQ(resources.SpTBXItem27->Caption(), u"Import Resources from file...");
  EXPECT_EQ(log, (std::vector<std::string>{"Caption", "URL", "Email", "ContactName", "Username", "Username2",
                                           "Password", "StartDate", "LastVisit", "LastCheck", "ExpiryDate",
                                           "flag2=Rating", "flag3=Num of Visits", "flag4=Quantity", "Status", "Notes",
                                           "menu",
                                           "target Resources " + csv + " " +
                                               std::to_string(dm->DatabaseState.LastResourceFolderId),
                                           "execute"}));
  // The factory refers to this case's local variables and must not outlive them.
  dm->CSVImportWindowFactory = nullptr;
}

TEST_F(BookmarkImportsTest, ListsExportAsCsvThatPythonReadsBack) {
  // Each backslash is written four times: C++ halves them, the shell halves them again in its
  // double quotes, and Python gets one. The first line printed says CRLF only if the number of CR
  // LF pairs and of line feeds both equal the number of rows.
  const char* script =
      "import csv,sys; rows=list(csv.reader(open(sys.argv[1], newline='', encoding='utf-8'))); "
      "raw=open(sys.argv[1],'rb').read(); "
      "print('CRLF' if raw.count(b'\\\\r\\\\n')==len(rows) and raw.count(b'\\\\n')==len(rows) else 'LF'); "
      "[print('\\\\t'.join(r)) for r in rows]";
  for (int which = 0; which < 2; ++which) {
    SetUp();
    // Both windows share one base class whose Traits name the table and the title column, so the
    // same body checks both.
    TRecordSectionForm& form = which == 0 ? static_cast<TRecordSectionForm&>(NewForm<TBookmarksForm>())
                                          : static_cast<TRecordSectionForm&>(NewForm<TResourcesForm>());
    const Integer folder = which == 0 ? dm->DatabaseState.LastBookmarkFolderId : dm->DatabaseState.LastResourceFolderId;
    TPlixDBTable& t = dm->Table(form.Traits.TableName);
    // The titles cover what is easy to get wrong in CSV: a comma and quotes inside a field, and
    // characters outside ASCII.
    for (const char16_t* title : {u"Plain", u"Say \"hi\", twice", u"Ünïcode – dash"}) {
      t.Append();
      t.SetInteger("FolderId", folder);
      t.SetWideString(form.Traits.TitleColumn, title);
      t.SetWideString("URL", u"https://x.example/?a=1,b=2");
      t.Post();
    }
    dm->SelectNodeById(form.vstTree, folder);
    // The rows were added through the table behind the window's back, so the view is refreshed
    // before its list is exported.
    dm->RefreshNavigationTree(form.vstTree, form.vstTree->FocusedNode());
    TVirtualTreeColumns* columns = form.vstList->Header()->Columns();
    ASSERT_GT(columns->Count(), 2);
    // An empty caption makes the export fall back to the column's hint, which the header check
    // below relies on.
    columns->Items(1)->SetText(u"");
    columns->Items(1)->SetHint(u"The hint");
    const std::string file = *Folder / (which == 0 ? "bookmarks.csv" : "resources.csv");
    Dialogs->SaveAnswer = UTF8Decode(file);
    form.SpTBXItem51->Click();
    const auto rows = BiPython(script, file);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0], std::vector<std::string>{"CRLF"});
    // The two extra rows are the script's line-end marker and the header.
    ASSERT_EQ(rows.size(), 2 + form.vstList->RootNodeCount());
    std::vector<std::string> header;
    for (Integer i = 0; i < columns->Count(); ++i)
      header.push_back(BiU8(columns->Items(i)->Text().empty() ? columns->Items(i)->Hint() : columns->Items(i)->Text()));
    EXPECT_EQ(rows[1], header);
    EXPECT_EQ(rows[1][1], "The hint");
    size_t r = 2;
    // Shows that the title with quotes really was in the list; without it the comparison could
    // pass on rows that need no quoting.
    bool quoted = false;
    for (TVirtualNode* n = form.vstList->GetFirst(); n != nullptr; n = form.vstList->GetNext(n), ++r) {
      std::vector<std::string> shown;
      for (Integer i = 0; i < columns->Count(); ++i) shown.push_back(BiU8(form.vstList->Text(n, i)));
      EXPECT_EQ(rows[r], shown);
      for (const std::string& s : shown) quoted = quoted || s == "Say \"hi\", twice";
    }
    EXPECT_TRUE(quoted) << "doubled quotes read back";
    EXPECT_EQ(BiU8(dm->Settings.LastExportCSVListPath), std::string(*Folder / ""));
  }
}

TEST_F(BookmarkImportsTest, PrintCommandsAndTheExportSubmenu) {
  TBookmarksForm& bookmarks = NewForm<TBookmarksForm>();
  // Calls the popup handler directly, since it sets which items are enabled when the submenu
  // opens.
  bookmarks.SpTBXSubmenuItem9->OnPopup(bookmarks.SpTBXSubmenuItem9);
  EXPECT_FALSE(bookmarks.smiExportRecordDetails->Enabled());
  EXPECT_FALSE(bookmarks.smiExportRecordComments->Enabled());
  EXPECT_TRUE(bookmarks.SpTBXItem51->Enabled());
  VclTest::InstallNoPrinter();
  const TPrintPreviewRunner saved = PrintPreviewRunner();
  // With no runner set, the print commands meet the missing printer and give the message, once for
  // each of the two clicks.
  SetPrintPreviewRunner(nullptr);
  bookmarks.SpTBXItem69->Click();
  bookmarks.SpTBXItem73->Click();
  EXPECT_EQ(Dialogs->MessageTexts(),
            std::vector<WideString>(2, u"A default printer must be defined first. Please consult the Windows help on "
                                       u"setting up a default printer."));
  // Through the preview: the list, and the resource's tabs switched first.
  std::vector<std::string> runs;
  // Still null for the first run, so that one is logged without a tab. The runner refers to the
  // variable and sees the window once it is made.
  TResourcesForm* resources = nullptr;
  SetPrintPreviewRunner([&](Tdm&, TComponent*, Integer Mode, const TPrintFillStep&) {
    runs.push_back(std::to_string(Mode) + (resources != nullptr ? " tab " + std::to_string(resources->SelectedRecordTab())
                                                                : std::string()));
  });
  bookmarks.SpTBXItem73->Click();
  resources = &NewForm<TResourcesForm>();
  resources->SpTBXItem71->Click();
  resources->SpTBXItem70->Click();
  resources->SpTBXItem75->Click();
  resources->SpTBXItem74->Click();
  resources->SpTBXItem69->Click();
  // The runner refers to locals of this case, so the saved one goes back before they end.
  SetPrintPreviewRunner(saved);
  VclTest::RemoveTestPrinter();
  // The tab is noted while the preview starts, so the entries with tab 1 prove that the command
  // switched to it beforehand; the commands that follow them switch back to 0. No printer was
  // installed in between, so a runner is enough for printing to go ahead.
  EXPECT_EQ(runs, (std::vector<std::string>{"1", "0 tab 1", "0 tab 0", "1 tab 1", "1 tab 0", "0 tab 0"}));
}

}  // namespace
