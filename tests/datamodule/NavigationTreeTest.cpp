// The folder trees' reading and drawing handlers on an offscreen tree over a
// database with the program's tables: which children a user sees, the
// journal's date window and orders, the record a row fills, the texts of
// both columns, fonts, colours and row heights, images, sibling order,
// backgrounds and dividers, and the node lookups.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "DataModuleTestSupport.h"
#include "TreeHost.h"
#include "controls/PlixControls.h"
#include "controls/PlixPngImageList.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/DatabaseSchema.h"
#include "datamodule/NavigationTree.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/SectionWindows.h"
#include "datamodule/uDM.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Variant.h"
#include "platform/vcl/Graphics.h"
#include "tests/controls/SolidPng.h"
#include "tests/support/TestFolder.h"

namespace {

// The journal window and the lists as the tree handlers read them.
class TFakeTreeViews : public TFolderTreeViews {
public:
  TBaseVirtualTree* JournalTree() override { return Journal; }
  Integer JournalNavigatorMode() override { return Mode; }
  // Both values are written on every call and there is no way to report a missing range, so an
  // open end is expressed by leaving ShownLast at 0, as the journal window test does.
  void JournalShownDates(TDateTime& First, TDateTime& Last) override {
    First = ShownFirst;
    Last = ShownLast;
  }
  // A SelectedFirst of 0 stands for no selected day. The call then returns false and leaves both
  // parameters as they were, so a caller has to look at the result before reading the dates.
  bool JournalSelectedDates(TDateTime& First, TDateTime& Last) override {
    if (SelectedFirst == 0) return false;
    First = SelectedFirst;
    Last = SelectedLast;
    return true;
  }
  WideString JournalPeriodText() override { return Period; }
  bool MailListFiltered() override { return MailFiltered; }
  bool TasksListFiltered() override { return TasksFiltered; }

  // Compared with the tree a handler is called for: set to the test's own tree, it makes that tree
  // the journal, and null makes it an ordinary one. NewTree releases the old tree, so this pointer
  // has to be set again after each call of it.
  TBaseVirtualTree* Journal = nullptr;
  // In mode 2 the date window is off and each entry shows, so a test that says nothing about the
  // navigator sees unfiltered children.
  Integer Mode = 2;
  TDateTime ShownFirst = 0, ShownLast = 0, SelectedFirst = 0, SelectedLast = 0;
  WideString Period = u"December 2026";
  bool MailFiltered = false, TasksFiltered = false;
};

// A section list's own record, as a section window keeps it.
class TTestListRecord : public TListNodeRecord {
public:
  explicit TTestListRecord(Integer Id) : FId(Id) {}
  // The id the list lookups compare with the wanted one. It is fixed when the record is made, so a
  // node keeps its identity for the whole test.
  Integer ListItemId() const override { return FId; }

private:
  Integer FId;
};

// A 16 x 16 icon file of one 32-bit image, every pixel opaque green.
std::string RedIconFileBytes() {
  // Builds the file in memory: a 6 byte header, one 16 byte directory entry, then the image as a
  // 40 byte bitmap header, 1024 bytes of pixels and 64 bytes of mask, 1150 bytes together.
  std::string b;
  // Icon files are little-endian, so the low byte goes first: 0x0128 is appended as 28 then 01.
  // The 32-bit writer below uses the same order by sending its low half first.
  auto u16 = [&](unsigned v) { b += char(v & 0xFF), b += char(v >> 8); };
  auto u32 = [&](unsigned v) { u16(v & 0xFFFF), u16(v >> 16); };
  // Pixels take 4 bytes each. The mask has one bit per pixel and its rows are padded to 4 bytes,
  // so 16 rows need 64 bytes although 2 bytes a row would hold the bits.
  const unsigned pixels = 16 * 16 * 4, mask = 16 * 4;
  u16(0), u16(1), u16(1);
  b += char(16), b += char(16), b += char(0), b += char(0);
  // The entry gives the image's size, 40 + 1024 + 64 = 1128 bytes, and its offset, 22, which is
  // the 6 byte header plus this 16 byte entry. Both must change if the layout does.
  u16(1), u16(32), u32(40 + pixels + mask), u32(22);
  // The height is given as 32 for a 16 pixel icon because an icon's bitmap header counts the
  // colour rows and the mask rows together.
  u32(40), u32(16), u32(32), u16(1), u16(32), u32(0), u32(pixels + mask), u32(0), u32(0), u32(0), u32(0);
  // The bytes of a pixel are in the order blue, green, red, alpha, so 0, 255, 0, 255 is opaque
  // green.
  for (unsigned i = 0; i < 16 * 16; ++i) b += char(0), b += char(0xFF), b += char(0), b += char(0xFF);
  // A zero bit in the mask means the pixel is drawn, so an all-zero mask hides nothing.
  b += std::string(mask, '\0');
  return b;
}

// Where the screenshot tests write their pictures.
std::filesystem::path ShotFolder() {
  // The environment variable picks the folder so that the pictures can be kept; without it they go
  // below the system's temporary directory.
  const char* dir = std::getenv("VX_SCREENSHOTS");
  const std::filesystem::path out = dir != nullptr ? std::filesystem::path(dir)
                                                   : std::filesystem::temp_directory_path() / "datamodule-screenshots";
  // Makes missing parent folders too and accepts a folder that already exists. A real failure
  // throws and so fails the test that asked for the folder.
  std::filesystem::create_directories(out);
  return out;
}

// What AddRow writes into Folders. The tests fill it by position, as in {top, 202, u"First", 1,
// {}}, so the order of the fields must not change.
struct TRow {
  Integer ParentId = 0;
  Integer FolderType = 201;
  const char16_t* Name = u"";
  Integer Order = 1;
  // Runs after the common columns are set and before the row is posted, so it can add columns or
  // replace a common one, as the journal tests do with CreationDate.
  std::function<void(TPlixDBTable&)> More;
};

// The handlers are reached in two ways: through the tree's events, as NewTree wires them, and
// directly, as Text and Paint call them. Dm keeps pointers to Dialogs and Views and the tree's
// events call Dm, so the members are declared in the order that lets the users go before what they
// use.
class NavigationTreeTest : public ::testing::Test {
protected:
  NavigationTreeTest() {
    ConnectWithTables(Dm, Folder / "main.vxm", {"Folders", "EmailList", "Bookmarks", "TaskEvents"});
    // The columns an open adds to older tables (flag02 ... flag10 among them).
    std::vector<TSchemaColumn> added;
    for (const TAddedColumn& column : AddedColumns())
      if (std::string(column.Table) == "Folders") added.push_back(column.Column);
    // The table is closed while the script changes its columns and opened again afterwards, so
    // that the tests can set the added columns, such as flag02 and flag10, by name.
    Dm.Table("Folders").SetActive(false);
    RunScript(Dm.VxOrg(), AnsiToWide(AddColumnsStatement("Folders", added)));
    Dm.Table("Folders").SetActive(true);
    // Ids count from 0 and a folder needs an id above 0.
    Dm.Table("Folders").Append();
    // No test makes a folder with the id -99, so this filler row, which uses up the id 0, does not
    // turn up among the children of a tested node.
    Dm.Table("Folders").SetInteger("ParentId", -99);
    Dm.Table("Folders").Post();
    Dm.Dialogs = &Dialogs;
    Dm.FolderTreeViews = &Views;
    // Tests that say nothing about rights run as an administrator and see every folder; the others
    // sign in again with their own rights and grants.
    SignInAs(true, {}, {});
    NewTree();
  }
  ~NavigationTreeTest() override {
    // The tree goes first because its events call into Dm and its nodes came from the database.
    // The connection is closed while Dm and the folder with the database file still exist.
    Host.reset();
    Disconnect(Dm);
  }

  // Gives the test an empty tree with all handlers wired. Earlier node pointers are invalid
  // afterwards, while the signed-in user, the settings, the rows and the Loads counter stay as
  // they were.
  void NewTree() {
    Host = std::make_unique<TTreeHost>();
    TVirtualStringTree* t = Host->Tree;
    // Column 0 shows the folder's name and column 1 its counts or dates. Text and Paint use the
    // same numbers.
    t->Header()->Columns()->Add()->SetWidth(200);
    t->Header()->Columns()->Add()->SetWidth(100);
    t->OnInitChildren = [this](TBaseVirtualTree* Sender, TVirtualNode* Node) {
      Cardinal count = 0;
      // The handler adds the child nodes itself and also reports how many there are. Checking the
      // two against each other here covers every load that runs through this event, whatever the
      // test is about.
      Dm.vstPlannersTreeInitChildren(Sender, Node, count);
      EXPECT_EQ(count, Node->ChildCount());
      ++Loads;
    };
    t->OnInitNode = [this](TBaseVirtualTree* Sender, TVirtualNode* Node) { Dm.vstPlannersTreeInitNode(Sender, Node); };
    t->OnGetText = [this](TBaseVirtualTree* Sender, TVirtualNode* Node, TColumnIndex Column, TVSTTextType Type,
                          WideString& Text) { Dm.vstPlannersTreeGetText(Sender, Node, Column, Type, Text); };
    t->OnPaintText = [this](TBaseVirtualTree* Sender, TCanvas* Canvas, TVirtualNode* Node, TColumnIndex Column,
                            TVSTTextType Type) { Dm.vstPlannersTreePaintText(Sender, Canvas, Node, Column, Type); };
    t->OnGetImageIndex = [this](TBaseVirtualTree* Sender, TVirtualNode* Node, TVTImageKind Kind, TColumnIndex Column,
                                bool& Ghosted, Integer& Index) {
      Dm.vstPlannersTreeGetImageIndex(Sender, Node, Kind, Column, Ghosted, Index);
    };
    t->OnCompareNodes = [this](TBaseVirtualTree* Sender, TVirtualNode* A, TVirtualNode* B, TColumnIndex Column,
                               Integer& Result) { Dm.vstPlannersTreeCompareNodes(Sender, A, B, Column, Result); };
    t->OnCollapsed = [this](TBaseVirtualTree* Sender, TVirtualNode* Node) { Dm.vstPlannersTreeCollapsed(Sender, Node); };
    t->OnBeforeCellPaint = [this](TBaseVirtualTree* Sender, TCanvas* Canvas, TVirtualNode* Node, TColumnIndex Column,
                                  TVTCellPaintMode Mode, const TRect& Cell, TRect& Content) {
      Dm.vstPlannersTreeBeforeCellPaint(Sender, Canvas, Node, Column, Mode, Cell, Content);
    };
    t->OnEditing = [this](TBaseVirtualTree* Sender, TVirtualNode* Node, TColumnIndex Column, bool& Allowed) {
      Dm.vstPlannersTreeEditing(Sender, Node, Column, Allowed);
    };
  }
  TVirtualStringTree* Tree() { return Host->Tree; }

