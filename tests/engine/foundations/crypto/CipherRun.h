// Running our cipher classes on byte strings, for the cipher and mode tests.
#pragma once

#include <memory>
#include <vector>

#include "engine/foundations/crypto/Cipher.h"

// Encodes or decodes data in one message, in pieces of the given sizes (the
// rest in one last call), in place or into a separate buffer.
inline AnsiString RunCipher(const TCRXCipherClass& cls, TCipherMode mode, const AnsiString& key,
                            const AnsiString& iv, const AnsiString& data, bool encode,
                            bool inPlace = true, const std::vector<std::size_t>& pieces = {}) {
  std::unique_ptr<TCRXCipher> cipher = cls.Create();
  cipher->SetMode(mode);
  cipher->Setup(key, iv, 0xFF);
  AnsiString work = data;
  AnsiString out(data.size(), '\0');
  std::size_t at = 0;
  auto step = [&](std::size_t n) {
    char* dst = inPlace ? work.data() + at : out.data() + at;
    if (encode)
      cipher->Encode(work.data() + at, dst, static_cast<Integer>(n));
    else
      cipher->Decode(work.data() + at, dst, static_cast<Integer>(n));
    at += n;
  };
  for (std::size_t piece : pieces)
    if (at + piece <= data.size()) step(piece);
  if (at < data.size()) step(data.size() - at);
  return inPlace ? work : out;
}

// Whole blocks through the block functions of a class, each on its own, in place.
inline AnsiString EncodeBlocks(const TCRXCipherClass& cls, const AnsiString& key,
                               const AnsiString& data) {
  return RunCipher(cls, cmECBx, key, "", data, true);
}
inline AnsiString DecodeBlocks(const TCRXCipherClass& cls, const AnsiString& key,
                               const AnsiString& data) {
  return RunCipher(cls, cmECBx, key, "", data, false);
}
