// The Rijndael (AES) block core shared by every cipher class built on it: the
// key expansion for an explicitly chosen key length, and one 16-byte block in
// each direction. Stateless: the schedules live with the caller, which decides
// how a key length maps to a variant and how the schedule is wiped.
#pragma once

#include "platform/rtl/Types.h"

// Round keys of the longest variant (14 rounds), four words a round, per direction.
constexpr int kRijndaelScheduleWords = 4 * (14 + 1);

// key holds 4 * keyWords bytes, keyWords being 4, 6 or 8 (AES-128, -192, -256).
// Fills both schedules of kRijndaelScheduleWords words and returns the rounds
// (10, 12 or 14). The decryption schedule is the equivalent inverse cipher's:
// the round keys in reverse order, the inner ones through InvMixColumns.
Integer RijndaelExpandKey(const Byte* key, int keyWords, Cardinal* encrypt, Cardinal* decrypt);

// One block in the byte order of FIPS 197; in may be out.
void RijndaelEncryptBlock(const Cardinal* encrypt, Integer rounds, const Byte* in, Byte* out);
void RijndaelDecryptBlock(const Cardinal* decrypt, Integer rounds, const Byte* in, Byte* out);
