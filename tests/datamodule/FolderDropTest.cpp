// Folders dragged within a section tree and list items dropped onto a
// folder, over a database with the program's tables: which drops are
// refused, the rows and nodes a drop moves, and the folders' item counts.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "DataModuleTestSupport.h"
#include "FolderTreeTestSupport.h"
#include "TreeHost.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/DatabaseSchema.h"
#include "datamodule/NavigationTree.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/uDM.h"
#include "engine/components/ZDRTable.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/Variant.h"
#include "tests/support/TestFolder.h"

namespace {

// The tables that list items can be dropped from. They match the lists in the drop test below.
const char* const ItemTables[] = {"TaskEvents", "Vault", "Resources", "FinanceTrans", "Bookmarks", "Contacts"};

// Holds the same folder tree twice, as rows in Folders and as nodes in a tree, because a drop has
// to change both alike. Data and TreeChildren read the nodes, Row and StoredChildren the rows, and
// the tests compare the two.
class FolderDropTest : public ::testing::Test {
protected:
  FolderDropTest() {
    ConnectWithTables(Dm, Folder / "main.vxm", {"Folders"});
    // Ids count from 0 and a folder or item needs an id above 0.
    Dm.Table("Folders").Append();
    Dm.Table("Folders").Post();
    // Top
    //   A
    //     A1
    //   B
    //     B1
    //     B2
    Top = AddFolder(nullptr, 201, u"Top");
    A = AddFolder(Top, 201, u"A");
    A1 = AddFolder(A, 201, u"A1");
    B = AddFolder(Top, 201, u"B");
    B1 = AddFolder(B, 201, u"B1");
    B2 = AddFolder(B, 201, u"B2");
  }
  // The tree goes before the database it was filled from is disconnected.
  ~FolderDropTest() override {
    Host.reset();
    Disconnect(Dm);
  }

