# New folders added under random folders of a tree against a model of the
# sibling order and the depth, a new seed each round (replay with
# VX_FOLDERS_SEED=<seed> and VX_FOLDERS_STEPS=<steps>).
targets=(datamodule_tests)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "Folders against their model: round $round of $rounds, seed $seed"
    VX_FOLDERS_STEPS=300 VX_FOLDERS_SEED=$seed \
      "$build/tests/datamodule/datamodule_tests" \
      --gtest_filter='*RandomAddsKeepOrdersAndDepthsOfTheModel*' --gtest_brief=1
  done
}
