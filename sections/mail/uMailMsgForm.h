// The message editor: the one window in which a single mail message is
// written, edited or read. It holds one MIME message; opening a stored
// message parses its raw text into it, saving or sending rebuilds it from
// the window's fields and body (MailMsgCompose.cpp) and the body is put into
// the window from it (MailMsgBody.cpp). Any number of these windows may be
// open; each is a top-level window owned by the application.
#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "datamodule/DataModuleDialogs.h"
#include "datamodule/SectionWindows.h"
#include "sections/notes/uBaseRichEditForm.h"

class TAction;
class TActionList;
class TCustomEdit;
class TEdit;
class TGraphic;
class TIdMessage;
class TImage;
class TLabel;
class TSplitter;
class TRichViewEdit;
class TDropComboTarget;
class TMemo;
class TMemoryStream;
class TPanel;
class TSpTBXDock;
class TSpTBXItem;
class TSpTBXPopupMenu;
class TSpTBXSubmenuItem;
class TSpTBXToolbar;
class TTBCustomItem;
class TTimer;
class TVirtualNode;
class TVirtualStringTree;
class TplixTabset;
struct TMailAccItemData;

// One picture written while the rich body is exported as HTML.
class THTMLImageItem {
public:
  THTMLImageItem();
  ~THTMLImageItem();
  std::unique_ptr<TMemoryStream> Stream;
  WideString FileName;      // "Image" + number + "." + extension
  AnsiString ContentType;   // GraphicContentType of the picture
  AnsiString ContentId;     // a new GUID without braces
};

// The pictures of one export, in export order.
class THTMLImagesCollection {
public:
  Integer Count() const noexcept { return static_cast<Integer>(FItems.size()); }
  THTMLImageItem* Items(Integer Index) const { return FItems.at(static_cast<std::size_t>(Index)).get(); }
  THTMLImageItem* Add();
  void Clear() { FItems.clear(); }

private:
  std::vector<std::unique_ptr<THTMLImageItem>> FItems;
};

// The MIME type of a picture's class; raises Exception "Unknown graphic
// format" for a class without a row.
AnsiString GraphicContentType(const TGraphic& Graphic);
// The default file extension of a picture's class ("png", "jpg", ...).
AnsiString GraphicFileExtension(const TGraphic& Graphic);

// The "Charset Encoding" menu's rows, in menu order.
struct TMessageCharset {
  const char* MimeName;
  const char16_t* Caption;
};
inline constexpr Integer MessageCharsetCount = 25;
extern const TMessageCharset MessageCharsets[MessageCharsetCount];

// The domain of an address text: after its first "@", trimmed, without "<",
// ">" and double quotes; empty without "@".
WideString AddressDomain(const WideString& Text);
// The account a From text is sent with: the first whose FromAddress occurs
// in it (ignoring case), else the first whose FromAddress has its domain;
// -1 for none.
Integer GuessSendAccount(const std::vector<std::unique_ptr<TMailAccItemData>>& Accounts, const WideString& From);

// The window's message boxes, through the data module's dialogs.
void MailMsgShow(TDataModuleMessage Kind, const WideString& Text);
Integer MailMsgAsk(TDataModuleMessage Kind, const WideString& Text, const std::vector<WideString>& Buttons);

// The id of the top folder of that type (1350 deleted, 1360 Junk), cached
// by the data module when known.
Integer MailMsgFixedFolder(Integer FolderType);
// The statement that changes a folder's item count, and the read count of
// mail group Group (0 to 9) for a read message, by one.
AnsiString MailFolderCountStatement(bool Increment, bool Read, Integer Group, Integer FolderId);

// The stored message's raw text, folder and mail type; false when its row
// or its body row is missing.
bool MailMsgStoredMessage(Integer MailId, AnsiString& Bytes, Integer& FolderId, Integer& MailType);
// The item link of a stored message: "messages://" + folder + "/" + id.
AnsiString MailTemplateLink(Integer FolderId, Integer Id);

