/*
 * Advances one shared seed by an atomic step and scales each new seed to an integer range or a
 * fraction.
 */
#include "platform/rtl/Random.h"

#include <chrono>

std::atomic<Integer> RandSeed{0};

namespace {

Cardinal NextSeed() {
  Integer current = RandSeed.load(std::memory_order_relaxed);
  Integer next;
  // A failed exchange reloads current, so next is computed again from it.
  do {
    next = static_cast<Integer>(static_cast<Cardinal>(current) * 0x08088405u + 1u);
  } while (!RandSeed.compare_exchange_weak(current, next, std::memory_order_relaxed));
  return static_cast<Cardinal>(next);
}

}  // namespace

void Randomize() {
  const auto ticks = std::chrono::high_resolution_clock::now().time_since_epoch().count();
  RandSeed = static_cast<Integer>(static_cast<Cardinal>(static_cast<UInt64>(ticks)));
}

Integer Random(Integer Range) {
  // Seed 0x80000000 with Range 10 gives 5.
  const UInt64 product = static_cast<UInt64>(NextSeed()) * static_cast<Cardinal>(Range);
  return static_cast<Integer>(static_cast<Cardinal>(product >> 32));
}

Double Random() { return static_cast<Double>(NextSeed()) / 4294967296.0; }
