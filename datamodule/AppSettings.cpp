/*
 * Keeps the program's settings in one table of rows, each with a stored key, a type, an accessor,
 * a default and a hook, and drives defaults, loading and saving from it. CreateSettingsComponents
 * must run first, then SetFolders, which sets the defaults, and then LoadSettings, which replaces
 * just the values the store holds. Some live values sit outside the settings, in theme variables,
 * the timer and an action; they are pushed out after loading and collected again before saving.
 * Paths are stored relative to the program folder, and lists are handled by name.
 */
#include "datamodule/AppSettings.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include "controls/PlixControls.h"
#include "controls/plixRegistry.h"
#include "datamodule/AppFolders.h"
#include "datamodule/uDM.h"
#include "platform/rtl/FilePaths.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unicode.h"
#include "platform/scheduler/SchedulerDBStorage.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/win/CommandLine.h"
#include "platform/win/DesktopEntry.h"
#include "platform/win/Files.h"

namespace {

// Makes a lambda without captures that returns the address of one field, so that a row can hold it
// as a plain function pointer. The address loses its type on the way: the row's type column must
// match the field, because the readers and writers cast by that column alone.
#define VX_SETTING(field) [](TAppSettings& s) -> void* { return &s.field; }

// clang-format off
const TSettingKey SettingKeys[] = {
    // Browser and web
    {"LoadTabOnMouseHover", stBoolean, VX_SETTING(LoadTabOnMouseHover), {1}, false, shNone},
    {"RememberLastBrowserTabsForBookmarks", stBoolean, VX_SETTING(RememberLastBrowserTabsForBookmarks), {1}, false, shNone},
    {"RememberLastVisited", stBoolean, VX_SETTING(RememberLastVisited), {1}, false, shNone},
    {"RememberLastDownloaded", stBoolean, VX_SETTING(RememberLastDownloaded), {1}, false, shNone},
    {"Browser.BusyTabAnimType", stInteger, VX_SETTING(Browser_BusyTabAnimType), {0}, false, shNone},
    {"Browser.FaviconServiceURL", stText, VX_SETTING(Browser_FaviconServiceURL), {0, 0, u"https://%s/favicon.ico"}, false, shNone},
    {"Browser.LaunchURLsInvxBrowser", stBoolean, VX_SETTING(Browser_LaunchURLsInvxBrowser), {1}, false, shNone},
    {"Browser.PopupNewPageMode", stInteger, VX_SETTING(Browser_PopupNewPageMode), {1}, false, shNone},
    {"Browser.LoadPagesInBackground", stBoolean, VX_SETTING(Browser_LoadPagesInBackground), {0}, false, shNone},
    {"Browser.AcceleratedCompositingEnabled", stBoolean, VX_SETTING(Browser_AcceleratedCompositingEnabled), {0}, false, shNone},
    {"Browser.AcceleratedLayersDisabled", stBoolean, VX_SETTING(Browser_AcceleratedLayersDisabled), {0}, false, shNone},
    {"Browser.ShowBrowserDeveloperTools", stBoolean, VX_SETTING(Browser_ShowBrowserDeveloperTools), {1}, false, shNone},
    {"DefaultSearchEngine.Name", stText, VX_SETTING(DefaultSearchEngine_Name), {0, 0, u"DuckDuckGo"}, false, shNone},
    {"DefaultSearchEngine.URL", stText, VX_SETTING(DefaultSearchEngine_URL), {0, 0, u"https://duckduckgo.com/?q=%s"}, false, shSearchTemplate},
    {"BlockAdvertsInBrowser", stBoolean, VX_SETTING(BlockAdvertsInBrowser), {1}, false, shNone},
    {"AlwaysEnforceHTTPS", stBoolean, VX_SETTING(AlwaysEnforceHTTPS), {0}, false, shNone},
    {"EnablePPAPIFlash", stBoolean, VX_SETTING(EnablePPAPIFlash), {0}, true, shNone},
    {"EnableMedia", stBoolean, VX_SETTING(EnableMedia), {0}, true, shNone},
    {"EnableDNT", stBoolean, VX_SETTING(EnableDNT), {0}, true, shNone},
    // Program, start-up and appearance
    {"DoNotDisturb", stBoolean, VX_SETTING(DoNotDisturb), {0}, false, shDoNotDisturb},
    {"IndexBuildMode", stInteger, VX_SETTING(IndexBuildMode), {1}, false, shNone},
    {"LockedAllToolbars", stBoolean, VX_SETTING(LockedAllToolbars), {1}, false, shNone},
    {"AnimatedSplitter", stBoolean, VX_SETTING(AnimatedSplitter), {1}, false, shNone},
    {"SmoothScroll", stBoolean, VX_SETTING(SmoothScroll), {1}, false, shNone},
    {"PrettyURLinput", stBoolean, VX_SETTING(PrettyURLinput), {1}, false, shNone},
    {"PreferFolderPopup", stBoolean, VX_SETTING(PreferFolderPopup), {0}, false, shNone},
    {"AutoHideAddressBar", stBoolean, VX_SETTING(AutoHideAddressBar), {0}, false, shNone},
    {"HideHelperPanels", stBoolean, VX_SETTING(HideHelperPanels), {0}, false, shNone},
    {"FullSearchAsTab", stBoolean, VX_SETTING(FullSearchAsTab), {0}, false, shNone},
    {"SysTrayClickAction", stInteger, VX_SETTING(SysTrayClickAction), {1}, false, shNone},
    {"CheckReceivedMailAgainstDNSBL", stBoolean, VX_SETTING(CheckReceivedMailAgainstDNSBL), {0}, false, shNone},
    {"CPFromMailFolderId", stInteger, VX_SETTING(CPFromMailFolderId), {0}, false, shNone},
    {"ShowNavFlagMarkerIconBalloon", stBoolean, VX_SETTING(ShowNavFlagMarkerIconBalloon), {1}, false, shNone},
    {"HomePageQuoteFolderId", stInteger, VX_SETTING(HomePageQuoteFolderId), {2}, false, shNone},
    {"OpenLastDatabase", stBoolean, VX_SETTING(OpenLastDatabase), {1}, false, shNone},
    // Remembered folders and files
    {"LastAddLinkLocalFolder", stPath, VX_SETTING(LastAddLinkLocalFolder), {0, 0, u""}, false, shNone},
    {"LastOpenReportsPath", stPath, VX_SETTING(LastOpenReportsPath), {0, 0, u"Reports", dbDataFolder}, false, shNone},
    {"LastOpenDatabasePath", stPath, VX_SETTING(LastOpenDatabasePath), {0, 0, u"", dbDataFolder}, false, shNone},
    {"LastOpenPicturePath", stPath, VX_SETTING(LastOpenPicturePath), {0, 0, u"", dbProgramFolder}, false, shNone},
    {"LastImportTextPath", stPath, VX_SETTING(LastImportTextPath), {0, 0, u"", dbProgramFolder}, false, shNone},
    {"LastImportFilterIndex", stInteger, VX_SETTING(LastImportFilterIndex), {1}, false, shNone},
    {"LastSaveFilterIndex", stInteger, VX_SETTING(LastSaveFilterIndex), {0}, false, shNone},
    {"LastOpenJotletsPath", stPath, VX_SETTING(LastOpenJotletsPath), {0, 0, u"", dbJotletFolder}, false, shNone},
    {"LastOpenSQLPath", stPath, VX_SETTING(LastOpenSQLPath), {0, 0, u"", dbDataFolder}, false, shNone},
    {"LastExportCSVListPath", stPath, VX_SETTING(LastExportCSVListPath), {0, 0, u""}, false, shNone},
    {"LastExportPicturePath", stPath, VX_SETTING(LastExportPicturePath), {0, 0, u""}, false, shNone},
    {"LastExportFilterIndex", stInteger, VX_SETTING(LastExportFilterIndex), {1}, false, shNone},
    {"LastBackupPath", stPath, VX_SETTING(LastBackupPath), {0, 0, u"", dbDataFolder}, false, shNone},
    // Database and start-up
    {"CurrentDatabaseFileName", stPath, VX_SETTING(CurrentDatabaseFileName), {0, 0, u""}, false, shNone},
    {"CurrentReportsFileName", stPath, VX_SETTING(CurrentReportsFileName), {0, 0, u"Reports/ReportSettings.vxr", dbDataFolder}, false, shNone},
    {"RunAtStartup", stBoolean, VX_SETTING(RunAtStartup), {0}, false, shNone},
    {"CanRecvLANNotes", stBoolean, VX_SETTING(CanRecvLANNotes), {0}, false, shNone},
    {"ShowOrganizerMiniBar", stBoolean, VX_SETTING(ShowOrganizerMiniBar), {0}, false, shNone},
    {"WantSplashGraphic", stBoolean, VX_SETTING(WantSplashGraphic), {0}, false, shNone},
    {"CheckMailAtOpen", stBoolean, VX_SETTING(CheckMailAtOpen), {0}, false, shNone},
    {"CheckForNewUpdates", stBoolean, VX_SETTING(CheckForNewUpdates), {1}, false, shNone},
    {"StartInSection", stInteger, VX_SETTING(StartInSection), {1}, false, shNone},
    // The address of the start choice "Specific URL" (100); empty: the
    // maker's home page.
    {"StartInSectionURL", stText, VX_SETTING(StartInSectionURL), {0, 0, u""}, false, shNone},
    // Mail check
    {"POP3ConnectTimeout", stInteger, VX_SETTING(POP3ConnectTimeout), {10000}, false, shNone},
    {"SMTPConnectTimeout", stInteger, VX_SETTING(SMTPConnectTimeout), {10000}, false, shNone},
    {"HideMailCheckProgress", stBoolean, VX_SETTING(HideMailCheckProgress), {0}, false, shNone},
    {"AutoCheckMail", stBoolean, VX_SETTING(AutoCheckMail), {0}, false, shNone},
    {"AutoCheckMailDurationMS", stInteger, VX_SETTING(AutoCheckMailDurationMS), {1800000}, false, shMailCheckInterval},
    {"CheckDefaultMessagesClient", stBoolean, VX_SETTING(CheckDefaultMessagesClient), {0}, false, shNone},
    // Theme and hints
    {"MainThemeColor", stInteger, VX_SETTING(MainThemeColor), {3813425}, false, shNone},
    {"MainThemeIconTintColor", stInteger, VX_SETTING(MainThemeIconTintColor), {-16777213}, false, shNone},
    {"MainThemeFontName", stText, VX_SETTING(MainThemeFontName), {0, 0, u"Segoe UI"}, false, shNone},
    {"MainThemeFontSize", stInteger, VX_SETTING(MainThemeFontSize), {9}, false, shNone},
    {"MainThemeMenuFontName", stText, VX_SETTING(MainThemeMenuFontName), {0, 0, u"Segoe UI"}, false, shNone},
    {"MainThemeMenuFontSize", stInteger, VX_SETTING(MainThemeMenuFontSize), {9}, false, shNone},
    {"SaveThemeColorPerDatabase", stBoolean, VX_SETTING(SaveThemeColorPerDatabase), {0}, false, shNone},
    {"showhints", stBoolean, VX_SETTING(showhints), {1}, false, shShowHints},
    {"FocuseDestinationFolderAfterDD", stBoolean, VX_SETTING(FocuseDestinationFolderAfterDD), {0}, false, shNone},
    {"CurrencyString", stText, VX_SETTING(CurrencyString), {0, 0, nullptr, dbLocaleCurrency}, false, shCurrencyString},
    // Recently used lists, open Jotlets and custom colours
    {"mruDatabases", stList, nullptr, {}, false, shNone},
    {"SmartLinksContactMailConvo", stBoolean, VX_SETTING(SmartLinksContactMailConvo), {0}, false, shNone},
    {"SmartLinksContactsToMails", stBoolean, VX_SETTING(SmartLinksContactsToMails), {1}, false, shNone},
    {"SmartLinksMailsToContacts", stBoolean, VX_SETTING(SmartLinksMailsToContacts), {1}, false, shNone},
    {"SmartLinksContactTransactions", stBoolean, VX_SETTING(SmartLinksContactTransactions), {1}, false, shNone},
    {"SmartLinksResourceTransactions", stBoolean, VX_SETTING(SmartLinksResourceTransactions), {1}, false, shNone},
    {"MRUFromAddresses", stList, nullptr, {}, false, shNone},
    {"MRUJotlets", stList, nullptr, {}, false, shNone},
    {"OpenJotlets", stList, nullptr, {}, false, shNone},
    {"CustomColors", stList, nullptr, {}, false, shNone},
    // Navigator and folders
    {"ShowClassicPlusMinusInTree", stBoolean, VX_SETTING(ShowClassicPlusMinusInTree), {0}, false, shNone},
    {"ShowTreeLinesInNavigatorTree", stBoolean, VX_SETTING(ShowTreeLinesInNavigatorTree), {0}, false, shNone},
    {"ShowEmptyFlagMarkerInTree", stBoolean, VX_SETTING(ShowEmptyFlagMarkerInTree), {1}, false, shNone},
    {"ShowIconSelectorOnIconClick", stBoolean, VX_SETTING(ShowIconSelectorOnIconClick), {0}, false, shNone},
    {"ShowFullPathnameofFileLinks", stBoolean, VX_SETTING(ShowFullPathnameofFileLinks), {1}, false, shNone},
    {"AlwaysRefreshHomePageOnEntry", stBoolean, VX_SETTING(AlwaysRefreshHomePageOnEntry), {0}, false, shNone},
    {"DefNavName_journals_FOLDER", stText, VX_SETTING(DefNavName_journals_FOLDER), {0, 0, u"\"New Folder ii\""}, false, shNone},
    {"DefNavName_journals_DOC", stText, VX_SETTING(DefNavName_journals_DOC), {0, 0, u"\"Journal ii\""}, false, shNone},
    {"DefNavName_NOTES_FOLDER", stText, VX_SETTING(DefNavName_NOTES_FOLDER), {0, 0, u"\"New Folder ii\""}, false, shNone},
    {"DefNavName_NOTES_DOC", stText, VX_SETTING(DefNavName_NOTES_DOC), {0, 0, u"\"Note ii\""}, false, shNone},
    {"DefNavName_TASKS_FOLDER", stText, VX_SETTING(DefNavName_TASKS_FOLDER), {0, 0, u"\"New Folder ii\""}, false, shNone},
    {"DefNavName_Noteboard_FOLDER", stText, VX_SETTING(DefNavName_Noteboard_FOLDER), {0, 0, u"\"New Folder ii\""}, false, shNone},
    {"DefNavName_Noteboard_DOC", stText, VX_SETTING(DefNavName_Noteboard_DOC), {0, 0, u"\"Noteboard ii\""}, false, shNone},
    {"DefNavName_PLANNER_FOLDER", stText, VX_SETTING(DefNavName_PLANNER_FOLDER), {0, 0, u"\"New Folder ii\""}, false, shNone},
    {"DefNavName_PLANNER_DOC", stText, VX_SETTING(DefNavName_PLANNER_DOC), {0, 0, u"\"Planner ii\""}, false, shNone},
    {"DefNavName_CONTACTS_FOLDER", stText, VX_SETTING(DefNavName_CONTACTS_FOLDER), {0, 0, u"\"New Folder ii\""}, false, shNone},
    {"DefNavName_BOOKMARKS_FOLDER", stText, VX_SETTING(DefNavName_BOOKMARKS_FOLDER), {0, 0, u"\"New Folder ii\""}, false, shNone},
    {"DefNavName_ResourceS_FOLDER", stText, VX_SETTING(DefNavName_ResourceS_FOLDER), {0, 0, u"\"New Folder ii\""}, false, shNone},
    {"DefNavName_PASSWORDS_FOLDER", stText, VX_SETTING(DefNavName_PASSWORDS_FOLDER), {0, 0, u"\"New Folder ii\""}, false, shNone},
    {"DefNavName_MailS_FOLDER", stText, VX_SETTING(DefNavName_MailS_FOLDER), {0, 0, u"\"New Folder ii\""}, false, shNone},
    {"DefNavName_FINANCE_FOLDER", stText, VX_SETTING(DefNavName_FINANCE_FOLDER), {0, 0, u"\"New Folder ii\""}, false, shNone},
    {"DefNavName_FINANCE_SPREADSHEET", stText, VX_SETTING(DefNavName_FINANCE_SPREADSHEET), {0, 0, u"\"New Spreadsheet ii\""}, false, shNone},
    // Finance labels
    {"GenFinancelabCustomText1", stText, VX_SETTING(GenFinancelabCustomText1), {0, 0, u"Text 1"}, false, shNone},
    {"GenFinancelabCustomText2", stText, VX_SETTING(GenFinancelabCustomText2), {0, 0, u"Text 2"}, false, shNone},
    {"GenFinancelabCustomText3", stText, VX_SETTING(GenFinancelabCustomText3), {0, 0, u"Text 3"}, false, shNone},
    {"GenFinancelabCustomAmount1", stText, VX_SETTING(GenFinancelabCustomAmount1), {0, 0, u"Paid"}, false, shNone},
    {"GenFinancelabCustomAmount2", stText, VX_SETTING(GenFinancelabCustomAmount2), {0, 0, u"Outstanding"}, false, shNone},
    {"GenFinancelabCustomAmount3", stText, VX_SETTING(GenFinancelabCustomAmount3), {0, 0, u"Other"}, false, shNone},
    {"GenFinancelabCustomDate1", stText, VX_SETTING(GenFinancelabCustomDate1), {0, 0, u"Date 1"}, false, shNone},
    {"GenFinancelabCustomDate2", stText, VX_SETTING(GenFinancelabCustomDate2), {0, 0, u"Date 2"}, false, shNone},
    {"GenFinancelabCustomDate3", stText, VX_SETTING(GenFinancelabCustomDate3), {0, 0, u"Date 3"}, false, shNone},
    // Confirmations and launching
    {"ConfirmAddOtherLink", stBoolean, VX_SETTING(ConfirmAddOtherLink), {1}, false, shNone},
    {"WarnWhenVelmoAlreadyRunning", stBoolean, VX_SETTING(WarnWhenVelmoAlreadyRunning), {1}, false, shNone},
    {"ConfirmVellumixExit", stBoolean, VX_SETTING(ConfirmVellumixExit), {0}, false, shNone},
    {"ConfirmSignOut", stBoolean, VX_SETTING(ConfirmSignOut), {1}, false, shNone},
    {"ConfirmDeleteItem", stBoolean, VX_SETTING(ConfirmDeleteItem), {1}, false, shNone},
    {"ConfirmSaveAttachments", stBoolean, VX_SETTING(ConfirmSaveAttachments), {1}, false, shNone},
    {"ConfirmMoveItem", stBoolean, VX_SETTING(ConfirmMoveItem), {1}, false, shNone},
    {"ConfirmVaultPasswordIsNeeded", stBoolean, VX_SETTING(ConfirmVaultPasswordIsNeeded), {1}, false, shNone},
    {"ConfirmWhiteList", stBoolean, VX_SETTING(ConfirmWhiteList), {1}, false, shNone},
    {"ConfirmBlackList", stBoolean, VX_SETTING(ConfirmBlackList), {1}, false, shNone},
    {"UseSystemDefaultDialler", stBoolean, VX_SETTING(UseSystemDefaultDialler), {1}, false, shNone},
    {"AskBeforeLaunchingURLfromemail", stBoolean, VX_SETTING(AskBeforeLaunchingURLfromemail), {1}, false, shNone},
    {"AskBeforeLaunchingMail", stBoolean, VX_SETTING(AskBeforeLaunchingMail), {1}, false, shNone},
    {"AskBeforeLaunchingFile", stBoolean, VX_SETTING(AskBeforeLaunchingFile), {1}, false, shNone},
    {"AskBeforeStartingDialler", stBoolean, VX_SETTING(AskBeforeStartingDialler), {1}, false, shNone},
    {"AskCloseBeforeStartingBackup", stBoolean, VX_SETTING(AskCloseBeforeStartingBackup), {1}, false, shNone},
    // Mail and messages
    {"UseMessages", stBoolean, VX_SETTING(UseMessages), {1}, false, shNone},
    {"ClearAttachmentsBeforeReply", stBoolean, VX_SETTING(ClearAttachmentsBeforeReply), {0}, false, shNone},
    {"ClearAttachmentsBeforeForward", stBoolean, VX_SETTING(ClearAttachmentsBeforeForward), {0}, false, shNone},
    {"OpenMessOnDblClick", stBoolean, VX_SETTING(OpenMessOnDblClick), {0}, false, shNone},
    {"ConfirmBestGuessAccount", stBoolean, VX_SETTING(ConfirmBestGuessAccount), {1}, false, shNone},
    {"LastFromAddress", stText, VX_SETTING(LastFromAddress), {0, 0, u""}, false, shNone},
    {"UseLastAddress", stBoolean, VX_SETTING(UseLastAddress), {1}, false, shNone},
    {"DefaultCC", stText, VX_SETTING(DefaultCC), {0, 0, u""}, false, shNone},
    {"DefaultBCC", stText, VX_SETTING(DefaultBCC), {0, 0, u""}, false, shNone},
    {"DefaultSubject", stText, VX_SETTING(DefaultSubject), {0, 0, u""}, false, shNone},
    {"AlertOnSendDisplayState", stInteger, VX_SETTING(AlertOnSendDisplayState), {0}, false, shNone},
    {"AlertOnRecvDisplayState", stInteger, VX_SETTING(AlertOnRecvDisplayState), {3}, false, shNone},
    {"AlertOnRecvMsgCount", stInteger, VX_SETTING(AlertOnRecvMsgCount), {1}, false, shNone},
    {"MessagesShowSubFolderCumBold", stBoolean, VX_SETTING(MessagesShowSubFolderCumBold), {0}, false, shNone},
    {"GetMessagesImagesAlways", stBoolean, VX_SETTING(GetMessagesImagesAlways), {0}, false, shNone},
    {"GetMessagesImagesIfContact", stBoolean, VX_SETTING(GetMessagesImagesIfContact), {0}, false, shNone},
    {"GetMessagesImagesIfWhitelist", stBoolean, VX_SETTING(GetMessagesImagesIfWhitelist), {0}, false, shNone},
    {"LastStoreAttachPath", stText, VX_SETTING(LastStoreAttachPath), {0, 0, u""}, false, shNone},
    {"AlwaysEmptyTrash", stBoolean, VX_SETTING(AlwaysEmptyTrash), {0}, false, shNone},
    {"MailMessageFormat_Rich", stBoolean, VX_SETTING(MailMessageFormat_Rich), {1}, false, shNone},
    {"MailMessageFormat_Plain", stBoolean, VX_SETTING(MailMessageFormat_Plain), {0}, false, shNone},
    {"MailMessageIncludePlainMsg", stBoolean, VX_SETTING(MailMessageIncludePlainMsg), {0}, false, shNone},
    {"PreferRichPreview", stBoolean, VX_SETTING(PreferRichPreview), {1}, false, shNone},
    {"PreferPlainPreview", stBoolean, VX_SETTING(PreferPlainPreview), {0}, false, shNone},
    {"MailListShowOnlyTimeIfToday", stBoolean, VX_SETTING(MailListShowOnlyTimeIfToday), {1}, false, shNone},
    {"MailListShowAddType", stInteger, VX_SETTING(MailListShowAddType), {0}, false, shNone},
    {"MailPreviewMsgReadTimeout", stInteger, VX_SETTING(MailPreviewMsgReadTimeout), {100}, false, shNone},
    {"MailPreviewMsgHdr_From", stBoolean, VX_SETTING(MailPreviewMsgHdr_From), {1}, false, shNone},
    {"MailPreviewMsgHdr_To", stBoolean, VX_SETTING(MailPreviewMsgHdr_To), {1}, false, shNone},
    {"MailPreviewMsgHdr_Subject", stBoolean, VX_SETTING(MailPreviewMsgHdr_Subject), {1}, false, shNone},
    {"MailPreviewMsgHdr_Messages", stBoolean, VX_SETTING(MailPreviewMsgHdr_Messages), {0}, false, shNone},
    {"MailPreviewMsgHdr_CharSet", stBoolean, VX_SETTING(MailPreviewMsgHdr_CharSet), {0}, false, shNone},
    {"MailPreviewMsgHdr_Date", stBoolean, VX_SETTING(MailPreviewMsgHdr_Date), {1}, false, shNone},
    {"MailPreviewMsgHdr_CC", stBoolean, VX_SETTING(MailPreviewMsgHdr_CC), {0}, false, shNone},
    {"MailPreviewMsgHdr_BCC", stBoolean, VX_SETTING(MailPreviewMsgHdr_BCC), {0}, false, shNone},
    {"MailPreviewMsgHeaderVisible", stBoolean, VX_SETTING(MailPreviewMsgHeaderVisible), {1}, false, shNone},
    {"MailPreviewDisplayType", stInteger, VX_SETTING(MailPreviewDisplayType), {0}, false, shNone},
    {"MailPreviewAutoRemoveBlankLines", stInteger, VX_SETTING(MailPreviewAutoRemoveBlankLines), {0}, false, shNone},
    {"MailPreviewAnimation", stBoolean, VX_SETTING(MailPreviewAnimation), {1}, false, shNone},
    {"DefMessagesPreviewFontSize", stInteger, VX_SETTING(DefMessagesPreviewFontSize), {12}, false, shNone},
    {"DefMessagesPreviewFontColor", stInteger, VX_SETTING(DefMessagesPreviewFontColor), {0}, false, shNone},
    {"DefMessagesPreviewFontName", stText, VX_SETTING(DefMessagesPreviewFontName), {0, 0, u"Tahoma"}, false, shNone},
    {"DefMessagesMessageFontSize", stInteger, VX_SETTING(DefMessagesMessageFontSize), {10}, false, shNone},
    {"DefMessagesMessageFontColor", stInteger, VX_SETTING(DefMessagesMessageFontColor), {0}, false, shNone},
    {"DefMessagesMessageFontName", stText, VX_SETTING(DefMessagesMessageFontName), {0, 0, u"Tahoma"}, false, shNone},
    {"DefMessagesMessageFontSizePT", stInteger, VX_SETTING(DefMessagesMessageFontSizePT), {10}, false, shNone},
    {"DefMessagesMessageFontColorPT", stInteger, VX_SETTING(DefMessagesMessageFontColorPT), {0}, false, shNone},
    {"DefMessagesMessageFontNamePT", stText, VX_SETTING(DefMessagesMessageFontNamePT), {0, 0, u"Courier New"}, false, shNone},
    {"CurrentMailListViewMode", stInteger, VX_SETTING(CurrentMailListViewMode), {0}, false, shNone},
    {"TaskAutoClosedOnComplete", stBoolean, VX_SETTING(TaskAutoClosedOnComplete), {1}, false, shNone},
    {"TaskAutoStartDate", stBoolean, VX_SETTING(TaskAutoStartDate), {1}, false, shNone},
    {"PlaySoundOnAlert", stBoolean, VX_SETTING(PlaySoundOnAlert), {0}, false, shNone},
    // Printing
    {"Print.ForceBlackFonts", stBoolean, VX_SETTING(Print_ForceBlackFonts), {1}, false, shNone},
    {"Print.TransparentBackground", stBoolean, VX_SETTING(Print_TransparentBackground), {1}, false, shNone},
    {"Print.LeftMarginMM", stInteger, VX_SETTING(Print_LeftMarginMM), {20}, false, shNone},
    {"Print.RightMarginMM", stInteger, VX_SETTING(Print_RightMarginMM), {20}, false, shNone},
    {"Print.TopMarginMM", stInteger, VX_SETTING(Print_TopMarginMM), {20}, false, shNone},
    {"Print.BottomMarginMM", stInteger, VX_SETTING(Print_BottomMarginMM), {20}, false, shNone},
    {"Print.header_showonpage", stBoolean, VX_SETTING(Print_header_showonpage), {0}, false, shNone},
    {"Print.header_text", stText, VX_SETTING(Print_header_text), {0, 0, u""}, false, shNone},
    {"Print.header_alignment", stInteger, VX_SETTING(Print_header_alignment), {0}, false, shNone},
    {"Print.header_FontSize", stInteger, VX_SETTING(Print_header_FontSize), {8}, false, shNone},
    {"Print.header_FontColor", stInteger, VX_SETTING(Print_header_FontColor), {0}, false, shNone},
    {"Print.header_FontBold", stBoolean, VX_SETTING(Print_header_FontBold), {0}, false, shNone},
    {"Print.header_FontItalic", stBoolean, VX_SETTING(Print_header_FontItalic), {0}, false, shNone},
    {"Print.header_FontUnderline", stBoolean, VX_SETTING(Print_header_FontUnderline), {0}, false, shNone},
    {"Print.header_FontStrikeout", stBoolean, VX_SETTING(Print_header_FontStrikeout), {0}, false, shNone},
    {"Print.footer_showonpage", stBoolean, VX_SETTING(Print_footer_showonpage), {1}, false, shNone},
    {"Print.footer_text", stText, VX_SETTING(Print_footer_text), {0, 0, u"Page [PageNumber] of [PageCount]"}, false, shNone},
    {"Print.footer_alignment", stInteger, VX_SETTING(Print_footer_alignment), {1}, false, shNone},
    {"Print.footer_FontSize", stInteger, VX_SETTING(Print_footer_FontSize), {8}, false, shNone},
    {"Print.footer_FontColor", stInteger, VX_SETTING(Print_footer_FontColor), {0}, false, shNone},
    {"Print.footer_FontBold", stBoolean, VX_SETTING(Print_footer_FontBold), {0}, false, shNone},
    {"Print.footer_FontItalic", stBoolean, VX_SETTING(Print_footer_FontItalic), {0}, false, shNone},
    {"Print.footer_FontUnderline", stBoolean, VX_SETTING(Print_footer_FontUnderline), {0}, false, shNone},
    {"Print.footer_FontStrikeout", stBoolean, VX_SETTING(Print_footer_FontStrikeout), {0}, false, shNone},
    // Calendar, tasks and reminders
    {"OverlayTasksOnCalendar", stBoolean, VX_SETTING(OverlayTasksOnCalendar), {1}, false, shNone},
    {"OverlayTasksOnCalendarType", stInteger, VX_SETTING(OverlayTasksOnCalendarType), {2}, false, shNone},
    {"OverlayTasksWithNoDueDate", stBoolean, VX_SETTING(OverlayTasksWithNoDueDate), {1}, false, shNone},
    {"JournalsTreeSortFieldOrder", stInteger, VX_SETTING(JournalsTreeSortFieldOrder), {4}, false, shNone},
    {"OverlayFinanceEventsOnCalendar", stBoolean, VX_SETTING(OverlayFinanceEventsOnCalendar), {0}, false, shNone},
    {"OverlayJournalsOnCalendar", stBoolean, VX_SETTING(OverlayJournalsOnCalendar), {1}, false, shNone},
    {"OverlayBirthdaysOnCalendar", stBoolean, VX_SETTING(OverlayBirthdaysOnCalendar), {1}, false, shNone},
    {"OverlayAnnivsOnCalendar", stBoolean, VX_SETTING(OverlayAnnivsOnCalendar), {1}, false, shNone},
    {"UseBirthdayReminder", stBoolean, VX_SETTING(UseBirthdayReminder), {1}, false, shNone},
    {"UseAnnivsReminder", stBoolean, VX_SETTING(UseAnnivsReminder), {1}, false, shNone},
    {"BirthdayReminderTime", stDateTime, VX_SETTING(BirthdayReminderTime), {0, 0}, false, shNone},
    {"AnnivsReminderTime", stDateTime, VX_SETTING(AnnivsReminderTime), {0, 0}, false, shNone},
    {"AlarmAlwaysOnTop", stBoolean, VX_SETTING(AlarmAlwaysOnTop), {1}, false, shNone},
    {"JotletAlwaysOnTop", stBoolean, VX_SETTING(JotletAlwaysOnTop), {0}, false, shNone},
    {"CalUse24HourFormat", stBoolean, VX_SETTING(CalUse24HourFormat), {1}, false, shNone},
    {"TaskUse24HourFormat", stBoolean, VX_SETTING(TaskUse24HourFormat), {1}, false, shNone},
    {"TaskAlarmDateAs", stBoolean, VX_SETTING(TaskAlarmDateAs), {1}, false, shNone},
    {"TaskAlarmAsDueDate", stBoolean, VX_SETTING(TaskAlarmAsDueDate), {0}, false, shNone},
    {"TaskAlarmAsStartDate", stBoolean, VX_SETTING(TaskAlarmAsStartDate), {0}, false, shNone},
    {"TaskAlarmBestGuess", stBoolean, VX_SETTING(TaskAlarmBestGuess), {0}, false, shNone},
    {"TaskAlarmAsCustom", stBoolean, VX_SETTING(TaskAlarmAsCustom), {1}, false, shNone},
    {"DefTaskReminderTime", stFloat, VX_SETTING(DefTaskReminderTime), {0, 8.0 / 24.0}, false, shNone},
    {"TaskCustomDateLabel", stText, VX_SETTING(TaskCustomDateLabel), {0, 0, u"Tickle date"}, false, shNone},
    {"IgnoreNotifyDays", stBoolean, VX_SETTING(IgnoreNotifyDays), {1}, false, shNone},
    {"NotifyIgnoreDays", stInteger, VX_SETTING(NotifyIgnoreDays), {30}, false, shNone},
    {"AlarmOnTop", stBoolean, VX_SETTING(AlarmOnTop), {1}, false, shNone},
    {"AlarmActionOnClose", stInteger, VX_SETTING(AlarmActionOnClose), {0}, false, shNone},
    {"Use_hotkey1", stBoolean, VX_SETTING(Use_hotkey1), {0}, false, shNone},
    {"_hotkeytext1", stText, VX_SETTING(hotkeytext1), {0, 0, u"None"}, false, shNone},
    {"_hotkey1action", stInteger, VX_SETTING(hotkey1action), {0}, false, shNone},
    {"Use_hotkey2", stBoolean, VX_SETTING(Use_hotkey2), {0}, false, shNone},
    {"_hotkeytext2", stText, VX_SETTING(hotkeytext2), {0, 0, u"None"}, false, shNone},
    {"_hotkey2action", stInteger, VX_SETTING(hotkey2action), {0}, false, shNone},
    {"Use_hotkey3", stBoolean, VX_SETTING(Use_hotkey3), {0}, false, shNone},
    {"_hotkeytext3", stText, VX_SETTING(hotkeytext3), {0, 0, u"None"}, false, shNone},
    {"_hotkey3action", stInteger, VX_SETTING(hotkey3action), {0}, false, shNone},
    {"Use_hotkey4", stBoolean, VX_SETTING(Use_hotkey4), {0}, false, shNone},
    {"_hotkeytext4", stText, VX_SETTING(hotkeytext4), {0, 0, u"None"}, false, shNone},
    {"_hotkey4action", stInteger, VX_SETTING(hotkey4action), {0}, false, shNone},
    {"AutoRefreshCalendar", stBoolean, VX_SETTING(AutoRefreshCalendar), {0}, false, shAutoRefreshCalendar},
    {"AutoRefreshCalendarMins", stInteger, VX_SETTING(AutoRefreshCalendarMins), {30}, false, shNone},
    {"EnableAlarmForNewEvents", stBoolean, VX_SETTING(EnableAlarmForNewEvents), {1}, false, shNone},
    {"PlayPreviewSound", stBoolean, VX_SETTING(PlayPreviewSound), {1}, false, shNone},
    {"dnShowWeekNumbers", stBoolean, VX_SETTING(dnShowWeekNumbers), {1}, false, shNone},
    {"dnStartOfWeek", stInteger, VX_SETTING(dnStartOfWeek), {2}, false, shNone},
    {"dnFirstWeekOfYear", stInteger, VX_SETTING(dnFirstWeekOfYear), {0}, false, shNone},
    // Vault
    {"VaultLockAlways", stBoolean, VX_SETTING(VaultLockAlways), {1}, false, shNone},
    {"VaultLockTimed", stBoolean, VX_SETTING(VaultLockTimed), {0}, false, shNone},
    {"VaultLockMinimize", stBoolean, VX_SETTING(VaultLockMinimize), {0}, false, shNone},
    {"VaultTimeout_value", stInteger, VX_SETTING(VaultTimeout_value), {30}, false, shNone},
    // Chimes and sounds
    {"PlayChime_Custom_intervalmins", stInteger, VX_SETTING(PlayChime_Custom_intervalmins), {5}, false, shNone},
    {"PlayChime_Custom", stBoolean, VX_SETTING(PlayChime_Custom), {0}, false, shNone},
    {"ShowChimeAlert", stBoolean, VX_SETTING(ShowChimeAlert), {1}, false, shNone},
    {"PlayChime_60", stBoolean, VX_SETTING(PlayChime_60), {1}, false, shNone},
    {"PlayChime_15", stBoolean, VX_SETTING(PlayChime_15), {1}, false, shNone},
    {"PlayChime_30", stBoolean, VX_SETTING(PlayChime_30), {1}, false, shNone},
    {"PlayChime_45", stBoolean, VX_SETTING(PlayChime_45), {1}, false, shNone},
    {"PlayChime_Custom_filename", stPath, VX_SETTING(PlayChime_Custom_filename), {0, 0, u"Sounds/Default.wav", dbProgramFolder}, false, shNone},
    {"PlayChime_60_filename", stPath, VX_SETTING(PlayChime_60_filename), {0, 0, u"Sounds/Default.wav", dbProgramFolder}, false, shNone},
    {"PlayChime_15_filename", stPath, VX_SETTING(PlayChime_15_filename), {0, 0, u"Sounds/Default.wav", dbProgramFolder}, false, shNone},
    {"PlayChime_30_filename", stPath, VX_SETTING(PlayChime_30_filename), {0, 0, u"Sounds/Default.wav", dbProgramFolder}, false, shNone},
    {"PlayChime_45_filename", stPath, VX_SETTING(PlayChime_45_filename), {0, 0, u"Sounds/Default.wav", dbProgramFolder}, false, shNone},
    {"PlaySoundOnAlertFile", stPath, VX_SETTING(PlaySoundOnAlertFile), {0, 0, u""}, false, shNone},
    {"DefaultDownloadFolder", stPath, VX_SETTING(DefaultDownloadFolder), {0, 0, u""}, false, shNone},
    // Editors, links and pictures
    {"RememberLastGraphicBullet", stBoolean, VX_SETTING(RememberLastGraphicBullet), {1}, false, shNone},
    {"LastQuickBullet", stInteger, VX_SETTING(LastQuickBullet), {0}, false, shNone},
    {"AutoScanDocForHyperLinks", stBoolean, VX_SETTING(AutoScanDocForHyperLinks), {0}, false, shNone},
    {"AutoRefreshHyperlinksList", stBoolean, VX_SETTING(AutoRefreshHyperlinksList), {0}, false, shNone},
    {"WantStrictDomains", stBoolean, VX_SETTING(WantStrictDomains), {0}, false, shNone},
    {"HyperlinkClickMode", stInteger, VX_SETTING(HyperlinkClickMode), {0}, false, shNone},
    {"ShowHyperlinkURLhintasTitle", stBoolean, VX_SETTING(ShowHyperlinkURLhintasTitle), {1}, false, shNone},
    {"DefURLFontSize", stInteger, VX_SETTING(DefURLFontSize), {10}, false, shNone},
    {"DefURLFontColor", stInteger, VX_SETTING(DefURLFontColor), {16711680}, false, shNone},
    {"DefURLFontName", stText, VX_SETTING(DefURLFontName), {0, 0, u"Tahoma"}, false, shNone},
    {"DefURLFontBold", stBoolean, VX_SETTING(DefURLFontBold), {0}, false, shNone},
    {"DefURLFontItalic", stBoolean, VX_SETTING(DefURLFontItalic), {0}, false, shNone},
    {"DefURLFontUnderline", stBoolean, VX_SETTING(DefURLFontUnderline), {1}, false, shNone},
    {"DefURLFontStrikeout", stBoolean, VX_SETTING(DefURLFontStrikeout), {0}, false, shNone},
    {"DefURLFontOverline", stBoolean, VX_SETTING(DefURLFontOverline), {0}, false, shNone},
    {"DefScribFontSize", stInteger, VX_SETTING(DefScribFontSize), {10}, false, shNone},
    {"DefScribFontColor", stInteger, VX_SETTING(DefScribFontColor), {0}, false, shNone},
    {"DefScribFontName", stText, VX_SETTING(DefScribFontName), {0, 0, u"Tahoma"}, false, shNone},
    {"DefScribNoteBackColor", stInteger, VX_SETTING(DefScribNoteBackColor), {16777215}, false, shNone},
    {"DefScribFontBackTexture", stText, VX_SETTING(DefScribFontBackTexture), {0, 0, u""}, false, shNone},
    {"DefScribFontBold", stBoolean, VX_SETTING(DefScribFontBold), {0}, false, shNone},
    {"DefScribFontItalic", stBoolean, VX_SETTING(DefScribFontItalic), {0}, false, shNone},
    {"DefScribFontUnderline", stBoolean, VX_SETTING(DefScribFontUnderline), {0}, false, shNone},
    {"DefScribFontStrikeout", stBoolean, VX_SETTING(DefScribFontStrikeout), {0}, false, shNone},
    {"PasteImagesAsJPG", stBoolean, VX_SETTING(PasteImagesAsJPG), {1}, false, shNone},
    {"PasteImagesAsJPGQuality", stInteger, VX_SETTING(PasteImagesAsJPGQuality), {75}, false, shNone},
    {"PasteImagesAsJPGProg", stBoolean, VX_SETTING(PasteImagesAsJPGProg), {1}, false, shNone},
    {"AutoCorrectWords", stBoolean, VX_SETTING(AutoCorrectWords), {1}, false, shNone},
    {"SpellAsYouType", stBoolean, VX_SETTING(SpellAsYouType), {1}, false, shNone},
    {"AutoCopyonSelect", stBoolean, VX_SETTING(AutoCopyonSelect), {0}, false, shNone},
    {"ShowHelperNoteMargins", stBoolean, VX_SETTING(ShowHelperNoteMargins), {0}, false, shNone},
    {"AlwaysAskIfNoteboardChanged", stBoolean, VX_SETTING(AlwaysAskIfNoteboardChanged), {1}, false, shNone},
    {"AlwaysAskIfNoteChanged", stBoolean, VX_SETTING(AlwaysAskIfNoteChanged), {0}, false, shNone},
    {"DefaultNoteboardBackgroundColor", stInteger, VX_SETTING(DefaultNoteboardBackgroundColor), {-1}, false, shNone},
    {"LinkListDblClickMode", stInteger, VX_SETTING(LinkListDblClickMode), {1}, false, shNone},
    {"ReloadPageAfterBlockContent", stBoolean, VX_SETTING(ReloadPageAfterBlockContent), {1}, false, shNone},
    {"GetBrowserImagefromWindowType", stInteger, VX_SETTING(GetBrowserImagefromWindowType), {1}, false, shNone},
    {"JpgThumbnailCapQuality", stInteger, VX_SETTING(JpgThumbnailCapQuality), {35}, false, shNone},
    {"MinimiseOnScreenCapture", stBoolean, VX_SETTING(MinimiseOnScreenCapture), {0}, false, shNone},
    {"ShowRecdNoteMode", stInteger, VX_SETTING(ShowRecdNoteMode), {1}, false, shNone},
    // Lists and colours
    {"ListViewAltColorTint", stInteger, VX_SETTING(ListViewAltColorTint), {-8}, false, shNone},
    {"LastItemsTextBackColor", stInteger, VX_SETTING(LastItemsTextBackColor), {0}, false, shNone},
    {"LastItemsTextColor", stInteger, VX_SETTING(LastItemsTextColor), {0}, false, shNone},
    {"CurrentPasswordListViewMode", stInteger, VX_SETTING(CurrentPasswordListViewMode), {0}, false, shNone},
    {"CurrentBookmarkListViewMode", stInteger, VX_SETTING(CurrentBookmarkListViewMode), {0}, false, shNone},
    {"CurrentResourceListViewMode", stInteger, VX_SETTING(CurrentResourceListViewMode), {0}, false, shNone},
    {"CurrentContactListViewMode", stInteger, VX_SETTING(CurrentContactListViewMode), {0}, false, shNone},
    {"UseListRatingTextColor", stBoolean, VX_SETTING(UseListRatingTextColor), {0}, false, shNone},
    {"ListRatingTextColorDef", stInteger, VX_SETTING(ListRatingTextColorDef), {-16777208}, false, shNone},
    {"ListRatingTextColor00", stInteger, VX_SETTING(ListRatingTextColor00), {16115414}, false, shNone},
    {"ListRatingTextColor01", stInteger, VX_SETTING(ListRatingTextColor01), {16316664}, false, shNone},
    {"ListRatingTextColor02", stInteger, VX_SETTING(ListRatingTextColor02), {12699088}, false, shNone},
    {"ListRatingTextColor03", stInteger, VX_SETTING(ListRatingTextColor03), {12636608}, false, shNone},
    {"ListRatingTextColor04", stInteger, VX_SETTING(ListRatingTextColor04), {8454143}, false, shNone},
    {"ListRatingTextColor05", stInteger, VX_SETTING(ListRatingTextColor05), {8454016}, false, shNone},
    {"ListRatingTextColor06", stInteger, VX_SETTING(ListRatingTextColor06), {16777139}, false, shNone},
    {"ListRatingTextColor07", stInteger, VX_SETTING(ListRatingTextColor07), {16761343}, false, shNone},
    {"ListRatingTextColor08", stInteger, VX_SETTING(ListRatingTextColor08), {13553407}, false, shNone},
    {"ListRatingTextColor09", stInteger, VX_SETTING(ListRatingTextColor09), {16753557}, false, shNone},
    {"TasksShowSubFolderItems", stBoolean, VX_SETTING(TasksShowSubFolderItems), {0}, false, shNone},
    {"defPlanGrid_EvenMonthColor", stInteger, VX_SETTING(defPlanGrid_EvenMonthColor), {14211288}, false, shNone},
    {"defPlanGrid_OddMonthColor", stInteger, VX_SETTING(defPlanGrid_OddMonthColor), {15658734}, false, shNone},
    {"defPlanGrid_Color", stInteger, VX_SETTING(defPlanGrid_Color), {16053492}, false, shNone},
    {"defPlanGrid_MonthBorderColor", stInteger, VX_SETTING(defPlanGrid_MonthBorderColor), {11579568}, false, shNone},
    {"defPlanGrid_WeekEndColor", stInteger, VX_SETTING(defPlanGrid_WeekEndColor), {12632256}, false, shNone},
    {"defPlanGrid_WeekEndFontColor", stInteger, VX_SETTING(defPlanGrid_WeekEndFontColor), {9215394}, false, shNone},
    {"defPlanGrid_MonthHeadingColor", stInteger, VX_SETTING(defPlanGrid_MonthHeadingColor), {16053492}, false, shNone},
    {"defPlanGrid_HeadingColor", stInteger, VX_SETTING(defPlanGrid_HeadingColor), {12632256}, false, shNone},
};
// clang-format on

#undef VX_SETTING

// The search template the load rewrites, and what it becomes.
constexpr char16_t PlainGoogleTemplate[] = u"https://www.google.com/search?q=%s";
// Put in by LoadSettings when the setting equals the plain template exactly. A template with any
// other parameter or spelling is left as the user stored it.
constexpr char16_t GoogleTemplateWithoutRedirect[] = u"https://www.google.com/search?nomo=1&q=%s";

// The lowest mail-check interval a load leaves.
constexpr Integer LeastMailCheckInterval = 300000;

// The colour dialog's 16 custom colours when the data module is made.
constexpr const char* CreationCustomColors[] = {
    "ColorA=F5E6D6", "ColorB=F8F8F8", "ColorC=C1C5D0", "ColorD=C0D1C0", "ColorE=80FFFF", "ColorF=80FF80",
    "ColorG=FFFFB3", "ColorH=FFC1FF", "ColorI=CECEFF", "ColorJ=FFA395", "ColorK=79A5FF", "ColorL=E0D0C8",
    "ColorM=555555", "ColorN=AAAAAA", "ColorO=FFFFFF", "ColorP=000000"};

// clang-format off
const TPlannerEventType CreationEventTypes[PlannerEventTypeCount] = {
    {u"Marketing", 0xA3541F, 0xFFFFFF},   {u"Production", 0xCA6826, 0xFFFFFF},
    {u"Development", 0xDD864D, 0xFFFFFF}, {u"Distribution", 0x825142, 0xFFFFFF},
    {u"Meeting", 0xB57C6C, 0xFFFFFF},     {u"Trade Show", 0x4D65B7, 0xFFFFFF},
    {u"Conference", 0x9798B3, 0xFFFFFF},  {u"Banquet", 0xCFCFDE, 0},
    {u"Research & Study", 0x4A604F, 0xFFFFFF}, {u"Lecture", 0xC2D3C7, 0},
    {u"Social Event", 0xE8DDE4, 0},       {u"Travel", 0x9DAAD7, 0},
    {u"Wedding", 0xBDA8BD, 0},            {u"Vacation", 0xCAEFF0, 0},
    {u"Private Party", 0x7D9779, 0xFFFFFF}};
// clang-format on

// The fields of a default tree style in their order, with the key of each.
struct TStyleField {
  // Forms the last part of the stored key, after the style's number.
  const char* Name;
  // Decides the cast in ReadSettingValue and WriteSettingValue, so it must agree with the member
  // the accessor points to.
  TSettingType Type;
  // Returns the member's address inside the style passed in, which lets one table serve all the
  // styles.
  void* (*Field)(TDefTreeStyle&);
};
// The member's own name becomes the stored key through #field. Renaming a member therefore changes
// the key, and values saved under the former name are no longer found.
#define VX_STYLE(field, type) {#field, type, [](TDefTreeStyle& s) -> void* { return &s.field; }}
// Loading and saving walk this table for each style, so a member without a row is not kept between
// runs. Defaults do not come from here but from a freshly constructed TDefTreeStyle.
const TStyleField StyleFields[] = {
    VX_STYLE(fldrUseCustomColor, stBoolean), VX_STYLE(fldrusecustomfont, stBoolean),
    VX_STYLE(fldrfontname, stText),          VX_STYLE(fldrfontcolor, stInteger),
    VX_STYLE(fldrfontsize, stInteger),       VX_STYLE(fldrfontbold, stBoolean),
    VX_STYLE(fldrfontitalic, stBoolean),     VX_STYLE(fldrfontunderline, stBoolean),
    VX_STYLE(fldrfontstrikeout, stBoolean),  VX_STYLE(fldrBackgroundColor, stInteger),
    VX_STYLE(fldrDividerType, stInteger),    VX_STYLE(fldrDividerColor, stInteger),
    VX_STYLE(fldrDividerHeight, stInteger)};
#undef VX_STYLE

// Builds the key for one part of an event type, counted from 0: index 3 with "Color" gives
// "defPlanGrid_EventTypes_3.Color". Loading and saving both go through here, which keeps their
// keys the same.
AnsiString EventTypeKey(int Index, const char* Field) {
  return "defPlanGrid_EventTypes_" + std::to_string(Index) + "." + Field;
}

// Builds the key for one member of a tree style, counted from 0: index 0 with "fldrfontname" gives
// "DefTreeStyle.0.fldrfontname".
AnsiString StyleKey(int Index, const char* Field) {
  return "DefTreeStyle." + std::to_string(Index) + "." + Field;
}

// Returns the complete default text, not just a folder: the base folder with the row's text joined
// to it, or the text alone. With "/opt/v/" as program folder, "Reports" on the data folder gives
// "/opt/v/Data Files/Reports".
AnsiString DefaultBaseFolder(const TSettingDefault& Default, const TAppFolders& Folders) {
  // A row may leave its text out, as the currency row does with nullptr; that counts as empty.
  const AnsiString text = UTF8Encode(Default.Text != nullptr ? Default.Text : u"");
  switch (Default.Base) {
    // The program folder ends in '/', so the text can follow directly. An empty text leaves the
    // folder with its trailing slash.
    case dbProgramFolder: return Folders.ProgramFolder + text;
    // The data folder has no trailing slash, so one is put in only when a text follows. An empty
    // text gives the bare folder name.
    case dbDataFolder: return text.empty() ? Folders.DataFolder : Folders.DataFolder + "/" + text;
    case dbJotletFolder: return text.empty() ? Folders.JotletFolder : Folders.JotletFolder + "/" + text;
    // The row's text plays no part here. The default is the currency symbol that FormatSettings
    // holds at the moment the defaults are set.
    case dbLocaleCurrency: return FormatSettings.CurrencyString;
    case dbLiteral: break;
  }
  return text;
}

}  // namespace

