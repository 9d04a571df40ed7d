/*
 * Builds and runs the window in which a mail message is written, answered or read. The constructor
 * creates the controls, then the actions, then the menus that use them, and ends by setting the
 * starting state and reading the stored settings. The openers then fill the fields and switch the
 * mode: EditorMode 0 and 1 are editing, 2 is viewing, and the action rules read it to enable or
 * hide commands. The lists hold empty nodes whose texts come from row vectors by node index, so
 * nodes and rows must be refilled together. The Loading flag marks text set by code, which must
 * not count as typing. PlaceSubjectPanel has to run whenever a panel above the tabs is shown or
 * hidden.
 */
#include "sections/mail/uMailMsgForm.h"

#include <algorithm>

#include "controls/PlixControls.h"
#include "controls/PlixSplitter.h"
#include "controls/PlixWrappers.h"
#include "controls/plixRegistry.h"
#include "controls/plixTabset.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/DataModuleDialogs.h"
#include "datamodule/MailData.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "engine/foundations/WideStringList.h"
#include "platform/db/Params.h"
#include "platform/mime/IdMessage.h"
#include "platform/richview/RVEdit.h"
#include "platform/richview/RVFStream.h"
#include "platform/richview/RVRuler.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unicode.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/toolbar/TBXPopup.h"
#include "platform/toolbar/TBXToolbars.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/DropTarget.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/WinApi.h"
#include "shell/ChooseFolderForm.h"
#include "shell/SectionFormParts.h"
#include "shell/ShellCommandWindows.h"

namespace {

constexpr Integer MsgContactsFolderType = 600;

TLabel* MsgNewLabel(TComponent* Owner, TWinControl* Parent, const char* Name, const WideString& Caption, Integer Left,
                 Integer Top, Integer Width) {
  auto* label = new TLabel(Owner);
  label->SetName(Name);
  label->SetParent(Parent);
  label->SetCaption(Caption);
  label->SetBounds(Left, Top, Width, 16);
  return label;
}

// The nodes added to these lists carry no data of their own. An OnGetText handler looks the text
// up in a row vector by the node's index, so the caller must add one node for each row.
TVirtualStringTree* MsgNewList(TComponent* Owner, TWinControl* Parent, const char* Name,
                            std::initializer_list<std::pair<const char16_t*, Integer>> Columns) {
  auto* list = new TVirtualStringTree(Owner);
  list->SetName(Name);
  list->SetParent(Parent);
  list->SetAlign(alClient);
  for (const auto& [caption, width] : Columns) {
    TVirtualTreeColumn* column = list->Header()->Columns()->Add();
    column->SetText(caption);
    column->SetWidth(width);
  }
  return list;
}

TSpTBXItem* MsgNewItem(TComponent* Owner, TTBCustomItem* Parent, TBasicAction* Action) {
  auto* item = new TSpTBXItem(Owner);
  item->SetAction(Action);
  Parent->Add(item);
  return item;
}

TSpTBXItem* MsgNewCaptionItem(TComponent* Owner, TTBCustomItem* Parent, const WideString& Caption,
                           std::function<void()> Click) {
  auto* item = new TSpTBXItem(Owner);
  item->SetCaption(Caption);
  // An empty Click leaves the item without a handler. The Cancel entries of the two popup menus
  // use this: choosing them just closes the menu.
  if (Click) item->OnClick = [Click](TObject*) { Click(); };
  Parent->Add(item);
  return item;
}

TSpTBXSubmenuItem* MsgNewSubmenu(TComponent* Owner, TTBCustomItem* Parent, const WideString& Caption) {
  auto* item = new TSpTBXSubmenuItem(Owner);
  item->SetCaption(Caption);
  Parent->Add(item);
  return item;
}

void MsgNewSeparator(TComponent* Owner, TTBCustomItem* Parent) { Parent->Add(new TSpTBXSeparatorItem(Owner)); }

// An item bound to the data module's action of that name, when there is one.
void MsgDataModuleItem(TComponent* Owner, TTBCustomItem* Parent, const char* ActionName, const char16_t* Caption) {
  auto* item = new TSpTBXItem(Owner);
  item->SetCaption(Caption);
  if (dm != nullptr)
    if (auto* action = dynamic_cast<TBasicAction*>(dm->FindComponent(ActionName))) item->SetAction(action);
  // Without a data module, or without an action of that name, the entry still appears with its
  // caption but is greyed out, so the menu keeps its layout.
  if (item->Action() == nullptr) item->SetEnabled(false);
  Parent->Add(item);
}

// Each red, green and blue channel lowered by Amount, not below 0.
TColor MsgLowered(TColor Colour, Integer Amount) {
  // ColorToRGB first turns a system colour into real channel values, since a system colour
  // constant is an index with no channels to lower.
  const Cardinal c = static_cast<Cardinal>(ColorToRGB(Colour));
  auto channel = [&](Integer Shift) {
    // The subtraction is done in signed numbers so that it can go below 0 and be caught there;
    // unsigned it would wrap to a huge value and spill into the other channels. Lowered by 32, a
    // channel of 240 gives 208 and one of 20 gives 0.
    return static_cast<Cardinal>(std::max<Integer>(0, static_cast<Integer>((c >> Shift) & 0xFF) - Amount)) << Shift;
  };
  return static_cast<TColor>(channel(0) | channel(8) | channel(16));
}

// Both sides are upper-cased, so addresses that differ just in case count as the same entry when
// the recent list is searched, added to or removed from.
bool MsgSameAddress(const WideString& A, const WideString& B) { return WideUpperCase(A) == WideUpperCase(B); }

WideString MsgNum(Int64 Value) { return UTF8Decode(IntToStr(Value)); }

bool MsgContains(const std::vector<WideString>& List, const WideString& Text) {
  return std::any_of(List.begin(), List.end(), [&](const WideString& E) { return MsgSameAddress(E, Text); });
}

// Tests dm before using it, so a condition that calls this first may use dm after an && without a
// null test of its own, as the rule of actSendNow does.
bool MsgDatabaseOpen() { return dm != nullptr && dm->VxOrg().GetConnected(); }

}  // namespace

// The window's questions and messages go through the data module's dialogs
// (none: a question answers with its third button).
void MailMsgShow(TDataModuleMessage Kind, const WideString& Text) {
  if (dm != nullptr && dm->Dialogs != nullptr) dm->Dialogs->ShowMessage(Kind, Text);
}

// The caller compares the answer with the button it needs. MsgFormCloseQuery offers two buttons
// and acts on the first, so the third-button answer given without dialogs counts there as a
// refusal and the window stays open.
Integer MailMsgAsk(TDataModuleMessage Kind, const WideString& Text, const std::vector<WideString>& Buttons) {
  return dm != nullptr && dm->Dialogs != nullptr ? dm->Dialogs->Ask(Kind, Text, Buttons) : mrThirdButton;
}

// ---- creation ------------------------------------------------------------------------

TMailMsgForm::TMailMsgForm(TComponent* AOwner) : TBaseRichEditForm(AOwner) {
  // Any number of editors are open at once, each a component of the
  // application: every one needs a name of its own.
  static Integer made = 0;
  // The counter is raised by the test itself, so the first window is MailMsgForm and the second,
  // with made now 2, is MailMsgForm_2. The count never goes down, so a name is not reused after
  // its window has closed.
  SetName(made++ == 0 ? AnsiString("MailMsgForm") : "MailMsgForm_" + IntToStr(made));
  SetClientWidth(760);
  SetClientHeight(560);
  MailMessage = std::make_unique<TIdMessage>();
  // The order matters. BuildMenus hands out the action pointers that BuildActions sets and fills
  // the popup menus that BuildControls creates, and MsgFormCreate touches menu items such as
  // SpTBXItem86. Moving a step up would pass on pointers that are not set yet.
  BuildControls();
  BuildActions();
  BuildTemplatesPanel();
  BuildMenus();
  OnShow = [this](TObject* Sender) {
    FormShow(Sender);
    MsgFormShow();
  };
  // The base form decides first. The question about unsaved changes comes up only if the base
  // allows closing, so the user is not asked about a window that stays open anyway, and the
  // settings are not saved for it.
  OnCloseQuery = [this](TObject* Sender, bool& CanClose) {
    FormCloseQuery(Sender, CanClose);
    if (CanClose) MsgFormCloseQuery(CanClose);
  };
  // The subject panel and tabs are placed by code, not by alignment, so a resize has to place them
  // again. The editor panel comes second because it takes its size from PanelTab1, which changes
  // with the tabs.
  OnResize = [this](TObject*) {
    PlaceSubjectPanel();
    PanelMsgEditor->SetBounds(0, 0, PanelTab1->ClientWidth(), PanelTab1->ClientHeight());
  };
  MsgFormCreate();
}

