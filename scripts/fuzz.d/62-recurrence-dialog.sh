# The recurrence dialog: random patterns of every kind loaded into its
# controls and posted back against a plain reading of the pattern, a new
# seed each round (replay with VX_RECURRENCE_DIALOG_SEED=<seed>).
targets=(sections_calendar_tests)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "Recurrence dialog against its model: round $round of $rounds, seed $seed"
    QT_QPA_PLATFORM=offscreen VX_RECURRENCE_DIALOG_STEPS=2000 VX_RECURRENCE_DIALOG_SEED=$seed \
      "$build/tests/sections/calendar/sections_calendar_tests" \
      --gtest_filter='*RandomPatternsLoadAndPostBackUnchanged*' --gtest_brief=1
  done
}
