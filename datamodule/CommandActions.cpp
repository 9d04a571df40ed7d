// The data module's action list: every command of the data module in
// ActionList1 with its category, caption, hint, shortcut and image, the
// update rules of the section, tool, help and compose commands, their
// execute handlers, and the recent-databases list's click.
#include <array>
#include <filesystem>
#include <iterator>

#include "datamodule/LinkDispatcher.h"
#include "datamodule/MakerAddresses.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/uDM.h"
#include "platform/rtl/FilePaths.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unicode.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/Messages.h"

namespace {

// The rights the catalogue's rules name.
constexpr Integer CatalogueRightMailAccounts = 84, CatalogueRightMailRules = 85, CatalogueRightCompose = 86,
                  CatalogueRightAddBookmarks = 37, CatalogueRightFinance = 103;

// Ctrl with a digit key. The character can stand for the key because Windows virtual key codes of
// 0 to 9 and A to Z equal their ASCII values, so '1' gives the key 1. Lower-case letters and
// punctuation do not have that property and must not be passed.
constexpr TShortCut CatalogueCtrl(char Key) { return ShortCut(static_cast<Word>(Key), scCtrl); }
// N counts from 1, as printed on the key: CatalogueFKey(10) takes VK_F1 + 9, which is F10, and
// CatalogueFKey(1, scShift) is Shift+F1.
constexpr TShortCut CatalogueFKey(Integer N, TShortCut Modifiers = scNone) {
  return ShortCut(static_cast<Word>(VK_F1 + N - 1), Modifiers);
}

using TActionField = TAction* Tdm::*;
using THandler = void (Tdm::*)(TObject*);

// One row of the command table. CreateActionList turns each row into a TAction, stores it in the
// data module's member named by Field and connects the two handlers.
struct TCatalogueEntry {
  // A pointer to member, not an action: the table is built without a Tdm, and the action is
  // reached only through `this->*Field`.
  TActionField Field;
  const char* Name;
  const char16_t* Category;
  const char16_t* Caption;
  const char16_t* Hint;
  TShortCut Keys;
  Integer ImageIndex;
  // Null leaves OnExecute unset when the row is bound. The open and create database commands use
  // this, as CreateActionList gives them their handler separately.
  THandler Execute;
  // Null means no update rule from the table. With StartsOn true the command then simply stays on;
  // with StartsOn false CreateActionList has to assign OnUpdate itself, or the command would never
  // appear.
  THandler Update;
  // Actions of the Always rule start enabled and visible; the others start
  // disabled and hidden until their update handler runs.
  bool StartsOn;
};

// The section commands: the section index, its access right (0 for home)
// and the caption, hint and shortcut.
struct TSectionEntry {
  // Also the search key: CatalogueSectionEntry compares this member's action with the sender to
  // find the row again.
  TActionField Field;
  const char* Name;
  // The value compared with CurrentSection for the check mark, passed to SwitchToSection on a
  // click, and copied to the action's tag. It also picks the help topic, so SectionHelpTopics has
  // to keep the same numbering.
  Integer Section;
  // Not the same number as Section: Noteboard is section 6 but needs right 8, and Finance is
  // section 12 but needs right 103. Zero skips the database, sign-in and right tests altogether.
  Integer Right;
  const char16_t* Caption;
  const char16_t* Hint;
  // The digit does not follow from the section index. Noteboard, section 6, has Ctrl+8 while
  // Planner, section 7, has Ctrl+7, and Bookmarks, section 10, has Ctrl+0.
  TShortCut Keys;
  Integer ImageIndex;
};

// clang-format off
const TSectionEntry SectionEntries[] = {
    {&Tdm::actGoToHome, "actGoToHome", 0, 0, u"Home", u"Home", CatalogueCtrl('1'), 0},
    {&Tdm::actGoToCalendar, "actGoToCalendar", 1, 1, u"Calendar", u"Calendar Events", CatalogueCtrl('2'), 1},
    {&Tdm::actGoToContacts, "actGoToContacts", 2, 2, u"Contacts", u"Contacts", CatalogueCtrl('3'), 2},
    {&Tdm::actGoToTasks, "actGoToTasks", 3, 3, u"Tasks", u"Tasks", CatalogueCtrl('4'), 3},
    {&Tdm::actGoToNotes, "actGoToNotes", 4, 4, u"Documents", u"Notes and Documents", CatalogueCtrl('5'), 4},
    {&Tdm::actGoToJournal, "actGoToJournal", 5, 5, u"Journal", u"Journal", CatalogueCtrl('6'), 5},
    {&Tdm::actGoToNoteboard, "actGoToNoteboard", 6, 8, u"Noteboard", u"Noteboard", CatalogueCtrl('8'), 6},
    {&Tdm::actGoToPlanner, "actGoToPlanner", 7, 6, u"Planner", u"Year Planner", CatalogueCtrl('7'), 7},
    {&Tdm::actGoToReports, "actGoToReports", 8, 10, u"Reports", u"Reports", scNone, 8},
    {&Tdm::actGoToMail, "actGoToMail", 9, 9, u"Messages", u"Mail Messages and Feed articles", CatalogueCtrl('9'), 9},
    {&Tdm::actGoToBookmarks, "actGoToBookmarks", 10, 7, u"Bookmarks", u"URLs and Web Site Bookmarks", CatalogueCtrl('0'), 10},
    {&Tdm::actGoToPasswords, "actGoToPasswords", 11, 11, u"Vault", u"Passwords Manager", scNone, 11},
    {&Tdm::actGoToFinance, "actGoToFinance", 12, CatalogueRightFinance, u"Finance", u"Finance and Spreadsheets", scNone, 12},
    {&Tdm::actGoToResources, "actGoToResources", 13, 12, u"Resources", u"Users and Resources", scNone, 13},
};

// A row with neither an update handler nor StartsOn needs its rule in CreateActionList: closing
// the database has its own lambda, the linked items are in the `linked` array, and adding a
// bookmark and composing go through byRight. A new row of that kind must be added there too.
const TCatalogueEntry CatalogueEntries[] = {
    // Tools and managers.
    {&Tdm::actLaunchScratchpad, "actLaunchScratchpad", u"Tools", u"Scratchpad",
     u"Quotations, Common Phrases, Signatures, Addresses..", scNone, 20, &Tdm::actLaunchScratchpadExecute, nullptr, true},
    {&Tdm::actLaunchIconLibrary, "actLaunchIconLibrary", u"Tools", u"Icon Library", u"Manage Icon Library", scNone, 21,
     &Tdm::actLaunchIconLibraryExecute, nullptr, true},
    {&Tdm::actLaunchFilesExplorer, "actLaunchFilesExplorer", u"Tools", u"Files Explorer", u"Launch File Explorer",
     CatalogueFKey(10), 22, &Tdm::actLaunchFilesExplorerExecute, nullptr, true},
    {&Tdm::actEncryptFiles, "actEncryptFiles", u"Tools", u"Encrypt Files...", u"Encrypt Files...", scNone, 467,
     &Tdm::actEncryptFilesExecute, nullptr, true},
    {&Tdm::actDecryptFiles, "actDecryptFiles", u"Tools", u"Decrypt Files...", u"Decrypt Files...", scNone, 465,
     &Tdm::actDecryptFilesExecute, nullptr, true},
    {&Tdm::actPasswordGenerator, "actPasswordGenerator", u"Tools", u"Password Generator", u"Password Generator",
     CatalogueFKey(8), 7, &Tdm::actPasswordGeneratorExecute, nullptr, true},
    {&Tdm::actManageMailRules, "actManageMailRules", u"Common", u"Message Rules...", u"Manage Message Rules", scNone,
     23, &Tdm::actManageMailRulesExecute, &Tdm::actManageMailRulesUpdate, false},
    {&Tdm::actManageMailAccounts, "actManageMailAccounts", u"Common", u"Manage Mail/RSS Accounts...",
     u"Add, Edit and Delete Message Accounts", scNone, 24, &Tdm::actManageMailAccountsExecute,
     &Tdm::actManageMailAccountsUpdate, false},
    {&Tdm::actLaunchFlagMarkers, "actLaunchFlagMarkers", u"Tools", u"Flag Markers", u"", scNone, 25,
     &Tdm::actLaunchFlagMarkersExecute, &Tdm::SignedToolUpdate, false},
    {&Tdm::actAppointmentCategories, "actAppointmentCategories", u"Tools", u"Event Categories", u"", scNone, 26,
     &Tdm::actCategoriesEditorExecute, &Tdm::SignedToolUpdate, false},
    {&Tdm::actAppointmentTypes, "actAppointmentTypes", u"Tools", u"Event Types", u"", scNone, 27,
     &Tdm::actCategoriesEditorExecute, &Tdm::SignedToolUpdate, false},
    {&Tdm::actTaskCategories, "actTaskCategories", u"Tools", u"Task Categories", u"", scNone, 28,
     &Tdm::actCategoriesEditorExecute, &Tdm::SignedToolUpdate, false},
    {&Tdm::actTaskTypes, "actTaskTypes", u"Tools", u"Task Types", u"", scNone, 29, &Tdm::actCategoriesEditorExecute,
     &Tdm::SignedToolUpdate, false},
    {&Tdm::actPlannerEventCategories, "actPlannerEventCategories", u"Tools", u"Planner Event Categories", u"", scNone,
     30, &Tdm::actCategoriesEditorExecute, &Tdm::SignedToolUpdate, false},
    {&Tdm::actSettings, "actSettings", u"Tools", u"Settings and Preferences", u"", scNone, 31,
     &Tdm::actSettingsExecute, nullptr, true},
    {&Tdm::actCloseDatabase, "actCloseDatabase", u"Database", u"Close Current Database", u"", scNone, 32,
     &Tdm::actCloseDatabaseExecute, nullptr, false},
    {&Tdm::actOpenDatabase, "actOpenDatabase", u"Database", u"Open Database...", u"", scNone, 33, nullptr, nullptr,
     true},
    {&Tdm::actCreateDatabase, "actCreateDatabase", u"Database", u"Create Database...", u"Create a New Database",
     scNone, 34, nullptr, nullptr, true},
    // Linked items; their update rules are the add-linked states.
    {&Tdm::actAddLinkedNote, "actAddLinkedNote", u"Database", u"Add Linked Note", u"", scNone, 40,
     &Tdm::actAddLinkedNoteExecute, nullptr, false},
    {&Tdm::actAddLinkedContact, "actAddLinkedContact", u"Database", u"Add Linked Contact", u"", scNone, 41,
     &Tdm::actAddLinkedContactExecute, nullptr, false},
    {&Tdm::actAddLinkedJournal, "actAddLinkedJournal", u"Database", u"Add Linked Journal", u"", scNone, 42,
     &Tdm::actAddLinkedJournalExecute, nullptr, false},
    {&Tdm::actAddLinkedNoteboard, "actAddLinkedNoteboard", u"Database", u"Add Linked Noteboard", u"", scNone, 43,
     &Tdm::actAddLinkedNoteboardExecute, nullptr, false},
    {&Tdm::actAddLinkedAppointment, "actAddLinkedAppointment", u"Database", u"Add Linked Event", u"", scNone, 44,
     &Tdm::actAddLinkedAppointmentExecute, nullptr, false},
    {&Tdm::actAddLinkedTask, "actAddLinkedTask", u"Database", u"Add Linked Task", u"", scNone, 45,
     &Tdm::actAddLinkedTaskExecute, nullptr, false},
    {&Tdm::actAddLinkedMail, "actAddLinkedMail", u"Database", u"Add Linked Mail Message", u"", scNone, 46,
     &Tdm::actAddLinkedMailExecute, nullptr, false},
    {&Tdm::actAddLinkedPassword, "actAddLinkedPassword", u"Database", u"Add Linked Vault Item", u"", scNone, 47,
     &Tdm::actAddLinkedPasswordExecute, nullptr, false},
    {&Tdm::actAddLinkedTransaction, "actAddLinkedTransaction", u"Database", u"Add Linked Transaction", u"", scNone,
     48, &Tdm::actAddLinkedTransactionExecute, nullptr, false},
    {&Tdm::actAddLinkedBookmark, "actAddLinkedBookmark", u"Database", u"Add Linked Bookmark", u"", scNone, 49,
     &Tdm::actAddLinkedBookmarkExecute, nullptr, false},
    {&Tdm::actAddLinkedResource, "actAddLinkedResource", u"Database", u"Add Linked Resource", u"", scNone, 50,
     &Tdm::actAddLinkedResourceExecute, nullptr, false},
    // Compose and capture.
    {&Tdm::actAddBookmark, "actAddBookmark", u"Database", u"Add Bookmark", u"", scNone, 51,
     &Tdm::actAddBookmarkExecute, nullptr, false},
    {&Tdm::actAddMail, "actAddMail", u"Database", u"Compose Mail Message", u"", scNone, 52, &Tdm::actAddMailExecute,
     nullptr, false},
    // Theme: the presets, colour and font dialogs (Theme.cpp).
    {&Tdm::actThemeSetToHarlaxon, "actThemeSetToHarlaxon", u"Theme", u"Harlaxon Dark Theme", u"", scNone, 60, &Tdm::actThemeSetToHarlaxonExecute,
     nullptr, true},
    {&Tdm::actThemeSetToHarlaxonLight, "actThemeSetToHarlaxonLight", u"Theme", u"Harlaxon Light Theme", u"", scNone,
     61, &Tdm::actThemeSetToHarlaxonLightExecute, nullptr, true},
    {&Tdm::actThemeSetWindows, "actThemeSetWindows", u"Theme", u"Windows Theme", u"", scNone, 62, &Tdm::actThemeSetWindowsExecute, nullptr,
     true},
    {&Tdm::actThemeCustom, "actThemeCustom", u"Theme", u"Other Color...", u"", scNone, 63, &Tdm::actThemeCustomExecute, nullptr,
     true},
    {&Tdm::actChangeBaseFont, "actChangeBaseFont", u"Theme", u"Change Base Font", u"", scNone, 64, &Tdm::actChangeBaseFontExecute, nullptr,
     true},
    {&Tdm::actChangeMenuFont, "actChangeMenuFont", u"Theme", u"Change Menu and Toolbar Font",
     u"Change Menu and Toolbar Font", scNone, 65, &Tdm::actChangeMenuFontExecute, nullptr, true},
    // Help and information.
    {&Tdm::actHelp, "actHelp", u"Help", u"Help...", u"", CatalogueFKey(1), 70, &Tdm::actHelpExecute, nullptr, true},
    {&Tdm::actFeedback, "actFeedback", u"Help", u"Getting Started", u"", scNone, 71, &Tdm::actFeedbackExecute,
     nullptr, true},
    {&Tdm::actHarlaxonWebSite, "actHarlaxonWebSite", u"Help", u"Harlaxon Online...", u"Harlaxon Online...",
     CatalogueFKey(1, scShift), 72, &Tdm::actHarlaxonWebSiteExecute, nullptr, true},
    {&Tdm::actCustomerSupport, "actCustomerSupport", u"Help", u"Customer Support", u"", scNone, 73,
     &Tdm::actCustomerSupportExecute, nullptr, true},
    {&Tdm::actAbout, "actAbout", u"Help", u"About Vellumix", u"", scNone, 74, &Tdm::actAboutExecute, nullptr, true},
    // The update check (UpdateCheck.cpp).
    {&Tdm::actCheckForUpdates, "actCheckForUpdates", u"Help", u"Check For Updates", u"", scNone, 75,
     &Tdm::actCheckForUpdatesExecute, nullptr,
     true},
};

// The categories of the commands other parts of the data module made.
struct TLandedEntry {
  // The action must already exist when CreateActionList runs, since that method changes it through
  // this member and does not create it.
  TActionField Field;
  const char16_t* Category;
  // A fallback only: it is used when the action's own image index is negative, so an image set by
  // the part that made the action is kept.
  Integer ImageIndex;
};
// These commands keep the caption, shortcut and handlers they were made with; only the category,
// and where needed the image, come from here.
const TLandedEntry LandedEntries[] = {
    {&Tdm::actExitVx, u"Database", 35},           {&Tdm::actExportICAL, u"Database", 36},
    {&Tdm::actLaunchQuerySearcher, u"Tools", 37}, {&Tdm::actEditBookmark, u"Common", 53},
    {&Tdm::actEditTask, u"Common", 54},           {&Tdm::actAddNewTask, u"Common", 55},
    {&Tdm::actEditPassword, u"Common", 56},       {&Tdm::actEditTaxRates, u"Tools", 38},
    {&Tdm::actDoNotDisturb, u"Tools", 41},        {&Tdm::actAutoRefreshCalendar, u"Tools", 39},
    {&Tdm::actNoteServerOn, u"Tools", 57},        {&Tdm::actNoteServerOff, u"Tools", 58},
    {&Tdm::actNoteServerState, u"Tools", 59},     {&Tdm::actSignIn, u"Database", 66},
    {&Tdm::actSignOut, u"Database", 67},
};

// The category and type editors: lookup table, title, colour button.
struct TCategoriesEditorEntry {
  // Compared with the sender to choose the row, which lets one execute handler serve all the
  // editors.
  TActionField Field;
  // Names the table that must be open before the editor shows, and is handed to the editor as the
  // table to work on.
  const char* Table;
  const char16_t* Title;
  bool UseColor;
};
// Each action here also has a row in CatalogueEntries with actCategoriesEditorExecute as its
// handler. A new editor needs both rows: without this one its click would find no match and do
// nothing.
const TCategoriesEditorEntry CategoriesEditors[] = {
    {&Tdm::actAppointmentCategories, "AppCategories", u"Event Categories", true},
    {&Tdm::actAppointmentTypes, "AppTypes", u"Event Types", true},
    {&Tdm::actTaskCategories, "TaskCategories", u"Task Categories", true},
    {&Tdm::actTaskTypes, "TaskTypes", u"Task Types", true},
    {&Tdm::actPlannerEventCategories, "PlannerCategories", u"Planner Event Categories", false},
};

// Indexed directly by section number, so the order is fixed: entry 0 is Home, entry 6 Noteboard,
// entry 13 Resources. A new section needs its topic at the matching position.
constexpr const char* SectionHelpTopics[] = {
    "Introduction to the Home Page", "Introduction to Calendar", "Introduction to Contacts",
    "Introduction to Tasks", "Introduction to Documents", "Introduction to Journals",
    "Introduction to Noteboard", "Introduction to the Planner", "Introduction to Reports",
    "Introduction to Messages", "Introduction to Bookmarks", "Introduction to Vault",
    "Introduction to Finance", "Introduction to Resources"};
// clang-format on

// Every update handler assigns in this order.
void AssignCommandState(TAction* Action, bool Enabled, const bool* Checked, bool Visible) {
  Action->SetEnabled(Enabled);
  // A null pointer means the command has no check mark to maintain, and its present checked state
  // is left as it is.
  if (Checked != nullptr) Action->SetChecked(*Checked);
  Action->SetVisible(Visible);
}

// For rules that return their state as a value. Such a state sets enabled and visible only, so the
// check mark is passed as null.
void AssignCommandState(TAction* Action, const TCommandState& State) {
  AssignCommandState(Action, State.Enabled, nullptr, State.Visible);
}

// Finds the row by comparing action pointers, so it gives useful answers only after
// CreateActionList has filled the members.
const TSectionEntry* CatalogueSectionEntry(const Tdm& Dm, const TObject* Action) {
  for (const TSectionEntry& entry : SectionEntries)
    if (Dm.*entry.Field == Action) return &entry;
  // Reached for a sender that is not a section command, actGoToSearch included, as it has no row
  // in the table. Both section handlers then do nothing.
  return nullptr;
}

}  // namespace

