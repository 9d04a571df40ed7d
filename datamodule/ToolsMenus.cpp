// The menus the data module fills each time they open (the tools menu, its
// Run Report list, the per-account mail-check menu), the window commands
// (a new browser window, opening a Jotlet, clearing the recent lists,
// locking toolbars) and the date validation every date editor shares.
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "controls/PlixPngImageList.h"
#include "datamodule/DataModuleDialogs.h"
#include "datamodule/MenuItems.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/SectionWindows.h"
#include "datamodule/ToolbarLayouts.h"
#include "datamodule/uDM.h"
#include "engine/foundations/WideStringList.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Strings.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/toolbar/TBXToolbars.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/Forms.h"
#include "platform/win/FastIniFile.h"

namespace {

// Rights are plain numbers handed to FSignIn.HasRight. Seeing the Run Report submenu and running a
// report are separate rights, and smiToolsRunReportPopup asks for both.
constexpr Integer RightAccessReports = 10;
constexpr Integer RightRunReports = 20;
constexpr Integer RightReceiveMail = 80;
constexpr Integer SectionReports = 8;
constexpr Integer ReportItemImage = 39;
// Accounts in one level of the mail-check menu before a "More..." level
// (the first level holds one less).
constexpr Integer MailMenuLevelSize = 20;

// Ties a report's table to the submenu it is listed under. Table is compared exactly with the
// ReportTable value of the reports file, and Right decides whether the user gets that submenu at
// all.
struct TReportGroupEntry {
  const char16_t* Caption;
  Integer Image;
  Integer Right;
  const char* Table;
};

// The order here is the order of the submenus. smiToolsRunReportPopup keeps a second array with
// the same indexes, so an entry may be added or moved without touching the code there.
constexpr TReportGroupEntry ReportGroups[] = {
    {u"Calendar Events", 10, 1, "Events"},   {u"Contacts", 11, 2, "Contacts"},
    {u"Finance Transactions", 42, 103, "Finance"}, {u"Journals", 13, 5, "Journals"},
    {u"Bookmarks", 22, 7, "Bookmarks"},      {u"Messages", 26, 9, "Messages"},
    {u"Noteboard", 14, 8, "Noteboard"},      {u"Planner", 16, 6, "Planner"},
    {u"Resources", 40, 12, "Resources"},     {u"Documents", 15, 4, "Documents"},
    {u"Tasks", 17, 3, "Tasks"},
};

void AddSeparator(TTBCustomItem* Menu) { AddMenuItem<TSpTBXSeparatorItem>(Menu, WideString()); }

}  // namespace

// The list is built on the first call and lives until the program ends, so callers may keep the
// reference.
const std::vector<const char*>& MainToolbarCommands() {
  static const std::vector<const char*> names = {
      "actCreateDatabase",      "actOpenDatabase",       "actBackupDatabase",    "actIncrementalIndex",
      "actBuildIndexTasks",     "actLaunchVxBrowser",    "actStartCheckingMails", "actLaunchIconLibrary",
      "actLaunchFilesExplorer", "actPasswordGenerator",  "actShowCalculator",    "actLaunchScratchpad",
      "actLaunchQuerySearcher", "actSettings",           "actNewJotlet",         "actOpenJotlet",
      "actNoteServerOn",        "actNoteServerOff",      "actAddNewAppointment", "actAddNewContact",
      "actAddNewTask",          "actAddNewBookmark",     "actAddNewPassword",    "actAddNewMail",
      "actAddNewDraft",         "actDoNotDisturb",       "actAddNewJournal",     "actAddNewNote"};
  return names;
}

