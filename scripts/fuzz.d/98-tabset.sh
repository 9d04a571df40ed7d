# The tab strip's items, shown order and selection against its model, a new
# seed each round (replay with VX_TABSET_SEED=<seed>).
targets=(controls_tests)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "Tab strip against its model: round $round of $rounds, seed $seed"
    VX_TABSET_STEPS=10000 VX_TABSET_SEED=$seed \
      "$build/tests/controls/controls_tests" --gtest_filter='TabsetRandomized.*' --gtest_brief=1
  done
}
