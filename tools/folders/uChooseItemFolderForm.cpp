/*
 * Lets the user pick a folder, or create and rename folders, in a modal tree dialog. Execute fills
 * the form's public fields from the request, shows it and copies the outcome back. The tree is
 * built in OnShow, not in the constructor, because its root type is not known until those fields
 * are set. Below the root, children are loaded through the data module when the tree asks for
 * them. Each focus change rewrites the Selected fields, which hold the result that Execute reads.
 */
#include "tools/folders/uChooseItemFolderForm.h"

#include <algorithm>
#include <string>

#include "controls/FormPlace.h"
#include "controls/PlixControls.h"
#include "controls/PlixPngImageList.h"
#include "controls/plixRegistry.h"
#include "datamodule/NavigationTree.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Variant.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"

namespace {

constexpr char ChooserSettingsKey[] = "ChooseItemFolderForm";

TFolderNodeData* ChooserRecord(TBaseVirtualTree* Tree, const TVirtualNode* Node) {
  // Gives null for a null node, so the tree's handlers need one check for both a missing node and
  // a missing record.
  return Node != nullptr ? Tree->GetNodeRecord<TFolderNodeData>(Node) : nullptr;
}

}  // namespace

// A fixed list decides: a type not in it can be focused and expanded but not chosen. 502 is in the
// list, 503 is not.
bool IsChoosableFolderType(Integer FolderType) {
  static constexpr Integer Types[] = {101,  102,  201,  202,  301,  302,  401,  402,  501,  502,  601,
                                      1101, 1201, 1301, 1310, 1320, 1330, 1340, 1350, 1360, 1501, 1730,
                                      1740, 1760, 1765, 1770, 1775, 1780, 1785, 1790, 1901};
  return std::find(std::begin(Types), std::end(Types), FolderType) != std::end(Types);
}

