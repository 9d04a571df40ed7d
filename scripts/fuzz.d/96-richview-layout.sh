# Rich-text layouts: random documents laid into the text document and read
# back, the lists a fill keeps as they are checked against the read, and
# random edits of the laid-out form against their model, two views of the
# same items (one of them showing another page first) laid out alike, the
# read-only view's shared run formats against an identity per run (in the
# laid-out form and in a viewer beside an editor), a long page laid with its
# scroll bar shown first against the widget's own layout, a new seed each round
# (replay with VX_RICHVIEW_SEED=<seed>).
targets=(platform_richview_tests)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "Rich-text layouts and their read-backs: round $round of $rounds, seed $seed"
    QT_QPA_PLATFORM=offscreen QT_LOGGING_RULES='qt.gui.imageio*=false' VX_RICHVIEW_SEED=$seed \
      VX_RICHVIEW_ROUNDS=${VX_RICHVIEW_ROUNDS:-1500} \
      "$build/tests/platform/richview/platform_richview_tests" \
      --gtest_filter='TextDocument.Random*:TextDocument.ListsTheFillCallsExactReadBackAsTheyAre:TextDocument.AlternatingRunsReadBackAsRunsOfTheirOwn:Editor.ReadOnlyViewAndEditorShowTheSameItemsAlike:Editor.PicturesUpdatedInPlaceLayOutAsAFullFormat:Editor.TwoViewsOfTheSameItemsLayOutAlike:Editor.ALongPageLaidWithItsBarShownFirstLaysOutAsTheWidgetWould' \
      --gtest_brief=1
  done
}
