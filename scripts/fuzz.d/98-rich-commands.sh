# The rich-text command pack: random command sequences on an editor against
# a model of its undo history, a new seed each round (replay with
# VX_RVCMD_SEED=<seed>; VX_RVCMD_STEPS sets the length of a sequence).
targets=(controls_richactions_tests)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "Rich-text commands: round $round of $rounds, seed $seed"
    QT_QPA_PLATFORM=offscreen VX_RVCMD_SEED=$seed VX_RVCMD_STEPS=${VX_RVCMD_STEPS:-600} \
      "$build/tests/controls/richactions/controls_richactions_tests" \
      --gtest_filter='PackRandomized.*' --gtest_brief=1
  done
}
