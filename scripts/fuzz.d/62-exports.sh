# The export writers on random rows read back by the program's iCalendar
# and delimited-text readers, and random text lines folded and read back, a
# new seed each round (replay with VX_EXPORT_FUZZ_SEED=<seed>).
targets=(tools_import_tests)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "Exports read back against their rows: round $round of $rounds, seed $seed"
    VX_EXPORT_FUZZ_ROUNDS=200 VX_EXPORT_FUZZ_SEED=$seed QT_QPA_PLATFORM=offscreen \
      "$build/tests/tools/import/tools_import_tests" \
      --gtest_filter='ExportRandomized.*:ExportRoundTrip.*' --gtest_brief=1
  done
}
