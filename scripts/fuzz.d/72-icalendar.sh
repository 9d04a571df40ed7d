# The iCalendar reader on random calendars against the model they were
# written from, and on the same calendars damaged at random, a new seed each
# round (replay with VX_ICAL_FUZZ_SEED=<seed>).
targets=(tools_import_tests)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "iCalendar reader against its model: round $round of $rounds, seed $seed"
    VX_ICAL_FUZZ_ROUNDS=20000 VX_ICAL_FUZZ_SEED=$seed QT_QPA_PLATFORM=offscreen \
      "$build/tests/tools/import/tools_import_tests" \
      --gtest_filter='*RandomCalendarsReadAsWrittenAndDamagedOnesFailCleanly*' --gtest_brief=1
  done
}
