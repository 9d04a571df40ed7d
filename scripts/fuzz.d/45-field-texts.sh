# The text getters' read of a string field where the record holds it
# against the field's buffered read and the texts written (wide and 8-bit,
# cut at every size, nulls, an edit), a new seed each round
# (replay with VX_FIELD_TEXT_SEED=<seed>).
targets=(components_tests)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "field texts in place against the buffered read: round $round of $rounds, seed $seed"
    VX_FIELD_TEXT_ROWS=2000 VX_FIELD_TEXT_SEED=$seed \
      "$build/tests/engine/components/components_tests" \
      --gtest_filter='ZDRDataSetFieldsTest.TextGettersReadAsTheFieldsBufferedReadDoes' --gtest_brief=1
  done
}
