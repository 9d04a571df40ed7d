# The data module's command rules against their model over random states
# (open or closed, signed in, rights, section and current item), a new seed
# each round (replay with VX_ACTION_RULES_FUZZ_SEED=<seed>).
targets=(datamodule_tests)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "Command rules against their model: round $round of $rounds, seed $seed"
    QT_QPA_PLATFORM=offscreen VX_ACTION_RULES_FUZZ_ROUNDS=1500 VX_ACTION_RULES_FUZZ_SEED=$seed \
      "$build/tests/datamodule/datamodule_tests" \
      --gtest_filter='*TheRulesHoldOverRandomStates*' --gtest_brief=1
  done
}