TMailMsgForm::~TMailMsgForm() {
  // The preview uses the window's own style sheet, which goes before the
  // owned components do.
  delete rvMail;
}

// The base fills the parameters first, then two are changed. WS_EX_APPWINDOW gives the window a
// taskbar button of its own, and a zero WndParent leaves it without an owner, so it is not kept
// above the main window and is not hidden when that is minimised.
void TMailMsgForm::CreateParams(TCreateParams& Params) {
  TBaseRichEditForm::CreateParams(Params);
  Params.ExStyle |= WS_EX_APPWINDOW;
  Params.WndParent = 0;
}

void TMailMsgForm::BuildControls() {
  auto* dock = new TSpTBXDock(this);
  MenuDock = dock;
  dock->SetName("MailMsgDockTop");
  dock->SetParent(this);
  dock->SetAlign(alTop);
  MainMenu = new TSpTBXToolbar(this);
  MainMenu->SetName("MainMenu");
  MainMenu->SetCaption(u"Main Menu");
  MainMenu->SetParent(dock);
  MainMenu->SetMenuBar(true);
  MainMenu->SetDockRow(0);
  MainToolbar = new TSpTBXToolbar(this);
  MainToolbar->SetName("MainToolbar");
  MainToolbar->SetCaption(u"Main Toolbar");
  MainToolbar->SetParent(dock);
  MainToolbar->SetDockRow(1);

  // Panels made with alNone get their position and width from PlaceSubjectPanel. Giving one an
  // alignment as well would make the two layouts work against each other. The heights set here are
  // the ones that method stacks.
  HlpPanel = NewSectionPanel(this, this, "HlpPanel", alNone);
  HlpPanel->SetHeight(46);
  HlpTitle = MsgNewLabel(this, HlpPanel, "HlpTitle", WideString(), 8, 4, 700);
  HlpTitle->Font()->SetStyle({fsBold});
  HlpText = MsgNewLabel(this, HlpPanel, "HlpText", WideString(), 8, 22, 740);
  // The help text runs on to further lines rather than past the window's
  // edge; the panel grows to hold them (PlaceSubjectPanel).
  HlpText->SetWordWrap(true);

  PanelPriority = NewSectionPanel(this, this, "PanelPriority", alNone);
  PanelPriority->SetHeight(20);
  PanelPriority->SetVisible(false);
  Label9 = MsgNewLabel(this, PanelPriority, "Label9", WideString(), 4, 2, 600);

  // The address area: From, To (three lines), CC, BCC, then the subject.
  PanelAddresses = NewSectionPanel(this, this, "PanelAddresses", alNone);
  PanelAddresses->SetHeight(24 + 52 + 24 + 24);
  // Takes the panel member by reference, so the call itself sets PanelFrom, PanelTo and the
  // others. The input control is added afterwards by the caller, as its class differs between the
  // fields.
  auto field = [this](TPanel*& Panel, const char* PanelName, const char* LabelName, const char16_t* Caption,
                      Integer Height) {
    Panel = NewSectionPanel(this, PanelAddresses, PanelName, alNone);
    Panel->SetHeight(Height);
    // As wide as "BCC (Blind Carbon Copy)" needs, short of the fields at 160.
    MsgNewLabel(this, Panel, LabelName, Caption, 6, 4, 150);
  };
  field(PanelFrom, "PanelFrom", "lblFrom", u"From (Sender)", 24);
  edFrom = new TEdit(this);
  edFrom->SetName("edFrom");
  edFrom->SetParent(PanelFrom);
  edFrom->SetBounds(160, 1, 590, 22);
  field(PanelTo, "PanelTo", "lblTo", u"To (Recipients)", 52);
  edTo = new TMemo(this);
  edTo->SetName("edTo");
  edTo->SetParent(PanelTo);
  edTo->SetBounds(160, 1, 590, 50);
  edTo->SetHint(u"Separate each recipient with a comma");
  // Enter adds no line break here: recipients are separated by commas, and the extra height is
  // there for long lists that wrap.
  edTo->SetWantReturns(false);
  field(PanelCC, "PanelCC", "lblCC", u"CC (Carbon Copy)", 24);
  edCC = new TEdit(this);
  edCC->SetName("edCC");
  edCC->SetParent(PanelCC);
  edCC->SetBounds(160, 1, 590, 22);
  field(PanelBCC, "PanelBCC", "lblBCC", u"BCC (Blind Carbon Copy)", 24);
  edBCC = new TEdit(this);
  edBCC->SetName("edBCC");
  edBCC->SetParent(PanelBCC);
  edBCC->SetBounds(160, 1, 590, 22);
  PanelSubject = NewSectionPanel(this, this, "PanelSubject", alNone);
  PanelSubject->SetHeight(26);
  MsgNewLabel(this, PanelSubject, "lblSubject", u"Subject", 6, 5, 130);
  edSubject = new TEdit(this);
  edSubject->SetName("edSubject");
  edSubject->SetParent(PanelSubject);
  edSubject->SetBounds(160, 2, 590, 22);

  tbStatusBar = NewSectionPanel(this, this, "tbStatusBar", alBottom);
  tbStatusBar->SetHeight(20);
  sbLabel1 = MsgNewLabel(this, tbStatusBar, "sbLabel1", u"Mail Message", 6, 2, 120);
  sbLabel2 = MsgNewLabel(this, tbStatusBar, "sbLabel2", u"Approx Message Size: 0 bytes", 140, 2, 260);
  sbLabel3 = MsgNewLabel(this, tbStatusBar, "sbLabel3", WideString(), 420, 2, 200);

  PanelTabs = NewSectionPanel(this, this, "PanelTabs", alNone);
  RecordTabs = new TplixTabset(this);
  RecordTabs->SetName("RecordTabs");
  RecordTabs->SetParent(PanelTabs);
  RecordTabs->SetAlign(alTop);
  RecordTabs->SetHeight(24);
  RecordTabs->SetTabHeight(19);
  // The order of the captions fixes the tab indexes: 0 message, 1 attachments, 2 headers.
  // RecordTabsChange chooses the panel by them and RefreshHeaderList rewrites the caption of tab
  // 2, so a new tab in front would need changes in both.
  for (const char16_t* caption : {u"&Message", u"&Attachments", u"A&dvanced Headers"})
    RecordTabs->AdvTabs()->Add()->SetCaption(caption);
  RecordTabs->SetTabIndex(0);
  RecordTabs->OnChange = [this](TObject*, Integer, bool&) { RecordTabsChange(); };
  // Four panels serve three tabs. The first tab shows PanelTab1 with the rich editor or PanelTab2
  // with the plain one, depending on MessageFormat; PanelTab3 and PanelTab4 belong to the second
  // and third. They fill the same space, so one at a time may be visible.
  PanelTab1 = NewSectionPanel(this, PanelTabs, "PanelTab1", alClient);
  PanelTab2 = NewSectionPanel(this, PanelTabs, "PanelTab2", alClient);
  PanelTab3 = NewSectionPanel(this, PanelTabs, "PanelTab3", alClient);
  PanelTab4 = NewSectionPanel(this, PanelTabs, "PanelTab4", alClient);
  plaintexteditor = new TMemo(this);
  plaintexteditor->SetName("plaintexteditor");
  plaintexteditor->SetParent(PanelTab2);
  plaintexteditor->SetAlign(alClient);
  plaintexteditor->SetScrollBars(ssVertical);
  vstAttachments =
      MsgNewList(this, PanelTab3, "vstAttachments", {{u"Num", 40}, {u"Name", 260}, {u"Size", 60}, {u"Type", 160}});
  AttachmentImg = new TImage(this);
  AttachmentImg->SetName("AttachmentImg");
  AttachmentImg->SetParent(PanelTab3);
  AttachmentImg->SetAlign(alRight);
  AttachmentImg->SetWidth(160);
  AttachmentImg->SetProportional(true);
  AttachmentImg->SetCenter(true);
  Panel_NoneImage = NewSectionPanel(this, PanelTab3, "Panel_NoneImage", alRight);
  Panel_NoneImage->SetWidth(160);
  Panel_NoneImage->SetCaption(u"No Preview");
  DropFileTarget1 = new TDropComboTarget(this);
  DropFileTarget1->SetName("DropFileTarget1");
  DropFileTarget1->OnAcceptFormat = [](TDropComboTarget& Sender, TWinControl*, bool& Accept) {
    Accept = !Sender.Files().empty();
  };
  DropFileTarget1->OnDrop = [this](TDropComboTarget& Sender, TWinControl*, TPoint) {
    DropFileTarget1Drop(Sender.Files());
  };
  DropFileTarget1->Register(vstAttachments);
  vstMsgHeaders = MsgNewList(this, PanelTab4, "vstMsgHeaders", {{u"MsgNum", 50}, {u"Header Field", 200}, {u"Data", 400}});

  PanelPopup = NewSectionPanel(this, this, "PanelPopup", alNone);
  // The left edge of 160 lines up with the address fields. The top and height are provisional:
  // FillAddressPopup sets both for the field being typed in and the number of matches.
  PanelPopup->SetBounds(160, 161, 420, 100);
  PanelPopup->SetVisible(false);
  vstPopup = MsgNewList(this, PanelPopup, "vstPopup", {{u"Name", 200}, {u"Address", 200}});
  TimerEdit = new TTimer(this);
  TimerEdit->SetName("TimerEdit");
  // The timer stays off until edToChange starts it, and TimerEditTimer turns it off again, so one
  // pause in typing leads to one search.
  TimerEdit->SetEnabled(false);
  TimerEdit->SetInterval(500);
  TimerEdit->OnTimer = [this](TObject*) { TimerEditTimer(); };

  // Sender and recipient menus.
  pmFrom = new TSpTBXPopupMenu(this);
  pmFrom->SetName("pmFrom");
  pmTo = new TSpTBXPopupMenu(this);
  pmTo->SetName("pmTo");
  edFrom->SetPopupMenu(pmFrom);
  for (TCustomEdit* e : {static_cast<TCustomEdit*>(edTo), static_cast<TCustomEdit*>(edCC),
                         static_cast<TCustomEdit*>(edBCC), static_cast<TCustomEdit*>(edSubject)})
    e->SetPopupMenu(pmTo);

  // Typing marks the message modified; the recipient fields also restart
  // the completion timer.
  auto modified = [this](TObject*) {
    // SetFields and LoadPlainContent set Loading while they write text. Without this test, opening
    // a message would mark it modified and closing it unchanged would ask about lost changes.
    if (!Loading) SetIsModified(true);
  };
  edFrom->OnChange = modified;
  edSubject->OnChange = modified;
  plaintexteditor->OnChange = modified;
  // The plain edit control marks no links: a Ctrl+click on an address
  // follows it.
  plaintexteditor->OnMouseUp = [this](TObject*, TMouseButton Button, TShiftState Shift, Integer, Integer) {
    if (Button != mbLeft || !Shift.Contains(ssCtrl)) return;
    const WideString url = MailPlainLinkAt(plaintexteditor->Text(), plaintexteditor->SelStart());
    if (!url.empty()) plaintexteditorJumpToUrl(url);
  };
  for (TCustomEdit* e : {static_cast<TCustomEdit*>(edTo), static_cast<TCustomEdit*>(edCC),
                         static_cast<TCustomEdit*>(edBCC)}) {
    e->OnChange = [this](TObject* Sender) { edToChange(Sender); };
    // Clearing the key keeps the edit control from moving its caret on Up and Down. The release of
    // the key still arrives as an event of its own, and there Down moves the focus into the
    // suggestions.
    e->OnKeyDown = [](TObject*, Word& Key, TShiftState) {
      if (Key == VK_UP || Key == VK_DOWN) Key = 0;
    };
    e->OnKeyUp = [this, e](TObject*, Word& Key, TShiftState) {
      if (Key == VK_ESCAPE) PanelPopup->SetVisible(false);
      if (Key == VK_DOWN && vstPopup->RootNodeCount() > 0 && PanelPopup->Visible()) vstPopup->SetFocus();
      (void)e;
    };
  }
  vstPopup->OnGetText = [this](TBaseVirtualTree*, TVirtualNode* Node, TColumnIndex Column, TVSTTextType,
                               WideString& Text) {
    // A node can be painted while the vector is shorter than the list, for instance during a
    // refill; the text is then left alone instead of reading past the end.
    if (Node->Index() >= PopupRows.size()) return;
    const TPopupRow& row = PopupRows[Node->Index()];
    Text = Column == 0 ? row.Name : row.Address;
  };
  vstPopup->OnDblClick = [this](TObject*) { ChooseCompletion(vstPopup->FocusedNode()); };
  vstPopup->OnKeyUp = [this](TObject*, Word& Key, TShiftState) {
    if (Key == VK_RETURN) ChooseCompletion(vstPopup->FocusedNode());
    // Tab and Escape give the focus back to the field the suggestions were for, leaving its text
    // as typed. Hiding the panel alone would leave the focus on a control that can no longer be
    // seen.
    if (Key == VK_TAB || Key == VK_ESCAPE) {
      PanelPopup->SetVisible(false);
      if (CompletionTarget != nullptr && CompletionTarget->CanFocus()) CompletionTarget->SetFocus();
    }
  };
  vstMsgHeaders->OnGetText = [this](TBaseVirtualTree*, TVirtualNode* Node, TColumnIndex Column, TVSTTextType,
                                    WideString& Text) {
    if (Node->Index() >= HeaderRows.size()) return;
    const auto& row = HeaderRows[Node->Index()];
    // The first column counts from 1 while the nodes count from 0: the node with index 0 shows 1.
    Text = Column == 0 ? MsgNum(static_cast<Int64>(Node->Index()) + 1) : Column == 1 ? UTF8Decode(row.first)
                                                                                  : UTF8Decode(row.second);
  };
  vstAttachments->OnGetText = [this](TBaseVirtualTree*, TVirtualNode* Node, TColumnIndex Column, TVSTTextType,
                                     WideString& Text) {
    if (Node->Index() >= AttachmentRows.size()) return;
    const TAttachmentRow& row = AttachmentRows[Node->Index()];
    Text = Column == 0   ? MsgNum(static_cast<Int64>(Node->Index()) + 1)
           : Column == 1 ? row.Name
           : Column == 2 ? MsgNum(static_cast<Int64>(row.Size))
                         : UTF8Decode(row.ContentType);
  };
  vstAttachments->OnCompareNodes = [this](TBaseVirtualTree*, TVirtualNode* A, TVirtualNode* B, TColumnIndex Column,
                                          Integer& Result) {
    if (Column != 1 || A->Index() >= AttachmentRows.size() || B->Index() >= AttachmentRows.size()) return;
    Result = WideCompareText(AttachmentRows[A->Index()].Name, AttachmentRows[B->Index()].Name);
  };
  vstAttachments->OnChange = [this](TBaseVirtualTree*, TVirtualNode*) { vstAttachmentsChange(); };
}

