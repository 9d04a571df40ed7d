/*
 * Enciphers and deciphers 8-byte blocks with the 64 words that ExpandKey derives from the key.
 * Enciphering runs 16 mixing rounds, which use up the schedule in order, four words a round, with
 * two mashing steps in between that pick schedule words by data. Deciphering walks the same
 * schedule from the end and undoes the steps in reverse. Both directions check for initialisation
 * first, so a key must be set before a block is processed.
 */
#include "crypto/PXC_rc2.h"

#include <cstring>

#include "crypto/KnownAnswers.h"
#include "crypto/SecureFill.h"

namespace {

// The permutation of RFC 2268 ("PITABLE"), derived by its designer from the
// digits of pi; it is a table of the standard, not computable from a rule of
// its own.
constexpr Byte kPiTable[256] = {
    0xd9, 0x78, 0xf9, 0xc4, 0x19, 0xdd, 0xb5, 0xed, 0x28, 0xe9, 0xfd, 0x79, 0x4a, 0xa0, 0xd8, 0x9d,
    0xc6, 0x7e, 0x37, 0x83, 0x2b, 0x76, 0x53, 0x8e, 0x62, 0x4c, 0x64, 0x88, 0x44, 0x8b, 0xfb, 0xa2,
    0x17, 0x9a, 0x59, 0xf5, 0x87, 0xb3, 0x4f, 0x13, 0x61, 0x45, 0x6d, 0x8d, 0x09, 0x81, 0x7d, 0x32,
    0xbd, 0x8f, 0x40, 0xeb, 0x86, 0xb7, 0x7b, 0x0b, 0xf0, 0x95, 0x21, 0x22, 0x5c, 0x6b, 0x4e, 0x82,
    0x54, 0xd6, 0x65, 0x93, 0xce, 0x60, 0xb2, 0x1c, 0x73, 0x56, 0xc0, 0x14, 0xa7, 0x8c, 0xf1, 0xdc,
    0x12, 0x75, 0xca, 0x1f, 0x3b, 0xbe, 0xe4, 0xd1, 0x42, 0x3d, 0xd4, 0x30, 0xa3, 0x3c, 0xb6, 0x26,
    0x6f, 0xbf, 0x0e, 0xda, 0x46, 0x69, 0x07, 0x57, 0x27, 0xf2, 0x1d, 0x9b, 0xbc, 0x94, 0x43, 0x03,
    0xf8, 0x11, 0xc7, 0xf6, 0x90, 0xef, 0x3e, 0xe7, 0x06, 0xc3, 0xd5, 0x2f, 0xc8, 0x66, 0x1e, 0xd7,
    0x08, 0xe8, 0xea, 0xde, 0x80, 0x52, 0xee, 0xf7, 0x84, 0xaa, 0x72, 0xac, 0x35, 0x4d, 0x6a, 0x2a,
    0x96, 0x1a, 0xd2, 0x71, 0x5a, 0x15, 0x49, 0x74, 0x4b, 0x9f, 0xd0, 0x5e, 0x04, 0x18, 0xa4, 0xec,
    0xc2, 0xe0, 0x41, 0x6e, 0x0f, 0x51, 0xcb, 0xcc, 0x24, 0x91, 0xaf, 0x50, 0xa1, 0xf4, 0x70, 0x39,
    0x99, 0x7c, 0x3a, 0x85, 0x23, 0xb8, 0xb4, 0x7a, 0xfc, 0x02, 0x36, 0x5b, 0x25, 0x55, 0x97, 0x31,
    0x2d, 0x5d, 0xfa, 0x98, 0xe3, 0x8a, 0x92, 0xae, 0x05, 0xdf, 0x29, 0x10, 0x67, 0x6c, 0xba, 0xc9,
    0xd3, 0x00, 0xe6, 0xcf, 0xe1, 0x9e, 0xa8, 0x2c, 0x63, 0x16, 0x01, 0x3f, 0x58, 0xe2, 0x89, 0xa9,
    0x0d, 0x38, 0x34, 0x1b, 0xab, 0x33, 0xff, 0xb0, 0xbb, 0x48, 0x0c, 0x5f, 0xb9, 0xb1, 0xcd, 0x2e,
    0xc5, 0xf3, 0xdb, 0x47, 0xe5, 0xa5, 0x9c, 0x77, 0x0a, 0xa6, 0x20, 0x68, 0xfe, 0x7f, 0xc1, 0xad};

// A value seen twice fails the check. With 256 entries and no duplicate, each byte value occurs
// exactly once, so a mistyped entry that repeats another stops the build; two exchanged entries
// would still pass.
constexpr bool IsPermutation(const Byte (&table)[256]) {
  bool seen[256] = {};
  for (Byte b : table) {
    if (seen[b]) return false;
    seen[b] = true;
  }
  return true;
}
static_assert(IsPermutation(kPiTable));

// Left rotation for words 0 to 3 after mixing; deciphering rotates right by the same amounts.
constexpr int kShift[4] = {1, 2, 3, 5};

// The operands widen to int, and the cast drops what moved above bit 15: 0x8001 rotated left by 1
// gives 0x10003, cut to 0x0003. n must lie between 1 and 15.
inline Word Rol16(Word x, int n) { return static_cast<Word>(x << n | x >> (16 - n)); }
inline Word Ror16(Word x, int n) { return static_cast<Word>(x >> n | x << (16 - n)); }

}  // namespace

