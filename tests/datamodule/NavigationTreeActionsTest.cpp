// The section folder trees' acting handlers over a database with the
// program's tables and faked section windows: what choosing a node of each
// folder type does, which nodes may be dragged and where they and list
// items may go, what a drop changes, renaming, and the pointer over a
// node's icon.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "DataModuleTestSupport.h"
#include "FolderTreeTestSupport.h"
#include "TreeHost.h"
#include "controls/PlixPngImageList.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/DatabaseSchema.h"
#include "datamodule/NavigationTree.h"
#include "datamodule/NavigationTreeActions.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/ReminderTimer.h"
#include "datamodule/SectionWindows.h"
#include "datamodule/uDM.h"
#include "engine/components/ZDRTable.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/Variant.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/TestSupport.h"
#include "tests/support/TestFolder.h"

namespace {

// ---- fakes of the section windows ----

class TRecorder {
public:
  // One recorder serves every fake of a test, so Calls keeps the order of calls across different
  // windows and not just within one.
  void Note(const std::string& Call) { Calls.push_back(Call); }
  std::vector<std::string> Calls;
};

std::string Str(Integer Value) { return std::to_string(Value); }

// The base of every faked section window. Calls that a test cares about are noted under the
// window's name, while HideAndDisable, RequestClose and Lock stay silent and never show up in an
// expected list.
template <class Interface>
class TFakeWindow : public TSectionWindow, public Interface {
public:
  TFakeWindow(TRecorder& Recorder, std::string Name) : FRecorder(Recorder), FName(std::move(Name)) {}
  void HideAndDisable() override {}
  void RequestClose() override {}
  void Lock() override {}
  void RepaintSectionHeader() override { Note("RepaintSectionHeader"); }

protected:
  // Puts the window's name in front: "LoadFolder 12" from the window named tasks is recorded as
  // "tasks.LoadFolder 12".
  void Note(const std::string& Call) { FRecorder.Note(FName + "." + Call); }

private:
  TRecorder& FRecorder;
  std::string FName;
};

// The record of an item list's node, as the section windows keep theirs.
class TItemRecord : public TListNodeRecord {
public:
  explicit TItemRecord(Integer Id) : FId(Id) {}
  Integer ListItemId() const override { return FId; }

private:
  Integer FId;
};

// A window with an item list: a tree whose nodes hold item records, and a
// card grid that stands as a second drag source.
template <class Interface>
class TFakeListWindow : public TFakeWindow<Interface> {
public:
  using TFakeWindow<Interface>::TFakeWindow;
  TBaseVirtualTree* ItemList() override { return FHost.Tree; }
  // Two objects count as a drag source of this window, the tree and the card grid. The selection
  // itself is kept in the tree alone.
  bool IsItemSource(const TObject* Source) override { return Source == FHost.Tree || Source == &CardGrid; }
  // Only notes the ids and leaves the nodes where they are, so a test that reuses the window must
  // call ClearItems itself. Ids 31 and 33 give "RemoveItems 31 33".
  void RemoveItems(const std::vector<Integer>& Ids) override {
    std::string text;
    for (const Integer id : Ids) text += " " + Str(id);
    // Inside a template whose base depends on the parameter, Note is found only through this->. A
    // bare call would not compile.
    this->Note("RemoveItems" + text);
  }
  // The tree takes ownership of the record. Multi-select is switched on before the node is
  // selected, since otherwise a second selected item would replace the first.
  TVirtualNode* AddItem(Integer Id, bool Selected = false) {
    TVirtualNode* node = FHost.Tree->AddChild(nullptr);
    FHost.Tree->SetNodeRecord(node, std::make_unique<TItemRecord>(Id));
    if (Selected) {
      FHost.Tree->SetMultiSelect(true);
      FHost.Tree->SetSelected(node, true);
    }
    return node;
  }
  void ClearItems() { FHost.Tree->Clear(); }
  // A bare object is enough, because a drag source is only compared by its address.
  TObject CardGrid;

private:
  TTreeHost FHost;
};

class TFakeNotes : public TFakeWindow<TNotesSectionWindow> {
public:
  using TFakeWindow::TFakeWindow;
  void SaveCurrent() override { Note("SaveCurrent"); }
  void ShowNode(const TFolderNodeData& Node) override { Note("ShowNode " + Str(Node.id)); }
  // Even asking for the links tree is recorded, so the expected calls of the journal and the
  // documents contain this access as a step of its own.
  TBaseVirtualTree* vstNoteLinks() override {
    Note("vstNoteLinks");
    return Links.Tree;
  }
  TTreeHost Links;
};

class TFakeTasks : public TFakeListWindow<TTasksSectionWindow> {
public:
  using TFakeListWindow::TFakeListWindow;
  void LoadFolder(const TFolderNodeData& Node) override { Note("LoadFolder " + Str(Node.id)); }
  void ShowTaskDetails(Integer Id) override { Note("ShowTaskDetails " + Str(Id)); }
};

class TFakeNoteboard : public TFakeWindow<TNoteboardSectionWindow> {
public:
  using TFakeWindow::TFakeWindow;
  void SaveIfModified() override { Note("SaveIfModified"); }
  void ShowTreeNode(const TFolderNodeData& Node) override { Note("ShowTreeNode " + Str(Node.id)); }
};

class TFakePlanner : public TFakeWindow<TPlannerSectionWindow> {
public:
  using TFakeWindow::TFakeWindow;
  void LoadPlanner(const TFolderNodeData& Node) override { Note("LoadPlanner " + Str(Node.id)); }
  bool IsPlannerGrid(const TObject* Source) override { return Source == &Grid; }
  // Returns a copy, so a caller can walk through it while RemovePlannerItem takes ids out of
  // Selected.
  std::vector<Integer> SelectedPlannerItems() override { return Selected; }
  // Unlike RemoveItems of the list windows, this one really drops the id from the selection. A
  // test can therefore check afterwards that nothing is left selected.
  void RemovePlannerItem(Integer Id) override {
    Note("RemovePlannerItem " + Str(Id));
    Selected.erase(std::remove(Selected.begin(), Selected.end(), Id), Selected.end());
  }
  TObject Grid;
  std::vector<Integer> Selected;
};

template <class Interface>
class TFakeRecordsBase : public TFakeListWindow<Interface> {
public:
  using TFakeListWindow<Interface>::TFakeListWindow;
  void LoadFolderList(const TFolderNodeData& Node) override { this->Note("LoadFolderList " + Str(Node.id)); }
  void ShowRecordDetails(Integer Id) override { this->Note("ShowRecordDetails " + Str(Id)); }
};
using TFakeRecords = TFakeRecordsBase<TRecordsSectionWindow>;

class TFakeMails : public TFakeRecordsBase<TMailsSectionWindow> {
public:
  using TFakeRecordsBase::TFakeRecordsBase;
  void MoveMessages(Integer Target, Integer Reserved) override {
    Note("MoveMessages " + Str(Target) + " " + Str(Reserved));
  }
  void AddToFolderNodeCounts(Integer Folder, Integer Items, Integer Group, Integer Read) override {
    Note("AddToFolderNodeCounts " + Str(Folder) + " " + Str(Items) + " " + Str(Group) + " " + Str(Read));
  }
  void AddStoredMessageToList(Integer Folder, Integer Id) override {
    Note("AddStoredMessageToList " + Str(Folder) + " " + Str(Id));
  }
};

class TFakeFinance : public TFakeRecordsBase<TFinanceSectionWindow> {
public:
  using TFakeRecordsBase::TFakeRecordsBase;
  void SaveSpreadsheet() override { Note("SaveSpreadsheet"); }
  void ShowTransactionLines(Integer Id) override { Note("ShowTransactionLines " + Str(Id)); }
  void SaveListLayout() override { Note("SaveListLayout"); }
  void LoadListLayout() override { Note("LoadListLayout"); }
  void CollapseDetailSplitter() override { Note("CollapseDetailSplitter"); }
  Integer FocusedTransactionKind() override { return Kind; }
  // The kind that the drag rules read. It belongs to no transaction until a test sets one, and -1
  // is itself one of the refused cases.
  Integer Kind = -1;
};

class TFakeMiniBar : public TNavigatorMiniBar {
public:
  explicit TFakeMiniBar(TRecorder& Recorder) : FRecorder(Recorder) {}
  void ShowBalloon(Integer X, Integer Y, const WideString& Title, const WideString& Text, Byte Kind, Integer Seconds,
                   Byte Corner) override {
    // Every argument goes into one line of text, with the corner last. A test can thus compare the
    // whole balloon at once or look at the final character alone.
    FRecorder.Note("ShowBalloon " + Str(X) + "," + Str(Y) + " " + UTF8Encode(Title) + " | " + UTF8Encode(Text) +
                   " | " + Str(Kind) + " " + Str(Seconds) + " " + Str(Corner));
  }
  void HideBalloon() override { FRecorder.Note("HideBalloon"); }
  Integer BalloonClientWidth() override { return ClientWidth; }
  WideString BalloonNodeId() override { return NodeId; }
  void SetBalloonNodeId(const WideString& Id) override { NodeId = Id; }
  bool TreeActionBusy() override { return Busy; }
  void SetTreeActionBusy(bool Value) override { Busy = Value; }
  // Only stores the pair, so that a test can see which node a posted action is meant for.
  void SetPendingNode(TBaseVirtualTree* Tree, TVirtualNode* Node) override {
    PendingTree = Tree;
    PendingNode = Node;
  }
  // The message is noted relative to WM_USER, so "Post 203" stands for WM_USER + 203.
  void PostTreeAction(Cardinal Msg) override { FRecorder.Note("Post " + Str(static_cast<Integer>(Msg - WM_USER))); }
  Integer ClientWidth = 200;
  WideString NodeId;
  bool Busy = false;
  TBaseVirtualTree* PendingTree = nullptr;
  TVirtualNode* PendingNode = nullptr;

private:
  TRecorder& FRecorder;
};

class TActionsClock : public TReminderClock {
public:
  TDateTime Now() override { return Time; }
  // A day count with the time of day as its fraction, so .5 is noon. It does not move during a
  // test, which makes ages subtracted from it repeatable.
  TDateTime Time = 46000.5;
};

// A string tree whose drag steps a test can drive.
class TDropTree : public TVirtualStringTree {
public:
  using TVirtualStringTree::TVirtualStringTree;
  using TBaseVirtualTree::DragOver;
};

// ---- the fixture ----

class NavigationTreeActionsTest : public ::testing::Test {
protected:
  // Opens a database that has the Folders table only; tests add other tables through Open. The
  // handlers are not bound to the tree here, so a test either calls them on Dm itself or runs
  // BindDragHandlers first.
  NavigationTreeActionsTest() {
    ConnectWithTables(Dm, Folder / "main.vxm", {"Folders"});
    // Ids count from 0 and a folder or item needs an id above 0.
    Dm.Table("Folders").Append();
    Dm.Table("Folders").Post();
    Dm.ReminderClock = &Clock;
    Dm.NavigatorMiniBar = &MiniBar;
    // The index is the section number, the same one that indexes ChosenFolders: tasks are 3,
    // messages 9, finance 12. A wrong index would send a node's calls to another fake.
    Dm.SectionForms[2] = &Contacts;
    Dm.SectionForms[3] = &Tasks;
    Dm.SectionForms[4] = &Documents;
    Dm.SectionForms[5] = &Journal;
    Dm.SectionForms[6] = &Noteboard;
    Dm.SectionForms[7] = &Planner;
    Dm.SectionForms[9] = &Mails;
    Dm.SectionForms[10] = &Bookmarks;
    Dm.SectionForms[11] = &Vault;
    Dm.SectionForms[12] = &Finance;
    Dm.SectionForms[13] = &Resources;
    // OneAccountToCheck is read at the moment of the call, so the recorded number proves that the
    // account was set before the check was started.
    Dm.Hooks.StartCheckingMails = [this] { Log.Note("StartCheckingMails " + Str(Dm.OneAccountToCheck)); };
    // The host makes a plain tree, but the drag tests need TDropTree with its public DragOver. The
    // new tree takes over the owner and the parent, and the plain one is hidden. The owner frees
    // it, so Tree is a bare pointer.
    Tree = new TDropTree(Host.Tree->Owner());
    Tree->SetParent(Host.Tree->Parent());
    Tree->SetBounds(0, 0, 300, 400);
    Host.Tree->SetVisible(false);
  }
  ~NavigationTreeActionsTest() override {
    // The array holds plain addresses of the fake windows. They are declared after Dm and so are
    // destroyed before it, which is why the addresses are cleared here first.
    Dm.SectionForms = {};
    Disconnect(Dm);
  }