  // The signed-in user: an administrator, or a restricted user with those
  // rights and granted folders.
  void SignInAs(bool Administrator, std::vector<Integer> Rights, std::vector<Integer> Granted, Integer MailGroup = 0) {
    // The whole state is replaced first, so rights and grants of an earlier sign-in in the same
    // test do not add up. MailGroup picks which of the ten read counts belongs to the user: with
    // 3, unread messages are counted from ReadCounts[3].
    TSignInState& s = Dm.SignInState();
    s = TSignInState();
    s.SignedIn = true;
    s.IsAdministrator = Administrator;
    s.UserMailIndex = MailGroup;
    s.UserRights[0] = 1;
    if (Administrator)
      for (std::size_t r = 1; r <= 301; ++r) s.UserRights[r + 3] = 1;
    // A right is kept three places above its number: right 4 is UserRights[7]. The administrator's
    // loop uses the same offset and fills the entries 4 to 304.
    for (const Integer r : Rights) s.UserRights[static_cast<std::size_t>(r) + 3] = 1;
    // The order of the grants is kept, since UserFolderIndex answers with a position in this list.
    s.GrantedFolders = std::move(Granted);
  }

  Integer AddRow(const TRow& Row) {
    TPlixDBTable& folders = Dm.Table("Folders");
    folders.Append();
    folders.SetInteger("ParentId", Row.ParentId);
    folders.SetInteger("FolderType", Row.FolderType);
    folders.SetWideString("Name", Row.Name);
    folders.SetInteger("order", Row.Order);
    // The same date for each row, so that a test which cares about dates has to set its own
    // through More.
    folders.SetDateTime("CreationDate", EncodeDate(2026, 12, 1));
    if (Row.More) Row.More(folders);
    folders.Post();
    // The id is known only after Post, when the database has assigned it. It is the value just
    // handed out, so no other row may be added in between.
    return static_cast<Integer>(folders.GetLastAutoInc("id"));
  }
  // The section's top node, as its window adds it.
  TVirtualNode* AddTop(Integer Id, Integer FolderType) {
    // A child of null is a root node. Each call adds another root, so one tree can hold several
    // sections, or the same folder twice with the second one read afresh.
    TVirtualNode* node = Tree()->AddChild(nullptr);
    auto data = std::make_unique<TFolderNodeData>();
    data->id = Id;
    data->FolderType = FolderType;
    Tree()->SetNodeRecord(node, std::move(data));
    // The record has to be attached before this call, which runs OnInitNode again: when the node
    // was added it had no record to read an id from.
    Tree()->ReinitNode(node, false);
    return node;
  }
  // Dereferences the record without a check, so the node must hold a folder record. The tests that
  // add bare nodes do not pass them here.
  TFolderNodeData& Data(TVirtualNode* Node) { return *Tree()->GetNodeRecord<TFolderNodeData>(Node); }
  // Reads the names kept in the records and not the captions on screen, so a fixed folder appears
  // under the name of its row. It loads nothing itself: the parent has to be expanded first.
  std::vector<std::u16string> Names(TVirtualNode* Parent) {
    std::vector<std::u16string> names;
    for (Cardinal i = 0; i < Parent->ChildCount(); ++i) names.push_back(Data(Parent->Child(i)).Name);
    return names;
  }
  TVirtualNode* Expand(TVirtualNode* Node) {
    // Expanding a node for the first time is what makes the tree ask for its children, so this is
    // also how the tests load a level.
    Tree()->SetExpanded(Node, true);
    return Node;
  }
  WideString Text(TVirtualNode* Node, Integer Column) {
    // Starts empty and is passed straight to the handler, so a column for which the handler writes
    // nothing reads as an empty text.
    WideString text;
    Dm.vstPlannersTreeGetText(Tree(), Node, Column, ttNormal, text);
    return text;
  }
  // The font the paint handler leaves for a cell, from the tree's own.
  struct TFontSeen {
    TFontStyles Style;
    TColor Color;
    Integer Size;
    WideString Name;
  };
  // Gives the handler a canvas with the tree's font in black. Whatever differs in the result was
  // set by the handler, and black afterwards means that it left the colour alone.
  TFontSeen Paint(TVirtualNode* Node, Integer Column) {
    TBitmap bitmap;
    bitmap.SetSize(10, 10);
    bitmap.Canvas()->SetFont(Tree()->Font());
    bitmap.Canvas()->Font()->SetColor(clBlack);
    Dm.vstPlannersTreePaintText(Tree(), bitmap.Canvas(), Node, Column, ttNormal);
    const TFont* f = bitmap.Canvas()->Font();
    // The values are copied out because the bitmap and its font end with this function.
    return {f->Style(), f->Color(), f->Size(), f->Name()};
  }
  // Needs both styles: a font that is only bold, as one test sets on the tree itself, does not
  // count as the mark of unread mail.
  static bool BoldUnderlined(const TFontSeen& Font) {
    return Font.Style.Contains(fsBold) && Font.Style.Contains(fsUnderline);
  }

