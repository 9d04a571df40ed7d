// The message editor's templates panel: the stored drafts of the "Drafts
// and Templates" folder as a tree (the data module's shared navigator
// handlers add the message rows for the tree's tag 1400), shown beside the
// body while a message is written, and the commands that open a draft or
// locate it in the mail section.
#include <memory>

#include "controls/PlixSplitter.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/NavigationTree.h"
#include "datamodule/NavigationTreeActions.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "platform/mime/IdMessage.h"
#include "platform/rtl/Strings.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"
#include "sections/mail/uMailMsgForm.h"

namespace {

constexpr Integer TmpDraftsFolderType = 1320;
constexpr Integer TmpMessageRow = 1400;

}  // namespace

AnsiString MailTemplateLink(Integer FolderId, Integer Id) {
  return StringReplace(StringReplace(AnsiString("messages://~Folder~/~id~"), "~id~", IntToStr(Id), rfReplaceAll),
                       "~Folder~", IntToStr(FolderId), rfReplaceAll);
}

void TMailMsgForm::BuildTemplatesPanel() {
  PanelTemplates = new TPanel(this);
  PanelTemplates->SetName("PanelTemplates");
  PanelTemplates->SetParent(PanelTabs);
  PanelTemplates->SetAlign(alRight);
  PanelTemplates->SetBevelOuter(bvNone);
  PanelTemplates->SetCaption(WideString());
  PanelTemplates->SetWidth(240);
  PanelTemplates->SetVisible(false);
  ExSplitter1 = new TPlixSplitter(this);
  ExSplitter1->SetName("ExSplitter1");
  ExSplitter1->SetParent(PanelTabs);
  ExSplitter1->SetAlign(alRight);
  ExSplitter1->SetVisible(false);
  vst = new TVirtualStringTree(this);
  vst->SetName("vstTemplates");
  vst->SetParent(PanelTemplates);
  vst->SetAlign(alClient);
  vst->SetTag(TmpMessageRow);
  if (dm != nullptr) AssignNavigationTreeHandlers(*dm, *vst);
  // The root row carries the folder type's singular caption.
  TVSTGetTextEvent shared = vst->OnGetText;
  vst->OnGetText = [this, shared](TBaseVirtualTree* Sender, TVirtualNode* Node, TColumnIndex Column,
                                  TVSTTextType Type, WideString& Text) {
    if (shared) shared(Sender, Node, Column, Type, Text);
    const TFolderNodeData* data = vst->GetNodeRecord<TFolderNodeData>(Node);
    if (Column <= 0 && data != nullptr && Node->Parent() == vst->RootNode()) Text = data->Name;
  };
  vst->OnDblClick = [this](TObject*) { actEditTemplateExecute(); };
  actEditTemplate = NewMsgAction("actEditTemplate", u"Open/Edit Template", [this] { actEditTemplateExecute(); },
                                 [this](TAction& A) {
                                   A.SetEnabled(FocusedTemplateId() > 0);
                                   A.SetVisible(true);
                                 });
  actLocateTemplate = NewMsgAction("actLocateTemplate", u"Locate Template", [this] { actLocateTemplateExecute(); },
                                   [this](TAction& A) {
                                     A.SetEnabled(FocusedTemplateId() > 0);
                                     A.SetVisible(true);
                                   });
  actLocateTemplate->SetHint(u"Locate Template in Messages");
  auto* bar = new TPanel(this);
  bar->SetName("PanelTemplatesBar");
  bar->SetParent(PanelTemplates);
  bar->SetAlign(alTop);
  bar->SetHeight(26);
  bar->SetBevelOuter(bvNone);
  bar->SetCaption(WideString());
  Integer left = 2;
  for (TAction* action : {actEditTemplate, actLocateTemplate}) {
    auto* button = new TButton(this);
    button->SetParent(bar);
    button->SetAction(action);
    button->SetBounds(left, 2, 116, 22);
    left += 118;
  }
}

Integer TMailMsgForm::FocusedTemplateId() const {
  if (vst == nullptr) return 0;
  const TFolderNodeData* data = vst->GetNodeRecord<TFolderNodeData>(vst->FocusedNode());
  return data != nullptr && data->FolderType == TmpMessageRow ? data->id : 0;
}

void TMailMsgForm::LoadTemplatesTree() {
  vst->Clear();
  if (dm == nullptr || !dm->VxOrg().GetConnected()) return;
  const Integer drafts = dm->GetTopFolderId(TmpDraftsFolderType);
  if (drafts <= 0) return;
  auto data = std::make_unique<TFolderNodeData>();
  if (dm->ReadFolderNode(drafts, *data) == 0) return;
  data->Name = dm->GetFolderTypeCaption(TmpDraftsFolderType, false);
  TVirtualNode* root = vst->AddChild(nullptr);
  vst->SetNodeRecord(root, std::move(data));
  vst->SetHasChildren(root, true);
  vst->SetExpanded(root, true);
}

void TMailMsgForm::UpdateTemplatesPanel() {
  const bool shown = EditorMode != 2 && ShowTemplates;
  PanelTemplates->SetVisible(shown);
  ExSplitter1->SetVisible(shown);
  if (shown) ExSplitter1->SetLeft(PanelTemplates->Left() - ExSplitter1->Width());
  actShowTemplates->SetImageIndex(ShowTemplates ? 146 : 145);
}

void TMailMsgForm::actShowTemplatesExecute() {
  ShowTemplates = !ShowTemplates;
  if (ShowTemplates && vst->RootNodeCount() == 0) LoadTemplatesTree();
  UpdateTemplatesPanel();
}

TMailMsgForm* TMailMsgForm::actEditTemplateExecute() {
  const Integer id = FocusedTemplateId();
  AnsiString bytes;
  Integer folder = 0, mailType = 0;
  if (id <= 0 || !MailMsgStoredMessage(id, bytes, folder, mailType)) return nullptr;
  auto* form = new TMailMsgForm(Application);
  if (!bytes.empty()) {
    try {
      form->MailMessage->LoadFromBytes(bytes);
    } catch (const std::exception&) {
      // What could be read is kept.
    }
  }
  if (mailType == 1) {
    form->SetCaption(u"Vellumix - Edit Draft Message");
    form->DraftId = id;
    form->MessageId = id;
    form->MessageFolderId = folder;
    form->EditorMode = 0;
    form->LoadMessageBody();
  } else {
    form->SetCaption(u"Vellumix - Message");
    form->IsReply = true;
    form->MessageId = id;
    form->MessageFolderId = folder;
    form->EditorMode = 2;
    const TIdMessage& message = *form->MailMessage;
    form->SetFields(WideString(), message.Recipients.EMailAddresses(), message.Subject, message.CCList.EMailAddresses(),
                    message.BccList.EMailAddresses());
    form->LoadMessageBody();
    form->SetReadOnly(true);
  }
  form->RefreshAttachmentList();
  form->RefreshHeaderList();
  form->Show();
  form->FocusEditor();
  return form;
}

void TMailMsgForm::actLocateTemplateExecute() {
  const Integer id = FocusedTemplateId();
  AnsiString bytes;
  Integer folder = 0, mailType = 0;
  if (id <= 0 || !MailMsgStoredMessage(id, bytes, folder, mailType)) return;
  const AnsiString link = MailTemplateLink(folder, id);
  if (!dm->ExecuteLinkURL(link, 1001)) dm->OpenURLInBrowserWindow(link, 1001);
}