// Either function may be empty, which leaves that event without a handler. The action also goes
// into MsgActions, so that UpdateMsgActions can reapply its rule as soon as the state behind it
// changes; an action created another way would miss that.
TAction* TMailMsgForm::NewMsgAction(const char* Name, const char16_t* Caption, std::function<void()> Execute,
                                    std::function<void(TAction&)> Update) {
  auto* action = new TAction(this);
  action->SetName(Name);
  action->SetCaption(Caption);
  action->SetActionList(MsgActionList);
  if (Execute) action->OnExecute = [Execute](TObject*) { Execute(); };
  if (Update) action->OnUpdate = [Update, action](TObject*) { Update(*action); };
  MsgActions.push_back(action);
  return action;
}

void TMailMsgForm::UpdateMsgActions() {
  for (TAction* action : MsgActions) action->Update();
}

void TMailMsgForm::BuildActions() {
  MsgActionList = new TActionList(this);
  MsgActionList->SetName("MsgActionList");
  auto editing = [this] { return EditorMode == 0 || EditorMode == 1; };
  // Enabled as given; visible always or when enabled.
  auto rule = [](std::function<bool()> Enabled, bool VisibleWhenEnabled) {
    // The returned function holds copies of the test and the flag, since it runs long after
    // BuildActions has returned and its locals are gone. With VisibleWhenEnabled set, a command
    // that cannot run disappears; otherwise it is merely greyed out.
    return [Enabled, VisibleWhenEnabled](TAction& A) {
      const bool on = Enabled();
      A.SetEnabled(on);
      A.SetVisible(!VisibleWhenEnabled || on);
    };
  };
  actNewMessage = NewMsgAction("actNewMessage", u"New Message", [this] { actNewMessageExecute(); }, {});
  // The order inside the rule matters: MsgDatabaseOpen proves dm is not null before MailSending is
  // read. Sending is also withheld while the data module is already sending.
  actSendNow = NewMsgAction(
      "actSendNow", u"Send Message Now...", [this] { actSendNowExecute(); },
      rule([editing] { return editing() && MsgDatabaseOpen() && !dm->MailSending; }, true));
  actSaveToDrafts = NewMsgAction(
      "actSaveToDrafts", u"Save to Drafts",
      [this] {
        // A message with DraftId -2 is stored with -2 again and so stays a template; one with
        // another value is stored with -1. The modified mark is cleared before Close, otherwise
        // the close query would ask about changes that have just been saved. If storing fails, the
        // window stays open with its text.
        if (BuildAndStoreMessage(DraftId == -2 ? -2 : -1)) {
          SetIsModified(false);
          Close();
        }
      },
      rule([] { return MsgDatabaseOpen(); }, false));
  actSaveToOutbox = NewMsgAction(
      "actSaveToOutbox", u"Save to Outbox",
      [this] {
        if (BuildAndStoreMessage(-3)) {
          SetIsModified(false);
          Close();
        }
      },
      rule([editing] { return editing() && MsgDatabaseOpen(); }, true));
  actImportFrom = NewMsgAction("actImportFrom", u"Import...", [this] { actImportFromExecute(); },
                               rule([editing] { return editing() && MsgDatabaseOpen(); }, true));
  actExportTo = NewMsgAction("actExportTo", u"Export Message...", {}, rule([] { return false; }, true));
  actPrintMessage = NewMsgAction("actPrintMessage", u"Print Message...", [this] { PrintMessage(1); },
                                 rule([] { return true; }, false));
  actPrintPreviewMessage = NewMsgAction("actPrintPreviewMessage", u"Print Preview...", [this] { PrintMessage(0); },
                                        rule([] { return true; }, false));
  actAddAttachment = NewMsgAction("actAddAttachment", u"Add a File Attachment...", [this] { actAddAttachmentExecute(); },
                                  rule(editing, true));
  actRemoveAttachment =
      NewMsgAction("actRemoveAttachment", u"Remove Selected Attachment", [this] { actRemoveAttachmentExecute(); },
                   rule([=, this] { return editing() && FocusedAttachment() != nullptr; }, true));
  actRemoveAllAttachments = NewMsgAction(
      "actRemoveAllAttachments", u"Remove All Attachments", [this] { actRemoveAllAttachmentsExecute(); },
      rule([=, this] { return editing() && vstAttachments->RootNodeCount() > 0; }, true));
  // The rule leaves out the editing test, so attachments can also be saved from a message that is
  // just being viewed. Adding and removing them needs an editable message.
  actSaveAttachment =
      NewMsgAction("actSaveAttachment", u"Save Selected Attachment...", [this] { actSaveAttachmentExecute(); },
                   rule([this] { return FocusedAttachment() != nullptr; }, false));
  const char16_t* priorityCaptions[5] = {u"Highest Priority", u"High Priority", u"Normal", u"Low Priority",
                                         u"Lowest Priority"};
  const char* priorityNames[5] = {"actHighestPriority", "actHighPriority", "actNormalPriority", "actLowPriority",
                                  "actLowestPriority"};
  TAction** priorityActions[5] = {&actHighestPriority, &actHighPriority, &actNormalPriority, &actLowPriority,
                                  &actLowestPriority};
  // The three arrays run in parallel, and the index is also the value stored in
  // MailMessage->Priority: index 2 is Normal, and its menu item is checked when the priority is 2.
  // Reordering one array alone would attach a caption to the wrong priority.
  for (Integer p = 0; p < 5; ++p) {
    *priorityActions[p] = NewMsgAction(priorityNames[p], priorityCaptions[p], [this, p] { SetPriority(p); },
                                       [=, this](TAction& A) {
                                         A.SetEnabled(editing());
                                         A.SetChecked(static_cast<Integer>(MailMessage->Priority) == p);
                                       });
  }
  actPriority = NewMsgAction("actPriority", u"Normal", {}, [=, this](TAction& A) {
    A.SetEnabled(editing());
    // The clamp keeps a priority outside 0 to 4 from reading past the captions: a 7 would show the
    // text of index 4. The function owns a copy of the caption array, so it does not depend on the
    // local one of BuildActions.
    A.SetCaption(priorityCaptions[std::clamp(static_cast<Integer>(MailMessage->Priority), 0, 4)]);
  });
  // Replying needs a message that is being viewed. MsgFormCreate starts with IsReply false and
  // EditorMode 0, and SetReadOnly without arguments sets both the way this rule needs them.
  actReplyToSender = NewMsgAction(
      "actReplyToSender", u"Reply", [this] { actReplyToSenderExecute(); },
      rule([this] { return IsReply && MessageId >= 0 && EditorMode == 2 && MsgDatabaseOpen(); }, true));
  actReplyToSender->SetHint(u"Reply to Sender");
  actForward = NewMsgAction("actForward", u"Forward", [this] { actForwardExecute(); },
                            rule([this] { return EditorMode == 2 && MsgDatabaseOpen(); }, true));
  actForward->SetHint(u"Forward message to a different recipient");
  // MessageId starts at 0, which stands for a message with no stored record. Deleting, junking and
  // moving therefore stay disabled until SetEditedMail supplies an id above 0; the first two are
  // also off when the message already lies in the folder they would put it in.
  auto stored = [this] { return MessageId > 0 && MsgDatabaseOpen(); };
  actDeleteMessage = NewMsgAction(
      "actDeleteMessage", u"Delete Message", [this] { actDeleteMessageExecute(); },
      rule([=, this] { return stored() && MessageFolderId != MailMsgFixedFolder(1350); }, false));
  actMoveToJunk = NewMsgAction(
      "actMoveToJunk", u"Junk", [this] { actMoveToJunkExecute(); },
      rule([=, this] { return stored() && MessageFolderId != MailMsgFixedFolder(MailJunkFolderType); }, false));
  actMoveToFolder =
      NewMsgAction("actMoveToFolder", u"Move", [this] { actMoveToFolderExecute(); }, rule(stored, false));
  actShowTemplates = NewMsgAction("actShowTemplates", u"Show/Hide Templates", [this] { actShowTemplatesExecute(); },
                                  rule([editing] { return editing() && MsgDatabaseOpen(); }, true));
  actShowTemplates->SetHint(u"Show or Hide Templates");
  actCloseWindow = NewMsgAction("actCloseWindow", u"Close Message Window", [this] { Close(); }, {});
}

