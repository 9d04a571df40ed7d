# Polygon fills and range bars against their models, a new seed each round
# (replay with VX_GR32_POLY_SEED=<seed> and VX_GR32_BAR_SEED=<seed>).
targets=(gr32_tests)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "Polygon fills and range bars against their models: round $round of $rounds, seed $seed"
    QT_QPA_PLATFORM=offscreen VX_GR32_POLY_SEED=$seed VX_GR32_POLY_ROUNDS=600 VX_GR32_BAR_SEED=$seed \
      VX_GR32_BAR_STEPS=15000 "$build/tests/platform/gr32/gr32_tests" \
      --gtest_filter='Polygons.RandomPolygonsMatchTheModel:RangeBarTest.RandomUseMatchesTheModel' --gtest_brief=1
  done
}
