# Row changes of a disk table in transactions committed or rolled back, some
# failing part way, another session committing between them, against a
# model of the rows and a plain look at the page map for the search for
# space; 200 transactions a round with a new seed each
# (VX_ROW_CHANGES_ROUNDS; replay with VX_ROW_CHANGES_SEED=<seed>).
targets=(storage_disk_tests)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "Row changes against their model: round $round of $rounds, seed $seed"
    VX_ROW_CHANGES_ROUNDS=${VX_ROW_CHANGES_ROUNDS:-200} VX_ROW_CHANGES_SEED=$seed \
      "$build/tests/engine/storage/disk/storage_disk_tests" \
      --gtest_filter='*RowChangesModelTest.*' --gtest_brief=1
  done
}
