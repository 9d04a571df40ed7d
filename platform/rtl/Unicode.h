// Case mapping and comparison of text.
//
// Linguistic comparison always uses one fixed collation, the root collation,
// and never the process locale: index pages store key order, so the order
// must not change with the machine. Case-sensitive comparison uses tertiary
// strength (lower case sorts before upper case, "abc" < "abc "), the
// case-insensitive one secondary strength (case ignored, accents kept).
// ANSI text takes part through ISO-8859-1.
//
// Case mapping keeps the length: it maps code point by code point with the
// simple Unicode mappings (no locale tailoring), and a character whose mapping
// would change the length in code units stays as it is. ANSI case mapping
// keeps a character whose case partner lies outside ISO-8859-1 (such as the
// y with diaeresis, the micro sign and the sharp s).
//
// The compare routines return -1, 0 or 1; all routines are thread-safe.
#pragma once

#include "platform/rtl/Types.h"

// ---- UTF-16 code units -----------------------------------------------------
constexpr bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
constexpr bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// ---- wide text, root collation -------------------------------------------
Integer WideCompareStr(const WideString& s1, const WideString& s2);
Integer WideCompareText(const WideString& s1, const WideString& s2);
WideString WideUpperCase(const WideString& s);
WideString WideLowerCase(const WideString& s);

// ---- ANSI text through ISO-8859-1, root collation ------------------------
Integer AnsiCompareStr(const AnsiString& s1, const AnsiString& s2);
Integer AnsiCompareText(const AnsiString& s1, const AnsiString& s2);
// AnsiCompareText(s1, s2) == 0. Names are looked up by it many times per
// dataset open, so texts of printable ASCII are compared by folding their
// letters, and stop at the first pair that differs: every such character
// has a primary weight of its own in the root collation, so the collator
// would say the same. A text with any other character goes to the collator
// unless a pair before it differs already.
bool AnsiSameText(const AnsiString& s1, const AnsiString& s2);
AnsiString AnsiUpperCase(const AnsiString& s);
AnsiString AnsiLowerCase(const AnsiString& s);

// ---- ASCII only, ordinal -------------------------------------------------
// Only 'a'..'z' and 'A'..'Z' change; other bytes stay.
AnsiString UpperCase(const AnsiString& s);
AnsiString LowerCase(const AnsiString& s);
// Ordinal byte comparison: the difference of the first differing bytes (as
// unsigned values) or of the lengths; negative, zero or positive.
Integer CompareStr(const AnsiString& s1, const AnsiString& s2);
// The same after folding ASCII letters to upper case.
Integer CompareText(const AnsiString& s1, const AnsiString& s2);
bool SameText(const AnsiString& s1, const AnsiString& s2);
