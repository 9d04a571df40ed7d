# The data layer's query read by column positions against its named reads
# and a model of the rows, over random column lists, a new seed each round
# (replay with VX_QUERY_POSITIONS_FUZZ_SEED=<seed>).
targets=(datamodule_tests)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "Query reads by position against the named reads: round $round of $rounds, seed $seed"
    VX_QUERY_POSITIONS_FUZZ_ROUNDS=400 VX_QUERY_POSITIONS_FUZZ_SEED=$seed \
      "$build/tests/datamodule/datamodule_tests" \
      --gtest_filter='PlixDBQueryPositionsTest.*' --gtest_brief=1
  done
}
