# GROUP BY over indexed and unindexed columns (integer, text differing in
# case, date; integers of one, two and eight bytes whose neighbouring keys
# differ in a high byte alone) with nulls and duplicates, every aggregate, HAVING, ORDER BY,
# DISTINCT and keys through joins, across inserts, key updates and deletes,
# against SQLite; ten tables a round with a new seed each (replay with
# VX_GROUPED_WALK_SEED=<seed>).
targets=(query_tests)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "Grouping over index walks against SQLite: round $round of $rounds, seed $seed"
    VX_GROUPED_WALK_ROUNDS=10 VX_GROUPED_WALK_SEED=$seed \
      "$build/tests/engine/components/query/query_tests" \
      --gtest_filter='GroupedIndexWalkTest.*' --gtest_brief=1
  done
}
