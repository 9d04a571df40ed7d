# The full-text index under random saves, single-record indexing, updates
# and rebuilds against a model of its postings, a new seed each round
# (replay with VX_FULLTEXT_SEED=<seed> and VX_FULLTEXT_STEPS=<steps>); then
# passes killed at random moments in a child process, each followed by an
# update that must complete the index, 40 kills a round (replay with
# VX_FULLTEXT_KILL_SEED=<seed> and VX_FULLTEXT_KILL_ROUNDS=<kills>).
targets=(datamodule_tests)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "Full-text index against its model: round $round of $rounds, seed $seed"
    VX_FULLTEXT_STEPS=60 VX_FULLTEXT_SEED=$seed \
      "$build/tests/datamodule/datamodule_tests" \
      --gtest_filter='FullTextIndexPassTest.RandomSavesAndPassesMatchAModelOfThePostings' --gtest_brief=1
  done
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "Full-text passes killed at random moments: round $round of $rounds, seed $seed"
    QT_QPA_PLATFORM=offscreen VX_FULLTEXT_KILL_ROUNDS=40 VX_FULLTEXT_KILL_SEED=$seed \
      "$build/tests/datamodule/datamodule_tests" \
      --gtest_filter='FullTextIndexPassTest.APassKilledAtARandomMomentLeavesAnIndexTheNextUpdateCompletes' \
      --gtest_brief=1
  done
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "Full-text saves through the kept writer: round $round of $rounds, seed $seed"
    QT_QPA_PLATFORM=offscreen VX_FULLTEXT_KEPT_STEPS=120 VX_FULLTEXT_KEPT_SEED=$seed \
      "$build/tests/datamodule/datamodule_tests" \
      --gtest_filter='FullTextIndexPassTest.SavesThroughTheKeptWriterLeaveWhatAFreshPassWrites' --gtest_brief=1
  done
}
