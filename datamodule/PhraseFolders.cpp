// The scratchpad's phrase folders: their rows in PhraseFolders of the
// scratchpad database and their nodes in the scratchpad's tree, which carry
// the section trees' folder records.
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/FolderRows.h"
#include "datamodule/NavigationTree.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/uDM.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Variant.h"
#include "platform/vcl/Graphics.h"

namespace {

// The row and node of a new phrase folder under ParentNode (the tree's top
// level for nullptr), whose folder's id is ParentId.
TVirtualNode* AddPhraseFolderUnder(Tdm& Dm, TBaseVirtualTree* Tree, TVirtualNode* ParentNode, Integer ParentId,
                                   const WideString& Name, bool Edit, Integer FolderType) {
  // An empty name becomes "New Folder" once, here, so that the row and the node get the same text.
  const WideString name = Name.empty() ? WideString(u"New Folder") : Name;
  const Integer image = Dm.GetFolderTypeImageIndex(FolderType);
  // Counted before the new node is added, so the new row goes behind its siblings: under a parent
  // with three children it gets order 3.
  const Cardinal children = ParentNode != nullptr ? ParentNode->ChildCount() : Tree->RootNodeCount();
  const Integer id = Dm.AddPhraseFolderRecord(ParentId, FolderType, image, static_cast<Integer>(children), name);
  // The row is written first because the node needs its id. A closed table gives -1, and then no
  // node is made, so the tree shows no folder that has no row.
  if (id <= 0) return nullptr;
  TVirtualNode* node = nullptr;
  TFolderNodeData& data =
      AddFolderRecordNode(*Tree, ParentNode, id, name, static_cast<Integer>(children) + 1, FolderType, image, node);
  // Neither custom colour nor custom font: the tree's own font, plain.
  data.Style.fldrfontname = Tree->Font()->Name();
  data.Style.fldrfontcolor = static_cast<Integer>(Tree->Font()->Color());
  data.Style.fldrfontsize = Tree->Font()->Size();
  // The style was filled in after the node was made, so the node is initialised again before it is
  // scrolled to and focused.
  Tree->ReinitNode(node, false);
  Tree->ScrollIntoView(node, true);
  FocusNewFolderNode(*Tree, node, Edit);
  return node;
}

}  // namespace

// Fills one new row between Append and Post and returns its id, or -1 when the table is not open.
Integer Tdm::AddPhraseFolderRecord(Integer ParentId, Integer FolderType, Integer ImageIndex, Integer Order,
                                   const WideString& Name) {
  TPlixDBTable& folders = PhraseFolders();
  if (!folders.GetActive()) return -1;
  folders.Append();
  folders.SetInteger("order", Order);
  folders.SetInteger("ParentId", ParentId);
  folders.SetInteger("FolderType", FolderType);
  folders.SetWideString("Name", Name);
  folders.SetDateTime("CreationDate", Now());
  folders.SetDateTime("ModifiedDate", 0);
  folders.SetInteger("ImageIndex", ImageIndex);
  folders.Post();
  // Asked for after Post, because the auto-increment value belongs to the row just stored.
  return static_cast<Integer>(folders.GetLastAutoInc("id"));
}

// The node's record picks the way: a node with a folder record becomes the parent itself; for one
// without, the folder goes under the top folder that belongs to its type, and nothing is added
// when there is none.
TVirtualNode* Tdm::AddPhraseFolderNode(TBaseVirtualTree* Tree, TVirtualNode* Node, const WideString& Name, bool Edit,
                                       Integer FolderType) {
  if (Tree == nullptr || Node == nullptr) return nullptr;
  if (Tree->GetNodeRecord<TFolderNodeData>(Node) != nullptr)
    return AddPhraseSubFolderNode(Tree, Node, Name, Edit, FolderType);
  // The invisible root: the new folder goes under the top phrase folder.
  const Integer topType = GetTopFolderType(FolderType);
  if (topType == -1) return nullptr;
  const Integer topId = GetTopPhraseFolderId(topType);
  TVirtualNode* topNode = FindNodeById(Tree, topId);
  if (topNode == nullptr) return nullptr;
  return AddPhraseFolderUnder(*this, Tree, topNode, topId, Name, Edit, FolderType);
}

// Refuses a node without a folder record, where AddPhraseFolderNode would look for the top folder
// instead.
TVirtualNode* Tdm::AddPhraseSubFolderNode(TBaseVirtualTree* Tree, TVirtualNode* Node, const WideString& Name,
                                          bool Edit, Integer FolderType) {
  if (Tree == nullptr) return nullptr;
  const TFolderNodeData* parent = Tree->GetNodeRecord<TFolderNodeData>(Node);
  if (parent == nullptr) return nullptr;
  return AddPhraseFolderUnder(*this, Tree, Node, parent->id, Name, Edit, FolderType);
}

void Tdm::RenumberPhraseFolders(TBaseVirtualTree* Tree, TVirtualNode* Node) {
  RenumberSiblingRows(PhraseFolders(), Tree, Node);
}

// Changes the row's ParentId alone: the tree's nodes and the row's order field stay as they were.
bool Tdm::MovePhraseFolder(Integer Id, Integer NewParentId) {
  TPlixDBTable& folders = PhraseFolders();
  // Edit works on the current row, so a failed Locate has to end here, or another folder's row
  // would be changed.
  if (!folders.GetActive() || !folders.Locate("id", Variant(Id), {})) return false;
  folders.Edit();
  folders.SetInteger("ParentId", NewParentId);
  folders.Post();
  return true;
}

void Tdm::SetPhraseFolderItemCount(Integer Id, Integer Count) {
  TPlixDBTable& folders = PhraseFolders();
  if (!folders.GetActive() || !folders.Locate("id", Variant(Id), {})) return;
  folders.Edit();
  folders.SetInteger("NumOfItems", Count);
  folders.Post();
}

Integer Tdm::GetPhraseFolderParentId(Integer Id) { return ParentIdOfRow(PhraseFolders(), Id); }

Integer Tdm::GetPhraseFolderDepth(Integer Id) { return DepthOfRow(PhraseFolders(), Id); }

// The search moves the table's current row to the child it finds, so a caller must not count on
// the row it stood on before.
bool Tdm::PhraseFolderHasChildren(Integer Id) {
  TPlixDBTable& folders = PhraseFolders();
  return folders.GetActive() && folders.Locate("ParentId", Variant(Id), {});
}

// Gives 0, not -1, for a closed table or a type without a row.
Integer Tdm::GetTopPhraseFolderId(Integer FolderType) {
  TPlixDBTable& folders = PhraseFolders();
  if (!folders.GetActive() || !folders.Locate("FolderType", Variant(FolderType), {})) return 0;
  return folders.GetInteger("id");
}
