/*
 * Enciphers 16-byte blocks held as four words. In a round, b and d go through Mix to give values
 * that alter and rotate a and c, after which the four words shift one place so that the next round
 * alters the other pair. Schedule words are also added before the first round and after the last,
 * and deciphering removes all this in reverse order.
 */
#include "crypto/PXC_rc6.h"

#include "crypto/KnownAnswers.h"
#include "crypto/PXC_rc5.h"
#include "crypto/SecureFill.h"
#include "engine/foundations/crypto/CRXObject.h"

namespace {

constexpr int kRc6Rounds = 20;

// The product is taken modulo 2^32 before rotating: x = 3 gives 3 * 7 = 21, rotated to 672.
inline Cardinal Mix(Cardinal x) { return Rol32(x * (2 * x + 1), 5); }

}  // namespace

TPXC_rc6::TPXC_rc6() { TPXC_rc6::Wipe(); }

TPXC_rc6::~TPXC_rc6() {
  if (Initialized()) TPXC_rc6::Wipe();
}

void TPXC_rc6::Wipe() {
  SecureFill(KeySchedule, 0xFF);
  TPXC_blockcipher128::Wipe();
}

void TPXC_rc6::ExpandKey(const Byte* Key, Cardinal Size) {
  // 2 * 20 + 4 = 44 words: 0 and 1 before the rounds, 2 to 41 in them, 42 and 43 after.
  RCKeySchedule(Key, Size, KeySchedule, 2 * kRc6Rounds + 4);
}

void TPXC_rc6::EncryptECB(const void* InBlock, void* OutBlock) {
  CheckInitialized();
  const Byte* in = static_cast<const Byte*>(InBlock);
  Cardinal a = LoadLE32(in), b = LoadLE32(in + 4), c = LoadLE32(in + 8), d = LoadLE32(in + 12);
  b += KeySchedule[0];
  d += KeySchedule[1];
  for (int i = 1; i <= kRc6Rounds; ++i) {
    const Cardinal t = Mix(b), u = Mix(d);
    a = Rol32(a ^ t, static_cast<int>(u & 31)) + KeySchedule[2 * i];
    c = Rol32(c ^ u, static_cast<int>(t & 31)) + KeySchedule[2 * i + 1];
    // One place to the left, with the old a saved first because its variable is overwritten at
    // once.
    const Cardinal first = a;
    a = b;
    b = c;
    c = d;
    d = first;
  }
  // After the last shift a and c hold the words which that round left unaltered, so they get the
  // closing key words.
  a += KeySchedule[2 * kRc6Rounds + 2];
  c += KeySchedule[2 * kRc6Rounds + 3];
  Byte* out = static_cast<Byte*>(OutBlock);
  StoreLE32(out, a);
  StoreLE32(out + 4, b);
  StoreLE32(out + 8, c);
  StoreLE32(out + 12, d);
}

void TPXC_rc6::DecryptECB(const void* InBlock, void* OutBlock) {
  CheckInitialized();
  const Byte* in = static_cast<const Byte*>(InBlock);
  Cardinal a = LoadLE32(in), b = LoadLE32(in + 4), c = LoadLE32(in + 8), d = LoadLE32(in + 12);
  c -= KeySchedule[2 * kRc6Rounds + 3];
  a -= KeySchedule[2 * kRc6Rounds + 2];
  for (int i = kRc6Rounds; i >= 1; --i) {
    // The shift is undone first. Then b and d are again the words the round only read, so Mix
    // gives the same t and u as in enciphering.
    const Cardinal last = d;
    d = c;
    c = b;
    b = a;
    a = last;
    const Cardinal u = Mix(d), t = Mix(b);
    c = Ror32(c - KeySchedule[2 * i + 1], static_cast<int>(t & 31)) ^ u;
    a = Ror32(a - KeySchedule[2 * i], static_cast<int>(u & 31)) ^ t;
  }
  d -= KeySchedule[1];
  b -= KeySchedule[0];
  Byte* out = static_cast<Byte*>(OutBlock);
  StoreLE32(out, a);
  StoreLE32(out + 4, b);
  StoreLE32(out + 8, c);
  StoreLE32(out + 12, d);
}

// The keys fill 4 and 8 words, so both take the 132 steps set by the 44-word schedule.
bool TPXC_rc6::SelfTest() {
  TPXC_rc6 cipher;
  return BlockAnswersMatch(
      cipher, {{"0123456789abcdef0112233445566778", "02132435465768798a9bacbdcedfe0f1",
                "524e192f4715c6231f51f6367ea43f18"},
               {"0123456789abcdef0112233445566778899aabbccddeeff01032547698badcfe",
                "02132435465768798a9bacbdcedfe0f1", "c8241816f0d7e48920ad16a1674e5d48"}});
}