// Builds the list in steps whose order matters: the table actions are created first, then the
// rules the tables cannot hold are attached, and last every data module action without a list is
// put into ActionList1. The actions named in LandedEntries and the mruDatabases list have to exist
// before the call, because they are used here without a null test.
void Tdm::CreateActionList() {
  ActionList1 = new TActionList(this);
  ActionList1->SetName("ActionList1");
  // Both addresses are kept in members because the web site and support commands read them on each
  // click and open nothing when they are empty.
  MakerWebAddress = MakerHomePageAddress();
  MakerSupportAddress = MakerSupportPageAddress();
  // Creates an action with the data module as owner, which is also what lets the component loop at
  // the end find it. State and handlers are left to the caller.
  auto make = [this](TActionField Field, const char* Name, const char16_t* Category, const char16_t* Caption,
                     const char16_t* Hint, TShortCut Keys, Integer ImageIndex) {
    // A reference to the member pointer, so that the assignment below fills the data module's own
    // field and not a local copy.
    TAction*& action = this->*Field;
    action = new TAction(this);
    action->SetName(Name);
    action->SetCategory(Category);
    action->SetCaption(Caption);
    action->SetHint(Hint);
    action->SetShortCut(Keys);
    action->SetImageIndex(ImageIndex);
    return action;
  };
  // Turns member function pointers into event closures. The pointers are captured by value because
  // the parameters are gone by the time an event fires.
  auto bind = [this](TAction* Action, THandler Execute, THandler Update) {
    if (Execute != nullptr) Action->OnExecute = [this, Execute](TObject* Sender) { (this->*Execute)(Sender); };
    if (Update != nullptr) Action->OnUpdate = [this, Update](TObject* Sender) { (this->*Update)(Sender); };
  };
  for (const TSectionEntry& e : SectionEntries) {
    TAction* action = make(e.Field, e.Name, u"Sections", e.Caption, e.Hint, e.Keys, e.ImageIndex);
    // The handlers in this unit do not read the tag; they find the section through the table row.
    action->SetTag(e.Section);
    bind(action, &Tdm::actGoToSectionExecute, &Tdm::actGoToSectionUpdate);
    // Only Home starts on, as it is the one row with right 0. The others stay off until
    // actGoToSectionUpdate has tested the database and the user's rights.
    action->SetEnabled(e.Right == 0);
    action->SetVisible(e.Right == 0);
  }
  // The database search is reached through its own window; this command
  // stays disabled and hidden and does nothing.
  TAction* search = make(&Tdm::actGoToSearch, "actGoToSearch", u"Sections", u"Search", u"", scNone, 14);
  // One past the last section of the table, 13. No handlers are bound, so nothing turns the
  // command on later.
  search->SetTag(14);
  search->SetEnabled(false);
  search->SetVisible(false);
  for (const TCatalogueEntry& e : CatalogueEntries) {
    TAction* action = make(e.Field, e.Name, e.Category, e.Caption, e.Hint, e.Keys, e.ImageIndex);
    bind(action, e.Execute, e.Update);
    // Set after binding, and only a starting value: an update handler, where there is one,
    // overwrites it whenever it runs.
    action->SetEnabled(e.StartsOn);
    action->SetVisible(e.StartsOn);
  }
  // These two methods take no sender and so do not fit THandler, which is why their table rows
  // hold null and a lambda adapts them here.
  actOpenDatabase->OnExecute = [this](TObject*) { actOpenDatabaseExecute(); };
  actCreateDatabase->OnExecute = [this](TObject*) { actCreateDatabaseExecute(); };
  // actCloseDatabaseUpdate only works out the state; the lambda asks it afresh on each update and
  // applies the answer to the action.
  actCloseDatabase->OnUpdate = [this](TObject*) { AssignCommandState(actCloseDatabase, actCloseDatabaseUpdate()); };
  // The add-linked states are the link lists' rules.
  const std::pair<TActionField, TCommandState (Tdm::*)() const> linked[] = {
      {&Tdm::actAddLinkedNote, &Tdm::actAddLinkedNoteUpdate},
      {&Tdm::actAddLinkedContact, &Tdm::actAddLinkedContactUpdate},
      {&Tdm::actAddLinkedJournal, &Tdm::actAddLinkedJournalUpdate},
      {&Tdm::actAddLinkedNoteboard, &Tdm::actAddLinkedNoteboardUpdate},
      {&Tdm::actAddLinkedAppointment, &Tdm::actAddLinkedAppointmentUpdate},
      {&Tdm::actAddLinkedTask, &Tdm::actAddLinkedTaskUpdate},
      {&Tdm::actAddLinkedMail, &Tdm::actAddLinkedMailUpdate},
      {&Tdm::actAddLinkedPassword, &Tdm::actAddLinkedPasswordUpdate},
      {&Tdm::actAddLinkedTransaction, &Tdm::actAddLinkedTransactionUpdate},
      {&Tdm::actAddLinkedBookmark, &Tdm::actAddLinkedBookmarkUpdate},
      {&Tdm::actAddLinkedResource, &Tdm::actAddLinkedResourceUpdate},
  };
  // Pairs each action with a const method that returns its state. The action pointer is read now,
  // so the loop has to come after the table loop that created these actions.
  for (const auto& [field, update] : linked) {
    TAction* action = this->*field;
    // `update = update` makes a copy inside the closure. A structured binding cannot be captured
    // by its plain name in C++17, and the `linked` array itself ends with this method.
    action->OnUpdate = [this, action, update = update](TObject*) { AssignCommandState(action, (this->*update)()); };
  }
  // Adding a bookmark and composing: Right n, visible with the right.
  auto byRight = [this](TAction* Action, Integer Right) {
    // Visible depends on the right alone, while enabled also needs an open database and a
    // signed-in user. A user holding right 37 with no database open therefore sees Add Bookmark
    // greyed, where a section command would be hidden.
    Action->OnUpdate = [this, Action, Right](TObject*) {
      const bool right = FSignIn.HasRight(Right);
      // Either sign is enough: a live connection or an active Folders table. The other update
      // handlers here that need a database use the same test.
      const bool open = FVxOrg->GetConnected() || Table("Folders").GetActive();
      AssignCommandState(Action, open && FSignIn.SignedIn && right, nullptr, right);
    };
  };
  byRight(actAddBookmark, CatalogueRightAddBookmarks);
  byRight(actAddMail, CatalogueRightCompose);
  for (const TLandedEntry& e : LandedEntries) {
    TAction* action = this->*e.Field;
    action->SetCategory(e.Category);
    // A negative index means no image was chosen. Index 0 is a valid image and is not replaced.
    if (action->ImageIndex() < 0) action->SetImageIndex(e.ImageIndex);
  }
  // Every action of the data module joins the list, those other parts made
  // before this one too.
  for (Integer i = 0; i < ComponentCount(); ++i)
    if (auto* action = dynamic_cast<TCustomAction*>(Components(i)); action != nullptr && action->ActionList() == nullptr)
      action->SetActionList(ActionList1);
  // The list's click and the hook below end in the same method, so both follow the same checks for
  // an already open or vanished file.
  mruDatabases->OnClick = [this](TObject* Sender, const WideString& FileName) { mruDatabasesClick(Sender, FileName); };
  // There is no sender to pass, and null is fine because mruDatabasesClick ignores that argument.
  Hooks.OpenRecentDatabase = [this](const WideString& FileName) { mruDatabasesClick(nullptr, FileName); };
}