// The span looks straight into the constant table, so it stays valid for the whole run and its
// order is the order of loading and saving.
std::span<const TSettingKey> AppSettingKeys() { return SettingKeys; }

// Writes a row's default through the untyped address. Field must point to an object of the type
// that Key.Type names, since nothing here can check it.
void SetSettingDefault(const TSettingKey& Key, void* Field, const TAppFolders& Folders) {
  switch (Key.Type) {
    // Numbers serve as flags in the table: 0 is false and any other value is true.
    case stBoolean: *static_cast<bool*>(Field) = Key.Default.Number != 0; break;
    case stInteger: *static_cast<Integer*>(Field) = static_cast<Integer>(Key.Default.Number); break;
    case stText:
    // Text and path defaults take the same route, because a default path is already complete when
    // its base folder has been added. The result is converted from UTF-8 to the field's wide
    // string.
    case stPath: *static_cast<WideString*>(Field) = UTF8Decode(DefaultBaseFolder(Key.Default, Folders)); break;
    // Fractional defaults come from the second number of the row. For DefTaskReminderTime that is
    // 8.0 / 24.0, about 0.333, or eight hours as a part of a day.
    case stFloat: *static_cast<double*>(Field) = Key.Default.Real; break;
    case stDateTime: *static_cast<TDateTime*>(Field) = Key.Default.Real; break;
    // Lists have no field to fill. SetFolders clears the recently used lists and assigns the
    // custom colours itself.
    case stList: break;
  }
}

