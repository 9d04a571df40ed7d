# The data layer's record work (add, change, remove, find, reopen) against a
# map of the rows, a new seed each round (replay with VX_PLIXDB_FUZZ_SEED=<seed>
# and VX_PLIXDB_FUZZ_STEPS=<steps>).
targets=(datamodule_tests)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "Data layer record work against its model: round $round of $rounds, seed $seed"
    VX_PLIXDB_FUZZ_STEPS=4000 VX_PLIXDB_FUZZ_SEED=$seed \
      "$build/tests/datamodule/datamodule_tests" \
      --gtest_filter='*RandomRecordWorkMatchesAMapOfTheRows*' --gtest_brief=1
  done
}
