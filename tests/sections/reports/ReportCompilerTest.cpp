// The statement a report definition compiles to, character for character,
// the date words against a fixed clock, and the writer's texts that need no
// database: macros, due durations, recurrence sentences, display formats.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "ReportPeer.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Strings.h"
#include "sections/reports/ReportCompiler.h"
#include "sections/reports/ReportFieldsMap.h"
#include "sections/reports/ReportSettingsFile.h"
#include "sections/reports/ReportWriter.h"

namespace {

// Wednesday 10 March 2021, 15:30.
const TDateTime kSqlNow = EncodeDate(2021, 3, 10) + EncodeTime(15, 30, 0, 0);

// Each pair of hexadecimal digits gives one byte, so "2a01" becomes two bytes. A single digit left
// at the end is ignored, and text that does not start as a hexadecimal number makes stoi throw.
std::string HexBytes(const std::string& Hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < Hex.size(); i += 2) bytes.push_back(static_cast<char>(std::stoi(Hex.substr(i, 2), nullptr, 16)));
  return bytes;
}

class ReportSQLTest : public ::testing::Test {
protected:
  // The format settings are global, and some tests here change the separators and the date format.
  // Saving and restoring them keeps such a change from reaching the tests that run afterwards.
  void SetUp() override { Saved = FormatSettings; }
  void TearDown() override { FormatSettings = Saved; }

  static TReportDefinition Definition(Integer Table, std::initializer_list<const char16_t*> Fields,
                                      const char16_t* Sort = u"", const char16_t* Direction = u"Ascending",
                                      bool Classic = false) {
    TReportDefinition def;
    def.Table = Table;
    def.ClassicTable = Classic;
    def.SortField = Sort;
    def.Direction = Direction;
    for (const char16_t* field : Fields) {
      TRepColumnDefs column;
      // The columns keep the order of the list, which is also the order of the select list.
      column.FieldExpression = field;
      def.Columns.push_back(column);
    }
    return def;
  }
  static void Condition(TReportDefinition& Def, const char16_t* Field, Integer Op, const WideString& Value) {
    // The rows are numbered from 1 in the order they are added. The second value must not be 0, or
    // the row is not read as a condition; ValuesAreReadByTheFieldsKind tests both this and a row
    // number of 0.
    Def.Conditions.push_back({static_cast<Integer>(Def.Conditions.size()) + 1, 8, Field, Op, Value});
  }
  static TReportSQL Compile(const TReportDefinition& Def) {
    // The catalogue is filled for the table of the definition, because fields are looked up in it
    // and one that is not found is left out. The anchors come from the fixed clock, so the date
    // words give the same values on every run.
    TReportFieldCatalogue catalogue;
    catalogue.Fill(Def.Table);
    return BuildReportSQL(Def, catalogue, TReportDateAnchors::At(kSqlNow));
  }
  static std::string Text(const TReportDefinition& Def) { return UTF8Encode(Compile(Def).Text()); }

  TFormatSettings Saved;
};

}  // namespace

TEST_F(ReportSQLTest, TheTasksExampleCompilesCharacterForCharacter) {
  // The joins have two sources here: Folders is needed by the column and TaskTypes only by the
  // condition. Operator 3 puts a "%" on both sides of the value.
  TReportDefinition def = Definition(rtkTasks, {u"Folders.Name"}, u"DueDate", u"Descending");
  Condition(def, u"TaskTypes.Name", 3, u"call");
  EXPECT_EQ(Text(def),
            "SELECT Folders.Name as \"FolderName\" FROM TaskEvents  LEFT JOIN TaskTypes  ON "
            "(TaskEvents.GenericType=TaskTypes.id)  LEFT JOIN Folders  ON (TaskEvents.FolderId=Folders.id)  WHERE "
            "(TaskTypes.Name LIKE \"%call%\") Order by DueDate DESC");
}