// Resets the whole settings object, so that a key missing from the store keeps a defined value.
// Folders must be complete by now, because path defaults are built from it.
void TAppSettings::SetDefaults(const TAppFolders& Folders) {
  for (const TSettingKey& key : SettingKeys)
    if (key.Field != nullptr) SetSettingDefault(key, key.Field(*this), Folders);
  // The event types live outside the key table and take their defaults from an array of the same
  // length, entry by entry.
  for (int i = 0; i < PlannerEventTypeCount; ++i) PlannerEventTypes[i] = CreationEventTypes[i];
  for (TDefTreeStyle& style : DefTreeStyles) style = TDefTreeStyle();
}

// Shortens an absolute path inside the program folder to a relative one; any other path comes back
// unchanged. ProgramFolder must end in '/'. With "/opt/v/", "/opt/v/Data Files/a" becomes "Data
// Files/a", while "/opt/vx/a" does not start with the folder and stays whole.
AnsiString RelativeSettingPath(const AnsiString& Path, const AnsiString& ProgramFolder) {
  // A path that does not start with '/' is already relative and is returned as it is. An empty
  // path stays empty, so an unset setting does not turn into the program folder.
  if (Path.empty() || ProgramFolder.empty() || Path[0] != '/') return Path;
  // Resolves "." and ".." by text alone, without touching the disk, so it also works for files
  // that no longer exist. "/opt/v/x/../a" becomes "/opt/v/a" and is then recognised as lying
  // inside the folder.
  const AnsiString normal = std::filesystem::path(Path).lexically_normal().string();
  // The path begins with '/', so its normal form has at least one character and back() has
  // something to read.
  const bool trailing = normal.back() == '/';
  // The program folder itself would shorten to an empty text, which reads back as "not set". "./"
  // and "." stand for it instead, and the difference between them records whether the path had a
  // trailing slash.
  if (normal == ProgramFolder || normal + "/" == ProgramFolder) return trailing ? "./" : ".";
  if (normal.compare(0, ProgramFolder.size(), ProgramFolder) == 0) return normal.substr(ProgramFolder.size());
  // Returns the path as given, not its normal form, so a path outside the program folder is stored
  // just as the user entered it.
  return Path;
}

