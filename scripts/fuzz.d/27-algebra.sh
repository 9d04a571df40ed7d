# Random queries through the operator tree against a model of the same
# query over the rows in memory: over one table, and joins, set operations
# and groupings over random tables; a new seed each round (replay with
# VX_ALGEBRA_FUZZ_SEED=<seed>).
targets=(sql_algebra_tests)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "operator tree queries against the model: round $round of $rounds, seed $seed"
    VX_ALGEBRA_FUZZ_ROUNDS=300 VX_ALGEBRA_FUZZ_SEED=$seed \
      "$build/tests/engine/sql/algebra/sql_algebra_tests" \
      --gtest_filter='AlgebraFuzzTest.*:AlgebraOperatorsFuzzTest.*' --gtest_brief=1
  done
}
