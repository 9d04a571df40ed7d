# The dataset framework walks and edits an in-memory dataset against its
# model, a new seed each round (VX_DB_FUZZ_STEPS steps each, default 20000;
# replay with VX_DB_FUZZ_SEED=<seed>).
targets=(platform_db_tests)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "Dataset navigation and editing against its model: round $round of $rounds, seed $seed"
    VX_DB_FUZZ_SEED=$seed VX_DB_FUZZ_STEPS=${VX_DB_FUZZ_STEPS:-20000} \
      "$build/tests/platform/db/platform_db_tests" \
      --gtest_filter='DataSetFuzz.*' --gtest_brief=1
  done
}
