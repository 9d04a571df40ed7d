# Page reads served from runs read at once, while a second handle (another
# process) and the first one commit pages, against a model of what each
# page may hold: 20 000 steps a round with a new seed each
# (VX_PAGE_RUN_STEPS; replay with VX_PAGE_RUN_SEED=<seed>).
targets=(storage_disk_tests)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "Page runs of two processes against their model: round $round of $rounds, seed $seed"
    VX_PAGE_RUN_STEPS=${VX_PAGE_RUN_STEPS:-20000} VX_PAGE_RUN_SEED=$seed \
      "$build/tests/engine/storage/disk/storage_disk_tests" \
      --gtest_filter='PageRunReadTest.ReadsAndChangesOfTwoProcessesAgainstAModel' --gtest_brief=1
  done
}
