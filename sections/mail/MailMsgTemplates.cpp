// The message editor's templates panel: the stored drafts of the "Drafts
// and Templates" folder as a tree (the data module's shared navigator
// handlers add the message rows for the tree's tag 1400), shown beside the
// body while a message is written, and the commands that open a draft or
// locate it in the mail section.
#include <algorithm>
#include <memory>
#include <vector>

#include "datamodule/PlixDBInterface.h"
#include "controls/PlixWrappers.h"
#include "controls/PlixSplitter.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/NavigationTree.h"
#include "datamodule/NavigationTreeActions.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "datamodule/utils/Charsets.h"
#include "platform/mime/IdMessage.h"
#include "platform/richview/RVEdit.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Strings.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/toolbar/TBXPopup.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"
#include "sections/mail/uMailMsgForm.h"

namespace {

// Folder type of the top-level folder that LoadTemplatesTree looks up and shows as the tree's
// single root row.
constexpr Integer TmpDraftsFolderType = 1320;
// Used in two places that must agree: as the tree's tag, and as the FolderType by which
// FocusedTemplateId tells a message row from the folder row above it.
constexpr Integer TmpMessageRow = 1400;

}  // namespace

AnsiString MailTemplateLink(Integer FolderId, Integer Id) {
  return StringReplace(StringReplace(AnsiString("messages://~Folder~/~id~"), "~id~", IntToStr(Id), rfReplaceAll),
                       "~Folder~", IntToStr(FolderId), rfReplaceAll);
}

