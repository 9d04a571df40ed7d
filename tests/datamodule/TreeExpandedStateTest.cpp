// The expanded folders of a section tree through the per-database state
// file and back, and a node's path of ids restoring the tree down to it.
// The tree loads its children lazily from a map of folder ids, as the
// section trees load theirs from the folder table.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "DataModuleTestSupport.h"
#include "TreeHost.h"
#include "controls/plixRegistry.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/AppFolders.h"
#include "datamodule/NavigationTree.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/uDM.h"
#include "tests/support/TestFolder.h"

namespace {

namespace fs = std::filesystem;

const char* const kNoteboardStateKey = "NoteboardTreeExpandedNodes";

class TreeExpandedStateTest : public ::testing::Test {
protected:
  TreeExpandedStateTest() {
    fs::create_directories(Folder.Path() + "prog");
    Dm.SetFolders(TAppFolders::InFolder(Folder.Path() + "prog/"));
    TPlixDB& db = Dm.VxOrg();
    db.OpenEmbedded(db.DatabaseName());
    db.SetDatabaseFileName(Folder.Path() + "Home.vxm");
    db.EngineDatabase()->CreateDatabase();
    db.SetConnected(true);
    NewTree();
  }
  ~TreeExpandedStateTest() override {
    Host.reset();
    Dm.VxOrg().SetConnected(false);
  }

  // A fresh tree holding the top folders, all collapsed.
  void NewTree() {
    Host = std::make_unique<TTreeHost>();
    Tree()->OnInitChildren = [this](TBaseVirtualTree* Sender, TVirtualNode* Node) {
      ++ChildLoads;
      for (const Integer id : Children[Sender->GetNodeRecord<TFolderNodeData>(Node)->id]) AddNode(Node, id);
    };
    for (const Integer id : Children[0]) AddNode(nullptr, id);
  }
  void AddNode(TVirtualNode* Parent, Integer Id) {
    TVirtualNode* node = Tree()->AddChild(Parent);
    auto data = std::make_unique<TFolderNodeData>();
    data->id = Id;
    Tree()->SetNodeRecord(node, std::move(data));
    Tree()->SetHasChildren(node, !Children[Id].empty());
  }
  TVirtualStringTree* Tree() { return Host->Tree; }
  // The node made so far (FindNodeById would read the children on the way).
  TVirtualNode* Node(Integer Id) { return Dm.FindRootNodeById(Tree(), Id); }
  void Expand(std::initializer_list<Integer> Ids) {
    for (const Integer id : Ids) Tree()->SetExpanded(Node(id), true);
  }
  // The ids of the expanded nodes made so far, in tree order.
  std::vector<Integer> ExpandedIds() {
    std::vector<Integer> ids;
    for (TVirtualNode* n = Tree()->GetFirst(); n != nullptr; n = Tree()->GetNext(n))
      if (Tree()->Expanded(n)) ids.push_back(Tree()->GetNodeRecord<TFolderNodeData>(n)->id);
    return ids;
  }
  std::string StatesFile() const { return Folder.Path() + "prog/DatabaseStates.ini"; }
  AnsiString Stored(const AnsiString& Section) {
    TplixRegistry store(StatesFile());
    if (!store.OpenKey(Section, false) || !store.ValueExists(kNoteboardStateKey)) return "(none)";
    return store.ReadString(kNoteboardStateKey);
  }
  void Store(const AnsiString& Section, const AnsiString& Value) {
    TplixRegistry store(StatesFile());
    ASSERT_TRUE(store.OpenKey(Section, true));
    store.WriteString(kNoteboardStateKey, Value);
    store.CloseKey();
    store.Close();
  }

