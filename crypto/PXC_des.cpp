/*
 * Supplies single and triple DES as block ciphers. ExpandKey turns the key bytes into one or three
 * schedules, and the ECB pair passes single blocks through them after checking that a key is set.
 * Both classes share the DESSchedule, DESEncrypt and DESDecrypt wrappers, and their schedules stay
 * in the object until Wipe zeroes them.
 */
#include "crypto/PXC_des.h"

#include <cstring>

#include "crypto/KnownAnswers.h"
#include "crypto/SecureFill.h"
#include "engine/foundations/crypto/DESBlock.h"

// ---- TPXC_customdes ---------------------------------------------------------

void TPXC_customdes::DESSchedule(const Byte* Key, Byte* Schedule) { DESKeySchedule(Key, Schedule); }

void TPXC_customdes::DESEncrypt(const Byte* Schedule, const void* In, void* Out) {
  DESPass(Schedule, static_cast<const Byte*>(In), static_cast<Byte*>(Out));
}

// The same schedule serves both directions; the last argument selects deciphering.
void TPXC_customdes::DESDecrypt(const Byte* Schedule, const void* In, void* Out) {
  DESPass(Schedule, static_cast<const Byte*>(In), static_cast<Byte*>(Out), true);
}

// ---- TPXC_des ---------------------------------------------------------------

TPXC_des::TPXC_des() { TPXC_des::Wipe(); }

TPXC_des::~TPXC_des() {
  if (Initialized()) TPXC_des::Wipe();
}

void TPXC_des::Wipe() {
  SecureFill(KeySchedule, 0);
  TPXC_customdes::Wipe();
}

void TPXC_des::ExpandKey(const Byte* Key, Cardinal Size) {
  static_assert(sizeof(TPXC_des::KeySchedule) == kDESScheduleBytes);
  // A shorter key is filled up with zero bytes: Size 40 copies 5 and leaves 3 zero. The copy fits
  // only while MaxKeySize is at most 64.
  Byte key[8] = {};
  TZeroOnExit wipe(key, sizeof(key));
  std::memcpy(key, Key, Size / 8);
  DESSchedule(key, KeySchedule);
}

void TPXC_des::EncryptECB(const void* InBlock, void* OutBlock) {
  CheckInitialized();
  DESEncrypt(KeySchedule, InBlock, OutBlock);
}

void TPXC_des::DecryptECB(const void* InBlock, void* OutBlock) {
  CheckInitialized();
  DESDecrypt(KeySchedule, InBlock, OutBlock);
}

bool TPXC_des::SelfTest() {
  TPXC_des cipher;
  return BlockAnswersMatch(cipher, {{"0123456789abcdef", "4e6f772069732074", "3fa40e8a984d4815"},
                                    {"0101010101010101", "8000000000000000", "95f8a5e5dd31d900"}});
}

// ---- TPXC_3des --------------------------------------------------------------

TPXC_3des::TPXC_3des() { TPXC_3des::Wipe(); }

TPXC_3des::~TPXC_3des() {
  if (Initialized()) TPXC_3des::Wipe();
}

void TPXC_3des::Wipe() {
  SecureFill(KeySchedule1, 0);
  SecureFill(KeySchedule2, 0);
  SecureFill(KeySchedule3, 0);
  TPXC_customdes::Wipe();
}

void TPXC_3des::ExpandKey(const Byte* Key, Cardinal Size) {
  Byte key[24] = {};
  TZeroOnExit wipe(key, sizeof(key));
  std::memcpy(key, Key, Size / 8);
  DESSchedule(key, KeySchedule1);
  DESSchedule(key + 8, KeySchedule2);
  // Up to 128 bits the first key serves again as the third. A 64-bit key therefore has eight zero
  // bytes as its second key.
  if (Size <= 128)
    std::memcpy(KeySchedule3, KeySchedule1, sizeof(KeySchedule3));
  else
    DESSchedule(key + 16, KeySchedule3);
}

// The middle pass deciphers, so equal first and second keys cancel out and leave single DES under
// the third. Only the first pass reads InBlock, so it may be the same buffer as OutBlock.
void TPXC_3des::EncryptECB(const void* InBlock, void* OutBlock) {
  CheckInitialized();
  DESEncrypt(KeySchedule1, InBlock, OutBlock);
  DESDecrypt(KeySchedule2, OutBlock, OutBlock);
  DESEncrypt(KeySchedule3, OutBlock, OutBlock);
}

void TPXC_3des::DecryptECB(const void* InBlock, void* OutBlock) {
  CheckInitialized();
  // Undoes the three passes from last to first, each with the opposite operation.
  DESDecrypt(KeySchedule3, InBlock, OutBlock);
  DESEncrypt(KeySchedule2, OutBlock, OutBlock);
  DESDecrypt(KeySchedule1, OutBlock, OutBlock);
}

bool TPXC_3des::SelfTest() {
  TPXC_3des cipher;
  // The 48 digits make a 192-bit key, so this run covers a separately expanded third schedule.
  return BlockAnswersMatch(cipher, {{"0123456789abcdef23456789abcdef01456789abcdef0123",
                                     "5468652071756663", "a826fd8ce53b855f"}});
}
