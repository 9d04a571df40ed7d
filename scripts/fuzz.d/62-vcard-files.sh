# Random vCard files imported by the import and export wizard, against the
# cards they were written from, a new seed each round (replay with
# VX_VCARD_FUZZ_SEED=<seed>).
targets=(tools_wizard_tests)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "vCard files against their cards: round $round of $rounds, seed $seed"
    VX_VCARD_FUZZ_FILES=500 VX_VCARD_FUZZ_SEED=$seed \
      "$build/tests/tools/wizard/tools_wizard_tests" \
      --gtest_filter='VCardRandomized.*' --gtest_brief=1
  done
}
