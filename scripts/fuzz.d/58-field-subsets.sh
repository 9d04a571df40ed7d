# Queries naming only some columns of a table, whose cursor then leaves the
# other string fields unread: random shapes over random rows, each checked
# against SQLite's answer, a new seed each round (replay with
# VX_FIELD_SUBSET_SEED=<seed>).
targets=(query_tests)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "Queries over some fields against SQLite: round $round of $rounds, seed $seed"
    VX_FIELD_SUBSET_QUERIES=300 VX_FIELD_SUBSET_ROWS=400 VX_FIELD_SUBSET_SEED=$seed \
      "$build/tests/engine/components/query/query_tests" --gtest_filter='FieldSubsetTest.RandomQueriesAgainstSQLite' --gtest_brief=1
  done
}
