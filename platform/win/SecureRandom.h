// The operating system's cryptographically secure random generator, the
// source of every key, salt and key-check byte the program makes.
#pragma once

#include "platform/rtl/Types.h"

// Fills count bytes from the kernel's generator. Answers false with the last
// error set (Errors.h) when the generator cannot be read; the buffer must then
// not be used as key material.
Boolean SecureRandomBytes(void* buffer, NativeUInt count);
