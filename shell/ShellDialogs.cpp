/*
 * Puts the data module's questions to the user through message boxes, password forms and file
 * dialogs, and hands the answers back. Message kinds are first translated to the message box's
 * own, and the file dialogs all run through one helper that differs only in the options and
 * defaults it is given. Answers come back through reference parameters that are written only after
 * the user confirms, so a false result leaves the caller's values as they were. The object also
 * keeps the busy-cursor count and owns the two progress windows for its whole life.
 */
#include "shell/ShellDialogs.h"

#include "controls/uluDynaMess.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/StdCtrls.h"
#include "shell/DBProgressForm.h"
#include "shell/PasswdChangeForm.h"
#include "shell/PasswdForm.h"
#include "shell/ProgressIndicator.h"

namespace {
// The switch has no default, so a compiler can warn when a new kind is left out; a value outside
// the four falls through to information.
TMessageKind KindOf(TDataModuleMessage Kind) {
  switch (Kind) {
    case TDataModuleMessage::Warning: return mkWarning;
    case TDataModuleMessage::Error: return mkError;
    case TDataModuleMessage::Information: return mkInformation;
    case TDataModuleMessage::Confirmation: return mkConfirmation;
  }
  return mkInformation;
}
}  // namespace

// Both progress windows are made up front, which is why EngineProgress and CopyProgress can
// dereference them without a test. The references they return must not outlive this object.
TShellDialogs::TShellDialogs()
    : FEngineProgress(std::make_unique<TDBProgressWindow>()), FCopyProgress(std::make_unique<TFormProgressWindow>()) {}

TShellDialogs::~TShellDialogs() = default;

void TShellDialogs::ShowMessage(TDataModuleMessage Kind, const WideString& Text) {
  ShowMessageBox(KindOf(Kind), Text, AnsiString());
}

// Missing captions are filled from the defaults. An empty list asks Yes, No and Cancel; a list of
// one, say "Retry", asks Retry, No and Cancel; exactly two give a two-button question. Captions
// after the third are ignored.
Integer TShellDialogs::Ask(TDataModuleMessage Kind, const WideString& Text, const std::vector<WideString>& Buttons) {
  const WideString first = Buttons.size() > 0 ? Buttons[0] : WideString(u"&Yes");
  const WideString second = Buttons.size() > 1 ? Buttons[1] : WideString(u"&No");
  // A question of two buttons shows those two alone (the second answers
  // mrSecondButton).
  if (Buttons.size() == 2) return AskQuestion(KindOf(Kind), Text, AnsiString(), first, second);
  const WideString third = Buttons.size() > 2 ? Buttons[2] : WideString(u"&Cancel");
  return AskYesNoCancel(KindOf(Kind), Text, AnsiString(), first, second, third);
}

Integer TShellDialogs::AskTwoButtons(TDataModuleMessage Kind, const WideString& Text, const WideString& Yes,
                                     const WideString& No) {
  const Integer answer = AskQuestion(KindOf(Kind), Text, AnsiString(), Yes, No);
  // Translates the message box's answer to button positions: 6 gives mrFirstButton, 7 gives
  // mrSecondButton, and anything else gives mrThirdButton, so callers must expect a third result
  // although only two buttons are shown.
  return answer == 6 ? mrFirstButton : answer == 7 ? mrSecondButton : mrThirdButton;
}

bool TShellDialogs::AskDatabasePassword(const WideString& Caption, const WideString& FileName, WideString& Password) {
  TPasswdForm form(Application);
  // An empty caption keeps the title the form was built with.
  if (!Caption.empty()) form.SetCaption(Caption);
  form.Label3->SetCaption(FileName);
  if (form.ShowModal() != mrOk) return false;
  Password = form.LuEdit1->Text();
  return true;
}

bool TShellDialogs::AskPasswordChange(const WideString& Caption, const WideString& FileName,
                                     const WideString& CurrentPassword, TPasswordChange& Answer) {
  TPasswdChangeForm form(Application);
  if (!Caption.empty()) form.SetCaption(Caption);
  form.Label3->SetCaption(FileName);
  // The current password has to be given to the form before it is shown modally, since ShowModal
  // returns only once the user has finished.
  form.SetCurrentPassword(CurrentPassword);
  if (form.ShowModal() != mrOk) return false;
  // The three passwords are handed over as typed, and the new and repeated ones are not compared
  // here.
  Answer.ExistingPassword = form.LuEdit1->Text();
  Answer.NewPassword = form.LuEdit2->Text();
  Answer.RepeatedPassword = form.LuEdit3->Text();
  Answer.Algorithm = form.EncryptionMethod();
  return true;
}

