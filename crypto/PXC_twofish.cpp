/*
 * Expands a Twofish key into subkeys and keyed tables, then encrypts or decrypts single 16-byte
 * blocks with them. Both directions work from the same two arrays, which ExpandKey fills and Wipe
 * overwrites with 0xFF, so a key must be set before a block call. CheckInitialized guards that
 * order in both block methods.
 */
#include "crypto/PXC_twofish.h"

#include <cstring>

#include "crypto/KnownAnswers.h"
#include "crypto/SecureFill.h"
#include "engine/foundations/crypto/TwofishBlock.h"

// The arrays have no initialisers, so this gives them a defined content before a key arrives.
TPXC_twofish::TPXC_twofish() { TPXC_twofish::Wipe(); }

TPXC_twofish::~TPXC_twofish() {
  if (Initialized()) TPXC_twofish::Wipe();
}

void TPXC_twofish::Wipe() {
  SecureFill(SubKeys, 0xFF);
  SecureFill(SBoxes, 0xFF);
  TPXC_blockcipher128::Wipe();
}

void TPXC_twofish::ExpandKey(const Byte* Key, Cardinal Size) {
  static_assert(sizeof(TPXC_twofish::SBoxes) == 4 * kTwofishSWords);
  const int words = Size <= 128 ? 2 : Size <= 192 ? 3 : 4;
  Byte padded[32] = {};
  TZeroOnExit wipe(padded, sizeof(padded));
  // Copies whole bytes over a zeroed buffer. A 160-bit key gives three 64-bit words, of which 20
  // bytes come from the key and 4 stay zero.
  std::memcpy(padded, Key, Size / 8);
  TwofishExpandKey(padded, words, SubKeys, SBoxes[0]);
}

void TPXC_twofish::EncryptECB(const void* InBlock, void* OutBlock) {
  CheckInitialized();
  TwofishEncryptBlock(SubKeys, SBoxes[0], static_cast<const Byte*>(InBlock),
                      static_cast<Byte*>(OutBlock));
}

void TPXC_twofish::DecryptECB(const void* InBlock, void* OutBlock) {
  CheckInitialized();
  TwofishDecryptBlock(SubKeys, SBoxes[0], static_cast<const Byte*>(InBlock),
                      static_cast<Byte*>(OutBlock));
}

bool TPXC_twofish::SelfTest() {
  struct TIterated {
    Cardinal Size;
    const char* Final;  // the ciphertext of the 49th step
  };
  static const TIterated kRuns[] = {{128, "5d9d4eeffa9151575524f115815a12e0"},
                                    {192, "e75449212beef9f4a390bd860a640941"},
                                    {256, "37fe26ff1cf66175f5ddf4c33b97a205"}};
  TPXC_twofish cipher;
  try {
    for (const TIterated& run : kRuns) {
      // Each step's plaintext becomes the front of the next key, its
      // ciphertext the next plaintext.
      Byte key[32] = {}, plain[16] = {}, out[16], back[16];
      for (int step = 0; step < 49; ++step) {
        cipher.Init(key, sizeof(key), run.Size);
        cipher.EncryptECB(plain, out);
        cipher.DecryptECB(out, back);
        if (std::memcmp(back, plain, 16) != 0) return false;
        // Moves the key's front back by 0, 8 or 16 bytes for the three sizes. It must come before
        // the next copy, which overwrites those first 16 bytes.
        std::memmove(key + 16, key, run.Size / 8 - 16);
        std::memcpy(key, plain, 16);
        std::memcpy(plain, out, 16);
      }
      if (HexBytes(run.Final) != AnsiString(reinterpret_cast<char*>(out), 16)) return false;
    }
    cipher.Wipe();
    return true;
  } catch (const Exception&) {
    return false;
  }
}
