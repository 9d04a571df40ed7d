# The SQL lexer against its model and on random text, a new seed each round
# (replay with VX_LEXER_FUZZ_SEED=<seed>).
targets=(sql_tests)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "SQL lexer against its model and on random text: round $round of $rounds, seed $seed"
    VX_LEXER_FUZZ_STEPS=5000 VX_LEXER_FUZZ_SEED=$seed \
      "$build/tests/engine/sql/sql_tests" --gtest_filter='Lexer*Test.*' --gtest_brief=1
  done
}
