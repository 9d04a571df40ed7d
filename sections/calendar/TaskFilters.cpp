/*
 * Stores named task filters per calendar user in an ini file and turns the chosen one into the
 * list of the task pad. A filter is loaded by resetting a record and laying the stored keys over
 * it. The record then works in two stages: the SQL text carries the user, dates, folder, open or
 * closed state, type and category, and a row test afterwards applies status texts and priority.
 * Date codes become named parameters whose values travel beside the text. The row functions lean
 * on the tasks list's texts, icons and ordering and change them where the pad differs.
 */
#include "sections/calendar/TaskFilters.h"

#include <cmath>

#include "datamodule/utils/vx_utils.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Unicode.h"
#include "platform/win/FastIniFile.h"
#include "sections/calendar/CalendarDrawing.h"
#include "sections/calendar/TaskEditorRules.h"
#include "sections/calendar/TaskList.h"

namespace {

// The index is shared with tfDateColumns and tfCodes, so the three lists must keep one order. Key
// and column names differ at index 4: "CustomDate" in the file filters the TickleDate column.
const char* const tfDateKeys[7] = {"DueDate",    "StartDate",        "CompletedDate", "ReviewDate",
                                   "CustomDate", "LastActivityDate", "ReminderDate"};
const char* const tfStatusKeys[8] = {"StatusOpen",           "StatusClosed",           "StatusCompleted",
                                     "StatusInProgress",     "StatusWaitingSomeone",   "StatusWaitingSomething",
                                     "StatusDeferred",       "StatusNotStarted"};
// The pad's column of each date code of the record, in the record's order.
const char16_t* const tfDateColumns[7] = {u"DueDate",    u"StartDate",        u"CompletedDate", u"ReviewDate",
                                          u"TickleDate", u"LastActivityDate", u"ReminderDate"};

// Gives a pointer into F, so loops can read and write the codes by index. It needs a record that
// may be changed, which is why callers holding a const filter copy it first.
Integer* tfCodes(TTaskFilterProps& F, Integer I) {
  Integer* codes[7] = {&F.DueDate,    &F.StartDate,        &F.CompletedDate, &F.ReviewDate,
                       &F.CustomDate, &F.LastActivityDate, &F.ReminderDate};
  return codes[I];
}
// Same order as tfStatusKeys. Index 1 is StatusClosed, which WriteDefaultFilter relies on.
bool* tfStatuses(TTaskFilterProps& F, Integer I) {
  bool* statuses[8] = {&F.StatusOpen,           &F.StatusClosed,         &F.StatusCompleted, &F.StatusInProgress,
                       &F.StatusWaitingSomeone, &F.StatusWaitingSomething, &F.StatusDeferred,  &F.StatusNotStarted};
  return statuses[I];
}

WideString tfNum(Int64 Value) { return UTF8Decode(IntToStr(Value)); }

// One millisecond short of a full day. Added to a midnight it gives the last moment of that day,
// so ranges can be tested with <= without taking in the next midnight.
constexpr TDateTime tfEndOfDay = 1.0 - 1.0 / 86400000;

}  // namespace

// ---- the file ----

AnsiString TaskFilterResourceName(const WideString& ResourceID) {
  // Working on UTF-8 bytes is sound here because the four replaced characters are ASCII and never
  // occur inside a multi-byte sequence.
  const AnsiString id = UTF8Encode(ResourceID);
  AnsiString out;
  out.reserve(id.size());
  for (char c : id) {
    switch (c) {
      case '[': out += "%5B"; break;
      case ']': out += "%5D"; break;
      case '\r': out += "%0D"; break;
      case '\n': out += "%0A"; break;
      default: out += c; break;
    }
  }
  return out;
}

AnsiString TaskFilterSectionName(Integer Number, const WideString& ResourceID) {
  // Number 2 for the user "a[b" gives "Props-2-a%5Bb".
  return "Props-" + IntToStr(Number) + "-" + TaskFilterResourceName(ResourceID);
}

void ResetTaskFilter(TTaskFilterProps& Filter, bool StatusClosed) {
  Filter = TTaskFilterProps();
  Filter.StatusClosed = StatusClosed;
}

