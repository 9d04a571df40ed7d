# The send dialog's recent receivers (added, cleared, stored and read back)
# against a plain most-recent-first list: a new seed each round (replay with
# VX_RECEIVERS_SEED=<seed>).
targets=(sections_notes_tests)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "Recent receivers against their model: round $round of $rounds, seed $seed"
    VX_RECEIVERS_STEPS=20000 VX_RECEIVERS_SEED=$seed QT_QPA_PLATFORM=offscreen \
      "$build/tests/sections/notes/sections_notes_tests" \
      --gtest_filter='SendNoteDialogTest.RecentReceiversFollowASimpleModel' --gtest_brief=1
  done
}
