# Random transactions over rows of one block to several pages, cut by a
# power loss at random file operations (what the last flushes made durable,
# what was written since, the journal but for its header's sector, mixed
# database sectors), each file checked against a model of the committed
# rows: VX_POWER_LOSS_TRANSACTIONS transactions a round (default 12), a new
# seed each round (replay with VX_TXN_PAGES_SEED=<seed>
# VX_TXN_PAGES_ROUNDS=<transactions>).
targets=(storage_disk_tests)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "Power loss against a model: round $round of $rounds, seed $seed"
    VX_TXN_PAGES_ROUNDS=${VX_POWER_LOSS_TRANSACTIONS:-12} VX_TXN_PAGES_SEED=$seed \
      "$build/tests/engine/storage/disk/storage_disk_tests" \
      --gtest_filter='TransactionPagesTest.RandomTransactionsCutByAPowerLoss*' --gtest_brief=1
  done
}
