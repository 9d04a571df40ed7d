# Random structure changes of a table with random rows (columns added,
# dropped and retyped, indexes added and dropped, rows added), each carried
# out by a rebuild, against a model of the table, a new seed each round
# (replay with VX_RESTRUCTURE_SEED=<seed>).
targets=(components_tests)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "Table rebuilds against their model: round $round of $rounds, seed $seed"
    VX_RESTRUCTURE_ROUNDS=120 VX_RESTRUCTURE_SEED=$seed \
      "$build/tests/engine/components/components_tests" \
      --gtest_filter='ZDRTableRestructureModelTest.*' --gtest_brief=1
  done
}
