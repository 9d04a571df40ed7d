# Three sessions' random work on one page cache against a model of the
# stored pages and the open modification, the pages they hold meeting
# commits, cancels, trims, clears and re-reads: 20 000 steps a round with a
# new seed each (VX_CACHE_MODEL_STEPS; replay with VX_CACHE_MODEL_SEED=<seed>);
# and one session's first reads, trims and frees through the spare page
# objects against the store, 20 000 steps with the same seed
# (VX_CACHE_SPARES_STEPS, VX_CACHE_SPARES_SEED).
targets=(storage_page_tests)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "The page cache against its model: round $round of $rounds, seed $seed"
    VX_CACHE_MODEL_STEPS=${VX_CACHE_MODEL_STEPS:-20000} VX_CACHE_MODEL_SEED=$seed \
      VX_CACHE_SPARES_STEPS=${VX_CACHE_SPARES_STEPS:-20000} VX_CACHE_SPARES_SEED=$seed \
      "$build/tests/engine/storage/page/storage_page_tests" \
      --gtest_filter='CacheModelTest.*:CacheSparePagesTest.Random*' --gtest_brief=1
  done
}
