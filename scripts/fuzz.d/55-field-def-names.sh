# Field definition lists and a dataset's fields changed at random, each
# change followed by name lookups checked against the collator's walk, a
# new seed each round (replay with VX_FIELD_DEF_NAMES_SEED=<seed>).
targets=(platform_db_tests)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "Field and definition names looked up against the collator: round $round of $rounds, seed $seed"
    VX_FIELD_DEF_NAMES_SEED=$seed VX_FIELD_DEF_NAMES_STEPS=${VX_FIELD_DEF_NAMES_STEPS:-100000} \
      "$build/tests/platform/db/platform_db_tests" \
      --gtest_filter='FieldDefList.Random*:FieldList.Random*' --gtest_brief=1
  done
}
