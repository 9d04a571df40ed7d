# Report definitions created, copied, deleted and changed column by column
# and condition by condition at random against a model of the report-settings
# file, a new seed each round (replay with VX_REPORTS_SEED=<seed> and
# VX_REPORTS_STEPS=<steps>).
targets=(sections_reports_tests)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "Report definitions against their model: round $round of $rounds, seed $seed"
    VX_REPORTS_STEPS=3000 VX_REPORTS_SEED=$seed \
      "$build/tests/sections/reports/sections_reports_tests" \
      --gtest_filter='ReportsRandomized.*' --gtest_brief=1
  done
}
