# The image view's zoom, scroll and rubber band against their model, and
# clipped stretches against whole ones, a new seed each round (replay with
# VX_GR32_VIEW_SEED=<seed> and VX_GR32_CLIP_SEED=<seed>).
targets=(gr32_tests)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "Image view and clipped stretches against their models: round $round of $rounds, seed $seed"
    QT_QPA_PLATFORM=offscreen VX_GR32_VIEW_SEED=$seed VX_GR32_VIEW_STEPS=20000 VX_GR32_CLIP_SEED=$seed \
      "$build/tests/platform/gr32/gr32_tests" \
      --gtest_filter='ImgViewTest.RandomUseMatchesTheModel:Resamplers.AClippedStretchDrawsThePixelsOfTheWholeOne' \
      --gtest_brief=1
  done
}
