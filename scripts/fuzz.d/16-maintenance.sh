# Random table maintenance on memory, temporary and disk tables (create,
# fill, rename a table or a field, empty, delete, carry through a stream)
# against a model of the table set and its rows, 400 steps a round with a
# new seed each (VX_MAINT_MODEL_STEPS; replay with VX_MAINT_MODEL_SEED=<seed>).
targets=(sessions_tests)
run_area() {
  local round seed
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "Table maintenance against its model: round $round of $rounds, seed $seed"
    VX_MAINT_MODEL_STEPS=${VX_MAINT_MODEL_STEPS:-400} VX_MAINT_MODEL_SEED=$seed \
      "$build/tests/engine/sessions/sessions_tests" \
      --gtest_filter='*TableMaintenanceModelTest.*' --gtest_brief=1
  done
}