// The reverse of RelativeSettingPath. Empty and absolute texts are returned unchanged; anything
// else is taken against the program folder.
AnsiString ExpandSettingPath(const AnsiString& Stored, const AnsiString& ProgramFolder) {
  if (Stored.empty() || Stored[0] == '/') return Stored;
  // Joins and normalises by text alone. With "/opt/v/", "Data Files/a" gives "/opt/v/Data
  // Files/a", and "../x" climbs out of the folder to "/opt/x".
  AnsiString full = std::filesystem::path(ProgramFolder + Stored).lexically_normal().string();
  // "." is the folder itself, without the '/' that "./" keeps.
  if (Stored.back() != '/' && full.size() > 1 && full.back() == '/') full.pop_back();
  return full;
}

// Overwrites the field with whatever the store returns for the key. Callers test ValueExists
// first; without that test a missing key would replace the default set earlier.
void ReadSettingValue(TplixRegistry& Store, const char* Key, TSettingType Type, void* Field,
                      const AnsiString& ProgramFolder) {
  switch (Type) {
    case stBoolean: *static_cast<bool*>(Field) = Store.ReadBool(Key); break;
    case stInteger: *static_cast<Integer*>(Field) = Store.ReadInteger(Key); break;
    // The store holds UTF-8 and the field is a wide string, so text is converted in both
    // directions, here and in WriteSettingValue.
    case stText: *static_cast<WideString*>(Field) = UTF8Decode(Store.ReadString(Key)); break;
    // Stored paths may be relative to the program folder. They are completed here, so the rest of
    // the program sees full paths.
    case stPath:
      *static_cast<WideString*>(Field) = UTF8Decode(ExpandSettingPath(Store.ReadString(Key), ProgramFolder));
      break;
    case stFloat: *static_cast<double*>(Field) = Store.ReadFloat(Key); break;
    case stDateTime: *static_cast<TDateTime*>(Field) = Store.ReadDateTime(Key); break;
    // Lists span several keys and go through LoadSettingLists instead.
    case stList: break;
  }
}

