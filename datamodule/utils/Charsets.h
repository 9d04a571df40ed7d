// The charset table of mail: MIME character-set names, Windows code-page
// numbers, the font character set that suits each code page, and text
// conversion between wide text and a code page.
//
// The table is the 36 built-in rows, fixed at compile time; lookups scan it
// from the first row and take the first match. Code pages convert through
// the run-time library's named converters (platform/rtl/CodePages.h); code
// page 0 and every failed conversion use the system ANSI code page of this
// port, windows-1252. All routines are thread-safe.
#pragma once

#include <span>

#include "platform/rtl/Types.h"

struct TCharsetRec {
  const char* Description;
  Integer CodePage;
  Byte FontCharset;
  const char* MimeName;
};

// US-ASCII: the code page of rows 0 and 1 and of names the table lacks.
inline constexpr Integer DefaultCodePage = 20127;
// Code page 0 stands for the system ANSI code page, as on Windows.
inline constexpr Integer SystemAnsiCodePage = 1252;

std::span<const TCharsetRec> CharsetTable();

// A MIME name to a code page: "us-ascii" (any case) gives the default code
// page; "windows-N" gives N without a lookup (1252 when N is no number, the
// table's answer when it is 0); other names are looked up ignoring ASCII case;
// the default code page when no row has the name.
Integer CharsetToCodePage(const AnsiString& Charset);
// The MIME name of the first row with the code page; empty when none.
AnsiString CodePageToCharset(Integer CodePage);
// The font character set of the first row with the code page; 0 for UTF-8
// (65001) and for code pages without a row.
Byte CodePageToFontCharset(Integer CodePage);

// Wide text to bytes in a code page (-1: the default code page, 0: the system
// ANSI code page). Characters the code page lacks become "?". When the code
// page has no converter, or converting gives nothing, the text converts to
// the system ANSI code page instead.
AnsiString WideToCodePage(const WideString& Text, Integer CodePage);
// Bytes in a code page to wide text, with the same code pages and fallback.
WideString CodePageToWide(const AnsiString& Bytes, Integer CodePage);

// The default ANSI code page of a Windows locale number. Linux has no such
// locales: every locale answers the system ANSI code page.
Integer GetLocaleAnsiCodePage(Cardinal Locale);
