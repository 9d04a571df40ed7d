/*
 * Implements the Twofish key schedule and its 16-round block transform. Fixed byte permutations
 * and matrix products are computed at compile time; TwofishExpandKey combines them with the key
 * into subkeys and four 256-entry tables, which both block functions then only read. Subkeys 0 to
 * 3 are mixed in on the plaintext side, 4 to 7 on the ciphertext side, and 8 to 39 serve the
 * rounds in pairs. Expansion must therefore come before any block, and both directions share its
 * result.
 */
#include "engine/foundations/crypto/TwofishBlock.h"

#include "engine/foundations/crypto/CRXObject.h"

namespace {

// The 4-bit permutations from which the fixed byte permutations q0 and q1 are built.
constexpr Byte kQ0t[4][16] = {{0x8, 0x1, 0x7, 0xD, 0x6, 0xF, 0x3, 0x2, 0x0, 0xB, 0x5, 0x9, 0xE, 0xC, 0xA, 0x4},
                              {0xE, 0xC, 0xB, 0x8, 0x1, 0x2, 0x3, 0x5, 0xF, 0x4, 0xA, 0x6, 0x7, 0x0, 0x9, 0xD},
                              {0xB, 0xA, 0x5, 0xE, 0x6, 0xD, 0x9, 0x0, 0xC, 0x8, 0xF, 0x3, 0x2, 0x4, 0x7, 0x1},
                              {0xD, 0x7, 0xF, 0x4, 0x1, 0x2, 0x6, 0xE, 0x9, 0xB, 0x3, 0x0, 0x8, 0x5, 0xC, 0xA}};
constexpr Byte kQ1t[4][16] = {{0x2, 0x8, 0xB, 0xD, 0xF, 0x7, 0x6, 0xE, 0x3, 0x1, 0x9, 0x4, 0x0, 0xA, 0xC, 0x5},
                              {0x1, 0xE, 0x2, 0xB, 0x4, 0xC, 0x3, 0x7, 0x6, 0xD, 0xA, 0x5, 0xF, 0x9, 0x0, 0x8},
                              {0x4, 0xC, 0x7, 0x5, 0x1, 0x6, 0x9, 0xA, 0x0, 0xE, 0xD, 0x8, 0x2, 0xB, 0x3, 0xF},
                              {0xB, 0x9, 0x5, 0x1, 0xC, 0x3, 0xD, 0xE, 0x6, 0x4, 0x7, 0xF, 0x2, 0x0, 0x8, 0xA}};

constexpr Byte kMDS[4][4] = {{0x01, 0xEF, 0x5B, 0x5B},
                             {0x5B, 0xEF, 0xEF, 0x01},
                             {0xEF, 0x5B, 0x01, 0xEF},
                             {0xEF, 0x01, 0xEF, 0x5B}};
constexpr Byte kRS[4][8] = {{0x01, 0xA4, 0x55, 0x87, 0x5A, 0x58, 0xDB, 0x9E},
                            {0xA4, 0x56, 0x82, 0xF3, 0x1E, 0xC6, 0x68, 0xE5},
                            {0x02, 0xA1, 0xFC, 0xC1, 0x47, 0xAE, 0x3D, 0x19},
                            {0xA4, 0x55, 0x87, 0x5A, 0x58, 0xDB, 0x9E, 0x03}};

// Shift-and-add multiplication of polynomials over GF(2). The modulus includes bit 8, so the XOR
// also clears the overflow: 0x80 times 2 modulo 0x169 shifts to 0x100 and reduces to 0x69.
constexpr Byte GfMul(Byte a, Byte b, unsigned poly) {
  unsigned r = 0, x = a;
  while (b != 0) {
    if (b & 1) r ^= x;
    x <<= 1;
    if (x & 0x100) x ^= poly;
    b >>= 1;
  }
  return static_cast<Byte>(r);
}

constexpr Byte Ror4(Byte x) { return static_cast<Byte>(((x >> 1) | (x << 3)) & 0xF); }

// Mixes the two nibbles, substitutes them, and does both again with the other two tables. For x =
// 0 in kQ0t the first pass gives a = 8 and b = 0xE, the second mix gives 6 and 0xF, and the result
// is 0xA9.
constexpr Byte Q(const Byte (&t)[4][16], Byte x) {
  Byte a = x >> 4, b = x & 0xF;
  Byte a1 = a ^ b, b1 = static_cast<Byte>((a ^ Ror4(b) ^ (8 * a)) & 0xF);
  a = t[0][a1];
  b = t[1][b1];
  a1 = a ^ b;
  b1 = static_cast<Byte>((a ^ Ror4(b) ^ (8 * a)) & 0xF);
  return static_cast<Byte>(t[3][b1] << 4 | t[2][a1]);
}

struct TwofishTables {
  Byte Q0[256] = {};
  Byte Q1[256] = {};
  Cardinal MDS[4][256] = {};  // column i of the MDS matrix times a byte, as a word
};

constexpr TwofishTables MakeTwofishTables() {
  TwofishTables t;
  for (int x = 0; x < 256; ++x) {
    t.Q0[x] = Q(kQ0t, static_cast<Byte>(x));
    t.Q1[x] = Q(kQ1t, static_cast<Byte>(x));
  }
  for (int col = 0; col < 4; ++col)
    for (int x = 0; x < 256; ++x) {
      Cardinal w = 0;
      for (int row = 0; row < 4; ++row)
        w |= static_cast<Cardinal>(GfMul(kMDS[row][col], static_cast<Byte>(x), 0x169)) << (8 * row);
      // Row 0 lands in the lowest byte, so MDS[0][1] is 0xEFEF5B01. XORing one entry per column
      // then gives the whole matrix product with four lookups.
      t.MDS[col][x] = w;
    }
  return t;
}

constexpr TwofishTables kTwofishTables = MakeTwofishTables();

inline Byte B(Cardinal w, int i) { return static_cast<Byte>(w >> (8 * i)); }

// The q-permutation chain of byte position i for k key words L[0..k-1].
Byte Chain(int i, Byte y, const Cardinal* l, int k) {
  const Byte* q0 = kTwofishTables.Q0;
  const Byte* q1 = kTwofishTables.Q1;
  // Longer keys put extra stages in front: k = 4 starts with l[3], k = 3 with l[2], and the switch
  // applies l[1] and l[0] for every size.
  if (k == 4) y = static_cast<Byte>((i == 0 || i == 3 ? q1[y] : q0[y]) ^ B(l[3], i));
  if (k >= 3) y = static_cast<Byte>((i == 0 || i == 1 ? q1[y] : q0[y]) ^ B(l[2], i));
  switch (i) {
    case 0: return q1[q0[q0[y] ^ B(l[1], 0)] ^ B(l[0], 0)];
    case 1: return q0[q0[q1[y] ^ B(l[1], 1)] ^ B(l[0], 1)];
    case 2: return q1[q1[q0[y] ^ B(l[1], 2)] ^ B(l[0], 2)];
    default: return q0[q1[q1[y] ^ B(l[1], 3)] ^ B(l[0], 3)];
  }
}

Cardinal H(Cardinal x, const Cardinal* l, int k) {
  Cardinal z = 0;
  for (int i = 0; i < 4; ++i) z ^= kTwofishTables.MDS[i][Chain(i, B(x, i), l, k)];
  return z;
}

}  // namespace

