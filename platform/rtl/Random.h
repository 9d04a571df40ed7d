// The run-time library's general pseudo-random generator: one process-wide
// linear congruential sequence, RandSeed := RandSeed * $08088405 + 1, so that a
// given seed yields the original's numbers. Draws from several threads are
// safe; each takes the next seed of the one sequence.
#pragma once

#include <atomic>

#include "platform/rtl/Types.h"

// The current seed; 0 at start. Assign it to replay a sequence.
extern std::atomic<Integer> RandSeed;

// Seeds from the clock.
void Randomize();
// Steps the seed and answers (seed * Range) >> 32, the seed and Range taken as
// unsigned 32-bit: 0 <= result < Range for Range > 0, and 0 for Range 0.
Integer Random(Integer Range);
// Steps the seed and answers it divided by 2^32: 0 <= result < 1.
Double Random();
