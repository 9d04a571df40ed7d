# The mail clients against scripted servers that cut random messages into
# random pieces or garble their replies, a new seed each round
# (VX_NET_FUZZ_ROUNDS exchanges a round, default 200; replay with
# VX_NET_FUZZ_SEED=<seed>). The scripted exchanges need none of the mail
# servers.
targets=(platform_net_tests)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "Mail clients against scripted servers: round $round of $rounds, seed $seed"
    VX_NET_FUZZ_SEED=$seed VX_NET_FUZZ_ROUNDS=${VX_NET_FUZZ_ROUNDS:-200} \
      "$build/tests/platform/net/platform_net_tests" \
      --gtest_filter='ScriptedExchangeTest.Random*:GarbledExchangeTest.*' --gtest_brief=1
  done
}
