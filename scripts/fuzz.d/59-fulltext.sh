# The full-text index under random saves, single-record indexing, updates
# and rebuilds against a model of its postings, a new seed each round
# (replay with VX_FULLTEXT_SEED=<seed> and VX_FULLTEXT_STEPS=<steps>).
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
}
