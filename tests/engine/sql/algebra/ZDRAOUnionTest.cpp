// The set operators: UNION, INTERSECT and EXCEPT with and without ALL and
// CORRESPONDING, the output columns they take from the left side, their
// multiplicities, rows that hash alike, and the columns no set operation
// can pair.
#include "AlgebraTestSupport.h"

#include <algorithm>

#include "engine/sql/algebra/ZDRAOUnion.h"
#include "engine/values/Casts.h"

namespace algebra_test {
namespace {

class ZDRAOUnionTest : public AlgebraTest {
protected:
  void SetUp() override {
    AlgebraTest::SetUp();
    MakeTable(u"A", {{u"X", aftInteger}, {u"NAME", aftVarchar, 5}, {u"NOTE", aftMemo}});
    Insert(u"A", {{1, "one"}, {1, "one"}, {2, "two"}, {3, "three"}});
    MakeTable(u"B", {{u"Y", aftInteger}, {u"NAME", aftVarchar, 12}, {u"WHEN", aftDate}});
    Insert(u"B", {{1, "one"}, {2, "two"}, {2, "two"}, {4, "four"}});
    MakeTable(u"EMPTY", {{u"Z", aftInteger}, {u"NAME", aftVarchar, 5}});
  }

  // SELECT <columns> FROM <table>
  std::unique_ptr<TZDRAO> From(const WideString& Name, std::vector<std::string> Columns) {
    auto t = Table(Name);
    std::vector<TZDRSelectListItem> items;
    for (const std::string& c : Columns) items.push_back(Column(c));
    SelectList(*t, std::move(items), false);
    return t;
  }

  std::unique_ptr<TZDRAOUnion> Set(Byte Kind, bool All, std::unique_ptr<TZDRAO> Left, std::unique_ptr<TZDRAO> Right,
                                   bool Corresponding = false, TZDRFields* By = nullptr) {
    return std::make_unique<TZDRAOUnion>(nullptr, By, !All, Corresponding, Kind, std::move(Right), std::move(Left),
                                         nullptr);
  }

