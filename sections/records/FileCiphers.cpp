/*
 * Creates a cipher object for a stored number and keys it from the SHA-1 digest of a text,
 * producing the check block along the way. Enciphering and deciphering must both go through
 * KeyCipherFromText, since a changed step there would leave existing files unreadable.
 */
#include "sections/records/FileCiphers.h"

#include <algorithm>

#include "crypto/PXC_blowfish.h"
#include "crypto/PXC_des.h"
#include "crypto/PXC_rc2.h"
#include "crypto/PXC_rc4.h"
#include "crypto/PXC_rc5.h"
#include "crypto/PXC_rc6.h"
#include "crypto/PXC_rijndael.h"
#include "crypto/PXC_serpent.h"
#include "crypto/PXC_sha1.h"
#include "crypto/PXC_twofish.h"
#include "crypto/SecureFill.h"

std::unique_ptr<TPXC_cipher> CreateFileCipher(Integer Number) {
  switch (Number) {
    case 1: return std::make_unique<TPXC_twofish>();
    case 2: return std::make_unique<TPXC_blowfish>();
    case 3: return std::make_unique<TPXC_rijndael>();
    case 4: return std::make_unique<TPXC_des>();
    case 5: return std::make_unique<TPXC_3des>();
    case 6: return std::make_unique<TPXC_rc2>();
    case 7: return std::make_unique<TPXC_rc4>();
    case 8: return std::make_unique<TPXC_rc5>();
    case 9: return std::make_unique<TPXC_rc6>();
    case 10: return std::make_unique<TPXC_serpent>();
    default: return nullptr;
  }
}

Cardinal FileKeySize(const TPXC_cipher& Cipher) {
  return static_cast<Cardinal>(std::min<Integer>(256, Cipher.MaxKeySize()));
}

void KeyCipherFromText(TPXC_cipher& Cipher, const AnsiString& Text, Byte (&CheckBlock)[CheckBlockSize]) {
  Byte key[CheckBlockSize];
  TZeroOnExit wipeKey(key, sizeof key);
  // The digest fills 20 of the 32 bytes; the other 12 stay 0xFF and are part of a 256-bit key.
  SecureFill(key, 0xFF);
  {
    TPXC_sha1 hash;  // Final leaves no digest state behind
    hash.Init();
    hash.UpdateString(Text);
    hash.Final(key);
  }
  Cipher.Init(key, sizeof key, FileKeySize(Cipher), nullptr, 0);
  std::copy(std::begin(key), std::end(key), std::begin(CheckBlock));
  if (auto* block = dynamic_cast<TPXC_blockcipher*>(&Cipher)) {
    block->SetCipherMode(cmCBC);
    block->EncryptCBC(CheckBlock, CheckBlock, CheckBlockSize);
  } else {
    Cipher.Encrypt(CheckBlock, CheckBlock, CheckBlockSize);
  }
  // Enciphering the check block moved the chaining value or key stream on; without this the
  // content would start from that later state.
  Cipher.Reset();
}

TWipedText::~TWipedText() { SecureFill(FText.data(), FText.size(), 0); }
