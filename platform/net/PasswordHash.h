// A slow salted hash of a password (PBKDF2-HMAC-SHA256 of OpenSSL), random
// bytes for salts, and a comparison whose time does not depend on where two
// byte strings differ.
#pragma once

#include "platform/rtl/Types.h"

// Bytes bytes of PBKDF2-HMAC-SHA256 of Password under Salt.
AnsiString Pbkdf2Sha256(const AnsiString& Password, const AnsiString& Salt, Integer Iterations, Integer Bytes);
// Count bytes of the system's cryptographic random source.
AnsiString SecureRandomBytes(Integer Count);
// Equal lengths and equal bytes; the time depends on the lengths only.
bool ConstantTimeEqual(const AnsiString& A, const AnsiString& B);
