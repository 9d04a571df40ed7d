/*
 * Checks the explorer's decisions about files: the list of file types, which entries a filter lets
 * through, how masks match, what opening a file does and which paths are recorded as links. A
 * filter text is parsed into description and mask pairs, and the listing rule then holds a file's
 * extension against the masks of the current pair. Literal tables fix the edge cases. A random run
 * compares the mask matcher with std::regex, and its seed and length can be set from the
 * environment.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "platform/rtl/Unicode.h"
#include "tools/explorer/FilesExplorerRules.h"

namespace {

// Turns wide text into UTF-8, so that plain literals can be compared and failures print readably.
std::string Narrow(const WideString& Text) { return UTF8Encode(Text); }

// VX_EXPLORER_MASKS_SEED replays a run, VX_EXPLORER_MASKS_STEPS makes it
// longer (scripts/fuzz does both).
unsigned long ExplorerMaskNumber(const char* Name, unsigned long Default) {
  const char* text = std::getenv(Name);
  return text != nullptr && *text != 0 ? std::strtoul(text, nullptr, 10) : Default;
}

}  // namespace

TEST(FilesExplorerFileTypes, TheListIsTheWindowsTypesThenThePictureFormats) {
  const std::vector<TFileTypeEntry> types = ExplorerFileTypes();
  // An assertion that stops the test, because entry 14 is read below: 0 to 13 are the window's own
  // types, and 14 is the first picture entry.
  ASSERT_GE(types.size(), 15u);
  EXPECT_EQ(Narrow(types[0].Description), "All Files (*.*)");
  EXPECT_EQ(Narrow(types[0].Masks), "*.*");
  EXPECT_EQ(Narrow(types[1].Description), "Vellumix Database files (*.vx?)");
  EXPECT_EQ(Narrow(types[1].Masks), "*.vxm;*.vx4");
  EXPECT_EQ(Narrow(types[12].Masks), "*.htm;*.html");
  EXPECT_EQ(Narrow(types[13].Description), "Flash animation files (*.swf)");
  // The picture dialog's entries follow the window's own fourteen.
  EXPECT_EQ(types.size(), ParseFileTypeFilter(ExplorerFileTypesFilter).size() +
                              ParseFileTypeFilter(ExplorerPictureFilter).size());
  EXPECT_NE(Narrow(types[14].Masks).find("*.png"), std::string::npos);
}

TEST(FilesExplorerFileTypes, AFilterParsesInPairsAndStopsAtAnEmptyDescription) {
  // "Odd" is followed by an empty mask and still counts as a pair. "Lone" has no mask part after
  // it and gives no entry.
  const auto entries = ParseFileTypeFilter(u"Text (*.txt)|*.txt|Odd||Lone");
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(Narrow(entries[1].Description), "Odd");
  EXPECT_TRUE(entries[1].Masks.empty());
  EXPECT_TRUE(ParseFileTypeFilter(u"").empty());
  // The empty description ends the parse, so the *.b behind it is not read.
  EXPECT_EQ(ParseFileTypeFilter(u"A|*.a||*.b").size(), 1u);
}

// Masks are held against the extension with its dot, not the whole name. README therefore offers
// an empty text, which fails *.* for want of a dot, while archive.tar.gz offers .gz and passes.
TEST(FilesExplorerFilter, KnownFilesOnlyListsByTheCurrentEntrysMasks) {
  const TFileTypeEntry all{u"All Files (*.*)", u"*.*"};
  const TFileTypeEntry db{u"Vellumix Database files (*.vx?)", u"*.vxm;*.vx4"};
  // An empty part between two semicolons takes nothing by itself, or a.ty would be listed. Only a
  // mask text that is empty as a whole, as in the next entry, takes every file.
  const TFileTypeEntry odd{u"Odd", u"*.?x;;*.T*T"};
  const TFileTypeEntry none{u"Any", u""};
  struct Case {
    bool KnownOnly;
    bool Folder;
    const char16_t* Name;
    const TFileTypeEntry* Current;
    bool Listed;
  };
  const Case cases[] = {
      {true, false, u"notes.txt", &all, true},
      {true, false, u"README", &all, false},  // no extension
      {true, false, u"archive.tar.gz", &all, true},
      {true, false, u".profile", &all, true},  // the whole name is the extension
      {true, true, u"Folder.d", &all, false},   // folders never, while known only
      {false, true, u"Folder.d", &all, true},
      {false, false, u"README", nullptr, true},
      {true, false, u"Items.vxm", &db, true},
      {true, false, u"OLD.VX4", &db, true},  // without case
      {true, false, u"Items.vx5", &db, false},
      {true, false, u"Items.vxml", &db, false},
      {true, false, u"a.bx", &odd, true},
      {true, false, u"a.text", &odd, true},
      {true, false, u"a.ty", &odd, false},
      {true, false, u"README", &none, true},  // an empty mask text takes every file
      {true, false, u"notes.txt", nullptr, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ExplorerListsEntry(c.KnownOnly, c.Folder, c.Name, c.Current), c.Listed) << Narrow(c.Name);
}

TEST(FilesExplorerFilter, MasksTakeStarsAndQuestionMarksWithoutCase) {
  struct Case {
    const char16_t* Text;
    const char16_t* Mask;
    bool Matches;
  };
  // A star may stand for nothing, a question mark needs exactly one character. In abcbc against
  // a*bc the star must grow past the first bc to reach the end. Case is ignored beyond ASCII as
  // well, and a backslash is an ordinary character, not an escape.
  const Case cases[] = {{u".txt", u"*.*", true},      {u"", u"*.*", false},        {u".TXT", u"*.txt", true},
                        {u".vx4", u"*.vx?", true},    {u".vx", u"*.vx?", false},   {u".htm", u"*.htm*", true},
                        {u"abc", u"a*c", true},       {u"abcbc", u"a*bc", true},   {u"ab", u"a*bc", false},
                        {u"", u"*", true},            {u"", u"", true},            {u"a", u"", false},
                        {u"ÄÖ.x", u"äö.?", true},     {u"a*b", u"a\\*b", false}};
  for (const Case& c : cases)
    EXPECT_EQ(MatchesFileMask(c.Text, c.Mask), c.Matches) << Narrow(c.Text) << " / " << Narrow(c.Mask);
}

// The matcher against the standard library's regular expressions on random
// names and masks over a small alphabet, where stars and misses abound.
TEST(FilesExplorerFilter, MatchingAgreesWithARegularExpressionModel) {
  // The seed is fixed by default, so ordinary runs repeat the same words and a failure can be
  // reproduced.
  const unsigned long seed = ExplorerMaskNumber("VX_EXPLORER_MASKS_SEED", 158);
  std::mt19937 random(static_cast<std::mt19937::result_type>(seed));
  // Lower case only, because the model's expressions respect case and the matcher does not.
  const std::string letters = "ab.", maskLetters = "ab.*?";
  auto word = [&](const std::string& From, int Longest) {
    std::string s;
    // The length is drawn from 0 to Longest inclusive, so empty names and empty masks turn up as
    // well.
    for (int n = std::uniform_int_distribution<int>(0, Longest)(random); n > 0; --n)
      s += From[std::uniform_int_distribution<std::size_t>(0, From.size() - 1)(random)];
    return s;
  };
  const unsigned long steps = ExplorerMaskNumber("VX_EXPLORER_MASKS_STEPS", 3000);
  for (unsigned long round = 0; round < steps; ++round) {
    const std::string text = word(letters, 8), mask = word(maskLetters, 6);
    std::string pattern;
    // Translates a mask into an expression: a*.? becomes a.*\.. with the literal dot escaped.
    // Without the escape a dot in the mask would match any letter.
    for (char c : mask) pattern += c == '*' ? ".*" : c == '?' ? "." : c == '.' ? "\\." : std::string(1, c);
    const bool expected = std::regex_match(text, std::regex(pattern));
    // regex_match compares the whole text, as the mask matcher does. The first disagreement ends
    // the run and prints the seed for a replay.
    ASSERT_EQ(MatchesFileMask(UTF8Decode(text), UTF8Decode(mask)), expected)
        << text << " / " << mask << " (seed " << seed << ")";
  }
}

// The extension alone decides, without case: two kinds open as notes, two as databases, and
// anything else goes to the shell, for which the question text is built with the full path on top.
TEST(FilesExplorerLaunch, NotesAndDatabasesOpenHereAndTheRestAsks) {
  EXPECT_EQ(ExplorerLaunchOf(u"/n/Memo.jtl"), elJotlet);
  EXPECT_EQ(ExplorerLaunchOf(u"/n/Memo.QLN"), elJotlet);
  EXPECT_EQ(ExplorerLaunchOf(u"/d/Items.vx4"), elDatabase);
  EXPECT_EQ(ExplorerLaunchOf(u"/d/Items.VXM"), elDatabase);
  EXPECT_EQ(ExplorerLaunchOf(u"/d/report.pdf"), elShell);
  EXPECT_EQ(ExplorerLaunchOf(u"/d.vxm/plain"), elShell);  // a dot of a folder is no extension
  EXPECT_EQ(Narrow(ExplorerLaunchQuestion(u"/d/report.pdf")),
            "/d/report.pdf\n\nWould you like to open this file with it's associated application?");
}

TEST(FilesExplorerLinks, PathsOfTwoHundredFiftyCharactersOrMoreAreNotRecorded) {
  // 249 and 250 stand on either side of the limit. An empty path is refused as well.
  EXPECT_TRUE(FileLinkPathRecorded(WideString(249, u'p')));
  EXPECT_FALSE(FileLinkPathRecorded(WideString(250, u'p')));
  EXPECT_FALSE(FileLinkPathRecorded(u""));
}
