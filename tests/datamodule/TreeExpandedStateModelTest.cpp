// The expanded-state lists and node paths on random folder forests, step by
// step against a model of the lazily read tree: random expands and
// collapses, folders added, lists saved, stored lists (with parts that are
// no ids) restored into the tree as it is or into a fresh one, and paths
// taken and followed in a fresh tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "TreeHost.h"
#include "controls/plixRegistry.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/AppFolders.h"
#include "datamodule/NavigationTree.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/uDM.h"
#include "engine/components/Database.h"
#include "platform/rtl/Strings.h"
#include "tests/support/TestFolder.h"

namespace {

namespace fs = std::filesystem;

const char16_t* const Key = u"TasksTreeExpandedNodes";

// A node of the tree as the model knows it.
struct TModelNode {
  Integer Id = 0;
  bool HasChildren = false;
  bool Loaded = false;
  bool Expanded = false;
  std::vector<std::unique_ptr<TModelNode>> Children;
};

class TTreeModel {
public:
  explicit TTreeModel(const std::map<Integer, std::vector<Integer>>& Data) : FData(Data) {
    for (const Integer id : Data.at(0)) FTop.push_back(Make(id));
  }
  std::unique_ptr<TModelNode> Make(Integer Id) {
    auto node = std::make_unique<TModelNode>();
    node->Id = Id;
    node->HasChildren = !Children(Id).empty();
    return node;
  }
  const std::vector<Integer>& Children(Integer Id) const {
    static const std::vector<Integer> none;
    const auto found = FData.find(Id);
    return found == FData.end() ? none : found->second;
  }
  void Expand(TModelNode& Node) {
    if (Node.HasChildren && !Node.Loaded) {
      Node.Loaded = true;
      for (const Integer id : Children(Node.Id)) Node.Children.push_back(Make(id));
    }
    Node.Expanded = true;
  }
  // What reading a node again does: children dropped, collapsed, its
  // has-children mark taken from the folders as they are now.
  void Reload(TModelNode& Node, bool ExpandIt) {
    Node.Children.clear();
    Node.Loaded = false;
    Node.Expanded = false;
    Node.HasChildren = !Children(Node.Id).empty();
    if (ExpandIt) Expand(Node);
  }
  // Every node made, parents first.
  void Walk(std::vector<TModelNode*>& Out, const std::vector<std::unique_ptr<TModelNode>>& Nodes, bool ShownOnly) {
    for (const auto& n : Nodes) {
      Out.push_back(n.get());
      if (!ShownOnly || n->Expanded) Walk(Out, n->Children, ShownOnly);
    }
  }
  std::vector<TModelNode*> Made() {
    std::vector<TModelNode*> out;
    Walk(out, FTop, false);
    return out;
  }
  TModelNode* Find(Integer Id) {
    for (TModelNode* n : Made())
      if (n->Id == Id) return n;
    return nullptr;
  }
  AnsiString SavedList() {
    std::vector<TModelNode*> shown;
    Walk(shown, FTop, true);
    AnsiString list;
    for (TModelNode* n : shown)
      if (n->Expanded) list += std::to_string(n->Id) + ",";
    return list;
  }
  std::vector<Integer> ExpandedIds() {
    std::vector<Integer> ids;
    for (TModelNode* n : Made())
      if (n->Expanded) ids.push_back(n->Id);
    return ids;
  }
  std::vector<Integer> MadeIds() {
    std::vector<Integer> ids;
    for (TModelNode* n : Made()) ids.push_back(n->Id);
    return ids;
  }
  // "|0|" and the ids from the top down to the node.
  WideString PathText(Integer Id) {
    std::vector<Integer> chain;
    if (!PathTo(FTop, Id, chain)) return u"|0|";
    WideString text = u"|0|";
    for (const Integer id : chain) text += u"|" + UTF8Decode(std::to_string(id)) + u"|";
    return text;
  }
  TModelNode* ParentOf(Integer Id) {
    std::vector<Integer> chain;
    if (!PathTo(FTop, Id, chain) || chain.size() < 2) return nullptr;
    return Find(chain[chain.size() - 2]);
  }
  void FollowIds(const std::vector<Integer>& Ids, bool LastExpanded) {
    for (size_t i = 0; i < Ids.size(); ++i)
      if (TModelNode* n = Find(Ids[i])) Reload(*n, LastExpanded || i + 1 < Ids.size());
  }

private:
  bool PathTo(const std::vector<std::unique_ptr<TModelNode>>& Nodes, Integer Id, std::vector<Integer>& Chain) {
    for (const auto& n : Nodes) {
      Chain.push_back(n->Id);
      if (n->Id == Id || PathTo(n->Children, Id, Chain)) return true;
      Chain.pop_back();
    }
    return false;
  }
  const std::map<Integer, std::vector<Integer>>& FData;
  std::vector<std::unique_ptr<TModelNode>> FTop;
};

// The ids a list holds as the data module reads it: trimmed parts that are
// decimal numbers of 0 or more.
std::vector<Integer> ListIds(const std::string& Text, char Separator) {
  std::vector<Integer> ids;
  size_t start = 0;
  while (start <= Text.size()) {
    size_t end = Text.find(Separator, start);
    if (end == std::string::npos) end = Text.size();
    std::string part = Text.substr(start, end - start);
    while (!part.empty() && part.front() == ' ') part.erase(part.begin());
    while (!part.empty() && part.back() == ' ') part.pop_back();
    bool digits = !part.empty();
    for (const char c : part) digits = digits && c >= '0' && c <= '9';
    if (digits) ids.push_back(std::stoi(part));
    start = end + 1;
  }
  return ids;
}

class TreeExpandedStateModelTest : public ::testing::Test {
protected:
  TreeExpandedStateModelTest() {
    fs::create_directories(Folder.Path() + "prog");
    Dm.SetFolders(TAppFolders::InFolder(Folder.Path() + "prog/"));
    TPlixDB& db = Dm.VxOrg();
    db.OpenEmbedded(db.DatabaseName());
    db.SetDatabaseFileName(Folder.Path() + "Random.vxm");
    db.EngineDatabase()->CreateDatabase();
    db.SetConnected(true);
  }
  ~TreeExpandedStateModelTest() override {
    Host.reset();
    Dm.VxOrg().SetConnected(false);
  }

