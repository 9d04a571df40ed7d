// The related-links lists on an open database: their cells, order, bands,
// menu and commands over faked section windows, the smart links of every
// kind, the commands that add a linked item, and a randomized run of links
// added and removed against a model.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "DataModuleTestSupport.h"
#include "ItemRows.h"
#include "TreeHost.h"
#include "controls/PlixControls.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/ItemLinks.h"
#include "datamodule/LinkDispatcher.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/uDM.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Variant.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/TestSupport.h"

namespace {

using TLog = std::vector<std::string>;
std::string LinkNum(Integer N) { return std::to_string(N); }

// Stands in for the application's windows. Calls that a test checks are written to Log as one line
// of plain text each, and the answers the data module asks for come from the fields below, which a
// test sets first. Tests compare the log texts in full, so a change to a line's format has to be
// made in their expectations too.
class TLoggingServices : public TLinkServices {
public:
  void PopupThemeMenu() override {}
  void RunCommand(const AnsiString& ActionName) override { Log.push_back("run " + ActionName); }
  void CustomizeHomePage() override {}
  void OpenRecentDatabase(const WideString&) override {}
  void RebuildHomePage() override {}
  void OpenJotletFile(const WideString&) override {}
  void SwitchToSection(Integer Section) override { Log.push_back("section " + LinkNum(Section)); }
  void ShowHelpTopic(const AnsiString&) override {}
  bool SectionWindowExists(Integer) override { return true; }
  // Returning true reports the folder as found. In the locate test this call comes between the
  // section switch and the selection of the item.
  bool SelectFolderNode(Integer Section, Integer FolderId) override {
    Log.push_back("folder " + LinkNum(Section) + " " + LinkNum(FolderId));
    return true;
  }
  void SelectListItem(Integer Section, Integer ItemId) override {
    Log.push_back("item " + LinkNum(Section) + " " + LinkNum(ItemId));
  }
  void FocusSectionList(Integer) override {}
  void ShowCalendarEvent(TDateTime, Integer EventId, bool) override { Log.push_back("event " + LinkNum(EventId)); }
  void ShowJournalDate(TDateTime) override {}
  void GoToDocumentAnchor(const WideString&) override {}
  void RunDocumentQuickSearch(const WideString&) override {}
  void DialPhoneNumber(const AnsiString&) override {}
  void ComposeNewMail(const AnsiString&) override {}
  void OpenURLInBrowserWindow(const AnsiString& URL, Integer Target) override {
    Log.push_back("browser " + LinkNum(Target) + " " + URL);
  }
  bool IsEmailAddressText(const AnsiString&) override { return false; }
  bool CalendarHasSelectedEvent() override { return SelectedEvent; }
  void EditSelectedCalendarEvent() override { Log.push_back("edit selected event"); }
  // Looks up with find, so asking for an unknown section doesn't add an entry to the map. Null
  // stands for a window that isn't open; a test registers just the lists it wants refreshed.
  TBaseVirtualTree* SectionLinksList(Integer Section) override {
    auto it = Lists.find(Section);
    return it != Lists.end() ? it->second : nullptr;
  }
  // Both outputs are written even when the answer is false. With the default kind 0 the calendar
  // has no link owner; a kind above 0 makes CalendarId count.
  bool CalendarLinkOwner(Integer& Kind, Integer& Id) override {
    Kind = CalendarKind;
    Id = CalendarId;
    return CalendarKind > 0;
  }
  Integer CurrentJournalEntryId() override { return JournalEntry; }
  Integer CurrentCalendarEventId() override { return CalendarEvent; }
  bool FinanceShowsSpreadsheet() override { return Spreadsheet; }
  std::vector<std::pair<TBaseVirtualTree*, Integer>> TaskEditorLinkLists() override { return Editors; }
  void RefreshFileExplorerLinks() override { Log.push_back("file explorer links"); }

  // Lines in the order of the calls. Tests compare the whole log, so they clear it before each
  // action they look at.
  TLog Log;
  bool SelectedEvent = false;
  // Borrowed pointers, keyed by section. The test owns the trees and must keep them alive as long
  // as a refresh may reach them.
  std::map<Integer, TBaseVirtualTree*> Lists;
  Integer CalendarKind = 0, CalendarId = -1;
  Integer JournalEntry = -1, CalendarEvent = -1;
  bool Spreadsheet = false;
  // Each pair is an editor's list and the id of its task. The list may be null, as the refresh
  // test has it.
  std::vector<std::pair<TBaseVirtualTree*, Integer>> Editors;
};

class LinkListsTest : public ::testing::Test {
protected:
  // Works on a copy of the template database, so rows added by one test don't reach another. If
  // opening fails, the assertion ends SetUp and gtest skips the test body; TearDown still runs,
  // and resetting the empty Host does nothing.
  void SetUp() override {
    ASSERT_TRUE(Under.Dm.OpenDatabaseFile(Under.CopyOfTemplate("lists.vxm")));
    Under.SignInAsAdministrator();
    Under.Dm.LinkServices = &Services;
    // Replaces the launch by the system with a record of the target in UTF-8. Nothing is started,
    // and true tells the caller that it worked.
    Under.Dm.ShellOpenFile = [this](const WideString& Target) {
      Opened.push_back(UTF8Encode(Target));
      return true;
    };
    Host = std::make_unique<TTreeHost>();
    Tree = Host->Tree;
    // The order fixes the column numbers the tests use: 0 for the name, 1 for the details, 2 for
    // the date.
    for (const char16_t* caption : {u"Name", u"Details", u"Date"}) Tree->Header()->Columns()->Add()->SetText(caption);
    // Gives this one tree the module's handlers for text, images, sorting and clicks. A test that
    // makes a further tree has to call this for it as well.
    Under.Dm.AssignLinksListHandlers(Tree);
  }
  // Destroys the tree while the data module that serves its handlers is still there. Tree points
  // into Host and must not be used after this.
  void TearDown() override { Host.reset(); }

  // Returns the new row's id, which the tests use for links, for Locate and for the expected URLs.
  Integer AddRow(const char* TableName, std::initializer_list<std::pair<const char*, Integer>> Numbers,
                 std::initializer_list<std::pair<const char*, const char16_t*>> Texts,
                 std::initializer_list<std::pair<const char*, Double>> Floats = {}) {
    return AddItemRow(Under.Dm, TableName, Numbers, Texts, Floats);
  }
  // Locate must put the table on the row before Edit, or another record would be changed. The
  // assertion leaves just this helper when the row is missing: the failure is recorded, but the
  // calling test goes on.
  void SetMemo(const char* TableName, Integer Id, const char* Field, const char16_t* Text) {
    TPlixDBTable& table = Under.Dm.Table(TableName);
    ASSERT_TRUE(table.Locate("id", Variant(Id), {}));
    table.Edit();
    table.SetWideMemo(Field, Text);
    table.Post();
  }
  // The tree as lines, through its handlers: "Name [static] | Details | Date".
  std::vector<std::string> Shown(TVirtualStringTree* T = nullptr) {
    // A default argument can't name a member such as Tree, so null stands for it.
    if (T == nullptr) T = Tree;
    std::vector<std::string> lines;
    for (TVirtualNode* n = T->GetFirst(); n != nullptr; n = T->GetNext(n)) {
      // Tells two levels apart: children of the root, which are the group headers, get no indent,
      // and what lies below them gets two blanks.
      std::string line = n->Parent() == T->RootNode() ? "" : "  ";
      // A group's count is static text and follows the caption directly, which gives lines such as
      // "Tasks 1  " with the blanks at the end. Details are set off by " | " and the date by " @
      // "; an empty cell leaves out its mark as well.
      line += UTF8Encode(T->Text(n, 0)) + UTF8Encode(T->StaticText(n, 0));
      const std::string details = UTF8Encode(T->Text(n, 1)), date = UTF8Encode(T->Text(n, 2));
      if (!details.empty()) line += " | " + details;
      if (!date.empty()) line += " @ " + date;
      lines.push_back(line);
    }
    return lines;
  }
  // Searches the captions stored in the node records, not the cell texts. So "Local Files" finds
  // the header that is shown as "Local Files 1  ". The first match in tree order wins. Without a
  // match the test is marked as failed and goes on with null.
  TVirtualNode* NodeCaptioned(const std::u16string& Caption, TBaseVirtualTree* T = nullptr) {
    if (T == nullptr) T = Tree;
    for (TVirtualNode* n = T->GetFirst(); n != nullptr; n = T->GetNext(n))
      if (T->GetNodeRecord<TLinkNodeData>(n)->Caption == Caption) return n;
    ADD_FAILURE() << "no node " << UTF8Encode(Caption);
    return nullptr;
  }
  // Sets the two things a menu command needs here: the node in focus and the list the menu belongs
  // to. Null clears the focus, for the case of a menu over no node.
  void Focus(TVirtualNode* Node) {
    Tree->SetFocusedNode(Node);
    Under.Dm.pmLinksList->SetPopupComponent(Tree);
  }
  // Calls the handler that the open, locate, launch and remove items share, with the item as
  // sender, since its Tag tells the commands apart. This goes past the item's Enabled state, so a
  // test can also click a command that the menu would have greyed out.
  void Click(TMenuItem* Item) { Under.Dm.tbiOpenSelectedItemClick(Item); }
  // Counts the stored rows. Smart links have no row and don't change this number.
  Integer LinkRows() { return Under.Dm.Table("Links").GetRecordCount(); }

