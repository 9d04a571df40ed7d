/*
 * Saves the toolbars of a window to the settings file and rebuilds them from it. Each layout has
 * its own section, named after window and layout, with image size, caption mode, item count and
 * one command name per item. Saving reads the names from the items' actions; loading clears a
 * toolbar and passes each name to AddToolbarItem, which finds the action among the data module's
 * components and builds the button. Toolbars are recognised by caption, and only the main and the
 * sections toolbar have their items stored.
 */
#include "datamodule/ToolbarLayouts.h"

#include <filesystem>
#include <system_error>

#include "controls/plixRegistry.h"
#include "datamodule/uDM.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unicode.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/toolbar/TBXToolbars.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/ImgList.h"

namespace {

// clang-format off
constexpr const char16_t* PlainCommands[] = {
    u"actCreateDatabase", u"actBackupDatabase", u"actIncrementalIndex", u"actBuildIndexTasks",
    u"actLaunchVxBrowser", u"actLaunchIconLibrary", u"actLaunchFilesExplorer", u"actPasswordGenerator",
    u"actShowCalculator", u"actLaunchScratchpad", u"actLaunchQuerySearcher", u"actSettings", u"actNewJotlet",
    u"actNoteServerOn", u"actNoteServerOff", u"actAddNewAppointment", u"actAddNewContact", u"actAddNewJournal",
    u"actAddNewNote", u"actAddNewTask", u"actAddNewBookmark", u"actAddNewPassword", u"actAddNewMail",
    u"actAddNewDraft", u"actDoNotDisturb", u"actGoToHome", u"actGoToCalendar", u"actGoToContacts",
    u"actGoToJournal", u"actGoToNoteboard", u"actGoToNotes", u"actGoToPlanner", u"actGoToTasks",
    u"actGoToReports", u"actGoToMail", u"actGoToBookmarks", u"actGoToPasswords", u"actGoToResources",
    u"actGoToFinance"};
// clang-format on

constexpr char16_t MainToolbarCaption[] = u"Main Toolbar";
constexpr char16_t SectionsToolbarCaption[] = u"Sections Toolbar";
// Used when the layout holds no image size for a toolbar.
constexpr Integer DefaultImageSize = 24;

// The image of the "Open from Jotlets Folder" and "Received Notes" sub-menus.
constexpr Integer JotletFolderImage = 456;
constexpr Integer ReceivedNotesImage = 63;

// Any size but 16, 24 or 32 gives nullptr, which LoadToolbarLayout takes as "keep the present
// images".
TCustomImageList* ListOfSize(Integer Size, TCustomImageList* Images16, TCustomImageList* Images24,
                             TCustomImageList* Images32) {
  switch (Size) {
    case 16: return Images16;
    case 24: return Images24;
    case 32: return Images32;
    default: return nullptr;
  }
}

// Loading and saving must build the same key: toolbar "Bar" and index 3 give "Bar_Items.3.Action".
AnsiString ItemKey(const AnsiString& Toolbar, Integer Index) {
  return Toolbar + "_Items." + std::to_string(Index) + ".Action";
}

}  // namespace

// Each of these names also stands in PlainCommands, without which AddToolbarItem would build no
// button for it.
const std::vector<const char*>& SectionToolbarCommands() {
  static const std::vector<const char*> names = {
      "actGoToHome",  "actGoToCalendar", "actGoToContacts",  "actGoToJournal",  "actGoToNoteboard",
      "actGoToNotes", "actGoToPlanner",  "actGoToTasks",     "actGoToReports",  "actGoToMail",
      "actGoToBookmarks", "actGoToPasswords", "actGoToResources", "actGoToFinance"};
  return names;
}

// The order differs from that of SectionToolbarCommands (Contacts comes before Calendar here), so
// an index into one list does not fit the other.
const std::vector<const char*>& SectionToolbarWindowNames() {
  static const std::vector<const char*> names = {
      "HomeForm",     "ContactsForm", "CalendarForm", "NotesAndJournalsForm", "FinanceForm",
      "TasksForm",    "MailsForm",    "ResourcesForm", "PlannerForm",         "BookmarksForm",
      "NoteboardForm", "NotesAndJournalsForm_1", "ReportsForm", "PasswordsForm"};
  return names;
}

