# The home page dialog's panel list under moves, drops and ticks against a
# list of letters, a new seed each round (replay with
# VX_HOME_PANELS_SEED=<seed>).
targets=(shell_tests vx_defaults_template)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "Home page panel list against a list of letters: round $round of $rounds, seed $seed"
    QT_QPA_PLATFORM=offscreen VELLUMIX_SOUND_DEVICE=null VX_DEFAULTS_TEMPLATE="$build/bin/System/Defaults.ds4" \
      VX_HOME_PANELS_STEPS=20000 VX_HOME_PANELS_SEED=$seed \
      "$build/tests/shell/shell_tests" \
      --gtest_filter='*RandomPanelEditsFollowAListOfLetters*' --gtest_brief=1
  done
}
