// The Blowfish block core shared by every cipher class built on it: the
// published key schedule and one 8-byte block (two big-endian words) in each
// direction. Stateless: the P-array and S-boxes live with the caller.
#pragma once

#include "platform/rtl/Types.h"

constexpr int kBlowfishPWords = 18;       // the P-array
constexpr int kBlowfishSWords = 4 * 256;  // the four S-boxes, one after the other

// Starts from the published initial values and mixes in the keyBytes key
// bytes, taken cyclically as big-endian words (a keyBytes of 0 leaves the
// subkeys unmixed), then replaces both by repeated encryption of the zero block.
void BlowfishExpandKey(const Byte* key, Integer keyBytes, Cardinal* pArray, Cardinal* sBoxes);

// One block; in may be out.
void BlowfishEncryptBlock(const Cardinal* pArray, const Cardinal* sBoxes, const Byte* in, Byte* out);
void BlowfishDecryptBlock(const Cardinal* pArray, const Cardinal* sBoxes, const Byte* in, Byte* out);