  TTestFolder Folder{"navtree"};
  TScriptedDialogs Dialogs;
  TFakeTreeViews Views;
  Tdm Dm{nullptr};
  std::unique_ptr<TTreeHost> Host;
  // Counts the runs of OnInitChildren over all trees of a test. The lookup test reads it to show
  // that a search touched no unloaded folder.
  int Loads = 0;
};

// ---- loading ----

TEST_F(NavigationTreeTest, ChildrenQueryTextsByTypeAndJournalOrder) {
  // The text ends inside an open parenthesis and each tail begins by closing it, so a case
  // compares the complete statement, blanks and quotes included.
  const WideString head = u"SELECT * FROM Folders WHERE (ParentId=\"17\"";
  // The mode matters for the types 100 to 102 alone: 1 and 2 sort by name up and down, 3 and 4 by
  // date up and down. Mode 0, the unknown mode 9 and the other types use the order column, so type
  // 103 with mode 1 still sorts by order.
  struct {
    Integer FolderType;
    Integer Mode;
    const char16_t* Tail;
  } const cases[] = {
      {201, 4, u") ORDER BY Folders.order;"},        {100, 4, u") ORDER BY Folders.CreationDate Desc;"},
      {101, 3, u") ORDER BY Folders.CreationDate Asc;"}, {102, 0, u") ORDER BY Folders.order;"},
      {101, 1, u") ORDER BY Folders.Name Asc;"},     {100, 2, u") ORDER BY Folders.Name Desc;"},
      {103, 1, u") ORDER BY Folders.order;"},        {1300, 2, u") ORDER BY Folders.order;"},
      {101, 9, u") ORDER BY Folders.order;"},
  };
  for (const auto& c : cases) {
    Dm.Settings.JournalsTreeSortFieldOrder = c.Mode;
    EXPECT_EQ(Dm.FolderChildrenSQL(c.FolderType, 17), head + c.Tail) << c.FolderType << " mode " << c.Mode;
  }
}

TEST_F(NavigationTreeTest, ChildrenComeInOrderWithTheirRowsInTheRecord) {
  const Integer top = AddRow({0, 200, u"Top", 1, {}});
  // Added before the row with order 1, so that a list in order of insertion would fail the
  // comparison of names below.
  AddRow({top, 201, u"Second", 2, {}});
  const Integer first = AddRow({top, 202, u"First", 1, [](TPlixDBTable& t) {
                                  t.SetInteger("Level", 3);
                                  t.SetInteger("NumOfItems", 12);
                                  t.SetInteger("ImageIndex", 7);
                                  t.SetInteger("flag1", 41);
                                  // Two sets of columns differ by one zero. flag1 and flag02 to
                                  // flag10 fill Flags[0] to Flags[9], while flag2 to flag5 are the
                                  // divider's type, colour and height and the background: flag02 =
                                  // 42 lands in Flags[1], flag2 = 31 in fldrDividerType.
                                  t.SetInteger("flag02", 42);
                                  t.SetInteger("flag09", 49);
                                  t.SetInteger("flag10", 50);
                                  t.SetInteger("flag2", 31);
                                  t.SetInteger("flag3", 0x123456);
                                  t.SetInteger("flag4", 2);
                                  t.SetInteger("flag5", 0x00FFEE);
                                  // The columns count from 1 and the array from 0, so user1 is
                                  // ReadCounts[0] and user10 is ReadCounts[9].
                                  t.SetInteger("numofread_user1", 5);
                                  t.SetInteger("numofread_user10", 9);
                                  t.SetBoolean("fldrUseCustomColor", true);
                                  t.SetBoolean("fldrusecustomfont", true);
                                  t.SetWideString("fldrfontname", u"DejaVu Serif");
                                  t.SetInteger("fldrfontcolor", 0x0000FF);
                                  t.SetInteger("fldrfontsize", 11);
                                  t.SetBoolean("fldrfontitalic", true);
                                  t.SetBoolean("fldrfontstrikeout", true);
                                  t.SetDateTime("CreationDate", EncodeDate(2025, 3, 4) + 0.5);
                                }});
  AddRow({top, 201, u"Third", 3, {}});
  // Not part of the list under the top folder. It is there so that First has a row below it and
  // the last checks can tell an expandable node from a plain one.
  AddRow({first, 201, u"Below first", 1, {}});
  AddRow({-5, 201, u"Elsewhere", 1, {}});
  TVirtualNode* node = AddTop(top, 200);
  // Already true before anything is expanded: initialising the node looks for rows below it
  // without making nodes for them.
  EXPECT_TRUE(Tree()->HasChildren(node));
  Expand(node);
  ASSERT_EQ(Names(node), (std::vector<std::u16string>{u"First", u"Second", u"Third"}));
  const TFolderNodeData& d = Data(node->Child(0));
  EXPECT_EQ(d.id, first);
  EXPECT_EQ(d.FolderType, 202);
  EXPECT_EQ(d.Level, 3);
  EXPECT_EQ(d.NumOfItems, 12);
  EXPECT_EQ(d.ImageIndex, 7);
  EXPECT_EQ(d.order, 1);
  EXPECT_EQ(d.Flags, (std::array<Integer, 10>{41, 42, 0, 0, 0, 0, 0, 0, 49, 50}));
  EXPECT_EQ(d.ReadCounts, (std::array<Integer, 10>{5, 0, 0, 0, 0, 0, 0, 0, 0, 9}));
  EXPECT_EQ(d.Style.fldrDividerType, 31);
  EXPECT_EQ(d.Style.fldrDividerColor, 0x123456);
  EXPECT_EQ(d.Style.fldrDividerHeight, 2);
  EXPECT_EQ(d.Style.fldrBackgroundColor, 0x00FFEE);
  EXPECT_TRUE(d.Style.fldrUseCustomColor);
  EXPECT_TRUE(d.Style.fldrusecustomfont);
  EXPECT_EQ(d.Style.fldrfontname, u"DejaVu Serif");
  EXPECT_EQ(d.Style.fldrfontcolor, 0x0000FF);
  EXPECT_EQ(d.Style.fldrfontsize, 11);
  EXPECT_FALSE(d.Style.fldrfontbold);
  EXPECT_TRUE(d.Style.fldrfontitalic);
  EXPECT_FALSE(d.Style.fldrfontunderline);
  EXPECT_TRUE(d.Style.fldrfontstrikeout);
  EXPECT_DOUBLE_EQ(d.CreationDate, EncodeDate(2025, 3, 4) + 0.5);
  // These two record fields have no column behind them in this read and keep their initial values.
  EXPECT_EQ(d.FlagBytes, (std::array<Byte, 2>{0, 0}));
  EXPECT_TRUE(d.SpareText.empty());
  // Only a folder with rows below it can be expanded.
  EXPECT_TRUE(Tree()->HasChildren(node->Child(0)));
  EXPECT_FALSE(Tree()->HasChildren(node->Child(1)));

  // Closed Folders, no node, or a node without a record: nothing read.
  Cardinal count = 99;
  Dm.vstPlannersTreeInitChildren(Tree(), nullptr, count);
  EXPECT_EQ(count, 0u);
  TVirtualNode* bare = Tree()->AddChild(nullptr);
  Dm.vstPlannersTreeInitChildren(Tree(), bare, count);
  EXPECT_EQ(bare->ChildCount(), 0u);
  // A second node for the same folder is needed because the first already has its children. With
  // the table closed the new one stays empty although rows exist.
  TVirtualNode* again = AddTop(top, 200);
  Dm.Table("Folders").SetActive(false);
  Dm.vstPlannersTreeInitChildren(Tree(), again, count);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(again->ChildCount(), 0u);
}

// Documents: Top > {Granted > {Inner > {Deep}, Paper}, Sibling, Loose}.
TEST_F(NavigationTreeTest, ARestrictedUserSeesAGrantedFolderAndAllBelowButNotItsSiblings) {
  const Integer top = AddRow({0, 200, u"Top", 1, {}});
  const Integer granted = AddRow({top, 201, u"Granted", 1, {}});
  const Integer inner = AddRow({granted, 201, u"Inner", 1, {}});
  AddRow({inner, 201, u"Deep", 1, {}});
  AddRow({granted, 202, u"Paper", 2, {}});
  AddRow({top, 201, u"Sibling", 2, {}});
  AddRow({top, 202, u"Loose", 3, {}});
  using Names_t = std::vector<std::u16string>;
  // The right 4 shows the document Loose but no folder: a folder needs its own grant. The right
  // also opens the top node, so with the grant alone, or with rights of another section, nothing
  // under Top is read, not even the granted folder.
  struct {
    const char* Case;
    bool Administrator;
    std::vector<Integer> Rights;
    std::vector<Integer> Granted;
    Names_t UnderTop;
  } const cases[] = {
      {"administrator", true, {}, {}, {u"Granted", u"Sibling", u"Loose"}},
      {"documents right, nothing granted", false, {4}, {}, {u"Loose"}},
      {"documents right and the folder granted", false, {4}, {granted}, {u"Granted", u"Loose"}},
      {"the folder granted alone", false, {}, {granted}, {}},
      {"another section's right", false, {5, 9}, {granted}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Case);
    SignInAs(c.Administrator, c.Rights, c.Granted);
    // Children are read once per node, so a tree loaded for the previous user would go on showing
    // that user's folders.
    NewTree();
    TVirtualNode* node = Expand(AddTop(top, 200));
    EXPECT_EQ(Names(node), c.UnderTop);
  }
  // Below the granted folder everything shows, documents and folders, down
  // to the bottom; the granted node itself opens without the section right.
  for (const bool withRight : {true, false}) {
    SCOPED_TRACE(withRight ? "with the right" : "without the right");
    SignInAs(false, withRight ? std::vector<Integer>{4} : std::vector<Integer>{}, {granted});
    NewTree();
    // The granted folder stands as a root here, so its opening depends on its own grant and not on
    // a parent.
    TVirtualNode* g = Expand(AddTop(granted, 201));
    EXPECT_EQ(Names(g), (Names_t{u"Inner", u"Paper"}));
    EXPECT_EQ(Names(Expand(g->Child(0))), (Names_t{u"Deep"}));
    // Starts at Deep and climbs past Inner, which has no grant of its own, to the granted folder
    // two levels up.
    EXPECT_EQ(Dm.GetNearestFolderId(Tree(), g->Child(0)->Child(0)), granted);
  }
}

TEST_F(NavigationTreeTest, TheNearestGrantedFolderAndTheIndexOfAGrant) {
  const Integer a = AddRow({0, 600, u"Contacts", 1, {}});
  const Integer b = AddRow({a, 601, u"B", 1, {}});
  const Integer c = AddRow({b, 601, u"C", 1, {}});
  // The nodes are loaded as an administrator. The user is changed later on the same nodes, so the
  // lookups are tested apart from what each user would be shown.
  SignInAs(true, {}, {});
  TVirtualNode* top = Expand(AddTop(a, 600));
  TVirtualNode* nb = Expand(top->Child(0));
  TVirtualNode* nc = nb->Child(0);
  EXPECT_EQ(Dm.UserFolderIndex(12345), 0) << "an administrator has every folder";
  EXPECT_EQ(Dm.GetNearestFolderId(Tree(), nc), c);
  SignInAs(false, {}, {12, b, 7});
  // 0 is a real answer here, the first grant, and -1 means not granted. GetNearestFolderId on the
  // other hand uses 0 for no folder, so the two results must not be tested alike.
  EXPECT_EQ(Dm.UserFolderIndex(12), 0);
  EXPECT_EQ(Dm.UserFolderIndex(b), 1);
  EXPECT_EQ(Dm.UserFolderIndex(7), 2);
  EXPECT_EQ(Dm.UserFolderIndex(c), -1);
  EXPECT_EQ(Dm.GetNearestFolderId(Tree(), nc), b);
  EXPECT_EQ(Dm.GetNearestFolderId(Tree(), nb), b);
  // The granted folder lies below this node. The search looks at the node and its ancestors, so a
  // grant further down does not count.
  EXPECT_EQ(Dm.GetNearestFolderId(Tree(), top), 0);
  EXPECT_EQ(Dm.GetNearestFolderId(Tree(), nullptr), 0);
  SignInAs(false, {}, {});
  EXPECT_EQ(Dm.GetNearestFolderId(Tree(), nc), 0);
}

TEST_F(NavigationTreeTest, TheJournalWindowShowsTheEntriesOfItsNavigatorDates) {
  const Integer top = AddRow({0, 100, u"Journal", 1, {}});
  auto entry = [&](const char16_t* Name, Word Day, double Hour) {
    // Hour is a fraction of a day: e3 lies at 0.9 of 3 December, late in the evening. The
    // fractions show that both ends of a range take in the whole day.
    AddRow({top, 102, Name, 1, [=](TPlixDBTable& t) { t.SetDateTime("CreationDate", EncodeDate(2026, 12, Day) + Hour); }});
  };
  entry(u"e3", 3, 0.9);
  entry(u"e5", 5, 0.1);
  entry(u"e8", 8, 0.5);
  // Dated outside each window below, yet it shows wherever entries are read: the dates filter the
  // entries of type 102 and leave folders of type 101 alone.
  AddRow({top, 101, u"folder", 1, [](TPlixDBTable& t) { t.SetDateTime("CreationDate", EncodeDate(2026, 1, 1)); }});
  Dm.Settings.JournalsTreeSortFieldOrder = 3;  // oldest first
  using Names_t = std::vector<std::u16string>;
  // Mode 1 filters by the selected days and mode 0 by the shown ones. Without a selected day mode
  // 1 reads nothing at all, the folder included. Mode 2 and trees other than the journal ignore
  // both ranges, which is why the last two cases show all four rows.
  struct {
    const char* Case;
    bool JournalTree;
    Integer Mode;
    Word ShownFirst, ShownLast, SelectedFirst, SelectedLast;
    Names_t Shown;
  } const cases[] = {
      {"mode 1, no day selected", true, 1, 1, 31, 0, 0, {}},
      {"mode 1, days 3 to 5", true, 1, 1, 31, 3, 5, {u"folder", u"e3", u"e5"}},
      {"mode 1, day 8", true, 1, 1, 31, 8, 8, {u"folder", u"e8"}},
      {"mode 0, shown 4 to 31", true, 0, 4, 31, 0, 0, {u"folder", u"e5", u"e8"}},
      {"mode 2", true, 2, 4, 5, 4, 5, {u"folder", u"e3", u"e5", u"e8"}},
      {"another tree in mode 1", false, 1, 1, 31, 0, 0, {u"folder", u"e3", u"e5", u"e8"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Case);
    NewTree();
    // Set after NewTree, which made the tree, and before the expansion, which reads the window.
    Views.Journal = c.JournalTree ? Tree() : nullptr;
    Views.Mode = c.Mode;
    Views.ShownFirst = EncodeDate(2026, 12, c.ShownFirst);
    Views.ShownLast = EncodeDate(2026, 12, c.ShownLast);
    // A selected day of 0 is passed on as the date 0, by which the fake window reports that
    // nothing is selected.
    Views.SelectedFirst = c.SelectedFirst != 0 ? EncodeDate(2026, 12, c.SelectedFirst) : 0;
    Views.SelectedLast = c.SelectedLast != 0 ? EncodeDate(2026, 12, c.SelectedLast) : 0;
    EXPECT_EQ(Names(Expand(AddTop(top, 100))), c.Shown);
  }
  // A range without an end shows every entry from its start.
  NewTree();
  Views.Journal = Tree();
  Views.Mode = 0;
  Views.ShownFirst = EncodeDate(2026, 12, 5);
  Views.ShownLast = 0;
  EXPECT_EQ(Names(Expand(AddTop(top, 100))), (Names_t{u"folder", u"e5", u"e8"}));
  // The tail follows the journal order setting: newest first.
  NewTree();
  Views.Journal = nullptr;
  Dm.Settings.JournalsTreeSortFieldOrder = 4;
  EXPECT_EQ(Names(Expand(AddTop(top, 100))), (Names_t{u"e8", u"e5", u"e3", u"folder"}));
  // No new tree is needed: the second root for the same folder loads its children anew with the
  // changed setting, here by name from z to a.
  Dm.Settings.JournalsTreeSortFieldOrder = 2;
  EXPECT_EQ(Names(Expand(AddTop(top, 100))), (Names_t{u"folder", u"e8", u"e5", u"e3"}));
}

TEST_F(NavigationTreeTest, CustomIconsLoadOnceAndFallBackToTheTypeImage) {
  // The type images come first, as the program loads them.
  for (Integer i = 0; i < 61; ++i) AddSolidPng(*Dm.ImageListFolders, 16, 16, 0xFF808080);
  const Integer top = AddRow({0, 1100, u"Bookmarks", 1, {}});
  auto withIcon = [](const std::string& Bytes) {
    return [Bytes](TPlixDBTable& t) {
      t.SetInteger("ImageIndex", 61);
      // Leaves a row that asks for the image 61 but has no icon stored, the case in which the
      // type's image has to step in.
      if (Bytes.empty()) return;
      std::unique_ptr<TStream> out = t.CreateBlobStream("customfoldericon", TPlixDBTable::bsWrite);
      out->WriteBuffer(Bytes.data(), static_cast<Int64>(Bytes.size()));
      t.LoadBlobFromStream("customfoldericon", out.get());
    };
  };
  const Integer iconic = AddRow({top, 1101, u"Iconic", 1, withIcon(RedIconFileBytes())});
  AddRow({top, 1101, u"No icon", 2, withIcon("")});
  AddRow({top, 1101, u"Broken icon", 3, withIcon("not an icon at all")});
  TVirtualNode* node = Expand(AddTop(top, 1100));
  ASSERT_EQ(node->ChildCount(), 3u);
  EXPECT_EQ(Data(node->Child(0)).ImageIndex, 61);
  EXPECT_EQ(Dm.FindCustomFolderIconIndex(iconic), 61);
  EXPECT_EQ(Data(node->Child(1)).ImageIndex, Dm.GetFolderTypeImageIndex(1101));
  EXPECT_EQ(Data(node->Child(2)).ImageIndex, Dm.GetFolderTypeImageIndex(1101));
  // Three rows asked for a custom icon and the list grew by one: the missing and the broken one
  // added nothing.
  EXPECT_EQ(Dm.ImageListFolders->Count(), 62);
  // Read again, the loaded icon is used.
  NewTree();
  node = Expand(AddTop(top, 1100));
  EXPECT_EQ(Data(node->Child(0)).ImageIndex, 61);
  // The icon is found by its folder's id, so a new tree uses the image already in the list instead
  // of adding a second copy.
  EXPECT_EQ(Dm.ImageListFolders->Count(), 62);
  // The tree's images: the custom one inside the list, else the type's.
  Integer index = -5;
  bool ghosted = false;
  Dm.vstPlannersTreeGetImageIndex(Tree(), node->Child(0), ikNormal, 0, ghosted, index);
  EXPECT_EQ(index, 61);
  EXPECT_EQ(Data(node->Child(0)).ImageHeight, 16);
  // The list holds the indices 0 to 61. An index beyond that must not reach the tree, so the
  // folder's type decides the image again.
  Data(node->Child(0)).ImageIndex = 70;  // past the list's end
  Dm.vstPlannersTreeGetImageIndex(Tree(), node->Child(0), ikSelected, 0, ghosted, index);
  EXPECT_EQ(index, Dm.GetFolderTypeImageIndex(1101));
}

TEST_F(NavigationTreeTest, TheTemplateTreeListsAFoldersMessagesAfterItsFolders) {
  const Integer drafts = AddRow({0, 1320, u"", 1, {}});
  AddRow({drafts, 1301, u"Sub", 1, {}});
  TPlixDBTable& mails = Dm.Table("EmailList");
  // Zeta is stored before Alpha and listed after it: the messages come by subject and not in the
  // order they were added.
  for (const auto& [subject, flag] : std::vector<std::pair<const char16_t*, Integer>>{{u"Zeta", 3}, {u"Alpha", 0}}) {
    mails.Append();
    mails.SetInteger("FolderId", drafts);
    mails.SetWideString("Subject", subject);
    mails.SetInteger("FlagId", flag);
    mails.Post();
  }
  mails.Append();
  // A message of a folder that is not shown, to prove that the query is limited to the node's own
  // folder.
  mails.SetInteger("FolderId", drafts + 100);
  mails.SetWideString("Subject", u"Elsewhere");
  mails.Post();
  // A message has no font columns of its own, so its record takes name and size from the tree.
  // Distinct values make that visible.
  Tree()->Font()->SetName(u"DejaVu Sans Mono");
  Tree()->Font()->SetSize(10);
  // The tree's tag is what marks it as the template tree. The tree made at the end of the test
  // lacks this tag and leaves the messages out.
  Tree()->SetTag(1400);
  TVirtualNode* node = Expand(AddTop(drafts, 1320));
  ASSERT_EQ(Names(node), (std::vector<std::u16string>{u"Sub", u"Alpha", u"Zeta"}));
  const TFolderNodeData& zeta = Data(node->Child(2));
  // Message nodes carry a folder record like the others, told apart by the type 1400. The
  // message's FlagId goes to Flags[0], where a folder keeps its flag1.
  EXPECT_EQ(zeta.FolderType, 1400);
  EXPECT_EQ(zeta.ImageIndex, 26);
  EXPECT_EQ(zeta.Flags[0], 3);
  EXPECT_EQ(zeta.order, 0);
  EXPECT_FALSE(zeta.Style.fldrUseCustomColor);
  EXPECT_FALSE(zeta.Style.fldrusecustomfont);
  EXPECT_EQ(zeta.Style.fldrfontname, u"DejaVu Sans Mono");
  EXPECT_EQ(zeta.Style.fldrfontsize, 10);
  // Any other tree lists folders alone.
  NewTree();
  EXPECT_EQ(Names(Expand(AddTop(drafts, 1320))), (std::vector<std::u16string>{u"Sub"}));
}

TEST_F(NavigationTreeTest, TheFirstFixedFoldersMetAreRemembered) {
  const Integer top = AddRow({0, 1300, u"", 1, {}});
  const Integer inbox = AddRow({top, 1310, u"", 1, {}});
  // A second folder of the same type, read after the first. The id kept for it must stay that of
  // the first one.
  AddRow({top, 1310, u"", 2, {}});
  const Integer junk = AddRow({top, 1360, u"", 3, {}});
  const Integer finance = AddRow({0, 1700, u"", 2, {}});
  const Integer sales = AddRow({finance, 1760, u"", 1, {}});
  const Integer bank = AddRow({finance, 1780, u"", 2, {}});
  Expand(AddTop(top, 1300));
  Expand(AddTop(finance, 1700));
  const TFixedFolderIds& ids = Dm.FixedFolders();
  EXPECT_EQ(ids.Inbox, inbox);
  EXPECT_EQ(ids.Junk, junk);
  EXPECT_EQ(ids.FinanceSales, sales);
  EXPECT_EQ(ids.FinanceBanking, bank);
  // No folder of that type was read, and 0 means that none is known yet.
  EXPECT_EQ(ids.Sent, 0);
}

// ---- texts ----

TEST_F(NavigationTreeTest, FixedCaptionsAndTheNamesOfOtherFolders) {
  // A type with a fixed caption ignores the stored name; the others show it. The codes around 5100
  // to 5930 are not one range: 5400 lies between them and still shows its own name.
  struct {
    Integer FolderType;
    const char16_t* Caption;
  } const cases[] = {
      {200, u"Notes and Documents"}, {300, u"Tasks"},          {400, u"Noteboard"},
      {500, u"Planners"},            {600, u"Contacts"},       {1100, u"Bookmarks"},
      {1200, u"Vault"},              {1300, u"Messages"},      {1310, u"Inbox"},
      {1320, u"Drafts and Templates"}, {1330, u"Outbox"},      {1340, u"Sent"},
      {1350, u"Deleted"},            {1360, u"Junk"},          {1370, u"Unused"},
      {1500, u"Resources"},          {1700, u"Finance"},       {1760, u"Credits/Sales"},
      {1770, u"Debits/Purchases"},   {1780, u"Banking"},       {5100, u"Deleted"},
      {5200, u"Deleted"},            {5300, u"Deleted"},       {5500, u"Deleted"},
      {5600, u"Deleted"},            {5700, u"Deleted"},       {5800, u"Deleted"},
      {5900, u"Deleted"},            {5910, u"Deleted"},       {5920, u"Deleted"},
      {5930, u"Deleted"},            {100, u"My own name"},    {201, u"My own name"},
      {1301, u"My own name"},        {1790, u"My own name"},   {5400, u"My own name"},
  };
  for (const auto& c : cases) {
    TVirtualNode* node = AddTop(0, c.FolderType);
    Data(node).Name = u"My own name";
    EXPECT_EQ(Text(node, 0), c.Caption) << c.FolderType;
    // NoColumn, which stands for a tree without columns, must give the same caption as column 0.
    EXPECT_EQ(Text(node, NoColumn), c.Caption) << c.FolderType;
  }
}

TEST_F(NavigationTreeTest, CountsUnreadMessagesAndTheAllOfTopFolders) {
  // Makes a root with its counts set directly in the record, so no rows are needed. Group chooses
  // the slot of the read count, which matters where the user belongs to another group.
  auto node = [&](Integer Id, Integer Type, Integer Count, Integer Read, Integer Group = 0) {
    TVirtualNode* n = AddTop(Id, Type);
    Data(n).NumOfItems = Count;
    Data(n).ReadCounts[static_cast<std::size_t>(Group)] = Read;
    return n;
  };
  // Of 12 messages the user's group read 9.
  EXPECT_EQ(Text(node(5, 1310, 12, 9), 1), u" 12[3]  ");
  // With nothing unread the brackets are left out and a third blank follows the number. The next
  // case, 12 messages and 15 read, comes to -3 and is treated the same way.
  EXPECT_EQ(Text(node(5, 1310, 12, 12), 1), u" 12   ");
  EXPECT_EQ(Text(node(5, 1310, 12, 15), 1), u" 12   ");
  EXPECT_EQ(Text(node(5, 1301, 1, 0), 1), u" 1[1]  ");
  EXPECT_EQ(Text(node(5, 1601, 12, 9), 1), u" 12   ") << "not a mail folder";
  EXPECT_EQ(Text(node(5, 201, 0, 0), 1), u"  ");
  EXPECT_EQ(Text(node(0, 201, 4, 0), 1), u"  ") << "a node of id 0 shows no count";
  // Another group's read count does not count for this user.
  EXPECT_EQ(Text(node(5, 1310, 12, 12, 3), 1), u" 12[12]  ");
  SignInAs(true, {}, {}, 3);
  EXPECT_EQ(Text(node(5, 1310, 12, 10, 3), 1), u" 12[2]  ");
  // The top folders count their table's rows for a user with the right to
  // their root's items.
  for (Integer i = 0; i < 3; ++i) {
    // Rows without any values are enough, since the total counts the rows of the table and does
    // not look at their folders.
    Dm.Table("EmailList").Append();
    Dm.Table("EmailList").Post();
  }
  Dm.Table("Bookmarks").Append();
  Dm.Table("Bookmarks").Post();
  EXPECT_EQ(Text(node(0, 1300, 0, 0), 1), u" All 3   ");
  EXPECT_EQ(Text(node(0, 1100, 0, 0), 1), u" All 1   ");
  // A right to the section with nothing in its table still gives a text, All 0, unlike a plain
  // folder with no items, which shows blanks.
  EXPECT_EQ(Text(node(0, 300, 0, 0), 1), u" All 0   ");
  EXPECT_EQ(Text(node(4, 1300, 2, 0), 1), u" 2[2]  ") << "a count replaces the All";
  // Right 9 opens a node of type 1300 in the random test below, yet it does not give the total of
  // all mails here. Of the three top folders only the bookmarks keep their total for this user.
  SignInAs(false, {9, 7, 97}, {});
  EXPECT_EQ(Text(node(0, 1300, 0, 0), 1), u"  ");
  EXPECT_EQ(Text(node(0, 1100, 0, 0), 1), u" All 1   ");
  EXPECT_EQ(Text(node(0, 1500, 0, 0), 1), u"  ");
  // No other column has a text.
  EXPECT_EQ(Text(node(5, 1310, 12, 9), 2), u"");
}

TEST_F(NavigationTreeTest, JournalDatesByTheTreesWidthAndNoneUnder150Pixels) {
  const TDateTime date = EncodeDate(2026, 3, 14) + 0.25;
  // The limits are tested on both sides: from 250 pixels the long date, from 200 the short one,
  // from 150 month and day, and below that no date. The width is that of the whole tree and not of
  // the column.
  struct {
    Integer Width;
    const char* Format;
  } const cases[] = {{400, "dddddd"}, {250, "dddddd"}, {249, "ddddd"}, {200, "ddddd"},
                     {199, "mmm d"},  {150, "mmm d"},  {149, nullptr}, {60, nullptr}};
  for (const Integer type : {101, 102}) {
    for (const auto& c : cases) {
      Tree()->SetWidth(c.Width);
      TVirtualNode* n = AddTop(9, type);
      Data(n).CreationDate = date;
      const WideString text = Text(n, 1);
      if (c.Format == nullptr) {
        EXPECT_EQ(text, u"      ") << c.Width << ": blanks only";
      } else {
        EXPECT_EQ(text, u"  " + UTF8Decode(FormatDateTime(c.Format, date)) + u"   ") << c.Width;
        // Whatever the locale makes of a format, the day of the month has to be in the text. This
        // guards against two equal but empty results.
        EXPECT_NE(text.find(u"14"), WideString::npos) << c.Width;
      }
    }
  }
  // An entry without a date shows today.
  Tree()->SetWidth(300);
  TVirtualNode* undated = AddTop(9, 102);
  EXPECT_EQ(Text(undated, 1), u"  " + UTF8Decode(FormatDateTime("dddddd", Date())) + u"   ");
  // An entry holding items shows their count instead.
  Data(undated).NumOfItems = 2;
  EXPECT_EQ(Text(undated, 1), u" 2   ");
  // The journal's top shows the window's period.
  EXPECT_EQ(Text(AddTop(3, 100), 1), u" December 2026   ");
  // Without the window interface the period is an empty text. One blank before and three after it
  // remain, four in all.
  Dm.FolderTreeViews = nullptr;
  EXPECT_EQ(Text(AddTop(3, 100), 1), u"    ");
}

// ---- painting ----

TEST_F(NavigationTreeTest, UnreadMailFoldersAreBoldAndUnderlined) {
  // Bold needs more messages than the user has read and a mail folder type. The section's top,
  // 1300, and folders of other sections stay plain whatever their counts, and 1320 does so in a
  // tree with the tag 1400.
  struct {
    Integer FolderType;
    Integer Count, Read;
    NativeInt Tag;
    bool Bold;
  } const cases[] = {
      {1310, 12, 9, 0, true},  {1310, 12, 12, 0, false}, {1301, 1, 0, 0, true},   {1370, 2, 1, 0, true},
      {1330, 2, 1, 0, true},   {1340, 2, 1, 0, true},    {1350, 2, 1, 0, true},   {1360, 2, 1, 0, true},
      {1801, 2, 1, 0, true},   {1901, 2, 1, 0, true},    {1320, 2, 1, 0, true},   {1320, 2, 1, 1400, false},
      {1300, 2, 1, 0, false},  {201, 2, 1, 0, false},
  };
  for (const auto& c : cases) {
    Tree()->SetTag(c.Tag);
    TVirtualNode* n = AddTop(5, c.FolderType);
    Data(n).NumOfItems = c.Count;
    Data(n).ReadCounts[0] = c.Read;
    EXPECT_EQ(BoldUnderlined(Paint(n, 0)), c.Bold) << c.FolderType << " tag " << c.Tag;
    EXPECT_FALSE(BoldUnderlined(Paint(n, 1))) << "the count column keeps its font";
  }
}

TEST_F(NavigationTreeTest, ACollapsedParentOfAnUnreadFolderIsBoldOnlyWithTheSetting) {
  const Integer top = AddRow({0, 1300, u"", 1, {}});
  const Integer parent = AddRow({top, 1301, u"Parent", 1, {}});
  // Fully read itself, 4 of 4, so the unread messages lie two levels below Parent. The search has
  // to go through this folder and not stop at the direct children.
  const Integer read = AddRow({parent, 1301, u"Read", 1, [](TPlixDBTable& t) {
                                 t.SetInteger("NumOfItems", 4);
                                 t.SetInteger("numofread_user1", 4);
                               }});
  AddRow({read, 1301, u"Unread below", 1, [](TPlixDBTable& t) {
            t.SetInteger("NumOfItems", 3);
            t.SetInteger("numofread_user1", 1);
          }});
  AddRow({top, 1301, u"Quiet", 2, [](TPlixDBTable& t) { t.SetInteger("NumOfItems", 0); }});
  TVirtualNode* topNode = Expand(AddTop(top, 1300));
  TVirtualNode* p = topNode->Child(0);
  TVirtualNode* quiet = topNode->Child(1);
  // Never expanded: the walk reads the folders below.
  Dm.Settings.MessagesShowSubFolderCumBold = true;
  EXPECT_TRUE(BoldUnderlined(Paint(p, 0)));
  EXPECT_FALSE(BoldUnderlined(Paint(quiet, 0))) << "its sibling's unread do not count";
  Dm.Settings.MessagesShowSubFolderCumBold = false;
  EXPECT_FALSE(BoldUnderlined(Paint(p, 0)));
  Dm.Settings.MessagesShowSubFolderCumBold = true;
  Tree()->SetExpanded(p, true);
  EXPECT_FALSE(BoldUnderlined(Paint(p, 0))) << "an expanded parent shows its children's own";
  Tree()->SetExpanded(p, false);
  EXPECT_TRUE(BoldUnderlined(Paint(p, 0)));
  // A negative unread count below does not hide a later positive one.
  Data(p->Child(0)).ReadCounts[0] = 5;
  EXPECT_TRUE(BoldUnderlined(Paint(p, 0))) << "-1 then 2: a positive sum";
  Data(p->Child(0)).ReadCounts[0] = 7;
  EXPECT_FALSE(BoldUnderlined(Paint(p, 0))) << "-3 then 2 never gets above 0";
}

TEST_F(NavigationTreeTest, CountColumnColoursAndSizes) {
  const TColor hyperlink = ThemeHyperlink, shadow = ThemeBtnShadow;
  // If the theme used one colour for both, the table below could not tell a filtered list from an
  // unfiltered one.
  ASSERT_NE(hyperlink, shadow);
  const Integer base = Tree()->Font()->Size();
  // Either filter turns the count of a folder to the shadow colour. The journal's types 100 and
  // 101 have that colour and size 7 in any case; an entry of type 102 shrinks to 7 below a width
  // of 250, the same limit at which its date becomes short.
  struct {
    Integer FolderType;
    Integer Width;
    bool MailFiltered, TasksFiltered;
    TColor Color;
    Integer Size;
  } const cases[] = {
      {201, 300, false, false, hyperlink, base}, {201, 300, true, false, shadow, base},
      {201, 300, false, true, shadow, base},     {100, 300, false, false, shadow, 7},
      {101, 300, false, false, shadow, 7},       {102, 300, false, false, hyperlink, base},
      {102, 249, false, false, hyperlink, 7},    {102, 249, true, false, shadow, 7},
  };
  for (const auto& c : cases) {
    Views.MailFiltered = c.MailFiltered;
    Views.TasksFiltered = c.TasksFiltered;
    Tree()->SetWidth(c.Width);
    const TFontSeen font = Paint(AddTop(5, c.FolderType), 1);
    EXPECT_EQ(font.Color, c.Color) << c.FolderType << " " << c.Width;
    EXPECT_EQ(font.Size, c.Size) << c.FolderType << " " << c.Width;
  }
}

TEST_F(NavigationTreeTest, CustomColoursAndFontsOfTheNameColumn) {
  TVirtualNode* n = AddTop(5, 201);
  TDefTreeStyle& s = Data(n).Style;
  const Integer base = Tree()->Font()->Size();
  EXPECT_EQ(Paint(n, 0).Color, clBlack) << "no custom colour";
  s.fldrUseCustomColor = true;
  s.fldrfontcolor = 0x0000C0;
  EXPECT_EQ(Paint(n, 0).Color, static_cast<TColor>(0x0000C0));
  // clNone stands for no choice of colour, so the theme's text colour is used even though custom
  // colours are switched on.
  s.fldrfontcolor = static_cast<Integer>(clNone);
  EXPECT_EQ(Paint(n, 0).Color, ThemeWindowText);
  Tree()->SetSelected(n, true);
  EXPECT_EQ(Paint(n, 0).Color, clBlack) << "a selected node keeps the selection's colour";
  Tree()->SetSelected(n, false);
  // The font exactly as stored: a size of 1 to 99, the four styles.
  Tree()->Font()->SetStyle(TFontStyles().Include(fsBold));
  s.fldrusecustomfont = true;
  s.fldrfontname = u"DejaVu Serif";
  s.fldrfontsize = 14;
  s.fldrfontitalic = true;
  s.fldrfontstrikeout = true;
  TFontSeen font = Paint(n, 0);
  EXPECT_EQ(font.Name, u"DejaVu Serif");
  EXPECT_EQ(font.Size, 14);
  EXPECT_FALSE(font.Style.Contains(fsBold)) << "the tree's bold is not kept";
  EXPECT_TRUE(font.Style.Contains(fsItalic));
  EXPECT_FALSE(font.Style.Contains(fsUnderline));
  EXPECT_TRUE(font.Style.Contains(fsStrikeOut));
  // These lie outside the accepted range of sizes, so the tree's own size stays while the rest of
  // the custom font still applies.
  for (const Integer size : {0, 100, 1000}) {
    s.fldrfontsize = size;
    EXPECT_EQ(Paint(n, 0).Size, base) << size;
  }
  // The stored font stays in the record and has no effect once the switch is off; the tree's bold
  // is back.
  s.fldrusecustomfont = false;
  EXPECT_TRUE(Paint(n, 0).Style.Contains(fsBold));
}

TEST_F(NavigationTreeTest, RowHeightRule) {
  // The cases follow one rule: the largest of text, image and 14, plus 4. So 12 and 10 give 14 + 4
  // = 18, and 20 and 24 give 28. No image, or a result above 48, gives the plain height 16: an
  // image of 44 still makes 48, one of 45 falls back to 16.
  struct {
    Integer Text, Image, Height;
  } const cases[] = {
      {12, 0, 16},  {30, 0, 16},  {12, 16, 20}, {12, 10, 18}, {13, 14, 18}, {14, 10, 18}, {14, 16, 20},
      {16, 12, 20}, {20, 10, 24}, {20, 24, 28}, {16, 44, 48}, {16, 45, 16}, {44, 16, 48}, {45, 16, 16},
      {12, 1, 18},
  };
  for (const auto& c : cases) EXPECT_EQ(FolderNodeHeight(c.Text, c.Image), c.Height) << c.Text << " " << c.Image;

  // On a node: the image's height cached in its record, the text's from the
  // canvas's font.
  AddSolidPng(*Dm.ImageListFolders, 10, 10, 0xFF000000);
  for (Integer i = 1; i < 61; ++i) AddSolidPng(*Dm.ImageListFolders, 16, 16, 0xFF000000);
  AddSolidPng(*Dm.ImageListFolders, 30, 30, 0xFF000000);
  TBitmap bitmap;
  bitmap.SetSize(10, 10);
  bitmap.Canvas()->SetFont(Tree()->Font());
  const Integer th = bitmap.Canvas()->TextHeight(u"Wy");
  // 61 is a custom image in the list, 62 lies past its end and 5 is one of the type images. A
  // height of 0 here means that the folder type's image decides.
  struct {
    Integer ImageIndex;
    Integer FolderType;
    Integer ImageHeight;
  } const nodes[] = {{61, 201, 30}, {62, 201, 0}, {5, 1499, 0}};
  for (const auto& c : nodes) {
    TVirtualNode* n = AddTop(5, c.FolderType);
    Data(n).ImageIndex = c.ImageIndex;
    // Painting the name column is what measures the row: it caches the image's height in the
    // record and sets the node's height.
    Paint(n, 0);
    const Integer expected =
        c.ImageHeight != 0 ? c.ImageHeight : (Dm.GetFolderTypeImageIndex(c.FolderType) >= 0 ? 16 : 0);
    // Image 0 is the one type image that is not 16 pixels high, so the expected height above does
    // not hold for a type that uses it.
    if (Dm.GetFolderTypeImageIndex(c.FolderType) == 0 && c.ImageHeight == 0) continue;
    EXPECT_EQ(Data(n).ImageHeight, expected) << c.ImageIndex;
    EXPECT_EQ(static_cast<Integer>(n->NodeHeight()), FolderNodeHeight(th, expected)) << c.ImageIndex;
  }
}

TEST_F(NavigationTreeTest, DividerCodesPaintTheBackgroundAndTheBands) {
  const TColor back = RGB(200, 0, 0), line = RGB(0, 0, 200);
  Tree()->SetColor(RGB(255, 255, 255));
  // The codes from 10 have two parts. The tens choose the bands, 10 top, 20 bottom, 30 both, 40
  // none, and the units the fill, 0 solid, 1 vertical, 2 horizontal: 21 is a bottom band over a
  // vertical gradient. 1 to 3 are bands without a fill, and 5 and 43 paint nothing.
  struct {
    Integer Code;
    bool Top, Bottom;
    const char* Fill;  // "none", "solid", "vertical", "horizontal"
  } const cases[] = {
      {0, false, false, "none"},        {1, true, false, "none"},          {2, false, true, "none"},
      {3, true, true, "none"},          {10, true, false, "solid"},        {11, true, false, "vertical"},
      {12, true, false, "horizontal"},  {20, false, true, "solid"},        {21, false, true, "vertical"},
      {22, false, true, "horizontal"},  {30, true, true, "solid"},         {31, true, true, "vertical"},
      {32, true, true, "horizontal"},   {40, false, false, "solid"},       {41, false, false, "vertical"},
      {42, false, false, "horizontal"}, {5, false, false, "none"},         {43, false, false, "none"},
  };
  const TRect cell{0, 0, 100, 20};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Code);
    TVirtualNode* n = AddTop(5, 201);
    Data(n).Style.fldrDividerType = c.Code;
    Data(n).Style.fldrBackgroundColor = static_cast<Integer>(back);
    Data(n).Style.fldrDividerColor = static_cast<Integer>(line);
    Data(n).Style.fldrDividerHeight = 2;
    TBitmap bitmap;
    bitmap.SetPixelFormat(pf24bit);
    bitmap.SetSize(100, 20);
    // The cell is filled with a colour that no case uses, so an untouched background can be told
    // from a painted one.
    bitmap.Canvas()->Brush()->SetColor(clLime);
    bitmap.Canvas()->FillRect(cell);
    TRect content = cell;
    Dm.vstPlannersTreeBeforeCellPaint(Tree(), bitmap.Canvas(), n, 0, cpmPaint, cell, content);
    TCanvas* k = bitmap.Canvas();
    EXPECT_EQ(k->Pixel(50, 0) == line && k->Pixel(50, 1) == line, c.Top);
    EXPECT_EQ(k->Pixel(50, 19) == line && k->Pixel(50, 18) == line, c.Bottom);
    // The height of 2 covers the rows 0 and 1 at the top and 18 and 19 at the bottom; row 2
    // already belongs to the background.
    EXPECT_NE(k->Pixel(50, 2), line) << "bands of 2 pixels";
    const std::string fill = c.Fill;
    if (fill == "none") {
      EXPECT_EQ(k->Pixel(50, 10), clLime);
    }
    if (fill == "solid") {
      EXPECT_EQ(k->Pixel(2, 10), back);
      EXPECT_EQ(k->Pixel(97, 10), back);
    }
    if (fill == "vertical") {
      EXPECT_EQ(k->Pixel(2, 3), k->Pixel(97, 3)) << "rows of one colour";
      // The rows 3 and 16 lie inside both bands, so the comparison sees the gradient and not a
      // divider.
      EXPECT_NE(k->Pixel(50, 3), k->Pixel(50, 16));
    }
    if (fill == "horizontal") {
      EXPECT_EQ(k->Pixel(3, 4), k->Pixel(3, 15)) << "columns of one colour";
      EXPECT_NE(k->Pixel(3, 10), k->Pixel(96, 10));
    }
  }
  // The group header look: a gradient from the lightened base colour and a
  // line along the top.
  {
    TVirtualNode* n = AddTop(5, 201);
    Data(n).Style.fldrDividerType = 200;
    TBitmap bitmap;
    bitmap.SetPixelFormat(pf24bit);
    bitmap.SetSize(100, 20);
    TRect content = cell;
    Dm.vstPlannersTreeBeforeCellPaint(Tree(), bitmap.Canvas(), n, 0, cpmPaint, cell, content);
    TCanvas* k = bitmap.Canvas();
    EXPECT_EQ(k->Pixel(50, 0), ColorToRGB(ThemeBtnShadow));
    EXPECT_EQ(k->Pixel(3, 5), k->Pixel(3, 15));
    EXPECT_NE(k->Pixel(3, 10), k->Pixel(96, 10));
    const TColor face = ColorToRGB(ThemeBtnFace);
    const TColor left = k->Pixel(0, 10);
    // The gradient's first column is within a step of its start colour.
    for (const int shift : {0, 8, 16}) {
      // Each channel of the face colour is raised by 16 and stops at 255: 200 becomes 216, and 245
      // becomes 255 instead of running over into the next channel.
      const Integer want = std::min(255, static_cast<Integer>((face >> shift) & 0xFF) + 16);
      EXPECT_NEAR(static_cast<Integer>((left >> shift) & 0xFF), want, 2) << shift;
    }
  }
  // A node without a record is left alone.
  TVirtualNode* bare = Tree()->AddChild(nullptr);
  TBitmap bitmap;
  bitmap.SetSize(100, 20);
  bitmap.Canvas()->Brush()->SetColor(clLime);
  bitmap.Canvas()->FillRect(cell);
  TRect content = cell;
  Dm.vstPlannersTreeBeforeCellPaint(Tree(), bitmap.Canvas(), bare, 0, cpmPaint, cell, content);
  EXPECT_EQ(bitmap.Canvas()->Pixel(50, 0), clLime);
}