// The counterpart of ReadSettingValue. The two switches must treat a type in the same way, or a
// value would not come back as it was saved.
void WriteSettingValue(TplixRegistry& Store, const char* Key, TSettingType Type, const void* Field,
                       const AnsiString& ProgramFolder) {
  switch (Type) {
    case stBoolean: Store.WriteBool(Key, *static_cast<const bool*>(Field)); break;
    case stInteger: Store.WriteInteger(Key, *static_cast<const Integer*>(Field)); break;
    case stText: Store.WriteString(Key, UTF8Encode(*static_cast<const WideString*>(Field))); break;
    // A path inside the program folder is written relative to it, so the settings still point to
    // the right files after the whole folder has been moved.
    case stPath:
      Store.WriteString(Key, RelativeSettingPath(UTF8Encode(*static_cast<const WideString*>(Field)), ProgramFolder));
      break;
    case stFloat: Store.WriteFloat(Key, *static_cast<const double*>(Field)); break;
    case stDateTime: Store.WriteDateTime(Key, *static_cast<const TDateTime*>(Field)); break;
    // SaveSettings sends list rows to SaveSettingLists before it gets here.
    case stList: break;
  }
}

// ---- the data module's side ------------------------------------------------

namespace {

// The data module's recently used lists and their sizes.
constexpr Integer MaxRecentDatabases = 20;
constexpr Integer MaxRecentSenders = 500;
constexpr Integer MaxRecentJotlets = 20;

// Where the open Jotlets start before their stored bounds are read.
constexpr Integer JotletDefaultLeft = 50, JotletDefaultTop = 50, JotletDefaultWidth = 450,
                  JotletDefaultHeight = 430;

// Appends the number without a separator: "mruDatabases" and 0 give "mruDatabases0". The recently
// used lists count from 0, the open Jotlets from 1.
AnsiString NumberedKey(const char* List, Integer Index) { return List + std::to_string(Index); }

// Writes or removes the start-up entry; every failure is ignored, since the
// settings file must be written whatever happens here.
void UpdateStartupEntry(bool RunAtStartup) {
  namespace fs = std::filesystem;
  // The error-code forms of the file functions report failures through this object instead of
  // throwing.
  std::error_code error;
  const fs::path entry(Tdm::StartupEntryFileName());
  if (!RunAtStartup) {
    // Removing an entry that is not there is no error, so this can run at each save with the
    // option off.
    fs::remove(entry, error);
    return;
  }
  const AnsiString program = fs::absolute(fs::path(ParamStr(0)), error).string();
  // Without a full program path the function leaves, and an entry already on disk stays as it is.
  if (error) return;
  TDesktopEntry startup;
  startup.Name = "Vellumix";
  startup.Program = program;
  // Rewritten at each save while the option is on, so the entry follows the program when it is
  // started from another place.
  startup.SaveToFile(entry.string());
}

// Looks at the file name alone, without its folder and without regard to case.
// "/home/Untitled.JTL" therefore counts as untitled, and SaveSettingLists leaves such windows out
// of the stored list.
bool IsUntitledJotlet(const WideString& FileName) {
  return AnsiCompareText(ExtractFileName(UTF8Encode(FileName)), "untitled.jtl") == 0;
}

}  // namespace

