// The data module's small shared commands: the item editors of bookmarks,
// tasks and vault items, the iCalendar export, the database search, the tax
// rates and the shut-down, the phrase insertion into the focused text input,
// the check whether an address answers and the home page customisation.
#include "datamodule/LinkDispatcher.h"
#include "datamodule/PlixDBInterface.h"
#include "engine/foundations/WideStringList.h"
#include "platform/db/Params.h"
#include "datamodule/uDM.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/Messages.h"
#include "platform/vcl/StdCtrls.h"

namespace {

// The wizard's step of the iCalendar export.
constexpr Integer ImportExportStepICalendar = 60;
// FetchURL reads the start of the answer only.
constexpr Integer FetchURLBytes = 2048;
// The function keys have consecutive virtual key codes, so F1 (112) plus 8 gives 120, the code of
// F9.
constexpr Word KeyF9 = VK_F1 + 8;

// Table is pasted into the SQL text of OpenItemEditor, so it must stay a literal table name.
// Missing is the message for a row that has gone.
struct TItemEditorTarget {
  const char16_t* Table;
  const char16_t* Missing;
};

// Any kind without a case of its own is taken for a vault item, so a new kind needs its case here
// or its ids will be looked up in the Vault table.
TItemEditorTarget EditorTarget(TItemEditorKind Kind) {
  switch (Kind) {
    case ekBookmark:
      return {u"Bookmarks", u"Unable to edit this URL record because it no longer exists in the database."};
    case ekTask:
      return {u"TaskEvents", u"Unable to edit this Task record because it no longer exists in the database."};
    default:
      break;
  }
  return {u"Vault", u"Unable to edit this record because it no longer exists in the database."};
}

// The control that takes the text: the focused edit box, or the focused
// control or one of its parents inside its form that takes text, or the
// active form itself when nothing in it has the focus.
struct TFocusedInput {
  // At most one of the two is set, and both are null when nothing takes text. An edit box is
  // reported through Edit even if it also sits inside a text target.
  TCustomEdit* Edit = nullptr;
  TTextInputTarget* Target = nullptr;
};

// The focused control is tested as an edit box first, and only then are it and its parents tried
// as text targets, innermost first.
TFocusedInput FocusedInput() {
  TFocusedInput input;
  if (Screen == nullptr) return input;
  TWinControl* control = Screen->ActiveControl();
  if (control == nullptr) {
    input.Target = dynamic_cast<TTextInputTarget*>(Screen->ActiveForm());
    return input;
  }
  if ((input.Edit = dynamic_cast<TCustomEdit*>(control)) != nullptr) return input;
  // The walk stops before the form, so a form that takes text itself is used only when no control
  // is active. With focus on a button, for example, the text does not go to the form behind it.
  for (TWinControl* c = control; c != nullptr && dynamic_cast<TCustomForm*>(c) == nullptr; c = c->Parent())
    if ((input.Target = dynamic_cast<TTextInputTarget*>(c)) != nullptr) return input;
  return input;
}

}  // namespace

