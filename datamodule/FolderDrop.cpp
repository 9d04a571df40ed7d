// Folders and list items dropped onto the section folder trees: where a
// dragged folder may go, the folder rows and nodes it moves, and the items
// of a list moved into another folder with both folders' counts.
#include <exception>
#include <vector>

#include "controls/vtree/VirtualTrees.h"
#include "datamodule/NavigationTree.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/uDM.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Variant.h"

namespace {

struct TDroppedList {
  TDroppedListKind Kind;
  const char* TableName;
  const char* FolderColumn;
  std::vector<Integer> TargetTypes;
};

const TDroppedList& DroppedList(TDroppedListKind Kind) {
  static const TDroppedList lists[] = {
      {dlTasks, "TaskEvents", "FolderId", {300, 301, 5300}},
      {dlVault, "Vault", "FolderId", {1200, 1201, 5200}},
      {dlResources, "Resources", "FolderId", {1500, 1501, 5500}},
      {dlFinance, "FinanceTrans", "FolderId", {1700, 1730, 1760, 1765, 1770, 1775, 1780, 1785, 1790, 5700}},
      {dlBookmarks, "Bookmarks", "FolderId", {1100, 1101, 5100}},
      {dlContacts, "Contacts", "Folder", {600, 601, 5600}},
  };
  for (const TDroppedList& list : lists)
    if (list.Kind == Kind) return list;
  return lists[0];
}

// A folder's count changed inside the drop's transaction. Unlike the
// program's other count updates a failure here is not passed over: it rolls
// the whole drop back.
void AddDroppedCount(TPlixDBTable& Folders, Integer FolderId, Integer Change) {
  if (!Folders.Locate("id", Variant(FolderId), {})) return;
  const Integer count = Folders.GetInteger("NumOfItems") + Change;
  Folders.Edit();
  Folders.SetInteger("NumOfItems", count);
  Folders.Post();
}

bool Contains(const std::vector<Integer>& Values, Integer Value) {
  for (const Integer v : Values)
    if (v == Value) return true;
  return false;
}

}  // namespace

bool Tdm::CanDropFolder(TBaseVirtualTree* Tree, TVirtualNode* Source, TVirtualNode* Target) const {
  if (Tree == nullptr || Source == nullptr || Target == nullptr) return false;
  if (Target == Source || Target == Tree->FocusedNode()) return false;
  if (Tree->GetNodeRecord<TFolderNodeData>(Source) == nullptr) return false;
  if (Tree->GetNodeRecord<TFolderNodeData>(Target) == nullptr) return false;
  // Onto, above or below a node of its own subtree would take the folder
  // out of the tree.
  for (const TVirtualNode* n = Target; n != nullptr; n = n->Parent())
    if (n == Source) return false;
  return true;
}

bool Tdm::DropFolder(TBaseVirtualTree* Tree, TVirtualNode* Source, TVirtualNode* Target, TVTNodeAttachMode Mode) {
  if (!Table("Folders").GetActive() || !CanDropFolder(Tree, Source, Target)) return false;
  const TFolderNodeData* source = Tree->GetNodeRecord<TFolderNodeData>(Source);
  const TFolderNodeData* target = Tree->GetNodeRecord<TFolderNodeData>(Target);
  switch (Mode) {
    case amInsertBefore:
    case amInsertAfter: {
      // The folder takes the target's parent too: with only the order
      // rewritten it would be read back under its old parent.
      const TFolderNodeData* parent = Tree->GetNodeRecord<TFolderNodeData>(Target->Parent());
      if (!SetFolderParent(source->id, parent != nullptr ? parent->id : 0)) return false;
      Tree->MoveTo(Source, Target, Mode);
      Tree->SetExpanded(Target, true);
      RenumberFolders(Tree, Source);
      return true;
    }
    case amAddChildFirst:
    case amAddChildLast:
      if (!SetFolderParent(source->id, target->id)) return false;
      Tree->MoveTo(Source, Target, amAddChildLast);
      Tree->SetExpanded(Target, true);
      return true;
    default: return false;
  }
}

Integer Tdm::DropListItemsOnFolder(TBaseVirtualTree* Tree, TVirtualNode* Target, TDroppedListKind Kind,
                                   const std::vector<Integer>& ItemIds, std::vector<Integer>* Moved) {
  if (Tree == nullptr || Target == nullptr || Target == Tree->FocusedNode()) return 0;
  TFolderNodeData* target = Tree->GetNodeRecord<TFolderNodeData>(Target);
  if (target == nullptr) return 0;
  const TDroppedList& list = DroppedList(Kind);
  if (!Contains(list.TargetTypes, target->FolderType)) return 0;
  TPlixDBTable& items = Table(list.TableName);
  if (!items.GetActive() || !Table("Folders").GetActive()) return 0;
  // The list shows the focused folder's items.
  TFolderNodeData* source = Tree->GetNodeRecord<TFolderNodeData>(Tree->FocusedNode());
  TPlixDBTable& folders = Table("Folders");
  std::vector<Integer> moved;
  Integer fromSource = 0;
  // The rows and both folders' counts land together or not at all: a drop
  // failing midway would otherwise leave part of the items moved.
  try {
    RunInOneTransaction(*FVxOrg, [&] {
      for (const Integer id : ItemIds) {
        if (id <= 0 || !items.Locate("id", Variant(id), {})) continue;
        const Integer oldFolder = items.GetInteger(list.FolderColumn);
        if (oldFolder == target->id) continue;
        items.Edit();
        items.SetInteger(list.FolderColumn, target->id);
        items.Post();
        // The mail threads write folder rows while they store messages.
        if (!MailReceiving) {
          AddDroppedCount(folders, oldFolder, -1);
          AddDroppedCount(folders, target->id, 1);
        }
        if (source != nullptr && source->id == oldFolder) ++fromSource;
        moved.push_back(id);
      }
    });
  } catch (const std::exception& Error) {
    // The row that failed is dropped, not posted by the next edit.
    items.Cancel();
    folders.Cancel();
    if (Dialogs != nullptr)
      Dialogs->ShowMessage(TDataModuleMessage::Error,
                           u"The items could not be moved: " + UTF8Decode(AnsiString(Error.what())));
    return 0;
  }
  const auto count = static_cast<Integer>(moved.size());
  if (source != nullptr) source->NumOfItems -= fromSource;
  target->NumOfItems += count;
  if (Moved != nullptr) Moved->insert(Moved->end(), moved.begin(), moved.end());
  if (count > 0) Tree->Invalidate();
  return count;
}