// Expects 8 * keyWords bytes in m, with keyWords from 2 to 4, and room for 1024 words in sbox.
void TwofishExpandKey(const Byte* m, int keyWords, Cardinal* subkeys, Cardinal* sbox) {
  const int k = keyWords;
  Cardinal even[4], odd[4], s[4];
  for (int i = 0; i < k; ++i) {
    even[i] = LoadLE32(m + 8 * i);
    odd[i] = LoadLE32(m + 8 * i + 4);
    // The S-box key words come from the Reed-Solomon code, in reverse order.
    Cardinal w = 0;
    for (int row = 0; row < 4; ++row) {
      Byte v = 0;
      for (int c = 0; c < 8; ++c) v ^= GfMul(kRS[row][c], m[8 * i + c], 0x14D);
      w |= static_cast<Cardinal>(v) << (8 * row);
    }
    s[k - 1 - i] = w;
  }
  const Cardinal rho = 0x01010101u;
  // Multiplying by rho copies the index into all four bytes: i = 3 feeds 0x06060606 to the even
  // key words and 0x07070707 to the odd ones. The sums wrap modulo 2^32 by design.
  for (int i = 0; i < kTwofishSubKeys / 2; ++i) {
    const Cardinal a = H(2 * i * rho, even, k);
    const Cardinal b = Rol32(H((2 * i + 1) * rho, odd, k), 8);
    subkeys[2 * i] = a + b;
    subkeys[2 * i + 1] = Rol32(a + 2 * b, 9);
  }
  // g as four key-dependent tables: g(X) = SBox0[x0] ^ SBox1[x1] ^ SBox2[x2] ^ SBox3[x3].
  for (int i = 0; i < 4; ++i)
    for (int x = 0; x < 256; ++x)
      sbox[256 * i + x] = kTwofishTables.MDS[i][Chain(i, static_cast<Byte>(x), s, k)];
  WipeBuffer(even, sizeof(even));
  WipeBuffer(odd, sizeof(odd));
  WipeBuffer(s, sizeof(s));
}

