#include "sections/records/PasswordGenerator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <deque>
#include <vector>

namespace {

// A scripted source: answers the given values in turn and records the range
// of every draw.
class TScript {
public:
  explicit TScript(std::vector<Integer> values) : FValues(values.begin(), values.end()) {}

  std::vector<Integer> Ranges;

  TPassGenRandom Source() {
    return [this](Integer n) {
      Ranges.push_back(n);
      if (FValues.empty()) {
        ADD_FAILURE() << "a draw more than scripted, of range " << n;
        return 0;
      }
      const Integer value = FValues.front();
      FValues.pop_front();
      EXPECT_LT(value, n) << "a scripted value out of its draw's range";
      return value;
    };
  }
  bool Used() const { return FValues.empty(); }

private:
  std::deque<Integer> FValues;
};

const std::vector<Integer> kCycleRanges = {26, 26, 10, 14, 6, 4};

std::vector<Integer> Concat(std::initializer_list<std::vector<Integer>> parts) {
  std::vector<Integer> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

TEST(PasswordGenerator, ScriptedDrawsGiveExactPasswords) {
  const struct {
    const char* what;
    TPassGenOptions options;
    std::vector<Integer> values;
    std::vector<Integer> ranges;
    const char* password;
  } cases[] = {
      {"letters and digits, lower case, 4 characters: the 500-of-1000 rule and the shuffle",
       {TPassGenCase::Lower, true, true, false, false, 4, 4},
       // cycle 1: A b 9 ! : _, lower (499), space draw; cycle 2: Z z 0 . ? _, upper (500), space draw
       {0, 1, 9, 0, 0, 3, 499, 99, 25, 25, 0, 13, 5, 0, 500, 0,
        // the shuffle puts b, 9, z, 0 at 1-based places 1, 1, 2, 4
        0, 0, 1, 3},
       Concat({kCycleRanges, {1000, 100}, kCycleRanges, {1000, 100}, {1, 2, 3, 4}}),
       "9zb0"},
      {"mixed case letters: above the minimum a draw of 85 or more ends the password",
       {TPassGenCase::Mixed, true, false, false, false, 1, 10},
       {2, 0, 0, 0, 0, 0, 600, 0,         // C; length 1 is not above the minimum
        3, 4, 0, 0, 0, 0, 100, 0, 84,     // e; 84 goes on
        23, 0, 0, 0, 0, 0, 999, 0, 85,    // X; 85 ends
        0, 1, 2},                         // the shuffle keeps the order
       Concat({kCycleRanges, {1000, 100}, kCycleRanges, {1000, 100, 100}, kCycleRanges, {1000, 100, 100},
               {1, 2, 3}}),
       "CeX"},
      {"symbols and spaces: above the maximum the cycles end and the cut takes the shuffled front",
       {TPassGenCase::Lower, false, false, true, true, 1, 3},
       {0, 0, 0, 5, 2, 0, 500, 85, 10,    // the first set's & (500), a space (85), 10 goes on
        0, 0, 0, 0, 3, 0, 0, 90, 50,      // the second set's = (below 500), a space; 4 > 3 ends
        0, 1, 0, 3},                      // & ' ' = ' ' shuffled to "=&  " and cut to 3
       Concat({kCycleRanges, {1000, 100, 100}, kCycleRanges, {1000, 100, 100}, {1, 2, 3, 4}}),
       "=& "},
      {"upper case: drawn lower-case letters become capitals, digits stay",
       {TPassGenCase::Upper, true, true, false, false, 2, 2},
       {7, 7, 4, 0, 0, 0, 0, 0, 0, 1},    // h (lower, 0) and 4
       Concat({kCycleRanges, {1000, 100}, {1, 2}}),
       "H4"},
      {"lower case: drawn capitals become small letters",
       {TPassGenCase::Lower, true, false, false, false, 1, 1},
       {7, 7, 4, 0, 0, 0, 900, 0, 0},     // H (upper, 900)
       Concat({kCycleRanges, {1000, 100}, {1}}),
       "h"},
      {"only spaces: a cycle that appends nothing ends the password",
       {TPassGenCase::Lower, false, false, false, true, 8, 8},
       {0, 0, 0, 0, 0, 0, 84},
       Concat({kCycleRanges, {100}}),
       ""},
      {"no class: no draw at all", {TPassGenCase::Mixed, false, false, false, false, 8, 8}, {}, {}, ""},
      {"a maximum of 0: no cycle", {TPassGenCase::Mixed, true, true, true, true, 1, 0}, {}, {}, ""},
  };
  for (const auto& c : cases) {
    TScript script(c.values);
    EXPECT_EQ(GeneratePassword(c.options, script.Source()), c.password) << c.what;
    EXPECT_EQ(script.Ranges, c.ranges) << c.what;
    EXPECT_TRUE(script.Used()) << c.what;
  }
}

TEST(PasswordGenerator, TheLastLetterAndDigitAreDrawnToo) {
  // Every draw at the top of its range: Z, z, 9, the full stop and the question mark.
  const TPassGenRandom top = [](Integer n) { return n - 1; };
  EXPECT_EQ(GeneratePassword({TPassGenCase::Mixed, true, true, true, false, 3, 3}, top).find_first_not_of("Z9."),
            AnsiString::npos);
  const TPassGenRandom bottom = [](Integer) { return 0; };
  const AnsiString low = GeneratePassword({TPassGenCase::Mixed, true, true, true, false, 3, 3}, bottom);
  EXPECT_EQ(AnsiString(low).find_first_not_of("a0:"), AnsiString::npos) << low;
  EXPECT_EQ(GeneratePassword({TPassGenCase::Lower, true, false, false, false, 1, 1}, top), "z");
}

TEST(PasswordGenerator, RealSourceKeepsTheLengthsAndClasses) {
  for (Integer length : {1, 8, 32, 2048}) {
    for (const TPassGenOptions& options :
         {TPassGenOptions{TPassGenCase::Lower, true, true, false, false, length, length},
          TPassGenOptions{TPassGenCase::Mixed, false, false, true, true, length, length},
          TPassGenOptions{TPassGenCase::Upper, true, false, false, true, length, length}})
      EXPECT_EQ(GeneratePassword(options).size(), static_cast<std::size_t>(length));
  }
  EXPECT_EQ(GeneratePassword({TPassGenCase::Mixed, false, false, false, false, 1, 32}), "");
  // A minimum above the maximum: the maximum holds.
  EXPECT_EQ(GeneratePassword({TPassGenCase::Lower, true, true, false, false, 32, 8}).size(), 8u);
  for (int i = 0; i < 50; ++i) {
    const AnsiString digits = GeneratePassword({TPassGenCase::Upper, false, true, false, false, 16, 16});
    EXPECT_EQ(digits.size(), 16u);
    EXPECT_EQ(digits.find_first_not_of("0123456789"), AnsiString::npos) << digits;
    const AnsiString ranged = GeneratePassword({TPassGenCase::Mixed, true, true, true, true, 4, 20});
    EXPECT_GE(ranged.size(), 1u);
    EXPECT_LE(ranged.size(), 20u);
    EXPECT_EQ(ranged.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"
                                       "!\"#$%&'()*+,-.:;<=>? "),
              AnsiString::npos)
        << ranged;
  }
}

TEST(PasswordGenerator, SecureDrawsStayInTheirRangeAndReachEveryValue) {
  for (Integer n : {-5, 0, 1}) EXPECT_EQ(SecureRandomBelow(n), 0);
  for (Integer n : {2, 3, 26, 1000, INT_MAX}) {
    for (int i = 0; i < 200; ++i) {
      const Integer value = SecureRandomBelow(n);
      EXPECT_GE(value, 0);
      EXPECT_LT(value, n);
    }
  }
  // 26 values in 26 000 draws: each is seen about a thousand times; missing one
  // or seeing one twice as often would take a broken source.
  std::vector<int> seen(26);
  for (int i = 0; i < 26000; ++i) ++seen[static_cast<std::size_t>(SecureRandomBelow(26))];
  EXPECT_GT(*std::min_element(seen.begin(), seen.end()), 700);
  EXPECT_LT(*std::max_element(seen.begin(), seen.end()), 1300);
}

}  // namespace
