/*
 * Computes reference digests and cipher results with Crypto++. Each cipher function passes With a
 * generic lambda; With turns the run-time Cipher value into a Crypto++ type, the lambda builds the
 * matching mode object from the key and IV, and Run sends the data through it. Every call builds
 * its own object, so no chaining state carries over from one call to the next.
 */
#include "Oracle.h"

#include <crypto++/aes.h>
#include <crypto++/blowfish.h>
#include <crypto++/des.h>
#include <crypto++/modes.h>
#include <crypto++/ripemd.h>
#include <crypto++/square.h>
#include <crypto++/twofish.h>

namespace oracle {
namespace {

using CryptoPP::byte;

// A view, not a copy: the pointer is good only while the string lives and is not changed.
const byte* Bytes(const AnsiString& s) { return reinterpret_cast<const byte*>(s.data()); }

template <class Hash>
AnsiString Digest(const AnsiString& message) {
  Hash hash;
  AnsiString out(Hash::DIGESTSIZE, '\0');
  hash.CalculateDigest(reinterpret_cast<byte*>(out.data()), Bytes(message), message.size());
  return out;
}

// The forwarding reference lets callers pass a named mode object or a temporary. Nothing is
// padded: the output is as long as the input.
template <class Mode>
AnsiString Run(Mode&& mode, const AnsiString& data) {
  AnsiString out(data.size(), '\0');
  if (!data.empty()) mode.ProcessData(reinterpret_cast<byte*>(out.data()), Bytes(data), data.size());
  return out;
}

// Calls f with a default-constructed tag of the algorithm's type.
template <class F>
AnsiString With(Cipher cipher, F&& f) {
  switch (cipher) {
    case Cipher::AES: return f(CryptoPP::AES());
    case Cipher::Blowfish: return f(CryptoPP::Blowfish());
    case Cipher::Twofish: return f(CryptoPP::Twofish());
    case Cipher::Square: return f(CryptoPP::Square());
    case Cipher::DES: return f(CryptoPP::DES());
    case Cipher::DES_EDE2: return f(CryptoPP::DES_EDE2());
    case Cipher::DES_EDE3: return f(CryptoPP::DES_EDE3());
  }
  // Reached only with a value that is none of the enumerators.
  return AnsiString();
}

}  // namespace

AnsiString RipeMD128(const AnsiString& message) { return Digest<CryptoPP::RIPEMD128>(message); }
AnsiString RipeMD256(const AnsiString& message) { return Digest<CryptoPP::RIPEMD256>(message); }

AnsiString EncryptECB(Cipher cipher, const AnsiString& key, const AnsiString& data) {
  return With(cipher, [&](auto tag) {
    // The tag's value is never used; decltype only takes its type.
    typename CryptoPP::ECB_Mode<decltype(tag)>::Encryption mode(Bytes(key), key.size());
    return Run(mode, data);
  });
}

AnsiString DecryptECB(Cipher cipher, const AnsiString& key, const AnsiString& data) {
  return With(cipher, [&](auto tag) {
    typename CryptoPP::ECB_Mode<decltype(tag)>::Decryption mode(Bytes(key), key.size());
    return Run(mode, data);
  });
}

AnsiString CBC(Cipher cipher, const AnsiString& key, const AnsiString& iv, const AnsiString& data,
               bool encrypt) {
  return With(cipher, [&](auto tag) {
    using M = CryptoPP::CBC_Mode<decltype(tag)>;
    // The temporary mode lives until Run has returned. The IV goes in without a length, so it must
    // hold a full block: 16 bytes for AES, 8 for DES.
    if (encrypt) return Run(typename M::Encryption(Bytes(key), key.size(), Bytes(iv)), data);
    return Run(typename M::Decryption(Bytes(key), key.size(), Bytes(iv)), data);
  });
}

AnsiString CFB(Cipher cipher, const AnsiString& key, const AnsiString& iv, const AnsiString& data,
               int feedbackBytes, bool encrypt) {
  return With(cipher, [&](auto tag) {
    using M = CryptoPP::CFB_Mode<decltype(tag)>;
    if (encrypt)
      return Run(typename M::Encryption(Bytes(key), key.size(), Bytes(iv), feedbackBytes), data);
    return Run(typename M::Decryption(Bytes(key), key.size(), Bytes(iv), feedbackBytes), data);
  });
}

AnsiString OFB(Cipher cipher, const AnsiString& key, const AnsiString& iv, const AnsiString& data) {
  return With(cipher, [&](auto tag) {
    using M = CryptoPP::OFB_Mode<decltype(tag)>;
    // OFB XORs the data with a key stream, so this one call both encrypts and decrypts.
    return Run(typename M::Encryption(Bytes(key), key.size(), Bytes(iv)), data);
  });
}

}  // namespace oracle
