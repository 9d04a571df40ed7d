/*
 * Holds one table that ties the controls of the settings pages to the fields they edit, along with
 * lookups for pages, hot keys and search engines. Table builds the rows once, on the first call,
 * through small row makers such as Check, Group and Spin; SettingBindings hands out the whole
 * table and FindSettingBinding one row by control name. A row holds no value, just the means to
 * reach a field in a given data module, so one table serves whichever Tdm is passed. TextToHotKey
 * and HotKeyToText convert between the text and the numeric form of a shortcut, with "None" as 0.
 */
#include "datamodule/SettingBindings.h"

#include <cstring>
#include <fstream>
#include <iterator>

#include "datamodule/uDM.h"
#include "platform/rtl/Strings.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/vcl/ActnList.h"

namespace {

// Each use makes a function without captures that gives the address of a field of the module
// passed in. The address goes out as void*, so the compiler can't check it against the row: the
// TSettingType beside it must fit the field's real type, stInteger for a number or stText for a
// string, or a reader would treat the memory as something else.
#define S(f) [](Tdm& d) -> void* { return &d.Settings.f; }
#define A(f) [](Tdm& d) -> void* { return &d.SettingsHooks.AlertWindow.f; }

// ---- the choices of the groups ----
constexpr TSettingChoice StartChoices[] = {
    {u"Restore Tabs from last session", 0}, {u"Home", 1}, {u"Calendar", 2}, {u"Contacts", 3}, {u"Tasks", 4},
    {u"Documents", 5}, {u"Journal", 6}, {u"Noteboard", 7}, {u"Planner", 8}, {u"Messages", 10},
    {u"Bookmarks", 11}, {u"Vault", 12}, {u"Finance", 13}, {u"Resources", 14}, {u"Blank Tab", 98},
    {u"Don't show any tabs or main window", 99}, {u"Specific URL", 100}};
// The number beside a caption is the value of the choice, independent of its place in the list.
// Lines can be put in another order, but giving a caption another number changes what a value
// already set means.
constexpr TSettingChoice TrayChoices[] = {{u"Show or hide MiniBar", 0}, {u"Show main window", 1}};
// Used for Boolean fields, so 1 stands for true: the 24 hour line matches a set flag such as
// CalUse24HourFormat. The calendar and the task page share the array.
constexpr TSettingChoice HourChoices[] = {{u"24 Hour Format", 1}, {u"12 Hour Format", 0}};
constexpr TSettingChoice FirstWeekChoices[] = {
    {u"Use Windows system", 0}, {u"From Jan 1", 1}, {u"First Full Week", 2}, {u"First Four Days", 3}};
constexpr TSettingChoice WeekStartChoices[] = {{u"Monday", 2},   {u"Tuesday", 3},  {u"Wednesday", 4},
                                                {u"Thursday", 5}, {u"Friday", 6},   {u"Saturday", 7},
                                                {u"Sunday", 1}};
constexpr TSettingChoice DiallerChoices[] = {{u"Use Windows Default dialler", 1},
                                              {u"Use \"callto:\"  (For use with Skype etc.)", 0}};
constexpr TSettingChoice StrictChoices[] = {{u"Only known top level domains, eg: .com", 1},
                                             {u"Detect any kind of address", 0}};
constexpr TSettingChoice ClickChoices[] = {
    {u"Ctrl + Single Left Click", 0}, {u"Single Left Click", 1}, {u"Double Left Click", 3}};
// The values run 3, 1, 0 from top to bottom, so a line's index can't be used in place of its
// value.
constexpr TSettingChoice SortFieldChoices[] = {
    {u"Sort by Journal's Date", 3}, {u"Sort by Journal's Name", 1}, {u"Do not sort (for manual ordering)", 0}};
constexpr TSettingChoice SortOrderChoices[] = {{u"Ascending (1 to 10)", 0}, {u"Descending (10 to 1)", 1}};
// The values 0 to 3 follow the order of TaskAlarmFields, since each choice stands for one Boolean
// there and not for a number in one field. A new choice needs a field at the same index.
constexpr TSettingChoice TaskAlarmChoices[] = {
    {u"Same as Due Date", 0}, {u"Same as Start Date", 1}, {u"Best Guess", 2}, {u"User Edited Date", 3}};
constexpr TSettingChoice DueDateChoices[] = {{u"Only show Tasks that have a Due Date", 0},
                                              {u"Some Tasks have no Due Date", 1}};
constexpr TSettingChoice VaultChoices[] = {{u"Lock Vault when going to another section", 0},
                                            {u"Lock Vault when leaving section longer than:", 1}};
constexpr TSettingChoice ThumbnailChoices[] = {{u"Always attempt to capture a thumbnail", 1},
                                                {u"Never attempt to capture a thumbnail", 2}, {u"Ask user", 3}};
// Three of the values are the indexes of ImageFields: 0 for always, 1 for contacts, 2 for the
// whitelist. "Never" is -1, the index of no field, as it has no Boolean of its own.
constexpr TSettingChoice ImageChoices[] = {{u"Never download web images in email", -1},
                                            {u"Always download (NOT Recommended)", 0},
                                            {u"Only if Sender is in Contacts", 1},
                                            {u"Only if Sender is in Whitelist", 2}};
constexpr TSettingChoice SendAlertChoices[] = {{u"Always show alert after sending a message", 0},
                                                {u"Only show if there's an error", 1}, {u"Never show", 2}};
constexpr TSettingChoice RecvAlertChoices[] = {{u"Always show alert after checking for mail", 0},
                                                {u"Only show if there's an error", 1},
                                                {u"Never show", 2},
                                                {u"Only if more than, or equal to:", 3}};
constexpr TSettingChoice AlertPlaceChoices[] = {
    {u"Show at Bottom Right of Desktop", 3}, {u"Show at Bottom Left of Desktop", 2},
    {u"Show at Top Right of Desktop", 1},    {u"Show at Top Left of Desktop", 0},
    {u"Show at Center of Desktop", 5}};
constexpr TSettingChoice ReplyChoices[] = {{u"Rich Text format", 0},
                                            {u"Plain Text format (font style in not transmitted)", 1}};
constexpr TSettingChoice PreviewChoices[] = {{u"Prefer Rich Text format in preview", 0},
                                              {u"Prefer Plain Text format in preview", 1}};
constexpr TSettingChoice AlarmCloseChoices[] = {{u"Snooze all alarms using snooze time", 0},
                                                 {u"Dismiss all reminders", 1}};
constexpr TSettingChoice IndexChoices[] = {{u"Manual indexing", 0}, {u"After any changes or additions", 1}};
constexpr TSettingChoice BrowserChoices[] = {{u"Use built-in browser", 1}, {u"Use Windows default", 0}};
constexpr TSettingChoice PopupChoices[] = {{u"Always Ask", 0}, {u"Never Allow", 1}, {u"Open in a New Tab", 2}};

// ---- the Booleans of the groups over several ----
const TSettingField TaskAlarmFields[] = {S(TaskAlarmAsDueDate), S(TaskAlarmAsStartDate), S(TaskAlarmBestGuess),
                                         S(TaskAlarmAsCustom)};
const TSettingField VaultFields[] = {S(VaultLockAlways), S(VaultLockTimed)};
// The arrays of this section stand at namespace scope because the rows keep spans over them, and a
// span owns nothing. The table lives until the program ends, so an automatic array inside the
// builder would leave its row pointing at dead memory.
const TSettingField ImageFields[] = {S(GetMessagesImagesAlways), S(GetMessagesImagesIfContact),
                                     S(GetMessagesImagesIfWhitelist)};
const TSettingField ReplyFields[] = {S(MailMessageFormat_Rich), S(MailMessageFormat_Plain)};
const TSettingField SmtpTimeout[] = {S(SMTPConnectTimeout)};

// ---- the row makers ----
TSettingBinding Check(Integer Page, const char* Name, const char16_t* Caption, TSettingField Field, bool Db = false) {
  // The braces fill the members by position: page, control name, caption, kind, type, field.
  // Members after these keep the defaults of the struct. Inserting a member among the first ones
  // would shift the values in the row makers, so new members belong at the end.
  TSettingBinding b{Page, Name, Caption, skCheckBox, stBoolean, Field};
  b.DatabaseAndUser = Db;
  return b;
}
// Type says whether the chosen value belongs to a Boolean or to an Integer. With stBoolean the
// choices need the values 0 and 1, as HourChoices has; with stInteger other numbers will do as
// well.
TSettingBinding Group(Integer Page, const char* Name, const char16_t* Caption, TSettingType Type, TSettingField Field,
                      std::span<const TSettingChoice> Choices, bool Db = false) {
  TSettingBinding b{Page, Name, Caption, skRadioGroup, Type, Field};
  b.Choices = Choices;
  b.DatabaseAndUser = Db;
  return b;
}
// A group whose choices are spread over several Boolean fields. Field is null and Fields takes its
// place, so code that walks the table must look for cvOneOfBooleans before it uses Field. Choice
// values and the order of Fields have to agree: value 1 of the vault lock is VaultLockTimed.
TSettingBinding Booleans(Integer Page, const char* Name, const char16_t* Caption, std::span<const TSettingChoice> Choices,
                         std::span<const TSettingField> Fields, bool Db = false) {
  TSettingBinding b{Page, Name, Caption, skRadioGroup, stBoolean, nullptr, cvOneOfBooleans, Choices, Fields};
  b.DatabaseAndUser = Db;
  return b;
}
// Min and Max bound the number shown in the control. With a conversion the field can hold another
// unit, so the limits don't apply to its raw value: the mail check has a minimum of 5 in minutes,
// while its field is named for milliseconds.
TSettingBinding Spin(Integer Page, const char* Name, const char16_t* Caption, TSettingField Field, Integer Min,
                     Integer Max, bool Db = false, TSettingConversion Conversion = cvPlain) {
  TSettingBinding b{Page, Name, Caption, skSpinEdit, stInteger, Field, Conversion};
  b.Min = Min;
  b.Max = Max;
  b.DatabaseAndUser = Db;
  return b;
}
// Kind replaces the plain edit where the text is picked from something else, such as skFontList or
// skSoundChooser; the type stays stText, so the field behind the row has to be a string in each
// case.
TSettingBinding Edit(Integer Page, const char* Name, const char16_t* Caption, TSettingField Field, bool Db = false,
                     TSettingControlKind Kind = skEdit) {
  TSettingBinding b{Page, Name, Caption, Kind, stText, Field};
  b.DatabaseAndUser = Db;
  return b;
}
// A naming format: read back only with a database and a user.
TSettingBinding Naming(Integer Page, const char* Name, const char16_t* Caption, TSettingField Field) {
  return Edit(Page, Name, Caption, Field, true);
}
TSettingBinding Color(Integer Page, const char* Name, const char16_t* Caption, TSettingField Field, bool Db = false) {
  TSettingBinding b{Page, Name, Caption, skColorPicker, stInteger, Field};
  b.DatabaseAndUser = Db;
  return b;
}
// The type is passed in because the time fields differ: the birthday reminder is bound as
// stDateTime, the default task reminder as stFloat.
TSettingBinding Time(Integer Page, const char* Name, const char16_t* Caption, TSettingType Type, TSettingField Field,
                     bool Db = false) {
  TSettingBinding b{Page, Name, Caption, skTimeEdit, Type, Field};
  b.DatabaseAndUser = Db;
  return b;
}
// B comes by value, so the flag is set on a copy, which is returned. That lets the call wrap any
// row maker inside push_back, without one more flag parameter on each of them.
TSettingBinding LiveOf(TSettingBinding B) {
  B.Live = true;
  return B;
}

const std::vector<TSettingBinding>& Table() {
  // The lambda runs once, on the first call, and the language makes other threads wait until it
  // ends. Afterwards the vector is const and never grows, so pointers and spans into it stay valid
  // to the end of the program.
  static const std::vector<TSettingBinding> table = [] {
    std::vector<TSettingBinding> t;
    // Page 0, General.
    t.push_back(Check(0, "LuCheckBox1", u"Start Vellumix when Windows Starts", S(RunAtStartup)));
    t.push_back(Check(0, "cbShowMiniBar", u"Show MiniBar on Startup", S(ShowOrganizerMiniBar)));
    t.push_back(Group(0, "rgStartInSection", u"Start with", stInteger, S(StartInSection), StartChoices));
    {
      // Edit takes no conversion, so the row is kept in a local and completed by name before it is
      // stored. Other rows that need more than their maker offers follow the same pattern.
      TSettingBinding b = Edit(0, "edStartingURL", u"Specific URL", S(StartInSectionURL));
      b.Conversion = cvStartURL;
      t.push_back(b);
    }
    t.push_back(Check(0, "cbOpenLastDatabase", u"Open last used database file", S(OpenLastDatabase)));
    t.push_back(Check(0, "cbCheckMailAtOpen", u"Get new messages after Open Database", S(CheckMailAtOpen)));
    t.push_back(
        Check(0, "cbCheckForNewUpdates", u"Check for new updates on Vellumix startup", S(CheckForNewUpdates)));
    {
      // No field of Settings backs this check box: Field is null and cvRecentListPath marks it as
      // a case of its own. A reader of the table must test the conversion first, since a null
      // Field can't be called.
      TSettingBinding b = Check(0, "LuCheckBox11", u"Only show filename instead of full pathname", nullptr);
      b.Conversion = cvRecentListPath;
      t.push_back(b);
    }
    t.push_back(Group(0, "rgSysTrayClickAction", u"Tray icon click", stInteger, S(SysTrayClickAction), TrayChoices));
    // Page 1, Calendar.
    t.push_back(Group(1, "rgCalTimeFormat", u"Time format", stBoolean, S(CalUse24HourFormat), HourChoices, true));
    {
      TSettingBinding b = Check(1, "cbAutoRefreshCalendar", u"Auto Refresh Calendar Every:", S(AutoRefreshCalendar), true);
      b.Conversion = cvAutoRefreshAction;
      t.push_back(b);
    }
    t.push_back(Spin(1, "spAutoRefreshCalendarMins", u"minutes", S(AutoRefreshCalendarMins), 5, 64000, true));
    t.push_back(Check(1, "cbPlayPreviewSound", u"Play preview of sound on selection", S(PlayPreviewSound), true));
    t.push_back(Check(1, "cbEnableAlarmForNewEvents", u"Reminder enabled for new Calendar Events",
                      S(EnableAlarmForNewEvents), true));
    t.push_back(Group(1, "rgFirstWeekOfYear", u"First week of year", stInteger, S(dnFirstWeekOfYear),
                      FirstWeekChoices, true));
    t.push_back(Check(1, "cbShowWeekNumbers", u"Show week numbers in date navigator", S(dnShowWeekNumbers), true));
    t.push_back(Group(1, "rgStartOfWeek", u"Week starts on", stInteger, S(dnStartOfWeek), WeekStartChoices, true));
    // Page 2, Contacts.
    t.push_back(Group(2, "rgDialler", u"Dialler", stBoolean, S(UseSystemDefaultDialler), DiallerChoices, true));
    t.push_back(Check(2, "LuCheckBox12", u"Ask before starting dialler", S(AskBeforeStartingDialler), true));
    t.push_back(Naming(2, "LuSEdit1", u" Folder Naming Format ", S(DefNavName_CONTACTS_FOLDER)));
    t.push_back(Check(2, "cbOverlayBirthdaysOnCalendar", u"Show Contact's birthday in Calendar section",
                      S(OverlayBirthdaysOnCalendar), true));
    t.push_back(Check(2, "cbUseBirthdayReminder", u"Create reminder alarm on each birthday", S(UseBirthdayReminder),
                      true));
    t.push_back(Time(2, "edBirthdayReminderTime", u"Reminder Time", stDateTime, S(BirthdayReminderTime), true));
    t.push_back(Check(2, "cbOverlayAnnivsOnCalendar", u"Show Contact's anniversary in Calendar",
                      S(OverlayAnnivsOnCalendar), true));
    t.push_back(Check(2, "cbUseAnnivsReminder", u"Create reminder alarm on each anniversary", S(UseAnnivsReminder),
                      true));
    t.push_back(Time(2, "edAnnivsReminderTime", u"Reminder Time", stDateTime, S(AnnivsReminderTime), true));
    // Page 3, Documents.
    t.push_back(Edit(3, "lstFonts", u" Default Font (Affects other editors) ", S(DefScribFontName), false, skFontList));
    t.push_back(Color(3, "ColorPickerButton1", u"Font colour", S(DefScribFontColor)));
    t.push_back(Spin(3, "spFontSize", u"Size", S(DefScribFontSize), 1, 1000, false, cvFontSize));
    t.push_back(Check(3, "cbAutoMarkURLs", u"Auto mark any URLs and Mails", S(AutoScanDocForHyperLinks)));
    t.push_back(Group(3, "rgStrictDomains", u"Addresses", stBoolean, S(WantStrictDomains), StrictChoices));
    t.push_back(Check(3, "cbURLsBold", u"Bold", S(DefURLFontBold)));
    t.push_back(Check(3, "cbURLsItalic", u"Italic", S(DefURLFontItalic)));
    t.push_back(Check(3, "cbURLsUnderlined", u"Underlined", S(DefURLFontUnderline)));
    t.push_back(Check(3, "cbURLsOverlined", u"Overlined", S(DefURLFontOverline)));
    t.push_back(Color(3, "cpURLsTextColor", u"Hyperlink text color:", S(DefURLFontColor)));
    t.push_back(Group(3, "rgHyperlinkClickMode", u"Open hyperlinks with", stInteger, S(HyperlinkClickMode),
                      ClickChoices));
    t.push_back(Naming(3, "LuSEdit2", u" Folder Naming Format ", S(DefNavName_NOTES_FOLDER)));
    t.push_back(Naming(3, "LuSEdit2b", u" Notes Naming Format ", S(DefNavName_NOTES_DOC)));
    // Page 4, Journals.
    t.push_back(Naming(4, "LuSEdit4", u" Journal Naming Format ", S(DefNavName_journals_DOC)));
    t.push_back(Check(4, "cbOverlayJournalsOnCalendar", u"Show Journal Entries in Calendar",
                      S(OverlayJournalsOnCalendar), true));
    {
      // Sort field and sort order are two groups, yet just the first has a field,
      // JournalsTreeSortFieldOrder. The second has a null Field and is recognised by
      // cvJournalSortOrder, so whatever handles that conversion has to know by itself where the
      // order is kept.
      TSettingBinding b =
          Group(4, "rgJournalSortField", u"Sort", stInteger, S(JournalsTreeSortFieldOrder), SortFieldChoices, true);
      b.Conversion = cvJournalSortField;
      t.push_back(b);
      TSettingBinding o = Group(4, "rgJournalSortOrder", u"Order", stInteger, nullptr, SortOrderChoices, true);
      o.Conversion = cvJournalSortOrder;
      t.push_back(o);
    }
    // Page 5, Tasks.
    t.push_back(Group(5, "rgTaskTimeFormat", u"Time format", stBoolean, S(TaskUse24HourFormat), HourChoices, true));
    t.push_back(Check(5, "cbTaskAutoClosedOnComplete", u"Mark Task as Closed if marked as Complete",
                      S(TaskAutoClosedOnComplete), true));
    t.push_back(Check(5, "cbTaskAutoStartDate", u"Set Start Date to current date on new tasks", S(TaskAutoStartDate),
                      true));
    t.push_back(Check(5, "cbTaskAlarmDateAs", u"Set default Reminder Date to:", S(TaskAlarmDateAs), true));
    t.push_back(Booleans(5, "rgTaskAlarmDate", u"Reminder date", TaskAlarmChoices, TaskAlarmFields, true));
    t.push_back(Time(5, "teTaskReminderTime", u"Default Reminder Time", stFloat, S(DefTaskReminderTime), true));
    t.push_back(Edit(5, "edTaskCustomDateLabel", u"Custom date", S(TaskCustomDateLabel), true));
    {
      // Check makes a stBoolean row, but this field is bound as a number, so the type is replaced
      // here and cvTaskOverlay stands between the two states of the box and the number. With the
      // type left alone the field would be taken for a Boolean.
      TSettingBinding b = Check(5, "cbOnlyShowOpenTasks", u"Only show Open Tasks", S(OverlayTasksOnCalendarType), true);
      b.Type = stInteger;
      b.Conversion = cvTaskOverlay;
      t.push_back(b);
    }
    t.push_back(Group(5, "rgOverlayTasksWithNoDueDate", u"Calendar overlay", stBoolean, S(OverlayTasksWithNoDueDate),
                      DueDateChoices, true));
    t.push_back(Naming(5, "LuSEdit3", u" Folder Naming Format ", S(DefNavName_TASKS_FOLDER)));
    // Pages 6 and 7, naming formats.
    t.push_back(Naming(6, "LuSEdit5", u" Noteboard Naming Format ", S(DefNavName_Noteboard_DOC)));
    t.push_back(Naming(7, "LuSEdit6", u" Planner Naming Format ", S(DefNavName_PLANNER_DOC)));
    // Page 9, Vault.
    t.push_back(Naming(9, "plixEdit1", u" Folder Naming Format ", S(DefNavName_PASSWORDS_FOLDER)));
    t.push_back(Booleans(9, "rgVaultLock", u"Lock", VaultChoices, VaultFields, true));
    t.push_back(Spin(9, "spVaultTimeout", u"seconds", S(VaultTimeout_value), 1, 64000, true));
    t.push_back(Check(9, "rbVaultLockMinimize", u"Lock Vault when main window is minimized", S(VaultLockMinimize),
                      true));
    // Page 10, Bookmarks.
    t.push_back(Naming(10, "plixEdit2", u" Folder Naming Format ", S(DefNavName_BOOKMARKS_FOLDER)));
    t.push_back(Group(10, "rgThumbnail", u"Thumbnails", stInteger, S(GetBrowserImagefromWindowType),
                      ThumbnailChoices, true));
    // Page 11, Messages.
    t.push_back(Naming(11, "plixEdit3", u" Folder Naming Format ", S(DefNavName_MailS_FOLDER)));
    {
      // One spin edit for two timeouts: Field is the POP3 one, and Fields adds the SMTP one. Here
      // Fields comes on top of Field and doesn't replace it, unlike in a Booleans row. The limits
      // 1 to 100000 are in seconds, as the caption says.
      TSettingBinding b = Spin(11, "spPOP3ConnectTimeout", u"POP3/SMTP Timeout (seconds)", S(POP3ConnectTimeout), 1,
                               100000, true, cvSecondsToMs);
      b.Fields = SmtpTimeout;
      t.push_back(b);
    }
    t.push_back(Check(11, "cbAutoCheckMail", u"Auto check every:", S(AutoCheckMail), true));
    t.push_back(Spin(11, "spAutoCheckMail", u"minutes", S(AutoCheckMailDurationMS), 5, 100000, true, cvMinutesToMs));
    t.push_back(
        Check(11, "cbHideMailCheckProgress", u"Hide mail check progress window", S(HideMailCheckProgress), true));
    t.push_back(Check(11, "cbCheckReceivedMailAgainstDNSBL", u"Always check incoming Mail against DNSBL junk lists",
                      S(CheckReceivedMailAgainstDNSBL), true));
    t.push_back(Check(11, "cbCheckDefaultMailClient", u"Check Vellumix is default Mail client",
                      S(CheckDefaultMessagesClient), true));
    t.push_back(Check(11, "cbUseMessages", u"Use Messages when clicking on Mail Addresses", S(UseMessages), true));
    t.push_back(
        Check(11, "cbOpenMessOnDblClick", u"Open instead of reply on double click", S(OpenMessOnDblClick), true));
    t.push_back(Check(11, "cbConfirmBestGuessAccount", u"Ask confirmation before sending message",
                      S(ConfirmBestGuessAccount), true));
    t.push_back(Check(11, "cbAlwaysEmptyTrash", u"Always empty Deleted Folder on close", S(AlwaysEmptyTrash), true));
    t.push_back(Booleans(11, "rgMessageImages", u"Web images", ImageChoices, ImageFields, true));
    // Page 12, Navigator Tree.
    t.push_back(Check(12, "cbShowEmptyFlagMarkers", u"Show \"Empty\" Flag Marker Place Holder",
                      S(ShowEmptyFlagMarkerInTree), true));
    t.push_back(Check(12, "LuCheckBox9", u"Show Icon Library on folder icon click", S(ShowIconSelectorOnIconClick),
                      true));
    t.push_back(Check(12, "cbShowFullPathnameofFileLinks", u"Show Full Pathname of File Links",
                      S(ShowFullPathnameofFileLinks), true));
    t.push_back(Check(12, "LuCheckBox10", u"Focus the destination folder after moving a record",
                      S(FocuseDestinationFolderAfterDD), true));
    // Page 13, HotKeys.
    {
      // These arrays may be local, because each element is passed on as a Field of its own and not
      // as a span. All share the index i, so i = 0 gives Use_hotkey1, hotkeytext1 and
      // hotkey1action.
      const TSettingField active[] = {S(Use_hotkey1), S(Use_hotkey2), S(Use_hotkey3), S(Use_hotkey4)};
      const TSettingField keys[] = {S(hotkeytext1), S(hotkeytext2), S(hotkeytext3), S(hotkeytext4)};
      const TSettingField actions[] = {S(hotkey1action), S(hotkey2action), S(hotkey3action), S(hotkey4action)};
      static const char* const names[3][4] = {{"cbHKActive1", "cbHKActive2", "cbHKActive3", "cbHKActive4"},
                                              {"HotKey1", "HotKey2", "HotKey3", "HotKey4"},
                                              {"smHKAction1", "smHKAction2", "smHKAction3", "smHKAction4"}};
      for (int i = 0; i < 4; ++i) {
        t.push_back(Check(13, names[0][i], u"Active", active[i]));
        // Hot keys and action menus have no row maker, so the braces spell out the members. The
        // key is bound as text with cvHotKeyText, the action as a number, whose caption
        // HotKeyActionCaption finds.
        TSettingBinding key{13, names[1][i], u"Hot key", skHotKey, stText, keys[i], cvHotKeyText};
        t.push_back(key);
        TSettingBinding action{13, names[2][i], u"Action", skActionMenu, stInteger, actions[i]};
        t.push_back(action);
      }
    }
    // Page 14, Alert Message.
    t.push_back(Group(14, "rgAlertOnSend", u"After sending", stInteger, S(AlertOnSendDisplayState), SendAlertChoices,
                      true));
    t.push_back(Group(14, "rgAlertOnRecv", u"After checking", stInteger, S(AlertOnRecvDisplayState), RecvAlertChoices,
                      true));
    t.push_back(Spin(14, "TBXSpinEditItem1", u"messages", S(AlertOnRecvMsgCount), 0, 60000, true));
    // From here to the font colour the rows use A, as these values belong to the alert window
    // under SettingsHooks and not to Settings.
    t.push_back(Group(14, "rgAlertPosition", u"Position", stInteger, A(Position), AlertPlaceChoices, true));
    t.push_back(Spin(14, "spAlertWindowDisplayTime", u"Automatically hide alert after (seconds)", A(DisplayTimeMs), 5,
                     60000, true, cvSecondsOfMs));
    t.push_back(Color(14, "cpStartGradientColor", u"Start Gradient Color", A(StartColor), true));
    t.push_back(Color(14, "cpEndGradientColor", u"End Gradient Color", A(EndColor), true));
    t.push_back(Color(14, "cpAlertFontColor", u"Message Font Colour", A(FontColor), true));
    t.push_back(Check(14, "cbPlaySoundOnAlert", u"Play sound:", S(PlaySoundOnAlert), true));
    t.push_back(Edit(14, "cbSoundFile", u"Choose Sound", S(PlaySoundOnAlertFile), true, skSoundChooser));
    // Page 16, Mail Message.
    t.push_back(Check(16, "cbClearAttachmentsBeforeReply", u"Always remove attachments before a Reply",
                      S(ClearAttachmentsBeforeReply), true));
    t.push_back(Check(16, "cbClearAttachmentsBeforeForward", u"Always remove attachments before a Forward",
                      S(ClearAttachmentsBeforeForward), true));
    t.push_back(Booleans(16, "rgReplyFormat", u"Reply format", ReplyChoices, ReplyFields, true));
    t.push_back(Check(16, "cbIncludePlainMsg", u"Also include plain text of message", S(MailMessageIncludePlainMsg),
                      true));
    t.push_back(Edit(16, "mplstFonts", u" Default Message Preview Font - Display In Messages Section",
                     S(DefMessagesPreviewFontName), true, skFontList));
    t.push_back(Color(16, "mpColorPickerButton1", u"Font colour", S(DefMessagesPreviewFontColor), true));
    t.push_back(Spin(16, "mpspFontSize", u"Size", S(DefMessagesPreviewFontSize), 1, 1000, true, cvFontSize));
    t.push_back(Group(16, "rgMailPreviewDisplayType", u"Preview", stInteger, S(MailPreviewDisplayType),
                      PreviewChoices, true));
    t.push_back(Edit(16, "edDefaultCC", u"Default CC", S(DefaultCC), true));
    t.push_back(Edit(16, "edDefaultBCC", u"Default BCC", S(DefaultBCC), true));
    t.push_back(Edit(16, "edDefaultSubject", u"Default Subject", S(DefaultSubject), true));
    t.push_back(Check(16, "cbUseLastAddress", u"Remember Last used \"From\" Address", S(UseLastAddress), true));
    // Page 17, Jotlets.
    t.push_back(Check(17, "cbJotletAlwaysOnTop", u"Always on top of other windows", S(JotletAlwaysOnTop)));
    // Page 18, Reminder Alarm.
    t.push_back(Check(18, "cbIgnoreNotifyDays", u"Ignore any notifications older than", S(IgnoreNotifyDays), true));
    t.push_back(Spin(18, "spNotifyIgnoreDays", u"days", S(NotifyIgnoreDays), 1, 10000, true));
    t.push_back(Check(18, "cbAlarmOnTop", u"Keep Alarm window on top of other windows", S(AlarmOnTop), true));
    t.push_back(Group(18, "rgAlarmActionOnClose", u"On close", stInteger, S(AlarmActionOnClose), AlarmCloseChoices,
                      true));
    // Page 19, Search Indexing.
    t.push_back(Group(19, "rgIndexBuildMode", u"Indexing", stInteger, S(IndexBuildMode), IndexChoices, true));
    // Page 20, Confirmations.
    t.push_back(Check(20, "cbAskBeforeLaunchingURL", u"Launching a link from an Email (Recommended)",
                      S(AskBeforeLaunchingURLfromemail)));
    t.push_back(Check(20, "cbAskBeforeLaunchingMail", u"Launching an Email address", S(AskBeforeLaunchingMail)));
    t.push_back(Check(20, "cbAskBeforeLaunchingFile", u"Launching a File/Folder link", S(AskBeforeLaunchingFile)));
    t.push_back(Check(20, "cbAskCloseBeforeStartingBackup", u"Launching backup", S(AskCloseBeforeStartingBackup)));
    t.push_back(Check(20, "cbShowExitConfirm", u"Exiting Vellumix", S(ConfirmVellumixExit)));
    t.push_back(Check(20, "cbWarnWhenVelmoAlreadyRunning", u"Warn when Vellumix is already running",
                      S(WarnWhenVelmoAlreadyRunning)));
    t.push_back(Check(20, "cbConfirmDeleteItem", u"Deleting an Item", S(ConfirmDeleteItem)));
    t.push_back(Check(20, "cbConfirmMoveItem", u"Moving items to a different folder", S(ConfirmMoveItem)));
    // Page 21, Web Browsing.
    t.push_back(Check(21, "cbEnableDNT", u"Always send \"Do Not Track\"", S(EnableDNT)));
    t.push_back(Check(21, "cbEnableMedia", u"Enable Streaming Media (Requires reboot of Vellumix)", S(EnableMedia)));
    t.push_back(Check(21, "cbEnablePPAPIFlash", u"Enable PPAPI Flash (Requires reboot of Vellumix)",
                      S(EnablePPAPIFlash)));
    t.push_back(Group(21, "rgLaunchURLs", u"Links", stBoolean, S(Browser_LaunchURLsInvxBrowser), BrowserChoices));
    t.push_back(Group(21, "rgPopupNewPageMode", u"Pop-up windows", stInteger, S(Browser_PopupNewPageMode),
                      PopupChoices));
    t.push_back(Check(21, "cbLoadTabOnMouseHover", u"Load tabs on mouse hover for any deferred tabs",
                      S(LoadTabOnMouseHover)));
    t.push_back(Check(21, "cbRememberLastBrowserTabsForBookmarks", u"Remember Last Tabs of Browser inside Bookmarks",
                      S(RememberLastBrowserTabsForBookmarks)));
    t.push_back(Check(21, "cbRememberLastVisited", u"Remember last visited links", S(RememberLastVisited)));
    t.push_back(Check(21, "cbRememberLastDownloaded", u"Remember last downloaded files", S(RememberLastDownloaded)));
    t.push_back(LiveOf(Edit(21, "smSearchEngine", u"Choose a search engine", S(DefaultSearchEngine_Name), false,
                            skSearchEngine)));
    t.push_back(Check(21, "cbBlockAdvertsInBrowser", u"Block adverts (if possible)", S(BlockAdvertsInBrowser)));
    t.push_back(Check(21, "cbAlwaysEnforceHTTPS", u"Always use HTTPS", S(AlwaysEnforceHTTPS)));
    t.push_back(Edit(21, "edDownloadFolder", u" Default Download Folder ", S(DefaultDownloadFolder)));
    // Page 22, Chimes.
    t.push_back(Check(22, "cbShowChimeAlert", u"Show an Alert Window on chime", S(ShowChimeAlert)));
    t.push_back(Check(22, "cbPlayChime60", u"Play Sound Chime on each hour", S(PlayChime_60)));
    t.push_back(Check(22, "cbPlayChime15", u"Play Sound Chime 15 minutes past each hour", S(PlayChime_15)));
    t.push_back(Check(22, "cbPlayChime30", u"Play Sound Chime 30 minutes past each hour", S(PlayChime_30)));
    t.push_back(Check(22, "cbPlayChime45", u"Play Sound Chime 45 minutes past each hour", S(PlayChime_45)));
    // Page 23, Color and UI behaviour.
    t.push_back(Check(23, "cbFullSearchAsTab", u"Show Full Database Search as a Tab", S(FullSearchAsTab)));
    t.push_back(Check(23, "cbHideHelperPanels", u"Hide Helper Panels above some windows", S(HideHelperPanels)));
    t.push_back(Check(23, "cbAutoHideAddressBar", u"Hide Address Bar when in a Section", S(AutoHideAddressBar)));
    t.push_back(
        Check(23, "cbPreferFolderPopup", u"Use Folder Popup Window instead of dropdown", S(PreferFolderPopup)));
    t.push_back(
        LiveOf(Check(23, "cbPrettyURLinput", u"Show domain name in bold for URL address bar", S(PrettyURLinput))));
    t.push_back(Check(23, "cbSmoothScroll", u"Smooth Scrolling, where possible", S(SmoothScroll)));
    t.push_back(Check(23, "cbAnimatedSplitter", u"Animated Splitter Panels", S(AnimatedSplitter)));
    t.push_back(LiveOf(Edit(23, "cbBaseFont", u"Base Font", S(MainThemeFontName), false, skFontList)));
    t.push_back(LiveOf(Spin(23, "spBaseFontSize", u"Base Font size", S(MainThemeFontSize), 6, 12)));
    t.push_back(LiveOf(Edit(23, "cbMenuFont", u"Menu Font", S(MainThemeMenuFontName), false, skFontList)));
    t.push_back(LiveOf(Spin(23, "spMenuFontSize", u"Menu Font size", S(MainThemeMenuFontSize), 6, 12)));
    t.push_back(LiveOf(Color(23, "cpThemeColor", u"Base Theme Color", S(MainThemeColor))));
    t.push_back(LiveOf(Color(23, "cpThemeTintColor", u"Toolbar Icon Tint Color", S(MainThemeIconTintColor))));
    // The range goes equally far to both sides of 0, the value that the caption gives as no
    // shading.
    t.push_back(LiveOf(Spin(23, "speAltRowTint", u"Alternating row shading tint (0 = no shading)",
                            S(ListViewAltColorTint), -50, 50)));
    // This row and the rating colours below are the ones on this page that depend on a database
    // and a user; the rows above leave the flag false.
    t.push_back(Check(23, "cbSaveThemeColorPerDatabase", u"Themed Databases", S(SaveThemeColorPerDatabase), true));
    {
      // Field, control name and caption are matched by index alone, so the three arrays must keep
      // the same order and length: i = 4 gives ListRatingTextColor04, "cp40" and "40%". An entry
      // added to one needs an entry in the others and a higher bound in the loop.
      const TSettingField rating[] = {S(ListRatingTextColor00), S(ListRatingTextColor01), S(ListRatingTextColor02),
                                      S(ListRatingTextColor03), S(ListRatingTextColor04), S(ListRatingTextColor05),
                                      S(ListRatingTextColor06), S(ListRatingTextColor07), S(ListRatingTextColor08),
                                      S(ListRatingTextColor09)};
      static const char* const names[] = {"cp0",  "cp10", "cp30", "cp20", "cp40",
                                          "cp50", "cp60", "cp70", "cp80", "cp90"};
      static const char16_t* const captions[] = {u"0%", u"10%", u"30%", u"20%", u"40%",
                                                 u"50%", u"60%", u"70%", u"80%", u"90%"};
      for (int i = 0; i < 10; ++i) t.push_back(Color(23, names[i], captions[i], rating[i], true));
    }
    // Page 24, Finance.
    {
      // Nine labels in the order text, amount, date, three of each; the names and captions follow
      // the same order, so i = 3 gives GenFinancelabCustomAmount1 with "Amount 1". A shift in one
      // array would bind a control to the wrong label without any error.
      const TSettingField labels[] = {S(GenFinancelabCustomText1),   S(GenFinancelabCustomText2),
                                      S(GenFinancelabCustomText3),   S(GenFinancelabCustomAmount1),
                                      S(GenFinancelabCustomAmount2), S(GenFinancelabCustomAmount3),
                                      S(GenFinancelabCustomDate1),   S(GenFinancelabCustomDate2),
                                      S(GenFinancelabCustomDate3)};
      static const char* const names[] = {"edGenFinancelabCustomText1",   "edGenFinancelabCustomText2",
                                          "edGenFinancelabCustomText3",   "edGenFinancelabCustomAmount1",
                                          "edGenFinancelabCustomAmount2", "edGenFinancelabCustomAmount3",
                                          "edGenFinancelabCustomDate1",   "edGenFinancelabCustomDate2",
                                          "edGenFinancelabCustomDate3"};
      static const char16_t* const captions[] = {u"Text 1",   u"Text 2",   u"Text 3",   u"Amount 1", u"Amount 2",
                                                 u"Amount 3", u"Date 1",   u"Date 2",   u"Date 3"};
      for (int i = 0; i < 9; ++i) t.push_back(Edit(24, names[i], captions[i], labels[i], true));
    }
    t.push_back(Naming(24, "plixEdit5", u" Folder Naming Format ", S(DefNavName_FINANCE_FOLDER)));
    t.push_back(LiveOf(Edit(24, "edCurrencySymbol", u"Currency symbol", S(CurrencyString), true)));
    // Page 25, Resources.
    t.push_back(Naming(25, "plixEdit4", u" Folder Naming Format ", S(DefNavName_ResourceS_FOLDER)));
    return t;
  }();
  return table;
}

// The place in the array is the page number that the rows use as first argument: "Mail Message"
// stands at index 16, and its rows pass 16. Entries with an empty caption hold their place, so
// taking one out would move each later page off its rows. Too many entries fail to compile, while
// missing ones at the end would silently be filled with defaults.
constexpr TSettingsPage Pages[SettingsPageCount] = {
    {u" General", -1, false, 0},           {u"Calendar", -1, true, 1},
    {u"Contacts", -1, true, 2},            {u"Document Editors", -1, false, 0},
    {u"Journals", -1, true, 5},            {u"Tasks", -1, true, 3},
    {u"Noteboard", -1, true, 8},           {u"Planners", -1, true, 6},
    {u"", -1, false, 0},                   {u"Vault", -1, true, 11},
    {u"Bookmarks", -1, true, 7},           {u"Messages", -1, true, 9},
    {u"Navigator Tree", 0, true, 0},       {u"HotKeys", 0, false, 0},
    {u"Alert Message", 0, true, 0},        {u"", -1, false, 0},
    {u"Mail Message", 11, true, 9},        {u"", -1, false, 0},
    {u"Reminder Alarm", 0, true, 0},       {u"Search Indexing", 0, true, 113},
    {u"Confirmations", 0, true, 0},        {u"Web Browsing", -1, false, 0},
    {u"Chimes", 0, false, 0},              {u"Color and UI behaviour", 0, false, 0},
    {u"Finance", -1, true, 103},           {u"Resources", -1, true, 12},
    {u"", -1, false, 0},
};

struct THotKeyAction {
  Integer Tag;
  const char16_t* Caption;
};
// The tags have gaps between the groups, so an entry is found by its Tag and never by its index.
// Renumbering one would give hot keys already set another action.
constexpr THotKeyAction HotKeyActions[] = {
    {1, u"Add Bookmark"},           {2, u"Create a New Jotlet"},  {3, u"Show Jotlets Menu"},
    {4, u"Compose a New Message"},  {5, u"Add a New Contact"},    {6, u"Add a New Event"},
    {7, u"Add a New Task"},         {10, u"Restore or minimize main window"},
    {20, u"Go to Calendar"},        {21, u"Go to Contacts"},      {22, u"Go to Tasks"},
    {23, u"Go to Documents"},       {24, u"Go to Journal"},       {25, u"Go to Noteboard"},
    {26, u"Go to Planner"},         {27, u"Go to Messages"},      {28, u"Go to Home"},
    {29, u"Go to Vault"},           {30, u"Go to Bookmarks"},     {40, u"Show Bookmarks Menu"},
    {41, u"Show Tools Menu"},       {42, u"Go to Resources"},     {43, u"Go to Finance"},
    {50, u"Check All Accounts for New Messages"},
};
// The tags offered for choice, in order. HotKeyActions knows more than these: 42, 43 and 50 have a
// caption but aren't in this list, so a slot that holds one of them still gets its words.
constexpr Integer MenuTags[] = {1, 2, 3, 4, 5, 6, 7, 10, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 40, 41};

}  // namespace

