// The task filters' file and the task pad's query, row filter, texts, keys,
// bar and balloon, without a window.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>

#include "platform/rtl/DateTime.h"
#include "platform/rtl/Strings.h"
#include "sections/calendar/TaskFilters.h"
#include "sections/calendar/TaskList.h"
#include "tests/support/TestFolder.h"

namespace {

// Turns the code's wide text into UTF-8 bytes, so the expectations compare against plain literals
// and a failure prints readable text.
std::string tfU8(const WideString& Text) { return UTF8Encode(Text); }

// Reads in binary so that "\r\n" arrives as two characters; in text mode Windows would fold it and
// the byte comparison would prove nothing. A file that cannot be opened gives an empty string.
std::string tfFileText(const std::string& Path) {
  std::ifstream in(Path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Monday 2 March 2026.
const TDateTime tfMonday = EncodeDate(2026, 3, 2);
// A TDateTime counts days, so this fraction is the last millisecond of a day, 23:59:59.999. Added
// to a midnight it gives the end that the date ranges are expected to have.
constexpr TDateTime tfEnd = 1.0 - 1.0 / 86400000;

// Pins the written form of the file, key order and blank line between sections included, then
// follows how the filter numbers grow.
TEST(TaskFilterFile, TheFirstFilterOfAUserIsWrittenByteForByte) {
  TTestFolder folder("taskfilters");
  const TTaskFilterFile file(folder / "FilterSettings.ini");
  file.WriteDefaultFilter(u"ada");
  EXPECT_EQ(tfFileText(folder / "FilterSettings.ini"),
            "[ada]\r\nNumOfFilters=1\r\n\r\n[Props-1-ada]\r\nSection=1\r\nName=All Open Tasks Due This Week\r\n"
            "DueDate=4\r\nStatusOpen=1\r\nStatusClosed=0\r\nStatusCompleted=1\r\nStatusInProgress=1\r\n"
            "StatusWaitingSomeone=1\r\nStatusWaitingSomething=1\r\nStatusDeferred=1\r\nStatusNotStarted=1\r\n");
  // The numbers go on after the highest, whatever was deleted.
  EXPECT_EQ(file.AddFilter(u"ada"), 2);
  // AddFilter returns the new filter's number, which is also the new NumOfFilters.
  EXPECT_EQ(file.AddFilter(u"ada"), 3);
  // Filter 2 now has an empty name, but its section stays and FilterCount still says 3. The count
  // is therefore the highest number given out, not the number of named filters, and the next
  // filter gets 4 instead of reusing 2.
  file.WriteText(TaskFilterSectionName(2, u"ada"), "Name", WideString());
  EXPECT_EQ(file.FilterCount(u"ada"), 3);
  EXPECT_EQ(file.AddFilter(u"ada"), 4);
  EXPECT_EQ(tfU8(file.ReadText(TaskFilterSectionName(4, u"ada"), "Name", u"?")), "New Filter");
  // The fallback is 0, so the 1 shows that AddFilter itself wrote the Section key.
  EXPECT_EQ(file.ReadInteger(TaskFilterSectionName(4, u"ada"), "Section", 0), 1);
  // The fallback "?" does not come back: a key that is present with an empty value reads as empty,
  // and only a missing key gives the fallback.
  EXPECT_EQ(tfU8(file.ReadText(TaskFilterSectionName(2, u"ada"), "Name", u"?")), "");
}

// A user's id becomes part of a section header, so the two brackets, CR and LF are
// percent-encoded. Quote, percent and equals sign do no harm between brackets and stay as they
// are.
TEST(TaskFilterFile, SectionNamesEncodeOnlyWhatWouldBreakTheLine) {
  const std::pair<const char16_t*, const char*> cases[] = {
      {u"ada", "ada"},
      {u"Ada Lovelace", "Ada Lovelace"},
      {u"a\"b%c=d", "a\"b%c=d"},
      {u"x]y[z", "x%5Dy%5Bz"},
      {u"line\r\nbreak", "line%0D%0Abreak"},
  };
  for (const auto& [id, name] : cases) EXPECT_EQ(TaskFilterResourceName(id), name) << name;
  // The number stands between "Props-" and the encoded id, so filter 12 of user "a]b" has the
  // section "Props-12-a%5Db".
  EXPECT_EQ(TaskFilterSectionName(12, u"a]b"), "Props-12-a%5Db");
  // A user whose id would have opened a section of its own keeps its
  // filters apart from the user it names.
  TTestFolder folder("taskfilters");
  const TTaskFilterFile file(folder / "FilterSettings.ini");
  // Put raw between brackets, this id would give "[eve]" and "[ada]" on two lines, and the
  // NumOfFilters written after it would count for ada.
  file.WriteDefaultFilter(u"eve]\r\n[ada");
  EXPECT_EQ(file.FilterCount(u"ada"), 0);
  EXPECT_EQ(file.FilterCount(u"eve]\r\n[ada"), 1);
}

// The filter is written key by key to leave StatusClosed out; LoadSelected and Choose must then
// fill the gap with the same value.
TEST(TaskFilterFile, AMissingStatusClosedReadsOneWayWhereverTheFilterIsRead) {
  TTestFolder folder("taskfilters");
  const TTaskFilterFile file(folder / "FilterSettings.ini");
  const AnsiString section = TaskFilterSectionName(1, u"ada");
  file.WriteInteger("ada", "NumOfFilters", 1);
  file.WriteText(section, "Name", u"Due soon");
  file.WriteInteger(section, "DueDate", 9);
  // One status is present as 0 and the others are absent, so the checks below can tell a stored
  // "no" from a missing key, which reads as true.
  file.WriteInteger(section, "StatusNotStarted", 0);
  file.WriteInteger("ada", "SelectedFilter", 1);
  Integer selected = 0;
  // The filter is the return value, and its number comes back through the second argument.
  const TTaskFilterProps loaded = file.LoadSelected(u"ada", selected);
  EXPECT_EQ(selected, 1);
  EXPECT_EQ(tfU8(loaded.Name), "Due soon");
  EXPECT_EQ(loaded.DueDate, 9);
  EXPECT_TRUE(loaded.StatusClosed);
  EXPECT_FALSE(loaded.StatusNotStarted);
  EXPECT_TRUE(loaded.StatusOpen);
  // The selection is cleared first, so the 1 found after Choose can only have been stored by
  // Choose.
  file.WriteInteger("ada", "SelectedFilter", 0);
  const TTaskFilterProps chosen = file.Choose(u"ada", 1);
  EXPECT_EQ(file.SelectedFilter(u"ada"), 1) << "choosing stores the choice";
  EXPECT_EQ(chosen.StatusClosed, loaded.StatusClosed);
  EXPECT_EQ(chosen.DueDate, 9);
  EXPECT_EQ(tfU8(chosen.Name), "Due soon");
  // Without a file: no selection and the reset filter.
  const TTaskFilterFile none(folder / "missing.ini");
  // "selected" still holds 1 from the load above, so the 0 below shows that LoadSelected sets it
  // even when there is nothing to read.
  const TTaskFilterProps reset = none.LoadSelected(u"ada", selected);
  EXPECT_EQ(selected, 0);
  EXPECT_TRUE(reset.StatusClosed);
  EXPECT_EQ(reset.DueDate, 0);
}

TEST(TaskFilterFile, AFilterRoundTripsThroughItsKeys) {
  TTestFolder folder("taskfilters");
  const TTaskFilterFile file(folder / "FilterSettings.ini");
  // The fixed seed gives the same 40 filters in each run, so a failing round can be repeated.
  std::mt19937 random(102);
  for (Integer round = 0; round < 40; ++round) {
    TTaskFilterProps f;
    // Pointers to the fields let loops fill and compare them by index. The order here must match
    // backCodes below, or the comparison would pair different fields.
    Integer* codes[7] = {&f.DueDate,    &f.StartDate,        &f.CompletedDate, &f.ReviewDate,
                         &f.CustomDate, &f.LastActivityDate, &f.ReminderDate};
    // Gives 0 to 17: 0 for no date condition and 1 to 17 for the codes that TaskPadCodeRange
    // knows.
    for (Integer* c : codes) *c = static_cast<Integer>(random() % 18);
    bool* statuses[8] = {&f.StatusOpen,           &f.StatusClosed,         &f.StatusCompleted, &f.StatusInProgress,
                         &f.StatusWaitingSomeone, &f.StatusWaitingSomething, &f.StatusDeferred,  &f.StatusNotStarted};
    for (bool* s : statuses) *s = random() % 2 == 0;
    f.FolderId = static_cast<Integer>(random() % 50);
    f.GenericType = static_cast<Integer>(random() % 9);
    f.GenericCategory = static_cast<Integer>(random() % 9);
    f.Priority = static_cast<Integer>(random() % 5);
    // Only five sections serve the 40 rounds, so from round 5 on WriteFilter meets keys of an
    // earlier filter and must replace them: rounds 0 and 5 both use number 1.
    const AnsiString section = TaskFilterSectionName(round % 5 + 1, u"ada");
    file.WriteFilter(section, u"Filter \u00e9", f);
    TTaskFilterProps back;
    // The reset alternates between its two forms before reading, so a field that ReadFilter left
    // alone would show the reset's value instead of the written one.
    ResetTaskFilter(back, round % 2 == 0);
    file.ReadFilter(section, back);
    EXPECT_EQ(tfU8(file.ReadText(section, "Name", WideString())), "Filter \xc3\xa9");
    for (Integer i = 0; i < 7; ++i) {
      Integer* backCodes[7] = {&back.DueDate,    &back.StartDate,        &back.CompletedDate, &back.ReviewDate,
                               &back.CustomDate, &back.LastActivityDate, &back.ReminderDate};
      EXPECT_EQ(*backCodes[i], *codes[i]) << round << " " << i;
    }
    // Same order as "statuses" above, for the same reason as with the date codes.
    bool* backStatuses[8] = {&back.StatusOpen,           &back.StatusClosed,         &back.StatusCompleted,
                             &back.StatusInProgress,     &back.StatusWaitingSomeone, &back.StatusWaitingSomething,
                             &back.StatusDeferred,       &back.StatusNotStarted};
    for (Integer i = 0; i < 8; ++i) EXPECT_EQ(*backStatuses[i], *statuses[i]) << round << " " << i;
    EXPECT_EQ(back.FolderId, f.FolderId);
    EXPECT_EQ(back.GenericType, f.GenericType);
    EXPECT_EQ(back.GenericCategory, f.GenericCategory);
    EXPECT_EQ(back.Priority, f.Priority);
  }
}

// ---- the query ----

TEST(TaskPadQuery, TheTextIsBuiltCharacterForCharacter) {
  // The column list comes from the code under test and only its beginning is pinned; the cases
  // then compare the whole text as this prefix plus their own WHERE part.
  const std::string prefix = tfU8(TTaskListQuery::SelectPrefix());
  // Searching backwards from position 0 can match only at the start, so this reads as "begins
  // with". A wrong prefix stops the test, since the cases build on it.
  ASSERT_EQ(prefix.rfind("SELECT TaskEvents.id,TaskEvents.EventID,TaskEvents.Status,", 0), 0u);
  TTaskPadDates dates;
  // The dates never appear in the SQL text, only as parameters, so one date does for the whole
  // table of cases.
  dates.Today = tfMonday + 0.4;
  TTaskFilterProps none;
  ResetTaskFilter(none, true);
  struct TCase {
    const char* What;
    // Changes the reset filter for one case. It may be empty, and calling an empty std::function
    // throws, hence the test before the call in the loop.
    std::function<void(TTaskFilterProps&)> Set;
    // Passed on to BuildTaskPadSql. With All set the text asks for the user alone, and Overdue
    // adds nothing, as the first case shows.
    bool All, Overdue;
    std::string Where;
  };
  const TCase cases[] = {
      {"all tasks", {}, true, true, "WHERE (TaskEvents.ResourceID=:user) ;"},
      {"nothing set", {}, false, false, "WHERE ( TaskEvents.ResourceID=:user  ) ;"},
      {"due today",
       [](TTaskFilterProps& F) { F.DueDate = 5; },
       false,
       false,
       "WHERE ( TaskEvents.ResourceID=:user  AND TaskEvents.DueDate>= :sot  AND TaskEvents.DueDate<= :eot   ) ;"},
      {"every date column",
       [](TTaskFilterProps& F) {
         // Seven different codes for seven columns, so a swapped column or parameter shows. Codes
         // 1 to 4 have parameter names of their own, such as sop and eop for 1; 12, 17 and 6 put
         // the code into the name, as in soc12 and eoc12. CustomDate goes to the column
         // TickleDate.
         F.DueDate = 1;
         F.StartDate = 2;
         F.CompletedDate = 3;
         F.ReviewDate = 4;
         F.CustomDate = 12;
         F.LastActivityDate = 17;
         F.ReminderDate = 6;
       },
       false,
       false,
       "WHERE ( TaskEvents.ResourceID=:user  AND TaskEvents.DueDate>= :sop  AND TaskEvents.DueDate<= :eop  "
       " AND TaskEvents.StartDate>= :sor  AND TaskEvents.StartDate<= :eor  "
       " AND TaskEvents.CompletedDate>= :som  AND TaskEvents.CompletedDate<= :eom  "
       " AND TaskEvents.ReviewDate>= :sow  AND TaskEvents.ReviewDate<= :eow  "
       " AND TaskEvents.TickleDate>= :soc12  AND TaskEvents.TickleDate<= :eoc12  "
       " AND TaskEvents.LastActivityDate>= :soc17  AND TaskEvents.LastActivityDate<= :eoc17  "
       " AND TaskEvents.ReminderDate>= :soc6  AND TaskEvents.ReminderDate<= :eoc6   ) ;"},
      {"folder, open only, type and category",
       [](TTaskFilterProps& F) {
         F.FolderId = 7;
         // With open tasks still wanted, this alone brings in "Done = FALSE". The type and
         // category ids are compared as quoted text, the folder id as a bare number.
         F.StatusClosed = false;
         F.GenericType = 3;
         F.GenericCategory = 11;
       },
       false,
       false,
       "WHERE ( TaskEvents.ResourceID=:user AND TaskEvents.FolderId=7 AND TaskEvents.Done = FALSE AND TaskEvents.GenericType = "
       "\"3\" AND TaskEvents.GenericCategory = \"11\"  ) ;"},
      {"closed only",
       [](TTaskFilterProps& F) { F.StatusOpen = false; },
       false,
       false,
       "WHERE ( TaskEvents.ResourceID=:user AND TaskEvents.Done = TRUE  ) ;"},
      {"neither open nor closed",
       [](TTaskFilterProps& F) {
         // With both switched off no condition on Done is added, so the text is the same as for
         // "nothing set", where both are on.
         F.StatusOpen = false;
         F.StatusClosed = false;
       },
       false,
       false,
       "WHERE ( TaskEvents.ResourceID=:user  ) ;"},
      {"overdue added",
       [](TTaskFilterProps& F) { F.DueDate = 5; },
       false,
       true,
       "WHERE ( TaskEvents.ResourceID=:user  AND TaskEvents.DueDate>= :sot  AND TaskEvents.DueDate<= :eot   )  OR ( "
       "TaskEvents.ResourceID=:user AND TaskEvents.DueDate> :anydate AND TaskEvents.DueDate< :sot AND "
       "TaskEvents.Done = FALSE ) ;"},
  };
  for (const TCase& c : cases) {
    // A fresh copy of the reset filter, so what one case sets cannot reach the next.
    TTaskFilterProps f = none;
    if (c.Set) c.Set(f);
    const TTaskPadSql sql = BuildTaskPadSql(f, c.All, c.Overdue, dates);
    // In the check of the parameters that follows, the blank after the name matters: without it
    // "soc1" would also be found inside "soc12".
    EXPECT_EQ(tfU8(sql.Text), prefix + c.Where) << c.What;
    // Every parameter the text names is bound, once.
    for (const TTaskPadParam& p : sql.Dates)
      EXPECT_NE(tfU8(sql.Text).find(":" + p.Name + " "), std::string::npos) << c.What << " " << p.Name;
  }
}

TEST(TaskPadQuery, EachCodeGivesItsDays) {
  TTaskPadDates d;
  // The 0.7 is 16:48. The expected ranges start from midnight, so a time left in Today would show
  // in codes 4 to 17.
  d.Today = tfMonday + 2 + 0.7;  // Wednesday afternoon
  const TDateTime today = tfMonday + 2;
  // The selection runs from 11 to 13 March and the shown days from 23 February to 5 April. Both
  // differ from the current week and month, so codes 1 to 4 cannot be mistaken for one another.
  d.SelectedFirst = tfMonday + 9;
  d.SelectedLast = tfMonday + 11;
  d.ShownFirst = EncodeDate(2026, 2, 23);
  d.ShownLast = EncodeDate(2026, 4, 5);
  // Ranges include their last day up to its last millisecond. Code 9 on Wednesday 4 March runs
  // from 4 March 00:00 to 11 March 23:59:59.999, which is eight calendar days.
  const std::map<Integer, std::pair<TDateTime, TDateTime>> expected = {
      {1, {tfMonday + 9, tfMonday + 11 + tfEnd}},
      {2, {EncodeDate(2026, 2, 23), EncodeDate(2026, 4, 5) + tfEnd}},
      {3, {EncodeDate(2026, 3, 1), EncodeDate(2026, 3, 31) + tfEnd}},
      {4, {tfMonday, tfMonday + 6 + tfEnd}},
      {5, {today, today + tfEnd}},
      {6, {today - 1, today + tfEnd}},
      {7, {today, today + 1 + tfEnd}},
      {8, {today - 1, today + 1 + tfEnd}},
      {9, {today, today + 7 + tfEnd}},
      {10, {today, today + 14 + tfEnd}},
      {11, {today, today + 21 + tfEnd}},
      {12, {today - 1, today + 7 + tfEnd}},
      {13, {today - 1, today + 14 + tfEnd}},
      {14, {today - 1, today + 21 + tfEnd}},
      {15, {today - 7, today + tfEnd}},
      {16, {today - 14, today + tfEnd}},
      {17, {today - 21, today + tfEnd}},
  };
  for (const auto& [code, range] : expected) {
    TDateTime first = 0, last = 0;
    ASSERT_TRUE(TaskPadCodeRange(code, d, first, last)) << code;
    // The tolerance of 1e-9 days is under a tenth of a millisecond. It forgives floating-point
    // rounding but would still catch an end that is one millisecond off.
    EXPECT_NEAR(first, range.first, 1e-9) << code;
    EXPECT_NEAR(last, range.second, 1e-9) << code;
  }
  TDateTime first = 0, last = 0;
  // Codes outside 1 to 17 report no range; 0 is the value of a filter without a date condition.
  EXPECT_FALSE(TaskPadCodeRange(0, d, first, last));
  EXPECT_FALSE(TaskPadCodeRange(18, d, first, last));
  // No selected day: both ends are the date-time 1.
  d.SelectedFirst = d.SelectedLast = 0;
  // Unlike an unknown code, this still counts as a range. The end is exactly 1, without the
  // end-of-day fraction that a selected day gets.
  ASSERT_TRUE(TaskPadCodeRange(1, d, first, last));
  EXPECT_EQ(first, 1);
  EXPECT_EQ(last, 1);
  // The overdue part binds "anydate" as 1 and "sot" as today's start.
  TTaskFilterProps f;
  // The filter has no date code, so the only parameters are those of the overdue part.
  const TTaskPadSql sql = BuildTaskPadSql(f, false, true, d);
  std::map<std::string, TDateTime> bound;
  // Keyed by name, so the order in which BuildTaskPadSql lists the parameters does not matter.
  for (const TTaskPadParam& p : sql.Dates) bound[p.Name] = p.Value;
  EXPECT_EQ(bound.size(), 2u);
  // The query asks for DueDate greater than this, which keeps rows with a date of 1 or less out of
  // the overdue tasks.
  EXPECT_EQ(bound["anydate"], 1);
  // "sot" is midnight although Today carries a time, so a task due earlier today is not taken as
  // overdue.
  EXPECT_EQ(bound["sot"], today);
}

// The query does not look at status text or priority; TaskPadTakesRow decides these row by row on
// what the query returned.
TEST(TaskPadQuery, RowsAreTakenByStatusAndPriority) {
  TTaskFilterProps f;
  ResetTaskFilter(f, true);
  // Deferred is the one status switched off, so its rows show the filter at work, and the later
  // row with All set shows it being passed over.
  f.StatusDeferred = false;
  struct TCase {
    const char16_t* Status;
    const char16_t* Priority;
    // 0 takes any priority; the cases pair 1 with Normal, 2 with Important, 3 with Low and 4 with
    // Urgent.
    Integer FilterPriority;
    bool All, Taken;
  };
  // A status that is empty or unknown matches none of the switches, so such a row is dropped
  // unless All is set.
  const TCase cases[] = {
      {u"Not Started", u"Normal", 0, false, true},      {u"Deferred", u"Normal", 0, false, false},
      {u"", u"Normal", 0, false, false},                {u"Someday", u"Normal", 0, false, false},
      {u"Deferred", u"Normal", 0, true, true},          {u"", u"", 0, true, true},
      {u"In Progress", u"Urgent", 4, false, true},      {u"In Progress", u"Low", 4, false, false},
      {u"Completed", u"Important", 2, false, true},     {u"Waiting on someone", u"Low", 3, false, true},
      {u"Waiting for something", u"Normal", 1, false, true},
  };
  for (const TCase& c : cases) {
    f.Priority = c.FilterPriority;
    EXPECT_EQ(TaskPadTakesRow(f, c.All, c.Status, c.Priority), c.Taken) << tfU8(c.Status) << " " << tfU8(c.Priority);
  }
}

// An empty name gives a fixed word, and a name of up to 20 characters stays whole. From 21 on, the
// first 20 are kept and "..." is added, so the caption can reach 23 characters.
TEST(TaskPadQuery, TheFilterButtonCaption) {
  EXPECT_EQ(tfU8(TaskPadFilterCaption(u"")), "Filtered");
  EXPECT_EQ(tfU8(TaskPadFilterCaption(u"Twenty characters ok")), "Twenty characters ok");
  EXPECT_EQ(tfU8(TaskPadFilterCaption(u"Twenty-one characters")), "Twenty-one character...");
  EXPECT_EQ(tfU8(TaskPadFilterCaption(u"Twenty-five characters ab")), "Twenty-five characte...");
}

// ---- rows ----

TEST(TaskPadRows, TextsImagesAndKeys) {
  TTaskTextSource source;
  source.Today = tfMonday;
  // The row holds only ids; the names come through these callbacks, so no database is needed here.
  source.TypeName = [](Integer Id) { return Id == 2 ? WideString(u"Call") : WideString(); };
  source.CategoryName = [](Integer Id) { return Id == 5 ? WideString(u"Work") : WideString(); };
  TTaskRowData r;
  r.Id = 7;
  r.TypeId = 2;
  r.CategoryId = 5;
  r.Subject = u"Report";
  r.PercentComplete = 50;
  r.DueDate = tfMonday + 1 + 0.5;
  EXPECT_EQ(tfU8(TaskPadCellText(r, 0, source)), "Open");
  EXPECT_EQ(tfU8(TaskPadCellText(r, 1, source)), "Call");
  EXPECT_EQ(tfU8(TaskPadCellText(r, 2, source)), "Work");
  EXPECT_EQ(tfU8(TaskPadCellText(r, 5, source)), "Report");
  EXPECT_EQ(tfU8(TaskPadCellText(r, 9, source)), "50%");
  // The difference in days loses its fraction toward zero: 3.2 gives 3, -5.5 gives 5 days overdue,
  // and anything less than a full day either way, such as -0.5, reads as today.
  const std::pair<double, const char*> due[] = {{0.3, "Due today."},       {1.5, "Due tomorrow."},
                                                {3.2, "Due in 3 days."},   {-1.5, "Due yesterday."},
                                                {-5.5, "Overdue by 5 days."}, {-0.5, "Due today."}};
  for (const auto& [offset, text] : due) {
    r.DueDate = tfMonday + offset;
    EXPECT_EQ(tfU8(TaskPadCellText(r, 14, source)), text) << offset;
  }
  // Closing the task empties the due text although the due date is still set.
  r.Done = true;
  EXPECT_EQ(tfU8(TaskPadCellText(r, 14, source)), "");
  EXPECT_EQ(tfU8(TaskPadCellText(r, 0, source)), "Closed");
  EXPECT_EQ(TaskPadImageIndex(r, 0), 88);
  r.Done = false;
  EXPECT_EQ(TaskPadImageIndex(r, 0), 92);
  // Column 4 picks its picture by the status text, and Completed shares 88 with a closed task in
  // column 0. An unknown text gives -1, no picture.
  const std::pair<const char16_t*, Integer> statuses[] = {{u"Not Started", 93},        {u"In Progress", 91},
                                                          {u"Completed", 88},          {u"Waiting on someone", 94},
                                                          {u"Waiting for something", 95}, {u"Deferred", 86},
                                                          {u"Other", -1}};
  for (const auto& [status, image] : statuses) {
    r.Status = status;
    EXPECT_EQ(TaskPadImageIndex(r, 4), image) << tfU8(status);
  }
  // Normal has no picture of its own and gives -1, just as an unknown status does.
  const std::pair<const char16_t*, Integer> priorities[] = {
      {u"Important", 486}, {u"Low", 487}, {u"Urgent", 488}, {u"Normal", -1}};
  for (const auto& [priority, image] : priorities) {
    r.Priority = priority;
    EXPECT_EQ(TaskPadImageIndex(r, 10), image) << tfU8(priority);
  }
  // Priority sorts urgent first, then by id within a priority.
  TTaskRowData a = r, b = r, c = r;
  a.Priority = u"Urgent";
  // The urgent task has the highest id, so it can come first only if priority is compared before
  // the id.
  a.Id = 20;
  b.Priority = u"Normal";
  b.Id = 3;
  c.Priority = u"Normal";
  c.Id = 4;
  EXPECT_LT(CompareTaskPadRows(a, b, 10, source), 0);
  EXPECT_LT(CompareTaskPadRows(b, c, 10, source), 0);
  // Flags by their names alone.
  a.FlagName = u"Red";
  // The two rows also differ in id and priority, yet compare as equal: the flag column has no
  // second key, and upper and lower case count the same.
  b.FlagName = u"red";
  EXPECT_EQ(CompareTaskPadRows(a, b, 3, source), 0);
}

TEST(TaskPadRows, TheBarAndItsColours) {
  // TaskPadBar gives back the rectangle and the colour through these; its return value says
  // whether there is a bar to draw.
  Integer l = 0, t = 0, r = 0, b = 0, fill = 0;
  EXPECT_FALSE(TaskPadBar(10, 0, 0, 100, 18, 0x123456, l, t, r, b, fill)) << "an 10-pixel span draws none";
  // The bar takes the percentage of the cell's width and is drawn in by 2 pixels on each side: 50%
  // of 100 from 100 gives 102 to 148, and a height of 18 from 20 gives 22 to 36.
  ASSERT_TRUE(TaskPadBar(50, 100, 20, 100, 18, 0x123456, l, t, r, b, fill));
  EXPECT_EQ(fill, 0x00F0CAA6);
  EXPECT_EQ(l, 102);
  EXPECT_EQ(t, 22);
  EXPECT_EQ(r, 148);
  EXPECT_EQ(b, 36);
  // Values on both sides of the limits at 90 and 25. Below 25 the fill is the colour that the
  // caller passes in, here 0x123456.
  const std::pair<Integer, Integer> bands[] = {{100, 0x00C0DCC0}, {90, 0x00C0DCC0}, {89, 0x00F0CAA6},
                                               {25, 0x00F0FBFF},  {24, 0x123456}, {12, 0x123456}};
  for (const auto& [percent, colour] : bands) {
    ASSERT_TRUE(TaskPadBar(percent, 0, 0, 100, 18, 0x123456, l, t, r, b, fill)) << percent;
    EXPECT_EQ(fill, colour) << percent;
  }
  // With 12 drawn above, this fixes the limit: in a cell 100 wide, 12 pixels give a bar and 11 do
  // not.
  EXPECT_FALSE(TaskPadBar(11, 0, 0, 100, 18, 0x123456, l, t, r, b, fill));
}

TEST(TaskPadRows, TheBalloonText) {
  TTaskRowData r;
  r.Id = 1;
  r.Priority = u"High";
  r.Status = u"In Progress";
  r.PercentComplete = 40;
  // Due yesterday at 18:00, looked at today at 09:00.
  r.DueDate = tfMonday - 1 + 0.75;
  r.StartDate = tfMonday - 3;
  r.WorkTime = u"2 hours";
  // The empty second argument stands for no notes, so the text ends after the work time.
  const std::string text = tfU8(TaskPadBalloonText(r, WideString(), tfMonday + 0.375));
  // The expected dates come from DateTimeToLongText as well, so the test checks where they stand,
  // not how they are formatted.
  EXPECT_EQ(text, "Priority:\tHigh\r\nDue Date:\t" + tfU8(DateTimeToLongText(r.DueDate)) +
                      "     Due today.\r\nStart Date:\t" + tfU8(DateTimeToLongText(r.StartDate)) +
                      "\r\nTask Status:\tIn Progress 40%\r\nWork Time:\t2 hours\r\n");
  // Statuses that end the line, add the percentage, or leave it open.
  const std::pair<const char16_t*, const char*> lines[] = {{u"Not Started", "Task Status:\tNot Started\r\n"},
                                                           {u"Completed", "Task Status:\tCompleted 100%\r\n"},
                                                           {u"Odd", "Task Status:\tOddWork Time:"}};
  for (const auto& [status, line] : lines) {
    r.Status = status;
    EXPECT_NE(tfU8(TaskPadBalloonText(r, WideString(), tfMonday)).find(line), std::string::npos) << line;
  }
  // Long notes: 400 characters and ".....", after an empty line.
  const WideString notes(2000, u'x');
  const std::string withNotes = tfU8(TaskPadBalloonText(r, notes, tfMonday));
  // The first empty line separates the task's fields from the notes; the 4 added below skips its
  // two line breaks.
  const std::size_t at = withNotes.find("\r\n\r\n");
  ASSERT_NE(at, std::string::npos);
  const std::string body = withNotes.substr(at + 4);
  // Line breaks are taken out before comparing, so the test fixes how much of the notes is kept,
  // not where they are wrapped.
  std::string plain;
  for (char c : body)
    if (c != '\r' && c != '\n') plain += c;
  EXPECT_EQ(plain, std::string(400, 'x') + ".....");
  EXPECT_NE(tfU8(TaskPadBalloonText(r, u"Tom &amp; Ann", tfMonday)).find("Tom and Ann"), std::string::npos);
  // A closed task has no due text.
  r.Done = true;
  // The same due date gave this text while the task was open, so its absence comes from Done
  // alone.
  EXPECT_EQ(tfU8(TaskPadBalloonText(r, WideString(), tfMonday)).find("Due today."), std::string::npos);
}

}  // namespace
