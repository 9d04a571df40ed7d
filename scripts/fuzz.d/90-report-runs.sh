# Report statements compiled from random conditions on a text, a number, a
# yes/no and a date field, run on a database of random tasks against a model
# of the rows, a new seed each round (replay with VX_REPORT_SEED=<seed> and
# VX_REPORT_ROUNDS=<rounds>).
targets=(sections_reports_tests vx_defaults_template)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "Report statements against a model of the rows: round $round of $rounds, seed $seed"
    QT_QPA_PLATFORM=offscreen VX_DEFAULTS_TEMPLATE="$build/bin/System/Defaults.ds4" \
      VX_REPORT_ROUNDS=2000 VX_REPORT_SEED=$seed \
      "$build/tests/sections/reports/sections_reports_tests" \
      --gtest_filter='ReportSourcesTest.RandomConditionsSelectWhatAModelOfTheRowsSelects' --gtest_brief=1
  done
}
