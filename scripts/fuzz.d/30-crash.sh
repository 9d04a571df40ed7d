# Commits killed at random moments (VX_JOURNAL_CRASH_ROUNDS kills, default
# 300; replay a run with VX_JOURNAL_CRASH_SEED=<seed>), then transactions
# over real tables (VX_CRASH_ROUNDS kills, default 300; replay with
# VX_CRASH_SEED=<seed>): every commit that reported success must be whole and
# every other one absent.
targets=(storage_disk_tests)
run_area() {
  echo "Commits killed at random moments: ${VX_JOURNAL_CRASH_ROUNDS:-300} rounds"
  VX_JOURNAL_CRASH_ROUNDS=${VX_JOURNAL_CRASH_ROUNDS:-300} \
    "$build/tests/engine/storage/disk/storage_disk_tests" \
    --gtest_filter='JournalTest.CommitsKilledAtARandomMomentAreWholeOrAbsent' --gtest_brief=1
  echo "Transactions over several tables killed at random moments: ${VX_CRASH_ROUNDS:-300} rounds"
  VX_CRASH_ROUNDS=${VX_CRASH_ROUNDS:-300} \
    "$build/tests/engine/storage/disk/storage_disk_tests" \
    --gtest_filter='CrashSafetyTest.TransactionsKilledAtARandomMomentAreWholeOrAbsent' --gtest_brief=1
}
