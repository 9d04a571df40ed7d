# Delimited files of random rows, quoting, delimiters and encodings read
# back against the rows they were written from, a new seed each round
# (replay with VX_CSV_FUZZ_SEED=<seed>).
targets=(tools_import_tests)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "Delimited files against their rows: round $round of $rounds, seed $seed"
    VX_CSV_FUZZ_FILES=2000 VX_CSV_FUZZ_SEED=$seed \
      "$build/tests/tools/import/tools_import_tests" \
      --gtest_filter='DelimitedTextRandomized.*' --gtest_brief=1
  done
}