// Makes the two window actions and an empty tools submenu. The submenu gets its items only when it
// first opens, by way of ToolsSubmenuItemPopup.
void Tdm::CreateToolsMenus() {
  auto action = [this](TAction*& Field, const char* Name, const char16_t* Caption, const char16_t* Hint) {
    // The data module is passed as the owner and the field keeps the pointer for later use. The
    // name has to match the one FillToolsMenu gives to FindAction, or the menu item stays unbound
    // and hidden.
    Field = new TAction(this);
    Field->SetName(Name);
    Field->SetCategory(u"Tools");
    Field->SetCaption(Caption);
    if (Hint != nullptr) Field->SetHint(Hint);
  };
  action(actLaunchVxBrowser, "actLaunchVxBrowser", u"New Window", u"Opens a new window");
  actLaunchVxBrowser->OnExecute = [this](TObject* Sender) { actLaunchVxBrowserExecute(Sender); };
  action(actOpenJotlet, "actOpenJotlet", u"Open Jotlet...", u"Open a Jotlet...");
  actOpenJotlet->OnExecute = [this](TObject* Sender) { actOpenJotletExecute(Sender); };
  // A sender that is not a toolbar item becomes null in the cast, and CheckMailPopup returns at
  // once on null.
  smiCheckMailPopup = [this](TObject* Sender) { CheckMailPopup(dynamic_cast<TTBCustomItem*>(Sender)); };

  ToolsSubmenuItem = new TSpTBXSubmenuItem(this);
  ToolsSubmenuItem->SetName("ToolsSubmenuItem");
  ToolsSubmenuItem->SetCaption(u"tools");
  ToolsSubmenuItem->OnPopup = [this](TObject*) { ToolsSubmenuItemPopup(); };
}