TEST_F(NavigationTreeTest, OnlyFoldersAndDocumentsAreRenamedInPlace) {
  // Section tops and fixed folders, such as 1300 and 1310, keep their captions and cannot be
  // edited. The types 1801 and 1901 depend on the id as well: with 5 they can be renamed, with 0
  // they cannot.
  struct {
    Integer FolderType;
    Integer Id;
    bool Allowed;
  } const cases[] = {
      {101, 5, true},   {102, 5, true},   {201, 5, true},  {202, 5, true},  {301, 5, true},  {302, 5, true},
      {401, 5, true},   {403, 5, true},   {501, 5, true},  {503, 5, true},  {601, 5, true},  {602, 5, true},
      {1101, 5, true},  {1202, 5, true},  {1301, 5, true}, {1501, 5, true}, {1502, 5, true}, {1730, 5, true},
      {1740, 5, true},  {1765, 5, true},  {1775, 5, true}, {1785, 5, true}, {1400, 5, true}, {1801, 5, true},
      {1901, 5, true},  {1801, 0, false}, {1901, 0, false}, {100, 5, false}, {200, 5, false}, {300, 5, false},
      {1300, 5, false}, {1310, 5, false}, {1760, 5, false}, {1790, 5, false}, {5100, 5, false},
  };
  for (const auto& c : cases) {
    // Starts as the opposite of the expected answer, so a handler that leaves the parameter alone
    // fails in each case.
    bool allowed = !c.Allowed;
    Dm.vstPlannersTreeEditing(Tree(), AddTop(c.Id, c.FolderType), 0, allowed);
    EXPECT_EQ(allowed, c.Allowed) << c.FolderType << " id " << c.Id;
  }
  bool allowed = true;
  Dm.vstPlannersTreeEditing(Tree(), Tree()->AddChild(nullptr), 0, allowed);
  EXPECT_FALSE(allowed) << "no record";
  // A new name has to be written to the table, so with Folders closed even a folder that could
  // otherwise be renamed refuses editing.
  Dm.Table("Folders").SetActive(false);
  allowed = true;
  Dm.vstPlannersTreeEditing(Tree(), AddTop(5, 201), 0, allowed);
  EXPECT_FALSE(allowed) << "no database";
}

