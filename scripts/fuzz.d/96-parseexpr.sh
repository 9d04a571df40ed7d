# The calculator's expression evaluator against Python evaluating the same
# drawn expressions, their mutations and noise: a new seed each round
# (replay with VX_EXPR_SEED=<seed>).
targets=(platform_parseexpr_tests)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "Expressions against Python: round $round of $rounds, seed $seed"
    VX_EXPR_STEPS=200000 VX_EXPR_SEED=$seed \
      VX_EXPR_PEER="$here/tests/platform/parseexpr/expr_peer.py" \
      "$build/tests/platform/parseexpr/platform_parseexpr_tests" \
      --gtest_filter='ExpressionParserRandomized.*' --gtest_brief=1
  done
}
