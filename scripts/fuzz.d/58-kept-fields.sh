# Queries run again with random changes of their fields by the caller in
# some runs and of text, definitions and preparation between runs, each run
# against a query made afresh, a new seed each round (replay with
# VX_KEPT_FIELDS_SEED=<seed>).
targets=(query_tests)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "Kept default fields against fresh queries: round $round of $rounds, seed $seed"
    VX_KEPT_FIELDS_STEPS=400 VX_KEPT_FIELDS_SEED=$seed \
      "$build/tests/engine/components/query/query_tests" --gtest_filter='KeptFields.Random*' --gtest_brief=1
  done
}
