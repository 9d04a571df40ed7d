# LIKE and NOT LIKE over text fields and memos of every kind (plain over
# several blocks, compressed, single-byte and wide, wide of an odd byte
# count) with random patterns as literals, parameters, null and other
# columns, inside NOT, AND and OR, rows changed between runs, against
# SQLite with case_sensitive_like, a new seed each round (replay with
# VX_LIKE_ORACLE_SEED=<seed>).
targets=(query_tests)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "LIKE against SQLite: round $round of $rounds, seed $seed"
    VX_LIKE_ORACLE_ROUNDS=6 VX_LIKE_ORACLE_ROWS=200 VX_LIKE_ORACLE_SEED=$seed \
      "$build/tests/engine/components/query/query_tests" \
      --gtest_filter='LikeOracleTest.*' --gtest_brief=1
  done
}
