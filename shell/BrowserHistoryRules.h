// The rules of the browser window's history and downloads lists, its research
// entries and its address suggestions that need no window: the day rows'
// texts, the two lines of a download row, the questions and messages of the
// list commands, the research list and its addresses, and the height of the
// suggestion panel.
#pragma once

#include <vector>

#include "platform/rtl/DateTime.h"
#include "platform/rtl/Strings.h"

// ---- the lists ----------------------------------------------------------------

// Column 0 of a day row: "Today   " or "Yesterday   " before the long date
// when Day falls on Today or the day before, else the long date alone.
WideString DayRowText(TDateTime Day, TDateTime Today);
// Whether two moments fall on different calendar days.
bool OtherDay(TDateTime A, TDateTime B);

// The second lines of a download row: under the time the percentage received
// (truncated) or, without a total, the received size; under the name
// "Cancelled" or the size text with the speed in brackets.
struct TDownloadRowTexts {
  WideString Progress;
  WideString Detail;
};
TDownloadRowTexts DownloadRowTexts(Integer FileSize, Integer TotalSize, bool IsCancelled, Integer AvgSpeed);

// The questions of the removal commands, for Count rows.
WideString RemoveSelectedQuestion(Integer Count);
WideString RemoveAllQuestion(Integer Count);
// What "Add To Bookmarks" tells after adding Count rows to Folder.
WideString AddedToBookmarksText(Integer Count, const WideString& Folder);

// The history or downloads query, newest first; with a filter (trimmed and
// lower-cased by the caller) only rows whose named columns hold it, the
// filter passed as the parameter ":filter".
WideString SidePanelListSQL(bool Downloads, bool Filtered);

// A full file name's folder (with its trailing separator) and name.
void SplitDownloadFileName(const WideString& FileName, WideString& Folder, WideString& Name);

// ---- research --------------------------------------------------------------------

struct TResearchEntry {
  WideString Caption;
  WideString Template;
};
// Each non-blank line split at its last blank into caption and template; a
// line without a blank has an empty caption and is all template.
std::vector<TResearchEntry> ParseResearchEntries(const std::vector<WideString>& Lines);
// The nine entries used without "WebResearch.txt".
const std::vector<TResearchEntry>& DefaultResearchEntries();
// The template with its first "%s" replaced by the selection, UTF-8 bytes
// percent-encoded as search texts are.
AnsiString ResearchURL(const WideString& Template, const WideString& Selection);

// ---- suggestions -------------------------------------------------------------------

// The panel's height for Rows rows of RowHeight pixels (the default height
// + 2): room for one more row, never more than eight.
Integer SuggestionPanelHeight(Integer Rows, Integer RowHeight);