void TMailMsgForm::BuildMenus() {
  TTBCustomItem* bar = MainMenu->Items();
  TSpTBXSubmenuItem* file = MsgNewSubmenu(this, bar, u"&File");
  MsgNewItem(this, file, actNewMessage);
  SendSubmenu = MsgNewSubmenu(this, file, u"Send Message Now...");
  SendSubmenu->SetAction(actSendNow);
  // As a drop-down combo the item does two things: a click on its face runs actSendNow, while the
  // arrow opens the submenu that SendSubmenuPopup prepares.
  SendSubmenu->SetDropdownCombo(true);
  SendSubmenu->OnPopup = [this](TObject*) { SendSubmenuPopup(); };
  for (TAction* a : {actSaveToDrafts, actSaveToOutbox, actDeleteMessage, actMoveToFolder, actMoveToJunk,
                     actReplyToSender, actImportFrom, actExportTo, actPrintMessage, actPrintPreviewMessage,
                     actCloseWindow})
    MsgNewItem(this, file, a);
  TSpTBXSubmenuItem* edit = MsgNewSubmenu(this, bar, u"&Edit");
  for (TAction* a : {actAddAttachment, actRemoveAttachment, actRemoveAllAttachments, actSaveAttachment})
    MsgNewItem(this, edit, a);
  SpTBXItem86 = MsgNewCaptionItem(this, edit, u"Remove All Formatting", [this] { SpTBXItem86Click(); });
  CharsetSubmenu = MsgNewSubmenu(this, edit, u"Charset Encoding");
  CharsetSubmenu->OnPopup = [this](TObject*) { CharsetMenuPopup(); };
  TSpTBXSubmenuItem* view = MsgNewSubmenu(this, bar, u"&View");
  tbiShowCC = MsgNewCaptionItem(this, view, u"Show CC (Carbon Copy)", [this] { tbiShowCCClick(); });
  tbiShowBCC = MsgNewCaptionItem(this, view, u"Show BCC (Blind Carbon Copy)", [this] { tbiShowBCCClick(); });
  MsgNewItem(this, view, actShowTemplates);
  TSpTBXSubmenuItem* priority = MsgNewSubmenu(this, bar, u"&Priority");
  // SetReadOnly looks this submenu up by its name to disable it for a viewed message, so the name
  // must stay the same in both places.
  priority->SetName("mnuPriority");
  for (TAction* a : {actHighestPriority, actHighPriority, actNormalPriority, actLowPriority, actLowestPriority})
    MsgNewItem(this, priority, a);
  TSpTBXSubmenuItem* tools = MsgNewSubmenu(this, bar, u"&Tools");
  MsgDataModuleItem(this, tools, "actManageMailAccounts", u"Manage Accounts...");
  TSpTBXSubmenuItem* help = MsgNewSubmenu(this, bar, u"&Help");
  MsgDataModuleItem(this, help, "actHelp", u"Help...");
  MsgDataModuleItem(this, help, "actAbout", u"About Vellumix");

  TTBCustomItem* tools2 = MainToolbar->Items();
  MsgNewItem(this, tools2, actNewMessage);
  auto* send = MsgNewSubmenu(this, tools2, u"Send");
  send->SetAction(actSendNow);
  // Set after the action, because assigning an action brings its longer caption along; in the
  // other order the short text would be overwritten.
  send->SetCaption(u"Send");
  send->SetDropdownCombo(true);
  send->OnPopup = [this](TObject*) { SendSubmenuPopup(); };
  for (TAction* a : {actReplyToSender, actForward, actSaveToOutbox, actSaveToDrafts, actMoveToFolder,
                     actDeleteMessage, actMoveToJunk, actPrintPreviewMessage, actPrintMessage, actExportTo})
    MsgNewItem(this, tools2, a);
  auto* priorities = MsgNewSubmenu(this, tools2, u"Priority");
  // The button takes its caption from actPriority, whose update rule writes the current priority
  // there, so the toolbar shows which priority the message has.
  priorities->SetAction(actPriority);
  for (TAction* a : {actHighestPriority, actHighPriority, actNormalPriority, actLowPriority, actLowestPriority})
    MsgNewItem(this, priorities, a);
  MsgNewItem(this, tools2, actAddAttachment);
  MsgNewItem(this, tools2, actShowTemplates);

  // The sender menu.
  TTBCustomItem* from = pmFrom->Items();
  MsgDataModuleItem(this, from, "actManageMailAccounts", u"Manage Accounts...");
  MsgNewSeparator(this, from);
  // The label is kept as a member because pmFromPopup uses its position as the insertion point for
  // the addresses and hides it when there are no accounts.
  RecentLabel = new TSpTBXLabelItem(this);
  RecentLabel->SetCaption(u"Recent Addresses:");
  from->Add(RecentLabel);
  MsgNewSeparator(this, from);
  SpTBXItem65 = MsgNewCaptionItem(this, from, u"Add", [this] { SpTBXItem65Click(); });
  SpTBXItem69 = MsgNewCaptionItem(this, from, u"Remove", [this] { SpTBXItem69Click(); });
  MsgNewSeparator(this, from);
  MsgNewCaptionItem(this, from, u"Cancel", {});
  pmFrom->OnPopup = [this](TObject*) { pmFromPopup(); };
  TTBCustomItem* to = pmTo->Items();
  MsgNewCaptionItem(this, to, u"Choose a Contact...", [this] {
    // The same menu serves several fields, so the one it was opened on decides where the chosen
    // contacts go. If that is not an edit control, the To field is used.
    auto* target = dynamic_cast<TCustomEdit*>(pmTo->PopupComponent());
    SpTBXItem76Click(target != nullptr ? target : edTo);
  });
  MsgNewSeparator(this, to);
  MsgNewCaptionItem(this, to, u"Cancel", {});
}

