// The calls the data module makes into parts of the program that are built
// on top of it or beside it: the settings, the per-database state, the
// section windows, the caches, the full-text index, the calendar and the
// reminders. The data module fills the slots whose parts it holds itself
// (the settings, the per-database state, the caches); the others stay empty
// until the part that owns them fills them. An empty slot does nothing and
// answers false, 0 or empty. Tests fill them to see what the data module
// asks and when.
#pragma once

#include <functional>

#include "platform/rtl/Types.h"

class TPlixDB;

struct TDataModuleHooks {
  // ---- settings ----
  std::function<bool()> AlwaysEmptyTrash;
  std::function<bool()> SaveThemeColorPerDatabase;
  std::function<WideString()> LastOpenDatabasePath;
  std::function<void(const WideString& Path)> SetLastOpenDatabasePath;
  // "CurrentDatabaseFileName", which a close empties.
  std::function<void(const WideString& FileName)> SetCurrentDatabaseFileName;

  // ---- per-database state ----
  std::function<void(const WideString& DatabaseFileName)> LoadDatabaseStates;
  std::function<void(const WideString& DatabaseFileName)> SaveDatabaseStates;
  // The home-page panels and the other values kept per database go back to
  // their defaults (the panel order "Eabuqo").
  std::function<void()> ResetDatabaseStates;

  // ---- windows ----
  // Closes the section windows (all but the home window when AllForms is
  // false); false when one refuses to close.
  std::function<bool(bool AllForms)> CloseSectionForms;
  std::function<void()> ApplyFontsToAllForms;
  std::function<void()> RepaintMiniBar;
  // The "Backup Database..." command.
  std::function<void()> BackupDatabase;
  // Opens a database as if it were picked from the recent-databases list.
  std::function<void(const WideString& FileName)> OpenRecentDatabase;

  // ---- caches and lists ----
  std::function<void()> CacheFlagMarkers;
  // The flag-marker image list back to its built-in image and the folder
  // image list back to its 61 built-in images, the two image maps to 0.
  std::function<void()> ResetImageLists;
  // The nine in-memory lookup caches are freed.
  std::function<void()> FreeLookupCaches;
  // The related-links history is cleared.
  std::function<void()> ClearLinksHistory;
  // The mail rules, the receiving and sending account lists, the scheduler
  // resources and the task reminders are emptied.
  std::function<void()> ClearRuntimeLists;

  // ---- full-text index ----
  std::function<void()> OpenFullTextIndex;
  // The index database, nullptr while there is none.
  std::function<TPlixDB*()> FullTextIndexDatabase;
  // Closes the index's FTLexicon table before its database is disconnected,
  // and reopens it after a compact.
  std::function<void(bool Active)> SetFullTextLexiconActive;
  // A saved table's change stamp, one record indexed (Existing: its old
  // postings go first) and a deleted record's postings removed.
  std::function<void(const AnsiString& TableName, TDateTime When)> MarkTableChanged;
  std::function<void(const AnsiString& TableName, Integer RecordId, bool Existing)> IndexRecordText;
  std::function<void(const AnsiString& TableName, Integer RecordId)> DeleteRecordPostings;
  // The complete rebuild and the update from the last indexed records.
  std::function<void()> RebuildFullTextIndex;
  std::function<void()> UpdateFullTextIndex;

  // ---- calendar and reminders ----
  std::function<void()> StopReminderTimer;
  // After a sign-in with the calendar right: the scheduler resources, the
  // calendar events and the overlays their settings ask for.
  std::function<void()> LoadCalendar;
  // After a sign-in with the tasks right: the task reminders, then the
  // reminder timer starts.
  std::function<void()> LoadTaskReminders;

  // ---- mail ----
  // "Check All Accounts For New Messages" (reading Tdm::OneAccountToCheck).
  std::function<void()> StartCheckingMails;
  // Imports a waiting rules file and rebuilds the mail rules.
  std::function<void()> LoadMailRules;

  // ---- reports ----
  // The reports window selects report n of its file, and compiles it when
  // its node was found ("Run Report...").
  std::function<void(Integer Report)> RunReport;

  // ---- browser ----
  // Deletes every cookie of the browser runtime and flushes its store.
  std::function<void()> ClearBrowserCookies;

  // ---- sign-in of resource users ----
  // Signs in the Resources rows of that user name and password; true when
  // one did (it fills the data module's sign-in state).
  std::function<bool(const WideString& UserName, const WideString& Password)> SignInResourceUser;
};