// Builds the whole tools menu and sets smiAdmin and smiToolsRunReport, which ToolsSubmenuItemPopup
// uses right afterwards. Actions are looked up while the menu is being filled, so they have to
// exist before it first opens.
void Tdm::FillToolsMenu() {
  TTBCustomItem* menu = ToolsSubmenuItem;
  menu->Clear();
  // Items of commands not built yet stay hidden until their action exists.
  auto command = [this](TTBCustomItem* Menu, const char16_t* Name, const char16_t* Caption, const char16_t* Hint) {
    auto* item = AddMenuItem<TSpTBXItem>(Menu, Caption);
    if (TBasicAction* action = FindAction(Name)) {
      item->SetAction(action);
      // The caption is set again after the action is bound, because binding can bring the action's
      // own caption with it. The hint below is set late for the same reason.
      item->SetCaption(Caption);
    } else {
      item->SetVisible(false);
    }
    if (Hint != nullptr) item->SetHint(Hint);
    return item;
  };
  command(menu, u"actLaunchQuerySearcher", u"Database Search", nullptr);
  command(menu, u"actDoNotDisturb", u"Do Not Disturb", u"Enable or Disable Reminder Alarms and other Timer Events");
  AddSeparator(menu);
  command(menu, u"actSettings", u"Settings and Preferences", nullptr);
  AddSeparator(menu);
  smiAdmin = AddMenuItem<TSpTBXSubmenuItem>(menu, u"Admin");
  // The list files' items: each opens its file (made from its defaults when
  // missing) by its tag.
  auto listFile = [this](TTBCustomItem* Menu, Integer Tag) {
    // The caption comes from the list file table, and the first entry with the tag wins. A tag
    // without an entry adds nothing to the menu.
    for (const TListFileSpec& spec : ListFileSpecs())
      if (spec.Tag == Tag) {
        auto* item = AddMenuItem<TSpTBXItem>(Menu, spec.Caption);
        item->SetTag(Tag);
        item->OnClick = [this](TObject* Sender) { smiDefaultRichTextTemplateClick(Sender); };
        return item;
      }
    // The cast gives both returns of the lambda the same type; a bare nullptr would not compile
    // with the deduced return type.
    return static_cast<TSpTBXItem*>(nullptr);
  };
  // The items appear in the order of these calls, not in the order of their tags.
  listFile(smiAdmin, 15);
  listFile(smiAdmin, 16);
  TTBCustomItem* messageDefaults = AddMenuItem<TSpTBXSubmenuItem>(smiAdmin, u"Edit Message Defaults");
  for (Integer tag : {0, 1, 2, 3, 11, 12}) listFile(messageDefaults, tag);
  listFile(smiAdmin, 18);
  AddSeparator(smiAdmin);
  TTBCustomItem* manage = AddMenuItem<TSpTBXSubmenuItem>(smiAdmin, u"Manage Types, Categories, Flags");
  command(manage, u"actLaunchFlagMarkers", u"Flag Markers", nullptr);
  command(manage, u"actAppointmentCategories", u"Event Categories", nullptr);
  command(manage, u"actAppointmentTypes", u"Event Types", nullptr);
  command(manage, u"actTaskCategories", u"Task Categories", nullptr);
  command(manage, u"actTaskTypes", u"Task Types", nullptr);
  command(manage, u"actPlannerEventCategories", u"Planner Event Categories", nullptr);
  command(manage, u"actEditTaxRates", u"Tax Rates", u"Manage, Add and Edit Tax Rates");
  command(manage, u"actFinanceTypes", u"Finance Types", nullptr);
  command(manage, u"actFinanceCategories", u"Finance Categories", nullptr);
  command(manage, u"actResourceTypes", u"Resource Types", nullptr);
  command(manage, u"actResourceCategories", u"Resource Categories", nullptr);
  TTBCustomItem* contactDefaults = AddMenuItem<TSpTBXSubmenuItem>(smiAdmin, u"Edit Contact Defaults");
  // Tags 4 to 10 are one unbroken run of seven list files, while the message defaults above need
  // an explicit list because theirs jump from 3 to 11.
  for (Integer tag = 4; tag <= 10; ++tag) listFile(contactDefaults, tag);
  TTBCustomItem* noteDefaults = AddMenuItem<TSpTBXSubmenuItem>(smiAdmin, u"Edit Note Editor Defaults");
  listFile(noteDefaults, 13);
  listFile(noteDefaults, 14);
  AddMenuItem<TSpTBXItem>(smiAdmin, u"Edit Messages White List")->SetVisible(false);
  AddMenuItem<TSpTBXItem>(smiAdmin, u"Edit Messages Black List")->SetVisible(false);
  AddSeparator(smiAdmin);
  listFile(smiAdmin, 17);
  listFile(smiAdmin, 19);
  AddSeparator(smiAdmin);
  command(smiAdmin, u"actBuildIndexTasks", u"Build Complete Full Text Index (slow)", nullptr);
  command(smiAdmin, u"actIncrementalIndex", u"Incremental Quick Index", nullptr);
  command(smiAdmin, u"actFixOrphanedRecords", u"Delete Orphaned Records", nullptr);
  AddSeparator(smiAdmin);
  command(smiAdmin, u"actClearDownloadCache", u"Clear All Cookies and Cache", nullptr);
  command(smiAdmin, u"actIESettings", u"Windows Internet Settings", nullptr);
  AddSeparator(menu);
  // The submenu is left empty here and is filled again each time it opens, so changes to the
  // reports file show without rebuilding the tools menu.
  smiToolsRunReport = AddMenuItem<TSpTBXSubmenuItem>(menu, u"Run Report...");
  smiToolsRunReport->OnPopup = [this](TObject* Sender) {
    smiToolsRunReportPopup(static_cast<TTBCustomItem*>(Sender));
  };
  AddSeparator(menu);
  command(menu, u"actLaunchVxBrowser", u"New Window", u"Opens a new window");
  command(menu, u"actLaunchScratchpad", u"Scratchpad", u"Quotations, Common Phrases, Signatures, Addresses..");
  command(menu, u"actLaunchIconLibrary", u"Icon Library", u"Manage Icon Library");
  command(menu, u"actPasswordGenerator", u"Password Generator", nullptr);
  command(menu, u"actShowCalculator", u"Expression Calculator", nullptr);
  command(menu, u"actLaunchFilesExplorer", u"Files Explorer", u"Launch File Explorer");
  command(menu, u"actEncryptFiles", u"Encrypt Files...", nullptr);
  command(menu, u"actDecryptFiles", u"Decrypt Files...", nullptr);
  command(menu, u"actBackupFiles", u"Archive Files...", u"Create Archive Files...");
  AddSeparator(menu);
}

// Fills the menu on the first opening only, but sets the visibility of the two submenus on each
// one, so it follows the current sign-in. The filling must come first, since it creates both
// items.
void Tdm::ToolsSubmenuItemPopup() {
  if (ToolsSubmenuItem->Count() == 0) FillToolsMenu();
  smiToolsRunReport->SetVisible(FSignIn.HasRight(RightAccessReports));
  smiAdmin->SetVisible(FSignIn.IsAdministrator || FSignIn.IsManager);
}

