# Task rows dropped at random onto random tasks and the top level of a
# random forest in the tasks table, against a map of the parents: refused
# under a dragged task's own subtree, never a loop. A new seed each round
# (replay with VX_TASK_DROP_SEED=<seed>).
targets=(sections_calendar_tests)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "Task drops against a map of parents: round $round of $rounds, seed $seed"
    VX_TASK_DROP_STEPS=2000 VX_TASK_DROP_SEED=$seed \
      "$build/tests/sections/calendar/sections_calendar_tests" \
      --gtest_filter='TaskBulkChangeTest.RandomDropsKeepTheStoredForestAsTheModelSays' --gtest_brief=1
  done
}
