// The iCalendar writer: one VEVENT per row of DayViewEvents, times in UTC,
// text values escaped and folded, and the series' rule from the stored
// recurrence record.
#include <cmath>
#include <unordered_map>

#include "datamodule/BlobBytes.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/uDM.h"
#include "datamodule/utils/vx_utils.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/TimeZones.h"
#include "platform/scheduler/SchedulerDBStorage.h"
#include "platform/scheduler/SchedulerRecurrence.h"
#include "tools/import/ExportFile.h"
#include "tools/import/ExportRows.h"
#include "tools/import/ExportWriters.h"

namespace {

// The characters of a folded line: the first line and every continuation's
// piece after its blank.
constexpr size_t ICalFoldWidth = 76;

constexpr const char* ICalDayCodes[7] = {"SU", "MO", "TU", "WE", "TH", "FR", "SA"};

// A local wall time as UTC. The offset is asked twice, the second time at
// the UTC time found, so that a time next to a change of offset gets the
// offset in force at that moment.
TDateTime LocalToUTC(TDateTime Local) {
  const TDateTime first = Local - (UTCToLocalTime(Local) - Local);
  return Local - (UTCToLocalTime(first) - first);
}

// Whole seconds, so that a value a hair below a second does not lose it.
TDateTime ToSeconds(TDateTime Value) { return std::round(Value * 86400.0) / 86400.0; }

void AppendDigits(AnsiString& Out, Integer Value, Integer Width) {
  char digits[8];
  for (Integer i = Width - 1; i >= 0; --i) {
    digits[i] = static_cast<char>('0' + Value % 10);
    Value /= 10;
  }
  Out.append(digits, static_cast<size_t>(Width));
}

AnsiString ICalDate(TDateTime Value) {
  Word year = 0, month = 0, day = 0;
  DecodeDate(Value, year, month, day);
  AnsiString out;
  AppendDigits(out, year, 4);
  AppendDigits(out, month, 2);
  AppendDigits(out, day, 2);
  return out;
}

// "yyyymmddThhnnssZ" of a UTC time.
AnsiString ICalUTC(TDateTime UTC) {
  UTC = ToSeconds(UTC);
  Word hour = 0, minute = 0, second = 0, msec = 0;
  DecodeTime(UTC, hour, minute, second, msec);
  AnsiString out = ICalDate(UTC) + 'T';
  AppendDigits(out, hour, 2);
  AppendDigits(out, minute, 2);
  AppendDigits(out, second, 2);
  return out + 'Z';
}

AnsiString ICalLocalAsUTC(TDateTime Local) { return ICalUTC(LocalToUTC(Local)); }

// "yyyymmddThhnnss": a wall time without a zone.
AnsiString ICalLocal(TDateTime Local) {
  const AnsiString utcForm = ICalUTC(Local);
  return utcForm.substr(0, utcForm.size() - 1);
}

// The BYMONTHDAY / BYDAY / BYSETPOS parts of a monthly or yearly record: a
// day number (the last day of a shorter month standing in, as the calendar
// does), or the first to fourth or the last day of a kind.
AnsiString MonthDayRule(const TSchedulerRecurrenceInfo& Info) {
  const Integer index = Info.DayIndex;
  const AnsiString position = index == 5 ? AnsiString("-1") : IntToStr(index);
  switch (Info.DayKind) {
    case 0: {
      if (index <= 28) return ";BYMONTHDAY=" + IntToStr(index);
      AnsiString days = ";BYMONTHDAY=28";
      for (Integer d = 29; d <= index; ++d) days += "," + IntToStr(d);
      return days + ";BYSETPOS=-1";
    }
    case 1:
      return ";BYMONTHDAY=" + position;
    case 2:
      return ";BYDAY=MO,TU,WE,TH,FR;BYSETPOS=" + position;
    case 3:
      return ";BYDAY=SU,SA;BYSETPOS=" + position;
    default:
      return ";BYDAY=" + position + ICalDayCodes[Info.DayKind - 4];
  }
}

}  // namespace