// Creates the panel, splitter, tree, preview, actions, buttons and menu with the form as owner.
// Panel and splitter start hidden, and UpdateTemplatesPanel decides when they show.
// LoadTemplatesTree and PreviewTemplate use the controls without testing for null, so this has to
// run before them.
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
  // Replaces the shared text handler but keeps a copy of it, captured before the assignment. The
  // copy runs first and supplies the text of the message rows; only a top-level row, in its main
  // column (0 or below), then has its text overwritten with the name stored in its record.
  vst->OnGetText = [this, shared](TBaseVirtualTree* Sender, TVirtualNode* Node, TColumnIndex Column,
                                  TVSTTextType Type, WideString& Text) {
    if (shared) shared(Sender, Node, Column, Type, Text);
    const TFolderNodeData* data = vst->GetNodeRecord<TFolderNodeData>(Node);
    if (Column <= 0 && data != nullptr && Node->Parent() == vst->RootNode()) Text = data->Name;
  };
  // A double-click inserts a template only from a message row. On the folder row FocusedTemplateId
  // is 0 and nothing is inserted.
  vst->OnDblClick = [this](TObject*) {
    if (FocusedTemplateId() > 0) actApplyTemplateExecute();
  };
  vst->OnChange = [this](TBaseVirtualTree*, TVirtualNode*) { vstChange(); };
  IdMessageInbox = std::make_unique<TIdMessage>();
  // The preview starts from the editor's styles but has its own sheet, because PreviewTemplate
  // writes a code page and font charsets into it for each template shown.
  rvsMail = rvs;
  rvMail = new TRichViewEdit(this);
  rvMail->SetName("rvMail");
  rvMail->SetParent(PanelTemplates);
  rvMail->SetAlign(alBottom);
  rvMail->SetHeight(140);
  rvMail->SetStyle(&rvsMail);
  rvMail->SetReadOnly(true);
  // Inserting and replacing need one of the two editable modes and an open database connection.
  // The update handlers capture this lambda by value, since the local one is gone by the time they
  // run.
  auto editing = [this] { return (EditorMode == 0 || EditorMode == 1) && dm != nullptr && dm->VxOrg().GetConnected(); };
  actApplyTemplate = NewMsgAction("actApplyTemplate", u"Insert Template Content", [this] { actApplyTemplateExecute(); },
                                  [this, editing](TAction& A) {
                                    A.SetEnabled(editing() && vst->FocusedNode() != nullptr);
                                    A.SetVisible(true);
                                  });
  actReplaceMsgWithTemplate = NewMsgAction(
      "actReplaceMsgWithTemplate", u"Replace Whole Message with Template Content",
      [this] { actReplaceMsgWithTemplateExecute(); }, [this, editing](TAction& A) {
        A.SetEnabled(editing() && vst->FocusedNode() != nullptr);
        A.SetVisible(true);
      });
  actReplaceMsgWithTemplate->SetHint(u"Replace the Whole Message with Selected Template, including Subject etc.");
  actEditTemplate = NewMsgAction("actEditTemplate", u"Open/Edit Template", [this] { actEditTemplateExecute(); },
                                 [this](TAction& A) {
                                   // Opening and locating need a stored message, so the folder
                                   // row, which gives 0, leaves both commands disabled.
                                   A.SetEnabled(FocusedTemplateId() > 0);
                                   A.SetVisible(true);
                                 });
  actLocateTemplate = NewMsgAction("actLocateTemplate", u"Locate Template", [this] { actLocateTemplateExecute(); },
                                   [this](TAction& A) {
                                     A.SetEnabled(FocusedTemplateId() > 0);
                                     A.SetVisible(true);
                                   });
  actLocateTemplate->SetHint(u"Locate Template in Messages");
  auto selected = [this](TAction& A) {
    A.SetEnabled(rvMail->SelectionExists());
    A.SetVisible(true);
  };
  actInsertSelectedText =
      NewMsgAction("actInsertSelectedText", u"Insert Selected Text", [this] { actInsertSelectedTextExecute(); }, selected);
  actSelectAllandCopy = NewMsgAction("actSelectAllandCopy", u"Select All and Copy",
                                     [this] { actSelectAllandCopyExecute(); }, [](TAction& A) {
                                       A.SetEnabled(true);
                                       A.SetVisible(true);
                                     });
  actCopyTemplateText =
      NewMsgAction("actCopyTemplateText", u"Copy Template Text", [this] { actCopyTemplateTextExecute(); }, selected);
  actSelectAllTemplate = NewMsgAction("actSelectAllTemplate", u"Select All", [this] { rvMail->SelectAll(); },
                                      [](TAction& A) {
                                        A.SetEnabled(true);
                                        A.SetVisible(true);
                                      });
  auto* bar = new TPanel(this);
  bar->SetName("PanelTemplatesBar");
  bar->SetParent(PanelTemplates);
  bar->SetAlign(alTop);
  bar->SetBevelOuter(bvNone);
  bar->SetCaption(WideString());
  const std::vector<TAction*> buttons{actApplyTemplate,    actReplaceMsgWithTemplate, actSelectAllandCopy,
                                      actCopyTemplateText, actEditTemplate,           actLocateTemplate};
  // Each button takes a 24 pixel step below a 2 pixel top gap, so the six buttons need 6 * 24 + 2
  // = 146 pixels. The height follows the list, so adding a button needs no change here.
  bar->SetHeight(static_cast<Integer>(buttons.size()) * 24 + 2);
  Integer top = 2;
  for (TAction* action : buttons) {
    auto* button = new TButton(this);
    button->SetParent(bar);
    button->SetAction(action);
    button->SetBounds(2, top, 234, 22);
    top += 24;
  }
  // The tree and the preview share what the buttons leave, so that neither
  // vanishes in a low window.
  PanelTemplates->OnResize = [this, bar](TObject*) {
    const Integer rest = PanelTemplates->Height() - bar->Height();
    rvMail->SetHeight(std::max<Integer>(40, std::min<Integer>(140, rest / 2)));
  };
  // The same commands as a menu of the tree and the preview.
  pmTemplates = new TSpTBXPopupMenu(this);
  pmTemplates->SetName("pmTemplates");
  TTBCustomItem* menu = pmTemplates->Items();
  auto add = [this, menu](TAction* Action) {
    auto* item = new TSpTBXItem(this);
    item->SetAction(Action);
    menu->Add(item);
  };
  add(actApplyTemplate);
  add(actInsertSelectedText);
  add(actReplaceMsgWithTemplate);
  menu->Add(new TSpTBXSeparatorItem(this));
  add(actSelectAllTemplate);
  add(actSelectAllandCopy);
  add(actCopyTemplateText);
  menu->Add(new TSpTBXSeparatorItem(this));
  add(actEditTemplate);
  add(actLocateTemplate);
  // The items show the commands' state at the moment the menu opens.
  pmTemplates->OnPopup = [this](TObject*) { UpdateMsgActions(); };
  vst->SetPopupMenu(pmTemplates);
  rvMail->SetPopupMenu(pmTemplates);
}