// Creates the actions with the data module as their owner and binds each to its methods. An action
// given no update method has its state left alone here; those are the shut-down and the tax rates.
void Tdm::CreateMenusAndCommands() {
  auto action = [this](TAction*& Field, const char* Name, const char16_t* Caption, void (Tdm::*Execute)(TObject*),
                       void (Tdm::*Update)(TObject*)) {
    Field = new TAction(this);
    Field->SetName(Name);
    Field->SetCaption(Caption);
    // Execute is captured by value because the handler runs long after this helper and its
    // parameters are gone.
    Field->OnExecute = [this, Execute](TObject* Sender) { (this->*Execute)(Sender); };
    if (Update != nullptr) Field->OnUpdate = [this, Update](TObject* Sender) { (this->*Update)(Sender); };
  };
  action(actExitVx, "actExitVx", u"Shutdown Vellumix", &Tdm::actExitVxExecute, nullptr);
  action(actExportICAL, "actExportICAL", u"Export to iCal...", &Tdm::actExportICALExecute, &Tdm::actExportICALUpdate);
  action(actLaunchQuerySearcher, "actLaunchQuerySearcher", u"Database Search", &Tdm::actLaunchQuerySearcherExecute,
         &Tdm::actLaunchQuerySearcherUpdate);
  actLaunchQuerySearcher->SetShortCut(ShortCut(KeyF9, scNone));
  action(actEditBookmark, "actEditBookmark", u"Edit Bookmark Details", &Tdm::actEditBookmarkExecute,
         &Tdm::actEditBookmarkUpdate);
  action(actEditTask, "actEditTask", u"Edit Task", &Tdm::actEditTaskExecute, &Tdm::actEditTaskUpdate);
  action(actAddNewTask, "actAddNewTask", u"Add New Task", &Tdm::actAddNewTaskExecute, &Tdm::actAddNewTaskUpdate);
  actAddNewTask->SetShortCut(ShortCut('T', scCtrl | scShift));
  action(actEditPassword, "actEditPassword", u"Edit Vault Item", &Tdm::actEditPasswordExecute,
         &Tdm::actEditPasswordUpdate);
  action(actEditTaxRates, "actEditTaxRates", u"Tax Rates", &Tdm::actEditTaxRatesExecute, nullptr);

  pmlvHeader = new TPopupMenu(this);
  pmlvHeader->SetName("pmlvHeader");
  pmlvHeader->OnPopup = [this](TObject* Sender) { pmlvHeaderPopup(Sender); };
}

// ---- the commands ----

void Tdm::actExitVxExecute(TObject*) {
  if (CommandWindows != nullptr) CommandWindows->CloseMiniBar();
}

// The same condition drives both states, so the command disappears rather than turning grey when
// the table is closed, nobody is signed in or one of the two rights is missing.
void Tdm::actExportICALUpdate(TObject*) {
  const bool on = Table("Folders").GetActive() && FSignIn.SignedIn && FSignIn.HasRight(RightExport) &&
                  FSignIn.HasRight(RightAccessCalendar);
  actExportICAL->SetEnabled(on);
  actExportICAL->SetVisible(on);
}

void Tdm::actExportICALExecute(TObject*) {
  if (!FVxOrg->GetConnected() || !FSignIn.HasRight(RightExport) || CommandWindows == nullptr) return;
  CommandWindows->ShowImportExportWizard(ImportExportStepICalendar, Settings.LastExportCSVListPath);
}

// Either search right is enough to show the command. The other conditions only disable it, so
// while mail is being received a user with the right still sees it, greyed.
void Tdm::actLaunchQuerySearcherUpdate(TObject*) {
  const bool right = FSignIn.HasRight(RightSearchAdvancedSQL) || FSignIn.HasRight(RightSearchSimple);
  actLaunchQuerySearcher->SetEnabled(!MailReceiving && FVxOrg->GetConnected() && FSignIn.SignedIn && right);
  actLaunchQuerySearcher->SetVisible(right);
}

namespace {

// Slots for windows that this unit calls without knowing their classes. Each is null until its
// Register function runs, and a later registration replaces the earlier one.
void (*SearchWindowShower)(Tdm&) = nullptr;
void (*SearchWindowResearch)(Tdm&, const WideString&) = nullptr;
void (*SearchWindowDock)(Tdm&, TWinControl*) = nullptr;
void (*MergePrintWindowShower)(Tdm&) = nullptr;

}  // namespace

void RegisterSearchWindow(void (*Show)(Tdm&)) { SearchWindowShower = Show; }

void RegisterMergePrintWindow(void (*Show)(Tdm&)) { MergePrintWindowShower = Show; }

// The result tells whether a window was registered, not what the user did in it, so that the
// caller can fall back on something else.
bool ShowRegisteredMergePrintWindow(Tdm& Dm) {
  if (MergePrintWindowShower == nullptr) return false;
  MergePrintWindowShower(Dm);
  return true;
}

void Tdm::PrintAddressLabels() {
  // The printer check comes first, so when it fails neither the window nor the report of a missing
  // one appears.
  if (!RequirePrinter()) return;
  if (!ShowRegisteredMergePrintWindow(*this)) ReportMissingWindow(u"Address Labels and Letters");
}

bool ShowRegisteredSearchWindow(Tdm& Dm) {
  if (SearchWindowShower == nullptr) return false;
  SearchWindowShower(Dm);
  return true;
}

void RegisterSearchWindowResearch(void (*Research)(Tdm&, const WideString&)) { SearchWindowResearch = Research; }

