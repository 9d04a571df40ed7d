# The task reminder window's rows against a list of items, a new seed each
# round (replay with VX_REMINDER_ROWS_SEED=<seed>).
targets=(shell_tests)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "Task reminder rows against a list of items: round $round of $rounds, seed $seed"
    QT_QPA_PLATFORM=offscreen VELLUMIX_SOUND_DEVICE=null VX_REMINDER_ROWS_STEPS=3000 VX_REMINDER_ROWS_SEED=$seed \
      "$build/tests/shell/shell_tests" \
      --gtest_filter='*RandomRemindersKeepOneRowPerItemInFirstOrder*' --gtest_brief=1
  done
}