  // The tables a test needs besides Folders, as an open brings them up to
  // date (with their added columns), each with a filler row.
  void Open(std::initializer_list<const char*> Names) {
    for (const char* name : Names) OpenTable(name);
  }
  void OpenTable(const char* Name) { OpenTableWithFillerRow(Dm, Name); }
  TVirtualNode* AddFolder(TVirtualNode* Parent, Integer FolderType, const std::u16string& Name,
                          Integer NumOfItems = 0) {
    return AddFolderRowAndNode(Dm, Tree, Parent, FolderType, Name, NumOfItems);
  }
  // Takes integer columns only; text, flags and dates are set afterwards, as EditAccount does. The
  // new id is read right after the Post, before another append can change the last automatic
  // number.
  Integer AddRow(const char* TableName, std::initializer_list<std::pair<const char*, Integer>> Values) {
    TPlixDBTable& table = Dm.Table(TableName);
    table.Append();
    for (const auto& v : Values) table.SetInteger(v.first, v.second);
    table.Post();
    return static_cast<Integer>(table.GetLastAutoInc("id"));
  }
  // Changes the EmailAccounts row of that id.
  void EditAccount(Integer Account, const std::function<void(TPlixDBTable& Accounts)>& Change) {
    // Locate, Edit, change, Post, in this order, since the values can be set only while the row is
    // in edit state. ASSERT leaves only this helper when the row is not found, and the calling
    // test runs on.
    TPlixDBTable& accounts = Dm.Table("EmailAccounts");
    ASSERT_TRUE(accounts.Locate("id", Variant(Account), {}));
    accounts.Edit();
    Change(accounts);
    accounts.Post();
  }
  // Reads the stored row and not the node, so a test can compare the two. It moves the table's
  // cursor. A missing row is recorded as a failure, and the value then comes from whichever row is
  // current.
  Integer RowValue(const char* TableName, Integer RowId, const char* Column) {
    TPlixDBTable& table = Dm.Table(TableName);
    EXPECT_TRUE(table.Locate("id", Variant(RowId), {}));
    return table.GetInteger(Column);
  }
  WideString FolderName(Integer FolderId) {
    TPlixDBTable& folders = Dm.Table("Folders");
    EXPECT_TRUE(folders.Locate("id", Variant(FolderId), {}));
    return folders.GetWideString("Name");
  }
  // Dereferences the record without a check, so it must not be given a bare node that was made
  // with AddChild and has no record.
  TFolderNodeData& Data(TVirtualNode* Node) { return *Tree->GetNodeRecord<TFolderNodeData>(Node); }
  Integer Id(TVirtualNode* Node) { return Data(Node).id; }
  // Hands over the recorded calls and empties the log. Tests also call it just before an action
  // and ignore the result, so that only the calls of that action are compared.
  std::vector<std::string> Calls() {
    std::vector<std::string> calls = Log.Calls;
    Log.Calls.clear();
    return calls;
  }
  // The middle of the node's row, or Fraction of the way down it.
  TPoint At(TVirtualNode* Node, double Fraction = 0.5) {
    // Fraction picks the drop mode. In a row 20 high, 0.1 lies 2 below its top and means above the
    // node, 0.5 lies in the middle and means onto it, and 0.9 lies 18 down and means below it.
    const TRect r = Tree->GetDisplayRect(Node, NoColumn);
    return {r.Left + 40, r.Top + static_cast<Integer>(Fraction * r.Height())};
  }
  // The tree's drag steps over Target from Source, as the layer runs them.
  bool DragOver(TObject* Source, TVirtualNode* Target, double Fraction = 0.5) {
    // A node below a collapsed parent has no row on display, so At would have no useful rectangle.
    // The parent is opened before the point is worked out.
    Tree->SetExpanded(Target->Parent(), true);
    const TPoint p = At(Target, Fraction);
    bool accept = false;
    Tree->DragOver(Source, p.X, p.Y, dsDragMove, accept);
    return accept;
  }
  // Over, and the drop when accepted.
  bool Drop(TObject* Source, TVirtualNode* Target, double Fraction = 0.5) {
    // The result says only that the drag step accepted the target. The drop may still change
    // nothing, as with a closed Folders table or a folder of another type, so tests check rows and
    // calls as well.
    if (!DragOver(Source, Target, Fraction)) return false;
    const TPoint p = At(Target, Fraction);
    Tree->DragDrop(Source, p.X, p.Y);
    return true;
  }
  // Needed by every test that goes through DragOver and Drop, because those reach the handlers by
  // way of the tree's own events.
  void BindDragHandlers() { AssignNavigationTreeActions(Dm, *Tree); }
  // Expands every node, so that each row has a place.
  void ExpandAll() {
    for (TVirtualNode* n = Tree->GetFirst(); n != nullptr; n = Tree->GetNext(n)) Tree->SetExpanded(n, true);
  }