// KeySchedule has no initialiser, so the wipe gives a new object defined contents.
TPXC_rc2::TPXC_rc2() { TPXC_rc2::Wipe(); }

TPXC_rc2::~TPXC_rc2() {
  if (Initialized()) TPXC_rc2::Wipe();
}

void TPXC_rc2::Wipe() {
  SecureFill(KeySchedule, 0);
  TPXC_blockcipher64::Wipe();
}

// Stretches the key to 128 bytes: each new byte is the table entry for the sum, modulo 256, of the
// previous byte and the byte t places back. With a 16-byte key, byte 16 comes from bytes 15 and 0.
// Size must give 1 to 128 whole bytes: at 0 the loop would read before l, and above 128 the copy
// would overrun it.
void TPXC_rc2::ExpandKey(const Byte* Key, Cardinal Size) {
  const Cardinal t = Size / 8;
  Byte l[128];
  TZeroOnExit wipe(l, sizeof(l));
  std::memcpy(l, Key, t);
  for (Cardinal i = t; i < 128; ++i) l[i] = kPiTable[static_cast<Byte>(l[i - 1] + l[i - t])];
  // The reduction to an effective key length (T8 = 128, TM = 255) changes
  // nothing but the first byte.
  l[0] = kPiTable[l[0]];
  // Byte pairs become words, low byte first: 0x01, 0x02 give 0x0201.
  for (int j = 0; j < 64; ++j) KeySchedule[j] = static_cast<Word>(l[2 * j] | l[2 * j + 1] << 8);
}

void TPXC_rc2::EncryptECB(const void* InBlock, void* OutBlock) {
  CheckInitialized();
  const Byte* in = static_cast<const Byte*>(InBlock);
  Word r[4];
  for (int i = 0; i < 4; ++i) r[i] = static_cast<Word>(in[2 * i] | in[2 * i + 1] << 8);
  int j = 0;
  // Word i takes a schedule word plus a bitwise choice: where the word before it has a 1, the bit
  // comes from the word two back, elsewhere from the word three back. Words change in place, so
  // word 1 already sees the new word 0.
  auto mix = [&] {
    for (int i = 0; i < 4; ++i) {
      r[i] = static_cast<Word>(r[i] + KeySchedule[j++] + (r[(i + 3) % 4] & r[(i + 2) % 4]) +
                               (~r[(i + 3) % 4] & r[(i + 1) % 4]));
      r[i] = Rol16(r[i], kShift[i]);
    }
  };
  auto mash = [&] {
    // The mask keeps the low six bits of the preceding word, so the index stays within 0 to 63.
    for (int i = 0; i < 4; ++i) r[i] = static_cast<Word>(r[i] + KeySchedule[r[(i + 3) % 4] & 63]);
  };
  for (int round = 0; round < 16; ++round) {
    mix();
    // Rounds count from 0, so mashing follows the fifth and eleventh, splitting the 16 into groups
    // of 5, 6 and 5.
    if (round == 4 || round == 10) mash();
  }
  Byte* out = static_cast<Byte*>(OutBlock);
  for (int i = 0; i < 4; ++i) {
    out[2 * i] = static_cast<Byte>(r[i]);
    out[2 * i + 1] = static_cast<Byte>(r[i] >> 8);
  }
}

void TPXC_rc2::DecryptECB(const void* InBlock, void* OutBlock) {
  CheckInitialized();
  const Byte* in = static_cast<const Byte*>(InBlock);
  Word r[4];
  for (int i = 0; i < 4; ++i) r[i] = static_cast<Word>(in[2 * i] | in[2 * i + 1] << 8);
  // Enciphering ended on word 63, so deciphering starts there and counts down.
  int j = 63;
  auto unmix = [&] {
    // From word 3 down to 0, so that the three other words hold the values they had when word i
    // was mixed. The rotation came last and is therefore undone before the subtraction.
    for (int i = 3; i >= 0; --i) {
      r[i] = Ror16(r[i], kShift[i]);
      r[i] = static_cast<Word>(r[i] - KeySchedule[j--] - (r[(i + 3) % 4] & r[(i + 2) % 4]) -
                               (~r[(i + 3) % 4] & r[(i + 1) % 4]));
    }
  };
  auto unmash = [&] {
    for (int i = 3; i >= 0; --i) r[i] = static_cast<Word>(r[i] - KeySchedule[r[(i + 3) % 4] & 63]);
  };
  for (int round = 15; round >= 0; --round) {
    unmix();
    // Mashing came after rounds 4 and 10, so it has to be undone between unmixing rounds 11 and
    // 10, and between 5 and 4.
    if (round == 11 || round == 5) unmash();
  }
  Byte* out = static_cast<Byte*>(OutBlock);
  for (int i = 0; i < 4; ++i) {
    out[2 * i] = static_cast<Byte>(r[i]);
    out[2 * i + 1] = static_cast<Byte>(r[i] >> 8);
  }
}

// Reducing the effective key length in ExpandKey would change the schedule and make these answers
// fail.
bool TPXC_rc2::SelfTest() {
  TPXC_rc2 cipher;
  return BlockAnswersMatch(cipher,
                           {{"88bca90e90875a7f0f79c384627bafb2", "0000000000000000", "db66015b97954a43"},
                            {"000102030405060708090a0b0c0d0e0f", "0011223344556677", "ccf53fa303fad8b3"}});
}