// Sets the starting state once the controls, actions and menus exist. The openers run after the
// constructor and change this state, so values they set must not be reset later. Stored settings
// are read near the end, because they are meant to override the defaults set before them.
void TMailMsgForm::MsgFormCreate() {
  // Step 3.
  CompletionTarget = nullptr;
  SetColor(ThemeBaseColor);
  Font()->SetColor(ThemeWindowText);
  // Step 4.
  if (dm != nullptr) {
    const TAppSettings& s = dm->Settings;
    TFontInfo& text = rvs.TextStyles[0];
    text.Color = static_cast<TRVColor>(s.DefMessagesMessageFontColor);
    // An empty font name or a size of 0 in the settings means no choice was made, and the control
    // keeps the font it has. The colour is taken over without such a test.
    if (!s.DefMessagesMessageFontName.empty()) text.FontName = s.DefMessagesMessageFontName;
    if (s.DefMessagesMessageFontSize > 0) text.Size = s.DefMessagesMessageFontSize;
    if (!s.DefMessagesMessageFontNamePT.empty()) plaintexteditor->Font()->SetName(s.DefMessagesMessageFontNamePT);
    plaintexteditor->Font()->SetColor(static_cast<TColor>(s.DefMessagesMessageFontColorPT));
    if (s.DefMessagesMessageFontSizePT > 0) plaintexteditor->Font()->SetSize(s.DefMessagesMessageFontSizePT);
  }
  // Step 5.
  HtmlImages.Clear();
  LinkRequestSet = false;
  LinkRequest = TPendingLink();
  // These values describe a new, unsaved message: mode 0 allows editing, MessageId 0 keeps the
  // commands for stored messages off, and DraftId -1 makes Save to Drafts store an ordinary draft.
  // SetReadOnly, SetEditedMail and SetDraftTemplate change them afterwards.
  EditorMode = 0;
  IsReply = false;
  MessageId = 0;
  DraftId = -1;
  // Step 7: plain wins when both settings are on.
  MessageFormat = 0;
  if (dm != nullptr && dm->Settings.MailMessageFormat_Plain) MessageFormat = 1;
  // Step 9: every encoded header word is Base64 in UTF-8.
  MailMessage->OnInitializeISO = [](AnsiChar& Encoding, AnsiString& Charset) {
    Encoding = 'B';
    Charset = "UTF-8";
  };
  MailMessage->Encoding = meMIME;
  MailMessage->CharSet = "UTF-8";
  // Step 10: the editor panel into the first tab, without ruler, table and
  // insert toolbars and the tools panel.
  PanelMsgEditor->SetParent(PanelTab1);
  PanelMsgEditor->SetAlign(alClient);
  // These are starting values. LoadSettings, called further down, can show the ruler and the tools
  // panel again from the stored settings, but it holds nothing for the table and insert toolbars.
  RVRuler1->SetVisible(false);
  tbrveTable->SetVisible(false);
  tbrveInsertTools->SetVisible(false);
  PanelRichTools->SetVisible(false);
  ExSplitter3->SetVisible(false);
  // Step 11.
  RecordTabs->SetTabStyle(tsSingleSlant);
  const TColor background = MsgLowered(ThemeBaseColor, 32);
  RecordTabs->SetBackgroundColor(background);
  // The border is lowered from the already lowered background, so the two steps add up: a base
  // channel of 240 gives 208 for the background and 144 for the border.
  RecordTabs->SetTabBorderColor(MsgLowered(background, 64));
  RecordTabs->SetSelectedColor(ThemeWindow);
  RecordTabs->SetUnselectedColor(ThemeBaseColor);
  RecordTabs->SetTextColor(ThemeWindowText);
  // Step 13.
  PanelTab1->SetVisible(MessageFormat == 0);
  PanelTab2->SetVisible(MessageFormat == 1);
  PanelTab3->SetVisible(false);
  PanelTab4->SetVisible(false);
  RecordTabs->SetTabIndex(0);
  SpTBXItem86->SetEnabled(MessageFormat == 0);
  SpTBXItem86->SetVisible(MessageFormat == 0);
  // In plain format the message is in plaintexteditor, so the rich editor behind it is locked and
  // cannot take text that belongs elsewhere.
  SetBodyReadOnly(MessageFormat == 1);
  // Step 14.
  LoadSettings();
  // From here on changes to the fields count as the user's. The actions are refreshed after that
  // and after the settings, once the state their rules read is complete.
  Loading = false;
  UpdateMsgActions();
}

void TMailMsgForm::SetHelp(const WideString& Title, const WideString& Text) {
  HlpTitle->SetCaption(Title);
  HlpText->SetCaption(Text);
}

void TMailMsgForm::ApplyThemeColors() {
  // The templates tree too: its rows are drawn in the theme's text colour.
  for (TVirtualStringTree* list : {vstAttachments, vstMsgHeaders, vstPopup, vst})
    if (list != nullptr) list->SetColor(ThemeWindow);
  HlpPanel->SetColor(MsgLowered(ThemeBaseColor, 8));
  HlpTitle->Font()->SetColor(ThemeWindowText);
  HlpText->Font()->SetColor(ThemeWindowText);
}

