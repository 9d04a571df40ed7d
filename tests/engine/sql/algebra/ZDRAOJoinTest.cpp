// The join operator: the index nested loop of every join kind with its
// null sides, the driving side and the index a side is given, natural and
// cross joins, the errors of the join columns, and WHERE conditions pushed
// down through a join by its kind.
#include "AlgebraTestSupport.h"

#include <algorithm>

#include "engine/sql/ConditionAnalysis.h"
#include "engine/sql/algebra/ZDRAOJoin.h"

namespace algebra_test {
namespace {

// "T.F" or "F" as a join-column list item.
TZDRSelectListItem JoinColumn(const std::string& Name) {
  TZDRSelectListItem item;
  const size_t dot = Name.find('.');
  if (dot == std::string::npos) {
    item.FieldName = W(Name);
  } else {
    item.TableName = W(Name.substr(0, dot));
    item.FieldName = W(Name.substr(dot + 1));
  }
  return item;
}

class ZDRAOJoinTest : public AlgebraTest {
protected:
  void SetUp() override {
    AlgebraTest::SetUp();
    // L.K and R.LK hold nulls; R is indexed on LK, L is not.
    MakeTable(u"L", {{u"ID", aftInteger}, {u"K", aftInteger}, {u"NAME", aftVarchar, 10}});
    Insert(u"L", {{1, 1, "a"}, {2, 2, "b"}, {3, 2, "c"}, {4, 3, "d"}, {5, TCell(), "e"}});
    MakeTable(u"R", {{u"RID", aftInteger}, {u"LK", aftInteger}, {u"V", aftVarchar, 10}}, {{u"BY_LK", u"LK"}});
    Insert(u"R", {{10, 2, "x"}, {11, 3, "y"}, {12, 3, "z"}, {13, 4, "w"}, {14, TCell(), "n"}});
    MakeTable(u"EMPTY", {{u"EK", aftInteger}, {u"EV", aftVarchar, 5}});
  }

  std::unique_ptr<TZDRAOJoin> Join(Byte Kind, std::unique_ptr<TZDRAO> LeftChild, std::unique_ptr<TZDRAO> RightChild,
                                   const std::vector<std::pair<std::string, std::string>>& Pairs) {
    TZDRFields left, right;
    for (const auto& [l, r] : Pairs) {
      left.Add(JoinColumn(l));
      right.Add(JoinColumn(r));
    }
    return std::make_unique<TZDRAOJoin>(nullptr, &right, &left, false, Kind, std::move(RightChild),
                                        std::move(LeftChild), nullptr);
  }
  std::unique_ptr<TZDRAOJoin> LR(Byte Kind) { return Join(Kind, Table(u"L"), Table(u"R"), {{"L.K", "R.LK"}}); }

