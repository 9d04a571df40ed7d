// Random items, views and deletions against a model of where bars belong:
// every bar of a month row covers exactly the item's days in that month, no
// two bars of a row overlap, the bar under a bar's middle is that bar, and
// the selection never holds an item the source has freed.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "PlannerGridFixture.h"
#include "tests/support/EnvNumber.h"

namespace {

bool Intersect(const TRect& A, const TRect& B) {
  return A.Left < B.Right && B.Left < A.Right && A.Top < B.Bottom && B.Top < A.Bottom;
}

TEST_F(PlannerGrid_, RandomItemsLieOnTheirDaysWithoutOverlap) {
  const unsigned seed = EnvNumber("VX_PLANNER_FUZZ_SEED", 9801);
  const unsigned rounds = EnvNumber("VX_PLANNER_FUZZ_ROUNDS", 25);
  std::mt19937 random(seed);
  const TDateTime yearStart = EncodeDate(2025, 1, 1);
  for (unsigned round = 0; round < rounds; ++round) {
    SCOPED_TRACE(::testing::Message() << "seed " << seed << ", round " << round);
    Source->BeginUpdate();
    Source->Clear();
    const int count = static_cast<int>(random() % 60);
    for (int i = 0; i < count; ++i) {
      // Some start before the year or end after it; some are timed.
      const TDateTime start = yearStart - 20 + static_cast<int>(random() % 400) + (random() % 4) * 0.25;
      const TDateTime end = start + (random() % 5 == 0 ? (random() % 8) * 0.125 : 1 + random() % 40);
      AddItem(u"x", start, end, static_cast<TColor>(random() % 17));
    }
    Source->EndUpdate();
    Grid->SetViewCode(static_cast<Integer>(random() % 19));
    Grid->SetShowDayDates(random() % 2 == 0);
    for (int i = 0; i < 3 && Source->Count() > 0; ++i)
      Grid->SelectItem(Source->Items(static_cast<Integer>(random() % Source->Count())), true);
    for (int i = 0; i < 3 && Source->Count() > 0; ++i)
      Source->Delete(Source->Items(static_cast<Integer>(random() % Source->Count())));
    for (Integer s = 0; s < Grid->SelectedCount(); ++s) EXPECT_GE(Source->IndexOf(Grid->SelectedItems(s)), 0);

    for (Integer month = Grid->FirstMonth(); month < Grid->FirstMonth() + Grid->MonthCount(); ++month) {
      const Integer monthFirst = static_cast<Integer>(EncodeDate(2025, static_cast<Word>(month), 1));
      const Integer monthLast = monthFirst + DaysInAMonth(2025, static_cast<Word>(month)) - 1;
      std::vector<std::pair<TSPPlanItem*, TRect>> drawn;
      for (Integer i = 0; i < Source->Count(); ++i) {
        TSPPlanItem* item = Source->Items(i);
        const Integer first = static_cast<Integer>(std::floor(item->StartDate()));
        const Integer last = std::max(first, static_cast<Integer>(std::ceil(item->EndDate())) - 1);
        const TRect rect = Grid->ItemRect(item, month);
        if (last < monthFirst || first > monthLast) {
          EXPECT_TRUE(rect.IsEmpty()) << "month " << month;
          continue;
        }
        if (rect.IsEmpty()) continue;  // the row is full
        const TRect from = Grid->CellRect(Grid->DateToCell(std::max(first, monthFirst)));
        const TRect to = Grid->CellRect(Grid->DateToCell(std::min(last, monthLast)));
        EXPECT_EQ(rect.Left, from.Left + 1) << "month " << month;
        EXPECT_EQ(rect.Right, to.Right - 1) << "month " << month;
        EXPECT_GE(rect.Top, from.Top);
        EXPECT_LE(rect.Bottom, from.Bottom);
        for (const auto& [other, otherRect] : drawn) EXPECT_FALSE(Intersect(rect, otherRect)) << "month " << month;
        drawn.push_back({item, rect});
      }
      for (const auto& [item, rect] : drawn)
        EXPECT_EQ(Grid->ItemAtPos((rect.Left + rect.Right) / 2, (rect.Top + rect.Bottom) / 2), item);
    }
  }
}

}  // namespace
