# Writes held back inside units, held and not, read back and committed or
# undone, against a model of the file's bytes: a new seed each round (replay
# with VX_HELD_WRITES_SEED=<seed>); then pages freed and taken by tables in
# units whose frees wait for the commit, against a model of the pages in use
# (replay with VX_DEFERRED_FREES_SEED=<seed>).
targets=(storage_disk_tests)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "Held writes against a model of the file: round $round of $rounds, seed $seed"
    VX_HELD_WRITES_ROUNDS=2000 VX_HELD_WRITES_SEED=$seed \
      "$build/tests/engine/storage/disk/storage_disk_tests" \
      --gtest_filter='HeldWritesTest.RandomWritesInUnitsReadAndLandAsAModelOfTheFileSays' --gtest_brief=1
    echo "Deferred frees against a model of the pages in use: round $round of $rounds, seed $seed"
    VX_DEFERRED_FREES_ROUNDS=1500 VX_DEFERRED_FREES_SEED=$seed \
      "$build/tests/engine/storage/disk/storage_disk_tests" \
      --gtest_filter='HeldWritesTest.RandomFreesAndTakesInUnitsKeepTheFreeSpaceAsAModelSays' --gtest_brief=1
  done
}
