/*
 * Enciphers 8-byte blocks held as two words that take turns: one is XORed with the other, rotated
 * by an amount the other supplies, and increased by a schedule word. RCKeySchedule fills the
 * schedule, and its word count is a parameter so that RC6 can use it too. Deciphering runs the
 * rounds backwards with subtraction and right rotation.
 */
#include "crypto/PXC_rc5.h"

#include <algorithm>
#include <cstring>

#include "crypto/KnownAnswers.h"
#include "crypto/SecureFill.h"
#include "engine/foundations/crypto/CRXObject.h"

namespace {

constexpr int kRounds = 12;

}  // namespace

void RCKeySchedule(const Byte* Key, Cardinal Size, Cardinal* Schedule, int Words) {
  const Cardinal bytes = Size / 8;
  // The number of words that whole key bytes reach: 40 bits are 5 bytes, so 1 + 1 = 2 words. It
  // must be at least 1, being a divisor below, and 2048 bits give 64, which just fills l.
  const int c = static_cast<int>(Size / 32 + (Size % 32 >= 8 ? 1 : 0));
  // The largest key, 2048 bits, in a zero-filled work buffer.
  Byte padded[256] = {};
  Cardinal l[64];
  TZeroOnExit wipePadded(padded, sizeof(padded));
  TZeroOnExit wipeWords(l, sizeof(l));
  std::memcpy(padded, Key, bytes);
  for (int i = 0; i < c; ++i) l[i] = LoadLE32(padded + 4 * i);
  Schedule[0] = 0xB7E15163u;
  for (int i = 1; i < Words; ++i) Schedule[i] = Schedule[i - 1] + 0x9E3779B9u;
  Cardinal a = 0, b = 0;
  int i = 0, j = 0;
  // The longer of the two arrays is passed over three times: 26 schedule words with a 4-word key
  // take 78 steps, a 64-word key takes 192.
  for (int step = 0; step < 3 * std::max(Words, c); ++step) {
    a = Schedule[i] = Rol32(Schedule[i] + a + b, 3);
    // Uses the a just computed, so the two updates cannot change places.
    b = l[j] = Rol32(l[j] + a + b, static_cast<int>((a + b) & 31));
    i = (i + 1) % Words;
    j = (j + 1) % c;
  }
}

TPXC_rc5::TPXC_rc5() { TPXC_rc5::Wipe(); }

TPXC_rc5::~TPXC_rc5() {
  if (Initialized()) TPXC_rc5::Wipe();
}

void TPXC_rc5::Wipe() {
  SecureFill(KeySchedule, 0xFF);
  TPXC_blockcipher64::Wipe();
}

void TPXC_rc5::ExpandKey(const Byte* Key, Cardinal Size) {
  // 2 * 12 + 2 = 26 words, the size of KeySchedule; kRounds and the array have to change together.
  RCKeySchedule(Key, Size, KeySchedule, 2 * kRounds + 2);
}

void TPXC_rc5::EncryptECB(const void* InBlock, void* OutBlock) {
  CheckInitialized();
  const Byte* in = static_cast<const Byte*>(InBlock);
  Cardinal a = LoadLE32(in) + KeySchedule[0];
  Cardinal b = LoadLE32(in + 4) + KeySchedule[1];
  for (int i = 1; i <= kRounds; ++i) {
    // The rotation count is the low five bits of the other word. The line for b then works with
    // the new a.
    a = Rol32(a ^ b, static_cast<int>(b & 31)) + KeySchedule[2 * i];
    b = Rol32(b ^ a, static_cast<int>(a & 31)) + KeySchedule[2 * i + 1];
  }
  Byte* out = static_cast<Byte*>(OutBlock);
  StoreLE32(out, a);
  StoreLE32(out + 4, b);
}

void TPXC_rc5::DecryptECB(const void* InBlock, void* OutBlock) {
  CheckInitialized();
  const Byte* in = static_cast<const Byte*>(InBlock);
  Cardinal a = LoadLE32(in);
  Cardinal b = LoadLE32(in + 4);
  for (int i = kRounds; i >= 1; --i) {
    // b goes first: it was changed last, using the a that is still at hand. The recovered b then
    // supplies the count for a.
    b = Ror32(b - KeySchedule[2 * i + 1], static_cast<int>(a & 31)) ^ a;
    a = Ror32(a - KeySchedule[2 * i], static_cast<int>(b & 31)) ^ b;
  }
  Byte* out = static_cast<Byte*>(OutBlock);
  StoreLE32(out, a - KeySchedule[0]);
  StoreLE32(out + 4, b - KeySchedule[1]);
}

// The second vector enciphers the first one's ciphertext under another key.
bool TPXC_rc5::SelfTest() {
  TPXC_rc5 cipher;
  return BlockAnswersMatch(cipher, {{"00000000000000000000000000000000", "0000000000000000",
                                     "21a5dbee154b8f6d"},
                                    {"915f4619be41b2516355a50110a9ce91", "21a5dbee154b8f6d",
                                     "f7c013ac5b2b8952"}});
}
