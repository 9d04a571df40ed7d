# Random planner items, views and deletions against the model of where each
# bar belongs, a new seed each round (replay with VX_PLANNER_FUZZ_SEED=<seed>).
targets=(planner_tests)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "Year planner layout against its model: round $round of $rounds, seed $seed"
    QT_QPA_PLATFORM=offscreen VX_PLANNER_FUZZ_ROUNDS=2000 VX_PLANNER_FUZZ_SEED=$seed \
      "$build/tests/platform/planner/planner_tests" \
      --gtest_filter='*RandomItemsLieOnTheirDaysWithoutOverlap*' --gtest_brief=1
  done
}
