# The files explorer's file masks ("*" and "?", without case) against the
# standard library's regular expressions on random names and masks, a new
# seed each round (replay with VX_EXPLORER_MASKS_SEED=<seed>).
targets=(tools_folders_tests)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "Explorer masks against regular expressions: round $round of $rounds, seed $seed"
    VX_EXPLORER_MASKS_STEPS=200000 VX_EXPLORER_MASKS_SEED=$seed \
      "$build/tests/tools/folders/tools_folders_tests" \
      --gtest_filter='FilesExplorerFilter.MatchingAgreesWithARegularExpressionModel' --gtest_brief=1
  done
}
