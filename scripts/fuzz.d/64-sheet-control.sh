# The sheet control: random edits made through its keys, in-place editor,
# copy and paste, undo and redo against a model of the page's texts, its
# selection and its history, a new seed each round (replay with
# VX_SHEET_EDIT_FUZZ_SEED=<seed>).
targets=(spreadsheet_control_tests)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "Edits through the sheet control against their model: round $round of $rounds, seed $seed"
    QT_QPA_PLATFORM=offscreen VX_SHEET_EDIT_FUZZ_ROUNDS=3000 VX_SHEET_EDIT_FUZZ_SEED=$seed \
      "$build/tests/platform/spreadsheet/book/spreadsheet_control_tests" \
      --gtest_filter='SheetEditsRandomized.*' --gtest_brief=1
  done
}