// Rebuilds the report list from the current reports file: first a submenu for each permitted
// group, then the reports sorted into them, and last the empty groups are hidden.
void Tdm::smiToolsRunReportPopup(TTBCustomItem* Menu) {
  if (Menu == nullptr) return;
  // Clearing comes before the checks, so a user without the rights, or a missing file, leaves an
  // empty menu and not the list of an earlier opening.
  Menu->Clear();
  if (!FSignIn.HasRight(RightAccessReports) || !FSignIn.HasRight(RightRunReports)) return;
  const WideString& fileName = Settings.CurrentReportsFileName;
  std::error_code error;
  // The overload with an error code is used so that a path that cannot be examined counts as no
  // file and does not throw out of a menu handler.
  if (fileName.empty() || !std::filesystem::is_regular_file(UTF8Encode(fileName), error)) return;
  TFastIniFile ini(UTF8Encode(fileName));
  // A count that is missing or not a number becomes 0, and the loop over the reports then does not
  // run.
  const Integer count = StrToIntDef(ini.ReadString("ReportsConfig", "NumOfReports", "0"), 0);

  constexpr std::size_t groupCount = std::size(ReportGroups);
  // Parallel to ReportGroups. An entry stays null when the user lacks the group's right, which
  // later drops that group's reports as well.
  TTBCustomItem* groups[groupCount] = {};
  for (std::size_t g = 0; g < groupCount; ++g) {
    if (!FSignIn.HasRight(ReportGroups[g].Right)) continue;
    groups[g] = AddMenuItem<TSpTBXSubmenuItem>(Menu, ReportGroups[g].Caption);
    groups[g]->SetImageIndex(ReportGroups[g].Image);
    groups[g]->SetSubMenuImages(ImageListFolders);
  }
  // Report sections are numbered from 1: with a count of 3 the sections ReportsDefs_1,
  // ReportsDefs_2 and ReportsDefs_3 are read.
  for (Integer n = 1; n <= count; ++n) {
    const AnsiString section = "ReportsDefs_" + std::to_string(n);
    // Any text in State leaves the report out; only an empty or absent value lets it into the
    // menu.
    if (!ini.ReadString(section, "State", "").empty()) continue;
    const AnsiString table = ini.ReadString(section, "ReportTable", "");
    // Null covers two cases: a table no group knows, and a group the user has no right to. For
    // example, "Tasks" matches index 10, but without right 3 groups[10] is null and the report is
    // skipped.
    TTBCustomItem* group = nullptr;
    for (std::size_t g = 0; g < groupCount; ++g)
      if (table == ReportGroups[g].Table) group = groups[g];
    if (group == nullptr) continue;
    auto* item = AddMenuItem<TSpTBXItem>(group, UTF8Decode(ini.ReadString(section, "ReportName", "")));
    // The tag is the number of the section in the file, not the position in the menu, so it stays
    // right when reports before it were skipped. ToolsRunReportClick passes it on.
    item->SetTag(n);
    item->SetImageIndex(ReportItemImage);
    item->OnClick = [this](TObject* Sender) { ToolsRunReportClick(Sender); };
  }
  // Can only be decided after all the reports are placed, because a group's items may come from
  // anywhere in the file.
  for (TTBCustomItem* group : groups)
    if (group != nullptr) group->SetVisible(group->Count() > 0);
}

// Takes the report number from the clicked item's tag. The reports section is brought up before
// the hook runs, and without a hook the section change is all that happens.
void Tdm::ToolsRunReportClick(TObject* Sender) {
  const auto* item = dynamic_cast<TTBCustomItem*>(Sender);
  if (item == nullptr) return;
  SwitchToSection(SectionReports);
  if (Hooks.RunReport) Hooks.RunReport(static_cast<Integer>(item->Tag()));
}