// ---- sections ---------------------------------------------------------------------

void Tdm::actGoToSectionUpdate(TObject* Sender) {
  // The sender alone tells which command is being updated, as all the section actions share this
  // handler.
  const TSectionEntry* entry = CatalogueSectionEntry(*this, Sender);
  if (entry == nullptr) return;
  TAction* action = this->*entry->Field;
  // Worked out before the rights are looked at, so the mark follows CurrentSection even on a
  // command that is about to be hidden.
  const bool checked = CurrentSection == entry->Section;
  // Home stays enabled and visible with no database open and nobody signed in, so there is a
  // section to go to in that state.
  if (entry->Right == 0) {
    AssignCommandState(action, true, &checked, true);
    return;
  }
  const bool on = (FVxOrg->GetConnected() || Table("Folders").GetActive()) && FSignIn.SignedIn &&
                  FSignIn.HasRight(entry->Right);
  // One value for both states: a section the user may not open disappears instead of being greyed.
  AssignCommandState(action, on, &checked, on);
}

// Does not test rights itself. It takes the index from the sender's row, and a sender without a
// row switches nothing.
void Tdm::actGoToSectionExecute(TObject* Sender) {
  if (const TSectionEntry* entry = CatalogueSectionEntry(*this, Sender)) SwitchToSection(entry->Section);
}

