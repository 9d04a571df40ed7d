/*
 * Runs the vault section's window: it asks for the password, shows or hides the records by the
 * state in Locked, and handles password changes, copied secrets and the import of password files.
 * The button and the Return key both lead to TryUnlock, and the lock commands lead to LockAndWipe
 * when a password is set. After a change of Locked, ShowAccessState and UpdateActions have to run,
 * so that the display and the commands follow it. Copied text is remembered in FCopied until it is
 * taken off the clipboard at lock, close or destruction. The offer to set a password is posted as
 * a message when the window is in the middle of a show or a section switch.
 */
#include "sections/records/uPasswordsForm.h"

#include <cstdlib>
#include <memory>

#include "controls/FormPlace.h"
#include "datamodule/DataModuleDialogs.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/FilePaths.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/toolbar/TBXToolbars.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/Clipbrd.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/WinApi.h"
#include "platform/rtl/CodePages.h"
#include "platform/win/Guids.h"
#include "platform/win/Kernel.h"
#include "sections/records/VaultPassword.h"
#include "sections/records/uVaultItemForm.h"
#include "shell/ItemEditorWindows.h"
#include "shell/PasswdChangeForm.h"
#include "shell/SectionForms.h"

// The current vault window, or null when there is none. The constructor sets it.
TPasswordsForm* PasswordsForm = nullptr;

namespace {
// The program's browser makes the window at the first visit of the section.
const bool PasswordsFormRegistered =
    (RegisterSectionForm(SectionVault, [](TComponent* Owner) -> TBaseSubForm* { return new TPasswordsForm(Owner); }),
     RegisterVaultPasswordsHidden([](bool& Hidden) {
       // False tells the caller that there is no window to answer, and Hidden is then left as it
       // was.
       if (PasswordsForm == nullptr) return false;
       Hidden = PasswordsForm->HidePasswords();
       return true;
     }),
     true);

constexpr char16_t SetPasswordQuestion[] =
    u"You have not set a password for your Vault section. In order to protect your confidential information in "
    u"Vault, you need to set a password";
constexpr Word VK_RETURN_KEY = 13;
// Key releases closer than this to the last handled one are repeats.
constexpr Cardinal RepeatedKeyMs = 100;

// Overwrites the characters before clearing, because clear alone need not touch the buffer. Copies
// held in other strings have to be wiped on their own.
void Wipe(WideString& Text) {
  Text.assign(Text.size(), u'\0');
  Text.clear();
}

// Without a data module or its dialogs the message is dropped, so callers need no test of their
// own.
void ShowVaultMessage(TDataModuleMessage Kind, const WideString& Text) {
  if (dm != nullptr && dm->Dialogs != nullptr) dm->Dialogs->ShowMessage(Kind, Text);
}

}  // namespace

TPasswordsForm::TPasswordsForm(TComponent* AOwner) : TRecordSectionForm(AOwner, TRecordKind::Vault) {
  (void)PasswordsFormRegistered;
  PasswordsForm = this;
  // Both Build methods extend controls and menus that the frame's constructor has already set up.
  // UpdateActions follows them, so that the new commands start in a state that fits Locked.
  BuildAccessPanel();
  BuildVaultCommands();
  UpdateActions();
}

TPasswordsForm::~TPasswordsForm() {
  // Repeated here for a window that is destroyed without passing through DoClose; a second call
  // finds FCopied empty and does nothing.
  ForgetCopiedSecrets();
  // Cleared only while it still points here, so the pointer to a newer window survives the end of
  // an older one.
  if (PasswordsForm == this) PasswordsForm = nullptr;
}

void TPasswordsForm::BuildAccessPanel() {
  plixPanel1->SetBounds(40, 40, 460, 220);
  plixLabel1 = Place<TLabel>(plixPanel1, this, 16, 40, 428, 48);
  plixLabel1->SetName("plixLabel1");
  plixLabel1->SetWordWrap(true);
  plixLabel1->SetCaption(
      u"A password is required to unlock and enter the Vault. Please enter your Vault Password in the input box "
      u"below, then click on OK.");
  plixGroupBox1 = Place<TGroupBox>(plixPanel1, this, 16, 100, 428, 64);
  plixGroupBox1->SetName("plixGroupBox1");
  plixGroupBox1->SetCaption(u" Enter Vault Password ");
  // The password box is not made here but moved into the group box, so its bounds count from that
  // box.
  edPass->SetParent(plixGroupBox1);
  edPass->SetBounds(12, 24, 300, 24);
  edPass->OnKeyUp = [this](TObject*, Word& Key, TShiftState) { edPassKeyUp(Key); };
  plixButton1 = Place<TButton>(plixGroupBox1, this, 324, 23, 90, 26);
  plixButton1->SetName("plixButton1");
  plixButton1->SetCaption(u"&OK");
  plixButton1->OnClick = [this](TObject*) { plixButton1Click(); };
}

