# The finance window's line items: rows of random references and kinds
# against a model of which rows each kind of focused row lists, a new seed
# each round (replay with VX_FINANCE_LINES_SEED=<seed> and
# VX_FINANCE_LINES_ROWS=<rows>).
targets=(sections_finance_tests)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "Finance line items against their model: round $round of $rounds, seed $seed"
    QT_QPA_PLATFORM=offscreen VELLUMIX_SOUND_DEVICE=null VX_DEFAULTS_TEMPLATE="$build/bin/System/Defaults.ds4" \
      VX_PROGRAM="$build/bin/Vellumix" VX_FINANCE_LINES_ROWS=600 VX_FINANCE_LINES_SEED=$seed \
      "$build/tests/sections/finance/sections_finance_tests" \
      --gtest_filter='FinanceRecordTabsTest.RandomLineItemsFollowAModel' --gtest_brief=1
  done
}
