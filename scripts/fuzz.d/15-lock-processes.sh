# Three processes of two sessions each taking and giving back every table
# lock mode at random in one lock file, against a model of which holds
# exclude each other in time (releases of "S" outside the file mutex
# included): a new seed each round (replay with VX_LOCK_PROCESSES_SEED=<seed>).
targets=(storage_disk_tests)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "Lock-file requests of three processes against their model: round $round of $rounds, seed $seed"
    VX_LOCK_PROCESSES_STEPS=60000 VX_LOCK_PROCESSES_SEED=$seed \
      "$build/tests/engine/storage/disk/storage_disk_tests" \
      --gtest_filter='TableLockFileTest.RandomRequestsOfThreeProcessesNeverHoldWhatExcludesAtOnce' --gtest_brief=1
  done
}
