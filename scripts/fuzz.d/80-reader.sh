# The note-stream compressor and the publication reader on random and damaged
# input, a new seed each round (replay with VX_COMPRESS_FUZZ_SEED=<seed> or
# VX_READER_FUZZ_SEED=<seed>).
targets=(tools_shared_tests)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "Note-stream compressor on random and damaged streams: round $round of $rounds, seed $seed"
    VX_COMPRESS_FUZZ_STEPS=400 VX_COMPRESS_FUZZ_SEED=$seed \
      "$build/tests/tools/shared/tools_shared_tests" \
      --gtest_filter='*RandomRoundTripsAndDamagedStreams*' --gtest_brief=1
    seed=$(new_seed)
    echo "Publication reader on random and damaged files: round $round of $rounds, seed $seed"
    VX_READER_FUZZ_STEPS=3000 VX_READER_FUZZ_SEED=$seed \
      "$build/tests/tools/shared/tools_shared_tests" \
      --gtest_filter='*RandomPublicationsAndDamagedCopies*' --gtest_brief=1
  done
}
