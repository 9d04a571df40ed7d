# The ".wvb" bookmark file reader over files a test writer makes, cut at
# random places and with random bytes changed, against the writer's record
# of where each folder ends: a new seed each round (replay with
# VX_WVB_SEED=<seed>).
targets=(sections_records_tests)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "Damaged .wvb files against the writer's model: round $round of $rounds, seed $seed"
    VX_WVB_STEPS=20000 VX_WVB_SEED=$seed \
      "$build/tests/sections/records/sections_records_tests" \
      --gtest_filter='BookmarkImportTest.RandomlyDamagedWaveliskFilesAgainstTheWritersModel' --gtest_brief=1
  done
}
