# String items of a disk table: random inserts, updates and deletes against
# a model of every item page's map and items (VX_DISK_ITEMS_STEPS changes a
# round, 20000 by default; replay with VX_DISK_ITEMS_SEED=<seed>).
targets=(storage_disk_tests)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "Item pages against their model: round $round of $rounds, seed $seed"
    VX_DISK_ITEMS_STEPS=${VX_DISK_ITEMS_STEPS:-20000} VX_DISK_ITEMS_SEED=$seed \
      "$build/tests/engine/storage/disk/storage_disk_tests" \
      --gtest_filter='*DiskRecordManagerTest.RandomItemChanges*' --gtest_brief=1
  done
}
