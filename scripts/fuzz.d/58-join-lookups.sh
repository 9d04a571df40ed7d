# Joins whose inner side is looked up for each outer row (one and two key
# pairs, nulls and duplicates, inner sides with and without an index, ON and
# WHERE conditions, a third table), prepared and run again after changes of
# the rows and of the parameter, against a nested-loop model of the rows;
# chains of up to five tables whose outer joins read the join below them row
# by row: a new seed each round (replay with VX_JOIN_LOOKUP_SEED=<seed>).
targets=(query_tests)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "Join lookups against their model: round $round of $rounds, seed $seed"
    VX_JOIN_LOOKUP_ROUNDS=20 VX_JOIN_LOOKUP_QUERIES=40 VX_JOIN_CHAIN_ROUNDS=20 VX_JOIN_CHAIN_QUERIES=30 \
      VX_JOIN_LOOKUP_SEED=$seed "$build/tests/engine/components/query/query_tests" \
      --gtest_filter='JoinLookupModelTest.RandomJoin*' --gtest_brief=1
  done
}
