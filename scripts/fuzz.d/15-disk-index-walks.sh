# Walks through a disk table's index while another session of this process
# or another process, and the walker's own session, insert, move keys and
# delete between the steps, committing or rolling back, the page caches
# trimmed all the while, now and then after quiet stretches of steps along
# whole leaves; against a model of what the walker sees (and, over rows of
# every kind of stored field, of the values each row was last given). 20000
# steps a round with a new seed each (VX_DISK_INDEX_WALK_STEPS; replay with
# VX_DISK_INDEX_WALK_SEED=<seed>). Each round also frees the pages of a few
# rows and takes them again at a size of its own (VX_DISK_PAGE_REUSE_ROWS,
# VX_DISK_PAGE_REUSE_INSERTS, VX_DISK_PAGE_REUSE_SEED), so that the freed
# numbers come back as pages of other kinds in other places.
targets=(storage_disk_tests)
run_area() {
  local round seed rows inserts
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    rows=$((100 + seed % 500))
    inserts=$((60 + (seed / 500) % 400))
    echo "Disk index walks against their model: round $round of $rounds, seed $seed, $rows rows and $inserts inserts"
    VX_DISK_INDEX_WALK_STEPS=${VX_DISK_INDEX_WALK_STEPS:-20000} VX_DISK_INDEX_WALK_SEED=$seed \
      VX_DISK_PAGE_REUSE_ROWS=${VX_DISK_PAGE_REUSE_ROWS:-$rows} \
      VX_DISK_PAGE_REUSE_INSERTS=${VX_DISK_PAGE_REUSE_INSERTS:-$inserts} VX_DISK_PAGE_REUSE_SEED=$seed \
      "$build/tests/engine/storage/disk/storage_disk_tests" \
      --gtest_filter='*DiskIndexWalkTest.*' --gtest_brief=1
  done
}
