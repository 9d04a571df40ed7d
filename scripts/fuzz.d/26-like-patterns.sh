# Prepared LIKE patterns over long random texts (surrogates, words at the
# ends and across the search's block edges, near misses) against the
# general matcher and a model, a new seed each round
# (replay with VX_LIKE_SEED=<seed>).
targets=(sql_tests)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "LIKE patterns over long texts: round $round of $rounds, seed $seed"
    VX_LIKE_ROUNDS=5000 VX_LIKE_SEED=$seed \
      "$build/tests/engine/sql/sql_tests" \
      --gtest_filter='LikePatternTest.LongTexts*' --gtest_brief=1
  done
}