// The HTML text of a stored draft as the templates preview imports it:
// every "Content-Type: text/html; charset="us-ascii"" and every
// "Content-Transfer-Encoding: 8bit" removed (exact case).
WideString MailPreviewHtml(const WideString& Html);

// The web address, item link (any scheme of letters before "://") or
// e-mail address ("mailto:" put before it) the plain text holds around the
// character position (0-based), without the sentence marks after it; empty
// when the word there is none of them.
WideString MailPlainLinkAt(const WideString& Text, Integer Position);

// Keeps the window's registration with the shell linked in.
void RegisterMailMessageWindow();

class TMailMsgForm : public TBaseRichEditForm, public TMailMessageWindow {
  VX_CLASS(TMailMsgForm, TBaseRichEditForm)
  explicit TMailMsgForm(TComponent* AOwner);
  ~TMailMsgForm() override;

  // ---- state (EditorMode is the base form's: 0 compose, 1 reply, 2 view) ----
  Integer DraftId = -1;
  Integer MessageId = 0;
  bool IsReply = false;
  Integer MessageFolderId = 0;
  bool LinkRequestSet = false;
  TPendingLink LinkRequest;
  Integer MessageFormat = 0;
  bool Loading = true;
  TCustomEdit* CompletionTarget = nullptr;
  THTMLImagesCollection HtmlImages;
  std::unique_ptr<TIdMessage> MailMessage;

  // ---- controls ----
  TSpTBXDock* MenuDock = nullptr;
  TSpTBXToolbar* MainMenu = nullptr;
  TSpTBXToolbar* MainToolbar = nullptr;
  TPanel* HlpPanel = nullptr;
  TLabel* HlpTitle = nullptr;
  TLabel* HlpText = nullptr;
  TPanel* PanelPriority = nullptr;
  TLabel* Label9 = nullptr;
  TPanel* PanelAddresses = nullptr;
  TPanel* PanelFrom = nullptr;
  TPanel* PanelTo = nullptr;
  TPanel* PanelCC = nullptr;
  TPanel* PanelBCC = nullptr;
  TPanel* PanelSubject = nullptr;
  TEdit* edFrom = nullptr;
  TMemo* edTo = nullptr;
  TEdit* edCC = nullptr;
  TEdit* edBCC = nullptr;
  TEdit* edSubject = nullptr;
  TplixTabset* RecordTabs = nullptr;
  TPanel* PanelTabs = nullptr;
  TPanel* PanelTab1 = nullptr;
  TPanel* PanelTab2 = nullptr;
  TPanel* PanelTab3 = nullptr;
  TPanel* PanelTab4 = nullptr;
  TMemo* plaintexteditor = nullptr;
  TVirtualStringTree* vstAttachments = nullptr;
  TImage* AttachmentImg = nullptr;
  TVirtualStringTree* vstMsgHeaders = nullptr;
  TPanel* PanelPopup = nullptr;
  TVirtualStringTree* vstPopup = nullptr;
  TTimer* TimerEdit = nullptr;
  TPanel* tbStatusBar = nullptr;
  TLabel* sbLabel1 = nullptr;
  TLabel* sbLabel2 = nullptr;
  TLabel* sbLabel3 = nullptr;
  TSpTBXPopupMenu* pmFrom = nullptr;
  TSpTBXPopupMenu* pmTo = nullptr;
  TTBCustomItem* RecentLabel = nullptr;  // "Recent Addresses:"
  TSpTBXItem* SpTBXItem65 = nullptr;     // "Add"
  TSpTBXItem* SpTBXItem69 = nullptr;     // "Remove"
  TSpTBXSubmenuItem* SendSubmenu = nullptr;
  TSpTBXSubmenuItem* CharsetSubmenu = nullptr;
  TSpTBXItem* SpTBXItem86 = nullptr;     // "Remove All Formatting"
  TSpTBXItem* tbiShowCC = nullptr;
  TSpTBXItem* tbiShowBCC = nullptr;
  // The sender menu's address list: the account addresses, then
  // "----------" and the recent addresses.
  std::vector<WideString> slFrom;
  bool slFromVisible = false;

