// The bookmarks window's own commands, drops, status check and layouts, and
// the bookmark editor, on one database for the whole suite (each case makes
// its rows in a folder of its own); the end-to-end case closes and reopens
// that database.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>

#include "controls/MFDateEdits.h"
#include "controls/PlixSplitter.h"
#include "controls/plixContactGrid.h"
#include "controls/plixRegistry.h"
#include "controls/plixTabset.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/uDM.h"
#include "datamodule/utils/vx_utils.h"
#include "engine/foundations/WideStringList.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Variant.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/toolbar/TBXPopup.h"
#include "platform/toolbar/TBXToolbars.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/Clipbrd.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Jpeg.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/TestSupport.h"
#include "sections/notes/uNoteEditForm.h"
#include "sections/records/BookmarkFolderMenu.h"
#include "sections/records/RecordThumbnails.h"
#include "sections/records/uBookmarksForm.h"
#include "sections/records/uURLForm.h"
#include "shell/ShellCommandWindows.h"
#include "tests/datamodule/DataModuleTestSupport.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/CaptionFit.h"
#include "tests/support/HttpTestServer.h"

namespace {

namespace bmfs = std::filesystem;

// Numbers reach the SQL, titles and addresses of these cases as plain decimal text, so BmW(17)
// gives "17" and can be joined to a UTF-16 literal.
WideString BmW(Int64 Value) { return UTF8Decode(IntToStr(Value)); }

// The folder is created on each call, so a caller can hand the result straight to GrabPng. With
// VX_SCREENSHOTS unset the pictures land in "screenshots" below the working directory.
std::string BmShot(const std::string& Name) {
  const char* dir = std::getenv("VX_SCREENSHOTS");
  const std::string folder = dir != nullptr ? dir : "screenshots";
  bmfs::create_directories(folder);
  return folder + "/" + Name;
}

// Answers the folder question without a window. An Answer of -1 plays the user cancelling: Execute
// then returns false, though it has still written -1 into the choice. Asked counts the calls, so a
// case can tell whether the chooser was used at all.
class TBmFolderChooser : public TFolderChooser {
public:
  Integer Answer = -1;
  Integer Asked = 0;
  bool Execute(TFolderChoice& Choice) override {
    ++Asked;
    Choice.FolderId = Answer;
    return Answer != -1;
  }
};

// The browser windows as the opening of addresses sees them: one window that
// notes what it is sent.
class TBmNotingBrowser : public TSectionBrowser {
public:
  // AddTab and Navigate both write here, so the count of opened addresses is the same whichever of
  // the two ways the opening code takes.
  std::vector<AnsiString> Opened;
  // Answering false means no address is ever reported as already having a tab, so none is left out
  // of Opened for that reason.
  bool FindTab(Integer, bool) override { return false; }
  void ShowInFront() override {}
  void AddTab(const WideString& URL, bool) override { Opened.push_back(UTF8Encode(URL)); }
  void Navigate(const WideString& URL) override { Opened.push_back(UTF8Encode(URL)); }
  void CloseSectionTab(Integer) override {}
};
class TBmNotingBrowsers : public TSectionBrowsers {
public:
  TBmNotingBrowser Browser;
  // No window is reported as open, which leaves NewWindow as the way to get one. It hands out the
  // same member each time, so every address ends up in one list, and this object keeps the
  // ownership.
  std::vector<TSectionBrowser*> Windows() override { return {}; }
  TSectionBrowser* NewWindow() override { return &Browser; }
};

// The static members live for the whole suite, while Form and FolderId belong to one case. Cases
// therefore share the database, settings and scripted dialogs, and a case that changes a setting,
// hook or sign-in has to put it back itself.
class BookmarkWindowTest : public ::testing::Test {
protected:
  // Leaves early when no data module could be made. Opened then stays false, and the first
  // assertion in SetUp stops each case before it touches the pointers that were never filled.
  static void SetUpTestSuite() {
    VclTest::Begin();
    Folder = new TTestFolder("bookmarkwindow");
    MakeProgramDataModule(*Folder);
    if (dm == nullptr) return;
    // The suite works on a copy, so the rows and folders it writes never reach the default
    // database in the System folder.
    bmfs::copy_file(*Folder / "System/Defaults.ds4", *Folder / "bookmarks.vxm");
    Dialogs = new TScriptedDialogs;
    Chooser = new TBmFolderChooser;
    Windows = new TShellCommandWindows;
    dm->Dialogs = Dialogs;
    dm->FolderChooser = Chooser;
    dm->CommandWindows = Windows;
    dm->Settings.CurrentBookmarkListViewMode = 1;
    Opened = Open();
  }
  // The data module lets go of the three helpers before it is deleted, and the helpers are deleted
  // after it, so its destructor cannot reach a freed one. The test folder goes last because the
  // database file lies in it. After an early return from the setup the helper pointers are null
  // and deleting them does nothing.
  static void TearDownTestSuite() {
    if (dm != nullptr) {
      dm->Dialogs = nullptr;
      dm->FolderChooser = nullptr;
      dm->CommandWindows = nullptr;
      delete dm;
      dm = nullptr;
    }
    delete Windows;
    delete Chooser;
    delete Dialogs;
    // The environment belongs to the process, so a suite run later in the same program would
    // otherwise still see this variable.
    unsetenv("XDG_CONFIG_HOME");
    // Work still waiting in the queue has to run while the window system is up, so this comes
    // before End.
    VclTest::RunPostedMessages();
    VclTest::End();
    delete Folder;
  }
  // Serves both the first opening and the reopening in the end-to-end case. Both use the same
  // file, so rows written before a close must be found again after it.
  static bool Open() {
    dm->Settings.CurrentDatabaseFileName = UTF8Decode(*Folder / "bookmarks.vxm");
    return dm->OpenDatabaseByName(dm->Settings.CurrentDatabaseFileName);
  }