// The RRULE value of a series; empty when the record describes none the
// calendar could show.
AnsiString ICalRuleOfRecurrence(const TSchedulerRecurrenceInfo& Info, TDateTime Start, TDateTime Finish,
                                bool AllDay) {
  TSchedulerOccurrenceCalculator check(Info, Start, Finish);
  if (!check.PatternValid()) return {};
  AnsiString rule;
  auto interval = [&rule](Integer Step) {
    if (Step > 1) rule += ";INTERVAL=" + IntToStr(Step);
  };
  switch (Info.RecurKind) {
    case 0:
      if (Info.DayKind == 2) {
        rule = "FREQ=WEEKLY;BYDAY=MO,TU,WE,TH,FR";
      } else {
        rule = "FREQ=DAILY";
        interval(Info.Interval);
      }
      break;
    case 1: {
      rule = "FREQ=WEEKLY";
      interval(Info.Interval);
      AnsiString days;
      // Monday first, as the calendar's weeks begin.
      for (Integer i = 1; i <= 7; ++i)
        if ((Info.WeekdaySet >> (i % 7)) & 1) days += (days.empty() ? "" : ",") + AnsiString(ICalDayCodes[i % 7]);
      rule += ";BYDAY=" + days;
      break;
    }
    case 2:
      rule = "FREQ=MONTHLY";
      interval(Info.Interval);
      rule += MonthDayRule(Info);
      break;
    case 3:
      rule = "FREQ=YEARLY";
      interval(Info.YearInterval);
      rule += ";BYMONTH=" + IntToStr(Info.Interval) + MonthDayRule(Info);
      break;
    default:
      return {};
  }
  if (Info.OccurrenceLimit > 0) {
    rule += ";COUNT=" + IntToStr(Info.OccurrenceLimit);
  } else if (Info.OccurrenceLimit == 0 && Info.RangeEnd >= 0) {
    // The calendar ends a series with the whole day of its range end: the
    // last start it allows is that day at the series' time of day.
    // A series is written in local time (see ExportEventsToICalendar), and
    // its UNTIL with it.
    const TDateTime lastDay = std::floor(Info.RangeEnd);
    rule += ";UNTIL=" + (AllDay ? ICalDate(lastDay) : ICalLocal(lastDay + (Start - std::floor(Start))));
  }
  return rule;
}

void WriteICalText(AnsiString& Out, const AnsiString& Name, const WideString& Value) {
  WideString line = AnsiToWide(Name) + u':';
  line.reserve(line.size() + Value.size() + 8);
  for (size_t i = 0; i < Value.size(); ++i) {
    const char16_t c = Value[i];
    switch (c) {
      case u'\\': line += u"\\\\"; break;
      case u';': line += u"\\;"; break;
      case u',': line += u"\\,"; break;
      case u'\r':
        if (i + 1 < Value.size() && Value[i + 1] == u'\n') ++i;
        line += u"\\n";
        break;
      case u'\n': line += u"\\n"; break;
      default:
        // Other control characters have no place in a text value (a tab
        // has); a reader would refuse the line.
        if ((c < 0x20 && c != u'\t') || c == 0x7F) break;
        line += c;
    }
  }
  size_t at = 0;
  bool first = true;
  while (at < line.size()) {
    size_t take = std::min(ICalFoldWidth, line.size() - at);
    // A pair of surrogates is one character: the cut goes before it.
    if (at + take < line.size() && take > 1 && line[at + take - 1] >= 0xD800 && line[at + take - 1] <= 0xDBFF) --take;
    if (!first) Out += ' ';
    Out += UTF8Encode(line.substr(at, take));
    Out += "\r\n";
    at += take;
    first = false;
  }
}