TEST_F(ReportSQLTest, EveryOperatorAndTheBlankWordWriteTheirTests) {
  // The head ends with a blank and " WHERE " begins with one, so the full statements have two
  // blanks there. The blanks are part of the expected text.
  const std::string head = "SELECT `Subject` as \"Subject\" FROM TaskEvents ";
  struct TCase {
    Integer Op;
    const char* WithValue;  // the WHERE text for the value ab"c
    const char* WithBlank;  // for "(blank)"; empty: no WHERE at all
  };
  // The test for an empty field covers both NULL and the empty string. The letter "B" in the table
  // below stands for this text.
  const std::string blank = "((`Subject` IS NULL) or (`Subject` = \"\" ))";
  const TCase cases[] = {
      {1, "(`Subject` >= \"ab\"\"c\")", ""},
      {2, "(`Subject` <= \"ab\"\"c\")", ""},
      {3, "(`Subject` LIKE \"%ab\"\"c%\")", "B"},
      {4, "(`Subject` NOT LIKE \"%ab\"\"c%\")", "(`Subject` IS NOT NULL)"},
      {5, "(`Subject` = \"ab\"\"c\")", "B"},
      {6, "(`Subject` <> \"ab\"\"c\")", "(`Subject` IS NOT NULL)"},
      {7, "(`Subject` < \"ab\"\"c\")", "(`Subject` IS NOT NULL)"},
      {8, "(`Subject` > \"ab\"\"c\")", "(`Subject` IS NOT NULL)"},
      {9, "(`Subject` LIKE \"ab\"\"c%\")", ""},
      {10, "(`Subject` LIKE \"%ab\"\"c\")", ""},
      {11, "B", "B"},
      {12, "(`Subject` IS NOT NULL)", "(`Subject` IS NOT NULL)"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Op);
    TReportDefinition def = Definition(rtkTasks, {u"Subject"});
    // The quote inside the value is doubled in the statement, so ab"c is written as ab""c between
    // its quotes.
    Condition(def, u"Subject", c.Op, u"ab\"c");
    const std::string value = c.WithValue == std::string("B") ? blank : c.WithValue;
    EXPECT_EQ(Text(def), head + " WHERE " + value);
    // With "(blank)" the operators that contain or equal a value ask for an empty field, and 4, 6,
    // 7 and 8 ask for one that is not empty. For 1, 2, 9 and 10 no test is written. Operators 11
    // and 12 give the same text whatever the value is.
    def.Conditions[0].Value = u"(blank)";
    const std::string blankTest = c.WithBlank == std::string("B") ? blank : c.WithBlank;
    EXPECT_EQ(Text(def), blankTest.empty() ? head : head + " WHERE " + blankTest);
    // A row that tests nothing adds no " AND " beside the others.
    Condition(def, u"Location", 5, u"x");
    EXPECT_EQ(Text(def), head + " WHERE " + (blankTest.empty() ? "" : blankTest + " AND ") + "(`Location` = \"x\")");
  }
}

