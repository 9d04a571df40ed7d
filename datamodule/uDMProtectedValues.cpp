// Tdm's protected key/value store: the cipher of the protected values.
#include <algorithm>
#include <cstring>
#include <vector>

#include "crypto/Base64.h"
#include "crypto/PXC_rijndael.h"
#include "crypto/SecureFill.h"
#include "datamodule/ProtectedValueKey.h"
#include "datamodule/uDM.h"
#include "platform/rtl/CodePages.h"

namespace {

constexpr Cardinal BlockBytes = 16;

// The cipher under the protected-value key: AES-128 (the 16 key characters
// in a zero-filled 32-byte key buffer, of which a 128-bit key takes the first
// 16) in CBC mode, with the same 16 characters as initialisation vector.
void InitProtectedValueCipher(TPXC_rijndael& Cipher) {
  const AnsiString& key = ProtectedValueKey();
  Byte keyBuffer[32] = {};
  TZeroOnExit wipeKey(keyBuffer, sizeof(keyBuffer));
  std::memcpy(keyBuffer, key.data(), std::min<size_t>(key.size(), sizeof(keyBuffer)));
  Cipher.Init(keyBuffer, sizeof(keyBuffer), 128, key.data(), static_cast<Cardinal>(key.size()));
  Cipher.SetCipherMode(cmCBC);
}

}  // namespace

AnsiString Tdm::EncryptProtectedValue(const WideString& Text) const {
  AnsiString bytes = WideToSystemAnsi(Text);
  const size_t blocks = bytes.empty() ? 1 : (bytes.size() + BlockBytes - 1) / BlockBytes;
  bytes.resize(blocks * BlockBytes, '\0');
  TZeroOnExit wipePlain(bytes.data(), bytes.size());
  TPXC_rijndael cipher;
  InitProtectedValueCipher(cipher);
  AnsiString enciphered(bytes.size(), '\0');
  cipher.Encrypt(bytes.data(), enciphered.data(), static_cast<Cardinal>(bytes.size()));
  return Base64EncodeStr(enciphered);
}

WideString Tdm::DecryptProtectedValue(const AnsiString& Text) const {
  AnsiString bytes = Base64DecodeStr(Text);
  TZeroOnExit wipePlain(bytes.data(), bytes.size());
  TPXC_rijndael cipher;
  InitProtectedValueCipher(cipher);
  cipher.Decrypt(bytes.data(), bytes.data(), static_cast<Cardinal>(bytes.size()));
  return SystemAnsiToWide(bytes);
}
