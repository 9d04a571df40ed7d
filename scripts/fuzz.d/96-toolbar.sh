# The recently used list and a toolbar's items under random edits against
# their models, a new seed each round (replay with VX_MRU_SEED=<seed> and
# VX_ITEMS_SEED=<seed>).
targets=(toolbar_tests)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "Recent lists and toolbar items against their models: round $round of $rounds, seed $seed"
    QT_QPA_PLATFORM=offscreen VX_MRU_SEED=$seed VX_MRU_STEPS=20000 VX_ITEMS_SEED=$seed VX_ITEMS_STEPS=1000 \
      "$build/tests/platform/toolbar/toolbar_tests" \
      --gtest_filter='RecentList.RandomUseMatchesTheModel:ItemTreeModel.RandomEditsKeepTheLayoutInStep' --gtest_brief=1
  done
}
