# The sheet pack's formula parser and evaluator against a direct evaluation
# of random expression trees, random formula text, and the workbook's edits
# against a model of its history, a new seed each round (replay with
# VX_SHEET_FUZZ_SEED=<seed>).
targets=(platform_spreadsheet_tests)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "Formulas and workbook edits against their models: round $round of $rounds, seed $seed"
    VX_SHEET_FUZZ_ROUNDS=3000 VX_SHEET_FUZZ_SEED=$seed \
      "$build/tests/platform/spreadsheet/platform_spreadsheet_tests" \
      --gtest_filter='Sheet*Randomized.*' --gtest_brief=1
  done
}
