# The HTML viewer's sections for random nested bold, italic, underline and
# link markup with line breaks, pictures and form controls: text, the look of
# every character and one font change per change of look, against a stack of
# the open tags; a new seed each round (replay with VX_HTML_SEED=<seed>).
targets=(platform_richview_tests)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "HTML viewer sections: round $round of $rounds, seed $seed"
    QT_QPA_PLATFORM=offscreen VX_HTML_SEED=$seed VX_HTML_ROUNDS=${VX_HTML_ROUNDS:-2000} \
      "$build/tests/platform/richview/platform_richview_tests" \
      --gtest_filter='HtmlImport.SectionFontsOfRandomMarkupFollowTheTags' --gtest_brief=1
  done
}
