# The text parsers of the shared routines (mail headers, command lines,
# pattern search) against their models, a new seed each round (replay with
# VX_UTILS_FUZZ_SEED=<seed>).
targets=(datamodule_utils_tests)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "Text parsers against their models: round $round of $rounds, seed $seed"
    VX_UTILS_FUZZ_ROUNDS=20000 VX_UTILS_FUZZ_SEED=$seed \
      "$build/tests/datamodule/utils/datamodule_utils_tests" \
      --gtest_filter='Randomized.*' --gtest_brief=1
  done
}
