# The scheduler's day view against a model of the events its days and
# resource pages show, with hit tests at every shown event, and the year
# view's band lanes against a model of the lowest free lane: 3 000 random
# steps a round, a new seed each (replay with VX_SCHEDULER_SEED=<seed>).
targets=(platform_scheduler_tests)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "The scheduler's day view against its model: round $round of $rounds, seed $seed"
    VX_SCHEDULER_STEPS=${VX_SCHEDULER_STEPS:-3000} VX_SCHEDULER_SEED=$seed QT_QPA_PLATFORM=offscreen \
      "$build/tests/platform/scheduler/platform_scheduler_tests" \
      --gtest_filter='SchedulerRandomized.*' --gtest_brief=1
  done
}
