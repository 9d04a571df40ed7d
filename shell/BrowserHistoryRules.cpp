/*
 * Rules behind the history, download, research and suggestion lists, kept as free functions that
 * take values and return texts, SQL, parsed entries or a height. They hold no window and run no
 * query: a caller runs the statement from SidePanelListSQL, and passes dates and sizes in to get
 * row texts. The one lasting state is the default research list, built on first use.
 */
#include "shell/BrowserHistoryRules.h"

#include <algorithm>
#include <cmath>

#include "datamodule/uDM.h"
#include "datamodule/utils/vx_utils.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Unicode.h"

namespace {

// A TDateTime counts days, with the time of day as its fraction, so 45000.75 becomes 45000 and
// times on the same date compare equal.
double DayOf(TDateTime T) { return std::floor(static_cast<double>(T)); }


}  // namespace

bool OtherDay(TDateTime A, TDateTime B) { return DayOf(A) != DayOf(B); }

// Both arguments may carry a time: with Today at 45000.3, a Day of 44999.9 is still "Yesterday",
// though only hours apart.
WideString DayRowText(TDateTime Day, TDateTime Today) {
  const WideString date = UTF8Decode(FormatDateTime("dddddd", Day));
  const double d = DayOf(Day), t = DayOf(Today);
  if (d == t) return u"Today   " + date;
  if (d == t - 1) return u"Yesterday   " + date;
  return date;
}

TDownloadRowTexts DownloadRowTexts(Integer FileSize, Integer TotalSize, bool IsCancelled, Integer AvgSpeed) {
  TDownloadRowTexts t;
  const WideString received = UTF8Decode(FormatByteSize(FileSize));
  // An unknown total (0 or less) shows the received size and avoids a division by zero. The
  // product is widened to Int64 because 100 times a size above about 21 MB overflows a 32-bit
  // Integer. The percentage is cut, not rounded: 999 of 1000 gives 99%.
  if (TotalSize > 0)
    t.Progress = UTF8Decode(IntToStr(static_cast<Integer>(static_cast<Int64>(FileSize) * 100 / TotalSize))) + u"%";
  else
    t.Progress = received;
  if (IsCancelled) {
    t.Detail = u"Cancelled";
  } else {
    // The condition picks between whole texts: "x of y" needs a known total that differs from the
    // received size, otherwise the received size stands alone.
    t.Detail = TotalSize > 0 && TotalSize != FileSize ? received + u" of " + UTF8Decode(FormatByteSize(TotalSize)) : received;
    if (AvgSpeed > 0) t.Detail += u" [" + UTF8Decode(FormatBitRate(AvgSpeed)) + u"]";
  }
  return t;
}

WideString RemoveSelectedQuestion(Integer Count) {
  if (Count == 1) return u"Are you sure you want to delete the selected entry?";
  return u"Are you sure you want to delete the " + UTF8Decode(IntToStr(Count)) + u" selected entries?";
}

WideString RemoveAllQuestion(Integer Count) {
  return u"Are you sure you want to clear the whole database of " + UTF8Decode(IntToStr(Count)) +
         (Count == 1 ? u" entry?" : u" entries?");
}

WideString AddedToBookmarksText(Integer Count, const WideString& Folder) {
  if (Count == 1) return u"The selected URL have been added to the Bookmarks folder: " + Folder;
  return u"The selected " + UTF8Decode(IntToStr(Count)) + u" URLs have been added to the Bookmarks folder: " + Folder;
}

// The columns are lowered but :filter is not, so the caller must bind it in lower case. Without
// Filtered the statement has no such parameter to bind.
WideString SidePanelListSQL(bool Downloads, bool Filtered) {
  // POS finds the text as it is: a quote, "%" or "_" in the filter are
  // plain characters, never wildcards or SQL.
  if (Downloads)
    return WideString(u"SELECT id, StartDate, FileName, SourceURL, TotalSize, FileSize, AvgSpeed, IsComplete, "
                      u"IsCancelled FROM Downloads") +
           (Filtered ? u" WHERE POS(:filter IN LOWER(FileName)) > 0 OR POS(:filter IN LOWER(SourceURL)) > 0" : u"") +
           u" ORDER BY StartDate DESC;";
  return WideString(u"SELECT id, VisitDate, Title, URL FROM History") +
         (Filtered ? u" WHERE POS(:filter IN LOWER(Title)) > 0 OR POS(:filter IN LOWER(URL)) > 0" : u"") +
         u" ORDER BY VisitDate DESC;";
}

// The separator stays with Folder, so Folder + Name gives FileName again; without a separator
// Folder is empty.
void SplitDownloadFileName(const WideString& FileName, WideString& Folder, WideString& Name) {
  const size_t at = FileName.find_last_of(u"/\\");
  Folder = at == WideString::npos ? WideString() : FileName.substr(0, at + 1);
  Name = at == WideString::npos ? FileName : FileName.substr(at + 1);
}

std::vector<TResearchEntry> ParseResearchEntries(const std::vector<WideString>& Lines) {
  std::vector<TResearchEntry> entries;
  for (WideString line : Lines) {
    while (!line.empty() && (line.back() == u'\r' || line.back() == u'\n')) line.pop_back();
    if (Trim(line).empty()) continue;
    // Splitting at the last blank lets a name contain blanks itself. A line without one is taken
    // as an address with an empty name.
    const size_t blank = line.find_last_of(u' ');
    if (blank == WideString::npos)
      entries.push_back({WideString(), line});
    else
      entries.push_back({line.substr(0, blank), line.substr(blank + 1)});
  }
  return entries;
}

const std::vector<TResearchEntry>& DefaultResearchEntries() {
  static const std::vector<TResearchEntry> entries = {
      {u"DuckDuckGo", u"https://duckduckgo.com/?q=%s"},
      {u"Google", u"https://www.google.com/search?nomo=1&q=%s"},
      {u"Wikiwand", u"https://www.wikiwand.com/en/%s"},
      {u"Wikipedia", u"https://en.wikipedia.org/wiki/%s"},
      {u"Answers", u"https://www.answers.com/%s"},
      {u"Yahoo", u"https://search.yahoo.com/search?p=%s"},
      {u"Bing", u"https://www.bing.com/search?q=%s"},
      {u"YouTube", u"https://www.youtube.com/results?search_query=%s"},
      {u"English to Other Language", u"https://translate.google.com/#en/en/%s"},
  };
  return entries;
}

AnsiString ResearchURL(const WideString& Template, const WideString& Selection) {
  AnsiString url = UTF8Encode(Template);
  // Only the first "%s" is replaced; a template without one is returned unchanged, and the
  // selection is then ignored.
  if (const size_t at = url.find("%s"); at != AnsiString::npos)
    url.replace(at, 2, Tdm::EncodeResearchText(UTF8Encode(Selection)));
  return url;
}

// One row more than Rows, capped at eight: with a row height of 20, 3 rows give 80, and 7 or more
// give 160.
Integer SuggestionPanelHeight(Integer Rows, Integer RowHeight) {
  return std::min(8 * RowHeight, (Rows + 1) * RowHeight);
}