bool ResearchInRegisteredSearchWindow(Tdm& Dm, const WideString& Words) {
  if (SearchWindowResearch == nullptr) return false;
  SearchWindowResearch(Dm, Words);
  return true;
}

void RegisterSearchWindowDock(void (*Dock)(Tdm&, TWinControl*)) { SearchWindowDock = Dock; }

namespace {
TListEditorRoutine ListEditor = nullptr;
TCategoriesEditorRoutine CategoriesEditor = nullptr;
TCSVTableDialogRoutine CSVTableDialog = nullptr;
}  // namespace

void RegisterListEditor(TListEditorRoutine Editor) { ListEditor = Editor; }
TListEditorRoutine RegisteredListEditor() { return ListEditor; }
void RegisterCategoriesEditor(TCategoriesEditorRoutine Editor) { CategoriesEditor = Editor; }
TCategoriesEditorRoutine RegisteredCategoriesEditor() { return CategoriesEditor; }
void RegisterCSVTableDialog(TCSVTableDialogRoutine Dialog) { CSVTableDialog = Dialog; }
TCSVTableDialogRoutine RegisteredCSVTableDialog() { return CSVTableDialog; }

// A null Host is refused here, so a registered routine is not called without a control to dock
// into.
bool DockRegisteredSearchWindow(Tdm& Dm, TWinControl* Host) {
  if (SearchWindowDock == nullptr || Host == nullptr) return false;
  SearchWindowDock(Dm, Host);
  return true;
}

// The registered window goes first and the program's command windows are the fallback; showing
// both would open two search windows for one command.
void Tdm::actLaunchQuerySearcherExecute(TObject*) {
  if (ShowRegisteredSearchWindow(*this)) return;
  if (CommandWindows != nullptr) CommandWindows->ShowSearchWindow();
}

namespace {

// Shared by the three edit commands. Visibility follows the right alone, while enabling also needs
// a current record. Ids count from 0, so with the right held, a connection and a sign-in, id 0
// enables the command and -1 leaves it visible but grey.
void SetEditCommandState(TAction* Action, bool Connected, bool SignedIn, Integer CurrentId, bool Right) {
  Action->SetEnabled(Connected && CurrentId >= 0 && SignedIn && Right);
  Action->SetVisible(Right);
}

}  // namespace

void Tdm::actEditBookmarkUpdate(TObject*) {
  SetEditCommandState(actEditBookmark, FVxOrg->GetConnected(), FSignIn.SignedIn, DatabaseState.CurrentBookmarkID,
                      FSignIn.HasRight(RightEditBookmarks));
}

void Tdm::actEditBookmarkExecute(TObject*) { OpenItemEditor(ekBookmark, DatabaseState.CurrentBookmarkID); }

void Tdm::actEditTaskUpdate(TObject*) {
  SetEditCommandState(actEditTask, FVxOrg->GetConnected(), FSignIn.SignedIn, DatabaseState.CurrentTaskID,
                      FSignIn.HasRight(RightEditTasks));
}

void Tdm::actEditTaskExecute(TObject*) { OpenItemEditor(ekTask, DatabaseState.CurrentTaskID); }

void Tdm::actEditPasswordUpdate(TObject*) {
  SetEditCommandState(actEditPassword, FVxOrg->GetConnected(), FSignIn.SignedIn, CurrentVaultItemID,
                      FSignIn.HasRight(RightEditVault));
}

void Tdm::actEditPasswordExecute(TObject*) { OpenItemEditor(ekVaultItem, CurrentVaultItemID); }

void Tdm::actAddNewTaskUpdate(TObject*) {
  const bool right = FSignIn.HasRight(RightAddTasks);
  actAddNewTask->SetEnabled(FVxOrg->GetConnected() && FSignIn.SignedIn && right);
  actAddNewTask->SetVisible(right);
}

void Tdm::actAddNewTaskExecute(TObject*) {
  if (Table("Folders").GetActive() && CommandWindows != nullptr) CommandWindows->OpenNewTaskEditor();
}

void Tdm::actEditTaxRatesExecute(TObject*) {
  if (CommandWindows != nullptr) CommandWindows->ShowTaxRatesDialog(Settings.showhints);
}

