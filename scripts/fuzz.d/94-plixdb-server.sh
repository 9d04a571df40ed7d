# The data layer's record work on the server back end (add, change, remove,
# find, reconnect) against a map of the rows, a new seed each round (replay
# with VX_PLIXDB_FUZZ_SEED=<seed> and VX_PLIXDB_FUZZ_STEPS=<steps>). The
# server runs for the area alone, in the build's server folder, where the
# test binary looks for it.
targets=(datamodule_mysql_tests)
run_area() {
  local round seed server_dir=$build/mysqlserver status=0
  "$here/scripts/mysql-test-server" start "$server_dir"
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "Server record work against its model: round $round of $rounds, seed $seed"
    if ! VX_PLIXDB_FUZZ_STEPS=2000 VX_PLIXDB_FUZZ_SEED=$seed \
      "$build/tests/datamodule/mysql/datamodule_mysql_tests" \
      --gtest_filter='*RandomRecordWorkMatchesAMapOfTheRows*' --gtest_brief=1; then
      status=1
      break
    fi
  done
  "$here/scripts/mysql-test-server" stop "$server_dir"
  return $status
}
