// The window-free writers behind the wizard's export page: CSV files of the
// item tables, iCalendar files of calendar events, and mail as single
// messages (".eml") or one mailbox file (".mbx").
//
// Every writer builds its file under a temporary name in the target's folder
// and renames it over the target only when the whole file is written, so a
// failed export leaves an older file of that name untouched. Export files may
// carry passwords (the bookmarks' columns) and private mail, so they are
// created readable and writable by their owner only (0600).
//
// Failures (database, file) raise Exception with a text naming the file; the
// temporary file is removed first.
#pragma once

#include <functional>
#include <vector>

#include "platform/rtl/Types.h"

class Tdm;
struct TSchedulerRecurrenceInfo;

// The table codes ExportTableToCSV takes.
inline constexpr Integer ExportCodeEvents = 802;
inline constexpr Integer ExportCodeTasks = 302;
inline constexpr Integer ExportCodeContacts = 602;
inline constexpr Integer ExportCodeResources = 1502;
inline constexpr Integer ExportCodeBookmarks = 1102;

// The page's item options.
enum class TExportRowOption {
  // rbExportSpecificFolder: the rows of the folder FolderId (tables without a
  // folder column, resources and events, write every row).
  SpecificFolder,
  // rbExportAllRecords: every row ("All Events": of every resource).
  AllRecords,
  // rbExportSelectedRecords and rbExportShownRecords: the rows whose id is in
  // Ids, in the order of Ids (the list's order); ids that name no row are
  // skipped.
  SelectedRecords,
  ShownRecords,
};

struct TExportRows {
  TExportRowOption Option = TExportRowOption::AllRecords;
  Integer FolderId = -1;
  // The "id" column's values of the selected or shown rows.
  std::vector<Integer> Ids;
  // Events only: when not empty, only the rows of this ResourceID (the
  // resource chooser's choice); applies with every option.
  WideString ResourceID;
};

// Rows (events, messages) written so far and how many will be.
using TExportProgress = std::function<void(Integer Done, Integer Total)>;

// Writes the rows of the table Code names (ExportCode...) to FileName as CSV:
// a header of the quoted column names, then one line per row, every value
// quoted with quotes doubled, UTF-8 without a byte-order mark, CR LF line
// ends; a date-time not above 1 is empty. Answers the number of data rows
// written; 0 and no file when Code names no table.
Integer ExportTableToCSV(Tdm& Dm, Integer Code, const WideString& FileName, const TExportRows& Rows = {},
                         const TExportProgress& Progress = {});

// Writes the chosen rows of DayViewEvents to FileName as an iCalendar file;
// answers the number of events written.
Integer ExportEventsToICalendar(Tdm& Dm, const WideString& FileName, const TExportRows& Rows = {},
                                const TExportProgress& Progress = {});

// Appends to Out the content line Name + ":" + Value with Value escaped as an
// iCalendar text ("\\", "\;", "\,", line breaks as "\n"), encoded as UTF-8
// and folded: 76 characters on the first line, then continuation lines of a
// blank and 76 characters, never splitting a surrogate pair; each line ends
// with CR LF.
void WriteICalText(AnsiString& Out, const AnsiString& Name, const WideString& Value);

// The RRULE value (without "RRULE:") of a series starting at Start (local
// time) and ending at Finish: frequency, INTERVAL, BYDAY / BYMONTHDAY /
// BYMONTH / BYSETPOS, and COUNT or UNTIL (local time as the series' start
// is written; a date for all-day events),
// giving the occurrences the calendar shows. Empty for a record the calendar
// cannot show.
AnsiString ICalRuleOfRecurrence(const TSchedulerRecurrenceInfo& Info, TDateTime Start, TDateTime Finish, bool AllDay);

enum class TMailExportFormat {
  // One ".eml" file per message: the file name, then name-2.eml, name-3.eml…
  // (each renamed into place as soon as it is written).
  EmlMessage,
  // Every message in one mailbox file, each after a "From - " line with its
  // received date; body lines starting "From " are written ">From ".
  MailBox,
};

// Writes the chosen EmailList rows' messages (their EmailBody source). The
// file name's extension is replaced by the format's (".eml", ".mbx").
// Messages whose list or body row is missing are skipped. Answers the number
// of messages written; with none, MailBox writes an empty mailbox and
// EmlMessage no file.
Integer ExportMailMessages(Tdm& Dm, TMailExportFormat Format, const WideString& FileName,
                           const TExportRows& Rows = {}, const TExportProgress& Progress = {});

// The files ExportMailMessages writes for Count messages of FileName (whose
// extension is already the format's): FileName, then "-2", "-3" … before the
// extension for EmlMessage; FileName alone for MailBox.
std::vector<WideString> MailExportFileNames(TMailExportFormat Format, const WideString& FileName, Integer Count);
