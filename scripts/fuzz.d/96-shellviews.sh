# The shell views against a model of a folder tree changed behind their back
# (files and folders created, renamed, deleted and moved), a new seed each
# round (replay with VX_SHELLVIEWS_SEED=<seed>).
targets=(shellviews_tests)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "Shell views against their model of the disk: round $round of $rounds, seed $seed"
    QT_QPA_PLATFORM=offscreen VX_SHELLVIEWS_SEED=$seed VX_SHELLVIEWS_STEPS=2000 \
      "$build/tests/platform/shellviews/shellviews_tests" \
      --gtest_filter='ChangesModelTest.*' --gtest_brief=1
  done
}
