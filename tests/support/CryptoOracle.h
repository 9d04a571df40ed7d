// An independent implementation of the standard algorithms, for the tests only:
// our own classes must agree with it wherever the algorithm is a published one.
#pragma once

#include <cstddef>

#include "platform/rtl/Types.h"

namespace oracle {

// RC2 runs with the effective key length 1024 and RC5 with 12 rounds, as the
// program's cipher library has them.
enum class Cipher { AES, Blowfish, Twofish, Square, DES, DES_EDE2, DES_EDE3, RC2, RC5, RC6, Serpent };

AnsiString RipeMD128(const AnsiString& message);
AnsiString RipeMD256(const AnsiString& message);
AnsiString SHA1(const AnsiString& message);

// The RC4 key stream of the key, `size` bytes from its start.
AnsiString RC4Stream(const AnsiString& key, std::size_t size);

// Base64 of RFC 4648 without line breaks.
AnsiString Base64(const AnsiString& data);

// Whole blocks only, each on its own.
AnsiString EncryptECB(Cipher cipher, const AnsiString& key, const AnsiString& data);
AnsiString DecryptECB(Cipher cipher, const AnsiString& key, const AnsiString& data);

// The standard chaining modes without padding: CBC on whole blocks, CFB with a
// feedback of `feedbackBytes` (1 or the block size) and OFB on any length.
AnsiString CBC(Cipher cipher, const AnsiString& key, const AnsiString& iv, const AnsiString& data,
               bool encrypt);
AnsiString CFB(Cipher cipher, const AnsiString& key, const AnsiString& iv, const AnsiString& data,
               int feedbackBytes, bool encrypt);
AnsiString OFB(Cipher cipher, const AnsiString& key, const AnsiString& iv, const AnsiString& data);
// Counter mode with the whole block as a big-endian counter starting at iv.
AnsiString CTR(Cipher cipher, const AnsiString& key, const AnsiString& iv, const AnsiString& data);

}  // namespace oracle
