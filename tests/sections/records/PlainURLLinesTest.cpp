// The pieces "Paste Plain URLs" takes from a clipboard text, as a table and
// against a model that splits with a regular expression.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <regex>
#include <string>

#include "platform/rtl/Strings.h"
#include "sections/records/uBookmarksForm.h"

namespace {

// Checks PlainURLLines by comparing its whole result list, so a lost, added or reordered piece
// fails. A fixed table pins the splitting and trimming rules first. The random test then builds
// texts from separators and address fragments and gives each to both PlainURLLines and this model.
// The model works on UTF-8 bytes: it splits, trims each piece, and keeps the ones that contain
// "://", converted back to wide text.
std::vector<WideString> PlainURLModel(const WideString& Text) {
  const std::string bytes = UTF8Encode(Text);
  static const std::regex splitter("\r\n|\r|\n| {2,}");
  std::vector<WideString> urls;
  for (std::sregex_token_iterator it(bytes.begin(), bytes.end(), splitter, -1), end; it != end; ++it) {
    std::string piece = *it;
    // Both ends lose spaces and control characters, tabs included. Without the unsigned cast,
    // UTF-8 bytes from 128 up could count as negative and be trimmed as well.
    std::size_t first = 0, last = piece.size();
    while (first < last && static_cast<unsigned char>(piece[first]) < 33) ++first;
    while (last > first && static_cast<unsigned char>(piece[last - 1]) < 33) --last;
    piece = piece.substr(first, last - first);
    if (piece.find("://") != std::string::npos) urls.push_back(UTF8Decode(piece));
  }
  return urls;
}

TEST(PlainURLLinesTest, LinesAndSpaceRunsSplitAndOnlyAddressesStay) {
  struct TCase {
    const char16_t* Text;
    std::vector<WideString> URLs;
  };
  const TCase cases[] = {
      {u"http://a.example  http://b.example", {u"http://a.example", u"http://b.example"}},
      {u"http://a.example   http://b.example", {u"http://a.example", u"http://b.example"}},
      {u"word", {}},
      {u"see http://a.example now", {u"see http://a.example now"}},
      {u"\thttp://a.example\t\r\n\r\nplain\rftp://c.example\n", {u"http://a.example", u"ftp://c.example"}},
      {u"", {}},
  };
  for (const TCase& c : cases) EXPECT_EQ(PlainURLLines(c.Text), c.URLs) << UTF8Encode(c.Text);
}

TEST(PlainURLLinesTest, RandomTextsSplitAsTheModelSplitsThem) {
  const char* seedText = std::getenv("VX_PLAIN_URLS_SEED");
  const char* stepsText = std::getenv("VX_PLAIN_URLS_STEPS");
  const unsigned seed = seedText != nullptr ? static_cast<unsigned>(std::strtoul(seedText, nullptr, 10)) : 126u;
  const int steps = stepsText != nullptr ? std::atoi(stepsText) : 300;
  std::mt19937 random(seed);
  // Neighbouring pieces can join into new separators: "\r" then "\n" makes one line break, and two
  // single spaces make a splitting run.
  const char16_t* pieces[] = {u" ", u"  ", u"\r", u"\n", u"\r\n", u"\t", u"://", u"http", u"a", u".", u"x y"};
  for (int step = 0; step < steps; ++step) {
    WideString text;
    const int length = static_cast<int>(random() % 24);
    for (int i = 0; i < length; ++i) text += pieces[random() % std::size(pieces)];
    ASSERT_EQ(PlainURLLines(text), PlainURLModel(text)) << "seed " << seed << " step " << step << ": "
                                                        << UTF8Encode(text);
  }
}

}  // namespace
