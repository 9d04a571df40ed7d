/*
 * Joins a folder tree to a docked note editor in one section window. The tree's events go to the
 * data module's handlers, and the editor is a separate form that shows one document at a time.
 * ShowNode is the turning point: it saves the outgoing document, forgets its id, then loads the
 * new one or empties the pane. SaveCurrent depends on CurrentNoteId and the pane's modified flag,
 * so both must always describe the body on screen. NoteEdit can become null while the host lives,
 * which is why the methods test it.
 */
#include "sections/notes/NotesPaneHost.h"

#include <memory>

#include "controls/PlixPngImageList.h"
#include "controls/PlixWrappers.h"
#include "controls/PlixSplitter.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/NavigationTree.h"
#include "datamodule/NavigationTreeActions.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "platform/richview/RVRuler.h"
#include "platform/rtl/Variant.h"
#include "platform/toolbar/TBXToolbars.h"
#include "platform/vcl/ExtCtrls.h"
#include "sections/notes/NoteBodyStore.h"
#include "sections/notes/uNoteEditForm.h"
#include "shell/SectionForms.h"

namespace {

constexpr Integer DocumentsTopType = 200;
constexpr Integer DocumentType = 202;
constexpr const char16_t* LayoutName = u"NotesForm";

// The comma expression drops the result of the call and yields true, so registration happens as a
// side effect of initialising this constant at program start.
const bool NotesPaneHostRegistered =
    (RegisterSectionForm(SectionDocuments,
                         [](TComponent* Owner) -> TBaseSubForm* { return new TNotesPaneHostForm(Owner); }),
     true);

}  // namespace

TNotesPaneHostForm::TNotesPaneHostForm(TComponent* AOwner) : TBaseSubForm(AOwner) {
  SetName("NotesPaneHostForm");
  Section = SectionDocuments;
  vstNotesTree = new TVirtualStringTree(this);
  vstNotesTree->SetName("vstNotesTree");
  vstNotesTree->SetParent(PanelBodyBack);
  vstNotesTree->SetWidth(220);
  vstNotesTree->SetAlign(alLeft);
  vstNotesTree->SetTag(SectionDocuments);
  vstNotesTree->Header()->Columns()->Add()->SetWidth(200);
  NotesSplitter = new TPlixSplitter(this);
  NotesSplitter->SetName("NotesSplitter");
  NotesSplitter->SetParent(PanelBodyBack);
  NotesSplitter->SetAlign(alLeft);
  NotesSplitter->SetLeft(221);
  PanelNoteEditor = new TPanel(this);
  PanelNoteEditor->SetName("PanelNoteEditor");
  PanelNoteEditor->SetParent(PanelBodyBack);
  PanelNoteEditor->SetBevelOuter(bvNone);
  PanelNoteEditor->SetShowCaption(false);
  PanelNoteEditor->SetAlign(alClient);

  // The pane as every host docks it: owned by the application, no border,
  // filling the panel, adjusted for a section window.
  NoteEdit = new TNoteEditForm(Application);
  // A pane closed on its own (and so freed) is forgotten here.
  NoteEdit->FreeNotification(this);
  NoteEdit->DockInto(PanelNoteEditor);
  NoteEdit->EditorMode = 0;
  NoteEdit->LoadLayout(LayoutName);
  // Nothing to edit until a document is chosen.
  NoteEdit->rve->SetReadOnly(true);

  if (dm != nullptr) {
    vstNotesTree->SetImages(dm->ImageListFolders);
    // The handlers capture this pointer by value, so the data module must outlive the tree's
    // events.
    Tdm* d = dm;
    vstNotesTree->OnInitChildren = [d](TBaseVirtualTree* Sender, TVirtualNode* Node) {
      Cardinal count = 0;
      d->vstPlannersTreeInitChildren(Sender, Node, count);
    };
    vstNotesTree->OnInitNode = [d](TBaseVirtualTree* Sender, TVirtualNode* Node) {
      d->vstPlannersTreeInitNode(Sender, Node);
    };
    vstNotesTree->OnGetText = [d](TBaseVirtualTree* Sender, TVirtualNode* Node, TColumnIndex Column,
                                  TVSTTextType Type, WideString& Text) {
      d->vstPlannersTreeGetText(Sender, Node, Column, Type, Text);
    };
    vstNotesTree->OnGetImageIndex = [d](TBaseVirtualTree* Sender, TVirtualNode* Node, TVTImageKind Kind,
                                        TColumnIndex Column, bool& Ghosted, Integer& Index) {
      d->vstPlannersTreeGetImageIndex(Sender, Node, Kind, Column, Ghosted, Index);
    };
    vstNotesTree->OnCompareNodes = [d](TBaseVirtualTree* Sender, TVirtualNode* A, TVirtualNode* B,
                                       TColumnIndex Column, Integer& Result) {
      d->vstPlannersTreeCompareNodes(Sender, A, B, Column, Result);
    };
    AssignNavigationTreeActions(*d, *vstNotesTree);
  }
  // Comes after the handlers are attached, because expanding the root already asks them for nodes
  // and text.
  BuildFolderTree();
}

