// The program's main body: from the start of the process to the end of its
// message loop. It checks the installation, reads the settings needed before
// any window, makes sure only one copy runs, makes the data module and the
// main window, runs the loop and lets the instance lock go.
#pragma once

#include <functional>
#include <optional>

#include "datamodule/AppFolders.h"
#include "platform/rtl/Types.h"

class Tdm;

// The one data module of the program (nullptr outside the main body).
extern Tdm* dm;

// The values the main body reads from section "App" before the data module
// exists, with their defaults.
struct TStartupSettings {
  WideString CurrencyString = u"\u00a3 ";
  bool CheckDefaultMessagesClient = false;
  Integer BiDiMode = 0;
  bool CheckForNewUpdates = true;
};
TStartupSettings ReadStartupSettings(const AnsiString& SettingsFile);

// What the main body cannot do by itself.
struct TMainBodyHooks {
  // Makes the main window (the MiniBar).
  std::function<void()> CreateMainWindow;
  // The update check in silent mode; true when the user chose to get a newer
  // version, which ends the program. Empty: no update check exists yet.
  std::function<bool()> CheckForNewVersion;
  // The message box of an incomplete installation; empty: the program's
  // message box.
  std::function<void(const WideString& Text)> ShowInformation;
  // Where the instance lock and the hand-over channel live (empty: the
  // user's runtime folder).
  AnsiString InstanceFolder;
  // The folders of the run; empty: those of the executable.
  std::optional<TAppFolders> Folders;
};

// The text of an installation without "System/Defaults.ds4".
inline constexpr const char16_t* IncompleteInstallationText =
    u"This Vellumix cannot be run on its own. This file must be placed in the same folder as your installation or "
    u"inside your Vellumix application folder.";

// Whether the installation of these folders is complete.
bool InstallationComplete(const TAppFolders& Folders);

// The main body; the process's exit code. The data module it makes stays in
// dm, owned by the application.
Integer RunMainBody(const TMainBodyHooks& Hooks);
