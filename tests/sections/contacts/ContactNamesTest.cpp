// File-as patterns, the file-as state of an editor and the full name.
#include <gtest/gtest.h>

#include <string>

#include "platform/rtl/Strings.h"
#include "sections/contacts/ContactNames.h"
#include "tests/support/TestFolder.h"

namespace {

// Checks how a person's name becomes the text a contact is filed under. FormatFileAs replaces
// tokens such as LastName in a pattern. TFileAsPatterns takes its patterns from a file in the
// defaults folder or from the built-in ones, and keeps an index and the resulting text. An editor
// first looks up the pattern that yields the stored text, puts the result into FileAsIndex and
// then calls ApplyFileAsPattern, which rewrites FileAs. ContactFullName joins name parts without
// any pattern.
TplixPersonName DrAnnLee() {
  TplixPersonName n;
  n.Prefix = u"Dr.";
  n.FirstName = u"Ann";
  n.LastName = u"Lee";
  return n;
}

TEST(FileAsPatterns, BuiltInPatternsForDrAnnLee) {
  const std::vector<WideString>& patterns = BuiltInFileAsPatterns();
  ASSERT_EQ(patterns.size(), 11u);
  // The sample name has no company, middle name or nickname, so those tokens vanish with the
  // spaces around them, while brackets written in a pattern stay, as in "Ann Lee ()".
  const char16_t* expected[] = {u"Lee Ann",  u"Lee, Ann", u"Ann",   u"Ann",   u"Lee", u"Ann Lee",
                                u"",         u"Ann Lee ()", u"(Ann Lee)", u"(Lee)", u"(Ann)"};
  for (std::size_t i = 0; i < patterns.size(); ++i)
    EXPECT_EQ(FormatFileAs(DrAnnLee(), patterns[i]), WideString(expected[i])) << "pattern " << i;
  EXPECT_EQ(patterns[0], u"CompanyName LastName FirstName MiddleName");
  EXPECT_EQ(patterns[8], u"CompanyName (FirstName MiddleName LastName)");
  EXPECT_EQ(patterns[10], u"CompanyName (FirstName)");
}

TEST(FileAsPatterns, TokensAreReplacedInTheirOrderAndNotByWord) {
  TplixPersonName n;
  n.FirstName = u"Ann";
  n.LastName = u"MiddleName";
  n.MiddleName = u"Maria";
  // LastName is replaced before MiddleName, so the last name's word is
  // replaced again.
  EXPECT_EQ(FormatFileAs(n, BuiltInFileAsPatterns()[1]), u"Maria, Ann Maria");
  // An earlier token's value is not touched by a token replaced before it.
  n = TplixPersonName();
  n.LastName = u"Prefix";
  n.Prefix = u"Dr.";
  EXPECT_EQ(FormatFileAs(n, u"Prefix LastName"), u"Dr. Prefix");
  // Tokens inside longer words, and case that counts.
  n = DrAnnLee();
  n.NickName = u"Annie";
  EXPECT_EQ(FormatFileAs(n, u"xFirstNamey lastname NickNames"), u"xAnny lastname Annies");
  // Runs of spaces shrink to one and the ends are trimmed, but the one space before the comma
  // stays.
  EXPECT_EQ(FormatFileAs(n, u"  LastName   ,    FirstName  "), u"Lee , Ann");
  EXPECT_EQ(FormatFileAs(n, u""), u"");
}

TEST(FileAsPatterns, UsableOutputs) {
  // A text is usable once it holds something besides spaces, tabs, commas and round brackets.
  const struct {
    const char16_t* Text;
    bool Usable;
  } cases[] = {{u"", false},      {u"()", false},   {u" , ( ) ,", false}, {u"(Lee)", true},
               {u"Lee, Ann", true}, {u"\t", false}, {u",x", true},       {u"()  ()", false}};
  for (const auto& c : cases) EXPECT_EQ(IsUsableFileAs(c.Text), c.Usable) << UTF8Encode(c.Text);
  // Pattern 9 for a contact with neither company nor last name.
  TplixPersonName n;
  n.FirstName = u"Ann";
  EXPECT_FALSE(IsUsableFileAs(FormatFileAs(n, BuiltInFileAsPatterns()[9])));
}

TEST(FileAsPatterns, FindAndApply) {
  TFileAsPatterns holder;
  const TplixPersonName ann = DrAnnLee();
  EXPECT_EQ(holder.FindFileAsPattern(u"Lee, Ann", ann), 1);
  EXPECT_EQ(holder.FindFileAsPattern(u"Ann", ann), 2) << "the first pattern that yields it";
  EXPECT_EQ(holder.FindFileAsPattern(u"(Lee)", ann), 9);
  EXPECT_EQ(holder.FindFileAsPattern(u"lee, ann", ann), 0) << "case counts";
  EXPECT_EQ(holder.FindFileAsPattern(u"Imported Text", ann), 0) << "0 and not -1";
  // Pattern 6 gives the empty text for Ann, which never matches.
  EXPECT_EQ(holder.FindFileAsPattern(u"", ann), 0);
  TplixPersonName company;
  company.CompanyName = u"Acme";
  EXPECT_EQ(holder.FindFileAsPattern(u"Acme ()", company), 9);
  // Three empty names inside the brackets of pattern 8 leave two spaces, which shrink to one.
  // Pattern 9 has a single name there and leaves none, so the two texts lead to different indices.
  EXPECT_EQ(holder.FindFileAsPattern(u"Acme ( )", company), 8);

  holder.FileAsIndex = 7;
  holder.ApplyFileAsPattern(ann);
  EXPECT_EQ(holder.FileAs, u"Ann Lee ()");
  // A negative index is set to 0 and stored back before the pattern is applied.
  holder.FileAsIndex = -3;
  holder.ApplyFileAsPattern(ann);
  EXPECT_EQ(holder.FileAsIndex, 0);
  EXPECT_EQ(holder.FileAs, u"Lee Ann");
  holder.FileAs = u"Kept";
  // The eleven built-in patterns have indices 0 to 10, so 11 is the first one beyond the list;
  // unlike a negative index it is left as it is.
  holder.FileAsIndex = 11;
  holder.ApplyFileAsPattern(ann);
  EXPECT_EQ(holder.FileAs, u"Kept") << "an index beyond the list leaves the text";
  EXPECT_EQ(holder.FileAsIndex, 11);
}

TEST(FileAsPatterns, AStoredFileAsThatNoPatternYieldsBecomesPatternZero) {
  // As an editor loads a contact: look the stored text up, then apply.
  TFileAsPatterns holder;
  holder.FileAs = u"Imported, Somebody";
  // The lookup returns 0 when nothing matches, and 0 is also the index of the first pattern, so
  // applying it replaces the stored text.
  holder.FileAsIndex = holder.FindFileAsPattern(holder.FileAs, DrAnnLee());
  holder.ApplyFileAsPattern(DrAnnLee());
  EXPECT_EQ(holder.FileAs, u"Lee Ann");
}

// Encodes text up to its terminating zero with the byte order mark in front, which the reader
// needs to tell the two byte orders apart.
std::string Utf16(const char16_t* Text, bool BigEndian) {
  std::string bytes = BigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (const char16_t* p = Text; *p; ++p) {
    const char hi = static_cast<char>(*p >> 8), lo = static_cast<char>(*p & 0xFF);
    bytes += BigEndian ? std::string{hi, lo} : std::string{lo, hi};
  }
  return bytes;
}

TEST(FileAsPatterns, ThePatternFileReplacesTheBuiltInsInEachEncoding) {
  // The dash U+2013 is the telling character: E2 80 93 in UTF-8 and 96 in windows-1252, the
  // encoding used when there is no mark. The samples also mix CRLF, LF and CR, with and without a
  // break after the last line, and must all give the same two patterns.
  const struct {
    const char* Encoding;
    std::string Bytes;
  } files[] = {
      {"UTF-16LE", Utf16(u"LastName – FirstName\r\nNickName\r\n", false)},
      {"UTF-16BE", Utf16(u"LastName – FirstName\r\nNickName", true)},
      {"UTF-8 with BOM", "\xEF\xBB\xBFLastName \xE2\x80\x93 FirstName\nNickName\n"},
      {"windows-1252", "LastName \x96 FirstName\rNickName\r\n"},
  };
  TplixPersonName ann = DrAnnLee();
  ann.NickName = u"Annie";
  for (const auto& f : files) {
    SCOPED_TRACE(f.Encoding);
    TTestFolder folder("fileas");
    WriteFileContent(folder / FileAsPatternsFileName, f.Bytes);
    // The last character of Path() is cut off to pass the folder without its trailing separator.
    TFileAsPatterns holder(folder.Path().substr(0, folder.Path().size() - 1));
    EXPECT_EQ(holder.Patterns(), (std::vector<WideString>{u"LastName – FirstName", u"NickName"}));
    EXPECT_EQ(holder.FindFileAsPattern(u"Annie", ann), 1);
    // FindFileAsPattern only returns its result and does not set FileAsIndex, so the first pattern
    // is applied here, not the nickname one just found.
    holder.ApplyFileAsPattern(ann);
    EXPECT_EQ(holder.FileAs, u"Lee – Ann");
  }
}

TEST(FileAsPatterns, TheFileIsReadOncePerHolderAndItsAbsenceGivesTheBuiltIns) {
  TTestFolder folder("fileas");
  const std::string defaults = folder.Path().substr(0, folder.Path().size() - 1);
  EXPECT_EQ(TFileAsPatterns(defaults).Patterns(), BuiltInFileAsPatterns());
  WriteFileContent(folder / FileAsPatternsFileName, "FirstName\r\n");
  TFileAsPatterns holder(defaults);
  WriteFileContent(folder / FileAsPatternsFileName, "LastName\r\n");
  // The holder was created before the file was rewritten and keeps the patterns it read then; a
  // holder created afterwards sees the new content.
  EXPECT_EQ(holder.Patterns(), std::vector<WideString>{u"FirstName"});
  EXPECT_EQ(TFileAsPatterns(defaults).Patterns(), std::vector<WideString>{u"LastName"});
  // An empty file leaves no pattern: applying keeps the text.
  WriteFileContent(folder / FileAsPatternsFileName, "");
  // An empty file still replaces the built-in patterns, unlike a missing one, so even index 0 lies
  // beyond the list.
  TFileAsPatterns empty(defaults);
  EXPECT_TRUE(empty.Patterns().empty());
  empty.FileAs = u"Kept";
  empty.ApplyFileAsPattern(DrAnnLee());
  EXPECT_EQ(empty.FileAs, u"Kept");
  EXPECT_EQ(empty.FindFileAsPattern(u"Kept", DrAnnLee()), 0);
}

TEST(ContactFullName, JoinsTheFiveNamePartsOnly) {
  const struct {
    const char16_t* Parts[5];
    const char16_t* Expected;
  } cases[] = {
      {{u"Dr.", u"Ann", u"", u"Lee", u""}, u"Dr. Ann Lee"},
      {{u"", u"", u"", u"", u""}, u""},
      {{u" ", u"Ann  Marie", u"", u"", u"PhD "}, u"Ann Marie PhD"},
      {{u"", u"", u"", u"Lee", u"Jr."}, u"Lee Jr."},
  };
  // Blank parts add no separator, and spaces are trimmed at the ends and reduced to one inside a
  // part, so "Ann  Marie" and "PhD " give "Ann Marie PhD".
  for (const auto& c : cases)
    EXPECT_EQ(ContactFullName(c.Parts[0], c.Parts[1], c.Parts[2], c.Parts[3], c.Parts[4]), WideString(c.Expected));
}

}  // namespace
