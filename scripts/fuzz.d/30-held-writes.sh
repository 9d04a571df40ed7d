# Writes held back inside units, held and not, read back and committed or
# undone, against a model of the file's bytes: a new seed each round (replay
# with VX_HELD_WRITES_SEED=<seed>).
targets=(storage_disk_tests)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "Held writes against a model of the file: round $round of $rounds, seed $seed"
    VX_HELD_WRITES_ROUNDS=2000 VX_HELD_WRITES_SEED=$seed \
      "$build/tests/engine/storage/disk/storage_disk_tests" \
      --gtest_filter='HeldWritesTest.RandomWritesInUnitsReadAndLandAsAModelOfTheFileSays' --gtest_brief=1
  done
}
