/*
 * Enciphers 16-byte blocks in 32 rounds of key XOR, S-box and linear transform. The S-boxes are
 * turned at compile time into bit formulas, which Substitute evaluates on whole words, both for
 * data and for the round keys in ExpandKey. Deciphering uses formulas of the inverted boxes and
 * undoes the rounds from the last to the first.
 */
#include "crypto/PXC_serpent.h"

#include <cstring>

#include "crypto/KnownAnswers.h"
#include "crypto/SecureFill.h"
#include "engine/foundations/crypto/CRXObject.h"

namespace {

// The eight 4-bit S-boxes of the standard.
constexpr Byte kS[8][16] = {{3, 8, 15, 1, 10, 6, 5, 11, 14, 13, 4, 2, 7, 0, 9, 12},
                            {15, 12, 2, 7, 9, 0, 5, 10, 1, 11, 14, 8, 6, 13, 3, 4},
                            {8, 6, 7, 9, 3, 12, 10, 15, 13, 1, 14, 4, 0, 11, 5, 2},
                            {0, 15, 11, 8, 12, 9, 6, 3, 13, 1, 2, 4, 10, 7, 5, 14},
                            {1, 15, 8, 3, 12, 0, 11, 6, 2, 5, 4, 10, 9, 14, 7, 13},
                            {15, 5, 2, 11, 4, 10, 9, 12, 0, 3, 14, 8, 13, 6, 7, 1},
                            {7, 2, 12, 5, 8, 4, 6, 11, 14, 9, 1, 15, 13, 3, 10, 0},
                            {1, 13, 15, 0, 14, 8, 2, 11, 7, 4, 12, 10, 9, 3, 5, 6}};

// Bitslice form without tables: each output bit of an S-box is written as its
// algebraic normal form, an XOR of products of input bits. Over whole words
// (word k holding bit k of the 32 nibbles) that is an XOR of ANDs of words,
// so one evaluation substitutes all 32 nibbles at once. Monomial u is the
// product of the input bits set in u; Forms[box][bit] has bit u set when
// monomial u occurs in the form of that output bit.
struct NormalForms {
  Word Forward[8][4] = {};
  Word Inverse[8][4] = {};
};

// Starts from the column of one output bit over all 16 inputs and turns it into the form's
// coefficients. For bit 0 of the first box, inputs 0 and 1 give 3 and 8, that is bits 1 and 0: the
// constant term is 1, and the coefficient of input bit 0 is 1 xor 0 = 1.
constexpr Word FormOf(const Byte (&box)[16], int bit) {
  Byte a[16] = {};
  for (int x = 0; x < 16; ++x) a[x] = static_cast<Byte>((box[x] >> bit) & 1);
  for (int step = 1; step < 16; step <<= 1)  // the binary Moebius transform
    for (int x = 0; x < 16; ++x)
      if (x & step) a[x] ^= a[x ^ step];
  Word form = 0;
  for (int u = 0; u < 16; ++u) form = static_cast<Word>(form | a[u] << u);
  return form;
}

constexpr NormalForms MakeForms() {
  NormalForms f;
  for (int box = 0; box < 8; ++box) {
    Byte inverse[16] = {};
    // Swaps input and output: the first box sends 0 to 3, so inverse[3] is 0. This needs each box
    // to be a permutation, or entries would stay at 0 unnoticed.
    for (int x = 0; x < 16; ++x) inverse[kS[box][x]] = static_cast<Byte>(x);
    for (int bit = 0; bit < 4; ++bit) {
      f.Forward[box][bit] = FormOf(kS[box], bit);
      f.Inverse[box][bit] = FormOf(inverse, bit);
    }
  }
  return f;
}

constexpr NormalForms kForms = MakeForms();

void Substitute(const Word (&forms)[4], Cardinal* x) {
  Cardinal m[16];
  // The empty product is 1 in all 32 positions.
  m[0] = 0xFFFFFFFFu;
  for (int u = 1; u < 16; ++u) {
    int high = 3;
    while (!(u & (1 << high))) --high;
    // Drops the highest input bit of u and reuses the smaller product, which is ready because u
    // ascends: m[6] is m[2] & x[2].
    m[u] = m[u & ~(1 << high)] & x[high];
  }
  for (int bit = 0; bit < 4; ++bit) {
    Cardinal y = 0;
    for (int u = 0; u < 16; ++u)
      if (forms[bit] & (1 << u)) y ^= m[u];
    // Overwriting the input is fine here, as all the products were taken beforehand.
    x[bit] = y;
  }
}

// Spreads bits across the four words. Later lines use words already changed by earlier ones, so
// the order is part of the result.
void Transform(Cardinal* x) {
  x[0] = Rol32(x[0], 13);
  x[2] = Rol32(x[2], 3);
  x[1] ^= x[0] ^ x[2];
  x[3] ^= x[2] ^ (x[0] << 3);
  x[1] = Rol32(x[1], 1);
  x[3] = Rol32(x[3], 7);
  x[0] ^= x[1] ^ x[3];
  x[2] ^= x[3] ^ (x[1] << 7);
  x[0] = Rol32(x[0], 5);
  x[2] = Rol32(x[2], 22);
}

// The lines of Transform undone from last to first. At each XOR the words on the right have the
// values they had in the forward direction, which is what makes it cancel.
void InverseTransform(Cardinal* x) {
  x[2] = Ror32(x[2], 22);
  x[0] = Ror32(x[0], 5);
  x[2] ^= x[3] ^ (x[1] << 7);
  x[0] ^= x[1] ^ x[3];
  x[3] = Ror32(x[3], 7);
  x[1] = Ror32(x[1], 1);
  x[3] ^= x[2] ^ (x[0] << 3);
  x[1] ^= x[0] ^ x[2];
  x[2] = Ror32(x[2], 3);
  x[0] = Ror32(x[0], 13);
}

// XOR is its own inverse, so both directions share this.
void AddKey(Cardinal* x, const Cardinal* k) {
  for (int i = 0; i < 4; ++i) x[i] ^= k[i];
}

}  // namespace

