# Random transactions over three disk tables against a model of their rows,
# 200 a round with a new seed each (VX_TXN_MODEL_TRANSACTIONS; replay with
# VX_TXN_MODEL_SEED=<seed>), then processes killed inside their transactions
# (VX_KILL_ROUNDS kills, default 300): the file then needs no more pages
# than the same work that ended in rollbacks; and writers killed at a random
# moment of committing transactions, each round with a new seed (replay with
# VX_KILL_SEED=<seed>): the file then needs the pages of the same work done
# without kills.
targets=(sessions_tests)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "Transactions against their model: round $round of $rounds, seed $seed"
    VX_TXN_MODEL_TRANSACTIONS=${VX_TXN_MODEL_TRANSACTIONS:-200} VX_TXN_MODEL_SEED=$seed \
      "$build/tests/engine/sessions/sessions_tests" \
      --gtest_filter='TransactionModelTest.*' --gtest_brief=1
  done
  seed=$(new_seed)
  echo "Processes killed inside their transactions: ${VX_KILL_ROUNDS:-300} rounds, seed $seed"
  VX_KILL_ROUNDS=${VX_KILL_ROUNDS:-300} VX_KILL_SEED=$seed \
    "$build/tests/engine/sessions/sessions_tests" \
    --gtest_filter='KilledTransactionTest.*' --gtest_brief=1
}
