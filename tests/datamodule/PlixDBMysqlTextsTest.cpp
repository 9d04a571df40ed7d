// The texts the server back end builds without a server: parameter
// substitution, identifiers, the type codes of DESCRIBE's type texts, notes
// of server errors, and the date-time texts against an independent
// calendar.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "datamodule/PlixDBInterface.h"
#include "datamodule/PlixDBMysql.h"
#include "platform/db/Params.h"
#include "platform/mysql/MysqlClient.h"

namespace {

// Checks the server back end's text functions without a connection: inputs are literals or
// generated dates, and expected results are written out or computed here. Several tests walk a
// table of cases and attach the input or its description to the failure message. The date-time
// test takes its expected day numbers from DaysOfCivil and IsLeap and checks reading and writing
// against them. The last test covers the conversions inside TplixDBField. Each test builds its own
// client, parameters and fields, so their order does not matter.
struct TSubstitutionCase {
  const char* What;
  const char* SQL;
  const char* Expected;
};

TEST(PlixDBMysqlTextsTest, ParametersReplaceOnlyWholeNamesOutsideQuotes) {
  TMysqlClient client;  // not connected: the library's escaping without a character set
  TParams params;
  // This name is a prefix of "idx" below; a plain search for ":id" would turn ":idx" into "7"
  // followed by a stray x.
  params.CreateParam(ftString, "id", ptInput)->SetAsString("7");
  params.CreateParam(ftString, "idx", ptInput)->SetAsString("x\"y");
  params.CreateParam(ftString, "Name", ptInput)->SetAsWideString(u"\u00c4");
  // It is never given a value, so it stays null; the expected text is a pair of quotes, not the
  // keyword NULL.
  params.CreateParam(ftString, "empty", ptInput);
  const TSubstitutionCase cases[] = {
      {"a name", "WHERE id = :id", "WHERE id = \"7\""},
      {"a longer name after a shorter one", "WHERE a = :idx AND b = :id", "WHERE a = \"x\\\"y\" AND b = \"7\""},
      {"the name ends at a sign", "IN (:id,:idx)", "IN (\"7\",\"x\\\"y\")"},
      {"a name that continues is another", "WHERE a = :id_2 OR a = :id9 OR a = :idÄ", "WHERE a = :id_2 OR a = :id9 OR a = :idÄ"},
      {"the case counts", "WHERE a = :ID OR a = :name", "WHERE a = :ID OR a = :name"},
      {"wide text goes as UTF-8", "SET n = :Name", "SET n = \"\xC3\x84\""},
      {"a null value is an empty text", "SET e = :empty", "SET e = \"\""},
      {"inside quotes nothing changes", "SELECT ':id', \":id\", `:id`, 'it\\'s :id' FROM t WHERE a=:id",
       "SELECT ':id', \":id\", `:id`, 'it\\'s :id' FROM t WHERE a=\"7\""},
      {"a lone colon and assignments stay", "SET @a := 1, b = ':'; SELECT :", "SET @a := 1, b = ':'; SELECT :"},
      {"an unknown name stays", "WHERE a = :other", "WHERE a = :other"},
      {"an open quote runs to the end", "WHERE a = ':id", "WHERE a = ':id"},
  };
  for (const TSubstitutionCase& c : cases) EXPECT_EQ(SubstituteServerParameters(c.SQL, &params, client), c.Expected) << c.What;
  // Without a parameter list the text comes back unchanged, just as an unknown name does.
  EXPECT_EQ(SubstituteServerParameters("WHERE a = :id", nullptr, client), "WHERE a = :id");
}

// A value that itself looks like a placeholder is never substituted again.
TEST(PlixDBMysqlTextsTest, ASubstitutedValueIsNotReadAgain) {
  TMysqlClient client;
  TParams params;
  // The value of the first parameter is spelled like the second placeholder. Replacing one
  // parameter after another over the whole text would put the second value inside the first one's
  // quotes.
  params.CreateParam(ftString, "a", ptInput)->SetAsString(":b");
  params.CreateParam(ftString, "b", ptInput)->SetAsString("secret");
  EXPECT_EQ(SubstituteServerParameters("VALUES (:a, :b)", &params, client), "VALUES (\":b\", \"secret\")");
}

TEST(PlixDBMysqlTextsTest, IdentifiersAndTypeTexts) {
  EXPECT_EQ(ServerIdentifier("Items"), "`Items`");
  // The inner backtick is doubled so that it cannot end the quoted identifier early.
  EXPECT_EQ(ServerIdentifier("a`b"), "`a``b`");
  // The length in parentheses can decide the result: int is an integer with any width listed here,
  // but tinyint is boolean only without one, and "tinyint(1)" is unknown.
  const struct {
    const char* Type;
    TFieldType Expected;
  } types[] = {{"int(11)", ftInteger},      {"int(10) unsigned", ftInteger}, {"integer", ftInteger},
               {"tinyint", ftBoolean},      {"tinyint(1)", ftUnknown},       {"float", ftFloat},
               {"double", ftUnknown},       {"datetime", ftDateTime},        {"date", ftUnknown},
               {"varchar(40)", ftWideString}, {"char(25)", ftWideString},    {"text", ftString},
               {"mediumtext", ftString},    {"longtext", ftUnknown},         {"blob", ftBlob},
               {"mediumblob", ftBlob},      {"largeblob", ftBlob},           {"longblob", ftUnknown},
               {"", ftUnknown}};
  for (const auto& t : types) EXPECT_EQ(ServerColumnFieldType(t.Type), t.Expected) << t.Type;
}

// The cut runs from the first quote to the last one, whatever their kinds, and keeps both marks.
// So 'pw' for key 'PRIMARY' shrinks to '...', and a backtick can end up paired with a double
// quote. The apostrophe in "doesn't" is not taken for a closing quote.
TEST(PlixDBMysqlTextsTest, ErrorNotesLoseEverythingBetweenQuotes) {
  const struct {
    const char* Text;
    const char* Expected;
  } cases[] = {
      {"Table 'x.y' doesn't exist", "Table '...' doesn't exist"},
      {"Duplicate entry 'pw' for key 'PRIMARY'", "Duplicate entry '...'"},
      {"near 'FROM t WHERE p = \"it's\"' at line 1", "near '...' at line 1"},
      {"Unknown column `a` in \"x", "Unknown column `...\"x"},
      {"No quotes at all", "No quotes at all"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(RedactedServerError(c.Text), c.Expected) << c.Text;
}

// Days since 30 December 1899 of a civil date, by the era arithmetic of the
// proleptic Gregorian calendar (independent of the platform's EncodeDate).
int64_t DaysOfCivil(int64_t Year, unsigned Month, unsigned Day) {
  // January and February count to the year before, so a leap day is the last day of its shifted
  // year.
  Year -= Month <= 2;
  const int64_t era = (Year >= 0 ? Year : Year - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(Year - era * 400);
  // March becomes month 0 and February month 11; the unsigned sum wraps to the right value. The
  // fraction gives the days before the month: 0 for March, 31 for April, 61 for May.
  const unsigned doy = (153 * (Month + (Month > 2 ? -3 : 9)) + 2) / 5 + Day - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // For 1970-01-01 the era is 4 and doe is 135080, so 4 * 146097 + 135080 - 719468 is 0.
  const int64_t unixDays = era * 146097 + static_cast<int64_t>(doe) - 719468;
  return unixDays + 25569;  // 1970-01-01 is day 25569
}

bool IsLeap(int Year) { return (Year % 4 == 0 && Year % 100 != 0) || Year % 400 == 0; }

TEST(PlixDBMysqlTextsTest, DateTimeTextsMatchAnIndependentCalendar) {
  std::mt19937 random(20261217);
  char text[32];
  for (int n = 0; n < 2000; ++n) {
    const int year = 1 + static_cast<int>(random() % 9999);
    const int month = 1 + static_cast<int>(random() % 12);
    static const int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const int days = lengths[month - 1] + (month == 2 && IsLeap(year) ? 1 : 0);
    const int day = 1 + static_cast<int>(random() % static_cast<unsigned>(days));
    const int hour = static_cast<int>(random() % 24), minute = static_cast<int>(random() % 60),
              second = static_cast<int>(random() % 60);
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", year, month, day, hour, minute, second);
    SCOPED_TRACE(text);
    const double dayNumber = static_cast<double>(DaysOfCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)));
    const double fraction = (hour * 3600 + minute * 60 + second) / 86400.0;
    // Before day 0 the time of day is subtracted, because the fraction counts as a magnitude:
    // 1899-12-29 06:00 is -1.25, not -0.75.
    const double expected = dayNumber >= 0 ? dayNumber + fraction : dayNumber - fraction;
    // The tolerance is about a tenth of a second, so a result that is one second off still fails.
    ASSERT_NEAR(SQLTextToDateTime(text), expected, 1e-6);
    ASSERT_EQ(DateTimeToSQLText(expected), text);
  }
  EXPECT_EQ(SQLTextToDateTime("0000-00-00 00:00:00"), 0);
  // A day that February lacks, even in a leap year, drops the date and keeps the time, so 10:00
  // reads as 10/24.
  for (const char* february : {"2023-02-30 10:00:00", "2024-02-30 10:00:00", "1900-02-30 10:00:00"})
    EXPECT_NEAR(SQLTextToDateTime(february), 10.0 / 24, 1e-9) << february;
  EXPECT_NEAR(SQLTextToDateTime("23:59:59"), 86399.0 / 86400, 1e-9);
}

TEST(PlixDBMysqlTextsTest, FieldSettersByTypeAndBooleans) {
  // A leading zero decides for false, so "05" is false although its number is not zero, while an
  // empty text is true.
  const struct {
    const char* Text;
    bool Field;
  } booleans[] = {{"0", false}, {"05", false}, {"1", true}, {"", true}, {"x", true}, {"00", false}};
  for (const auto& b : booleans) {
    TplixDBField field;
    field.SetData(b.Text, static_cast<Integer>(std::strlen(b.Text)));
    EXPECT_EQ(field.GetAsBoolean(), b.Field) << '"' << b.Text << '"';
  }
  TplixDBField date;
  date.SetDataType(ftDateTime);
  // An integer is taken as a day number: day 0 is 1899-12-30, so day 2 is midnight of 1900-01-01.
  date.SetAsInteger(2);
  EXPECT_EQ(date.GetAsString(), "1900-01-01 00:00:00");
  TplixDBField flag;
  flag.SetDataType(ftBoolean);
  flag.SetAsInteger(5);
  EXPECT_EQ(flag.GetAsString(), "1");
}

}  // namespace
