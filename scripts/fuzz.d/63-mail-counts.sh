# Random read marks and moves in the messages window against a count of the
# rows of every folder, a new seed each round (replay with
# VX_MAIL_COUNTS_FUZZ_SEED=<seed>).
targets=(sections_mail_tests vx_defaults_template)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "Folder counts of marks and moves against the rows: round $round of $rounds, seed $seed"
    QT_QPA_PLATFORM=offscreen VX_MAIL_COUNTS_FUZZ_ROUNDS=300 VX_MAIL_COUNTS_FUZZ_SEED=$seed \
      VX_DEFAULTS_TEMPLATE="$build/bin/System/Defaults.ds4" \
      "$build/tests/sections/mail/sections_mail_tests" \
      --gtest_filter='MailCommands.RandomMarksAndMoves*' --gtest_brief=1
  done
}
