// The application settings: the program-wide options that the data module
// holds for the whole run, with their defaults, and the table of every key
// of section "App" of "VellumixSettings.ini" that Tdm::LoadSettings reads
// and Tdm::SaveSettings writes (datamodule/AppSettings.cpp).
//
// One field per key, named after the key (a "." becomes "_", a leading "_"
// goes). Texts are wide in memory and UTF-8 in the file. Colours are
// Windows colour references (0x00BBGGRR), system colour codes (high byte
// 0xFF) or 0x1FFFFFFF for no colour. Path fields hold full paths; the file
// holds them relative to the program folder when they lie inside it.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "platform/rtl/Types.h"

struct TAppFolders;

// The default look of the folder nodes of one folder type (Tdm keeps 72,
// indexed by the folder type's style index, FolderTypes.h).
struct TDefTreeStyle {
  bool fldrUseCustomColor = false;
  bool fldrusecustomfont = false;
  WideString fldrfontname;
  Integer fldrfontcolor = 0x1FFFFFFF;
  Integer fldrfontsize = 0;
  bool fldrfontbold = false;
  bool fldrfontitalic = false;
  bool fldrfontunderline = false;
  bool fldrfontstrikeout = false;
  Integer fldrBackgroundColor = 0x1FFFFFFF;
  Integer fldrDividerType = 0;
  Integer fldrDividerColor = 0x1FFFFFFF;
  Integer fldrDividerHeight = 0;
};

// One of the 15 event types a new planner grid starts with.
struct TPlannerEventType {
  WideString Caption;
  Integer Color = 0;
  Integer FontColor = 0;
};

inline constexpr int DefTreeStyleCount = 72;
inline constexpr int PlannerEventTypeCount = 15;

struct TAppSettings {
  // Every field to its creation default; the folder defaults from Folders.
  void SetDefaults(const TAppFolders& Folders);

  // Browser and web
  bool LoadTabOnMouseHover;
  bool RememberLastBrowserTabsForBookmarks;
  bool RememberLastVisited;
  bool RememberLastDownloaded;
  Integer Browser_BusyTabAnimType;
  // The address a site's icon is fetched from, "%s" the site's host.
  WideString Browser_FaviconServiceURL;
  bool Browser_LaunchURLsInvxBrowser;
  Integer Browser_PopupNewPageMode;
  bool Browser_LoadPagesInBackground;
  bool Browser_AcceleratedCompositingEnabled;
  bool Browser_AcceleratedLayersDisabled;
  bool Browser_ShowBrowserDeveloperTools;
  WideString DefaultSearchEngine_Name;
  WideString DefaultSearchEngine_URL;
  bool BlockAdvertsInBrowser;
  bool AlwaysEnforceHTTPS;
  bool EnablePPAPIFlash;
  bool EnableMedia;
  bool EnableDNT;

  // Program, start-up and appearance
  bool DoNotDisturb;
  Integer IndexBuildMode;
  bool LockedAllToolbars;
  bool AnimatedSplitter;
  bool SmoothScroll;
  bool PrettyURLinput;
  bool PreferFolderPopup;
  bool AutoHideAddressBar;
  bool HideHelperPanels;
  bool FullSearchAsTab;
  Integer SysTrayClickAction;
  bool CheckReceivedMailAgainstDNSBL;
  Integer CPFromMailFolderId;
  bool ShowNavFlagMarkerIconBalloon;
  Integer HomePageQuoteFolderId;
  bool OpenLastDatabase;

  // Remembered folders and files
  WideString LastAddLinkLocalFolder;
  WideString LastOpenReportsPath;
  WideString LastOpenDatabasePath;
  WideString LastOpenPicturePath;
  WideString LastImportTextPath;
  Integer LastImportFilterIndex;
  Integer LastSaveFilterIndex;
  WideString LastOpenJotletsPath;
  WideString LastOpenSQLPath;
  WideString LastExportCSVListPath;
  WideString LastExportPicturePath;
  Integer LastExportFilterIndex;
  WideString LastBackupPath;

  // Database and start-up
  WideString CurrentDatabaseFileName;
  WideString CurrentReportsFileName;
  bool RunAtStartup;
  bool CanRecvLANNotes;
  bool ShowOrganizerMiniBar;
  bool WantSplashGraphic;
  bool CheckMailAtOpen;
  bool CheckForNewUpdates;
  Integer StartInSection;
  WideString StartInSectionURL;

