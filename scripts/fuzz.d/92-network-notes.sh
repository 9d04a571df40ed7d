# Network sticky notes: random conversations with the data module's note
# server on loopback, every write split at random, checked against a model of
# the names saved and the connections kept or ended, a new seed each round
# (VX_NOTES_SESSIONS conversations a round, default 400; replay with
# VX_NOTES_SEED=<seed>).
targets=(datamodule_netapp_tests)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "Network notes against the note server: round $round of $rounds, seed $seed"
    QT_QPA_PLATFORM=offscreen VX_NOTES_SEED=$seed VX_NOTES_SESSIONS=${VX_NOTES_SESSIONS:-400} \
      "$build/tests/datamodule/net/datamodule_netapp_tests" --gtest_filter='NetworkNotesRandom.*' --gtest_brief=1 ||
      return 1
  done
}
