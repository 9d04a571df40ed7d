/*
 * Builds the bar's pop-up menus once, in the constructor, out of small Add helpers, then refreshes
 * their changing parts whenever one opens. An item works either through an action found by name in
 * the data module or through a closure that calls FBar, dm or this object. The opening handlers
 * refill the lists of databases, Jotlets, layouts and bookmarks, and UpdateItems sets visibility
 * and check marks from the state of FBar. Items are found again by caption text, so a caption
 * changed where it is added must also be changed where it is looked for.
 */
#include "shell/MiniBarMenus.h"

#include <algorithm>
#include <filesystem>
#include <memory>

#include "controls/Balloon.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "platform/rtl/Unicode.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/Menus.h"
#include "platform/rtl/FilePaths.h"
#include "platform/vcl/ShellLauncher.h"
#include "platform/win/CommandLine.h"
#include "shell/ShellDialogs.h"
#include "shell/SmallMain.h"
#include "shell/TaskCSVImport.h"

namespace {

namespace fs = std::filesystem;

// The section commands: the tray's order, then where the main menu differs
// (Reports before Resources).
constexpr const char16_t* TraySections[] = {u"actGoToHome",      u"actGoToBookmarks", u"actGoToCalendar",
                                            u"actGoToContacts",  u"actGoToNotes",     u"actGoToFinance",
                                            u"actGoToJournal",   u"actGoToMail",      u"actGoToNoteboard",
                                            u"actGoToPlanner",   u"actGoToResources", u"actGoToReports",
                                            u"actGoToTasks",     u"actGoToPasswords"};
// Holds the same fourteen names as TraySections with the entries at index 10 and 11 exchanged, so
// a new section has to be entered in both arrays.
constexpr const char16_t* MainSections[] = {u"actGoToHome",      u"actGoToBookmarks", u"actGoToCalendar",
                                            u"actGoToContacts",  u"actGoToNotes",     u"actGoToFinance",
                                            u"actGoToJournal",   u"actGoToMail",      u"actGoToNoteboard",
                                            u"actGoToPlanner",   u"actGoToReports",   u"actGoToResources",
                                            u"actGoToTasks",     u"actGoToPasswords"};

// The index is the number handed to SetBarPosition: 0 is "Top, Left", 4 is "Bottom, Center", 6 is
// "Center, Center". Reordering the captions would move the bar to the wrong place.
constexpr const char16_t* PositionCaptions[] = {u"Top, Left",    u"Top, Center",    u"Top, Right",
                                                u"Bottom, Left", u"Bottom, Center", u"Bottom, Right",
                                                u"Center, Center"};

// The toolbar items the data module fills, mirrored as menu items (four
// folder levels deep, each folder filled as it would be when opened).
void MirrorItems(TTBCustomItem* Source, TMenuItem* Target, Integer Depth) {
  for (Integer i = 0; i < Source->Count(); ++i) {
    TTBCustomItem* item = Source->Items(i);
    // Hidden source items are left out altogether, so positions in Target need not match positions
    // in Source.
    if (!item->Visible()) continue;
    auto* mirror = new TMenuItem(Target);
    mirror->SetCaption(item->Caption());
    mirror->SetHint(item->Hint());
    mirror->SetEnabled(item->Enabled());
    Target->Add(mirror);
    // The popup handler has to run before the recursion, because it is what puts the children into
    // the item. Depth falls by one per level: a call with 4 opens folders at 4, 3, 2 and 1, and at
    // 0 an item becomes a plain clickable entry even if it is a folder.
    if (item->OnPopup && Depth > 0) {
      item->OnPopup(item);
      MirrorItems(item, mirror, Depth - 1);
    } else if (item->Count() > 0 && Depth > 0) {
      MirrorItems(item, mirror, Depth - 1);
    } else {
      mirror->OnClick = [item](TObject*) { item->Click(); };
    }
  }
}

}  // namespace