  // Members are destroyed in reverse order, so the data module declared first outlives the
  // services and the tree host. Keep it first.
  TDataModuleUnderTest Under;
  TLoggingServices Services;
  std::unique_ptr<TTreeHost> Host;
  TVirtualStringTree* Tree = nullptr;
  TLog Opened;
};

// Links one note to four items of three kinds and lists it twice with both display settings
// turned, so that each line shows what depends on a setting and what doesn't.
TEST_F(LinkListsTest, CellsShowCaptionsDetailsDatesAndGroupCounts) {
  Tdm& dm = Under.Dm;
  const Integer note = AddRow("Folders", {{"FolderType", 202}}, {{"Name", u"Plan"}});
  const Integer task = AddRow("TaskEvents", {{"FolderId", 8}}, {{"Subject", u"Call"}, {"Status", u"Open"}});
  const Integer file = AddRow("FileLinkProperties", {}, {{"LinkedFileName", u"/home/ann/docs/report.txt"}});
  // A path with backslashes beside one with slashes: the split into name and folder has to work at
  // either sign. This one becomes "old.doc" with the details "C:\Data\", the separator staying
  // with the folder.
  const Integer winFile = AddRow("FileLinkProperties", {}, {{"LinkedFileName", u"C:\\Data\\old.doc"}});
  const TDateTime past = EncodeDate(2020, 2, 3) + EncodeTime(14, 5, 0, 0);
  // The mail is dated on the day of the run because the short form depends on it: with the setting
  // on it shows the time alone. The task from 2020 keeps date and time in both cases.
  const TDateTime today = Date() + EncodeTime(9, 30, 0, 0);
  TPlixDBTable& tasks = dm.Table("TaskEvents");
  ASSERT_TRUE(tasks.Locate("id", Variant(task), {}));
  tasks.Edit();
  tasks.SetDateTime("StartDate", past);
  tasks.Post();
  const Integer mail = AddRow("EmailList", {{"FolderId", 5}},
                              {{"RawSentFrom", u"a@x.example"}, {"RawSentTo", u"b@y.example"}, {"Subject", u"Hi"}});
  TPlixDBTable& mails = dm.Table("EmailList");
  ASSERT_TRUE(mails.Locate("id", Variant(mail), {}));
  mails.Edit();
  mails.SetDateTime("EmailSentDate", today);
  mails.Post();
  for (const auto& [kind, id] : std::vector<std::pair<Integer, Integer>>{
           {itTask, task}, {itLocalFile, file}, {itLocalFile, winFile}, {itMessage, mail}})
    dm.AddLink(itNote, note, kind, id);

  // The expected dates come from FormatDateTime too, so the test doesn't depend on the date format
  // of the machine it runs on.
  const std::string pastText = FormatDateTime("ddddd t", past), todayTime = FormatDateTime("t", today),
                    todayFull = FormatDateTime("ddddd t", today);
  struct TCase {
    bool FullPaths;
    bool OnlyTimeToday;
    std::vector<std::string> Lines;
  };
  const TCase cases[] = {
      {true,
       true,
       {"Tasks 1  ", "  Call | Open @ " + pastText, "Local Files 2  ", "  /home/ann/docs/report.txt",
        "  C:\\Data\\old.doc", "Messages 1  ", "  a@x.example  =To= b@y.example | Hi @ " + todayTime}},
      {false,
       false,
       {"Tasks 1  ", "  Call | Open @ " + pastText, "Local Files 2  ", "  report.txt | /home/ann/docs/",
        "  old.doc | C:\\Data\\", "Messages 1  ", "  a@x.example  =To= b@y.example | Hi @ " + todayFull}},
  };
  // Both settings are set before the list is built anew. With full paths a file has its whole path
  // as name and no details; without them the name is the bare file name and the folder moves to
  // the details.
  for (const TCase& c : cases) {
    dm.Settings.ShowFullPathnameofFileLinks = c.FullPaths;
    dm.Settings.MailListShowOnlyTimeIfToday = c.OnlyTimeToday;
    dm.ListItemLinks(Tree, note, itNote);
    EXPECT_EQ(Shown(), c.Lines) << c.FullPaths << c.OnlyTimeToday;
  }
  // A group without children has no count.
  dm.Table("TaskEvents").LocateAndDelete("id", Variant(task), {});
  // The listing still brings up the Tasks header although the task's record is gone. It has no
  // child now, so the caption stands without a number or trailing blanks.
  dm.ListItemLinks(Tree, note, itNote);
  EXPECT_EQ(Shown().front(), "Tasks");
  // Values this small count as no date and give an empty text. The second call has 1 for both the
  // date and today with the switch on, so the check for a missing date has to win over the one for
  // today.
  EXPECT_EQ(LinkDateText(0.5, false, Date()), u"");
  EXPECT_EQ(LinkDateText(1, true, 1), u"");
}

TEST_F(LinkListsTest, OnlyGroupHeadersHaveImages) {
  const Integer note = AddRow("Folders", {{"FolderType", 202}}, {{"Name", u"N"}});
  const Integer bookmark = AddRow("Bookmarks", {{"FolderId", 9}}, {{"Title", u"Site"}, {"URL", u"http://x"}});
  Under.Dm.AddLink(itNote, note, itBookmark, bookmark);
  Under.Dm.ListItemLinks(Tree, note, itNote);
  TVirtualNode* header = Tree->GetFirst();
  TVirtualNode* item = Tree->GetNext(header);
  // The header gives the same image for the normal and the selected kind, in the first column
  // alone; -1 means no image. The item row under it gets none, even in that column.
  const struct {
    TVirtualNode* Node;
    TVTImageKind Kind;
    TColumnIndex Column;
    Integer Image;
  } cases[] = {
      {header, ikNormal, 0, 22}, {header, ikSelected, 0, 22}, {header, ikState, 0, -1}, {header, ikNormal, 1, -1},
      {item, ikNormal, 0, -1},   {item, ikSelected, 0, -1},
  };
  for (const auto& c : cases) EXPECT_EQ(Tree->GetImageIndex(c.Node, c.Kind, c.Column), c.Image);
}

TEST_F(LinkListsTest, HeaderClicksSortAndTurnTheDirection) {
  Tdm& dm = Under.Dm;
  const Integer note = AddRow("Folders", {{"FolderType", 202}}, {{"Name", u"N"}});
  const struct {
    const char16_t* Title;
    const char16_t* URL;
    Integer Day;
  } bookmarks[] = {{u"beta", u"http://c", 3}, {u"Alpha", u"http://b", 1}, {u"gamma", u"http://a", 2}};
  for (const auto& b : bookmarks) {
    const Integer id = AddRow("Bookmarks", {{"FolderId", 9}}, {{"Title", b.Title}, {"URL", b.URL}});
    dm.AddLink(itNote, note, itBookmark, id);
    (void)b.Day;
  }
  const Integer task = AddRow("TaskEvents", {{"FolderId", 8}}, {{"Subject", u"T"}});
  dm.AddLink(itNote, note, itTask, task);
  dm.ListItemLinks(Tree, note, itNote);
  // Writes the tree as one string, with ":" after a node that has children and "," after one that
  // has none. It reads the stored captions, so the counts don't get into the text.
  auto order = [&] {
    std::string text;
    for (TVirtualNode* n = Tree->GetFirst(); n != nullptr; n = Tree->GetNext(n))
      text += UTF8Encode(Tree->GetNodeRecord<TLinkNodeData>(n)->Caption) + (n->ChildCount() > 0 ? ":" : ",");
    return text;
  };
  EXPECT_EQ(order(), "Bookmarks:beta,Alpha,gamma,Tasks:T,") << "no sort column: query order";
  // Calls the tree's event directly with a made-up hit, so no header has to be on screen.
  auto click = [&](TColumnIndex Column, TMouseButton Button = mbLeft) {
    TVTHeaderHitInfo hit;
    hit.Column = Column;
    hit.Button = Button;
    Tree->OnHeaderClick(Tree->Header(), hit);
  };
  // The steps build on each other, as each starts from the column and direction the one before has
  // left. The first click on column 0 sorts upwards, the second turns it. The click on column 1
  // keeps the downward direction, so the URLs run c, b, a: beta, Alpha, gamma. The right button
  // and a click outside the columns change nothing. The last click turns column 1 upwards again.
  const struct {
    TColumnIndex Column;
    TMouseButton Button;
    const char* Order;
    TSortDirection Direction;
  } steps[] = {
      {0, mbLeft, "Bookmarks:Alpha,beta,gamma,Tasks:T,", sdAscending},
      {0, mbLeft, "Tasks:T,Bookmarks:gamma,beta,Alpha,", sdDescending},
      // Another column keeps the direction.
      {1, mbLeft, "Tasks:T,Bookmarks:beta,Alpha,gamma,", sdDescending},
      {1, mbRight, "Tasks:T,Bookmarks:beta,Alpha,gamma,", sdDescending},
      {NoColumn, mbLeft, "Tasks:T,Bookmarks:beta,Alpha,gamma,", sdDescending},
      // The headers' details are equal: they keep their places.
      {1, mbLeft, "Tasks:T,Bookmarks:gamma,Alpha,beta,", sdAscending},
  };
  for (const auto& s : steps) {
    click(s.Column, s.Button);
    EXPECT_EQ(order(), s.Order) << s.Column;
    EXPECT_EQ(Tree->Header()->SortDirection(), s.Direction) << s.Column;
  }
  // A new list comes sorted by the header's column.
  dm.ListItemLinks(Tree, note, itNote);
  // The fresh list adds Bookmarks before Tasks, as at the start. Their details are equal, so the
  // sort leaves the headers there and orders just the bookmarks by URL.
  EXPECT_EQ(order(), "Bookmarks:gamma,Alpha,beta,Tasks:T,");
  // The date column: earlier first.
  Integer result = 0;
  TVirtualNode* a = Tree->GetNext(Tree->GetFirst());
  TVirtualNode* b = Tree->GetNext(a);
  // The dates are written straight into the records of the first two bookmarks, and the compare
  // handler is called by hand, so the tree isn't sorted again. 5 against 4 must give a positive
  // result, and the swapped call a negative one.
  Tree->GetNodeRecord<TLinkNodeData>(a)->ItemDate = 5;
  Tree->GetNodeRecord<TLinkNodeData>(b)->ItemDate = 4;
  dm.vstNoteLinksCompareNodes(Tree, a, b, 2, result);
  EXPECT_GT(result, 0);
  dm.vstNoteLinksCompareNodes(Tree, b, a, 2, result);
  EXPECT_LT(result, 0);
  // Column 3 doesn't exist. The result still holds the negative value of the last call, so a 0
  // here shows that the handler sets it in this case too.
  dm.vstNoteLinksCompareNodes(Tree, a, b, 3, result);
  EXPECT_EQ(result, 0);
}

TEST_F(LinkListsTest, GroupHeadersAreBandsFromTheLighterFaceToTheWindow) {
  const Integer note = AddRow("Folders", {{"FolderType", 202}}, {{"Name", u"N"}});
  const Integer bookmark = AddRow("Bookmarks", {{"FolderId", 9}}, {{"Title", u"Site"}});
  Under.Dm.AddLink(itNote, note, itBookmark, bookmark);
  Under.Dm.ListItemLinks(Tree, note, itNote);
  TBitmap bitmap;
  bitmap.SetPixelFormat(pf24bit);
  bitmap.SetSize(200, 40);
  TCanvas* canvas = bitmap.Canvas();
  canvas->Brush()->SetStyle(bsSolid);
  // Red is the marker for unpainted ground: wherever it is still there afterwards, the handler has
  // drawn nothing.
  canvas->Brush()->SetColor(clRed);
  canvas->FillRect({0, 0, 200, 40});
  const TRect headerCell{0, 0, 200, 18}, itemCell{0, 20, 200, 38};
  // The paint event takes the content rectangle as a variable it may change, so each call gets a
  // fresh copy and the cell rectangles stay constant.
  TRect content = headerCell;
  Under.Dm.vstNoteLinksBeforeCellPaint(Tree, canvas, Tree->GetFirst(), 0, cpmPaint, headerCell, content);
  content = itemCell;
  Under.Dm.vstNoteLinksBeforeCellPaint(Tree, canvas, Tree->GetNext(Tree->GetFirst()), 0, cpmPaint, itemCell, content);
  // Allows a difference of 3 in each colour channel, because the ends of a gradient needn't hit
  // the end colours exactly. System colours are turned into RGB first, or their channels would
  // mean nothing.
  auto near = [](TColor A, TColor B) {
    A = ColorToRGB(A);
    B = ColorToRGB(B);
    return std::abs(GetRValue(A) - GetRValue(B)) <= 3 && std::abs(GetGValue(A) - GetGValue(B)) <= 3 &&
           std::abs(GetBValue(A) - GetBValue(B)) <= 3;
  };
  EXPECT_TRUE(near(canvas->Pixel(0, 0), ThemeBtnShadow)) << "the line along the top";
  EXPECT_TRUE(near(canvas->Pixel(199, 0), ThemeBtnShadow));
  // Row 9 is the middle of the 18 pixel high band, clear of the line in row 0. The left end has
  // the lighter face colour and the right end the window colour, so the gradient runs from left to
  // right.
  EXPECT_TRUE(near(canvas->Pixel(0, 9), ShiftColor(ThemeBtnFace, 16)));
  EXPECT_TRUE(near(canvas->Pixel(199, 9), ThemeWindow));
  EXPECT_EQ(canvas->Pixel(100, 30), ColorToRGB(clRed)) << "an item row keeps the tree's background";
}

// A list as a window shows it: bands with their images and counts, and
// the items' columns (written as a PNG for a person to look at).
TEST_F(LinkListsTest, AListOnScreen) {
  Tdm& dm = Under.Dm;
  const Integer note = AddRow("Folders", {{"FolderType", 202}}, {{"Name", u"Project plan"}});
  const Integer task = AddRow("TaskEvents", {{"FolderId", 8}}, {{"Subject", u"Call the printer"}, {"Status", u"Open"}});
  const Integer bookmark = AddRow("Bookmarks", {{"FolderId", 9}}, {{"Title", u"Supplier"}, {"URL", u"http://s.example"}});
  const Integer file = AddRow("FileLinkProperties", {}, {{"LinkedFileName", u"/home/ann/quote.pdf"}});
  for (const auto& [kind, id] :
       std::vector<std::pair<Integer, Integer>>{{itTask, task}, {itBookmark, bookmark}, {itLocalFile, file}})
    dm.AddLink(itNote, note, kind, id);
  Host->Tree->Header()->SetVisible(true);
  // The columns take 120, 120 and 60 pixels, 300 in all. The pixels checked below lie near 250, in
  // the date column, which is empty for these items, so no text gets in the way.
  for (Integer i = 0; i < 3; ++i) Tree->Header()->Columns()->Items(i)->SetWidth(i == 2 ? 60 : 120);
  dm.Settings.ShowFullPathnameofFileLinks = false;
  dm.ListItemLinks(Tree, note, itNote);
  TWinControl* form = dynamic_cast<TWinControl*>(Tree->Parent());
  ASSERT_NE(form, nullptr);
  // The form must be shown and its posted messages handled before the grab, so that the picture
  // has the tree in its final layout.
  form->Show();
  VclTest::RunPostedMessages();
  TBitmap shot;
  ASSERT_TRUE(VclTest::Grab(Tree, shot));
  // The first header row (below the column header) is a band; the row
  // under it an item on the tree's colour.
  const Integer headerRow = 2 + Tree->Header()->Height() + 9;
  EXPECT_NE(shot.Canvas()->Pixel(2 + 250, headerRow), ColorToRGB(Tree->Color()));
  EXPECT_EQ(shot.Canvas()->Pixel(2 + 250, headerRow + 18), ColorToRGB(Tree->Color()));
  // A picture is written just when VX_SCREENSHOTS names a folder, which is made if it isn't there.
  // A normal run leaves no file behind.
  if (const char* folder = std::getenv("VX_SCREENSHOTS")) {
    std::filesystem::create_directories(folder);
    EXPECT_TRUE(VclTest::GrabPng(Tree, std::string(folder) + "/links_list.png"));
  }
}

TEST_F(LinkListsTest, ThePopupEnablesByTheFocusedNode) {
  Tdm& dm = Under.Dm;
  const Integer note = AddRow("Folders", {{"FolderType", 202}}, {{"Name", u"N"}});
  const Integer file = AddRow("FileLinkProperties", {}, {{"LinkedFileName", u"/tmp/a.txt"}});
  const Integer contact = AddRow("Contacts", {{"Folder", 4}}, {{"FileAs", u"Ann"}, {"PrimaryURL", u"http://ann"}});
  const Integer bookmark = AddRow("Bookmarks", {{"FolderId", 9}}, {{"Title", u"Ann's"}, {"URL", u"http://ann"}});
  dm.AddLink(itContact, contact, itLocalFile, file);
  dm.AddLink(itContact, contact, itNote, note);
  (void)bookmark;
  dm.ListItemLinks(Tree, contact, itContact);
  // The bookmark was never linked. It is listed because its URL equals the contact's PrimaryURL,
  // which gives the test a smart link beside the two stored ones.
  ASSERT_EQ(Shown(), (std::vector<std::string>{"Local Files 1  ", "  /tmp/a.txt", "Notes 1  ", "  N",
                                                "Bookmarks (Related by URL); 1  ", "  Ann's | http://ann"}));
  TMenuItem* open = dm.tbiOpenSelectedItem;
  TMenuItem* locate = dm.tbiLocateGoSelectedItem;
  TMenuItem* launch = dm.tbiLaunchSelectedItemInWindows;
  TMenuItem* remove = dm.tbiRemovelink;
  // Mode 0 makes Open the default item and mode 1 makes Locate the default, whichever node is
  // focused. The row without a node expects Locate although its mode is 0; that is also what the
  // row before it has left, so take care when changing the order. Launch is checked by its
  // visibility, the others by whether they are enabled, and just the local file shows it.
  const struct {
    const char16_t* Node;  // nullptr: no focused node
    Integer Mode;
    bool Open, Locate, Launch, Remove, OpenDefault, LocateDefault;
  } cases[] = {
      {u"/tmp/a.txt", 1, true, true, true, true, false, true},
      {u"N", 0, true, true, false, true, true, false},
      {u"Local Files", 0, false, false, false, false, true, false},  // no URL for the local groups
      {u"Notes", 1, true, true, false, false, false, true},          // a header: no remove
      {u"Ann's", 1, true, true, false, false, false, true},          // a smart link: no remove
      {nullptr, 0, false, false, false, false, false, true},
  };
  for (const auto& c : cases) {
    dm.Settings.LinkListDblClickMode = c.Mode;
    Focus(c.Node != nullptr ? NodeCaptioned(c.Node) : nullptr);
    // Runs the menu's popup event without showing the menu. The states of the items are brought up
    // to date here, so they must be read after this call.
    dm.pmLinksList->OnPopup(dm.pmLinksList);
    const std::string what = c.Node != nullptr ? UTF8Encode(c.Node) : "none";
    EXPECT_EQ(open->Enabled(), c.Open) << what;
    EXPECT_EQ(locate->Enabled(), c.Locate) << what;
    EXPECT_EQ(launch->Visible(), c.Launch) << what;
    EXPECT_EQ(remove->Enabled(), c.Remove) << what;
    EXPECT_EQ(open->Default(), c.OpenDefault) << what;
    EXPECT_EQ(locate->Default(), c.LocateDefault) << what;
  }
  // The menu's items in order, the four tagged ones sharing the handler.
  std::vector<std::string> captions;
  // Each entry is the caption with its Tag, and a separator is a bare "-". Locate has tag 0, and
  // so have Back, Cancel and the other items, so a tag tells commands apart just within the shared
  // click handler.
  for (Integer i = 0; i < dm.pmLinksList->Items()->Count(); ++i) {
    TMenuItem* item = dm.pmLinksList->Items()->Items(i);
    captions.push_back(UTF8Encode(item->Caption()) + (item->IsLine() ? "" : "/" + LinkNum(static_cast<Integer>(item->Tag()))));
  }
  EXPECT_EQ(captions, (std::vector<std::string>{"Open/View in Vellumix/1", "Locate and Go to Selected Item/0",
                                                "Launch in Windows/3", "-", "Remove this link/2", "-", "Back/0",
                                                "Forward/0", "Clear Related Links History/0", "-",
                                                "Related Links Settings/0", "-", "Cancel/0"}));
  EXPECT_EQ(open->ShortCut(), ShortCut(static_cast<Word>('O'), scCtrl));
}

TEST_F(LinkListsTest, LocalFilesAskBeforeTheyOpenAndTheDoubleClickGoesToTheFolder) {
  Tdm& dm = Under.Dm;
  TScriptedDialogs& dialogs = Under.Dialogs;
  const Integer note = AddRow("Folders", {{"FolderType", 202}}, {{"Name", u"N"}});
  const Integer file = AddRow("FileLinkProperties", {}, {{"LinkedFileName", u"/home/ann/run me.sh"}});
  dm.AddLink(itNote, note, itLocalFile, file);
  dm.ListItemLinks(Tree, note, itNote);
  TVirtualNode* node = NodeCaptioned(u"/home/ann/run me.sh");

  // One launch: the setting, the answers given to the dialog and the tick in "don't show again",
  // then the targets opened and the setting as it must be afterwards.
  struct TCase {
    const char* What;
    bool Ask;
    std::vector<Integer> Answers;
    bool Tick;
    TLog Opened;
    bool AskAfter;
  };
  // The first button is Open and the second Cancel. The tick together with Open turns the question
  // off, so the third case ends with the setting false. The fourth has no answers ready and must
  // open the file without a question.
  const TCase cases[] = {
      {"launch, cancelled", true, {mrSecondButton}, false, {}, true},
      {"launch, yes", true, {mrFirstButton}, false, {"/home/ann/run me.sh"}, true},
      {"launch, yes and never again", true, {mrFirstButton}, true, {"/home/ann/run me.sh"}, false},
      {"launch without asking", false, {}, false, {"/home/ann/run me.sh"}, false},
  };
  for (const TCase& c : cases) {
    dm.Settings.AskBeforeLaunchingFile = c.Ask;
    // Questions and opened targets are cleared for each case, so the counts below belong to this
    // click alone.
    dialogs.Questions.clear();
    dialogs.Answers.assign(c.Answers.begin(), c.Answers.end());
    dialogs.TickDontShowAgain = c.Tick;
    Opened.clear();
    Focus(node);
    Click(dm.tbiLaunchSelectedItemInWindows);
    EXPECT_EQ(Opened, c.Opened) << c.What;
    EXPECT_EQ(dialogs.Questions.size(), c.Ask ? 1u : 0u) << c.What;
    // The size check above doesn't stop the test, so this guards the access to the first question
    // when none was asked.
    if (c.Ask && !dialogs.Questions.empty()) {
      EXPECT_EQ(dialogs.Questions[0].Kind, TDataModuleMessage::Confirmation);
      // With 0 as start, rfind looks just at the beginning, so this is a test for a prefix. The
      // text must open with the path and a blank line; the wording after that is left free.
      EXPECT_EQ(UTF8Encode(dialogs.Questions[0].Text).rfind("/home/ann/run me.sh\r\n\r\n", 0), 0u);
      EXPECT_EQ(dialogs.Questions[0].Buttons, (std::vector<WideString>{u"&Open", u"&Cancel"}));
    }
    EXPECT_EQ(dm.Settings.AskBeforeLaunchingFile, c.AskAfter) << c.What;
  }
  // Locating goes to the folder, asking as well.
  dm.Settings.AskBeforeLaunchingFile = true;
  dialogs.TickDontShowAgain = false;
  dialogs.Answers = {mrFirstButton};
  Opened.clear();
  Focus(node);
  Click(dm.tbiLocateGoSelectedItem);
  EXPECT_EQ(Opened, TLog{"/home/ann/"});
  // A double click in mode 1 does the same; mode 0 opens the link in the
  // browser window; other modes nothing.
  dm.Settings.AskBeforeLaunchingFile = false;
  const struct {
    Integer Mode;
    TLog Opened;
    TLog Log;
  } clicks[] = {
      {1, {"/home/ann/"}, {}},
      {0, {}, {"browser 1001 file:////home/ann/run me.sh"}},
      {2, {}, {}},
  };
  for (const auto& c : clicks) {
    dm.Settings.LinkListDblClickMode = c.Mode;
    Opened.clear();
    Services.Log.clear();
    Tree->SetFocusedNode(node);
    // Clears the menu's list, so that the check at the end of the loop proves that the double
    // click sets it to the clicked tree by itself.
    dm.pmLinksList->SetPopupComponent(nullptr);
    Tree->OnDblClick(Tree);
    EXPECT_EQ(Opened, c.Opened) << c.Mode;
    EXPECT_EQ(Services.Log, c.Log) << c.Mode;
    EXPECT_EQ(dm.pmLinksList->PopupComponent(), Tree);
  }
}

TEST_F(LinkListsTest, ALinkedProgramOpensItsFolderAndAlwaysAsks) {
  Tdm& dm = Under.Dm;
  TScriptedDialogs& dialogs = Under.Dialogs;
  const std::string folder = Under.Folder / "tools/";
  std::filesystem::create_directories(folder);
  // Here the file really exists and its owner may execute it, unlike the path of the same name in
  // the test before. That one was opened itself; for this one the folder is opened.
  const std::string program = folder + "run me.sh";
  // The stream is a temporary, so the file is written and closed at the end of this line, before
  // its permissions are set.
  std::ofstream(program) << "#!/bin/sh\n";
  std::filesystem::permissions(program, std::filesystem::perms::owner_all | std::filesystem::perms::group_read);
  const Integer note = AddRow("Folders", {{"FolderType", 202}}, {{"Name", u"N"}});
  const WideString programName = UTF8Decode(program);
  const Integer file = AddRow("FileLinkProperties", {}, {{"LinkedFileName", programName.c_str()}});
  dm.AddLink(itNote, note, itLocalFile, file);
  dm.ListItemLinks(Tree, note, itNote);
  TVirtualNode* node = NodeCaptioned(UTF8Decode(program));
  // Switched off on purpose: the question below has to come in spite of it.
  dm.Settings.AskBeforeLaunchingFile = false;
  // Takes both answers in turn. The question starts with the folder and not with the program, as
  // the folder is what will be opened, and Cancel opens nothing.
  for (const Integer answer : {mrSecondButton, mrFirstButton}) {
    dialogs.Questions.clear();
    dialogs.Answers = {answer};
    Opened.clear();
    Focus(node);
    Click(dm.tbiLaunchSelectedItemInWindows);
    ASSERT_EQ(dialogs.Questions.size(), 1u);
    EXPECT_EQ(UTF8Encode(dialogs.Questions[0].Text).rfind(folder + "\r\n\r\n", 0), 0u);
    EXPECT_EQ(Opened, answer == mrFirstButton ? TLog{folder} : TLog{});
  }
  // The forced question leaves the user's setting as it was.
  EXPECT_FALSE(dm.Settings.AskBeforeLaunchingFile);
}

// Links one item of each kind to a note, each with its own folder number, so that the number in a
// log line shows which item's folder was used. The commands are then clicked one after the other
// against the log.
TEST_F(LinkListsTest, OpenAndLocateByTheKindOfTheItem) {
  Tdm& dm = Under.Dm;
  const Integer note = AddRow("Folders", {{"FolderType", 202}}, {{"Name", u"N"}});
  const Integer task = AddRow("TaskEvents", {{"FolderId", 1}}, {{"Subject", u"T"}});
  const Integer contact = AddRow("Contacts", {{"Folder", 2}}, {{"FileAs", u"C"}});
  const Integer bookmark = AddRow("Bookmarks", {{"FolderId", 3}}, {{"Title", u"B"}});
  const Integer resource = AddRow("Resources", {{"FolderId", 4}}, {{"Caption", u"R"}});
  const Integer mail = AddRow("EmailList", {{"FolderId", 5}}, {{"RawSentFrom", u"M"}});
  const Integer event = AddRow("DayViewEvents", {}, {{"Subject", u"E"}});
  TPlixDBTable& events = dm.Table("DayViewEvents");
  ASSERT_TRUE(events.Locate("id", Variant(event), {}));
  events.Edit();
  events.SetDateTime("StartDate", EncodeDate(2021, 5, 6));
  events.Post();
  for (const auto& [kind, id] : std::vector<std::pair<Integer, Integer>>{{itTask, task},
                                                                         {itContact, contact},
                                                                         {itBookmark, bookmark},
                                                                         {itResource, resource},
                                                                         {itMessage, mail},
                                                                         {itCalendarEvent, event}})
    dm.AddLink(itNote, note, kind, id);
  dm.ListItemLinks(Tree, note, itNote);
  const std::string dayText = DateToStr(EncodeDate(2021, 5, 6));
  // Open on a task, contact, bookmark or resource runs that kind's edit command. An event is shown
  // in its section first and edited just when the calendar reports a selected event. Locate goes
  // from the outside in: section, folder, item. On a header both commands do no more than switch
  // to the section. Launch does nothing for a task.
  const struct {
    const char16_t* Node;
    TMenuItem* Item;
    bool SelectedEvent;
    TLog Log;
  } cases[] = {
      {u"T", dm.tbiOpenSelectedItem, false, {"run actEditTask"}},
      {u"C", dm.tbiOpenSelectedItem, false, {"run actEditContact"}},
      {u"B", dm.tbiOpenSelectedItem, false, {"run actEditBookmark"}},
      {u"R", dm.tbiOpenSelectedItem, false, {"run actEditResource"}},
      // The message opens in the message window (Tdm::EditDraftMessage);
      // this row has no body, so none opens.
      {u"M  =To= ", dm.tbiOpenSelectedItem, false, {}},
      {u"E", dm.tbiOpenSelectedItem, false, {"section 1", "event " + LinkNum(event)}},
      {u"E", dm.tbiOpenSelectedItem, true, {"section 1", "event " + LinkNum(event), "edit selected event"}},
      {u"T", dm.tbiLocateGoSelectedItem, false, {"section 3", "folder 3 1", "item 3 " + LinkNum(task)}},
      {u"Tasks", dm.tbiLocateGoSelectedItem, false, {"section 3"}},
      {u"Tasks", dm.tbiOpenSelectedItem, false, {"section 3"}},
      {u"T", dm.tbiLaunchSelectedItemInWindows, false, {}},
      {u"T", dm.tbiRemovelink, false, {}},  // no answer: the link stays
  };
  for (const auto& c : cases) {
    Services.Log.clear();
    Services.SelectedEvent = c.SelectedEvent;
    Focus(NodeCaptioned(c.Node));
    Click(c.Item);
    EXPECT_EQ(Services.Log, c.Log) << UTF8Encode(c.Node);
  }
  // The edit commands carry no id in the log, so these checks show that Open has made the clicked
  // item the current one.
  EXPECT_EQ(dm.DatabaseState.CurrentTaskID, task);
  EXPECT_EQ(dm.DatabaseState.CurrentContactID, contact);
  EXPECT_EQ(dm.DatabaseState.CurrentBookmarkID, bookmark);
  EXPECT_EQ(dm.DatabaseState.CurrentResID, resource);
  // All six links are still stored, so the remove command without an answer has deleted nothing.
  EXPECT_EQ(LinkRows(), 6);
}

TEST_F(LinkListsTest, RemovingALinkAsksUnlessSwitchedOffAndRefreshesTheLists) {
  Tdm& dm = Under.Dm;
  TScriptedDialogs& dialogs = Under.Dialogs;
  const Integer note = AddRow("Folders", {{"FolderType", 202}}, {{"Name", u"N"}});
  const Integer a = AddRow("TaskEvents", {{"FolderId", 1}}, {{"Subject", u"A"}});
  const Integer b = AddRow("TaskEvents", {{"FolderId", 1}}, {{"Subject", u"B"}});
  dm.AddLink(itNote, note, itTask, a);
  dm.AddLink(itNote, note, itTask, b);
  // The documents window shows the note's links in a second list.
  TTreeHost other;
  dm.AssignLinksListHandlers(other.Tree);
  Services.Lists[lsDocuments] = other.Tree;
  // The refresh lists a window by the current item of its section, so without this the documents
  // list wouldn't be listed for the note.
  dm.DatabaseState.CurrentNoteID = note;
  dm.ListItemLinks(Tree, note, itNote);
  dm.ListItemLinks(other.Tree, note, itNote);

  dm.Settings.ConfirmDeleteItem = true;
  // The second button is Cancel: the question is asked and both rows stay.
  dialogs.Answers = {mrSecondButton};
  Focus(NodeCaptioned(u"A"));
  Click(dm.tbiRemovelink);
  ASSERT_EQ(dialogs.Questions.size(), 1u);
  EXPECT_EQ(UTF8Encode(dialogs.Questions[0].Text),
            "Are you sure you want to remove this link? This doesn't delete the actual item.");
  EXPECT_EQ(dialogs.Questions[0].Buttons, (std::vector<WideString>{u"&Remove Link", u"&Cancel"}));
  EXPECT_EQ(dialogs.Questions[0].Kind, TDataModuleMessage::Confirmation);
  EXPECT_EQ(LinkRows(), 2);

  // The focus is still on A after the cancelled try, so the same command can be clicked again at
  // once.
  dialogs.Answers = {mrFirstButton};
  dialogs.TickDontShowAgain = true;
  Click(dm.tbiRemovelink);
  EXPECT_EQ(LinkRows(), 1);
  // The fixture's tree isn't registered with the services, yet it has to lose the link too: the
  // command updates the list it was called on as well as the open windows.
  EXPECT_EQ(Shown(), (std::vector<std::string>{"Tasks 1  ", "  B"}));
  EXPECT_EQ(Shown(other.Tree), (std::vector<std::string>{"Tasks 1  ", "  B"})) << "the open lists listed again";
  EXPECT_FALSE(dm.Settings.ConfirmDeleteItem) << "not asked again";

  dialogs.Questions.clear();
  // The node of A is gone, so the focus has to be moved to B. No question may come now, because
  // the tick has turned the setting off.
  Focus(NodeCaptioned(u"B"));
  Click(dm.tbiRemovelink);
  EXPECT_TRUE(dialogs.Questions.empty());
  EXPECT_EQ(LinkRows(), 0);
  // The header stays, without a count, though no link row is left.
  EXPECT_EQ(Shown(), std::vector<std::string>{"Tasks"});
  // Headers and smart links are never removed.
  Focus(Tree->GetFirst());
  // With the question switched off, nothing but the check of the node keeps the header from being
  // removed. One node must still be there.
  Click(dm.tbiRemovelink);
  EXPECT_EQ(Tree->TotalCount(), 1u);
}

TEST_F(LinkListsTest, RefreshListsEveryOpenListWithItsSectionsCurrentItem) {
  Tdm& dm = Under.Dm;
  // One item per kind, each linked to one note; each list must show the
  // "Notes" group only when it is listed with its own kind and id.
  const Integer note = AddRow("Folders", {{"FolderType", 202}}, {{"Name", u"N"}});
  struct TOpenList {
    Integer Section;
    Integer Kind;
    Integer Id;
  };
  // The position matters: the ids are taken by index further down, and the hosts are made in the
  // same order. A new entry belongs at the end, or those indexes have to follow.
  std::vector<TOpenList> lists = {
      {lsPlanner, itPlannerEvent, AddRow("PlannerRecs", {{"PlannerId", 1}}, {{"Description", u"P"}})},
      {lsJournal, itJournal, AddRow("Folders", {{"FolderType", 102}}, {{"Name", u"J"}})},
      {lsNoteboard, itNoteboardBlock, AddRow("MindMapRecs", {{"MindMapId", 1}}, {{"TitleText", u"K"}})},
      {lsContacts, itContact, AddRow("Contacts", {{"Folder", 1}}, {{"FileAs", u"C"}})},
      {lsTasks, itTask, AddRow("TaskEvents", {{"FolderId", 1}}, {{"Subject", u"T"}})},
      {lsMessages, itMessage, AddRow("EmailList", {{"FolderId", 1}}, {{"Subject", u"M"}})},
      {lsBookmarks, itBookmark, AddRow("Bookmarks", {{"FolderId", 1}}, {{"Title", u"B"}})},
      {lsResources, itResource, AddRow("Resources", {{"FolderId", 1}}, {{"Caption", u"R"}})},
      {lsFinance, itFinanceTransaction, AddRow("FinanceTrans", {{"FolderId", 1}}, {{"Description", u"F"}})},
      {lsCalendar, itCalendarEvent, AddRow("DayViewEvents", {}, {{"Subject", u"E"}})},
  };
  const Integer sheet = AddRow("Folders", {{"FolderType", 1740}}, {{"Name", u"S"}});
  dm.AddLink(itSpreadsheet, sheet, itNote, note);
  // Owns the trees through pointers, so a host stays in its place when the vector grows and the
  // pointers given to the services remain valid.
  std::vector<std::unique_ptr<TTreeHost>> hosts;
  for (const TOpenList& l : lists) {
    dm.AddLink(l.Kind, l.Id, itNote, note);
    hosts.push_back(std::make_unique<TTreeHost>());
    dm.AssignLinksListHandlers(hosts.back()->Tree);
    Services.Lists[l.Section] = hosts.back()->Tree;
  }
  TTreeHost editor;
  dm.AssignLinksListHandlers(editor.Tree);
  // The second editor has no list. The refresh must pass over it and still fill the first.
  Services.Editors = {{editor.Tree, lists[4].Id}, {nullptr, 3}};
  TDatabaseState& state = dm.DatabaseState;
  // Each id goes where the refresh looks for it: most into the database state, but the journal
  // entry and the calendar's owner are asked from the services.
  state.CurrentPlannerEventDBId = lists[0].Id;
  Services.JournalEntry = lists[1].Id;
  state.CurrentNoteboardCellDBId = lists[2].Id;
  state.CurrentContactID = lists[3].Id;
  state.CurrentTaskID = lists[4].Id;
  state.CurrentMailID = lists[5].Id;
  state.CurrentBookmarkID = lists[6].Id;
  state.CurrentResID = lists[7].Id;
  state.CurrentFinanceTransID = lists[8].Id;
  Services.CalendarKind = itCalendarEvent;
  Services.CalendarId = lists[9].Id;
  dm.RefreshLinkLists();
  for (std::size_t i = 0; i < lists.size(); ++i)
    EXPECT_EQ(Shown(hosts[i]->Tree), (std::vector<std::string>{"Notes 1  ", "  N"})) << "section " << lists[i].Section;
  EXPECT_EQ(Shown(editor.Tree), (std::vector<std::string>{"Notes 1  ", "  N"}));
  // The file explorer has no tree here; it is told by a call of its own, once in a refresh.
  EXPECT_EQ(Services.Log, TLog{"file explorer links"});
  // The finance window showing a spreadsheet lists the spreadsheet's links.
  Services.Spreadsheet = true;
  state.CurrentSpreadSheetID = sheet;
  // Emptied first, since the lines of the earlier refresh would be the same and would pass the
  // check without a new listing.
  hosts[8]->Tree->Clear();
  dm.RefreshLinkLists();
  EXPECT_EQ(Shown(hosts[8]->Tree), (std::vector<std::string>{"Notes 1  ", "  N"}));
}

TEST_F(LinkListsTest, TheAddLinkedCommandsByRightAndCurrentItem) {
  Tdm& dm = Under.Dm;
  using TUpdate = TCommandState (Tdm::*)() const;
  // Each command with its update method, as a pointer to a member so that one loop can test all of
  // them, and the number of the right that shows it.
  const struct {
    const char* Name;
    TUpdate Update;
    Integer Right;  // 0: always hidden
  } commands[] = {
      {"task", &Tdm::actAddLinkedTaskUpdate, 28},
      {"event", &Tdm::actAddLinkedAppointmentUpdate, 31},
      {"contact", &Tdm::actAddLinkedContactUpdate, 34},
      {"bookmark", &Tdm::actAddLinkedBookmarkUpdate, 37},
      {"note", &Tdm::actAddLinkedNoteUpdate, 40},
      {"journal", &Tdm::actAddLinkedJournalUpdate, 43},
      {"mail", &Tdm::actAddLinkedMailUpdate, 86},
      {"transaction", &Tdm::actAddLinkedTransactionUpdate, 104},
      {"resource", &Tdm::actAddLinkedResourceUpdate, 25},
      {"noteboard", &Tdm::actAddLinkedNoteboardUpdate, 0},
      {"vault item", &Tdm::actAddLinkedPasswordUpdate, 0},
  };
  // Each section with its current item set to 5 (and back to 0).
  TDatabaseState& state = dm.DatabaseState;
  // The pointers lead to the live variables the commands read, so a test value is written in one
  // step. The journal and the calendar keep theirs in the services.
  const std::vector<std::pair<Integer, Integer*>> sections = {
      {lsDocuments, &state.CurrentNoteID},      {lsNoteboard, &state.CurrentNoteboardCellDBId},
      {lsJournal, &Services.JournalEntry},      {lsPlanner, &state.CurrentPlannerEventDBId},
      {lsTasks, &state.CurrentTaskID},          {lsContacts, &state.CurrentContactID},
      {lsCalendar, &Services.CalendarEvent},    {lsBookmarks, &state.CurrentBookmarkID},
      {lsResources, &state.CurrentResID},       {lsFinance, &state.CurrentFinanceTransID},
      {lsMessages, &state.CurrentMailID},
  };
  // A reference to the module's own state, so changes to the rights and the sign-in take effect at
  // once.
  TSignInState& signIn = dm.SignInState();
  for (const auto& c : commands) {
    for (const auto& [section, current] : sections) {
      dm.CurrentSection = section;
      // With 5 an item is current and with 0 there is none. A section is left at 5 when it is
      // done, so while a later one is tested at 0, a command that looked at another section's item
      // would be wrongly enabled and fail here.
      for (Integer value : {5, 0}) {
        *current = value;
        for (bool hasRight : {true, false}) {
          signIn.UserRights.fill(0);
          // The number in the table and the index in the array differ by 3: the task command's
          // right 28 sets element 31. The other rights stay 0, so a command that read another one
          // would be hidden.
          if (c.Right > 0 && hasRight) signIn.UserRights[static_cast<std::size_t>(c.Right) + 3] = 1;
          const TCommandState s = (dm.*c.Update)();
          // The right alone decides whether the command is visible. To be enabled it also needs a
          // current item, so with the right and the value 0 it is visible but greyed out. Commands
          // with 0 in the table are hidden in every case.
          EXPECT_EQ(s.Visible, c.Right > 0 && hasRight) << c.Name << " " << section;
          EXPECT_EQ(s.Enabled, c.Right > 0 && hasRight && value > 0) << c.Name << " " << section << " " << value;
        }
      }
      *current = 5;
    }
    // Any other section, or nobody signed in: disabled.
    signIn.UserRights.fill(1);
    // Here all rights are set and the listed sections have a current item, so nothing but the
    // section number can disable the command.
    for (Integer other : {0, 8, 11, 14}) {
      dm.CurrentSection = other;
      EXPECT_FALSE((dm.*c.Update)().Enabled) << c.Name << " " << other;
    }
    // The task section has its right and its item, so it is the missing sign-in that disables the
    // command. It is signed in again for the next one.
    dm.CurrentSection = lsTasks;
    signIn.SignedIn = false;
    EXPECT_FALSE((dm.*c.Update)().Enabled) << c.Name;
    signIn.SignedIn = true;
    // Back to no current item anywhere, so the next command doesn't start with the fives of this
    // one.
    for (const auto& entry : sections) *entry.second = -1;
  }
}

TEST_F(LinkListsTest, SmartLinksOfEveryKindByParameters) {
  Tdm& dm = Under.Dm;
  // Quotes in the values are text, never SQL.
  const WideString url = u"http://o'neil.example/";
  const WideString mail = u"o'neil@example.org";
  const Integer bookmark = AddRow("Bookmarks", {{"FolderId", 9}},
                                  {{"Title", u"Site"}, {"URL", url.c_str()}, {"Email", mail.c_str()}});
  // One contact has the URL in its primary field, the next just in the memo with the list of URLs,
  // where a line is a label, a tab and the value. Both must be found, and the contact with another
  // URL must not.
  const Integer byPrimary = AddRow("Contacts", {{"Folder", 4}},
                                   {{"FileAs", u"Primary"}, {"PrimaryURL", url.c_str()},
                                    {"PrimaryTelephoneNumber", u"555"}, {"PrimaryEmailAddress", u"p@x.example"}});
  const Integer byList = AddRow("Contacts", {{"Folder", 4}}, {{"FileAs", u"Listed"}});
  SetMemo("Contacts", byList, "URLs", u"Home\thttp://o'neil.example/\r\n");
  AddRow("Contacts", {{"Folder", 4}}, {{"FileAs", u"Nobody"}, {"PrimaryURL", u"http://other"}});
  // One message comes from the bookmark's address and the other goes to it: either side is enough
  // for a match.
  const Integer fromIt = AddRow("EmailList", {{"FolderId", 5}},
                                {{"RawSentFrom", mail.c_str()}, {"RawSentTo", u"z@z.example"}, {"Subject", u"S1"}});
  const Integer toIt = AddRow("EmailList", {{"FolderId", 5}},
                              {{"RawSentFrom", u"y@y.example"}, {"RawSentTo", mail.c_str()}, {"Subject", u"S2"}});
  const Integer resource = AddRow("Resources", {{"FolderId", 6}}, {{"Caption", u"Room"}, {"URL", url.c_str()}});
  auto s = [](Integer v) { return std::to_string(v); };
  (void)s;
  dm.ListItemLinks(Tree, bookmark, itBookmark);
  // A contact's details are telephone, address and URL joined by blanks. The contact Listed has
  // none of the three, so two blanks remain, and its line ends in three with the one after the
  // bar.
  EXPECT_EQ(Shown(), (std::vector<std::string>{
                         "Contacts (related by URL) 2  ",
                         "  Primary | 555 p@x.example http://o'neil.example/",
                         "  Listed |   ",
                         "Messages (related by Email) 2  ",
                         "  o'neil@example.org  =To= z@z.example | S1",
                         "  y@y.example  =To= o'neil@example.org | S2",
                         "Resources (related by URL) 1  ",
                         "  Room",
                     }));
  // Refers to the first contact's record inside the tree, so it is valid just until the next
  // listing. The ids of -1 mark a node without a row in Links. The URL is made of the contact's
  // folder, 4 here, and its id.
  const TLinkNodeData& smart = *Tree->GetNodeRecord<TLinkNodeData>(Tree->GetNext(Tree->GetFirst()));
  EXPECT_EQ(smart.LinkId, -1);
  EXPECT_EQ(smart.FromId, -1);
  EXPECT_EQ(smart.ItemId, byPrimary);
  EXPECT_EQ(smart.URL, "contact://4/" + std::to_string(byPrimary));
  EXPECT_EQ(Tree->GetNodeRecord<TLinkNodeData>(Tree->GetFirst())->URL, "section://2");

  // A message: resources and bookmarks by either address, contacts by the
  // sender while the switch is on.
  const Integer resourceByMail = AddRow("Resources", {{"FolderId", 6}}, {{"Caption", u"Desk"}, {"Email", u"z@z.example"}});
  const Integer contactByMail = AddRow("Contacts", {{"Folder", 7}}, {{"FileAs", u"O"}});
  SetMemo("Contacts", contactByMail, "EmailAddresses", u"Work\to'neil@example.org\r\n");
  (void)resourceByMail;
  // The switch touches the contacts alone; the resource and the bookmark must be listed both
  // times.
  for (bool on : {true, false}) {
    dm.Settings.SmartLinksMailsToContacts = on;
    dm.ListItemLinks(Tree, fromIt, itMessage);
    std::vector<std::string> expected = {"Resources (related by e-mail address) 1  ", "  Desk",
                                         "Bookmarks (related by e-mail address) 1  ",
                                         "  Site | http://o'neil.example/"};
    if (on) expected.insert(expected.end(), {"Contacts (related by e-mail address) 1  ", "  O"});
    EXPECT_EQ(Shown(), expected) << on;
  }
  // A message without addresses finds nothing (a blank would match every
  // record without one).
  const Integer blank = AddRow("EmailList", {{"FolderId", 5}}, {{"Subject", u"none"}});
  AddRow("Resources", {{"FolderId", 6}}, {{"Caption", u"No mail"}});
  dm.ListItemLinks(Tree, blank, itMessage);
  EXPECT_TRUE(Shown().empty());

  // A contact: bookmarks by its URLs (with the last visit as date), the
  // transactions while their switch is on; a resource likewise.
  const Integer trans = AddRow("FinanceTrans", {{"FolderId", 11}, {"ContactId", byList}, {"ResourceId", resource}},
                               {{"TransactionRef", u"INV-1"}, {"Description", u"Sale"}});
  // One loop turns both switches. The contact keeps its bookmark group when its transactions go,
  // while the resource is left with an empty list. The resource has the bookmark's URL too, but it
  // lists no bookmarks: this relation is shown from the bookmark's side.
  for (bool on : {true, false}) {
    dm.Settings.SmartLinksContactTransactions = on;
    dm.Settings.SmartLinksResourceTransactions = on;
    dm.ListItemLinks(Tree, byList, itContact);
    std::vector<std::string> expected = {"Bookmarks (Related by URL); 1  ", "  Site | http://o'neil.example/"};
    if (on) expected.insert(expected.end(), {" Direct Transactions 1  ", "  INV-1 | Sale"});
    EXPECT_EQ(Shown(), expected) << on;
    dm.ListItemLinks(Tree, resource, itResource);
    const std::vector<std::string> transactions =
        on ? std::vector<std::string>{" Direct Transactions 1  ", "  INV-1 | Sale"} : std::vector<std::string>{};
    EXPECT_EQ(Shown(), transactions) << on;
  }
  // The loop has ended with the switch off, and the transaction must be listed to read its URL,
  // made of folder 11 and the id.
  dm.Settings.SmartLinksResourceTransactions = true;
  dm.ListItemLinks(Tree, resource, itResource);
  EXPECT_EQ(Tree->GetNodeRecord<TLinkNodeData>(Tree->GetNext(Tree->GetFirst()))->URL,
            "financetrans://11/" + std::to_string(trans));
  // A missing item has no smart links.
  dm.ListItemLinks(Tree, 9999, itBookmark);
  EXPECT_TRUE(Shown().empty());
  (void)toIt;
}

TEST_F(LinkListsTest, ContactAddressesGiveTheMessagesFromCaptionWithTheOtherAddresses) {
  Tdm& dm = Under.Dm;
  const Integer contact =
      AddRow("Contacts", {{"Folder", 4}}, {{"FileAs", u"Ann"}, {"PrimaryEmailAddress", u"ann@example.org"}});
  // Two further addresses beside the primary one, the last without a line end; both must count.
  // The message was sent from the last, so the search has to go through all of them.
  SetMemo("Contacts", contact, "EmailAddresses", u"Work\tann@work.example\r\nHome\tann@home.example");
  AddRow("EmailList", {{"FolderId", 5}}, {{"RawSentFrom", u"ann@home.example"}, {"RawSentTo", u"x@x.example"}});
  dm.Settings.SmartLinksContactsToMails = true;
  dm.ListItemLinks(Tree, contact, itContact);
  // The caption names the primary address and gives the others as a number. The item shows just
  // the receiver, as the sender is known from the group.
  EXPECT_EQ(Shown(), (std::vector<std::string>{
                         "Messages from ann@example.org (plus 2 other email addresses) 1  ", "  x@x.example"}));
}

// Links added and removed at random, each item's list checked against a
// model of the stored rows seen from both ends (longer runs:
// VX_LINKS_SEED and VX_LINKS_STEPS).
TEST_F(LinkListsTest, RandomLinksMatchTheModelFromBothEnds) {
  const char* seedText = std::getenv("VX_LINKS_SEED");
  const char* stepsText = std::getenv("VX_LINKS_STEPS");
  // The fixed default repeats the same run each time. The generator's numbers are set by the C++
  // standard and are used with plain remainders, so a seed gives the same steps on every platform.
  // The trace prints it with a failure.
  const unsigned seed = seedText != nullptr ? static_cast<unsigned>(std::strtoul(seedText, nullptr, 10)) : 4711u;
  const int steps = stepsText != nullptr ? std::atoi(stepsText) : 30;
  SCOPED_TRACE("seed " + std::to_string(seed));
  Tdm& dm = Under.Dm;
  // Removals below are clicked without an answer prepared, so the question has to be off.
  dm.Settings.ConfirmDeleteItem = false;
  std::vector<Integer> notes, tasks;
  for (int i = 0; i < 4; ++i) {
    // Names the items N0 to N3 and T0 to T3. The joined string is a temporary, but it lives until
    // the whole statement is done, so its pointer is good for the call.
    notes.push_back(AddRow("Folders", {{"FolderType", 202}}, {{"Name", (u"N" + std::u16string(1, u'0' + i)).c_str()}}));
    tasks.push_back(AddRow("TaskEvents", {{"FolderId", 1}}, {{"Subject", (u"T" + std::u16string(1, u'0' + i)).c_str()}}));
  }
  struct TRow {
    Integer FromKind, From, ToKind, To;
  };
  // The rows the Links table should hold. The same pair may come up again, and then it stands here
  // twice, as each AddLink is expected to store a row of its own.
  std::vector<TRow> model;
  std::mt19937 random(seed);
  for (int step = 0; step < steps; ++step) {
    const bool noteFirst = random() % 2 == 0;
    const Integer n = notes[random() % notes.size()], t = tasks[random() % tasks.size()];
    const Integer fromKind = noteFirst ? itNote : itTask, from = noteFirst ? n : t;
    const Integer toKind = noteFirst ? itTask : itNote, to = noteFirst ? t : n;
    // Adds in two steps out of three, so the table grows over the run. An empty model adds too, as
    // there would be nothing to remove.
    if (random() % 3 != 0 || model.empty()) {
      ASSERT_TRUE(dm.AddLink(fromKind, from, toKind, to));
      model.push_back({fromKind, from, toKind, to});
    } else {
      // Remove one row, through the list of one of its ends.
      const TRow row = model[random() % model.size()];
      const bool fromEnd = random() % 2 == 0;
      // Lists the item at one end of the row, chosen at random, so links are removed from the side
      // they were made from and from the other.
      dm.ListItemLinks(Tree, fromEnd ? row.From : row.To, fromEnd ? row.FromKind : row.ToKind);
      TVirtualNode* found = nullptr;
      for (TVirtualNode* node = Tree->GetFirst(); node != nullptr && found == nullptr; node = Tree->GetNext(node)) {
        const TLinkNodeData* d = Tree->GetNodeRecord<TLinkNodeData>(node);
        // A LinkId above 0 leaves out headers and smart links. The record keeps the stored
        // direction even when listed from the To end. The kind is compared as well, because a note
        // and a task can have the same id; it also settles the other end, as each link here joins
        // a note and a task.
        if (d->LinkId > 0 && d->FromId == row.From && d->ToId == row.To && d->FromIdType == row.FromKind) found = node;
      }
      ASSERT_NE(found, nullptr) << "step " << step;
      Focus(found);
      Click(dm.tbiRemovelink);
      // Takes out one matching row and stops: equal rows are interchangeable, and erase makes the
      // iterator invalid for going on.
      for (auto it = model.begin(); it != model.end(); ++it)
        if (it->From == row.From && it->To == row.To && it->FromKind == row.FromKind) {
          model.erase(it);
          break;
        }
    }
    // Every item's list: one child per row at either end.
    for (const auto& [kind, ids] : {std::pair{itNote, notes}, std::pair{itTask, tasks}})
      for (Integer id : ids) {
        dm.ListItemLinks(Tree, id, kind);
        // A row counts once for the item at either end. It can't count twice, since its two ends
        // are of different kinds.
        Integer expected = 0;
        for (const TRow& r : model)
          expected += (r.FromKind == kind && r.From == id) + (r.ToKind == kind && r.To == id);
        Integer listed = 0;
        for (TVirtualNode* node = Tree->GetFirst(); node != nullptr; node = Tree->GetNext(node))
          if (Tree->GetNodeRecord<TLinkNodeData>(node)->LinkId > 0) ++listed;
        ASSERT_EQ(listed, expected) << "step " << step << " kind " << kind << " id " << id;
        // An empty list has no header to look at. Otherwise there is exactly one group, because
        // notes are linked just to tasks and tasks to notes, and the count in its record must
        // match the children found.
        if (listed > 0) {
          ASSERT_EQ(Tree->RootNodeCount(), 1u);
          EXPECT_EQ(Tree->GetNodeRecord<TLinkNodeData>(Tree->GetFirst())->ChildCount, listed);
        }
      }
  }
  // Compares the table itself at the end, which would also show rows that no list brings up.
  EXPECT_EQ(LinkRows(), static_cast<Integer>(model.size()));
}

}  // namespace
