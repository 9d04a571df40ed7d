# The pieces "Paste Plain URLs" takes from clipboard texts, against a model
# that splits them with a regular expression: a new seed each round (replay
# with VX_PLAIN_URLS_SEED=<seed>).
targets=(sections_records_tests)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "Plain URL lines against their model: round $round of $rounds, seed $seed"
    VX_PLAIN_URLS_STEPS=200000 VX_PLAIN_URLS_SEED=$seed \
      "$build/tests/sections/records/sections_records_tests" \
      --gtest_filter='PlainURLLinesTest.RandomTextsSplitAsTheModelSplitsThem' --gtest_brief=1
  done
}