  // Mail check
  Integer POP3ConnectTimeout;
  Integer SMTPConnectTimeout;
  bool HideMailCheckProgress;
  bool AutoCheckMail;
  Integer AutoCheckMailDurationMS;
  bool CheckDefaultMessagesClient;

  // Theme and hints
  Integer MainThemeColor;
  Integer MainThemeIconTintColor;
  WideString MainThemeFontName;
  Integer MainThemeFontSize;
  WideString MainThemeMenuFontName;
  Integer MainThemeMenuFontSize;
  bool SaveThemeColorPerDatabase;
  bool showhints;
  bool FocuseDestinationFolderAfterDD;
  WideString CurrencyString;

  // Recently used lists, open Jotlets and custom colours
  bool SmartLinksContactMailConvo;
  bool SmartLinksContactsToMails;
  bool SmartLinksMailsToContacts;
  bool SmartLinksContactTransactions;
  bool SmartLinksResourceTransactions;

  // Navigator and folders
  bool ShowClassicPlusMinusInTree;
  bool ShowTreeLinesInNavigatorTree;
  bool ShowEmptyFlagMarkerInTree;
  bool ShowIconSelectorOnIconClick;
  bool ShowFullPathnameofFileLinks;
  bool AlwaysRefreshHomePageOnEntry;
  WideString DefNavName_journals_FOLDER;
  WideString DefNavName_journals_DOC;
  WideString DefNavName_NOTES_FOLDER;
  WideString DefNavName_NOTES_DOC;
  WideString DefNavName_TASKS_FOLDER;
  WideString DefNavName_Noteboard_FOLDER;
  WideString DefNavName_Noteboard_DOC;
  WideString DefNavName_PLANNER_FOLDER;
  WideString DefNavName_PLANNER_DOC;
  WideString DefNavName_CONTACTS_FOLDER;
  WideString DefNavName_BOOKMARKS_FOLDER;
  WideString DefNavName_ResourceS_FOLDER;
  WideString DefNavName_PASSWORDS_FOLDER;
  WideString DefNavName_MailS_FOLDER;
  WideString DefNavName_FINANCE_FOLDER;
  WideString DefNavName_FINANCE_SPREADSHEET;

  // Finance labels
  WideString GenFinancelabCustomText1;
  WideString GenFinancelabCustomText2;
  WideString GenFinancelabCustomText3;
  WideString GenFinancelabCustomAmount1;
  WideString GenFinancelabCustomAmount2;
  WideString GenFinancelabCustomAmount3;
  WideString GenFinancelabCustomDate1;
  WideString GenFinancelabCustomDate2;
  WideString GenFinancelabCustomDate3;

  // Confirmations and launching
  bool ConfirmAddOtherLink;
  bool WarnWhenVelmoAlreadyRunning;
  bool ConfirmVellumixExit;
  bool ConfirmSignOut;
  bool ConfirmDeleteItem;
  bool ConfirmSaveAttachments;
  bool ConfirmMoveItem;
  bool ConfirmVaultPasswordIsNeeded;
  bool ConfirmWhiteList;
  bool ConfirmBlackList;
  bool UseSystemDefaultDialler;
  bool AskBeforeLaunchingURLfromemail;
  bool AskBeforeLaunchingMail;
  bool AskBeforeLaunchingFile;
  bool AskBeforeStartingDialler;
  bool AskCloseBeforeStartingBackup;

