// The program's save dialog: a folder's sub-folders and the files that
// match the chosen type, a file name box and the type list. Save takes the
// typed name (relative to the folder shown, or a full path), adds the
// default extension to a name without one, refuses a folder that does not
// exist when the path must exist and asks before replacing a file when it
// prompts for that; a name that is a folder opens that folder.
#pragma once

#include <vector>

#include "controls/WinMagnetForm.h"
#include "datamodule/DataModuleDialogs.h"

class TButton;
class TComboBox;
class TEdit;
class TLabel;
class TListBox;

class TSaveFileForm : public TWinMagnetForm {
  VX_CLASS(TSaveFileForm, TWinMagnetForm)
  explicit TSaveFileForm(TComponent* AOwner);

  // Title, folder, default extension, filter ("text|pattern|..."; patterns
  // joined by ";") and options of the dialog, before it is shown. A folder
  // that does not exist gives the current folder. FilterIndex (from 1) is
  // the file type shown first.
  void Prepare(const TNewDatabaseFileDialog& Dialog, Integer FilterIndex = 1);
  // The file type chosen, from 1 (0 without a filter).
  Integer FilterIndex() const;

  TLabel* lblFolder;
  TEdit* edFolder;
  TListBox* lstFiles;
  TLabel* lblFileName;
  TEdit* edFileName;
  TLabel* lblFileType;
  TComboBox* cbFileType;
  TButton* btnSave;
  TButton* btnCancel;

  // The folder shown (ending with "/").
  const AnsiString& Folder() const noexcept { return FFolder; }
  // Shows another folder; false (nothing changed) when it does not exist.
  bool ChangeFolder(const AnsiString& Path);
  // The file chosen, a full path; empty until Save accepted one.
  const WideString& FileName() const noexcept { return FFileName; }

  void btnSaveClick(TObject* Sender);
  // A click on a file takes its name; a double click on a folder opens it.
  void lstFilesClick(TObject* Sender);
  void lstFilesDblClick(TObject* Sender);
  void cbFileTypeChange(TObject* Sender);

  // Whether a file name matches one of the ";"-separated patterns ("*" and
  // "?" as wildcards, without regard to case).
  static bool MatchesPatterns(const WideString& Name, const WideString& Patterns);

private:
  void FillList();
  WideString CurrentPatterns() const;
  TNewDatabaseFileDialog FDialog;
  // Patterns of each entry of the type list.
  std::vector<WideString> FPatterns;
  AnsiString FFolder;
  WideString FFileName;
};
