# The pages of transactions: two connections' interleaved transactions
# against a model, and children dying at the file operations of a large
# transaction and of a commit that deletes, updates and inserts (every
# operation of that commit when VX_TXN_PAGES_ROUNDS is above 100), inside
# its joined writes (VX_TXN_PAGES_ROUNDS random cuts of each), at a power
# loss before a batch's emptied journal reached the disk and at a power loss
# before any operation of a transaction (VX_TXN_PAGES_ROUNDS random mixes of
# flushed and unflushed sectors at each), a new seed each
# round (replay with VX_TXN_PAGES_SEED=<seed>); then the search for a page
# with space and returns to savepoints against their models (the lists of
# numbers, and every byte of pages whose changes named their bytes).
targets=(storage_disk_tests storage_page_tests)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "Transaction pages: round $round of $rounds, seed $seed"
    VX_TXN_PAGES_ROUNDS=${VX_TXN_PAGES_ROUNDS:-40} VX_TXN_PAGES_SEED=$seed \
      "$build/tests/engine/storage/disk/storage_disk_tests" \
      --gtest_filter='TransactionPagesTest.Interleaved*:TransactionPagesTest.AProcessDying*:TransactionPagesTest.APowerLoss*' \
      --gtest_brief=1
    VX_PAGE_MAP_SEED=$seed "$build/tests/engine/storage/disk/storage_disk_tests" \
      --gtest_filter='*TablePageMapSearchModel.FindingSpaceAnswersTheFirstFittingEntryAsAModelDoes*' --gtest_brief=1
    VX_CACHE_SAVEPOINT_SEED=$seed "$build/tests/engine/storage/page/storage_page_tests" \
      --gtest_filter='CacheTest.ReturnsToRandomMarksGiveBackExactlyTheListsOfTheMark:CacheTest.ReturnsToMarksPutBackEveryByteOfPagesChangedInStretches' \
      --gtest_brief=1
  done
}
