// The password generator's rules: random passwords from the chosen classes of
// characters within a length range. Each cycle draws one upper-case letter,
// one lower-case letter, one digit and one symbol of each of two sets, and
// appends one of each chosen class, so the classes come in about equal
// numbers; the password is then shuffled and cut to the maximum.
#pragma once

#include <functional>

#include "platform/rtl/Types.h"

enum class TPassGenCase { Upper, Lower, Mixed };

// The generator window's options, with their defaults.
struct TPassGenOptions {
  TPassGenCase Case = TPassGenCase::Lower;  // "Only UPPERCASE", "Only lowercase", "Mix of Upper and Lower"
  bool Letters = true;                      // "Alphabetical ( A to Z )"
  bool Digits = true;                       // "Numbers ( 0 to 9 )"
  bool Symbols = false;                     // "Symbols ( &@$ )"
  bool Spaces = false;                      // "Spaces"
  Integer MinLength = 32;
  Integer MaxLength = 32;
};

// A source of uniform draws: R(n) gives 0 to n - 1.
using TPassGenRandom = std::function<Integer(Integer n)>;

// The system's secure generator as such a source (platform/win/SecureRandom),
// without bias; raises EOSError when the generator cannot be read.
Integer SecureRandomBelow(Integer n);

// A password by the generator's rules with the draws of Random: empty when no
// class is chosen; otherwise at most MaxLength characters, and exactly that
// many when MinLength equals MaxLength and letters, digits or symbols are on.
// Letters are "A" to "Z" and "a" to "z", digits "0" to "9", symbols
// !"#$%&'()*+,-./ and :;<=>?.
AnsiString GeneratePassword(const TPassGenOptions& Options, const TPassGenRandom& Random = SecureRandomBelow);