void TPasswordsForm::BuildVaultCommands() {
  // For commands on the vault as a whole: while locked they are hidden as well as disabled.
  auto open = [this](TAction& A) {
    A.SetEnabled(!Locked);
    A.SetVisible(!Locked);
  };
  // The copy commands stay visible and need at least one selected row besides the unlocked state.
  auto selected = [this](TAction& A) { A.SetEnabled(!Locked && vstList->SelectedCount() > 0); };
  actLockVault = NewAction("actLockVault", u"Lock Vault", [this] { actLockVaultExecute(); }, open);
  actLockVault->SetHint(u"Locks the Vault and goes back to the password screen");
  actChangeVaultPassword = NewAction("actChangeVaultPassword", u"Set or Change Vault Password",
                                     [this] { actChangeVaultPasswordExecute(); }, open);
  actChangeVaultPassword->SetHint(u"Set or Change Vault Password");
  actHidePasswords->SetHint(u"Shows Passwords as Stars (*)");
  // The frame's star command: enabled while unlocked, always shown.
  actHidePasswords->OnUpdate = [this](TObject*) { actHidePasswords->SetEnabled(!Locked); };
  actCopyPlainUsernames =
      NewAction("actCopyPlainUsernames", u"Copy Username to Clipboard", [this] { CopyPlainValues(false); }, selected);
  actCopyPlainUsernames->SetHint(u"Copy Username to clipboard");
  actCopyPlainPasswords =
      NewAction("actCopyPlainPasswords", u"Copy Password to Clipboard", [this] { CopyPlainValues(true); }, selected);
  actCopyPlainPasswords->SetHint(u"Copy Selected Passwords to Clipboard");

  // A negative position appends the item, any other inserts it there.
  auto item = [this](TTBCustomItem* Parent, TAction* Action, Integer At) {
    auto* i = new TSpTBXItem(this);
    i->SetAction(Action);
    if (At < 0) Parent->Add(i);
    else Parent->Insert(At, i);
  };
  // Positions 0 and 1 here and 2 for the import submenu below are filled in this order, so the
  // menu begins with lock, change password and import.
  item(smFile, actLockVault, 0);
  item(smFile, actChangeVaultPassword, 1);
  item(tbMain->Items(), actLockVault, 0);
  item(smEdit, actCopyPlainUsernames, -1);
  item(smEdit, actCopyPlainPasswords, -1);
  item(tbList->Items(), actHidePasswords, -1);
  smImport = new TSpTBXSubmenuItem(this);
  smImport->SetName("smVaultImport");
  smImport->SetCaption(u"Import");
  smFile->Insert(2, smImport);
  SpTBXItem37 = NewRecordMenuItem(this, smImport, u"Import from CSV...", 0, [this] { ImportRecordsFromCSV(); });
  SpTBXItem37->SetName("SpTBXItem37");
  SpTBXItem38 = NewRecordMenuItem(this, smImport, u"Import from Keystrel...", 0, [this] { SpTBXItem38Click(); });
  SpTBXItem38->SetName("SpTBXItem38");
}

// ---- lock and unlock ----------------------------------------------------------

void TPasswordsForm::TryUnlock(const WideString& Typed, const char16_t* Error, bool FocusOnError) {
  // A missing data module counts as a wrong password. So does a vault without a password, since
  // CheckVaultPassword is false then.
  if (dm != nullptr && CheckVaultPassword(*dm, Typed)) {
    Locked = false;
    // The typed characters are replaced by as many spaces before the box is emptied. After a
    // failed try the text stays in the box.
    edPass->SetText(WideString(edPass->Text().size(), u' '));
    edPass->SetText(WideString());
    // Undoes what LockAndWipe did to the item editors that are still open.
    SetVaultItemFormsLocked(false);
  } else {
    ShowVaultMessage(TDataModuleMessage::Error, Error);
    // A failed try leaves the vault locked whatever its state was before.
    Locked = true;
    // A click on the button has taken the focus out of the box, while the Return key leaves it
    // there; hence the caller decides.
    if (FocusOnError && edPass->CanFocus()) edPass->SetFocus();
  }
  ShowAccessState();
  UpdateActions();
}

