// The table operator: a live result served by the table's own cursor
// (projected, filtered, in index order) against a sorted or computed copy,
// the TABLES list, and the errors of opening and of ORDER BY INDEX.
#include "AlgebraTestSupport.h"

namespace algebra_test {
namespace {

// Builds table operators over a small fixture table T, configures them and runs them, then checks
// both the rows and which data set delivers them. Most of the setup follows one order: create the
// operator, give it a select list, add a condition, sort or row range, call Run, and only then
// read the result. IsDirect, TableDataSet and GetResultDataSet together tell whether the source
// cursor itself was handed out or a temporary copy replaced it. The later tests provoke errors and
// query the TABLES name, whose rows describe the tables of the database.
class ZDRAOTableTest : public AlgebraTest {
protected:
  void SetUp() override {
    AlgebraTest::SetUp();
    // BY_GRP_ID lists ID again in its third argument, which makes that part descending; the index
    // therefore serves GRP ascending with ID descending.
    MakeTable(u"T", {{u"ID", aftInteger}, {u"NAME", aftVarchar, 20}, {u"GRP", aftInteger}},
              {{u"BY_NAME", u"NAME"}, {u"BY_GRP_ID", u"GRP;ID", u"ID"}});
    // Rows go in out of ID order, so a sorted result differs from table order. Names a to e follow
    // IDs 1 to 5, which makes expected rows easy to check.
    Insert(u"T", {{3, "c", 1}, {1, "a", 2}, {2, "b", 1}, {4, "d", 2}, {5, "e", 1}});
  }
};

TEST_F(ZDRAOTableTest, ALiveResultSortedByAnIndexIsTheTablesOwnCursor) {
  struct TCase {
    std::vector<TZDRSortKey> Order;
    // Null means that no condition is set, just as an empty Order means no ORDER BY.
    const char* Where;
    TRows Expected;
  };
  // In the GRP case, ID < 5 drops e; group 1 then gives IDs 3, 2 and group 2 gives 4, 1, hence c,
  // b, d, a.
  const TCase cases[] = {
      {{By("NAME")}, nullptr, {"a|1", "b|2", "c|3", "d|4", "e|5"}},
      {{By("NAME")}, "GRP = 1", {"b|2", "c|3", "e|5"}},
      // GRP ascending, ID descending: the second index, with a condition
      // the cursor may answer from it.
      {{By("GRP"), By("ID", true)}, "GRP >= 1 AND ID < 5", {"c|3", "b|2", "d|4", "a|1"}},
      {{}, "NAME = 'd'", {"d|4"}},
  };
  for (const TCase& c : cases) {
    auto t = Table(u"T", WideString(), true);
    // Taken before Run so that the result can be compared by identity: a live result must be this
    // very object, not an equal one.
    TZDRDataSet* source = t->TableDataSet.get();
    Select(*t, Column("NAME"), Column("ID"));
    if (c.Where != nullptr) t->SetCondition(Condition(c.Where));
    if (!c.Order.empty()) OrderBy(*t, c.Order);
    Run(*t);
    EXPECT_TRUE(t->IsDirect) << c.Where;
    EXPECT_EQ(t->GetResultDataSet(), source);
    EXPECT_FALSE(IsTemporaryCopy(*t));
    // The cursor holds the condition now.
    EXPECT_EQ(t->Condition, nullptr);
    // NAME comes before ID although the table stores them the other way round, and GRP is hidden:
    // the cursor follows the select list.
    EXPECT_EQ(FieldNames(*t->GetResultDataSet()), (std::vector<std::string>{"NAME", "ID"}));
    EXPECT_EQ(Rows(*t), c.Expected) << (c.Where != nullptr ? c.Where : "");
  }
}

TEST_F(ZDRAOTableTest, ALiveResultShowsTheOutputNamesOfTheSelectList) {
  auto t = Table(u"T", WideString(), true);
  Select(*t, Column("ID", "", "KEY"), Column("NAME"));
  Run(*t);
  EXPECT_TRUE(t->IsDirect);
  EXPECT_EQ(FieldNames(*t->GetResultDataSet()), (std::vector<std::string>{"KEY", "NAME"}));
  // With no ORDER BY the first row is the first one inserted, ID 3.
  EXPECT_EQ(Rows(*t).front(), "3|c");
}

TEST_F(ZDRAOTableTest, WhatNoCursorCanServeMakesACopy) {
  struct TCase {
    const char* What;
    std::function<void(TZDRAOTable&)> Configure;
    TRows Expected;
  };
  const TCase cases[] = {
      {"ORDER BY without an index",
       [](TZDRAOTable& t) {
         Select(t, Column("ID"));
         // ID occurs only as the second field of BY_GRP_ID, behind GRP, so no index delivers the
         // rows by ID alone.
         OrderBy(t, {By("ID", true)});
       },
       {"5", "4", "3", "2", "1"}},
      {"a computed column",
       [](TZDRAOTable& t) {
         Select(t, Column("ID"), Computed("ID + 1"));
         t.SetCondition(Condition("ID > 3"));
       },
       {"4|5", "5|6"}},
      {"a column twice",
       [](TZDRAOTable& t) {
         Select(t, Column("ID"), Column("ID"));
         t.SetCondition(Condition("ID = 2"));
       },
       {"2|2"}},
      {"DISTINCT",
       [](TZDRAOTable& t) {
         SelectDistinct(t, Column("GRP"));
         OrderBy(t, {By("GRP")});
       },
       {"1", "2"}},
      {"TOP",
       [](TZDRAOTable& t) {
         Select(t, Column("NAME"));
         OrderBy(t, {By("NAME")});
         // A start of -1 means no start row. BY_NAME could supply this order, so it is the row
         // limit that forces the copy.
         t.SetTop(-1, 2);
       },
       {"a", "b"}},
  };
  for (const TCase& c : cases) {
    // A live result is requested in each case, so the copy comes from what Configure sets up and
    // not from a missing request.
    auto t = Table(u"T", WideString(), true);
    c.Configure(*t);
    Run(*t);
    EXPECT_FALSE(t->IsDirect) << c.What;
    EXPECT_TRUE(IsTemporaryCopy(*t)) << c.What;
    // The source is gone once the copy is complete.
    EXPECT_EQ(t->TableDataSet, nullptr) << c.What;
    EXPECT_EQ(Rows(*t), c.Expected) << c.What;
  }
  // Without a live request the root always copies, also where an index
  // would serve.
  auto t = Table(u"T");
  Select(*t, Column("NAME"));
  OrderBy(*t, {By("NAME", true)});
  // GRP = 2 leaves a and d, which the descending sort returns as d, a.
  t->SetCondition(Condition("GRP = 2"));
  Run(*t);
  EXPECT_TRUE(IsTemporaryCopy(*t));
  EXPECT_EQ(Rows(*t), (TRows{"d", "a"}));
}

TEST_F(ZDRAOTableTest, OrderByIndexReadsInThatIndexsOrderOrRaises11667) {
  auto t = Table(u"T", WideString(), true);
  Select(*t, Column("NAME"));
  // The key list stays empty because the named index alone determines the order.
  t->SetOrderBy({}, u"BY_NAME", 0);
  Run(*t);
  EXPECT_EQ(Rows(*t), (TRows{"a", "b", "c", "d", "e"}));

  auto u = Table(u"T");
  Select(*u, Column("NAME"));
  u->SetOrderBy({}, u"NO_SUCH_INDEX", 0);
  // SetOrderBy accepts the unknown name; the index is looked up during Run, so only Run is
  // expected to raise.
  const AnsiString message = RaisedZDRError([&] { Run(*u); }, 11667);
  EXPECT_NE(message.find("index 'NO_SUCH_INDEX' does not exist in table 'T'"), std::string::npos) << message;
}

TEST_F(ZDRAOTableTest, OpeningFailuresAreReportedWithTheTableAndTheCause) {
  // Creating the operator already opens the table, so the error comes without a call to Run.
  const AnsiString message = RaisedZDRError([&] { Table(u"NO_SUCH_TABLE"); }, 10303);
  EXPECT_NE(message.find("Cannot open table or sub-query."), std::string::npos) << message;
  EXPECT_NE(message.find("TableName = NO_SUCH_TABLE"), std::string::npos) << message;
  EXPECT_NE(message.find("InMemory = False"), std::string::npos) << message;
  // The cause follows "Error:".
  EXPECT_GT(message.size(), message.find("Error: \r\n") + 9) << message;

  // A sub-query needs an alias; nothing is opened without one.
  RaisedZDRError(
      [&] {
        TZDRAOTable s(nullptr, false, false, false, nullptr, u"SELECT * FROM T", WideString(), WideString(), "",
                      DbName, nullptr);
      },
      11655);
}

TEST_F(ZDRAOTableTest, TheTablesListHasOneRowPerTableAndEightColumns) {
  MakeTable(u"ARCHIVE", {{u"X", aftInteger}});
  {
    TZDRTable& archive = NewTable(u"ARCHIVE");
    // Renaming gives the table a last operation to show, and must leave one row under the new name
    // rather than two.
    archive.RenameTable(u"OLD_ARCHIVE");
  }
  auto t = Table(u"TABLES");
  EXPECT_TRUE(t->IsTablesList);
  Select(*t, Column("Table Name"), Column("Last Operation"), Column("Status"), Column("MetaData State"));
  OrderBy(*t, {By("Table Name", true)});
  Run(*t);
  const TRows rows = Rows(*t);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].substr(0, 2), "T|");
  // The kind of the last change is shown in full, not cut to ten characters.
  EXPECT_EQ(rows[1].rfind("OLD_ARCHIVE|RENAME TABLE|", 0), 0u) << rows[1];

