# Random byte strings (the bytes that need escaping drawn often) written
# through the MySQL client as escaped literals and read back unchanged, by
# the client and by the server's HEX(), a new seed each round
# (VX_MYSQL_FUZZ_ROUNDS strings a round, default 2000; replay with
# VX_MYSQL_FUZZ_SEED=<seed>). The server runs for the area alone, in the
# build's server folder, where the test binary looks for it.
targets=(platform_mysql_tests)
run_area() {
  local round seed server_dir=$build/mysqlserver status=0
  "$here/scripts/mysql-test-server" start "$server_dir"
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "Escaped bytes through the MySQL client: round $round of $rounds, seed $seed"
    if ! VX_MYSQL_FUZZ_SEED=$seed \
      VX_MYSQL_FUZZ_ROUNDS=${VX_MYSQL_FUZZ_ROUNDS:-2000} \
      "$build/tests/platform/mysql/platform_mysql_tests" --gtest_filter='MysqlClientTextTest.RandomBytes*' \
      --gtest_brief=1; then
      status=1
      break
    fi
  done
  "$here/scripts/mysql-test-server" stop "$server_dir"
  return $status
}
