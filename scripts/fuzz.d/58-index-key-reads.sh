# The table's index-only reads (key counts, ids from the index, rows read by
# id) against the dataset's walk of the same index, on random rows over few
# keys with deletes and key changes, a new seed each round (replay with
# VX_KEY_READS_SEED=<seed> and VX_KEY_READS_ROUNDS=<rounds>).
targets=(components_tests)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "Index-only key reads against the dataset's walk: round $round of $rounds, seed $seed"
    VX_KEY_READS_ROUNDS=30 VX_KEY_READS_SEED=$seed \
      "$build/tests/engine/components/components_tests" \
      --gtest_filter='ZDRTableKeyReadsTest.*' --gtest_brief=1
  done
}
