# Restricted views of a table over random rows and filters, in every cursor
# order, against the cursor's unrestricted order filtered by a model of the
# conditions: a new seed each round (replay with VX_KEYED_VIEW_SEED=<seed>).
targets=(storage_table_tests)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "Restricted views against their model: round $round of $rounds, seed $seed"
    VX_KEYED_VIEW_ROUNDS=200 VX_KEYED_VIEW_ROWS=150 VX_KEYED_VIEW_SEED=$seed \
      "$build/tests/engine/storage/table/storage_table_tests" \
      --gtest_filter='KeyedViewTest.RestrictedViewsMatchTheFilteredOrderOfTheirIndex' --gtest_brief=1
  done
}
