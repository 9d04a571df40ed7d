# The statement's sorted result against a stable sort of its rows with the
# engine's comparisons (several keys, ties, nulls, both directions, case),
# and the collation keys of that sort against the comparisons themselves; a
# new seed each round (replay with VX_ALGEBRA_FUZZ_SEED=<seed> and
# VX_SORT_KEY_SEED=<seed>).
targets=(sql_algebra_tests platform_tests)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "sorted results against the model: round $round of $rounds, seed $seed"
    VX_RESULT_SORT_ROUNDS=400 VX_ALGEBRA_FUZZ_SEED=$seed \
      "$build/tests/engine/sql/algebra/sql_algebra_tests" \
      --gtest_filter='ResultSortFuzzTest.*' --gtest_brief=1
    VX_SORT_KEY_ROUNDS=200000 VX_SORT_KEY_SEED=$seed \
      "$build/tests/platform/platform_tests" \
      --gtest_filter='Collation.SortKeysOrderTextsAsTheComparisonsDo' --gtest_brief=1
  done
}
