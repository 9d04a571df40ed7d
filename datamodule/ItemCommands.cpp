// The data module's add-new commands (one per kind of item), the editing of
// the current contact, the tool and finance editor commands, the generic
// clipboard commands, the printing of lists and year planners, the document
// statistics, composing a message from rich text and the count of an item's
// links.
#include <exception>
#include <functional>
#include <memory>
#include <vector>

#include "controls/PlixControls.h"
#include "datamodule/CommandRights.h"
#include "datamodule/ItemLinks.h"
#include "datamodule/LinkDispatcher.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/PrintPreviewHost.h"
#include "datamodule/RichViewTarget.h"
#include "datamodule/uDM.h"
#include "engine/foundations/WideStringList.h"
#include "datamodule/utils/vx_shell.h"
#include "datamodule/utils/vx_utils.h"
#include "platform/richview/RVEdit.h"
#include "platform/db/Params.h"
#include "platform/rtl/Streams.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Messages.h"
#include "platform/vcl/StdCtrls.h"

namespace {

constexpr Integer RightAddVault = 55, RightAddBookmarks = 37, RightAddContacts = 34, RightEditContactDetails = 35, RightEditDocuments = 41;
constexpr Integer SectionCalendar = 1;
constexpr const char16_t* GoneRecordText = u"Unable to edit this record because it no longer exists in the database.";

using THandler = void (Tdm::*)(TObject*);

// One row per action. CreateItemCommands walks the rows, so a new command needs a row here and,
// unless StartsOn is enough, an update rule set after the loop.
struct TItemCommandEntry {
  // A pointer to the data module's member, through which the loop stores the new action in the
  // right field.
  TAction* Tdm::*Field;
  const char* Name;
  const char16_t* Category;
  const char16_t* Caption;
  const char16_t* Hint;
  TShortCut Keys;
  Integer ImageIndex;
  // Null for a command that gets no handler from the loop; most of these are given a lambda
  // further down in CreateItemCommands.
  THandler Execute;
  // Enabled and visible from the start (the commands without an update
  // rule of their own, and the three the designer left on).
  bool StartsOn;
};

// clang-format off
const TItemCommandEntry ItemCommandEntries[] = {
    {&Tdm::actAddNewAppointment, "actAddNewAppointment", u"Database", u"Add New Event", u"Add a New Calendar Event",
     ShortCut('E', scCtrl | scShift), 14, &Tdm::actAddNewAppointmentExecute, false},
    {&Tdm::actAddNewPassword, "actAddNewPassword", u"Database", u"Add New Vault Item", u"Add a New Vault Item", scNone,
     19, &Tdm::actAddNewPasswordExecute, false},
    {&Tdm::actAddNewPurchaseTransaction, "actAddNewPurchaseTransaction", u"Database", u"Add New Purchase Transaction",
     u"Add a New Purchase Transaction", scNone, 545, &Tdm::actAddNewPurchaseTransactionExecute, true},
    {&Tdm::actAddNewBankTransaction, "actAddNewBankTransaction", u"Database", u"Add New Bank Transactions",
     u"Add a New Bank Transactions", scNone, 546, &Tdm::actAddNewBankTransactionExecute, true},
    {&Tdm::actAddNewBookmark, "actAddNewBookmark", u"Database", u"Add New Bookmark", u"Add a New Bookmark",
     ShortCut('B', scCtrl | scShift), 22, nullptr, false},
    {&Tdm::actAddNewMail, "actAddNewMail", u"Database", u"Compose New Mail", u"Compose New Mail",
     ShortCut('M', scCtrl | scShift), 24, nullptr, false},
    {&Tdm::actAddNewNote, "actAddNewNote", u"Database", u"Add New Document", u"Add a New Document", scNone, 18,
     &Tdm::actAddNewNoteExecute, true},
    {&Tdm::actAddNewContact, "actAddNewContact", u"Database", u"Add New Contact", u"Add a New Contact",
     ShortCut('C', scCtrl | scShift), 15, &Tdm::actAddNewContactExecute, false},
    {&Tdm::actEditContact, "actEditContact", u"Database", u"Edit Contact Details", u"Edit Selected Contact Details",
     scNone, 5, &Tdm::actEditContactExecute, false},
    {&Tdm::actEditCurrentNote, "actEditCurrentNote", u"Database", u"Edit Current Note", u"Edit Current Note", scNone,
     -1, nullptr, false},
    {&Tdm::actShowCalculator, "actShowCalculator", u"Tools", u"Expression Calculator", u"",
     ShortCut(static_cast<Word>(VK_F1 + 6), scNone), 1, nullptr, true},
    {&Tdm::actFinanceCategories, "actFinanceCategories", u"Tools", u"Finance Categories", u"", scNone, -1, nullptr,
     false},
    {&Tdm::actFinanceTypes, "actFinanceTypes", u"Tools", u"Finance Types", u"", scNone, -1, nullptr, false},
    {&Tdm::actGenCopy, "actGenCopy", u"Edit", u"Copy", u"Copy to Clipboard", scNone, -1, nullptr, false},
    {&Tdm::actGenCut, "actGenCut", u"Edit", u"Cut", u"Cut to Clipboard", scNone, -1, nullptr, false},
    {&Tdm::actGenPaste, "actGenPaste", u"Edit", u"Paste", u"Paste from Clipboard", scNone, -1, nullptr, false},
};
// clang-format on

void SetItemCommandState(TAction* Action, bool Enabled, bool Visible) {
  // The two states are separate so that a command the user has the right to, but cannot run at the
  // moment, stays shown and greyed instead of vanishing.
  Action->SetEnabled(Enabled);
  Action->SetVisible(Visible);
}

// The control with the keyboard focus; nullptr when none has it.
TWinControl* FocusedControl() { return Screen != nullptr ? Screen->ActiveControl() : nullptr; }

// The focused control, or its nearest parent inside its form, that takes
// text without being an edit box.
TTextInputTarget* FocusedTextTarget(TWinControl* Control) {
  // The walk starts at the control itself and stops at the first form without testing it, so a
  // form that takes text is not found here. A null Control skips the loop and gives nullptr.
  for (TWinControl* c = Control; c != nullptr && dynamic_cast<TCustomForm*>(c) == nullptr; c = c->Parent())
    if (auto* target = dynamic_cast<TTextInputTarget*>(c)) return target;
  return nullptr;
}

}  // namespace