void TMailMsgForm::MsgFormShow() {
  ApplyThemeColors();
  // The template case has to be tested first: it also has EditorMode 0, so the plain new-message
  // case below would catch it and show the wrong help.
  if (EditorMode == 0 && DraftId == -2)
    SetHelp(u"Compose New Draft Template Message",
            u"Enter the details as needed, then click on \"Save To Drafts\" to store your message in the Messages "
            u"folders.");
  else if (EditorMode == 0)
    SetHelp(u"Compose New Message",
            u"Enter a Sender and a Recipient's email address. Enter a Subject and type your message. Click on "
            u"\"Send\" to send your new message to the recipient.");
  else if (EditorMode == 1)
    SetHelp(u"Compose a Reply",
            u"Type your reply in response to this message, then click on \"Send\" to send your message to the "
            u"recipient.");
  else
    SetHelp(u"Viewing a Message",
            u"The content in this message cannot be edited but you may select the text and copy it to the "
            u"clipboard.");
  // The templates panel of a compose or reply window.
  if (EditorMode != 2) LoadTemplatesTree();
  UpdateTemplatesPanel();
  PlaceSubjectPanel();
  // Comes after PlaceSubjectPanel, which sizes the tab area; taken earlier, the client size of
  // PanelTab1 would still be the old one.
  PanelMsgEditor->SetBounds(0, 0, PanelTab1->ClientWidth(), PanelTab1->ClientHeight());
  UpdateMsgActions();
}

void TMailMsgForm::RecordTabsChange() {
  const Integer tab = RecordTabs->TabIndex();
  PanelTab1->SetVisible(tab == 0 && MessageFormat == 0);
  PanelTab2->SetVisible(tab == 0 && MessageFormat == 1);
  PanelTab3->SetVisible(tab == 1);
  PanelTab4->SetVisible(tab == 2);
  // The focus goes to the first control in this order that can take it. Each keeps its own visible
  // flag even when its tab panel is hidden, so CanFocus, which also looks at the parents, is what
  // rules out the controls of the other tabs.
  for (TWinControl* c : {static_cast<TWinControl*>(rve), static_cast<TWinControl*>(plaintexteditor),
                         static_cast<TWinControl*>(vstAttachments), static_cast<TWinControl*>(vstMsgHeaders)})
    if (c->Visible() && c->CanFocus()) {
      c->SetFocus();
      break;
    }
}

void TMailMsgForm::MsgFormCloseQuery(bool& CanClose) {
  // A viewed message closes without a question even if something has marked it modified, because
  // there is nothing to send or save.
  if (IsModified() && EditorMode != 2) {
    const Integer answer =
        MailMsgAsk(TDataModuleMessage::Warning,
                   u"This message hasn't been sent or saved. Do you want to cancel your changes.",
                   {u"&Cancel Changes", u"Do &Not Cancel"});
    // Closing goes on only with the explicit Cancel Changes. Another answer, including the one
    // returned when there are no dialogs, keeps the window and its text.
    if (answer != mrFirstButton) {
      CanClose = false;
      return;
    }
  }
  CanClose = true;
  // Reached only when the window may close: the mark is cleared so that a repeated query does not
  // ask again, and the layout is stored at this point, not when closing was refused.
  SetIsModified(false);
  SaveSettings();
}

// ---- settings --------------------------------------------------------------------------

void TMailMsgForm::LoadSettings() {
  if (dm == nullptr) return;
  TplixRegistry reg(dm->Folders().SettingsFileName());
  // False means the key is not created by reading. With no stored settings the defaults stay, but
  // the two menu check marks still have to be matched to the panels.
  if (!reg.OpenKey("MailMsg", false)) {
    tbiShowCC->SetChecked(PanelCC->Visible());
    tbiShowBCC->SetChecked(PanelBCC->Visible());
    return;
  }
  if (reg.ValueExists("Maximized") && reg.ReadBool("Maximized")) SetWindowState(wsMaximized);
  // For a maximised window the stored position is left unread, since setting it would work against
  // the maximised state. The single values are read only if they exist, so an incomplete key
  // leaves the defaults in place.
  if (WindowState() != wsMaximized) {
    if (reg.ValueExists("Top")) SetTop(reg.ReadInteger("Top"));
    if (reg.ValueExists("Left")) SetLeft(reg.ReadInteger("Left"));
    if (reg.ValueExists("Width")) SetWidth(reg.ReadInteger("Width"));
    if (reg.ValueExists("Height")) SetHeight(reg.ReadInteger("Height"));
  }
  if (reg.ValueExists("HlpPanel.visible")) HlpPanel->SetVisible(reg.ReadBool("HlpPanel.visible"));
  if (reg.ValueExists("tbStatusBar.visible")) tbStatusBar->SetVisible(reg.ReadBool("tbStatusBar.visible"));
  if (reg.ValueExists("ShowCC")) PanelCC->SetVisible(reg.ReadBool("ShowCC"));
  if (reg.ValueExists("ShowBCC")) PanelBCC->SetVisible(reg.ReadBool("ShowBCC"));
  if (reg.ValueExists("ShowTemplates")) ShowTemplates = reg.ReadBool("ShowTemplates");
  if (reg.ValueExists("Ruler.visible")) RVRuler1->SetVisible(reg.ReadBool("Ruler.visible"));
  if (reg.ValueExists("PanelRichTools.width")) PanelRichTools->SetWidth(reg.ReadInteger("PanelRichTools.width"));
  if (reg.ValueExists("PanelRichTools.visible")) {
    PanelRichTools->SetVisible(reg.ReadBool("PanelRichTools.visible"));
    ExSplitter3->SetVisible(PanelRichTools->Visible());
  }
  reg.CloseKey();
  tbiShowCC->SetChecked(PanelCC->Visible());
  tbiShowBCC->SetChecked(PanelBCC->Visible());
  PlaceSubjectPanel();
}

void TMailMsgForm::SaveSettings() {
  if (dm == nullptr) return;
  TplixRegistry reg(dm->Folders().SettingsFileName());
  if (!reg.OpenKey("MailMsg", true)) return;
  const bool maximized = WindowState() == wsMaximized;
  // A window without a border says nothing useful about the user's choice, so the earlier stored
  // value is left as it was.
  if (BorderStyle() != bsNone) reg.WriteBool("Maximized", maximized);
  // The bounds of a maximised window are not written. The last normal position stays stored and is
  // used the next time the window opens unmaximised.
  if (!maximized) {
    reg.WriteInteger("Top", Top());
    reg.WriteInteger("Left", Left());
    reg.WriteInteger("Width", Width());
    reg.WriteInteger("Height", Height());
  }
  reg.WriteBool("HlpPanel.visible", HlpPanel->Visible());
  reg.WriteBool("tbStatusBar.visible", tbStatusBar->Visible());
  reg.WriteBool("ShowCC", PanelCC->Visible());
  reg.WriteBool("ShowBCC", PanelBCC->Visible());
  reg.WriteBool("ShowTemplates", ShowTemplates);
  reg.WriteBool("Ruler.visible", RVRuler1->Visible());
  reg.WriteInteger("PanelRichTools.width", PanelRichTools->Width());
  reg.WriteBool("PanelRichTools.visible", PanelRichTools->Visible());
  reg.CloseKey();
}

// ---- lists and modes ---------------------------------------------------------------

void TMailMsgForm::RefreshHeaderList() {
  // The nodes go before the rows they point into, and new nodes are added only once the rows are
  // complete, so that a node does not outlive its text.
  vstMsgHeaders->Clear();
  HeaderRows.clear();
  // Only "X-" in that case: "x-" headers are not advanced headers.
  for (Integer i = 0; i < MailMessage->Headers.Count(); ++i) {
    const AnsiString name = MailMessage->Headers.HeaderName(i);
    // Comparing just the first two characters also copes with names shorter than that: an empty
    // name or a lone X does not match and is passed over.
    if (name.compare(0, 2, "X-") == 0) HeaderRows.emplace_back(name, MailMessage->Headers.HeaderValue(i));
  }
  for (std::size_t i = 0; i < HeaderRows.size(); ++i) vstMsgHeaders->AddChild(nullptr);
  // The third tab carries the number of rows, as in "Advanced Headers (3)"; with none the brackets
  // are dropped. This has to be redone whenever the list is filled, or the number goes stale.
  RecordTabs->AdvTabs()->Items(2)->SetCaption(
      HeaderRows.empty() ? WideString(u"A&dvanced Headers")
                         : u"A&dvanced Headers (" + MsgNum(static_cast<Int64>(HeaderRows.size())) + u")");
}

// Locks or unlocks the fields and greys them to match, but leaves EditorMode as it is. The refresh
// at the end therefore judges the actions by the mode set beforehand; the overload without
// arguments sets that mode first.
void TMailMsgForm::SetReadOnly(bool Value) {
  rve->SetReadOnly(Value);
  for (TCustomEdit* e : {static_cast<TCustomEdit*>(edFrom), static_cast<TCustomEdit*>(edTo),
                         static_cast<TCustomEdit*>(edSubject), static_cast<TCustomEdit*>(edCC),
                         static_cast<TCustomEdit*>(edBCC)}) {
    e->SetReadOnly(Value);
    e->SetColor(Value ? ThemeBaseColor : ThemeWindow);
  }
  if (auto* priority = dynamic_cast<TTBCustomItem*>(FindComponent("mnuPriority"))) priority->SetEnabled(!Value);
  UpdateMsgActions();
}

