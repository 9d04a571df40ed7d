# Sessions of one process searching one index by keys of different lengths
# in threads of their own, each answer against a model of the rows: longer
# runs, a new seed each round (replay with VX_INDEX_READS_SEED=<seed>).
targets=(query_tests)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "Concurrent searches by keys of different lengths: round $round of $rounds, seed $seed"
    VX_INDEX_READS_MS=10000 VX_INDEX_READS_ROUNDS=1000000 VX_INDEX_READS_SEED=$seed \
      "$build/tests/engine/components/query/query_tests" \
      --gtest_filter='ConcurrentIndexReadsTest.*' --gtest_brief=1
  done
}
