/*
 * Wraps OpenSSL's key derivation, random generator and constant-time comparison in functions on
 * byte strings, and turns a failure reported by the first two into an exception.
 */
#include "platform/net/PasswordHash.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <stdexcept>

AnsiString Pbkdf2Sha256(const AnsiString& Password, const AnsiString& Salt, Integer Iterations, Integer Bytes) {
  if (Iterations < 1 || Bytes < 1) throw std::invalid_argument("PBKDF2 needs a cost and a length");
  AnsiString key(static_cast<size_t>(Bytes), '\0');
  // Password and salt are passed with their sizes, so a zero byte inside either counts like any
  // other.
  if (PKCS5_PBKDF2_HMAC(Password.data(), static_cast<int>(Password.size()),
                        reinterpret_cast<const unsigned char*>(Salt.data()), static_cast<int>(Salt.size()), Iterations,
                        EVP_sha256(), Bytes, reinterpret_cast<unsigned char*>(key.data())) != 1)
    throw std::runtime_error("PBKDF2 failed");
  return key;
}

AnsiString SecureRandomBytes(Integer Count) {
  // A negative count gives an empty string, as 0 does; neither reaches RAND_bytes.
  AnsiString bytes(static_cast<size_t>(Count < 0 ? 0 : Count), '\0');
  if (!bytes.empty() && RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), Count) != 1)
    throw std::runtime_error("no random bytes");
  return bytes;
}

bool ConstantTimeEqual(const AnsiString& A, const AnsiString& B) {
  if (A.size() != B.size()) return false;
  return A.empty() || CRYPTO_memcmp(A.data(), B.data(), A.size()) == 0;
}
