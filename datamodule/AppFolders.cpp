/*
 * Works out the program, system, settings and data folders of a run. InFolder derives the whole
 * set from one path. ForExecutable returns that set as it stands for a self-contained folder, and
 * otherwise builds it under the XDG data folder and replaces two members.
 */
#include "datamodule/AppFolders.h"

#include <cstdlib>

#include "platform/rtl/FilePaths.h"
#include "platform/win/CommandLine.h"
#include "platform/win/Files.h"

namespace {

// An XDG base folder: the variable when it holds an absolute path, else the
// fallback under the home folder.
AnsiString BaseFolder(const char* Variable, const char* UnderHome) {
  const char* value = std::getenv(Variable);
  // An empty or relative value is ignored, as the XDG rules ask.
  if (value != nullptr && value[0] == '/') return IncludeTrailingPathDelimiter(value);
  const char* home = std::getenv("HOME");
  return IncludeTrailingPathDelimiter(home != nullptr ? home : "") + UnderHome;
}

}  // namespace

TAppFolders TAppFolders::InFolder(const AnsiString& Folder) {
  TAppFolders result;
  result.ProgramFolder = IncludeTrailingPathDelimiter(Folder);
  result.SystemFolder = result.ProgramFolder;
  result.SettingsFolder = result.ProgramFolder;
  result.DataFolder = result.ProgramFolder + "Data Files";
  result.JotletFolder = result.DataFolder + "/Jotlets";
  result.ReceivedNotesFolder = result.JotletFolder + "/Received Notes";
  result.DownloadCacheFolder = result.ProgramFolder + "downloadcache/";
  return result;
}

TAppFolders TAppFolders::ForExecutable() {
  const AnsiString exeFolder = ExtractFilePath(ParamStr(0));
  if (!exeFolder.empty() && FileExists(exeFolder + "System/Defaults.ds4") && DirectoryIsWritable(exeFolder))
    return InFolder(exeFolder);
  TAppFolders result = InFolder(BaseFolder("XDG_DATA_HOME", ".local/share/") + "vellumix/");
  // InFolder pointed this at the data folder; the program's own files are still read beside the
  // executable.
  result.SystemFolder = IncludeTrailingPathDelimiter(exeFolder);
  result.SettingsFolder = BaseFolder("XDG_CONFIG_HOME", ".config/") + "vellumix/";
  return result;
}