  void NewTree() {
    Host = std::make_unique<TTreeHost>();
    Model = std::make_unique<TTreeModel>(Data);
    Tree()->OnInitNode = [this](TBaseVirtualTree* Sender, TVirtualNode* Node) {
      Sender->SetHasChildren(Node, !Data[Sender->GetNodeRecord<TFolderNodeData>(Node)->id].empty());
    };
    Tree()->OnInitChildren = [this](TBaseVirtualTree* Sender, TVirtualNode* Node) {
      for (const Integer id : Data[Sender->GetNodeRecord<TFolderNodeData>(Node)->id]) AddNode(Node, id);
    };
    for (const Integer id : Data[0]) AddNode(nullptr, id);
  }
  void AddNode(TVirtualNode* Parent, Integer Id) {
    TVirtualNode* node = Tree()->AddChild(Parent);
    auto data = std::make_unique<TFolderNodeData>();
    data->id = Id;
    Tree()->SetNodeRecord(node, std::move(data));
    Tree()->SetHasChildren(node, !Data[Id].empty());
  }
  TVirtualStringTree* Tree() { return Host->Tree; }
  std::vector<Integer> TreeIds(bool ExpandedOnly) {
    std::vector<Integer> ids;
    for (TVirtualNode* n = Tree()->GetFirst(); n != nullptr; n = Tree()->GetNext(n))
      if (!ExpandedOnly || Tree()->Expanded(n)) ids.push_back(Tree()->GetNodeRecord<TFolderNodeData>(n)->id);
    return ids;
  }
  AnsiString Stored() {
    TplixRegistry store(Folder.Path() + "prog/DatabaseStates.ini");
    if (!store.OpenKey("Random0", false) || !store.ValueExists(UTF8Encode(Key))) return "(none)";
    return store.ReadString(UTF8Encode(Key));
  }
  void Store(const AnsiString& Value) {
    TplixRegistry store(Folder.Path() + "prog/DatabaseStates.ini");
    ASSERT_TRUE(store.OpenKey("Random0", true));
    store.WriteString(UTF8Encode(Key), Value);
    store.CloseKey();
    store.Close();
  }