// Each menu gets its own items, since a TMenuItem sits under one parent; that is why the same
// helpers run several times. The menus are owned by the bar, but their handlers capture this, so
// the object must stay at its address for as long as a menu can be used. Actions are looked up
// while this runs, so dm has to be set up beforehand for the command items to show.
TMiniBarMenus::TMiniBarMenus(TSmallMain& Bar) : FBar(Bar) {
  // The tray menu.
  TrayMenu = NewMenu("pmTray");
  TMenuItem* tray = TrayMenu->Items();
  AddToolsItems(AddSub(tray, u"Tools"));
  AddAction(tray, u"actStartCheckingMails", u"Check All Accounts For New Messages");
  AddLine(tray);
  AddSections(tray, false);
  AddLine(tray);
  AddShowHide(tray);
  {
    TMenuItem* options = AddSub(tray, u"MiniBar Options");
    AddShowHide(options);
    // This first fill matters little to the user, as the list is rebuilt on opening, but it gives
    // the sub-menu its entries from the start.
    FillStyleList(AddSub(options, u"MiniBar Style"));
    AddPositions(AddSub(options, u"Set Position"));
    AddBarSwitches(options);
  }
  AddLine(tray);
  AddAction(tray, u"actNewJotlet", u"Create New Jotlet");
  FillJotletMenu(AddSub(tray, u"Reopen Jotlet"));
  {
    TMenuItem* help = AddSub(tray, u"Help");
    AddAction(help, u"actHelp", u"Help...");
    AddAction(help, u"actRoughGuide", u"Rough Guide to Vellumix");
    AddAction(help, u"actCheckForUpdates", u"Check For Updates");
    AddAction(help, u"actCustomerSupport", u"Customer Support");
    AddAction(help, u"actFeedback", u"Getting Started");
    AddAction(help, u"actHarlaxonWebSite", u"Harlaxon Online...");
    AddAction(help, u"actAbout", u"About Vellumix");
  }
  AddItem(tray, u"Close and Exit Vellumix", [this] { FBar.Close(); });

  // The main menu (bar object sbMenu1).
  MainMenu = NewMenu("pmMain");
  TMenuItem* main = MainMenu->Items();
  AddAction(main, u"actOpenDatabase", u"Open Database...");
  // Left empty here; the opening handler below finds it by its caption and fills it from the
  // recent databases.
  AddSub(main, u"Reopen");
  AddAction(main, u"actCloseDatabase", u"Close Current Database");
  // Until the sections print, the open database's folders preview here.
  AddAction(main, u"actPrintPreviewNavigation", u"Print Preview");
  AddLine(main);
  AddAction(main, u"actNewJotlet", u"Create New Jotlet");
  FillJotletMenu(AddSub(main, u"Reopen Jotlet"));
  // Until the full MiniBar, contacts are added and edited from here too.
  AddAction(main, u"actAddNewContact", u"Add New Contact");
  AddAction(main, u"actEditContact", u"Edit Contact Details");
  AddToolsItems(AddSub(main, u"Tools"));
  {
    TMenuItem* bar = AddSub(main, u"MiniBar");
    AddShowHide(bar);
    FillStyleList(AddSub(bar, u"MiniBar Style"));
    AddPositions(AddSub(bar, u"Set Position"));
    AddBarSwitches(bar);
  }
  AddLine(main);
  AddSections(main, true);
  AddItem(main, u"Close and Exit Vellumix", [this] { FBar.Close(); });

  // The right-click menu of the bar.
  BarMenu = NewMenu("pmBar");
  AddShowHide(BarMenu->Items());
  FillStyleList(AddSub(BarMenu->Items(), u"MiniBar Style"));
  AddItem(BarMenu->Items(), u"Close and Exit Vellumix", [this] { FBar.Close(); });

  // The layouts menu (bar object sbLayouts).
  LayoutsMenu = NewMenu("pmLayouts");
  AddPositions(AddSub(LayoutsMenu->Items(), u"Set Position"));
  {
    TMenuItem* theme = AddSub(LayoutsMenu->Items(), u"Set Color Theme to");
    for (const char16_t* name : {u"actThemeSetToHarlaxon", u"actThemeSetToHarlaxonLight", u"actThemeSetWindows",
                                 u"actThemeCustom"})
      AddAction(theme, name);
  }
  FillStyleList(AddSub(LayoutsMenu->Items(), u"MiniBar Style"));
  AddBarSwitches(LayoutsMenu->Items());
  {
    // Hidden, as the bar's own colour is chosen in the settings.
    TMenuItem* tint = AddSub(LayoutsMenu->Items(), u"Change Color of MiniBar");
    // UpdateItems does not know this caption, so nothing in this class makes the sub-menu visible
    // again.
    tint->SetVisible(false);
    AddItem(tint, u"Default", [this] {
      FBar.TintColor = 0;
      FBar.PaintLayered();
    });
  }

  BookmarksMenu = NewMenu("pmBookmarks");
  ToolsMenu = NewMenu("pmTools");
  AddToolsItems(ToolsMenu->Items());
  JotletMenu = NewMenu("pmJotlets");
  ThemeMenu = NewMenu("pmTheme");
  for (const char16_t* name : {u"actThemeSetToHarlaxon", u"actThemeSetToHarlaxonLight", u"actThemeSetWindows",
                               u"actThemeCustom", u"actChangeBaseFont", u"actChangeMenuFont"})
    AddAction(ThemeMenu->Items(), name);

  // The lists that change are filled as their menu opens.
  for (TPopupMenu* menu : {TrayMenu, MainMenu, BarMenu, LayoutsMenu, ToolsMenu, ThemeMenu})
    menu->OnPopup = [this, menu](TObject*) {
      // The caption must match in full, so "Reopen Jotlet" is not taken for this item.
      if (TMenuItem* reopen = FindItem(menu->Items(), u"Reopen")) {
        reopen->Clear();
        // Each click handler holds a copy of its file name, because the recent list may have
        // changed by the time it is clicked.
        if (dm != nullptr && dm->mruDatabases != nullptr)
          for (const WideString& file : dm->mruDatabases->Items())
            AddItem(reopen, file, [file] { dm->mruDatabasesClick(nullptr, file); });
        // An entry that does nothing, which also keeps the sub-menu from being empty when there
        // are no recent databases.
        AddItem(reopen, u"Cancel", [] {});
      }
      // Refilling a sub-menu changes only that item's children, so the count and indexes of this
      // outer loop stay valid.
      for (Integer i = 0; i < menu->Items()->Count(); ++i) {
        TMenuItem* item = menu->Items()->Items(i);
        if (item->Caption() == u"Reopen Jotlet") FillJotletMenu(item);
        // The style list is nested one level down in the tray menu (under "MiniBar Options") and
        // the main menu (under "MiniBar"), but stands at the top level in the bar and layouts
        // menus, which the later test covers.
        if (item->Caption() == u"MiniBar Options" || item->Caption() == u"MiniBar")
          for (Integer j = 0; j < item->Count(); ++j)
            if (item->Items(j)->Caption() == u"MiniBar Style") FillStyleList(item->Items(j));
        if (item->Caption() == u"MiniBar Style") FillStyleList(item);
      }
      // Visibility and checks are read from the bar at opening time, so a change made through one
      // menu shows in the others the next time they open.
      UpdateItems(menu->Items());
    };
  // This menu is the Jotlet list itself rather than a holder of it, so its root is refilled; it
  // stays empty until first opened. The bookmarks menu below works the same way.
  JotletMenu->OnPopup = [this](TObject*) { FillJotletMenu(JotletMenu->Items()); };
  BookmarksMenu->OnPopup = [this](TObject*) { FillBookmarks(BookmarksMenu->Items()); };
}

