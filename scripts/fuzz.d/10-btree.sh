# The B-tree against its oracle, a new seed each round
# (replay with VX_BTREE_FUZZ_SEED=<seed>).
targets=(storage_btree_tests)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "B-tree against its oracle: round $round of $rounds, seed $seed"
    VX_BTREE_FUZZ_STEPS=20000 VX_BTREE_FUZZ_SEED=$seed \
      "$build/tests/engine/storage/btree/storage_btree_tests" \
      --gtest_filter='*RandomInsertsAndDeletesMatchTheOracle*' --gtest_brief=1
  done
}