// Inserts only the selected part of the preview. Without a selection it does nothing, whereas
// actApplyTemplateExecute then takes the whole template.
void TMailMsgForm::actInsertSelectedTextExecute() {
  if (!rvMail->SelectionExists()) return;
  TMemoryStream stream;
  rvMail->SaveRVFToStream(stream, true);
  // Saving leaves the stream position at its end; without the rewind the insert would find nothing
  // to read.
  stream.SetPosition(0);
  rve->HandleNeeded();
  rve->InsertRVFFromStreamEd(stream);
  SetIsModified(true);
}

void TMailMsgForm::actSelectAllandCopyExecute() {
  // The selection lives in the view's window, also while the panel is hidden.
  rvMail->HandleNeeded();
  rvMail->SelectAll();
  rvMail->CopyDef();
  rvMail->Invalidate();
}

void TMailMsgForm::actCopyTemplateTextExecute() {
  rvMail->CopyDef();
}

// Gives the id of the focused message row, or 0 when there is no tree, no record or the row is not
// a message. The commands and the preview treat 0 as no template chosen.
Integer TMailMsgForm::FocusedTemplateId() const {
  if (vst == nullptr) return 0;
  const TFolderNodeData* data = vst->GetNodeRecord<TFolderNodeData>(vst->FocusedNode());
  return data != nullptr && data->FolderType == TmpMessageRow ? data->id : 0;
}

// Builds only the folder row; the message rows below it come from the shared handlers. The tree
// stays empty when there is no connection or no such folder, because it is cleared before these
// tests.
void TMailMsgForm::LoadTemplatesTree() {
  vst->Clear();
  if (dm == nullptr || !dm->VxOrg().GetConnected()) return;
  const Integer drafts = dm->GetTopFolderId(TmpDraftsFolderType);
  if (drafts <= 0) return;
  auto data = std::make_unique<TFolderNodeData>();
  if (dm->ReadFolderNode(drafts, *data) == 0) return;
  data->Name = dm->GetFolderTypeCaption(TmpDraftsFolderType, false);
  TVirtualNode* root = vst->AddChild(nullptr);
  // The tree takes ownership of the record here, and data is empty afterwards. The record is
  // attached before the row is marked as having children and expanded, so that no handler running
  // on the expansion meets a row without its data.
  vst->SetNodeRecord(root, std::move(data));
  vst->SetHasChildren(root, true);
  vst->SetExpanded(root, true);
}

// Mode 2 hides the panel whatever ShowTemplates says, while the button's image follows
// ShowTemplates alone.
void TMailMsgForm::UpdateTemplatesPanel() {
  const bool shown = EditorMode != 2 && ShowTemplates;
  PanelTemplates->SetVisible(shown);
  ExSplitter1->SetVisible(shown);
  // Both controls are aligned right, and their Left values decide their order. Placing the
  // splitter just left of the panel keeps it between the panel and the editor.
  if (shown) ExSplitter1->SetLeft(PanelTemplates->Left() - ExSplitter1->Width());
  actShowTemplates->SetImageIndex(ShowTemplates ? 146 : 145);
}

void TMailMsgForm::actShowTemplatesExecute() {
  ShowTemplates = !ShowTemplates;
  UpdateTemplatesPanel();
  // Filled again once the panel shows: rows laid out while it was hidden
  // were not drawn, and drafts saved in the meantime belong in it.
  if (ShowTemplates) LoadTemplatesTree();
}

// Opens the focused template in a new window and returns it, or nullptr when no message row is
// focused or the stored message cannot be read. Mail type 1 opens for editing; other types open as
// a read-only message.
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
    // The window becomes read-only last, after its fields and body have been filled.
    form->SetReadOnly(true);
  }
  form->RefreshAttachmentList();
  form->RefreshHeaderList();
  form->Show();
  form->FocusEditor();
  return form;
}

