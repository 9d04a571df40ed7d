# Rows of fixed fields, texts and nulls (and of every field type, through the
# layout's plan and field by field) read back, whole or with texts left out,
# against what was written: more rows, a new seed each round (replay with
# VX_DISK_ROW_READ_SEED=<seed>).
targets=(storage_disk_tests)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "Disk row reads against what was written: round $round of $rounds, seed $seed"
    VX_DISK_ROW_READ_ROWS=3000 VX_DISK_ROW_READ_SEED=$seed \
      "$build/tests/engine/storage/disk/storage_disk_tests" \
      --gtest_filter='DiskRecordManagerTest.RowsReadBackFieldsAloneAndInRuns:DiskRecordManagerTest.RowsOfEveryFieldType*' --gtest_brief=1
  done
}
