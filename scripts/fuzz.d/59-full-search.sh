# The full search over random tasks and contacts of a small vocabulary
# against a model of the records holding every searched word, a new seed
# each round (replay with VX_FULLSEARCH_SEED=<seed> and
# VX_FULLSEARCH_RECORDS=<records>).
targets=(sections_reports_tests)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "Full search against its model: round $round of $rounds, seed $seed"
    QT_QPA_PLATFORM=offscreen VX_FULLSEARCH_RECORDS=80 VX_FULLSEARCH_SEED=$seed \
      "$build/tests/sections/reports/sections_reports_tests" \
      --gtest_filter='FullTextSearchTest.RandomRecordsAndSearchesMatchAModelOfTheWords' --gtest_brief=1
  done
}