TPXC_serpent::TPXC_serpent() { TPXC_serpent::Wipe(); }

TPXC_serpent::~TPXC_serpent() {
  if (Initialized()) TPXC_serpent::Wipe();
}

void TPXC_serpent::Wipe() {
  SecureFill(KeySchedule, 0);
  TPXC_blockcipher128::Wipe();
}

void TPXC_serpent::ExpandKey(const Byte* Key, Cardinal Size) {
  Byte padded[32] = {};
  Cardinal w[8 + 132];
  TZeroOnExit wipePadded(padded, sizeof(padded));
  TZeroOnExit wipeWords(w, sizeof(w));
  std::memcpy(padded, Key, Size / 8);
  for (int i = 0; i < 8; ++i) w[i] = LoadLE32(padded + 4 * i);
  // Marks where a short key ends: 128 bits set bit 0 of w[4], 192 bits set bit 0 of w[6]. A
  // 256-bit key fills all eight words and has no room for the mark.
  if (Size < 256) w[Size / 32] |= Cardinal{1} << (Size % 32);
  // Each word depends on those 8, 5, 3 and 1 places before it. The first eight entries are the
  // padded key, and the 132 that follow make 33 round keys of four words.
  for (Cardinal i = 0; i < 132; ++i)
    w[8 + i] = Rol32(w[i] ^ w[i + 3] ^ w[i + 5] ^ w[i + 7] ^ 0x9E3779B9u ^ i, 11);
  for (int r = 0; r < 33; ++r) {
    std::memcpy(KeySchedule[r], w + 8 + 4 * r, sizeof(KeySchedule[r]));
    // The boxes are taken in descending order from 3: key 0 uses box 3, key 4 box 7, key 32 box 3
    // again. Adding 32 keeps the operand of % from going negative.
    Substitute(kForms.Forward[(3 - r + 32) % 8], KeySchedule[r]);
  }
}

void TPXC_serpent::EncryptECB(const void* InBlock, void* OutBlock) {
  CheckInitialized();
  const Byte* in = static_cast<const Byte*>(InBlock);
  Cardinal x[4];
  for (int i = 0; i < 4; ++i) x[i] = LoadLE32(in + 4 * i);
  for (int r = 0; r < 32; ++r) {
    AddKey(x, KeySchedule[r]);
    Substitute(kForms.Forward[r % 8], x);
    // The last round has a second key XOR in place of the transform, hence 33 keys for 32 rounds.
    if (r < 31)
      Transform(x);
    else
      AddKey(x, KeySchedule[32]);
  }
  Byte* out = static_cast<Byte*>(OutBlock);
  for (int i = 0; i < 4; ++i) StoreLE32(out + 4 * i, x[i]);
  // The working words are cleared once the output is stored.
  SecureFill(x, 0);
}

void TPXC_serpent::DecryptECB(const void* InBlock, void* OutBlock) {
  CheckInitialized();
  const Byte* in = static_cast<const Byte*>(InBlock);
  Cardinal x[4];
  for (int i = 0; i < 4; ++i) x[i] = LoadLE32(in + 4 * i);
  for (int r = 31; r >= 0; --r) {
    // Undoes what ended round r, which for round 31 is the extra key. The inverse box and the
    // round's own key follow, opposite to the enciphering order.
    if (r < 31)
      InverseTransform(x);
    else
      AddKey(x, KeySchedule[32]);
    Substitute(kForms.Inverse[r % 8], x);
    AddKey(x, KeySchedule[r]);
  }
  Byte* out = static_cast<Byte*>(OutBlock);
  for (int i = 0; i < 4; ++i) StoreLE32(out + 4 * i, x[i]);
  SecureFill(x, 0);
}

// The 128- and 192-bit keys also exercise the padding bit, which the 256-bit key skips.
bool TPXC_serpent::SelfTest() {
  TPXC_serpent cipher;
  return BlockAnswersMatch(
      cipher, {{"80000000000000000000000000000000", "00000000000000000000000000000000",
                "264e5481eff42a4606abda06c0bfda3d"},
               {"800000000000000000000000000000000000000000000000",
                "00000000000000000000000000000000", "9e274ead9b737bb21efcfca548602689"},
               {"8000000000000000000000000000000000000000000000000000000000000000",
                "00000000000000000000000000000000", "a223aa1288463c0e2be38ebd825616c0"}});
}
