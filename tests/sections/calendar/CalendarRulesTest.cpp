// The calendar window's rules without a window: weeks, navigator layouts,
// users' working hours and visibility, saved view modes, month steps, the
// zone table, the card templates' placeholders and the event card's fields.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "datamodule/CalendarStorage.h"
#include "datamodule/Lookups.h"
#include "datamodule/utils/vx_utils.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Strings.h"
#include "platform/scheduler/Scheduler.h"
#include "platform/scheduler/SchedulerDBStorage.h"
#include "platform/scheduler/SchedulerRecurrenceText.h"
#include "sections/calendar/CalendarEventCard.h"
#include "sections/calendar/CalendarRules.h"
#include "sections/calendar/PreviewCardTemplate.h"

namespace {

// Text is compared as UTF-8 narrow strings, so gtest can print both sides readably when an
// expectation fails.
std::string Utf8(const WideString& Text) { return UTF8Encode(Text); }
WideString Wide(const std::string& Text) { return UTF8Decode(Text); }

// ---- weeks ----

TEST(CalendarWeeks, TheWeekStartsOnTheFirstDayForEveryWeekdayAndFirstDay) {
  // 4 January 2026 is a Sunday; each day of that week at noon against every
  // first day, checked against walking back to the last such weekday.
  const TDateTime sunday = EncodeDate(2026, 1, 4);
  // All 49 pairs of weekday and first day are tried. With w = 2 and f = 5 the date is Tuesday 6
  // January 2026, and the walk goes back four days to Friday 2 January.
  for (Integer w = 0; w < 7; ++w)
    for (Integer f = 0; f < 7; ++f) {
      const TDateTime d = sunday + w + 0.5;
      // This has to hold before the walk below, because the walk trusts WeekdayOf for its
      // reference. It ends only when some day in the past gives f.
      ASSERT_EQ(WeekdayOf(d), w);
      // A TDateTime keeps the day in its whole part and the time in its fraction, so dropping the
      // noon half makes the expected week start a midnight.
      TDateTime walk = std::trunc(d);
      while (WeekdayOf(walk) != f) walk -= 1;
      EXPECT_EQ(StartOfWeekOf(d, f), walk) << "w " << w << " f " << f;
      // At noon on the last day of a week the distance is 6.5 days, so a start one week too early,
      // at 7.5 or more, is caught here as well.
      EXPECT_LE(d - StartOfWeekOf(d, f), 7.0);
    }
}

// For 0 to 6 the result is the input plus one, wrapped at seven, so 6 gives 0. The -1 case shows
// that the fallback is a choice of its own: the same sum would give 0, Sunday, while Monday, 1, is
// expected.
TEST(CalendarWeeks, TheLocaleValueBecomesASundayBasedDay) {
  // 0 Monday .. 6 Sunday in, 0 Sunday .. 6 Saturday out; unreadable is Monday.
  const std::vector<std::pair<Integer, Integer>> cases = {{0, 1}, {1, 2}, {4, 5}, {5, 6}, {6, 0}, {-1, 1}};
  for (auto [in, out] : cases) EXPECT_EQ(FirstDayFromLocale(in), out) << in;
}

TEST(CalendarNavigatorLayout, TheTagGivesColumnsAndRowsWithinOneToFive) {
  struct TCase {
    Integer Tag;
    bool Applies;
    Integer Columns, Rows;
  };
  // The hundreds are the columns and the remainder is the rows, so 305 gives 3 and 5. A tag below
  // 100 does not apply and the outputs stay 0. From 100 on the tag applies even when a part is
  // outside 1 to 5, and that part becomes -1: 412 gives 4 columns and -1 for its 12 rows.
  const std::vector<TCase> cases = {{305, true, 3, 5}, {101, true, 1, 1}, {99, false, 0, 0}, {0, false, 0, 0},
                                    {106, true, 1, -1}, {600, true, -1, -1}, {412, true, 4, -1}};
  for (const TCase& c : cases) {
    Integer columns = 0, rows = 0;
    EXPECT_EQ(NavigatorLayoutOfTag(c.Tag, columns, rows), c.Applies) << c.Tag;
    EXPECT_EQ(columns, c.Columns) << c.Tag;
    EXPECT_EQ(rows, c.Rows) << c.Tag;
  }
}

// ---- calendar users ----

TdvResData User(std::initializer_list<Integer> Days, double Begins, double Ends) {
  TdvResData user;
  // Days are indexes from 0 for Monday to 6 for Sunday. Hours are stored as fractions of a day, so
  // 8 becomes 8/24. Days not listed keep the defaults of the structure.
  for (Integer day : Days) {
    user.IsWorkDay[day] = true;
    user.DayBegins[day] = Begins / 24;
    user.DayEnds[day] = Ends / 24;
  }
  return user;
}

TEST(CalendarWorkHours, TheUsersHoursAreUnitedAndNeverNarrowerThanNoonToOne) {
  // The set has Sunday in bit 0, so Monday to Friday are bits 1 to 5: 2 + 4 + 8 + 16 + 32 = 62,
  // which is 0x3E.
  const Byte mondayToFriday = 0x3E;
  const TCalendarWorkHours office = UnionWorkHours({User({0, 1, 2, 3, 4}, 8, 17), User({0, 1, 2, 3, 4}, 8, 17)});
  EXPECT_EQ(office.WorkDays, mondayToFriday);
  EXPECT_NEAR(office.Start, 8.0 / 24, 1e-9);
  EXPECT_NEAR(office.Finish, 17.0 / 24, 1e-9);
  // Users without any work day give an empty set, and the hours fall back to the smallest span,
  // 12:00 to 13:00.
  const TCalendarWorkHours idle = UnionWorkHours({TdvResData{}, TdvResData{}});
  EXPECT_EQ(idle.WorkDays, 0);
  EXPECT_NEAR(idle.Start, 12.0 / 24, 1e-9);
  EXPECT_NEAR(idle.Finish, 13.0 / 24, 1e-9);
  // A start of 13:30 is later than noon, so noon stands, while the finish of 20:00 is past 13:00
  // and is kept. List index 2 becomes bit 3 because the set begins one day earlier than the list.
  const TCalendarWorkHours late = UnionWorkHours({User({2}, 13.5, 20)});
  EXPECT_EQ(late.WorkDays, 1 << 3);  // Wednesday
  EXPECT_NEAR(late.Start, 12.0 / 24, 1e-9);
  EXPECT_NEAR(late.Finish, 20.0 / 24, 1e-9);
  // Sunday is the list's last day and the set's first bit; a dated begin
  // time counts by its time of day.
  TdvResData weekend = User({5, 6}, 10, 14);
  // Whole days are added, so the fraction is still 10/24. The union then takes the earlier start,
  // 7 rather than 10, and the later finish, 14 rather than 12. List indexes 6, 5 and 0 become bits
  // 0, 6 and 1.
  weekend.DayBegins[6] += 46000;
  const TCalendarWorkHours both = UnionWorkHours({weekend, User({0}, 7, 12)});
  EXPECT_EQ(both.WorkDays, (1 << 0) | (1 << 6) | (1 << 1));
  EXPECT_NEAR(both.Start, 7.0 / 24, 1e-9);
  EXPECT_NEAR(both.Finish, 14.0 / 24, 1e-9);
}

TEST(CalendarUsers, ShowingOneUserKeepsTheOthersAsTheyWere) {
  std::vector<WideString> ids;
  std::vector<bool> visible;
  for (Integer i = 0; i < 120; ++i) {
    ids.push_back(Wide("user" + std::to_string(i)));
    // Index 110 leaves a remainder of 2, so that user starts hidden and showing it is a real
    // change. The list is longer than a hundred, so the user looked for is beyond the first
    // hundred entries.
    visible.push_back(i % 3 == 0);
  }
  const std::vector<bool> after = VisibilityShowingUser(ids, visible, u"user110");
  for (Integer i = 0; i < 120; ++i) {
    if (i == 110)
      EXPECT_TRUE(after[static_cast<size_t>(i)]);
    else
      EXPECT_EQ(after[static_cast<size_t>(i)], visible[static_cast<size_t>(i)]) << i;
  }
  // An id that matches nobody returns the flags unchanged.
  EXPECT_EQ(VisibilityShowingUser(ids, visible, u"nobody"), visible);
  // A hidden user among the first hundred, and two resources of one id.
  ids[4] = u"twice";
  ids[115] = u"twice";
  visible[4] = visible[115] = false;
  // Matching does not stop at the first hit: both entries with the id are turned on, and the
  // neighbour at index 5 keeps its flag.
  const std::vector<bool> twice = VisibilityShowingUser(ids, visible, u"twice");
  EXPECT_TRUE(twice[4]);
  EXPECT_TRUE(twice[115]);
  EXPECT_EQ(twice[5], visible[5]);
}

// ---- views ----

TEST(CalendarViewModes, TheActiveViewIsSavedAsItsMode) {
  // For the day view the second argument, the number of days, decides: 5 is saved as mode 1, while
  // 1, 3 and 7 are all saved as 0. The other kinds have one expected mode each.
  EXPECT_EQ(SavedViewMode(cvkDay, 1), 0);
  EXPECT_EQ(SavedViewMode(cvkDay, 5), 1);
  EXPECT_EQ(SavedViewMode(cvkDay, 7), 0);
  EXPECT_EQ(SavedViewMode(cvkDay, 3), 0);
  EXPECT_EQ(SavedViewMode(cvkWeek, 7), 2);
  EXPECT_EQ(SavedViewMode(cvkWeeks, 5), 3);
  EXPECT_EQ(SavedViewMode(cvkTimeGrid, 1), 5);
  EXPECT_EQ(SavedViewMode(cvkYear, 1), 6);
}

TEST(CalendarPeriods, AMonthStepKeepsTheDayClampedToTheMonth) {
  struct TCase {
    TDateTime From;
    Integer Months;
    TDateTime To;
  };
  // The day is cut to the length of the target month: 31 January becomes 28 February in 2026 and
  // 29 February in the leap year 2028. Steps cross the year in both directions, and the last case
  // keeps its 0.25, which is 06:00.
  const std::vector<TCase> cases = {
      {EncodeDate(2026, 1, 31), 1, EncodeDate(2026, 2, 28)},  {EncodeDate(2028, 1, 31), 1, EncodeDate(2028, 2, 29)},
      {EncodeDate(2026, 3, 31), -1, EncodeDate(2026, 2, 28)}, {EncodeDate(2026, 12, 15), 1, EncodeDate(2027, 1, 15)},
      {EncodeDate(2026, 1, 10), -1, EncodeDate(2025, 12, 10)}, {EncodeDate(2026, 5, 31) + 0.25, 1, EncodeDate(2026, 6, 30) + 0.25}};
  for (const TCase& c : cases) EXPECT_DOUBLE_EQ(MonthStep(c.From, c.Months), c.To) << c.From;
  // The time of the first day is dropped, so a start at 0.7 of 2 March still gives three
  // consecutive midnights.
  EXPECT_EQ(DaysFrom(EncodeDate(2026, 3, 2) + 0.7, 3),
            (std::vector<TDateTime>{EncodeDate(2026, 3, 2), EncodeDate(2026, 3, 3), EncodeDate(2026, 3, 4)}));
}

TEST(CalendarZones, ANameChoosesTheFirstEqualZone) {
  // The last two zones share name and offset and differ only in id. A search by name therefore
  // stops at index 1, and only the id can reach index 2.
  std::vector<TcxSchedulerTimeZone> zones = {
      {"A/One", u"(UTC+01:00) A", 60}, {"B/Two", u"(UTC+02:00) B", 120}, {"C/Two", u"(UTC+02:00) B", 120}};
  EXPECT_EQ(ZoneIndexByName(zones, u"(UTC+02:00) B"), 1);
  EXPECT_EQ(ZoneIndexByName(zones, u"(UTC+03:00) C"), -1);
  EXPECT_EQ(ZoneIndexById(zones, "C/Two"), 2);
  EXPECT_EQ(ZoneIndexById(zones, "D/None"), -1);
  // The system's table holds the design zone, sorted by offset.
  const std::vector<TcxSchedulerTimeZone> system = TcxScheduler::TimeZones();
  ASSERT_FALSE(system.empty());
  EXPECT_GE(ZoneIndexById(system, "Etc/GMT+6"), 0);
  // Neighbours may have equal offsets, so the order is checked with less-or-equal. Starting at 1
  // keeps i - 1 inside the table.
  for (size_t i = 1; i < system.size(); ++i) EXPECT_LE(system[i - 1].BiasMinutes, system[i].BiasMinutes);
}

// ---- card templates ----

TEST(PreviewCardTemplateWalk, PlaceholdersAreReplacedFromTheLeft) {
  // The second member of a value marks it as ready markup. Only Link sets it, so Link goes in
  // unchanged while the other values are escaped. An unlisted name comes back in brackets, which
  // shows in the filled line exactly what name was passed after trimming.
  const auto resolve = [](const WideString& Name) -> TPreviewCardValue {
    if (Name == u"Subject") return {u"Tea & <b>cake</b>"};
    if (Name == u"Notes") return {u"one\rtwo"};
    if (Name == u"Link") return {u"<a href=\"x\">x</a>", true};
    if (Name == u"Odd Name") return {u"odd"};
    return {u"[" + Name + u"]"};
  };
  struct TCase {
    std::string Line, Filled;
  };
  // A placeholder runs up to the next bar, and the tilde before that bar may be absent, so
  // "|~Field=Y|" is filled. With no closing bar the rest of the line stays as written. Spaces
  // before the name and quotes around it are removed, even when the quotes do not match. A
  // carriage return in a value becomes a line break element.
  const std::vector<TCase> cases = {
      {"<p>|~Field=Subject~|</p>", "<p>Tea &amp; &lt;b&gt;cake&lt;/b&gt;</p>"},
      {"|~Field=Notes~|", "one<br>two"},
      {"|~Field=Link~| and |~Field=  Other~|", "<a href=\"x\">x</a> and [Other]"},
      {"|~Field=\"Odd Name\"~|", "odd"},
      {"|~Field='Odd Name\"~|", "odd"},
      {"a |~Field=X~| b |~Field=Y~", "a [X] b |~Field=Y~"},
      {"no placeholder | here", "no placeholder | here"},
      {"|~Field=Y|", "[Y]"},
      {"", ""}};
  for (const TCase& c : cases) EXPECT_EQ(Utf8(TPreviewCardTemplate::FillLine(Wide(c.Line), resolve)), c.Filled) << c.Line;
  // Lines are joined with a line feed between them and none after the last.
  EXPECT_EQ(Utf8(TPreviewCardTemplate::Fill({u"|~Field=A~|", u"b"}, resolve)), "[A]\nb");
  // In card text a carriage return becomes a line break element and the line feed after it is
  // kept. The attribute form below escapes the quote but leaves the carriage return alone.
  EXPECT_EQ(Utf8(HtmlEscapeCardText(u"\"q\" 'a' <x>&\r\n")), "&quot;q&quot; &#39;a&#39; &lt;x&gt;&amp;<br>\n");
  EXPECT_EQ(Utf8(HtmlEscapeAttribute(u"a\"b\rc")), "a&quot;b\rc");
}

// A DayViewEvents row of the card as a map.
class TMapRow : public TEventCardRow {
public:
  std::map<std::string, WideString> Texts;
  std::map<std::string, TDateTime> Dates;
  std::map<std::string, Integer> Ints;
  std::map<std::string, bool> Bools;
  std::string Recurrence;
  // A column exists when its name is a key in one of the four maps, whatever its value. DueDate
  // held as 0 is thus a present but empty column, unlike a name that is in none of them.
  bool HasColumn(const AnsiString& Name) const override {
    return Texts.count(Name) || Dates.count(Name) || Ints.count(Name) || Bools.count(Name);
  }
  bool IsDateTimeColumn(const AnsiString& Name) const override { return Dates.count(Name) > 0; }
  WideString Text(const AnsiString& Name) const override {
    auto it = Texts.find(Name);
    return it != Texts.end() ? it->second : WideString();
  }
  TDateTime DateTime(const AnsiString& Name) const override {
    auto it = Dates.find(Name);
    return it != Dates.end() ? it->second : 0;
  }
  Integer Int(const AnsiString& Name) const override {
    auto it = Ints.find(Name);
    return it != Ints.end() ? it->second : 0;
  }
  bool Bool(const AnsiString& Name) const override {
    auto it = Bools.find(Name);
    return it != Bools.end() && it->second;
  }
  // The name is ignored: whichever byte column is asked for, the row answers with its recurrence
  // text.
  AnsiString Bytes(const AnsiString&) const override { return Recurrence; }
  // The table and id are put into the answer, so an expectation such as "AppTypes#3" proves which
  // table and which column were used.
  WideString LookupName(const AnsiString& Table, Integer Id) const override {
    return Wide(Table + "#" + std::to_string(Id));
  }
  // Colours hold red in the lowest byte, so 0x0000FF from AppTypes must come out as "#FF0000", and
  // 0xFF0000 from the other table as "#0000FF".
  Integer LookupColor(const AnsiString& Table, Integer) const override { return Table == "AppTypes" ? 0x0000FF : 0xFF0000; }
};

// Only the text is returned. Tests that care about the markup flag call EventPreviewField
// themselves.
std::string Field(const TMapRow& Row, const char* Name) { return Utf8(EventPreviewField(Row, Wide(Name)).Text); }

TEST(EventCardFields, EachFieldReadsItsColumns) {
  TMapRow row;
  const TDateTime june3 = EncodeDate(2026, 6, 3);
  row.Dates = {{"StartDate", june3 + 9.0 / 24}, {"EndDate", june3 + 10.5 / 24}, {"ReminderDate", june3 + 8.0 / 24},
               {"CreatedOn", EncodeDate(2026, 5, 1) + 0.5}, {"DueDate", 0}};
  row.Ints = {{"EventType", 0}, {"Options", 0}, {"GenericType", 3}, {"GenericCategory", 4}};
  row.Texts = {{"Subject", u"Plan <all>"}, {"Contact", u"Ann"}, {"Location", u"Room 4"}};
  row.Bools = {{"Reminder", false}};
  EXPECT_EQ(Field(row, "Recurrence"), "Not a recurring event.");
  EXPECT_EQ(Field(row, "GenericType"), "AppTypes#3");
  EXPECT_EQ(Field(row, "GenericClass"), "AppCategories#4");
  EXPECT_EQ(Field(row, "GenericTypeColor"), "#FF0000");
  EXPECT_EQ(Field(row, "GenericClassColor"), "#0000FF");
  // The reminder date is filled in, but the Reminder flag is off, so the field is empty until the
  // flag is set below.
  EXPECT_EQ(Field(row, "ReminderDate"), "");
  row.Bools["Reminder"] = true;
  // The expected text comes from the same formatter as the field's, so the test holds under
  // different date and time formats.
  EXPECT_EQ(Field(row, "ReminderDate"), FormatDateTime("dddddd", june3));
  EXPECT_EQ(Field(row, "ReminderTime"), FormatDateTime("tt", june3 + 8.0 / 24));
  EXPECT_EQ(Field(row, "StartDate"), FormatDateTime("dddddd", june3));
  EXPECT_EQ(Field(row, "StartTime"), FormatDateTime("tt", june3 + 9.0 / 24));
  EXPECT_EQ(Field(row, "EndTime"), FormatDateTime("tt", june3 + 10.5 / 24));
  EXPECT_EQ(Field(row, "Reference"), "Ann");
  EXPECT_EQ(Field(row, "Location"), "Room 4");
  EXPECT_EQ(Field(row, "Duration"), SignedDurationText(june3 + 9.0 / 24, june3 + 10.5 / 24));
  EXPECT_EQ(Field(row, "CreatedOn"), DateTimeToShortText(EncodeDate(2026, 5, 1) + 0.5));
  EXPECT_EQ(Field(row, "DueDate"), "");
  // A column's text goes in as text: the template's filling escapes it.
  EXPECT_EQ(Field(row, "Subject"), "Plan <all>");
  EXPECT_FALSE(EventPreviewField(row, u"Subject").Markup);
  EXPECT_EQ(Field(row, "NoSuchField"), "Unknown Field:NoSuchField");
  // An all-day event from 3 to 4 June ends at the midnight of 5 June.
  row.Ints["Options"] = EventOptionAllDay;
  // The stored end is exclusive, so the displayed end date must be one day earlier than the stored
  // midnight.
  row.Dates["StartDate"] = june3;
  row.Dates["EndDate"] = EncodeDate(2026, 6, 5);
  EXPECT_EQ(Field(row, "EndDate"), FormatDateTime("dddddd", EncodeDate(2026, 6, 4)));
}

TEST(EventCardFields, TheRecurrenceTextFollowsTheEventKind) {
  TMapRow row;
  const TDateTime start = EncodeDate(2026, 6, 3) + 9.0 / 24;
  row.Dates = {{"StartDate", start}, {"EndDate", start + 1.0 / 24}};
  TSchedulerRecurrenceInfo weekly;
  weekly.RecurKind = 1;
  // Bits 1 and 5 are Monday and Friday, counted from Sunday as bit 0. The last expectation of this
  // test confirms it in words.
  weekly.WeekdaySet = (1 << 1) | (1 << 5);
  weekly.Interval = 1;
  row.Recurrence = weekly.SaveToText();
  // The text starts with a space and follows a prefix that ends in one, so two spaces in a row are
  // part of the expected result.
  const std::string timed = " occurs " + Utf8(RecurrenceDescription(weekly)) + " from " + FormatDateTime("t", start) +
                            " to " + FormatDateTime("t", start + 1.0 / 24);
  struct TCase {
    Integer Type, Options;
    std::string Text;
  };
  const std::vector<TCase> cases = {
      {etPattern, 0, "A recurring event " + timed},
      {etCustom, 0, "Customized recurring event " + timed},
      {etOccurrence, 0, "recurring event "},
      {etException, 0, "recurring event "},
      {etPattern, EventOptionAllDay, "A recurring event  occurs " + Utf8(RecurrenceDescription(weekly)) + " for the whole day "}};
  for (const TCase& c : cases) {
    // Both columns are replaced for each case. An occurrence and an exception give the prefix
    // alone, although the row still carries the recurrence data.
    row.Ints = {{"EventType", c.Type}, {"Options", c.Options}};
    EXPECT_EQ(Field(row, "Recurrence"), c.Text) << c.Type;
  }
  // The expected texts above are built with RecurrenceDescription itself, so an empty description
  // would pass there. This checks its words on their own.
  EXPECT_NE(Utf8(RecurrenceDescription(weekly)).find("Monday and Friday"), std::string::npos);
}

TEST(EventCardFields, AttachmentsBecomeEscapedFileLinks) {
  TMapRow row;
  // Each line is a path, a tab and more text. Lines without a tab or with an empty path are
  // skipped, leaving two links. In the target the colon becomes a bar and backslashes become
  // slashes. The shown text keeps the full path, or in the HLNP field only the part after the last
  // backslash.
  row.Texts = {{"Attachments", u"C:\\Docs\\a.pdf\tReport\r\nno tab here\r\n\tempty path\r\nD:\\x\\<b>&.txt\tmore"}};
  EXPECT_EQ(Field(row, "AttachmentsHL"),
            "<a href=\"file:///C|/Docs/a.pdf\">C:\\Docs\\a.pdf</a><br>"
            "<a href=\"file:///D|/x/&lt;b&gt;&amp;.txt\">D:\\x\\&lt;b&gt;&amp;.txt</a><br>");
  EXPECT_EQ(Field(row, "AttachmentsHLNP"),
            "<a href=\"file:///C|/Docs/a.pdf\">a.pdf</a><br><a href=\"file:///D|/x/&lt;b&gt;&amp;.txt\">&lt;b&gt;&amp;.txt</a><br>");
  EXPECT_TRUE(EventPreviewField(row, u"AttachmentsHL").Markup);
  // A quote in a path cannot close the link's target early.
  row.Texts["Attachments"] = u"C:\\a\" onclick=\"x.pdf\tt";
  EXPECT_EQ(Field(row, "AttachmentsHLNP"), "<a href=\"file:///C|/a&quot; onclick=&quot;x.pdf\">a&quot; onclick=&quot;x.pdf</a><br>");
  // No attachments give an empty string, without a stray line break.
  row.Texts["Attachments"] = u"";
  EXPECT_EQ(Field(row, "AttachmentsHL"), "");
}

TEST(EventCardFields, TheMissingTemplatePageNamesThePath) {
  // The page is compared whole, so a change in its markup fails as well as a wrong path.
  const std::string page = Utf8(MissingCardTemplatePage(u"/data/PreviewCards/Event/Details.html"));
  EXPECT_EQ(page,
            "<body bgcolor=\"Window\" text=\"WindowText\" leftmargin=20 marginwidth=20><p><font size=2>Preview Card "
            "file<br><b>/data/PreviewCards/Event/Details.html</b><br>cannot be found.<br></p></body>");
}

}  // namespace
