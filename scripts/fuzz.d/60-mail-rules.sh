# Random mail rules and messages against a model of the evaluation, and
# random "Received" headers against a model of the blocklist look-ups, a new
# seed each round (replay with VX_MAIL_RULES_FUZZ_SEED=<seed>).
targets=(datamodule_tests)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "Mail rules and relay look-ups against their models: round $round of $rounds, seed $seed"
    QT_QPA_PLATFORM=offscreen VX_MAIL_RULES_FUZZ_ROUNDS=5000 VX_MAIL_RULES_FUZZ_SEED=$seed \
      "$build/tests/datamodule/datamodule_tests" \
      --gtest_filter='MailRulesRandomTest.*' --gtest_brief=1
  done
}