  // Mail and messages
  bool UseMessages;
  bool ClearAttachmentsBeforeReply;
  bool ClearAttachmentsBeforeForward;
  bool OpenMessOnDblClick;
  bool ConfirmBestGuessAccount;
  WideString LastFromAddress;
  bool UseLastAddress;
  WideString DefaultCC;
  WideString DefaultBCC;
  WideString DefaultSubject;
  Integer AlertOnSendDisplayState;
  Integer AlertOnRecvDisplayState;
  Integer AlertOnRecvMsgCount;
  bool MessagesShowSubFolderCumBold;
  bool GetMessagesImagesAlways;
  bool GetMessagesImagesIfContact;
  bool GetMessagesImagesIfWhitelist;
  WideString LastStoreAttachPath;
  bool AlwaysEmptyTrash;
  bool MailMessageFormat_Rich;
  bool MailMessageFormat_Plain;
  bool MailMessageIncludePlainMsg;
  bool PreferRichPreview;
  bool PreferPlainPreview;
  bool MailListShowOnlyTimeIfToday;
  Integer MailListShowAddType;
  Integer MailPreviewMsgReadTimeout;
  bool MailPreviewMsgHdr_From;
  bool MailPreviewMsgHdr_To;
  bool MailPreviewMsgHdr_Subject;
  bool MailPreviewMsgHdr_Messages;
  bool MailPreviewMsgHdr_CharSet;
  bool MailPreviewMsgHdr_Date;
  bool MailPreviewMsgHdr_CC;
  bool MailPreviewMsgHdr_BCC;
  bool MailPreviewMsgHeaderVisible;
  Integer MailPreviewDisplayType;
  Integer MailPreviewAutoRemoveBlankLines;
  bool MailPreviewAnimation;
  Integer DefMessagesPreviewFontSize;
  Integer DefMessagesPreviewFontColor;
  WideString DefMessagesPreviewFontName;
  Integer DefMessagesMessageFontSize;
  Integer DefMessagesMessageFontColor;
  WideString DefMessagesMessageFontName;
  Integer DefMessagesMessageFontSizePT;
  Integer DefMessagesMessageFontColorPT;
  WideString DefMessagesMessageFontNamePT;
  Integer CurrentMailListViewMode;
  bool TaskAutoClosedOnComplete;
  bool TaskAutoStartDate;
  bool PlaySoundOnAlert;

  // Printing
  bool Print_ForceBlackFonts;
  bool Print_TransparentBackground;
  Integer Print_LeftMarginMM;
  Integer Print_RightMarginMM;
  Integer Print_TopMarginMM;
  Integer Print_BottomMarginMM;
  bool Print_header_showonpage;
  WideString Print_header_text;
  Integer Print_header_alignment;
  Integer Print_header_FontSize;
  Integer Print_header_FontColor;
  bool Print_header_FontBold;
  bool Print_header_FontItalic;
  bool Print_header_FontUnderline;
  bool Print_header_FontStrikeout;
  bool Print_footer_showonpage;
  WideString Print_footer_text;
  Integer Print_footer_alignment;
  Integer Print_footer_FontSize;
  Integer Print_footer_FontColor;
  bool Print_footer_FontBold;
  bool Print_footer_FontItalic;
  bool Print_footer_FontUnderline;
  bool Print_footer_FontStrikeout;

  // Calendar, tasks and reminders
  bool OverlayTasksOnCalendar;
  Integer OverlayTasksOnCalendarType;
  bool OverlayTasksWithNoDueDate;
  Integer JournalsTreeSortFieldOrder;
  bool OverlayFinanceEventsOnCalendar;
  bool OverlayJournalsOnCalendar;
  bool OverlayBirthdaysOnCalendar;
  bool OverlayAnnivsOnCalendar;
  bool UseBirthdayReminder;
  bool UseAnnivsReminder;
  TDateTime BirthdayReminderTime;
  TDateTime AnnivsReminderTime;
  bool AlarmAlwaysOnTop;
  bool JotletAlwaysOnTop;
  bool CalUse24HourFormat;
  bool TaskUse24HourFormat;
  bool TaskAlarmDateAs;
  bool TaskAlarmAsDueDate;
  bool TaskAlarmAsStartDate;
  bool TaskAlarmBestGuess;
  bool TaskAlarmAsCustom;
  double DefTaskReminderTime;
  WideString TaskCustomDateLabel;
  bool IgnoreNotifyDays;
  Integer NotifyIgnoreDays;
  bool AlarmOnTop;
  Integer AlarmActionOnClose;
  bool Use_hotkey1;
  WideString hotkeytext1;
  Integer hotkey1action;
  bool Use_hotkey2;
  WideString hotkeytext2;
  Integer hotkey2action;
  bool Use_hotkey3;
  WideString hotkeytext3;
  Integer hotkey3action;
  bool Use_hotkey4;
  WideString hotkeytext4;
  Integer hotkey4action;
  bool AutoRefreshCalendar;
  Integer AutoRefreshCalendarMins;
  bool EnableAlarmForNewEvents;
  bool PlayPreviewSound;
  bool dnShowWeekNumbers;
  Integer dnStartOfWeek;
  Integer dnFirstWeekOfYear;

  // Vault
  bool VaultLockAlways;
  bool VaultLockTimed;
  bool VaultLockMinimize;
  Integer VaultTimeout_value;

