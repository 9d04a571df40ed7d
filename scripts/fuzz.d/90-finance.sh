# Finance transactions saved, edited, emptied, cut down and refused at
# random against a model of their rows, a new seed each round (replay with
# VX_FINANCE_SEED=<seed> and VX_FINANCE_STEPS=<steps>); then Currency
# products and quotients against the rounding rule (VX_CURRENCY_SEED).
targets=(sections_finance_tests platform_tests)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "Finance transactions against their model: round $round of $rounds, seed $seed"
    VX_FINANCE_STEPS=1500 VX_FINANCE_SEED=$seed \
      "$build/tests/sections/finance/sections_finance_tests" \
      --gtest_filter='FinanceTransRandomized.*' --gtest_brief=1
    seed=$(new_seed)
    echo "Currency arithmetic against the rounding rule: round $round of $rounds, seed $seed"
    VX_CURRENCY_ROUNDS=2000000 VX_CURRENCY_SEED=$seed \
      "$build/tests/platform/platform_tests" \
      --gtest_filter='CurrencyArithmetic.Random*' --gtest_brief=1
  done
}
