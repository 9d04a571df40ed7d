# INSERT, UPDATE and DELETE: random statements through the query component
# against a model of the table's rows and of the rows affected, a new seed
# each round (replay with VX_DML_MODEL_SEED=<seed>).
targets=(statements_tests)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "Data changes against their model: round $round of $rounds, seed $seed"
    VX_DML_MODEL_STEPS=1500 VX_DML_MODEL_SEED=$seed \
      "$build/tests/engine/sql/statements/statements_tests" --gtest_filter='DataChangeModelTest.*' --gtest_brief=1
  done
}