TChooseItemFolderForm::TChooseItemFolderForm(TComponent* AOwner) : TWinMagnetForm(AOwner) {
  SetName("ChooseItemFolderForm");
  SetCaption(u"Choose A Folder");
  SetPosition(poScreenCenter);
  SetClientWidth(400);
  SetClientHeight(430);
  Font()->SetName(u"Segoe UI");

  Panel2 = Place<TPanel>(this, this, 0, 0, 400, 48);
  Panel2->SetName("Panel2");
  Panel2->SetAlign(alTop);
  Panel2->SetBevelOuter(bvNone);
  lblHeader = Place<TLabel>(Panel2, this, 12, 8, 376, 34);
  lblHeader->SetName("lblHeader");
  lblHeader->SetWordWrap(true);
  lblHeader->SetCaption(u"Choose a folder from below. Create a new folder by clicking on \"Create New Folder\".");

  auto* buttons = Place<TPanel>(this, this, 0, 390, 400, 40);
  buttons->SetName("PanelButtons");
  buttons->SetAlign(alBottom);
  buttons->SetBevelOuter(bvNone);
  auto button = [&](const char* Name, const char16_t* Caption, Integer Left, Integer Width) {
    auto* b = Place<TButton>(buttons, this, Left, 7, Width, 27);
    b->SetName(Name);
    b->SetCaption(Caption);
    return b;
  };
  btnHelp = button("btnHelp", u"&Help", 8, 70);
  btnCreateFolder = button("btnCreateFolder", u"&Create New Folder", 84, 130);
  btnOK = button("btnOK", u"&OK", 236, 76);
  btnCancel = button("btnCancel", u"&Cancel", 318, 76);
  // Both buttons wait for a focused node; vstFocusChanged switches them from then on.
  btnCreateFolder->SetEnabled(false);
  btnOK->SetEnabled(false);
  btnOK->SetDefault(true);
  btnCancel->SetCancel(true);
  // Cancel closes the dialog by its modal result alone. OK has none here, because its click
  // handler may refuse to close while the name is empty.
  btnCancel->SetModalResult(mrCancel);
  // The help button opens the help viewer at its default topic.
  btnHelp->OnClick = [](TObject*) {
    if (dm != nullptr) dm->ShowHelpTopic("");
  };
  btnCreateFolder->OnClick = [this](TObject*) { btnCreateFolderClick(); };
  btnOK->OnClick = [this](TObject*) { btnOKClick(); };

  PanelItemName = Place<TPanel>(this, this, 0, 340, 400, 50);
  PanelItemName->SetName("PanelItemName");
  PanelItemName->SetAlign(alBottom);
  PanelItemName->SetBevelOuter(bvNone);
  // Hidden unless Execute asks for a name. Its visibility also tells btnOKClick and PrepareShow
  // whether a name is wanted.
  PanelItemName->SetVisible(false);
  Label3 = Place<TLabel>(PanelItemName, this, 8, 2, 380, 18);
  Label3->SetName("Label3");
  Label3->SetCaption(u"Name of New Note Document");
  edtItemName = Place<TEdit>(PanelItemName, this, 8, 22, 384, 23);
  edtItemName->SetName("edtItemName");

  vst = Place<TVirtualStringTree>(this, this, 0, 48, 400, 292);
  vst->SetName("vst");
  vst->SetAlign(alClient);
  vst->SetShowStaticText(true);
  vst->SetEditable(true);
  if (dm != nullptr) {
    vst->SetImages(dm->ImageListFolders);
    vst->SetStateImages(dm->ImageListFlagMarkers);
  }
  // Called when a node's children are first needed, so a large folder tree is not read in full at
  // the start.
  vst->OnInitChildren = [](TBaseVirtualTree* Sender, TVirtualNode* Node) {
    if (dm != nullptr) dm->LoadChooserFolderChildren(Sender, Node);
  };
  // Unlike the item chooser, the calendar type keeps its expand button.
  vst->OnInitNode = [](TBaseVirtualTree* Sender, TVirtualNode* Node) {
    const TFolderNodeData* data = ChooserRecord(Sender, Node);
    if (data != nullptr && dm != nullptr)
      Sender->SetHasChildren(Node, dm->ChooserNodeHasChildren(data->FolderType, data->id, {503, 602, 702}));
  };
  vst->OnGetText = [](TBaseVirtualTree* Sender, TVirtualNode* Node, TColumnIndex, TVSTTextType Type,
                      WideString& Text) {
    const TFolderNodeData* data = ChooserRecord(Sender, Node);
    if (data == nullptr) return;
    // The normal text is the name; the static text beside it is the item count, left out when it
    // is 0.
    if (Type == ttNormal)
      Text = data->Name;
    else if (data->NumOfItems > 0)
      Text = u" " + UTF8Decode(std::to_string(data->NumOfItems)) + u"  ";
  };
  vst->OnPaintText = [](TBaseVirtualTree* Sender, TCanvas* Canvas, TVirtualNode* Node, TColumnIndex Column,
                        TVSTTextType Type) {
    if (dm != nullptr) dm->vstPlannersTreePaintText(Sender, Canvas, Node, Column, Type);
  };
  vst->OnGetImageIndex = [](TBaseVirtualTree* Sender, TVirtualNode* Node, TVTImageKind Kind, TColumnIndex Column,
                            bool& Ghosted, Integer& Index) {
    if (dm != nullptr) dm->vstPlannersTreeGetImageIndex(Sender, Node, Kind, Column, Ghosted, Index);
  };
  vst->OnBeforeCellPaint = [](TBaseVirtualTree* Sender, TCanvas* Canvas, TVirtualNode* Node, TColumnIndex Column,
                              TVTCellPaintMode Mode, const TRect& Cell, TRect& Content) {
    if (dm != nullptr) dm->vstPlannersTreeBeforeCellPaint(Sender, Canvas, Node, Column, Mode, Cell, Content);
  };
  vst->OnFocusChanged = [this](TBaseVirtualTree* Sender, TVirtualNode* Node, TColumnIndex) {
    vstFocusChanged(Sender, Node);
  };
  vst->OnNewText = [this](TBaseVirtualTree*, TVirtualNode* Node, TColumnIndex, const WideString& Text) {
    vstNewText(Node, Text);
  };
  OnShow = [this](TObject*) { PrepareShow(); };
  // Saves the window's place on closing and leaves the can-close argument as it is, so it does not
  // hold the dialog open.
  OnCloseQuery = [this](TObject*, bool&) { WriteSettings(); };

  ReadSettings();
  Loaded();
}

