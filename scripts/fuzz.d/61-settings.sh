# The application settings: random values of every key through a save and a
# load, and random paths through their relative form and back, a new seed each
# round (replay with VX_SETTINGS_FUZZ_SEED=<seed>).
targets=(datamodule_tests)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "Application settings through the file: round $round of $rounds, seed $seed"
    VX_SETTINGS_FUZZ_ROUNDS=20 VX_SETTINGS_FUZZ_SEED=$seed \
      "$build/tests/datamodule/datamodule_tests" \
      --gtest_filter='*RandomValuesComeBackThroughSaveAndLoad*:*RandomPathsComeBackAsTheSameFullPath*' --gtest_brief=1
  done
}
