# Stored functions: random functions created, altered, renamed, dropped,
# called, saved and reloaded against a model of the set, a new seed each
# round (replay with VX_SF_MODEL_SEED=<seed>).
targets=(statements_tests)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "Stored functions against their model: round $round of $rounds, seed $seed"
    VX_SF_MODEL_ROUNDS=20000 VX_SF_MODEL_SEED=$seed \
      "$build/tests/engine/sql/statements/statements_tests" --gtest_filter='StoredFunctionModelTest.*' --gtest_brief=1
  done
}
