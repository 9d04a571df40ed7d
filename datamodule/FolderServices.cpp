// The small operations on folder trees that many windows share: a folder's
// own icon, the folder chooser with the rebuild of the section's tree it may
// need, and a tree reset to its section's top folder.
#include <memory>

#include "controls/PlixPngImageList.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/NavigationTree.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/uDM.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Variant.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/StdCtrls.h"

namespace {

// The section window whose folder tree belongs to a section top type.
Integer SectionOfTopType(Integer TopType) {
  switch (TopType) {
    case 200: return 4;
    case 300: return 3;
    case 400: return 6;
    case 600: return 2;
    case 1100: return 10;
    case 1200: return 11;
    case 1500: return 13;
    case 1700: return 12;
    default: return -1;
  }
}

bool RebuildsAfterChooseFolder(Integer TopType) {
  switch (TopType) {
    case 300:
    case 600:
    case 1100:
    case 1200:
    case 1500:
    case 1700: return true;
    default: return false;
  }
}

bool RebuildsAfterChooseFolderAndName(Integer TopType) { return TopType == 200 || TopType == 400 || TopType == 1700; }

WideString NamePanelLabel(Integer TopType) {
  switch (TopType) {
    case 400: return u"Name of New Noteboard";
    case 200: return u"Name of New Note Document";
    case 1700: return u"Name of New Spreadsheet";
    default: return WideString();
  }
}

// A node record of the reset and of AddTreeNode: the tree's own font,
// plain, image 29, zeros elsewhere.
std::unique_ptr<TFolderNodeData> PlainNodeData(const TBaseVirtualTree& Tree, Integer Id, const WideString& Caption,
                                               Integer FolderType) {
  auto data = std::make_unique<TFolderNodeData>();
  data->id = Id;
  data->Name = Caption;
  data->FolderType = FolderType;
  data->ImageIndex = 29;
  data->Style.fldrfontname = Tree.Font()->Name();
  data->Style.fldrfontcolor = static_cast<Integer>(Tree.Font()->Color());
  data->Style.fldrfontsize = Tree.Font()->Size();
  data->Style.fldrBackgroundColor = 0;
  data->Style.fldrDividerColor = 0;
  return data;
}

TVirtualNode* AddPlainNode(TBaseVirtualTree& Tree, TVirtualNode* Parent, std::unique_ptr<TFolderNodeData> Data) {
  Tree.BeginUpdate();
  TVirtualNode* node = Tree.AddChild(Parent);
  Tree.SetNodeRecord(node, std::move(Data));
  // Initialised as the tree does with a node it first shows: the handler
  // marks whether it has children to read.
  Tree.ReinitNode(node, false);
  Tree.EndUpdate();
  Tree.ScrollIntoView(node);
  return node;
}

}  // namespace

void Tdm::LoadMemoFromWideMemo(TCustomMemo* Memo, TPlixDBTable& Table, const AnsiString& FieldName) {
  if (Memo == nullptr) return;
  Memo->SetText(Table.GetWideMemo(FieldName));
}

void Tdm::SetCustomFolderIcon(TBaseVirtualTree* Tree, TVirtualNode* Node) {
  TPlixDBTable& folders = Table("Folders");
  if (Tree == nullptr || !folders.GetActive()) return;
  TFolderNodeData* data = Tree->GetNodeRecord<TFolderNodeData>(Node);
  if (data == nullptr || !folders.Locate("id", Variant(data->id), {})) return;
  if (IconLibrary == nullptr) return;
  TIcon icon;
  if (!IconLibrary->ShowIconLibrary(icon)) return;
  // The picker may have run code that moved the table: the row again.
  if (!folders.Locate("id", Variant(data->id), {})) return;
  folders.Edit();
  ImageListFolders->AddIcon(&icon, false, true);
  const Integer image = AddCustomFolderIconIndex(data->id);
  data->ImageIndex = image >= 0 ? image : ImageListFolders->Count() - 1;
  {
    // Written into the field's stream (the engine stores it when the stream
    // goes) and handed to the field, which a server table takes it from.
    std::unique_ptr<TStream> stream = folders.CreateBlobStream("customfoldericon", TPlixDBTable::bsWrite);
    if (stream) {
      icon.SaveToStream(*stream);
      folders.LoadBlobFromStream("customfoldericon", stream.get());
    }
  }
  folders.SetInteger("ImageIndex", 61);
  folders.Post();
  Tree->SetNodeHeight(Node, Tree->DefaultNodeHeight());
  Tree->Invalidate();
}