  // Declared before Dm, because the database file lies in this folder. Members are destroyed in
  // reverse order, so the data module goes first.
  TTestFolder Folder{"navactions"};
  Tdm Dm{nullptr};
  TTreeHost Host;
  TDropTree* Tree = nullptr;
  // Must stay above MiniBar and the windows, since each of them binds a reference to it when it is
  // built.
  TRecorder Log;
  TActionsClock Clock;
  TFakeMiniBar MiniBar{Log};
  TFakeRecords Contacts{Log, "contacts"};
  TFakeTasks Tasks{Log, "tasks"};
  TFakeNotes Documents{Log, "documents"};
  TFakeNotes Journal{Log, "journal"};
  TFakeNoteboard Noteboard{Log, "noteboard"};
  TFakePlanner Planner{Log, "planner"};
  TFakeMails Mails{Log, "messages"};
  TFakeRecords Bookmarks{Log, "bookmarks"};
  TFakeRecords Vault{Log, "vault"};
  TFakeFinance Finance{Log, "finance"};
  TFakeRecords Resources{Log, "resources"};
};

// ---- choosing a node ----

// "#" in a call stands for the node's id.
struct TChoiceRow {
  Integer FolderType;
  std::vector<std::string> Calls;
  // The section whose chosen folder is set, its name expected empty.
  Integer Section;
  bool EmptyName;
  // Run after the node was chosen, with that node's id, for the state in Dm that the recorded
  // calls do not show.
  std::function<void(const Tdm& Dm, Integer Id)> Check;
};

// Replaces the first "#" of each call, so with id 12 "tasks.LoadFolder #" becomes
// "tasks.LoadFolder 12". Calls without the mark are copied unchanged. The id is known only once
// the folder row exists, which is why the table cannot hold it.
std::vector<std::string> WithId(const std::vector<std::string>& Calls, Integer Id) {
  std::vector<std::string> out;
  for (std::string call : Calls) {
    const std::size_t at = call.find('#');
    if (at != std::string::npos) call.replace(at, 1, Str(Id));
    out.push_back(call);
  }
  return out;
}

TEST_F(NavigationTreeActionsTest, ChoosingANodeShowsItInTheSectionOfItsType) {
  const std::vector<std::string> journal = {"journal.SaveCurrent", "journal.ShowNode #", "journal.vstNoteLinks",
                                            "journal.RepaintSectionHeader"};
  const std::vector<std::string> documents = {"documents.SaveCurrent", "documents.ShowNode #",
                                              "documents.vstNoteLinks", "documents.RepaintSectionHeader"};
  const std::vector<std::string> tasks = {"tasks.LoadFolder #", "tasks.ShowTaskDetails -1",
                                          "tasks.RepaintSectionHeader"};
  const std::vector<std::string> noteboard = {"noteboard.SaveIfModified", "noteboard.ShowTreeNode #",
                                              "noteboard.RepaintSectionHeader"};
  const std::vector<std::string> planner = {"planner.LoadPlanner #", "planner.RepaintSectionHeader"};
  // Builds the three steps shared by the windows that list records. The lists are empty in this
  // test, so no current item can be found and the details are cleared with -1.
  auto records = [](const std::string& W) {
    return std::vector<std::string>{W + ".LoadFolderList #", W + ".ShowRecordDetails -1", W + ".RepaintSectionHeader"};
  };
  const std::vector<std::string> finance = {"finance.SaveSpreadsheet",        "finance.LoadFolderList #",
                                            "finance.ShowTransactionLines -1", "finance.ShowRecordDetails -1",
                                            "finance.RepaintSectionHeader"};
  // Finance folders with a list of their own save the old column layout and load the new one
  // before the list is filled. Types 1700 and 1740 in the table skip both layout steps.
  const std::vector<std::string> financeLayout = {
      "finance.SaveSpreadsheet",        "finance.SaveListLayout",       "finance.LoadListLayout",
      "finance.LoadFolderList #",       "finance.ShowTransactionLines -1", "finance.ShowRecordDetails -1",
      "finance.RepaintSectionHeader"};
  // Choosing a journal entry, type 102, makes its id the current one. The other journal types must
  // set the current id back to -1 while still remembering the node as the journal folder.
  auto journalCheck = [](bool Entry) {
    return [Entry](const Tdm& dm, Integer id) {
      EXPECT_EQ(dm.JournalFolderId, id);
      EXPECT_EQ(dm.CurrentJournalID, Entry ? id : -1);
    };
  };
  auto none = [](const Tdm&, Integer) {};
  // All rows run in order on one data module, so state carries over. Row 5900 relies on this: the
  // 202 before it has set CurrentNoteID, and 5900 must put it back to -1. The chosen name is
  // expected to be empty for types 100, 200, 300, 400, 500 and 1700 only.
  const std::vector<TChoiceRow> rows = {
      {100, journal, 5, true, journalCheck(false)},
      {101, journal, 5, false, journalCheck(false)},
      {102, journal, 5, false, journalCheck(true)},
      {5930, journal, 5, false, journalCheck(false)},
      {200, documents, 4, true,
       [](const Tdm& dm, Integer id) {
         EXPECT_EQ(dm.DatabaseState.LastNoteFolderId, id);
         EXPECT_EQ(dm.DatabaseState.CurrentNoteID, -1);
       }},
      {202, documents, 4, false, [](const Tdm& dm, Integer id) { EXPECT_EQ(dm.DatabaseState.CurrentNoteID, id); }},
      {5900, documents, 4, false, [](const Tdm& dm, Integer) { EXPECT_EQ(dm.DatabaseState.CurrentNoteID, -1); }},
      {300, tasks, 3, true, [](const Tdm& dm, Integer id) { EXPECT_EQ(dm.DatabaseState.LastTaskFolderId, id); }},
      {301, tasks, 3, false, none},
      {5300, tasks, 3, false, none},
      {400, noteboard, 6, true,
       [](const Tdm& dm, Integer id) {
         EXPECT_EQ(dm.DatabaseState.LastNoteboardFolderId, id);
         EXPECT_EQ(dm.DatabaseState.CurrentNoteboardId, -1);
         EXPECT_EQ(dm.DatabaseState.CurrentNoteboardCellDBId, -1);
       }},
      {402, noteboard, 6, false,
       [](const Tdm& dm, Integer id) { EXPECT_EQ(dm.DatabaseState.CurrentNoteboardId, id); }},
      {5910, noteboard, 6, false, none},
      {500, planner, 7, true,
       [](const Tdm& dm, Integer id) {
         EXPECT_EQ(dm.DatabaseState.LastPlannerFolderId, id);
         EXPECT_EQ(dm.DatabaseState.CurrentPlannerID, -1);
       }},
      {502, planner, 7, false,
       [](const Tdm& dm, Integer id) {
         EXPECT_EQ(dm.DatabaseState.CurrentPlannerID, id);
         EXPECT_EQ(dm.DatabaseState.CurrentPlannerEventDBId, -1);
       }},
      {5920, planner, 7, false, none},
      {600, records("contacts"), 2, false,
       [](const Tdm& dm, Integer id) { EXPECT_EQ(dm.DatabaseState.LastContactFolderId, id); }},
      {5600, records("contacts"), 2, false, none},
      {1101, records("bookmarks"), 10, false,
       [](const Tdm& dm, Integer id) { EXPECT_EQ(dm.DatabaseState.LastBookmarkFolderId, id); }},
      {1200, records("vault"), 11, false,
       [](const Tdm& dm, Integer id) { EXPECT_EQ(dm.DatabaseState.LastPasswordFolderId, id); }},
      {1501, records("resources"), 13, false,
       [](const Tdm& dm, Integer id) { EXPECT_EQ(dm.DatabaseState.LastResourceFolderId, id); }},
      {1300, records("messages"), 9, false,
       [](const Tdm& dm, Integer id) { EXPECT_EQ(dm.DatabaseState.LastMailFolderId, id); }},
      {1310, records("messages"), 9, false, [](const Tdm& dm, Integer id) { EXPECT_EQ(dm.FixedFolders().Inbox, id); }},
      {1330, records("messages"), 9, false, [](const Tdm& dm, Integer id) { EXPECT_EQ(dm.FixedFolders().Outbox, id); }},
      {1801, records("messages"), 9, false, none},
      {1700, finance, 12, true,
       [](const Tdm& dm, Integer id) {
         EXPECT_EQ(dm.DatabaseState.LastFinanceFolderId, id);
         EXPECT_EQ(dm.DatabaseState.CurrentSpreadSheetID, -1);
       }},
      {1760, financeLayout, 12, false,
       [](const Tdm& dm, Integer id) { EXPECT_EQ(dm.FixedFolders().FinanceSales, id); }},
      {1765, financeLayout, 12, false, none},
      {1790, financeLayout, 12, false,
       [](const Tdm& dm, Integer id) { EXPECT_EQ(dm.FixedFolders().FinanceFolder, id); }},
      {5700, financeLayout, 12, false, none},
      // The list fill shows the sheet's card, which stays.
      {1740,
       {"finance.CollapseDetailSplitter", "finance.SaveSpreadsheet", "finance.LoadFolderList #",
        "finance.RepaintSectionHeader"},
       12, false,
       [](const Tdm& dm, Integer id) {
         EXPECT_EQ(dm.DatabaseState.LastFinanceFolderId, id);
         EXPECT_EQ(dm.DatabaseState.CurrentSpreadSheetID, id);
       }},
  };
  for (const TChoiceRow& row : rows) {
    SCOPED_TRACE(row.FolderType);
    const std::u16string name = u"Folder " + AnsiToWide(Str(row.FolderType));
    TVirtualNode* node = AddFolder(nullptr, row.FolderType, name);
    Calls();
    Dm.vstPlannersTreeChange(Tree, node);
    EXPECT_EQ(Calls(), WithId(row.Calls, Id(node)));
    // The row's Section indexes this array. The type must be remembered in every case, even where
    // the name is to be left empty.
    const Tdm::TChosenFolder& chosen = Dm.ChosenFolders[static_cast<std::size_t>(row.Section)];
    EXPECT_EQ(chosen.FolderType, row.FolderType);
    EXPECT_EQ(chosen.FolderName, row.EmptyName ? std::u16string() : name);
    row.Check(Dm, Id(node));
    // RefreshNavigationTree runs the same steps again.
    Dm.RefreshNavigationTree(Tree, node);
    EXPECT_EQ(Calls(), WithId(row.Calls, Id(node)));
  }
  // A second folder of a fixed type leaves the first remembered.
  const Integer inbox = Dm.FixedFolders().Inbox;
  // The first inbox was remembered when the table's 1310 row was chosen. Choosing another folder
  // of that type must not replace it.
  Dm.vstPlannersTreeChange(Tree, AddFolder(nullptr, 1310, u"second inbox"));
  EXPECT_EQ(Dm.FixedFolders().Inbox, inbox);
}

TEST_F(NavigationTreeActionsTest, WithoutItsWindowARowDoesNothing) {
  // With no window registered, a handler must stop before it stores anything. Type 1310 in the
  // list shows this, as the remembered Inbox is still 0 after the loop.
  Dm.SectionForms = {};
  const Integer before = Dm.DatabaseState.LastTaskFolderId;
  for (const Integer type : {100, 202, 301, 402, 502, 601, 1101, 1201, 1310, 1501, 1700, 1760, 1740}) {
    SCOPED_TRACE(type);
    TVirtualNode* node = AddFolder(nullptr, type, u"x");
    Dm.vstPlannersTreeChange(Tree, node);
    EXPECT_EQ(Dm.ChosenFolders[5].FolderType, -1);
  }
  EXPECT_TRUE(Calls().empty());
  EXPECT_EQ(Dm.DatabaseState.LastTaskFolderId, before);
  EXPECT_EQ(Dm.FixedFolders().Inbox, 0);
  // No node, a node without a record, a type of no section: nothing.
  Dm.SectionForms[3] = &Tasks;
  Dm.vstPlannersTreeChange(Tree, nullptr);
  Dm.vstPlannersTreeChange(Tree, Tree->AddChild(nullptr));
  Dm.vstPlannersTreeChange(Tree, AddFolder(nullptr, 9999, u"odd"));
  EXPECT_TRUE(Calls().empty());
}

// Differs from the choice table in one step: as the current item is in the list, it is focused and
// selected, and the call that clears the details with -1 does not happen. Finance still clears its
// transaction lines.
TEST_F(NavigationTreeActionsTest, TheCurrentItemIsSelectedInTheListWhenItIsThere) {
  struct {
    const char* Case;
    Integer FolderType;
    TSectionItemList* List;
    // Points at the field of Dm that holds the section's current item, so that one loop can set it
    // for every section.
    Integer* Current;
    std::vector<std::string> Calls;
  } const cases[] = {
      {"tasks", 301, &Tasks, &Dm.DatabaseState.CurrentTaskID, {"tasks.LoadFolder #", "tasks.RepaintSectionHeader"}},
      {"contacts", 601, &Contacts, &Dm.DatabaseState.CurrentContactID,
       {"contacts.LoadFolderList #", "contacts.RepaintSectionHeader"}},
      {"vault", 1201, &Vault, &Dm.CurrentVaultID, {"vault.LoadFolderList #", "vault.RepaintSectionHeader"}},
      {"messages", 1301, &Mails, &Dm.DatabaseState.CurrentMailID,
       {"messages.LoadFolderList #", "messages.RepaintSectionHeader"}},
      {"finance", 1730, &Finance, &Dm.DatabaseState.CurrentFinanceTransID,
       {"finance.SaveSpreadsheet", "finance.SaveListLayout", "finance.LoadListLayout", "finance.LoadFolderList #",
        "finance.ShowTransactionLines -1", "finance.RepaintSectionHeader"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Case);
    auto* list = c.List;
    // Items 5, 7 and 9 are listed; 7 is current.
    std::vector<TVirtualNode*> nodes;
    // The case holds the window by its list interface, which has no AddItem. The address is
    // compared to find the fake itself, whose AddItem then fills the list.
    if (list == &Tasks) {
      for (Integer id : {5, 7, 9}) nodes.push_back(Tasks.AddItem(id));
    } else if (list == &Contacts) {
      for (Integer id : {5, 7, 9}) nodes.push_back(Contacts.AddItem(id));
    } else if (list == &Vault) {
      for (Integer id : {5, 7, 9}) nodes.push_back(Vault.AddItem(id));
    } else if (list == &Mails) {
      for (Integer id : {5, 7, 9}) nodes.push_back(Mails.AddItem(id));
    } else {
      for (Integer id : {5, 7, 9}) nodes.push_back(Finance.AddItem(id));
    }
    *c.Current = 7;
    TVirtualNode* folder = AddFolder(nullptr, c.FolderType, u"f");
    Calls();
    Dm.vstPlannersTreeChange(Tree, folder);
    EXPECT_EQ(Calls(), WithId(c.Calls, Id(folder)));
    TBaseVirtualTree* items = list->ItemList();
    // nodes[1] is item 7, the second of 5, 7 and 9. The count of one shows that nothing else was
    // selected along with it.
    EXPECT_EQ(items->FocusedNode(), nodes[1]);
    EXPECT_TRUE(items->Selected(nodes[1]));
    EXPECT_EQ(items->SelectedCount(), 1u);
  }
}

// A feed account is read when chosen while active, at least 30 whole
// minutes after it was last read, and while no mail check runs.
TEST_F(NavigationTreeActionsTest, AFeedAccountFolderStartsItsCheckOnlyWhenDue) {
  Open({"EmailAccounts"});
  // Dates count in days, so a minute is 1/1440 of one.
  const TDateTime minute = 1.0 / 1440.0;
  // A marker, not an age: the loop turns it into a LastRecd of 0. It cannot be mistaken for the
  // case of -5 minutes, which is only about -0.0035 of a day.
  const TDateTime Never = -1;
  // Whole minutes decide. An age of 30 minutes is due, while one second less is 29 minutes 59
  // seconds, which counts as 29 and starts nothing. A time of reading after the present gives a
  // negative age and is not due either.
  struct {
    const char* Case;
    bool Active;
    TDateTime SinceLastRead;
    bool Receiving;
    bool Checks;
  } const cases[] = {
      {"due", true, 30 * minute, false, true},
      {"long ago", true, 3000 * minute, false, true},
      {"never read", true, Never, false, true},
      {"a second short", true, 30 * minute - minute / 60, false, false},
      {"29 minutes", true, 29 * minute, false, false},
      {"read later than now", true, -5 * minute, false, false},
      {"inactive", false, 60 * minute, false, false},
      {"a check runs", true, 60 * minute, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Case);
    TVirtualNode* node = AddFolder(nullptr, 1901, u"feed");
    // The account names the folder through FolderId, which is the only link between the node that
    // is chosen and the account to read.
    const Integer account = AddRow("EmailAccounts", {{"FolderId", Id(node)}});
    EditAccount(account, [&](TPlixDBTable& Accounts) {
      Accounts.SetBoolean("Active", c.Active);
      Accounts.SetDateTime("LastRecd", c.SinceLastRead == Never ? 0 : Clock.Time - c.SinceLastRead);
    });
    Dm.MailReceiving = c.Receiving;
    Dm.OneAccountToCheck = -1;
    Calls();
    Dm.vstPlannersTreeChange(Tree, node);
    std::vector<std::string> expected = {"messages.LoadFolderList " + Str(Id(node)), "messages.ShowRecordDetails -1"};
    // The check starts after the list and the details are shown but before the header is
    // repainted, so its place in the expected order matters.
    if (c.Checks) expected.push_back("StartCheckingMails " + Str(account));
    expected.push_back("messages.RepaintSectionHeader");
    EXPECT_EQ(Calls(), expected);
    EXPECT_EQ(Dm.OneAccountToCheck, c.Checks ? account : -1);
  }
  Dm.MailReceiving = false;
}

// ---- dragging ----

TEST_F(NavigationTreeActionsTest, OnlyFoldersAndDocumentsBelowTheTopMayBeDragged) {
  // The pair of lists sets out the rule by type. Most sections show it in neighbouring numbers:
  // 200 is the fixed top, while 201 and 202 below it may move. In finance, 1760, 1770 and 1780 are
  // fixed, while 1765, 1775 and 1785 may be dragged.
  const Integer draggable[] = {101, 102, 201, 202, 301, 401, 402, 501, 502, 601, 1101,
                               1201, 1301, 1501, 1730, 1740, 1765, 1775, 1785, 1790, 1801, 1901};
  const Integer fixed[] = {100, 200, 300, 400, 500, 600, 1100, 1200, 1300, 1310, 1320, 1330, 1340,
                           1350, 1360, 1370, 1500, 1700, 1760, 1770, 1780, 5100, 5300, 5930, 302, 9999};
  auto allowed = [this](TVirtualNode* Node) {
    // Starts as true, so a refusal counts only if the handler writes it. The random test further
    // down starts from false and so checks the opposite.
    bool result = true;
    Dm.vstPlannersTreeDragAllowed(Tree, Node, 0, result);
    return result;
  };
  for (const Integer type : draggable) {
    SCOPED_TRACE(type);
    EXPECT_TRUE(allowed(AddFolder(nullptr, type, u"d")));
  }
  for (const Integer type : fixed) {
    SCOPED_TRACE(type);
    EXPECT_FALSE(allowed(AddFolder(nullptr, type, u"f")));
  }
  EXPECT_FALSE(allowed(Tree->AddChild(nullptr)));
  TVirtualNode* node = AddFolder(nullptr, 201, u"d");
  // Type 201 was allowed a moment ago, so the refusal here can only come from the closed table.
  Dm.Table("Folders").SetActive(false);
  EXPECT_FALSE(allowed(node));
  Dm.Table("Folders").SetActive(true);
}

TEST_F(NavigationTreeActionsTest, WithinTheTreeAnyModeButOntoTheDraggedSubtreeOrTheFocusedNode) {
  BindDragHandlers();
  TVirtualNode* top = AddFolder(nullptr, 200, u"Top");
  TVirtualNode* a = AddFolder(top, 201, u"A");
  TVirtualNode* a1 = AddFolder(a, 201, u"A1");
  TVirtualNode* b = AddFolder(top, 201, u"B");
  TVirtualNode* bare = Tree->AddChild(top);
  ExpandAll();
  // A drag within the tree carries the focused node, so this makes A the dragged folder in all the
  // cases.
  Tree->SetFocusedNode(a);
  // The three fractions try above, onto and below. Any place in A's own subtree is refused, even
  // the edge below A1, because A would then become a child of itself. A neighbour such as B
  // accepts all three.
  struct {
    const char* Case;
    TVirtualNode* Target;
    double Fraction;
    bool Accept;
  } const cases[] = {
      {"above another", b, 0.1, true},  {"onto another", b, 0.5, true},   {"below another", b, 0.9, true},
      {"onto the top", top, 0.5, true}, {"onto itself", a, 0.5, false},   {"above itself", a, 0.1, false},
      {"onto its child", a1, 0.5, false}, {"below its child", a1, 0.9, false}, {"a node without a record", bare, 0.5, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Case);
    EXPECT_EQ(DragOver(Tree, c.Target, c.Fraction), c.Accept);
  }
}

TEST_F(NavigationTreeActionsTest, FromOtherControlsOnlyOntoANodeAndOnlyFromTheLists) {
  BindDragHandlers();
  TVirtualNode* source = AddFolder(nullptr, 1301, u"source");
  TVirtualNode* target = AddFolder(nullptr, 1301, u"target");
  TVirtualNode* sales = AddFolder(nullptr, 1760, u"sales");
  TVirtualNode* sales2 = AddFolder(nullptr, 1765, u"sales 2");
  TVirtualNode* purchases = AddFolder(nullptr, 1770, u"purchases");
  TVirtualNode* purchases2 = AddFolder(nullptr, 1775, u"purchases 2");
  TVirtualNode* banking = AddFolder(nullptr, 1780, u"banking");
  TVirtualNode* banking2 = AddFolder(nullptr, 1785, u"banking 2");
  TVirtualNode* general = AddFolder(nullptr, 1790, u"general");
  TVirtualNode* general2 = AddFolder(nullptr, 1730, u"general 2");
  TVirtualNode* financeTop = AddFolder(nullptr, 1700, u"finance");
  // For a list, the focused node is the folder whose items are shown. Dropping them back onto it
  // is refused, as they are there already.
  Tree->SetFocusedNode(source);
  TObject stranger;
  // List items have no place between folders, so the edges at 0.1 and 0.9 are refused and only the
  // middle is accepted. The folder type of the target is not judged at this step, which is why
  // tasks and contacts may hover over a mail folder.
  struct {
    const char* Case;
    TObject* Source;
    TVirtualNode* Target;
    double Fraction;
    bool Accept;
  } const cases[] = {
      {"the message list", Mails.ItemList(), target, 0.5, true},
      {"the message cards", &Mails.CardGrid, target, 0.5, true},
      {"the message list above", Mails.ItemList(), target, 0.1, false},
      {"the message list below", Mails.ItemList(), target, 0.9, false},
      {"onto the source folder", Mails.ItemList(), source, 0.5, false},
      {"the tasks list", Tasks.ItemList(), target, 0.5, true},
      {"the contact cards", &Contacts.CardGrid, target, 0.5, true},
      {"the bookmarks list", Bookmarks.ItemList(), target, 0.5, true},
      {"the vault list", Vault.ItemList(), target, 0.5, true},
      {"the resources cards", &Resources.CardGrid, target, 0.5, true},
      {"another control", &stranger, target, 0.5, false},
      {"the planner grid without a selection", &Planner.Grid, target, 0.5, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Case);
    EXPECT_EQ(DragOver(c.Source, c.Target, c.Fraction), c.Accept);
  }
  // The same grid and target were refused above with nothing selected. One selected item is enough
  // to change that.
  Planner.Selected = {4};
  EXPECT_TRUE(DragOver(&Planner.Grid, target));

  // The kind of the focused transaction must fit the folder type: 10 goes to 1760 and 1765, 20 to
  // 1770 and 1775, 3 to 1780 and 1785, and 0 to 1790 and 1730. The finance top takes none of them,
  // and the kinds -1 and 7 are refused where they are tried.
  struct {
    Integer Kind;
    TVirtualNode* Target;
    bool Accept;
  } const kinds[] = {
      {10, sales, true},       {10, sales2, true},     {10, purchases, false}, {20, purchases, true},
      {20, purchases2, true},  {20, sales, false},     {0, general, true},     {0, general2, true},
      {0, banking, false},     {3, banking, true},     {3, banking2, true},    {3, general, false},
      {10, financeTop, false}, {-1, general, false},   {7, sales, false},
  };
  for (const auto& k : kinds) {
    SCOPED_TRACE("kind " + Str(k.Kind) + " onto " + Str(Data(k.Target).FolderType));
    Finance.Kind = k.Kind;
    EXPECT_EQ(DragOver(Finance.ItemList(), k.Target), k.Accept);
  }
}

TEST_F(NavigationTreeActionsTest, MessagesMoveThroughTheMailWindowBetweenMailFolders) {
  BindDragHandlers();
  // Switched off, so that the focus stays on the source folder that the loop sets and does not
  // jump to the target.
  Dm.Settings.FocuseDestinationFolderAfterDD = false;
  // Both ends must fit. Type 1300 may give messages but not take them, 1330 may do neither, and a
  // tasks folder takes none.
  struct {
    Integer SourceType;
    Integer TargetType;
    bool Moves;
  } const cases[] = {
      {1310, 1340, true},  {1300, 1301, true},  {1901, 1801, true},  {1370, 1350, true},
      {1330, 1340, false}, {1310, 1330, false}, {1310, 1300, false}, {1310, 301, false},
  };
  // The items are added once for all the cases. The fake's RemoveItems leaves its nodes in place,
  // so every case that moves expects the same two selected ids, 31 and 33.
  Mails.AddItem(31, true);
  Mails.AddItem(32);
  Mails.AddItem(33, true);
  for (const auto& c : cases) {
    SCOPED_TRACE(Str(c.SourceType) + " to " + Str(c.TargetType));
    TVirtualNode* source = AddFolder(nullptr, c.SourceType, u"from");
    TVirtualNode* target = AddFolder(nullptr, c.TargetType, u"to");
    Tree->SetFocusedNode(source);
    Calls();
    // The drop is accepted in every case, even where nothing moves. The test of the two folder
    // types is made in the drop itself, so the recorded calls tell the outcome.
    ASSERT_TRUE(Drop(Mails.ItemList(), target));
    if (c.Moves)
      EXPECT_EQ(Calls(), (std::vector<std::string>{"messages.MoveMessages " + Str(Id(target)) + " 0",
                                                   "messages.RemoveItems 31 33"}));
    else
      EXPECT_TRUE(Calls().empty());
  }
}

TEST_F(NavigationTreeActionsTest, ListItemsDroppedOnAFolderMoveAndLeaveTheList) {
  Open({"TaskEvents", "Contacts", "Bookmarks", "Vault", "Resources"});
  BindDragHandlers();
  // Leaves says whether the window is told to remove the moved items. Tasks are removed either
  // way. For contacts and the vault, with the destination focused, no removal is expected.
  struct {
    const char* Case;
    const char* TableName;
    const char* Column;
    Integer SourceType;
    Integer TargetType;
    bool Focus;
    bool Leaves;
  } const cases[] = {
      {"tasks", "TaskEvents", "FolderId", 301, 5300, false, true},
      {"tasks, destination focused", "TaskEvents", "FolderId", 301, 301, true, true},
      {"contacts", "Contacts", "Folder", 601, 5600, false, true},
      {"contacts, destination focused", "Contacts", "Folder", 601, 601, true, false},
      {"bookmarks", "Bookmarks", "FolderId", 1101, 1100, false, true},
      {"vault", "Vault", "FolderId", 1201, 1200, true, false},
      {"resources", "Resources", "FolderId", 1501, 5500, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Case);
    Dm.Settings.FocuseDestinationFolderAfterDD = c.Focus;
    // The source starts with a count of 3 and the target with 0. Two of the three items are
    // selected, so 1 and 2 are expected after the drop, both in the rows and in the nodes'
    // records.
    TVirtualNode* source = AddFolder(nullptr, c.SourceType, u"from", 3);
    TVirtualNode* target = AddFolder(nullptr, c.TargetType, u"to", 0);
    std::vector<Integer> items;
    for (int i = 0; i < 3; ++i) items.push_back(AddRow(c.TableName, {{c.Column, Id(source)}}));
    TFakeListWindow<TRecordsSectionWindow>* records = nullptr;
    std::string window;
    (void)records;
    TSectionItemList* list = nullptr;
    if (std::string(c.TableName) == "TaskEvents") {
      Tasks.ClearItems();
      Tasks.AddItem(items[0], true);
      Tasks.AddItem(items[1]);
      Tasks.AddItem(items[2], true);
      // A selected node whose id belongs to no row. It must not be counted or named in
      // RemoveItems, so the results are those of two moved tasks and not three.
      Tasks.AddItem(-1, true);
      list = &Tasks;
      window = "tasks";
    } else {
      records = std::string(c.TableName) == "Contacts"    ? static_cast<TFakeListWindow<TRecordsSectionWindow>*>(&Contacts)
                : std::string(c.TableName) == "Bookmarks" ? &Bookmarks
                : std::string(c.TableName) == "Vault"     ? &Vault
                                                          : &Resources;
      records->ClearItems();
      records->AddItem(items[0], true);
      records->AddItem(items[1]);
      records->AddItem(items[2], true);
      list = records;
      window = std::string(c.TableName) == "Contacts"    ? "contacts"
               : std::string(c.TableName) == "Bookmarks" ? "bookmarks"
               : std::string(c.TableName) == "Vault"     ? "vault"
                                                         : "resources";
    }
    Tree->SetFocusedNode(source);
    Calls();
    ASSERT_TRUE(Drop(list->ItemList(), target));
    EXPECT_EQ(RowValue(c.TableName, items[0], c.Column), Id(target));
    EXPECT_EQ(RowValue(c.TableName, items[1], c.Column), Id(source));
    EXPECT_EQ(RowValue(c.TableName, items[2], c.Column), Id(target));
    EXPECT_EQ(RowValue("Folders", Id(source), "NumOfItems"), 1);
    EXPECT_EQ(RowValue("Folders", Id(target), "NumOfItems"), 2);
    EXPECT_EQ(Data(source).NumOfItems, 1);
    EXPECT_EQ(Data(target).NumOfItems, 2);
    const std::vector<std::string> calls = Calls();
    const std::string removed = window + ".RemoveItems " + Str(items[0]) + " " + Str(items[2]);
    // Only this one call is counted, and any other recorded calls are left out of the comparison.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), removed), c.Leaves ? 1 : 0);
    // With the setting the destination becomes the chosen folder.
    EXPECT_EQ(Tree->FocusedNode(), c.Focus ? target : source);
    EXPECT_EQ(Tree->Selected(target), c.Focus);
  }
}

TEST_F(NavigationTreeActionsTest, FinanceTransactionsGoOnlyWhereTheirKindFits) {
  Open({"FinanceTrans"});
  BindDragHandlers();
  Dm.Settings.FocuseDestinationFolderAfterDD = false;
  TVirtualNode* source = AddFolder(nullptr, 1790, u"general", 1);
  TVirtualNode* sales = AddFolder(nullptr, 1760, u"sales");
  TVirtualNode* purchases = AddFolder(nullptr, 1770, u"purchases");
  const Integer item = AddRow("FinanceTrans", {{"FolderId", Id(source)}});
  Finance.AddItem(item, true);
  Tree->SetFocusedNode(source);
  // Kind 10 does not fit the purchases folder, so the drag step already refuses it and the drop
  // never runs. The sales folder then takes the same item.
  Finance.Kind = 10;
  EXPECT_FALSE(Drop(Finance.ItemList(), purchases));
  EXPECT_EQ(RowValue("FinanceTrans", item, "FolderId"), Id(source));
  ASSERT_TRUE(Drop(Finance.ItemList(), sales));
  EXPECT_EQ(RowValue("FinanceTrans", item, "FolderId"), Id(sales));
  EXPECT_EQ(RowValue("Folders", Id(sales), "NumOfItems"), 1);
}

TEST_F(NavigationTreeActionsTest, ThreePlannerItemsMoveTogetherOntoAPlannerDocument) {
  Open({"PlannerRecs"});
  BindDragHandlers();
  Dm.Settings.FocuseDestinationFolderAfterDD = false;
  TVirtualNode* folder = AddFolder(nullptr, 501, u"planners");
  TVirtualNode* from = AddFolder(folder, 502, u"from");
  TVirtualNode* to = AddFolder(folder, 502, u"to");
  TVirtualNode* other = AddFolder(folder, 501, u"a folder");
  ExpandAll();
  std::vector<Integer> items;
  // A planner item hangs on a planner document, type 502, through PlannerId. It has no folder
  // column as the list items of other sections do.
  for (int i = 0; i < 4; ++i) items.push_back(AddRow("PlannerRecs", {{"PlannerId", Id(from)}}));
  Tree->SetFocusedNode(from);

  // A planner folder takes none.
  Planner.Selected = {items[0], items[1], items[3]};
  ASSERT_TRUE(Drop(&Planner.Grid, other));
  EXPECT_EQ(RowValue("PlannerRecs", items[0], "PlannerId"), Id(from));
  Calls();
  ASSERT_TRUE(Drop(&Planner.Grid, to));
  for (const Integer i : {0, 1, 3}) EXPECT_EQ(RowValue("PlannerRecs", items[i], "PlannerId"), Id(to));
  EXPECT_EQ(RowValue("PlannerRecs", items[2], "PlannerId"), Id(from));
  // Last selected first.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"planner.RemovePlannerItem " + Str(items[3]),
                                               "planner.RemovePlannerItem " + Str(items[1]),
                                               "planner.RemovePlannerItem " + Str(items[0])}));
  EXPECT_TRUE(Planner.Selected.empty());
  // Ids below 1 are passed over.
  Planner.Selected = {0, -3};
  ASSERT_TRUE(Drop(&Planner.Grid, to));
  EXPECT_TRUE(Calls().empty());
}

