# The page, table and disk tests under ThreadSanitizer (build/tsan): the page
# cache and its trim thread, the table locks and the disk tables, with their
# threads and processes. They take no seed; every round runs them again, for
# other interleavings of their threads.
targets=(storage_page_tests)
run_area() {
  local tsan="$here/build/tsan" round binary
  source "$here/scripts/tsan-config"
  cmake -S "$here" -B "$tsan" "${tsan_cmake_args[@]}" >/dev/null
  cmake --build "$tsan" -j "$(nproc)" --target storage_page_tests storage_table_tests storage_disk_tests
  for ((round = 1; round <= rounds; round++)); do
    echo "page, table and disk tests under ThreadSanitizer: round $round of $rounds"
    for binary in page/storage_page_tests table/storage_table_tests disk/storage_disk_tests; do
      TSAN_OPTIONS=$tsan_options "$tsan/tests/engine/storage/$binary" --gtest_brief=1
    done
  done
}
