# Random work on a database file, each piece followed by a compact, repair
# or settings change that is at random aborted or failed at one of its
# steps, against a model of the tables, rows, keys and settings, a new seed
# each round (replay with VX_DBM_MODEL_SEED=<seed>).
targets=(components_tests)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "Database maintenance against its model: round $round of $rounds, seed $seed"
    VX_DBM_MODEL_ROUNDS=300 VX_DBM_MODEL_SEED=$seed \
      "$build/tests/engine/components/components_tests" \
      --gtest_filter='DatabaseMaintenanceModelTest.*' --gtest_brief=1
  done
}
