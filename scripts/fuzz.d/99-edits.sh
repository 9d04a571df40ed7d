# The edit controls against their models, a new seed each round: the themed
# combo box's items and keys (replay with VX_COMBO_FUZZ_SEED=<seed>), the
# number edit's value, limits and typing (VX_NUMEDIT_FUZZ_SEED=<seed>) and the
# tree-cell editor link's walk through the nodes (VX_VSTEDIT_FUZZ_SEED=<seed>).
targets=(controls_tests)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "Combo box against its model: round $round of $rounds, seed $seed"
    VX_COMBO_FUZZ_STEPS=5000 VX_COMBO_FUZZ_SEED=$seed \
      "$build/tests/controls/controls_tests" --gtest_filter='ComboRandomized.*' --gtest_brief=1
    seed=$(new_seed)
    echo "Number edit against its model: round $round of $rounds, seed $seed"
    VX_NUMEDIT_FUZZ_STEPS=5000 VX_NUMEDIT_FUZZ_SEED=$seed \
      "$build/tests/controls/controls_tests" --gtest_filter='NumEditRandomized.*' --gtest_brief=1
    seed=$(new_seed)
    echo "Cell editor link against its model: round $round of $rounds, seed $seed"
    VX_VSTEDIT_FUZZ_STEPS=3000 VX_VSTEDIT_FUZZ_SEED=$seed \
      "$build/tests/controls/controls_tests" --gtest_filter='VSTEditRandomized.*' --gtest_brief=1
  done
}
