/*
 * Computes DES on single 8-byte blocks by table lookup instead of moving bits one at a time. The
 * constants of the definition are folded at compile time into one read-only table set: both
 * permutations a byte at a time, and each S-box already joined with P. DESKeySchedule turns a key
 * into round keys and DESPass consumes them, so the two must agree on the layout of eight bytes a
 * round with six key bits in each. The caller fills the schedule before the first pass.
 */
#include "engine/foundations/crypto/DESBlock.h"

#include "engine/foundations/crypto/CRXObject.h"

namespace {

// The tables of the DES definition; bit positions count from 1 at the most
// significant bit, as the definition writes them.
constexpr Byte kIP[64] = {58, 50, 42, 34, 26, 18, 10, 2, 60, 52, 44, 36, 28, 20, 12, 4,
                          62, 54, 46, 38, 30, 22, 14, 6, 64, 56, 48, 40, 32, 24, 16, 8,
                          57, 49, 41, 33, 25, 17, 9,  1, 59, 51, 43, 35, 27, 19, 11, 3,
                          61, 53, 45, 37, 29, 21, 13, 5, 63, 55, 47, 39, 31, 23, 15, 7};
constexpr Byte kP[32] = {16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,
                         2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25};
constexpr Byte kPC1[56] = {57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18,
                           10, 2,  59, 51, 43, 35, 27, 19, 11, 3,  60, 52, 44, 36,
                           63, 55, 47, 39, 31, 23, 15, 7,  62, 54, 46, 38, 30, 22,
                           14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};
constexpr Byte kPC2[48] = {14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10,
                           23, 19, 12, 4,  26, 8,  16, 7,  27, 20, 13, 2,
                           41, 52, 31, 37, 47, 55, 30, 40, 51, 45, 33, 48,
                           44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};
// The shifts add up to 28, the width of each key half, so both halves are back where they began
// after round 16.
constexpr Byte kShifts[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};
constexpr Byte kS[8][64] = {
    {14, 4,  13, 1, 2,  15, 11, 8,  3,  10, 6,  12, 5,  9,  0, 7,
     0,  15, 7,  4, 14, 2,  13, 1,  10, 6,  12, 11, 9,  5,  3, 8,
     4,  1,  14, 8, 13, 6,  2,  11, 15, 12, 9,  7,  3,  10, 5, 0,
     15, 12, 8,  2, 4,  9,  1,  7,  5,  11, 3,  14, 10, 0,  6, 13},
    {15, 1,  8,  14, 6,  11, 3,  4,  9,  7, 2,  13, 12, 0, 5,  10,
     3,  13, 4,  7,  15, 2,  8,  14, 12, 0, 1,  10, 6,  9, 11, 5,
     0,  14, 7,  11, 10, 4,  13, 1,  5,  8, 12, 6,  9,  3, 2,  15,
     13, 8,  10, 1,  3,  15, 4,  2,  11, 6, 7,  12, 0,  5, 14, 9},
    {10, 0,  9,  14, 6, 3,  15, 5,  1,  13, 12, 7,  11, 4,  2,  8,
     13, 7,  0,  9,  3, 4,  6,  10, 2,  8,  5,  14, 12, 11, 15, 1,
     13, 6,  4,  9,  8, 15, 3,  0,  11, 1,  2,  12, 5,  10, 14, 7,
     1,  10, 13, 0,  6, 9,  8,  7,  4,  15, 14, 3,  11, 5,  2,  12},
    {7,  13, 14, 3, 0,  6,  9,  10, 1,  2, 8, 5,  11, 12, 4,  15,
     13, 8,  11, 5, 6,  15, 0,  3,  4,  7, 2, 12, 1,  10, 14, 9,
     10, 6,  9,  0, 12, 11, 7,  13, 15, 1, 3, 14, 5,  2,  8,  4,
     3,  15, 0,  6, 10, 1,  13, 8,  9,  4, 5, 11, 12, 7,  2,  14},
    {2,  12, 4,  1,  7,  10, 11, 6,  8,  5,  3,  15, 13, 0, 14, 9,
     14, 11, 2,  12, 4,  7,  13, 1,  5,  0,  15, 10, 3,  9, 8,  6,
     4,  2,  1,  11, 10, 13, 7,  8,  15, 9,  12, 5,  6,  3, 0,  14,
     11, 8,  12, 7,  1,  14, 2,  13, 6,  15, 0,  9,  10, 4, 5,  3},
    {12, 1,  10, 15, 9, 2,  6,  8,  0,  13, 3,  4,  14, 7,  5,  11,
     10, 15, 4,  2,  7, 12, 9,  5,  6,  1,  13, 14, 0,  11, 3,  8,
     9,  14, 15, 5,  2, 8,  12, 3,  7,  0,  4,  10, 1,  13, 11, 6,
     4,  3,  2,  12, 9, 5,  15, 10, 11, 14, 1,  7,  6,  0,  8,  13},
    {4,  11, 2,  14, 15, 0, 8,  13, 3,  12, 9, 7,  5,  10, 6, 1,
     13, 0,  11, 7,  4,  9, 1,  10, 14, 3,  5, 12, 2,  15, 8, 6,
     1,  4,  11, 13, 12, 3, 7,  14, 10, 15, 6, 8,  0,  5,  9, 2,
     6,  11, 13, 8,  1,  4, 10, 7,  9,  5,  0, 15, 14, 2,  3, 12},
    {13, 2,  8,  4, 6,  15, 11, 1,  10, 9,  3,  14, 5,  0,  12, 7,
     1,  15, 13, 8, 10, 3,  7,  4,  12, 5,  6,  11, 0,  14, 9,  2,
     7,  11, 4,  1, 9,  12, 14, 2,  0,  6,  10, 13, 15, 3,  5,  8,
     2,  1,  14, 7, 4,  10, 8,  13, 15, 12, 9,  0,  3,  5,  6,  11}};

constexpr UInt64 Bit64(UInt64 v, int position) { return (v >> (64 - position)) & 1; }

// Byte-wise tables of the initial and final permutations, and the S-boxes
// combined with P, derived from the definition at compile time.
struct TDESTables {
  UInt64 IP[8][256] = {};
  UInt64 FP[8][256] = {};
  Cardinal SP[8][64] = {};
};

constexpr TDESTables MakeDESTables() {
  TDESTables t;
  Byte fp[64] = {};
  // Inverts kIP: its first entry is 58, so fp[57] becomes 1 and output bit 58 of the final
  // permutation comes from input bit 1.
  for (int i = 0; i < 64; ++i) fp[kIP[i] - 1] = static_cast<Byte>(i + 1);
  for (int byte = 0; byte < 8; ++byte)
    for (int v = 0; v < 256; ++v) {
      const UInt64 in = static_cast<UInt64>(v) << (56 - 8 * byte);
      UInt64 ip = 0, f = 0;
      for (int i = 0; i < 64; ++i) {
        ip |= Bit64(in, kIP[i]) << (63 - i);
        f |= Bit64(in, fp[i]) << (63 - i);
      }
      t.IP[byte][v] = ip;
      t.FP[byte][v] = f;
    }
  for (int box = 0; box < 8; ++box)
    for (int v = 0; v < 64; ++v) {
      // The outer two of the six bits choose the row and the middle four the column: v = 27
      // (011011) gives row 1, column 13, where box 0 holds 5.
      const int row = ((v >> 4) & 2) | (v & 1);
      const int column = (v >> 1) & 15;
      // Box 0 fills the top four bits and box 7 the lowest, so after P the boxes still occupy
      // separate bits and DESPass can merge them with OR.
      const Cardinal s = static_cast<Cardinal>(kS[box][row * 16 + column]) << (28 - 4 * box);
      Cardinal p = 0;
      for (int i = 0; i < 32; ++i) p |= ((s >> (32 - kP[i])) & 1) << (31 - i);
      t.SP[box][v] = p;
    }
  return t;
}

constexpr TDESTables kDESTables = MakeDESTables();

// A permutation moves each bit independently of the others, so the images of the eight bytes do
// not overlap and their OR is the image of the whole block.
inline UInt64 Permute(const UInt64 (&table)[8][256], UInt64 v) {
  UInt64 out = 0;
  for (int byte = 0; byte < 8; ++byte) out |= table[byte][(v >> (56 - 8 * byte)) & 0xFF];
  return out;
}

inline UInt64 Load64(const Byte* p) {
  return static_cast<UInt64>(LoadBE32(p)) << 32 | LoadBE32(p + 4);
}

inline void Store64(Byte* p, UInt64 v) {
  StoreBE32(p, static_cast<Cardinal>(v >> 32));
  StoreBE32(p + 4, static_cast<Cardinal>(v));
}

}  // namespace

