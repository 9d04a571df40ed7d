// The iCalendar event import: reads the VEVENT blocks of an ".ics" file,
// stores each event in DayViewEvents for one calendar resource (an event it
// already holds by UID is updated when the file's copy is newer), turns a
// simple RRULE into the calendar's 40-byte recurrence record, reloads the
// calendar and reports the counts.
//
// The file is outside input: it is read whole and checked before anything is
// stored, and a damaged file stores nothing.
#pragma once

#include <functional>
#include <stdexcept>
#include <vector>

#include "platform/rtl/Types.h"
#include "platform/scheduler/SchedulerDBStorage.h"

class Tdm;

// One VEVENT as read. Times are local; 0 = none.
struct TICalEvent {
  WideString Summary;
  WideString Description;
  WideString Location;
  WideString UID;
  TDateTime Start = 0;
  TDateTime End = 0;
  TDateTime Created = 0;
  TDateTime LastModified = 0;
  // DTSTAMP, the last-modified value of an event without LAST-MODIFIED.
  TDateTime Stamp = 0;
  bool StartDateOnly = false;
  bool EndDateOnly = false;
  bool HasEnd = false;
  // 0 free, 2 busy (TRANSP:OPAQUE).
  Integer State = 0;
  // The RRULE parts: 0 daily, 1 weekly, 2 monthly, 3 yearly; UNTIL (0 none);
  // COUNT (-1 none); INTERVAL; BYDAY as bits Sunday 1 .. Saturday 64.
  bool HasRule = false;
  Integer Frequency = 0;
  TDateTime Until = 0;
  Integer Count = -1;
  Integer Interval = 1;
  Byte WeekDays = 0;
  // The line of its BEGIN:VEVENT.
  Integer Line = 0;
};

// A file that cannot be read as iCalendar; Line is the file's line (from 1).
class EICalendarError : public std::runtime_error {
public:
  EICalendarError(Integer ALine, const AnsiString& Reason) : std::runtime_error(Reason), Line(ALine) {}
  Integer Line;
};

// The longest line a file may have, folded or unfolded.
inline constexpr size_t ICalMaxLineBytes = 10u * 1024u * 1024u;

// Year, month, day from characters 1-8 and hour, minute, second from 10-15
// ("20240105T103000"); a date alone gives midnight; 0 when the date or the
// time is not valid. A "Z" or a zone is not applied here.
TDateTime ParseICalDateTime(const AnsiString& Text);
// The value of the part Name of an RRULE value ("FREQ" of
// "FREQ=WEEKLY;COUNT=3" is "WEEKLY"); empty when the rule has no such part.
AnsiString GetRRulePart(const AnsiString& Name, const AnsiString& Rule);
// Every event of an iCalendar text, in file order. Raises EICalendarError
// for a text that is not iCalendar, holds a zero byte or a line over
// ICalMaxLineBytes, or leaves a VEVENT open.
std::vector<TICalEvent> ReadICalendar(const AnsiString& Bytes);
// The recurrence record of an event's rule; false when the event has none.
bool ICalRecurrence(const TICalEvent& Event, TSchedulerRecurrenceInfo& Info);
// Whether the event spans whole days (the Options bit "all day").
bool ICalAllDay(const TICalEvent& Event);
// The end the event is stored with: the start + 1 day for an end missing or
// before the start.
TDateTime ICalStoredEnd(const TICalEvent& Event);

struct TICalImportCounts {
  Integer New = 0;
  Integer Updated = 0;
  Integer Unchanged = 0;
};

// "Import of items for: " + Caption and the three counts, CR LF separated.
WideString ICalImportReport(const WideString& Caption, const TICalImportCounts& Counts);

class TICalendarImport {
public:
  explicit TICalendarImport(Tdm& Dm) : FDm(Dm) {}
  // Told the bytes read so far and the file's size while the file is read.
  std::function<void(Int64 Done, Int64 Total)> OnProgress;

  // Reads FileName, stores its events under ResourceID in one transaction,
  // reloads the calendar and shows the report naming Caption. A file that
  // cannot be read or stored stores nothing, shows an error box naming the
  // file (and the line) and answers false.
  bool ImportFile(const WideString& FileName, const WideString& ResourceID, const WideString& Caption);
  const TICalImportCounts& Counts() const noexcept { return FCounts; }
  // Stores the events as ImportFile does, counting them; a database error
  // rolls back and is raised.
  void Store(const std::vector<TICalEvent>& Events, const WideString& ResourceID);
  // The calendar's reload after an import, unless a load is running.
  void ReloadCalendar();

private:
  Tdm& FDm;
  TICalImportCounts FCounts;
};
