# Random add and remove commands of the messages window's sender white and
# black lists against two sets, a new seed each round (replay with
# VX_SENDER_LISTS_FUZZ_SEED=<seed>). Needs the DNS test server only for the
# suite's set-up: the commands ask no name.
targets=(sections_mail_tests vx_defaults_template)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "Sender list commands against a model: round $round of $rounds, seed $seed"
    QT_QPA_PLATFORM=offscreen VX_SENDER_LISTS_FUZZ_ROUNDS=300 VX_SENDER_LISTS_FUZZ_SEED=$seed \
      VX_DEFAULTS_TEMPLATE="$build/bin/System/Defaults.ds4" \
      "$build/tests/sections/mail/sections_mail_tests" \
      --gtest_filter='MailJunkCommands.RandomListCommands*' --gtest_brief=1
  done
}
