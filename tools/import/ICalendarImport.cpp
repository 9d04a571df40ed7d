/*
 * Reads an iCalendar file into a list of events and stores them as rows of DayViewEvents, matched
 * by UID to the rows already there. ImportFile runs the stages in order: the whole file into
 * memory, ReadICalendar over its bytes, Store inside one transaction, then ReloadCalendar and a
 * report. ReadICalendar gets unfolded lines from ForEachLogicalLine, splits them into name,
 * parameters and value, and fills one TICalEvent at a time. ICalStoredEnd, ICalAllDay and
 * ICalRecurrence derive from that event what its row holds. Parsing ends before the first row is
 * written, so a file that raises EICalendarError changes no data. FCounts carries the result from
 * Store to the report and is zero again after a failed Store.
 */
#include "tools/import/ICalendarImport.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "controls/uluDynaMess.h"
#include "datamodule/BlobBytes.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/uDM.h"
#include "datamodule/utils/vx_shell.h"
#include "engine/foundations/WideStringList.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/TimeZones.h"
#include "platform/rtl/Variant.h"
#include "platform/scheduler/SchedulerRecurrence.h"

namespace {

// The digits of Text from From (0-based) for Count characters; 0 for
// anything else, as a missing part counts.
Integer DigitsAt(std::string_view Text, size_t From, size_t Count) {
  // A part that runs past the end counts as missing as a whole: in "20240315T0930" the seconds
  // would start at 13, where the text ends, and become 0.
  if (From + Count > Text.size()) return 0;
  Integer value = 0;
  for (size_t i = From; i < From + Count; ++i) {
    if (Text[i] < '0' || Text[i] > '9') return 0;
    value = value * 10 + (Text[i] - '0');
  }
  return value;
}

// Changes ASCII letters only, byte for byte. The bytes of UTF-8 characters stay as they are and
// the length is kept, so a position found in the result is valid in the original text too.
AnsiString Upper(std::string_view Text) {
  AnsiString out(Text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// A content line split: the name (upper case), the parameters as they stand,
// the value. A colon inside a quoted parameter value is not the separator.
struct TContentLine {
  AnsiString Name;
  // Keeps its leading semicolon, which Param needs: it looks for ";TZID=", so that a name ending
  // in TZID does not match.
  AnsiString Params;
  AnsiString Value;
};

bool SplitContentLine(std::string_view Line, TContentLine& Out) {
  size_t nameEnd = 0;
  while (nameEnd < Line.size() && Line[nameEnd] != ':' && Line[nameEnd] != ';') ++nameEnd;
  // Blank lines, lines without a separator and lines without a name are refused; ReadICalendar
  // passes over them.
  if (nameEnd == 0 || nameEnd == Line.size()) return false;
  size_t colon = nameEnd;
  bool quoted = false;
  // The scan starts at the end of the name, so the first colon outside quotes ends the parameters
  // and later colons belong to the value. In X;P="a:b":c:d the value is c:d. A quote that is never
  // closed hides every later colon and the line is refused.
  for (; colon < Line.size(); ++colon) {
    if (Line[colon] == '"') quoted = !quoted;
    else if (Line[colon] == ':' && !quoted) break;
  }
  if (colon == Line.size()) return false;
  Out.Name = Upper(Line.substr(0, nameEnd));
  Out.Params = AnsiString(Line.substr(nameEnd, colon - nameEnd));
  Out.Value = AnsiString(Line.substr(colon + 1));
  return true;
}

// The value of parameter Name (";TZID=Europe/Berlin"), quotes removed.
AnsiString Param(const AnsiString& Params, const char* Name) {
  // The search runs on the upper-case copy, while the value is cut from the original with its case
  // kept. Name itself must be given in upper case.
  const AnsiString upper = Upper(Params);
  const AnsiString key = AnsiString(";") + Name + "=";
  const size_t at = upper.find(key);
  if (at == AnsiString::npos) return {};
  size_t from = at + key.size(), to = from;
  if (from < Params.size() && Params[from] == '"') {
    to = Params.find('"', from + 1);
    return to == AnsiString::npos ? AnsiString() : Params.substr(from + 1, to - from - 1);
  }
  while (to < Params.size() && Params[to] != ';' && Params[to] != ':') ++to;
  return Params.substr(from, to - from);
}

// RFC 5545 text escapes, alike in every text property; "\r", which older
// exports of the program wrote, is a line break as "\n" is.
WideString Unescape(const AnsiString& Value) {
  AnsiString out;
  out.reserve(Value.size());
  for (size_t i = 0; i < Value.size(); ++i) {
    // A backslash at the very end has nothing to escape and is kept.
    if (Value[i] != '\\' || i + 1 == Value.size()) {
      out += Value[i];
      continue;
    }
    const char next = Value[++i];
    switch (next) {
      case 'n': case 'N': case 'r': case 'R': out += "\r\n"; break;
      case '\\': case ';': case ',': case ':': out += next; break;
      // An unknown escape keeps its backslash, so no text is lost.
      default: out += '\\'; out += next; break;
    }
  }
  // Escapes are resolved on the bytes and decoded last. This works because a backslash byte never
  // occurs inside a multi-byte UTF-8 character.
  return UTF8Decode(out);
}

// A date-time value in local time: "Z" from UTC, a known TZID from its zone,
// anything else as it stands.
TDateTime LocalDateTime(const TContentLine& Line, bool& DateOnly) {
  const AnsiString value = Trim(Line.Value);
  DateOnly = value.find('T') == AnsiString::npos;
  const TDateTime wall = ParseICalDateTime(value);
  // 0 means that the value could not be read. A plain date names a day and not a moment, so it is
  // not moved between zones, which could put it on a neighbouring day.
  if (wall == 0 || DateOnly) return wall;
  if (!value.empty() && (value.back() == 'Z' || value.back() == 'z')) return UTCToLocalTime(wall);
  const AnsiString zone = Param(Line.Params, "TZID");
  TDateTime local = wall;
  if (!zone.empty() && ZoneTimeToLocalTime(zone, wall, local)) return local;
  return wall;
}

Integer WholeNumber(const AnsiString& Text, Integer Default) {
  Integer value = 0;
  return TryStrToInt(Trim(Text), value) ? value : Default;
}

void ReadRule(const AnsiString& Rule, TICalEvent& Event) {
  // Without a FREQ part the event keeps HasRule unset, and ICalRecurrence then treats it as a
  // single event.
  if (GetRRulePart("FREQ", Rule).empty() && Rule.find("FREQ=") == AnsiString::npos) return;
  Event.HasRule = true;
  const AnsiString frequency = Upper(GetRRulePart("FREQ", Rule));
  // Hourly and finer rules have no place in the record: they stay daily.
  Event.Frequency = frequency == "WEEKLY" ? 1 : frequency == "MONTHLY" ? 2 : frequency == "YEARLY" ? 3 : 0;
  const AnsiString until = GetRRulePart("UNTIL", Rule);
  if (!until.empty()) {
    TContentLine line;
    line.Value = until;
    bool dateOnly = false;
    Event.Until = LocalDateTime(line, dateOnly);
  }
  const AnsiString days = Upper(GetRRulePart("BYDAY", Rule));
  static const char* const codes[7] = {"SU", "MO", "TU", "WE", "TH", "FR", "SA"};
  // Bit 0 is Sunday and bit 6 Saturday, the layout of WeekdaySet in the recurrence record. "MO,WE"
  // sets bits 1 and 3, which gives 10.
  for (int day = 0; day < 7; ++day)
    if (days.find(codes[day]) != AnsiString::npos) Event.WeekDays |= static_cast<Byte>(1 << day);
  const Integer count = WholeNumber(GetRRulePart("COUNT", Rule), -1);
  // -1 stands for no usable count: a missing, unreadable, zero or negative COUNT leaves the length
  // of the series to UNTIL.
  Event.Count = count > 0 ? count : -1;
  Event.Interval = std::max<Integer>(1, WholeNumber(GetRRulePart("INTERVAL", Rule), 1));
}

// Splits Bytes into physical lines, unfolds them and hands each logical line
// with the number of its first physical line to Take.
template <class TTake>
void ForEachLogicalLine(const AnsiString& Bytes, TTake&& Take) {
  // A logical line is complete only when the next line turns out not to continue it. It is
  // therefore held here until then, and the last one is handed over after the loop.
  AnsiString logical;
  Integer logicalLine = 0, line = 0;
  bool have = false;
  size_t at = 0;
  while (at < Bytes.size()) {
    size_t end = Bytes.find('\n', at);
    if (end == AnsiString::npos) end = Bytes.size();
    ++line;
    std::string_view physical(Bytes.data() + at, end - at);
    at = end + 1;
    if (!physical.empty() && physical.back() == '\r') physical.remove_suffix(1);
    if (physical.size() > ICalMaxLineBytes) throw EICalendarError(line, "the line is longer than 10 MB");
    if (physical.find('\0') != std::string_view::npos) throw EICalendarError(line, "the line holds a zero byte");
    // A continuation drops exactly one blank or tab. Bytes are joined before any decoding, so a
    // UTF-8 character split by the fold is whole again. On the very first line there is nothing to
    // continue, and it starts a logical line of its own.
    if (!physical.empty() && (physical[0] == ' ' || physical[0] == '\t') && have) {
      // The size is checked before the append, so many short continuations cannot grow the line
      // past the limit that holds for a single one.
      if (logical.size() + physical.size() - 1 > ICalMaxLineBytes)
        throw EICalendarError(logicalLine, "the unfolded line is longer than 10 MB");
      logical.append(physical.substr(1));
      continue;
    }
    if (have) Take(logical, logicalLine);
    logical.assign(physical);
    logicalLine = line;
    have = true;
  }
  if (have) Take(logical, logicalLine);
}

}  // namespace

// Reads the fixed layout yyyymmddThhnnss by position and ignores what follows, such as a "Z",
// which LocalDateTime handles. Answers 0 for an impossible date or time. Missing time digits count
// as 0, so "20240315T0930" is half past nine on that day.
TDateTime ParseICalDateTime(const AnsiString& Text) {
  const std::string_view text(Text);
  const Integer year = DigitsAt(text, 0, 4), month = DigitsAt(text, 4, 2), day = DigitsAt(text, 6, 2);
  TDateTime date = 0, time = 0;
  // DigitsAt gives 0 for a part that is no number, so the lower bounds also catch malformed text.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
      !TryEncodeDate(static_cast<Word>(year), static_cast<Word>(month), static_cast<Word>(day), date))
    return 0;
  if (text.size() > 8) {
    const Integer hour = DigitsAt(text, 9, 2), minute = DigitsAt(text, 11, 2), second = DigitsAt(text, 13, 2);
    if (hour > 23 || minute > 59 || second > 59 ||
        !TryEncodeTime(static_cast<Word>(hour), static_cast<Word>(minute), static_cast<Word>(second), 0, time))
      return 0;
  }
  return date + time;
}

// Walks the parts between semicolons and compares whole names without regard to case; the first
// match wins. The value comes back in its original case, and a missing part gives an empty string.
// For "FREQ=WEEKLY;COUNT=5" the name "count" gives "5".
AnsiString GetRRulePart(const AnsiString& Name, const AnsiString& Rule) {
  const AnsiString name = Upper(Name);
  size_t at = 0;
  while (at <= Rule.size()) {
    size_t end = Rule.find(';', at);
    if (end == AnsiString::npos) end = Rule.size();
    const size_t equals = Rule.find('=', at);
    // The equals sign must lie before the end of this part; otherwise a part without one would
    // borrow the sign of the next.
    if (equals != AnsiString::npos && equals < end && Upper(Trim(Rule.substr(at, equals - at))) == name)
      return Rule.substr(equals + 1, end - equals - 1);
    at = end + 1;
  }
  return {};
}

std::vector<TICalEvent> ReadICalendar(const AnsiString& Bytes) {
  std::vector<TICalEvent> events;
  bool calendar = false, inEvent = false;
  // Components inside the event (VALARM): their properties are not the
  // event's.
  Integer nested = 0;
  TICalEvent event;
  TContentLine content;
  ForEachLogicalLine(Bytes, [&](const AnsiString& Line, Integer Number) {
    if (!SplitContentLine(Line, content)) return;
    // The upper-case value serves the comparisons with keywords only. Texts and dates are taken
    // from content.Value, with their case kept.
    const AnsiString value = Upper(Trim(content.Value));
    if (content.Name == "BEGIN" && value == "VCALENDAR") calendar = true;
    if (!inEvent) {
      if (content.Name == "BEGIN" && value == "VEVENT") {
        // The same variable serves every event and has been moved from after the first, so it
        // starts afresh here; no property may carry over from the event before.
        event = TICalEvent();
        event.Line = Number;
        inEvent = true;
        nested = 0;
      }
      return;
    }
    if (content.Name == "BEGIN") {
      if (value == "VEVENT") throw EICalendarError(event.Line, "the event that begins here is never closed");
      ++nested;
      return;
    }
    if (content.Name == "END") {
      // An END inside a nested component closes the innermost one, whatever its name. Only at
      // depth 0 can END:VEVENT finish the event.
      if (nested > 0) {
        --nested;
      } else if (value == "VEVENT") {
        // Store compares LastModified with the row it holds, so an event without LAST-MODIFIED
        // uses its DTSTAMP.
        if (event.LastModified == 0) event.LastModified = event.Stamp;
        events.push_back(std::move(event));
        inEvent = false;
      }
      return;
    }
    if (nested > 0) return;
    const AnsiString& name = content.Name;
    bool dateOnly = false;
    // The revision becomes part of the key that Store looks up: with the UID line read first, UID
    // "abc" and SEQUENCE 3 give "abc-VXRSEQ3". ExportEventsToICalendar splits the stored id at the
    // same mark.
    if (name == "SEQUENCE") event.UID += u"-VXRSEQ" + UTF8Decode(Trim(content.Value));
    else if (name == "SUMMARY") event.Summary = Unescape(content.Value);
    else if (name == "DESCRIPTION") event.Description = Unescape(content.Value);
    else if (name == "LOCATION") event.Location = Unescape(content.Value);
    else if (name == "UID") event.UID = Unescape(content.Value);
    else if (name == "DTSTART") {
      event.Start = LocalDateTime(content, dateOnly);
      event.StartDateOnly = dateOnly;
    } else if (name == "DTEND") {
      event.End = LocalDateTime(content, dateOnly);
      event.EndDateOnly = dateOnly;
      event.HasEnd = true;
    } else if (name == "CREATED") event.Created = LocalDateTime(content, dateOnly);
    else if (name == "LAST-MODIFIED") event.LastModified = LocalDateTime(content, dateOnly);
    else if (name == "DTSTAMP") event.Stamp = LocalDateTime(content, dateOnly);
    else if (name == "TRANSP") event.State = value == "OPAQUE" ? 2 : 0;
    else if (name == "RRULE") ReadRule(Trim(content.Value), event);
  });
  if (inEvent) throw EICalendarError(event.Line, "the event that begins here is never closed");
  if (!calendar) throw EICalendarError(1, "the file has no \"BEGIN:VCALENDAR\" line");
  return events;
}

// A missing end, or one before the start, is replaced by the start plus one day. Rows, the all-day
// test and the recurrence record all use this end, so they agree.
TDateTime ICalStoredEnd(const TICalEvent& Event) {
  return Event.End >= Event.Start && Event.HasEnd ? Event.End : Event.Start + 1;
}

bool ICalAllDay(const TICalEvent& Event) {
  const TDateTime end = ICalStoredEnd(Event);
  // A replaced end counts as a date, so an event with only a plain DTSTART is all-day: its end is
  // the start plus 1.
  const bool endDateOnly = !(Event.End >= Event.Start && Event.HasEnd) || Event.EndDateOnly;
  return Event.StartDateOnly && endDateOnly && end - Event.Start >= 1;
}

// Answers false and leaves Info untouched for an event without a rule. Otherwise Info is reset
// first, so nothing of an earlier record remains. Day and month come from the start date.
bool ICalRecurrence(const TICalEvent& Event, TSchedulerRecurrenceInfo& Info) {
  if (!Event.HasRule) return false;
  Info = TSchedulerRecurrenceInfo();
  Info.RecurKind = static_cast<Byte>(Event.Frequency);
  Info.PatternStart = Event.Start;
  Info.YearInterval = 1;
  Info.DayIndex = 1;
  Info.DayKind = 0;
  Info.ReminderDay = 0;
  Info.WeekdaySet = 0;
  Info.Interval = std::max<Integer>(1, Event.Interval);
  Word year = 0, month = 0, day = 0;
  DecodeDate(Event.Start, year, month, day);
  switch (Event.Frequency) {
    case 0:
      Info.DayKind = 1;
      break;
    case 1:
      // A weekly rule without BYDAY repeats on the start's weekday.
      Info.WeekdaySet = Event.WeekDays != 0 ? Event.WeekDays : static_cast<Byte>(1 << (DayOfWeek(Event.Start) - 1));
      break;
    case 2:
      Info.DayIndex = day;
      break;
    default:
      // In a yearly record Interval holds the month, which is how ICalRuleOfRecurrence reads it
      // for BYMONTH.
      Info.Interval = month;
      Info.DayIndex = day;
      break;
  }
  const TDateTime end = ICalStoredEnd(Event);
  // COUNT goes before UNTIL when a rule has both.
  if (Event.Count > 0) {
    Info.OccurrenceLimit = Event.Count;
    Info.RangeEnd = Event.Until;
  } else if (Event.Until > 0) {
    // The occurrences up to and including UNTIL; the start always is one.
    TSchedulerEvent pattern;
    pattern.StartDate = Event.Start;
    pattern.EndDate = end;
    pattern.Recurrence = Info;
    // The limit is lifted for the counting itself. A weekly series from Monday the 4th until the
    // 18th at the same time counts the 4th, 11th and 18th, and OccurrenceLimit becomes 3.
    pattern.Recurrence.OccurrenceLimit = -1;
    const Integer count = TSchedulerOccurrenceCalculator::UnboundedCountUpTo(pattern, Event.Until);
    Info.OccurrenceLimit = std::max<Integer>(1, count);
    Info.RangeEnd = Event.Until;
  } else {
    // -1 marks a series without end; ICalRuleOfRecurrence writes neither COUNT nor UNTIL for it.
    Info.OccurrenceLimit = -1;
    Info.RangeEnd = end;
  }
  return true;
}

WideString ICalImportReport(const WideString& Caption, const TICalImportCounts& Counts) {
  return u"Import of items for: " + Caption + u"\r\n\r\nNew Events: " + AnsiToWide(IntToStr(Counts.New)) +
         u"\r\nEvents Updated: " + AnsiToWide(IntToStr(Counts.Updated)) + u"\r\nEvents Unchanged: " +
         AnsiToWide(IntToStr(Counts.Unchanged)) + u"\r\n";
}

// Adds or updates one row per event inside one transaction. Any exception cancels the open edit,
// clears the counts and goes on to the caller.
void TICalendarImport::Store(const std::vector<TICalEvent>& Events, const WideString& ResourceID) {
  FCounts = {};
  TPlixDB& db = FDm.VxOrg();
  // The rows held by UID, read once: the first row of each UID, its id and
  // its last modification.
  std::unordered_map<WideString, std::pair<Integer, TDateTime>> held;
  {
    TPlixDBQuery query(&db);
    query.SetDatabaseName(db.DatabaseName());
    query.GetSQL().SetText(u"SELECT id, EventID, LastModificationTime FROM DayViewEvents; ");
    query.Open();
    for (; !query.GetEof(); query.Next())
      held.emplace(query.GetWideString("EventID"),
                   std::make_pair(query.GetInteger("id"), query.GetDateTime("LastModificationTime")));
  }
  TPlixDBTable& rows = FDm.Table("DayViewEvents");
  try {
    RunInOneTransaction(db, [&] {
    for (const TICalEvent& event : Events) {
      auto found = held.find(event.UID);
      if (found != held.end()) {
        // An equal time counts as unchanged, so importing the same file twice writes nothing the
        // second time, and a row modified later in the calendar is not overwritten.
        if (found->second.second >= event.LastModified) {
          ++FCounts.Unchanged;
          continue;
        }
        if (!rows.Locate("id", Variant(found->second.first), {}))
          throw std::runtime_error("the event row of \"" + UTF8Encode(event.UID) + "\" has gone");
        rows.Edit();
        ++FCounts.Updated;
      } else {
        rows.Append();
        ++FCounts.New;
      }
      TSchedulerRecurrenceInfo info;
      const bool recurring = ICalRecurrence(event, info);
      rows.SetDateTime("CreatedOn", event.Created);
      rows.SetWideString("EventID", event.UID);
      rows.SetWideString("ResourceID", ResourceID);
      // Written for single events too, so that an update from a series to a single event clears
      // the old record.
      WriteBlobBytes(rows, "RecurrenceInfo", recurring ? info.SaveToText() : AnsiString());
      rows.SetInteger("RecurrenceIdNum", -1);
      rows.SetInteger("EventType", recurring ? 1 : 0);
      rows.SetInteger("ParentID", -2);
      rows.SetWideString("Subject", event.Summary);
      rows.SetInteger("State", event.State);
      rows.SetInteger("Options", ICalAllDay(event) ? 1 : 0);
      rows.SetWideString("Location", event.Location);
      rows.SetDateTime("StartDate", event.Start);
      rows.SetDateTime("EndDate", ICalStoredEnd(event));
      rows.SetWideMemo("Notes", event.Description);
      rows.SetDateTime("LastModificationTime", event.LastModified);
      rows.SetDateTime("LastIndexTime", 0);
      rows.Post();
      if (found != held.end()) {
        // Keeps the map in step with the table: a second event with this UID in the same file is
        // compared with what was just written.
        found->second.second = event.LastModified;
      } else {
        Integer id = 0;
        try {
          id = static_cast<Integer>(rows.GetLastAutoInc("id"));
        } catch (const std::exception&) {
          id = 0;
        }
        // The new row joins the map, so a repeated UID later in the file finds it and is not
        // appended again.
        held.emplace(event.UID, std::make_pair(id, event.LastModified));
      }
    }
    });
  } catch (...) {
    // The row being written goes with the rest of the file.
    try {
      // A failure to cancel is swallowed, because it would otherwise replace the exception that
      // tells the real cause.
      rows.Cancel();
    } catch (...) {
    }
    FCounts = {};
    throw;
  }
}

void TICalendarImport::ReloadCalendar() {
  if (FDm.CalendarLoading) return;
  // Read once, so that saving the resource states before the load and restoring them after it are
  // either both done or both left out.
  const bool signedIn = FDm.SignInState().SignedIn;
  if (signedIn) FDm.SaveResourceStates(u"Resources");
  SetBusyCursor(true);
  try {
    FDm.LoadSchedulerResources();
    FDm.LoadCalendarEvents();
    FDm.LoadTasksIntoCalendar();
    FDm.LoadContactDatesIntoCalendar();
    FDm.LoadJournalDatesIntoCalendar();
    FDm.AfterCalendarLoad();
    FDm.LoadFinanceIntoCalendar();
    // Set only after every load has succeeded; an exception skips it.
    FDm.CalendarLoadTime = FDm.ReminderNow();
  } catch (...) {
    SetBusyCursor(false);
    throw;
  }
  SetBusyCursor(false);
  if (signedIn) FDm.LoadResourceStates(u"Resources");
}

bool TICalendarImport::ImportFile(const WideString& FileName, const WideString& ResourceID,
                                  const WideString& Caption) {
  FCounts = {};
  const WideString fail = u"The calendar file \"" + FileName + u"\" could not be imported";
  AnsiString bytes;
  {
    std::ifstream file(UTF8Encode(FileName), std::ios::binary);
    if (!file) {
      ShowMessageBox(mkError, fail + u": it cannot be opened.", "");
      return false;
    }
    file.seekg(0, std::ios::end);
    const Int64 total = static_cast<Int64>(file.tellg());
    file.seekg(0, std::ios::beg);
    constexpr size_t Chunk = 1u << 20;
    AnsiString chunk(Chunk, '\0');
    // The last read usually comes up short and puts the stream in a failed state, yet its bytes
    // count. They are appended before the loop tests the stream: 2.5 MB arrive as 1, 1 and 0.5 MB.
    while (file) {
      file.read(chunk.data(), static_cast<std::streamsize>(Chunk));
      const std::streamsize got = file.gcount();
      if (got <= 0) break;
      bytes.append(chunk.data(), static_cast<size_t>(got));
      if (OnProgress) OnProgress(static_cast<Int64>(bytes.size()), total);
    }
    // Reaching the end sets only the end and fail flags; bad() tells a real read error from it.
    if (file.bad()) {
      ShowMessageBox(mkError, fail + u": it cannot be read.", "");
      return false;
    }
  }
  std::vector<TICalEvent> events;
  try {
    events = ReadICalendar(bytes);
  } catch (const EICalendarError& e) {
    ShowMessageBox(mkError,
                   fail + u", line " + AnsiToWide(IntToStr(e.Line)) + u": " + UTF8Decode(e.what()) +
                       u". Nothing was imported.",
                   "");
    return false;
  }
  try {
    Store(events, ResourceID);
  } catch (const std::exception& e) {
    ShowMessageBox(mkError, fail + u": " + UTF8Decode(e.what()) + u". Nothing was imported.", "");
    return false;
  }
  // Stands outside the try block: the rows are already stored, so an exception from the reload
  // goes to the caller and is not reported as "Nothing was imported".
  ReloadCalendar();
  ShowMessageBox(mkInformation, ICalImportReport(Caption, FCounts), "");
  return true;
}
