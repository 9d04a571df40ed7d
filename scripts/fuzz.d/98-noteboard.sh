# The noteboard canvas's selection, list order, arrangement and drags
# against its model, a new seed each round (replay with
# VX_NOTEBOARD_SEED=<seed>).
targets=(noteboard_canvas_tests)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "Noteboard against its model: round $round of $rounds, seed $seed"
    VX_NOTEBOARD_STEPS=5000 VX_NOTEBOARD_SEED=$seed \
      "$build/tests/sections/noteboard/canvas/noteboard_canvas_tests" \
      --gtest_filter='NoteboardRandomized.*' --gtest_brief=1
  done
}