  // Chimes and sounds
  Integer PlayChime_Custom_intervalmins;
  bool PlayChime_Custom;
  bool ShowChimeAlert;
  bool PlayChime_60;
  bool PlayChime_15;
  bool PlayChime_30;
  bool PlayChime_45;
  WideString PlayChime_Custom_filename;
  WideString PlayChime_60_filename;
  WideString PlayChime_15_filename;
  WideString PlayChime_30_filename;
  WideString PlayChime_45_filename;
  WideString PlaySoundOnAlertFile;
  WideString DefaultDownloadFolder;

  // Editors, links and pictures
  bool RememberLastGraphicBullet;
  Integer LastQuickBullet;
  bool AutoScanDocForHyperLinks;
  bool AutoRefreshHyperlinksList;
  bool WantStrictDomains;
  Integer HyperlinkClickMode;
  bool ShowHyperlinkURLhintasTitle;
  Integer DefURLFontSize;
  Integer DefURLFontColor;
  WideString DefURLFontName;
  bool DefURLFontBold;
  bool DefURLFontItalic;
  bool DefURLFontUnderline;
  bool DefURLFontStrikeout;
  bool DefURLFontOverline;
  Integer DefScribFontSize;
  Integer DefScribFontColor;
  WideString DefScribFontName;
  Integer DefScribNoteBackColor;
  WideString DefScribFontBackTexture;
  bool DefScribFontBold;
  bool DefScribFontItalic;
  bool DefScribFontUnderline;
  bool DefScribFontStrikeout;
  bool PasteImagesAsJPG;
  Integer PasteImagesAsJPGQuality;
  bool PasteImagesAsJPGProg;
  bool AutoCorrectWords;
  bool SpellAsYouType;
  bool AutoCopyonSelect;
  bool ShowHelperNoteMargins;
  bool AlwaysAskIfNoteboardChanged;
  bool AlwaysAskIfNoteChanged;
  Integer DefaultNoteboardBackgroundColor;
  Integer LinkListDblClickMode;
  bool ReloadPageAfterBlockContent;
  Integer GetBrowserImagefromWindowType;
  Integer JpgThumbnailCapQuality;
  bool MinimiseOnScreenCapture;
  Integer ShowRecdNoteMode;

  // Lists and colours
  Integer ListViewAltColorTint;
  Integer LastItemsTextBackColor;
  Integer LastItemsTextColor;
  Integer CurrentPasswordListViewMode;
  Integer CurrentBookmarkListViewMode;
  Integer CurrentResourceListViewMode;
  Integer CurrentContactListViewMode;
  bool UseListRatingTextColor;
  Integer ListRatingTextColorDef;
  Integer ListRatingTextColor00;
  Integer ListRatingTextColor01;
  Integer ListRatingTextColor02;
  Integer ListRatingTextColor03;
  Integer ListRatingTextColor04;
  Integer ListRatingTextColor05;
  Integer ListRatingTextColor06;
  Integer ListRatingTextColor07;
  Integer ListRatingTextColor08;
  Integer ListRatingTextColor09;
  bool TasksShowSubFolderItems;
  Integer defPlanGrid_EvenMonthColor;
  Integer defPlanGrid_OddMonthColor;
  Integer defPlanGrid_Color;
  Integer defPlanGrid_MonthBorderColor;
  Integer defPlanGrid_WeekEndColor;
  Integer defPlanGrid_WeekEndFontColor;
  Integer defPlanGrid_MonthHeadingColor;
  Integer defPlanGrid_HeadingColor;

  // Planner event types, keys "defPlanGrid_EventTypes_<n>.Caption", ".Color",
  // ".FontColor" (read after the planner grid colours).
  TPlannerEventType PlannerEventTypes[PlannerEventTypeCount];
  // Default tree styles, keys "DefTreeStyle.<n>.<field>" (read last).
  TDefTreeStyle DefTreeStyles[DefTreeStyleCount];
};

// ---- the key table ---------------------------------------------------------
enum TSettingType {
  stBoolean,
  stInteger,
  stText,
  // a text holding a file or folder name
  stPath,
  // a double; the only one holds a time of day
  stFloat,
  stDateTime,
  // the place of a list-valued setting in the read order (no field)
  stList,
};

// What a default is taken from besides its literal part.
enum TSettingDefaultBase {
  dbLiteral,
  // the program folder followed by Text
  dbProgramFolder,
  // the data folder, followed by "/" and Text when Text is not empty
  dbDataFolder,
  dbJotletFolder,
  // the currency symbol of the number formatting
  dbLocaleCurrency,
};

