// The duplicate-row detector of DISTINCT: equal rows are found again, rows
// whose hashes collide but whose values differ are both kept, and a query
// over such values keeps every different row.
#include "AlgebraTestSupport.h"

#include "engine/sql/algebra/RecordComparison.h"

namespace algebra_test {
namespace {

TEST(RecordComparisonTest, RowsWhoseHashesCollideAreStillDifferentRows) {
  const auto [a, b] = CollidingIntegers();
  // CollidingIntegers gives {0, 0} when its search finds no pair, so the test stops here instead
  // of comparing a value with itself.
  ASSERT_NE(a, b);
  ASSERT_EQ(HashOf(a), HashOf(b));
  TZDRRecordComparison rows(1, 10);
  // Column hashes go in first, then the row hash is made from them, then AddRow answers true for a
  // new row and false for one already held.
  const auto add = [&](Integer V) {
    rows.SetColumnHash(*Int(V), 0);
    rows.CalcRowHash();
    return rows.AddRow();
  };
  EXPECT_TRUE(add(a));
  // b shares a's hash, so true here shows that the values decide, not the hash alone.
  EXPECT_TRUE(add(b));
  EXPECT_FALSE(add(a));
  EXPECT_FALSE(add(b));
  EXPECT_TRUE(add(a + 1));
  EXPECT_FALSE(add(a + 1));
}

TEST(RecordComparisonTest, ColumnsCountByPositionAndNullsAndTypesDiffer) {
  TZDRRecordComparison rows(2, 1000);
  const auto add = [&](const TZDRVariant& First, const TZDRVariant& Second) {
    rows.SetColumnHash(First, 0);
    rows.SetColumnHash(Second, 1);
    rows.CalcRowHash();
    return rows.AddRow();
  };
  TZDRVariant null;
  null.SetNull(dtInteger);
  TZDRVariant text;
  text.SetAsString("1");
  EXPECT_TRUE(add(*Int(1), *Int(2)));
  EXPECT_TRUE(add(*Int(2), *Int(1)));
  EXPECT_FALSE(add(*Int(1), *Int(2)));
  EXPECT_TRUE(add(*Int(1), null));
  // Two nulls count as the same value here, unlike in an SQL "=" comparison.
  EXPECT_FALSE(add(*Int(1), null));
  // Differs from the first row, (1, 2), only in type: text "1" against integer 1.
  EXPECT_TRUE(add(text, *Int(2)));
  // 11661 outside the columns.
  const AnsiString message = RaisedZDRError([&] { rows.SetColumnHash(null, 2); }, 11661);
  // Two columns allow positions 0 and 1, so 2 is the first one past the end.
  EXPECT_NE(message.find("ItemNo = 2, ItemCount = 2"), std::string::npos) << message;
  RaisedZDRError([&] { rows.SetColumnHash(null, -1); }, 11661);
}

class DistinctCollisionTest : public AlgebraTest {};

TEST_F(DistinctCollisionTest, DistinctKeepsDifferentValuesThatHashAlike) {
  const auto [a, b] = CollidingIntegers();
  ASSERT_EQ(HashOf(a), HashOf(b));
  MakeTable(u"T", {{u"V", aftInteger}, {u"W", aftInteger}});
  Insert(u"T", {{a, 1}, {b, 1}, {a, 1}, {b, 2}, {b, 1}});
  auto t = Table(u"T");
  SelectDistinct(*t, Column("V"));
  OrderBy(*t, {By("V")});
  Run(*t);
  // ORDER BY V fixes the order of the result, whichever of the pair is smaller.
  const Integer low = std::min(a, b), high = std::max(a, b);
  EXPECT_EQ(Rows(*t), (TRows{std::to_string(low), std::to_string(high)}));

  auto u = Table(u"T");
  SelectDistinct(*u, Column("V"), Column("W"));
  Run(*u);
  // Of the five rows the third repeats (a, 1) and the fifth (b, 1), which leaves three in the
  // order of insertion.
  EXPECT_EQ(Rows(*u), (TRows{std::to_string(a) + "|1", std::to_string(b) + "|1", std::to_string(b) + "|2"}));
}

}  // namespace
}  // namespace algebra_test
