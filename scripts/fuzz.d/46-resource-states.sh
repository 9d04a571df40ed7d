# The scheduler resources' stored order against its rule, a new seed each
# round (replay with VX_RESOURCE_STATES_FUZZ_SEED=<seed>).
targets=(datamodule_tests)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "Resource states against the order rule: round $round of $rounds, seed $seed"
    QT_QPA_PLATFORM=offscreen VX_RESOURCE_STATES_FUZZ_STEPS=2000 VX_RESOURCE_STATES_FUZZ_SEED=$seed \
      "$build/tests/datamodule/datamodule_tests" \
      --gtest_filter='*RandomResourceStatesMatchTheOrderRule*' --gtest_brief=1
  done
}