// The chooser run for both operations; the rebuilt tree when folders
// changed in it, else nullptr.
static Integer RunFolderChooser(Tdm& Dm, TFolderChoice& Choice, bool Rebuilds, TBaseVirtualTree*& Rebuilt) {
  Rebuilt = nullptr;
  TPlixDBTable& folders = Dm.Table("Folders");
  if (!folders.GetActive() || Dm.FolderChooser == nullptr) return -1;
  Dm.ChooserChangedFolders = false;
  const bool ok = Dm.FolderChooser->Execute(Choice);
  const Integer chosen = ok ? Choice.FolderId : -1;
  Dm.ChooserChangedFolders = Choice.FoldersChanged;
  if (!Dm.ChooserChangedFolders) return chosen;
  Dm.ChooserChangedFolders = false;
  const Integer section = SectionOfTopType(Choice.SectionTopType);
  if (!Rebuilds || section < 0) return chosen;
  auto* window = dynamic_cast<TSectionFolderTree*>(Dm.SectionForms[static_cast<std::size_t>(section)]);
  TBaseVirtualTree* tree = window != nullptr ? window->FolderTree() : nullptr;
  if (tree == nullptr) return chosen;
  const WideString path = Dm.GetNodePathText(tree, tree->FocusedNode());
  Dm.ResetFolderTreeRoot(tree, Choice.SectionTopType);
  Dm.ExpandNodesFromIdList(tree, path);
  TVirtualNode* shown = tree->FocusedNode() != nullptr ? tree->FocusedNode() : tree->GetFirst();
  if (shown != nullptr) tree->ScrollIntoView(shown);
  Rebuilt = tree;
  return chosen;
}

Integer Tdm::ChooseFolder(Integer SectionTopType, Integer ChoosableType, Integer SelectedAtStart) {
  TFolderChoice choice;
  choice.SectionTopType = SectionTopType;
  choice.ChoosableType = ChoosableType;
  choice.SelectedAtStart = SelectedAtStart;
  TBaseVirtualTree* rebuilt = nullptr;
  const Integer chosen = RunFolderChooser(*this, choice, RebuildsAfterChooseFolder(SectionTopType), rebuilt);
  if (rebuilt != nullptr && chosen != -1) SelectRootNodeById(rebuilt, chosen);
  return chosen;
}

Integer Tdm::ChooseFolderAndName(Integer SectionTopType, Integer ChoosableType, WideString& Name) {
  TFolderChoice choice;
  choice.SectionTopType = SectionTopType;
  choice.ChoosableType = ChoosableType;
  choice.ShowName = true;
  choice.NameLabel = NamePanelLabel(SectionTopType);
  choice.Name = Name;
  TBaseVirtualTree* rebuilt = nullptr;
  const Integer chosen = RunFolderChooser(*this, choice, RebuildsAfterChooseFolderAndName(SectionTopType), rebuilt);
  if (chosen != -1) Name = choice.Name;
  return chosen;
}

void Tdm::ResetFolderTreeRoot(TBaseVirtualTree* Tree, Integer SectionTopType) {
  if (Tree == nullptr) return;
  Tree->BeginUpdate();
  Tree->Clear();
  Tree->EndUpdate();
  AddPlainNode(*Tree, nullptr,
               PlainNodeData(*Tree, GetTopFolderId(SectionTopType), GetFolderTypeCaption(SectionTopType, false),
                             SectionTopType));
}

TVirtualNode* Tdm::AddTreeNode(TBaseVirtualTree* Tree, TVirtualNode* Parent, const WideString& Caption, Integer Id,
                               Integer FolderType) {
  if (Tree == nullptr) return nullptr;
  return AddPlainNode(*Tree, Parent, PlainNodeData(*Tree, Id, Caption, FolderType));
}