  // The dialogs and the chooser are shared, so whatever an earlier case left is cleared. A
  // leftover scripted answer would otherwise be given to the wrong question, and old messages
  // would break the exact comparisons of MessageTexts.
  void SetUp() override {
    ASSERT_TRUE(Opened);
    Dialogs->Messages.clear();
    Dialogs->Questions.clear();
    Dialogs->Answers.clear();
    Chooser->Answer = -1;
    Chooser->Asked = 0;
    // Every case its own folder under the top folder.
    const Integer root = dm->GetTopFolderId(1100);
    TPlixDBTable& folders = dm->Table("Folders");
    folders.Append();
    folders.SetInteger("ParentId", root);
    folders.SetInteger("FolderType", 1101);
    // The running case's name becomes the folder's name. The folder menu case relies on this when
    // it looks for its own name as a menu caption.
    folders.SetWideString("Name", UTF8Decode(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    folders.Post();
    // Read after the post, while the table still stands on the new row; the id is what ties the
    // case's bookmarks, counts and tree selection to this folder.
    FolderId = folders.GetInteger("id");
  }
  // Editors go before the bookmarks window, and the queue runs last so that anything the deletions
  // posted is handled before the next case starts.
  void TearDown() override {
    CloseEditors();
    delete Form;
    Form = nullptr;
    VclTest::RunPostedMessages();
  }

  // Deletes the window of an earlier call first, so a case may call this more than once. Rows
  // added before the call are in the list on return, because selecting the folder at the end loads
  // them. A row added later shows only after the folder is selected again.
  TBookmarksForm& NewForm() {
    delete Form;
    Form = new TBookmarksForm(nullptr);
    Form->SetBounds(0, 0, 1000, 640);
    // The data module finds the window of a section through this table, so the slot is taken from
    // the window's own section number and filled before the folder is selected.
    dm->SectionForms[static_cast<size_t>(Form->Traits.Section)] = Form;
    Form->Show();
    dm->SelectNodeById(Form->vstTree, FolderId);
    return *Form;
  }
  // The open editors, once the closed ones have gone.
  static std::vector<TURLForm*> Editors() {
    VclTest::RunPostedMessages();
    std::vector<TURLForm*> editors;
    // Only visible editors count as open here. CloseEditors walks the same screen list without
    // that condition, so hidden ones are still removed at the end of a case.
    for (Integer i = 0; i < Screen->FormCount(); ++i)
      if (auto* e = dynamic_cast<TURLForm*>(Screen->Forms(i)); e != nullptr && e->Visible()) editors.push_back(e);
    return editors;
  }
  // Gets rid of every editor without a question. The changed marks of the editor and of its notes
  // are cleared first, and the editor is deleted directly instead of being closed.
  static void CloseEditors() {
    VclTest::RunPostedMessages();
    // Collected first and deleted afterwards, because deleting a form changes the screen's list
    // while the loop would still be counting through it.
    std::vector<TURLForm*> all;
    for (Integer i = 0; i < Screen->FormCount(); ++i)
      if (auto* e = dynamic_cast<TURLForm*>(Screen->Forms(i))) all.push_back(e);
    for (TURLForm* e : all) {
      e->Modified = false;
      if (e->NotesPane != nullptr) e->NotesPane->SetIsModified(false);
      delete e;
    }
  }
  // Writes straight to the table and so goes round the editor and its rules, which lets a case
  // store an empty address. Columns not named here keep whatever the table gives a new row.
  Integer AddRow(const WideString& Title, const WideString& URL) {
    TPlixDBTable& t = dm->Table("Bookmarks");
    t.Append();
    t.SetInteger("FolderId", FolderId);
    t.SetWideString("Title", Title);
    t.SetWideString("URL", URL);
    t.Post();
    return t.GetInteger("id");
  }
  static WideString Text(const WideString& Sql) {
    TPlixDBQuery q(&dm->VxOrg());
    q.SetDatabaseName(dm->VxOrg().DatabaseName());
    q.GetSQL().SetText(Sql);
    q.Open();
    q.First();
    return q.GetEof() ? WideString(u"<none>") : q.GetWideString("T");
  }
  // The numeric twin of Text, with the result column named N. No row at all gives -1, which
  // differs from the 0 that a COUNT returns when nothing matches.
  static Integer Number(const WideString& Sql) {
    TPlixDBQuery q(&dm->VxOrg());
    q.SetDatabaseName(dm->VxOrg().DatabaseName());
    q.GetSQL().SetText(Sql);
    q.Open();
    q.First();
    return q.GetEof() ? -1 : q.GetInteger("N");
  }
  Integer CountHere() {
    return Number(u"SELECT COUNT(*) AS N FROM Bookmarks WHERE FolderId = " + BmW(FolderId) + u";");
  }
  // Follows the list's current order, which depends on its sort. The copy case needs this order to
  // work out the text it expects, and callers take a new list after anything that may have
  // refilled the window.
  std::vector<TVirtualNode*> Nodes() {
    std::vector<TVirtualNode*> nodes;
    for (TVirtualNode* n = Form->vstList->GetFirst(); n != nullptr; n = Form->vstList->GetNext(n)) nodes.push_back(n);
    return nodes;
  }
  // Also puts the focus on the first row. An empty list just ends up with no selection.
  void SelectAllRows() {
    Form->vstList->ClearSelection();
    for (TVirtualNode* n : Nodes()) Form->vstList->SetSelected(n, true);
    if (!Nodes().empty()) Form->vstList->SetFocusedNode(Nodes().front());
  }
  // Tells three states apart: "<gone>" when the record does not exist, an empty string when it
  // exists without a picture, and otherwise the stored bytes.
  static AnsiString Blob(Integer Id) {
    TPlixDBTable& t = dm->Table("Bookmarks");
    if (!t.Locate("id", Variant(Id), {})) return "<gone>";
    std::unique_ptr<TStream> blob = t.CreateBlobStream("ThumbImage", TPlixDBTable::bsRead);
    AnsiString bytes(blob != nullptr ? static_cast<std::size_t>(blob->Size()) : 0, '\0');
    if (!bytes.empty()) {
      // Reading starts at the stream's current position, so it is set to the beginning to make
      // sure that the number of bytes asked for is really there.
      blob->SetPosition(0);
      blob->ReadBuffer(bytes.data(), static_cast<Int64>(bytes.size()));
    }
    return bytes;
  }
  // A plain red area is enough, since the thumbnail case checks sizes and the file format but
  // never the content of a picture.
  static std::unique_ptr<TBitmap> Picture(Integer W, Integer H) {
    auto b = std::make_unique<TBitmap>();
    b->SetSize(W, H);
    b->Canvas()->Brush()->SetColor(clRed);
    b->Canvas()->FillRect(TRect{0, 0, W, H});
    return b;
  }
  // Separators come out as empty strings, so a comparison with a list of captions checks their
  // places as well.
  std::vector<WideString> ItemCaptions(TTBCustomItem* Menu) {
    std::vector<WideString> captions;
    for (Integer i = 0; i < Menu->Count(); ++i) captions.push_back(Menu->Items(i)->Caption());
    return captions;
  }
  // Opens the editor of a row as the list's "Edit" does.
  TURLForm* EditRow(Integer Id) {
    // An editor closed a moment ago may still wait for its deletion. Running the queue first keeps
    // the Edit command from meeting it.
    VclTest::RunPostedMessages();
    // The Edit command takes no id. It works on the current bookmark, so that has to be set before
    // the command runs. The result is null when no visible editor shows this id.
    dm->DatabaseState.CurrentBookmarkID = Id;
    dm->actEditBookmarkExecute(nullptr);
    for (TURLForm* e : Editors())
      if (e->BookmarkId == Id) return e;
    return nullptr;
  }

  // Raw pointers made in SetUpTestSuite and freed in TearDownTestSuite. The data module is only
  // lent the dialogs, the chooser and the windows object.
  static inline TTestFolder* Folder = nullptr;
  static inline TScriptedDialogs* Dialogs = nullptr;
  static inline TBmFolderChooser* Chooser = nullptr;
  static inline TShellCommandWindows* Windows = nullptr;
  static inline bool Opened = false;
  // Owned by the case. A case that lets the window close and free itself must set this to null, or
  // TearDown would delete it a second time.
  TBookmarksForm* Form = nullptr;
  Integer FolderId = 0;
};

// ---- plain URLs through the clipboard --------------------------------------------

TEST_F(BookmarkWindowTest, PastedLinesBecomeBookmarksAndCopiesJoinTheAddresses) {
  TBookmarksForm& form = NewForm();
  struct TCase {
    const char16_t* Clipboard;
    std::vector<WideString> URLs;  // in the order added; none: the message
  };
  // Two addresses parted by blanks on one line become two rows. A line that merely contains an
  // address is stored whole, words included. Among several lines the one without an address is
  // dropped, and text without any address gives the message and no row.
  const TCase cases[] = {
      {u"http://one.example/a  https://www.two.example/b", {u"http://one.example/a", u"https://www.two.example/b"}},
      {u"justaword", {}},
      {u"see http://three.example/x here", {u"see http://three.example/x here"}},
      {u"http://four.example\r\nplain line\nhttp://five.example", {u"http://four.example", u"http://five.example"}},
      {u"   ", {}},
  };
  for (const TCase& c : cases) {
    Dialogs->Messages.clear();
    const Integer before = CountHere();
    // The highest id before the paste marks the border: rows above it belong to this paste, and
    // sorting them by id gives the order in which they were added.
    const Integer maxId = Number(u"SELECT MAX(id) AS N FROM Bookmarks;");
    Clipboard()->SetAsText(c.Clipboard);
    form.actPastePlainURLs->Execute();
    EXPECT_EQ(CountHere(), before + static_cast<Integer>(c.URLs.size())) << UTF8Encode(c.Clipboard);
    if (c.URLs.empty()) {
      EXPECT_EQ(Dialogs->MessageTexts(), std::vector<WideString>{u"There is no usable text on the clipboard."});
      continue;
    }
    EXPECT_TRUE(Dialogs->Messages.empty());
    TPlixDBQuery q(&dm->VxOrg());
    q.SetDatabaseName(dm->VxOrg().DatabaseName());
    q.GetSQL().SetText(u"SELECT * FROM Bookmarks WHERE id > " + BmW(maxId) + u" ORDER BY id;");
    q.Open();
    std::vector<WideString> urls;
    Integer last = -1;
    for (q.First(); !q.GetEof(); q.Next()) {
      urls.push_back(q.GetWideString("URL"));
      EXPECT_EQ(q.GetWideString("Title"), UTF8Decode(URLToSiteName(UTF8Encode(q.GetWideString("URL")))));
      // A pasted bookmark starts with rating 1, no visits and status 0, which the status menu
      // calls "Not Checked (0)". The editor differs here, as it starts the visits at 1.
      EXPECT_EQ(q.GetInteger("flag2"), 1);
      EXPECT_EQ(q.GetInteger("flag3"), 0);
      EXPECT_EQ(q.GetInteger("Status"), 0);
      EXPECT_EQ(q.GetWideString("EntryID").size(), 36u);
      EXPECT_GT(q.GetDateTime("LastModificationTime"), 1);
      EXPECT_EQ(q.GetDateTime("LastIndexTime"), 0);
      // Ends as the id of the row added last, since the query sorts by id. The current bookmark
      // and the focused row must both agree with it.
      last = q.GetInteger("id");
    }
    EXPECT_EQ(urls, c.URLs);
    EXPECT_EQ(dm->DatabaseState.CurrentBookmarkID, last);
    TVirtualNode* focused = form.vstList->FocusedNode();
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(form.Row(focused)->Id, last) << "the last added row is selected";
  }
  // A step failing after the first row was posted: the transaction is
  // rolled back, no row of that paste stays, and the next paste works. The
  // data module's transactions act only with UseTransactions on.
  {
    dm->UseTransactions = true;
    // The hook belongs to the shared data module, so the original is kept and put back right after
    // the failing paste.
    const auto kept = dm->Hooks.MarkTableChanged;
    Integer calls = 0;
    // The paste has three lines and the second call throws. A final count of exactly 2 shows that
    // the work stopped at the failure and did not go on to the third address.
    dm->Hooks.MarkTableChanged = [&calls](const AnsiString&, TDateTime) {
      if (++calls == 2) throw std::runtime_error("the change stamp cannot be written");
    };
    Dialogs->Messages.clear();
    const Integer before = CountHere();
    Clipboard()->SetAsText(u"http://rolled.example/1\r\nhttp://rolled.example/2\r\nhttp://rolled.example/3");
    form.actPastePlainURLs->Execute();
    dm->Hooks.MarkTableChanged = kept;
    dm->UseTransactions = false;
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(CountHere(), before);
    // Searches the whole table by address, so a row that escaped the rollback is found even if it
    // landed in another folder.
    EXPECT_EQ(Number(u"SELECT COUNT(*) AS N FROM Bookmarks WHERE URL LIKE 'http://rolled.example/%';"), 0);
    EXPECT_EQ(Dialogs->MessageTexts(), std::vector<WideString>{u"There is no usable text on the clipboard."});
    Clipboard()->SetAsText(u"http://after.example/");
    form.actPastePlainURLs->Execute();
    EXPECT_EQ(CountHere(), before + 1);
  }
  // Copy: three selected of which one has no address give two lines.
  AddRow(u"empty", u"");
  // AddRow wrote behind the window's back; selecting the folder again brings the new row into the
  // list.
  dm->SelectNodeById(form.vstTree, FolderId);
  Clipboard()->SetAsText(u"before");
  form.vstList->ClearSelection();
  std::vector<TVirtualNode*> nodes = Nodes();
  ASSERT_GE(nodes.size(), 3u);
  TVirtualNode* empty = nullptr;
  for (TVirtualNode* n : nodes)
    if (form.Row(n)->URL.empty()) empty = n;
  ASSERT_NE(empty, nullptr);
  // The row without an address is put in first, so that it is certain to be among the three
  // selected ones. The first two other rows fill up the choice.
  std::vector<TVirtualNode*> chosen{empty};
  for (TVirtualNode* n : nodes)
    if (n != empty && chosen.size() < 3) chosen.push_back(n);
  for (TVirtualNode* n : chosen) form.vstList->SetSelected(n, true);
  // Built in list order, not in the order of selecting, with a line break only between addresses.
  // Two addresses A and B give A, break, B, without a break at the end.
  WideString expected;
  for (TVirtualNode* n : nodes)
    if (form.vstList->Selected(n) && !form.Row(n)->URL.empty())
      expected += (expected.empty() ? u"" : u"\r\n") + form.Row(n)->URL;
  form.actCopyPlainURLs->Execute();
  EXPECT_EQ(Clipboard()->AsText(), expected);
  // These two checks guard the expectation itself: there is a break, so two addresses were really
  // copied, and no double break, so the empty address left no blank line.
  EXPECT_NE(expected.find(u"\r\n"), WideString::npos);
  EXPECT_EQ(expected.find(u"\r\n\r\n"), WideString::npos);
  // Only the empty one: the clipboard stays.
  form.vstList->ClearSelection();
  form.vstList->SetSelected(empty, true);
  // A known text is placed first, because only then can the case see that copying nothing leaves
  // the clipboard alone instead of emptying it.
  Clipboard()->SetAsText(u"kept");
  form.actCopyPlainURLs->Execute();
  EXPECT_EQ(Clipboard()->AsText(), u"kept");
}

// ---- drops, opening many ------------------------------------------------------------

TEST_F(BookmarkWindowTest, ADroppedLinkOpensTheEditorAfterTheDropAndPlainTextDoesNothing) {
  TBookmarksForm& form = NewForm();
  const std::string url = "https://drop.example/page";
  std::u16string moz = u"https://drop.example/page\nThe Dropped Page";
  // The text/x-moz-url format carries UTF-16, so the characters are handed over as raw bytes, two
  // for each. The address and the title are parted by a line feed.
  const std::string mozBytes(reinterpret_cast<const char*>(moz.data()), moz.size() * 2);
  ASSERT_TRUE(VclTest::DropDataOn(form.vstList, 20, 20, {{"text/x-moz-url", mozBytes}, {"text/plain", url}}));
  EXPECT_EQ(form.PendingDropURL, UTF8Decode(url)) << "the editor waits until the drop has ended";
  VclTest::RunPostedMessages();
  std::vector<TURLForm*> editors = Editors();
  // Both formats of the drop hold the address but only text/x-moz-url has a title, so the title
  // found below shows that this format was read.
  ASSERT_EQ(editors.size(), 1u);
  TURLForm& e = *editors.front();
  EXPECT_EQ(e.edURL->Text(), UTF8Decode(url));
  EXPECT_EQ(e.edTitle->Text(), u"The Dropped Page");
  // A date of 0 means not set. Values above 1 show that a dropped link opens with real created and
  // last visited times.
  EXPECT_GT(e.RzMultiEdit3->Value(), 1);
  EXPECT_GT(e.RzMultiEdit10->Value(), 1);
  EXPECT_EQ(e.TBXSpinEditItem1->Text(), u"1");
  // -1 marks an editor whose bookmark has not been stored yet.
  EXPECT_EQ(e.BookmarkId, -1);
  CloseEditors();
  // The other address formats, on the cards too.
  form.actCardView->Execute();
  // Only the first line of this format is the address. The second line must not get into the
  // address box.
  ASSERT_TRUE(VclTest::DropDataOn(form.Grid, 20, 20, {{"_NETSCAPE_URL", "http://netscape.example\nignored"}}));
  VclTest::RunPostedMessages();
  ASSERT_EQ(Editors().size(), 1u);
  EXPECT_EQ(Editors().front()->edURL->Text(), u"http://netscape.example");
  CloseEditors();
  // The blanks around the address are cut off, and plain text with an ftp address is accepted just
  // like a web address.
  ASSERT_TRUE(VclTest::DropDataOn(form.Grid, 20, 20, {{"text/plain", "  ftp://plain.example/f  "}}));
  VclTest::RunPostedMessages();
  ASSERT_EQ(Editors().size(), 1u);
  EXPECT_EQ(Editors().front()->edURL->Text(), u"ftp://plain.example/f");
  CloseEditors();
  // Text without an address, and a local file, are no drop.
  EXPECT_FALSE(VclTest::DropDataOn(form.Grid, 20, 20, {{"text/plain", "no address here"}}));
  // This drop offers no text at all, only a file name, and it must be refused as well.
  EXPECT_FALSE(VclTest::DropDataOn(form.Grid, 20, 20, {}, {u"/tmp/some-file.txt"}));
  VclTest::RunPostedMessages();
  EXPECT_TRUE(Editors().empty());
}

// Covers both ends of the limit with the action's state, the message above it, the question, and
// finally the opening itself. The browser setting must be on for this, because the last check
// shows that the command is hidden without it.
TEST_F(BookmarkWindowTest, OpenAllSelectedShowsOnlyForTwoToAHundredAndAsksFirst) {
  dm->Settings.Browser_LaunchURLsInvxBrowser = true;
  for (Integer i = 0; i < 3; ++i) AddRow(u"site " + BmW(i), u"https://site" + BmW(i) + u".example");
  TBookmarksForm& form = NewForm();
  ASSERT_EQ(Nodes().size(), 3u);
  // The limits count selected rows only: 98 rows without a record make the
  // 101 (a hundred real rows would cost seconds of loading here).
  for (Integer i = 0; i < 98; ++i) form.vstList->AddChild(nullptr);
  ASSERT_EQ(Nodes().size(), 101u);
  // An action's state is only worked out when Update runs, so it is called before the two flags
  // are read. The pair holds enabled first and visible second.
  auto update = [&form] {
    form.actOpenAllInBrowser->Update();
    return std::pair{form.actOpenAllInBrowser->Enabled(), form.actOpenAllInBrowser->Visible()};
  };
  form.vstList->ClearSelection();
  form.vstList->SetSelected(Nodes()[0], true);
  EXPECT_EQ(update(), std::pair(false, false)) << "one selected";
  SelectAllRows();
  EXPECT_EQ(update(), std::pair(false, false)) << "101 selected";
  // Over 100: the message, nothing opened.
  form.actOpenAllInBrowserExecute();
  // The method was called directly because the action itself is disabled with 101 rows selected;
  // its own limit must hold even so.
  EXPECT_EQ(Dialogs->MessageTexts(),
            std::vector<WideString>{
                u"The maximum number of browser tabs you can open is set at 100 but you chosen to open 101"});
  // Taking away the last of the 101 selected rows gives exactly 100, the largest number still
  // allowed.
  form.vstList->SetSelected(Nodes().back(), false);
  EXPECT_EQ(update(), std::pair(true, true)) << "100 selected";
  // The second button is Cancel. The visit count of the first row must then still be 0.
  Dialogs->Answers.push_back(mrSecondButton);
  form.actOpenAllInBrowser->Execute();
  ASSERT_EQ(Dialogs->Questions.size(), 1u);
  EXPECT_EQ(Dialogs->Questions[0].Text, u"Are you sure you want to open these URLs in 100 browser tabs");
  EXPECT_EQ(Dialogs->Questions[0].Buttons, (std::vector<WideString>{u"&Yes, Open All 100", u"&Cancel"}));
  EXPECT_EQ(form.Row(Nodes()[0])->Flag3, 0) << "cancelled: nothing opened";
  // Yes opens every selected row with an address, counting the visit.
  TBmNotingBrowsers browsers;
  // The noting browsers live on this function's stack, so the data module's own pointer is kept
  // and put back before they go out of scope.
  TSectionBrowsers* before = dm->Browsers;
  dm->Browsers = &browsers;
  Dialogs->Answers.push_back(mrFirstButton);
  form.actOpenAllInBrowser->Execute();
  // Any opening that was posted has to run while the noting browsers are still in place, so the
  // queue is emptied before the pointer is restored.
  VclTest::RunPostedMessages();
  dm->Browsers = before;
  // The question speaks of 100 tabs, but the rows without a record have no address to open, so
  // only the three real bookmarks arrive at the browser.
  EXPECT_EQ(browsers.Browser.Opened.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(form.Row(Nodes()[i])->Flag3, 1);
    EXPECT_GT(form.Row(Nodes()[i])->LastVisit, 1);
  }
  dm->Settings.Browser_LaunchURLsInvxBrowser = false;
  form.actOpenAllInBrowser->Update();
  EXPECT_FALSE(form.actOpenAllInBrowser->Visible()) << "the setting off hides it";
}

// ---- the status check -------------------------------------------------------------

TEST_F(BookmarkWindowTest, TheStatusCheckStoresWhatTheServerAnswers) {
  // The server runs on the local machine, so the answers are fixed and the case needs no network.
  const THttpTestServer& server = THttpTestServer::Get();
  const std::string host = "127.0.0.1:" + std::to_string(server.Port());
  struct TCase {
    std::string URL;
    Integer Status;
    const char16_t* Shown;
  };
  // A redirect is followed, so /302 ends as 200. An address without a scheme is tried over http
  // and finds its 404. A refused connection and an ftp address both leave the status at 0.
  const std::vector<TCase> cases = {
      {server.Url("/length?n=10"), 200, u"OK (200)"},
      {server.Url("/302"), 200, u"OK (200)"},
      {server.Url("/404"), 404, u"Not Found (404)"},
      {"http://127.0.0.1:" + std::to_string(THttpTestServer::ClosedPort()) + "/", 0, u"Not Checked (0)"},
      {host + "/404", 404, u"Not Found (404)"},
      {"ftp://" + host + "/", 0, u"Not Checked (0)"},
  };
  std::vector<Integer> ids;
  for (std::size_t i = 0; i < cases.size(); ++i) ids.push_back(AddRow(u"row " + BmW(static_cast<Int64>(i)), UTF8Decode(cases[i].URL)));
  const Integer gone = AddRow(u"zz gone", UTF8Decode(server.Url("/404")));
  TBookmarksForm& form = NewForm();
  SelectAllRows();
  TPlixDBTable& t = dm->Table("Bookmarks");
  // Deleted after the window has loaded and selected its rows, so the list still holds a bookmark
  // whose record is gone when the check reaches it.
  ASSERT_TRUE(t.LocateAndDelete("id", Variant(gone), {}));
  // Dates count in days, so 1.0 / 86400 is one second. The slack keeps the comparison from failing
  // over a small difference between the clock and the stored time.
  const TDateTime before = Now() - 1.0 / 86400;
  // The counters of the shared dialogs run on over the cases, so only their increase is checked,
  // while the positions are cleared.
  const Integer shows = Dialogs->Engine.Shows, closes = Dialogs->Engine.Closes;
  Dialogs->Engine.Positions.clear();
  form.actCheckStatus->Execute();
  // The progress window: shown at 0, moved on before each further row,
  // closed at the end.
  EXPECT_EQ(Dialogs->Engine.Shows, shows + 1);
  EXPECT_EQ(Dialogs->Engine.Closes, closes + 1);
  const Integer rows = static_cast<Integer>(cases.size()) + 1;
  std::vector<Integer> expected;
  // Seven rows in whole-number division give 0, 14, 28, 42, 57, 71 and 85. The deleted row counts
  // too, and 100 is never shown because the position is set before a row's check, not after it.
  for (Integer i = 0; i < rows; ++i) expected.push_back(i * 100 / rows);
  EXPECT_EQ(Dialogs->Engine.Positions, expected);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(Number(u"SELECT Status AS N FROM Bookmarks WHERE id = " + BmW(ids[i]) + u";"), cases[i].Status)
        << cases[i].URL;
    ASSERT_TRUE(t.Locate("id", Variant(ids[i]), {}));
    EXPECT_GE(t.GetDateTime("LastCheck"), before);
    // The record and the row kept by the list are separate copies, so the result is checked in
    // both. Otherwise the window could go on showing the old status until the folder is loaded
    // again.
    for (TVirtualNode* n : Nodes())
      if (form.Row(n)->Id == ids[i]) {
        EXPECT_EQ(form.Row(n)->Status, cases[i].Status);
        EXPECT_GE(form.Row(n)->LastCheck, before);
      }
  }
  EXPECT_EQ(Number(u"SELECT COUNT(*) AS N FROM Bookmarks WHERE id = " + BmW(gone) + u";"), 0)
      << "the deleted one is skipped, not written again";
}

// ---- layouts ------------------------------------------------------------------------

std::vector<std::string> BmSectionKeys(const std::string& File, const std::string& Section) {
  // Read as Python's configparser reads it, keys in file order.
  const std::string out = File + ".keys";
  // The raw parser leaves percent signs alone, strict=False accepts repeated sections and keys,
  // and optionxform=str keeps the capitals, which configparser would otherwise turn into small
  // letters. A section that does not exist prints an empty line.
  const std::string command = "python3 -c \"import configparser,sys; c=configparser.RawConfigParser(strict=False); "
                              "c.optionxform=str; c.read(sys.argv[1]); print('\\n'.join(c.options(sys.argv[2])) "
                              "if c.has_section(sys.argv[2]) else '')\" '" +
                              File + "' '" + Section + "' > '" + out + "'";
  // The marker is returned as the only key, so a failure to run Python shows up by name when the
  // lists are compared and cannot pass for an empty section.
  if (std::system(command.c_str()) != 0) return {"<configparser failed>"};
  std::ifstream in(out);
  std::vector<std::string> keys;
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) keys.push_back(line);
  bmfs::remove(out);
  return keys;
}

// Walks through 0 to 2, 2 to 0, 0 to 1 and 1 to 2, then closes the window. Layouts 1 and 2 are
// thus both left once, which is what writes their sections to the settings file. Nothing may have
// stored another layout before, since the case expects to start in 0.
TEST_F(BookmarkWindowTest, LayoutsSwitchSaveTheirSetsAndMoveTheBrowser) {
  AddRow(u"Layout site", u"https://layout.example");
  TBookmarksForm& form = NewForm();
  ASSERT_EQ(form.CurrentLayout, 0);
  ASSERT_TRUE(VclTest::GrabPng(&form, BmShot("BookmarksLayout_Normal.png")));
  form.actLayout->Execute();
  EXPECT_EQ(form.CurrentLayout, 2) << "0 goes to 2";
  EXPECT_FALSE(form.RecordTabs->AdvTabs()->Items(3)->Visible()) << "no browser tab";
  EXPECT_EQ(form.PanelBrowser->Parent(), form.PanelBodyBack) << "the page beside the navigator";
  EXPECT_TRUE(form.PanelBrowser->Visible());
  EXPECT_EQ(form.Panel3->Parent(), form.PanelNav);
  EXPECT_TRUE(form.SplitterNav2->Visible());
  EXPECT_NE(form.BrowserPane(), nullptr);
  form.actLayout->Update();
  form.actLayoutResearch->Update();
  EXPECT_TRUE(form.actLayoutResearch->Checked());
  ASSERT_TRUE(VclTest::GrabPng(&form, BmShot("BookmarksLayout_WebResearch.png")));
  // The pane is remembered so that applying the same layout once more can be seen to keep it; a
  // rebuilt pane would have another address.
  TBrowserForm* pane = form.BrowserPane();
  form.ApplyLayout(2, true);
  EXPECT_EQ(form.BrowserPane(), pane) << "2 to 2 does nothing";
  form.actLayout->Execute();
  EXPECT_EQ(form.CurrentLayout, 0) << "2 goes to 0";
  EXPECT_TRUE(form.RecordTabs->AdvTabs()->Items(3)->Visible());
  EXPECT_EQ(form.PanelBrowser->Parent(), form.PanelDet);
  EXPECT_EQ(form.Panel3->Parent(), form.PanelBodyBack);
  EXPECT_FALSE(form.SplitterNav2->Visible());
  form.actLayoutBrowser->Execute();
  EXPECT_EQ(form.CurrentLayout, 1);
  ASSERT_TRUE(VclTest::GrabPng(&form, BmShot("BookmarksLayout_JustBrowsing.png")));
  form.actLayout->Execute();
  EXPECT_EQ(form.CurrentLayout, 2) << "1 goes to 2";
  // Leaving 1 saved its set, leaving 2 (here at the close) saves that one.
  form.Close();
  // The closed window is freed while the queue runs, so the case's pointer must be cleared
  // afterwards and before anything can delete it again.
  VclTest::RunPostedMessages();
  Form = nullptr;
  const std::string ini = dm->Folders().SettingsFileName();
  for (const char* section : {"Bookmarks_JustBrowsing", "Bookmarks_WebResearch"}) {
    const std::vector<std::string> keys = BmSectionKeys(ini, section);
    // Makes sure that the section holds a sensible number of keys before the loop below reads them
    // by position.
    ASSERT_GT(keys.size(), 20u) << section;
    std::vector<std::string> expected = {"PanelSectionHeader.visible", "StatusBar.visible", "BookmarkJumpBar.visible",
                                         "CardViewShowImage"};
    // Stands on the first key after the four fixed ones. From here it moves through the file's
    // keys together with the expected list being built.
    std::size_t at = 4;
    // The list's and the links list's columns, then their sort.
    for (const std::string prefix : {"vstBookmarksList.", "vstBookmarkLinks."}) {
      // The number of columns is taken from the file, while the names and their order are fixed
      // here. Each column must bring its width, position and visibility in that order, numbered
      // from 0, so one column moves the position by three. The loop ends at the first key that is
      // not a column width.
      for (Integer c = 0; at + 2 < keys.size() && keys[at].rfind(prefix + "ListViewColWid.", 0) == 0; ++c) {
        for (const char* kind : {"ListViewColWid.", "ListViewColPos.", "ListViewColVis."})
          expected.push_back(prefix + kind + std::to_string(c));
        at += 3;
      }
      expected.push_back(prefix + "Header.SortColumn");
      expected.push_back(prefix + "Header.SortDirection");
      // Steps over the two sort keys, so that the second round starts at the first column of the
      // links list.
      at += 2;
    }
    // Only the research layout has Panel3 in the navigator above or below a visible SplitterNav2,
    // so only its section carries these two keys.
    if (std::string(section) == "Bookmarks_WebResearch") {
      expected.push_back("Panel3.height");
      expected.push_back("SplitterNav2.shrunken");
    }
    for (const char* key : {"PanelBookmarksDet.height", "SplitterBookmarksDet.shrunken", "PanelBookmarksNav.width",
                            "SplitterBookmarks.shrunken", "CardViewPageMarginLeft", "CardViewPageMarginRight",
                            "CardViewPageMarginTop", "CardViewPageMarginBottom", "CardViewCellSpacingH",
                            "CardViewCellSpacingV", "CardViewDefaultCell_Width", "CardViewArrangementLayout"})
      expected.push_back(key);
    EXPECT_EQ(keys, expected) << section;
  }
  TplixRegistry settings(ini);
  ASSERT_TRUE(settings.OpenKey("Bookmarks", false));
  // The window was closed in layout 2, so this is the number that the next window must start with.
  EXPECT_EQ(settings.ReadInteger("CurrentLayout"), 2);
  settings.CloseKey();
  // The next window starts in the stored layout.
  TBookmarksForm& again = NewForm();
  EXPECT_EQ(again.CurrentLayout, 2);
  EXPECT_EQ(again.PanelBrowser->Parent(), again.PanelBodyBack);
  // Goes back to the normal layout, the one in which this case found the window.
  again.ApplyLayout(0, true);
}

// ---- the editor ---------------------------------------------------------------------

TEST_F(BookmarkWindowTest, TheEditorLoadsAndSavesEveryColumn) {
  TPlixDBTable& t = dm->Table("Bookmarks");
  t.Append();
  t.SetInteger("FolderId", FolderId);
  t.SetWideString("Title", u"Stored title");
  t.SetWideString("URL", u"https://stored.example/a");
  // Created and modified carry a time of day as well as a date, so a loss of the time part on the
  // way through the editor would be noticed.
  t.SetDateTime("SubmitDate", EncodeDate(2026, 1, 2) + EncodeTime(3, 4, 0, 0));
  t.SetDateTime("LastVisit", EncodeDate(2026, 2, 3));
  t.SetDateTime("LastCheck", EncodeDate(2026, 3, 4));
  t.SetDateTime("ExpiryDate", EncodeDate(2027, 4, 5));
  t.SetDateTime("LastModificationTime", EncodeDate(2026, 5, 6) + EncodeTime(7, 8, 0, 0));
  t.SetInteger("flag2", -5);
  t.SetInteger("flag3", 12);
  t.SetInteger("Status", 404);
  t.SetWideString("Email", u"site@example.org");
  t.SetWideString("ContactName", u"key words");
  t.SetWideString("Username", u"ann");
  t.SetWideString("Username2", u"ref 7");
  t.SetWideString("Password", u"pw");
  t.Post();
  const Integer id = t.GetInteger("id");
  TURLForm* e = EditRow(id);
  ASSERT_NE(e, nullptr);
  // The same pointer must come back. Together with the count of one below, this shows that no
  // second editor is opened for a bookmark that is already being edited.
  EXPECT_EQ(EditRow(id), e) << "a second Edit brings the same window up";
  EXPECT_EQ(Editors().size(), 1u);
  EXPECT_EQ(e->edTitle->Text(), u"Stored title");
  EXPECT_EQ(e->edURL->Text(), u"https://stored.example/a");
  // The folder button keeps the chosen folder's id in its Tag, and the status button below keeps
  // the status number in the same way. Captions only show the matching text.
  EXPECT_EQ(e->eb_ItemFolder->Tag(), FolderId);
  EXPECT_EQ(e->RzMultiEdit3->Value(), EncodeDate(2026, 1, 2) + EncodeTime(3, 4, 0, 0));
  EXPECT_EQ(e->RzMultiEdit10->Value(), EncodeDate(2026, 2, 3));
  EXPECT_EQ(e->cxDateEdit1->Value(), EncodeDate(2026, 3, 4));
  EXPECT_EQ(e->cxDateEdit2->Value(), EncodeDate(2027, 4, 5));
  EXPECT_EQ(e->RzMultiEdit1->Text(), u"0") << "a negative rating opens as 0";
  EXPECT_EQ(e->TBXSpinEditItem1->Text(), u"12");
  EXPECT_EQ(e->cbStatus->Tag(), 404);
  EXPECT_EQ(e->cbStatus->Caption(), u"Not Found");
  EXPECT_EQ(e->RzMultiEdit5->Text(), u"site@example.org");
  EXPECT_EQ(e->RzMultiEdit9->Text(), u"key words");
  EXPECT_EQ(e->RzMultiEdit6->Text(), u"ann");
  EXPECT_EQ(e->RzMultiEdit8->Text(), u"ref 7");
  EXPECT_EQ(e->RzMultiEdit7->Text(), u"pw");
  // Searching backwards from position 0 can only match at the start, so this tests the beginning
  // of the caption and leaves the formatted date after it open.
  EXPECT_EQ(e->lblCreated->Caption().rfind(u"Created on ", 0), 0u);
  EXPECT_EQ(e->lblModified->Caption().rfind(u"Modified on ", 0), 0u);
  EXPECT_FALSE(e->Modified);
  // The status menu: 42 entries, the current one checked, then Cancel.
  e->cbStatusPopup();
  const std::vector<WideString> status = ItemCaptions(e->cbStatus);
  // The 42 statuses take the places 0 to 41, one more entry parts them from the end, and Cancel
  // stands at 43.
  ASSERT_EQ(status.size(), 44u);
  EXPECT_EQ(status[0], u"Not Checked (0)");
  EXPECT_EQ(status[1], u"No Connection (-1)");
  EXPECT_EQ(status[21], u"Not Found (404)");
  EXPECT_EQ(status[41], u"Unknown Error (1000)");
  EXPECT_EQ(status[43], u"Cancel");
  EXPECT_TRUE(e->cbStatus->Items(21)->Checked());
  // Choosing a status marks the editor modified (it used to be lost).
  e->cbStatus->Items(4)->Click();
  EXPECT_EQ(e->cbStatus->Tag(), 200);
  EXPECT_TRUE(e->Modified);
  // The rating menu: "Unrated" stores 0.
  ASSERT_EQ(ItemCaptions(e->smRating).size(), 12u);
  EXPECT_EQ(ItemCaptions(e->smRating).front(), u"100 %");
  // "Unrated" is the last entry, at place 11. The list falls from 100 at the top, so place 2 gives
  // 80.
  e->smRating->Items(11)->Click();
  EXPECT_EQ(e->RzMultiEdit1->Text(), u"0");
  e->smRating->Items(2)->Click();
  EXPECT_EQ(e->RzMultiEdit1->Text(), u"80");
  // Typed changes on every box.
  e->edTitle->SetText(u"New title");
  e->RzMultiEdit5->SetText(u"new@example.org");
  e->RzMultiEdit9->SetText(u"other words");
  e->RzMultiEdit6->SetText(u"bob");
  e->RzMultiEdit8->SetText(u"ref 8");
  e->RzMultiEdit7->SetText(u"secret");
  // The box takes typed text, so a fraction can get in. The visit count is stored as 3, cut off
  // and not rounded to 4.
  e->TBXSpinEditItem1->SetText(u"3.9");
  // Setting the date to 0 clears it, and the record must then hold 0 instead of keeping the old
  // expiry date.
  e->cxDateEdit2->SetValue(0);
  e->OkButton->Click();
  EXPECT_TRUE(Editors().empty()) << "saving closes the editor";
  // The table is positioned on the record anew, so that the values below are the ones the editor
  // has stored and not the ones set at the start.
  ASSERT_TRUE(t.Locate("id", Variant(id), {}));
  EXPECT_EQ(t.GetWideString("Title"), u"New title");
  EXPECT_EQ(t.GetInteger("flag2"), 80);
  EXPECT_EQ(t.GetInteger("flag3"), 3) << "truncated";
  EXPECT_EQ(t.GetInteger("Status"), 200);
  EXPECT_EQ(t.GetWideString("Email"), u"new@example.org");
  EXPECT_EQ(t.GetWideString("ContactName"), u"other words");
  EXPECT_EQ(t.GetWideString("Username"), u"bob");
  EXPECT_EQ(t.GetWideString("Username2"), u"ref 8");
  EXPECT_EQ(t.GetWideString("Password"), u"secret");
  EXPECT_EQ(t.GetDateTime("ExpiryDate"), 0);
  // The tolerance is in days: 1e-6 of a day is less than a tenth of a second. It allows for
  // rounding on the way through the date box, while a lost minute would still fail.
  EXPECT_NEAR(t.GetDateTime("SubmitDate"), EncodeDate(2026, 1, 2) + EncodeTime(3, 4, 0, 0), 1e-6);
  EXPECT_EQ(t.GetDateTime("LastIndexTime"), 0);
  // The record was stamped with 6 May 2026 at the start, so a date after 1 June shows that saving
  // wrote a new stamp.
  EXPECT_GT(t.GetDateTime("LastModificationTime"), EncodeDate(2026, 6, 1));
  EXPECT_TRUE(Dialogs->Questions.empty());
}

// One editor and then one record are carried through the whole case, so the steps depend on each
// other: a failed save, the chooser, the link, the deleted record and the close question follow in
// this order.
TEST_F(BookmarkWindowTest, TheEditorsSaveRulesAndQuestions) {
  // No address.
  OpenNewBookmarkEditor(TNewBookmark{u"http://www.", u"t", Now(), 0, 0});
  ASSERT_EQ(Editors().size(), 1u);
  TURLForm* e = Editors().front();
  EXPECT_EQ(e->TBXSpinEditItem1->Text(), u"1") << "visits start at 1";
  for (const char16_t* url : {u"", u"http://www."}) {
    Dialogs->Messages.clear();
    e->edURL->SetText(url);
    e->OkButton->Click();
    EXPECT_EQ(Dialogs->MessageTexts(), std::vector<WideString>{u"Please enter the URL address."});
    EXPECT_EQ(Editors().size(), 1u);
  }
  // The enabling rules of the URL, mail and check buttons.
  struct TRule {
    const char16_t* URL;
    bool Usable;
    bool Reset;
  };
  for (const TRule& r : {TRule{u"", false, true}, TRule{u"http://www.", false, false},
                         TRule{u"example.org", false, true}, TRule{u"https://example.org", true, true}}) {
    e->edURL->SetText(r.URL);
    // The buttons follow the text only when the action list is updated, which the case has to do
    // by hand after each change.
    e->ActionList1Update();
    EXPECT_EQ(e->btnCheckStatus->Enabled(), r.Usable) << UTF8Encode(r.URL);
    EXPECT_EQ(e->btnOpenURL->Enabled(), r.Usable) << UTF8Encode(r.URL);
    EXPECT_EQ(e->btnResetURL->Enabled(), r.Reset) << UTF8Encode(r.URL);
  }
  EXPECT_FALSE(e->btnMail->Enabled());
  e->RzMultiEdit5->SetText(u"a@b.example");
  e->ActionList1Update();
  EXPECT_TRUE(e->btnMail->Enabled());
  // No folder: the chooser; cancelled, nothing is saved and it stays.
  dm->DatabaseState.LastBookmarkFolderId = 0;
  // Together with clearing the last used folder this leaves the editor without any folder to fall
  // back on, so saving has to ask.
  e->SetFolder(0);
  e->edURL->SetText(u"https://nofolder.example");
  const Integer before = Number(u"SELECT COUNT(*) AS N FROM Bookmarks;");
  e->OkButton->Click();
  // The chooser still has its answer of -1 from SetUp, which is the cancelled choice.
  EXPECT_EQ(Chooser->Asked, 1);
  EXPECT_EQ(Number(u"SELECT COUNT(*) AS N FROM Bookmarks;"), before);
  ASSERT_EQ(Editors().size(), 1u);
  EXPECT_FALSE(e->Modified);
  // A pending link writes one Links row.
  e->LinkFromType = 21000;
  // Both parts of the link's source are set before the save, because the new bookmark's id, the
  // other end of the link, exists only once the record has been stored.
  e->LinkFromId = 77;
  Chooser->Answer = FolderId;
  e->OkButton->Click();
  EXPECT_TRUE(Editors().empty());
  // The highest id is the bookmark that was just saved, as no other row has been added since.
  const Integer made = Number(u"SELECT MAX(id) AS N FROM Bookmarks;");
  EXPECT_EQ(Number(u"SELECT FolderId AS N FROM Bookmarks WHERE id = " + BmW(made) + u";"), FolderId);
  EXPECT_EQ(Number(u"SELECT COUNT(*) AS N FROM Links WHERE FromId = 77 AND FromIdType = 21000 AND ToIdType = 31000 "
                   u"AND ToId = " + BmW(made) + u";"),
            1);
  // A row deleted meanwhile: "Save as New", or stay.
  e = EditRow(made);
  ASSERT_NE(e, nullptr);
  TPlixDBTable& t = dm->Table("Bookmarks");
  // The record disappears while its editor is open, which is the situation the next save has to
  // notice.
  ASSERT_TRUE(t.LocateAndDelete("id", Variant(made), {}));
  e->edTitle->SetText(u"saved again");
  // The second button is Cancel, so the editor stays open with its text and the same save can be
  // tried again with the other answer.
  Dialogs->Answers.push_back(mrSecondButton);
  e->OkButton->Click();
  ASSERT_EQ(Dialogs->Questions.size(), 1u);
  EXPECT_EQ(Dialogs->Questions[0].Text,
            u"Unable to save this record because it no longer exists in the database. Would you like to save it as a "
            u"new record?");
  EXPECT_EQ(Dialogs->Questions[0].Buttons, (std::vector<WideString>{u"&Save as New", u"&Cancel"}));
  ASSERT_EQ(Editors().size(), 1u);
  Dialogs->Answers.push_back(mrFirstButton);
  e->OkButton->Click();
  EXPECT_TRUE(Editors().empty());
  const Integer again = Number(u"SELECT MAX(id) AS N FROM Bookmarks;");
  // Saving as new must give a record of its own. The title read below proves that the text typed
  // before the cancelled save was kept.
  EXPECT_NE(again, made);
  EXPECT_EQ(Text(u"SELECT Title AS T FROM Bookmarks WHERE id = " + BmW(again) + u";"), u"saved again");
  // The close question: a flag choice, a typed title, notes all ask.
  Dialogs->Questions.clear();
  e = EditRow(again);
  ASSERT_NE(e, nullptr);
  e->Close();
  EXPECT_TRUE(Dialogs->Questions.empty()) << "unchanged closes without a question";
  EXPECT_TRUE(Editors().empty());
  e = EditRow(again);
  ASSERT_NE(e, nullptr);
  // The flag menu fills itself when it opens, so it has to be opened before its entries can be
  // searched.
  e->TBXSubmenuItem31Popup();
  ASSERT_GE(e->TBXSubmenuItem31->Count(), 3);
  // Looked up by caption, because the flags in front of this entry and their number are not fixed
  // here.
  for (Integer i = 0; i < e->TBXSubmenuItem31->Count(); ++i)
    if (e->TBXSubmenuItem31->Items(i)->Caption() == u"Not Flagged") e->TBXSubmenuItem31->Items(i)->Click();
  EXPECT_TRUE(e->Modified);
  Dialogs->Answers.push_back(mrSecondButton);
  e->Close();
  ASSERT_EQ(Dialogs->Questions.size(), 1u);
  EXPECT_EQ(Dialogs->Questions[0].Text, u"This URL hasn't been saved. Do you want to cancel your changes to this item.");
  EXPECT_EQ(Dialogs->Questions[0].Buttons, (std::vector<WideString>{u"&Cancel Changes", u"Do &Not Cancel"}));
  EXPECT_EQ(Editors().size(), 1u) << "Do Not Cancel keeps it";
  Dialogs->Answers.push_back(mrFirstButton);
  e->Close();
  EXPECT_TRUE(Editors().empty());
  // The window settings round-trip.
  e = EditRow(again);
  ASSERT_NE(e, nullptr);
  // Width and the hidden details are written when the editor closes and read again by the next
  // one. Hiding the details sets the Tag of plixButton1 to 1.
  e->SetBounds(40, 50, 560, 520);
  e->SetDetailsShown(false);
  e->Close();
  TplixRegistry settings(dm->Folders().SettingsFileName());
  ASSERT_TRUE(settings.OpenKey("URLForm", false));
  EXPECT_EQ(settings.ReadInteger("plixButton1.tag"), 1);
  EXPECT_EQ(settings.ReadInteger("MainWindow.Width"), 560);
  // The height with all details shown is stored on its own. With the details hidden the window's
  // own height is smaller, and showing them again must bring back exactly this value.
  const Integer full = settings.ReadInteger("LastFullClientHeight");
  settings.CloseKey();
  e = EditRow(again);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->plixButton1->Tag(), 1) << "details hidden as stored";
  EXPECT_EQ(e->LastFullClientHeight, full);
  EXPECT_EQ(e->Width(), 560);
  e->SetDetailsShown(true);
  EXPECT_EQ(e->ClientHeight(), full);
}

