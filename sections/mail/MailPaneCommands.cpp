// The messages window's reading-pane side of its commands: the read timer
// that marks a message read once it has been shown long enough, printing
// the selected messages as the pane shows them, files dropped on the
// related-links list, and the command buttons of the reading pane's and the
// section's toolbars.
#include <exception>
#include <initializer_list>
#include <vector>

#include "controls/PlixWrappers.h"
#include "controls/plixTabset.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/DataModuleDialogs.h"
#include "datamodule/PrintPreviewHost.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "datamodule/utils/vx_shell.h"
#include "platform/richview/RVData.h"
#include "platform/richview/RVFStream.h"
#include "platform/richview/RVStyle.h"
#include "platform/richview/RichView.h"
#include "platform/rtl/Streams.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/toolbar/TBXPopup.h"
#include "platform/toolbar/TBXToolbars.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/DropTarget.h"
#include "platform/vcl/ExtCtrls.h"
#include "sections/mail/MailListRows.h"
#include "sections/mail/MailMessageCommands.h"
#include "sections/mail/MailPreview.h"
#include "sections/mail/uMailsForm.h"

namespace {

// Printing and print preview of messages need this right.
constexpr Integer MpcRightPrint = 22;
constexpr Integer MpcMessageKind = 51000;

bool MpcPrinterReady() {
  if (dm->PrinterInstalled ? dm->PrinterInstalled() : IsPrinterInstalled()) return true;
  if (dm->Dialogs != nullptr)
    dm->Dialogs->ShowMessage(TDataModuleMessage::Error,
                             u"A default printer must be defined first. Please consult the Windows help on setting "
                             u"up a default printer.");
  return false;
}

// The window's and the data module's printing flags, held on every way out.
class TMpcPrinting {
public:
  explicit TMpcPrinting(TMailsForm& AForm) : Form(AForm) {
    Form.PrintingMessages = true;
    dm->Printing = true;
  }
  ~TMpcPrinting() {
    Form.PrintingMessages = false;
    dm->Printing = false;
  }
  TMpcPrinting(const TMpcPrinting&) = delete;
  TMpcPrinting& operator=(const TMpcPrinting&) = delete;

private:
  TMailsForm& Form;
};

// Appends the view's document to the gathered one; a page break before the
// first item added when asked and the document held items already. False
// when the view could not be copied (that part is left out).
bool MpcAppend(TRVDocument& Gathered, TCustomRichView& View, bool BreakBefore) {
  const Integer before = Gathered.RVData.ItemCount();
  try {
    TMemoryStream stream;
    View.SaveRVFToStream(stream, false);
    stream.SetPosition(0);
    InsertRVFFromStream(Gathered, stream, before);
  } catch (const std::exception&) {
    return false;
  }
  if (BreakBefore && before > 0 && Gathered.RVData.ItemCount() > before)
    Gathered.RVData.GetItem(before).PageBreakBefore = true;
  return true;
}

}  // namespace

// ============================================================================
// the read timer
// ============================================================================

void TMailMessageCommands::ArmReadTimer() {
  if (dm == nullptr || dm->Settings.MailPreviewMsgReadTimeout <= 0) return;
  // Each shown message gets the whole delay: a message passed over quickly
  // must not inherit the time its predecessor had already waited.
  MailMsgReadTimer->SetEnabled(false);
  MailMsgReadTimer->SetInterval(static_cast<Cardinal>(dm->Settings.MailPreviewMsgReadTimeout));
  MailMsgReadTimer->SetEnabled(true);
}

void TMailMessageCommands::MailMsgReadTimerTimer() {
  MailMsgReadTimer->SetEnabled(false);
  if (dm == nullptr || dm->Settings.MailPreviewMsgReadTimeout == 0) return;
  TVirtualNode* focused = Form.vstMailsList->FocusedNode();
  const TMailListRow* row = Form.Row(focused);
  // The user has moved on: the message waiting is no longer the one shown.
  if (row == nullptr || row->IsGroup() || Form.Preview == nullptr || row->Id != Form.Preview->PendingReadMessageId)
    return;
  Form.Preview->PendingReadMessageId = -1;
  MarkNodes({focused}, 0, false);
}

// ============================================================================
// printing
// ============================================================================

void TMailMessageCommands::SpTBXItem146Click(Integer Mode) {
  if (dm == nullptr || !dm->SignInState().HasRight(MpcRightPrint)) return;
  if (!MpcPrinterReady()) return;
  if (Form.RecordTabs->TabIndex() != 0) Form.RecordTabs->SetTabIndex(0);
  if (Form.RecordTabIndex != 0) Form.RecordTabsChange(0);
  Form.PrintMessages(Form.rvMail, Mode);
  for (TWinControl* target : {static_cast<TWinControl*>(Form.vstMailsTree), static_cast<TWinControl*>(Form.vstMailsList)})
    if (target->CanFocus()) target->SetFocus();
}

