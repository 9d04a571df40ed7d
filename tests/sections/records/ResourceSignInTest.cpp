// The stored form of a resource's sign-in: the rights table and block, the
// accessible folders' 32-bit run (against the data module's reader and a
// model of random lists), the calendars' lines and the save checks.
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "datamodule/BlobBytes.h"
#include "sections/records/ResourceSignIn.h"

namespace {

// Drives the resource sign-in functions with values built by hand and compares what comes back,
// without a database or a window. Rights travel from stored bytes into a block, are switched there
// and go back to bytes. Folder ids are written by FolderSettingsBytes and read by
// GrantedFoldersOf, so the tests hold the two to one layout. The tests share no state and can run
// in any order.
TEST(ResourceSignIn, TheRightsTableHas107RightsInFifteenGroupsAndLeavesTheSpareNumbersOut) {
  const auto& groups = ResourceRightsGroups();
  ASSERT_EQ(groups.size(), 15u);
  const std::vector<std::pair<const char16_t*, Integer>> heads = {
      {u"Database", 37}, {u"General", 45},   {u"Calendar", 10},  {u"Contacts", 11},  {u"Finance", 42},
      {u"Bookmarks", 22}, {u"Journal", 13},  {u"Messages", 26},  {u"Noteboard", 14}, {u"Planner", 16},
      {u"Resources", 40}, {u"Reports", 39},  {u"Documents", 15}, {u"Tasks", 17},     {u"Vault", 24}};
  // The set drops a repeated number while count goes on rising, so both reaching 107 means the
  // numbers are distinct.
  std::set<Integer> numbers;
  size_t count = 0;
  for (size_t i = 0; i < groups.size(); ++i) {
    EXPECT_EQ(WideString(groups[i].Caption), WideString(heads[i].first));
    EXPECT_EQ(groups[i].Image, heads[i].second);
    for (const TResourceRight& r : groups[i].Rights) {
      numbers.insert(r.Number);
      ++count;
    }
  }
  EXPECT_EQ(count, 107u);
  EXPECT_EQ(numbers.size(), 107u) << "no right is listed twice";
  // With the loop below this pins the whole set: 1 to 113 less six spares gives 107 numbers, which
  // is the size already checked, so no other number can be in the table.
  for (Integer spare : {91, 94, 95, 96, 98, 100, 114, 200, 304}) EXPECT_EQ(numbers.count(spare), 0u) << spare;
  for (Integer n = 1; n <= 113; ++n)
    if (n != 91 && n != 94 && n != 95 && n != 96 && n != 98 && n != 100) EXPECT_EQ(numbers.count(n), 1u) << n;
  EXPECT_EQ(WideString(groups[0].Rights.front().Caption), u"Import");
  // A right's place in its group is not its number: the seventh entry of the first group carries
  // 113. Code must go by Number, since that picks the stored byte.
  EXPECT_EQ(groups[0].Rights[6].Number, 113);
  EXPECT_EQ(WideString(groups[9].Rights[4].Caption), u"Add Event Categories");
  EXPECT_EQ(groups[9].Rights[4].Number, 70);
  EXPECT_EQ(WideString(groups[14].Rights.back().Caption), u"Delete Vault");
}

TEST(ResourceSignIn, TheRightsBlockKeepsWhatItDoesNotKnowAndRefusesOtherLengths) {
  // Right n is stored at byte 3 + n: right 1 at byte 4, right 304 at byte 307, the last of the
  // 308.
  AnsiString stored(308, '\0');
  stored[0] = 1;
  stored[2] = 7;
  stored[3 + 91] = 1;   // a spare number
  stored[3 + 300] = 5;  // beyond the list
  TResourceRightsBlock block = RightsBlockFromStored(stored);
  SetRightGranted(block, 1, true);
  SetRightGranted(block, 2, true);
  // By the same sum, 0 would land on byte 3 and 305 on byte 308, one past the end, so both numbers
  // must be turned away.
  SetRightGranted(block, 0, true);    // no such right
  SetRightGranted(block, 305, true);  // no such right
  const AnsiString bytes = RightsBlockBytes(block);
  ASSERT_EQ(bytes.size(), 308u);
  EXPECT_EQ(bytes[4], 1);
  EXPECT_EQ(bytes[5], 1);
  EXPECT_EQ(bytes[0], 1);
  EXPECT_EQ(bytes[2], 7);
  EXPECT_EQ(bytes[3 + 91], 1);
  EXPECT_EQ(bytes[3 + 300], 5);
  EXPECT_TRUE(RightGranted(block, 2));
  EXPECT_FALSE(RightGranted(block, 3));
  // The input is filled with ones, so a block taken over even in part from a wrong length would
  // show a non-zero byte. 616 is twice the right length and is refused too.
  for (size_t length : {0u, 4u, 307u, 309u, 616u}) {
    const TResourceRightsBlock none = RightsBlockFromStored(AnsiString(length, '\1'));
    for (Byte b : none) ASSERT_EQ(b, 0) << length;
  }
}

TEST(ResourceSignIn, FolderSettingsAreLittleEndianValuesEndedByMinusOne) {
  const AnsiString bytes = FolderSettingsBytes({12, 0, -5, 0x01020304});
  // The length is given because the literal holds zero bytes, at which a plain C string would end.
  // Four ids go in but 12 bytes come out: 0 and -5 are dropped, two ids take 8 bytes and the end
  // mark 4.
  const AnsiString expected("\x0c\x00\x00\x00\x04\x03\x02\x01\xff\xff\xff\xff", 12);
  EXPECT_EQ(bytes, expected);
  EXPECT_EQ(FolderSettingsBytes({}), AnsiString("\xff\xff\xff\xff", 4));
  // The reader hands the closing -1 back as part of the list, so callers must not take the last
  // element for a folder.
  EXPECT_EQ(GrantedFoldersOf(bytes), (std::vector<Integer>{12, 0x01020304, -1}));
  // Three bytes do not make a whole 32-bit value. They are ignored, and the list still ends in -1.
  EXPECT_EQ(GrantedFoldersOf(AnsiString("\x07\x00\x00", 3)), (std::vector<Integer>{-1}));
  // A stored 12, 7, -1 with 7 gone comes back as 12, -1 once 7 is dropped.
  EXPECT_EQ(FolderSettingsBytes({12}), AnsiString("\x0c\x00\x00\x00\xff\xff\xff\xff", 8));
}

TEST(ResourceSignIn, RandomFolderListsRoundTripThroughTheReaderAsAModelKeepsThem) {
  std::mt19937 random(129);
  for (int round = 0; round < 300; ++round) {
    std::vector<Integer> ids;
    std::vector<Integer> model;
    const int n = static_cast<int>(random() % 12);
    for (int i = 0; i < n; ++i) {
      // About one id in four is between -49 and 0, which the writer must drop; the rest are 1 to
      // 100000.
      const Integer id = static_cast<Integer>(random() % 4) == 0 ? -static_cast<Integer>(random() % 50)
                                                               : static_cast<Integer>(random() % 100000) + 1;
      ids.push_back(id);
      if (id >= 1) model.push_back(id);
    }
    model.push_back(-1);
    const AnsiString bytes = FolderSettingsBytes(ids);
    // The model counts the end mark, so an empty list or one with no valid id still takes 4 bytes.
    ASSERT_EQ(bytes.size(), 4 * model.size());
    ASSERT_EQ(GrantedFoldersOf(bytes), model) << "round " << round;
  }
}

TEST(ResourceSignIn, CalendarsAreKeysEachEndedByCrLf) {
  EXPECT_EQ(TimeBlockLinksText({u"Cy-key", u"Ann-key"}), u"Cy-key\r\nAnn-key\r\n");
  EXPECT_EQ(TimeBlockLinksText({}), u"");
  EXPECT_EQ(TimeBlockLinksKeys(u"Cy-key\r\nAnn-key\r\n"), (std::vector<WideString>{u"Cy-key", u"Ann-key"}));
  // Reading is looser than writing: a lone line feed also ends a key, an empty line gives no key,
  // and the last key needs no line end.
  EXPECT_EQ(TimeBlockLinksKeys(u"a\nb\r\n\r\nc"), (std::vector<WideString>{u"a", u"b", u"c"}));
}

TEST(ResourceSignIn, FolderTypesFallIntoTheirSectionGroups) {
  struct TCase {
    Integer Type;
    const char16_t* Group;
  };
  for (const TCase& c : {TCase{501, u"Planner"}, TCase{201, u"Documents"}, TCase{101, u"Journals"},
                         TCase{301, u"Tasks"}, TCase{1201, u"Vault"}, TCase{1101, u"Bookmarks"},
                         TCase{1501, u"Resources"}, TCase{401, u"Noteboard"}, TCase{601, u"Contacts"},
                         TCase{1301, u"Messages"}, TCase{1310, u"Messages"}, TCase{1360, u"Messages"}}) {
    const Integer group = ResourceFolderGroupOf(c.Type);
    // This has to stop the test, because -1 turned into an index below would reach far outside the
    // groups.
    ASSERT_GE(group, 0) << c.Type;
    EXPECT_EQ(WideString(ResourceFolderGroups()[static_cast<size_t>(group)].Caption), c.Group) << c.Type;
  }
  // The Messages types 1301, 1310 and 1360 above do not make the range open-ended: 1370 belongs to
  // no group.
  for (Integer other : {0, 1500, 1370, 701}) EXPECT_EQ(ResourceFolderGroupOf(other), -1) << other;
  const auto& entries = AssignFolderEntries();
  EXPECT_EQ(WideString(entries[0].Caption), u"Contacts");
  EXPECT_EQ(entries[3].TopType, 1300);
  EXPECT_EQ(entries[9].FolderType, 1201);
}

TEST(ResourceSignIn, SaveChecksAsATable) {
  const WideString incomplete = u"This resource is a \"Sign In\" so it must have a complete username and password.";
  struct TCase {
    Integer Role;
    const char16_t* User;
    const char16_t* Password;
    const char16_t* Mode;
    const char16_t* Starts;  // empty: the save may go on
    bool FocusUser;
  };
  // The rows fix the conditions: an administrator needs both texts, of which three spaces count as
  // one, while managers and restricted users also need the mode "signin". Role -1 passes like
  // rrNoSignIn.
  const TCase cases[] = {
      {rrNoSignIn, u"", u"", u"", u"", false},
      {rrAdministrator, u"", u"pw", u"", u"This resource is a", true},
      {rrAdministrator, u"boss", u"", u"", u"This resource is a", false},
      {rrAdministrator, u"boss", u"pw", u"", u"", false},
      {rrAdministrator, u"   ", u"x", u"", u"", false},
      {rrManager, u"m", u"pw", u"", u"This resource cannot be a \"Sign In\" Manager", false},
      {rrRestricted, u"u", u"pw", u"", u"This resource cannot be a normal \"Sign In\"", false},
      {rrManager, u"m", u"pw", u"signin", u"", false},
      {rrRestricted, u"u", u"pw", u"signin", u"", false},
      {-1, u"", u"", u"", u"", false},
  };
  for (const TCase& c : cases) {
    const TSignInCheck check = CheckResourceSignIn(c.Role, c.User, c.Password, c.Mode);
    const WideString starts = c.Starts;
    if (starts.empty()) {
      EXPECT_TRUE(check.Message.empty()) << c.Role;
      continue;
    }
    EXPECT_EQ(check.Message.substr(0, starts.size()), starts) << c.Role;
    // The focus goes to the user name just when that is the missing part; with a missing password
    // it is false.
    EXPECT_EQ(check.FocusUserName, c.FocusUser) << c.Role;
    // The 18 characters are the length of "This resource is a", which sets the incomplete message
    // apart from the two that go on with "cannot".
    if (starts.substr(0, 18) == u"This resource is a") EXPECT_EQ(check.Message, incomplete);
  }
}

}  // namespace
