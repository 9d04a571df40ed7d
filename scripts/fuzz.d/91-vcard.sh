# vCards of every version against the model they were written from, and the
# same cards damaged, a new seed each round (replay with
# VX_VCARD_FUZZ_SEED=<seed>).
targets=(platform_vcard_tests)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "vCards against their model: round $round of $rounds, seed $seed"
    VX_VCARD_FUZZ_CARDS=20000 VX_VCARD_FUZZ_SEED=$seed \
      VCARD_CARDS="$here/tests/platform/vcard/cards" \
      "$build/tests/platform/vcard/platform_vcard_tests" \
      --gtest_filter='VCardRandomized.*' --gtest_brief=1
  done
}
