/*
 * Expands AES keys and transforms single blocks with lookup tables that merge substitution and
 * column mixing into one step. The tables are computed at compile time from field arithmetic.
 * RijndaelExpandKey prepares both schedules, and each block function walks its own schedule
 * forwards, four words a round. The state is four big-endian words, one per column, and the row
 * shifts come from the choice of word each byte is taken from.
 */
#include "engine/foundations/crypto/RijndaelBlock.h"

#include "engine/foundations/crypto/CRXObject.h"

namespace {

// Multiplies by x in the field; a bit shifted out at the top is reduced by $1B, so $80 becomes
// $1B.
constexpr Byte XTime(Byte x) { return static_cast<Byte>((x << 1) ^ ((x & 0x80) ? 0x1B : 0)); }

// Adds up the doublings of a selected by the bits of b: for b = 3 the result is a ^ XTime(a).
constexpr Byte Mul(Byte a, Byte b) {
  Byte r = 0;
  while (b != 0) {
    if (b & 1) r ^= a;
    a = XTime(a);
    b >>= 1;
  }
  return r;
}

constexpr Byte Rotl8(Byte x, int n) { return static_cast<Byte>((x << n) | (x >> (8 - n))); }

// The substitution boxes and round tables, derived from their definition in
// GF(2^8) at compile time: constant data, the same on every run.
struct RijndaelTables {
  Byte S[256] = {};
  Byte Si[256] = {};
  Cardinal Te[256] = {};  // row 0 of the round of S and MixColumns
  Cardinal Td[256] = {};  // row 0 of the inverse round
};

constexpr RijndaelTables MakeRijndaelTables() {
  RijndaelTables t;
  Byte exp[256] = {};
  Byte log[256] = {};
  Byte p = 1;
  for (int i = 0; i < 255; ++i) {  // 3 generates the multiplicative group
    exp[i] = p;
    log[p] = static_cast<Byte>(i);
    // p ^ XTime(p) is 3p, so p runs through all 255 nonzero values once and each gets a logarithm.
    p = static_cast<Byte>(p ^ XTime(p));
  }
  for (int x = 0; x < 256; ++x) {
    // The inverse of 3^n is 3^(255 - n). The modulo matters for x = 1, whose logarithm 0 would
    // otherwise select the unset exp[255]. Zero has no logarithm and maps to itself.
    const Byte inv = x == 0 ? 0 : exp[(255 - log[x]) % 255];
    // For x = 1 the rotations XOR to $1F, and with $63 that gives S[1] = $7C.
    const Byte s = static_cast<Byte>(inv ^ Rotl8(inv, 1) ^ Rotl8(inv, 2) ^ Rotl8(inv, 3) ^
                                     Rotl8(inv, 4) ^ 0x63);
    t.S[x] = s;
    t.Si[s] = static_cast<Byte>(x);
  }
  for (int x = 0; x < 256; ++x) {
    const Byte s = t.S[x];
    // S[0] is $63, so Te[0] holds 2, 1, 1 and 3 times it: $C66363A5.
    t.Te[x] = static_cast<Cardinal>(Mul(s, 2)) << 24 | static_cast<Cardinal>(s) << 16 |
              static_cast<Cardinal>(s) << 8 | Mul(s, 3);
    const Byte si = t.Si[x];
    t.Td[x] = static_cast<Cardinal>(Mul(si, 14)) << 24 | static_cast<Cardinal>(Mul(si, 9)) << 16 |
              static_cast<Cardinal>(Mul(si, 13)) << 8 | Mul(si, 11);
  }
  return t;
}

constexpr RijndaelTables kRijndaelTables = MakeRijndaelTables();

// The other rows use the same column rotated by whole bytes, so one table serves all four. The
// index is masked here, which lets callers pass a shifted word as it is.
inline Cardinal Te(int row, Cardinal x) { return Ror32(kRijndaelTables.Te[x & 0xFF], 8 * row); }
inline Cardinal Td(int row, Cardinal x) { return Ror32(kRijndaelTables.Td[x & 0xFF], 8 * row); }
inline Cardinal SubWord(Cardinal w) {
  return static_cast<Cardinal>(kRijndaelTables.S[w >> 24]) << 24 |
         static_cast<Cardinal>(kRijndaelTables.S[(w >> 16) & 0xFF]) << 16 |
         static_cast<Cardinal>(kRijndaelTables.S[(w >> 8) & 0xFF]) << 8 | kRijndaelTables.S[w & 0xFF];
}

}  // namespace

Integer RijndaelExpandKey(const Byte* key, int keyWords, Cardinal* ek, Cardinal* dk) {
  const int nk = keyWords;
  const Integer rounds = nk + 6;
  // One round key more than there are rounds: 44, 52 or 60 words.
  const int total = 4 * (rounds + 1);
  for (int i = 0; i < nk; ++i) ek[i] = LoadBE32(key + 4 * i);
  Byte rcon = 1;
  for (int i = nk; i < total; ++i) {
    Cardinal w = ek[i - 1];
    if (i % nk == 0) {
      w = SubWord(Rol32(w, 8)) ^ (static_cast<Cardinal>(rcon) << 24);
      // Doubling in the field carries the constant past $80 to $1B and $36, which the ten rounds
      // of a 4-word key need.
      rcon = XTime(rcon);
    } else if (nk > 6 && i % nk == 4) {
      // Only 8-word keys get this extra substitution, halfway between two rotated words.
      w = SubWord(w);
    }
    ek[i] = ek[i - nk] ^ w;
  }
  for (int r = 0; r <= rounds; ++r)
    for (int j = 0; j < 4; ++j) dk[4 * r + j] = ek[4 * (rounds - r) + j];
  for (int i = 4; i < 4 * rounds; ++i) {
    const Cardinal w = dk[i];
    // Td applies the inverse substitution first, so looking the bytes up in S cancels it and
    // leaves only the inverse column mixing. The first and last round keys are skipped because no
    // mixing step borders them.
    dk[i] = Td(0, kRijndaelTables.S[w >> 24]) ^ Td(1, kRijndaelTables.S[(w >> 16) & 0xFF]) ^
            Td(2, kRijndaelTables.S[(w >> 8) & 0xFF]) ^ Td(3, kRijndaelTables.S[w & 0xFF]);
  }
  return rounds;
}

