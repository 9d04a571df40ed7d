// The dialogs every program gets unless its dialogs object has its own: one
// file for several, and the platform's folder and printer setup dialogs.
#include "datamodule/DataModuleDialogs.h"

#include "platform/vcl/Dialogs.h"
#include "platform/vcl/PrintDialogs.h"

bool TDataModuleDialogs::AskOpenFiles(const TOpenDatabaseFileDialog& Dialog, std::vector<WideString>& FileNames) {
  WideString fileName;
  if (!AskOpenDatabaseFile(Dialog, fileName)) return false;
  FileNames.assign(1, fileName);
  return true;
}

namespace {
bool (*DiskFolderDialog)(const WideString& Prompt, const WideString& Caption, WideString& Folder) = nullptr;
}  // namespace

void RegisterDiskFolderDialog(bool (*Dialog)(const WideString& Prompt, const WideString& Caption, WideString& Folder)) {
  DiskFolderDialog = Dialog;
}

bool TDataModuleDialogs::SelectDiskFolder(const WideString& Prompt, WideString& Folder) {
  if (DiskFolderDialog != nullptr) return DiskFolderDialog(Prompt, WideString(), Folder);
  TOpenDialog dialog(nullptr);
  dialog.SetTitle(Prompt);
  dialog.SetInitialDir(Folder);
  dialog.SetOptions(TOpenOptions{ofPickFolders, ofPathMustExist, ofEnableSizing});
  if (!dialog.Execute()) return false;
  Folder = dialog.FileName();
  return true;
}

void TDataModuleDialogs::ShowPrinterSetup() {
  TPrinterSetupDialog dialog(nullptr);
  dialog.Execute();
}