void TPasswordsForm::plixButton1Click() {
  WideString typed = edPass->Text();
  // An empty box is ignored and not reported as a wrong password.
  if (typed.empty()) return;
  TryUnlock(typed, u"The password you have entered is incorrect.", true);
  Wipe(typed);
}

void TPasswordsForm::edPassKeyUp(Word& Key) {
  const Cardinal now = GetTickCount();
  // Tag holds the tick count of the last handled release, 0 for none. Ignored releases do not move
  // it: after one at 1000, one at 1060 is dropped and one at 1110 is handled. The unsigned
  // difference also holds when the counter wraps: from 0xFFFFFFF0 to 0x10 it is 32 ms.
  if (edPass->Tag() != 0 && now - static_cast<Cardinal>(edPass->Tag()) < RepeatedKeyMs) return;
  if (Key == VK_RETURN_KEY) {
    // Zero marks the key as used, so that nothing after this handler acts on it.
    Key = 0;
    WideString typed = edPass->Text();
    if (typed.empty()) return;
    TryUnlock(typed, u"Incorrect password. Please try again.", false);
    Wipe(typed);
  }
  // A tick count of exactly 0 is stored as 1, because 0 stands for no release yet.
  edPass->SetTag(static_cast<NativeInt>(now == 0 ? 1 : now));
}

// Locks without asking whether a password exists. Callers test that first, as TryUnlock could not
// open a vault that has none.
void TPasswordsForm::LockAndWipe() {
  // Set first, because the calls at the end bring the display and the commands in line with it.
  Locked = true;
  edPass->SetText(WideString(edPass->Text().size(), u' '));
  edPass->SetText(WideString());
  // What the unlocked window held goes with the access state below (rows,
  // cards, the details and the comments pane); the open editors mask their
  // boxes and hide.
  SetVaultItemFormsLocked(true);
  ForgetCopiedSecrets();
  ShowAccessState();
  UpdateActions();
}

void TPasswordsForm::actLockVaultExecute() {
  // A vault without a password is not locked; the user is offered to set one instead.
  if (dm != nullptr && VaultPasswordIsSet(*dm)) {
    LockAndWipe();
    return;
  }
  AskToSetPassword();
}

void TPasswordsForm::Lock() {
  // The data module locks while it switches sections: the question a vault
  // without a password asks waits until that is over.
  if (dm != nullptr && VaultPasswordIsSet(*dm)) LockAndWipe();
  else PostPasswordQuestion();
}

void TPasswordsForm::PostPasswordQuestion() {
  // One question at a time: further requests are dropped until WndProc has received the posted
  // message and reset the flag.
  if (FQuestionPending) return;
  FQuestionPending = true;
  // The message number is shared with the frame's own use of it, and the WParam value tells the
  // question apart.
  PostMessage(Handle(), WM_RECORDS_LAUNCH_URL, VaultPasswordQuestionValue, 0);
}

void TPasswordsForm::AskToSetPassword() {
  // Once the user has switched the question off, this setting keeps it from coming back.
  if (dm == nullptr || !dm->Settings.ConfirmVaultPasswordIsNeeded || dm->Dialogs == nullptr) return;
  // Passed in as true and changed by the dialog; the choice is stored whichever button was
  // pressed.
  bool showAgain = true;
  const Integer answer = dm->Dialogs->AskOnce(TDataModuleMessage::Warning, SetPasswordQuestion,
                                              {u"&Set Password...", u"&Cancel"}, showAgain);
  dm->Settings.ConfirmVaultPasswordIsNeeded = showAgain;
  // The first button is "Set Password...". Any other answer leaves the vault without a password.
  if (answer == mrFirstButton) actChangeVaultPasswordExecute();
}

