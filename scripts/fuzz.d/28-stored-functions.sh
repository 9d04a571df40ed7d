# Stored functions: random functions created, altered, renamed, dropped,
# called, saved and reloaded against a model of the set in memory, then the
# same through SQL text on a database file that is reopened at random, a new
# seed each round (replay with VX_SF_MODEL_SEED=<seed> or VX_SF_DISK_SEED=<seed>).
targets=(statements_tests query_tests)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "Stored functions against their model: round $round of $rounds, seed $seed"
    VX_SF_MODEL_ROUNDS=20000 VX_SF_MODEL_SEED=$seed \
      "$build/tests/engine/sql/statements/statements_tests" --gtest_filter='StoredFunctionModelTest.*' --gtest_brief=1
    VX_SF_DISK_STEPS=400 VX_SF_DISK_SEED=$seed \
      "$build/tests/engine/components/query/query_tests" \
      --gtest_filter='StoredFunctionTest.RandomChangesThroughSQLAgreeWithAModelAcrossReopens' --gtest_brief=1
  done
}