TEST_F(BookmarkWindowTest, TheFolderMenuListsTheGrantedFoldersBelowItsParent) {
  // The exact text of the query is held here: the children of one parent, in the folders' own
  // order.
  EXPECT_EQ(BookmarkFolderMenuSQL(17),
            u"SELECT id,Name,ImageIndex,FolderType FROM Folders WHERE (ParentId=\"17\") ORDER BY Folders.order;");
  auto addFolder = [](Integer Parent, const WideString& Name) {
    TPlixDBTable& folders = dm->Table("Folders");
    folders.Append();
    folders.SetInteger("ParentId", Parent);
    folders.SetInteger("FolderType", 1101);
    folders.SetWideString("Name", Name);
    folders.Post();
    return folders.GetInteger("id");
  };
  const Integer sub = addFolder(FolderId, u"Sub");
  const Integer leaf = addFolder(sub, u"Leaf");
  // Finds an entry by the folder id in its Tag, so the case does not depend on captions or on
  // where other cases' folders stand in the menu.
  auto entry = [](TTBCustomItem* Menu, Integer Tag) -> TTBCustomItem* {
    for (Integer i = 0; i < Menu->Count(); ++i)
      if (Menu->Items(i)->Tag() == Tag) return Menu->Items(i);
    return nullptr;
  };
  OpenNewBookmarkEditor(TNewBookmark{u"https://menu.example", u"m", Now(), 0, 0});
  ASSERT_EQ(Editors().size(), 1u);
  TURLForm* e = Editors().front();
  TTBCustomItem* root = e->pmFolder->Items();
  dm->Settings.PreferFolderPopup = false;

  // The administrator: every folder, a folder with sub-folders a clickable
  // sub-menu that fills itself, then a separator and "Cancel".
  e->eb_ItemFolderPopup();
  // The top level also lists the folders of other cases, so only a lower limit is possible: one
  // folder, the separator and Cancel.
  ASSERT_GE(root->Count(), 3);
  EXPECT_EQ(root->Items(root->Count() - 2)->ItemKind(), ikSeparator);
  EXPECT_EQ(root->Items(root->Count() - 1)->Caption(), u"Cancel");
  TTBCustomItem* own = entry(root, FolderId);
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(own->Caption(), u"TheFolderMenuListsTheGrantedFoldersBelowItsParent");
  EXPECT_EQ(own->ImageIndex(), 23);
  EXPECT_TRUE(own->HasSubmenu());
  EXPECT_EQ(own->Count(), 0) << "a sub-menu fills itself when it opens";
  // Stands for the user opening the sub-menu. Only now are its folders read, and the empty caption
  // in the list below is the separator.
  own->DoPopup();
  EXPECT_EQ(ItemCaptions(own), (std::vector<WideString>{u"Sub", u"", u"Cancel"}));
  TTBCustomItem* subEntry = entry(own, sub);
  ASSERT_NE(subEntry, nullptr);
  ASSERT_TRUE(subEntry->HasSubmenu());
  subEntry->DoPopup();
  TTBCustomItem* leafEntry = entry(subEntry, leaf);
  ASSERT_NE(leafEntry, nullptr);
  EXPECT_FALSE(leafEntry->HasSubmenu());
  // Cleared so that the checks after Cancel and after the real choice each show the effect of that
  // one click.
  e->Modified = false;
  subEntry->Items(subEntry->Count() - 1)->Click();  // "Cancel"
  EXPECT_NE(e->eb_ItemFolder->Tag(), leaf);
  EXPECT_FALSE(e->Modified);
  leafEntry->Click();
  EXPECT_EQ(e->eb_ItemFolder->Tag(), leaf);
  EXPECT_EQ(e->eb_ItemFolder->Caption(), u"Leaf");
  EXPECT_TRUE(e->Modified);
  own->Click();  // a sub-menu entry is itself a choice
  EXPECT_EQ(e->eb_ItemFolder->Tag(), FolderId);

  // A restricted user: nothing below a parent that is not granted, and of
  // the children only the granted ones.
  const TSignInState saved = dm->SignInState();
  // "saved" is a copy while "user" refers to the live sign-in state. Everything changed through it
  // stays in force until the copy is written back at the end of this part.
  TSignInState& user = dm->SignInState();
  user.IsAdministrator = false;
  user.UserStatus = 3;
  struct TCase {
    std::vector<Integer> Granted;
    Integer Parent;
    std::vector<WideString> Captions;
  };
  // A parent that is not granted gives an empty menu, without even a Cancel. A granted parent
  // always ends with the separator and Cancel, even when none of its children may be shown, as the
  // third row demands.
  const std::vector<TCase> cases = {
      {{FolderId}, 0, {}},  // the top folder is not granted
      {{FolderId, sub}, FolderId, {u"Sub", u"", u"Cancel"}},
      {{FolderId}, FolderId, {u"", u"Cancel"}},  // Sub itself is not granted
      {{sub}, FolderId, {}},
      {{sub, leaf}, sub, {u"Leaf", u"", u"Cancel"}},
  };
  for (const TCase& c : cases) {
    user.GrantedFolders = c.Granted;
    // Each call fills the same menu anew, so the entries looked up earlier are no longer in it and
    // must not be used from here on.
    FillBookmarkFolderMenu(*dm, e, root, c.Parent, {});
    EXPECT_EQ(ItemCaptions(root), c.Captions) << "parent " << c.Parent << ", " << c.Granted.size() << " granted";
  }
  user.GrantedFolders = {FolderId, sub};
  // The rights are looked up at the right's base plus the user's status, and the 3 is the
  // UserStatus set above. A granted folder does not help without this right.
  user.UserRights[RightAccessBookmarks + 3] = 0;
  FillBookmarkFolderMenu(*dm, e, root, FolderId, {});
  EXPECT_EQ(root->Count(), 0) << "without the bookmarks right";
  dm->SignInState() = saved;

  // With PreferFolderPopup the chooser opens instead.
  dm->Settings.PreferFolderPopup = true;
  Chooser->Answer = sub;
  e->Modified = false;
  e->eb_ItemFolderPopup();
  dm->Settings.PreferFolderPopup = false;
  EXPECT_EQ(Chooser->Asked, 1);
  // The menu must be left empty, so that no list opens as well as the chooser.
  EXPECT_EQ(root->Count(), 0);
  EXPECT_EQ(e->eb_ItemFolder->Tag(), sub);
  EXPECT_TRUE(e->Modified);
}