// Builds the actions from the table first and attaches the rules afterwards. That order matters:
// the helpers below copy the action pointers into their lambdas, so the fields must already be
// filled when they are called.
void Tdm::CreateItemCommands() {
  for (const TItemCommandEntry& e : ItemCommandEntries) {
    // A reference to the member, so that the assignment on the next line sets the data module's
    // own field and not a local copy.
    TAction*& action = this->*e.Field;
    action = new TAction(this);
    action->SetName(e.Name);
    action->SetCategory(e.Category);
    action->SetCaption(e.Caption);
    action->SetHint(e.Hint);
    action->SetShortCut(e.Keys);
    action->SetImageIndex(e.ImageIndex);
    // This state holds until the action's first OnUpdate; an action without an update rule, such
    // as the calculator, keeps it.
    action->SetEnabled(e.StartsOn);
    action->SetVisible(e.StartsOn);
    if (e.Execute != nullptr)
      action->OnExecute = [this, execute = e.Execute](TObject* Sender) { (this->*execute)(Sender); };
  }
  // Right n: enabled with an open database, a user signed in and the right;
  // visible with the right.
  auto byRight = [this](TAction* Action, Integer Right) {
    // Action and Right are captured by value because they are parameters of byRight, which has
    // returned long before the update runs.
    Action->OnUpdate = [this, Action, Right](TObject*) {
      const bool right = FSignIn.HasRight(Right);
      // Either sign of an open database is enough: an active Folders table counts even while
      // FVxOrg reports no connection.
      const bool open = FVxOrg->GetConnected() || Table("Folders").GetActive();
      // With the right but nobody signed in, the result is disabled and visible; without the right
      // it is disabled and hidden.
      SetItemCommandState(Action, open && FSignIn.SignedIn && right, right);
    };
  };
  byRight(actAddNewAppointment, RightAddEvents);
  byRight(actAddNewPassword, RightAddVault);
  byRight(actAddNewBookmark, RightAddBookmarks);
  byRight(actAddNewMail, RightComposeMail);
  byRight(actAddNewNote, RightAddDocuments);
  byRight(actAddNewContact, RightAddContacts);
  // The purchase and bank commands follow the finance folder shown, and
  // test neither the open database nor the sign-in.
  auto byFolderType = [this](TAction* Action, Integer Type1, Integer Type2) {
    Action->OnUpdate = [this, Action, Type1, Type2](TObject*) {
      // The two pairs of types do not overlap, so at most one of the commands shows. With the
      // right, type 1775 turns the purchase command on and the bank command off; a type outside
      // the four hides both.
      const bool on = FSignIn.HasRight(RightAddTransactions) &&
                      (CurrentFinanceFolderType == Type1 || CurrentFinanceFolderType == Type2);
      SetItemCommandState(Action, on, on);
    };
  };
  byFolderType(actAddNewPurchaseTransaction, 1770, 1775);
  byFolderType(actAddNewBankTransaction, 1780, 1785);
  // actAddBookmark is read when the command runs, not while this method does, so it need not exist
  // yet at this point. The mail command forwards in the same way.
  actAddNewBookmark->OnExecute = [this](TObject*) { actAddBookmark->Execute(); };
  actAddNewMail->OnExecute = [this](TObject*) { actAddMail->Execute(); };
  actEditContact->OnUpdate = [this](TObject*) {
    // Stricter than byRight: FVxOrg must be connected, an active Folders table alone does not do.
    // Contact id 0 counts as a current contact, a negative id as none. actEditContactExecute tests
    // the same conditions.
    const bool right = FSignIn.HasRight(RightEditContactDetails);
    SetItemCommandState(actEditContact,
             FVxOrg->GetConnected() && DatabaseState.CurrentContactID >= 0 && FSignIn.SignedIn && right, right);
  };
  actEditCurrentNote->OnUpdate = [this](TObject*) {
    const bool right = FSignIn.HasRight(RightEditDocuments);
    // Depends on the current note, the sign-in and the right, with no test of the connection.
    // Visibility follows the right alone.
    SetItemCommandState(actEditCurrentNote, DatabaseState.CurrentNoteID >= 0 && FSignIn.SignedIn && right, right);
  };
  actShowCalculator->OnExecute = [this](TObject*) { ShowQuickCalculator(); };
  // TableName and Title are kept as bare pointers in the handler, which works because both calls
  // pass string literals that live as long as the program. A pointer into a temporary string would
  // dangle by the time the command runs.
  auto financeEditor = [this](TAction* Action, const char* TableName, const char16_t* Title) {
    Action->OnUpdate = [this, Action](TObject*) {
      const bool on = Table("Folders").GetActive() && FSignIn.SignedIn;
      SetItemCommandState(Action, on, on);
    };
    Action->OnExecute = [this, TableName, Title](TObject*) {
      // The update rule looks at the Folders table only, so the edited table is tested here; when
      // it is closed the command does nothing.
      if (Table(TableName).GetActive()) ShowCategoriesEditor(TableName, Title, true, false);
    };
  };
  financeEditor(actFinanceCategories, "FinanceTransCategories", u"Finance Categories");
  financeEditor(actFinanceTypes, "FinanceTransTypes", u"Finance Types");

  // The clipboard commands act on the focused control directly, as its own
  // copy, cut and paste keys would.
  auto focusRule = [](TAction* Action) {
    Action->OnUpdate = [Action](TObject*) {
      // Focus alone decides, not whether anything is selected, so copy and cut are also enabled on
      // a control with an empty selection.
      const bool on = FocusedControl() != nullptr;
      SetItemCommandState(Action, on, on);
    };
  };
  focusRule(actGenCopy);
  focusRule(actGenCut);
  actGenPaste->OnUpdate = [this](TObject* Sender) { actGenPasteUpdate(Sender); };
  auto clipboardCommand = [](TAction* Action, Cardinal Msg) {
    Action->OnExecute = [Msg](TObject*) {
      TWinControl* control = FocusedControl();
      if (control == nullptr) return;
      // Tested first because the rich editor is driven through its own methods and must not
      // receive the message as well; the return keeps the two ways apart.
      if (auto* editor = dynamic_cast<TCustomRichViewEdit*>(control)) {
        if (Msg == WM_COPY) editor->CopyDef();
        if (Msg == WM_CUT) editor->CutDef();
        if (Msg == WM_PASTE) editor->PasteDef();
        return;
      }
      // Only paste is redirected for a control that is no edit box. Copy and cut leave this block
      // and reach the control as messages, as does a paste when no text target is found.
      if (dynamic_cast<TCustomEdit*>(control) == nullptr) {
        // A browser view or window takes a paste as typed text.
        if (TTextInputTarget* target = FocusedTextTarget(control); target != nullptr && Msg == WM_PASTE) {
          // With no text on the clipboard nothing is inserted, and the return below still keeps
          // WM_PASTE from being sent.
          if (const WideString text = GetClipboardText(); !text.empty()) target->InsertText(text);
          return;
        }
      }
      control->Perform(Msg, 0, 0);
    };
  };
  clipboardCommand(actGenCopy, WM_COPY);
  clipboardCommand(actGenCut, WM_CUT);
  clipboardCommand(actGenPaste, WM_PASTE);
}

