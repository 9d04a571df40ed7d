# The tasks list's quick search over random lists, terms, operators and
# focus moves, against a plain model of the walk and its history: a new
# seed each round (replay with VX_TASK_QUICK_SEARCH_SEED=<seed>).
targets=(sections_calendar_tests)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "Task quick search against its model: round $round of $rounds, seed $seed"
    VX_TASK_QUICK_SEARCH_STEPS=200000 VX_TASK_QUICK_SEARCH_SEED=$seed \
      "$build/tests/sections/calendar/sections_calendar_tests" \
      --gtest_filter='TaskQuickSearch.RandomSearchesAgreeWithAPlainModel' --gtest_brief=1
  done
}
