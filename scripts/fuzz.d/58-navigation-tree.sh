# Random folder trees read by the navigation tree for random users against a
# model of the rights and granted folders, a new seed each round (replay with
# VX_NAVTREE_SEED=<seed> and VX_NAVTREE_ROUNDS=<trees>).
targets=(datamodule_tests)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "Navigation tree against its model: round $round of $rounds, seed $seed"
    VX_NAVTREE_ROUNDS=40 VX_NAVTREE_SEED=$seed \
      "$build/tests/datamodule/datamodule_tests" \
      --gtest_filter='*RandomTreesShowWhatTheRulesAllowForRandomUsers*' --gtest_brief=1
  done
}
