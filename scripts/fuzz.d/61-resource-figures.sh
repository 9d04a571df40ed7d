# The resource editor's tax values and margins against an exact integer
# model of cents, a new seed each round (replay with
# VX_RESOURCE_FIGURES_SEED=<seed>).
targets=(sections_records_tests)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "Resource figures against their model: round $round of $rounds, seed $seed"
    VX_RESOURCE_FIGURES_STEPS=500000 VX_RESOURCE_FIGURES_SEED=$seed \
      "$build/tests/sections/records/sections_records_tests" \
      --gtest_filter='ResourceFigures.TaxAndMarginFollowAnExactIntegerModel' --gtest_brief=1
  done
}
