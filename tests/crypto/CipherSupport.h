// Running the library's ciphers on byte strings, for the cipher tests.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "crypto/PXC_cipher.h"
#include "tests/support/CryptoOracle.h"
#include "tests/engine/foundations/crypto/TestBytes.h"

inline const Byte* B(const AnsiString& s) { return reinterpret_cast<const Byte*>(s.data()); }

// Init with the whole key (Size = its bit length unless given) and an IV or none.
inline void InitKey(TPXC_cipher& cipher, const AnsiString& key, Cardinal size = 0,
                    const AnsiString* iv = nullptr) {
  cipher.Init(key.data(), static_cast<Cardinal>(key.size()),
              size != 0 ? size : static_cast<Cardinal>(8 * key.size()),
              iv != nullptr ? iv->data() : nullptr,
              iv != nullptr ? static_cast<Cardinal>(iv->size()) : 0);
}

// Whole blocks through EncryptECB or DecryptECB, each on its own.
inline AnsiString ECB(TPXC_blockcipher& cipher, const AnsiString& data, bool encrypt) {
  AnsiString out = data;
  const std::size_t b = static_cast<std::size_t>(cipher.BlockSize() / 8);
  for (std::size_t at = 0; at + b <= out.size(); at += b) {
    if (encrypt)
      cipher.EncryptECB(out.data() + at, out.data() + at);
    else
      cipher.DecryptECB(out.data() + at, out.data() + at);
  }
  return out;
}

using TModeOperation = void (TPXC_blockcipher::*)(const void*, void*, Cardinal);

// data through one mode operation in calls of the given sizes (the rest in
// one last call), in place or into a second buffer.
inline AnsiString RunMode(TPXC_blockcipher& cipher, TModeOperation operation,
                          const AnsiString& data, const std::vector<std::size_t>& pieces = {},
                          bool inPlace = true) {
  AnsiString work = data;
  AnsiString out(data.size(), '\0');
  std::size_t at = 0;
  auto step = [&](std::size_t n) {
    char* destination = inPlace ? work.data() + at : out.data() + at;
    (cipher.*operation)(work.data() + at, destination, static_cast<Cardinal>(n));
    at += n;
  };
  for (std::size_t piece : pieces)
    if (at + piece <= data.size()) step(piece);
  if (at < data.size()) step(data.size() - at);
  return inPlace ? work : out;
}

// data through Encrypt or Decrypt in calls of exactly the given sizes, in place.
inline AnsiString RunPieces(TPXC_cipher& cipher, const AnsiString& data,
                            const std::vector<std::size_t>& sizes, bool encrypt = true) {
  AnsiString out = data;
  std::size_t at = 0;
  for (std::size_t n : sizes) {
    if (encrypt)
      cipher.Encrypt(out.data() + at, out.data() + at, static_cast<Cardinal>(n));
    else
      cipher.Decrypt(out.data() + at, out.data() + at, static_cast<Cardinal>(n));
    at += n;
  }
  return out;
}

// One class of the library: how to make it, its identity, and what the
// oracle calls it (none for RC4).
struct TCipherKind {
  const char* Name;
  std::function<std::unique_ptr<TPXC_cipher>()> Make;
  const char* Algorithm;
  Integer Id;
  Integer BlockSize;  // -1: no blocks
  Integer MaxKeySize;
  std::function<bool()> SelfTest;
  bool HasOracle;
  oracle::Cipher Oracle;
};

const std::vector<TCipherKind>& CipherKinds();

inline std::unique_ptr<TPXC_blockcipher> AsBlock(std::unique_ptr<TPXC_cipher> cipher) {
  return std::unique_ptr<TPXC_blockcipher>(static_cast<TPXC_blockcipher*>(cipher.release()));
}
