// Random calendars against the model they were written from: texts full of
// escapes, commas, colons and non-ASCII characters folded at random bytes
// (also inside UTF-8 sequences), line ends of both kinds, alarms with their
// own texts, unknown properties and components, dates, the SEQUENCE marker
// and rule parts. Then the same calendars damaged at random: the reader
// either reads them or reports the damage, never more. Long runs set
// VX_ICAL_FUZZ_ROUNDS and VX_ICAL_FUZZ_SEED (scripts/fuzz.d).
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/rtl/DateTime.h"
#include "platform/rtl/Strings.h"
#include "tests/support/EnvNumber.h"
#include "tools/import/ICalendarImport.h"

namespace {

// What the reader must return for one event. The defaults are the values expected when a property
// or rule part is absent: State 0, Count -1, Interval 1 and no weekdays.
struct TModelEvent {
  std::string UID, Summary, Location, Description;
  TDateTime Start = 0;
  bool DateOnly = false;
  Integer State = 0;
  bool HasRule = false;
  Integer Frequency = 0, Count = -1, Interval = 1;
  Byte WeekDays = 0;
};

// All random choices come from the one engine, held by reference, so it must outlive the writer.
// Any added or moved Pick changes every calendar that follows for the same seed.
class TCalendarWriter {
public:
  explicit TCalendarWriter(std::mt19937& Random) : R(Random) {}