  // The tables of the lists, as an open brings them up to date (the
  // resources' FolderId among the added columns), each with a filler row.
  void OpenItemTables() {
    for (const char* name : ItemTables) OpenTableWithFillerRow(Dm, name);
  }
  // NumOfItems is stored as given and need not match the rows that exist.
  TVirtualNode* AddFolder(TVirtualNode* Parent, Integer FolderType, const std::u16string& Name,
                          Integer NumOfItems = 0) {
    return AddFolderRowAndNode(Dm, Tree(), Parent, FolderType, Name, NumOfItems);
  }
  // Returns the id the engine gave the new item.
  Integer AddItem(const char* TableName, const char* Column, Integer FolderId) {
    TPlixDBTable& table = Dm.Table(TableName);
    table.Append();
    table.SetInteger(Column, FolderId);
    table.Post();
    return static_cast<Integer>(table.GetLastAutoInc("id"));
  }
  Integer ItemFolder(const char* TableName, const char* Column, Integer ItemId) {
    TPlixDBTable& table = Dm.Table(TableName);
    EXPECT_TRUE(table.Locate("id", Variant(ItemId), {}));
    return table.GetInteger(Column);
  }
  // Makes the host on the first call, which comes from the constructor's first AddFolder.
  TVirtualStringTree* Tree() {
    if (Host == nullptr) Host = std::make_unique<TTreeHost>();
    return Host->Tree;
  }
  TFolderNodeData& Data(TVirtualNode* Node) { return *Tree()->GetNodeRecord<TFolderNodeData>(Node); }
  Integer Id(TVirtualNode* Node) { return Data(Node).id; }
  // Reads the stored value and moves the cursor of Folders. An unknown id fails the test but
  // doesn't stop it.
  Integer Row(Integer FolderId, const char* Column) {
    TPlixDBTable& folders = Dm.Table("Folders");
    EXPECT_TRUE(folders.Locate("id", Variant(FolderId), {}));
    return folders.GetInteger(Column);
  }
  // The names of the rows under ParentId by their order, as the tree reads
  // them when it loads a folder's children.
  std::vector<std::u16string> StoredChildren(Integer ParentId) {
    std::vector<std::pair<Integer, std::u16string>> rows;
    TPlixDBTable& folders = Dm.Table("Folders");
    // The fixture's rows have small ids.
    for (Integer id = 1; id < 100; ++id)
      if (folders.Locate("id", Variant(id), {}) && folders.GetInteger("ParentId") == ParentId)
        rows.emplace_back(folders.GetInteger("order"), folders.GetWideString("Name"));
    // Rows with equal order numbers keep their id order, so the result doesn't vary between runs.
    std::stable_sort(rows.begin(), rows.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    std::vector<std::u16string> names;
    for (const auto& row : rows) names.push_back(row.second);
    return names;
  }
  std::vector<std::u16string> TreeChildren(TVirtualNode* Parent) {
    std::vector<std::u16string> names;
    for (Cardinal i = 0; i < Parent->ChildCount(); ++i) names.push_back(Data(Parent->Child(i)).Name);
    return names;
  }

  // Declared first and so destroyed last, after the data module that uses the file in it.
  TTestFolder Folder{"folderdrop"};
  Tdm Dm{nullptr};
  std::unique_ptr<TTreeHost> Host;
  TVirtualNode *Top = nullptr, *A = nullptr, *A1 = nullptr, *B = nullptr, *B1 = nullptr, *B2 = nullptr;
};

// Tries each forbidden pair in all three modes, because the rule concerns the two nodes and not
// the place: next to A1 is inside A just as much as below it.
TEST_F(FolderDropTest, AFolderCannotGoOntoItselfItsSubtreeOrTheFocusedNode) {
  // B2 would be a proper target for A; it is refused here because it has the focus.
  Tree()->SetFocusedNode(B2);
  struct {
    const char* Case;
    TVirtualNode* Source;
    TVirtualNode* Target;
  } const refused[] = {
      {"no target", A, nullptr},
      {"itself", A, A},
      {"its child", A, A1},
      {"the focused node", A, B2},
      {"a grandchild", Top, B1},
  };
  for (const TVTNodeAttachMode mode : {amInsertBefore, amInsertAfter, amAddChildLast}) {
    for (const auto& c : refused) {
      SCOPED_TRACE(std::string(c.Case) + " mode " + std::to_string(mode));
      EXPECT_FALSE(Dm.CanDropFolder(Tree(), c.Source, c.Target));
      EXPECT_FALSE(Dm.DropFolder(Tree(), c.Source, c.Target, mode));
    }
  }
  // Nothing moved, in the tree or the table.
  EXPECT_EQ(TreeChildren(Top), (std::vector<std::u16string>{u"A", u"B"}));
  EXPECT_EQ(TreeChildren(A), (std::vector<std::u16string>{u"A1"}));
  EXPECT_EQ(Row(Id(A1), "ParentId"), Id(A));
  EXPECT_EQ(Row(Id(A), "ParentId"), Id(Top));
  // An allowed pair under the same conditions, so the refusals above don't come from a check that
  // refuses everything.
  EXPECT_TRUE(Dm.CanDropFolder(Tree(), A1, B1));
}

// Drops A1 next to B2, once above and once below, and checks the new parent and order in both the
// tree and the table. The node pointers stay usable, as a move keeps the node.
TEST_F(FolderDropTest, AboveOrBelowANodeOfAnotherParentTheFolderTakesThatParent) {
  struct {
    const char* Case;
    TVTNodeAttachMode Mode;
    std::vector<std::u16string> Order;
  } const cases[] = {
      {"above", amInsertBefore, {u"B1", u"A1", u"B2"}},
      {"below", amInsertAfter, {u"B1", u"B2", u"A1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Case);
    TVirtualNode* const target = B2;
    ASSERT_TRUE(Dm.DropFolder(Tree(), A1, target, c.Mode));
    EXPECT_EQ(A1->Parent(), B);
    EXPECT_EQ(TreeChildren(B), c.Order);
    EXPECT_TRUE(TreeChildren(A).empty());
    // The target is expanded although the folder became its sibling and not its child.
    EXPECT_TRUE(Tree()->Expanded(target));
    // Read back as the next load reads it: under B, in the new order.
    EXPECT_EQ(Row(Id(A1), "ParentId"), Id(B));
    EXPECT_EQ(StoredChildren(Id(B)), c.Order);
    EXPECT_TRUE(StoredChildren(Id(A)).empty());
    // The order numbers run from 1 without gaps: after the drop above B2 they are B1 1, A1 2, B2
    // 3.
    for (Cardinal i = 0; i < B->ChildCount(); ++i) EXPECT_EQ(Data(B->Child(i)).order, static_cast<Integer>(i) + 1);
    // Back under A for the next case.
    ASSERT_TRUE(Dm.DropFolder(Tree(), A1, A, amAddChildLast));
    // A1 has left B, so the folders there are numbered again and the second case doesn't depend on
    // the numbers of the first.
    Dm.RenumberFolders(Tree(), B1);
  }
}

TEST_F(FolderDropTest, AFolderMovedToTheTopLevelGetsParentZero) {
  ASSERT_TRUE(Dm.DropFolder(Tree(), B1, Top, amInsertBefore));
  // A top-level node hangs from the tree's hidden root, which is no folder, so the row stores 0 as
  // its parent.
  EXPECT_EQ(B1->Parent(), Tree()->RootNode());
  EXPECT_EQ(Row(Id(B1), "ParentId"), 0);
  // The filler row has id 0 and StoredChildren starts at 1, so it doesn't appear here.
  EXPECT_EQ(StoredChildren(0), (std::vector<std::u16string>{u"B1", u"Top"}));
}

// The folder moves with its subtree: A1 stays below A, and its own row keeps the same ParentId.
TEST_F(FolderDropTest, OntoANodeTheFolderBecomesItsLastChild) {
  ASSERT_TRUE(Dm.DropFolder(Tree(), A, B, amAddChildLast));
  EXPECT_EQ(TreeChildren(Top), (std::vector<std::u16string>{u"B"}));
  EXPECT_EQ(TreeChildren(B), (std::vector<std::u16string>{u"B1", u"B2", u"A"}));
  EXPECT_EQ(TreeChildren(A), (std::vector<std::u16string>{u"A1"}));
  EXPECT_TRUE(Tree()->Expanded(B));
  EXPECT_EQ(Row(Id(A), "ParentId"), Id(B));
  EXPECT_EQ(Row(Id(A1), "ParentId"), Id(A));
}

// A refused drop must leave the tree alone too, or it would show a move that the next load doesn't
// know. The table is opened again to read the row back.
TEST_F(FolderDropTest, WithFoldersClosedADropDoesNothing) {
  Dm.Table("Folders").SetActive(false);
  EXPECT_FALSE(Dm.DropFolder(Tree(), A1, B, amAddChildLast));
  EXPECT_FALSE(Dm.DropFolder(Tree(), A1, B1, amInsertBefore));
  EXPECT_EQ(TreeChildren(A), (std::vector<std::u16string>{u"A1"}));
  EXPECT_EQ(TreeChildren(B), (std::vector<std::u16string>{u"B1", u"B2"}));
  Dm.Table("Folders").SetActive(true);
  EXPECT_EQ(Row(Id(A1), "ParentId"), Id(A));
}

// Runs the same drop for each list kind. Source and target types may differ, as with finance (1790
// to 1765) or bookmarks (1101 to 5100), as long as the target takes that kind of item.
TEST_F(FolderDropTest, ListItemsDroppedOnAFolderMoveWithBothCounts) {
  struct {
    TDroppedListKind Kind;
    const char* TableName;
    const char* Column;
    Integer SourceType;
    Integer TargetType;
    Integer RefusingType;
  } const lists[] = {
      {dlTasks, "TaskEvents", "FolderId", 301, 301, 601},
      {dlVault, "Vault", "FolderId", 1201, 1201, 301},
      {dlResources, "Resources", "FolderId", 1501, 1501, 1201},
      {dlFinance, "FinanceTrans", "FolderId", 1790, 1765, 1101},
      {dlBookmarks, "Bookmarks", "FolderId", 1101, 5100, 1501},
      {dlContacts, "Contacts", "Folder", 601, 5600, 1101},
  };
  OpenItemTables();
  for (const auto& l : lists) {
    SCOPED_TRACE(l.TableName);
    // The count says 5 although three items are made below. This shows that a drop adjusts the
    // stored counts by the items moved and doesn't count the rows anew.
    TVirtualNode* source = AddFolder(B, l.SourceType, u"from", 5);
    TVirtualNode* target = AddFolder(B, l.TargetType, u"to", 1);
    TVirtualNode* refusing = AddFolder(B, l.RefusingType, u"other", 0);
    const Integer first = AddItem(l.TableName, l.Column, Id(source));
    const Integer second = AddItem(l.TableName, l.Column, Id(source));
    const Integer stays = AddItem(l.TableName, l.Column, Id(source));
    // The focused folder is the one whose items the list shows, and so the source whose count goes
    // down.
    Tree()->SetFocusedNode(source);

    // A folder of another section's type takes none, and nothing changes.
    EXPECT_EQ(Dm.DropListItemsOnFolder(Tree(), refusing, l.Kind, {first, second}), 0);
    EXPECT_EQ(ItemFolder(l.TableName, l.Column, first), Id(source));
    EXPECT_EQ(Row(Id(source), "NumOfItems"), 5);
    // Nor the folder whose items the list shows.
    EXPECT_EQ(Dm.DropListItemsOnFolder(Tree(), source, l.Kind, {first}), 0);

    // Ids of 0 and of no row are passed over.
    EXPECT_EQ(Dm.DropListItemsOnFolder(Tree(), target, l.Kind, {first, 0, second, 99999}), 2);
    EXPECT_EQ(ItemFolder(l.TableName, l.Column, first), Id(target));
    EXPECT_EQ(ItemFolder(l.TableName, l.Column, second), Id(target));
    EXPECT_EQ(ItemFolder(l.TableName, l.Column, stays), Id(source));
    // Two of the four ids were moved: 5 - 2 = 3 for the source and 1 + 2 = 3 for the target.
    EXPECT_EQ(Row(Id(source), "NumOfItems"), 3);
    EXPECT_EQ(Row(Id(target), "NumOfItems"), 3);
    EXPECT_EQ(Data(source).NumOfItems, 3);
    EXPECT_EQ(Data(target).NumOfItems, 3);
    EXPECT_EQ(Row(Id(refusing), "NumOfItems"), 0);
  }
}

// Makes one chosen Post throw during a drop of three items and checks that rows, stored counts and
// the nodes' counts are all as before. A drop is whole or not done at all, otherwise the counts
// would no longer fit the items.
TEST_F(FolderDropTest, ADropFailingMidwayMovesNothing) {
  OpenItemTables();
  TVirtualNode* source = AddFolder(B, 301, u"from", 3);
  TVirtualNode* target = AddFolder(B, 301, u"to", 1);
  const Integer items[] = {AddItem("TaskEvents", "FolderId", Id(source)), AddItem("TaskEvents", "FolderId", Id(source)),
                           AddItem("TaskEvents", "FolderId", Id(source))};
  Tree()->SetFocusedNode(source);
  // The second item's row, then the second count, then the last count of
  // the drop fail: each time the rows and counts stay as they were.
  const struct {
    // Each moved item changes two counts, the source's and the target's, so three items make six
    // posts on Folders and the sixth is the last.
    const char* TableName;
    Integer FailingPost;
  } failures[] = {{"TaskEvents", 2}, {"Folders", 2}, {"Folders", 6}};
  for (const auto& f : failures) {
    SCOPED_TRACE(std::string(f.TableName) + " post " + std::to_string(f.FailingPost));
    Integer posts = 0;
    // The handler refers to this round's counter, so it has to be taken off again before the round
    // ends.
    Dm.Table(f.TableName).EngineTable()->BeforePost = [&](TDataSet*) {
      if (++posts == f.FailingPost) throw Exception("the disk is full");
    };
    std::vector<Integer> moved;
    EXPECT_EQ(Dm.DropListItemsOnFolder(Tree(), target, dlTasks, {items[0], items[1], items[2]}, &moved), 0);
    Dm.Table(f.TableName).EngineTable()->BeforePost = nullptr;
    // The drop stops at the failing post, and undoing it posts nothing more to this table.
    EXPECT_EQ(posts, f.FailingPost);
    EXPECT_TRUE(moved.empty());
    for (const Integer item : items) EXPECT_EQ(ItemFolder("TaskEvents", "FolderId", item), Id(source));
    EXPECT_EQ(Row(Id(source), "NumOfItems"), 3);
    EXPECT_EQ(Row(Id(target), "NumOfItems"), 1);
    // The nodes' counts must go back too, not just the stored ones.
    EXPECT_EQ(Data(source).NumOfItems, 3);
    EXPECT_EQ(Data(target).NumOfItems, 1);
  }
  // With nothing failing the same drop goes through whole.
  EXPECT_EQ(Dm.DropListItemsOnFolder(Tree(), target, dlTasks, {items[0], items[1], items[2]}), 3);
  // All three items left the source, 3 - 3 = 0, and the target has 1 + 3 = 4.
  EXPECT_EQ(Row(Id(source), "NumOfItems"), 0);
  EXPECT_EQ(Row(Id(target), "NumOfItems"), 4);
  for (const Integer item : items) EXPECT_EQ(ItemFolder("TaskEvents", "FolderId", item), Id(target));
}

}  // namespace
