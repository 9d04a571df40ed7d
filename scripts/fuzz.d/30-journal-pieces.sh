# The rollback journal's pieces of random sizes over zeros and data, kept in
# memory or journaled, committed, undone or cut by a crash, with its read
# buffers bounded tightly and taken again from piece to piece: a new seed
# each round (replay with VX_JOURNAL_PIECES_SEED=<seed>).
targets=(storage_disk_tests)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "Journal pieces against a model of the file: round $round of $rounds, seed $seed"
    VX_JOURNAL_PIECES_ROUNDS=200 VX_JOURNAL_PIECES_SEED=$seed \
      "$build/tests/engine/storage/disk/storage_disk_tests" \
      --gtest_filter='JournalTest.RandomPiecesOverZerosAndDataPutBackWhatTheFileHeld' --gtest_brief=1
  done
}
