# Prepared queries run again and again, their result tables refilled in
# place, while another session inserts, changes and deletes rows; each run
# against a query made afresh, a new seed each round (replay with
# VX_RESULT_REUSE_SEED=<seed> or VX_TEMP_BLOB_REFILL_SEED=<seed>); a
# temporary table's BLOB values over rounds of cleared rows likewise.
targets=(query_tests storage_temp_tests)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "Prepared queries refilling their results against fresh ones: round $round of $rounds, seed $seed"
    VX_RESULT_REUSE_STEPS=500 VX_RESULT_REUSE_SEED=$seed \
      "$build/tests/engine/components/query/query_tests" --gtest_filter='ReuseRuns.RandomRuns*' --gtest_brief=1
    echo "A temporary table's BLOB values over cleared rounds: round $round of $rounds, seed $seed"
    VX_TEMP_BLOB_REFILL_ROUNDS=400 VX_TEMP_BLOB_REFILL_SEED=$seed \
      "$build/tests/engine/storage/temp/storage_temp_tests" \
      --gtest_filter='TemporaryBLOBs.ClearedRoundsReadBackOnlyTheirOwnValues' --gtest_brief=1
  done
}
