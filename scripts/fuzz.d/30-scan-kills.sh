# Writers of several processes killed at random moments while scanners of
# other processes read every table, their memo values in place where the file
# keeps them (VX_SCAN_CRASH_ROUNDS rounds, default 200;
# replay a run with VX_SCAN_CRASH_SEED=<seed>): each scan must find a state
# the committed transactions make, never an older one than the scan before
# nor a torn one.
targets=(storage_disk_tests)
run_area() {
  local seed=${VX_SCAN_CRASH_SEED:-$(new_seed)}
  echo "Scanners beside writers killed at random moments: ${VX_SCAN_CRASH_ROUNDS:-200} rounds, seed $seed"
  VX_SCAN_CRASH_ROUNDS=${VX_SCAN_CRASH_ROUNDS:-200} VX_SCAN_CRASH_SEED=$seed \
    "$build/tests/engine/storage/disk/storage_disk_tests" \
    --gtest_filter='CrashSafetyTest.ScannersOfOtherProcessesReadOnlyCommittedStatesWhileWritersAreKilled' --gtest_brief=1
}