namespace {

inline Cardinal G(const Cardinal* sbox, Cardinal x) {
  return sbox[B(x, 0)] ^ sbox[256 + B(x, 1)] ^ sbox[512 + B(x, 2)] ^ sbox[768 + B(x, 3)];
}

}  // namespace

void TwofishEncryptBlock(const Cardinal* key, const Cardinal* sbox, const Byte* source,
                         Byte* destination) {
  Cardinal r[4];
  // The whole block is read before anything is written, so source and destination may be the same
  // buffer.
  for (int i = 0; i < 4; ++i) r[i] = LoadLE32(source + 4 * i) ^ key[i];
  for (int round = 0; round < 16; ++round) {
    const Cardinal t0 = G(sbox, r[0]), t1 = G(sbox, Rol32(r[1], 8));
    const Cardinal f0 = t0 + t1 + key[2 * round + 8];
    const Cardinal f1 = t0 + 2 * t1 + key[2 * round + 9];
    const Cardinal n2 = Ror32(r[2] ^ f0, 1), n3 = Rol32(r[3], 1) ^ f1;
    r[2] = r[0];
    r[3] = r[1];
    r[0] = n2;
    r[1] = n3;
  }
  // The offset of 2 cancels the swap made by the last round; decryption loads its words with the
  // same offset.
  for (int i = 0; i < 4; ++i) StoreLE32(destination + 4 * i, r[(i + 2) % 4] ^ key[i + 4]);
}

void TwofishDecryptBlock(const Cardinal* key, const Cardinal* sbox, const Byte* source,
                         Byte* destination) {
  Cardinal r[4];
  for (int i = 0; i < 4; ++i) r[(i + 2) % 4] = LoadLE32(source + 4 * i) ^ key[i + 4];
  for (int round = 15; round >= 0; --round) {
    // Undo one round: (r0, r1) are the round's outputs, (r2, r3) its inputs.
    const Cardinal in0 = r[2], in1 = r[3];
    const Cardinal t0 = G(sbox, in0), t1 = G(sbox, Rol32(in1, 8));
    const Cardinal f0 = t0 + t1 + key[2 * round + 8];
    const Cardinal f1 = t0 + 2 * t1 + key[2 * round + 9];
    // The rotations mirror encryption: there r[2] is XORed and then rotated right, so here it is
    // rotated left first. f0 and f1 come from the half the round left unchanged, so G needs no
    // inverse.
    const Cardinal old2 = Rol32(r[0], 1) ^ f0, old3 = Ror32(r[1] ^ f1, 1);
    r[0] = in0;
    r[1] = in1;
    r[2] = old2;
    r[3] = old3;
  }
  for (int i = 0; i < 4; ++i) StoreLE32(destination + 4 * i, r[i] ^ key[i]);
}