void TPasswordsForm::actChangeVaultPasswordExecute() {
  if (dm == nullptr) return;
  const bool isSet = VaultPasswordIsSet(*dm);
  auto dialog = std::make_unique<TPasswdChangeForm>(Screen->ActiveForm() != nullptr ? Screen->ActiveForm() : this);
  dialog->Label3->SetCaption(u"Vault");
  // Only a hash is kept: the dialog asks whether the existing box holds it.
  dialog->CheckExisting = [isSet](const WideString& Existing) {
    // Without a password the box for the existing one has to stay empty.
    if (!isSet) return Existing.empty();
    return dm != nullptr && CheckVaultPassword(*dm, Existing);
  };
  dialog->SetCaption(u"Vellumix - Assign or Change Vault Password");
  dialog->HideOptions();
  if (dialog->ShowModal() != mrOk) return;
  // The texts are copied out because the dialog is destroyed before any message appears. From here
  // on the returns and the failed write have to call wipeAll.
  WideString existing = dialog->LuEdit1->Text();
  WideString fresh = dialog->LuEdit2->Text();
  WideString again = dialog->LuEdit3->Text();
  dialog.reset();
  auto wipeAll = [&] {
    Wipe(existing);
    Wipe(fresh);
    Wipe(again);
  };
  // This cheap comparison comes before the check below, which may run the slow hash. Two empty
  // boxes are equal as well, and WriteVaultPassword then removes the password.
  if (fresh != again) {
    ShowVaultMessage(TDataModuleMessage::Error, u"Both of the NEW Vault passwords must be the same. The existing "
                                                u"Vault password has not been changed.");
    wipeAll();
    return;
  }
  // Checked again here, so that the write does not depend on the dialog having called
  // CheckExisting. A match with an older reversible value already rewrites that value as a hash.
  const bool existingRight = isSet ? CheckVaultPassword(*dm, existing) : existing.empty();
  if (!existingRight) {
    ShowVaultMessage(TDataModuleMessage::Error, u"You must enter the EXISTING Vault password in order to change it "
                                                u"to a new one. The existing Vault password has not been changed.");
    wipeAll();
    return;
  }
  if (dm->Dialogs != nullptr) dm->Dialogs->SetBusyCursor(true);
  bool written = false;
  try {
    written = WriteVaultPassword(*dm, fresh);
  } catch (...) {
    // The cursor and the copies are put right before the exception goes on, as on the normal path
    // below.
    if (dm->Dialogs != nullptr) dm->Dialogs->SetBusyCursor(false);
    wipeAll();
    throw;
  }
  if (dm->Dialogs != nullptr) dm->Dialogs->SetBusyCursor(false);
  wipeAll();
  if (written) ShowVaultMessage(TDataModuleMessage::Information, u"New Vault password was set successfully.");
  else ShowVaultMessage(TDataModuleMessage::Error, u"Error occurred on changing the Vault password.");
}

// ---- copied secrets -------------------------------------------------------------

WideString TPasswordsForm::SelectedPlainValues(bool Passwords) {
  // Follows the order of the list, not the order of selecting. Selected rows with the values "a",
  // empty and "c" give "a", a line break and "c": an empty value leaves no blank line.
  WideString joined;
  for (TVirtualNode* n = vstList->GetFirst(); n != nullptr; n = vstList->GetNext(n)) {
    if (!vstList->Selected(n)) continue;
    const TRecordListRow* row = Row(n);
    if (row == nullptr) continue;
    const WideString& value = Passwords ? row->Password : row->UserName;
    if (value.empty()) continue;
    if (!joined.empty()) joined += u"\r\n";
    joined += value;
  }
  return joined;
}

void TPasswordsForm::CopyPlainValues(bool Passwords) {
  // Tested here too, so that the rule holds for a call that does not come through the disabled
  // command.
  if (Locked || vstList->SelectedCount() == 0) return;
  WideString text = SelectedPlainValues(Passwords);
  // With nothing to copy, the clipboard and the remembered text stay as they are.
  if (text.empty()) return;
  Clipboard()->SetAsText(text);
  // The previously copied text is overwritten before the new one takes its place. FCopied has to
  // equal what was put on the clipboard, since ForgetCopiedSecrets compares the two.
  Wipe(FCopied);
  FCopied = std::move(text);
}

void TPasswordsForm::ForgetCopiedSecrets() {
  if (FCopied.empty()) return;
  // The clipboard is cleared only while it still holds the copied text, so anything the user has
  // copied since then stays. The format is tested first, so that text is asked for only when there
  // is some.
  if (Clipboard()->HasFormat(CF_UNICODETEXT) && Clipboard()->AsText() == FCopied) Clipboard()->Clear();
  Wipe(FCopied);
}

// ---- show, close, messages ----------------------------------------------------------

void TPasswordsForm::DoShow() {
  const bool first = !FVaultShown;
  FVaultShown = true;
  // Read before the frame's DoShow, which may unlock the vault; the comparison below needs the
  // state from before.
  const bool wasLocked = Locked;
  TRecordSectionForm::DoShow();
  // The frame's first show opened a vault without a password; once the
  // show is over it offers to set one.
  if (first && wasLocked && !Locked && dm != nullptr && !VaultPasswordIsSet(*dm)) PostPasswordQuestion();
}

