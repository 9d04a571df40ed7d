# Random feeds of every family against the model they were written from, and
# the same feeds cut off and damaged, a new seed each round (replay with
# VX_FEED_FUZZ_SEED=<seed>).
targets=(platform_feed_tests)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "feeds against their model: round $round of $rounds, seed $seed"
    VX_FEED_FUZZ_FEEDS=20000 VX_FEED_FUZZ_SEED=$seed \
      FEED_FIXTURES="$here/tests/platform/feed/feeds" \
      "$build/tests/platform/feed/platform_feed_tests" \
      --gtest_filter='FeedRandomized.*' --gtest_brief=1
  done
}
