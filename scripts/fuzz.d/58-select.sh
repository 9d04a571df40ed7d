# Queries through the query component: random SELECTs (joins of every kind,
# WHERE with sub-queries, grouping, DISTINCT, TOP, set operations) over
# random tables, each checked against SQLite's answer, a new seed each round
# (replay with VX_SELECT_FUZZ_SEED=<seed>).
targets=(query_tests)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "Random queries against SQLite: round $round of $rounds, seed $seed"
    VX_SELECT_FUZZ_ROUNDS=20 VX_SELECT_FUZZ_QUERIES=100 VX_SELECT_FUZZ_SEED=$seed \
      "$build/tests/engine/components/query/query_tests" --gtest_filter='SelectFuzzTest.*' --gtest_brief=1
  done
}
