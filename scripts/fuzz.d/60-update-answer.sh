# Random version-page answers against the model of the line the update
# check shows, a new seed each round (replay with
# VX_UPDATE_ANSWER_FUZZ_SEED=<seed>).
targets=(datamodule_tests)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "Update check answers against their model: round $round of $rounds, seed $seed"
    QT_QPA_PLATFORM=offscreen VX_UPDATE_ANSWER_FUZZ_ROUNDS=200000 VX_UPDATE_ANSWER_FUZZ_SEED=$seed \
      "$build/tests/datamodule/datamodule_tests" \
      --gtest_filter='UpdateAnswerText.*' --gtest_brief=1
  done
}