TChooseItemFolderForm::~TChooseItemFolderForm() = default;

void TChooseItemFolderForm::ReadSettings() {
  if (dm == nullptr) return;
  TplixRegistry store(dm->Folders().SettingsFileName());
  // Reading does not create the section: on a first run the centred default place stands.
  if (!store.OpenKey(ChooserSettingsKey, false)) return;
  // A maximised start ignores stored bounds, so restoring the window gives the size set in the
  // constructor.
  if (store.ValueExists("Maximized") && store.ReadBool("Maximized")) {
    SetWindowState(wsMaximized);
    return;
  }
  if (!store.ValueExists("Top") || !store.ValueExists("Left")) return;
  auto number = [&store](const char* Name, Integer Default) {
    return store.ValueExists(Name) ? store.ReadInteger(Name) : Default;
  };
  // Replaces poScreenCenter, which would otherwise move the form to the middle again when it is
  // shown.
  SetPosition(poDesigned);
  // Left and Top are known to exist here; a missing width or height keeps the current one. The
  // least size is 384 by 350, so a stored width of 200 becomes 384.
  SetBounds(store.ReadInteger("Left"), store.ReadInteger("Top"), std::max(384, number("Width", Width())),
            std::max(350, number("Height", Height())));
}

void TChooseItemFolderForm::WriteSettings() {
  if (dm == nullptr) return;
  TplixRegistry store(dm->Folders().SettingsFileName());
  if (!store.OpenKey(ChooserSettingsKey, true)) return;
  const bool maximized = WindowState() == wsMaximized;
  store.WriteBool("Maximized", maximized);
  // Bounds are stored in the normal state alone, so those of a maximised or minimised window do
  // not replace the last usable ones.
  if (WindowState() != wsNormal) return;
  store.WriteInteger("Top", Top());
  store.WriteInteger("Left", Left());
  store.WriteInteger("Width", Width());
  store.WriteInteger("Height", Height());
}

void TChooseItemFolderForm::BuildTree() {
  vst->BeginUpdate();
  vst->Clear();
  if (dm != nullptr) {
    auto data = std::make_unique<TFolderNodeData>();
    data->id = dm->GetTopFolderId(RootFolderType);
    data->Name = dm->GetFolderTypeCaption(RootFolderType, false);
    data->FolderType = RootFolderType;
    data->order = 0;
    data->ImageIndex = dm->GetFolderTypeImageIndex(RootFolderType);
    // The tree gets a single top node, the root of the requested section; the rest hangs below it.
    TVirtualNode* top = vst->AddChild(nullptr);
    vst->SetNodeRecord(top, std::move(data));
    // OnInitNode needs the record to find out whether the node has children, so the node is
    // initialised again once the record is attached.
    vst->ReinitNode(top, false);
  }
  vst->EndUpdate();
  // Expanding the root makes the tree ask for the first level of folders, so the user does not
  // start with one closed node.
  if (TVirtualNode* top = vst->GetFirst()) vst->SetExpanded(top, true);
}

void TChooseItemFolderForm::PrepareShow() {
  Panel2->SetColor(ThemeWindow);
  vst->SetColor(ThemeWindow);
  Panel2->SetVisible(dm == nullptr || !dm->Settings.HideHelperPanels);
  BuildTree();
  // Has to follow BuildTree, since the node to select must be looked for in the new tree. An id of
  // -1 means no folder was asked for.
  if (SelectedFolderId != -1 && dm != nullptr) dm->SelectNodeById(vst, SelectedFolderId);
  if (PanelItemName->Visible() && edtItemName->CanFocus()) edtItemName->SetFocus();
}