namespace {
// Holds a plain pointer that this code neither creates nor deletes. Whoever registers the object
// must withdraw it before destroying it.
TJotletWindows* RegisteredJotlets = nullptr;
}  // namespace

// The latest registration replaces the former one, and nullptr withdraws it.
void RegisterJotletWindows(TJotletWindows* Windows) { RegisteredJotlets = Windows; }
// Gives nullptr until something has been registered, so callers have to test the result.
TJotletWindows* RegisteredJotletWindows() { return RegisteredJotlets; }

// Returns the text of a start-up entry with the same name and program fields that
// UpdateStartupEntry fills in, without writing a file.
AnsiString StartupEntryText(const AnsiString& ExecutablePath) {
  TDesktopEntry entry;
  entry.Name = "Vellumix";
  entry.Program = ExecutablePath;
  return entry.Text();
}

// Names the autostart file in the user's configuration folder. It does not use the settings
// folder: a program that keeps its settings beside the executable still has its entry where the
// desktop looks for it.
AnsiString Tdm::StartupEntryFileName() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  AnsiString base;
  // An unset, empty or relative variable is passed over in favour of ".config" under the home
  // folder, the same rule the settings folder follows.
  if (config != nullptr && config[0] == '/') {
    base = IncludeTrailingPathDelimiter(config);
  } else {
    const char* home = std::getenv("HOME");
    base = IncludeTrailingPathDelimiter(home != nullptr ? home : "") + ".config/";
  }
  // The name is fixed, so that switching the option off removes the very file that switching it on
  // created.
  return base + "autostart/Vellumix1.desktop";
}