Integer TTaskFilterFile::ReadInteger(const AnsiString& Section, const AnsiString& Key, Integer Default) const {
  TFastIniFile ini(FFileName);
  // The value is read as text with an empty fallback, so a missing key and a malformed number both
  // end in Default; " 12 " still reads as 12.
  return StrToIntDef(Trim(ini.ReadString(Section, Key, AnsiString())), Default);
}

WideString TTaskFilterFile::ReadText(const AnsiString& Section, const AnsiString& Key, const WideString& Default) const {
  TFastIniFile ini(FFileName);
  // The existence test keeps a stored empty text apart from a missing key: only the latter gives
  // Default.
  if (!ini.ValueExists(Section, Key)) return Default;
  return UTF8Decode(ini.ReadString(Section, Key, AnsiString()));
}

void TTaskFilterFile::WriteInteger(const AnsiString& Section, const AnsiString& Key, Integer Value) const {
  TFastIniFile ini(FFileName);
  ini.WriteString(Section, Key, IntToStr(Value));
  // The writing methods here end with UpdateFile on the same object that took the values, or go
  // through one that does.
  ini.UpdateFile();
}

void TTaskFilterFile::WriteText(const AnsiString& Section, const AnsiString& Key, const WideString& Value) const {
  TFastIniFile ini(FFileName);
  ini.WriteString(Section, Key, UTF8Encode(Value));
  ini.UpdateFile();
}

// The values already in Filter serve as the defaults for missing keys, so the record must be
// initialised before the call; LoadSelected and Choose reset it first. Name is left for the caller
// to read.
void TTaskFilterFile::ReadFilter(const AnsiString& Section, TTaskFilterProps& Filter) const {
  TFastIniFile ini(FFileName);
  auto number = [&ini, &Section](const char* Key, Integer Default) {
    return StrToIntDef(Trim(ini.ReadString(Section, Key, AnsiString())), Default);
  };
  for (Integer i = 0; i < 7; ++i) *tfCodes(Filter, i) = number(tfDateKeys[i], *tfCodes(Filter, i));
  // Any number other than 0 switches a status on; a missing or malformed one leaves the switch as
  // it was.
  for (Integer i = 0; i < 8; ++i) *tfStatuses(Filter, i) = number(tfStatusKeys[i], *tfStatuses(Filter, i) ? 1 : 0) != 0;
  Filter.FolderId = number("FolderId", Filter.FolderId);
  Filter.IncludeSubfolders = number("IncludeSubfolders", Filter.IncludeSubfolders ? 1 : 0) != 0;
  Filter.GenericType = number("GenericType", Filter.GenericType);
  Filter.GenericCategory = number("GenericCategory", Filter.GenericCategory);
  Filter.Priority = number("Priority", Filter.Priority);
}

void TTaskFilterFile::WriteFilter(const AnsiString& Section, const WideString& Name, const TTaskFilterProps& Filter) const {
  TFastIniFile ini(FFileName);
  // The index helpers need a record they may change, so the loops run over a copy.
  TTaskFilterProps f = Filter;
  ini.WriteString(Section, "Name", UTF8Encode(Name));
  for (Integer i = 0; i < 7; ++i) ini.WriteString(Section, tfDateKeys[i], IntToStr(*tfCodes(f, i)));
  for (Integer i = 0; i < 8; ++i) ini.WriteString(Section, tfStatusKeys[i], *tfStatuses(f, i) ? "1" : "0");
  ini.WriteString(Section, "FolderId", IntToStr(f.FolderId));
  ini.WriteString(Section, "IncludeSubfolders", f.IncludeSubfolders ? "1" : "0");
  ini.WriteString(Section, "GenericType", IntToStr(f.GenericType));
  ini.WriteString(Section, "GenericCategory", IntToStr(f.GenericCategory));
  ini.WriteString(Section, "Priority", IntToStr(f.Priority));
  ini.UpdateFile();
}

Integer TTaskFilterFile::FilterCount(const WideString& ResourceID) const {
  return ReadInteger(TaskFilterResourceName(ResourceID), "NumOfFilters", 0);
}

