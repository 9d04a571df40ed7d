// The layout and behaviour the "Encrypt Files" and "Decrypt Files" windows
// share: the header, the list of files with its sorting header, the add and
// remove buttons, the destination folder, the progress and the start and
// close buttons, and the settings section of the window. Each window adds its
// options group and its run.
#pragma once

#include <functional>
#include <vector>

#include "controls/WinMagnetForm.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/AppFolders.h"
#include "sections/records/EncryptedFiles.h"

class TButton;
class TEdit;
class TGroupBox;
class TLabel;
class TPanel;
class TSpTBXProgressBar;

// The record behind each listed file.
class TPSFFileRow : public TVTNodeRecord {
public:
  AnsiString Path;
  TDateTime Date = 0;
  Integer Size = 0;
};

// The list's texts: the size as "0 b", "1.0 k", "1.5 M"; the date as a short
// date with its time when it has one, empty when not above 0.
AnsiString PSFFileDateText(TDateTime Date);

class TPSFFilesForm : public TWinMagnetForm {
  VX_CLASS(TPSFFilesForm, TWinMagnetForm)

  enum TColumn : Integer { colFolder, colFilename, colDate, colSize };

  TPanel* pnlHeader;
  TLabel* labHeader;
  TLabel* labHeaderNote;
  TGroupBox* grpOptions;
  TGroupBox* grpFiles;
  TVirtualStringTree* vst;
  TButton* LuButton1;  // "&Add file(s)"
  TButton* LuButton2;  // "&Remove file"
  TButton* LuButton3;  // "R&emove All"
  TGroupBox* grpDest;
  TEdit* LuEditButton1;
  TButton* btnChooseFolder;
  TGroupBox* grpProgress;
  TLabel* labProgress;
  TSpTBXProgressBar* ProgressBar1;
  TButton* HelpButton;
  TButton* OkButton;
  TButton* CloseButton;

  // The open dialog: the files chosen (Filter as the dialog takes it); false
  // when cancelled. The folder chooser: true with Folder set on OK. Both are
  // the platform's dialogs by default; tests answer them.
  std::function<bool(const WideString& Filter, std::vector<WideString>& Files)> ChooseFiles;
  std::function<bool(const WideString& Prompt, WideString& Folder)> ChooseFolder;
  // Runs after each progress step of a run, once the window repainted.
  std::function<void()> AfterProgress;

  void LuButton1Click(TObject* Sender);
  void LuButton2Click(TObject* Sender);
  void LuButton3Click(TObject* Sender);
  void btnChooseFolderClick(TObject* Sender);
  void vstHeaderClick(TVTHeader* Sender, const TVTHeaderHitInfo& HitInfo);
  void UpdateButtons();

  // Adds a file that exists (again when it is listed already); false when it
  // does not exist.
  bool AddFile(const AnsiString& Path);
  void SortList();
  // The listed paths in list order.
  std::vector<AnsiString> ListedFiles() const;
  TPSFFileRow* Row(TVirtualNode* Node) const;
  WideString DestFolder() const;

  void LoadSettings();
  void SaveSettings();

protected:
  TPSFFilesForm(TComponent* AOwner, const TAppFolders& Folders, bool Encrypting);

  // The start button's own rule besides the list and the folder.
  virtual bool PasswordsReady() const = 0;
  virtual void LoadOwnSettings(class TplixRegistry& Settings) { (void)Settings; }
  virtual void SaveOwnSettings(class TplixRegistry& Settings) { (void)Settings; }
  // The run's progress into the label and the bar.
  TPSFProgress Progress();
  // Asks before each output that would replace an existing file, for the
  // listed files that exist; answers the files to run over.
  std::vector<AnsiString> FilesToRun(const std::function<AnsiString(const AnsiString&)>& OutputName);
  // Every control but the progress while a run goes on.
  void SetRunning(bool Running);

  TAppFolders FFolders;
  bool FEncrypting;
  TPSFCiphers FCiphers;

private:
  AnsiString SettingsSection() const;
};
