/*
 * Fits the Blowfish block functions into the block-cipher framework. The inherited Init calls
 * ExpandKey to fill the schedule, after which the ECB pair handles the single blocks that the
 * chaining modes ask for.
 */
#include "crypto/PXC_blowfish.h"

#include "crypto/KnownAnswers.h"
#include "crypto/SecureFill.h"
#include "engine/foundations/crypto/BlowfishBlock.h"

TPXC_blowfish::TPXC_blowfish() { TPXC_blowfish::Wipe(); }

TPXC_blowfish::~TPXC_blowfish() {
  // Wipe also clears the initialised flag, so the base destructor finds nothing left to do.
  if (Initialized()) TPXC_blowfish::Wipe();
}

void TPXC_blowfish::Wipe() {
  SecureFill(SBoxes, 0xFF);
  SecureFill(PArray, 0xFF);
  TPXC_blockcipher64::Wipe();
}

void TPXC_blowfish::ExpandKey(const Byte* Key, Cardinal Size) {
  // SBoxes[0] is passed as one flat run of words, so the four tables together must have exactly
  // the expected size.
  static_assert(sizeof(TPXC_blowfish::SBoxes) == 4 * kBlowfishSWords);
  BlowfishExpandKey(Key, static_cast<Integer>(Size / 8), PArray, SBoxes[0]);
}

void TPXC_blowfish::EncryptECB(const void* InBlock, void* OutBlock) {
  CheckInitialized();
  BlowfishEncryptBlock(PArray, SBoxes[0], static_cast<const Byte*>(InBlock),
                       static_cast<Byte*>(OutBlock));
}

void TPXC_blowfish::DecryptECB(const void* InBlock, void* OutBlock) {
  CheckInitialized();
  BlowfishDecryptBlock(PArray, SBoxes[0], static_cast<const Byte*>(InBlock),
                       static_cast<Byte*>(OutBlock));
}

bool TPXC_blowfish::SelfTest() {
  TPXC_blowfish cipher;
  return BlockAnswersMatch(cipher, {{"0000000000000000", "0000000000000000", "4ef997456198dd78"},
                                    {"0123456789abcdef", "1111111111111111", "61f9c3802281b096"}});
}