TEST_F(NavigationTreeActionsTest, FoldersDroppedWithinTheTreeMoveAsTheDropModeSays) {
  BindDragHandlers();
  TVirtualNode* top = AddFolder(nullptr, 200, u"Top");
  TVirtualNode* a = AddFolder(top, 201, u"A");
  TVirtualNode* a1 = AddFolder(a, 201, u"A1");
  TVirtualNode* b = AddFolder(top, 201, u"B");
  TVirtualNode* b1 = AddFolder(b, 201, u"B1");
  ExpandAll();
  // A1 above B1: under B, before B1, renumbered.
  Tree->SetFocusedNode(a1);
  // The fraction 0.1 means above. A1 leaves A and goes in front of B1, so B's children are A1 and
  // B1, with the orders 1 and 2.
  ASSERT_TRUE(Drop(Tree, b1, 0.1));
  EXPECT_EQ(a1->Parent(), b);
  EXPECT_EQ(a1->Index(), 0u);
  EXPECT_EQ(RowValue("Folders", Id(a1), "ParentId"), Id(b));
  EXPECT_EQ(RowValue("Folders", Id(a1), "order"), 1);
  EXPECT_EQ(RowValue("Folders", Id(b1), "order"), 2);
  // A onto B: its last child.
  Tree->SetFocusedNode(a);
  // B already holds A1 and B1, so A becomes its third child, with index 2.
  ASSERT_TRUE(Drop(Tree, b, 0.5));
  EXPECT_EQ(a->Parent(), b);
  EXPECT_EQ(a->Index(), 2u);
  EXPECT_EQ(RowValue("Folders", Id(a), "ParentId"), Id(b));
  // B onto its own child A: refused, nothing moves.
  Tree->SetFocusedNode(b);
  // A now lies below B, so this drop would put B inside its own subtree.
  EXPECT_FALSE(Drop(Tree, a, 0.5));
  EXPECT_EQ(b->Parent(), top);
  // With Folders closed a drop does nothing.
  Tree->SetFocusedNode(b1);
  Dm.Table("Folders").SetActive(false);
  ASSERT_TRUE(Drop(Tree, a1, 0.9));
  Dm.Table("Folders").SetActive(true);
  EXPECT_EQ(b1->Index(), 1u);
}

