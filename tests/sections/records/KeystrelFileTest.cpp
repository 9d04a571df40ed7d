/*
 * Writes data files with the fixture writer, reads them back with ReadKeystrelFile and compares
 * the folders, entries and prompts that result. The reader answers false for a file it refuses,
 * with the folder list emptied, and raises EReadError for a damaged block, keeping what it read
 * before. A scripted prompt object takes the place of the window and records its calls. The
 * reader's settings are global, so the fixture swaps in test values before each of its tests and
 * puts the old ones back afterwards.
 */
#include "sections/records/KeystrelFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "KeystrelWriter.h"
#include "tests/support/TestFolder.h"

namespace {

// The window's side of the reader: a scripted prompt that records what it was asked.
class TFakePrompts : public TKeystrelPrompts {
public:
  bool Confirm = true;
  AnsiString Typed;
  std::vector<std::pair<AnsiString, AnsiString>> Asked;  // caption, file name
  std::vector<AnsiString> Errors;

  // The call is recorded before it is answered, and Typed is handed over even when Confirm is
  // false, so a cancelled prompt still shows up in Asked.
  bool PromptFilePassword(AnsiString& Password, const AnsiString& Caption, const AnsiString& FileName) override {
    Asked.emplace_back(Caption, FileName);
    Password = Typed;
    return Confirm;
  }
  void ShowError(const AnsiString& Message) override { Errors.push_back(Message); }
};

// The number n marks texts, dates and flags, so a swapped entry or column is noticed: for n = 2
// the flags are 12, -7, 32, 42 and 52. The date fractions .5 and .25 are exact in binary, which
// lets the tests compare doubles for equality.
TFixtureEntry FullEntry(int n) {
  TFixtureEntry e;
  e.ItemType = 3 + n;
  e.Name = "Bank \xe9" + std::to_string(n);  // é
  e.UserName = "user" + std::to_string(n);
  e.Password = "p\x80ss";  // €
  e.Password2 = "second";
  e.CreationDate = 44000.5 + n;
  e.ExpiryDate = 46000.25;
  for (int i = 0; i < 5; ++i) e.Fields[i] = "field " + std::to_string(i + 1);
  for (int i = 0; i < 5; ++i) e.Flags[i] = (i + 1) * 10 + n;
  e.Flags[1] = -7;
  e.Notes = "notes of " + std::to_string(n) + "\r\nline two";
  e.Comments = "comments \xfc";
  return e;
}

class KeystrelFileTest : public ::testing::Test {
protected:
  TTestFolder folder{"kpw"};
  TFakePrompts prompts;
  // Taken while the fixture is constructed, which is before SetUp replaces the settings. TearDown
  // runs even after a failed ASSERT, so tests may change the settings in their body without
  // restoring them.
  const TKeystrelSettings saved = GetKeystrelSettings();
  TKeystrelSettings testSettings{"TEST123456789012", 0x1234};

  void SetUp() override { SetKeystrelSettings(testSettings); }
  void TearDown() override { SetKeystrelSettings(saved); }

