// A stand-in for the MiniBar, the program's main window, until the bar
// itself is built: a small window in the grey toolbar theme that opens the
// last database at start, says which database is open, shows the status
// line the data module writes and hands the command line of a later start
// to its status line. The reminder timer chimes, alerts and hands its due
// reminders to the reminder window through it. Closing it saves the
// settings and the per-database state, closes the database and ends the
// program.
#pragma once

#include <memory>

#include "controls/WinMagnetForm.h"

class TAlertWindow;
class TButton;
class TChimeSound;
class TLabel;
class TMiniBarReminderShell;
class TShellCommandWindows;
class TShellDialogs;
class TFolderPropertiesWindow;
class TSpTBXStatusBar;
class TSpTBXRightAlignSpacerItem;

// Posted to the MiniBar by its creation: act on "LastParams".
inline constexpr Cardinal WM_PROCESS_COMMANDLINE = 0x0400 + 130;
// Posted by the creation when VELLUMIX_SNAPSHOT names a picture file. With
// VELLUMIX_SNAPSHOT_COMMAND naming a data-module command, the picture is of
// the window that command shows modally, which is then closed.
inline constexpr Cardinal WM_TAKE_SNAPSHOT = 0x0400 + 132;

class TSmallMain : public TWinMagnetForm {
  VX_CLASS(TSmallMain, TWinMagnetForm)
  explicit TSmallMain(TComponent* AOwner);
  ~TSmallMain() override;

  TLabel* lblProduct;
  TLabel* lblDatabase;
  TLabel* lblDatabaseInfo;
  TLabel* lblSections;
  // "About Vellumix", bound to the data module's actAbout.
  TButton* btnAbout = nullptr;
  // "Import Tasks from CSV...", until the tasks section carries it.
  TButton* btnImportTasks = nullptr;
  // The status line: a status bar of the toolbar pack, painted by the
  // toolbar theme, with one caption that takes its whole width.
  TSpTBXStatusBar* StatusBar;
  TSpTBXRightAlignSpacerItem* StatusBarCaption;

  // The pop-up alert.
  TAlertWindow* AlertWindow;

  // The status line.
  void SetStatusText(const WideString& Text);
  WideString StatusText() const;
  // Shows the alert (Text is HTML) headed by the time and date, replacing
  // the one shown, and plays "PlaySoundOnAlertFile" when "PlaySoundOnAlert"
  // is on. Kind does not change the alert's look.
  void ShowAlert(Integer Kind, const WideString& Text);
  // Where the chimes, the alerts and the reminders play (the device of
  // VELLUMIX_SOUND_DEVICE, else the user's).
  TChimeSound& Sound() const noexcept { return *FSound; }
  // Reads "LastParams" of section "App" and shows it in the status line.
  void WMProcessCommandLine();
  // Opens the last database (step 12 of the bar's start-up); on a first run
  // the database "Data Files/Vellumix.vxm" is made from the template first.
  void OpenLastDatabase();
  // The lines that say which database is open.
  void ShowDatabaseLines();

  void FormCloseQuery(TObject* Sender, bool& CanClose);
  void FormClose(TObject* Sender, TCloseAction& Action);

protected:
  void WndProc(TMessage& Message) override;

private:
  std::unique_ptr<TShellDialogs> FDialogs;
  // The windows the data module's commands open.
  std::unique_ptr<TShellCommandWindows> FCommandWindows;
  // The folder properties dialog the data module runs.
  std::unique_ptr<TFolderPropertiesWindow> FFolderProperties;
  std::unique_ptr<TChimeSound> FSound;
  std::unique_ptr<TMiniBarReminderShell> FReminderShell;
  AnsiString FSnapshotFile;
  bool FSnapshotAfterHandOver = false;
  WideString FSnapshotCommand;
  bool FSnapshotInCommand = false;
  void TakeSnapshot();
};

extern TSmallMain* SmallMain;

// The stand-in's info line for a database: "<n> tables · structure version
// <v> · signed in: <user>".
WideString DatabaseInfoLine(Integer Tables, const WideString& Version, const WideString& User);
