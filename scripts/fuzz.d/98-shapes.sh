# Bezier flattening against direct evaluation of the curves, and smoothing of
# random polylines into whole paths, a new seed each round (replay with
# VX_SHAPES_SEED=<seed>).
targets=(controls_tests)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "Vector shapes: round $round of $rounds, seed $seed"
    VX_SHAPES_ROUNDS=5000 VX_SHAPES_SEED=$seed \
      "$build/tests/controls/controls_tests" --gtest_filter='plixShapes32*.Random*' --gtest_brief=1
  done
}