// Builds the mail-check menu anew on each opening: the two fixed commands, then one item for each
// usable account, nested in "More..." levels when there are many.
void Tdm::CheckMailPopup(TTBCustomItem* Menu) {
  if (Menu == nullptr) return;
  Menu->Clear();
  Menu->SetSubMenuImages(ImageListFolders);
  // The caption is left empty for the action to supply.
  auto* all = AddMenuItem<TSpTBXItem>(Menu, WideString());
  if (TBasicAction* action = FindAction(u"actStartCheckingMails")) all->SetAction(action);
  // The value -1 sets this item apart from the account items, whose tags are record ids.
  all->SetTag(-1);
  // The default flag is added to the options the item already has, so none of them is lost.
  all->SetOptions(all->Options() + TTBItemOptions{tboDefault});
  auto* manage = AddMenuItem<TSpTBXItem>(Menu, WideString());
  if (actManageMailAccounts != nullptr) manage->SetAction(actManageMailAccounts);
  AddSeparator(Menu);

  TTBCustomItem* current = Menu;
  // Without an open database the menu still gets its fixed items and Cancel, only no accounts.
  if (FVxOrg->GetConnected()) {
    TPlixDBQuery query(FVxOrg.get());
    query.SetDatabaseName(FVxOrg->DatabaseName());
    query.GetSQL().SetText(u"SELECT * FROM EmailAccounts ORDER BY AccountOrder,Name");
    query.Open();
    // Asked once before the loop, as the right does not depend on the account. Without it the
    // accounts are still listed, but disabled.
    const bool mayReceive = FSignIn.HasRight(RightReceiveMail);
    Integer counter = 0;
    for (; !query.GetEof(); query.Next()) {
      // Skipped accounts do not count towards the level size, because the counter is raised only
      // after this test.
      if (!query.GetBoolean("Active") || query.GetWideString("POP3Host").empty()) continue;
      // Accounts 1 to 19 go into the first level. The 20th opens "More..." and sets the counter to
      // 0 before it is added itself, so that level takes accounts 20 to 39, and the 40th opens the
      // next one inside it.
      if (++counter == MailMenuLevelSize) {
        AddSeparator(current);
        TTBCustomItem* more = AddMenuItem<TSpTBXSubmenuItem>(current, u"More...");
        more->SetSubMenuImages(ImageListFolders);
        current = more;
        counter = 0;
      }
      // A single ampersand in a caption marks the access key, so those in an account name are
      // doubled to be shown.
      auto* item = AddMenuItem<TSpTBXItem>(current, DoubledAmpersands(query.GetWideString("Name")));
      // The image follows the stored AccountOrder, not the place in the menu; values other than 0,
      // 1 and 2 get no image of their own.
      switch (query.GetInteger("AccountOrder")) {
        case 0: item->SetImageIndex(26); break;
        case 1: item->SetImageIndex(45); break;
        case 2: item->SetImageIndex(52); break;
        default: break;
      }
      item->SetEnabled(mayReceive);
      item->SetTag(query.GetInteger("id"));
      item->OnClick = [this](TObject* Sender) { CheckAccMailClick(Sender); };
    }
  }
  // These go to the level filled last: with 19 accounts or fewer that is the menu itself,
  // otherwise the innermost "More..." level.
  AddSeparator(current);
  AddMenuItem<TSpTBXItem>(current, u"Cancel");
}

// Checks a single account. The action takes no argument, so the account's id is put into
// OneAccountToCheck before the action is executed.
void Tdm::CheckAccMailClick(TObject* Sender) {
  const auto* item = dynamic_cast<TTBCustomItem*>(Sender);
  if (item == nullptr) return;
  OneAccountToCheck = static_cast<Integer>(item->Tag());
  if (TBasicAction* action = FindAction(u"actStartCheckingMails")) action->Execute();
}

// Opens another browser window. The settings are loaded once the window exists and before it is
// brought to the front; when no window could be made they are not loaded.
void Tdm::actLaunchVxBrowserExecute(TObject*) {
  if (Browsers == nullptr) return;
  TSectionBrowser* window = Browsers->NewWindow();
  if (window == nullptr) return;
  LoadSettings();
  window->ShowInFront();
}

