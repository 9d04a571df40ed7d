/*
 * Adapts the shared Rijndael block functions to the cipher interface. ExpandKey pads the key and
 * builds two schedules together with their round count; enciphering reads one schedule and
 * deciphering the other. The three fields belong together and are set and wiped as a unit.
 */
#include "crypto/PXC_rijndael.h"

#include <cstring>

#include "crypto/KnownAnswers.h"
#include "crypto/SecureFill.h"
#include "engine/foundations/crypto/RijndaelBlock.h"

TPXC_rijndael::TPXC_rijndael() { TPXC_rijndael::Wipe(); }

TPXC_rijndael::~TPXC_rijndael() {
  if (Initialized()) TPXC_rijndael::Wipe();
}

void TPXC_rijndael::Wipe() {
  SecureFill(&NumRounds, sizeof(NumRounds), 0);
  SecureFill(RoundKeys, 0);
  SecureFill(InvRoundKeys, 0);
  TPXC_blockcipher128::Wipe();
}

void TPXC_rijndael::ExpandKey(const Byte* Key, Cardinal Size) {
  // RijndaelExpandKey fills arrays declared here, so a size that no longer matches its constant
  // must stop the build.
  static_assert(sizeof(TPXC_rijndael::RoundKeys) == 4 * kRijndaelScheduleWords);
  const Cardinal bytes = Size / 8;
  // Whole bytes decide: 136 bits are 17 bytes and move up to six words.
  const int words = bytes <= 16 ? 4 : bytes <= 24 ? 6 : 8;
  Byte padded[32] = {};
  TZeroOnExit wipe(padded, sizeof(padded));
  // At most 32 bytes fit, so Size must not exceed 256.
  std::memcpy(padded, Key, bytes);
  NumRounds = RijndaelExpandKey(padded, words, RoundKeys, InvRoundKeys);
}

void TPXC_rijndael::EncryptECB(const void* InBlock, void* OutBlock) {
  CheckInitialized();
  RijndaelEncryptBlock(RoundKeys, NumRounds, static_cast<const Byte*>(InBlock),
                       static_cast<Byte*>(OutBlock));
}

void TPXC_rijndael::DecryptECB(const void* InBlock, void* OutBlock) {
  CheckInitialized();
  // Takes the inverse schedule; RoundKeys would not fit this form of the cipher.
  RijndaelDecryptBlock(InvRoundKeys, NumRounds, static_cast<const Byte*>(InBlock),
                       static_cast<Byte*>(OutBlock));
}

// Together the vectors reach all three word counts of ExpandKey: 4, 6 and 8.
bool TPXC_rijndael::SelfTest() {
  TPXC_rijndael cipher;
  return BlockAnswersMatch(
      cipher,
      {{"000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff",
        "69c4e0d86a7b0430d8cdb78070b4c55a"},
       {"000102030405060708090a0b0c0d0e0f1011121314151617", "00112233445566778899aabbccddeeff",
        "dda97ca4864cdfe06eaf70a0ec0d7191"},
       {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
        "00112233445566778899aabbccddeeff", "8ea2b7ca516745bfeafc49904b496089"}});
}
