# Related links added and removed at random, every item's list against a
# model of the stored rows seen from both ends, a new seed each round
# (replay with VX_LINKS_SEED=<seed> and VX_LINKS_STEPS=<steps>).
targets=(datamodule_tests)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "Related links against their model: round $round of $rounds, seed $seed"
    VX_LINKS_STEPS=300 VX_LINKS_SEED=$seed \
      "$build/tests/datamodule/datamodule_tests" \
      --gtest_filter='*RandomLinksMatchTheModelFromBothEnds*' --gtest_brief=1
  done
}