  TFixture Fixture() const {
    TFixture f;
    f.Settings = testSettings;
    return f;
  }
  std::string Put(const AnsiString& bytes, const std::string& name = "file.kpw") {
    WriteFileContent(folder / name, bytes);
    return folder / name;
  }
  bool Read(const AnsiString& bytes, TKeystrelFile& file) { return ReadKeystrelFile(Put(bytes), file, prompts); }
};

// ---- what a file holds ---------------------------------------------------------------

TEST_F(KeystrelFileTest, EveryColumnOfEveryEntryIsRead) {
  // Number 7 is left out because the reader refuses it, as the RC4 row of a later test shows.
  for (Integer number : {1, 2, 3, 4, 5, 6, 8, 9}) {
    SCOPED_TRACE(number);
    TFixture f = Fixture();
    f.Number = number;
    f.Folders = {{"Banking \xe4", 1, {FullEntry(1), FullEntry(2)}, {}},
                 {"Empty", 1, {}, {}},
                 {"Cards", 2, {FullEntry(3)}, {}}};
    TKeystrelFile file;
    ASSERT_TRUE(Read(WriteKeystrel(f, number).Bytes, file));
    ASSERT_EQ(file.Folders.size(), 3u);
    EXPECT_EQ(file.Folders[0].Name, u"Banking \u00e4");
    EXPECT_EQ(file.Folders[0].Level, 1);
    EXPECT_EQ(file.Folders[2].Level, 2);
    for (std::size_t i = 0; i < 3; ++i)
      ASSERT_EQ(file.Folders[i].Entries.size(), f.Folders[i].Entries.size());
    // The second entry is FullEntry(2), so its type is 3 + 2 = 5 and its creation date 44000.5 +
    // 2. These literals check the reader without help from ExpectedEntry, which the loop below
    // uses for the remaining entries.
    const TKeystrelEntry& e = file.Folders[0].Entries[1];
    EXPECT_EQ(e.ItemType, 5);
    EXPECT_EQ(e.Name, u"Bank \u00e92");
    EXPECT_EQ(e.UserName, u"user2");
    EXPECT_EQ(e.Password, u"p\u20acss");
    EXPECT_EQ(e.Password2, u"second");
    EXPECT_EQ(e.CreationDate, 44002.5);
    EXPECT_EQ(e.ExpiryDate, 46000.25);
    EXPECT_EQ(e.Field01, u"field 1");
    EXPECT_EQ(e.Field05, u"field 5");
    EXPECT_EQ(e.flag1, 12);
    EXPECT_EQ(e.flag2, -7);
    EXPECT_EQ(e.flag5, 52);
    EXPECT_EQ(e.Notes, u"notes of 2\r\nline two");
    EXPECT_EQ(e.Comments, u"comments \u00fc");
    for (std::size_t i = 0; i < 3; ++i)
      for (std::size_t j = 0; j < f.Folders[i].Entries.size(); ++j)
        EXPECT_EQ(file.Folders[i].Entries[j], ExpectedEntry(f.Folders[i].Entries[j])) << i << " " << j;
    EXPECT_TRUE(prompts.Asked.empty());
  }
}

TEST_F(KeystrelFileTest, DatesCountOnlyAboveOne) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    double stored;
    double read;
  } cases[] = {{0, 0}, {-3, 0}, {0.5, 0}, {1.0, 0}, {1.0000001, 1.0000001}, {45000.75, 45000.75},
               {nan, 0}, {inf, 0}, {-inf, 0}, {1e300, 0}, {2958465.99, 2958465.99}};
  TFixture f = Fixture();
  f.Folders.push_back({"Dates", 1, {}, {}});
  for (const auto& c : cases) {
    TFixtureEntry e;
    e.CreationDate = c.stored;
    e.ExpiryDate = c.stored;
    f.Folders[0].Entries.push_back(e);
  }
  TKeystrelFile file;
  ASSERT_TRUE(Read(WriteKeystrel(f).Bytes, file));
  ASSERT_EQ(file.Folders[0].Entries.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(file.Folders[0].Entries[i].CreationDate, cases[i].read) << cases[i].stored;
    EXPECT_EQ(file.Folders[0].Entries[i].ExpiryDate, cases[i].read) << cases[i].stored;
  }
}

// A text of 29999 bytes is kept, one of 30000 or more reads as empty. Its bytes must still be
// skipped, or the next entry would start in the middle of them. That entry is recognised by its
// name: its notes have 13 letters, so it is called "after 13".
TEST_F(KeystrelFileTest, TextsOfZeroOrThirtyThousandBytesAndMoreStayEmptyAndInStep) {
  TFixture f = Fixture();
  f.Folders.push_back({"Texts", 1, {}, {}});
  auto entry = [](const AnsiString& notes, const AnsiString& comments) {
    TFixtureEntry e;
    e.Name = "after " + std::to_string(notes.size());
    e.Notes = notes;
    e.Comments = comments;
    return e;
  };
  auto& entries = f.Folders[0].Entries;
  entries.push_back(entry("", "c"));
  entries.push_back(entry(AnsiString(29999, 'n'), ""));
  entries.push_back(entry(AnsiString(30000, 'x'), AnsiString(30001, 'y')));
  entries.push_back(entry("still in step", "yes"));
  TFixtureEntry negative = entry("", "");
  negative.NotesLength = -5;  // no text, and no bytes to skip
  negative.CommentsLength = -1;
  entries.push_back(negative);
  entries.push_back(entry("last", "one"));
  TKeystrelFile file;
  ASSERT_TRUE(Read(WriteKeystrel(f).Bytes, file));
  const auto& read = file.Folders[0].Entries;
  ASSERT_EQ(read.size(), 6u);
  EXPECT_EQ(read[0].Notes, u"");
  EXPECT_EQ(read[0].Comments, u"c");
  EXPECT_EQ(read[1].Notes.size(), 29999u);
  EXPECT_EQ(read[2].Notes, u"");
  EXPECT_EQ(read[2].Comments, u"");
  EXPECT_EQ(read[3].Name, u"after 13");
  EXPECT_EQ(read[3].Notes, u"still in step");
  EXPECT_EQ(read[3].Comments, u"yes");
  EXPECT_EQ(read[5].Notes, u"last");
  for (std::size_t i = 0; i < entries.size(); ++i) EXPECT_EQ(read[i], ExpectedEntry(entries[i])) << i;
}

