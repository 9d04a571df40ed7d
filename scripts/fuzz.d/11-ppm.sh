# The PPM coder's model restarts over a megabyte of random bytes, with its
# frozen stream, which scripts/test runs over 256 KB.
targets=(foundations_tests)
run_area() {
  echo "PPM model restarts over a megabyte of random bytes"
  VX_PPM_RANDOM_KB=1024 "$build/tests/engine/foundations/foundations_tests" \
    --gtest_filter='PPMCoder.RandomDataThatForcesModelRestartsDecodesExactly' --gtest_brief=1
}
