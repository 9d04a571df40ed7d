# The scheduler's event store against a plain model of its events and
# notifications, and the data module's calendar sync against the events
# table, a new seed each round (replay with VX_SCHEDULER_STORE_FUZZ_SEED=<seed>
# or VX_CALENDAR_SYNC_FUZZ_SEED=<seed>).
targets=(platform_scheduler_tests datamodule_tests)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "Calendar store against its model: round $round of $rounds, seed $seed"
    VX_SCHEDULER_STORE_FUZZ_STEPS=50000 VX_SCHEDULER_STORE_FUZZ_SEED=$seed \
      "$build/tests/platform/scheduler/platform_scheduler_tests" \
      --gtest_filter='*RandomOperationsMatchAPlainModel*' --gtest_brief=1
    echo "Calendar sync against the events table: round $round of $rounds, seed $seed"
    QT_QPA_PLATFORM=offscreen VX_CALENDAR_SYNC_FUZZ_STEPS=1500 VX_CALENDAR_SYNC_FUZZ_SEED=$seed \
      "$build/tests/datamodule/datamodule_tests" \
      --gtest_filter='*RandomStoreChangesKeepTheTableInStep*' --gtest_brief=1
  done
}
