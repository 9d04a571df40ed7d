# The engine's fuzz targets (tests/fuzz): the BLOB coders, the stored
# streams, database files and SQL text. With clang each runs under libFuzzer
# for VX_LIBFUZZER_SECONDS (default 60) in a build of its own whose code
# carries libFuzzer's coverage probes (build/fuzz), starting from the seeds
# the engine makes and the kept regression inputs; what it finds lands in
# build/fuzz/findings/<target>/ (replay one with the target's driver in
# build/test/tests/fuzz: `<target> FILE`). Without clang the fixed-seed
# drivers run rounds x 5000 mutations of a new seed each (replay with
# VX_FUZZ_SEED=<seed>, one run with --run K).
targets=(CodersFuzz StreamsFuzz DatabaseFileFuzz SqlFuzz)
run_area() {
  local t seed seconds=${VX_LIBFUZZER_SECONDS:-60}
  local fuzz_build="$here/build/fuzz"
  if [ "$sanitized_compiler" = clang ]; then
    forget_build_of_other_compiler "$fuzz_build"
    cmake -S "$here" -B "$fuzz_build" "${sanitized_cmake_args[@]}" -DVX_LIBFUZZER=ON -DVX_BENCH=OFF >/dev/null
    cmake --build "$fuzz_build" -j "$(nproc)" --target "${targets[@]/%/_libfuzzer}"
  fi
  for t in "${targets[@]}"; do
    local work="$build/tests/fuzz/work/$t"
    mkdir -p "$work"
    if [ "$sanitized_compiler" = clang ]; then
      local seeds="$fuzz_build/seeds/$t" corpus="$fuzz_build/corpus/$t" findings="$fuzz_build/findings/$t"
      mkdir -p "$corpus" "$findings"
      (cd "$work" && TMPDIR="$work" "$build/tests/fuzz/$t" --write-seeds "$seeds")
      local regressions="$here/tests/fuzz/regressions/$t"
      [ -d "$regressions" ] || regressions=""
      echo "$t under libFuzzer for $seconds s"
      (cd "$work" && TMPDIR="$work" "$fuzz_build/tests/fuzz/${t}_libfuzzer" -max_total_time="$seconds" \
        -artifact_prefix="$findings/" -print_final_stats=1 "$corpus" "$seeds" $regressions)
    else
      for ((round = 1; round <= rounds; round++)); do
        seed=$(new_seed)
        echo "$t, fixed-seed driver: round $round of $rounds, seed $seed"
        (cd "$work" && TMPDIR="$work" VX_FUZZ_SEED=$seed VX_FUZZ_RUNS=5000 "$build/tests/fuzz/$t")
      done
    fi
  done
}
