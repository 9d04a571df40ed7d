# Random UIDL listing lines against a model of the key the receive thread
# takes from them, a new seed each round (replay with VX_UIDL_FUZZ_SEED=<seed>).
targets=(sections_mail_tests)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "UIDL keys against their model: round $round of $rounds, seed $seed"
    VX_UIDL_FUZZ_ROUNDS=200000 VX_UIDL_FUZZ_SEED=$seed \
      "$build/tests/sections/mail/sections_mail_tests" --gtest_filter='MailKeysRandomTest.*' --gtest_brief=1
  done
}
