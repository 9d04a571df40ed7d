# The messages window's picture download queue: random batches of pictures,
# missing pictures and redirect chains queued, started, stopped and pumped
# against the HTTP test server, a new seed each round (VX_IMAGE_QUEUE_STEPS
# operations a round, default 400; replay with VX_IMAGE_QUEUE_SEED=<seed>).
# The server runs for the area alone.
targets=(sections_mail_tests)
run_area() {
  local round seed server_dir
  server_dir=$(mktemp -d "${TMPDIR:-/tmp}/vx-fuzz-http.XXXXXX")
  "$here/scripts/http-test-server" start "$server_dir"
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "Picture download queue against the HTTP test server: round $round of $rounds, seed $seed"
    if ! HTTP_TEST_ENV=$server_dir/httpserver.env QT_QPA_PLATFORM=offscreen VX_IMAGE_QUEUE_SEED=$seed \
      VX_IMAGE_QUEUE_STEPS=${VX_IMAGE_QUEUE_STEPS:-400} \
      "$build/tests/sections/mail/sections_mail_tests" --gtest_filter='MailImageQueueRandom.*' --gtest_brief=1; then
      "$here/scripts/http-test-server" stop "$server_dir"
      rm -rf "$server_dir"
      return 1
    fi
  done
  "$here/scripts/http-test-server" stop "$server_dir"
  rm -rf "$server_dir"
}