std::span<const TSettingBinding> SettingBindings() { return Table(); }

// Searches in table order with an exact comparison: "HotKey1" is found, "hotkey1" gives null.
// Control names have to be unique, as a second row with the same name would never be reached.
// Control itself must not be null, and the pointer returned leads into the static table, so the
// caller must not delete it.
const TSettingBinding* FindSettingBinding(const char* Control) {
  for (const TSettingBinding& b : Table())
    if (std::strcmp(b.Control, Control) == 0) return &b;
  return nullptr;
}

// Page indexes the array directly, so it has to lie between 0 and SettingsPageCount - 1.
const TSettingsPage& SettingsPage(Integer Page) { return Pages[Page]; }

// A search by tag: 20 gives "Go to Calendar". A tag that isn't listed, 0 included, falls through
// to the prompt, so a slot without an action needs no special case.
WideString HotKeyActionCaption(Integer Tag) {
  for (const THotKeyAction& a : HotKeyActions)
    if (a.Tag == Tag) return a.Caption;
  return u"Choose an action";
}

std::span<const Integer> HotKeyMenuTags() { return MenuTags; }

// Splits the text into modifier bits and one key code and joins them in a Word. "Ctrl+Shift+A"
// first loses "Ctrl+", then "Shift+", and leaves "A", whose code 0x41 is joined with scCtrl and
// scShift. Case counts, so the prefix in "ctrl+A" isn't recognised. Empty text, "None" and a name
// that no key has all give 0, the value for no hot key.
Word TextToHotKey(const WideString& Text) {
  if (Text.empty() || Text == u"None") return 0;
  // The modifiers, then the key's name as ShortCutToText writes it.
  TShortCut modifiers = 0;
  WideString rest = Text;
  // Runs until a whole pass strips nothing, so the modifiers may come in any order: "Alt+Ctrl+A"
  // loses "Alt+" in the first pass and "Ctrl+" in the second. Each pass that sets found also
  // shortens rest, so the loop ends.
  for (bool found = true; found;) {
    found = false;
    for (auto [prefix, bit] : {std::pair{u"Ctrl+", scCtrl}, std::pair{u"Shift+", scShift}, std::pair{u"Alt+", scAlt}})
      if (rest.size() > std::char_traits<char16_t>::length(prefix) && rest.starts_with(prefix)) {
        // Reached only when something follows the prefix, so rest never becomes empty: "Ctrl++"
        // leaves the key "+", whereas "Ctrl+" alone stays whole. A modifier given twice sets the
        // same bit again and changes nothing.
        modifiers |= bit;
        rest = rest.substr(std::char_traits<char16_t>::length(prefix));
        found = true;
      }
  }
  // Instead of parsing key names, the loop turns each code from 1 to 0xFF into text and compares,
  // which keeps the names in step with ShortCutToText. Codes without a name are passed over, and
  // if two share a name the lower one wins.
  for (Word key = 1; key < 0x100; ++key) {
    const WideString name = ShortCutToText(key);
    // The modifier bits lie above the low byte, so they never collide with the key code.
    if (!name.empty() && name == rest) return static_cast<Word>(key | modifiers);
  }
  return 0;
}

