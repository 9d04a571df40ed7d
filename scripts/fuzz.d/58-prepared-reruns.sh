# Prepared queries run again between random changes of rows, columns, texts
# and definitions, each run against a query made afresh, a new seed each
# round (replay with VX_PREPARED_RERUNS_SEED=<seed>).
targets=(query_tests)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "Prepared queries run again against fresh ones: round $round of $rounds, seed $seed"
    VX_PREPARED_RERUNS_STEPS=600 VX_PREPARED_RERUNS_SEED=$seed \
      "$build/tests/engine/components/query/query_tests" --gtest_filter='Reruns.RandomRuns*' --gtest_brief=1
  done
}
