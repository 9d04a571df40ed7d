# Rich-text documents: random documents through both stored forms, damaged
# stored forms, random item-list edits against their model and normalized
# lists against the two-pass model, a new seed
# each round (replay with VX_RICHVIEW_SEED=<seed>).
targets=(platform_richview_tests)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "Rich-text documents and their stored forms: round $round of $rounds, seed $seed"
    QT_QPA_PLATFORM=offscreen QT_LOGGING_RULES='qt.gui.imageio*=false' VX_RICHVIEW_SEED=$seed \
      VX_RICHVIEW_ROUNDS=${VX_RICHVIEW_ROUNDS:-600} VX_RICHVIEW_STEPS=${VX_RICHVIEW_STEPS:-30000} \
      RVXML_DOC="$here/platform/richview/rvxml.md" \
      "$build/tests/platform/richview/platform_richview_tests" \
      --gtest_filter='RoundTrip.*:ItemList.RandomEditsMatchAPlainListModel:ItemList.NormalizeMatchesTheTwoPassModel' --gtest_brief=1
  done
}