void DESKeySchedule(const Byte* key, Byte* schedule, bool reversed) {
  const UInt64 k = Load64(key);  // the parity bits are never selected
  UInt64 cd = 0;
  for (int i = 0; i < 56; ++i) cd |= Bit64(k, kPC1[i]) << (55 - i);
  Cardinal c = static_cast<Cardinal>(cd >> 28), d = static_cast<Cardinal>(cd & 0x0FFFFFFF);
  for (int round = 0; round < 16; ++round) {
    for (int s = 0; s < kShifts[round]; ++s) {
      // Rotates within 28 bits: the top bit re-enters at the bottom and the mask drops its copy in
      // bit 28, so 0x8000001 becomes 3.
      c = ((c << 1) | (c >> 27)) & 0x0FFFFFFF;
      d = ((d << 1) | (d >> 27)) & 0x0FFFFFFF;
    }
    const UInt64 joined = static_cast<UInt64>(c) << 28 | d;
    UInt64 subkey = 0;  // 48 bits
    for (int i = 0; i < 48; ++i) subkey |= ((joined >> (56 - kPC2[i])) & 1) << (47 - i);
    Byte* slot = schedule + 8 * (reversed ? 15 - round : round);
    for (int g = 0; g < 8; ++g) slot[g] = static_cast<Byte>((subkey >> (42 - 6 * g)) & 0x3F);
  }
}

// The block is loaded whole before out is written, which is what allows in and out to be the same.
// A reversed schedule run backward enciphers again, as the two reversals cancel.
void DESPass(const Byte* schedule, const Byte* in, Byte* out, bool backward) {
  const UInt64 block = Permute(kDESTables.IP, Load64(in));
  Cardinal l = static_cast<Cardinal>(block >> 32), r = static_cast<Cardinal>(block);
  for (int round = 0; round < 16; ++round) {
    const Byte* keys = schedule + 8 * (backward ? 15 - round : round);
    // For group 0 the rotation by 31 brings bit 32 of R to the top, so the upper six bits are 32,
    // 1, 2, 3, 4, 5; group 7 rotates by 27 and gets 28 to 32, then 1.
    Cardinal f = 0;
    // Group g of the expansion is bits 4g to 4g+5 of R, wrapping around.
    for (int g = 0; g < 8; ++g)
      f |= kDESTables.SP[g][((Rol32(r, (4 * g + 31) % 32) >> 26) ^ keys[g]) & 0x3F];
    const Cardinal t = l ^ f;
    l = r;
    r = t;
  }
  // The halves go out swapped, undoing the exchange of the last round; this lets the same loop
  // with the round keys in opposite order restore the block.
  Store64(out, Permute(kDESTables.FP, static_cast<UInt64>(r) << 32 | l));
}
