# Expanded-state lists and node paths of random folder trees against a model
# of the lazily read tree, a new seed each round (replay with
# VX_TREESTATE_SEED=<seed> and VX_TREESTATE_STEPS=<steps>).
targets=(datamodule_tests)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "Tree expanded state against its model: round $round of $rounds, seed $seed"
    VX_TREESTATE_STEPS=3000 VX_TREESTATE_SEED=$seed \
      "$build/tests/datamodule/datamodule_tests" \
      --gtest_filter='*RandomTreesKeepTheirExpandedFoldersAndPathsAsTheModel*' --gtest_brief=1
  done
}