// ---- tools and managers -----------------------------------------------------------

namespace {

// The array lives inside the function so that it is created on the first call. A maker can
// therefore be registered from another unit's static initialisation, whatever order the units
// start in. The braces set every slot to null, which stands for no maker.
std::array<TToolWindow* (*)(Tdm&), ToolWindowKindCount>& ToolWindowMakers() {
  static std::array<TToolWindow* (*)(Tdm&), ToolWindowKindCount> makers{};
  return makers;
}

}  // namespace

// Kind is used as an array index without a range test, so it must be below ToolWindowKindCount.
// Registering a kind a second time replaces its earlier maker.
void RegisterToolWindowMaker(TToolWindowKind Kind, TToolWindow* (*Maker)(Tdm&)) {
  ToolWindowMakers()[static_cast<std::size_t>(Kind)] = Maker;
}

// Null tells the caller that no maker is registered for the kind; ShowToolWindow answers that with
// its missing-window message.
TToolWindow* MakeRegisteredToolWindow(TToolWindowKind Kind, Tdm& Dm) {
  TToolWindow* (*maker)(Tdm&) = ToolWindowMakers()[static_cast<std::size_t>(Kind)];
  return maker != nullptr ? maker(Dm) : nullptr;
}

// Tries three sources in turn: the window kept from an earlier call, then CommandWindows, then the
// registered maker. The first two steps leave null when they have nothing, which is what lets the
// next one run.
void Tdm::ShowToolWindow(TToolWindowKind Kind) {
  // A reference into the array, so whatever is created below is remembered and shown again next
  // time. If nothing could be created the slot stays null and the next call tries again.
  TToolWindow*& window = FToolWindows[static_cast<std::size_t>(Kind)];
  if (window == nullptr && CommandWindows != nullptr) window = CommandWindows->CreateToolWindow(Kind);
  if (window == nullptr) window = MakeRegisteredToolWindow(Kind, *this);
  if (window != nullptr) {
    // Applied on every show and not just at creation, so a window kept from before picks up a
    // changed hint setting.
    window->SetShowHints(Settings.showhints);
    window->Show();
    return;
  }
  // Indexed by the kind's value, so the titles must stay in the order of TToolWindowKind, with one
  // for each kind.
  static const char16_t* const titles[] = {u"Scratchpad",          u"Icon Library",  u"Files Explorer",
                                           u"Expression Calculator", u"Encrypt Files", u"Decrypt Files",
                                           u"Password Generator"};
  ReportMissingWindow(titles[static_cast<std::size_t>(Kind)]);
}

