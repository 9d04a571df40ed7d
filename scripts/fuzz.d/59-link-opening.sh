# Random link texts against the rule that no link starts a program, a new
# seed each round (replay with VX_LINK_OPEN_FUZZ_SEED=<seed>).
targets=(datamodule_tests)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "Link opening against the no-program rule: round $round of $rounds, seed $seed"
    QT_QPA_PLATFORM=offscreen VX_LINK_OPEN_FUZZ_ROUNDS=20000 VX_LINK_OPEN_FUZZ_SEED=$seed \
      "$build/tests/datamodule/datamodule_tests" \
      --gtest_filter='*NoLinkTextStartsAProgram*' --gtest_brief=1
  done
}