// ---- images, order, collapsing ----

TEST_F(NavigationTreeTest, TheStateImageIsTheFlagMarkers) {
  TVirtualNode* n = AddTop(5, 201);
  auto state = [&] {
    // The start value is no valid answer. For a folder without a flag the handler has to write 0,
    // the empty marker, or -1, no image, depending on the setting.
    Integer index = -7;
    bool ghosted = false;
    Dm.vstPlannersTreeGetImageIndex(Tree(), n, ikState, 0, ghosted, index);
    return index;
  };
  Dm.Settings.ShowEmptyFlagMarkerInTree = true;
  EXPECT_EQ(state(), 0);
  Dm.Settings.ShowEmptyFlagMarkerInTree = false;
  EXPECT_EQ(state(), -1);
  // A marker whose row cannot be read shows as one without an icon.
  Data(n).Flags[0] = 4;
  EXPECT_EQ(state(), Dm.GetFlagImageIndex(4));
  Dm.Settings.ShowEmptyFlagMarkerInTree = true;
  EXPECT_EQ(state(), 0);
}

TEST_F(NavigationTreeTest, SiblingOrderModes) {
  TVirtualNode* top = AddTop(1, 100);
  // The names mix upper and lower case on purpose: by name beta comes before Delta, which a
  // comparison by character codes would turn round.
  struct {
    const char16_t* Name;
    Integer Order;
    Word Day;
  } const rows[] = {{u"beta", 2, 5}, {u"Alpha", 3, 9}, {u"gamma", 1, 1}, {u"Delta", 4, 3}};
  for (const auto& r : rows) {
    TVirtualNode* n = Tree()->AddChild(top);
    auto data = std::make_unique<TFolderNodeData>();
    data->Name = r.Name;
    data->order = r.Order;
    data->CreationDate = EncodeDate(2026, 1, r.Day);
    Tree()->SetNodeRecord(n, std::move(data));
  }
  using Names_t = std::vector<std::u16string>;
  // The modes are those of the query texts above, applied here to nodes already loaded. Outside
  // the journal tree each mode gives the order column: gamma 1, beta 2, Alpha 3, Delta 4.
  struct {
    Integer Mode;
    bool JournalTree;
    Names_t Order;
  } const cases[] = {
      {0, true, {u"gamma", u"beta", u"Alpha", u"Delta"}},  {1, true, {u"Alpha", u"beta", u"Delta", u"gamma"}},
      {2, true, {u"gamma", u"Delta", u"beta", u"Alpha"}},  {3, true, {u"gamma", u"Delta", u"beta", u"Alpha"}},
      {4, true, {u"Alpha", u"beta", u"Delta", u"gamma"}},  {1, false, {u"gamma", u"beta", u"Alpha", u"Delta"}},
      {4, false, {u"gamma", u"beta", u"Alpha", u"Delta"}},
  };
  for (const auto& c : cases) {
    Dm.Settings.JournalsTreeSortFieldOrder = c.Mode;
    Views.Journal = c.JournalTree ? Tree() : nullptr;
    Tree()->Sort(top, 0, sdAscending);
    EXPECT_EQ(Names(top), c.Order) << c.Mode << (c.JournalTree ? " journal" : " other");
  }
}