// Creates the actions, the timer and the recently used lists that the other settings methods use
// without testing for null. It must therefore run before SetFolders. The data module is passed as
// owner and frees them with itself.
void Tdm::CreateSettingsComponents() {
  actDoNotDisturb = new TAction(this);
  actDoNotDisturb->SetName("actDoNotDisturb");
  actAutoRefreshCalendar = new TAction(this);
  actAutoRefreshCalendar->SetName("actAutoRefreshCalendar");
  // The interval is set later, by SetFolders from the default and by LoadSettings from the stored
  // value.
  MailCheckerTimer = new TTimer(this);
  MailCheckerTimer->SetName("MailCheckerTimer");
  // The automatic check starts the timer; it is made stopped.
  MailCheckerTimer->SetEnabled(false);
  // The three component names equal the list names in the key table, and the list methods compare
  // against those same texts.
  mruDatabases = new TTBMRUList(this);
  mruDatabases->SetName("mruDatabases");
  MRUFromAddresses = new TTBMRUList(this);
  MRUFromAddresses->SetName("MRUFromAddresses");
  MRUJotlets = new TTBMRUList(this);
  MRUJotlets->SetName("MRUJotlets");
}

// Takes over the folders and puts the settings, the lists and the values held elsewhere back to
// their defaults. Stored values come in afterwards through LoadSettings; calling this later would
// discard them.
void Tdm::SetFolders(const TAppFolders& Value) {
  FFolders = Value;
  // Comes before the lines below, which copy from the settings into the timer and the action, and
  // after the folders, from which default paths are built.
  Settings.SetDefaults(FFolders);
  // These colours stay in use until a load finds a stored count above 0.
  cdCustomColors.assign(std::begin(CreationCustomColors), std::end(CreationCustomColors));
  // The default of 1800000 milliseconds is 30 minutes. The timer remains stopped; only its
  // interval changes here.
  MailCheckerTimer->SetInterval(static_cast<Cardinal>(Settings.AutoCheckMailDurationMS));
  actAutoRefreshCalendar->SetChecked(Settings.AutoRefreshCalendar);
  // Emptied first, so entries from a former set of folders do not survive the change.
  mruDatabases->Clear();
  mruDatabases->SetMaxItems(MaxRecentDatabases);
  // The path display option is set on the two lists that hold file names. Sender addresses are not
  // paths, so their list has no such line.
  mruDatabases->SetHidePathExtension(false);
  MRUFromAddresses->Clear();
  // The senders' list may grow to 500 entries, against 20 for each of the file lists.
  MRUFromAddresses->SetMaxItems(MaxRecentSenders);
  MRUJotlets->Clear();
  MRUJotlets->SetMaxItems(MaxRecentJotlets);
  MRUJotlets->SetHidePathExtension(false);
  // Hands the fresh defaults to the theme variables and the number formatting, which would
  // otherwise keep their former values.
  ApplyProgramWideSettings();
  ApplyDoNotDisturb();
}

// Passes the setting on to the reminders and then refreshes the action. Call it after each change
// of Settings.DoNotDisturb, since the reminders look at the copy made here and not at the setting.
void Tdm::ApplyDoNotDisturb() {
  CalendarRemindersActive = !Settings.DoNotDisturb;
  // The scheduler storage may not exist yet. The state is kept in CalendarRemindersActive in any
  // case.
  if (FSchedulerDBStorage) FSchedulerDBStorage->Reminders().Active = CalendarRemindersActive;
  ShowDoNotDisturbState();
}

// Changes nothing but the look of the action. The hint tells the present state, while the caption
// tells what choosing the action will do, so the two read as opposites.
void Tdm::ShowDoNotDisturbState() {
  if (Settings.DoNotDisturb) {
    actDoNotDisturb->SetImageIndex(43);
    actDoNotDisturb->SetHint(u"Do Not Disturb - Alarms and Events are currently Disabled");
    actDoNotDisturb->SetCaption(u"Re-Enable Alarms and Events");
  } else {
    actDoNotDisturb->SetImageIndex(41);
    actDoNotDisturb->SetHint(u"Do Not Disturb - Reminder Alarms and Events are Enabled");
    actDoNotDisturb->SetCaption(u"Do Not Disturb");
  }
}

// The values other units keep in variables of their own: the theme, the
// number formatting's currency symbol, the application's hint switch.
void Tdm::ApplyProgramWideSettings() {
  // From here on the theme variables hold the live values. CollectProgramWideSettings copies them
  // back before a save, so a change made to the setting alone would be lost unless this method
  // runs after it.
  ThemeBtnFace = Settings.MainThemeColor;
  MainThemeIconTintColor = Settings.MainThemeIconTintColor;
  MainThemeFontName = Settings.MainThemeFontName;
  MainThemeFontSize = Settings.MainThemeFontSize;
  MainThemeMenuFontName = Settings.MainThemeMenuFontName;
  MainThemeMenuFontSize = Settings.MainThemeMenuFontSize;
  // The number formatting keeps its symbol as UTF-8, hence the conversion here and the opposite
  // one when it is collected.
  FormatSettings.CurrencyString = UTF8Encode(Settings.CurrencyString);
}

// The reverse of ApplyProgramWideSettings, run at the start of a save. It also fetches the hint
// switch, the timer interval and the calendar refresh state, which LoadSettings hands out through
// its hooks.
void Tdm::CollectProgramWideSettings() {
  Settings.MainThemeColor = ThemeBtnFace;
  Settings.MainThemeIconTintColor = MainThemeIconTintColor;
  Settings.MainThemeFontName = MainThemeFontName;
  Settings.MainThemeFontSize = MainThemeFontSize;
  Settings.MainThemeMenuFontName = MainThemeMenuFontName;
  Settings.MainThemeMenuFontSize = MainThemeMenuFontSize;
  Settings.CurrencyString = UTF8Decode(FormatSettings.CurrencyString);
  // Without an application object there is nothing to ask, and the setting keeps the value it has.
  if (Application != nullptr) Settings.showhints = Application->ShowHint();
  // The timer's interval wins over the setting, so code that changes the mail-check time has to
  // change the timer as well.
  Settings.AutoCheckMailDurationMS = static_cast<Integer>(MailCheckerTimer->Interval());
  // The action's check mark is the live state; toggling the action is enough for the new state to
  // be saved.
  Settings.AutoRefreshCalendar = actAutoRefreshCalendar->Checked();
}

// Reads the store over the defaults, row by row in table order, and runs each row's hook right
// after its value. SetFolders must have run, since it supplies both the file name and the values
// that remain where a key is missing.
void Tdm::LoadSettings() {
  // Relative paths the other units open resolve against the program folder.
  // A missing program folder leaves the current folder; the store below then
  // has no file and every setting keeps its default.
  std::error_code ignored;
  std::filesystem::current_path(FFolders.ProgramFolder, ignored);
  TplixRegistry store(FFolders.SettingsFileName());
  // The false asks for an existing section and not a new one. If there is none, the method leaves
  // here; the defaults that SetFolders applied are already in force.
  if (!store.OpenKey("App", false)) return;
  const AnsiString& folder = FFolders.ProgramFolder;
  for (const TSettingKey& key : SettingKeys) {
    // List rows carry no accessor, so they must branch off before the code below calls key.Field.
    if (key.Type == stList) {
      LoadSettingLists(store, key.Key);
      continue;
    }
    // Rows marked as written only are saved but not read back, so EnablePPAPIFlash, EnableMedia
    // and EnableDNT begin each run at their default.
    const bool present = !key.WrittenOnly && store.ValueExists(key.Key);
    if (present) ReadSettingValue(store, key.Key, key.Type, key.Field(Settings), folder);
    // Hooks run whether or not the key was present, so a default also reaches the component
    // concerned. A hook that must depend on a stored value has to test "present" itself.
    switch (key.Hook) {
      case shNone: break;
      // Compares the whole text, and so affects nobody who has changed the template in any way.
      // The new form is written to the store at the next save.
      case shSearchTemplate:
        if (Settings.DefaultSearchEngine_URL == PlainGoogleTemplate)
          Settings.DefaultSearchEngine_URL = GoogleTemplateWithoutRedirect;
        break;
      // Reminders are switched here, at this row, and not at the end of the load.
      case shDoNotDisturb: ApplyDoNotDisturb(); break;
      case shMailCheckInterval:
        // A value below the least interval (a negative one too) is raised.
        if (Settings.AutoCheckMailDurationMS < LeastMailCheckInterval)
          Settings.AutoCheckMailDurationMS = LeastMailCheckInterval;
        // The timer gets the raised value as well, because a save takes the interval from the
        // timer. A stored 60000 becomes 300000, five minutes, in both places, while 1800000 passes
        // unchanged.
        MailCheckerTimer->SetInterval(static_cast<Cardinal>(Settings.AutoCheckMailDurationMS));
        break;
      case shShowHints:
        // With no stored key the application keeps its own hint switch, and the next save records
        // that state.
        if (present && Application != nullptr) Application->SetShowHint(Settings.showhints);
        break;
      // Sets the symbol at once, so that rows read after this one already find it in the number
      // formatting.
      case shCurrencyString: FormatSettings.CurrencyString = UTF8Encode(Settings.CurrencyString); break;
      // The check mark must follow the stored value, or the next save would collect the default
      // from the action and overwrite the user's choice.
      case shAutoRefreshCalendar: actAutoRefreshCalendar->SetChecked(Settings.AutoRefreshCalendar); break;
    }
  }
  // Caption, colour and font colour are tested one by one, so a type stored in part keeps the
  // defaults for the rest.
  for (int n = 0; n < PlannerEventTypeCount; ++n) {
    TPlannerEventType& type = Settings.PlannerEventTypes[n];
    if (store.ValueExists(EventTypeKey(n, "Caption")))
      type.Caption = UTF8Decode(store.ReadString(EventTypeKey(n, "Caption")));
    if (store.ValueExists(EventTypeKey(n, "Color"))) type.Color = store.ReadInteger(EventTypeKey(n, "Color"));
    if (store.ValueExists(EventTypeKey(n, "FontColor")))
      type.FontColor = store.ReadInteger(EventTypeKey(n, "FontColor"));
  }
  // Goes through all styles and all their members; a member without a stored key keeps the value
  // its constructor gave it.
  for (int n = 0; n < DefTreeStyleCount; ++n)
    for (const TStyleField& field : StyleFields) {
      // Kept in a named string because its c_str() is handed on below and has to stay valid during
      // the call.
      const AnsiString name = StyleKey(n, field.Name);
      if (store.ValueExists(name))
        ReadSettingValue(store, name.c_str(), field.Type, field.Field(Settings.DefTreeStyles[n]), folder);
    }
  // Runs after the loop, when the theme and font settings have their final values. Earlier it
  // would publish the defaults.
  ApplyProgramWideSettings();
  store.CloseKey();
  store.Close();
}

