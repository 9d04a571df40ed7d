# Folders dragged within a section tree and tasks dropped from the list onto
# folders, through the tree's drag handlers, against a model of each folder's
# parent, order and item count, a new seed each round (replay with
# VX_NAVDROP_SEED=<seed> and VX_NAVDROP_STEPS=<steps>).
targets=(datamodule_tests)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "Tree drops against their model: round $round of $rounds, seed $seed"
    VX_NAVDROP_STEPS=400 VX_NAVDROP_SEED=$seed \
      "$build/tests/datamodule/datamodule_tests" \
      --gtest_filter='*RandomDropsKeepParentsOrdersAndCountsOfTheModel*' --gtest_brief=1
  done
}
