# Finance transactions saved, edited, emptied, cut down and refused at
# random against a model of their rows, a new seed each round (replay with
# VX_FINANCE_SEED=<seed> and VX_FINANCE_STEPS=<steps>); then Currency
# products and quotients against the rounding rule (VX_CURRENCY_SEED); then the
# finance window's navigator commands against a model of the folders
# (VX_FINANCE_TREE_SEED, VX_FINANCE_TREE_STEPS); then the transaction list's
# fills, groups and sorts against a model of the rows (VX_FINANCE_LIST_SEED,
# VX_FINANCE_LIST_ROUNDS).
targets=(sections_finance_tests platform_tests)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "Finance transactions against their model: round $round of $rounds, seed $seed"
    QT_QPA_PLATFORM=offscreen VX_DEFAULTS_TEMPLATE="$build/bin/System/Defaults.ds4" \
      VX_FINANCE_STEPS=1500 VX_FINANCE_SEED=$seed \
      "$build/tests/sections/finance/sections_finance_tests" \
      --gtest_filter='FinanceTransRandomized.*' --gtest_brief=1
    seed=$(new_seed)
    echo "Currency arithmetic against the rounding rule: round $round of $rounds, seed $seed"
    VX_CURRENCY_ROUNDS=2000000 VX_CURRENCY_SEED=$seed \
      "$build/tests/platform/platform_tests" \
      --gtest_filter='CurrencyArithmetic.Random*' --gtest_brief=1
    seed=$(new_seed)
    echo "Finance navigator commands against their model: round $round of $rounds, seed $seed"
    QT_QPA_PLATFORM=offscreen VELLUMIX_SOUND_DEVICE=null VX_DEFAULTS_TEMPLATE="$build/bin/System/Defaults.ds4" \
      VX_FINANCE_TREE_STEPS=400 VX_FINANCE_TREE_SEED=$seed \
      "$build/tests/sections/finance/sections_finance_tests" \
      --gtest_filter='FinanceFormTest.NavigatorCommandsFollowAModelOfTheFolders' --gtest_brief=1
    seed=$(new_seed)
    echo "Finance transaction list against its model: round $round of $rounds, seed $seed"
    QT_QPA_PLATFORM=offscreen VELLUMIX_SOUND_DEVICE=null VX_DEFAULTS_TEMPLATE="$build/bin/System/Defaults.ds4" \
      VX_FINANCE_LIST_ROUNDS=60 VX_FINANCE_LIST_SEED=$seed \
      "$build/tests/sections/finance/sections_finance_tests" \
      --gtest_filter='FinanceListFormTest.RandomFillsFollowAModel' --gtest_brief=1
  done
}