Integer ExportEventsToICalendar(Tdm& Dm, const WideString& FileName, const TExportRows& Rows,
                                const TExportProgress& Progress) {
  TExportRowReader reader(Dm, "DayViewEvents", "FolderId", true, Rows);
  TExportFile file(FileName);
  file.Write("BEGIN:VCALENDAR\r\nPRODID:-//Harlaxon//Vellumix 1.2//EN\r\nVERSION:2.0\r\nCALSCALE:GREGORIAN\r\n");
  // The names of flags, types and categories, asked once per id.
  std::unordered_map<Integer, WideString> flags, types, categories;
  auto named = [](std::unordered_map<Integer, WideString>& Cache, Integer Id, const auto& Look) -> const WideString& {
    auto found = Cache.find(Id);
    if (found == Cache.end()) found = Cache.emplace(Id, Id > 0 ? Look(Id) : WideString()).first;
    return found->second;
  };
  const AnsiString now = ICalUTC(LocalToUTC(Now()));
  if (Progress) Progress(0, reader.Total());
  Integer written = 0;
  auto event = [&](TPlixDBQuery& query) {
    AnsiString out = "BEGIN:VEVENT\r\n";
    const TDateTime start = query.GetDateTime("StartDate");
    const TDateTime finish = query.GetDateTime("EndDate");
    const bool allDay = (query.GetInteger("Options") & 1) != 0;
    const Integer eventType = query.GetInteger("EventType");
    AnsiString rule;
    if (eventType == etPattern || eventType == etCustom) {
      TSchedulerRecurrenceInfo info;
      if (info.LoadFromText(ReadBlobBytes(query, "RecurrenceInfo")))
        rule = ICalRuleOfRecurrence(info, start, finish, allDay);
    }
    const bool series = !rule.empty();
    if (allDay) {
      if (start > 0) out += "DTSTART;VALUE=DATE:" + ICalDate(start) + "\r\n";
      // The end date is the day after the last one; an end on or before
      // the start day would make the event last no day at all.
      if (finish > 0) {
        const TDateTime endDay = start > 0 ? std::max(std::floor(finish), std::floor(start) + 1) : finish;
        out += "DTEND;VALUE=DATE:" + ICalDate(endDay) + "\r\n";
      }
    } else {
      // A series repeats at its local time of day, on local week and month
      // days, also across a change to or from summer time: written in UTC,
      // its rule would be expanded in UTC and every reader would move the
      // occurrences by the offset's change (or to another day). So a series
      // keeps local wall times; a single event is written in UTC.
      auto when = [series](TDateTime Local) { return series ? ICalLocal(Local) : ICalLocalAsUTC(Local); };
      if (start > 0) out += "DTSTART:" + when(start) + "\r\n";
      if (finish > 0) out += "DTEND:" + when(std::max(start, finish)) + "\r\n";
    }
    const TDateTime created = query.GetDateTime("CreatedOn");
    const TDateTime modified = query.GetDateTime("LastModificationTime");
    // The last revision in the store, which is what the stamp of a calendar
    // without a method tells.
    out += "DTSTAMP:" +
           (modified > 0 ? ICalLocalAsUTC(modified) : created > 0 ? ICalLocalAsUTC(created) : now) + "\r\n";
    if (created > 0) out += "CREATED:" + ICalLocalAsUTC(created) + "\r\n";
    if (modified > 0) out += "LAST-MODIFIED:" + ICalLocalAsUTC(modified) + "\r\n";
    auto text = [&out](const char* Name, const WideString& Value) {
      if (!Value.empty()) WriteICalText(out, Name, Value);
    };
    text("LOCATION", query.GetWideString("Location"));
    text("SUMMARY", query.GetWideString("Subject"));
    text("X-HARLAXON-RESOURCEID", query.GetWideString("ResourceID"));
    text("X-HARLAXON-FLAG", named(flags, query.GetInteger("flag1"),
                                  [&Dm](Integer Id) { return Dm.GetFlagName(Id, false); }));
    text("X-HARLAXON-TYPE", named(types, query.GetInteger("GenericType"), [&Dm](Integer Id) {
           return Dm.GetLookupName(&Dm.Table("AppTypes"), Id, false);
         }));
    text("X-HARLAXON-CATEGORY", named(categories, query.GetInteger("GenericCategory"), [&Dm](Integer Id) {
           return Dm.GetLookupName(&Dm.Table("AppCategories"), Id, false);
         }));
    text("DESCRIPTION", HTMLToPlainTextLines(query.GetWideMemo("Notes")));
    const WideString eventId = query.GetWideString("EventID");
    const size_t mark = eventId.find(u"-VXRSEQ");
    if (mark != WideString::npos && mark > 0) {
      WriteICalText(out, "UID", eventId.substr(0, mark));
      const WideString sequence = eventId.substr(mark + 7);
      Integer number = 0;
      // A sequence is a number; anything else is no revision count.
      const bool isNumber = TryStrToInt(WideToAnsi(sequence), number) && number >= 0;
      WriteICalText(out, "SEQUENCE", isNumber ? sequence : WideString(u"0"));
    } else {
      text("UID", eventId);
      out += "SEQUENCE:0\r\n";
    }
    out += query.GetInteger("State") >= 2 ? "TRANSP:OPAQUE\r\n" : "TRANSP:TRANSPARENT\r\n";
    if (series) out += "RRULE:" + rule + "\r\n";
    out += "END:VEVENT\r\n";
    return out;
  };
  reader.ForEach<AnsiString>(event, [&](const AnsiString& Text) {
    file.Write(Text);
    ++written;
    if (Progress) Progress(written, std::max(written, reader.Total()));
  });
  file.Write("END:VCALENDAR\r\n");
  file.Commit();
  return written;
}
