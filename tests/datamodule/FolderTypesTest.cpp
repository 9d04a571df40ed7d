// The folder-type services: every row of the top-type, image and caption
// tables, the default tree styles by folder type, the folder-record
// operations on a database, and the transaction operations they use.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "DataModuleTestSupport.h"
#include "datamodule/AppFolders.h"
#include "datamodule/DatabaseSchema.h"
#include "datamodule/FolderTypes.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/uDM.h"
#include "engine/components/Database.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/Variant.h"
#include "tests/support/TestFolder.h"

namespace {

// Every folder type code any of the tables names, and some no table names.
std::vector<Integer> AllCodes() {
  // Some of these codes, such as 103 or 1303, come up again from the loop below. The repeats are
  // harmless, since each code is looked up on its own. The others, such as 1311, 1800, 5400 and
  // 9999, sit in gaps between known codes and check the fallback results.
  std::vector<Integer> codes = {0, -1, 99, 103, 603, 703, 1002, 1303, 1311, 1400, 1402, 1503, 1701, 1800, 1900, 5000, 5400, 9999};
  // Bases 100 to 1700 with offsets 0 to 3 give 68 codes. Many of them, such as 703 or 1403, are in
  // no table, so a table that answers for a whole range instead of single codes is noticed.
  for (Integer base = 100; base <= 1700; base += 100)
    for (Integer offset = 0; offset <= 3; ++offset) codes.push_back(base + offset);
  // These codes don't fit the base and offset pattern. The tests loop over this list and not over
  // their own expected maps, so a code that is added to a map but not here is never compared.
  for (Integer code : {1310, 1320, 1330, 1340, 1350, 1360, 1370, 1730, 1740, 1760, 1765, 1766, 1770, 1775, 1776,
                       1780, 1785, 1786, 1790, 1801, 1810, 1820, 1840, 1850, 1860, 1870, 1880, 1901, 1910, 5100,
                       5200, 5300, 5500, 5600, 5700, 5800, 5900, 5910, 5920, 5930})
    codes.push_back(code);
  return codes;
}

// The expected groups are turned round into a map from type to top type, and TopFolderTypeOf is
// compared with it for each code. The data module's method is then sampled with one code from each
// of six groups.
TEST(FolderTypes, TopTypes) {
  // Each key is also the first member of its own group, as a top type is its own top. The codes
  // from 5100 up belong to the section whose items they hold, so 5930 gives 100 and 5300 gives
  // 300. 1400 is in no group and so expects -1, although 1300 has the neighbours 1301 to 1370.
  const std::map<Integer, std::vector<Integer>> groups = {
      {100, {100, 101, 102, 5930}},
      {200, {200, 201, 202, 5900}},
      {300, {300, 301, 302, 5300}},
      {400, {400, 401, 402, 403, 5910}},
      {500, {500, 501, 502, 503, 5920}},
      {600, {600, 601, 602, 5600}},
      {700, {700, 701, 702}},
      {800, {800, 801, 802, 5800}},
      {900, {900, 901, 902}},
      {1000, {1000, 1001}},
      {1100, {1100, 1101, 1102, 5100}},
      {1200, {1200, 1201, 5200}},
      {1300, {1300, 1301, 1310, 1320, 1330, 1340, 1350, 1360, 1370, 1801, 1810, 1820, 1840, 1850, 1860, 1870, 1880,
              1901, 1910}},
      {1500, {1500, 1501, 1502, 5500}},
      {1700, {1700, 1730, 1740, 1760, 1765, 1766, 1770, 1775, 1776, 1780, 1785, 1786, 1790, 5700}},
  };
  // Type 0 answers 0 and not -1. It is entered here because no group has it as a member.
  std::map<Integer, Integer> expected = {{0, 0}};
  for (const auto& [top, types] : groups)
    for (Integer type : types) expected[type] = top;
  for (Integer code : AllCodes()) {
    const auto found = expected.find(code);
    // A code missing from the map must give -1, for example 703 or 9999. The code is streamed into
    // the message because the two compared numbers alone don't tell which one failed.
    EXPECT_EQ(TopFolderTypeOf(code), found == expected.end() ? -1 : found->second) << code;
  }
  // The data module is made without a database here, so the lookup has to work before anything is
  // connected.
  Tdm dm(nullptr);
  EXPECT_EQ(dm.GetTopFolderType(5300), 300);
  EXPECT_EQ(dm.GetTopFolderType(5930), 100);
  EXPECT_EQ(dm.GetTopFolderType(1880), 1300);
  EXPECT_EQ(dm.GetTopFolderType(1766), 1700);
  EXPECT_EQ(dm.GetTopFolderType(1502), 1500);
  EXPECT_EQ(dm.GetTopFolderType(1001), 1000);
}

TEST(FolderTypes, Images) {
  // Several codes share one image: 800, 801 and 802 have 10, 900 and 902 have 19, 1300 and 1400
  // have 26. The indexes therefore can't be turned back into folder types.
  std::map<Integer, Integer> expected = {
      {101, 0},   {102, 1},   {601, 2},   {402, 3},   {401, 4},   {202, 5},   {201, 6},   {502, 7},
      {501, 8},   {301, 9},   {800, 10},  {801, 10},  {802, 10},  {600, 11},  {100, 13},  {400, 14},
      {200, 15},  {500, 16},  {300, 17},  {901, 18},  {900, 19},  {902, 19},  {1001, 20}, {1000, 21},
      {1100, 22}, {1101, 23}, {1200, 24}, {1201, 25}, {1300, 26}, {1400, 26}, {1301, 27}, {1310, 28},
      {1330, 29}, {1340, 30}, {1350, 31}, {1360, 33}, {1320, 34}, {1500, 40}, {1501, 41}, {1700, 42},
      {1740, 43}, {1730, 44}, {1801, 45}, {1810, 46}, {1840, 47}, {1820, 48}, {1850, 49}, {1860, 50},
      {1870, 51}, {1901, 52}, {1370, 53}, {1760, 54}, {1770, 55}, {1780, 56}, {1790, 57}, {1765, 58},
      {1775, 59}, {1785, 60}};
  // The eleven codes from 5100 to 5930 share image 31 with 1350, so the map gets them in a loop.
  for (Integer deleted : {5100, 5200, 5300, 5500, 5600, 5700, 5800, 5900, 5910, 5920, 5930}) expected[deleted] = 31;
  for (Integer code : AllCodes()) {
    const auto found = expected.find(code);
    EXPECT_EQ(FolderTypeImageIndexOf(code), found == expected.end() ? -1 : found->second) << code;
  }
  // The map leaves these codes out, so the loop above already expects -1 for them. Naming them
  // again keeps that result fixed even when someone adds one of them to the map.
  for (Integer document : {302, 403, 503, 602, 1102, 1502}) EXPECT_EQ(FolderTypeImageIndexOf(document), -1);
}

TEST(FolderTypes, Captions) {
  struct TCaption {
    const char* Singular;
    const char* Plural;
  };
  // The plural can't be built from the singular: 202 goes from "Note" to "Note Documents" and 1301
  // from "Messages Folder" to "Message Folders". Both texts are therefore listed in full and
  // compared letter by letter.
  std::map<Integer, TCaption> expected = {
      {100, {"Journals", "Journals"}},
      {101, {"Journals Folder", "Journals Folders"}},
      {102, {"Journal Entry", "Journal Entries"}},
      {200, {"Notes", "Notes"}},
      {201, {"NoteBook", "NoteBooks"}},
      {202, {"Note", "Note Documents"}},
      {300, {"Tasks", "Tasks"}},
      {301, {"Tasks Folder", "Tasks Folders"}},
      {302, {"Task", "Tasks Records"}},
      {400, {"Noteboard", "Noteboard"}},
      {401, {"Noteboard Folder", "Noteboard Folders"}},
      {402, {"Noteboard Document", "Noteboard Documents"}},
      {500, {"Planners", "Planners"}},
      {501, {"Planner Folder", "Planner Folders"}},
      {502, {"Planner Document", "Planner Documents"}},
      {600, {"Contacts", "Contacts"}},
      {601, {"Contacts Folder", "Contacts Folders"}},
      {800, {"Events", "Events"}},
      {801, {"Event Folder", "Event Folders"}},
      {802, {"Event Record", "Event Records"}},
      {900, {"Phrases", "Phrases"}},
      {901, {"Phrases Folder", "Phrases Folders"}},
      {902, {"Phrase Document", "Phrase Documents"}},
      {1100, {"Bookmarks", "Bookmarks"}},
      {1101, {"Bookmarks Folder", "Bookmarks Folders"}},
      {1200, {"Passwords", "Passwords"}},
      {1201, {"Passwords Folder", "Passwords Folders"}},
      {1300, {"Messages", "Messages"}},
      {1301, {"Messages Folder", "Message Folders"}},
      {1310, {"Messages Received", "Messages Received"}},
      {1320, {"Message Drafts", "Message Drafts"}},
      {1330, {"Messages To Be Sent", "Messages To Be Sent"}},
      {1340, {"Messages Sent", "Messages Sent"}},
      {1350, {"Messages Deleted", "Message Deletions"}},
      {1360, {"Junk Messages", "Junk Messages"}},
      {1370, {"DSM Message", "DSM Messages"}},
      {1400, {"Message", "Messages"}},
      {1500, {"Resources", "Resources"}},
      {1501, {"Resources Folder", "Resources Folders"}},
      {1700, {"Finance", "Finance"}},
      {1730, {"Finance Folder", "Finance Folders"}},
      {1790, {"Finance Folder", "Finance Folders"}},
      {1740, {"Finance Spreadsheet", "Finance Spreadsheets"}},
  };
  for (Integer deleted : {5100, 5200, 5300, 5500, 5600, 5700, 5800, 5900, 5910, 5920, 5930})
    expected[deleted] = {"Deleted Items", "Deleted Items"};
  for (Integer code : AllCodes()) {
    const auto found = expected.find(code);
    // A code without a caption of its own gets the general pair "Item" and "Items", never an empty
    // text. 700 is such a code, although it has a top type and a default style.
    const TCaption caption = found == expected.end() ? TCaption{"Item", "Items"} : found->second;
    // The flag chooses the plural. The wide caption is encoded as UTF-8 so that it can be compared
    // with the narrow literals.
    EXPECT_EQ(UTF8Encode(FolderTypeCaptionOf(code, false)), caption.Singular) << code;
    EXPECT_EQ(UTF8Encode(FolderTypeCaptionOf(code, true)), caption.Plural) << code;
  }
}

TEST(FolderTypes, DefaultStylesByStyleIndex) {
  // The order matters, not only the membership: a type's place in this list is its style index.
  // The order isn't ascending, since 1200 follows 1740 and 1370 follows 1910, so sorting the list
  // or inserting in the middle would shift the later indexes.
  const Integer styled[] = {100,  101,  102,  200,  201,  202,  300,  301,  302,  400,  401,  402,  403,  500,  501,
                            502,  503,  600,  601,  602,  700,  701,  702,  800,  801,  802,  900,  901,  902,  1000,
                            1001, 1100, 1101, 1102, 1500, 1501, 1502, 1700, 1730, 1740, 1200, 1201, 1300, 1301, 1310,
                            1320, 1330, 1340, 1350, 1360, 1801, 1810, 1820, 1840, 1850, 1860, 1870, 1880, 1901, 1910,
                            1370, 1760, 1765, 1766, 1770, 1775, 1776, 1780, 1785, 1786, 1790};
  std::map<Integer, Integer> expected;
  // The index is the place plus one, which keeps 0 free for types without a style of their own. So
  // 100 has index 1, 201 has 5 and the last one, 1790, has 71.
  for (size_t i = 0; i < std::size(styled); ++i) expected[styled[i]] = static_cast<Integer>(i) + 1;
  for (Integer code : AllCodes()) {
    const auto found = expected.find(code);
    EXPECT_EQ(DefTreeStyleIndexOf(code), found == expected.end() ? 0 : found->second) << code;
  }
  Tdm dm(nullptr);
  // Each field gets a value computed from its slot number, so a getter that reads the wrong slot
  // or the wrong field gives a different result. The numbers start at a different thousand for
  // each field. The flags use different primes: slot 3 has the custom colour on (3 % 2 is 1) but
  // the custom font off (3 % 3 is 0), so swapping the two is noticed.
  for (int n = 0; n < DefTreeStyleCount; ++n) {
    TDefTreeStyle& s = dm.Settings.DefTreeStyles[n];
    s.fldrUseCustomColor = n % 2 == 1;
    s.fldrusecustomfont = n % 3 == 1;
    s.fldrfontname = UTF8Decode("Font" + std::to_string(n));
    s.fldrfontcolor = 1000 + n;
    s.fldrfontsize = 2000 + n;
    s.fldrfontbold = n % 5 == 1;
    s.fldrfontitalic = n % 7 == 1;
    s.fldrfontunderline = n % 11 == 1;
    s.fldrfontstrikeout = n % 13 == 1;
    s.fldrBackgroundColor = 3000 + n;
    s.fldrDividerType = 4000 + n;
    s.fldrDividerColor = 5000 + n;
    s.fldrDividerHeight = 6000 + n;
  }
  for (Integer code : AllCodes()) {
    // The index comes from the function that the loop above has already checked. Type 201 has
    // index 5 and must return "Font5", colour 1005 and size 2005. A type without a style has index
    // 0 and reads slot 0, where the flags are all off.
    const int n = DefTreeStyleIndexOf(code);
    // The trace adds the folder type to the message of whichever check below fails.
    SCOPED_TRACE(code);
    EXPECT_EQ(dm.GetDefStyleUseCustomColor(code), n % 2 == 1);
    EXPECT_EQ(dm.GetDefStyleUseCustomFont(code), n % 3 == 1);
    EXPECT_EQ(dm.GetDefStyleFontName(code), "Font" + std::to_string(n));
    EXPECT_EQ(dm.GetDefStyleFontColor(code), 1000 + n);
    EXPECT_EQ(dm.GetDefStyleFontSize(code), 2000 + n);
    EXPECT_EQ(dm.GetDefStyleFontBold(code), n % 5 == 1);
    EXPECT_EQ(dm.GetDefStyleFontItalic(code), n % 7 == 1);
    EXPECT_EQ(dm.GetDefStyleFontUnderline(code), n % 11 == 1);
    EXPECT_EQ(dm.GetDefStyleFontStrikeout(code), n % 13 == 1);
    EXPECT_EQ(dm.GetDefStyleBackgroundColor(code), 3000 + n);
    EXPECT_EQ(dm.GetDefStyleDividerType(code), 4000 + n);
    EXPECT_EQ(dm.GetDefStyleDividerColor(code), 5000 + n);
    EXPECT_EQ(dm.GetDefStyleDividerHeight(code), 6000 + n);
  }
}

// ---- folder records ------------------------------------------------------------

class FolderRecordsTest : public ::testing::Test {
protected:
  // The program folder is created and set before the database is connected. The tables are limited
  // to Folders and the two item tables these tests fill.
  FolderRecordsTest() {
    std::filesystem::create_directories(Folder.Path() + "prog");
    Dm.SetFolders(TAppFolders::InFolder(Folder.Path() + "prog/"));
    ConnectWithTables(Dm, Folder / "main.vxm", {"Folders", "Contacts", "TaskEvents"});
    // Ids count from 0 and top folders have the parent 0: a filler folder
    // takes id 0 (under parent -1), so the folders of the tests have ids
    // from 1 and no folder is its own child.
    AddFolder(u"filler", -1, 0);
  }
  // The disconnect runs in the body, before any member is destroyed, so the data module is still
  // whole when its database is closed.
  ~FolderRecordsTest() override { Disconnect(Dm); }
  // The id is assigned by the table, so it can be read only after the Post and before another row
  // is added. With the filler at 0, the first folder a test adds has id 1.
  Integer AddFolder(const char16_t* Name, Integer Parent, Integer Items) {
    TPlixDBTable& folders = Dm.Table("Folders");
    folders.Append();
    folders.SetWideString("Name", Name);
    folders.SetInteger("ParentId", Parent);
    folders.SetInteger("NumOfItems", Items);
    folders.Post();
    return static_cast<Integer>(folders.GetLastAutoInc("id"));
  }
  // Locating moves the cursor of the shared Folders table, so a row that was current before the
  // call may no longer be.
  Integer ItemCount(Integer Id) {
    TPlixDBTable& folders = Dm.Table("Folders");
    EXPECT_TRUE(folders.Locate("id", Variant(Id), {}));
    return folders.GetInteger("NumOfItems");
  }
  // The column is a parameter because the tables name it differently: Contacts has "Folder" and
  // TaskEvents has "FolderId".
  void AddRow(const char* Table, const char* Column, Integer Folder) {
    TPlixDBTable& table = Dm.Table(Table);
    table.Append();
    table.SetInteger(Column, Folder);
    table.Post();
  }