void TMailMsgForm::SetBodyReadOnly(bool Value) { rve->SetReadOnly(Value); }

// ---- the data module's openers -----------------------------------------------------------

void TMailMsgForm::SetCaption(const WideString& Caption) {
  FCaption = Caption;
  TBaseRichEditForm::SetCaption(Caption);
}

void TMailMsgForm::SetEditedMail(Integer MailId, Integer FolderId) {
  MessageId = MailId;
  MessageFolderId = FolderId;
}

void TMailMsgForm::SetFields(const WideString& From, const WideString& To, const WideString& Subject,
                             const WideString& CC, const WideString& BCC) {
  // The old value is put back, not simply false, so that a call made while Loading is already set
  // does not end that state early. Without the flag, filling the fields would mark the message
  // modified and start the completion timer.
  const bool was = Loading;
  Loading = true;
  edFrom->SetText(From);
  edTo->SetText(To);
  edSubject->SetText(Subject);
  edCC->SetText(CC);
  edBCC->SetText(BCC);
  Loading = was;
}

void TMailMsgForm::SetReadOnly() {
  // The mode must be set before the call below, which refreshes the actions: in the other order
  // they would still see an editable message, and Reply would stay hidden.
  EditorMode = 2;
  IsReply = true;
  SetReadOnly(true);
}

void TMailMsgForm::SetDraftTemplate() {
  EditorMode = 0;
  // The value -2 makes Save to Drafts store the message as a template again, and selects the
  // template help text when the window is shown. It must therefore be set before showing.
  DraftId = -2;
}

void TMailMsgForm::LoadRichContent(TStream& Stream) {
  ClearAndTheme();
  rve->LoadRVFFromStream(Stream);
  FinishLoad();
}

void TMailMsgForm::LoadPlainContent(const WideString& Text) {
  const bool was = Loading;
  Loading = true;
  plaintexteditor->SetText(Text);
  Loading = was;
}

void TMailMsgForm::ShowModeless() { Show(); }

void TMailMsgForm::FocusEditor() {
  // When the message is in plain format the panel around the rich editor is hidden, so CanFocus
  // fails and the focus stays where it is.
  if (rve->Visible() && rve->CanFocus()) rve->SetFocus();
}

void TMailMsgForm::ForceForeground() { BringToFront(); }

void TMailMsgForm::ApplyDefaults(bool WithFrom) {
  if (dm == nullptr) return;
  const TAppSettings& s = dm->Settings;
  // Writes all five fields, with To left empty, so it replaces whatever they hold; call it before
  // filling in values of one's own. From is filled only if the caller wants it and the setting for
  // the last address is on.
  SetFields(WithFrom && s.UseLastAddress ? s.LastFromAddress : WideString(), WideString(), s.DefaultSubject,
            s.DefaultCC, s.DefaultBCC);
}

void TMailMsgForm::OpenNew(const TNewMailMessage& Message) {
  // The window is owned by Application, not by the caller, and so outlives this function. Several
  // can be open side by side.
  auto* form = new TMailMsgForm(Application);
  form->SetCaption(Message.Caption);
  form->SetFields(Message.From, Message.To, Message.Subject, Message.CC, Message.BCC);
  if (Message.Link.WritesLink()) {
    // Set after construction, because MsgFormCreate clears the link request, and before Show and
    // the template step, so that it is in place when those run.
    form->LinkRequestSet = true;
    form->LinkRequest = Message.Link;
  }
  form->Show();
  form->InsertNewMailTemplate();
  form->FocusEditor();
  if (Message.ForceForeground) form->ForceForeground();
}

// ---- addresses -----------------------------------------------------------------------

void TMailMsgForm::pmFromPopup() {
  if (edFrom->CanFocus()) edFrom->SetFocus();
  slFrom.clear();
  slFromVisible = false;
  // The items of the last opening go.
  TTBCustomItem* root = pmFrom->Items();
  // Items added at the last opening carry the tag 1, which tells them from the fixed entries. The
  // loop runs backwards because a deletion moves the later items down, and a forward loop would
  // skip one.
  for (Integer i = root->Count() - 1; i >= 0; --i)
    if (root->Items(i)->Tag() == 1) root->Delete(i);
  RecentLabel->SetVisible(false);
  const Integer accounts = dm != nullptr ? dm->LoadMailAccounts() : 0;
  const WideString from = edFrom->Text();
  if (accounts > 0) {
    for (const auto& account : dm->SendAccounts) {
      // An account's From text may hold a display name as well. Parsing it keeps the bare address,
      // which is what the menu offers and what later comparisons are made with.
      TIdEMailAddressItem address;
      address.SetText(account->FromAddress);
      slFrom.push_back(address.Address);
    }
    if (dm->MRUFromAddresses != nullptr && dm->MRUFromAddresses->Count() > 0) {
      // The row of dashes is a marker that becomes a separator in the menu. It stays in slFrom so
      // that list positions and the indexes passed to slFromClick agree.
      slFrom.push_back(u"----------");
      for (const WideString& entry : dm->MRUFromAddresses->Items())
        if (!Trim(entry).empty()) slFrom.push_back(entry);
    }
    slFromVisible = true;
    RecentLabel->SetVisible(true);
    // Insertion starts right after the label and moves on by one for each entry, so the addresses
    // keep the order of the list and stay above the Add and Remove items.
    Integer at = root->IndexOf(RecentLabel) + 1;
    for (std::size_t i = 0; i < slFrom.size(); ++i) {
      TTBCustomItem* item = slFrom[i] == u"----------" ? static_cast<TTBCustomItem*>(new TSpTBXSeparatorItem(this))
                                                       : new TSpTBXItem(this);
      item->SetTag(1);
      if (slFrom[i] != u"----------") {
        item->SetCaption(slFrom[i]);
        item->OnClick = [this, i](TObject*) { slFromClick(static_cast<Integer>(i)); };
      }
      root->Insert(at++, item);
    }
  }
  std::vector<WideString> mru;
  if (dm != nullptr && dm->MRUFromAddresses != nullptr) mru = dm->MRUFromAddresses->Items();
  const bool inMru = MsgContains(mru, from);
  // Add is offered for an address that is neither in the recent list nor among the entries shown,
  // Remove for one that is in the recent list; so the two are not shown together. With an empty
  // From field both are hidden.
  const bool add = !from.empty() && !inMru && !MsgContains(slFrom, from);
  SpTBXItem65->SetCaption(u"Add \"" + from + u"\" to List");
  SpTBXItem65->SetVisible(add);
  SpTBXItem69->SetCaption(u"Remove \"" + from + u"\" from List");
  SpTBXItem69->SetVisible(!from.empty() && inMru);
}

void TMailMsgForm::slFromClick(Integer Index) {
  // The index was fixed when the menu was built, while slFrom is rebuilt at each opening, so it is
  // checked again before use. The dashes are refused too, so that they cannot end up as a sender.
  if (Index < 0 || Index >= static_cast<Integer>(slFrom.size())) return;
  const WideString& entry = slFrom[static_cast<std::size_t>(Index)];
  if (entry == u"----------") return;
  edFrom->SetText(Trim(entry));
}

void TMailMsgForm::SpTBXItem65Click() {
  const WideString from = edFrom->Text();
  if (dm == nullptr || dm->MRUFromAddresses == nullptr || from.empty()) return;
  if (!MsgContains(dm->MRUFromAddresses->Items(), from)) dm->MRUFromAddresses->Add(from);
}

void TMailMsgForm::SpTBXItem69Click() {
  const WideString from = edFrom->Text();
  if (dm == nullptr || dm->MRUFromAddresses == nullptr) return;
  // The loop walks a copy, because Remove changes the list itself and would upset a loop running
  // over it. Case is ignored, so other spellings of the same address go as well.
  for (const WideString& entry : std::vector<WideString>(dm->MRUFromAddresses->Items()))
    if (MsgSameAddress(entry, from)) dm->MRUFromAddresses->Remove(entry);
}