  TTestFolder Folder{"treestatemodel"};
  Tdm Dm{nullptr};
  std::unique_ptr<TTreeHost> Host;
  std::map<Integer, std::vector<Integer>> Data;
  std::unique_ptr<TTreeModel> Model;
};

TEST_F(TreeExpandedStateModelTest, RandomTreesKeepTheirExpandedFoldersAndPathsAsTheModel) {
  const char* seedText = std::getenv("VX_TREESTATE_SEED");
  const char* stepsText = std::getenv("VX_TREESTATE_STEPS");
  const unsigned seed = seedText != nullptr ? static_cast<unsigned>(std::strtoul(seedText, nullptr, 10)) : 20261217u;
  const int steps = stepsText != nullptr ? std::atoi(stepsText) : 1000;
  SCOPED_TRACE("seed " + std::to_string(seed) + " (VX_TREESTATE_SEED)");
  std::mt19937 random(seed);
  auto below = [&](size_t n) { return static_cast<size_t>(random() % n); };

  // A forest of folders, ids 1 up, each under 0 (the top) or an earlier one.
  Integer nextId = 1;
  Data[0] = {};
  // Parents among the last few folders give deep chains too.
  const int folders = 15 + static_cast<int>(below(30));
  for (int i = 0; i < folders; ++i) {
    const Integer recent = std::max(0, nextId - 1 - static_cast<Integer>(below(3)));
    const Integer any = static_cast<Integer>(below(static_cast<size_t>(nextId)));
    const Integer parent = below(5) == 0 ? 0 : below(2) == 0 ? recent : any;
    Data[parent].push_back(nextId++);
  }
  NewTree();

  for (int step = 0; step < steps; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    const std::vector<TModelNode*> made = Model->Made();
    TModelNode* pick = made.empty() ? nullptr : made[below(made.size())];
    std::vector<TModelNode*> expanded;
    for (TModelNode* n : made)
      if (n->Expanded) expanded.push_back(n);
    // Mostly expands and collapses, so that expanded folders come to lie
    // under collapsed ones before a list is saved.
    switch (below(20)) {
      case 0:
      case 1:
      case 2:
      case 3:
      case 4:
      case 5:
      case 6:
      case 7:
        if (pick == nullptr) break;
        Tree()->SetExpanded(Dm.FindRootNodeById(Tree(), pick->Id), true);
        Model->Expand(*pick);
        break;
      case 8:
      case 9:
        if (pick == nullptr) break;
        Tree()->SetExpanded(Dm.FindRootNodeById(Tree(), pick->Id), false);
        pick->Expanded = false;
        break;
      case 10: {
        // The parent of an expanded folder collapsed: that folder is no
        // longer shown, nor kept in a list saved now.
        if (expanded.empty()) break;
        TModelNode* parent = Model->ParentOf(expanded[below(expanded.size())]->Id);
        if (parent == nullptr) break;
        Tree()->SetExpanded(Dm.FindRootNodeById(Tree(), parent->Id), false);
        parent->Expanded = false;
        break;
      }
      case 11: {
        // A folder added: the tree finds it when it reads that parent again.
        const Integer parent = static_cast<Integer>(below(static_cast<size_t>(nextId)));
        Data[parent].push_back(nextId++);
        break;
      }
      case 12:
      case 13:
      case 14:
        Dm.SaveTreeExpandedState(Key, Tree());
        ASSERT_EQ(Stored(), Model->SavedList());
        break;
      case 15:
      case 16: {
        // The saved list, or a stored one with parts that are no ids.
        std::string list = Model->SavedList();
        if (below(2) == 0) {
          list.clear();
          const char* junk[] = {"x", "", " ", "-3", "99999", "1x"};
          for (size_t n = below(8); n > 0; --n)
            list += (below(3) == 0 ? std::string(junk[below(6)])
                                   : (below(2) == 0 ? " " : "") + std::to_string(below(static_cast<size_t>(nextId)))) +
                    ",";
          Store(list);
        } else {
          Dm.SaveTreeExpandedState(Key, Tree());
        }
        if (below(2) == 0) NewTree();
        Dm.RestoreTreeExpandedState(Key, Tree());
        Model->FollowIds(ListIds(list, ','), true);
        break;
      }
      case 17:
      case 18: {
        if (pick == nullptr) break;
        const Integer id = pick->Id;
        const WideString path = Dm.GetNodePathText(Tree(), Dm.FindRootNodeById(Tree(), id));
        ASSERT_EQ(UTF8Encode(path), UTF8Encode(Model->PathText(id)));
        NewTree();
        Dm.ExpandNodesFromIdList(Tree(), path);
        Model->FollowIds(ListIds(UTF8Encode(path), '|'), false);
        ASSERT_NE(Dm.FindRootNodeById(Tree(), id), nullptr) << "the path's node is made again";
        break;
      }
      default:
        NewTree();
        break;
    }
    ASSERT_EQ(TreeIds(false), Model->MadeIds());
    ASSERT_EQ(TreeIds(true), Model->ExpandedIds());
  }
}

}  // namespace
