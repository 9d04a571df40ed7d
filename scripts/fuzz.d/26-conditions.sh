# Filters through the indexes of a disk table against full scans of
# unindexed copies (comparisons, texts for numbers, IN lists with NULLs and
# values written twice), a new seed each round
# (replay with VX_CONDITIONS_FUZZ_SEED=<seed>).
targets=(sql_tests)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "conditions through indexes against full scans: round $round of $rounds, seed $seed"
    VX_CONDITIONS_FUZZ_ROUNDS=200 VX_CONDITIONS_FUZZ_SEED=$seed \
      "$build/tests/engine/sql/sql_tests" \
      --gtest_filter='ConditionsFuzzTest.*' --gtest_brief=1
  done
}