TPopupMenu* TMiniBarMenus::NewMenu(const char* Name) {
  // The bar is the owner and frees the menu; this class only keeps the pointer.
  auto* menu = new TPopupMenu(&FBar);
  menu->SetName(Name);
  return menu;
}

// Searches depth first: an item is compared before its children, and its children before the next
// sibling. Root's own caption is not compared. Where a caption occurs twice, the one met first in
// that order wins.
TMenuItem* TMiniBarMenus::FindItem(TMenuItem* Root, const WideString& Caption) {
  if (Root == nullptr) return nullptr;
  for (Integer i = 0; i < Root->Count(); ++i) {
    TMenuItem* item = Root->Items(i);
    if (item->Caption() == Caption) return item;
    if (TMenuItem* inner = FindItem(item, Caption)) return inner;
  }
  return nullptr;
}

// The lookup happens once, when the item is made. With dm null or the name unknown, the item is
// still added but hidden, so callers always get a valid pointer and the order of the menu is kept.
TMenuItem* TMiniBarMenus::AddAction(TMenuItem* Parent, const char16_t* ActionName, const char16_t* Caption) {
  auto* item = new TMenuItem(Parent);
  TBasicAction* action = dm != nullptr ? dm->FindAction(ActionName) : nullptr;
  if (action != nullptr) item->SetAction(action);
  // Set after the action, so that a given caption replaces the one the action supplies; without
  // one the action's caption stays.
  if (Caption != nullptr) item->SetCaption(Caption);
  // Until the data module has the command, its item stays out of sight.
  if (action == nullptr) item->SetVisible(false);
  Parent->Add(item);
  return item;
}

