# The browser window's tabs against a model of them, a new seed each round
# (replay with VX_BROWSER_TABS_FUZZ_SEED=<seed>).
targets=(shell_tests vx_defaults_template)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "Browser tabs against their model: round $round of $rounds, seed $seed"
    QT_QPA_PLATFORM=offscreen VX_DEFAULTS_TEMPLATE="$build/bin/System/Defaults.ds4" \
      VX_BROWSER_TABS_FUZZ_STEPS=3000 VX_BROWSER_TABS_FUZZ_SEED=$seed \
      "$build/tests/shell/shell_tests" \
      --gtest_filter='*RandomTabWorkKeepsTheListTheStripAndTheCurrentTabAsTheModelHasThem*' --gtest_brief=1
  done
}
