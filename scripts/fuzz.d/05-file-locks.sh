# Byte-range locks, their releases and their tests on handles and lock
# references of one file, against a model of the ranges each handle holds: a
# new seed each round (replay with VX_FILE_LOCKS_SEED=<seed>).
targets=(platform_tests)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "File locks against their model: round $round of $rounds, seed $seed"
    VX_FILE_LOCKS_STEPS=200000 VX_FILE_LOCKS_SEED=$seed \
      "$build/tests/platform/platform_tests" \
      --gtest_filter='FilesTest.LockTestsAnswerWhatALockWouldMeetAsTheModelOfHeldRanges' --gtest_brief=1
  done
}
