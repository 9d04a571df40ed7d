# Prepared queries run again while another session changes the table's
# columns and the caller reaches or changes their definitions during and
# between runs, each run against a query made afresh, a new seed each round
# (replay with VX_RERUN_DEFINITIONS_SEED=<seed>).
targets=(query_tests)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "Definitions kept across runs against fresh queries: round $round of $rounds, seed $seed"
    VX_RERUN_DEFINITIONS_STEPS=600 VX_RERUN_DEFINITIONS_SEED=$seed \
      "$build/tests/engine/components/query/query_tests" --gtest_filter='RerunDefinitions.Random*' --gtest_brief=1
  done
}
