// "Archive Files": packs a folder tree (by default the data folder) into a
// numbered zip archive or a self-extracting one, with a page of settings and
// a page of progress. Its values live in the section "BackupFiles" of the
// settings file.
#pragma once

#include <functional>
#include <memory>

#include "controls/WinMagnetForm.h"
#include "datamodule/AppFolders.h"

class TButton;
class TCheckBox;
class TComboBox;
class TEdit;
class TLabel;
class TMemo;
class TPanel;
class TRadioButton;
class TSpTBXButton;
class TSpTBXProgressBar;
class TTimer;
class TZipMaster;
enum class TZipProgressType : Byte;

// The timer's texts: "%2.2d secs" under a minute, "%2.2d mins %2.2d secs"
// under an hour, else "%d hours %2.2d mins %2.2d secs" ("approx " before
// the hours of an estimate).
WideString BackupDurationText(Integer Seconds, bool Approximate = false);

class TBackupForm : public TWinMagnetForm {
  VX_CLASS(TBackupForm, TWinMagnetForm)

  TBackupForm(TComponent* AOwner, const TAppFolders& Folders);
  // With the folders of this run.
  explicit TBackupForm(TComponent* AOwner) : TBackupForm(AOwner, TAppFolders::ForExecutable()) {}
  ~TBackupForm() override;

  // Each recent-folder list keeps this many.
  static constexpr Integer MaxRecentFolders = 20;

  // The tab strip and its two pages: 0 settings, 1 progress.
  TSpTBXButton* tabSettings;
  TSpTBXButton* tabProgress;
  TPanel* pnlSettings;
  TPanel* pnlProgress;
  Integer PageIndex() const noexcept { return FPageIndex; }
  void SetPageIndex(Integer Value);

  // Settings page.
  TComboBox* cbSourceFolder;
  TComboBox* cbDestFolder;
  TEdit* edPrefix;
  TEdit* edCurrentNumber;
  TEdit* edMaximumNumber;
  TRadioButton* rbAsEXE;
  TRadioButton* rbAsZIP;
  TCheckBox* cbExitAfterBackup;
  TCheckBox* cbCloseDBfirst;
  TEdit* edPassword;
  TEdit* edPassword2;
  TCheckBox* cbEncrypted;
  TEdit* edArchiveName;
  TLabel* labLastBackup;
  TLabel* labTimeSince;

  // Progress page.
  TPanel* pnlResult;
  TLabel* labFileName;
  TSpTBXProgressBar* pbFiles;
  TSpTBXProgressBar* pbBytes;
  TLabel* labElapsed;
  TLabel* labRemaining;
  TLabel* labCount;
  TLabel* labToGo;
  TLabel* labFileCount;
  TLabel* labDone;
  TMemo* memLog;

  TButton* btnStart;
  TButton* btnStop;
  TButton* btnClose;
  TButton* btnHelp;
  TTimer* Timer1;

  // The program's close-database command (run before archiving while
  // "Close current database before archiving" is set) and help viewer.
  std::function<void()> OnCloseDatabase;
  std::function<void(const AnsiString& Topic)> ShowHelpTopic;
  // The folder picker: true with the folder chosen (the platform's folder
  // dialog by default).
  std::function<bool(const WideString& Prompt, WideString& Folder)> ChooseFolder;
  // The time of day, for the log and the last archive (Now by default).
  std::function<TDateTime()> Clock;
  // Runs after every zip progress event, once pending messages ran (tests
  // press buttons from here, as a user would while the archive runs).
  std::function<void()> AfterProgress;

  void btnStartClick(TObject* Sender);
  void btnStopClick(TObject* Sender);
  void btnCloseClick(TObject* Sender);
  void btnHelpClick(TObject* Sender);
  void Timer1Timer(TObject* Sender);
  void FormClose(TObject* Sender, TCloseAction& Action);

  // The archive name as the preview shows it.
  WideString ArchiveFileName() const;
  // Reads and writes the "BackupFiles" section.
  void LoadSettings();
  void SaveSettings();
  // The recent folders (without the "Choose ..." item).
  std::vector<WideString> RecentFolders(const TComboBox& Box) const;
  bool Archiving() const noexcept { return FArchiving; }
  TDateTime LastBackup() const noexcept { return FLastBackup; }

private:
  void UpdatePreview();
  void SetIdle();
  void Log(const WideString& Text);
  void ZipProgress(TZipProgressType Type, const AnsiString& Name, Int64 Size);
  void ShowLastBackup();
  void RememberFolder(TComboBox& Box, const WideString& Folder);
  void FolderBoxSelect(TComboBox& Box, const WideString& Prompt, WideString& Last);
  Integer NumberOf(const TEdit& Edit, Integer Default) const;
  TDateTime Moment() const;

  TAppFolders FFolders;
  std::unique_ptr<TZipMaster> FZip;
  Integer FPageIndex = 0;
  bool FArchiving = false;
  bool FStopped = false;
  Cardinal FStartTick = 0;
  Integer FFilesDone = 0;
  TDateTime FLastBackup = 0;
  WideString FLastSource;
  WideString FLastDest;
};
