# Noteboard connector geometry against a separate computation of the anchor
# rule, and painted boards' cached connector ends, a new seed each round
# (replay with VX_CONNECTOR_SEED=<seed>).
targets=(noteboard_canvas_tests)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "Noteboard connectors against the rule: round $round of $rounds, seed $seed"
    VX_CONNECTOR_STEPS=20000 VX_CONNECTOR_SEED=$seed \
      "$build/tests/sections/noteboard/canvas/noteboard_canvas_tests" \
      --gtest_filter='ConnectorRandomized.*' --gtest_brief=1
  done
}
