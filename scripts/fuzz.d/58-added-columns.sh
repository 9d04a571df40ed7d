# The columns an open adds to an older database, on random partly upgraded
# databases with random rows against a model, a new seed each round (replay
# with VX_ADDED_COLUMNS_SEED=<seed> and VX_ADDED_COLUMNS_ROUNDS=<rounds>).
targets=(datamodule_tests)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "Added columns against their model: round $round of $rounds, seed $seed"
    VX_ADDED_COLUMNS_ROUNDS=10 VX_ADDED_COLUMNS_SEED=$seed \
      "$build/tests/datamodule/datamodule_tests" \
      --gtest_filter='*RandomPartlyUpgradedDatabasesAgainstAModel*' --gtest_brief=1
  done
}