// Mirrors the three ways the paste handler can go: a rich editor is enabled whatever the clipboard
// holds, an edit box only while there is text, and other controls when they or a parent within the
// form take typed text.
void Tdm::actGenPasteUpdate(TObject*) {
  TWinControl* control = FocusedControl();
  bool on = false;
  if (control != nullptr) {
    if (dynamic_cast<TCustomRichViewEdit*>(control) != nullptr)
      on = true;
    else if (dynamic_cast<TCustomEdit*>(control) != nullptr)
      on = ClipboardHasText();
    else
      // The browser's views and windows, which take typed text.
      on = FocusedTextTarget(control) != nullptr;
  }
  SetItemCommandState(actGenPaste, on, on);
}

// ---- windows that are not there ------------------------------------------------------

void Tdm::ReportMissingWindow(const WideString& Title) const {
  ShowMessage(TDataModuleMessage::Information,
              u"The window \"" + Title + u"\" is not available in this version of Vellumix.");
}

// A missing CommandWindows and an OpenEditor that returns false end alike, in the message. Title
// is used for that message only; the editor sees nothing but Request.
void Tdm::OpenNewEditor(const TEditorRequest& Request, const WideString& Title) {
  if (CommandWindows != nullptr && CommandWindows->OpenEditor(Request)) return;
  ReportMissingWindow(Title);
}

