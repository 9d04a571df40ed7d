/*
 * Turns a numeric section code into what a panel needs: the statement to run, the link of a row
 * and the title above the rows. A code is looked up with FindHomePanelSource, the entry found goes
 * to HomeFlaggedSQL or HomeRecentSQL, and a row's values go as THomePanelRow to HomePanelLink. The
 * table is built once and stays constant, and the other functions work from their arguments. The
 * codes stand both in the table and in HomePanelLink's switch, so a new section needs an entry in
 * each.
 */
#include "shell/HomePanelSources.h"

#include <string>

#include "datamodule/utils/vx_utils.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Unicode.h"
#include "platform/rtl/Numbers.h"

namespace {

// A field not set here keeps the struct's default, so an entry without a FlaggedOrder sorts by
// CreationDate. The text fields are bare pointers: assign string literals, which live as long as
// the program.
std::vector<THomePanelSource> MakeSources() {
  // The sections stored in Folders differ here in code and icon alone. ByFolderType makes both
  // statements test FolderType; without it each section would list the others' rows too.
  auto folders = [](Integer Code, Integer Icon) {
    THomePanelSource s;
    s.Code = Code;
    s.Table = "Folders";
    s.ByFolderType = true;
    s.RecentColumns = "id, Name, CreationDate, flag1";
    s.TitleIcon = Icon;
    return s;
  };
  std::vector<THomePanelSource> all;
  all.push_back(folders(102, 3));
  all.push_back(folders(202, 5));
  {
    THomePanelSource s;
    s.Code = 302;
    s.Table = "TaskEvents";
    s.FlaggedOrder = "CreatedOn";
    s.FlaggedDate = "DueDate";
    s.RecentColumns = "id, FolderId, Subject, CreatedOn, FontColor, BackColor, ResourceID, flag1";
    s.RecentDate = s.RecentOrder = "CreatedOn";
    s.TitleIcon = 7;
    all.push_back(s);
  }
  all.push_back(folders(402, 4));
  all.push_back(folders(502, 6));
  {
    THomePanelSource s;
    s.Code = 602;
    s.Table = "Contacts";
    s.FlaggedOrder = s.FlaggedDate = "CreationTime";
    s.RecentColumns = "id, Folder, FileAs, CreationTime, flag1";
    s.RecentDate = s.RecentOrder = "CreationTime";
    s.TitleIcon = 1;
    all.push_back(s);
  }
  {
    THomePanelSource s;
    // RecentColumns stays empty, so this entry serves the flagged statement only.
    s.Code = 802;
    s.Table = "DayViewEvents";
    s.FlaggedOrder = "CreatedOn";
    s.FlaggedDate = "StartDate";
    s.TitleIcon = 0;
    all.push_back(s);
  }
  {
    THomePanelSource s;
    s.Code = 1102;
    s.Table = "Bookmarks";
    s.RecentColumns = "id, FolderId, Title, URL, LastVisit, CreationDate, flag1";
    s.RecentDate = s.RecentOrder = "LastVisit";
    s.RecentFromDate90 = true;
    s.TitleIcon = 10;
    all.push_back(s);
  }
  {
    THomePanelSource s;
    s.Code = 1400;
    s.Table = "EmailList";
    s.FlagColumn = "FlagId";
    s.RecentColumns =
        "id, FolderId, Subject, RawSentFrom, EmailSentDate, EmailRecdDate, HasReadMU, HasRepliedTo, MailType, FlagId";
    s.RecentDate = "EmailRecdDate";
    // The date bounds test the received date, while the rows are sorted by the sent date.
    s.RecentOrder = "EmailSentDate";
    s.RecentFromDate90 = true;
    s.TitleIcon = 9;
    all.push_back(s);
  }
  {
    THomePanelSource s;
    s.Code = 1502;
    s.Table = "Resources";
    s.RecentColumns = "id, FolderId, Caption, CreationDate, flag1, URL, Email";
    s.RecentFromDate90 = true;
    s.TitleIcon = 13;
    all.push_back(s);
  }
  all.push_back(folders(1740, 15));
  {
    THomePanelSource s;
    s.Code = 1750;
    s.Table = "FinanceTrans";
    s.FlagColumn = "flag01";
    s.FlaggedDate = "TransDate";
    s.RecentColumns = "id, FolderId, TransactionRef, Description, CreationDate, flag01, TransDate";
    s.RecentFromDate90 = true;
    s.TitleIcon = 14;
    all.push_back(s);
  }
  return all;
}

AnsiString Num(Integer Value) { return IntToStr(Value); }

// None replaces the number when there is nothing to count: with "No " a count of 0 gives "No
// Flagged Tasks", with an empty None just the text. A count of 3 gives "3 Flagged Tasks".
WideString Prefixed(const WideString& Text, Integer Count, const WideString& None) {
  if (Count <= 0) return None + Text;
  if (Count == 1) return u"1 " + Text;
  return AnsiToWide(Num(Count)) + u" " + Text;
}

}  // namespace

const std::vector<THomePanelSource>& HomePanelSources() {
  // Built on the first call and never changed, so the pointers FindHomePanelSource returns stay
  // valid until the program ends.
  static const std::vector<THomePanelSource> sources = MakeSources();
  return sources;
}