namespace {
// Shows the file dialog set up with the caller's texts; the file chosen
// goes to FileName.
bool RunFileDialog(TOpenDialog& Dialog, const WideString& Title, const WideString& Folder, const WideString& Filter,
                   TOpenOptions Options, WideString& FileName) {
  Dialog.SetTitle(Title);
  Dialog.SetInitialDir(Folder);
  Dialog.SetFilter(Filter);
  Dialog.SetOptions(Options);
  // Cancel leaves FileName untouched. Settings not passed in, such as the default extension,
  // filter index or suggested name, must be made on the dialog before this call. TSaveDialog is
  // passed as a TOpenDialog, so one helper serves both.
  if (!Dialog.Execute()) return false;
  FileName = Dialog.FileName();
  return true;
}

void IncludeIf(TOpenOptions& Options, bool On, TOpenOption Option) {
  if (On) Options.Include(Option);
}

// Shared by the single and multiple open dialogs, so a flag added here affects both.
TOpenOptions OpenOptionsOf(const TOpenDatabaseFileDialog& Dialog) {
  TOpenOptions options;
  IncludeIf(options, Dialog.HideReadOnly, ofHideReadOnly);
  IncludeIf(options, Dialog.PathMustExist, ofPathMustExist);
  IncludeIf(options, Dialog.FileMustExist, ofFileMustExist);
  IncludeIf(options, Dialog.EnableSizing, ofEnableSizing);
  return options;
}
}  // namespace

bool TShellDialogs::AskNewDatabaseFile(const TNewDatabaseFileDialog& Dialog, WideString& FileName) {
  TSaveDialog dialog(nullptr);
  dialog.SetDefaultExt(Dialog.DefaultExtension);
  TOpenOptions options;
  IncludeIf(options, Dialog.OverwritePrompt, ofOverwritePrompt);
  IncludeIf(options, Dialog.HideReadOnly, ofHideReadOnly);
  IncludeIf(options, Dialog.PathMustExist, ofPathMustExist);
  IncludeIf(options, Dialog.Resizable, ofEnableSizing);
  return RunFileDialog(dialog, Dialog.Title, Dialog.InitialFolder, Dialog.Filter, options, FileName);
}

bool TShellDialogs::AskSaveFile(TSaveFileDialog& Dialog, WideString& FileName) {
  // The shared save dialog asks before replacing a file and wants an
  // existing folder, as the new-database dialog does.
  TSaveDialog dialog(nullptr);
  dialog.SetDefaultExt(Dialog.DefaultExtension);
  dialog.SetFilterIndex(Dialog.FilterIndex);
  // A suggested name is set only when there is one; FileName is purely the result and is not read
  // as a suggestion.
  if (!Dialog.FileName.empty()) dialog.SetFileName(Dialog.FileName);
  if (!RunFileDialog(dialog, Dialog.Title, Dialog.InitialFolder, Dialog.Filter,
                     {ofOverwritePrompt, ofHideReadOnly, ofPathMustExist, ofEnableSizing}, FileName))
    return false;
  // The chosen file type is written back only after a confirmed save, so Cancel keeps the caller's
  // earlier choice.
  Dialog.FilterIndex = dialog.FilterIndex();
  return true;
}

bool TShellDialogs::AskOpenDatabaseFile(const TOpenDatabaseFileDialog& Dialog, WideString& FileName) {
  TOpenDialog dialog(nullptr);
  dialog.SetFilterIndex(Dialog.FilterIndex);
  return RunFileDialog(dialog, Dialog.Title, Dialog.InitialFolder, Dialog.Filter, OpenOptionsOf(Dialog), FileName);
}

bool TShellDialogs::AskOpenFiles(const TOpenDatabaseFileDialog& Dialog, std::vector<WideString>& FileNames) {
  TOpenDialog dialog(nullptr);
  dialog.SetFilterIndex(Dialog.FilterIndex);
  TOpenOptions options = OpenOptionsOf(Dialog);
  options.Include(ofAllowMultiSelect);
  // The helper insists on returning a single name; it is dropped here because Files() supplies the
  // whole selection.
  WideString first;
  if (!RunFileDialog(dialog, Dialog.Title, Dialog.InitialFolder, Dialog.Filter, options, first)) return false;
  FileNames = dialog.Files();
  return true;
}

// Only the first two captions are used, with "&Yes" and "&No" standing in for missing ones.
// ShowAgain goes to the message box by reference, so the caller's own variable receives the user's
// choice.
Integer TShellDialogs::AskOnce(TDataModuleMessage Kind, const WideString& Text, const std::vector<WideString>& Buttons,
                               bool& ShowAgain) {
  const WideString yes = Buttons.size() > 0 ? Buttons[0] : WideString(u"&Yes");
  const WideString no = Buttons.size() > 1 ? Buttons[1] : WideString(u"&No");
  return AskQuestionOnce(ShowAgain, KindOf(Kind), Text, AnsiString(), yes, no);
}

void TShellDialogs::ProcessMessages() { Application->ProcessMessages(); }

// Calls nest, so each On needs its own Off. On, On, Off leaves the count at 1 and the hourglass
// showing; the next Off brings it to 0 and restores the default cursor.
void TShellDialogs::SetBusyCursor(bool On) {
  FBusy += On ? 1 : -1;
  // A surplus Off is held at 0. Without this the count would stay at -1, and the next On would
  // only reach 0 and show no hourglass.
  if (FBusy < 0) FBusy = 0;
  Screen->SetCursor(FBusy > 0 ? crHourGlass : crDefault);
}

TEngineProgressWindow& TShellDialogs::EngineProgress() { return *FEngineProgress; }

TCopyProgressWindow& TShellDialogs::CopyProgress() { return *FCopyProgress; }