// Mode 0 puts the image above the caption, 1 shows image and text, 2 leaves the display to the
// default. Another mode changes nothing. ToolbarCaptionMode reads these same combinations back, so
// the two must change together.
void SetToolbarItemCaptionMode(TTBCustomItem* Item, Integer Mode) {
  switch (Mode) {
    case 0:
      Item->SetOptions(TTBItemOptions{tboImageAboveCaption});
      Item->SetDisplayMode(nbdmDefault);
      break;
    case 1:
      Item->SetOptions(TTBItemOptions{});
      Item->SetDisplayMode(nbdmImageAndText);
      break;
    case 2:
      Item->SetOptions(TTBItemOptions{});
      Item->SetDisplayMode(nbdmDefault);
      break;
    default: break;
  }
}

// The first item speaks for the whole toolbar. An empty toolbar, an item with any option set and
// an unknown display mode all count as mode 0.
Integer ToolbarCaptionMode(const TSpTBXToolbar* Toolbar) {
  if (Toolbar->Items()->Count() == 0) return 0;
  const TTBCustomItem* first = Toolbar->Items()->Items(0);
  if (!first->Options().Empty()) return 0;
  if (first->DisplayMode() == nbdmImageAndText) return 1;
  if (first->DisplayMode() == nbdmDefault) return 2;
  return 0;
}

bool IsPlainToolbarCommand(const WideString& Name) {
  for (const char16_t* command : PlainCommands)
    if (Name == command) return true;
  return false;
}

// Looks in the folder itself, not below it, and stops at the first hit. A folder that is missing
// or cannot be read gives false, since the error code overloads report failure without throwing.
bool Tdm::HasJotletFiles(const WideString& Folder) {
  namespace fs = std::filesystem;
  std::error_code error;
  for (fs::directory_iterator it(UTF8Encode(Folder), error), end; !error && it != end; it.increment(error)) {
    // "*.jtl" as the file system of the original matched it: any case.
    if (it->is_regular_file(error) && AnsiCompareText(it->path().extension().string(), ".jtl") == 0) return true;
  }
  return false;
}

// Gives nullptr both when no component has the name and when the one found is not an action.
TBasicAction* Tdm::FindAction(const WideString& Name) const {
  return dynamic_cast<TBasicAction*>(FindComponent(UTF8Encode(Name)));
}

