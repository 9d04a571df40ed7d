# The full search's own join of the words' postings (the shortest list read
# whole, the other words asked per record) against every posting read by
# statements, on random postings with equal positions and rewritten rows, a
# new seed each round (replay with VX_FULLSEARCH_JOIN_SEED=<seed> and
# VX_FULLSEARCH_JOIN_ROUNDS=<rounds>).
targets=(sections_reports_tests)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "Joined postings against every posting read: round $round of $rounds, seed $seed"
    QT_QPA_PLATFORM=offscreen VX_FULLSEARCH_JOIN_ROUNDS=20 VX_FULLSEARCH_JOIN_SEED=$seed \
      "$build/tests/sections/reports/sections_reports_tests" \
      --gtest_filter='FullTextSearchTest.JoinedPostingsGiveTheRowsOfEveryPostingReadInOrder' --gtest_brief=1
  done
}
