/*
 * Fills the data module's start-up state from files in the data folder: stamp formats, ad servers,
 * the two sender lists and then the settings. Stamp formats and ad servers fall back to the tables
 * built in here, and only the stamp formats are written back as files. Two file names from the
 * settings are checked last, so they must be loaded by then.
 */
#include <filesystem>

#include "datamodule/TextLines.h"
#include "datamodule/uDM.h"
#include "platform/rtl/Strings.h"
#include "platform/vcl/WideStrings.h"

namespace {

// clang-format off
const char* const DefaultDateStampFormats[] = {
    "dddddd", "ddddd", "dddd", "dd/mm/yy", "mm/dd/yy", "yy/mm/dd", "d mmm yy", "yy mmm d", "mmm d yy",
    "ddd d mmm yy", "dddd d mmm yy"};
const char* const DefaultTimeStampFormats[] = {
    "hh:nn", "h:nn am/pm", "h:nn a/p", "hh:nn:ss", "h:nn:ss AM/PM", "h:nn:ss am/pm"};
const char* const DefaultAdServers[] = {
    "googlesyndication.", "doubleclick.net", "themis-media.com", "tidaltv.com", "scorecardresearch.com",
    "mgid.com", "steepto.com", "adzerk.com", "marketgid.com", "exoticads.com", "adnxs.com", "moatads.com",
    "bizo.com"};
// clang-format on

template <size_t N>
std::vector<WideString> ListOf(const char* const (&Items)[N]) {
  std::vector<WideString> list;
  for (const char* item : Items) list.push_back(UTF8Decode(item));
  return list;
}

// A stamp-format list from its file, else the defaults written to the file
// (the defaults folder made first; left unsaved when it cannot be made).
template <size_t N>
void LoadStampFormats(const AnsiString& Folder, const char* Name, const char* const (&Defaults)[N],
                      std::vector<WideString>& Lines) {
  const AnsiString fileName = Folder + "/" + Name;
  if (std::filesystem::is_regular_file(fileName) && LoadTextLines(fileName, Lines)) return;
  Lines = ListOf(Defaults);
  std::error_code error;
  // The error-code form does not throw. Its result is false for a folder that already exists, so
  // the directory test below decides instead.
  std::filesystem::create_directories(Folder, error);
  if (!std::filesystem::is_directory(Folder, error)) return;
  SaveTextLines(fileName, Lines);
}

// A relative name is appended to ProgramFolder with no separator, so that folder must end in a
// slash. The empty test must come first because front() needs a character.
bool FileNamed(const WideString& Name, const AnsiString& ProgramFolder) {
  if (Name.empty()) return false;
  AnsiString path = UTF8Encode(Name);
  if (path.front() != '/') path = ProgramFolder + path;
  return std::filesystem::is_regular_file(path);
}

}  // namespace

AnsiString Tdm::DefaultsFolder() const { return Folders().DataFolder + "/Defaults"; }

void Tdm::DataModuleCreate() {
  LoadStampFormats(DefaultsFolder(), "DateStampFormats.txt", DefaultDateStampFormats, DateStampFormats);
  LoadStampFormats(DefaultsFolder(), "TimeStampFormats.txt", DefaultTimeStampFormats, TimeStampFormats);
  if (!LoadTextLines(Folders().DataFolder + "/adsvrslist.txt", AdServers)) AdServers = ListOf(DefaultAdServers);
  // The sender lists stay empty without their files.
  for (auto [name, list] :
       {std::pair{"/whitelist.txt", SenderWhitelist.get()}, std::pair{"/blacklist.txt", SenderBlacklist.get()}}) {
    std::vector<WideString> lines;
    if (list == nullptr || !LoadTextLines(Folders().DataFolder + name, lines)) continue;
    // Cleared only after a successful load, so a missing file leaves the list as it was.
    list->Clear();
    for (const WideString& line : lines) list->Add(line);
  }
  LoadSettings();
  if (!FileNamed(Settings.CurrentReportsFileName, Folders().ProgramFolder)) {
    // A separate object supplies the default, so that only this one setting is reset and the
    // loaded ones survive.
    TAppSettings defaults;
    defaults.SetDefaults(Folders());
    Settings.CurrentReportsFileName = defaults.CurrentReportsFileName;
  }
  if (!FileNamed(Settings.CurrentDatabaseFileName, Folders().ProgramFolder)) Settings.CurrentDatabaseFileName.clear();
}