TNotesPaneHostForm::~TNotesPaneHostForm() {
  // The pane goes with its host.
  if (NoteEdit != nullptr) {
    // Unhooked before the delete so that freeing the pane does not call back into Notification.
    // The application owns the pane, so the host has to delete it explicitly.
    NoteEdit->RemoveFreeNotification(this);
    delete NoteEdit;
  }
}

void TNotesPaneHostForm::Notification(TComponent* AComponent, TOperation Operation) {
  TBaseSubForm::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == NoteEdit) NoteEdit = nullptr;
}

void TNotesPaneHostForm::BuildFolderTree() {
  // With no open folder table the tree stays empty, and DoShow tries again as long as it has no
  // root.
  if (dm == nullptr || !dm->Table("Folders").GetActive()) return;
  const Integer top = dm->GetTopFolderId(DocumentsTopType);
  if (top <= 0) return;
  vstNotesTree->BeginUpdate();
  vstNotesTree->Clear();
  TVirtualNode* root = vstNotesTree->AddChild(nullptr);
  auto record = std::make_unique<TFolderNodeData>();
  // Taken before the move: the node owns the record afterwards, and this pointer still reaches it
  // for filling.
  TFolderNodeData* data = record.get();
  vstNotesTree->SetNodeRecord(root, std::move(record));
  dm->ReadFolderNode(top, *data);
  // The node is initialised again now that its record holds the folder's data.
  vstNotesTree->ReinitNode(root, false);
  vstNotesTree->SetHasChildren(root, true);
  vstNotesTree->SetExpanded(root, true);
  vstNotesTree->EndUpdate();
  vstNotesTree->Invalidate();
}

void TNotesPaneHostForm::SaveCurrent() {
  if (NoteEdit == nullptr || CurrentNoteId < 0 || !NoteEdit->IsModified()) return;
  // A failed save leaves the modified flag set.
  if (SaveDocumentBody(*NoteEdit, false, CurrentNoteId)) NoteEdit->SetIsModified(false);
}

void TNotesPaneHostForm::ShowNode(const TFolderNodeData& Node) {
  if (NoteEdit == nullptr) return;
  // Must run before CurrentNoteId is reset, since a negative id makes SaveCurrent return without
  // writing.
  SaveCurrent();
  CurrentNoteId = -1;
  TPlixDBTable* notes = dm != nullptr ? &dm->Table("NoteProperties") : nullptr;
  if (Node.FolderType == DocumentType && notes != nullptr && notes->GetActive() &&
      notes->Locate("NoteId", Variant(Node.id), {})) {
    ReadDocumentBody(*NoteEdit, *notes);
    CurrentNoteId = Node.id;
    NoteEdit->rve->SetReadOnly(NoteEdit->BodyUnread());
  } else {
    NoteEdit->LoadContentFromText(WideString());
    NoteEdit->rve->SetReadOnly(true);
  }
  // Filling the pane is not an edit. With the flag left on, the next SaveCurrent could write back
  // an untouched document.
  NoteEdit->SetIsModified(false);
}

void TNotesPaneHostForm::DoShow() {
  TBaseSubForm::DoShow();
  // The pane shows once its host does, inside the host's panel.
  if (NoteEdit != nullptr && !NoteEdit->Visible()) NoteEdit->Show();
  if (vstNotesTree->RootNodeCount() == 0) BuildFolderTree();
}

void TNotesPaneHostForm::DoClose(TCloseAction& Action) {
  SaveCurrent();
  if (NoteEdit != nullptr) NoteEdit->SaveLayout(LayoutName);
  TBaseSubForm::DoClose(Action);
}
