# The scheduler's occurrence calculator against a plain day-by-day model of
# the recurrence rules, and its reminder list against a plain model of due,
# dismissed and snoozed reminders, a new seed each round (replay with
# VX_OCCURRENCE_FUZZ_SEED=<seed> or VX_REMINDERS_FUZZ_SEED=<seed>).
targets=(platform_scheduler_tests)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "Occurrences against the day-by-day model: round $round of $rounds, seed $seed"
    VX_OCCURRENCE_FUZZ_ROUNDS=20000 VX_OCCURRENCE_FUZZ_SEED=$seed QT_QPA_PLATFORM=offscreen \
      "$build/tests/platform/scheduler/platform_scheduler_tests" \
      --gtest_filter='*RandomPatternsMatchADayByDayModel*' --gtest_brief=1
    echo "Reminder list against its model: round $round of $rounds, seed $seed"
    VX_REMINDERS_FUZZ_STEPS=8000 VX_REMINDERS_FUZZ_SEED=$seed QT_QPA_PLATFORM=offscreen \
      "$build/tests/platform/scheduler/platform_scheduler_tests" \
      --gtest_filter='*RandomChecksDismissalsAndSnoozes*' --gtest_brief=1
  done
}
