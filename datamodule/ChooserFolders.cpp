// The folder trees of the choosers: which children of a node the signed-in
// user sees, read from Folders when a node first opens.
#include <memory>

#include "controls/vtree/VirtualTrees.h"
#include "datamodule/NavigationTree.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/uDM.h"
#include "engine/foundations/WideStringList.h"
#include "platform/rtl/Strings.h"

namespace {

// The right that shows a child row of that type to a restricted user; 0 for
// none.
Integer ChooserChildRight(Integer FolderType) {
  switch (FolderType) {
    case 102: return 5;
    case 202: return 4;
    case 402: return 8;
    case 502: return 6;
    case 1740: return 103;
    default: return FolderType >= 1310 && FolderType <= 1360 && FolderType % 10 == 0 ? 9 : 0;
  }
}

}  // namespace

Cardinal Tdm::LoadChooserFolderChildren(TBaseVirtualTree* Tree, TVirtualNode* Node) {
  if (Tree == nullptr || Node == nullptr || !Table("Folders").GetActive()) return 0;
  const auto* parent = Tree->GetNodeRecord<TFolderNodeData>(Node);
  if (parent == nullptr || parent->FolderType < 0) return 0;
  if (!MayLoadFolderChildren(Tree, Node, parent->FolderType, parent->id)) return 0;
  const bool parentGranted = GetNearestFolderId(Tree, Node) > 0;
  const TSignInState& user = SignInState();
  Cardinal added = 0;
  TPlixDBQuery query(&VxOrg());
  query.SetDatabaseName(VxOrg().DatabaseName());
  // The id is a number of the node's record, never the user's text.
  query.GetSQL().SetText(u"SELECT * FROM Folders WHERE (ParentId=\"" + UTF8Decode(std::to_string(parent->id)) +
                         u"\") ORDER BY Folders.order;");
  query.Open();
  Tree->BeginUpdate();
  for (; !query.GetEof(); query.Next()) {
    const Integer id = query.GetInteger("id");
    const Integer type = query.GetInteger("FolderType");
    const Integer right = ChooserChildRight(type);
    const bool visible = user.IsAdministrator || (right != 0 && user.HasRight(right)) || UserFolderIndex(id) != -1 ||
                         parentGranted;
    if (!visible) continue;
    auto data = std::make_unique<TFolderNodeData>();
    FillFolderRecord(*data, query);
    data->SpareText.clear();
    data->ImageIndex = FolderRowImageIndex(id, type, query.GetInteger("ImageIndex"), query);
    TVirtualNode* child = Tree->AddChild(Node);
    Tree->SetNodeRecord(child, std::move(data));
    Tree->ReinitNode(child, false);
    ++added;
  }
  Tree->EndUpdate();
  query.Close();
  return added;
}

bool Tdm::ChooserNodeHasChildren(Integer FolderType, Integer FolderId, std::initializer_list<Integer> NoChildTypes) {
  if (FolderType < 0) return false;
  for (const Integer type : NoChildTypes)
    if (type == FolderType) return false;
  return FolderHasChildren(FolderId);
}
