# Readers on three threads, one modifying session and a trimming thread on
# one page cache at once, against a model of what each change stamp
# committed: 20 000 steps a thread and round with a new seed each
# (VX_CACHE_THREADS_STEPS; replay with VX_CACHE_THREADS_SEED=<seed>); and the
# hash of the cached pages against its search, merged lists against a
# model, and a long run of the sorted list's blocks against a plain list
# (VX_PAGE_ARRAY_STEPS, 100 000 by default), with the same seed
# (VX_PAGE_ARRAY_SEED).
targets=(storage_page_tests)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "The page cache on several threads against its model: round $round of $rounds, seed $seed"
    VX_CACHE_THREADS_STEPS=${VX_CACHE_THREADS_STEPS:-20000} VX_CACHE_THREADS_SEED=$seed VX_PAGE_ARRAY_SEED=$seed \
      VX_PAGE_ARRAY_STEPS=${VX_PAGE_ARRAY_STEPS:-100000} \
      "$build/tests/engine/storage/page/storage_page_tests" \
      --gtest_filter='CacheThreadsModelTest.*:SortedPageArray.TheHashLookUp*:SortedPageArray.AMerge*:SortedPageArray.ManyEntries*' --gtest_brief=1
  done
}