Integer TTaskFilterFile::SelectedFilter(const WideString& ResourceID) const {
  return ReadInteger(TaskFilterResourceName(ResourceID), "SelectedFilter", 0);
}

void TTaskFilterFile::WriteSelectedFilter(const WideString& ResourceID, Integer Number) const {
  WriteInteger(TaskFilterResourceName(ResourceID), "SelectedFilter", Number);
}

void TTaskFilterFile::WriteDefaultFilter(const WideString& ResourceID) const {
  TFastIniFile ini(FFileName);
  // The count is set to 1 outright, not raised, so this is meant for a user who has no filters
  // yet; AddFilter is the one that counts on.
  ini.WriteString(TaskFilterResourceName(ResourceID), "NumOfFilters", "1");
  const AnsiString section = TaskFilterSectionName(1, ResourceID);
  ini.WriteString(section, "Section", "1");
  ini.WriteString(section, "Name", "All Open Tasks Due This Week");
  // Code 4 is the current week in TaskPadCodeRange.
  ini.WriteString(section, "DueDate", "4");
  // Index 1 is StatusClosed, the one switch written as off, so the filter lists open tasks only.
  for (Integer i = 0; i < 8; ++i) ini.WriteString(section, tfStatusKeys[i], i == 1 ? "0" : "1");
  ini.UpdateFile();
}

Integer TTaskFilterFile::AddFilter(const WideString& ResourceID) const {
  TFastIniFile ini(FFileName);
  const AnsiString user = TaskFilterResourceName(ResourceID);
  // The stored count doubles as the highest number in use. A missing count reads as 0, so the
  // first filter added becomes number 1.
  const Integer number = StrToIntDef(Trim(ini.ReadString(user, "NumOfFilters", AnsiString())), 0) + 1;
  ini.WriteString(user, "NumOfFilters", IntToStr(number));
  const AnsiString section = TaskFilterSectionName(number, ResourceID);
  ini.WriteString(section, "Section", "1");
  // No criteria are written, so a later ReadFilter leaves them all at the reset values.
  ini.WriteString(section, "Name", "New Filter");
  ini.UpdateFile();
  return number;
}

TTaskFilterProps TTaskFilterFile::LoadSelected(const WideString& ResourceID, Integer& Selected) const {
  TTaskFilterProps filter;
  ResetTaskFilter(filter, true);
  Selected = 0;
  // Without a user there is no section to look up; the caller gets the plain reset record and
  // Selected 0.
  if (ResourceID.empty()) return filter;
  Selected = SelectedFilter(ResourceID);
  // 0 or less means that no filter is selected, and the reset record stands without a name.
  if (Selected > 0) {
    const AnsiString section = TaskFilterSectionName(Selected, ResourceID);
    filter.Name = ReadText(section, "Name", WideString());
    ReadFilter(section, filter);
  }
  return filter;
}

TTaskFilterProps TTaskFilterFile::Choose(const WideString& ResourceID, Integer Number) const {
  // A missing "StatusClosed" reads as the dialog shows it and the start-up
  // reader loads it, so one stored filter always gives one list.
  TTaskFilterProps filter;
  ResetTaskFilter(filter, true);
  const AnsiString section = TaskFilterSectionName(Number, ResourceID);
  filter.Name = ReadText(section, "Name", WideString());
  // The choice is stored even when the filter's section turns out to hold no keys; the reading
  // below then just leaves the defaults.
  WriteSelectedFilter(ResourceID, Number);
  ReadFilter(section, filter);
  return filter;
}

// ---- the query ----

void TaskPadCodeParams(Integer Code, AnsiString& First, AnsiString& Last) {
  // The empty pair at index 0 lets a code index the table directly: 4 gives "sow" and "eow", while
  // 9 falls through to "soc9" and "eoc9".
  static const char* const named[6][2] = {
      {"", ""}, {"sop", "eop"}, {"sor", "eor"}, {"som", "eom"}, {"sow", "eow"}, {"sot", "eot"}};
  if (Code >= 1 && Code <= 5) {
    First = named[Code][0];
    Last = named[Code][1];
    return;
  }
  First = "soc" + IntToStr(Code);
  Last = "eoc" + IntToStr(Code);
}