void RijndaelEncryptBlock(const Cardinal* encrypt, Integer rounds, const Byte* source,
                          Byte* destination) {
  const Cardinal* rk = encrypt;
  Cardinal s0 = LoadBE32(source) ^ rk[0];
  Cardinal s1 = LoadBE32(source + 4) ^ rk[1];
  Cardinal s2 = LoadBE32(source + 8) ^ rk[2];
  Cardinal s3 = LoadBE32(source + 12) ^ rk[3];
  for (int r = 1; r < rounds; ++r) {
    rk += 4;
    // Each new column takes its bytes from four different old ones, which performs the row shift;
    // the temporaries keep the old columns intact until all four are computed.
    const Cardinal t0 = Te(0, s0 >> 24) ^ Te(1, s1 >> 16) ^ Te(2, s2 >> 8) ^ Te(3, s3) ^ rk[0];
    const Cardinal t1 = Te(0, s1 >> 24) ^ Te(1, s2 >> 16) ^ Te(2, s3 >> 8) ^ Te(3, s0) ^ rk[1];
    const Cardinal t2 = Te(0, s2 >> 24) ^ Te(1, s3 >> 16) ^ Te(2, s0 >> 8) ^ Te(3, s1) ^ rk[2];
    const Cardinal t3 = Te(0, s3 >> 24) ^ Te(1, s0 >> 16) ^ Te(2, s1 >> 8) ^ Te(3, s2) ^ rk[3];
    s0 = t0;
    s1 = t1;
    s2 = t2;
    s3 = t3;
  }
  rk += 4;
  // The last round has no column mixing, so it uses the plain box instead of Te.
  auto last = [](Cardinal a, Cardinal b, Cardinal c, Cardinal d) {
    return static_cast<Cardinal>(kRijndaelTables.S[a >> 24]) << 24 |
           static_cast<Cardinal>(kRijndaelTables.S[(b >> 16) & 0xFF]) << 16 |
           static_cast<Cardinal>(kRijndaelTables.S[(c >> 8) & 0xFF]) << 8 | kRijndaelTables.S[d & 0xFF];
  };
  StoreBE32(destination, last(s0, s1, s2, s3) ^ rk[0]);
  StoreBE32(destination + 4, last(s1, s2, s3, s0) ^ rk[1]);
  StoreBE32(destination + 8, last(s2, s3, s0, s1) ^ rk[2]);
  StoreBE32(destination + 12, last(s3, s0, s1, s2) ^ rk[3]);
}

void RijndaelDecryptBlock(const Cardinal* decrypt, Integer rounds, const Byte* source,
                          Byte* destination) {
  const Cardinal* rk = decrypt;
  Cardinal s0 = LoadBE32(source) ^ rk[0];
  Cardinal s1 = LoadBE32(source + 4) ^ rk[1];
  Cardinal s2 = LoadBE32(source + 8) ^ rk[2];
  Cardinal s3 = LoadBE32(source + 12) ^ rk[3];
  for (int r = 1; r < rounds; ++r) {
    rk += 4;
    // The columns are taken in the opposite direction to encryption (s0, s3, s2, s1), which undoes
    // the row shift.
    const Cardinal t0 = Td(0, s0 >> 24) ^ Td(1, s3 >> 16) ^ Td(2, s2 >> 8) ^ Td(3, s1) ^ rk[0];
    const Cardinal t1 = Td(0, s1 >> 24) ^ Td(1, s0 >> 16) ^ Td(2, s3 >> 8) ^ Td(3, s2) ^ rk[1];
    const Cardinal t2 = Td(0, s2 >> 24) ^ Td(1, s1 >> 16) ^ Td(2, s0 >> 8) ^ Td(3, s3) ^ rk[2];
    const Cardinal t3 = Td(0, s3 >> 24) ^ Td(1, s2 >> 16) ^ Td(2, s1 >> 8) ^ Td(3, s0) ^ rk[3];
    s0 = t0;
    s1 = t1;
    s2 = t2;
    s3 = t3;
  }
  rk += 4;
  auto last = [](Cardinal a, Cardinal b, Cardinal c, Cardinal d) {
    return static_cast<Cardinal>(kRijndaelTables.Si[a >> 24]) << 24 |
           static_cast<Cardinal>(kRijndaelTables.Si[(b >> 16) & 0xFF]) << 16 |
           static_cast<Cardinal>(kRijndaelTables.Si[(c >> 8) & 0xFF]) << 8 | kRijndaelTables.Si[d & 0xFF];
  };
  StoreBE32(destination, last(s0, s3, s2, s1) ^ rk[0]);
  StoreBE32(destination + 4, last(s1, s0, s3, s2) ^ rk[1]);
  StoreBE32(destination + 8, last(s2, s1, s0, s3) ^ rk[2]);
  StoreBE32(destination + 12, last(s3, s2, s1, s0) ^ rk[3]);
}
