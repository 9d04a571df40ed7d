# Password files of the vault's import, whole and damaged, against the model
# they were written from, a new seed each round (replay with
# VX_RECORDS_FUZZ_SEED=<seed>).
targets=(sections_records_tests)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "Password files against their model: round $round of $rounds, seed $seed"
    VX_RECORDS_FUZZ_FILES=2000 VX_RECORDS_FUZZ_SEED=$seed \
      "$build/tests/sections/records/sections_records_tests" \
      --gtest_filter='KeystrelRandomized.*' --gtest_brief=1
  done
}
