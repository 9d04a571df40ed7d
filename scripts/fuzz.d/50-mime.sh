# Mutated mail messages through the MIME reader and writer, a new seed each
# round (VX_MIME_FUZZ_ROUNDS messages each, default 2000; replay with
# VX_MIME_FUZZ_SEED=<seed>).
targets=(platform_mime_tests)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "Mutated mail messages: round $round of $rounds, seed $seed"
    VX_MIME_FUZZ_SEED=$seed VX_MIME_FUZZ_ROUNDS=${VX_MIME_FUZZ_ROUNDS:-2000} \
      "$build/tests/platform/mime/platform_mime_tests" \
      --gtest_filter='IdMessageFuzz.*' --gtest_brief=1
  done
}