void Tdm::actEncryptFilesExecute(TObject*) { ShowToolWindow(twEncryptFiles); }

void Tdm::actDecryptFilesExecute(TObject*) { ShowToolWindow(twDecryptFiles); }

void Tdm::actPasswordGeneratorExecute(TObject*) { ShowToolWindow(twPasswordGenerator); }

void Tdm::actLaunchScratchpadExecute(TObject*) {
  // The scratchpad works on its own database, made when missing.
  if (!OpenCommonStuffDatabase()) return;
  ShowToolWindow(twScratchpad);
}

void Tdm::actLaunchIconLibraryExecute(TObject*) { ShowToolWindow(twIconLibrary); }

void Tdm::actLaunchFilesExplorerExecute(TObject*) { ShowToolWindow(twFilesExplorer); }

void Tdm::actManageMailRulesUpdate(TObject*) {
  // Without the mail rules right the command is hidden, not greyed, since the same value goes to
  // enabled and visible.
  const bool on = (FVxOrg->GetConnected() || Table("Folders").GetActive()) && FSignIn.SignedIn &&
                  FSignIn.HasRight(CatalogueRightMailRules);
  AssignCommandState(actManageMailRules, on, nullptr, on);
}

void Tdm::actManageMailRulesExecute(TObject*) {
  // Tested before the import hook is called, so no rules are loaded while the table is closed or
  // when there is no window to show them. The click then ends silently.
  if (!Table("EmailRules").GetActive() || CommandWindows == nullptr) return;
  // A rules file waiting to be imported is read before the list shows.
  if (Hooks.LoadMailRules) Hooks.LoadMailRules();
  CommandWindows->ShowManager(mkMailRules);
}

