// The vault password, kept in the data module's protected value "vltps".
// What is stored is a salted slow hash of the trimmed password, in a marked
// form "$pbkdf2-sha256$<cost>$<salt>$<hash>" (Base64 parts), which the
// protected-value store keeps as it stands: nothing there gives the password
// back. A value stored reversibly by an older program ("!" and the
// enciphered text) still unlocks and is replaced by the hash at that moment.
// Every comparison runs in constant time.
#pragma once

#include "platform/rtl/Types.h"

class Tdm;

// The cost of new hashes (PBKDF2 rounds); each stored value keeps its own.
extern Integer VaultPasswordIterations;

// The stored form of Password's hash under a fresh random salt.
WideString HashVaultPassword(const WideString& Password, Integer Iterations);
// Whether Typed, as typed, is the password of Stored: a hash of the marked
// form, or a plain (already deciphered and trimmed) older value.
bool VaultPasswordMatches(const WideString& Stored, const WideString& Typed);
bool IsVaultPasswordHash(const WideString& Stored);

// False without a database or without a password.
bool VaultPasswordIsSet(Tdm& Dm);
// Typed checked against the stored password; an older reversible value that
// matches is rewritten as a hash. False when none is set.
bool CheckVaultPassword(Tdm& Dm, const WideString& Typed);
// Stores the trimmed NewPassword's hash; an empty one removes the password.
// False without a connected database.
bool WriteVaultPassword(Tdm& Dm, const WideString& NewPassword);
