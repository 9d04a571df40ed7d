# HTML into rich text: pages pieced together from damaged and hostile parts
# imported as a document or a clean failure, a new seed each round (replay
# with VX_HTML_SEED=<seed>); the last round also imports 50 MB of text.
targets=(platform_richview_tests)
run_area() {
  local round seed words megabytes
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    words=5000 megabytes=0
    if [ "$round" -eq "$rounds" ]; then words=${VX_HTML_WORDS:-200000} megabytes=${VX_HTML_TEXT_MB:-50}; fi
    echo "HTML import: round $round of $rounds, seed $seed"
    QT_QPA_PLATFORM=offscreen QT_LOGGING_RULES='qt.gui.imageio*=false' VX_HTML_SEED=$seed \
      VX_HTML_ROUNDS=${VX_HTML_ROUNDS:-2000} VX_HTML_WORDS=$words VX_HTML_TEXT_MB=$megabytes \
      "$build/tests/platform/richview/platform_richview_tests" \
      --gtest_filter='HtmlImport.DamagedPagesImport' --gtest_brief=1
  done
}
