#include "engine/foundations/crypto/Square.h"

#include <cstring>

namespace {

constexpr int kSquareRounds = 8;
constexpr int kKeyBytes = 16 * (kSquareRounds + 1);  // per direction

// GF(2^8) with the polynomial x^8 + x^7 + x^6 + x^5 + x^4 + x^2 + 1.
constexpr Byte SquareMul(Byte a, Byte b) {
  unsigned r = 0, x = a;
  while (b != 0) {
    if (b & 1) r ^= x;
    x <<= 1;
    if (x & 0x100) x ^= 0x1F5;
    b >>= 1;
  }
  return static_cast<Byte>(r);
}

// The inverse in the field (0 for 0) is x^254, as x^255 = 1: the product
// of x^2, x^4, ..., x^128. Fourteen products per byte keep the table within
// every compiler's limit on the steps of a constant evaluation, which a
// search over all 255 candidates of each byte exceeds.
constexpr Byte Inverse(Byte x) {
  Byte result = 1, power = x;
  for (int bit = 1; bit < 8; ++bit) {
    power = SquareMul(power, power);
    result = SquareMul(result, power);
  }
  return result;
}

// The state is 4 rows of 4 bytes, row-major in the block. theta multiplies
// each row, as a polynomial, by c(x) = 2 + x + x^2 + 3x^3 modulo x^4 + 1.
constexpr Byte kTheta[4] = {2, 1, 1, 3};

struct SquareTables {
  Byte S[256] = {};
  Byte Si[256] = {};
  Byte ThetaInv[4] = {};  // coefficients of the inverse of c(x)
};

constexpr SquareTables MakeSquareTables() {
  SquareTables t;
  // gamma: inversion in the field, then an affine map, given by the images of
  // the eight unit bytes, plus the constant $B1.
  constexpr Byte affine[8] = {0x7F, 0xDA, 0xBC, 0x78, 0xF0, 0x60, 0xC0, 0x80};
  for (int x = 0; x < 256; ++x) {
    const Byte inv = Inverse(static_cast<Byte>(x));
    Byte s = 0xB1;
    for (int bit = 0; bit < 8; ++bit)
      if (inv & (1 << bit)) s ^= affine[bit];
    t.S[x] = s;
    t.Si[s] = static_cast<Byte>(x);
  }
  // The inverse of c(x): the first row of the inverse of its circulant matrix,
  // by Gauss-Jordan elimination over the field.
  Byte m[4][8] = {};
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) m[i][j] = kTheta[(j - i + 4) % 4];
    m[i][4 + i] = 1;
  }
  for (int col = 0; col < 4; ++col) {
    int pivot = col;
    while (m[pivot][col] == 0) ++pivot;
    for (int j = 0; j < 8; ++j) {
      const Byte tmp = m[col][j];
      m[col][j] = m[pivot][j];
      m[pivot][j] = tmp;
    }
    Byte inv = 1;
    while (SquareMul(m[col][col], inv) != 1) ++inv;
    for (int j = 0; j < 8; ++j) m[col][j] = SquareMul(m[col][j], inv);
    for (int i = 0; i < 4; ++i)
      if (i != col && m[i][col] != 0) {
        const Byte f = m[i][col];
        for (int j = 0; j < 8; ++j) m[i][j] ^= SquareMul(f, m[col][j]);
      }
  }
  for (int j = 0; j < 4; ++j) t.ThetaInv[j] = m[0][4 + j];
  return t;
}

constexpr SquareTables kSquareTables = MakeSquareTables();

// Row multiplication by a polynomial with coefficients c modulo x^4 + 1:
// b[j] = sum over k of c[(j - k) mod 4] a[k].
void MultiplyRows(Byte* state, const Byte (&c)[4]) {
  for (int row = 0; row < 4; ++row) {
    Byte* a = state + 4 * row;
    Byte b[4];
    for (int j = 0; j < 4; ++j) {
      b[j] = 0;
      for (int k = 0; k < 4; ++k) b[j] ^= SquareMul(c[(j - k + 4) % 4], a[k]);
    }
    std::memcpy(a, b, 4);
  }
}

void Theta(Byte* state) { MultiplyRows(state, kTheta); }
void ThetaInverse(Byte* state) { MultiplyRows(state, kSquareTables.ThetaInv); }

// gamma then pi (the transposition); the two commute.
void SubstituteTranspose(Byte* state, const Byte (&box)[256]) {
  Byte b[16];
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) b[4 * j + i] = box[state[4 * i + j]];
  std::memcpy(state, b, 16);
}

void AddKey(Byte* state, const Byte* key) {
  for (int i = 0; i < 16; ++i) state[i] ^= key[i];
}

}  // namespace

const TCRXCipherClass& TCipher_Square::Class() {
  static const TCRXCipherClass cls("TCipher_Square", &TCRXCipherClass::Factory<TCipher_Square>,
                                   TCipherTraits{16, 16, 16, 2 * kKeyBytes});
  return cls;
}

TCipher_Square::TCipher_Square() : TCRXCipher(Class().Traits()) {}

void TCipher_Square::SetupKey(const Byte* key, Integer size) {
  // Round keys k0..k8: each row of the next key from the previous one, the
  // first row with the last row rotated by one byte and the round constant.
  Byte* enc = Schedule();
  Byte* dec = enc + kKeyBytes;
  CopyKey(key, size, 16, enc);
  Byte constant = 1;
  for (int t = 1; t <= kSquareRounds; ++t) {
    const Byte* prev = enc + 16 * (t - 1);
    Byte* next = enc + 16 * t;
    for (int j = 0; j < 4; ++j) next[j] = prev[j] ^ prev[12 + (j + 1) % 4];
    next[0] ^= constant;
    constant = SquareMul(constant, 2);
    for (int row = 1; row < 4; ++row)
      for (int j = 0; j < 4; ++j) next[4 * row + j] = prev[4 * row + j] ^ next[4 * (row - 1) + j];
  }
  // Encryption works with theta applied to every round key but the last (the
  // initial theta inverse cancels against the first round's theta); decryption
  // takes the same keys in reverse order.
  for (int t = 0; t < kSquareRounds; ++t) Theta(enc + 16 * t);
  for (int t = 0; t <= kSquareRounds; ++t) std::memcpy(dec + 16 * t, enc + 16 * (kSquareRounds - t), 16);
}

void TCipher_Square::EncodeBlock(const Byte* source, Byte* destination) {
  const Byte* keys = Schedule();
  Byte state[16];
  std::memcpy(state, source, 16);
  AddKey(state, keys);
  for (int t = 1; t < kSquareRounds; ++t) {
    SubstituteTranspose(state, kSquareTables.S);
    Theta(state);
    AddKey(state, keys + 16 * t);
  }
  SubstituteTranspose(state, kSquareTables.S);
  AddKey(state, keys + 16 * kSquareRounds);
  std::memcpy(destination, state, 16);
  WipeBuffer(state, sizeof(state));
}

void TCipher_Square::DecodeBlock(const Byte* source, Byte* destination) {
  const Byte* keys = Schedule() + kKeyBytes;
  Byte state[16];
  std::memcpy(state, source, 16);
  AddKey(state, keys);
  SubstituteTranspose(state, kSquareTables.Si);
  for (int t = 1; t < kSquareRounds; ++t) {
    AddKey(state, keys + 16 * t);
    ThetaInverse(state);
    SubstituteTranspose(state, kSquareTables.Si);
  }
  AddKey(state, keys + 16 * kSquareRounds);
  std::memcpy(destination, state, 16);
  WipeBuffer(state, sizeof(state));
}
