# The record windows' quick-search history over random searches, against a
# plain model of its entries: a new seed each round (replay with
# VX_QUICK_SEARCH_SEED=<seed>).
targets=(sections_records_tests)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "Quick-search history against its model: round $round of $rounds, seed $seed"
    VX_QUICK_SEARCH_STEPS=200000 VX_QUICK_SEARCH_SEED=$seed \
      "$build/tests/sections/records/sections_records_tests" \
      --gtest_filter='QuickSearchHistory.RandomSearchesAgreeWithAPlainModel' --gtest_brief=1
  done
}