// Works in three steps: check that the record still exists, bring forward a window already editing
// it, else open a new editor. Since the check comes first, a window left open on a deleted record
// is not raised; the user gets the error instead.
void Tdm::OpenRecordEditor(const TEditorRequest& Request, const AnsiString& TableName,
                           std::initializer_list<TItemEditorKind> OpenKinds) {
  {
    // The inner block ends the query's life before any window is raised or opened.
    TPlixDBQuery query(FVxOrg.get());
    query.SetDatabaseName(FVxOrg->DatabaseName());
    // A table name cannot be a bound parameter, so it is joined into the text, while the id is
    // bound.
    query.GetSQL().SetText(u"SELECT id FROM " + AnsiToWide(TableName) + u" WHERE id = :id;");
    query.ParamByName("id")->SetAsInteger(Request.Id);
    query.Open();
    // At the end right after Open means that no row has this id.
    if (query.GetEof()) {
      ShowMessage(TDataModuleMessage::Error, GoneRecordText);
      return;
    }
  }
  if (CommandWindows != nullptr) {
    // Searched from the back, so when two windows match, the one later in the list comes to the
    // front. A match needs both a listed kind and the same id, as ids of different kinds can be
    // equal.
    const std::vector<TItemEditorWindow*> editors = CommandWindows->ItemEditors();
    for (auto it = editors.rbegin(); it != editors.rend(); ++it)
      for (TItemEditorKind kind : OpenKinds)
        if ((*it)->EditorKind() == kind && (*it)->EditedId() == Request.Id) {
          (*it)->BringToFront();
          return;
        }
  }
  OpenNewEditor(Request, Request.Caption);
}

