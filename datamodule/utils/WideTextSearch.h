// Exact search of a wide pattern in a wide text, code unit by code unit and
// case-sensitive, from a 1-based start; the section windows walk preview-card
// templates with it ("|~Field=" placeholders and the "|" that closes them).
#pragma once

#include "platform/rtl/Types.h"

// True when the text at Position begins with the whole Pattern; false for an
// empty pattern. Position points into a NUL-terminated text: the comparison
// stops at the text's NUL, so it never reads past the end of the text.
bool WideMatchesAt(const WideString& Pattern, const WideChar* Position);
// The 1-based position of the first Pattern in Text at or after Start; 0 when
// there is none, for an empty pattern and for a Start outside 1..length.
Integer WidePosFrom(const WideString& Pattern, const WideString& Text, Integer Start);
