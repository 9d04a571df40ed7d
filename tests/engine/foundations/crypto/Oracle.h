// An independent implementation of the standard algorithms, for the tests only:
// our own classes must agree with it wherever the algorithm is a published one.
#pragma once

#include "platform/rtl/Types.h"

namespace oracle {

enum class Cipher { AES, Blowfish, Twofish, Square, DES, DES_EDE2, DES_EDE3 };

AnsiString RipeMD128(const AnsiString& message);
AnsiString RipeMD256(const AnsiString& message);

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

}  // namespace oracle
