// The vault section window: the record section frame for table Vault, made
// at the first visit of its browser tab, with the lock the vault adds: the
// access panel over the whole window, the vault password and the commands
// that lock, set the password, copy plain secrets and import password files.
#pragma once

#include "sections/records/KeystrelFile.h"
#include "sections/records/RecordSectionForm.h"

class TButton;
class TGroupBox;

// WM_USER + 40 with this word: the first show found no vault password and
// offers to set one once the show is over.
inline constexpr NativeUInt VaultPasswordQuestionValue = 0;

class TPasswordsForm : public TRecordSectionForm, public TKeystrelPrompts {
  VX_CLASS(TPasswordsForm, TRecordSectionForm)
  explicit TPasswordsForm(TComponent* AOwner);
  ~TPasswordsForm() override;

  TVirtualStringTree*& vstPasswordsTree = vstTree;
  TVirtualStringTree*& vstPasswordsList = vstList;
  TVirtualStringTree*& vstPasswordLinks = vstLinks;
  TPanel*& PanelPasswordsNav = PanelNav;
  TPanel*& PanelPasswordsDet = PanelDet;
  TPanel*& PanelPasswordCards = PanelCards;
  TPlixSplitter*& SplitterPasswords = SplitterNav;
  TPlixSplitter*& SplitterPasswordsDet = SplitterDet;
  TplixTabset*& PasswordJumpBar = JumpBar;
  TplixContactGrid*& PasswordGrid = Grid;
  TplixRichView*& rvePasswordsDet = rveDet;

  // ---- the access panel ----
  TLabel* plixLabel1 = nullptr;  // what the panel asks for
  TGroupBox* plixGroupBox1 = nullptr;
  TButton* plixButton1 = nullptr;  // "&OK"

  // ---- the vault's commands ----
  TAction* actLockVault = nullptr;
  TAction* actChangeVaultPassword = nullptr;
  TAction* actCopyPlainUsernames = nullptr;
  TAction* actCopyPlainPasswords = nullptr;
  TSpTBXSubmenuItem* smImport = nullptr;
  TSpTBXItem* SpTBXItem37 = nullptr;  // "Import from CSV..."
  TSpTBXItem* SpTBXItem38 = nullptr;  // "Import from Keystrel..."

  void plixButton1Click();
  // A key released in edPass; Enter becomes 0 when it was handled.
  void edPassKeyUp(Word& Key);
  void actLockVaultExecute();
  void actChangeVaultPasswordExecute();
  // Plain user names (Passwords false) or passwords of the selected rows.
  void CopyPlainValues(bool Passwords);
  // The plain values of the selected rows as the copy commands join them.
  WideString SelectedPlainValues(bool Passwords);
  // "Set Password" offered when none is set (Lock Vault and the first show).
  void AskToSetPassword();
  void SpTBXItem38Click();
  // Reads one password file into the vault; true when read to its end.
  bool ImportPasswordFile(const AnsiString& FileName);

  // The window's answers to the password file reader.
  bool PromptFilePassword(AnsiString& Password, const AnsiString& Caption, const AnsiString& FileName) override;
  void ShowError(const AnsiString& Message) override;

  void Lock() override;
  bool RunSectionCommand(const AnsiString& Name) override;

protected:
  void DoShow() override;
  void DoClose(TCloseAction& Action) override;
  void WndProc(TMessage& Message) override;

private:
  void BuildVaultCommands();
  void BuildAccessPanel();
  // Unlocks on the right password; the error and the focus otherwise.
  void TryUnlock(const WideString& Typed, const char16_t* Error, bool FocusOnError);
  // Locks and wipes what the window and the open entry editors show.
  void LockAndWipe();
  // The copied secrets leave the clipboard if it still holds them.
  void ForgetCopiedSecrets();
  // Asks AskToSetPassword once the current message is handled (once, however
  // often it is posted before).
  void PostPasswordQuestion();
  WideString FCopied;
  bool FVaultShown = false;
  bool FQuestionPending = false;
};

// The one vault window; nullptr before its first use and after it closed.
extern TPasswordsForm* PasswordsForm;