// Asks for a Jotlet file and opens it through the same handler as the recent list. Cancelling, or
// an empty name, leaves the remembered folder unchanged.
void Tdm::actOpenJotletExecute(TObject*) {
  if (Dialogs == nullptr) return;
  TOpenDatabaseFileDialog dialog;
  dialog.Title = u"Vellumix  - Open an Existing Jotlet";
  dialog.InitialFolder = Settings.LastOpenJotletsPath;
  dialog.Filter = u"Jotlet files (*.jtl)|*.jtl";
  dialog.FilterIndex = 1;
  WideString fileName;
  if (!Dialogs->AskOpenDatabaseFile(dialog, fileName) || fileName.empty()) return;
  // Keeps the folder with a closing slash, so "C:/Notes/a.jtl" is remembered as "C:/Notes/". It is
  // stored before the file is opened and so does not depend on how the opening ends.
  Settings.LastOpenJotletsPath =
      UTF8Decode(std::filesystem::path(UTF8Encode(fileName)).parent_path().string() + "/");
  MRUJotletsClick(this, fileName);
}

void Tdm::ClearRecentDatabases() {
  if (mruDatabases != nullptr) mruDatabases->Clear();
}

void Tdm::ClearRecentJotlets() {
  if (MRUJotlets != nullptr) MRUJotlets->Clear();
}

// The lock sits on the docks, not on the toolbars. It reaches the docks that are components of the
// forms existing now; nothing is remembered here for forms made later, so the call must be
// repeated for them.
void Tdm::LockAllToolbars(bool Locked) {
  if (Screen == nullptr) return;
  for (Integer f = 0; f < Screen->FormCount(); ++f) {
    TCustomForm* form = Screen->Forms(f);
    for (Integer c = 0; c < form->ComponentCount(); ++c)
      if (auto* dock = dynamic_cast<TSpTBXDock*>(form->Components(c))) dock->SetAllowDrag(!Locked);
  }
}

// Clears the error text an editor brings and leaves the value and the error flag as the caller
// passed them.
void Tdm::dtDatePropertiesValidate(TObject*, const WideString&, WideString& ErrorText, bool&) {
  if (!ErrorText.empty()) ErrorText.clear();
}

// ---- toolbar customisation and the browser engine ------------------------------------

void Tdm::RunToolbarCustomisation(TSpTBXToolbar* Toolbar, const std::vector<const char*>& Commands) {
  if (Toolbar == nullptr) return;
  // A handler set in CustomizeToolbarDialog replaces the window completely. It returns no outcome,
  // so the section toolbars are not reloaded after it.
  if (CustomizeToolbarDialog) {
    CustomizeToolbarDialog(Toolbar, Commands);
    return;
  }
  // Having no command windows object is treated like a missing window, so both cases end in the
  // same message.
  const TToolbarCustomisation result =
      CommandWindows != nullptr ? CommandWindows->CustomizeToolbar(Toolbar, Commands) : tcMissing;
  // The remaining outcomes need no work here. Only a layout applied to all sections concerns
  // windows other than the one just customised.
  if (result == tcMissing)
    ReportMissingWindow(u"Customize Toolbar");
  else if (result == tcAppliedToAll)
    ReloadSectionToolbars();
}

void Tdm::CustomizeMainToolbar(TSpTBXToolbar* Toolbar) {
  RunToolbarCustomisation(Toolbar, MainToolbarCommands());
}

void Tdm::CustomizeSectionToolbar(TSpTBXToolbar* Toolbar) {
  RunToolbarCustomisation(Toolbar, SectionToolbarCommands());
}

// Loads the stored layout again into each open form whose name is on the list of section windows.
// Forms that are not open are passed over.
void Tdm::ReloadSectionToolbars() {
  if (Screen == nullptr) return;
  const std::vector<const char*>& names = SectionToolbarWindowNames();
  for (Integer f = 0; f < Screen->FormCount(); ++f) {
    TCustomForm* form = Screen->Forms(f);
    for (const char* name : names)
      if (form->Name() == name) {
        LoadToolbarLayout(form, "ToolbarOptions", nullptr, nullptr, ImageListSmall);
        // A form has one name, so the rest of the list need not be compared and the layout is
        // loaded once per form.
        break;
      }
  }
}