// Checks that the row still exists, then brings forward an editor already open on it or opens a
// new one. Without a connection, a sign-in or an id of at least 0 it returns silently; a missing
// row gives a message.
void Tdm::OpenItemEditor(TItemEditorKind Kind, Integer Id) {
  if (!FVxOrg->GetConnected() || Id < 0 || !FSignIn.SignedIn) return;
  const TItemEditorTarget target = EditorTarget(Kind);
  {
    // The inner block destroys the query before any editor window is brought up. The row is looked
    // up afresh because the current id may have outlived its record.
    TPlixDBQuery query(FVxOrg.get());
    query.SetDatabaseName(FVxOrg->DatabaseName());
    query.GetSQL().SetText(u"SELECT id FROM " + WideString(target.Table) + u" WHERE id = :id;");
    query.ParamByName("id")->SetAsInteger(Id);
    query.Open();
    if (query.GetEof()) {
      ShowMessage(TDataModuleMessage::Error, target.Missing);
      return;
    }
  }
  if (CommandWindows == nullptr) return;
  const std::vector<TItemEditorWindow*> editors = CommandWindows->ItemEditors();
  // One editor per record: a second window on the same row could overwrite the edits of the first.
  // Kind is compared too, since ids are unique only within their table. The search runs from the
  // back, so the last match in the list wins.
  for (auto it = editors.rbegin(); it != editors.rend(); ++it) {
    if ((*it)->EditorKind() == Kind && (*it)->EditedId() == Id) {
      (*it)->BringToFront();
      return;
    }
  }
  bool hidden = false;
  // Three states in one pointer: null when the kind is not a vault item or no vault answered,
  // otherwise the vault's own true or false. It points at the local above, so the callee may use
  // it only during the call.
  const bool* hidePasswords = nullptr;
  if (Kind == ekVaultItem && CommandWindows->VaultHidesPasswords(hidden)) hidePasswords = &hidden;
  CommandWindows->OpenItemEditor(Kind, Id, hidePasswords);
}

// ---- text into the focused control ----

bool Tdm::IsTextInputFocused() const {
  // A read-only edit box counts as an input here, although InsertTextIntoFocusedControl returns
  // false for it.
  const TFocusedInput input = FocusedInput();
  return input.Edit != nullptr || input.Target != nullptr;
}

// True only when the text was handed to an input. Empty text, no suitable focus and a read-only
// box give false.
bool Tdm::InsertTextIntoFocusedControl(const WideString& Text) {
  if (Text.empty()) return false;
  const TFocusedInput input = FocusedInput();
  if (input.Edit != nullptr) {
    // A read-only box would refuse a paste too.
    if (input.Edit->ReadOnly()) return false;
    // Setting the selected text replaces the selection, or inserts at the caret when nothing is
    // selected.
    input.Edit->SetSelText(Text);
    return true;
  }
  if (input.Target == nullptr) return false;
  input.Target->InsertText(Text);
  return true;
}

// ---- small services ----

Integer Tdm::FetchURL(const AnsiString& URL) {
  // The content is discarded with this stream; callers get only the status code.
  TMemoryStream stream;
  SetBusyCursor(true);
  Integer code = 0;
  // The busy cursor is nested, so each switch-on needs its switch-off, on the failure path as
  // well, or the cursor would stay busy after an exception.
  try {
    code = HttpGet ? HttpGet(stream, URL, AnsiString(), true, FetchURLBytes)
                   : HttpGetToStream(stream, URL, AnsiString(), true, FetchURLBytes);
  } catch (...) {
    SetBusyCursor(false);
    throw;
  }
  SetBusyCursor(false);
  // A redirect shows that the address answers, so 302 is reported as 200. Other codes pass
  // unchanged, for example 404.
  return code == 302 ? 200 : code;
}

void Tdm::CustomizeHomePage() {
  // The message is kept for a missing database or sign-in; when only the command windows are
  // absent, nothing is shown.
  if (FVxOrg->GetConnected() && FSignIn.SignedIn) {
    if (CommandWindows != nullptr) CommandWindows->ShowCustomHomePageDialog();
    return;
  }
  ShowMessage(TDataModuleMessage::Error,
              u"Customization of the home page is only available when there's a database open and available.");
}