const THomePanelSource* FindHomePanelSource(Integer Code) {
  for (const THomePanelSource& s : HomePanelSources())
    if (s.Code == Code) return &s;
  return nullptr;
}

AnsiString HomePanelLink(Integer Code, const THomePanelRow& Row) {
  const AnsiString id = Num(Row.Id), folder = Num(Row.Folder);
  switch (Code) {
    case 102: return "journal://" + DateToStr(Row.LinkDate) + "@" + id;
    case 202: return "quillary://id." + id;
    case 302: return "task://" + folder + "/" + id;
    case 402: return "noteboard://" + id;
    case 502: return "planner://" + id;
    case 602: return "contact://" + folder + "/" + id;
    case 802: return "calendar://" + DateToStr(Row.LinkDate) + "@" + id + "^" + UTF8Encode(Row.ResourceID);
    case 1102: return "urlbookmark://" + folder + "/" + id;
    case 1400: return "messages://" + folder + "/" + id;
    case 1502: return "resource://" + folder + "/" + id;
    case 1740: return "financesheet://" + id;
    case 1750: return "financetrans://" + folder + "/" + id;
    default: return AnsiString();
  }
}

// For code 102 and marker 3 the condition reads (flag1 = '3') AND (FolderType = '102').
WideString HomeFlaggedSQL(const THomePanelSource& Source, Integer FlagId) {
  AnsiString sql = AnsiString("SELECT * FROM ") + Source.Table + " WHERE (" + Source.FlagColumn + " = '" +
                   Num(FlagId) + "')";
  if (Source.ByFolderType) sql += " AND (FolderType = '" + Num(Source.Code) + "')";
  sql += AnsiString(" ORDER BY ") + Source.FlaggedOrder + " DESC;";
  return AnsiToWide(sql);
}

// Each optional condition ends in " AND " because the :date99 bound always closes the list. Code
// 1400 with folder 7 and type option 1 gives (FolderId = '7') AND (MailType = '2'), then both date
// bounds. A folder of 0 or less, or another type option, adds no condition. :date90 appears in the
// text only when RecentFromDate90 is set.
WideString HomeRecentSQL(const THomePanelSource& Source, Integer MailFolderId, Integer MailTypeOption) {
  const AnsiString date = Source.RecentDate;
  AnsiString sql = AnsiString("SELECT ") + Source.RecentColumns + " FROM " + Source.Table + " WHERE ";
  if (Source.ByFolderType) sql += "(FolderType = '" + Num(Source.Code) + "') AND ";
  if (Source.Code == 1400) {
    if (MailFolderId > 0) sql += "(FolderId = '" + Num(MailFolderId) + "') AND ";
    if (MailTypeOption == 0) sql += "(MailType = '0') AND ";
    else if (MailTypeOption == 1) sql += "(MailType = '2') AND ";
  }
  if (Source.RecentFromDate90) sql += "(" + date + " >= :date90) AND ";
  sql += "(" + date + " <= :date99) ORDER BY " + Source.RecentOrder + " DESC;";
  return AnsiToWide(sql);
}

WideString HomeTaskDueText(Integer Days, bool Capitalised) {
  if (Days == 0) return Capitalised ? u" Due Today." : u" Due today.";
  if (Days == 1) return Capitalised ? u" Due Tomorrow." : u" Due tomorrow.";
  if (Days == -1) return Capitalised ? u" Due Yesterday." : u" Due yesterday.";
  // The three day words are handled above, so the number here is at least 2: -3 gives "Overdue by
  // 3 days."
  if (Days < -1) return u" Overdue by " + AnsiToWide(Num(-Days)) + u" days.";
  return u" Due in " + AnsiToWide(Num(Days)) + u" days.";
}

// The order of the tests is the priority: type 1 ignores both flags, type 2 looks at Read only,
// and for other types a reply outranks the read state.
Integer HomeMailIcon(Integer MailType, bool Read, bool RepliedTo) {
  if (MailType == 1) return 247;
  if (MailType == 2) return Read ? 60 : 81;
  if (RepliedTo) return 250;
  return Read ? 249 : 248;
}

WideString HomeFlaggedTitle(const WideString& Caption, Integer Count) {
  return Prefixed(u"Flagged " + Caption, Count, u"No ");
}

WideString HomeRecentTitle(Integer Code, const WideString& Caption, Integer Count) {
  const WideString text = (Code == 1102 ? u"recently visited " : u"recent ") + Caption;
  return Prefixed(text, Count, WideString());
}

WideString HomeJotletsTitle(Integer Count) { return Prefixed(u"Recent Jotlet Documents", Count, u"No "); }

bool HomeAddressIsLink(const WideString& Address) {
  const AnsiString text = LowerCase(Trim(UTF8Encode(Address)));
  for (const char* web : {"http://", "https://", "ftp://", "www.", "mailto:"})
    if (text.compare(0, std::char_traits<char>::length(web), web) == 0) return true;
  if (IsEmailAddress(text)) return true;
  const std::size_t open = text.rfind('<'), close = text.rfind('>');
  return open != AnsiString::npos && close != AnsiString::npos && close > open + 1 &&
         IsEmailAddress(text.substr(open + 1, close - open - 1));
}
