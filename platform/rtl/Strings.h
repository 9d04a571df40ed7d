// Text conversions and the 1-based string routines of the run-time library.
//
// Two fixed mappings stand in for the system code page:
//  - engine text values: ANSI <-> wide through ISO-8859-1 (exact below U+0100);
//  - file names, paths and text files: UTF-8 <-> UTF-16.
// No conversion throws or crashes on malformed input; what cannot be mapped
// becomes '?' (to ANSI) or U+FFFD (to wide, and for lone surrogates in UTF-8).
//
// Positions and lengths are 1-based Integers as the original's routines take
// them; out-of-range arguments are clamped the way the original clamps them.
#pragma once

#include "platform/rtl/Types.h"

// ---- ISO-8859-1 ----------------------------------------------------------
// Each byte becomes the code unit of the same value.
WideString AnsiToWide(const AnsiString& s);
// Units below U+0100 become that byte; any other character (a surrogate pair
// counts as one) becomes '?'.
AnsiString WideToAnsi(const WideString& s);
// True when every unit is below U+0100, so WideToAnsi loses nothing.
bool IsAnsiText(const WideString& s);

// ---- UTF-8 ---------------------------------------------------------------
// UTF-16 to UTF-8; a lone surrogate is written as U+FFFD.
AnsiString UTF8Encode(const WideString& s);
// UTF-8 to UTF-16 with surrogate pairs for supplementary characters. Every
// ill-formed subsequence (stray continuation byte, overlong form, encoded
// surrogate, value above U+10FFFF, truncated sequence) becomes one U+FFFD.
WideString UTF8Decode(const AnsiString& s);

// ---- 1-based routines, for both string kinds -----------------------------
// Count characters from Index; Index below 1 counts as 1, a count running past
// the end stops there, Index past the end or Count <= 0 gives "".
AnsiString Copy(const AnsiString& s, Integer index, Integer count);
WideString Copy(const WideString& s, Integer index, Integer count);
// Position of the first occurrence of Sub in S, 0 when absent or Sub is empty.
Integer Pos(const AnsiString& sub, const AnsiString& s);
Integer Pos(const WideString& sub, const WideString& s);
// Removes Count characters from Index; nothing when Index is outside 1..Length
// or Count <= 0.
void Delete(AnsiString& s, Integer index, Integer count);
void Delete(WideString& s, Integer index, Integer count);
// Inserts Sub before position Index; Index below 1 inserts in front, past the
// end appends.
void Insert(const AnsiString& sub, AnsiString& s, Integer index);
void Insert(const WideString& sub, WideString& s, Integer index);

// Remove the characters with codes 0..32 from both ends, the start, the end.
AnsiString Trim(const AnsiString& s);
WideString Trim(const WideString& s);
AnsiString TrimLeft(const AnsiString& s);
WideString TrimLeft(const WideString& s);
AnsiString TrimRight(const AnsiString& s);
WideString TrimRight(const WideString& s);

// Count copies of Ch; Count <= 0 gives "".
AnsiString StringOfChar(AnsiChar ch, Integer count);
WideString StringOfChar(WideChar ch, Integer count);

enum TReplaceFlag : Byte { rfReplaceAll = 1, rfIgnoreCase = 2 };
using TReplaceFlags = Byte;
// Replaces the first (or with rfReplaceAll every) occurrence of OldPattern.
// With rfIgnoreCase the match is made on AnsiUpperCase / WideUpperCase forms.
// An empty OldPattern leaves S unchanged.
AnsiString StringReplace(const AnsiString& s, const AnsiString& oldPattern,
                         const AnsiString& newPattern, TReplaceFlags flags);
WideString StringReplace(const WideString& s, const WideString& oldPattern,
                         const WideString& newPattern, TReplaceFlags flags);

// S in single quotes with every embedded quote doubled.
AnsiString QuotedStr(const AnsiString& s);
WideString QuotedStr(const WideString& s);
