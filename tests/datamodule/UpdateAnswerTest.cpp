// The update check's reading of a version page: random answers built from
// pieces whose fate is known (kept, dropped, ending the line) against a
// model of the rule, with a fixed seed here and long runs in scripts/fuzz.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>

#include "datamodule/UpdateCheck.h"
#include "platform/rtl/Strings.h"

namespace update_answer_test {

struct TPiece {
  const char* Bytes;
  const char16_t* Kept;  // what the line keeps of it
  bool EndsLine;
};

const TPiece Pieces[] = {
    {"Vellumix", u"Vellumix", false}, {" ", u" ", false},       {"1.2", u"1.2", false},
    {"<b>", u"<b>", false},           {"\x01", u"", false},     {"\x1b[0m", u"[0m", false},
    {"\t", u"", false},               {"\x7f", u"", false},     {"\xc3\xa9", u"\u00e9", false},
    {"\xe2\x82\xac", u"\u20ac", false}, {"\xf0\x9f\x98\x80", u"", false}, {"\xff", u"", false},
    {"\r\n", u"", true},              {"\n", u"", true},        {"\r", u"", true},
    {"AAAAAAAAAAAAAAAAAAAA", u"AAAAAAAAAAAAAAAAAAAA", false},
};

WideString ModelTrim(WideString S) {
  while (!S.empty() && S.front() == u' ') S.erase(S.begin());
  while (!S.empty() && S.back() == u' ') S.pop_back();
  return S;
}

TEST(UpdateAnswerText, RandomAnswersKeepAShortPlainFirstLine) {
  unsigned seed = 7104;
  int rounds = 3000;
  if (const char* s = std::getenv("VX_UPDATE_ANSWER_FUZZ_SEED")) seed = static_cast<unsigned>(std::strtoul(s, nullptr, 10));
  if (const char* r = std::getenv("VX_UPDATE_ANSWER_FUZZ_ROUNDS")) rounds = std::atoi(r);
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  for (int round = 0; round < rounds; ++round) {
    std::string body;
    WideString kept;
    bool ended = false;
    const int count = static_cast<int>(random() % 24);
    for (int i = 0; i < count; ++i) {
      const TPiece& piece = Pieces[random() % std::size(Pieces)];
      body += piece.Bytes;
      if (piece.EndsLine) ended = true;
      if (!ended) kept += piece.Kept;
    }
    WideString expected = ModelTrim(kept);
    if (expected.size() > UpdateAnswerMaxChars) expected = ModelTrim(expected.substr(0, UpdateAnswerMaxChars));
    const WideString text = UpdateAnswerText(body);
    ASSERT_EQ(text, expected) << "round " << round << ": " << body;
    for (char16_t c : text) ASSERT_GE(c, 0x20) << "round " << round;
  }
}

}  // namespace update_answer_test