void Tdm::actManageMailAccountsUpdate(TObject*) {
  const bool on = (FVxOrg->GetConnected() || Table("Folders").GetActive()) && FSignIn.SignedIn &&
                  FSignIn.HasRight(CatalogueRightMailAccounts);
  AssignCommandState(actManageMailAccounts, on, nullptr, on);
}

void Tdm::actManageMailAccountsExecute(TObject*) {
  // The table is tested again at the click because the update rule looks only at the connection or
  // Folders, not at EmailAccounts.
  if (Table("EmailAccounts").GetActive() && CommandWindows != nullptr) CommandWindows->ShowManager(mkMailAccounts);
}

void Tdm::actLaunchFlagMarkersExecute(TObject*) {
  if (Table("FlagMarkers").GetActive() && CommandWindows != nullptr) CommandWindows->ShowManager(mkFlagMarkers);
}

// Shared by the flag marker and category commands, so it acts on the sender and not on a fixed
// member. It asks only for an open database and a signed-in user, with no particular right, unlike
// the two mail managers.
void Tdm::SignedToolUpdate(TObject* Sender) {
  auto* action = dynamic_cast<TAction*>(Sender);
  // The cast gives null for a null sender as well as for one of another type; both are ignored.
  if (action == nullptr) return;
  const bool on = (FVxOrg->GetConnected() || Table("Folders").GetActive()) && FSignIn.SignedIn;
  AssignCommandState(action, on, nullptr, on);
}