TEST_F(NavigationTreeTest, CollapsingAboveTheFocusMovesItToTheCollapsedNode) {
  const Integer a = AddRow({0, 201, u"A", 1, {}});
  const Integer b = AddRow({a, 201, u"B", 1, {}});
  AddRow({b, 201, u"C", 1, {}});
  AddRow({a, 201, u"B2", 2, {}});
  TVirtualNode* top = Expand(AddTop(a, 201));
  TVirtualNode* nb = Expand(top->Child(0));
  TVirtualNode* nc = nb->Child(0);
  TVirtualNode* nb2 = top->Child(1);
  Tree()->SetFocusedNode(nc);
  Tree()->SetSelected(nc, true);
  // The focused node disappears with this call. The collapse handler moves focus and selection to
  // the node that hid it, so they do not stay on an invisible one.
  Tree()->SetExpanded(nb, false);
  EXPECT_EQ(Tree()->FocusedNode(), nb);
  EXPECT_TRUE(Tree()->Selected(nb));
  EXPECT_FALSE(Tree()->Selected(nc));
  EXPECT_EQ(Tree()->SelectedCount(), 1u);
  // The focus elsewhere, or on the collapsed node itself, stays.
  Tree()->SetExpanded(nb, true);
  Tree()->SetFocusedNode(nb2);
  Tree()->ClearSelection();
  Tree()->SetSelected(nb2, true);
  Tree()->SetExpanded(nb, false);
  EXPECT_EQ(Tree()->FocusedNode(), nb2);
  EXPECT_TRUE(Tree()->Selected(nb2));
  Tree()->SetFocusedNode(top);
  // The focus is already on the node being collapsed, so nothing is moved, and nb2 keeps its
  // selection although it is now hidden.
  Tree()->SetExpanded(top, false);
  EXPECT_EQ(Tree()->FocusedNode(), top);
  EXPECT_TRUE(Tree()->Selected(nb2));
}

