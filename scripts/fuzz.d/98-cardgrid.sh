# The card grid's selection, arrangement and scroll positions against its
# model, a new seed each round (replay with VX_CARDGRID_SEED=<seed>).
targets=(controls_tests)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "Card grid against its model: round $round of $rounds, seed $seed"
    VX_CARDGRID_STEPS=5000 VX_CARDGRID_SEED=$seed \
      "$build/tests/controls/controls_tests" --gtest_filter='CardGridRandomized.*' --gtest_brief=1
  done
}
