# Random ".dbx" trees read against their writer's walk and damaged at
# random, random bytes, and random mailboxes split against Python's mailbox
# package, a new seed each round (replay with VX_DBX_FUZZ_SEED=<seed>).
targets=(tools_import_tests)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "Mail files against their writers: round $round of $rounds, seed $seed"
    VX_DBX_FUZZ_FILES=20 VX_DBX_FUZZ_DAMAGES=3000 VX_DBX_FUZZ_SEED=$seed \
      "$build/tests/tools/import/tools_import_tests" \
      --gtest_filter='DbxRandomized.*:MailboxRandomized.*' --gtest_brief=1
  done
}