TEST_F(ReportSQLTest, ValuesAreReadByTheFieldsKind) {
  struct TCase {
    const char16_t* Field;
    Integer Op;
    const char16_t* Value;
    const char* Where;  // empty: the row is left out
  };
  // The yes/no field is true for "done" and "closed", in any case and with blanks around them, and
  // false for other words such as "maybe". A whole number that cannot be read counts as 0, so
  // "many" gives "> 0", but a pattern operator keeps the value as text: "4" becomes "4%". An empty
  // value drops the row, except for operator 11, which needs none.
  const TCase cases[] = {
      {u"Subject", 5, u"(unused)", ""},
      {u"Subject", 5, u"", ""},
      {u"Subject", 11, u"", "((`Subject` IS NULL) or (`Subject` = \"\" ))"},
      {u"Done", 5, u"  DoNe ", "(`Done` = TRUE)"},
      {u"Done", 5, u"Closed", "(`Done` = TRUE)"},
      {u"Done", 5, u"not done", "(`Done` = FALSE)"},
      {u"Done", 5, u"maybe", "(`Done` = FALSE)"},
      {u"PercentComplete", 8, u" 42 ", "(`PercentComplete` > 42)"},
      {u"PercentComplete", 8, u"many", "(`PercentComplete` > 0)"},
      {u"PercentComplete", 9, u"4", "(`PercentComplete` LIKE \"4%\")"},
      {u"Folders.Name", 11, u"", "((Folders.Name IS NULL) or (Folders.Name = \"\" ))"},
      {u"Notes", 3, u"x", ""},
      {u"NotInTheCatalogue", 5, u"x", ""},
      {u"-", 5, u"x", ""},
      {u"Subject", 13, u"x", ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(UTF8Encode(c.Field) + " " + UTF8Encode(c.Value));
    TReportDefinition def = Definition(rtkTasks, {u"Subject"});
    Condition(def, c.Field, c.Op, c.Value);
    const TReportSQL sql = Compile(def);
    EXPECT_EQ(UTF8Encode(sql.WhereText), *c.Where ? std::string(" WHERE ") + c.Where : std::string());
  }
  // Rows that are not conditions, or have no number, are not read.
  TReportDefinition def = Definition(rtkTasks, {u"Subject"});
  def.Conditions.push_back({0, 8, u"Subject", 5, u"x"});
  def.Conditions.push_back({3, 0, u"Subject", 5, u"x"});
  EXPECT_EQ(Compile(def).WhereText, u"");
}

TEST_F(ReportSQLTest, AmountsCompareAsNumbersAndUnreadableOnesAreLeftOut) {
  // The value is typed with the regional decimal comma but has to be written with a point: " 12,5
  // " becomes 12.5.
  FormatSettings.DecimalSeparator = ',';
  TReportDefinition def = Definition(rtkFinance, {u"Description"});
  Condition(def, u"GrossAmount", 1, u" 12,5 ");
  // Unlike the whole numbers, an unreadable amount is not taken as 0; the row drops out, and the
  // two rows around it are joined by a single AND.
  Condition(def, u"NetAmount", 7, u"abc");
  Condition(def, u"TaxAmount", 5, u"-3");
  EXPECT_EQ(UTF8Encode(Compile(def).WhereText), " WHERE (`GrossAmount` >= 12.5) AND (`TaxAmount` = -3)");
}

TEST_F(ReportSQLTest, DateWordsBecomeParametersAtTheirAnchors) {
  const TReportDateAnchors a = TReportDateAnchors::At(kSqlNow);
  // The end of a day is its last millisecond, so a "<=" test on such an anchor still takes in
  // times late on that day.
  const TDateTime last = EncodeTime(23, 59, 59, 999);
  struct TCase {
    const char16_t* Word;
    TDateTime Expected;
  };
  // The clock stands on a Wednesday, and the week runs from Monday the 8th to Sunday the 14th.
  // "today" is midnight while "now" keeps the time of 15:30. Case and blanks at the end do not
  // matter, as "End of Week " shows.
  const TCase cases[] = {
      {u"start of week", EncodeDate(2021, 3, 8)},     {u"End of Week ", EncodeDate(2021, 3, 14) + last},
      {u"start of month", EncodeDate(2021, 3, 1)},    {u"end of month", EncodeDate(2021, 3, 31) + last},
      {u"today", EncodeDate(2021, 3, 10)},            {u"now", kSqlNow},
      {u"tomorrow", EncodeDate(2021, 3, 11)},         {u"yesterday", EncodeDate(2021, 3, 9)},
      {u"start of today", EncodeDate(2021, 3, 10)},   {u"end of today", EncodeDate(2021, 3, 10) + last},
      {u"start of tomorrow", EncodeDate(2021, 3, 11)}, {u"end of tomorrow", EncodeDate(2021, 3, 11) + last},
      {u"start of yesterday", EncodeDate(2021, 3, 9)}, {u"end of yesterday", EncodeDate(2021, 3, 9) + last},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(UTF8Encode(c.Word));
    EXPECT_NEAR(a.ValueOf(c.Word), c.Expected, 1e-9);
    TReportDefinition def = Definition(rtkTasks, {u"Subject"});
    Condition(def, u"DueDate", 2, c.Word);
    const TReportSQL sql = Compile(def);
    // The date is not written into the statement but passed as a parameter, so its value has to be
    // looked up in DateParams.
    EXPECT_EQ(sql.WhereText, u" WHERE (`DueDate` <= :RepDate1)");
    ASSERT_EQ(sql.DateParams.size(), 1u);
    EXPECT_NEAR(sql.DateParams[0].second, c.Expected, 1e-9);
  }
  // "next week" reads as no date: the condition is left out.
  TReportDefinition def = Definition(rtkTasks, {u"Subject"});
  Condition(def, u"DueDate", 2, u"next week");
  EXPECT_EQ(Compile(def).WhereText, u"");
  // A typed date in the regional format; a pattern compares the date's text.
  FormatSettings.ShortDateFormat = "dd/mm/yyyy";
  FormatSettings.DateSeparator = '/';
  // The day comes first in this format, so the text means 5 April and not 4 May.
  EXPECT_EQ(a.ValueOf(u"05/04/2021"), EncodeDate(2021, 4, 5));
  def.Conditions[0].Value = u"05/04/2021";
  // A pattern operator turns the value into text inside the statement, and the typed date appears
  // there unchanged.
  def.Conditions[0].Operator = 3;
  EXPECT_EQ(Compile(def).WhereText, u" WHERE (`DueDate` LIKE \"%05/04/2021%\")");
}

TEST_F(ReportSQLTest, TheWeekAnchorsAreThoseOfTheIsoWeek) {
  // Several dates lie close to a change of year, where the week crosses it: 2021-01-01 is a Friday
  // in the week that began on 2020-12-28.
  const std::vector<std::string> dates = {"2021-03-10", "2021-03-08", "2021-03-14", "2021-01-01", "2020-12-31",
                                          "2024-02-29", "2027-01-03", "2026-12-28", "2000-01-02"};
  std::string arguments = "week";
  for (const std::string& date : dates) arguments += " " + date;
  // The expected weeks are worked out by a separate script and not by the code under test. It has
  // to print one line for each date, in the order given, since the loop below pairs them by index.
  const std::vector<std::string> lines = RunReportPeer("report_peer.py", arguments);
  ASSERT_EQ(lines.size(), dates.size());
  const auto day = [](const std::string& Iso) {
    return EncodeDate(static_cast<Word>(std::stoi(Iso.substr(0, 4))), static_cast<Word>(std::stoi(Iso.substr(5, 2))),
                      static_cast<Word>(std::stoi(Iso.substr(8, 2))));
  };
  for (std::size_t i = 0; i < dates.size(); ++i) {
    SCOPED_TRACE(lines[i]);
    // The added 0.75 is 18:00, so the start of the week is only right if the time of day is
    // dropped.
    const TReportDateAnchors a = TReportDateAnchors::At(day(dates[i]) + 0.75);
    // Each line holds three dates of ten characters with one character between them: the date
    // itself at 0, the Monday at 11 and the Sunday at 22.
    EXPECT_EQ(a.StartOfWeek, day(lines[i].substr(11, 10)));
    EXPECT_NEAR(a.EndOfWeek, day(lines[i].substr(22, 10)) + EncodeTime(23, 59, 59, 999), 1e-9);
  }
}

TEST_F(ReportSQLTest, JoinsFollowTheirCaseSensitiveTriggersInTableOrder) {
  // The columns name Folders before TaskTypes, but the joins come out the other way round: their
  // order is fixed by the table and not by the columns.
  TReportDefinition def = Definition(rtkTasks, {u"Folders.Name", u"TaskTypes.Name", u"Subject"});
  EXPECT_EQ(UTF8Encode(Compile(def).FromText),
            " FROM TaskEvents  LEFT JOIN TaskTypes  ON (TaskEvents.GenericType=TaskTypes.id)  LEFT JOIN Folders  ON "
            "(TaskEvents.FolderId=Folders.id) ");
  // A trigger in the WHERE text joins too; in another case it does not.
  def = Definition(rtkTasks, {u"Subject"});
  Condition(def, u"Subject", 5, u"tasktypes.name");
  EXPECT_EQ(Compile(def).FromText, u" FROM TaskEvents ");
  // The name stands only inside the quoted value here, yet it adds the join, because the whole
  // WHERE text is searched for it.
  def.Conditions[0].Value = u"TaskTypes.Name";
  EXPECT_EQ(Compile(def).FromText, u" FROM TaskEvents  LEFT JOIN TaskTypes  ON (TaskEvents.GenericType=TaskTypes.id) ");
  // A plain name a joined table has too is qualified by the source table.
  def = Definition(rtkTasks, {u"Resources.Caption", u"StartDate", u"Subject"}, u"StartDate");
  EXPECT_EQ(UTF8Encode(Compile(def).SelectList),
            "SELECT Resources.Caption as \"ResourceName\", TaskEvents.StartDate as \"Start Date\", `Subject` as "
            "\"Subject\"");
  // The sort column is qualified in the same way as the selected one; otherwise the plain name
  // could mean either table.
  EXPECT_EQ(Compile(def).OrderText, u" Order by TaskEvents.StartDate ASC");
  def = Definition(rtkMessages, {u"EmailBody.Body", u"Subject"});
  EXPECT_EQ(Compile(def).FromText, u" FROM EmailList  LEFT JOIN EmailBody ON (EmailList.BodyId=EmailBody.id) ");
}

TEST_F(ReportSQLTest, DocumentsAndJournalsAlwaysKeepToTheirFolders) {
  // Both kinds of report read the same table, Folders, and only the number in FolderType tells
  // them apart. That test is there even without conditions, and the conditions of the definition
  // follow it after an AND.
  TReportDefinition def = Definition(rtkDocuments, {u"Folders.Name"}, u"CreationDate");
  EXPECT_EQ(Text(def),
            "SELECT Folders.Name as \"Name\" FROM Folders  LEFT JOIN NoteProperties  ON "
            "(Folders.id=NoteProperties.NoteId)  WHERE (FolderType=202)  Order by Folders.CreationDate ASC");
  def = Definition(rtkJournals, {u"Folders.Name", u"FlagMarkers.Name"}, u"CreationDate", u"Descending");
  Condition(def, u"Folders.Name", 9, u"Day");
  EXPECT_EQ(Text(def),
            "SELECT Folders.Name as \"Name\", FlagMarkers.Name as \"FlagName\" FROM Folders  LEFT JOIN "
            "DiaryProperties  ON (Folders.id=DiaryProperties.DiaryId)  LEFT JOIN FlagMarkers  ON "
            "(Folders.flag1=FlagMarkers.id)  WHERE (FolderType=102)  AND (Folders.Name LIKE \"Day%\") Order by "
            "Folders.CreationDate DESC");
}

TEST_F(ReportSQLTest, ComputedFieldsSelectTheirExpressions) {
  struct TCase {
    Integer Table;
    const char16_t* Field;
    const char* Select;
  };
  // Some fields need more than their own column. The due duration also selects Done, because a
  // finished task shows no duration, and the recurrence selects the type, the two dates and the
  // options from which its sentence is made.
  const TCase cases[] = {
      {rtkTasks, u"DueDuration", "SELECT DueDate as \"Due Duration\", Done as \"DueDone\""},
      {rtkFinance, u"UnitCost", "SELECT (NetAmount/Quantity) as \"Unit Cost\""},
      {rtkEvents, u"RecurrenceInfo",
       "SELECT RecurrenceInfo as \"Recurrence\", EventType as \"RIEventType\", StartDate as \"RIStartDate\", "
       "EndDate as \"RIEndDate\", Options as \"RIOptions\""},
      {rtkContacts, u"Anniversarythisyear",
       "SELECT CAST( TOSTRING( Contacts.Anniversary, \"DDD\" ), Integer) as \"Anniversarythisyear\""},
      {rtkContacts, u"Birthdatethisyear",
       "SELECT CAST( TOSTRING( Contacts.Birthday, \"DDD\" ), Integer) as \"Birthdatethisyear\""},
      {rtkContacts, u"agetoday",
       "SELECT FLOOR((CAST (NOW AS INTEGER) - CAST(Contacts.Birthday AS INTEGER)) / 365.25) as \"agetoday\""},
      {rtkContacts, u"ageexact",
       "SELECT ((CAST (NOW AS INTEGER) - CAST(Contacts.Birthday AS INTEGER)) / 365.25) as \"ageexact\""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(UTF8Encode(c.Field));
    EXPECT_EQ(UTF8Encode(Compile(Definition(c.Table, {c.Field})).SelectList), c.Select);
  }
}

TEST_F(ReportSQLTest, ConditionsOnComputedFieldsTestTheirExpressions) {
  TReportDefinition def = Definition(rtkFinance, {u"Description"});
  // A condition repeats the expression itself and not the column's title. The division binds more
  // strongly than the comparison, so it needs no parentheses of its own.
  Condition(def, u"UnitCost", 1, u"2.5");
  EXPECT_EQ(Compile(def).WhereText, u" WHERE (NetAmount/Quantity >= 2.5)");
  def = Definition(rtkContacts, {u"FileAs"});
  Condition(def, u"Birthdatethisyear", 12, u"");
  Condition(def, u"ageexact", 11, u"");
  EXPECT_EQ(UTF8Encode(Compile(def).WhereText),
            " WHERE (CAST( TOSTRING( Contacts.Birthday, \"DDD\" ), Integer) IS NOT NULL) AND ((0 + (CAST (NOW AS "
            "INTEGER) - CAST(Contacts.Birthday AS INTEGER)) / 365.25 IS NULL) or (0 + (CAST (NOW AS INTEGER) - "
            "CAST(Contacts.Birthday AS INTEGER)) / 365.25 = \"\" ))");
}

TEST_F(ReportSQLTest, SortsByComputedFieldsUseTheirHiddenColumns) {
  // The sort goes by the name of a column, so a computed field that is not selected is added under
  // its name with "RU" in front. The definition does not list this extra column.
  TReportDefinition def = Definition(rtkContacts, {u"FileAs"}, u"Birthdatethisyear");
  EXPECT_EQ(Text(def),
            "SELECT `FileAs` as \"FileAs\", CAST( TOSTRING( Contacts.Birthday, \"DDD\" ), Integer) as "
            "\"RUBirthdatethisyear\" FROM Contacts  Order by RUBirthdatethisyear ASC");
  def.SortField = u"agetoday";
  EXPECT_EQ(UTF8Encode(Compile(def).SelectList),
            "SELECT `FileAs` as \"FileAs\", FLOOR((CAST (NOW AS INTEGER) - CAST(Contacts.Birthday AS INTEGER)) / "
            "365.25) \"RUagetoday\"");
  EXPECT_EQ(Compile(def).OrderText, u" Order by RUagetoday ASC");
  // With the column itself selected no hidden column is added.
  def = Definition(rtkContacts, {u"Anniversarythisyear"}, u"Anniversarythisyear", u"Descending");
  EXPECT_EQ(Compile(def).OrderText, u" Order by Anniversarythisyear DESC");
  // No sort column, or one the catalogue lacks; other directions add nothing.
  def = Definition(rtkContacts, {u"FileAs"}, u"Nonsense; DROP");
  // A sort field is used only if the catalogue knows it. Otherwise the statement has no order at
  // all, and HasSortColumn says so.
  EXPECT_FALSE(Compile(def).HasSortColumn);
  EXPECT_EQ(Compile(def).OrderText, u"");
  def = Definition(rtkContacts, {u"FileAs"}, u"LastName", u"Sideways");
  // The column is still sorted by when the direction is neither Ascending nor Descending; only the
  // word after it is missing.
  EXPECT_EQ(Compile(def).OrderText, u" Order by LastName");
}

TEST_F(ReportSQLTest, LinkColumnsOnlyInTheClassicTable) {
  const std::pair<Integer, const char*> cases[] = {
      {rtkContacts, ", Contacts.id as \"RUid\", Contacts.Folder as \"RUFolder\""},
      {rtkTasks, ", TaskEvents.id as \"RUid\", TaskEvents.FolderId as \"RUFolder\""},
      {rtkEvents, ", DayViewEvents.id as \"RUid\", DayViewEvents.ResourceID as \"RUResourceID\", "
                  "DayViewEvents.StartDate as \"RUStartDate\""},
      {rtkDocuments, ", Folders.id as \"RUid\""},
      {rtkJournals, ", Folders.id as \"RUid\", Folders.CreationDate as \"RUJournalDate\""},
      {rtkBookmarks, ", Bookmarks.id as \"RUid\", Bookmarks.FolderId as \"RUFolder\""},
      {rtkPlanner, ""},
      {rtkNoteboard, ", MindMapRecs.CellID as \"RUCellID\", MindMapRecs.MindMapId as \"RUMindMapId\""},
      {rtkMessages, ", EmailList.id as \"RUid\", EmailList.FolderId as \"RUFolderId\""},
      {rtkResources, ", Resources.id as \"RUid\", Resources.FolderId as \"RUFolder\""},
      {rtkFinance, ", FinanceTrans.id as \"RUid\", FinanceTrans.FolderId as \"RUFolder\""},
  };
  for (const auto& [table, links] : cases) {
    SCOPED_TRACE(table);
    TReportDefinition def = Definition(table, {u"FlagMarkers.Name", u"Folders.Name", u"Description"});
    // The same definition is compiled twice, and only the part added by the classic table is
    // compared with a fixed text. The links must come after the selected columns, and the planner
    // has none.
    const WideString vertical = Compile(def).SelectList;
    def.ClassicTable = true;
    EXPECT_EQ(UTF8Encode(Compile(def).SelectList), UTF8Encode(vertical) + links);
  }
  // Without a column there is no statement at all.
  EXPECT_EQ(Compile(Definition(rtkTasks, {u"NoSuchField"}, u"Subject", u"Ascending", true)).SelectList, u"");
}

// The count is put in before the title, so a "[count]" that arrives with the title is no longer
// replaced and stays as it is. A name in brackets that is not known stays too. The times expect
// the default format, which is why tests that change the format settings must put them back.
TEST(ReportTexts, MacrosExpandInOrderInAnyCase) {
  const TDateTime now = kSqlNow;
  const std::string date = FormatDateTime("dddddd", now);
  const std::pair<const char16_t*, std::string> cases[] = {
      {u"Tasks Report listing [Count] Tasks", "Tasks Report listing 12 Tasks"},
      {u"a[CR]b", "a\rb"},
      {u"a[tab]b", "a\tb"},
      {u"[ReportTitle]!", "Open [count] tasks!"},
      {u"[currenttime]", "15:30:00"},
      {u"[Time]", "15:30:00"},
      {u"[NOW]", "15:30:00"},
      {u"[currentdate]", date},
      {u"[date] [date]", date + " " + date},
      {u"[unknown]", "[unknown]"},
  };
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(UTF8Encode(ExpandReportTextMacros(text, 12, u"Open [count] tasks", now)), expected) << UTF8Encode(text);
}

TEST(ReportTexts, DueDurationsCountWholeDaysFromToday) {
  const TDateTime today = kSqlNow;
  // The time of day is dropped on both sides. Due at 21:36 today is still "today", and 02:24 on
  // the 9th is one day before the 10th and not a day and a half. The date value 1 counts as no
  // date and gives no text.
  const std::pair<TDateTime, const char*> cases[] = {
      {EncodeDate(2021, 3, 10) + 0.9, "Due today."},  {EncodeDate(2021, 3, 11), "Due tomorrow."},
      {EncodeDate(2021, 3, 9) + 0.1, "Due yesterday."}, {EncodeDate(2021, 3, 8), "Overdue by 2 days."},
      {EncodeDate(2021, 3, 13), "Due in 3 days."},     {1, ""},
  };
  for (const auto& [due, text] : cases) EXPECT_EQ(UTF8Encode(DueDurationText(due, false, today)), text);
  // A finished task has no due text, even if its date has passed.
  EXPECT_EQ(DueDurationText(EncodeDate(2021, 3, 8), true, today), u"");
}

TEST(ReportTexts, DisplayFormatsTakeOneNumericConversionOnly) {
  const TFormatSettings saved = FormatSettings;
  struct TCase {
    const char16_t* Format;
    long double Value;
    bool Ok;
    const char* Text;
  };
  // A format is accepted if it holds exactly one numeric conversion; "%%" is only a percent sign
  // and does not count. "%-5d|" rounds 7.6 to 8 and fills up to five characters on the right,
  // giving "8    |". Formats that take their width from an argument, name an argument by index or
  // ask for a huge width are refused.
  const TCase cases[] = {
      {u"%.2f", 3.14159L, true, "3.14"},
      {u"$ %8.1n EUR", 12345.67L, true, "$ 12,345.7 EUR"},
      {u"%e", 1500, true, "1.50000000000000E+003"},
      {u"%g", 0.5L, true, "0.5"},
      {u"%-5d|", 7.6L, true, "8    |"},
      {u"100%% = %.0F", 1, true, "100% = 1"},
      {u"%s", 1, false, "keep"},
      {u"%x", 1, false, "keep"},
      {u"%.2f %.2f", 1, false, "keep"},
      {u"%*d", 1, false, "keep"},
      {u"%0:d", 1, false, "keep"},
      {u"%999999f", 1, false, "keep"},
      {u"no conversion", 1, false, "keep"},
      {u"%", 1, false, "keep"},
      {u"%n%n%n%n%s%s%p", 1, false, "keep"},
  };
  for (const TCase& c : cases) {
    // The text is set anew for each case, because a refused format must leave it untouched and
    // return false.
    WideString text = u"keep";
    EXPECT_EQ(FormatReportNumber(c.Format, c.Value, text), c.Ok) << UTF8Encode(c.Format);
    EXPECT_EQ(UTF8Encode(text), c.Text) << UTF8Encode(c.Format);
  }
  FormatSettings = saved;
}

TEST(ReportTexts, RecurrenceSentencesReadThePackedPattern) {
  const TFormatSettings saved = FormatSettings;
  // The sentences contain times, so the format is fixed here to read "09:00" under any settings.
  FormatSettings.ShortTimeFormat = "hh:nn";
  FormatSettings.TimeSeparator = ':';
  // limit, day, day kind, weekdays (bit 0 Sunday), interval, kind.
  const std::vector<std::string> patterns = {"10,1,0,42,2,1", "-1,5,9,0,1,2", "10,1,2,0,1,0",
                                             "10,1,0,0,3,0", "10,5,0,0,3,3", "10,2,1,0,2,2"};
  std::string arguments = "pack";
  for (const std::string& p : patterns) arguments += " " + p;
  const std::vector<std::string> hex = RunReportPeer("report_peer.py", arguments);
  // The results are used by index below, so a missing line has to stop the test here.
  ASSERT_EQ(hex.size(), patterns.size());
  const TDateTime start = EncodeDate(2021, 3, 8) + EncodeTime(9, 0, 0, 0);
  const TDateTime end = EncodeDate(2021, 3, 8) + EncodeTime(10, 0, 0, 0);
  // The weekday value 42 is 2 + 8 + 32, the bits 1, 3 and 5, which are Monday, Wednesday and
  // Friday when bit 0 is Sunday. Options of 0 give the times; with 1 the sentence ends in "for the
  // whole day".
  EXPECT_EQ(UTF8Encode(ReportRecurrenceText(1, HexBytes(hex[0]), 0, start, end)),
            "A recurring event  occurs every 2 weeks on Monday, Wednesday and Friday from 09:00 to 10:00");
  // In this monthly pattern the day value 5 reads as "last" and the day kind 9 as Friday.
  EXPECT_EQ(UTF8Encode(ReportRecurrenceText(1, HexBytes(hex[1]), 1, start, end)),
            "A recurring event  occurs the last Friday of every month for the whole day ");
  EXPECT_EQ(UTF8Encode(ReportRecurrenceText(4, HexBytes(hex[2]), 1, start, end)),
            "Customized recurring event  occurs every weekday for the whole day ");
  EXPECT_EQ(UTF8Encode(ReportRecurrenceText(1, HexBytes(hex[3]), 1, start, end)),
            "A recurring event  occurs every 3 days for the whole day ");
  // In a yearly pattern the interval holds the month, so 3 means March and not every third year.
  EXPECT_EQ(UTF8Encode(ReportRecurrenceText(1, HexBytes(hex[4]), 1, start, end)),
            "A recurring event  occurs every March 5 for the whole day ");
  EXPECT_EQ(UTF8Encode(ReportRecurrenceText(1, HexBytes(hex[5]), 1, start, end)),
            "A recurring event  occurs the second day of every 2 months for the whole day ");
  // Occurrences and exceptions name their kind only; a short record reads as
  // the default (daily) pattern; other types say nothing.
  EXPECT_EQ(ReportRecurrenceText(2, HexBytes(hex[0]), 0, start, end), u"Recurring event ");
  EXPECT_EQ(ReportRecurrenceText(3, "", 0, start, end), u"Recurring event ");
  // Five bytes are too few for a packed pattern, and the text is still a whole sentence.
  EXPECT_EQ(UTF8Encode(ReportRecurrenceText(1, "short", 1, start, end)),
            "A recurring event  occurs every day for the whole day ");
  EXPECT_EQ(ReportRecurrenceText(0, HexBytes(hex[0]), 0, start, end), u"");
  FormatSettings = saved;
}

TEST(ReportTexts, ExportFieldsDoubleTheirQuotes) {
  // The quotes are written around every value, even an empty one. That is why commas, tabs and
  // line breaks inside can stay as they are and only a quote has to be doubled.
  EXPECT_EQ(ReportExportField(u"plain"), u"\"plain\"");
  EXPECT_EQ(ReportExportField(u"say \"hi\", then\ttab\r\nnext"), u"\"say \"\"hi\"\", then\ttab\r\nnext\"");
  EXPECT_EQ(ReportExportField(u""), u"\"\"");
}
