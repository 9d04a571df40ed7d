# Writers killed at random moments of transactions that lock and change rows
# while another process holds a row locked (VX_LOCK_KILL_ROUNDS kills,
# default 300, a new seed each run; replay with VX_LOCK_KILL_SEED=<seed>):
# the reported commits are there and the one in flight whole or absent, every
# free row can be locked at once and the live holder's lock stays.
targets=(storage_disk_tests)
run_area() {
  local seed
  seed=$(new_seed)
  echo "Lock holders killed at random moments: ${VX_LOCK_KILL_ROUNDS:-300} rounds, seed $seed"
  VX_LOCK_KILL_ROUNDS=${VX_LOCK_KILL_ROUNDS:-300} VX_LOCK_KILL_SEED=$seed \
    "$build/tests/engine/storage/disk/storage_disk_tests" \
    --gtest_filter='KilledLockHolderTest.*' --gtest_brief=1
}