  // Joins 0 to MaxUnits units, both included. Each unit is a whole character or a whole "\r\n", so
  // the text is valid UTF-8 and has no lone line break; only the folding in Line splits
  // characters.
  std::string Text(size_t MaxUnits) {
    static const char* const units[] = {"a", "Z", "7", " ", ",", ";", "\\", ":", "\"", "\r\n",
                                        "\xC3\xBC", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xD0\x96"};
    std::string text;
    for (size_t n = Pick(MaxUnits + 1); n > 0; --n) text += units[Pick(std::size(units))];
    return text;
  }
  // Turns a line break into a backslash and n, and puts a backslash before backslash, semicolon
  // and comma. Colons and quotes stay bare, so the reader must not split a value at them.
  static std::string Escape(const std::string& Text) {
    std::string out;
    for (size_t i = 0; i < Text.size(); ++i) {
      const char c = Text[i];
      if (c == '\r' && i + 1 < Text.size() && Text[i + 1] == '\n') {
        out += "\\n";
        ++i;
      } else if (c == '\\' || c == ';' || c == ',') {
        out += '\\';
        out += c;
      } else {
        out += c;
      }
    }
    return out;
  }
  // A content line folded at random bytes, with its line end.
  void Line(std::string& Out, const std::string& Content) {
    size_t at = 0;
    // Goes on folding with a chance of two in three while more than one byte is left. Each piece
    // leaves at least one byte for the next line: with 5 bytes left it takes 1 to 4. Folding
    // counts bytes, so a cut may fall within an escape or a character.
    while (Content.size() - at > 1 && Pick(3) != 0) {
      const size_t take = 1 + Pick(std::min<size_t>(Content.size() - at - 1, 80));
      Out += Content.substr(at, take) + End() + (Pick(2) ? " " : "\t");
      at += take;
    }
    Out += Content.substr(at) + End();
  }
  std::string End() { return FCrLf ? "\r\n" : "\n"; }

  std::string Calendar(std::vector<TModelEvent>& Model) {
    // The kind of line end is drawn once and holds for the whole calendar, folds included; three
    // in four use "\r\n".
    FCrLf = Pick(4) != 0;
    std::string out;
    Line(out, "BEGIN:VCALENDAR");
    Line(out, "VERSION:2.0");
    if (Pick(2)) Line(out, "X-WR-CALNAME:" + Escape(Text(8)));
    for (size_t n = Pick(7); n > 0; --n) {
      TModelEvent event;
      Line(out, "BEGIN:VEVENT");
      event.UID = "u" + std::to_string(Pick(1000000)) + Text(3);
      // Only escapes the model can tell apart stay in a UID.
      for (char& c : event.UID)
        if (c == '\r' || c == '\n') c = '-';
      // 0 writes no SEQUENCE, 1 writes it before the UID, 2 after it. Only the last changes the
      // expected UID: "u42" with SEQUENCE 7 becomes "u42-VXRSEQ7".
      const int sequence = static_cast<int>(Pick(3));
      const std::string seq = std::to_string(Pick(20));
      if (sequence == 1) Line(out, "SEQUENCE:" + seq);
      Line(out, "UID:" + Escape(event.UID));
      if (sequence == 2) {
        Line(out, "SEQUENCE:" + seq);
        event.UID += "-VXRSEQ" + seq;
      }
      // The colon inside the quoted parameter must not be taken for the one that starts the value.
      if (Pick(2)) Line(out, "X-UNKNOWN;PARAM=\"a:b\":" + Escape(Text(5)));
      event.Summary = Text(12);
      event.Location = Text(6);
      event.Description = Text(40);
      Line(out, "SUMMARY:" + Escape(event.Summary));
      Line(out, "LOCATION;LANGUAGE=en:" + Escape(event.Location));
      // The alarm stands between the event's own properties, so its texts would overwrite the
      // SUMMARY already read if they leaked out. The inner component checks that its END does not
      // end the alarm too early.
      if (Pick(2)) {
        Line(out, "BEGIN:VALARM");
        Line(out, "DESCRIPTION:" + Escape(Text(6)));
        Line(out, "SUMMARY:" + Escape(Text(6)));
        if (Pick(2)) {
          Line(out, "BEGIN:X-INNER");
          Line(out, "LOCATION:inner");
          Line(out, "END:X-INNER");
        }
        Line(out, "END:VALARM");
      }
      Line(out, "DESCRIPTION:" + Escape(event.Description));
      // Days stop at 28, so every month and year drawn gives a valid date.
      const Word year = static_cast<Word>(1990 + Pick(40)), month = static_cast<Word>(1 + Pick(12)),
                 day = static_cast<Word>(1 + Pick(28)), hour = static_cast<Word>(Pick(24)),
                 minute = static_cast<Word>(Pick(60));
      char date[32];
      std::snprintf(date, sizeof date, "%04u%02u%02u", year, month, day);
      event.DateOnly = Pick(3) == 0;
      // A date-time is a day number plus a fraction of a day, so the time is simply added; seconds
      // are zero here as in the text written below.
      event.Start = EncodeDate(year, month, day) + (event.DateOnly ? 0 : EncodeTime(hour, minute, 0, 0));
      if (event.DateOnly) {
        Line(out, std::string("DTSTART;VALUE=DATE:") + date);
      } else {
        char time[16];
        std::snprintf(time, sizeof time, "T%02u%02u00", hour, minute);
        Line(out, std::string("DTSTART:") + date + time);
      }
      if (Pick(2)) {
        event.State = 2;
        Line(out, "TRANSP:OPAQUE");
      } else if (Pick(2)) {
        Line(out, "TRANSP:TRANSPARENT");
      }
      if (Pick(2)) {
        static const char* const frequencies[] = {"DAILY", "WEEKLY", "MONTHLY", "YEARLY", "HOURLY"};
        const size_t f = Pick(5);
        event.HasRule = true;
        // HOURLY, the fifth entry, is expected to read as 0 like DAILY, with HasRule still set.
        event.Frequency = f < 4 ? static_cast<Integer>(f) : 0;
        std::string rule = std::string("FREQ=") + frequencies[f];
        if (Pick(2)) {
          event.Count = static_cast<Integer>(1 + Pick(50));
          rule += ";COUNT=" + std::to_string(event.Count);
        }
        if (Pick(2)) {
          event.Interval = static_cast<Integer>(1 + Pick(5));
          rule += ";INTERVAL=" + std::to_string(event.Interval);
        }
        if (Pick(2)) {
          static const char* const codes[] = {"SU", "MO", "TU", "WE", "TH", "FR", "SA"};
          std::string days;
          // Bit d stands for the code at index d, Sunday being bit 0: "MO,FR" gives 2 + 32 = 34.
          // If no day is drawn, BYDAY is left out and the set stays 0.
          for (int d = 0; d < 7; ++d)
            if (Pick(2)) {
              days += (days.empty() ? "" : ",") + std::string(codes[d]);
              event.WeekDays |= static_cast<Byte>(1 << d);
            }
          if (!days.empty()) rule += ";BYDAY=" + days;
        }
        Line(out, "RRULE:" + rule);
      }
      Line(out, "END:VEVENT");
      Model.push_back(event);
    }
    // Nothing is added to Model here, so a reader that took the VTODO for an event would fail the
    // comparison of sizes.
    if (Pick(2)) {
      Line(out, "BEGIN:VTODO");
      Line(out, "SUMMARY:not an event");
      Line(out, "END:VTODO");
    }
    Line(out, "END:VCALENDAR");
    return out;
  }

  // Gives 0 to N - 1. Zero is handled apart because N - 1 would wrap around to the largest size_t.
  size_t Pick(size_t N) { return N == 0 ? 0 : std::uniform_int_distribution<size_t>(0, N - 1)(R); }

private:
  std::mt19937& R;
  bool FCrLf = true;
};

// Makes one to four changes, each at a random byte of what the previous ones left. It stops once
// the text is empty, as there is no byte left to index. Some changes do no harm, so the result may
// still be readable.
std::string Damaged(std::string Bytes, TCalendarWriter& W) {
  for (size_t n = 1 + W.Pick(4); n > 0 && !Bytes.empty(); --n) {
    const size_t at = W.Pick(Bytes.size());
    switch (W.Pick(6)) {
      case 0: Bytes[at] = static_cast<char>(W.Pick(256)); break;
      case 1: Bytes.resize(at); break;
      case 2: Bytes.erase(at, W.Pick(40)); break;
      case 3: Bytes.insert(at, 1, W.Pick(2) ? '\0' : ':'); break;
      // An extra BEGIN or END in the middle upsets the nesting of the events, often inside a line
      // that was whole.
      case 4: Bytes.insert(at, W.Pick(2) ? "\r\nBEGIN:VEVENT\r\n" : "\r\nEND:VEVENT\r\n"); break;
      default: Bytes.insert(at, W.Pick(2) ? "\r\n " : "\\"); break;
    }
  }
  return Bytes;
}

TEST(ICalendarRandomized, RandomCalendarsReadAsWrittenAndDamagedOnesFailCleanly) {
  const unsigned rounds = EnvNumber("VX_ICAL_FUZZ_ROUNDS", 400);
  const unsigned seed = EnvNumber("VX_ICAL_FUZZ_SEED", 15201);
  std::mt19937 random(seed);
  TCalendarWriter writer(random);
  unsigned damagedRead = 0, damagedRefused = 0;
  for (unsigned round = 0; round < rounds; ++round) {
    std::vector<TModelEvent> model;
    const std::string bytes = writer.Calendar(model);
    SCOPED_TRACE("seed " + std::to_string(seed) + " round " + std::to_string(round));
    std::vector<TICalEvent> events;
    // An undamaged calendar must never be refused; the failure prints the whole text next to the
    // seed and round of the trace.
    try {
      events = ReadICalendar(bytes);
    } catch (const EICalendarError& e) {
      FAIL() << "line " << e.Line << ": " << e.what() << "\n" << bytes;
    }
    ASSERT_EQ(events.size(), model.size()) << bytes;
    for (size_t i = 0; i < model.size(); ++i) {
      const TModelEvent& want = model[i];
      const TICalEvent& got = events[i];
      EXPECT_EQ(UTF8Encode(got.UID), want.UID);
      EXPECT_EQ(UTF8Encode(got.Summary), want.Summary);
      EXPECT_EQ(UTF8Encode(got.Location), want.Location);
      EXPECT_EQ(UTF8Encode(got.Description), want.Description);
      EXPECT_EQ(got.Start, want.Start);
      EXPECT_EQ(got.StartDateOnly, want.DateOnly);
      EXPECT_EQ(ICalAllDay(got), want.DateOnly);
      EXPECT_EQ(got.State, want.State);
      EXPECT_EQ(got.HasRule, want.HasRule);
      // Without a rule the remaining fields have nothing to be compared with.
      if (!want.HasRule) continue;
      EXPECT_EQ(got.Frequency, want.Frequency);
      EXPECT_EQ(got.Count, want.Count);
      EXPECT_EQ(got.Interval, want.Interval);
      EXPECT_EQ(got.WeekDays, want.WeekDays);
      TSchedulerRecurrenceInfo info;
      ASSERT_TRUE(ICalRecurrence(got, info));
      EXPECT_EQ(info.SaveToText().size(), 40u);
      EXPECT_EQ(info.OccurrenceLimit, want.Count);
    }
    const std::string damaged = Damaged(bytes, writer);
    // Only EICalendarError counts as a proper refusal; any other exception leaves the test and
    // fails it.
    try {
      for (const TICalEvent& event : ReadICalendar(damaged)) {
        TSchedulerRecurrenceInfo info;
        if (ICalRecurrence(event, info)) EXPECT_EQ(info.SaveToText().size(), 40u);
        // Must hold even where the damage hit the dates: no stored end may lie before its start.
        EXPECT_GE(ICalStoredEnd(event), event.Start);
      }
      ++damagedRead;
    } catch (const EICalendarError& e) {
      EXPECT_GE(e.Line, 1);
      ++damagedRefused;
    }
  }
  // Both outcomes came up.
  if (rounds >= 100) {
    // Checked from 100 rounds on, since a short run may by chance see only one outcome. If either
    // count stayed 0, the damage would be too mild or too harsh to test both paths.
    EXPECT_GT(damagedRead, 0u);
    EXPECT_GT(damagedRefused, 0u);
  }
}

}  // namespace
