# A session's databases used at random (opened and closed by datasets,
# disconnected, kept, sessions deactivated) against the model of their
# reference counts and connections, a new seed each round
# (replay with VX_COMPONENTS_FUZZ_SEED=<seed>).
targets=(components_tests)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "Session databases against their model: round $round of $rounds, seed $seed"
    VX_COMPONENTS_FUZZ_STEPS=50000 VX_COMPONENTS_FUZZ_SEED=$seed \
      "$build/tests/engine/components/components_tests" \
      --gtest_filter='SessionModelTest.*' --gtest_brief=1
  done
}