// The callback is moved into the item's handler and lives as long as that handler, so whatever it
// captures by reference or pointer must last as long too.
TMenuItem* TMiniBarMenus::AddItem(TMenuItem* Parent, const WideString& Caption, std::function<void()> Click) {
  auto* item = new TMenuItem(Parent);
  item->SetCaption(Caption);
  item->OnClick = [Click = std::move(Click)](TObject*) { Click(); };
  Parent->Add(item);
  return item;
}

TMenuItem* TMiniBarMenus::AddSub(TMenuItem* Parent, const WideString& Caption) {
  auto* item = new TMenuItem(Parent);
  item->SetCaption(Caption);
  Parent->Add(item);
  return item;
}

// A menu item whose caption is a single hyphen is drawn as a separator line.
void TMiniBarMenus::AddLine(TMenuItem* Parent) { AddSub(Parent, u"-"); }

void TMiniBarMenus::AddSections(TMenuItem* Parent, bool MainOrder) {
  for (const char16_t* name : MainOrder ? MainSections : TraySections) AddAction(Parent, name);
}

void TMiniBarMenus::AddToolsItems(TMenuItem* Parent) {
  // The tool windows in the order of the data module's Tools menu, which
  // this list stands for until that menu is linked here.
  for (const char16_t* name : {u"actLaunchScratchpad", u"actLaunchIconLibrary", u"actPasswordGenerator",
                               u"actLaunchFilesExplorer", u"actEncryptFiles", u"actDecryptFiles", u"actBackupFiles"})
    AddAction(Parent, name);
  AddLine(Parent);
  for (const char16_t* name : {u"actManageMailAccounts", u"actManageMailRules", u"actLaunchFlagMarkers"})
    AddAction(Parent, name);
  AddLine(Parent);
  for (const char16_t* name : {u"actAppointmentCategories", u"actAppointmentTypes", u"actTaskCategories",
                               u"actTaskTypes", u"actPlannerEventCategories"})
    AddAction(Parent, name);
  AddLine(Parent);
  // The task list's import, until the tasks section window carries it.
  AddItem(Parent, u"Import Tasks from CSV...", [] {
    if (dm != nullptr) ImportTasksFromCSV(*dm);
  });
  AddLine(Parent);
  AddAction(Parent, u"actSettings");
}

