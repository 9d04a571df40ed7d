// A stand-in for the MiniBar, the program's main window, until the bar
// itself is built: a small window that opens the last database at start,
// says which database is open, shows the status line the data module writes
// and hands the command line of a later start to its status line. Closing
// it saves the settings and the per-database state, closes the database and
// ends the program.
#pragma once

#include <memory>

#include "controls/WinMagnetForm.h"

class TLabel;
class TShellDialogs;
class TFolderPropertiesWindow;

// Posted to the MiniBar by its creation: act on "LastParams".
inline constexpr Cardinal WM_PROCESS_COMMANDLINE = 0x0400 + 130;
// Posted by the creation when VELLUMIX_SNAPSHOT names a picture file.
inline constexpr Cardinal WM_TAKE_SNAPSHOT = 0x0400 + 132;

class TSmallMain : public TWinMagnetForm {
  VX_CLASS(TSmallMain, TWinMagnetForm)
  explicit TSmallMain(TComponent* AOwner);
  ~TSmallMain() override;

  TLabel* lblProduct;
  TLabel* lblDatabase;
  TLabel* lblDatabaseInfo;
  TLabel* lblSections;
  TLabel* lblStatus;

  // The status line.
  void SetStatusText(const WideString& Text);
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
  // The folder properties dialog the data module runs.
  std::unique_ptr<TFolderPropertiesWindow> FFolderProperties;
  AnsiString FSnapshotFile;
};

extern TSmallMain* SmallMain;

// The stand-in's info line for a database: "<n> tables · structure version
// <v> · signed in: <user>".
WideString DatabaseInfoLine(Integer Tables, const WideString& Version, const WideString& User);