struct TSettingDefault {
  Int64 Number = 0;  // Boolean (0 or 1) and integer defaults
  double Real = 0;   // float and date-time defaults
  const char16_t* Text = nullptr;
  TSettingDefaultBase Base = dbLiteral;
};

// What the load does right after a key (present or not).
enum TSettingHook {
  shNone,
  // Google's plain search template gets "nomo=1&" before "q=%s"
  shSearchTemplate,
  // the calendar reminders and the action actDoNotDisturb
  shDoNotDisturb,
  // MailCheckerTimer's interval, at least 300000 ms
  shMailCheckInterval,
  // the application's hint switch, when the key is present
  shShowHints,
  // the number formatting's currency symbol
  shCurrencyString,
  // the checked state of actAutoRefreshCalendar
  shAutoRefreshCalendar,
};

struct TSettingKey {
  const char* Key;
  TSettingType Type;
  // The field's address: bool*, Integer*, WideString*, double* or TDateTime*
  // by Type; nullptr for stList.
  void* (*Field)(TAppSettings&);
  TSettingDefault Default;
  // Written by the save, read only by the program's start-up.
  bool WrittenOnly;
  TSettingHook Hook;
};

// Every key of section "App" but the numbered families, in the read order.
std::span<const TSettingKey> AppSettingKeys();

// Sets the field of Key to its default.
void SetSettingDefault(const TSettingKey& Key, void* Field, const TAppFolders& Folders);

class TplixRegistry;
// One value through the store's operation of its type, for every keyed
// setting of this program (the state file's keys too). A path is expanded
// against ProgramFolder when read and written relative to it when it lies
// inside (see RelativeSettingPath).
void ReadSettingValue(TplixRegistry& Store, const char* Key, TSettingType Type, void* Field,
                      const AnsiString& ProgramFolder);
void WriteSettingValue(TplixRegistry& Store, const char* Key, TSettingType Type,
                       const void* Field, const AnsiString& ProgramFolder);

// A path as the settings file holds it: inside ProgramFolder (which ends
// with '/') the part after it, "." or "./" for the folder itself; any other
// path unchanged. No ".." is ever written: a path outside stays absolute,
// since the program folder may move.
AnsiString RelativeSettingPath(const AnsiString& Path, const AnsiString& ProgramFolder);
// A stored path as a full path: a relative one under ProgramFolder, "." and
// ".." segments resolved; an absolute one unchanged; empty stays empty.
AnsiString ExpandSettingPath(const AnsiString& Stored, const AnsiString& ProgramFolder);

// The desktop entry that starts the program file at log-in; empty for a
// path holding a control character, which no entry can carry.
AnsiString StartupEntryText(const AnsiString& ExecutablePath);

// ---- Jotlet windows --------------------------------------------------------
// The settings remember the open Jotlet windows. The Jotlet unit registers
// its windows with the data module (Tdm::JotletWindows) through this
// interface.
class TJotletWindow {
public:
  virtual ~TJotletWindow() = default;
  // The full name of the file the window shows ("untitled.jtl" for a new one).
  virtual WideString OpenFileName() const = 0;
  virtual bool OpenFile(const WideString& FileName) = 0;
  virtual Integer WindowState() const = 0;  // TWindowState
  virtual void SetWindowState(Integer Value) = 0;
  virtual bool Zoomed() const = 0;
  virtual Integer Left() const = 0;
  virtual Integer Top() const = 0;
  virtual Integer Width() const = 0;
  virtual Integer Height() const = 0;
  virtual void SetBounds(Integer Left, Integer Top, Integer Width, Integer Height) = 0;
  virtual void Show() = 0;
  // Whether the note has changes not yet saved to its file.
  virtual bool Modified() const { return false; }
  // Raised above the other windows and activated.
  virtual void BringToFront() {}
  // Kept above other windows or not ("JotletAlwaysOnTop").
  virtual void SetAlwaysOnTop(bool OnTop) { (void)OnTop; }
};

class TJotletWindows {
public:
  virtual ~TJotletWindows() = default;
  // The open Jotlet windows in the program's window order.
  virtual std::vector<TJotletWindow*> OpenWindows() = 0;
  // A new, hidden Jotlet window.
  virtual TJotletWindow* NewWindow() = 0;
};
// The Jotlet unit registers its windows once, as the program starts; every
// data module made afterwards takes them, so that its settings reopen the
// remembered Jotlets.
void RegisterJotletWindows(TJotletWindows* Windows);
TJotletWindows* RegisteredJotletWindows();