// Reads the stored message mainly to learn its folder, which the link needs besides the id. The
// browser window gets the link only when ExecuteLinkURL reports that it did not handle it.
void TMailMsgForm::actLocateTemplateExecute() {
  const Integer id = FocusedTemplateId();
  AnsiString bytes;
  Integer folder = 0, mailType = 0;
  if (id <= 0 || !MailMsgStoredMessage(id, bytes, folder, mailType)) return;
  const AnsiString link = MailTemplateLink(folder, id);
  if (!dm->ExecuteLinkURL(link, 1001)) dm->OpenURLInBrowserWindow(link, 1001);
}

void TMailMsgForm::vstChange() {
  PreviewTemplate(FocusedTemplateId());
}

// Clears the preview, the remembered fields and the parsed message before anything can fail. An id
// of 0, a missing message or bytes that do not parse therefore leave them empty instead of showing
// the previous template, whose fields a later replace would otherwise use.
void TMailMsgForm::PreviewTemplate(Integer Id) {
  ResetPreviewStyle(rvMail);
  TemplateFields = TTemplateFields();
  IdMessageInbox->Clear();
  AnsiString bytes;
  Integer folder = 0, mailType = 0;
  if (Id <= 0 || !MailMsgStoredMessage(Id, bytes, folder, mailType)) return;
  try {
    IdMessageInbox->LoadFromBytes(bytes);
  } catch (const std::exception&) {
    return;
  }
  const TIdMessage& message = *IdMessageInbox;
  TemplateFields.From = message.From.Text();
  TemplateFields.To = message.Recipients.EMailAddresses();
  TemplateFields.Subject = message.Subject;
  TemplateFields.CC = message.CCList.EMailAddresses();
  TemplateFields.BCC = message.BccList.EMailAddresses();
  const AnsiString charset = ShowMessageParts(rvMail, message, true);
  // The charset's code page on the preview's own sheet.
  const Integer codePage = CharsetToCodePage(charset);
  const Byte fontCharset = CodePageToFontCharset(codePage);
  rvsMail.DefCodePage = codePage;
  for (TFontInfo& style : rvsMail.TextStyles) style.Charset = fontCharset;
  // Laid out only after the charsets are set, because they influence which glyphs, and so which
  // widths, the text gets.
  rvMail->Format();
}

// With message format 1 the selected text, or the whole template, replaces the plain text editor's
// content. In the other formats it is inserted into the rich text editor and the existing content
// stays.
void TMailMsgForm::actApplyTemplateExecute() {
  if (MessageFormat == 1) {
    const WideString text = rvMail->SelectionExists() ? rvMail->GetSelText() : rvMail->GetPlainText();
    plaintexteditor->SetText(text);
    SetIsModified(true);
    return;
  }
  TMemoryStream stream;
  // The second argument limits the saved content to the selection; without a selection the whole
  // template is saved.
  rvMail->SaveRVFToStream(stream, rvMail->SelectionExists());
  stream.SetPosition(0);
  rve->HandleNeeded();
  rve->InsertRVFFromStreamEd(stream);
  SetIsModified(true);
}

// Loads the template over the rich text document instead of inserting it. For message format 1 it
// can reuse actApplyTemplateExecute, which already replaces the whole text there.
void TMailMsgForm::actReplaceMsgWithTemplateExecute() {
  if (MessageFormat == 1) {
    actApplyTemplateExecute();
  } else {
    TMemoryStream stream;
    rvMail->SaveRVFToStream(stream, rvMail->SelectionExists());
    stream.SetPosition(0);
    rve->LoadRVFFromStream(stream);
    rve->Format();
  }
  // These are the fields PreviewTemplate remembered for the template last shown. Empty ones are
  // passed on as well.
  SetFields(TemplateFields.From, TemplateFields.To, TemplateFields.Subject, TemplateFields.CC, TemplateFields.BCC);
  SetIsModified(true);
}
