# Walks through the indexes of a disk table while another session inserts,
# updates and deletes rows between the steps, against a model of the rows;
# 20000 steps a round with a new seed each (VX_INDEX_WALK_STEPS; replay with
# VX_INDEX_WALK_SEED=<seed>).
targets=(sessions_tests)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "Index walks against their model: round $round of $rounds, seed $seed"
    VX_INDEX_WALK_STEPS=${VX_INDEX_WALK_STEPS:-20000} VX_INDEX_WALK_SEED=$seed \
      "$build/tests/engine/sessions/sessions_tests" \
      --gtest_filter='IndexWalkModelTest.*' --gtest_brief=1
  done
}
