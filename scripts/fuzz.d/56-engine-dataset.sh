# The engine dataset inserts, edits, deletes, filters and reopens an indexed
# disk table against a map of its rows, a new seed each round
# (replay with VX_ENGINE_DATASET_FUZZ_SEED=<seed>).
targets=(components_tests)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "Engine dataset editing against its model: round $round of $rounds, seed $seed"
    VX_ENGINE_DATASET_FUZZ_STEPS=2000 VX_ENGINE_DATASET_FUZZ_SEED=$seed \
      "$build/tests/engine/components/components_tests" \
      --gtest_filter='ZDRDataSetModelTest.*' --gtest_brief=1
  done
}