TEST_F(BookmarkWindowTest, TheListPopupsHoldTheBookmarkCommandsInOrder) {
  TBookmarksForm& form = NewForm();
  auto* popup = dynamic_cast<TSpTBXPopupMenu*>(form.vstList->PopupMenu());
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(popup->Name(), "pmBookmarksList");
  // Empty strings are the separators. The whole list is compared, so moving, adding or renaming a
  // command has to be followed here, and the places 16 and 18 used for the shortcuts below move
  // with it.
  const std::vector<WideString> expected = {u"Card View",
                                            u"List View",
                                            u"Card View Spacing and Layout",
                                            u"",
                                            u"Add Bookmark",
                                            u"Edit Bookmark",
                                            u"Delete Bookmark",
                                            u"",
                                            u"Move to...",
                                            u"Link to...",
                                            u"Rating of Bookmark",
                                            u"",
                                            u"Change Bookmark Background Color...",
                                            u"",
                                            u"Open Bookmark in Browser...",
                                            u"Open All Selected in Browser",
                                            u"Copy Plain URLs",
                                            u"",
                                            u"Check Status of Bookmark",
                                            u"",
                                            u"Cancel"};
  EXPECT_EQ(ItemCaptions(popup->Items()), expected);
  TTBCustomItem* items = popup->Items();
  ASSERT_EQ(items->Count(), static_cast<Integer>(expected.size()));
  EXPECT_EQ(items->Items(16)->ShortCut(), ShortCut('C', scCtrl));
  EXPECT_EQ(items->Items(18)->ShortCut(), ShortCut('S', scCtrl));

  // The rating submenu fills itself as the toolbar's does.
  form.smRatingPopup->DoPopup();
  ASSERT_EQ(form.smRatingPopup->Count(), 13);
  // The ratings rise in steps of ten with their place: 0 is "0%" and 10 is "100%". Cancel is the
  // last of the 13 entries.
  EXPECT_EQ(form.smRatingPopup->Items(0)->Caption(), u"0%");
  EXPECT_EQ(form.smRatingPopup->Items(10)->Caption(), u"100%");
  EXPECT_EQ(form.smRatingPopup->Items(12)->Caption(), u"Cancel");

  // The card layout entries show the View menu's values and set them there.
  form.smiCVLayoutPopup->DoPopup();
  ASSERT_EQ(form.smiCVLayoutPopup->Count(), 7);
  auto* spacing = dynamic_cast<TTBXSpinEditItem*>(form.smiCVLayoutPopup->Items(0));
  ASSERT_NE(spacing, nullptr);
  EXPECT_EQ(spacing->Caption(), u"Horizontal Card Spacing");
  EXPECT_EQ(spacing->Value(), form.CardSpinEdits[0]->Value());
  // The new value is taken from the present one, so it differs from it whatever the settings hold,
  // and the same amount is taken off again at the end.
  const double changed = form.CardSpinEdits[0]->Value() + 3;
  spacing->SetValue(changed);
  EXPECT_EQ(form.CardSpinEdits[0]->Value(), changed);
  // Opened a second time and looked up again, because the entries must show the current value and
  // may have been made anew.
  form.smiCVLayoutPopup->DoPopup();
  EXPECT_EQ(dynamic_cast<TTBXSpinEditItem*>(form.smiCVLayoutPopup->Items(0))->Value(), changed);
  form.CardSpinEdits[0]->SetValue(changed - 3);

  // The header's popup; a left click on the header still sorts.
  ASSERT_NE(form.pmBookmarksListHdr, nullptr);
  EXPECT_EQ(form.pmBookmarksListHdr->Name(), "pmBookmarksListHdr");
  EXPECT_EQ(ItemCaptions(form.pmBookmarksListHdr->Items()),
            (std::vector<WideString>{u"Customize List View...", u"Cancel"}));
  TVTHeader* header = form.vstList->Header();
  const TColumnIndex sorted = header->SortColumn();
  const TSortDirection direction = header->SortDirection();
  // Picks a column that is not the sorted one, 3 when 2 is sorted and otherwise 2, so that the
  // click has to change the sort column and not just the direction.
  const TColumnIndex column = sorted == 2 ? 3 : 2;
  TVTHeaderHitInfo hit;
  hit.Column = column;
  form.vstList->OnHeaderClick(header, hit);
  EXPECT_EQ(header->SortColumn(), column);
  // The window keeps its sort in the settings; the later cases expect the
  // one they started with.
  header->SetSortColumn(sorted);
  header->SetSortDirection(direction);
}

