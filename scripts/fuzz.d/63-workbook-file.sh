# The sheet pack's workbook file: random workbooks written and read back
# against the model they came from, and damaged streams and files that must
# give EcxSSReadError and nothing worse, a new seed each round (replay with
# VX_XLS_FUZZ_SEED=<seed>).
targets=(platform_spreadsheet_tests)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "Workbook files written, read and damaged: round $round of $rounds, seed $seed"
    VX_XLS_FUZZ_ROUNDS=600 VX_XLS_FUZZ_SEED=$seed \
      "$build/tests/platform/spreadsheet/platform_spreadsheet_tests" \
      --gtest_filter='XlsFileRandomized.*' --gtest_brief=1
  done
}
