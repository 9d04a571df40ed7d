# Merge templates of random brace codes against a plain-string model of the
# template language, and random documents of several items, breaks and
# tables checked for a sound item list, a new seed each round (replay with
# VX_MERGE_SEED=<seed> and VX_MERGE_ROUNDS=<rounds>).
targets=(sections_reports_tests)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "Merge codes against their model: round $round of $rounds, seed $seed"
    VX_MERGE_ROUNDS=60000 VX_MERGE_SEED=$seed \
      "$build/tests/sections/reports/sections_reports_tests" \
      --gtest_filter='MergeCodesTest.Random*' --gtest_brief=1
  done
}