// ---- lookups ----

TEST_F(NavigationTreeTest, LookupsFindAndSelectNodesById) {
  // Top > A > A1 > A11, Top > B.
  const Integer top = AddRow({0, 201, u"Top", 1, {}});
  const Integer a = AddRow({top, 201, u"A", 1, {}});
  const Integer a1 = AddRow({a, 201, u"A1", 1, {}});
  const Integer a11 = AddRow({a1, 201, u"A11", 1, {}});
  const Integer b = AddRow({top, 201, u"B", 2, {}});
  TVirtualNode* topNode = AddTop(top, 201);
  // These two lookups search the nodes that exist. The folder is in the table, but its parent has
  // not been read, so they find nothing and also trigger no load.
  EXPECT_EQ(Dm.FindRootNodeById(Tree(), a), nullptr) << "not made yet";
  EXPECT_EQ(Dm.LocateRootNodeById(Tree(), a), nullptr);
  EXPECT_EQ(Loads, 0);
  // Every folder read on the way, nothing expanded.
  TVirtualNode* deep = Dm.SelectNodeById(Tree(), a11);
  ASSERT_NE(deep, nullptr);
  EXPECT_EQ(Data(deep).id, a11);
  EXPECT_EQ(Tree()->FocusedNode(), deep);
  EXPECT_TRUE(Tree()->Selected(deep));
  EXPECT_EQ(Tree()->SelectedCount(), 1u);
  EXPECT_FALSE(Tree()->Expanded(topNode));
  // A search that reads folders marks the program as busy. The depth must be back at 0, which
  // shows that each start was matched by an end.
  EXPECT_EQ(Dialogs.BusyDepth, 0);
  EXPECT_EQ(Dm.FindRootNodeById(Tree(), a11), deep);
  EXPECT_EQ(Dm.FindNodeById(Tree(), b), topNode->Child(1));
  EXPECT_EQ(Dm.FindNodeById(Tree(), 9999), nullptr);
  // The id -1 is also what GetNodeId returns for a node without a record, so passing that result
  // on to a lookup finds nothing instead of some other bare node.
  for (const Integer none : {-1}) {
    EXPECT_EQ(Dm.FindNodeById(Tree(), none), nullptr);
    EXPECT_EQ(Dm.SelectNodeById(Tree(), none), nullptr);
    EXPECT_EQ(Dm.FindRootNodeById(Tree(), none), nullptr);
    EXPECT_EQ(Dm.LocateRootNodeById(Tree(), none), nullptr);
  }
  EXPECT_EQ(Tree()->FocusedNode(), deep) << "a failed lookup leaves the selection";
  // Now that the nodes exist, this lookup finds the folder and also moves focus and selection to
  // it, which the Find lookups do not.
  TVirtualNode* na = Dm.LocateRootNodeById(Tree(), a);
  ASSERT_NE(na, nullptr);
  EXPECT_EQ(Tree()->FocusedNode(), na);
  EXPECT_FALSE(Tree()->Selected(deep));
  Dm.SelectRootNodeById(Tree(), a1);
  EXPECT_EQ(Data(Tree()->FocusedNode()).id, a1);
  EXPECT_EQ(Dialogs.BusyDepth, 0);
  EXPECT_EQ(Dm.GetNodeId(Tree(), na), a);
  EXPECT_EQ(Dm.GetNodeId(Tree(), Tree()->AddChild(nullptr)), -1);
  EXPECT_EQ(Dm.GetNodeId(Tree(), nullptr), -1);
}

TEST_F(NavigationTreeTest, ListLookupsReadTheListsOwnRecords) {
  TVirtualStringTree* list = Tree();
  // With several selections allowed, the counts of 1 below show that each lookup clears the
  // previous selection itself.
  list->SetMultiSelect(true);
  // A threaded list: 10 > {11, 12}, 20, 30 > {31}; 30's children are read
  // when asked for.
  std::map<Integer, std::vector<Integer>> children{{10, {11, 12}}, {30, {31}}};
  auto add = [&](TVirtualNode* Parent, Integer Id) {
    TVirtualNode* n = list->AddChild(Parent);
    list->SetNodeRecord(n, std::make_unique<TTestListRecord>(Id));
    // Marks the node as expandable without adding anything, so the tree asks OnInitChildren for
    // its children when a lookup gets there.
    if (children.count(Id)) list->SetHasChildren(n, true);
    return n;
  };
  // Replaces the handler that reads Folders. It refers to the local variables of this test, so it
  // must not run after the test's body has ended.
  list->OnInitChildren = [&](TBaseVirtualTree*, TVirtualNode* Node) {
    for (const Integer id : children[list->GetNodeRecord<TTestListRecord>(Node)->ListItemId()]) add(Node, id);
  };
  for (const Integer id : {10, 20, 30}) add(nullptr, id);
  using TLookup = TVirtualNode* (Tdm::*)(TBaseVirtualTree*, Integer);
  // The lookups share one signature, so one loop holds all seven to the same behaviour: find by
  // the record's id at any depth, focus, select alone, and return null for an unknown id.
  const TLookup lookups[] = {&Tdm::SelectTaskNode,     &Tdm::SelectMailNode,     &Tdm::SelectBookmarkNode,
                             &Tdm::SelectFinanceTransNode, &Tdm::SelectResourceNode, &Tdm::SelectContactNode,
                             &Tdm::SelectVaultNode};
  for (const TLookup lookup : lookups) {
    for (const Integer id : {12, 31, 20}) {
      TVirtualNode* n = (Dm.*lookup)(list, id);
      ASSERT_NE(n, nullptr) << id;
      EXPECT_EQ(list->GetNodeRecord<TTestListRecord>(n)->ListItemId(), id);
      EXPECT_EQ(list->FocusedNode(), n);
      EXPECT_EQ(list->SelectedCount(), 1u);
    }
    EXPECT_EQ((Dm.*lookup)(list, 99), nullptr);
    EXPECT_EQ(Dialogs.BusyDepth, 0);
  }
  // Several contacts at once: the first found is focused.
  EXPECT_TRUE(Dm.SelectContactNodes(list, {99, 31, 11, 20}));
  EXPECT_EQ(list->SelectedCount(), 3u);
  EXPECT_EQ(list->GetNodeRecord<TTestListRecord>(list->FocusedNode())->ListItemId(), 31);
  // An empty request still succeeds. It clears both the selection and the focus.
  EXPECT_TRUE(Dm.SelectContactNodes(list, {}));
  EXPECT_EQ(list->SelectedCount(), 0u);
  EXPECT_EQ(list->FocusedNode(), nullptr);
  // Folder records are no list records.
  TVirtualNode* folder = AddTop(12, 201);
  EXPECT_NE(Dm.SelectTaskNode(list, 12), folder);
}

// ---- the rules against a model, over random trees and users ----

