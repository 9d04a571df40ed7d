# Background downloads: random starts, aborts, restarts and frees of a few
# connections against the HTTP test server, a new seed each round
# (VX_DOWNLOAD_STEPS operations a round, default 600; replay with
# VX_DOWNLOAD_SEED=<seed>). The server runs for the area alone.
targets=(datamodule_net_tests)
run_area() {
  local round seed server_dir
  server_dir=$(mktemp -d "${TMPDIR:-/tmp}/vx-fuzz-http.XXXXXX")
  "$here/scripts/http-test-server" start "$server_dir"
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "Background downloads against the HTTP test server: round $round of $rounds, seed $seed"
    if ! HTTP_TEST_ENV=$server_dir/httpserver.env QT_QPA_PLATFORM=offscreen VX_DOWNLOAD_SEED=$seed \
      VX_DOWNLOAD_STEPS=${VX_DOWNLOAD_STEPS:-600} \
      "$build/tests/datamodule/net/datamodule_net_tests" --gtest_filter='DownloadRandom.*' --gtest_brief=1; then
      "$here/scripts/http-test-server" stop "$server_dir"
      rm -rf "$server_dir"
      return 1
    fi
  done
  "$here/scripts/http-test-server" stop "$server_dir"
  rm -rf "$server_dir"
}