// Parents are indexes into Folders, with -1 for the top. The expected values follow one rule:
// start at the folder read last, climb while its depth is greater than the new level, stop at the
// top at the latest, and attach there. For levels 1, 2, 3, 2 the last folder climbs from depth 4
// over depth 3 to folder 0 at depth 2, so its parent is 0.
TEST_F(KeystrelFileTest, FoldersArePlacedByTheirLevels) {
  const struct {
    const char* what;
    std::vector<Integer> levels;
    std::vector<Integer> parents;
  } cases[] = {
      {"first under the top, then a child and a sibling", {1, 2, 1}, {-1, 0, -1}},
      {"level 1 twice: siblings", {1, 1}, {-1, -1}},
      {"children of one folder", {1, 2, 2}, {-1, 0, 0}},
      {"back up two levels", {1, 2, 3, 1}, {-1, 0, 1, -1}},
      {"back up one level", {1, 2, 3, 2}, {-1, 0, 1, 0}},
      {"any first level goes under the top", {3, 1}, {-1, -1}},
      // Depths count from the top folder (1): a folder under it has depth 2,
      // which a level of 1 matches.
      {"level 0 twice never climbs above the top", {0, 0, 1}, {-1, -1, -1}},
      {"negative levels stay below the top", {1, -4, 2}, {-1, -1, 1}},
      {"two levels deeper becomes a child", {1, 3, 2}, {-1, 0, 0}},
      {"a level equal to the depth makes a child", {1, 3, 3}, {-1, 0, 1}},
      {"far deeper, then back", {1, 2147483647, 1}, {-1, 0, -1}},
  };
  for (const auto& c : cases) {
    TFixture f = Fixture();
    for (std::size_t i = 0; i < c.levels.size(); ++i) {
      TFixtureEntry e;
      e.Name = "entry of folder " + std::to_string(i);
      f.Folders.push_back({"folder " + std::to_string(i), c.levels[i], {e}, {}});
    }
    TKeystrelFile file;
    ASSERT_TRUE(Read(WriteKeystrel(f).Bytes, file)) << c.what;
    ASSERT_EQ(file.Folders.size(), c.levels.size()) << c.what;
    for (std::size_t i = 0; i < c.levels.size(); ++i) {
      EXPECT_EQ(file.Folders[i].Parent, c.parents[i]) << c.what << ", folder " << i;
      // Every folder keeps its own entries, wherever it went.
      ASSERT_EQ(file.Folders[i].Entries.size(), 1u);
      EXPECT_EQ(file.Folders[i].Entries[0].Name, SystemAnsiToWide("entry of folder " + std::to_string(i)));
    }
  }
}

// ---- the header and the password -------------------------------------------------------

