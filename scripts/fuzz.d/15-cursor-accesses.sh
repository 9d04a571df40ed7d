# Cursors of three sessions taking and giving back their table accesses,
# stepping along an index, counting, inserting, in and out of transactions
# and giving back all their locks, against a model of the rows and the
# holds (every row read under a lock that covers it): 20000 steps a round
# with a new seed each (replay with VX_CURSOR_ACCESS_SEED=<seed>).
targets=(storage_table_tests)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "Cursor accesses against their model: round $round of $rounds, seed $seed"
    VX_CURSOR_ACCESS_STEPS=${VX_CURSOR_ACCESS_STEPS:-20000} VX_CURSOR_ACCESS_SEED=$seed \
      "$build/tests/engine/storage/table/storage_table_tests" \
      --gtest_filter='RowOperationsTest.RandomCursorAccesses*' --gtest_brief=1
  done
}
