# The cipher library's chaining modes against their model, a new seed each
# round (replay with VX_CRYPTO_FUZZ_SEED=<seed>).
targets=(crypto_tests)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "Cipher modes against their model: round $round of $rounds, seed $seed"
    VX_CRYPTO_FUZZ_STEPS=50000 VX_CRYPTO_FUZZ_SEED=$seed \
      "$build/tests/crypto/crypto_tests" \
      --gtest_filter='Randomized.ModeCallsFollowTheModel' --gtest_brief=1
  done
}
