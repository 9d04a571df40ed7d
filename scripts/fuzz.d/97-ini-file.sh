# The settings file's indexed reads and writes on random files against a
# linear reading of the same lines, a new seed each round (replay with
# VX_INI_SEED=<seed>).
targets=(platform_tests)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "Settings file against its linear reading: round $round of $rounds, seed $seed"
    VX_INI_STEPS=20000 VX_INI_SEED=$seed \
      "$build/tests/platform/platform_tests" \
      --gtest_filter='FastIniFileTest.RandomReadsAndWritesAnswerAsTheLinearFile' --gtest_brief=1
  done
}
