# The editor's tools: random clicks and resizes of the text colour bar and
# random template inserts against a model of its scrolling and of the
# template history, a new seed each round (replay with
# VX_EDTOOLS_SEED=<seed>; VX_EDTOOLS_STEPS sets the length of a sequence).
targets=(sections_notes_tests)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "Editor tools: round $round of $rounds, seed $seed"
    QT_QPA_PLATFORM=offscreen VX_EDTOOLS_SEED=$seed VX_EDTOOLS_STEPS=${VX_EDTOOLS_STEPS:-800} \
      "$build/tests/sections/notes/sections_notes_tests" \
      --gtest_filter='CommandsTest.RandomToolUseFollowsItsModel' --gtest_brief=1
  done
}
