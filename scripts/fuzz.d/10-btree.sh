# The B-tree against its oracle, searches through the index against a
# model of its rows, one page's searches against a linear reading and the
# inline key order against the general comparison, a new seed each round
# (replay with VX_BTREE_FUZZ_SEED=<seed>, VX_BTREE_INDEX_SEARCH_SEED=<seed>,
# VX_BTREE_PAGE_SEARCH_SEED=<seed> or VX_BTREE_KEYS_SEED=<seed>).
targets=(storage_btree_tests)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "B-tree against its oracle: round $round of $rounds, seed $seed"
    VX_BTREE_FUZZ_STEPS=20000 VX_BTREE_FUZZ_SEED=$seed \
      "$build/tests/engine/storage/btree/storage_btree_tests" \
      --gtest_filter='*RandomInsertsAndDeletesMatchTheOracle*' --gtest_brief=1
    echo "B-tree searches against a model of the rows: round $round of $rounds, seed $seed"
    VX_BTREE_INDEX_SEARCH_STEPS=4000 VX_BTREE_INDEX_SEARCH_SEED=$seed \
      "$build/tests/engine/storage/btree/storage_btree_tests" \
      --gtest_filter='*ScansOfEveryKindAfterSplitsAndMergesMatchTheModel*' --gtest_brief=1
    echo "Page searches and the key order: round $round of $rounds, seed $seed"
    VX_BTREE_PAGE_SEARCH_SEED=$seed VX_BTREE_KEYS_SEED=$seed \
      "$build/tests/engine/storage/btree/storage_btree_tests" \
      --gtest_filter='BTreePageSearch.*:BTreeFixedKeys.*' --gtest_brief=1
  done
}
