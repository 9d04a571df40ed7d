// Random rows through the writers and back through the program's own
// readers: text lines of escapes, line breaks, control characters and
// surrogate pairs folded and read back; calendar events (times around the
// year in a zone with summer time, all-day events, series) exported and read
// by the iCalendar reader; task rows exported as CSV and read by the
// delimited-text reader. Long runs set VX_EXPORT_FUZZ_ROUNDS and
// VX_EXPORT_FUZZ_SEED (scripts/fuzz.d).
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "ExportTestSupport.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Numbers.h"
#include "platform/scheduler/SchedulerRecurrence.h"
#include "tests/support/EnvNumber.h"
#include "tools/import/DelimitedTextReader.h"
#include "tools/import/ExportWriters.h"
#include "tools/import/ICalendarImport.h"

namespace {

class TExportRandom {
public:
  explicit TExportRandom(unsigned Seed) : R(Seed) {}
  unsigned Pick(unsigned N) { return std::uniform_int_distribution<unsigned>(0, N - 1)(R); }

  // Random units of text: plain letters, the characters iCalendar and CSV
  // escape, line breaks of every kind, control characters, non-ASCII.
  WideString Text(unsigned MaxUnits, bool Controls) {
    static const char16_t* const units[] = {u"a", u"Z", u"7", u" ", u",", u";", u"\\", u":", u"\"", u"\r\n",
                                            u"\n", u"\r", u"\u00fc", u"\u20ac", u"\U0001F600", u"\u0416", u"\t"};
    WideString text;
    for (unsigned n = Pick(MaxUnits + 1); n > 0; --n) {
      text += units[Pick(std::size(units))];
      if (Controls && Pick(20) == 0) text += static_cast<char16_t>(Pick(2) ? 0x01 + Pick(8) : 0x7F);
    }
    return text;
  }
  // Lines of words with single blanks, as plain notes survive the HTML
  // reading: no markup, no entity, no blank at a line's ends.
  WideString Notes() {
    static const char16_t* const words[] = {u"alpha", u"b\u00e9ta", u"\U0001F600", u"x,y", u"a;b", u"c\\d", u"q\"t"};
    WideString text;
    for (unsigned line = Pick(3); line > 0; --line) {
      if (!text.empty()) text += u"\r\n";
      for (unsigned w = 1 + Pick(4); w > 0; --w) text += WideString(words[Pick(std::size(words))]) + (w > 1 ? u" " : u"");
    }
    return text;
  }
  std::mt19937 R;
};

// What a text value reads back as: line breaks as CR LF, control
// characters other than the tab gone.
WideString AsRead(const WideString& Text) {
  WideString out;
  for (size_t i = 0; i < Text.size(); ++i) {
    const char16_t c = Text[i];
    if (c == u'\r' || c == u'\n') {
      if (c == u'\r' && i + 1 < Text.size() && Text[i + 1] == u'\n') ++i;
      out += u"\r\n";
    } else if ((c >= 0x20 && c != 0x7F) || c == u'\t') {
      out += c;
    }
  }
  return out;
}

TEST(ExportRandomized, TextLinesFoldAndReadBackAsWritten) {
  const unsigned rounds = EnvNumber("VX_EXPORT_FUZZ_ROUNDS", 1) * 2000;
  const unsigned seed = EnvNumber("VX_EXPORT_FUZZ_SEED", 15501);
  TExportRandom random(seed);
  for (unsigned round = 0; round < rounds; ++round) {
    SCOPED_TRACE("seed " + std::to_string(seed) + " round " + std::to_string(round));
    const WideString value = random.Text(120, true);
    AnsiString lines;
    WriteICalText(lines, "SUMMARY", value);
    // Each physical line: at most 76 characters after a continuation's
    // blank, whole UTF-8 (no surrogate half), CR LF ended.
    size_t at = 0;
    bool first = true;
    while (at < lines.size()) {
      const size_t end = lines.find("\r\n", at);
      ASSERT_NE(end, AnsiString::npos);
      AnsiString line = lines.substr(at, end - at);
      if (!first) {
        ASSERT_EQ(line.substr(0, 1), " ");
        line.erase(0, 1);
      }
      const WideString wide = UTF8Decode(line);
      ASSERT_EQ(UTF8Encode(wide), line) << "a line that is no whole UTF-8";
      ASSERT_LE(wide.size(), 76u);
      ASSERT_FALSE(wide.empty());
      EXPECT_FALSE(wide.back() >= 0xD800 && wide.back() <= 0xDBFF) << "a surrogate pair split";
      at = end + 2;
      first = false;
    }
    const std::vector<TICalEvent> read =
        ReadICalendar("BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\n" + lines + "END:VEVENT\r\nEND:VCALENDAR\r\n");
    ASSERT_EQ(read.size(), 1u);
    ASSERT_EQ(read[0].Summary, AsRead(value));
  }
}

class ExportRoundTrip : public ExportFixture {};

TSchedulerRecurrenceInfo RandomSeries(TExportRandom& R, TDateTime Start) {
  TSchedulerRecurrenceInfo info;
  Word year = 0, month = 0, day = 0;
  DecodeDate(Start, year, month, day);
  info.PatternStart = Start;
  info.RecurKind = static_cast<Byte>(R.Pick(4));
  info.Interval = 1 + static_cast<Integer>(R.Pick(3));
  info.DayKind = 0;
  info.DayIndex = day;
  info.YearInterval = 1;
  switch (info.RecurKind) {
    case 0: info.DayKind = 1; break;
    case 1: info.WeekdaySet = static_cast<Byte>((1 << (DayOfWeek(Start) - 1)) | (1 << R.Pick(7))); break;
    case 2: break;
    default: info.Interval = month; break;
  }
  switch (R.Pick(3)) {
    case 0: info.OccurrenceLimit = 1 + static_cast<Integer>(R.Pick(20)); break;
    case 1:
      info.OccurrenceLimit = 0;
      info.RangeEnd = std::floor(Start) + 1 + R.Pick(400);
      break;
    default: info.OccurrenceLimit = -1; break;
  }
  return info;
}

TEST_F(ExportRoundTrip, RandomEventsAndTasksComeBackThroughTheReaders) {
  // Summer time, so that UTC offsets differ over the year; the hour the
  // clocks skip in spring is left out (no event can start in it).
  TLocalZone zone("Europe/Berlin");
  const unsigned rounds = EnvNumber("VX_EXPORT_FUZZ_ROUNDS", 1);
  const unsigned seed = EnvNumber("VX_EXPORT_FUZZ_SEED", 15501);
  TExportRandom random(seed);
  for (unsigned round = 0; round < rounds; ++round) {
    SCOPED_TRACE("seed " + std::to_string(seed) + " round " + std::to_string(round));
    Run(u"DELETE FROM DayViewEvents; ");
    Run(u"DELETE FROM TaskEvents; ");
    std::vector<TExportEvent> events(12 + random.Pick(12));
    for (size_t i = 0; i < events.size(); ++i) {
      TExportEvent& e = events[i];
      e.Subject = random.Text(40, true);
      e.Location = random.Text(20, true);
      e.Notes = random.Notes();
      e.EventID = u"ev" + AnsiToWide(IntToStr(static_cast<Integer>(i))) + random.Text(6, false) +
                  (random.Pick(2) ? u"-VXRSEQ" + AnsiToWide(IntToStr(random.Pick(9))) : u"");
      e.AllDay = random.Pick(4) == 0;
      const TDateTime day = EncodeDate(2023, 1, 1) + random.Pick(1100);
      Integer hour = static_cast<Integer>(random.Pick(24));
      if (hour == 2) hour = 3;
      e.Start = e.AllDay ? day : day + (hour * 60 + random.Pick(60)) / 1440.0;
      e.End = e.AllDay ? day + 1 + random.Pick(3) : e.Start + random.Pick(600) / 1440.0;
      // Nor can one end in it.
      if (!e.AllDay && FormatDateTime("hh", e.End) == "02") e.End += 1.0 / 24;
      e.Created = random.Pick(3) ? day - 3 + 0.5 : 0;
      e.Modified = random.Pick(3) ? day - 1 + 0.25 : 0;
      e.State = static_cast<Integer>(random.Pick(4));
      e.Recurring = random.Pick(2) == 0;
      if (e.Recurring) e.Recurrence = RandomSeries(random, e.Start);
      AppendEvent(e);
    }
    ASSERT_EQ(ExportEventsToICalendar(Dm(), WidePath("round.ics")), static_cast<Integer>(events.size()));
    const std::vector<TICalEvent> read = ReadICalendar(FileBytes(Path("round.ics")));
    ASSERT_EQ(read.size(), events.size());
    for (size_t i = 0; i < events.size(); ++i) {
      SCOPED_TRACE(i);
      const TExportEvent& e = events[i];
      const TICalEvent& r = read[i];
      EXPECT_EQ(r.Summary, AsRead(e.Subject));
      EXPECT_EQ(r.Location, AsRead(e.Location));
      EXPECT_EQ(r.Description, e.Notes);
      // The reader joins UID and SEQUENCE again; an id without the mark
      // gets sequence 0.
      const size_t mark = e.EventID.find(u"-VXRSEQ");
      EXPECT_EQ(r.UID, AsRead(e.EventID) + (mark != WideString::npos && mark > 0 ? u"" : u"-VXRSEQ0"));
      EXPECT_EQ(Digits(r.Start), Digits(e.Start));
      EXPECT_EQ(Digits(ICalStoredEnd(r)), Digits(e.End));
      EXPECT_EQ(ICalAllDay(r), e.AllDay);
      EXPECT_EQ(Digits(r.Created), Digits(e.Created));
      if (e.Modified > 0) EXPECT_EQ(Digits(r.LastModified), Digits(e.Modified));
      EXPECT_EQ(r.State, e.State >= 2 ? 2 : 0);
      TSchedulerRecurrenceInfo info;
      ASSERT_EQ(ICalRecurrence(r, info), e.Recurring);
      if (!e.Recurring) continue;
      // The same occurrences, as far as both go (at most 30).
      TSchedulerOccurrenceCalculator ours(e.Recurrence, e.Start, e.End);
      TSchedulerOccurrenceCalculator theirs(info, r.Start, ICalStoredEnd(r));
      for (Integer n = 0; n < 30; ++n) {
        const bool more = ours.Next();
        ASSERT_EQ(theirs.Next(), more) << "occurrence " << n;
        if (!more) break;
        ASSERT_EQ(Digits(theirs.Current().Start), Digits(ours.Current().Start)) << "occurrence " << n;
      }
    }

    // Tasks as CSV, read by the program's delimited-text reader.
    for (unsigned i = 8 + random.Pick(8); i > 0; --i)
      Append("TaskEvents", [&random](TPlixDBTable& t) {
        t.SetWideString("Subject", random.Text(40, false));
        t.SetWideMemo("Notes", random.Text(80, false));
        t.SetDateTime("DueDate", random.Pick(2) ? EncodeDate(2024, 1, 1) + random.Pick(500) / 7.0 : 0);
        t.SetFloat("PercentComplete", random.Pick(101));
      });
    const auto expected = Texts(u"SELECT * FROM TaskEvents; ");
    ASSERT_EQ(ExportTableToCSV(Dm(), ExportCodeTasks, WidePath("round.csv")),
              static_cast<Integer>(expected.size() - 1));
    EXPECT_EQ(ReadRows(FileBytes(Path("round.csv"))), expected);
  }
}

}  // namespace