  // The rows of the result, in the order made or sorted.
  static TRows Made(TZDRAO& Root) {
    Run(Root);
    return Rows(Root);
  }
  static TRows Sorted(TZDRAO& Root) {
    TRows rows = Made(Root);
    std::sort(rows.begin(), rows.end());
    return rows;
  }
};

TEST_F(ZDRAOUnionTest, UnionMakesRowsDistinctUnlessAll) {
  auto u = Set(skUnion, false, From(u"A", {"X"}), From(u"B", {"Y"}));
  EXPECT_EQ(Sorted(*u), (TRows{"1", "2", "3", "4"}));
  // UNION ALL: every row of the left side, then every row of the right.
  auto all = Set(skUnion, true, From(u"A", {"X"}), From(u"B", {"Y"}));
  EXPECT_EQ(Made(*all), (TRows{"1", "1", "2", "3", "1", "2", "2", "4"}));
  // Against an empty side.
  auto e = Set(skUnion, true, From(u"EMPTY", {"Z"}), From(u"B", {"Y"}));
  EXPECT_EQ(Made(*e), (TRows{"1", "2", "2", "4"}));
}

TEST_F(ZDRAOUnionTest, TheOutputTakesNamesAndTypesFromTheLeftAndTheLargerTextSize) {
  auto u = Set(skUnion, true, From(u"A", {"X", "NAME"}), From(u"B", {"Y", "NAME"}));
  Run(*u);
  TZDRAdvFieldDefs& defs = u->GetResultDataSet()->AdvFieldDefs();
  ASSERT_EQ(defs.GetCount(), 2);
  EXPECT_EQ(defs.GetItem(0)->Name, u"X");
  EXPECT_EQ(defs.GetItem(1)->Name, u"NAME");
  EXPECT_EQ(defs.GetItem(1)->FieldType, aftVarchar);
  EXPECT_EQ(defs.GetItem(1)->Size, 12);
  // A right-side text longer than the left column's size is kept whole.
  EXPECT_EQ(Rows(*u).back(), "4|four");
  EXPECT_EQ(u->Links[0].TableName, u"A");
}

TEST_F(ZDRAOUnionTest, IntersectAndExceptWithTheirMultiplicities) {
  struct TCase {
    Byte Kind;
    bool All;
    const char* LeftTable;
    TRows Expected;
  };
  // A.X: 1 1 2 3; B.Y: 1 2 2 4; C.X: 1 1 2 3 3.
  MakeTable(u"C", {{u"X", aftInteger}});
  Insert(u"C", {{1}, {1}, {2}, {3}, {3}});
  const TCase cases[] = {
      {skIntersect, false, "A", {"1", "2"}},
      // Sides of equal size: the right side is probed, so its rows repeat.
      {skIntersect, true, "A", {"1", "2", "2"}},
      // B is the smaller side: the left side is probed.
      {skIntersect, true, "C", {"1", "1", "2"}},
      {skExcept, false, "A", {"3"}},
      // EXCEPT ALL drops every left row that occurs on the right at all.
      {skExcept, true, "C", {"3", "3"}},
      {skExcept, false, "C", {"3"}},
  };
  for (const TCase& c : cases) {
    auto s = Set(c.Kind, c.All, From(W(c.LeftTable), {"X"}), From(u"B", {"Y"}));
    EXPECT_EQ(Sorted(*s), c.Expected) << int(c.Kind) << c.All << c.LeftTable;
  }
}

TEST_F(ZDRAOUnionTest, AgainstAnEmptySide) {
  auto i = Set(skIntersect, false, From(u"A", {"X"}), From(u"EMPTY", {"Z"}));
  EXPECT_EQ(Made(*i), TRows{});
  auto ie = Set(skIntersect, true, From(u"EMPTY", {"Z"}), From(u"A", {"X"}));
  EXPECT_EQ(Made(*ie), TRows{});
  auto e = Set(skExcept, false, From(u"A", {"X"}), From(u"EMPTY", {"Z"}));
  EXPECT_EQ(Sorted(*e), (TRows{"1", "2", "3"}));
  auto ea = Set(skExcept, true, From(u"A", {"X"}), From(u"EMPTY", {"Z"}));
  EXPECT_EQ(Sorted(*ea), (TRows{"1", "1", "2", "3"}));
}

TEST_F(ZDRAOUnionTest, RowsThatHashAlikeAreComparedByTheirValues) {
  const auto [a, b] = CollidingIntegers();
  ASSERT_EQ(HashOf(a), HashOf(b));
  MakeTable(u"P", {{u"V", aftInteger}});
  Insert(u"P", {{a}, {a + 1}});
  MakeTable(u"Q", {{u"V", aftInteger}});
  Insert(u"Q", {{b}, {a + 1}});
  auto i = Set(skIntersect, false, From(u"P", {"V"}), From(u"Q", {"V"}));
  EXPECT_EQ(Made(*i), TRows{std::to_string(a + 1)});
  auto e = Set(skExcept, false, From(u"P", {"V"}), From(u"Q", {"V"}));
  EXPECT_EQ(Made(*e), TRows{std::to_string(a)});
}

TEST_F(ZDRAOUnionTest, ValuesOfDifferentTypesCompareInTheirCommonType) {
  MakeTable(u"BIG", {{u"V", aftLargeInt}});
  Insert(u"BIG", {{2}, {7}});
  auto i = Set(skIntersect, false, From(u"A", {"X"}), From(u"BIG", {"V"}));
  EXPECT_EQ(Made(*i), TRows{"2"});
}

TEST_F(ZDRAOUnionTest, CorrespondingPairsColumnsByName) {
  // A's NAME meets B's NAME; X has no partner and is left out.
  auto c = Set(skUnion, false, From(u"A", {"X", "NAME"}), From(u"B", {"NAME", "Y"}), true);
  Run(*c);
  EXPECT_EQ(FieldNames(*c->GetResultDataSet()), std::vector<std::string>{"NAME"});
  TRows rows = Rows(*c);
  std::sort(rows.begin(), rows.end());
  EXPECT_EQ(rows, (TRows{"four", "one", "three", "two"}));

  TZDRFields by;
  TZDRSelectListItem name = Column("name");
  by.Add(std::move(name));
  auto b = Set(skExcept, false, From(u"A", {"X", "NAME"}), From(u"B", {"NAME", "Y"}), true, &by);
  EXPECT_EQ(Sorted(*b), TRows{"three"});

  TZDRFields none;
  RaisedZDRError([&] { Set(skUnion, false, From(u"A", {"X"}), From(u"B", {"Y"}), true, &none); }, 10337);
  // Nothing in common.
  RaisedZDRError([&] { Set(skUnion, false, From(u"A", {"X"}), From(u"B", {"Y"}), true); }, 10339);
}

TEST_F(ZDRAOUnionTest, ASideWithoutVisibleColumnsRaises11985Or11986) {
  const AnsiString left =
      RaisedZDRError([&] { Set(skUnion, false, Table(u"A"), From(u"B", {"Y"})); }, 11985);
  EXPECT_NE(left.find("(UnionType = 0): ClassName = TZDRAOUnion, LeftAO.ClassName = TZDRAOTable, LeftAO = "),
            std::string::npos)
      << left;
  const AnsiString right =
      RaisedZDRError([&] { Set(skExcept, false, From(u"A", {"X"}), Table(u"B")); }, 11986);
  EXPECT_NE(right.find("(UnionType = 2): ClassName = TZDRAOUnion, RightAO.ClassName = TZDRAOTable, RightAO = "),
            std::string::npos)
      << right;
}

TEST_F(ZDRAOUnionTest, AColumnNoSetOperationCanKeepIsAnErrorNamingIt) {
  // Types that cannot meet: the pair is refused, not dropped.
  ASSERT_EQ(CombineFieldTypes(aftMemo, aftDate), 0);
  const AnsiString types =
      RaisedZDRError([&] { Set(skUnion, false, From(u"A", {"NOTE"}), From(u"B", {"WHEN"})); }, ZDRErrorSetColumnType);
  EXPECT_NE(types.find("Column 'NOTE' of UNION has types that cannot be combined"), std::string::npos) << types;
  // A memo cannot be compared by INTERSECT and EXCEPT, nor kept by UNION
  // ALL; UNION keeps it.
  for (const auto& [kind, all] : {std::pair{skIntersect, false}, std::pair{skExcept, true}, std::pair{skUnion, true}}) {
    const AnsiString message = RaisedZDRError(
        [&, kind = kind, all = all] { Set(kind, all, From(u"A", {"NOTE"}), From(u"A", {"NOTE"})); },
        ZDRErrorSetColumnType);
    EXPECT_NE(message.find("Column 'NOTE' of type"), std::string::npos) << message;
  }
  auto u = Set(skUnion, false, From(u"A", {"X", "NOTE"}), From(u"B", {"Y", "NAME"}));
  Run(*u);
  EXPECT_EQ(FieldNames(*u->GetResultDataSet()), (std::vector<std::string>{"X", "NOTE"}));
}

TEST_F(ZDRAOUnionTest, TheRootsOrderBySortsTheCombinedRows) {
  auto u = Set(skUnion, true, From(u"A", {"X", "NAME"}), From(u"B", {"Y", "NAME"}));
  OrderBy(*u, {By("NAME", true), ByNumber(1)});
  EXPECT_EQ(Made(*u), (TRows{"2|two", "2|two", "2|two", "3|three", "1|one", "1|one", "1|one", "4|four"}));
}

}  // namespace
}  // namespace algebra_test
