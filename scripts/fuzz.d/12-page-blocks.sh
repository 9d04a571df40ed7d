# Page blocks of three sizes taken and released at random against a model
# of the live blocks (their bytes, places, the count and the regions kept):
# 200 000 steps a round with a new seed each (VX_PAGE_BLOCKS_STEPS; replay
# with VX_PAGE_BLOCKS_SEED=<seed>).
targets=(foundations_tests)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "Page blocks against their model: round $round of $rounds, seed $seed"
    VX_PAGE_BLOCKS_STEPS=${VX_PAGE_BLOCKS_STEPS:-200000} VX_PAGE_BLOCKS_SEED=$seed \
      "$build/tests/engine/foundations/foundations_tests" \
      --gtest_filter='PageBlocks.Random*' --gtest_brief=1
  done
}