void TPasswordsForm::DoClose(TCloseAction& Action) {
  ForgetCopiedSecrets();
  TRecordSectionForm::DoClose(Action);
  // The window closes with its database (or the program): the stamp of its
  // last activity is of that database, and a vault window made for the next
  // one starts locked.
  if (dm != nullptr) dm->VaultLeaveTime = 0;
}

void TPasswordsForm::WndProc(TMessage& Message) {
  if (Message.Msg == WM_RECORDS_LAUNCH_URL && Message.WParam == VaultPasswordQuestionValue) {
    Message.Result = 0;
    // Reset before any of the tests, so that a question nobody is asked now can be posted again
    // later.
    FQuestionPending = false;
    // Nobody to ask once the window went or the program is ending, nor in a
    // run that only takes its pictures (VELLUMIX_SNAPSHOT) and then ends.
    if (Application->Terminated() || !Visible() || std::getenv("VELLUMIX_SNAPSHOT") != nullptr) return;
    // Time has passed since the message was posted, so the state is tested again: the vault may be
    // locked or have a password by now.
    if (!Locked && dm != nullptr && !VaultPasswordIsSet(*dm)) AskToSetPassword();
    return;
  }
  TRecordSectionForm::WndProc(Message);
}

bool TPasswordsForm::RunSectionCommand(const AnsiString& Name) {
  for (TAction* action : Actions)
    if (action->Name() == Name) {
      // The command's state is brought up to date first, because Enabled may still reflect an
      // earlier selection or lock state.
      action->Update();
      if (action->Enabled()) action->Execute();
      // True means that the name is known, even when the command was disabled and did not run.
      return true;
    }
  return false;
}

// ---- the password file import -----------------------------------------------

bool TPasswordsForm::PromptFilePassword(AnsiString& Password, const AnsiString& Caption, const AnsiString& FileName) {
  // False is the same answer as a cancelled prompt.
  if (dm == nullptr) return false;
  WideString typed;
  // The two texts differ in encoding: the caption arrives in the system's ANSI code page, the file
  // name in UTF-8.
  if (!dm->PromptFilePassword(typed, SystemAnsiToWide(Caption), UTF8Decode(FileName))) return false;
  // The caller receives a copy in the ANSI code page and has to clear it itself; only the wide
  // text is wiped here.
  Password = WideToSystemAnsi(typed);
  Wipe(typed);
  return true;
}

void TPasswordsForm::ShowError(const AnsiString& Message) {
  ShowVaultMessage(TDataModuleMessage::Error, SystemAnsiToWide(Message));
}

void TPasswordsForm::SpTBXItem38Click() {
  if (Locked || dm == nullptr) return;
  TOpenDialog dialog(nullptr);
  dialog.SetInitialDir(dm->Settings.LastImportTextPath);
  dialog.SetTitle(u"Vellumix  - Import Keystrel Passwords");
  dialog.SetFilter(u"Keystrel Passwords file|*.kpw");
  dialog.SetFilterIndex(1);
  dialog.SetOptions({ofHideReadOnly, ofPathMustExist, ofFileMustExist, ofEnableSizing});
  if (!dialog.Execute()) return;
  // The folder is remembered as soon as a file is chosen, even if the import then fails. The
  // detour through UTF-8 is there because ExtractFilePath is given a narrow string.
  dm->Settings.LastImportTextPath = UTF8Decode(ExtractFilePath(UTF8Encode(dialog.FileName())));
  Repaint();
  if (dm->Dialogs != nullptr) dm->Dialogs->SetBusyCursor(true);
  bool imported = false;
  try {
    imported = ImportPasswordFile(UTF8Encode(dialog.FileName()));
  } catch (...) {
    // The busy cursor must not outlast a failed import, so it is reset before the exception goes
    // on.
    if (dm->Dialogs != nullptr) dm->Dialogs->SetBusyCursor(false);
    throw;
  }
  if (imported) {
    // The tree is built anew to show the added folders, so the order matters: first the nodes,
    // then their expanded state, then the selected folder.
    SetUpNavigatorRoot();
    dm->RestoreTreeExpandedState(Traits.ExpandedKey, vstTree);
    if (dm->CurrentVaultID > 0) dm->SelectNodeById(vstTree, dm->CurrentVaultID);
    TVirtualNode* focused = vstTree->FocusedNode();
    // Nothing has the focus when no current folder is known or it was not found; the first node
    // takes it then.
    if (focused == nullptr && vstTree->GetFirst() != nullptr) {
      focused = vstTree->GetFirst();
      vstTree->SetFocusedNode(focused);
      vstTree->SetSelected(focused, true);
    }
    if (focused != nullptr) vstTree->SetExpanded(focused, true);
  }
  if (dm->Dialogs != nullptr) dm->Dialogs->SetBusyCursor(false);
}

