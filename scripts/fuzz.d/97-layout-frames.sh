# A read-only view's layout tables laid as frames against the same pages laid
# as tables: random layout pages, wrapping and not, widened and narrowed; a
# new seed each round (replay with VX_RICHVIEW_SEED=<seed>).
targets=(platform_richview_tests)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "Layout tables as frames: round $round of $rounds, seed $seed"
    QT_QPA_PLATFORM=offscreen VX_RICHVIEW_SEED=$seed VX_RICHVIEW_ROUNDS=${VX_RICHVIEW_ROUNDS:-12} \
      "$build/tests/platform/richview/platform_richview_tests" \
      --gtest_filter='Editor.ALayoutTableLaidAsFrames*' --gtest_brief=1
  done
}