// Random folder trees, random folder drops within the tree and random task
// drops from the list, against a model of each folder's parent, order and
// item count (longer runs: VX_NAVDROP_SEED and VX_NAVDROP_STEPS).
class NavigationTreeDropModelTest : public NavigationTreeActionsTest {};

TEST_F(NavigationTreeDropModelTest, RandomDropsKeepParentsOrdersAndCountsOfTheModel) {
  Open({"TaskEvents"});
  const char* seedText = std::getenv("VX_NAVDROP_SEED");
  const char* stepsText = std::getenv("VX_NAVDROP_STEPS");
  // Without the variables a run always uses the same seed and 60 steps. The seed goes into the
  // trace, so a failing run can be repeated.
  const unsigned seed = seedText != nullptr ? static_cast<unsigned>(std::strtoul(seedText, nullptr, 10)) : 20261217u;
  const int steps = stepsText != nullptr ? std::atoi(stepsText) : 60;
  SCOPED_TRACE("seed " + Str(static_cast<Integer>(seed)));
  // The sequence of mt19937 is fixed by the C++ standard, so one seed gives the same run
  // everywhere. Every draw counts: adding or leaving out a single one changes all the later steps.
  std::mt19937 random(seed);
  BindDragHandlers();
  Dm.Settings.FocuseDestinationFolderAfterDD = false;

  // What the folder's row and node should say. Parent 0 stands above the top folder and ends the
  // climb in inSubtree. Children is kept in display order.
  struct TModelFolder {
    Integer Parent = 0;
    Integer Order = 0;
    Integer Count = 0;
    std::vector<Integer> Children;
  };
  std::map<Integer, TModelFolder> model;
  std::map<Integer, TVirtualNode*> nodes;
  std::map<Integer, Integer> itemFolder;  // task id -> folder id
  std::vector<Integer> ids;
  // Tasks folders take the tasks; documents folders in between take none.
  TVirtualNode* top = AddFolder(nullptr, 300, u"Tasks");
  const Integer topId = Id(top);
  model[topId] = {0, 1, 0, {}};
  nodes[topId] = top;
  ids.push_back(topId);
  for (int i = 0; i < 14; ++i) {
    // The parent is drawn from the folders made so far, so the result is always one connected tree
    // below the top.
    const Integer parent = ids[random() % ids.size()];
    const Integer type = random() % 4 == 0 ? 201 : 301;
    TVirtualNode* node = AddFolder(nodes[parent], type, u"f");
    const Integer id = Id(node);
    // The order is taken before the child is added to its parent: with two children there already,
    // the new one gets 3.
    model[id] = {parent, static_cast<Integer>(model[parent].Children.size()) + 1, 0, {}};
    model[parent].Children.push_back(id);
    nodes[id] = node;
    ids.push_back(id);
  }
  for (int i = 0; i < 30; ++i) {
    const Integer folder = ids[random() % ids.size()];
    // A documents folder gets no task, so fewer than 30 tasks may be made. The drop rule further
    // down treats these folders the same way.
    if (Data(nodes[folder]).FolderType == 201) continue;
    const Integer item = AddRow("TaskEvents", {{"FolderId", folder}});
    itemFolder[item] = folder;
    ++model[folder].Count;
  }
  // AddRow writes the tasks without touching any counter. Rows and nodes are brought to the
  // model's counts here, since the drops only add to and take from them.
  for (auto& [id, folder] : model) {
    TPlixDBTable& folders = Dm.Table("Folders");
    ASSERT_TRUE(folders.Locate("id", Variant(id), {}));
    folders.Edit();
    folders.SetInteger("NumOfItems", folder.Count);
    folders.Post();
    Data(nodes[id]).NumOfItems = folder.Count;
  }
  // Climbs from Node to the top and counts Node itself as inside, so a folder dropped onto itself
  // is refused like one dropped onto its child.
  auto inSubtree = [&](Integer Node, Integer Top) {
    for (Integer n = Node; n != 0; n = model[n].Parent)
      if (n == Top) return true;
    return false;
  };
  // How many drops of each kind changed something, so that a run shows it
  // reached them.
  int folderMoves = 0, refusals = 0, itemMoves = 0, failedDrops = 0;
  // Closes the gap in the old parent's list but leaves the Order of the remaining siblings alone.
  // Siblings 1, 2, 3 without the second stay 1 and 3, and the rows are expected to do the same.
  auto detach = [&](Integer Id) {
    std::vector<Integer>& siblings = model[model[Id].Parent].Children;
    siblings.erase(std::find(siblings.begin(), siblings.end(), Id));
  };

  for (int step = 0; step < steps; ++step) {
    SCOPED_TRACE("step " + Str(step));
    ExpandAll();
    const Integer target = ids[random() % ids.size()];
    if (random() % 3 != 0) {
      // A folder dragged within the tree.
      const Integer source = ids[random() % ids.size()];
      const double fractions[] = {0.1, 0.5, 0.9};
      const int mode = static_cast<int>(random() % 3);
      bool allowed = false;
      Dm.vstPlannersTreeDragAllowed(Tree, nodes[source], 0, allowed);
      // The top folder is the only one of these that may not be dragged. Its type is 300, while
      // all the others are 201 or 301.
      if (!allowed) {
        EXPECT_EQ(source, topId);
        continue;
      }
      Tree->SetFocusedNode(nodes[source]);
      // Above or below the top folder would leave the section.
      const bool beside = mode != 1;
      const bool refused = inSubtree(target, source) || (beside && target == topId);
      if (beside && target == topId) continue;
      const bool dropped = Drop(Tree, nodes[target], fractions[mode]);
      ASSERT_EQ(dropped, !refused);
      if (refused) ++refusals;
      if (!refused) {
        ++folderMoves;
        // Taken out before the target is looked up, because both may have the same parent. The
        // place found is then already right for the list without the source.
        detach(source);
        // A drop onto a folder appends the source and leaves every order as it was, so a folder
        // with order 3 keeps 3 even as an only child. A drop beside a folder numbers the new
        // siblings afresh from 1.
        if (mode == 1) {
          model[source].Parent = target;
          model[target].Children.push_back(source);
        } else {
          const Integer parent = model[target].Parent;
          std::vector<Integer>& siblings = model[parent].Children;
          auto at = std::find(siblings.begin(), siblings.end(), target);
          // Above takes the target's place and below the one after it. With siblings A and B, a
          // folder dropped above B gives A, S, B, with the orders 1, 2 and 3.
          siblings.insert(mode == 0 ? at : at + 1, source);
          model[source].Parent = parent;
          for (std::size_t i = 0; i < siblings.size(); ++i) model[siblings[i]].Order = static_cast<Integer>(i) + 1;
        }
      }
    } else {
      // Some of a folder's tasks dropped from the list onto another folder.
      const Integer source = ids[random() % ids.size()];
      Tree->SetFocusedNode(nodes[source]);
      Tasks.ClearItems();
      std::vector<Integer> chosen;
      // The list window is filled as if the source folder were shown, with about half of its tasks
      // selected. Nothing may be selected at all, and the drop is still expected to be accepted.
      for (const auto& [item, folder] : itemFolder)
        if (folder == source) {
          const bool selected = random() % 2 == 0;
          Tasks.AddItem(item, selected);
          if (selected) chosen.push_back(item);
        }
      // A third of these drops meet a failing write (a row's or a count's,
      // perhaps past the drop's last): one that fires leaves everything as
      // it was.
      TDataSet* failing = nullptr;
      bool fired = false;
      if (random() % 3 == 0) {
        failing = Dm.Table(random() % 2 == 0 ? "TaskEvents" : "Folders").EngineTable();
        // Picks which post fails. With 3 tasks chosen the number lies between 1 and 7, which may
        // be more than the drop makes; the hook then never fires and the drop counts as a normal
        // one.
        const Integer at = 1 + static_cast<Integer>(random() % (2 * chosen.size() + 1));
        // The count of posts lives in the lambda and starts at 0 for each drop. The hook refers to
        // the local variable fired, so it has to be removed before this step ends.
        failing->BeforePost = [at, &fired, posts = Integer(0)](TDataSet*) mutable {
          if (++posts == at) {
            fired = true;
            throw Exception("the disk is full");
          }
        };
      }
      const bool dropped = Drop(Tasks.ItemList(), nodes[target]);
      if (failing != nullptr) failing->BeforePost = nullptr;
      if (fired) ++failedDrops;
      // A failed write does not change this result: the drop was accepted and still returns true.
      // What differs is that the model is left alone, so the checks below demand the old rows and
      // counts.
      ASSERT_EQ(dropped, target != source);
      if (dropped && !fired && Data(nodes[target]).FolderType != 201) {
        for (const Integer item : chosen) {
          ++itemMoves;
          itemFolder[item] = target;
          --model[source].Count;
          ++model[target].Count;
        }
      }
    }
    // The rows, the nodes and the items against the model.
    for (const Integer id : ids) {
      SCOPED_TRACE("folder " + Str(id));
      const TModelFolder& m = model[id];
      EXPECT_EQ(RowValue("Folders", id, "ParentId"), m.Parent);
      EXPECT_EQ(RowValue("Folders", id, "NumOfItems"), m.Count);
      EXPECT_EQ(Data(nodes[id]).NumOfItems, m.Count);
      if (id != topId) {
        EXPECT_EQ(RowValue("Folders", id, "order"), m.Order);
      }
      // ASSERT, because the loop after it asks for children by index and must not run past the
      // end.
      ASSERT_EQ(nodes[id]->ChildCount(), m.Children.size());
      for (std::size_t i = 0; i < m.Children.size(); ++i) EXPECT_EQ(Id(nodes[id]->Child(static_cast<Cardinal>(i))), m.Children[i]);
    }
    for (const auto& [item, folder] : itemFolder) EXPECT_EQ(RowValue("TaskEvents", item, "FolderId"), folder);
    // Stops at the first step that differs from the model. Later steps would only repeat the same
    // difference.
    if (HasFailure()) break;
  }
  // A run shortened through the variable may not reach these numbers, so they are asked for only
  // from 60 steps on.
  if (steps >= 60) {
    EXPECT_GT(folderMoves, 10);
    EXPECT_GT(refusals, 0);
    EXPECT_GT(itemMoves, 3);
  }
  // The short run of the suite may meet none; the long runs must.
  if (steps >= 200) EXPECT_GT(failedDrops, 0);
}

