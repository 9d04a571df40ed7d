# The HTML viewer's direct reader against the window layer's reader and the
# walk over its document: random and damaged pages and quoted replies, the same
# viewer tree field for field; a new seed each round (replay with VX_HTML_SEED=<seed>).
targets=(platform_richview_tests)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "HTML direct reader: round $round of $rounds, seed $seed"
    QT_QPA_PLATFORM=offscreen VX_HTML_SEED=$seed VX_HTML_ROUNDS=${VX_HTML_ROUNDS:-2000} \
      "$build/tests/platform/richview/platform_richview_tests" \
      --gtest_filter='HtmlReader.Random*' --gtest_brief=1
  done
}
