# Window alignment and posted messages against their models, a new seed each
# round (replay with VX_ALIGN_SEED=<seed> and VX_QUEUE_SEED=<seed>).
targets=(vcl_tests)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "Window alignment and posted messages against their models: round $round of $rounds, seed $seed"
    QT_QPA_PLATFORM=offscreen VX_ALIGN_SEED=$seed VX_ALIGN_ROUNDS=2000 VX_QUEUE_SEED=$seed VX_QUEUE_STEPS=5000 \
      "$build/tests/platform/vcl/vcl_tests" \
      --gtest_filter='Realign.RandomLayoutsMatchTheModel:MessagesTest.RandomTrafficMatchesTheQueueModel' --gtest_brief=1
  done
}
