// The DES block core shared by every cipher class built on it: the published
// key schedule and one DES pass over 8 bytes (byte 0 holds bits 1 to 8 of the
// standard). Stateless: schedules live with the caller, which builds its
// multi-pass forms (triple DES and the engine's own) from single passes.
#pragma once

#include "platform/rtl/Types.h"

// 16 round keys of eight 6-bit groups, one group a byte.
constexpr int kDESScheduleBytes = 128;

// The round keys of the 8 key bytes (parity bits ignored), in the order the
// rounds use them when enciphering, or reversed when `reversed`, so that a
// forward pass over a reversed schedule deciphers.
void DESKeySchedule(const Byte* key, Byte* schedule, bool reversed = false);

// One DES pass with the initial and final permutations; the 16 rounds take the
// round keys from first to last, or from last to first when `backward` (the
// decryption of a schedule made in enciphering order). in may be out.
void DESPass(const Byte* schedule, const Byte* in, Byte* out, bool backward = false);
