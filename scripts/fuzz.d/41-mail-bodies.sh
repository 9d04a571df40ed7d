# Random multipart messages loaded into the message editor against a model
# of the parts it shows, a new seed each round (replay with
# VX_MAIL_BODY_FUZZ_SEED=<seed>).
targets=(sections_mail_tests vx_defaults_template)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "Message bodies against their model: round $round of $rounds, seed $seed"
    QT_QPA_PLATFORM=offscreen VX_MAIL_BODY_FUZZ_ROUNDS=400 VX_MAIL_BODY_FUZZ_SEED=$seed \
      VX_DEFAULTS_TEMPLATE="$build/bin/System/Defaults.ds4" \
      "$build/tests/sections/mail/sections_mail_tests" \
      --gtest_filter='MailBodyTest.RandomPartSequences*' --gtest_brief=1
  done
}
