// SHA-256 of a byte string, as the lower-case hex text of its 32 bytes
// (over OpenSSL's digest).
#pragma once

#include "platform/rtl/Types.h"

AnsiString SHA256Hex(const AnsiString& Bytes);
