# The transaction statements through queries: random scripts of START
# TRANSACTION, COMMIT and ROLLBACK between row changes and reconnections,
# against a model of the committed and the visible rows, a new seed each
# round (replay with VX_SQL_TXN_SEED=<seed>).
targets=(statements_tests)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "Transaction statements against their model: round $round of $rounds, seed $seed"
    VX_SQL_TXN_STEPS=3000 VX_SQL_TXN_SEED=$seed \
      "$build/tests/engine/sql/statements/statements_tests" --gtest_filter='TransactionModelTest.*' --gtest_brief=1
  done
}
