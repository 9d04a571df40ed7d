# The marking of addresses in rich-text documents and its undoing against the
# documents' own characters and styles, a new seed each round (replay with
# VX_URLSCAN_SEED=<seed>).
targets=(datamodule_utils_tests)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "Address marking against the documents: round $round of $rounds, seed $seed"
    VX_URLSCAN_ROUNDS=20000 VX_URLSCAN_SEED=$seed \
      "$build/tests/datamodule/utils/datamodule_utils_tests" \
      --gtest_filter='URLScan.ScanThenClearGivesBackTheTextInItsStyles' --gtest_brief=1
  done
}
