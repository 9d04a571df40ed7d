# Prepared keyed lookups (unique, repeated and two-column keys, ranges) run
# between changes of the rows by two sessions, indexes made and dropped by
# the other session and parameters of other types, against a model of the
# table and a fresh query: a new seed each round (replay with
# VX_KEYED_RERUNS_SEED=<seed>); then prepared lookups whose results are
# refilled run after run, between changes of both sessions, indexes and
# columns added, against a fresh query (VX_PREPARED_LOOKUPS_SEED=<seed>);
# then prepared lookups over a column of every type, with nulls, empty, cut
# and long values, against the rows a table component reads
# (VX_COPIED_COLUMNS_SEED=<seed>).
targets=(query_tests)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "Keyed lookups run again against their model: round $round of $rounds, seed $seed"
    VX_KEYED_RERUNS_STEPS=1500 VX_KEYED_RERUNS_SEED=$seed \
      "$build/tests/engine/components/query/query_tests" \
      --gtest_filter='KeyedRerunTest.RunsBetween*' --gtest_brief=1
    echo "Refilled prepared lookups against a fresh query: round $round of $rounds, seed $seed"
    VX_PREPARED_LOOKUPS_STEPS=1000 VX_PREPARED_LOOKUPS_SEED=$seed \
      "$build/tests/engine/components/query/query_tests" \
      --gtest_filter='KeyedRerunTest.RefilledResults*' --gtest_brief=1
    echo "Every column type copied into refilled results: round $round of $rounds, seed $seed"
    VX_COPIED_COLUMNS_STEPS=400 VX_COPIED_COLUMNS_SEED=$seed \
      "$build/tests/engine/components/query/query_tests" \
      --gtest_filter='CopiedColumnsRerunTest.*' --gtest_brief=1
  done
}