// The first part holds the text helpers without a window. The second part uses them through the
// editor's title commands and ends with the description read from a page.
TEST_F(BookmarkWindowTest, TitleToolsAsTables) {
  struct TCase {
    const char16_t* URL;
    const char16_t* Domain;
  };
  // "www" and the domain endings are left out, also a double one such as co.uk, and only the first
  // letter stays a capital. A host without a dot gives an empty title.
  for (const TCase& c : {TCase{u"http://www.example.com/a/b", u"Example"}, TCase{u"https://WWW.MixedCase.org/", u"Mixedcase"},
                         TCase{u"http://intranet/page", u""}, TCase{u"http://shop.example.co.uk/", u"Example"}})
    EXPECT_EQ(BookmarkDomainTitle(c.URL), c.Domain) << UTF8Encode(c.URL);
  // A letter after a dot or an opening bracket gets a capital, and so does the first one. Proper
  // case in the next line also turns "THE" into "The".
  EXPECT_EQ(BookmarkCapitalise(u"hello.world(test)x"), u"Hello.World(Test)X");
  EXPECT_EQ(BookmarkProperCaseWords(u"THE quick!brown \"fox\" ,jumps"), u"The Quick!Brown \"Fox\" ,Jumps");
  // Line breaks count as blanks: every run of them shrinks to one blank, and those at both ends
  // go.
  EXPECT_EQ(BookmarkTrimSpaces(u"  a \r\n  b   c  "), u"a b c");
  OpenNewBookmarkEditor(TNewBookmark{u"http://intranet/page", u"kept title", Now(), Now(), 1});
  TURLForm* e = Editors().front();
  e->TitleDomainName();
  EXPECT_EQ(e->edTitle->Text(), u"kept title") << "a host without a dot leaves the title";
  e->edURL->SetText(u"http://www.example.com/");
  e->TitleDomainName();
  EXPECT_EQ(e->edTitle->Text(), u"Example");
  e->TitleClear();
  EXPECT_EQ(e->edTitle->Text(), u"");
  // The page's description comes from a loopback page, as plain text.
  const THttpTestServer& server = THttpTestServer::Get();
  e->edURL->SetText(UTF8Decode(server.Url("/page.html")));
  e->GetMetaDescription();
  // Fetching the description switches to the comments tab, which also has to bring the notes pane
  // into being before the text can be read from it.
  EXPECT_EQ(e->RecordTabs->TabIndex(), 1);
  ASSERT_NE(e->NotesPane, nullptr);
  EXPECT_FALSE(e->NotesPane->GetContentText().empty());
  // This page offers no description. The user is told so, and the comments found by the first page
  // are not replaced with nothing.
  Dialogs->Messages.clear();
  e->edURL->SetText(UTF8Decode(server.Url("/html?b=nothing")));
  e->GetMetaDescription();
  EXPECT_EQ(Dialogs->MessageTexts(),
            std::vector<WideString>{u"The description obtained was empty so the comments are left as they are."});
}