  // 1 > 2 > 4 > 5, 1 > 3 > 6, 7 > 8 > 9, 12 > 13; 0 holds the top folders.
  std::map<Integer, std::vector<Integer>> Children{
      {0, {1, 7, 12}}, {1, {2, 3}}, {2, {4}}, {4, {5}}, {3, {6}}, {7, {8}}, {8, {9}}, {12, {13}}};
  int ChildLoads = 0;
  TTestFolder Folder{"treestate"};
  Tdm Dm{nullptr};
  std::unique_ptr<TTreeHost> Host;
};

TEST_F(TreeExpandedStateTest, SavesTheShownExpandedFoldersInDisplayOrder) {
  Expand({1, 2, 4, 12, 7, 8});
  // 8 stays expanded under a collapsed 7: it is not shown, so not kept.
  Tree()->SetExpanded(Node(7), false);
  Dm.SaveTreeExpandedState(WideString(u"NoteboardTreeExpandedNodes"), Tree());
  EXPECT_EQ(Stored("Home0"), "1,2,4,12,");

  // Nothing expanded: an empty list.
  NewTree();
  Dm.SaveTreeExpandedState(WideString(u"NoteboardTreeExpandedNodes"), Tree());
  EXPECT_EQ(Stored("Home0"), "");

  // Another user's list is a section of its own.
  Expand({7});
  Dm.UserResourceId = 2;
  Dm.SaveTreeExpandedState(WideString(u"NoteboardTreeExpandedNodes"), Tree());
  EXPECT_EQ(Stored("Home2"), "7,");
  EXPECT_EQ(Stored("Home0"), "");
}

TEST_F(TreeExpandedStateTest, RestoringExpandsTheListedFoldersAndPassesOverTheRest) {
  struct {
    const char* List;
    std::vector<Integer> Expanded;
  } const cases[] = {
      {"7,x, ,12,", {7, 12}},
      {"1,2,4,12,", {1, 2, 4, 12}},
      // A child listed before its parent is not made yet when it comes up.
      {"2,1,", {1}},
      {"-1,99,,", {}},
      {"", {}},
      {" 3 ,1,3,", {1, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.List);
    Store("Home0", c.List);
    NewTree();
    Dm.RestoreTreeExpandedState(WideString(u"NoteboardTreeExpandedNodes"), Tree());
    EXPECT_EQ(ExpandedIds(), c.Expanded);
  }
  // No section for this user: nothing changes.
  Dm.UserResourceId = 5;
  NewTree();
  Dm.RestoreTreeExpandedState(WideString(u"NoteboardTreeExpandedNodes"), Tree());
  EXPECT_TRUE(ExpandedIds().empty());
}

TEST_F(TreeExpandedStateTest, SavedThenRestoredGivesTheSameTreeAndReadsChildrenAgain) {
  Expand({1, 3, 12});
  Dm.SaveTreeExpandedState(WideString(u"NoteboardTreeExpandedNodes"), Tree());
  // A folder added since: restoring reads the listed folders' children
  // again, also in a tree that had them.
  Children[1].push_back(14);
  Dm.RestoreTreeExpandedState(WideString(u"NoteboardTreeExpandedNodes"), Tree());
  EXPECT_EQ(ExpandedIds(), (std::vector<Integer>{1, 3, 12}));
  ASSERT_NE(Node(14), nullptr);
  EXPECT_EQ(Node(14)->Parent(), Node(1));
  EXPECT_EQ(Node(1)->ChildCount(), 3u);

  NewTree();
  Dm.RestoreTreeExpandedState(WideString(u"NoteboardTreeExpandedNodes"), Tree());
  EXPECT_EQ(ExpandedIds(), (std::vector<Integer>{1, 3, 12}));
  EXPECT_NE(Node(6), nullptr);
  EXPECT_EQ(Node(4), nullptr);
}

TEST_F(TreeExpandedStateTest, WithoutADatabaseNameOrTreeNothingIsKept) {
  Expand({1});
  Dm.SaveTreeExpandedState(WideString(u"NoteboardTreeExpandedNodes"), nullptr);
  Dm.RestoreTreeExpandedState(WideString(u"NoteboardTreeExpandedNodes"), nullptr);
  EXPECT_FALSE(fs::exists(StatesFile()));
  Dm.VxOrg().SetConnected(false);
  Dm.VxOrg().SetDatabaseFileName("");
  Dm.VxOrg().SetDatabaseName("");
  Dm.SaveTreeExpandedState(WideString(u"NoteboardTreeExpandedNodes"), Tree());
  EXPECT_FALSE(fs::exists(StatesFile()));
}

TEST_F(TreeExpandedStateTest, APathOfIdsLeadsBackToItsNode) {
  Expand({1, 2, 4});
  EXPECT_EQ(Dm.GetNodePathText(Tree(), Node(5)), u"|0||1||2||4||5|");
  EXPECT_EQ(Dm.GetNodePathText(Tree(), Node(12)), u"|0||12|");
  EXPECT_EQ(Dm.GetNodePathText(Tree(), nullptr), u"|0|");
  EXPECT_EQ(Dm.GetNodePathText(Tree(), Tree()->RootNode()), u"|0|");
  const WideString path = Dm.GetNodePathText(Tree(), Node(4));

  struct {
    const char16_t* Path;
    std::vector<Integer> Expanded;
    Integer Made;
  } const cases[] = {
      // Every folder above the path's node is expanded; the node itself is
      // made and left collapsed.
      {path.c_str(), {1, 2}, 4},
      {u"|0||7||8|", {7}, 8},
      {u"| x ||-2||7|  |8|", {7}, 8},
      {u"", {}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(UTF8Encode(WideString(c.Path)));
    NewTree();
    Dm.ExpandNodesFromIdList(Tree(), c.Path);
    EXPECT_EQ(ExpandedIds(), c.Expanded);
    ASSERT_NE(Node(c.Made), nullptr);
    EXPECT_FALSE(Tree()->Expanded(Node(c.Made)));
  }
}

}  // namespace

// Ids count from 0 and top folders have the parent 0, so a database whose
// first row is a top folder holds a folder that is its own child; a damaged
// parent chain makes two folders each other's parent. Restoring a path or a
// saved list and searching the tree must still end.
TEST_F(TreeExpandedStateTest, AFolderBelowItselfEndsRestoringAndSearching) {
  struct {
    const char* Name;
    std::map<Integer, std::vector<Integer>> Loop;
    const char16_t* Path;
    const char* List;
    Integer Deep;
    std::vector<Integer> PathExpanded, ListExpanded;
  } const cases[] = {
      {"own child", {{20, {20, 21}}}, u"|0||20||21|", "20,", 21, {20}, {20}},
      {"own grandchild", {{20, {22}}, {22, {20, 21}}}, u"|0||20||22||21|", "20,22,", 21, {20, 22}, {20, 22}},
      {"two parents of each other", {{30, {31}}, {31, {30}}}, u"|0||30||31|", "30,31,", 31, {30}, {30, 31}},
  };
  const auto sound = Children;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Children = sound;
    // First among the top folders, so that searches pass through it.
    Children[0].insert(Children[0].begin(), c.Loop.begin()->first);
    for (const auto& [id, below] : c.Loop) Children[id] = below;

    NewTree();
    Dm.ExpandNodesFromIdList(Tree(), c.Path);
    ASSERT_NE(Node(c.Deep), nullptr);
    EXPECT_FALSE(Tree()->Expanded(Node(c.Deep)));
    // The folders above the path's node are expanded once each, at their
    // first place.
    EXPECT_EQ(ExpandedIds(), c.PathExpanded);

    Store("Home0", c.List);
    NewTree();
    Dm.RestoreTreeExpandedState(WideString(u"NoteboardTreeExpandedNodes"), Tree());
    EXPECT_EQ(ExpandedIds(), c.ListExpanded);

    // A search reads the children on its way: an id the tree lacks is not
    // found, and one after the loop in tree order still is.
    NewTree();
    EXPECT_EQ(Dm.FindNodeById(Tree(), 99), nullptr);
    NewTree();
    ASSERT_NE(Dm.FindNodeById(Tree(), 13), nullptr);
    ASSERT_NE(Dm.FindNodeById(Tree(), c.Deep), nullptr);
  }
}