TEST_F(KeystrelFileTest, FilesNotOfThisFormatAreRefusedSilently) {
  TFixture f = Fixture();
  f.Folders.push_back({"Folder", 1, {FullEntry(1)}, {}});
  const AnsiString good = WriteKeystrel(f).Bytes;
  auto numbered = [&](Integer number) {
    TFixture g = f;
    g.Number = number;
    return WriteKeystrel(g).Bytes;
  };
  TFixture otherKey = f;
  otherKey.Settings.KeyString = "TEST123456789013";
  AnsiString otherSignature = good;
  otherSignature[22] = '_';
  const struct {
    const char* what;
    AnsiString bytes;
  } cases[] = {
      {"158 bytes", good.substr(0, 158)},
      {"a header cut before its end", good.substr(0, 191)},
      {"another signature", otherSignature},
      {"another version", "Plix - PX.PFile v1.2 - " + good.substr(23)},
      {"number 0", numbered(0)},
      {"number 10", numbered(10)},
      {"number -1", numbered(-1)},
      {"RC4", numbered(7)},
      {"a check block of another key", WriteKeystrel(otherKey).Bytes},
  };
  for (const auto& c : cases) {
    TKeystrelFile file;
    file.Folders.emplace_back();  // what was there goes
    EXPECT_FALSE(Read(c.bytes, file)) << c.what;
    EXPECT_TRUE(file.Folders.empty()) << c.what;
  }
  TKeystrelFile file;
  EXPECT_FALSE(ReadKeystrelFile(folder / "missing.kpw", file, prompts));
  EXPECT_TRUE(prompts.Asked.empty());
  EXPECT_TRUE(prompts.Errors.empty());
  // The check block needs the reader's key string.
  SetKeystrelSettings(otherKey.Settings);
  // The file refused in the table above is read once the settings hold its key string, which shows
  // that the key was the one thing wrong with it.
  EXPECT_TRUE(Read(WriteKeystrel(otherKey).Bytes, file));
}

TEST_F(KeystrelFileTest, AStoredPasswordIsAskedForAndCompared) {
  TFixture f = Fixture();
  f.Password = "Caf\xe9";  // Café
  f.Folders.push_back({"Folder", 1, {FullEntry(1)}, {}});
  const std::string name = Put(WriteKeystrel(f).Bytes, "Passwords.kpw");
  TKeystrelFile file;

  prompts.Confirm = false;
  EXPECT_FALSE(ReadKeystrelFile(name, file, prompts));
  ASSERT_EQ(prompts.Asked.size(), 1u);
  EXPECT_EQ(prompts.Asked[0].first, "Enter the Keystrel Data File Password");
  EXPECT_EQ(prompts.Asked[0].second, name);
  EXPECT_TRUE(prompts.Errors.empty());

  prompts.Confirm = true;
  // The comparison is exact: another case, a missing letter, an added blank and an empty answer
  // each bring one error message. Cancelling, tested above, brings none.
  for (const char* wrong : {"caf\xe9", "Caf", "Caf\xe9 ", ""}) {
    prompts.Typed = wrong;
    EXPECT_FALSE(ReadKeystrelFile(name, file, prompts)) << wrong;
    ASSERT_EQ(prompts.Errors.size(), 1u) << wrong;
    EXPECT_EQ(prompts.Errors[0], "The password you entered was incorrect.");
    EXPECT_TRUE(file.Folders.empty());
    prompts.Errors.clear();
  }
  prompts.Typed = "Caf\xe9";
  EXPECT_TRUE(ReadKeystrelFile(name, file, prompts));
  EXPECT_EQ(file.Folders.size(), 1u);
  EXPECT_TRUE(prompts.Errors.empty());
  // The scramble depends on the scrambler key of the settings.
  SetKeystrelSettings({testSettings.KeyString, 0x4321});
  // The right password is still typed and the key string is unchanged, so the different scrambler
  // key alone makes the reading fail.
  EXPECT_FALSE(ReadKeystrelFile(name, file, prompts));
}

TEST_F(KeystrelFileTest, NoPromptForALengthOf128OrMoreOrAnEmptyPassword) {
  for (std::optional<Byte> length : {std::optional<Byte>{128}, std::optional<Byte>{255}, std::optional<Byte>{0}}) {
    TFixture f = Fixture();
    f.Password = "ignored";
    // The length byte is set apart from this 7-letter text. With 0, 128 or 255 the reader goes on
    // as if no password were stored; a prompt would appear in Asked.
    f.PasswordLengthByte = length;
    f.Folders.push_back({"Folder", 1, {}, {}});
    TKeystrelFile file;
    EXPECT_TRUE(Read(WriteKeystrel(f).Bytes, file)) << int(*length);
    EXPECT_EQ(file.Folders.size(), 1u);
  }
  EXPECT_TRUE(prompts.Asked.empty());
}

// ---- damaged blocks ---------------------------------------------------------------------