void Tdm::AddBrowserEngineSwitches(std::vector<AnsiString>& CommandLine, const TAppSettings& AppSettings) {
  // The engine runs no plug-ins, so only the sandbox and, by the setting,
  // the media streams are asked for.
  CommandLine.push_back("--enable-sandbox");
  // Switches are only appended; what the caller already put on the command line stays.
  if (AppSettings.EnableMedia) CommandLine.push_back("--enable-media-stream");
}

// ---- the commands that never become available ----------------------------------------

void Tdm::CreateNeverAvailableCommands() {
  // The actions start disabled and hidden. Those without an update handler below stay that way,
  // while the history actions are switched on by the state of LinksHistory.
  auto action = [this](TAction*& Field, const char* Name, const char16_t* Caption, const char16_t* Hint) {
    Field = new TAction(this);
    Field->SetName(Name);
    Field->SetCategory(u"Database");
    Field->SetCaption(Caption);
    Field->SetHint(Hint);
    Field->SetEnabled(false);
    Field->SetVisible(false);
  };
  action(actHistoryBack, "actHistoryBack", u"Back", u"Back to Previously Visited Related Link");
  action(actHistoryForward, "actHistoryForward", u"Forward", u"Forward to Next Visited Related Link");
  action(actHistoryClear, "actHistoryClear", u"Clear Related Links History", u"");
  action(actRelatedLinksSettings, "actRelatedLinksSettings", u"Related Links Settings", u"");
  action(actIESettings, "actIESettings", u"Windows Internet Settings", u"");
  action(actOpenRemoteDatabase, "actOpenRemoteDatabase", u"Open Remote Database...", u"");
  // The size is made signed because LinksHistoryPosition can be -1, and the comparisons below must
  // not mix that with an unsigned value.
  const auto count = [this] { return static_cast<Integer>(LinksHistory.size()); };
  // Off at position 0, the oldest link, and at -1, the empty history.
  actHistoryBack->OnUpdate = [this](TObject*) {
    const bool on = LinksHistoryPosition > 0;
    actHistoryBack->SetEnabled(on);
    actHistoryBack->SetVisible(on);
  };
  actHistoryForward->OnUpdate = [this, count](TObject*) {
    // With three links, position 1 gives 2 < 3 and the command is on; at position 2 it is 3 < 3
    // and off.
    const bool on = LinksHistoryPosition + 1 < count();
    actHistoryForward->SetEnabled(on);
    actHistoryForward->SetVisible(on);
  };
  actHistoryClear->OnUpdate = [this, count](TObject*) {
    const bool on = count() > 0;
    actHistoryClear->SetEnabled(on);
    actHistoryClear->SetVisible(on);
  };
  actHistoryBack->OnExecute = [this](TObject*) {
    // Tested again because the command can be executed before an update has caught up with the
    // history; the index below would otherwise leave the list.
    if (LinksHistoryPosition <= 0) return;
    --LinksHistoryPosition;
    ExecuteLinkURL(LinksHistory[static_cast<std::size_t>(LinksHistoryPosition)], 0);
  };
  actHistoryForward->OnExecute = [this, count](TObject*) {
    if (LinksHistoryPosition + 1 >= count()) return;
    // The position moves before the link is opened, so it already points at the link being shown
    // while ExecuteLinkURL runs.
    ++LinksHistoryPosition;
    ExecuteLinkURL(LinksHistory[static_cast<std::size_t>(LinksHistoryPosition)], 0);
  };
  actHistoryClear->OnExecute = [this](TObject*) {
    LinksHistory.clear();
    // The position has to go back to -1 together with the clearing; both moves then find nothing
    // to go to, since -1 + 1 is not below 0.
    LinksHistoryPosition = -1;
  };
  // Repeats the switching off at each update, so enabling the action elsewhere does not last.
  actOpenRemoteDatabase->OnUpdate = [this](TObject*) {
    actOpenRemoteDatabase->SetEnabled(false);
    actOpenRemoteDatabase->SetVisible(false);
  };
}

// What the related links' history should record is not settled, so the
// link dispatcher's hook records nothing.
void Tdm::ExecuteLinkHook(const AnsiString&) {}