// ---- renaming ----

TEST_F(NavigationTreeActionsTest, RenamingKeepsTheOldNameForBlanksAndLineBreaks) {
  // A carriage return becomes a space, a line feed is dropped, and the ends are trimmed
  // afterwards. So "two\r\nlines" gives "two lines" and "a\nb" gives "ab", while "\r\n" turns into
  // a lone space, is trimmed to nothing and keeps the old name.
  struct {
    const char16_t* Text;
    const char16_t* Name;
  } const cases[] = {
      {u"New name", u"New name"},     {u"  padded\t ", u"padded"},  {u"two\r\nlines", u"two lines"},
      {u"a\rb", u"a b"},              {u"a\nb", u"ab"},             {u"\r\n", u"Old"},
      {u"   ", u"Old"},               {u"\t\r\n \n", u"Old"},       {u"", u"Old"},
      {u"\r\nlead", u"lead"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(UTF8Encode(c.Text));
    TVirtualNode* node = AddFolder(nullptr, 201, u"Old");
    Dm.vstPlannersTreeNewText(Tree, node, 0, c.Text);
    EXPECT_EQ(Data(node).Name, std::u16string(c.Name));
    EXPECT_EQ(FolderName(Id(node)), std::u16string(c.Name));
  }
  TVirtualNode* node = AddFolder(nullptr, 201, u"Old");
  // With the table closed the row cannot follow, so the node must keep its name too. The two would
  // differ otherwise.
  Dm.Table("Folders").SetActive(false);
  Dm.vstPlannersTreeNewText(Tree, node, 0, u"New");
  Dm.Table("Folders").SetActive(true);
  EXPECT_EQ(Data(node).Name, u"Old");
  EXPECT_EQ(FolderName(Id(node)), u"Old");
}

TEST_F(NavigationTreeActionsTest, AnAccountFolderRenamesItsAccount) {
  Open({"EmailAccounts"});
  // The account row points at the folder in all four cases, so the folder type alone decides. The
  // folder itself is renamed each time.
  struct {
    Integer FolderType;
    bool Renamed;
  } const cases[] = {{1801, true}, {1901, true}, {1301, false}, {1310, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.FolderType);
    TVirtualNode* node = AddFolder(nullptr, c.FolderType, u"Account");
    const Integer account = AddRow("EmailAccounts", {{"FolderId", Id(node)}});
    EditAccount(account, [](TPlixDBTable& Accounts) { Accounts.SetWideString("Name", u"Account"); });
    // The name is cleaned before it is used, so the account gets "Renamed" without the space or
    // the line end, just like the folder.
    Dm.vstPlannersTreeNewText(Tree, node, 0, u" Renamed\r\n");
    TPlixDBTable& accounts = Dm.Table("EmailAccounts");
    ASSERT_TRUE(accounts.Locate("id", Variant(account), {}));
    EXPECT_EQ(accounts.GetWideString("Name"), c.Renamed ? u"Renamed" : u"Account");
    EXPECT_EQ(FolderName(Id(node)), u"Renamed");
  }
}

// ---- pointing and clicking ----

class NavigationTreePointerTest : public NavigationTreeActionsTest {
protected:
  void SetUp() override {
    // The flag markers' state images and the folder images before the text.
    Tree->SetStateImages(Dm.ImageListFlagMarkers);
    Tree->SetImages(Dm.ImageListFolders);
    RunScript(Dm.VxOrg(), AnsiToWide(SchemaStatements(*FindSchemaTable("FlagMarkers"))));
    TPlixDBTable& markers = Dm.Table("FlagMarkers");
    markers.SetActive(true);
    // Ids count from 0 in this order, so Urgent is 1, Waiting 2 and Review 3. These are the
    // numbers used in the Flags below.
    for (const char16_t* name : {u"(none)", u"Urgent", u"Waiting", u"Review"}) {
      markers.Append();
      markers.SetWideString("Name", name);
      markers.Post();
    }
    Flagged = AddFolder(nullptr, 201, u"Flagged");
    // Zeros are empty places and are passed over, and 9 has no marker row and is left out. The
    // rest keep the order of their places: 1, 3, 2 reads Urgent, Review, Waiting.
    Data(Flagged).Flags = {1, 0, 3, 0, 2, 9, 0, 0, 0, 0};
    Plain = AddFolder(nullptr, 201, u"Plain");
    // The label's width comes from this text, so the handler must be set before Label and Right
    // can point at the proper parts of a row.
    Tree->OnGetText = [this](TBaseVirtualTree*, TVirtualNode* Node, TColumnIndex, TVSTTextType, WideString& Text) {
      Text = Data(Node).Name;
    };
  }

public:
  // Over the node's images, its label, and right of it.
  TPoint Icon(TVirtualNode* Node) { return {Tree->GetDisplayRect(Node, NoColumn).Left + 8, At(Node).Y}; }
  TPoint Label(TVirtualNode* Node) { return {Tree->GetDisplayRect(Node, NoColumn, true).Left + 2, At(Node).Y}; }
  TPoint Right(TVirtualNode* Node) { return {Tree->GetDisplayRect(Node, NoColumn).Right - 5, At(Node).Y}; }
  void Move(TPoint P) { Dm.vstPlannersTreeMouseMove(Tree, P.X, P.Y); }
  void Up(TPoint P, TMouseButton Button = mbLeft) { Dm.vstPlannersTreeMouseUp(Tree, Button == mbLeft, P.X, P.Y); }
  TVirtualNode* Flagged = nullptr;
  TVirtualNode* Plain = nullptr;
};

TEST_F(NavigationTreePointerTest, TheHitTestTellsTheIconTheLabelAndTheRight) {
  // Checks the three helpers themselves. The tests after it rely on these points hitting the icon,
  // the label and the space to the right.
  EXPECT_EQ(Tree->GetHitTestInfoAt(Icon(Flagged).X, Icon(Flagged).Y).HitPosition, hiOnItemIcon);
  EXPECT_EQ(Tree->GetHitTestInfoAt(Label(Flagged).X, Label(Flagged).Y).HitPosition, hiOnItemLabel);
  EXPECT_EQ(Tree->GetHitTestInfoAt(Right(Flagged).X, Right(Flagged).Y).HitPosition, hiOnItemRight);
  EXPECT_EQ(Tree->GetHitTestInfoAt(Right(Flagged).X, Right(Flagged).Y).HitNode, Flagged);
}

TEST_F(NavigationTreePointerTest, TheCursorAndTheFlagBalloonFollowThePointer) {
  struct {
    const char* Case;
    bool Balloons;
    bool Selector;
    TPoint (NavigationTreePointerTest::*Where)(TVirtualNode*);
    bool OnFlagged;
    TCursor Cursor;
    bool Shows;
  } const cases[] = {
      {"a flagged icon", true, false, &NavigationTreePointerTest::Icon, true, crHandPoint, true},
      {"a flagged icon without balloons", false, false, &NavigationTreePointerTest::Icon, true, crHandPoint, false},
      {"an icon without flags", true, false, &NavigationTreePointerTest::Icon, false, crHandPoint, false},
      {"the label", true, true, &NavigationTreePointerTest::Label, true, crDefault, false},
      {"the right with the selector", true, true, &NavigationTreePointerTest::Right, true, crHandPoint, false},
      {"the right without it", true, false, &NavigationTreePointerTest::Right, true, crDefault, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Case);
    Dm.Settings.ShowNavFlagMarkerIconBalloon = c.Balloons;
    Dm.Settings.ShowIconSelectorOnIconClick = c.Selector;
    // Cleared for each case, because the id of a balloon already shown for the node would keep a
    // new one from appearing.
    MiniBar.NodeId.clear();
    Calls();
    const TPoint p = (this->*c.Where)(c.OnFlagged ? Flagged : Plain);
    Move(p);
    EXPECT_EQ(Tree->Cursor(), c.Cursor);
    const std::vector<std::string> calls = Calls();
    if (c.Shows) {
      const TPoint screen = Tree->ClientToScreen(p);
      ASSERT_EQ(calls.size(), 1u);
      // The title is the node's name, and the last number is the corner: 1 where the pointer's
      // screen position is less than the balloon's width of 200 from the left, else 0.
      EXPECT_EQ(calls[0], "ShowBalloon " + Str(screen.X) + "," + Str(screen.Y) +
                              " Flagged | Flagged as Urgent, Review, Waiting | 0 30 " +
                              Str(screen.X < MiniBar.ClientWidth ? 1 : 0));
      EXPECT_EQ(MiniBar.NodeId, AnsiToWide(Str(Id(Flagged))));
      // Shown once while the pointer stays on the node.
      Move({p.X + 1, p.Y});
      EXPECT_TRUE(Calls().empty());
      // Leaving the icon hides it.
      Move(Label(Flagged));
      EXPECT_EQ(Calls(), std::vector<std::string>{"HideBalloon"});
      EXPECT_TRUE(MiniBar.NodeId.empty());
    } else {
      EXPECT_TRUE(calls.empty());
    }
  }
  // The pointer's corner turns where the balloon would leave the screen.
  Dm.Settings.ShowNavFlagMarkerIconBalloon = true;
  MiniBar.NodeId.clear();
  // Wider than any screen position, so the balloon can never fit to the left and the corner must
  // be 1. It is the last character of the recorded call.
  MiniBar.ClientWidth = 100000;
  Move(Icon(Flagged));
  const std::vector<std::string> calls = Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].back(), '1');
}