// Writes the current state of all settings, whether changed or not, so after the first save the
// store holds a key for each plain row.
void Tdm::SaveSettings() {
  // Must come first: theme, currency, timer and action hold the live values, and without this step
  // the loop would write outdated copies.
  CollectProgramWideSettings();
  // Done before the store is opened, so the start-up entry follows its setting even when the
  // settings file cannot be written.
  UpdateStartupEntry(Settings.RunAtStartup);
  TplixRegistry store(FFolders.SettingsFileName());
  // The true lets the section be created on a first run. If that fails, nothing is written and the
  // method ends without a message.
  if (!store.OpenKey("App", true)) return;
  const AnsiString& folder = FFolders.ProgramFolder;
  // The command line a second instance handed over is consumed by now.
  store.WriteString("LastParams", "");
  // Rows marked as written only are included here; the mark has an effect in LoadSettings alone.
  for (const TSettingKey& key : SettingKeys) {
    if (key.Type == stList)
      SaveSettingLists(store, key.Key);
    else
      WriteSettingValue(store, key.Key, key.Type, key.Field(Settings), folder);
  }
  // Uses the same key builders as the load. All three parts are written, including those still at
  // their default.
  for (int n = 0; n < PlannerEventTypeCount; ++n) {
    const TPlannerEventType& type = Settings.PlannerEventTypes[n];
    store.WriteString(EventTypeKey(n, "Caption"), UTF8Encode(type.Caption));
    store.WriteInteger(EventTypeKey(n, "Color"), type.Color);
    store.WriteInteger(EventTypeKey(n, "FontColor"), type.FontColor);
  }
  for (int n = 0; n < DefTreeStyleCount; ++n)
    for (const TStyleField& field : StyleFields)
      WriteSettingValue(store, StyleKey(n, field.Name).c_str(), field.Type,
                        field.Field(Settings.DefTreeStyles[n]), folder);
  store.CloseKey();
  store.Close();
}

// Restores one stored list, chosen by its name in the key table. A name without a branch does
// nothing, so a new list row needs a branch both here and in SaveSettingLists.
void Tdm::LoadSettingLists(TplixRegistry& Store, const char* List) {
  const AnsiString name = List;
  const AnsiString& folder = FFolders.ProgramFolder;
  // A missing count reads as 0, which lets the loops below end at once without a separate test.
  auto count = [&](const AnsiString& Key) { return Store.ValueExists(Key) ? Store.ReadInteger(Key) : 0; };
  if (name == "mruDatabases" || name == "MRUFromAddresses" || name == "MRUJotlets") {
    // The sender list is what remains when neither of the two file lists matches; the condition
    // above has already ruled out other names.
    TTBMRUList* list = name == "mruDatabases" ? mruDatabases : name == "MRUJotlets" ? MRUJotlets : MRUFromAddresses;
    // Sender addresses must not go through the path functions: without a leading '/', an address
    // would be taken for a file in the program folder.
    const bool paths = list != MRUFromAddresses;
    // Makes a second load replace the entries instead of mixing them with those already shown.
    list->Clear();
    // Each item read goes first, so reading from the last keeps the order.
    for (Integer i = count(name + ".Count") - 1; i >= 0; --i) {
      const AnsiString key = NumberedKey(List, i);
      // Gaps in the numbering are expected: a save counts blank items but writes no key for them.
      if (!Store.ValueExists(key)) continue;
      AnsiString value = Store.ReadString(key);
      if (paths) value = ExpandSettingPath(value, folder);
      // Blank entries are dropped. An empty text is left empty by the path expansion, so it is
      // still recognised here.
      if (!Trim(value).empty()) list->Add(UTF8Decode(value));
    }
    if (paths && Store.ValueExists(name + ".HidePathExtension"))
      list->SetHidePathExtension(Store.ReadBool(name + ".HidePathExtension"));
  } else if (name == "OpenJotlets") {
    // Counts down to 1, because a save numbers the windows from the last to the first. Windows A,
    // B and C are stored as C 1, B 2 and A 3, so reading from 3 opens A, B and C in their former
    // order.
    for (Integer k = count("OpenJotlets.Count"); k >= 1; --k) {
      const AnsiString key = NumberedKey(List, k);
      if (!Store.ValueExists(key)) continue;
      const AnsiString path = ExpandSettingPath(Store.ReadString(key), folder);
      // A Jotlet whose file has been deleted or moved since the save is passed over without a
      // message.
      if (Trim(path).empty() || !FileExists(path)) continue;
      Integer left = JotletDefaultLeft, top = JotletDefaultTop, width = JotletDefaultWidth,
              height = JotletDefaultHeight;
      Integer state = wsNormal;
      // A window saved as maximised has no bounds read for it, so the start values stay unused.
      // Otherwise the four bounds are taken one by one, and a missing one keeps its start value.
      if (Store.ValueExists(key + ".Maximized") && Store.ReadBool(key + ".Maximized")) {
        state = wsMaximized;
      } else {
        if (Store.ValueExists(key + ".Top")) top = Store.ReadInteger(key + ".Top");
        if (Store.ValueExists(key + ".Left")) left = Store.ReadInteger(key + ".Left");
        if (Store.ValueExists(key + ".Width")) width = Store.ReadInteger(key + ".Width");
        if (Store.ValueExists(key + ".Height")) height = Store.ReadInteger(key + ".Height");
      }
      // Without a window service nothing can be opened. The entry is skipped, and the remaining
      // list is still walked.
      if (JotletWindows == nullptr) continue;
      TJotletWindow* window = JotletWindows->NewWindow();
      // The service may decline to make a window; that affects this one entry and not the others.
      if (window == nullptr) continue;
      window->OpenFile(UTF8Decode(path));
      window->SetWindowState(state);
      // Bounds are set on a normal window only, so they do not disturb the maximised state chosen
      // just before.
      if (state == wsNormal && !window->Zoomed()) window->SetBounds(left, top, width, height);
      // Shown last, so the window appears with its file, state and place already set.
      window->Show();
    }
  } else if (name == "CustomColors") {
    const Integer colors = count("CustomColors.Count");
    // A missing or zero count keeps the colours from SetFolders, so the list is not emptied by a
    // store that has none.
    if (colors <= 0) return;
    // Cleared only after a positive count is known, because the stored colours replace the former
    // ones as a whole.
    cdCustomColors.clear();
    for (Integer i = 0; i < colors; ++i) {
      // The item keys use the singular "CustomColor." with a number from 0, unlike the count's key
      // "CustomColors.Count". SaveSettingLists builds them the same way.
      const AnsiString key = "CustomColor." + std::to_string(i);
      if (Store.ValueExists(key)) cdCustomColors.push_back(Store.ReadString(key));
    }
  }
}

// Writes one list under the keys LoadSettingLists reads. A change to the numbering, the key names
// or the path treatment has to be made in both methods.
void Tdm::SaveSettingLists(TplixRegistry& Store, const char* List) {
  const AnsiString name = List;
  const AnsiString& folder = FFolders.ProgramFolder;
  if (name == "mruDatabases" || name == "MRUFromAddresses" || name == "MRUJotlets") {
    TTBMRUList* list = name == "mruDatabases" ? mruDatabases : name == "MRUJotlets" ? MRUJotlets : MRUFromAddresses;
    const bool paths = list != MRUFromAddresses;
    // Counts all items, including the blank ones left out below; the load steps over the numbers
    // that have no key.
    Store.WriteInteger(name + ".Count", list->Count());
    for (Integer i = 0; i < list->Count(); ++i) {
      const AnsiString value = UTF8Encode(list->Items()[i]);
      // For file names only a truly empty text is left out, while an address made of blanks is
      // left out too.
      if (paths ? value.empty() : Trim(value).empty()) continue;
      // The item keeps its own index as number, so the stored order matches the list, with the
      // newest at 0 if the list puts added items first.
      Store.WriteString(NumberedKey(List, i), paths ? RelativeSettingPath(value, folder) : value);
    }
    if (paths) Store.WriteBool(name + ".HidePathExtension", list->HidePathExtension());
  } else if (name == "OpenJotlets") {
    // Counts the windows actually written, so skipping an untitled one leaves no gap in the
    // numbers.
    Integer k = 0;
    if (JotletWindows != nullptr) {
      const std::vector<TJotletWindow*> windows = JotletWindows->OpenWindows();
      // Walks backwards, which gives the last window number 1. The load depends on this when it
      // counts down.
      for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        TJotletWindow* window = *it;
        // An untitled Jotlet has no file of its own to reopen, so it is not listed.
        if (IsUntitledJotlet(window->OpenFileName())) continue;
        // Raised before use, so the first key is "OpenJotlets1" and the final value of k is the
        // number of the last entry.
        const AnsiString key = NumberedKey(List, ++k);
        Store.WriteString(key, RelativeSettingPath(UTF8Encode(window->OpenFileName()), folder));
        Store.WriteBool(key + ".Maximized", window->WindowState() == wsMaximized);
        // Bounds are written only while the window has its normal size. Those of a maximised or
        // minimised window would not be a useful place to restore.
        if (window->WindowState() == wsNormal && !window->Zoomed()) {
          Store.WriteInteger(key + ".Top", window->Top());
          Store.WriteInteger(key + ".Left", window->Left());
          Store.WriteInteger(key + ".Width", window->Width());
          Store.WriteInteger(key + ".Height", window->Height());
        }
      }
    }
    // Written after the loop, when k is final, and also when there is no window service. The 0
    // then makes the next load open nothing, even if older numbered keys are still in the store.
    Store.WriteInteger("OpenJotlets.Count", k);
  } else if (name == "CustomColors") {
    // The count comes from the list itself and covers the numbers 0 to size - 1 written below. For
    // an empty list it is 0, which the load takes as "keep the initial colours".
    Store.WriteInteger("CustomColors.Count", static_cast<Integer>(cdCustomColors.size()));
    for (size_t i = 0; i < cdCustomColors.size(); ++i)
      Store.WriteString("CustomColor." + std::to_string(i), cdCustomColors[i]);
  }
}