// The way back from TextToHotKey. Both 0 and a shortcut that ShortCutToText has no words for
// become "None", which TextToHotKey turns into 0 again; so a code without a name doesn't survive
// the round trip.
WideString HotKeyToText(Word ShortCut) {
  const WideString text = ShortCut != 0 ? ShortCutToText(ShortCut) : WideString();
  return text.empty() ? WideString(u"None") : text;
}

// Reads the engines from WebResearch.txt in the data folder, one to a line, and keeps their order.
// The built-in list stands in only when the file can't be opened; a file that opens but has no
// lines gives an empty list, so callers must be ready for that.
std::vector<TSearchEngine> SearchEngineList(const AnsiString& DataFolder) {
  std::vector<TSearchEngine> list;
  // Opened as binary so that line ends arrive unchanged on each platform; the loop removes the
  // '\r' itself, and a file written on Windows reads the same on Linux.
  std::ifstream file(DataFolder + "/WebResearch.txt", std::ios::binary);
  if (!file) {
    static const char16_t* const builtIn[][2] = {
        {u"DuckDuckGo", u"https://duckduckgo.com/?q=%s"},
        {u"Google", u"https://www.google.com/search?nomo=1&q=%s"},
        {u"Wikiwand", u"https://www.wikiwand.com/en/%s"},
        {u"Wikipedia", u"https://en.wikipedia.org/wiki/%s"},
        {u"Answers", u"https://www.answers.com/%s"},
        {u"Yahoo", u"https://search.yahoo.com/search?p=%s"},
        {u"Bing", u"https://www.bing.com/search?q=%s"},
        {u"YouTube", u"https://www.youtube.com/results?search_query=%s"}};
    for (const auto& engine : builtIn) list.push_back({engine[0], engine[1]});
    return list;
  }
  std::string line;
  while (std::getline(file, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Comes after the '\r' is gone, so that an empty line of a Windows file is skipped too.
    if (line.empty()) continue;
    // The last blank parts name and address, so a name may hold blanks and the address may not:
    // "My Engine X" gives "My Engine" and "X". The search can run on the raw bytes, because in
    // UTF-8 the byte of a blank is never part of a longer character.
    const auto blank = line.rfind(' ');
    // Without a blank the whole line is the address and the name stays empty.
    if (blank == std::string::npos) list.push_back({WideString(), UTF8Decode(line)});
    else list.push_back({UTF8Decode(line.substr(0, blank)), UTF8Decode(line.substr(blank + 1))});
  }
  return list;
}
