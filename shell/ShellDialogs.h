// What the data module asks of the user, answered by the shell's windows:
// the message box, the password prompts, the open and save dialogs, the busy
// cursor and the progress windows.
#pragma once

#include <memory>

#include "datamodule/DataModuleDialogs.h"

class TShellDialogs : public TDataModuleDialogs {
public:
  TShellDialogs();
  ~TShellDialogs() override;
  void ShowMessage(TDataModuleMessage Kind, const WideString& Text) override;
  Integer Ask(TDataModuleMessage Kind, const WideString& Text, const std::vector<WideString>& Buttons) override;
  bool AskDatabasePassword(const WideString& Caption, const WideString& FileName, WideString& Password) override;
  // The password change dialog with its encryption menu.
  bool AskPasswordChange(const WideString& Caption, const WideString& FileName, const WideString& CurrentPassword,
                         TPasswordChange& Answer) override;
  // The platform's save dialog.
  bool AskNewDatabaseFile(const TNewDatabaseFileDialog& Dialog, WideString& FileName) override;
  // The same dialog for the other save dialogs; the type chosen goes back
  // in Dialog.FilterIndex.
  bool AskSaveFile(TSaveFileDialog& Dialog, WideString& FileName) override;
  // The platform's open dialog.
  bool AskOpenDatabaseFile(const TOpenDatabaseFileDialog& Dialog, WideString& FileName) override;
  bool AskOpenFiles(const TOpenDatabaseFileDialog& Dialog, std::vector<WideString>& FileNames) override;
  // The message box's question with "Don't show this again.".
  Integer AskOnce(TDataModuleMessage Kind, const WideString& Text, const std::vector<WideString>& Buttons,
                  bool& ShowAgain) override;
  // The message box's two-button question.
  Integer AskTwoButtons(TDataModuleMessage Kind, const WideString& Text, const WideString& Yes,
                        const WideString& No) override;
  void ProcessMessages() override;
  void SetBusyCursor(bool On) override;
  TEngineProgressWindow& EngineProgress() override;
  TCopyProgressWindow& CopyProgress() override;

private:
  std::unique_ptr<TEngineProgressWindow> FEngineProgress;
  std::unique_ptr<TCopyProgressWindow> FCopyProgress;
  Integer FBusy = 0;
};