// Turns one command name into a toolbar item and appends it. Three commands get split buttons with
// their own sub-menus, those in PlainCommands a simple button, and "Separator" a separator. An
// unknown or empty name adds nothing, so a layout naming a command that has since gone still
// loads.
void Tdm::AddToolbarItem(TSpTBXToolbar* Toolbar, const WideString& Name, const TToolbarCommandEntry* Entry,
                         Integer Mode) {
  // The entry's command name wins over Name when both are given.
  const WideString name = Entry != nullptr ? Entry->CommandName : Name;
  if (name.empty() || Toolbar == nullptr) return;
  TTBCustomItem* items = Toolbar->Items();
  if (name == u"Separator") {
    items->Add(new TSpTBXSeparatorItem(nullptr));
    return;
  }
  // A split button: its left part runs the action, its arrow drops the
  // sub-items down.
  auto splitButton = [&](const char16_t* Action) {
    auto* button = new TSpTBXSubmenuItem(nullptr);
    button->SetDropdownCombo(true);
    button->SetTag(-1);
    button->SetSubMenuImages(ImageListSmall);
    button->SetAction(FindAction(Action));
    SetToolbarItemCaptionMode(button, Mode);
    items->Add(button);
    return button;
  };
  // Sub-items go without a caption mode; Mode applies to the toolbar's own buttons alone.
  auto actionItem = [&](TTBCustomItem* Parent, const char16_t* Action) {
    auto* item = new TSpTBXItem(nullptr);
    item->SetAction(FindAction(Action));
    Parent->Add(item);
  };
  // The item shows the data module's own list, the same one that "Clear History" empties.
  auto recentList = [&](TTBCustomItem* Parent, TTBMRUList* List) {
    auto* item = new TSpTBXMRUListItem(nullptr);
    item->SetMRUList(List);
    Parent->Add(item);
  };
  auto captioned = [&](TTBCustomItem* Parent, const char16_t* Caption, TNotifyEvent Click) {
    auto* item = new TSpTBXItem(nullptr);
    item->SetCaption(Caption);
    item->OnClick = std::move(Click);
    Parent->Add(item);
  };
  auto separator = [](TTBCustomItem* Parent) { Parent->Add(new TSpTBXSeparatorItem(nullptr)); };
  if (name == u"actOpenDatabase") {
    TTBCustomItem* button = splitButton(u"actOpenDatabase");
    actionItem(button, u"actOpenDatabase");
    separator(button);
    recentList(button, mruDatabases);
    separator(button);
    captioned(button, u"Clear History", [this](TObject*) { mruDatabases->Clear(); });
  } else if (name == u"actOpenJotlet") {
    TTBCustomItem* button = splitButton(u"actOpenJotlet");
    actionItem(button, u"actLaunchFilesExplorer");
    recentList(button, MRUJotlets);
    separator(button);
    captioned(button, u"Clear History", [this](TObject*) { MRUJotlets->Clear(); });
    separator(button);
    // The sub-menu appears only if the folder holds a jotlet file while the toolbar is being
    // built; files that arrive later do not add it until the next build.
    auto folderMenu = [&](const AnsiString& Folder, const char16_t* Caption, Integer Image, Integer Tag,
                          bool FolderAsHint) {
      if (!HasJotletFiles(UTF8Decode(Folder))) return;
      auto* menu = new TSpTBXSubmenuItem(nullptr);
      menu->SetCaption(Caption);
      menu->SetImageIndex(Image);
      menu->SetTag(Tag);
      if (FolderAsHint) menu->SetHint(UTF8Decode(Folder));
      // The handler outlives this call, so it captures the data module alone and none of the
      // locals. The hook is tested at each popup, so it may be assigned after the toolbar is
      // built.
      menu->OnPopup = [this](TObject* Sender) {
        if (sbmJotletsFilesPopup) sbmJotletsFilesPopup(Sender);
      };
      button->Add(menu);
    };
    folderMenu(FFolders.JotletFolder, u"Open from Jotlets Folder", JotletFolderImage, 0, false);
    folderMenu(FFolders.ReceivedNotesFolder, u"Received Notes", ReceivedNotesImage, 1, true);
    separator(button);
    captioned(button, u"Cancel", nullptr);
  } else if (name == u"actStartCheckingMails") {
    TTBCustomItem* button = splitButton(u"actStartCheckingMails");
    button->OnPopup = [this](TObject* Sender) {
      if (smiCheckMailPopup) smiCheckMailPopup(Sender);
    };
  } else if (IsPlainToolbarCommand(name)) {
    TBasicAction* action = FindAction(name);
    // Unlike the split buttons, a plain command without an action gets no button at all.
    if (action == nullptr) return;
    auto* button = new TSpTBXItem(nullptr);
    button->SetAction(action);
    SetToolbarItemCaptionMode(button, Mode);
    items->Add(button);
  }
}