  // ---- commands ----
  TActionList* MsgActionList = nullptr;
  TAction* actNewMessage = nullptr;
  TAction* actSendNow = nullptr;
  TAction* actSaveToDrafts = nullptr;
  TAction* actSaveToOutbox = nullptr;
  TAction* actImportFrom = nullptr;
  TAction* actExportTo = nullptr;
  TAction* actPrintMessage = nullptr;
  TAction* actPrintPreviewMessage = nullptr;
  TAction* actAddAttachment = nullptr;
  TAction* actRemoveAttachment = nullptr;
  TAction* actRemoveAllAttachments = nullptr;
  TAction* actSaveAttachment = nullptr;
  TAction* actHighestPriority = nullptr;
  TAction* actHighPriority = nullptr;
  TAction* actNormalPriority = nullptr;
  TAction* actLowPriority = nullptr;
  TAction* actLowestPriority = nullptr;
  TAction* actPriority = nullptr;
  TAction* actReplyToSender = nullptr;
  TAction* actForward = nullptr;
  TAction* actDeleteMessage = nullptr;
  TAction* actMoveToJunk = nullptr;
  TAction* actMoveToFolder = nullptr;
  TAction* actShowTemplates = nullptr;
  TAction* actCloseWindow = nullptr;
  std::vector<TAction*> MsgActions;
  // Runs every command's update handler.
  void UpdateMsgActions();

  // ---- the window ----
  void MsgFormCreate();
  void MsgFormShow();
  void MsgFormCloseQuery(bool& CanClose);
  void RecordTabsChange();
  void ApplyThemeColors();
  void LoadSettings();
  void SaveSettings();
  void RefreshHeaderList() override;
  void RefreshAttachmentList() override;
  void SetReadOnly(bool Value);
  void SetBodyReadOnly(bool Value);
  // The new-mail template in front of the body (MailMsgReplies.cpp).
  void InsertNewMailTemplate() override;

  // ---- replies and forwards (MailMsgReplies.cpp) ----
  // A new editor on a copy of a stored message (what could be parsed of it).
  static TMailMsgForm* OpenStoredCopy(const AnsiString& Bytes, const WideString& Caption);
  // The copied message's header fields cleared, so that its Message-ID,
  // signature and Received lines are not sent again.
  void ClearSourceHeader();
  void InsertReplyHeader();
  void InsertForwardHeader();
  // The editor's own "Reply" and "Forward" of the viewed stored message:
  // the new window, or nullptr when the message or its body is missing.
  TMailMsgForm* actReplyToSenderExecute();
  TMailMsgForm* actForwardExecute();
  // The time the "Current" placeholders show (the clock unless set).
  std::function<TDateTime()> TemplateNow;

  // ---- attachments (MailMsgAttachments.cpp) ----
  // One row of the attachment list.
  struct TAttachmentRow {
    Integer Part = 0;  // index in the message's part list
    WideString Name;
    Integer Size = 0;
    Integer Kind = 0;  // MailAttachmentKind of the name
    AnsiString ContentType;
  };
  std::vector<TAttachmentRow> AttachmentRows;
  TPanel* Panel_NoneImage = nullptr;
  TDropComboTarget* DropFileTarget1 = nullptr;
  // False when the file cannot become an attachment part.
  bool AddAttachmentFile(const WideString& Path);
  void actAddAttachmentExecute();
  void actRemoveAttachmentExecute();
  void actRemoveAllAttachmentsExecute();
  void actSaveAttachmentExecute();
  void vstAttachmentsChange();
  void DropFileTarget1Drop(const std::vector<WideString>& Paths);
  // The row of the focused node, or nullptr.
  const TAttachmentRow* FocusedAttachment() const;

