# The PNG image list's decode cache against a model of its entries, a new
# seed each round (replay with VX_PNGLIST_SEED=<seed>).
targets=(controls_tests)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "PNG image list: round $round of $rounds, seed $seed"
    VX_PNGLIST_STEPS=5000 VX_PNGLIST_SEED=$seed \
      "$build/tests/controls/controls_tests" --gtest_filter='PngImageListRandomized.*' --gtest_brief=1
  done
}
