// The page manager's read-ahead: reads that move forward through storage,
// as a scan's do, get the pages after them hinted before they are read;
// reads that jump about get no hints.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "engine/storage/page/Page.h"
#include "tests/engine/storage/page/StorePageManager.h"

namespace {

// Records the hinted ranges, first page and count.
class THintedPageManager : public cachetest::TStorePageManager {
public:
  void ReadAhead(Integer FirstPageNo, Integer Count) noexcept override { Hints.emplace_back(FirstPageNo, Count); }
  std::vector<std::pair<Integer, Integer>> Hints;
};

struct TReadsOutcome {
  // Reads of a page that a hint given before it had covered.
  size_t Covered = 0;
  // Pages hinted more than once.
  size_t HintedTwice = 0;
  size_t HintedPages = 0;
};

TReadsOutcome ReadPages(THintedPageManager& Manager, const std::vector<Integer>& PageNos) {
  TReadsOutcome outcome;
  std::vector<int> hinted;
  size_t seen = 0;
  for (const Integer no : PageNos) {
    if (static_cast<size_t>(no) < hinted.size() && hinted[static_cast<size_t>(no)] > 0) ++outcome.Covered;
    TZDRPage page(&Manager, nullptr);
    page.PageNo = no;
    page.AllocBuffer();
    Manager.SafeReadPage(&page);
    for (; seen < Manager.Hints.size(); ++seen) {
      const auto [first, count] = Manager.Hints[seen];
      EXPECT_GT(count, 0);
      EXPECT_GT(first, no) << "a hint names only pages after the one read";
      if (hinted.size() < static_cast<size_t>(first + count)) hinted.resize(static_cast<size_t>(first + count));
      for (Integer p = first; p < first + count; ++p) {
        if (hinted[static_cast<size_t>(p)]++ > 0) ++outcome.HintedTwice;
        ++outcome.HintedPages;
      }
    }
  }
  return outcome;
}

TEST(ReadAheadTest, ForwardRunsAreHintedAheadAndJumpsAreNot) {
  std::mt19937 random(20261218);
  const auto forward = [&](Integer count, Integer maxStep) {
    std::vector<Integer> nos;
    Integer no = 0;
    for (Integer i = 0; i < count; ++i) nos.push_back(no += 1 + static_cast<Integer>(random() % maxStep));
    return nos;
  };
  std::vector<Integer> scattered;
  for (int i = 0; i < 3000; ++i) scattered.push_back(static_cast<Integer>(random() % 100000));
  std::vector<Integer> backwards;
  for (Integer i = 3000; i > 0; --i) backwards.push_back(i);
  std::vector<Integer> farSteps;
  for (Integer i = 0; i < 3000; ++i) farSteps.push_back(i * 40);

  const struct {
    const char* Name;
    std::vector<Integer> PageNos;
    bool Hinted;
  } cases[] = {
      {"every page in order", forward(40000, 1), true},
      {"pages in order, some cached already", forward(40000, 6), true},
      {"steps of up to sixteen pages", forward(20000, 16), true},
      {"pages at random", scattered, false},
      {"pages backwards", backwards, false},
      {"steps longer than a run allows", farSteps, false},
  };
  for (const auto& c : cases) {
    THintedPageManager manager;
    const TReadsOutcome outcome = ReadPages(manager, c.PageNos);
    const size_t reads = c.PageNos.size();
    if (c.Hinted) {
      // All but the first reads of the run find their page hinted, each page
      // is hinted once, and the hints run at most a window past the reads.
      EXPECT_GE(outcome.Covered, reads - 8) << c.Name;
      EXPECT_EQ(outcome.HintedTwice, 0u) << c.Name;
      const Integer window = (1 << 20) / cachetest::Size;
      EXPECT_LE(outcome.HintedPages, static_cast<size_t>(c.PageNos.back() - c.PageNos.front() + window + 1)) << c.Name;
    } else {
      EXPECT_EQ(outcome.HintedPages, 0u) << c.Name;
    }
  }
}

TEST(ReadAheadTest, ARunBrokenByAJumpStartsAgain) {
  THintedPageManager manager;
  std::vector<Integer> nos;
  for (Integer i = 0; i < 100; ++i) nos.push_back(i);
  for (Integer i = 0; i < 100; ++i) nos.push_back(500000 + i);
  ReadPages(manager, nos);
  ASSERT_EQ(manager.Hints.size(), 2u);
  EXPECT_EQ(manager.Hints[0].first, 5);
  EXPECT_EQ(manager.Hints[1].first, 500005);
}

}  // namespace
