# The data module's menus: random bookmark folders, bookmarks, visits and
# grants against a model of every folder's menu, and random lists exported
# as CSV read back by Python's csv module, a new seed each round (replay
# with VX_BOOKMARK_MENU_SEED=<seed> VX_BOOKMARK_MENU_ROUNDS=<rounds>, or
# VX_CSV_SEED=<seed> VX_CSV_ROUNDS=<rounds>).
targets=(datamodule_tests)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "Bookmark menus against their model and CSV lists: round $round of $rounds, seed $seed"
    VX_BOOKMARK_MENU_ROUNDS=10 VX_BOOKMARK_MENU_SEED=$seed \
      "$build/tests/datamodule/datamodule_tests" \
      --gtest_filter='*RandomFoldersShowAsTheirModel*' --gtest_brief=1
    VX_CSV_ROUNDS=60 VX_CSV_SEED=$seed \
      "$build/tests/datamodule/datamodule_tests" \
      --gtest_filter='*RandomListsReadBackAsWritten*' --gtest_brief=1
  done
}
