// The Jotlet commands: a new note, opening a note file from the recent list
// or the menus, and the submenus that browse the note folders level by
// level.
#include <algorithm>
#include <filesystem>

#include "datamodule/AppFolders.h"
#include "datamodule/AppSettings.h"
#include "datamodule/DataModuleDialogs.h"
#include "datamodule/uDM.h"
#include "platform/rtl/FilePaths.h"
#include "platform/rtl/Unicode.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/vcl/ActnList.h"

namespace {

// Image indexes for the entries JotletsFilesPopup builds. The third replaces the second for a
// folder whose normalized path equals the received-notes folder.
constexpr Integer JotletFileImage = 12;
constexpr Integer JotletSubfolderImage = 454;
constexpr Integer ReceivedNotesFolderImage = 63;

bool IsJotletFile(const std::filesystem::path& Path) {
  // Only the last extension counts, and letter case does not: "Memo.JTL" is a Jotlet,
  // "memo.jtl.bak" is not.
  return AnsiCompareText(Path.extension().string(), ".jtl") == 0;
}

// A folder the menus list: a plain folder, neither hidden (a name starting
// with ".") nor read-only.
bool IsListedFolder(const std::filesystem::path& Path) {
  namespace fs = std::filesystem;
  std::error_code error;
  // symlink_status does not follow links, so a symbolic link to a folder is left out. A link
  // pointing back to a parent folder would otherwise nest submenus without end.
  const fs::file_status status = fs::symlink_status(Path, error);
  if (error || !fs::is_directory(status)) return false;
  const std::string name = Path.filename().string();
  return !name.empty() && name[0] != '.' && (status.permissions() & fs::perms::owner_write) != fs::perms::none;
}

}  // namespace

// MRUJotlets must exist before this runs, because its OnClick is set without a null test.
// sbmJotletsFilesPopup gets the same method that fills the deeper submenus.
void Tdm::CreateJotletCommands() {
  actNewJotlet = new TAction(this);
  actNewJotlet->SetName("actNewJotlet");
  actNewJotlet->SetCategory(u"Tools");
  actNewJotlet->SetCaption(u"Create New Jotlet");
  actNewJotlet->SetHint(u"Create New Jotlet");
  actNewJotlet->OnExecute = [this](TObject* Sender) { actNewJotletExecute(Sender); };
  MRUJotlets->OnClick = [this](TObject* Sender, const WideString& FileName) { MRUJotletsClick(Sender, FileName); };
  sbmJotletsFilesPopup = [this](TObject* Sender) { JotletsFilesPopup(Sender); };
}

void Tdm::actNewJotletExecute(TObject*) {
  if (JotletWindows == nullptr) return;
  if (TJotletWindow* window = JotletWindows->NewWindow()) {
    window->Show();
    window->BringToFront();
  }
}

// Shared by the recent list and, through sbmJotletsFilesClick, by the folder menus. A missing file
// leads to a question, a file already open is reloaded in its windows, and otherwise a new window
// opens.
void Tdm::MRUJotletsClick(TObject*, const WideString& FileName) {
  if (FileName.empty()) return;
  std::error_code error;
  // With the error_code overload a path that cannot be reached gives false instead of throwing, so
  // it ends in the same question as a deleted file.
  if (!std::filesystem::is_regular_file(std::filesystem::path(UTF8Encode(FileName)), error)) {
    const Integer answer =
        Ask(TDataModuleMessage::Error,
            FileName + u"\r\n\r\nThis Jotlet cannot be found. Would you like to remove it from the Recently Opened List?",
            {u"&Remove from List", u"Do &Not Remove"});
    if (answer == mrFirstButton && MRUJotlets != nullptr) MRUJotlets->Remove(FileName);
    return;
  }
  if (JotletWindows == nullptr) return;
  bool found = false;
  const std::vector<TJotletWindow*> windows = JotletWindows->OpenWindows();
  // There is no break: each window holding this file is reloaded and raised. Going backwards, the
  // match earliest in the list is raised last.
  for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
    TJotletWindow* window = *it;
    if (window->OpenFileName() != FileName) continue;
    found = true;
    // A window with unsaved changes asks the user before it reads the file
    // again.
    window->OpenFile(FileName);
    window->Show();
    window->BringToFront();
  }
  if (found) return;
  if (TJotletWindow* window = JotletWindows->NewWindow()) {
    window->OpenFile(FileName);
    window->Show();
    window->BringToFront();
  }
}

