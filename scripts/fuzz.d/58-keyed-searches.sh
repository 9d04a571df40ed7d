# Prepared searches through indexes of every key type, by every comparison
# an index serves, run between changes of two sessions with new parameter
# values, against SQLite: a new seed each round (replay with
# VX_KEYED_SEARCH_SEED=<seed>).
targets=(query_tests)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "Keyed searches against SQLite: round $round of $rounds, seed $seed"
    VX_KEYED_SEARCH_STEPS=3000 VX_KEYED_SEARCH_SEED=$seed \
      "$build/tests/engine/components/query/query_tests" \
      --gtest_filter='KeyedSearchOracleTest.*' --gtest_brief=1
  done
}