TEST_F(NavigationTreePointerTest, AReleaseWithTheHandCursorStartsTheFlagOrTheIconAction) {
  Dm.Settings.ShowIconSelectorOnIconClick = true;
  struct {
    const char* Case;
    TPoint (NavigationTreePointerTest::*Where)(TVirtualNode*);
    TMouseButton Button;
    bool Busy;
    std::vector<std::string> Calls;
  } const cases[] = {
      {"on the icon", &NavigationTreePointerTest::Icon, mbLeft, false, {"Post 203"}},
      {"right of the text", &NavigationTreePointerTest::Right, mbLeft, false, {"Post 204"}},
      {"on the label", &NavigationTreePointerTest::Label, mbLeft, false, {}},
      {"the right button", &NavigationTreePointerTest::Icon, mbRight, false, {}},
      {"an action pending", &NavigationTreePointerTest::Icon, mbLeft, true, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Case);
    MiniBar.Busy = c.Busy;
    MiniBar.PendingTree = nullptr;
    MiniBar.PendingNode = nullptr;
    const TPoint p = (this->*c.Where)(Plain);
    // The move comes first, because it sets the hand cursor that the release depends on. Its own
    // calls are then discarded.
    Move(p);
    Calls();
    Up(p, c.Button);
    EXPECT_EQ(Calls(), c.Calls);
    // A started action marks the bar as busy and stores the tree and the node for the posted
    // message. Where nothing starts, the busy mark must stay as the case set it and no node may be
    // stored.
    if (!c.Calls.empty()) {
      EXPECT_TRUE(MiniBar.Busy);
      EXPECT_EQ(MiniBar.PendingTree, Tree);
      EXPECT_EQ(MiniBar.PendingNode, Plain);
    } else {
      EXPECT_EQ(MiniBar.Busy, c.Busy);
      EXPECT_EQ(MiniBar.PendingNode, nullptr);
    }
  }
  // Without the selector the right of the text is no action.
  Dm.Settings.ShowIconSelectorOnIconClick = false;
  MiniBar.Busy = false;
  Move(Right(Plain));
  Calls();
  Up(Right(Plain));
  EXPECT_TRUE(Calls().empty());
  // The data module's flag-menu message lets the pending mark go and pops
  // its flag-marker menu up.
  Dm.pmFlagMarkers = nullptr;
  MiniBar.Busy = true;
  Dm.WMShowFlagMenu();
  EXPECT_FALSE(MiniBar.Busy);
  auto menu = std::make_unique<TPopupMenu>(nullptr);
  Dm.pmFlagMarkers = menu.get();
  std::vector<TPopupMenu*> shown;
  // Menus ask the test's answers only while the windows' test mode is on.
  VclTest::Begin();
  // The answer notes which menu came up and returns no item, as if the user had closed it without
  // choosing. It refers to the local vector, so it is taken away again right after the call.
  VclTest::AnswerPopups([&](TPopupMenu* Menu) -> TMenuItem* {
    shown.push_back(Menu);
    return nullptr;
  });
  MiniBar.Busy = true;
  Dm.WMShowFlagMenu();
  VclTest::AnswerPopups(nullptr);
  VclTest::End();
  // The menu is freed at the end of the test, before the data module, so Dm must not go on
  // pointing at it.
  Dm.pmFlagMarkers = nullptr;
  EXPECT_FALSE(MiniBar.Busy);
  EXPECT_EQ(shown, std::vector<TPopupMenu*>{menu.get()});
}

}  // namespace
