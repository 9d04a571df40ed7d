/*
 * Hashes a byte string through OpenSSL and spells the digest out as hex text, raising when the
 * library reports a failure.
 */
#include "platform/net/IdHashSHA256.h"

#include <openssl/evp.h>

#include <stdexcept>

AnsiString SHA256Hex(const AnsiString& Bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(Bytes.data(), Bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1)
    throw std::runtime_error("SHA-256 failed");
  static constexpr char hex[] = "0123456789abcdef";
  AnsiString text;
  text.reserve(length * 2);
  for (unsigned int i = 0; i < length; ++i) {
    // High half first: the byte 0x3a becomes "3a".
    text += hex[digest[i] >> 4];
    text += hex[digest[i] & 15];
  }
  return text;
}
