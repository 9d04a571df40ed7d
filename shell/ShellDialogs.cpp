#include "shell/ShellDialogs.h"

#include "controls/uluDynaMess.h"
#include "platform/vcl/StdCtrls.h"
#include "shell/DBProgressForm.h"
#include "shell/PasswdChangeForm.h"
#include "shell/PasswdForm.h"
#include "shell/ProgressIndicator.h"
#include "shell/SaveFileForm.h"

namespace {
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

TShellDialogs::TShellDialogs()
    : FEngineProgress(std::make_unique<TDBProgressWindow>()), FCopyProgress(std::make_unique<TFormProgressWindow>()) {}

TShellDialogs::~TShellDialogs() = default;

void TShellDialogs::ShowMessage(TDataModuleMessage Kind, const WideString& Text) {
  ShowMessageBox(KindOf(Kind), Text, AnsiString());
}

Integer TShellDialogs::Ask(TDataModuleMessage Kind, const WideString& Text, const std::vector<WideString>& Buttons) {
  const WideString first = Buttons.size() > 0 ? Buttons[0] : WideString(u"&Yes");
  const WideString second = Buttons.size() > 1 ? Buttons[1] : WideString(u"&No");
  const WideString third = Buttons.size() > 2 ? Buttons[2] : WideString(u"&Cancel");
  return AskYesNoCancel(KindOf(Kind), Text, AnsiString(), first, second, third);
}

bool TShellDialogs::AskDatabasePassword(const WideString& Caption, const WideString& FileName, WideString& Password) {
  TPasswdForm form(Application);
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
  form.SetCurrentPassword(CurrentPassword);
  if (form.ShowModal() != mrOk) return false;
  Answer.ExistingPassword = form.LuEdit1->Text();
  Answer.NewPassword = form.LuEdit2->Text();
  Answer.RepeatedPassword = form.LuEdit3->Text();
  Answer.Algorithm = form.EncryptionMethod();
  return true;
}

bool TShellDialogs::AskNewDatabaseFile(const TNewDatabaseFileDialog& Dialog, WideString& FileName) {
  TSaveFileForm form(Application);
  form.Prepare(Dialog);
  if (form.ShowModal() != mrOk) return false;
  FileName = form.FileName();
  return true;
}

bool TShellDialogs::AskSaveFile(TSaveFileDialog& Dialog, WideString& FileName) {
  // The shared save dialog asks before replacing a file and wants an
  // existing folder, as the new-database dialog does.
  TNewDatabaseFileDialog options;
  options.Title = Dialog.Title;
  options.InitialFolder = Dialog.InitialFolder;
  options.DefaultExtension = Dialog.DefaultExtension;
  options.Filter = Dialog.Filter;
  TSaveFileForm form(Application);
  form.Prepare(options, Dialog.FilterIndex);
  if (form.ShowModal() != mrOk) return false;
  FileName = form.FileName();
  Dialog.FilterIndex = form.FilterIndex();
  return true;
}

bool TShellDialogs::AskOpenDatabaseFile(const TOpenDatabaseFileDialog&, WideString&) {
  ShowMessageBox(mkInformation, u"Choosing a database file to open is not available in this version.",
                 AnsiString());
  return false;
}

Integer TShellDialogs::AskOnce(TDataModuleMessage Kind, const WideString& Text, const std::vector<WideString>& Buttons,
                               bool& ShowAgain) {
  const WideString yes = Buttons.size() > 0 ? Buttons[0] : WideString(u"&Yes");
  const WideString no = Buttons.size() > 1 ? Buttons[1] : WideString(u"&No");
  return AskQuestionOnce(ShowAgain, KindOf(Kind), Text, AnsiString(), yes, no);
}

void TShellDialogs::ProcessMessages() { Application->ProcessMessages(); }

void TShellDialogs::SetBusyCursor(bool On) {
  FBusy += On ? 1 : -1;
  if (FBusy < 0) FBusy = 0;
  Screen->SetCursor(FBusy > 0 ? crHourGlass : crDefault);
}

TEngineProgressWindow& TShellDialogs::EngineProgress() { return *FEngineProgress; }

TCopyProgressWindow& TShellDialogs::CopyProgress() { return *FCopyProgress; }