bool TPasswordsForm::ImportPasswordFile(const AnsiString& FileName) {
  // False for a locked vault, so the import cannot add records behind the password screen.
  if (Locked || dm == nullptr) return false;
  TKeystrelFile file;
  // The whole file is read before anything is written: a file damaged
  // inside adds nothing, and the import lands in one transaction.
  if (!ReadKeystrelFile(FileName, file, *this)) return false;
  // Imported folders without a parent go below this one, so there is nothing to import into when
  // it is missing.
  const Integer top = dm->GetTopFolderId(Traits.TopType);
  if (top <= 0) return false;
  TPlixDBTable& vault = dm->Table("Vault");
  std::vector<Integer> ids;
  std::vector<std::pair<Integer, Integer>> counts;
  dm->StartTransaction();
  try {
    for (const TKeystrelFolder& folder : file.Folders) {
      // Parent is an index into the file's folders, negative for the top level. A folder with
      // Parent 0 goes below ids[0], the new id of the file's first folder, so parents have to come
      // before their children.
      const Integer parent = folder.Parent < 0 ? top : ids[static_cast<size_t>(folder.Parent)];
      const Integer id = dm->AddFolderRecord(parent, Traits.FolderType, folder.Name,
                                             dm->GetFolderTypeImageIndex(Traits.FolderType), Now(), 0, WideString(),
                                             false);
      // Added even when the folder got no valid id, so that ids[k] keeps belonging to folder k of
      // the file. The entries of such a folder are skipped.
      ids.push_back(id);
      if (id <= 0) continue;
      for (const TKeystrelEntry& e : folder.Entries) {
        vault.Append();
        vault.SetInteger("FolderId", id);
        // Each record gets a new identifier, so importing the same file twice adds separate
        // records.
        vault.SetWideString("EntryID", UTF8Decode(CreateGUIDText()));
        vault.SetInteger("ItemType", e.ItemType);
        vault.SetWideString("Name", e.Name);
        vault.SetWideString("UserName", e.UserName);
        vault.SetWideString("Password", e.Password);
        vault.SetWideString("Password2", e.Password2);
        // Dates up to 1.0 are stored as 0: a value of 0.5 becomes 0, while 45000.25 is kept. The
        // expiry date follows the same rule.
        vault.SetDateTime("CreationDate", e.CreationDate > 1.0 ? e.CreationDate : 0);
        vault.SetDateTime("ExpiryDate", e.ExpiryDate > 1.0 ? e.ExpiryDate : 0);
        vault.SetWideString("Field01", e.Field01);
        vault.SetWideString("Field02", e.Field02);
        vault.SetWideString("Field03", e.Field03);
        vault.SetWideString("Field04", e.Field04);
        vault.SetWideString("Field05", e.Field05);
        vault.SetInteger("flag1", e.flag1);
        vault.SetInteger("flag2", e.flag2);
        vault.SetInteger("flag3", e.flag3);
        vault.SetInteger("flag4", e.flag4);
        vault.SetInteger("flag5", e.flag5);
        // Empty notes and comments leave their fields unset.
        if (!e.Notes.empty()) vault.SetWideString("Notes", e.Notes);
        if (!e.Comments.empty()) vault.SetWideString("Comments", e.Comments);
        vault.Post();
      }
      // Only noted here; the counts are written after the commit, so a rolled back import leaves
      // none behind.
      if (!folder.Entries.empty()) counts.emplace_back(id, static_cast<Integer>(folder.Entries.size()));
    }
    dm->CommitTransaction();
  } catch (...) {
    // The record being filled is dropped first, then the transaction undoes the folders and
    // records already posted. The exception goes on to the caller, which resets the cursor.
    vault.Cancel();
    dm->RollbackTransaction();
    throw;
  }
  // The counts are the folders' caches, each written in a step of its own.
  for (const auto& [id, count] : counts) dm->SetFolderItemCount(id, count);
  return true;
}