void TMailsForm::PrintMessages(TplixRichView* View, Integer Mode) {
  if (dm == nullptr || View == nullptr || !MpcPrinterReady()) return;
  const std::vector<TVirtualNode*> nodes = Commands->MessageNodes(false);
  if (nodes.empty()) return;
  TMpcPrinting printing(*this);
  dm->RunPrint(Mode, [this, View, &nodes](TPrintPreviewHost& Preview) {
    // The messages are gathered on a copy of the body view's sheet, so
    // that the header's and the bodies' styles merge there and the views
    // keep their own.
    TRVStyle sheet;
    if (const TRVStyle* style = View->Style()) {
      sheet.TextStyles = style->TextStyles;
      sheet.ParaStyles = style->ParaStyles;
      sheet.ListStyles = style->ListStyles;
    }
    TRichView gathered(nullptr);
    gathered.SetStyle(&sheet);
    TRVDocument& document = gathered.Document();
    for (TVirtualNode* n : nodes) {
      const TMailListRow* row = Row(n);
      if (row == nullptr || row->Id <= 0) continue;
      ShowRecordDetails(row->Id);
      const bool header = rvMailHdr->Visible();
      if (header) MpcAppend(document, *rvMailHdr, true);
      MpcAppend(document, *View, !header);
    }
    gathered.Format();
    Preview.AddRichView(&gathered, false);
  });
}

// ============================================================================
// dropped files, toolbars
// ============================================================================

void TMailMessageCommands::DropFileTarget1Drop(const std::vector<WideString>& FileNames) {
  if (dm == nullptr || FileNames.empty()) return;
  dm->LinkFilesToCurrentItem(FileNames);
  // The list shows the new links at once.
  const TMailListRow* row = Form.Row(Form.vstMailsList->FocusedNode());
  if (row != nullptr && row->Id > 0) dm->ListItemLinks(Form.vstMailLinks, row->Id, MpcMessageKind);
}

void TMailMessageCommands::BuildPaneCommands() {
  auto printItem = [this](TTBCustomItem* Parent, const char* Name, const char16_t* Caption, Integer Mode) {
    auto* i = new TSpTBXItem(&Form);
    i->SetName(Name);
    i->SetCaption(Caption);
    i->OnClick = [this, Mode](TObject*) { SpTBXItem146Click(Mode); };
    Parent->Add(i);
    return i;
  };
  auto submenu = [this](const char* Name, const char16_t* Caption) {
    auto* s = new TSpTBXSubmenuItem(&Form);
    s->SetName(Name);
    s->SetCaption(Caption);
    Form.smFile->Add(s);
    return s;
  };
  if (Form.smFile != nullptr) {
    SpTBXItem162 = printItem(submenu("smMailPrintPreview", u"Print Preview"), "SpTBXItem162", u"Mail Messages...", 0);
    SpTBXItem146 = printItem(submenu("smMailPrint", u"Print"), "SpTBXItem146", u"Mail Messages...", 1);
  }
  if (TPopupMenu* popup = Form.vstMailsList->PopupMenu()) {
    if (auto* menu = dynamic_cast<TSpTBXPopupMenu*>(popup)) {
      menu->Items()->Add(new TSpTBXSeparatorItem(&Form));
      SpTBXItem165 = printItem(menu->Items(), "SpTBXItem165", u"Print Messages...", 1);
    }
  }

  DropFileTarget1 = new TDropComboTarget(&Form);
  DropFileTarget1->SetName("DropFileTarget1");
  DropFileTarget1->OnAcceptFormat = [](TDropComboTarget& Sender, TWinControl*, bool& Accept) {
    Accept = !Sender.Files().empty();
  };
  DropFileTarget1->OnDrop = [this](TDropComboTarget& Sender, TWinControl*, TPoint) {
    DropFileTarget1Drop(Sender.Files());
  };
  DropFileTarget1->Register(Form.vstMailLinks);

  auto buttons = [this](TSpTBXToolbar* Bar, std::initializer_list<TAction*> Actions) {
    for (TAction* a : Actions) {
      if (a == nullptr) {
        Bar->Items()->Add(new TSpTBXSeparatorItem(&Form));
        continue;
      }
      auto* i = new TSpTBXItem(&Form);
      i->SetAction(a);
      Bar->Items()->Add(i);
    }
  };
  // The reading pane's toolbar, above the message's header.
  auto* dock = new TSpTBXDock(&Form);
  dock->SetName("DockMailMessage");
  dock->SetParent(Form.PanelTab1);
  dock->SetPosition(dpTop);
  dock->SetTop(0);
  tbMailMessage = new TSpTBXToolbar(&Form);
  tbMailMessage->SetName("tbMailMessage");
  tbMailMessage->SetCaption(u"Message Toolbar");
  tbMailMessage->SetParent(dock);
  if (dm != nullptr) tbMailMessage->SetImages(dm->ImageListSmall);
  buttons(tbMailMessage, {actReplyMail, actReplyAll, actForwardMail, nullptr, actDeletMail, actMovMails,
                          actChangeColorOfMail, actCreateLinkTo});
  // The section's own commands on its toolbar.
  if (Form.tbMain != nullptr) {
    tbMailSection = Form.tbMain;
    buttons(tbMailSection, {nullptr, actComposeMail, actReplyMail, actReplyAll, actForwardMail, actSendSelectedMail,
                            nullptr, actDeletMail, actMovMails});
  }
}
