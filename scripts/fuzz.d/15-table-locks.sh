# Random table and record lock requests of four sessions (waits, refusals by
# the lock file, upgrades left waiting in the queue, transactions) against a
# model of who holds what, then sessions on threads of their own: a new seed
# each round (replay with VX_TABLE_LOCK_MODEL_SEED=<seed>).
targets=(storage_table_tests)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "Table locks against their model: round $round of $rounds, seed $seed"
    VX_TABLE_LOCK_MODEL_STEPS=40000 VX_TABLE_LOCK_MODEL_SEED=$seed VX_TABLE_LOCK_THREADS_ROUNDS=4000 \
      "$build/tests/engine/storage/table/storage_table_tests" \
      --gtest_filter='TableLockModel.*:TableLockThreads.*' --gtest_brief=1
  done
}
