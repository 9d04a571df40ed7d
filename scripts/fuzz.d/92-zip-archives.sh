# Zip archives: random trees archived, changed and archived again, each
# archive read back through Python's zipfile and damaged copies updated, a
# new seed each round (VX_ZIP_ROUNDS trees a round, default 20; replay with
# VX_ZIP_SEED=<seed>).
targets=(platform_zip_tests)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "Zip archives of random trees: round $round of $rounds, seed $seed"
    ZIP_PEER="$here/tests/platform/zip/zip_peer.py" SFX_STUB="$build/bin/System/sfx.bin" \
      VX_ZIP_ROUNDS=${VX_ZIP_ROUNDS:-20} VX_ZIP_SEED=$seed \
      "$build/tests/platform/zip/platform_zip_tests" --gtest_filter='ZipMasterRandom.*' --gtest_brief=1
  done
}