  // Members are destroyed in reverse order, so Folder has to stay before Dm to outlive the
  // database file opened in it.
  TTestFolder Folder{"folders"};
  Tdm Dm{nullptr};
};

TEST_F(FolderRecordsTest, NamesParentsAndChildren) {
  const Integer top = AddFolder(u"Top", 0, 0);
  // The name has a letter beyond ASCII, which must come back from the database as the UTF-8 bytes
  // C3 A4.
  const Integer child = AddFolder(u"Child \u00e4", top, 0);
  EXPECT_EQ(UTF8Encode(Dm.GetFolderName(child)), "Child \xC3\xA4");
  // The ids so far are 0, 1 and 2, so 12 has no row. A missing folder gives an empty name and no
  // exception.
  EXPECT_EQ(Dm.GetFolderName(child + 10), u"");
  EXPECT_TRUE(Dm.FolderHasChildren(top));
  EXPECT_FALSE(Dm.FolderHasChildren(child));
  const Integer other = AddFolder(u"Other", 0, 0);
  // The child was the only one of its old parent, so the move must change the answer for both
  // parents.
  EXPECT_TRUE(Dm.SetFolderParent(child, other));
  EXPECT_FALSE(Dm.FolderHasChildren(top));
  EXPECT_TRUE(Dm.FolderHasChildren(other));
  EXPECT_FALSE(Dm.SetFolderParent(child + 10, other));
  // With the table closed, the same calls give empty or false. This comes last because the test
  // doesn't open the table again.
  Dm.Table("Folders").SetActive(false);
  EXPECT_EQ(Dm.GetFolderName(child), u"");
  EXPECT_FALSE(Dm.SetFolderParent(child, top));
  EXPECT_FALSE(Dm.FolderHasChildren(other));
}

TEST_F(FolderRecordsTest, ItemCountsAreSetAndChangedButNotDuringAMailCheck) {
  const Integer id = AddFolder(u"Inbox", 0, 10);
  // Adding takes a signed change: 10 - 3 is 7, and 7 + 5 is 12. Setting replaces the count
  // whatever it was.
  Dm.AddFolderItemCount(id, -3);
  EXPECT_EQ(ItemCount(id), 7);
  Dm.AddFolderItemCount(id, 5);
  EXPECT_EQ(ItemCount(id), 12);
  Dm.SetFolderItemCount(id, 2);
  EXPECT_EQ(ItemCount(id), 2);
  // While mail is being received both calls are dropped, not put off: the count is still 2 after
  // the flag is cleared.
  Dm.MailReceiving = true;
  Dm.AddFolderItemCount(id, 4);
  Dm.SetFolderItemCount(id, 40);
  EXPECT_EQ(ItemCount(id), 2);
  Dm.MailReceiving = false;
  Dm.SetFolderItemCount(id + 5, 1);  // a missing row changes nothing
  EXPECT_EQ(ItemCount(id), 2);
  // With transactions on, the change must also end the transaction it starts, or later work would
  // stay uncommitted.
  Dm.UseTransactions = true;
  Dm.AddFolderItemCount(id, 1);
  EXPECT_EQ(ItemCount(id), 3);
  EXPECT_FALSE(Dm.VxOrg().EngineDatabase()->InTransaction());
}

TEST_F(FolderRecordsTest, TransactionsOnlyWhileSwitchedOn) {
  // The engine's own state is asked, since the data module's calls don't report whether they did
  // anything.
  TZDRDatabase& engine = *Dm.VxOrg().EngineDatabase();
  Dm.StartTransaction();
  EXPECT_FALSE(engine.InTransaction()) << "off, as the data module is made";
  // While transactions are switched off, ending one must be harmless, as callers do it without
  // asking first.
  Dm.CommitTransaction();
  Dm.RollbackTransaction();
  Dm.UseTransactions = true;
  Dm.StartTransaction();
  EXPECT_TRUE(engine.InTransaction());
  Dm.StartTransaction();  // one already runs
  EXPECT_TRUE(engine.InTransaction());
  // The row is added inside the transaction and committed, so the rollback further down must not
  // remove it.
  const Integer id = AddFolder(u"Kept", 0, 1);
  Dm.CommitTransaction();
  EXPECT_FALSE(engine.InTransaction());
  Dm.StartTransaction();
  Dm.SetFolderItemCount(id, 9);  // starts and commits inside the open transaction
  Dm.RollbackTransaction();
  EXPECT_FALSE(engine.InTransaction());
  Dm.CommitTransaction();  // none active
  EXPECT_EQ(UTF8Encode(Dm.GetFolderName(id)), "Kept");
}

TEST_F(FolderRecordsTest, ItemsAreCountedAndDeletedByTheirFolderColumn) {
  // The folders 5, 6 and 7 have no rows in Folders. Counting and deleting go by the folder column
  // of the item table alone.
  for (Integer folder : {5, 5, 6}) AddRow("Contacts", "Folder", folder);
  for (Integer folder : {5, 7, 7}) AddRow("TaskEvents", "FolderId", folder);
  EXPECT_EQ(Dm.CountFolderItems("Contacts", 5), 2);
  // The table name is accepted in any mix of upper and lower case.
  EXPECT_EQ(Dm.CountFolderItems("contacts", 6), 1);
  EXPECT_EQ(Dm.CountFolderItems("TaskEvents", 7), 2);
  // Folder 6 has a contact but no task, so a count must not mix the tables.
  EXPECT_EQ(Dm.CountFolderItems("TaskEvents", 6), 0);
  EXPECT_TRUE(Dm.DeleteFolderItems("TaskEvents", 7));
  EXPECT_EQ(Dm.CountFolderItems("TaskEvents", 7), 0);
  // The task in folder 5 has to survive the deletion for folder 7, and further down the contact in
  // folder 6 that for folder 5.
  EXPECT_EQ(Dm.CountFolderItems("TaskEvents", 5), 1);
  EXPECT_TRUE(Dm.DeleteFolderItems("Contacts", 5));
  EXPECT_EQ(Dm.CountFolderItems("Contacts", 5), 0);
  EXPECT_EQ(Dm.CountFolderItems("Contacts", 6), 1);
  // A text that merely begins with a table's name is refused with an exception. The last check
  // shows that the Folders table is still there afterwards.
  EXPECT_THROW(Dm.CountFolderItems("Contacts WHERE 1=1 OR Folder", 5), Exception);
  EXPECT_THROW(Dm.DeleteFolderItems("Contacts; DROP TABLE Folders", 5), Exception);
  EXPECT_TRUE(Dm.VxOrg().TableExists("Folders"));
}

}  // namespace
