# The settings store's writes and reads against its model of the file, a new
# seed each round (replay with VX_REGISTRY_FUZZ_SEED=<seed>).
targets=(controls_tests)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "Settings store against its model: round $round of $rounds, seed $seed"
    VX_REGISTRY_FUZZ_STEPS=20000 VX_REGISTRY_FUZZ_SEED=$seed \
      "$build/tests/controls/controls_tests" --gtest_filter='RegistryRandomized.*' --gtest_brief=1
  done
}
