# Prepared queries run again and again, their result tables refilled in
# place, while another session inserts, changes and deletes rows; each run
# against a query made afresh, a new seed each round (replay with
# VX_RESULT_REUSE_SEED=<seed>).
targets=(query_tests)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "Prepared queries refilling their results against fresh ones: round $round of $rounds, seed $seed"
    VX_RESULT_REUSE_STEPS=500 VX_RESULT_REUSE_SEED=$seed \
      "$build/tests/engine/components/query/query_tests" --gtest_filter='ReuseRuns.RandomRuns*' --gtest_brief=1
  done
}
