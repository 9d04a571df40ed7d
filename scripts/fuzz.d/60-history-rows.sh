# The browser window's history and downloads lists fed rows as the engine's
# events hand them in, against a model of the days and rows, a new seed each
# round (replay with VX_HISTORY_ROWS_FUZZ_SEED=<seed>).
targets=(shell_tests vx_defaults_template)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "History and downloads lists against their model: round $round of $rounds, seed $seed"
    QT_QPA_PLATFORM=offscreen VX_DEFAULTS_TEMPLATE="$build/bin/System/Defaults.ds4" \
      VX_HISTORY_ROWS_FUZZ_STEPS=3000 VX_HISTORY_ROWS_FUZZ_SEED=$seed \
      "$build/tests/shell/shell_tests" \
      --gtest_filter='*RandomRowsKeepTheDaysAndTheSortAsTheModelHasThem*' --gtest_brief=1
  done
}