  // The rows of a join over L and R as "ID|RID", sorted by the two.
  TRows Pairs(TZDRAOJoin& J) {
    Select(J, Column("ID"), Column("RID"));
    OrderBy(J, {By("ID"), By("RID")});
    Run(J);
    return Rows(J);
  }
};

TEST_F(ZDRAOJoinTest, EachKindPairsEqualKeysAndReadsTheSideWithoutAPartnerAsNull) {
  struct TCase {
    Byte Kind;
    TRows Expected;
  };
  const TCase cases[] = {
      // No null key pairs with another.
      {jkInner, {"2|10", "3|10", "4|11", "4|12"}},
      {jkLeftOuter, {"1|null", "2|10", "3|10", "4|11", "4|12", "5|null"}},
      {jkRightOuter, {"null|13", "null|14", "2|10", "3|10", "4|11", "4|12"}},
      {jkFullOuter, {"null|13", "null|14", "1|null", "2|10", "3|10", "4|11", "4|12", "5|null"}},
  };
  for (const TCase& c : cases) {
    auto j = LR(c.Kind);
    EXPECT_EQ(Pairs(*j), c.Expected) << int(c.Kind);
  }
}

TEST_F(ZDRAOJoinTest, AFullJoinEndsWithTheInnerRowsThatFoundNoPartner) {
  auto j = LR(jkFullOuter);
  Select(*j, Column("ID"), Column("RID"));
  Run(*j);
  // R has the index, so L drives; the rows come in the order the join
  // made them: L's rows with their partners or nulls, then R's rows that no
  // row of L matched.
  EXPECT_TRUE(j->LeftDrives);
  const TRows rows = Rows(*j);
  ASSERT_EQ(rows.size(), 8u);
  TRows head(rows.begin(), rows.end() - 2), tail(rows.end() - 2, rows.end());
  std::sort(head.begin(), head.end());
  std::sort(tail.begin(), tail.end());
  EXPECT_EQ(head, (TRows{"1|null", "2|10", "3|10", "4|11", "4|12", "5|null"}));
  EXPECT_EQ(tail, (TRows{"null|13", "null|14"}));
}

TEST_F(ZDRAOJoinTest, AgainstAnEmptyTable) {
  auto inner = Join(jkInner, Table(u"L"), Table(u"EMPTY"), {{"K", "EK"}});
  Select(*inner, Column("ID"), Column("EV"));
  Run(*inner);
  EXPECT_EQ(Rows(*inner), TRows{});

  auto left = Join(jkLeftOuter, Table(u"L"), Table(u"EMPTY"), {{"K", "EK"}});
  Select(*left, Column("ID"), Column("EV"));
  OrderBy(*left, {By("ID")});
  Run(*left);
  EXPECT_EQ(Rows(*left), (TRows{"1|null", "2|null", "3|null", "4|null", "5|null"}));

  auto full = Join(jkFullOuter, Table(u"EMPTY"), Table(u"R"), {{"EK", "LK"}});
  Select(*full, Column("EK"), Column("RID"));
  OrderBy(*full, {By("RID")});
  Run(*full);
  EXPECT_EQ(Rows(*full), (TRows{"null|10", "null|11", "null|12", "null|13", "null|14"}));
}

TEST_F(ZDRAOJoinTest, TheSideThatIsLookedUpHasAnIndexOrGetsACopyWithOne) {
  // R has an index on LK: nothing is sorted, and R is the inner side.
  auto j = LR(jkInner);
  EXPECT_FALSE(j->Left->SortListsSet);
  EXPECT_FALSE(j->Right->SortListsSet);
  EXPECT_EQ(Pairs(*j), (TRows{"2|10", "3|10", "4|11", "4|12"}));
  EXPECT_TRUE(j->LeftDrives);

  // Neither side has one: the left side is copied with an index on K.
  // (Each needs an alias: the table's name would name both.)
  auto k = Join(jkInner, Table(u"L", u"F"), Table(u"L", u"M"), {{"F.ID", "M.K"}});
  ASSERT_TRUE(k->Left->SortListsSet);
  EXPECT_EQ(k->Left->SortFieldNames, std::vector<WideString>{u"ID"});
  Select(*k, Column("ID", "F"), Column("ID", "M"));
  OrderBy(*k, {ByNumber(1), ByNumber(2)});
  Run(*k);
  EXPECT_EQ(Rows(*k), (TRows{"1|1", "2|2", "2|3", "3|4"}));
  // The copy with the index is searched; the other side drives.
  EXPECT_FALSE(k->LeftDrives);

  // A left join looks up its right side, a right join its left side.
  auto l = Join(jkLeftOuter, Table(u"R"), Table(u"L"), {{"LK", "K"}});
  EXPECT_TRUE(l->Right->SortListsSet);
  auto r = Join(jkRightOuter, Table(u"R"), Table(u"L"), {{"LK", "K"}});
  EXPECT_FALSE(r->Left->SortListsSet);
}

TEST_F(ZDRAOJoinTest, BetweenTwoIndexedSidesTheSmallerDrives) {
  MakeTable(u"BIG", {{u"BK", aftInteger}}, {{u"BY_BK", u"BK"}});
  Insert(u"BIG", {{2}, {3}, {3}, {4}, {5}, {6}, {7}, {8}});
  for (const bool bigLeft : {true, false}) {
    auto j = bigLeft ? Join(jkInner, Table(u"BIG"), Table(u"R"), {{"BK", "LK"}})
                     : Join(jkInner, Table(u"R"), Table(u"BIG"), {{"LK", "BK"}});
    Select(*j, Column("RID"), Column("BK"));
    OrderBy(*j, {By("RID"), By("BK")});
    Run(*j);
    EXPECT_EQ(Rows(*j), (TRows{"10|2", "11|3", "11|3", "12|3", "12|3", "13|4"}));
    EXPECT_EQ(j->LeftDrives, !bigLeft) << bigLeft;
  }
}

TEST_F(ZDRAOJoinTest, ACaseInsensitiveIndexServesNoTextJoin) {
  MakeTable(u"NAMES", {{u"N", aftVarchar, 10}, {u"CODE", aftInteger}},
            {{u"BY_N_NOCASE", u"N", WideString(), u"N"}, {u"BY_CODE", u"CODE"}});
  TZDRTable& names = NewTable(u"NAMES");
  names.Open();
  EXPECT_FALSE(TZDRAOJoin::HasIndexOnJoinFields(names, {u"N"}));
  EXPECT_TRUE(TZDRAOJoin::HasIndexOnJoinFields(names, {u"n", u"CODE"}));
  EXPECT_TRUE(TZDRAOJoin::HasIndexOnJoinFields(names, {u"code"}));
  TZDRTable& l = NewTable(u"L");
  l.Open();
  EXPECT_FALSE(TZDRAOJoin::HasIndexOnJoinFields(l, {u"K"}));
  names.Close();
  // So the join copies a side with an index of its own, and text matches
  // case-sensitively.
  Insert(u"NAMES", {{"a", 1}, {"A", 2}, {"b", 3}});
  auto j = Join(jkInner, Table(u"L"), Table(u"NAMES"), {{"NAME", "N"}});
  EXPECT_TRUE(j->Left->SortListsSet);
  Select(*j, Column("ID"), Column("CODE"));
  OrderBy(*j, {By("ID")});
  Run(*j);
  EXPECT_EQ(Rows(*j), (TRows{"1|1", "2|3"}));
}

TEST_F(ZDRAOJoinTest, NaturalAndCrossJoins) {
  MakeTable(u"P", {{u"K", aftInteger}, {u"NAME", aftVarchar, 10}, {u"PV", aftInteger}}, {{u"BY_K", u"K"}});
  Insert(u"P", {{2, "b", 20}, {2, "x", 21}, {3, "d", 30}});
  // Every column name both have pairs: K and NAME.
  auto n = std::make_unique<TZDRAOJoin>(nullptr, nullptr, nullptr, true, jkInner, Table(u"P"), Table(u"L"), nullptr);
  EXPECT_EQ(n->LeftJoinNames, (std::vector<WideString>{u"K", u"NAME"}));
  Select(*n, Column("ID"), Column("PV"));
  OrderBy(*n, {By("ID")});
  Run(*n);
  EXPECT_EQ(Rows(*n), (TRows{"2|20", "4|30"}));

  const AnsiString message = RaisedZDRError(
      [&] { TZDRAOJoin(nullptr, nullptr, nullptr, true, jkInner, Table(u"EMPTY"), Table(u"L"), nullptr); }, 10333);
  EXPECT_NE(message.find("Empty field list, item count = 0"), std::string::npos) << message;

  auto c = std::make_unique<TZDRAOJoin>(nullptr, nullptr, nullptr, false, jkCross, Table(u"P"), Table(u"R"), nullptr);
  Select(*c, Column("RID"), Column("PV"));
  OrderBy(*c, {By("RID"), By("PV")});
  Run(*c);
  const TRows rows = Rows(*c);
  ASSERT_EQ(rows.size(), 15u);
  EXPECT_EQ(rows.front(), "10|20");
  EXPECT_EQ(rows.back(), "14|30");
  // A cross join against an empty table has no rows.
  auto e = std::make_unique<TZDRAOJoin>(nullptr, nullptr, nullptr, false, jkCross, Table(u"EMPTY"), Table(u"R"),
                                        nullptr);
  Select(*e, Column("RID"));
  Run(*e);
  EXPECT_EQ(Rows(*e), TRows{});
}

TEST_F(ZDRAOJoinTest, ErrorsOfTheJoinColumns) {
  struct TCase {
    std::vector<std::pair<std::string, std::string>> Pairs;
    Integer Code;
    const char* Message;
  };
  const TCase cases[] = {
      {{{"L.K", "L.ID"}}, 10334, "Both join fields are from the same table. Field1 = 'K', Field2 = 'ID'"},
      {{{"L.NOPE", "R.LK"}}, 10331, "Table name = 'L', FieldName = 'NOPE', i = 0, FieldExists = 0"},
      {{{"L.K", "R.NOPE"}}, 10332, "Table name = 'R', FieldName = 'NOPE', i = 0, FieldExists = 0"},
      {{}, 10333, "Empty field list, item count = 0"},
  };
  for (const TCase& c : cases) {
    const AnsiString message = RaisedZDRError([&] { Join(jkInner, Table(u"L"), Table(u"R"), c.Pairs); }, c.Code);
    EXPECT_NE(message.find(c.Message), std::string::npos) << message;
  }
  // The two lists must be as long as each other.
  TZDRFields left, right;
  left.Add(JoinColumn("K"));
  const AnsiString message = RaisedZDRError(
      [&] { TZDRAOJoin(nullptr, &right, &left, false, jkInner, Table(u"R"), Table(u"L"), nullptr); }, 10330);
  EXPECT_NE(message.find("L1 = 1, L2 = 0"), std::string::npos) << message;
  // A pair written the other way round is put right.
  auto j = Join(jkInner, Table(u"L"), Table(u"R"), {{"R.LK", "L.K"}});
  EXPECT_EQ(j->LeftJoinNames, std::vector<WideString>{u"K"});
  EXPECT_EQ(j->RightJoinNames, std::vector<WideString>{u"LK"});
}

TEST_F(ZDRAOJoinTest, WhereConditionsSinkThroughAJoinByItsKind) {
  struct TCase {
    Byte Kind;
    bool AtLeft, AtRight;
    TRows Expected;
  };
  // WHERE NAME <> 'c' AND V <> 'z': over a left join the condition on R
  // stays at the join and drops the rows R made null.
  const TCase cases[] = {
      {jkInner, true, true, {"2|10", "4|11"}},
      {jkLeftOuter, true, false, {"2|10", "4|11"}},
      {jkRightOuter, false, true, {"2|10", "4|11"}},
      {jkFullOuter, false, false, {"2|10", "4|11"}},
  };
  for (const TCase& c : cases) {
    auto j = LR(c.Kind);
    auto where = Condition("NAME <> 'c' AND V <> 'z' AND ID < RID");
    PushDownConditions(*where, j.get(), false, false);
    EXPECT_EQ(j->Left->Condition != nullptr, c.AtLeft) << int(c.Kind);
    EXPECT_EQ(j->Right->Condition != nullptr, c.AtRight) << int(c.Kind);
    // What sinks nowhere is tested at the join itself.
    ASSERT_NE(j->Condition, nullptr);
    EXPECT_TRUE(where->IsEmpty());
    EXPECT_EQ(Pairs(*j), c.Expected) << int(c.Kind);
  }
}

TEST_F(ZDRAOJoinTest, TheInnerTablesOwnConditionHoldsDuringTheLookups) {
  // R keeps its cursor (it has the index) and its condition is its
  // cursor's; each lookup must not lose it.
  auto j = Join(jkLeftOuter, Table(u"L"), Table(u"R"), {{"K", "LK"}});
  j->Right->SetCondition(Condition("V <> 'y'"));
  EXPECT_EQ(Pairs(*j), (TRows{"1|null", "2|10", "3|10", "4|12", "5|null"}));
}

}  // namespace
}  // namespace algebra_test