// Follows a picture through its whole life: the size rule, capture, saving, loading, removing, a
// damaged record and the replacement from a file or the clipboard.
TEST_F(BookmarkWindowTest, ThumbnailsFitTheRuleAndAreStoredAsProgressiveJpegs) {
  struct TSize {
    Integer W, H, OutW, OutH;
  };
  // The longer side becomes 128 and the other follows: 300x150 gives 150 * 128 / 300 = 64. Smaller
  // pictures stay as they are. Exact halves go to the even number, so 256x5 (2.5) gives 2 and
  // 256x7 (3.5) gives 4.
  for (const TSize& s : {TSize{300, 150, 128, 64}, TSize{100, 50, 100, 50}, TSize{150, 300, 64, 128},
                         TSize{129, 129, 128, 128}, TSize{1000, 3, 128, 0}, TSize{200, 3, 128, 2},
                         TSize{256, 5, 128, 2}, TSize{256, 7, 128, 4}}) {
    Integer w = 0, h = 0;
    ThumbnailSize(s.W, s.H, w, h);
    EXPECT_EQ(w, s.OutW) << s.W << "x" << s.H;
    // The table holds the rounded value, and a side never falls below 1. For 1000x3 the height of
    // 0.384 rounds to 0 and is raised to 1.
    EXPECT_EQ(h, std::max(1, s.OutH)) << s.W << "x" << s.H;
  }
  // The limit lies between these two lines: a width of 2000 is still taken, 2001 gives no
  // thumbnail.
  EXPECT_EQ(MakeThumbnail(*Picture(2001, 10)), nullptr);
  ASSERT_NE(MakeThumbnail(*Picture(2000, 10)), nullptr);

  const Integer id = AddRow(u"Pictured", u"https://picture.example");
  TURLForm* e = EditRow(id);
  ASSERT_NE(e, nullptr);
  EXPECT_FALSE(e->SetThumbnailFromBitmap(*Picture(2001, 10)));
  EXPECT_FALSE(e->HasThumbnail());
  // Through the fake capture; minimised windows only with the flag.
  std::unique_ptr<TBitmap> captured = Picture(300, 150);
  bool always = false;
  // Replaces the question before a capture. Returning true goes on with it, and the flag is read
  // through the reference, so changing "always" later changes the answer of the next capture.
  e->AskCapture = [&always](bool& Minimise) {
    Minimise = always;
    return true;
  };
  std::vector<bool> minimisedDuring;
  // Notes whether the editor is minimised at the very moment of the capture, which cannot be seen
  // any more once CaptureImage has returned and restored the window.
  e->CaptureArea = [&](TBitmap& Out, WideString&) {
    minimisedDuring.push_back(e->WindowState() == wsMinimized);
    Out.Assign(captured.get());
    return true;
  };
  e->CaptureImage();
  always = true;
  e->CaptureImage();
  EXPECT_EQ(minimisedDuring, (std::vector<bool>{false, true}));
  EXPECT_NE(e->WindowState(), wsMinimized) << "restored afterwards";
  EXPECT_TRUE(e->Modified);
  EXPECT_EQ(e->Image321->Picture()->Width(), 128);
  EXPECT_EQ(e->Image321->Picture()->Height(), 64);
  // The setting is shared by the whole suite, so it is left switched off for the cases that
  // follow.
  dm->Settings.MinimiseOnScreenCapture = false;
  e->OkButton->Click();
  const AnsiString bytes = Blob(id);
  ASSERT_GE(bytes.size(), 2u);
  // FF D8 are the two bytes that every JPEG file starts with.
  EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0xFF);
  EXPECT_EQ(static_cast<unsigned char>(bytes[1]), 0xD8);
  const std::string file = *Folder / "thumb.jpg";
  std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  const std::string out = file + ".txt";
  // ImageMagick reads the stored bytes independently of the program's own JPEG code. It names the
  // interlace "JPEG" for a progressive file, and %Q is the quality it works out from the file.
  ASSERT_EQ(std::system(("identify -format '%w %h %[interlace] %Q' '" + file + "' > '" + out + "'").c_str()), 0);
  std::ifstream in(out);
  std::string identified((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(identified, "128 64 JPEG 35");
  // It loads back; bytes that are no JPEG load nothing; remove empties it.
  e = EditRow(id);
  ASSERT_NE(e, nullptr);
  EXPECT_TRUE(e->HasThumbnail());
  e->RemoveImage();
  e->OkButton->Click();
  // An empty string and not "<gone>": removing the picture empties the column but keeps the
  // bookmark.
  EXPECT_EQ(Blob(id), "");
  TPlixDBTable& t = dm->Table("Bookmarks");
  ASSERT_TRUE(t.Locate("id", Variant(id), {}));
  t.Edit();
  // The stream is a temporary, so it is finished and closed at the end of this statement, before
  // the post. The text is 17 bytes long without its closing zero.
  t.CreateBlobStream("ThumbImage", TPlixDBTable::bsWrite)->WriteBuffer("GIF89a not a jpeg", 17);
  t.Post();
  e = EditRow(id);
  ASSERT_NE(e, nullptr);
  EXPECT_FALSE(e->HasThumbnail());
  EXPECT_EQ(e->Thumbnail, nullptr);
  // A file replaces it, a bitmap on the clipboard too.
  const std::string png = *Folder / "small.bmp";
  Picture(90, 40)->SaveToFile(png);
  // The scripted answer to the file dialog. The picture is 90 wide, below the limit of 128, so it
  // must be taken over without scaling.
  Dialogs->OpenFilesAnswer = std::vector<WideString>{UTF8Decode(png)};
  e->ReplaceImage();
  EXPECT_EQ(Dialogs->OpenDialogs.back().Title, u"Open An Image");
  EXPECT_EQ(e->Image321->Picture()->Width(), 90);
  Clipboard()->Assign(captured.get());
  e->PasteImage();
  EXPECT_EQ(e->Image321->Picture()->Width(), 128);
  bmfs::remove(file);
  bmfs::remove(out);
}

// ---- end to end, with the screenshots ----------------------------------------------

TEST_F(BookmarkWindowTest, PasteTwoEditOneThroughTheEditorAndFindBothAfterAReopen) {
  // The only case that types and clicks like a user instead of setting texts, and the only one
  // that closes the database in between.
  TBookmarksForm& form = NewForm();
  Clipboard()->SetAsText(u"https://first.example/a\r\nhttps://second.example/b");
  form.actPastePlainURLs->Execute();
  ASSERT_EQ(Nodes().size(), 2u);
  // The list's "Edit" on the first row.
  TVirtualNode* first = Nodes().front();
  form.vstList->ClearSelection();
  form.vstList->SetSelected(first, true);
  form.vstList->SetFocusedNode(first);
  // Called by hand so that the window takes the selected row as its current bookmark before Edit
  // runs.
  form.ListChange(first);
  const Integer id = form.Row(first)->Id;
  // The list's order depends on its sort (by date added the two may tie or
  // not); the row not edited keeps its own address, whichever it is.
  const WideString otherURL = form.Row(Nodes().back())->URL;
  EXPECT_TRUE(otherURL == u"https://first.example/a" || otherURL == u"https://second.example/b");
  EXPECT_NE(form.Row(first)->URL, otherURL);
  form.actEditRecord->Execute();
  ASSERT_EQ(Editors().size(), 1u);
  TURLForm& e = *Editors().front();
  EXPECT_EQ(e.BookmarkId, id);
  // The editor opens with its details shown or hidden as last stored, and an earlier case may have
  // left them hidden. A click brings them back, so that the checks and the first picture see all
  // of it.
  if (e.plixButton1->Tag() == 1) VclTest::Click(e.plixButton1, 5, 5);
  ASSERT_EQ(e.plixButton1->Tag(), 0);
  // No caption is cut off but the two time stamps: at the window's first
  // width the bottom row leaves them 204 pixels of the 280 they take.
  EXPECT_EQ(caption_fit::Clipped(&e, {e.lblCreated, e.lblModified}), std::vector<std::string>());
  EXPECT_EQ(caption_fit::Overlaps(&e), std::vector<std::string>());
  ASSERT_TRUE(VclTest::GrabPng(&e, BmShot("URLForm_General.png")));
  e.RecordTabs->SetTabIndex(1);
  ASSERT_TRUE(VclTest::GrabPng(&e, BmShot("URLForm_Comments.png")));
  e.RecordTabs->SetTabIndex(0);
  // This click hides the details for the picture and the next one shows them again, so the editor
  // ends as it was.
  VclTest::Click(e.plixButton1, 5, 5);
  ASSERT_TRUE(VclTest::GrabPng(&e, BmShot("URLForm_LessDetails.png")));
  VclTest::Click(e.plixButton1, 5, 5);
  e.edTitle->SetFocus();
  // The whole title is selected so that the typed text replaces it instead of being added to it.
  e.edTitle->SelectAll();
  VclTest::TypeText(e.edTitle, u"Edited in the editor");
  VclTest::TypeText(e.RzMultiEdit9, u"typed keywords");
  VclTest::Click(e.OkButton, 5, 5);
  EXPECT_TRUE(Editors().empty());
  // The window goes before the database closes, so no open list is left over it. The pointer is
  // cleared to keep TearDown from deleting it again.
  delete Form;
  Form = nullptr;
  dm->CloseDatabase();
  ASSERT_TRUE(Open());
  EXPECT_EQ(CountHere(), 2);
  EXPECT_EQ(Text(u"SELECT Title AS T FROM Bookmarks WHERE id = " + BmW(id) + u";"), u"Edited in the editor");
  EXPECT_EQ(Text(u"SELECT ContactName AS T FROM Bookmarks WHERE id = " + BmW(id) + u";"), u"typed keywords");
  EXPECT_EQ(Text(u"SELECT URL AS T FROM Bookmarks WHERE FolderId = " + BmW(FolderId) + u" AND id <> " + BmW(id) + u";"),
            otherURL);
  // The editor reports a closed database and closes.
  OpenNewBookmarkEditor(TNewBookmark{u"https://closed.example", u"", Now(), 0, 0});
  // Closed underneath the open editor on purpose, so that its save finds no database.
  dm->CloseDatabase();
  Dialogs->Messages.clear();
  Editors().front()->OkButton->Click();
  EXPECT_EQ(Dialogs->MessageTexts(),
            std::vector<WideString>{u"Unable to save this record because the database has been closed."});
  VclTest::RunPostedMessages();
  // Nothing can be saved here, so any editor still left is removed without a question before the
  // database is opened again.
  CloseEditors();
  // The database belongs to the whole suite, so it is opened again for the cases that may still
  // follow and for the teardown.
  ASSERT_TRUE(Open());
}

}  // namespace