// Rebuilds the window's toolbars from a saved layout. Each image list parameter serves one size of
// the main toolbar; the sections toolbar takes the data module's own lists.
void Tdm::LoadToolbarLayout(TComponent* Window, const AnsiString& LayoutName, TCustomImageList* Images32,
                            TCustomImageList* Images24, TCustomImageList* Images16) {
  if (Window == nullptr) return;
  TplixRegistry store(FFolders.SettingsFileName());
  const AnsiString section = Window->Name() + "\\" + LayoutName;
  // Without a saved section the toolbars stay as they are; the key is not created here.
  if (!store.KeyExists(section) || !store.OpenKey(section, false)) return;
  for (Integer c = Window->ComponentCount() - 1; c >= 0; --c) {
    auto* toolbar = dynamic_cast<TSpTBXToolbar*>(Window->Components(c));
    // A toolbar without a popup menu or without images takes no part in layouts.
    if (toolbar == nullptr || toolbar->PopupMenu() == nullptr || toolbar->Images() == nullptr) continue;
    const AnsiString t = toolbar->Name();
    const Integer size = store.ValueExists(t + "_ImageSize") ? store.ReadInteger(t + "_ImageSize") : DefaultImageSize;
    TCustomImageList* images;
    if (toolbar->Caption() == MainToolbarCaption)
      images = ListOfSize(size, Images16, Images24, Images32);
    else if (toolbar->Caption() == SectionsToolbarCaption)
      images = ListOfSize(size, ImageListSectionsSmall, ImageListSectionsMedium, ImageListSectionsLarge);
    else
      continue;
    if (images != nullptr) toolbar->SetImages(images);
    const Integer count = store.ValueExists(t + "_Items.Count") ? store.ReadInteger(t + "_Items.Count") : 0;
    const Integer mode = store.ValueExists(t + "_Items.Captions") ? store.ReadInteger(t + "_Items.Captions") : 0;
    // With no stored items the toolbar keeps its present ones, though its image size may already
    // have changed.
    if (count <= 0) continue;
    toolbar->BeginUpdate();
    try {
      toolbar->Items()->Clear();
      for (Integer i = 0; i < count; ++i) {
        const AnsiString key = ItemKey(t, i);
        // A missing key gives an empty name, which AddToolbarItem passes over.
        AddToolbarItem(toolbar, store.ValueExists(key) ? UTF8Decode(store.ReadString(key)) : WideString(), nullptr,
                       mode);
      }
    } catch (...) {
      // BeginUpdate needs its EndUpdate on this path too, or the toolbar would stay locked after
      // an exception.
      toolbar->EndUpdate();
      throw;
    }
    toolbar->EndUpdate();
  }
  store.CloseKey();
  store.Close();
}

// Writes what LoadToolbarLayout reads, creating the section when needed; the key names in both
// must stay the same.
void Tdm::SaveToolbarLayout(TComponent* Window, const AnsiString& LayoutName) {
  if (Window == nullptr) return;
  TplixRegistry store(FFolders.SettingsFileName());
  if (!store.OpenKey(Window->Name() + "\\" + LayoutName, true)) return;
  for (Integer c = 0; c < Window->ComponentCount(); ++c) {
    auto* toolbar = dynamic_cast<TSpTBXToolbar*>(Window->Components(c));
    if (toolbar == nullptr || toolbar->PopupMenu() == nullptr) continue;
    const AnsiString t = toolbar->Name();
    // The width of the image list is the stored size. It is written before the caption test, so
    // other toolbars with a popup menu get this value as well, but loading skips them.
    if (toolbar->Images() != nullptr) store.WriteInteger(t + "_ImageSize", toolbar->Images()->Width());
    if (toolbar->Caption() != MainToolbarCaption && toolbar->Caption() != SectionsToolbarCaption) continue;
    TTBCustomItem* items = toolbar->Items();
    store.WriteInteger(t + "_Items.Captions", ToolbarCaptionMode(toolbar));
    // The count covers every item, including those that have neither an action nor the separator
    // kind and so write no key of their own.
    store.WriteInteger(t + "_Items.Count", items->Count());
    for (Integer i = 0; i < items->Count(); ++i) {
      const TTBCustomItem* item = items->Items(i);
      if (item->ItemKind() == ikSeparator)
        store.WriteString(ItemKey(t, i), "Separator");
      else if (item->Action() != nullptr)
        store.WriteString(ItemKey(t, i), item->Action()->Name());
    }
  }
  store.CloseKey();
  store.Close();
}

void Tdm::SetToolbarDisplayMode(TSpTBXToolbar* Toolbar, Integer Mode) {
  // A mode outside 0 to 2 is refused before the toolbar is touched.
  if (Toolbar == nullptr || Mode < 0 || Mode > 2) return;
  Toolbar->BeginUpdate();
  // Reaches the toolbar's direct items, not the entries of their sub-menus.
  for (Integer i = 0; i < Toolbar->Items()->Count(); ++i) SetToolbarItemCaptionMode(Toolbar->Items()->Items(i), Mode);
  Toolbar->EndUpdate();
}