  // The lower-case spelling must reach the same list.
  auto all = Table(u"tables");
  // An empty select list shows all the columns.
  Select(*all);
  Run(*all);
  EXPECT_EQ(FieldNames(*all->GetResultDataSet()),
            (std::vector<std::string>{"Table Name", "Creation Date", "Last Modification Date", "Last Operation",
                                      "Status", "State", "MetaData State", "Comment"}));
  // Status, State and MetaData State are hexadecimal words of 4, 8 and 2
  // digits.
  TZDRDataSet& list = *all->GetResultDataSet();
  list.First();
  TZDRVariant v;
  // Field numbers count from zero, so 4, 5 and 6 are the fifth to seventh names above; each is
  // paired with its digit count.
  for (const auto& [field, digits] : {std::pair{4, 4u}, std::pair{5, 8u}, std::pair{6, 2u}}) {
    list.GetFieldVariant(v, field, true, false);
    const std::string text = WideToAnsi(v.GetAsWideString());
    EXPECT_EQ(text.size(), digits) << field;
    EXPECT_EQ(text.find_first_not_of("0123456789ABCDEF"), std::string::npos) << text;
  }
}

TEST_F(ZDRAOTableTest, TheTablesListSortsByNameOrNumberAndRejectsOtherNumbers) {
  // B is created before A, so an ascending result cannot simply be the order of creation.
  MakeTable(u"B", {{u"X", aftInteger}});
  MakeTable(u"A", {{u"X", aftInteger}});
  for (const auto& order : {std::vector{By("Table Name")}, std::vector{ByNumber(1)}}) {
    auto t = Table(u"TABLES");
    Select(*t, Column("Table Name"));
    OrderBy(*t, order);
    Run(*t);
    EXPECT_EQ(Rows(*t), (TRows{"A", "B", "T"}));
  }
  auto t = Table(u"TABLES");
  Select(*t, Column("Table Name"));
  OrderBy(*t, {ByNumber(1, true)});
  Run(*t);
  EXPECT_EQ(Rows(*t), (TRows{"T", "B", "A"}));
  // Zero is no column number here but selects the unknown-name case; 9 is one past the eight
  // columns of the list. Both fail in OrderBy, before any Run.
  for (const Integer number : {0, 9}) {
    auto u = Table(u"TABLES");
    Select(*u, Column("Table Name"));
    if (number == 0)
      RaisedZDRError([&] { OrderBy(*u, {By("No Such Column")}); }, 30195);
    else
      RaisedZDRError([&] { OrderBy(*u, {ByNumber(number)}); }, 11666);
  }
}

}  // namespace
}  // namespace algebra_test