void Tdm::actCategoriesEditorExecute(TObject* Sender) {
  for (const TCategoriesEditorEntry& e : CategoriesEditors) {
    if (this->*e.Field != Sender) continue;
    // With the lookup table closed no editor opens. The row has been found all the same, so the
    // search ends below either way. The last argument turns the icon choice off for all these
    // editors.
    if (Table(e.Table).GetActive()) ShowCategoriesEditor(e.Table, e.Title, e.UseColor, false);
    return;
  }
}

// Returns 1 only when the editor itself returned 1, and in that case the lookup caches have
// already been dropped. The caller need not free them again.
Integer Tdm::ShowCategoriesEditor(const AnsiString& TableName, const WideString& Title, bool UseColor,
                                  bool UseIcon) {
  if (CommandWindows == nullptr) return 0;
  const Integer result = CommandWindows->ShowCategoriesEditor(TableName, Title, UseColor, UseIcon);
  // The names and colours the lists show are read again from the tables.
  if (result == 1) FreeLookupCaches();
  // Reduces every other result of the editor to 0, so callers can rely on getting just 0 or 1.
  return result == 1 ? 1 : 0;
}

void Tdm::actCloseDatabaseExecute(TObject*) {
  // An inactive Folders table means there is nothing to close, and the access panel is then left
  // as it is.
  if (!Table("Folders").GetActive()) return;
  CloseDatabase();
  HideSectionAccessPanel();
}

// ---- help -------------------------------------------------------------------------