  // ---- the templates panel (MailMsgTemplates.cpp) ----
  TPanel* PanelTemplates = nullptr;
  TSplitter* ExSplitter1 = nullptr;
  TVirtualStringTree* vst = nullptr;
  TAction* actEditTemplate = nullptr;
  TAction* actLocateTemplate = nullptr;
  // The "Show/Hide Templates" state, kept as "ShowTemplates".
  bool ShowTemplates = false;
  // The preview of the focused draft, its message and its address fields.
  TRichViewEdit* rvMail = nullptr;
  TRVStyle rvsMail;
  std::unique_ptr<TIdMessage> IdMessageInbox;
  struct TTemplateFields {
    WideString From, To, CC, BCC, Subject;
  } TemplateFields;
  TAction* actApplyTemplate = nullptr;
  TAction* actReplaceMsgWithTemplate = nullptr;
  TAction* actInsertSelectedText = nullptr;
  TAction* actSelectAllandCopy = nullptr;
  TAction* actCopyTemplateText = nullptr;
  TAction* actSelectAllTemplate = nullptr;  // "Select All" of the preview
  // The commands as the context menu of the tree and the preview.
  TSpTBXPopupMenu* pmTemplates = nullptr;
  // The preview's selection inserted at the caret of the rich body.
  void actInsertSelectedTextExecute();
  // The whole preview selected and copied.
  void actSelectAllandCopyExecute();
  // The preview's selection copied.
  void actCopyTemplateTextExecute();
  void vstChange();
  void PreviewTemplate(Integer Id);
  void actApplyTemplateExecute();
  void actReplaceMsgWithTemplateExecute();
  void LoadTemplatesTree();
  void UpdateTemplatesPanel();
  void actShowTemplatesExecute();
  // The window opened on the focused draft, or nullptr.
  TMailMsgForm* actEditTemplateExecute();
  void actLocateTemplateExecute();
  // The id of the focused message row of the tree; 0 for none.
  Integer FocusedTemplateId() const;

  // ---- commands on the shown message (MailMsgCommands.cpp) ----
  void MoveToFolder(Integer FolderId, bool FromListCommand);
  void actDeleteMessageExecute();
  void actMoveToJunkExecute();
  void actMoveToFolderExecute();
  void actImportFromExecute();
  // A link of the plain editor: the data module's dispatcher first (target
  // 1001), else a new tab of the built-in browser.
  void plaintexteditorJumpToUrl(const WideString& Url);
  // "Print Preview..." (0) and "Print Message..." (1): the body through the
  // data module's print protocol (its printer test and error first).
  void PrintMessage(Integer Mode);

  // ---- the body (MailMsgBody.cpp) ----
  void LoadMessageBody() override;
  void ResetEditorStyle(TCustomRichViewEdit* Editor, bool Reformat);
  // As ResetEditorStyle, with the preview font settings; reformatted.
  void ResetPreviewStyle(TCustomRichViewEdit* Editor);
  // Preview: the templates preview's import (its HTML cleaned by
  // MailPreviewHtml, margins 5, the theme's window colour behind it).
  void ImportHtmlBody(TCustomRichViewEdit* Editor, const WideString& Html, bool Preview = false);
  // The first HTML and the first plain part of the message (else its body)
  // into the editor; the charset of the last part read. Preview: as the
  // templates preview shows a draft (no scheme added to "//" picture
  // addresses, the preview's import).
  AnsiString ShowMessageParts(TCustomRichViewEdit* Editor, const TIdMessage& Message, bool Preview = false);
  // The message whose parts answer the importer's "cid:" pictures
  // (MailMessage when none).
  const TIdMessage* PictureSource = nullptr;
  // The importer's picture request: the picture of a source, or a 2 x 2
  // white transparent point.
  std::unique_ptr<TGraphic> ImporterImageRequired(const WideString& Source);
  // The templates preview's picture request: "cid:" pictures of the
  // previewed draft only (no web address looked up); a missing one is a
  // white transparent box of the asked size with a focus rectangle and
  // icon 29 of the small image list.
  std::unique_ptr<TGraphic> PreviewImageRequired(const WideString& Source, Integer Width, Integer Height);
  // The download cache file name of a picture address.
  AnsiString PictureCacheFile(const WideString& Address) const;

