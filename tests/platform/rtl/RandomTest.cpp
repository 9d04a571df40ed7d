#include "platform/rtl/Random.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

namespace {

// Restores the process-wide seed so that tests do not depend on each other.
class RandomTest : public ::testing::Test {
protected:
  void SetUp() override { FSaved = RandSeed; }
  void TearDown() override { RandSeed = FSaved; }

private:
  Integer FSaved = 0;
};

TEST_F(RandomTest, SequenceFromSeedZeroMatchesTheOriginal) {
  RandSeed = 0;
  // Each seed is the last one times $08088405 plus 1; the draw is the seed,
  // as unsigned, times 100 divided by 2^32.
  const Integer expected[] = {0, 3, 86, 20, 27};
  const Integer seeds[] = {1, 134775814, -596792289, 870078620, 1172187917};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(Random(100), expected[i]) << i;
    EXPECT_EQ(RandSeed.load(), seeds[i]) << i;
  }
}

TEST_F(RandomTest, RangesAndFloatsUseTheSeedAsUnsigned) {
  // -1 * $08088405 + 1 = $F7F77BFC (mod 2^32), high in the unsigned range:
  // $F7F77BFC * 1000 / 2^32 = 968.
  RandSeed = -1;
  EXPECT_EQ(Random(1000), 968);
  EXPECT_EQ(static_cast<Cardinal>(RandSeed.load()), 0xF7F77BFCu);

  RandSeed = 0;
  EXPECT_EQ(Random(0), 0);
  RandSeed = 0;
  EXPECT_DOUBLE_EQ(Random(), 1.0 / 4294967296.0);
  EXPECT_DOUBLE_EQ(Random(), 134775814.0 / 4294967296.0);
  RandSeed = 0x4D60AE66;  // steps to $FFFFFFFF, the largest seed
  EXPECT_DOUBLE_EQ(Random(), 4294967295.0 / 4294967296.0);
}

TEST_F(RandomTest, LargeRangeStaysBelowIt) {
  RandSeed = 12345;
  for (int i = 0; i < 1000; ++i) {
    const Integer v = Random(2147483647);
    ASSERT_GE(v, 0);
    ASSERT_LT(v, 2147483647);
  }
}

TEST_F(RandomTest, ConcurrentDrawsEachTakeTheirOwnStep) {
  RandSeed = 0;
  constexpr int Threads = 4;
  constexpr int Draws = 2000;
  std::vector<std::thread> workers;
  for (int t = 0; t < Threads; ++t)
    workers.emplace_back([] {
      for (int i = 0; i < Draws; ++i) Random(1);
    });
  for (auto& w : workers) w.join();

  // The seed advanced exactly once per draw: replay the sequence alone.
  const Integer after = RandSeed;
  RandSeed = 0;
  for (int i = 0; i < Threads * Draws; ++i) Random(1);
  EXPECT_EQ(RandSeed.load(), after);
}

TEST_F(RandomTest, RandomizeChangesTheSeed) {
  std::set<Integer> seeds;
  for (int i = 0; i < 3; ++i) {
    Randomize();
    seeds.insert(RandSeed.load());
    std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
  EXPECT_GT(seeds.size(), 1u);
}

}  // namespace