// ---- add-new commands ----------------------------------------------------------------

void Tdm::actAddNewAppointmentExecute(TObject*) {
  SwitchToSection(SectionCalendar);
  // Read after the switch, so that a window the switch puts into the slot is found. An empty slot
  // and a refused command give the same message.
  TSectionWindow* calendar = SectionForms[SectionCalendar];
  if (calendar == nullptr || !calendar->RunSectionCommand("AddNewAppointment")) ReportMissingWindow(u"Calendar");
}

void Tdm::actAddNewPasswordExecute(TObject*) {
  SwitchToSection(SectionVault);
  TSectionWindow* vault = SectionForms[SectionVault];
  if (vault == nullptr || !vault->RunSectionCommand("actAddPassword")) ReportMissingWindow(u"Vault");
}

void Tdm::actAddNewPurchaseTransactionExecute(TObject*) {
  // A closed Folders table ends the command silently, as this action's update rule does not test
  // for an open database.
  if (!Table("Folders").GetActive()) return;
  TEditorRequest request;
  request.Kind = ekPurchaseTransaction;
  request.Caption = u"Add/Edit Purchase Transactions";
  request.TransactionKind = 20;
  request.ContactChooserCaption = u"Choose Supplier from Contacts";
  request.KindMenuCaption = u"Purchase";
  request.HelpPanelColor = ShiftColor(ThemeWindow, -16);
  OpenNewEditor(request, request.Caption);
}

void Tdm::actAddNewBankTransactionExecute(TObject*) {
  if (!Table("Folders").GetActive()) return;
  TEditorRequest request;
  request.Kind = ekBankTransaction;
  // Request.Caption stays unset here, unlike in the purchase command; the title only serves the
  // message for a missing window.
  OpenNewEditor(request, u"Add/Edit Bank Transactions");
}

void Tdm::actAddNewNoteExecute(TObject*) {
  if (!Table("Folders").GetActive()) return;
  // Tested before a name is made or a section switched, so a missing chooser leaves everything as
  // it was.
  if (FolderChooser == nullptr) {
    ReportMissingWindow(u"Choose A Folder");
    return;
  }
  WideString name = MakeNewFolderName(202, 1);
  const Integer folder = ChooseFolderAndName(200, 201, name);
  // A negative result means no folder was chosen: nothing is stored and the current section stays.
  if (folder < 0) return;
  SwitchToSection(SectionDocuments);
  // Without the documents window the document is stored all the same and
  // shows once that window reads its folder.
  if (AddLinkedFolderItem(SectionDocuments, folder, name, NewItemText, 0, 202) == -1) return;
  // Reached only when the document was added; a result of -1 has already returned.
  RefreshLinkLists();
}

void Tdm::actAddNewContactExecute(TObject*) {
  // Repeats the conditions of the update rule, so that a direct call, or one made after the state
  // changed but before the next update, is stopped too.
  if (!FSignIn.HasRight(RightAddContacts) || !(FVxOrg->GetConnected() || Table("Folders").GetActive()) ||
      !FSignIn.SignedIn)
    return;
  TEditorRequest request;
  request.Kind = ekContact;
  // Goes straight to the editor, because a new contact has no record for OpenRecordEditor to look
  // up.
  OpenNewEditor(request, u"Add/Edit Contact");
}

void Tdm::actEditContactExecute(TObject*) {
  if (!FVxOrg->GetConnected() || DatabaseState.CurrentContactID < 0 || !FSignIn.SignedIn ||
      !FSignIn.HasRight(RightEditContactDetails))
    return;
  TEditorRequest request;
  request.Kind = ekContact;
  request.Id = DatabaseState.CurrentContactID;
  request.Caption = u"Add/Edit Contact";
  OpenRecordEditor(request, "Contacts", {ekContact});
}

// ---- printing lists and planners -----------------------------------------------------

