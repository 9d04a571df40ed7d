# Rich text on the clipboard: random documents copied whole from the editor
# as RTF alone and pasted into the emptied editor, against the document that
# was loaded, a new seed each round (replay with VX_RV_CLIPBOARD_SEED=<seed>).
targets=(platform_richview_tests)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "RTF clipboard: round $round of $rounds, seed $seed"
    QT_QPA_PLATFORM=offscreen QT_LOGGING_RULES='qt.gui.imageio*=false' VX_RV_CLIPBOARD_SEED=$seed \
      VX_RV_CLIPBOARD_ROUNDS=${VX_RV_CLIPBOARD_ROUNDS:-300} \
      "$build/tests/platform/richview/platform_richview_tests" \
      --gtest_filter='Editor.RandomDocumentsSurviveTheClipboardAsRtf' --gtest_brief=1
  done
}
