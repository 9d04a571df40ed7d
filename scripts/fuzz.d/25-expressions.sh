# SQL expressions: printed random trees of arithmetic and three-valued logic
# evaluated against a direct evaluation of the tree, and random and mutated
# texts that must parse or fail cleanly; a new seed each round (replay with
# VX_EXPR_FUZZ_SEED=<seed>).
targets=(sql_tests)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "SQL expressions against their trees and on random text: round $round of $rounds, seed $seed"
    VX_EXPR_FUZZ_STEPS=5000 VX_EXPR_FUZZ_SEED=$seed \
      "$build/tests/engine/sql/sql_tests" --gtest_filter='ExpressionFuzzTest.*' --gtest_brief=1
  done
}
