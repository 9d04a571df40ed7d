# The tree's node operations, keys and scrolling against its model of nodes,
# the columns' header order against the list of columns, and the mouse on
# the header (resizes, moves, clicks) against a model of the columns, a new
# seed each round (replay with VX_VTREE_FUZZ_SEED=<seed>).
targets=(controls_tests)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "Tree nodes against their model: round $round of $rounds, seed $seed"
    VX_VTREE_FUZZ_STEPS=20000 VX_VTREE_FUZZ_SEED=$seed \
      "$build/tests/controls/controls_tests" --gtest_filter='VirtualTreeRandomized.*' --gtest_brief=1
  done
}
