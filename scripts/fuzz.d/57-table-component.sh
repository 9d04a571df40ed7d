# The table component end to end at full size: 10 000 rows through it into a
# database file, reopened, searched by key and range, edited and deleted,
# which scripts/test runs smaller.
targets=(components_tests)
run_area() {
  echo "Table component end to end at full size: 10 000 rows"
  VX_TABLE_ROWS=10000 "$build/tests/engine/components/components_tests" \
    --gtest_filter='ZDRTableEndToEndTest.*' --gtest_brief=1
}