AnsiString Tdm::SectionHelpTopic(Integer Section) {
  // The size is cast to the signed Integer so that both comparisons are signed. Section 13 gives
  // the Resources topic, while -1 or 14 falls through to "Welcome".
  if (Section >= 0 && Section < static_cast<Integer>(std::size(SectionHelpTopics))) return SectionHelpTopics[Section];
  return "Welcome";
}

void Tdm::actHelpExecute(TObject*) {
  if (LinkServices != nullptr) LinkServices->ShowHelpTopic(SectionHelpTopic(CurrentSection));
}

void Tdm::actFeedbackExecute(TObject*) {
  if (LinkServices != nullptr) LinkServices->ShowHelpTopic("Getting Started");
}

void Tdm::actHarlaxonWebSiteExecute(TObject*) {
  // An empty address opens nothing, so the browser window is never asked for a blank page.
  if (LinkServices != nullptr && !MakerWebAddress.empty()) LinkServices->OpenURLInBrowserWindow(MakerWebAddress, 0);
}

void Tdm::actCustomerSupportExecute(TObject*) {
  if (LinkServices != nullptr && !MakerSupportAddress.empty())
    LinkServices->OpenURLInBrowserWindow(MakerSupportAddress, 0);
}

void Tdm::actAboutExecute(TObject*) {
  if (CommandWindows != nullptr) CommandWindows->ShowAboutBox(u"Vellumix 1.2");
}

// ---- recent databases -------------------------------------------------------------

bool Tdm::OpenDatabaseInPlace(const WideString& FileName) {
  // Closes the current database before the new file is tried. If the open fails, no database is
  // open afterwards; the old one is not brought back.
  CloseDatabase();
  // Only the file name is shown, without its folder. It passes through UTF-8 and back because
  // ExtractFileName works on the narrow string.
  ShowOpenProgress(u"Opening ... " + UTF8Decode(ExtractFileName(UTF8Encode(FileName))), 78, 0);
  bool opened = false;
  // A std::exception is turned into a plain false, so the steps below still run: the cleanup,
  // closing the progress display and the message to the user.
  try {
    opened = OpenDatabaseFile(FileName);
  } catch (const std::exception&) {
    // What the engine raised ends in the message below.
    opened = false;
  }
  if (opened) {
    // The current file name and the recent list are changed only after a successful open, so a
    // file that fails is not added by this call.
    if (Hooks.SetCurrentDatabaseFileName) Hooks.SetCurrentDatabaseFileName(FileName);
    if (mruDatabases != nullptr) mruDatabases->Add(FileName);
  } else {
    // Clears away what a failed open may have left half done. CloseDatabase has then run twice in
    // this call, so it has to cope with having nothing to close.
    CloseDatabase();
  }
  // Closed before the error message can appear, so the progress display does not stay up while the
  // user reads it.
  CloseOpenProgress();
  if (Hooks.RepaintMiniBar) Hooks.RepaintMiniBar();
  // Goes to Home after success and failure alike; it is the one section that needs neither a
  // database nor a right.
  if (LinkServices != nullptr) LinkServices->SwitchToSection(lsHome);
  // The result is taken from the data module's open state, not from the local flag.
  if (!FDatabaseOpen) {
    ShowMessage(TDataModuleMessage::Error, u"Unable to access the database.");
    return false;
  }
  HideSectionAccessPanel();
  return true;
}

void Tdm::mruDatabasesClick(TObject*, const WideString& FileName) {
  if (FileName.empty()) return;
  const WideString openFile = UTF8Decode(FVxOrg->GetDatabaseFileName());
  // Choosing the database that is already open does nothing, and the comparison ignores case. The
  // name alone is not enough: with Folders inactive the same file is opened again.
  if (Table("Folders").GetActive() && WideCompareText(FileName, openFile) == 0) return;
  // With an error code the file test does not throw on a file system error but returns false, so a
  // path that cannot be examined is treated as not found. A folder fails the test too, as it is
  // not a regular file.
  std::error_code error;
  if (std::filesystem::is_regular_file(std::filesystem::path(std::string(UTF8Encode(FileName))), error)) {
    // The order of the conditions matters: the database is opened first, and the mail setting and
    // hook count only if that succeeded.
    if (OpenDatabaseInPlace(FileName) && Settings.CheckMailAtOpen && Hooks.StartCheckingMails) {
      // Set before the hook is called, so the mail check does not start with an account number
      // left from an earlier one.
      OneAccountToCheck = -1;
      Hooks.StartCheckingMails();
    }
    // Leaves even when opening failed. The file exists and OpenDatabaseInPlace has already
    // reported the error, so the offer to remove it from the list would be wrong here.
    return;
  }
  const Integer answer =
      Ask(TDataModuleMessage::Error,
          FileName + u"\n\nThis database cannot be found. Would you like to remove it from the Recently Opened List?",
          {u"&Remove from List", u"Do &Not Remove"});
  // Only the first button, Remove from List, changes the list; any other answer keeps the entry,
  // so a file that is missing for the moment can be chosen again later.
  if (answer == mrFirstButton && mruDatabases != nullptr) mruDatabases->Remove(FileName);
}
