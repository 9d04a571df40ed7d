# The statement parsers: CREATE TABLE texts and queries written from a model
# parse into it, and mutated statements raise only the engine's errors, a new
# seed each round (replay with VX_STATEMENT_FUZZ_SEED=<seed>).
targets=(statements_tests)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "Statement parsers against their models: round $round of $rounds, seed $seed"
    VX_STATEMENT_FUZZ_STEPS=5000 VX_STATEMENT_FUZZ_SEED=$seed \
      "$build/tests/engine/sql/statements/statements_tests" --gtest_filter='StatementFuzzTest.*' --gtest_brief=1
  done
}
