# The query component and its processor: random scripts of table, column
# and index statements prepared, replayed with new parameter values, opened
# and failing against a model of the database's tables, a new seed each
# round (replay with VX_QUERY_FUZZ_SEED=<seed>).
targets=(query_tests)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "Query scripts and replays against their model: round $round of $rounds, seed $seed"
    VX_QUERY_FUZZ_STEPS=2000 VX_QUERY_FUZZ_SEED=$seed \
      "$build/tests/engine/components/query/query_tests" --gtest_filter='QueryModelTest.*' --gtest_brief=1
  done
}
