# The running program walked at random through its sections, commands,
# editors, rows, keys and window sizes, with every modal window answered at
# random, a new seed each round (replay with VX_WALK_SEED=<seed>
# VX_WALK_STEPS=<steps> build/test/bin/VellumixWalk). A round fails on a
# crash, a sanitizer report, a hang of a step, a step that threw, or a
# database that reads damaged or has lost rows when it is opened again.
targets=(VellumixWalk)
run_area() {
  local round seed log
  for ((round = 1; round <= rounds; round++)); do
    seed=$(new_seed)
    echo "Program walks: round $round of $rounds, seed $seed"
    log=$(mktemp /tmp/vx-walk.XXXXXX)
    if ! QT_QPA_PLATFORM=offscreen VX_WALK_SEED=$seed VX_WALK_STEPS=${VX_WALK_STEPS:-2000} \
         "$build/bin/VellumixWalk" >"$log" 2>&1 ||
       grep -Eq "ERROR: AddressSanitizer|runtime error:|ERROR: LeakSanitizer|Assertion .* failed" "$log"; then
      grep -E "^walk|ERROR|runtime error|#[0-9]+ " "$log" | tail -200
      rm -f "$log"
      echo "Program walks: seed $seed failed"
      return 1
    fi
    rm -f "$log"
  done
}
