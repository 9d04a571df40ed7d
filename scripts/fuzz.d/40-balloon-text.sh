# The annotation balloon's wrapped text against what wrapping promises (the
# note's text kept, breaks only after break characters, the column limit): a
# new seed each round (replay with VX_BALLOON_SEED=<seed>).
targets=(controls_tests)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "Balloon text against its promises: round $round of $rounds, seed $seed"
    QT_QPA_PLATFORM=offscreen VX_BALLOON_ROUNDS=20000 VX_BALLOON_SEED=$seed \
      "$build/tests/controls/controls_tests" \
      --gtest_filter='AnnotateBalloonText.RandomNotesKeepTheirTextAndTheColumnLimit' --gtest_brief=1
  done
}
