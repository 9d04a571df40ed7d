# RTF of rich-text documents: random documents written and read back item by
# item, and damaged RTF read as a document or a clean failure, a new seed each
# round (replay with VX_RTF_SEED=<seed>).
targets=(platform_richview_tests)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "RTF documents: round $round of $rounds, seed $seed"
    QT_QPA_PLATFORM=offscreen QT_LOGGING_RULES='qt.gui.imageio*=false' VX_RTF_SEED=$seed \
      VX_RTF_ROUNDS=${VX_RTF_ROUNDS:-3000} \
      "$build/tests/platform/richview/platform_richview_tests" \
      --gtest_filter='RtfRoundTrip.*' --gtest_brief=1
  done
}
