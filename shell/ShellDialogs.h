// What the data module asks of the user, answered by the shell's windows:
// the message box, the password prompt, the busy cursor and the progress
// windows.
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
  // The password change window is not built yet: the change is refused
  // with a message saying so.
  bool AskPasswordChange(const WideString& Caption, const WideString& FileName, const WideString& CurrentPassword,
                         TPasswordChange& Answer) override;
  // The file dialog is not built yet: nothing is chosen, with a message.
  bool AskNewDatabaseFile(const TNewDatabaseFileDialog& Dialog, WideString& FileName) override;
  // Likewise for the other save dialogs.
  bool AskSaveFile(TSaveFileDialog& Dialog, WideString& FileName) override;
  // The open dialog is not built yet: nothing is chosen, with a message.
  bool AskOpenDatabaseFile(const TOpenDatabaseFileDialog& Dialog, WideString& FileName) override;
  // The message box's question with "Don't show this again.".
  Integer AskOnce(TDataModuleMessage Kind, const WideString& Text, const std::vector<WideString>& Buttons,
                  bool& ShowAgain) override;
  void ProcessMessages() override;
  void SetBusyCursor(bool On) override;
  TEngineProgressWindow& EngineProgress() override;
  TCopyProgressWindow& CopyProgress() override;

private:
  std::unique_ptr<TEngineProgressWindow> FEngineProgress;
  std::unique_ptr<TCopyProgressWindow> FCopyProgress;
  Integer FBusy = 0;
};
