// The Twofish block core shared by every cipher class built on it: the
// published key schedule with fully keyed S-boxes for an explicitly chosen key
// length, and one 16-byte block (four little-endian words) in each direction.
// Stateless: the subkeys and S-boxes live with the caller. The fixed tables
// (q0, q1 and the MDS columns) are constant data made at compile time.
#pragma once

#include "platform/rtl/Types.h"

constexpr int kTwofishSubKeys = 40;       // 8 whitening words and 32 round words
constexpr int kTwofishSWords = 4 * 256;   // the key-dependent S-boxes times the MDS matrix

// key holds 8 * keyWords bytes, keyWords being 2, 3 or 4 (128-, 192-, 256-bit).
void TwofishExpandKey(const Byte* key, int keyWords, Cardinal* subKeys, Cardinal* sBoxes);

// One block; in may be out.
void TwofishEncryptBlock(const Cardinal* subKeys, const Cardinal* sBoxes, const Byte* in, Byte* out);
void TwofishDecryptBlock(const Cardinal* subKeys, const Cardinal* sBoxes, const Byte* in, Byte* out);