bool Tdm::RequirePrinter() {
  // PrinterInstalled, when set, replaces the system's own test entirely.
  if (PrinterInstalled ? PrinterInstalled() : IsPrinterInstalled()) return true;
  ShowMessage(TDataModuleMessage::Error,
              u"A default printer must be defined first. Please consult the Windows help on setting up a default "
              u"printer.");
  return false;
}

void Tdm::PrintYearPlanner(TControl* Planner, Integer Mode) {
  // The callback holds the bare Planner pointer, so the control must live until the callback has
  // run. A null Planner prints nothing and shows no message.
  if (Planner != nullptr)
    RunPrint(Mode, [Planner](TPrintPreviewHost& Preview) { Preview.PreviewControlImage(Planner); });
}

// ---- rich-text services of the editors -----------------------------------------------

void Tdm::ShowDocumentStatistics(TObject* Editor) {
  if (Editor == nullptr) return;
  if (CommandWindows == nullptr || !CommandWindows->ShowDocumentStatistics(Editor))
    ReportMissingWindow(u"Document Statistics");
}

void Tdm::ComposeMailFromRichView(TRichViewTarget* View, const WideString& Subject, const WideString& Recipients) {
  // Any unmet condition returns without a message; only a window that cannot be made is reported.
  if (View == nullptr || !FVxOrg->GetConnected() || !FSignIn.SignedIn || !FSignIn.HasRight(RightComposeMail)) return;
  TMailMessageWindow* window = CommandWindows != nullptr ? CommandWindows->CreateMailMessageWindow() : nullptr;
  if (window == nullptr) {
    ReportMissingWindow(u"Vellumix - Compose New Mail Message");
    return;
  }
  window->SetCaption(u"Vellumix - Compose New Mail Message");
  // The sender is filled in only when UseLastAddress is set, and the default subject stands in
  // only for an empty one. Recipients pass through unchanged, while CC and BCC come from the
  // settings.
  window->SetFields(Settings.UseLastAddress ? Settings.LastFromAddress : WideString(), Recipients,
                    Subject.empty() ? Settings.DefaultSubject : Subject, Settings.DefaultCC, Settings.DefaultBCC);
  window->ShowModeless();
  // Decides for both formats below: with a selection only that part goes into the message, without
  // one the whole text does.
  const bool selectionOnly = View->SelectionExists();
  if (window->RichFormat()) {
    TMemoryStream stream;
    View->SaveRVF(stream, selectionOnly);
    // Writing leaves the position at the end of the stream; without the rewind the window would
    // start reading there and find no content.
    stream.SetPosition(0);
    window->LoadRichContent(stream);
  } else {
    window->LoadPlainContent(View->PlainText(selectionOnly));
  }
  window->ForceForeground();
}

void Tdm::SendToMobileDevice(TRichViewTarget*) {}

// Counts the links that have the item at either end and returns the number; no query stays open.
// With rows 7/3 to 9/1 and 5/2 to 7/3, item 7 of kind 3 gives 2. A link from an item to itself is
// one row and counts once. An id of 0 or less, or no connection, gives 0.
Integer Tdm::OpenItemLinksQuery(Integer ItemId, Integer ItemKind) {
  if (ItemId <= 0 || !FVxOrg->GetConnected()) return 0;
  TPlixDBQuery query(FVxOrg.get());
  query.SetDatabaseName(FVxOrg->DatabaseName());
  query.GetSQL().SetText(
      u"SELECT COUNT(*) AS LinkCount FROM Links WHERE ((FromId = :FromId) AND (FromIdType = :FromIdType)) OR "
      u"((ToId = :ToId) AND (ToIdType = :ToIdType));");
  // The same two values are bound twice, because each end of the link has parameters of its own
  // names.
  query.ParamByName("FromId")->SetAsInteger(ItemId);
  query.ParamByName("FromIdType")->SetAsInteger(ItemKind);
  query.ParamByName("ToId")->SetAsInteger(ItemId);
  query.ParamByName("ToIdType")->SetAsInteger(ItemKind);
  query.Open();
  const Integer count = query.GetEof() ? 0 : query.GetInteger("LinkCount");
  query.Close();
  return count;
}

void Tdm::MadExceptionHandler1Exception(TObject*) {}