// Turns a code into an inclusive span from the midnight of its first day to the last millisecond
// of its last. With today 45000, code 8 runs from 44999 to the end of 45001. First and Last are
// left untouched when the result is false.
bool TaskPadCodeRange(Integer Code, const TTaskPadDates& D, TDateTime& First, TDateTime& Last) {
  const TDateTime today = std::floor(D.Today);
  auto days = [&](Integer From, Integer To) {
    First = today + From;
    Last = today + To + tfEndOfDay;
  };
  switch (Code) {
    case 1:
      if (D.SelectedFirst <= 0) {
        // With no days selected the span shrinks to the single value 1. The criterion still
        // applies, so the pad does not suddenly list tasks of every date.
        First = Last = 1;
      } else {
        First = std::floor(D.SelectedFirst);
        Last = std::floor(D.SelectedLast) + tfEndOfDay;
      }
      return true;
    case 2:
      First = std::floor(D.ShownFirst);
      Last = std::floor(D.ShownLast) + tfEndOfDay;
      return true;
    case 3: {
      // The month is taken from Today, not from the days the navigator shows, which are code 2.
      Word y = 0, m = 0, d = 0;
      DecodeDate(today, y, m, d);
      First = EncodeDate(y, m, 1);
      Last = EncodeDate(y, m, DaysInAMonth(y, m)) + tfEndOfDay;
      return true;
    }
    case 4: TaskWeekBounds(today, First, Last); return true;
    case 5: days(0, 0); return true;
    case 6: days(-1, 0); return true;
    case 7: days(0, 1); return true;
    case 8: days(-1, 1); return true;
    case 9: days(0, 7); return true;
    case 10: days(0, 14); return true;
    case 11: days(0, 21); return true;
    case 12: days(-1, 7); return true;
    case 13: days(-1, 14); return true;
    case 14: days(-1, 21); return true;
    case 15: days(-7, 0); return true;
    case 16: days(-14, 0); return true;
    case 17: days(-21, 0); return true;
    // Code 0, the reset value, ends here, and BuildTaskPadSql takes false as no restriction on
    // that date.
    default: return false;
  }
}

TTaskPadSql BuildTaskPadSql(const TTaskFilterProps& Filter, bool AllTasks, bool IncludeOverdue,
                            const TTaskPadDates& Dates) {
  // The calendar user goes in as a parameter: ResourceIDs are edited and
  // imported, and a quote in one must not change the query.
  TTaskPadSql sql;
  WideString& t = sql.Text;
  t = TTaskListQuery::SelectPrefix();
  auto add = [&sql](const AnsiString& Name, TDateTime Value) {
    // Two date columns with the same code share their placeholders: due and start date both at 4
    // name :sow and :eow twice, but the values are listed once. That is correct because a code
    // gives one span per call, whatever the column.
    for (const TTaskPadParam& p : sql.Dates)
      if (p.Name == Name) return;
    sql.Dates.push_back({Name, Value});
  };
  if (AllTasks) {
    t += u"WHERE (TaskEvents.ResourceID=:user) ";
  } else {
    t += u"WHERE ( TaskEvents.ResourceID=:user ";
    TTaskFilterProps f = Filter;
    for (Integer i = 0; i < 7; ++i) {
      const Integer code = *tfCodes(f, i);
      TDateTime first = 0, last = 0;
      // Asking for the span first also guards TaskPadCodeParams, which would build a name for any
      // number.
      if (!TaskPadCodeRange(code, Dates, first, last)) continue;
      AnsiString s, e;
      TaskPadCodeParams(code, s, e);
      const WideString column = tfDateColumns[i];
      t += u" AND TaskEvents." + column + u">= :" + UTF8Decode(s) + u"  AND TaskEvents." + column + u"<= :" +
           UTF8Decode(e) + u"  ";
      add(s, first);
      add(e, last);
    }
    if (f.FolderId > 0) t += u"AND TaskEvents.FolderId=" + tfNum(f.FolderId) + u" ";
    // Open and closed restrict the query only when exactly one of them is on; with both or
    // neither, no condition on Done is added.
    if (f.StatusOpen && !f.StatusClosed) t += u"AND TaskEvents.Done = FALSE ";
    if (f.StatusClosed && !f.StatusOpen) t += u"AND TaskEvents.Done = TRUE ";
    if (f.GenericType > 0) t += u"AND TaskEvents.GenericType = \"" + tfNum(f.GenericType) + u"\" ";
    if (f.GenericCategory > 0) t += u"AND TaskEvents.GenericCategory = \"" + tfNum(f.GenericCategory) + u"\" ";
    t += u" ) ";
    // Overdue tasks join through an OR of their own, past the date, folder, type and category
    // conditions. The user is repeated inside this bracket; otherwise the OR would bring in other
    // users' tasks.
    if (IncludeOverdue) {
      t += u" OR ( TaskEvents.ResourceID=:user AND TaskEvents.DueDate> :anydate AND TaskEvents.DueDate< :sot AND "
           u"TaskEvents.Done = FALSE ) ";
      // The strict comparison with 1 keeps tasks without a due date, stored as 0, from counting as
      // overdue.
      add("anydate", 1);
      TDateTime first = 0, last = 0;
      // Code 5 is today, so :sot is this morning's midnight. If a date criterion already added it,
      // the value is the same and add skips it.
      TaskPadCodeRange(5, Dates, first, last);
      add("sot", first);
    }
  }
  t += u";";
  return sql;
}

