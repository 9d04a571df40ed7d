# Noteboards saved and loaded again against the board that was saved, every
# block, connector and canvas field compared, a new seed each round (replay
# with VX_NOTEBOARD_STORE_SEED=<seed>).
targets=(noteboard_canvas_tests)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "Noteboard storage against the saved board: round $round of $rounds, seed $seed"
    VX_NOTEBOARD_STORE_ROUNDS=60 VX_NOTEBOARD_STORE_SEED=$seed \
      "$build/tests/sections/noteboard/canvas/noteboard_canvas_tests" \
      --gtest_filter='NoteboardStoreTest.RandomBoards*' --gtest_brief=1
  done
}
