# COUNT(*) per group answered from an index's keys (integer, large-integer
# and text keys differing in case, one and two columns, nulls, WHERE ranges,
# ORDER BY), with this session's and another session's open transactions,
# inserts, key updates and deletes between passes, and the shapes the keys
# cannot answer (descending and case-insensitive indexes, HAVING, other
# aggregates), against SQLite; eight tables a round with a new seed each
# (replay with VX_INDEX_COUNT_SEED=<seed>).
targets=(query_tests)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "Grouped counts from index keys against SQLite: round $round of $rounds, seed $seed"
    VX_INDEX_COUNT_ROUNDS=8 VX_INDEX_COUNT_SEED=$seed \
      "$build/tests/engine/components/query/query_tests" \
      --gtest_filter='IndexOnlyCountTest.*' --gtest_brief=1
  done
}
