// Conversion of 8-bit text in a named code page to and from wide text.
//
// The original took the "system ANSI code page" from the machine; Linux has
// none, so text written by the Windows programs (earlier products' files,
// typed passwords, the charset fallbacks of mail) converts as windows-1252,
// the code page those files were written under. Engine text values do not
// come here: they convert through ISO-8859-1 (see Strings.h).
//
// Converters are ICU's, named as ICU names them ("windows-1251", "KOI8-R",
// "ISO-2022-JP"). A character that the target code page cannot hold becomes
// "?", a byte sequence that the source code page does not define becomes
// U+FFFD, as the Windows conversions do with their default characters.
// All routines are thread-safe.
#pragma once

#include "platform/rtl/Types.h"

// True when ICU has a converter of that name.
bool CodePageConverterExists(const char* ConverterName);

// Bytes in the named code page to wide text; an empty result for an unknown
// converter (callers fall back to SystemAnsiToWide, as the original did when
// a conversion gave nothing).
WideString CodePageBytesToWide(const AnsiString& Bytes, const char* ConverterName);
// Wide text to bytes in the named code page; empty for an unknown converter.
AnsiString WideToCodePageBytes(const WideString& Text, const char* ConverterName);

// The system ANSI code page of this port: windows-1252. Its five undefined
// bytes (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the C1 controls of the same
// value and back, as Windows maps them, so every byte string survives a
// round trip.
WideString SystemAnsiToWide(const AnsiString& Bytes);
AnsiString WideToSystemAnsi(const WideString& Text);
