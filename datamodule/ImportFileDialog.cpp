/*
 * Runs an open dialog seeded from D.Settings and writes the folder and filter back only after a
 * confirmed choice, so a cancelled dialog leaves both the settings and the caller's FileName as
 * they were.
 */
#include "datamodule/ImportFileDialog.h"

#include "datamodule/uDM.h"
#include "platform/rtl/FilePaths.h"
#include "platform/rtl/Strings.h"
#include "platform/vcl/Dialogs.h"

bool ChooseImportFile(Tdm& D, const WideString& Title, const WideString& Filter, WideString& FileName) {
  TOpenDialog dialog(nullptr);
  dialog.SetInitialDir(D.Settings.LastImportTextPath);
  dialog.SetTitle(Title);
  dialog.SetFilter(Filter);
  dialog.SetFilterIndex(D.Settings.LastImportFilterIndex);
  dialog.SetOptions({ofHideReadOnly, ofPathMustExist, ofFileMustExist, ofEnableSizing});
  if (!dialog.Execute()) return false;
  FileName = dialog.FileName();
  // The path is cut in its UTF-8 form, hence the conversion there and back.
  D.Settings.LastImportTextPath = UTF8Decode(ExtractFilePath(UTF8Encode(FileName)));
  D.Settings.LastImportFilterIndex = dialog.FilterIndex();
  return true;
}