void TMailMsgForm::SpTBXItem76Click(TCustomEdit* Target) {
  if (!MsgDatabaseOpen()) return;
  if (Target == nullptr) Target = edTo;
  auto chooser = std::make_unique<TChooseFolderForm>(this);
  chooser->NeedEmail = true;
  // The chooser gets the field's present addresses before it opens and hands back the full list
  // afterwards, which is why the result replaces the text instead of being added to it.
  // Cancelling, or closing without a chosen id, leaves the field as it was.
  chooser->Addresses.SetEMailAddresses(Target->Text());
  chooser->SetFolderType(MsgContactsFolderType);
  if (chooser->lblTitle != nullptr) chooser->lblTitle->SetCaption(u"Choose a Contact Recipient");
  if (chooser->ShowModal() != mrOk || chooser->ChosenId < 0) return;
  chooser->GetCheckedEmailAddresses();
  const bool was = Loading;
  Loading = true;
  Target->SetText(chooser->Addresses.EMailAddresses());
  Loading = was;
}

void TMailMsgForm::PlaceSubjectPanel() {
  // Under the menus the help panel, the priority banner and the address
  // panels (From, the shown CC and BCC below it, then To) stack as shown;
  // the subject sits one pixel below them and the tabs fill the rest.
  const Integer width = ClientWidth();
  Integer top = MenuDock->Visible() ? MenuDock->Height() : 0;
  // The width has to be set first, since AdjustBounds works out the wrapped height from it. With
  // the label at 22, one line of 16 gives 22 + 16 + 6 = 44, raised to the minimum of 46; two lines
  // of 16 give 60.
  HlpText->SetWidth(std::max(0, width - 16));
  HlpText->AdjustBounds();
  HlpPanel->SetHeight(std::max(46, HlpText->Top() + HlpText->Height() + 6));
  for (TPanel* panel : {HlpPanel, PanelPriority}) {
    if (!panel->Visible()) continue;
    panel->SetBounds(0, top, width, panel->Height());
    top += panel->Height();
  }
  Integer inner = 0;
  for (TPanel* panel : {PanelFrom, PanelCC, PanelBCC, PanelTo}) {
    if (!panel->Visible()) continue;
    panel->SetBounds(0, inner, width, panel->Height());
    inner += panel->Height();
  }
  PanelAddresses->SetBounds(0, top, width, inner);
  // Positions within PanelAddresses start again at 0, so inner is also its height. With all four
  // panels shown it is 24 + 24 + 24 + 52 = 124, and the subject begins 125 below the top of the
  // area.
  top += inner + 1;
  PanelSubject->SetBounds(0, top, width, PanelSubject->Height());
  top += PanelSubject->Height();
  const Integer bottom = tbStatusBar->Visible() ? ClientHeight() - tbStatusBar->Height() : ClientHeight();
  // In a very low window the panels above can reach past the status bar; the height is then held
  // at 0 instead of turning negative.
  PanelTabs->SetBounds(0, top, width, std::max(0, bottom - top));
}

void TMailMsgForm::tbiShowCCClick() {
  PanelCC->SetVisible(!PanelCC->Visible());
  tbiShowCC->SetChecked(PanelCC->Visible());
  PlaceSubjectPanel();
}

void TMailMsgForm::tbiShowBCCClick() {
  PanelBCC->SetVisible(!PanelBCC->Visible());
  tbiShowBCC->SetChecked(PanelBCC->Visible());
  PlaceSubjectPanel();
}

void TMailMsgForm::edToChange(TObject*) {
  if (Loading) return;
  // Switching the timer off and on starts its 500 ms again, so the database is searched once the
  // typing pauses and not at each key.
  TimerEdit->SetEnabled(false);
  TimerEdit->SetEnabled(true);
  SetIsModified(true);
}

void TMailMsgForm::TimerEditTimer() {
  TimerEdit->SetEnabled(false);
  CompletionTarget = nullptr;
  for (TCustomEdit* e : {static_cast<TCustomEdit*>(edTo), static_cast<TCustomEdit*>(edCC),
                         static_cast<TCustomEdit*>(edBCC)})
    if (e->Focused()) CompletionTarget = e;
  if (CompletionTarget == nullptr) {
    PanelPopup->SetVisible(false);
    return;
  }
  FillAddressPopup();
}

// Searches the contacts for the whole trimmed text of the field and shows the matches below it. An
// empty field, a closed database and a search without results end the same way, with the panel
// hidden.
void TMailMsgForm::FillAddressPopup() {
  vstPopup->Clear();
  PopupRows.clear();
  const WideString text = CompletionTarget != nullptr ? Trim(CompletionTarget->Text()) : WideString();
  if (!text.empty() && MsgDatabaseOpen()) {
    // The search text is a parameter: it never becomes part of the SQL.
    TPlixDBQuery query(&dm->VxOrg());
    query.SetDatabaseName(dm->VxOrg().DatabaseName());
    query.GetSQL().SetText(
        u"SELECT FileAs, PrimaryEmailAddress FROM Contacts WHERE ( (PrimaryEmailAddress like :P) OR (FileAs like "
        u":P2) ) ORDER BY FileAs");
    // With a percent sign on both sides the text may stand anywhere in the name or address: "ann"
    // also finds "Joanna".
    query.ParamByName("P")->SetAsWideString(u"%" + text + u"%");
    query.ParamByName("P2")->SetAsWideString(u"%" + text + u"%");
    query.Open();
    for (query.First(); !query.GetEof(); query.Next()) {
      const WideString address = query.GetFieldText(1);
      // A contact found by name may have no address; it is passed over, as choosing it would empty
      // the field.
      if (Trim(address).empty()) continue;
      PopupRows.push_back({query.GetFieldText(0), address});
    }
  }
  for (std::size_t i = 0; i < PopupRows.size(); ++i) vstPopup->AddChild(nullptr);
  if (PopupRows.empty()) {
    PanelPopup->SetVisible(false);
    return;
  }
  TVirtualNode* first = vstPopup->GetFirst();
  vstPopup->SetFocusedNode(first);
  // The first match is focused and selected at once, so Down followed by Enter takes it without a
  // further step.
  vstPopup->SetSelected(first, true);
  Integer top = CompletionTarget == edCC ? 186 : CompletionTarget == edBCC ? 232 : 161;
  if (PanelPriority->Visible()) top -= PanelPriority->Height();
  const Integer rowHeight = static_cast<Integer>(vstPopup->DefaultNodeHeight()) + 2;
  // One row is added for the header, and 8 is the limit: 3 matches give 4 rows, while 20 give 8
  // and the list scrolls.
  const Integer rows = std::min<Integer>(8, static_cast<Integer>(PopupRows.size()) + 1);
  PanelPopup->SetBounds(PanelPopup->Left(), top, PanelPopup->Width(), rows * rowHeight);
  PanelPopup->SetVisible(true);
  PanelPopup->BringToFront();
}

void TMailMsgForm::ChooseCompletion(TVirtualNode* Node) {
  // A double-click on the empty part of the list, or Enter with nothing focused, arrives here
  // without a node. The index is checked too, because the rows may have been refilled since.
  if (Node == nullptr || CompletionTarget == nullptr || Node->Index() >= PopupRows.size()) return;
  const bool was = Loading;
  // Loading keeps edToChange from restarting the timer, which would search for the address just
  // chosen and open the suggestions again.
  Loading = true;
  CompletionTarget->SetText(PopupRows[Node->Index()].Address);
  Loading = was;
  if (CompletionTarget->CanFocus()) CompletionTarget->SetFocus();
  PanelPopup->SetVisible(false);
}

bool TMailMsgForm::DropComboTarget1Drop(TCustomEdit* Field, const WideString& Text) {
  // The To field holds several lines: a drop changes nothing there.
  if (Field == nullptr || Field == edTo || Field->ReadOnly()) return false;
  WideString line = Text;
  std::replace(line.begin(), line.end(), u'\r', u' ');
  std::replace(line.begin(), line.end(), u'\n', u' ');
  // The length is checked after line breaks have become spaces, which does not change it: 199
  // characters are accepted, 200 are refused. A refusal returns false and leaves both the field
  // and the modified mark as they were.
  if (line.size() >= 200) return false;
  Field->SetText(line);
  SetIsModified(true);
  return true;
}

// ---- registration ---------------------------------------------------------------------

namespace {

// The registration runs while the program starts, as the initialisation of this constant; the
// comma expression gives it the value true whatever the call returns. The two functions passed are
// just stored for later use here, so no window is created at that time.
const bool MsgRegistered = (RegisterMailMessageWindows(
                             [] { return static_cast<TMailMessageWindow*>(new TMailMsgForm(Application)); },
                             [](const TNewMailMessage& Message) { TMailMsgForm::OpenNew(Message); }),
                         true);

}  // namespace

// Does no work itself. A call from another source file makes the linker keep this one, and with it
// the constant whose initialisation does the registering; from a static library it could otherwise
// be dropped.
void RegisterMailMessageWindow() { (void)MsgRegistered; }
