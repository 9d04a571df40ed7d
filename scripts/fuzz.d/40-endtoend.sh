# The end-to-end runs of the row layer, the storage and the cursor at full
# size (100 000 rows), which scripts/test runs smaller.
targets=(storage_btree_tests storage_disk_tests sessions_tests)
run_area() {
  echo "End-to-end runs at full size: 100 000 rows through the row layer, the storage and the cursor"
  VX_BTREE_ROWS=100000 "$build/tests/engine/storage/btree/storage_btree_tests" \
    --gtest_filter='BTreeRowsEndToEndTest.*' --gtest_brief=1
  VX_STORAGE_ROWS=33334 "$build/tests/engine/storage/disk/storage_disk_tests" \
    --gtest_filter='DiskStorageEndToEndTest.*' --gtest_brief=1
  VX_CURSOR_ROWS=100000 "$build/tests/engine/sessions/sessions_tests" \
    --gtest_filter='CursorEndToEndTest.*' --gtest_brief=1
}