  // ---- composing and sending (MailMsgCompose.cpp) ----
  bool BuildAndStoreMessage(Integer Target);
  void actSendNowExecute();
  void SendNowWithClick(Integer Position);
  void SendSubmenuPopup();
  void actNewMessageExecute();
  void SetPriority(Integer Value);
  void CharsetMenuPopup();
  void kxMsgEncodingClick(Integer Row);
  void SpTBXItem86Click();
  void ConvertToPlainText();
  // The picture event of the HTML export: the picture goes into HtmlImages
  // and its source becomes "cid:" + its content id.
  void rveSaveImage2(const TGraphic& Graphic, WideString& Location);

  // ---- addresses ----
  void pmFromPopup();
  void slFromClick(Integer Index);
  void SpTBXItem65Click();
  void SpTBXItem69Click();
  void SpTBXItem76Click(TCustomEdit* Target);
  void tbiShowCCClick();
  void tbiShowBCCClick();
  void edToChange(TObject* Sender);
  void TimerEditTimer();
  void FillAddressPopup();
  void ChooseCompletion(TVirtualNode* Node);
  // A text dropped on a field; true when the field took it.
  bool DropComboTarget1Drop(TCustomEdit* Field, const WideString& Text);
  void PlaceSubjectPanel();

  // ---- TMailMessageWindow ----
  void SetCaption(const WideString& Caption) override;
  TIdMessage& Message() override { return *MailMessage; }
  void SetEditedMail(Integer MailId, Integer FolderId) override;
  void SetFields(const WideString& From, const WideString& To, const WideString& Subject, const WideString& CC,
                 const WideString& BCC) override;
  void SetReadOnly() override;
  void SetDraftTemplate() override;
  bool RichFormat() override { return MessageFormat == 0; }
  void LoadRichContent(TStream& Stream) override;
  void LoadPlainContent(const WideString& Text) override;
  void ShowModeless() override;
  void FocusEditor() override;
  void ForceForeground() override;

  // Opens a new message window as the data module asks (shown, then the
  // template); the window frees itself when closed.
  static void OpenNew(const TNewMailMessage& Message);

  // The rows of the completion list: file-as name and address.
  struct TPopupRow {
    WideString Name;
    WideString Address;
  };
  std::vector<TPopupRow> PopupRows;
  // The advanced-headers list's rows: name and value of each "X-" header.
  std::vector<std::pair<AnsiString, AnsiString>> HeaderRows;

protected:
  void CreateParams(TCreateParams& Params) override;

private:
  void BuildControls();
  void BuildTemplatesPanel();
  // The picture a source names ("cid:" parts of PictureSource, with
  // WebAddresses the download cache too), or nullptr.
  std::unique_ptr<TGraphic> MessagePicture(const WideString& Source, bool WebAddresses);
  void ResetViewStyle(TCustomRichViewEdit* Editor, bool Reformat, const WideString& FontName, Integer FontSize,
                      Integer FontColor);
  void BuildActions();
  void BuildMenus();
  TAction* NewMsgAction(const char* Name, const char16_t* Caption, std::function<void()> Execute,
                        std::function<void(TAction&)> Update);
  void SetHelp(const WideString& Title, const WideString& Text);
  void ApplyDefaults(bool WithFrom);
  bool CheckFrom();
  bool AskNoAccount(bool ThreeButtons);
  void ShowPriorityBanner(const WideString& Text);
  void AfterStore(Integer FolderId);
  WideString FCaption;
};
