# Memo and BLOB values read whole by queries and datasets: LIKE over random
# bodies, alone and inside NOT, AND and OR where null bodies meet the other
# operands, changed between the runs of prepared queries, against a model of
# the bodies, a new seed each round (replay with VX_MEMO_READS_SEED=<seed>).
targets=(query_tests)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "LIKE over memos against their model: round $round of $rounds, seed $seed"
    VX_MEMO_READS_ROWS=400 VX_MEMO_READS_ROUNDS=8 VX_MEMO_READS_SEED=$seed \
      "$build/tests/engine/components/query/query_tests" --gtest_filter='MemoReadTest.LikeOverMemos*' --gtest_brief=1
  done
}
