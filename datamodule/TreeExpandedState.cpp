// The expanded folders of a section tree kept per database and user, and a
// node's path of ids that expands the tree back down to it.
#include <algorithm>
#include <vector>

#include "controls/plixRegistry.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/DatabaseState.h"
#include "datamodule/NavigationTree.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/uDM.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Strings.h"

namespace {

// The ids of a list of decimal ids and separators, in order; blank parts,
// parts that are not numbers and negative numbers are left out.
std::vector<Integer> IdsOfList(const WideString& Text, char16_t Separator) {
  std::vector<Integer> ids;
  std::size_t start = 0;
  while (start <= Text.size()) {
    std::size_t end = Text.find(Separator, start);
    if (end == WideString::npos) end = Text.size();
    const WideString part = Trim(Text.substr(start, end - start));
    Integer id = -1;
    if (!part.empty() && !TryStrToInt(UTF8Encode(part), id)) id = -1;
    if (id >= 0) ids.push_back(id);
    start = end + 1;
  }
  return ids;
}

const TFolderNodeData* FolderOf(const TBaseVirtualTree& Tree, const TVirtualNode* Node) {
  return Tree.GetNodeRecord<TFolderNodeData>(Node);
}

// Every node made so far with that id is read again and, with Expand,
// expanded, which makes its children so that ids further down the list
// are found. The nodes are gathered before any is read again: a folder
// that is its own ancestor in the table (a top folder of id 0 under the
// parent 0, a damaged parent chain) gets a new node of the same id below
// each one expanded, and a walk that met those would never end. A node
// below another of the id goes with that one's reset.
void ReloadNodesWithId(TBaseVirtualTree& Tree, Integer Id, bool Expand) {
  std::vector<TVirtualNode*> found;
  for (TVirtualNode* n = Tree.GetFirst(); n != nullptr; n = Tree.GetNext(n)) {
    const TFolderNodeData* data = FolderOf(Tree, n);
    if (data == nullptr || data->id != Id) continue;
    bool below = false;
    for (const TVirtualNode* up = n->Parent(); up != nullptr && !below; up = up->Parent())
      below = std::find(found.begin(), found.end(), up) != found.end();
    if (!below) found.push_back(n);
  }
  for (TVirtualNode* n : found) {
    Tree.ResetNode(n);
    Tree.ReinitNode(n, false);
    if (Expand) Tree.SetExpanded(n, true);
  }
}

}  // namespace

AnsiString Tdm::TreeStateSection() const {
  return DatabaseStateSection(FVxOrg->GetDatabaseFileName(), FVxOrg->DatabaseName(), UserResourceId, true);
}

void Tdm::SaveTreeExpandedState(const WideString& Key, TBaseVirtualTree* Tree) {
  if (Tree == nullptr) return;
  const AnsiString section = TreeStateSection();
  if (section.empty()) return;
  AnsiString list;
  // Only shown nodes: the expanded children of a collapsed folder are not
  // kept.
  for (TVirtualNode* n = Tree->GetFirstVisible(); n != nullptr; n = Tree->GetNextVisible(n)) {
    const TFolderNodeData* data = FolderOf(*Tree, n);
    if (data != nullptr && Tree->Expanded(n)) list += std::to_string(data->id) + ",";
  }
  TplixRegistry store(FFolders.DatabaseStatesFileName());
  if (!store.OpenKey(section, true)) return;
  store.WriteString(UTF8Encode(Key), list);
  store.CloseKey();
  store.Close();
}

void Tdm::RestoreTreeExpandedState(const WideString& Key, TBaseVirtualTree* Tree) {
  if (Tree == nullptr) return;
  const AnsiString section = TreeStateSection();
  if (section.empty()) return;
  TplixRegistry store(FFolders.DatabaseStatesFileName());
  if (!store.KeyExists(section) || !store.OpenKey(section, false)) return;
  const AnsiString key = UTF8Encode(Key);
  const AnsiString list = store.ValueExists(key) ? store.ReadString(key) : AnsiString();
  store.CloseKey();
  store.Close();
  // The list is in display order: a parent is expanded, and its children
  // made, before its children's ids come up.
  for (const Integer id : IdsOfList(UTF8Decode(list), u',')) ReloadNodesWithId(*Tree, id, true);
}

WideString Tdm::GetNodePathText(TBaseVirtualTree* Tree, TVirtualNode* Node) const {
  WideString text;
  if (Tree != nullptr) {
    for (const TVirtualNode* n = Node; n != nullptr && n != Tree->RootNode(); n = n->Parent()) {
      const TFolderNodeData* data = FolderOf(*Tree, n);
      if (data == nullptr) continue;
      const WideString piece = u"|" + UTF8Decode(std::to_string(data->id)) + u"|";
      if (text.find(piece) == WideString::npos) text = piece + text;
    }
  }
  if (text.find(u"|0|") == WideString::npos) text = u"|0|" + text;
  return text;
}

void Tdm::ExpandNodesFromIdList(TBaseVirtualTree* Tree, const WideString& Text) {
  if (Tree == nullptr || Text.empty()) return;
  const std::vector<Integer> ids = IdsOfList(Text, u'|');
  // The path's own node is read again but left collapsed.
  for (std::size_t i = 0; i < ids.size(); ++i) ReloadNodesWithId(*Tree, ids[i], i + 1 < ids.size());
}