// Both entries are added; UpdateItems later shows just the one that fits, so with the bar hidden
// only "Show MiniBar" is seen.
void TMiniBarMenus::AddShowHide(TMenuItem* Parent) {
  AddItem(Parent, u"Show MiniBar", [this] { FBar.ShowBar(); });
  AddItem(Parent, u"Hide MiniBar", [this] { FBar.HideBar(); });
}

void TMiniBarMenus::AddPositions(TMenuItem* Parent) {
  // The bound must equal the number of PositionCaptions. The tag is captured by value, so the
  // third entry, for example, calls SetBarPosition(2).
  for (Integer tag = 0; tag < 7; ++tag) {
    TMenuItem* item = AddItem(Parent, PositionCaptions[tag], [this, tag] { FBar.SetBarPosition(tag); });
    item->SetTag(tag);
  }
}

// The handlers only flip the flags in FBar. The check marks are not touched here; UpdateItems sets
// them when the menu next opens.
void TMiniBarMenus::AddBarSwitches(TMenuItem* Parent) {
  AddItem(Parent, u"Show MiniBar Help Bubbles", [this] {
    FBar.ShowBubbleHints = !FBar.ShowBubbleHints;
    // The balloon is told to close whichever way the switch goes, so no bubble from the earlier
    // setting stays up.
    FBar.Balloon->StartClosing();
  });
  AddItem(Parent, u"Fade MiniBar when Mouse Not Over Window", [this] {
    FBar.FadeIfMouseOut = !FBar.FadeIfMouseOut;
    // The flag alone changes nothing on screen; the repaint lets the new setting show at once.
    FBar.PaintLayered();
  });
  AddItem(Parent, u"Auto Hide MiniBar", [this] {
    FBar.AutoHide = !FBar.AutoHide;
    FBar.PaintLayered();
  });
}

// The update handlers: Show and Hide by the bar's visibility, the switches'
// checks.
void TMiniBarMenus::UpdateItems(TMenuItem* Root) {
  for (Integer i = 0; i < Root->Count(); ++i) {
    TMenuItem* item = Root->Items(i);
    const WideString& c = item->Caption();
    // The captions compared here are those given in AddShowHide and AddBarSwitches. An item
    // matching none is left as it is, but its children are still visited.
    if (c == u"Hide MiniBar") {
      item->SetVisible(FBar.Visible());
      item->SetEnabled(FBar.Visible());
    } else if (c == u"Show MiniBar") {
      item->SetVisible(!FBar.Visible());
      item->SetEnabled(!FBar.Visible());
    } else if (c == u"Show MiniBar Help Bubbles") {
      item->SetChecked(FBar.ShowBubbleHints);
    } else if (c == u"Fade MiniBar when Mouse Not Over Window") {
      item->SetChecked(FBar.FadeIfMouseOut);
    } else if (c == u"Auto Hide MiniBar") {
      item->SetChecked(FBar.AutoHide);
    }
    UpdateItems(item);
  }
}

std::vector<WideString> TMiniBarMenus::LayoutNames() const {
  std::vector<WideString> names;
  std::error_code error;
  // With the error code passed in, a folder that cannot be opened yields an iterator already at
  // its end, so the result is an empty list instead of an exception.
  for (const fs::directory_entry& entry : fs::directory_iterator(FBar.LayoutFolder(), error)) {
    const AnsiString file = entry.path().filename().string();
    // Both tests ignore case. "Blue.mbd" is kept and listed as "Blue"; the default layout is
    // dropped because FillStyleList puts it first itself.
    if (LowerCase(entry.path().extension().string()) != ".mbd" || LowerCase(file) == "default.mbd") continue;
    names.push_back(UTF8Decode(entry.path().stem().string()));
  }
  // A directory is read in no particular order, so the names are sorted to keep the menu steady.
  std::sort(names.begin(), names.end());
  return names;
}

