/*
 * Produces random passwords from a replaceable source of draws, with SecureRandomBelow as the
 * default. GeneratePassword collects characters in cycles, applies the letter case, shuffles the
 * result and cuts it to the maximum. Neither function keeps state between calls.
 */
#include "sections/records/PasswordGenerator.h"

#include <limits>

#include "platform/win/Errors.h"
#include "platform/win/SecureRandom.h"

Integer SecureRandomBelow(Integer n) {
  if (n <= 1) return 0;
  // Values from the largest multiple of n up would favour the small results;
  // they are drawn again.
  const Cardinal range = static_cast<Cardinal>(n);
  // For n = 10 the limit is 4294967290, so the six highest values are rejected and each digit
  // keeps an equal share.
  const Cardinal limit = std::numeric_limits<Cardinal>::max() - std::numeric_limits<Cardinal>::max() % range;
  for (;;) {
    Cardinal value = 0;
    // Without the raise, a failed read would pass the preset 0 off as a random result.
    if (!SecureRandomBytes(&value, sizeof value)) RaiseLastOSError();
    if (value < limit) return static_cast<Integer>(value % range);
  }
}

AnsiString GeneratePassword(const TPassGenOptions& Options, const TPassGenRandom& Random) {
  auto draw = [&](Integer n, char first) { return static_cast<char>(first + Random(n)); };
  AnsiString password;
  if (Options.Letters || Options.Digits || Options.Symbols || Options.Spaces) {
    while (static_cast<Integer>(password.size()) < Options.MaxLength) {
      const std::size_t before = password.size();
      // These draws happen whatever classes are chosen. The symbol draws cover '!' to '.' and ':'
      // to '?'.
      const char upper = draw(26, 'A');
      const char lower = draw(26, 'a');
      const char digit = draw(10, '0');
      const char symbol = draw(14, '!');
      const char symbol2 = draw(6, ':');
      Random(4);  // a draw the rules make and never use; it keeps the sequence of draws
      if (Options.Letters) password += Random(1000) < 500 ? lower : upper;
      if (Options.Digits) password += digit;
      if (Options.Symbols) password += Random(1000) < 500 ? symbol2 : symbol;
      // The draw stands first so that it is made even with spaces off; 85 to 99 gives a 15 percent
      // chance.
      if (Random(100) >= 85 && Options.Spaces) password += ' ';
      const auto length = static_cast<Integer>(password.size());
      // Once past the minimum, each cycle has a 15 percent chance of being the last.
      if (length > Options.MinLength && Random(100) >= 85) break;
      if (length > Options.MaxLength) break;
      // Reached with spaces as the only class: the first cycle without a space ends the loop, so
      // the result may be empty.
      if (password.size() == before) break;
    }
  }
  for (char& c : password) {
    if (Options.Case == TPassGenCase::Upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (Options.Case == TPassGenCase::Lower && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  // Inserting each character at a uniformly drawn place makes all orders equally likely.
  AnsiString shuffled;
  for (char c : password) {
    const auto at = static_cast<std::size_t>(Random(static_cast<Integer>(shuffled.size()) + 1));
    shuffled.insert(shuffled.begin() + static_cast<std::ptrdiff_t>(at), c);
  }
  // Cutting follows the shuffle, so the loss falls on a random character: three classes reach 33
  // for a maximum of 32. A negative maximum must not become a huge unsigned size.
  if (Options.MaxLength < static_cast<Integer>(shuffled.size()))
    shuffled.resize(Options.MaxLength > 0 ? static_cast<std::size_t>(Options.MaxLength) : 0);
  return shuffled;
}