void TChooseItemFolderForm::vstFocusChanged(TBaseVirtualTree* Sender, TVirtualNode* Node) {
  const TFolderNodeData* data = ChooserRecord(Sender, Node);
  // The old choice is dropped first, so focusing a folder that cannot be chosen leaves -1 and not
  // the folder focused before it.
  SelectedFolderId = -1;
  SelectedFolderType = -1;
  SelectedFolderName.clear();
  SelectedImageIndex = -1;
  if (Node == nullptr) {
    btnOK->SetEnabled(false);
    btnCreateFolder->SetEnabled(false);
    return;
  }
  const bool choosable = data != nullptr && IsChoosableFolderType(data->FolderType);
  if (choosable) {
    SelectedFolderId = data->id;
    SelectedFolderType = data->FolderType;
    SelectedFolderName = data->Name;
    SelectedImageIndex = data->ImageIndex;
  }
  btnOK->SetEnabled(choosable);
  // A new folder may go under any focused node, including one that cannot itself be chosen.
  btnCreateFolder->SetEnabled(true);
}

void TChooseItemFolderForm::btnCreateFolderClick() {
  TVirtualNode* node = vst->FocusedNode();
  if (dm == nullptr || node == nullptr || !dm->Table("Folders").GetActive()) return;
  // The number passed for the new name is one more than the node's child count: 4 for a node with
  // three children.
  const WideString name = dm->MakeNewFolderName(NewFolderType, static_cast<Integer>(node->ChildCount()) + 1);
  // FoldersChanged is set just when a node was really added, and it is not reset while the form
  // lives.
  if (dm->AddFolderNode(vst, node, name, WideString(), Now(), true, NewFolderType) != nullptr) FoldersChanged = true;
}

void TChooseItemFolderForm::vstNewText(TVirtualNode* Node, const WideString& NewText) {
  TFolderNodeData* data = ChooserRecord(vst, Node);
  if (dm == nullptr || data == nullptr || NewText.empty()) return;
  TPlixDBTable& folders = dm->Table("Folders");
  // The row must be found before Edit, which works on the table's current row; without the match
  // another folder would be renamed. An empty name leaves the old one in place.
  if (!folders.GetActive() || !folders.Locate("id", Variant(data->id), {})) return;
  folders.Edit();
  folders.SetWideString("Name", NewText);
  folders.Post();
  // Read back from the table, so the tree shows the name as it was stored.
  data->Name = folders.GetWideString("Name");
  // The focus does not change on a rename, so vstFocusChanged does not run and the chosen name has
  // to be updated here.
  if (data->id == SelectedFolderId) SelectedFolderName = data->Name;
  vst->Invalidate();
}

void TChooseItemFolderForm::btnOKClick() {
  // With the name box shown, an empty name keeps the dialog open and puts the cursor in the box.
  // Setting the modal result below is what ends ShowModal.
  if (PanelItemName->Visible() && edtItemName->Text().empty()) {
    if (edtItemName->CanFocus()) edtItemName->SetFocus();
    return;
  }
  SetModalResult(mrOk);
}

bool TItemFolderChooser::Execute(TFolderChoice& Choice) {
  TChooseItemFolderForm form(nullptr);
  // These fields must be set before ShowModal, because PrepareShow builds the tree and selects the
  // starting folder from them.
  form.RootFolderType = Choice.SectionTopType;
  form.NewFolderType = Choice.ChoosableType;
  form.SelectedFolderId = Choice.SelectedAtStart;
  form.PanelItemName->SetVisible(Choice.ShowName);
  if (Choice.ShowName) {
    // Without a label of its own, the request gets the caption set in the constructor.
    if (!Choice.NameLabel.empty()) form.Label3->SetCaption(Choice.NameLabel);
    form.edtItemName->SetText(Choice.Name);
  }
  const bool ok = form.ShowModal() == mrOk;
  // Reported after a cancel as well: folders created in the dialog are not taken back, so the
  // caller may still have to refresh its tree.
  Choice.FoldersChanged = form.FoldersChanged;
  // A cancel gives -1 even if a folder was focused, and leaves the caller's Name as it was.
  Choice.FolderId = ok ? form.SelectedFolderId : -1;
  if (ok && Choice.ShowName) Choice.Name = form.edtItemName->Text();
  return ok;
}
