# The documents import of the earlier product's data files: random note
# levels against a model of where each note goes, a new seed each round
# (replay with VX_NOTES_IMPORT_FUZZ_SEED=<seed>).
targets=(sections_notes_tests vx_defaults_template)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "Data file import against its placement model: round $round of $rounds, seed $seed"
    QT_QPA_PLATFORM=offscreen VX_DEFAULTS_TEMPLATE="$build/bin/System/Defaults.ds4" VELLUMIX_SOUND_DEVICE=null \
      VX_NOTES_IMPORT_FUZZ_STEPS=200 VX_NOTES_IMPORT_FUZZ_SEED=$seed \
      "$build/tests/sections/notes/sections_notes_tests" \
      --gtest_filter='*RandomNoteLevelsArePlacedAsTheModelPlacesThem*' --gtest_brief=1
  done
}
