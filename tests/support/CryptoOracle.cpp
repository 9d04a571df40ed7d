/*
 * Computes reference digests, RC4 key streams, Base64 and block-cipher modes with Crypto++, all as
 * raw byte strings. A cipher call goes through With, which turns the runtime Cipher value into a
 * compile-time type; the caller's lambda builds a mode from that type, keyed by RunKeyed or by the
 * mode's constructor, and Run passes the data through it. Each call builds its own objects, so no
 * state carries over and calls may come in any order.
 */
#include "tests/support/CryptoOracle.h"

// Must precede arc4.h: the CryptoPP::Weak namespace that RC4Stream uses exists only with this
// defined.
#define CRYPTOPP_ENABLE_NAMESPACE_WEAK 1
#include <crypto++/aes.h>
#include <crypto++/algparam.h>
#include <crypto++/arc4.h>
#include <crypto++/base64.h>
#include <crypto++/blowfish.h>
#include <crypto++/des.h>
#include <crypto++/filters.h>
#include <crypto++/modes.h>
#include <crypto++/rc2.h>
#include <crypto++/rc5.h>
#include <crypto++/rc6.h>
#include <crypto++/ripemd.h>
#include <crypto++/serpent.h>
#include <crypto++/sha.h>
#include <crypto++/square.h>
#include <crypto++/twofish.h>

namespace oracle {
namespace {

using CryptoPP::byte;

// The pointer is into s itself, so it holds only while s lives unchanged.
const byte* Bytes(const AnsiString& s) { return reinterpret_cast<const byte*>(s.data()); }

template <class Hash>
AnsiString Digest(const AnsiString& message) {
  // The result is the binary digest, not hexadecimal: 20 bytes for SHA1, 16 for RIPEMD128.
  Hash hash;
  AnsiString out(Hash::DIGESTSIZE, '\0');
  hash.CalculateDigest(reinterpret_cast<byte*>(out.data()), Bytes(message), message.size());
  return out;
}

// Output is as long as the input since nothing is padded, so ECB and CBC data must be whole
// blocks, such as 16 or 32 bytes for AES. The forwarding reference accepts both named modes and
// temporaries.
template <class Mode>
AnsiString Run(Mode&& mode, const AnsiString& data) {
  AnsiString out(data.size(), '\0');
  if (!data.empty()) mode.ProcessData(reinterpret_cast<byte*>(out.data()), Bytes(data), data.size());
  return out;
}

// Keys the mode and runs it; RC5 gets 12 rounds instead of the library's 16.
template <class M>
AnsiString RunKeyed(Cipher cipher, const AnsiString& key, const AnsiString& iv,
                    const AnsiString& data) {
  M mode;
  CryptoPP::AlgorithmParameters params;
  if (cipher == Cipher::RC5) params(CryptoPP::Name::Rounds(), 12);
  // Without this parameter SetKey throws for a mode that requires an IV.
  if (!iv.empty())
    params(CryptoPP::Name::IV(), CryptoPP::ConstByteArrayParameter(Bytes(iv), iv.size()));
  mode.SetKey(Bytes(key), key.size(), params);
  return Run(mode, data);
}

// Calls f with a default-constructed tag of the algorithm's type.
template <class F>
AnsiString With(Cipher cipher, F&& f) {
  // Only the tag's type matters: the lambdas read it with decltype and never key the object.
  switch (cipher) {
    case Cipher::AES: return f(CryptoPP::AES());
    case Cipher::Blowfish: return f(CryptoPP::Blowfish());
    case Cipher::Twofish: return f(CryptoPP::Twofish());
    case Cipher::Square: return f(CryptoPP::Square());
    case Cipher::DES: return f(CryptoPP::DES());
    case Cipher::DES_EDE2: return f(CryptoPP::DES_EDE2());
    case Cipher::DES_EDE3: return f(CryptoPP::DES_EDE3());
    case Cipher::RC2: return f(CryptoPP::RC2());
    case Cipher::RC5: return f(CryptoPP::RC5());
    case Cipher::RC6: return f(CryptoPP::RC6());
    case Cipher::Serpent: return f(CryptoPP::Serpent());
  }
  return AnsiString();
}

}  // namespace

AnsiString RipeMD128(const AnsiString& message) { return Digest<CryptoPP::RIPEMD128>(message); }
AnsiString RipeMD256(const AnsiString& message) { return Digest<CryptoPP::RIPEMD256>(message); }
AnsiString SHA1(const AnsiString& message) { return Digest<CryptoPP::SHA1>(message); }

AnsiString RC4Stream(const AnsiString& key, std::size_t size) {
  CryptoPP::Weak::ARC4 rc4(Bytes(key), key.size());
  // RC4 XORs its stream onto the data, so zero bytes come out as the stream itself.
  return Run(rc4, AnsiString(size, '\0'));
}

AnsiString Base64(const AnsiString& data) {
  std::string out;
  // The true pumps all data and ends the message within the constructor, so out is complete
  // afterwards. The source owns and deletes the attached encoder and sink.
  CryptoPP::StringSource source(data, true,
                                new CryptoPP::Base64Encoder(new CryptoPP::StringSink(out), false));
  return out;
}

AnsiString EncryptECB(Cipher cipher, const AnsiString& key, const AnsiString& data) {
  return With(cipher, [&](auto tag) {
    return RunKeyed<typename CryptoPP::ECB_Mode<decltype(tag)>::Encryption>(cipher, key, "", data);
  });
}

AnsiString DecryptECB(Cipher cipher, const AnsiString& key, const AnsiString& data) {
  return With(cipher, [&](auto tag) {
    return RunKeyed<typename CryptoPP::ECB_Mode<decltype(tag)>::Decryption>(cipher, key, "", data);
  });
}

AnsiString CBC(Cipher cipher, const AnsiString& key, const AnsiString& iv, const AnsiString& data,
               bool encrypt) {
  return With(cipher, [&](auto tag) {
    using M = CryptoPP::CBC_Mode<decltype(tag)>;
    // Only a pointer to the IV is passed, so iv must hold a full block: 16 bytes for AES, 8 for
    // DES.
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
    // OFB XORs a key stream that doesn't depend on the data, so this one direction also decrypts.
    return Run(typename M::Encryption(Bytes(key), key.size(), Bytes(iv)), data);
  });
}

}  // namespace oracle

namespace oracle {

AnsiString CTR(Cipher cipher, const AnsiString& key, const AnsiString& iv, const AnsiString& data) {
  return With(cipher, [&](auto tag) {
    using M = CryptoPP::CTR_Mode<decltype(tag)>;
    // Encryption serves both directions here too, as the counter blocks are only encrypted and
    // XORed.
    return RunKeyed<typename M::Encryption>(cipher, key, iv, data);
  });
}

}  // namespace oracle
