// The cipher library's Base64 codec (RFC 4648 alphabet, "=" padding, no line
// breaks). Stored protected values and cipher strings depend on it exactly:
// the decoder validates nothing, so text the encoder did not write gives wrong
// bytes rather than an error.
#pragma once

#include "platform/rtl/Types.h"

// Writes ((Size + 2) div 3) * 4 characters to Output and returns that count.
Cardinal Base64Encode(const void* Input, void* Output, Cardinal Size);

// Decodes Size div 4 groups of four characters (a shorter rest is ignored) and
// returns the bytes written, at most (Size div 4) * 3. "=" ends a group's bytes
// early but not the decoding: a group after a padded group still decodes. A
// character outside the alphabet takes its place in the group with the value 0.
Cardinal Base64Decode(const void* Input, void* Output, Cardinal Size);

AnsiString Base64EncodeStr(const AnsiString& Text);
AnsiString Base64DecodeStr(const AnsiString& Text);