void Tdm::sbmJotletsFilesClick(TObject* Sender) {
  // The Hint carries the full path that JotletsFilesPopup stored there; the caption is just the
  // short name.
  if (auto* item = dynamic_cast<TTBCustomItem*>(Sender)) MRUJotletsClick(Sender, item->Hint());
}

void Tdm::JotletsFilesPopup(TObject* Sender) {
  namespace fs = std::filesystem;
  auto* menu = dynamic_cast<TTBCustomItem*>(Sender);
  if (menu == nullptr) return;
  menu->Clear();
  // Tag 0 marks the root menu, which lists the Jotlet folder. Submenus made below have Tag 1 and
  // keep their own folder in Hint.
  const AnsiString folder = menu->Tag() == 0 ? Folders().JotletFolder : UTF8Encode(menu->Hint());

  auto* explorer = new TSpTBXItem(nullptr);
  explorer->SetAction(actLaunchFilesExplorer);
  menu->Add(explorer);
  menu->Add(new TSpTBXSeparatorItem(nullptr));

  std::vector<fs::path> files, folders;
  std::error_code error;
  // An unreadable or missing folder ends the loop without an exception. The menu then still gets
  // its fixed entries and whatever was gathered.
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    std::error_code kind;
    // A folder named "old.jtl" is not taken for a note; it goes on to the folder test.
    if (IsJotletFile(it->path()) && !it->is_directory(kind))
      files.push_back(it->path());
    else if (IsListedFolder(it->path()))
      folders.push_back(it->path());
  }
  // directory_iterator promises no order, so the names are sorted to keep the menu the same at
  // each opening.
  std::sort(files.begin(), files.end());
  std::sort(folders.begin(), folders.end());

  for (const fs::path& file : files) {
    auto* item = new TSpTBXItem(nullptr);
    item->SetCaption(UTF8Decode(file.stem().string()));
    item->SetHint(UTF8Decode(file.string()));
    item->SetImageIndex(JotletFileImage);
    item->SetTag(0);
    item->OnClick = [this](TObject* Clicked) { sbmJotletsFilesClick(Clicked); };
    menu->Add(item);
  }
  menu->Add(new TSpTBXSeparatorItem(nullptr));

  const fs::path received = fs::path(Folders().ReceivedNotesFolder).lexically_normal();
  for (const fs::path& sub : folders) {
    auto* item = new TSpTBXSubmenuItem(nullptr);
    const std::string name = sub.filename().string();
    const size_t dot = name.rfind('.');
    // The caption drops what follows the last dot, so "Work.old" shows as "Work". The Hint below
    // keeps the real name, which is needed to open the folder.
    item->SetCaption(UTF8Decode(dot == std::string::npos || dot == 0 ? name : name.substr(0, dot)));
    item->SetHint(UTF8Decode(sub.string()));
    item->SetImageIndex(sub.lexically_normal() == received ? ReceivedNotesFolderImage : JotletSubfolderImage);
    item->SetTag(1);
    // The submenu stays empty until it is opened, then this method fills it. Just the levels the
    // user visits are read from disk.
    item->OnPopup = [this](TObject* Opened) { JotletsFilesPopup(Opened); };
    menu->Add(item);
  }
  menu->Add(new TSpTBXSeparatorItem(nullptr));
  auto* cancel = new TSpTBXItem(nullptr);
  cancel->SetCaption(u"Cancel");
  menu->Add(cancel);
}
