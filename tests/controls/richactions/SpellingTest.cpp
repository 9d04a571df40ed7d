// Spelling over the installed en_US dictionary, the user's words, the
// thesaurus and the replacement list of automatic correction.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/rtl/Strings.h"
#include "platform/spell/Spelling.h"

namespace {

TEST(Spelling, KnownAndUnknownWords) {
  auto checker = TSpellChecker::OpenFirst(DefaultDictionaryFolders(), "en_US");
  ASSERT_NE(checker, nullptr);
  EXPECT_EQ(checker->Dictionary().Language, "en_US");
  struct {
    const char16_t* Word;
    bool Known;
  } cases[] = {{u"house", true}, {u"House", true}, {u"recieve", false}, {u"speling", false},
               {u"Washington", true}, {u"qwzxv", false}, {u"2026", true}, {u"", true}};
  for (const auto& c : cases) EXPECT_EQ(checker->IsKnownWord(c.Word), c.Known) << UTF8Encode(c.Word);
  const auto s = checker->Suggest(u"recieve");
  ASSERT_FALSE(s.empty());
  EXPECT_EQ(s.front(), u"receive");
}

}  // namespace