TEST_F(NavigationTreeTest, RandomTreesShowWhatTheRulesAllowForRandomUsers) {
  // The seed can be set from outside and is part of each failure message, so a failing round can
  // be run again with the same trees and users.
  const unsigned seed = std::getenv("VX_NAVTREE_SEED") ? std::stoul(std::getenv("VX_NAVTREE_SEED")) : 20261217u;
  const int rounds = std::getenv("VX_NAVTREE_ROUNDS") ? std::stoi(std::getenv("VX_NAVTREE_ROUNDS")) : 6;
  std::mt19937 random(seed);
  // Gives 0 to n - 1, for n above 0. The generator's sequence is fixed by the C++ standard and the
  // remainder is taken by hand, so a seed means the same trees with any library.
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  // Folder types of three sections, their folders and documents.
  const std::vector<Integer> tops{200, 400, 1300};
  const std::map<Integer, std::vector<Integer>> inner{
      {200, {201, 202}}, {400, {401, 402}}, {1300, {1301, 1310, 1320, 1340}}};
  const std::map<Integer, Integer> sectionRight{{200, 4}, {400, 8}, {1300, 9}};
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE("seed " + std::to_string(seed) + " round " + std::to_string(round));
    // The rows: id → parent, type, order.
    struct TModelRow {
      Integer Parent, Type, Order;
    };
    std::map<Integer, TModelRow> rows;
    const Integer topType = tops[static_cast<std::size_t>(pick(3))];
    const Integer top = AddRow({0, topType, u"top", 1, {}});
    rows[top] = {0, topType, 1};
    std::vector<Integer> ids{top};
    const int count = 5 + pick(20);
    for (int i = 0; i < count; ++i) {
      // The parent is one of the rows already made, so there are no cycles and each row hangs
      // below the top. Documents can get children too, which the rules have to handle.
      const Integer parent = ids[static_cast<std::size_t>(pick(static_cast<int>(ids.size())))];
      const std::vector<Integer>& types = inner.at(topType);
      const Integer type = types[static_cast<std::size_t>(pick(static_cast<int>(types.size())))];
      // Distinct orders: the children's order is then the rows' order.
      const Integer order = 1000 - i * 7 + pick(5);
      const Integer id = AddRow({parent, type, u"n", order, {}});
      rows[id] = {parent, type, order};
      ids.push_back(id);
    }
    // A user: an administrator, or restricted with some rights and grants.
    const bool admin = pick(4) == 0;
    std::vector<Integer> rights;
    if (pick(2) == 0) rights.push_back(sectionRight.at(topType));
    // A right from 1 to 12 that may belong to another section or repeat the one above; neither may
    // change what the rules say.
    if (pick(3) == 0) rights.push_back(pick(12) + 1);
    std::vector<Integer> granted;
    for (const Integer id : ids)
      if (pick(6) == 0) granted.push_back(id);
    SignInAs(admin, rights, granted);
    auto holds = [&](Integer Right) {
      return admin || std::find(rights.begin(), rights.end(), Right) != rights.end();
    };
    auto isGranted = [&](Integer Id) {
      return admin || std::find(granted.begin(), granted.end(), Id) != granted.end();
    };
    // The model: a node opens when the user holds its type's right, it or
    // an ancestor is granted; a child shows when its type's right is held
    // (documents and mail folders), it is granted, or its parent lies in a
    // granted branch.
    std::function<bool(Integer)> inGrantedBranch = [&](Integer Id) -> bool {
      // Climbs to the top row, whose parent is 0, and stops there. The test for 0 comes first, so
      // the map is not asked for a row that does not exist.
      return Id != 0 && (isGranted(Id) || inGrantedBranch(rows[Id].Parent));
    };
    auto opens = [&](Integer Id) {
      const Integer t = rows[Id].Type;
      // Plain folders such as 201, 401 and 1301 are missing from these lists: no right opens them,
      // so they depend on a grant on themselves or above.
      const bool typeRight = (t == 200 || t == 202) ? holds(4)
                             : (t == 400 || t == 402) ? holds(8)
                             : (t == 1300 || t == 1310 || t == 1320 || t == 1340) ? holds(9)
                                                                                  : false;
      return admin || inGrantedBranch(Id) || typeRight;
    };
    auto shows = [&](Integer Parent, Integer Id) {
      const Integer t = rows[Id].Type;
      // The same rights as for opening, without the section tops, since those do not occur as
      // children.
      const bool typeRight = t == 202 ? holds(4) : t == 402 ? holds(8) : (t == 1310 || t == 1320 || t == 1340) ? holds(9) : false;
      return admin || typeRight || isGranted(Id) || inGrantedBranch(Parent);
    };
    std::function<std::vector<Integer>(Integer)> expected = [&](Integer Id) {
      std::vector<std::pair<Integer, Integer>> kids;
      if (opens(Id))
        for (const auto& [id, row] : rows)
          if (row.Parent == Id && shows(Id, id)) kids.emplace_back(row.Order, id);
      // Sorted by order first, as the query sorts them. The id would decide between equal orders,
      // which the rows above avoid.
      std::sort(kids.begin(), kids.end());
      std::vector<Integer> result;
      for (const auto& k : kids) result.push_back(k.second);
      return result;
    };
    // The tree, every node expanded as it comes.
    NewTree();
    TVirtualNode* root = AddTop(top, topType);
    for (TVirtualNode* n = root; n != nullptr; n = Tree()->GetNext(n)) {
      // Expanding comes before the step to the next node, so the children just read are visited in
      // turn and the walk reaches each level.
      Tree()->SetExpanded(n, true);
      std::vector<Integer> got;
      for (Cardinal i = 0; i < n->ChildCount(); ++i) got.push_back(Data(n->Child(i)).id);
      ASSERT_EQ(got, expected(Data(n).id)) << "children of " << Data(n).id;
    }
    // Every row's node is found by id exactly when the model reaches it.
    std::set<Integer> reached{top};
    for (TVirtualNode* n = root; n != nullptr; n = Tree()->GetNext(n)) reached.insert(Data(n).id);
    // The whole tree has been read by now, so a folder that is not found is one the user may not
    // see. Hidden folders must not be reachable through a lookup either.
    for (const Integer id : ids) EXPECT_EQ(Dm.FindRootNodeById(Tree(), id) != nullptr, reached.count(id) == 1);
    // The next round starts from an empty table.
    for (const Integer id : ids) ASSERT_TRUE(Dm.Table("Folders").LocateAndDelete("id", Variant(id), {}));
  }
}

// ---- a picture ----

TEST_F(NavigationTreeTest, ScreenshotOfAMailTree) {
  // The shades differ a little from image to image. The index is added to the lowest channel,
  // which goes from 0xA0 to 0xDC at most and does not spill into the next one.
  for (Integer i = 0; i < 61; ++i) AddSolidPng(*Dm.ImageListFolders, 16, 16, 0xFF6080A0 + static_cast<TColor32>(i));
  const Integer top = AddRow({0, 1300, u"", 1, {}});
  AddRow({top, 1310, u"", 1, [](TPlixDBTable& t) {
            t.SetInteger("NumOfItems", 12);
            t.SetInteger("numofread_user1", 9);
            t.SetInteger("flag1", 3);
          }});
  const Integer projects = AddRow({top, 1301, u"Projects", 2, [](TPlixDBTable& t) {
                                     t.SetInteger("NumOfItems", 5);
                                     t.SetInteger("numofread_user1", 5);
                                     // Draws a solid background with a band at the top and the
                                     // bottom, one pixel high by flag4 below.
                                     t.SetInteger("flag2", 30);
                                     t.SetInteger("flag3", 0x00A0A0A0);
                                     t.SetInteger("flag4", 1);
                                     t.SetInteger("flag5", 0x00E8F0FF);
                                   }});
  // No read count is set, so both messages are unread. Projects itself is fully read and stays
  // collapsed, so it is the setting for subfolders that makes it bold in the picture.
  AddRow({projects, 1301, u"Unread inside", 1, [](TPlixDBTable& t) {
            t.SetInteger("NumOfItems", 2);
          }});
  AddRow({top, 1340, u"", 3, [](TPlixDBTable& t) { t.SetInteger("NumOfItems", 40); t.SetInteger("numofread_user1", 40); }});
  AddRow({top, 1301, u"Custom colour", 4, [](TPlixDBTable& t) {
            t.SetBoolean("fldrUseCustomColor", true);
            t.SetInteger("fldrfontcolor", 0x000080C0);
            t.SetBoolean("fldrusecustomfont", true);
            t.SetBoolean("fldrfontitalic", true);
            t.SetInteger("flag2", 12);
            t.SetInteger("flag5", 0x00C0FFC0);
          }});
  AddRow({top, 1350, u"", 5, {}});
  for (Integer i = 0; i < 2; ++i) {
    Dm.Table("EmailList").Append();
    Dm.Table("EmailList").Post();
  }
  Dm.Settings.MessagesShowSubFolderCumBold = true;
  Tree()->SetImages(Dm.ImageListFolders);
  TVirtualNode* root = Expand(AddTop(top, 1300));
  // The third child is the folder of type 1340, a fully read one, so the selection does not cover
  // a bold or coloured row.
  Tree()->SetFocusedNode(root->Child(2));
  Tree()->SetSelected(root->Child(2), true);
  // Painting sets the row heights, so the picture has to be taken before the height is checked at
  // the end.
  ASSERT_TRUE(Host->GrabPng((ShotFolder() / "navigation-tree-mail.png").string()));
  // Bold rows measured, the rest by the text alone.
  EXPECT_EQ(Text(root->Child(0), 1), u" 12[3]  ");
  EXPECT_EQ(Text(root, 1), u" All 2   ");
  EXPECT_GE(root->Child(0)->NodeHeight(), 16u);
}

TEST_F(NavigationTreeTest, ScreenshotOfAJournalTree) {
  const Integer top = AddRow({0, 100, u"Journal", 1, {}});
  const Integer trip = AddRow({top, 101, u"Trip", 1, [](TPlixDBTable& t) {
                                 t.SetDateTime("CreationDate", EncodeDate(2026, 6, 2));
                               }});
  for (const auto& [name, day] : std::vector<std::pair<const char16_t*, Word>>{{u"Arrival", 3}, {u"Harbour walk", 4}})
    AddRow({trip, 102, name, 1, [d = day](TPlixDBTable& t) { t.SetDateTime("CreationDate", EncodeDate(2026, 6, d)); }});
  AddRow({top, 102, u"Quiet evening", 2, [](TPlixDBTable& t) {
            t.SetDateTime("CreationDate", EncodeDate(2026, 12, 16) + 0.8);
            t.SetInteger("flag2", 2);
            t.SetInteger("flag3", 0x00C08040);
            t.SetInteger("flag4", 1);
          }});
  Views.Journal = Tree();
  Views.Mode = 2;
  Dm.Settings.JournalsTreeSortFieldOrder = 3;
  // One width for each look of the date column: 300 shows the long date, 220 the short one, and
  // 140 is below the limit of 150 and shows none.
  for (const Integer width : {300, 220, 140}) {
    NewTree();
    // The tree made just above is a different object from the one set before the loop, so it has
    // to be named as the journal again.
    Views.Journal = Tree();
    Tree()->SetWidth(width);
    // Divides the width between the columns with 4 pixels to spare: 300 gives 165 and 131, 140
    // gives 77 and 59.
    Tree()->Header()->Columns()->Items(0)->SetWidth(width * 11 / 20);
    Tree()->Header()->Columns()->Items(1)->SetWidth(width - width * 11 / 20 - 4);
    TVirtualNode* root = Expand(AddTop(top, 100));
    Expand(root->Child(0));
    ASSERT_TRUE(Host->GrabPng((ShotFolder() / ("navigation-tree-journal-" + std::to_string(width) + ".png")).string()));
    // The setting sorts oldest first, so the second child is the entry of December after the
    // folder of June. Its text consists of blanks alone exactly when the tree is narrower than
    // 150.
    EXPECT_EQ(Text(root->Child(1), 1).find_first_not_of(u' ') == WideString::npos, width < 150) << width;
  }
}

}  // namespace