TEST_F(KeystrelFileTest, DamagedBlocksRaiseAfterWhatCameBefore) {
  auto fixture = [&](const TFixtureFolder& last) {
    TFixture f = Fixture();
    f.Folders = {{"Good", 1, {FullEntry(1)}, {}}, last};
    return f;
  };
  TFixtureEntry longNotes = FullEntry(2);
  longNotes.NotesLength = 2147483647;
  TFixtureEntry longComments = FullEntry(3);
  longComments.CommentsLength = 100000;
  const struct {
    const char* what;
    AnsiString bytes;
    std::size_t folders;       // folders read before the fault
    std::size_t lastEntries;   // entries of the last of them
  } cases[] = {
      {"a count beyond the end", WriteKeystrel(fixture({"Big", 1, {FullEntry(2)}, 2147483647})).Bytes, 1, 1},
      {"a count one past the end", WriteKeystrel(fixture({"Big", 1, {FullEntry(2)}, 3320 + 8 + 61})).Bytes, 1, 1},
      {"notes beyond the block", WriteKeystrel(fixture({"Notes", 1, {FullEntry(1), longNotes}, {}})).Bytes, 2, 2},
      {"comments beyond the block", WriteKeystrel(fixture({"Notes", 1, {longComments}, {}})).Bytes, 2, 1},
      {"an entry cut short", WriteKeystrel(fixture({"Cut", 1, {FullEntry(1)}, 3000})).Bytes, 2, 0},
      {"a block cut in its header",
       [&] {
         AnsiString b = WriteKeystrel(fixture({"Cut", 1, {}, {}})).Bytes;
         return b.substr(0, b.size() - 10);
       }(),
       1, 1},
  };
  for (const auto& c : cases) {
    TKeystrelFile file;
    EXPECT_THROW(Read(c.bytes, file), EReadError) << c.what;
    ASSERT_EQ(file.Folders.size(), c.folders) << c.what;
    EXPECT_EQ(file.Folders[0].Entries.at(0), ExpectedEntry(FullEntry(1))) << c.what;
    EXPECT_EQ(file.Folders.back().Entries.size(), c.lastEntries) << c.what;
  }
  // A count of 0 or less: a folder without entries, and the file goes on.
  TFixture f = Fixture();
  // The stored counts -8 and 0 both mean no entries, and the reader must not move backwards for
  // the negative one, or "After" would be misread.
  f.Folders = {{"None", 1, {}, -8}, {"Zero", 1, {}, 0}, {"After", 1, {FullEntry(1)}, {}}};
  TKeystrelFile file;
  ASSERT_TRUE(Read(WriteKeystrel(f).Bytes, file));
  ASSERT_EQ(file.Folders.size(), 3u);
  EXPECT_TRUE(file.Folders[0].Entries.empty());
  EXPECT_EQ(file.Folders[2].Entries.at(0), ExpectedEntry(FullEntry(1)));
}

TEST_F(KeystrelFileTest, TheSameFileReadTwiceGivesTheSame) {
  TFixture f = Fixture();
  f.Folders = {{"A", 1, {FullEntry(1)}, {}}, {"B", 2, {FullEntry(2), FullEntry(3)}, {}}};
  const std::string name = Put(WriteKeystrel(f).Bytes);
  TKeystrelFile first, second;
  ASSERT_TRUE(ReadKeystrelFile(name, first, prompts));
  ASSERT_TRUE(ReadKeystrelFile(name, second, prompts));
  EXPECT_EQ(first.Folders, second.Folders);
}

TEST(KeystrelSettings, BuiltInValuesAreAKeyOfFourLettersAndTwelveDigits) {
  const TKeystrelSettings builtIn = DefaultKeystrelSettings();
  ASSERT_EQ(builtIn.KeyString.size(), 16u);
  for (std::size_t i = 0; i < 16; ++i)
    EXPECT_TRUE(i < 4 ? std::isalpha(static_cast<unsigned char>(builtIn.KeyString[i]))
                      : std::isdigit(static_cast<unsigned char>(builtIn.KeyString[i])));
  // This test has no fixture, so it relies on the others having restored the global settings. For
  // the same reason it puts the built-in values back itself at the end.
  EXPECT_EQ(GetKeystrelSettings(), builtIn);
  SetKeystrelSettings({"ABCD000000000000", 7});
  EXPECT_EQ(GetKeystrelSettings(), (TKeystrelSettings{"ABCD000000000000", 7}));
  SetKeystrelSettings(builtIn);
}

}  // namespace