// Applies what the SQL leaves out, the status texts and the priority. A status that is empty or
// outside the six texts is refused unless all tasks are shown.
bool TaskPadTakesRow(const TTaskFilterProps& Filter, bool AllTasks, const WideString& Status,
                     const WideString& Priority) {
  if (AllTasks) return true;
  const bool status = (Status == u"Not Started" && Filter.StatusNotStarted) ||
                      (Status == u"In Progress" && Filter.StatusInProgress) ||
                      (Status == u"Completed" && Filter.StatusCompleted) ||
                      (Status == u"Waiting on someone" && Filter.StatusWaitingSomeone) ||
                      (Status == u"Waiting for something" && Filter.StatusWaitingSomething) ||
                      (Status == u"Deferred" && Filter.StatusDeferred);
  if (!status) return false;
  // Indexed by the filter's priority number, which follows neither the priority menu's order nor
  // TaskPriorityTexts. The empty entry keeps 1 to 4 as direct indexes.
  static const char16_t* const priorities[5] = {u"", u"Normal", u"Important", u"Low", u"Urgent"};
  if (Filter.Priority > 0 && Filter.Priority <= 4) return Priority == priorities[Filter.Priority];
  // 0 or less takes any priority; a number above 4 matches no row.
  return Filter.Priority <= 0;
}

WideString TaskPadFilterCaption(const WideString& Name) {
  if (Name.empty()) return u"Filtered";
  // A name of 21 characters becomes 20 plus the dots, while one of exactly 20 is shown whole.
  if (Name.size() >= 21) return Name.substr(0, 20) + u"...";
  return Name;
}

// ---- rows ----

WideString TaskPadCellText(const TTaskRowData& Row, Integer Column, const TTaskTextSource& Source) {
  // Handled before the shared text because the pad shows "0%" where TaskCellText leaves the cell
  // blank.
  if (Column == 9) return UTF8Decode(FloatToStr(Row.PercentComplete)) + u"%";
  WideString text = TaskCellText(Row, Column, Source);
  // TaskCellText appends one space to every text. Exactly one is removed, so a space belonging to
  // the data stays, and an empty cell becomes truly empty.
  if (!text.empty() && text.back() == u' ') text.pop_back();
  return text;
}