void TMiniBarMenus::FillStyleList(TMenuItem* Menu) {
  Menu->Clear();
  AddItem(Menu, u"Run MiniBar Editor", [this] { RunBarEditor(); });
  // Only the file name is compared, not the folder. A LayoutFile ending in "Blue.mbd" gives
  // "blue.mbd", which equals the lower-cased caption "Blue" plus ".mbd", so that entry gets the
  // check.
  const AnsiString current = LowerCase(fs::path(FBar.LayoutFile).filename().string());
  std::vector<WideString> captions{u"Default"};
  for (const WideString& name : LayoutNames()) captions.push_back(name);
  for (const WideString& caption : captions) {
    // The caption is copied into the handler, as the captions list ends with this function.
    TMenuItem* item = AddItem(Menu, caption, [this, caption] { ChooseLayout(caption); });
    item->SetChecked(LowerCase(UTF8Encode(caption) + ".mbd") == current);
  }
  AddItem(Menu, u"Cancel", [] {});
}

void TMiniBarMenus::ChooseLayout(const WideString& Caption) {
  // No separator is added between the parts, so LayoutFolder() has to end with one.
  FBar.LayoutFile = FBar.LayoutFolder() + UTF8Encode(Caption) + ".mbd";
  // The bar is rebuilt from the new file before it is painted; the other order would paint the old
  // layout.
  FBar.BuildBar();
  FBar.PaintLayered();
}

void TMiniBarMenus::RunBarEditor() {
  // The editor is looked for beside the running program, whose path is the first command-line
  // entry.
  const AnsiString editor = ExtractFilePath(ParamStr(0)) + "vxMiniBarDesigner";
  std::error_code error;
  // The error code form answers false on a failed lookup instead of throwing, so a missing or
  // unreadable file ends in the message. Without a data module or its dialogs the method returns
  // silently.
  if (!fs::is_regular_file(editor, error)) {
    if (dm != nullptr && dm->Dialogs != nullptr) dm->Dialogs->ShowMessage(TDataModuleMessage::Error, NoBarEditorText);
    return;
  }
  ShellLauncher().StartProgram(editor, {});
}

// Used both for the "Reopen Jotlet" sub-menus and for the root of JotletMenu, so it must clear and
// refill whatever it is given without relying on its parent.
void TMiniBarMenus::FillJotletMenu(TMenuItem* Menu) {
  Menu->Clear();
  AddAction(Menu, u"actNewJotlet", u"Create New Jotlet");
  if (dm != nullptr && dm->MRUJotlets != nullptr)
    for (const WideString& file : dm->MRUJotlets->Items())
      AddItem(Menu, UTF8Decode(fs::path(UTF8Encode(file)).stem().string()),
              [file] { dm->MRUJotletsClick(nullptr, file); });
  TMenuItem* folder = AddSub(Menu, u"Open from Notes Folder");
  if (dm != nullptr) {
    std::error_code error;
    std::vector<fs::path> files;
    // A folder that cannot be opened leaves the list empty, and the sub-menu then has no entries.
    // The extension is compared without regard to case.
    for (const fs::directory_entry& entry : fs::directory_iterator(dm->Folders().JotletFolder, error))
      if (LowerCase(entry.path().extension().string()) == ".jtl") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
      const WideString name = UTF8Decode(file.string());
      AddItem(folder, UTF8Decode(file.stem().string()), [name] { dm->MRUJotletsClick(nullptr, name); });
    }
  }
  AddItem(Menu, u"Cancel", [] {});
}

void TMiniBarMenus::FillBookmarks(TMenuItem* Menu) {
  Menu->Clear();
  auto* label = AddSub(Menu, u"Folder Name");
  // The first line is a heading, disabled so that it cannot be chosen. Without a data module it is
  // all the menu holds.
  label->SetEnabled(false);
  if (dm == nullptr) return;
  // The data module fills a toolbar sub-menu; its items are shown here.
  TSpTBXSubmenuItem source(nullptr);
  source.SetTag(0);
  dm->sbmGoToURLsPopup(&source);
  MirrorItems(&source, Menu, 4);
}
