// The folders the data module fixes when it is made: where the program's own
// files are read, where the settings and state files live, and the data
// folders beside them. Every other unit takes its folders from here.
//
// The program folder is the executable's folder when that folder holds
// "System/Defaults.ds4" and can be written (the build tree, the tests, a
// copied installation). Otherwise "System/" is still read beside the
// executable, the settings and state files go to $XDG_CONFIG_HOME/vellumix/
// (default ~/.config/vellumix/) and everything else the program writes to
// $XDG_DATA_HOME/vellumix/ (default ~/.local/share/vellumix/), which then
// stands for the program folder in relative paths. Names are UTF-8 and use
// '/'.
#pragma once

#include "platform/rtl/Types.h"

struct TAppFolders {
  // The folder relative paths in the settings are taken against, with a
  // trailing '/'.
  AnsiString ProgramFolder;
  // Where "System/" is read, with a trailing '/'.
  AnsiString SystemFolder;
  // Where "VellumixSettings.ini" and "DatabaseStates.ini" live, with a
  // trailing '/'.
  AnsiString SettingsFolder;
  // ProgramFolder + "Data Files", without a trailing '/'.
  AnsiString DataFolder;
  // DataFolder + "/Jotlets" and + "/Jotlets/Received Notes".
  AnsiString JotletFolder;
  AnsiString ReceivedNotesFolder;
  // ProgramFolder + "downloadcache/".
  AnsiString DownloadCacheFolder;

  // Every folder of one program folder that also holds the settings and
  // "System/".
  static TAppFolders InFolder(const AnsiString& Folder);
  // The folders of this run, by the rule above.
  static TAppFolders ForExecutable();

  AnsiString SettingsFileName() const { return SettingsFolder + "VellumixSettings.ini"; }
  AnsiString DatabaseStatesFileName() const { return SettingsFolder + "DatabaseStates.ini"; }
};