Integer TaskPadImageIndex(const TTaskRowData& Row, Integer Column) {
  switch (Column) {
    // A row without a positive id gets no mode icon.
    case 0: return Row.Id > 0 ? (Row.Done ? 88 : 92) : -1;
    case 4: return TaskStatusImage(Row.Status, -1);
    case 10: {
      bool ghosted = false;
      // Today may be 0 and the ghosted flag is dropped because the priority column uses neither.
      return TaskImageIndex(Row, 10, 0, false, ghosted);
    }
    default: return -1;
  }
}

Integer CompareTaskPadRows(const TTaskRowData& A, const TTaskRowData& B, Integer Column, const TTaskTextSource& Source) {
  // The pad orders flags by their names alone; every other key is the
  // tasks list's.
  if (Column == 3) return WideCompareText(A.FlagName, B.FlagName);
  return CompareTaskRows(A, B, Column, Source);
}

bool TaskPadBar(Integer Percent, Integer CellLeft, Integer CellTop, Integer CellWidth, Integer CellHeight,
                Integer FaceColor, Integer& Left, Integer& Top, Integer& Right, Integer& Bottom, Integer& Fill) {
  // The bar's end before the inset: 50 percent of a cell 80 wide ends 40 from its left edge, while
  // 10 percent gives 8 and no bar. The minimum of 12 leaves at least 8 after the inset of 2 on
  // both sides.
  const Integer right = CellLeft + static_cast<Integer>(Trunc(Percent / 100.0 * CellWidth));
  if (right - CellLeft < 12) return false;
  Left = CellLeft + 2;
  Top = CellTop + 2;
  Right = right - 2;
  Bottom = CellTop + CellHeight - 2;
  // Tested from the top down, so a value takes the highest band it reaches: 90 and up, 50 to 89,
  // 25 to 49, and FaceColor below 25.
  Fill = Percent >= 90 ? 0x00C0DCC0 : Percent >= 50 ? 0x00F0CAA6 : Percent >= 25 ? 0x00F0FBFF : FaceColor;
  return true;
}

WideString TaskPadBalloonText(const TTaskRowData& Row, const WideString& Notes, TDateTime Today) {
  const WideString crlf = u"\r\n";
  WideString t = u"Priority:\t" + Row.Priority + crlf;
  if (TaskDateSet(Row.DueDate)) {
    t += u"Due Date:\t" + DateTimeToLongText(Row.DueDate) + u"     ";
    // The due wording follows the date on the same line and is left off for a closed task.
    if (!Row.Done) t += TaskDueText(false, Row.DueDate, Today);
    t += crlf;
  }
  const std::pair<const char16_t*, TDateTime> dates[5] = {{u"Start Date:\t", Row.StartDate},
                                                          {u"Completed:\t", Row.CompletedDate},
                                                          {u"Last Activity:\t", Row.LastActivityDate},
                                                          {u"Review Date:\t", Row.ReviewDate},
                                                          {u"Tickle Date:\t", Row.TickleDate}};
  // Unset dates leave no line at all, so the balloon has no empty labels.
  for (const auto& [label, value] : dates)
    if (TaskDateSet(value)) t += label + DateTimeToLongText(value) + crlf;
  t += u"Task Status:\t" + Row.Status;
  const WideString& s = Row.Status;
  // A percentage is shown only where it adds something: not for unstarted or deferred tasks, as
  // stored for those under way, and a fixed 100 for completed ones, whatever the row holds.
  if (s == u"Not Started" || s == u"Deferred")
    t += crlf;
  else if (s == u"In Progress" || s == u"Waiting on someone" || s == u"Waiting for something")
    t += u" " + tfNum(Row.PercentComplete) + u"%" + crlf;
  else if (s == u"Completed")
    t += u" 100%" + crlf;
  if (!Row.WorkTime.empty()) t += u"Work Time:\t" + Row.WorkTime + crlf;
  if (!Row.TimeSpent.empty()) t += u"Time Spent:\t" + Row.TimeSpent + crlf;
  // The notes are cut to 1024 characters before BalloonBody works on them, which bounds the work
  // and the balloon for long notes. The body gets a line break in front only when something is
  // left of it.
  const WideString body = TCalendarDrawRules::BalloonBody(Notes.substr(0, 1024));
  if (!body.empty()) t += crlf + body;
  return t;
}
