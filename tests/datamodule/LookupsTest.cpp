// The data module's lookups on a database with the program's tables: record
// colours, category and type names with and without their caches, flag
// marker names and images, custom folder icons, contacts by address, the
// sender lists, the POP3 message-id store (also from a second thread) and
// the scheduler resource records.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "DataModuleTestSupport.h"
#include "controls/PlixPngImageList.h"
#include "datamodule/AppFolders.h"
#include "datamodule/DatabaseSchema.h"
#include "datamodule/Lookups.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/uDM.h"
#include "platform/gr32/Color32.h"
#include "platform/vcl/Graphics.h"
#include "engine/components/Database.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Variant.h"
#include "platform/vcl/WideStrings.h"
#include "tests/support/TestFolder.h"

namespace {

// A 16 x 16 icon file of one 32-bit image, every pixel opaque red.
std::string IconFileBytes() {
  std::string b;
  // Both helpers write the low byte first, as icon files need. u32(22) comes out as the bytes 22,
  // 0, 0, 0.
  auto u16 = [&](unsigned v) { b += char(v & 0xFF), b += char(v >> 8); };
  auto u32 = [&](unsigned v) { u16(v & 0xFFFF), u16(v >> 16); };
  // The colours take 4 bytes a pixel, 1024 in all. The mask has one bit a pixel, so 2 bytes a row,
  // but rows are padded to 4 bytes: 16 rows make 64.
  const unsigned pixels = 16 * 16 * 4, mask = 16 * 4;
  u16(0), u16(1), u16(1);                             // header: icon, one image
  b += char(16), b += char(16), b += char(0), b += char(0);  // 16 x 16, no palette
  // The size covers the bitmap header, the pixels and the mask: 40 + 1024 + 64 = 1128. The offset
  // of 22 is the 6 bytes of the file header plus the 16 of this one entry.
  u16(1), u16(32), u32(40 + pixels + mask), u32(22);  // planes, bits, size, offset
  // The bitmap header, 40 bytes long. Its height is 32 for a picture of 16 rows, because an icon
  // counts the rows of the colours and of the mask together.
  u32(40), u32(16), u32(32), u16(1), u16(32), u32(0), u32(pixels + mask), u32(0), u32(0), u32(0), u32(0);
  // The bytes of a pixel run blue, green, red, alpha.
  for (unsigned i = 0; i < 16 * 16; ++i) b += char(0), b += char(0), b += char(0xFF), b += char(0xFF);
  // A mask bit of zero lets the pixel be drawn, so the mask agrees with the full alpha above.
  b += std::string(mask, '\0');
  return b;
}

// Gives each test a database file of its own in a temporary folder, with the tables open. The
// tests add rows through the shared table objects and then ask the data module's look-ups.
class LookupsTest : public ::testing::Test {
protected:
  LookupsTest() {
    std::filesystem::create_directories(Folder.Path() + "prog");
    Dm.SetFolders(TAppFolders::InFolder(Folder.Path() + "prog/"));
    // Only these seven tables exist. A test that needs another one creates it from the schema, as
    // the cache test does.
    ConnectWithTables(Dm, Folder / "main.vxm",
                      {"AppTypes", "TaskCategories", "PlannerCategories", "FlagMarkers", "Contacts", "pop3UIDL", "Folders"});
    // Ids count from 0, and the lookups take an id of 0 for no record: each
    // table's first row is a filler, so the rows of the tests have ids from 1.
    for (const char* name : {"AppTypes", "TaskCategories", "PlannerCategories", "FlagMarkers", "Contacts"}) {
      TPlixDBTable& table = Dm.Table(name);
      table.Append();
      // Sorts the filler ahead of the tests' rows, which use positions from 1. The flag marker
      // cache test relies on this for its numbering.
      if (table.FieldExists("Position")) table.SetInteger("Position", -1);
      table.Post();
    }
  }
  // The body runs while all members are alive, so the database is closed before the data module
  // goes, and the data module goes before the folder with the file.
  ~LookupsTest() override { Disconnect(Dm); }

  // Appends a row with those integer and text columns; its id.
  Integer AddRow(const char* TableName, std::initializer_list<std::pair<const char*, Integer>> Numbers,
                 std::initializer_list<std::pair<const char*, const char16_t*>> Texts) {
    TPlixDBTable& table = Dm.Table(TableName);
    table.Append();
    for (const auto& [name, value] : Numbers) table.SetInteger(name, value);
    for (const auto& [name, value] : Texts) table.SetWideString(name, value);
    table.Post();
    // Read after Post, since the row gets its number when it is inserted.
    return static_cast<Integer>(table.GetLastAutoInc("id"));
  }
  Integer AddFlagMarker(const char16_t* Name, const std::string& Icon) {
    TPlixDBTable& markers = Dm.Table("FlagMarkers");
    markers.Append();
    markers.SetWideString("Name", Name);
    // With no Icon the column is left unwritten, which is a different case from bytes that are no
    // icon.
    if (!Icon.empty()) {
      // The stream works on the row being appended, and it ends with this block, before Post
      // stores the row.
      std::unique_ptr<TStream> out = markers.CreateBlobStream("customicon", TPlixDBTable::bsWrite);
      out->WriteBuffer(Icon.data(), static_cast<Int64>(Icon.size()));
    }
    markers.Post();
    return static_cast<Integer>(markers.GetLastAutoInc("id"));
  }

  TTestFolder Folder{"lookups"};
  // Declared after Folder so that it is destroyed first.
  Tdm Dm{nullptr};
};

TEST_F(LookupsTest, RecordColourOrTheWindowColour) {
  const Integer id = AddRow("AppTypes", {{"Color", 0x00C0FFEE}}, {{"Name", u"Blue"}});
  TPlixDBTable& types = Dm.Table("AppTypes");
  EXPECT_EQ(Dm.GetRecordColor(&types, id), 0x00C0FFEE);
  // No record, a negative id and an id past the last row all fall back to the window colour
  // instead of raising an error.
  for (Integer other : {0, -1, id + 10}) EXPECT_EQ(Dm.GetRecordColor(&types, other), clWindowColor) << other;
  // The constant does not fit a positive 32-bit Integer, so the cast makes it -16777211. Code that
  // tests a colour for being below zero would meet it.
  EXPECT_EQ(clWindowColor, static_cast<Integer>(0xFF000005));
  EXPECT_EQ(Dm.GetRecordColor(nullptr, id), clWindowColor);
  // A closed table counts as having no record, even for an id that was found a moment ago.
  types.SetActive(false);
  EXPECT_EQ(Dm.GetRecordColor(&types, id), clWindowColor);
}

TEST_F(LookupsTest, NamesComeFromTheTablesOnceTheCachesAreFreed) {
  const Integer id = AddRow("AppTypes", {}, {{"Name", u"R&D and more"}});
  const Integer task = AddRow("TaskCategories", {}, {{"Name", u"Home"}});
  const Integer planner = AddRow("PlannerCategories", {}, {{"Name", u"Not cached"}});
  // Freeing leaves the slots null, and GetLookupName then reads the name from the table itself.
  // The rows are added before, so it has something to find.
  Dm.FreeLookupCaches();
  for (int i = 0; i < LookupTableCount; ++i) EXPECT_EQ(Dm.LookupCache(i), nullptr);
  EXPECT_EQ(UTF8Encode(Dm.GetLookupName(&Dm.Table("AppTypes"), id, false)), "R&D and more");
  // The last argument doubles each ampersand for use in captions and menus, where a single one
  // would vanish and underline the next letter.
  EXPECT_EQ(UTF8Encode(Dm.GetLookupName(&Dm.Table("AppTypes"), id, true)), "R&&D and more");
  EXPECT_EQ(UTF8Encode(Dm.GetLookupName(&Dm.Table("TaskCategories"), task, true)), "Home");
  EXPECT_EQ(Dm.GetLookupName(&Dm.Table("PlannerCategories"), planner, false), u"")
      << "a table that is not one of the eight has no names here";
  EXPECT_EQ(Dm.GetLookupName(&Dm.Table("AppTypes"), 0, false), u"");
  EXPECT_EQ(Dm.GetLookupName(&Dm.Table("AppTypes"), id + 5, false), u"");
  Dm.Table("AppTypes").SetActive(false);
  EXPECT_EQ(Dm.GetLookupName(&Dm.Table("AppTypes"), id, false), u"");
}

TEST_F(LookupsTest, NamesComeFromTheCacheBuiltOnFirstUse) {
  for (int i = 0; i < LookupTableCount; ++i) {
    const char* name = LookupTableNames[i];
    SCOPED_TRACE(name);
    TPlixDBTable& table = Dm.Table(name);
    // The fixture makes only some of the look-up tables. The others are created here from their
    // schema and opened, and get a filler row so that the row under test again has an id above 0.
    if (!Dm.VxOrg().TableExists(name)) {
      RunScript(Dm.VxOrg(), AnsiToWide(SchemaStatements(*FindSchemaTable(name))));
      table.SetActive(true);
      AddRow(name, {}, {});  // the filler of id 0
    }
    // The colour differs from table to table, 5 for the first and 6 for the second, so a cache
    // filled from the wrong table would be noticed.
    const Integer id = AddRow(name, {{"Color", 5 + i}, {"Position", 2}, {"ImageIndex", 9}},
                              {{"Name", u"A&B"}});
    TPlixDBTable* cache = Dm.LookupCache(i);
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(cache->GetTableName(), AnsiString("Cache") + name);
    // The cache object exists from the start but stays closed; the first name asked for opens and
    // fills it.
    EXPECT_FALSE(cache->GetActive());
    EXPECT_EQ(UTF8Encode(Dm.GetLookupName(&table, id, true)), "A&&B");
    ASSERT_TRUE(cache->GetActive());
    // RecId is the id of the row in the source table, so this is the column to search and not the
    // cache's own id.
    ASSERT_TRUE(cache->Locate("RecId", Variant(id), {}));
    EXPECT_EQ(cache->GetInteger("Color"), 5 + i);
    EXPECT_EQ(cache->GetInteger("Position"), 2);
    EXPECT_EQ(cache->GetInteger("ImageIndex"), 9);
    // The cache answers from then on, the table is not read again.
    ASSERT_TRUE(table.Locate("id", Variant(id), {}));
    // Changes the name in the table behind the cache's back. The old name must still come out,
    // which proves that the cache answers; whoever edits such a table has to renew the cache for
    // the change to show.
    table.Edit();
    table.SetWideString("Name", u"changed");
    table.Post();
    EXPECT_EQ(UTF8Encode(Dm.GetLookupName(&table, id, false)), "A&B");
  }
  Dm.FreeLookupCaches();
  // With the caches gone the table is read again and the changed name appears. The id is 1 because
  // the filler took 0.
  EXPECT_EQ(UTF8Encode(Dm.GetLookupName(&Dm.Table("FinanceTransCategories"), 1, false)), "changed");
}

TEST_F(LookupsTest, FlagImagesByTheEmptyMarkerSettingAndAnIconLoadedOnce) {
  // Three kinds of marker: one with no icon, one whose bytes do not decode, and one with a real
  // icon. The first two must behave alike.
  const Integer plain = AddFlagMarker(u"Plain", "");
  const Integer broken = AddFlagMarker(u"Broken", "not an icon");
  const Integer iconic = AddFlagMarker(u"Iconic", IconFileBytes());
  // What GetFlagImageIndex gives for a marker with no usable icon: image 0 if empty markers are
  // shown in the tree, or -1 for no image. LoadFlagImageIndex ignores the setting and gives -1 in
  // both cases.
  struct {
    bool ShowEmpty;
    Integer Get;
  } cases[] = {{true, 0}, {false, -1}};
  for (const auto& c : cases) {
    Dm.Settings.ShowEmptyFlagMarkerInTree = c.ShowEmpty;
    EXPECT_EQ(Dm.GetFlagImageIndex(plain), c.Get);
    EXPECT_EQ(Dm.GetFlagImageIndex(broken), c.Get);
    EXPECT_EQ(Dm.GetFlagImageIndex(0), c.Get);
    EXPECT_EQ(Dm.LoadFlagImageIndex(plain), -1);
    EXPECT_EQ(Dm.LoadFlagImageIndex(-3), -1);
  }
  // The broken icon was tried several times by now and must not have left an image in the list.
  EXPECT_EQ(Dm.ImageListFlagMarkers->Count(), 0);
  const Integer first = Dm.GetFlagImageIndex(iconic);
  // LoadIconLists has not run in this test, so there is no "no marker" picture and the first icon
  // takes index 0.
  EXPECT_EQ(first, 0);
  EXPECT_EQ(Dm.LoadFlagImageIndex(iconic), first);
  EXPECT_EQ(Dm.GetFlagImageIndex(iconic), first);
  EXPECT_EQ(Dm.ImageListFlagMarkers->Count(), 1) << "loaded once";
  // The map has the marker's id at the index of its image. A later look-up can find the image
  // there and need not load the icon again.
  EXPECT_EQ(Dm.FlagMarkerImageMap[0], iconic);
  TSize size{0, 0};
  Dm.ImageListFlagMarkers->GetImageSize(first, size);
  EXPECT_EQ(size.cx, 16);
  EXPECT_EQ(size.cy, 16);
}

TEST_F(LookupsTest, FlagNamesFromTheMarkersWithoutACache) {
  const Integer id = AddFlagMarker(u"Call & write", "");
  // The cache is only made by CacheFlagMarkers, so the names below have to come from the table.
  EXPECT_EQ(Dm.FlagMarkerCache(), nullptr);
  EXPECT_EQ(UTF8Encode(Dm.GetFlagName(id, true)), "Call && write");
  EXPECT_EQ(UTF8Encode(Dm.GetFlagName(id, false)), "Call & write");
  EXPECT_EQ(Dm.GetFlagName(0, false), u"");
  EXPECT_EQ(Dm.GetFlagName(id + 1, false), u"");
}

TEST_F(LookupsTest, TheFlagMarkerCacheHoldsTheMarkersInPositionOrder) {
  // Added in the opposite order of their positions, so that sorting by id and sorting by Position
  // give different results.
  const Integer second = AddRow("FlagMarkers", {{"Position", 2}}, {{"Name", u"Second"}});
  const Integer first = AddRow("FlagMarkers", {{"Position", 1}}, {{"Name", u"First"}});
  // With the setting off, a marker without an icon is cached with IconId -1, as checked below.
  Dm.Settings.ShowEmptyFlagMarkerInTree = false;
  Dm.CacheFlagMarkers();
  TPlixDBTable* cache = Dm.FlagMarkerCache();
  ASSERT_NE(cache, nullptr);
  EXPECT_EQ(cache->GetRecordCount(), 3) << "the filler and the two markers";
  ASSERT_TRUE(cache->Locate("FlagId", Variant(first), {}));
  // The cache's id is the marker's rank by Position, and FlagId is its id in the table. The filler
  // at -1 gets 0, First at 1 gets 1 and Second at 2 gets 2, although First has the higher id in
  // the table.
  EXPECT_EQ(cache->GetInteger("id"), 1);
  EXPECT_EQ(cache->GetInteger("IconId"), -1);
  ASSERT_TRUE(cache->Locate("FlagId", Variant(second), {}));
  EXPECT_EQ(cache->GetInteger("id"), 2);
  Dm.CacheFlagMarkers();
  EXPECT_EQ(Dm.FlagMarkerCache()->GetRecordCount(), 3) << "built again, not appended";
  EXPECT_EQ(UTF8Encode(Dm.GetFlagName(second, false)), "Second");
}

TEST_F(LookupsTest, TheIconListsLoadOnceFromTheResourcesAndCustomFolderIconsFollowThem) {
  ASSERT_EQ(Dm.ImageListFolders->Count(), 0);
  Dm.LoadIconLists();
  // The data module holds the list under a more general type. The pointer also serves further
  // down, to show that a second load keeps the same object.
  auto* small = dynamic_cast<TPlixPngImageList*>(Dm.ImageListSmall);
  ASSERT_NE(small, nullptr);
  EXPECT_EQ(small->Count(), 561);
  EXPECT_EQ(Dm.ImageListFolders->Count(), 61);
  // Every picture decodes at the lists' size (a broken one would raise).
  for (auto [list, count] : {std::pair{small, 561}, std::pair{Dm.ImageListFolders, 61}})
    for (Integer i = 0; i < count; ++i) {
      TSize size{0, 0};
      list->GetImageSize(i, size);
      EXPECT_EQ(size.cx, 16) << i;
      EXPECT_EQ(size.cy, 16) << i;
    }
  // The pictures keep their transparency: the corner of the trash picture
  // (deleted items) is clear, its middle is not.
  TPngImage trash;
  // This is the list's own stream and not a copy, and earlier reading may have left its position
  // at the end, so it is set back before decoding.
  TMemoryStream& stream = *Dm.ImageListFolders->Entry(31)->Stream;
  stream.SetPosition(0);
  trash.LoadFromStream(stream);
  EXPECT_EQ(AlphaComponent(trash.PixelARGB(0, 0)), 0);
  EXPECT_EQ(AlphaComponent(trash.PixelARGB(8, 8)), 255);
  // Loading again neither replaces nor lengthens the lists.
  Dm.LoadIconLists();
  // The same object as before, so code that took the pointer earlier can go on using it.
  EXPECT_EQ(Dm.ImageListSmall, small);
  EXPECT_EQ(small->Count(), 561);
  EXPECT_EQ(Dm.ImageListFolders->Count(), 61);
  // The flag list starts with its "no marker" picture, the markers' own
  // icons after it.
  EXPECT_EQ(Dm.ImageListFlagMarkers->Count(), 1);
  // A folder's own icon comes after the built-in ones.
  TMemoryStream bytes;
  // Three bytes that are no picture at all: the list takes a stream without decoding it, and only
  // the count matters here. The position is set back because writing leaves it at the end.
  bytes.WriteBuffer("png", 3);
  bytes.SetPosition(0);
  Dm.ImageListFolders->AddPngStream(bytes);
  // The built-in pictures have the indexes 0 to 60, so the one just added is 61. The folder id 7
  // is tied to that last image.
  EXPECT_EQ(Dm.AddCustomFolderIconIndex(7), 61);
}

TEST_F(LookupsTest, CustomFolderIconsLengthenTheMapToTheImageCountAndFifty) {
  // Adds an image that never needs to decode, just to raise the count. A caller adds the image
  // first and then asks for its index with the folder's id.
  auto addImage = [&] {
    TMemoryStream bytes;
    bytes.WriteBuffer("png", 3);
    bytes.SetPosition(0);
    Dm.ImageListFolders->AddPngStream(bytes);
  };
  EXPECT_EQ(Dm.AddCustomFolderIconIndex(7), -1) << "no image was added";
  addImage();
  // 0 stands for no folder, so it gets no icon even when an image is waiting.
  EXPECT_EQ(Dm.AddCustomFolderIconIndex(0), -1);
  EXPECT_EQ(Dm.AddCustomFolderIconIndex(7), 0);
  // The map grows to the image count plus fifty: 1 + 50 = 51 entries, so it need not grow for each
  // further icon.
  EXPECT_EQ(Dm.CustomFolderIconMap.size(), 51u);
  // Fill the list up to one more image than the map has entries.
  while (Dm.ImageListFolders->Count() < 52) addImage();
  // With 52 images the last index is 51, one past the map's last entry, 50. The map has to be
  // lengthened before the id is stored.
  EXPECT_EQ(Dm.AddCustomFolderIconIndex(9), 51);
  // 52 images and fifty to spare.
  EXPECT_EQ(Dm.CustomFolderIconMap.size(), 102u);
  // Entries that belong to no folder are 0, also the old ones after the map has grown.
  EXPECT_EQ(Dm.CustomFolderIconMap[50], 0);
  EXPECT_EQ(Dm.FindCustomFolderIconIndex(9), 51);
  EXPECT_EQ(Dm.FindCustomFolderIconIndex(7), 0);
  EXPECT_EQ(Dm.FindCustomFolderIconIndex(8), -1);
  // The map is full of zeros, so a plain search for 0 would find an unused entry. The look-up has
  // to turn this id away first.
  EXPECT_EQ(Dm.FindCustomFolderIconIndex(0), -1);
}

TEST_F(LookupsTest, ContactsByPrimaryAddressExactly) {
  const Integer id = AddRow("Contacts", {{"Folder", 42}}, {{"PrimaryEmailAddress", u"ann@example.org"}});
  // A value that no look-up gives, so that it shows whether the output was written.
  Integer folder = -7;
  EXPECT_EQ(Dm.FindContactByPrimaryEmail(u"ann@example.org", folder), id);
  EXPECT_EQ(folder, 42);
  folder = -7;
  // The primary address is compared with case, unlike the sender lists.
  EXPECT_EQ(Dm.FindContactByPrimaryEmail(u"ANN@example.org", folder), -1);
  EXPECT_EQ(Dm.FindContactByPrimaryEmail(u"", folder), -1);
  // A look-up that fails leaves the caller's folder as it was, so the folder may only be used
  // after checking the id.
  EXPECT_EQ(folder, -7);
  EXPECT_EQ(Dm.FindContactIdByEmail(u"ann@example.org"), id);
  Dm.Table("Contacts").SetActive(false);
  EXPECT_EQ(Dm.FindContactByPrimaryEmail(u"ann@example.org", folder), -1);
  EXPECT_EQ(Dm.FindContactIdByEmail(u"ann@example.org"), -1);
}

TEST_F(LookupsTest, ContactsByAFurtherAddressTakeWildcardsLiterally) {
  // The two rows use different separators, a semicolon and a comma, and the look-up has to split
  // at both.
  AddRow("Contacts", {}, {{"PrimaryEmailAddress", u"p@x.org"}, {"EmailAddresses", u"ann.bee@x.org; axb@y.org"}});
  const Integer other =
      AddRow("Contacts", {}, {{"PrimaryEmailAddress", u"q@x.org"}, {"EmailAddresses", u"a_b@y.org, c%d@z.org"}});
  EXPECT_EQ(Dm.FindContactIdByEmail(u"a_b@y.org"), other) << "axb@y.org matches the pattern but not the address";
  EXPECT_EQ(Dm.FindContactIdByEmail(u"c%d@z.org"), other);
  // As a pattern this would match addresses in both rows, but none of them is spelled like that.
  EXPECT_EQ(Dm.FindContactIdByEmail(u"a%@y.org"), -1);
  EXPECT_EQ(Dm.FindContactIdByEmail(u"ann.bee@x.org"), 1);
}

TEST_F(LookupsTest, SenderListsCompareWithoutCase) {
  Dm.SenderWhitelist->Add(u"Bob@Example.org");
  Dm.SenderWhitelist->Add(u"eve@example.org");
  Dm.SenderBlacklist->Add(u"spam@example.org");
  // The result is the position in the list, so 0 is a hit and only -1 means not found.
  EXPECT_EQ(Dm.IndexInSenderWhitelist(u"bob@example.ORG"), 0);
  EXPECT_EQ(Dm.IndexInSenderWhitelist(u"EVE@example.org"), 1);
  EXPECT_EQ(Dm.IndexInSenderWhitelist(u"spam@example.org"), -1);
  EXPECT_EQ(Dm.IndexInSenderBlacklist(u"Spam@Example.org"), 0);
  EXPECT_EQ(Dm.IndexInSenderBlacklist(u""), -1);
  // A list that does not exist is treated like an empty one.
  Dm.SenderBlacklist.reset();
  EXPECT_EQ(Dm.IndexInSenderBlacklist(u"spam@example.org"), -1);
}

TEST_F(LookupsTest, Pop3MessageIdsAreFoundExactly) {
  // A row without a message id, to show below that asking for an empty id does not find it.
  AddRow("pop3UIDL", {}, {});
  TPlixDBTable& uidl = Dm.Table("pop3UIDL");
  uidl.Append();
  uidl.SetString("MsgId", "<A1@host>");
  uidl.Post();
  EXPECT_TRUE(Dm.HasPop3UIDL("<A1@host>"));
  // Message ids are compared with case and in full: neither another case nor a leading part of the
  // id counts as a match.
  EXPECT_FALSE(Dm.HasPop3UIDL("<a1@host>"));
  EXPECT_FALSE(Dm.HasPop3UIDL("<A1@host"));
  EXPECT_FALSE(Dm.HasPop3UIDL(""));
  // An empty id is refused, so it is neither stored nor reported as known.
  EXPECT_FALSE(Dm.AddPop3UIDL(""));
  uidl.SetActive(false);
  // The table's open state is the switch for these look-ups: once it is closed the answer is
  // false, though the row is still in the database.
  EXPECT_FALSE(Dm.HasPop3UIDL("<A1@host>"));
}

TEST_F(LookupsTest, ClosingADatabaseFreesTheCachesAndClosesThePop3Table) {
  TPlixDBTable& uidl = Dm.Table("pop3UIDL");
  uidl.Append();
  uidl.SetString("MsgId", "<x>");
  uidl.Post();
  ASSERT_TRUE(Dm.HasPop3UIDL("<x>"));
  // Frees the caches and ends the look-ups' own hold on the database, so that the tables and the
  // connection can be closed after it.
  Dm.CloseLookupTables();
  for (int i = 0; i < LookupTableCount; ++i) EXPECT_EQ(Dm.LookupCache(i), nullptr);
  EXPECT_EQ(Dm.FlagMarkerCache(), nullptr);
  for (const auto& table : Dm.Tables()) table->SetActive(false);
  Dm.VxOrg().SetConnected(false);
  // Asking while the database is closed gives false and raises no error.
  EXPECT_FALSE(Dm.HasPop3UIDL("<x>"));
  Dm.VxOrg().SetConnected(true);
  uidl.SetActive(true);
  EXPECT_TRUE(Dm.HasPop3UIDL("<x>")) << "opened again on the next look-up";
}

TEST_F(LookupsTest, Pop3MessageIdsAreAddedByTheirStatement) {
  EXPECT_TRUE(Dm.AddPop3UIDL("<new@host>"));
  EXPECT_TRUE(Dm.HasPop3UIDL("<new@host>"));
  // The quote would end a text literal if the id were pasted into the statement. It is found again
  // unchanged, which shows that the id is passed as a value.
  EXPECT_TRUE(Dm.AddPop3UIDL("it's; DROP TABLE pop3UIDL"));
  EXPECT_TRUE(Dm.HasPop3UIDL("it's; DROP TABLE pop3UIDL"));
  EXPECT_TRUE(Dm.VxOrg().TableExists("pop3UIDL"));
}

// The receive thread asks for message ids while the main thread reads and
// writes folder rows through the shared table objects.
TEST_F(LookupsTest, Pop3LookUpsFromASecondThreadLeaveTheMainThreadsWorkAlone) {
  TPlixDBTable& uidl = Dm.Table("pop3UIDL");
  for (int i = 0; i < 20; ++i) {
    uidl.Append();
    uidl.SetString("MsgId", "<m" + std::to_string(i) + ">");
    uidl.Post();
  }
  // Parks the shared table on a known row. The last check of the test depends on it: a look-up
  // that moved this object's cursor would leave it elsewhere.
  uidl.Locate("MsgId", Variant(AnsiString("<m3>")), {});
  // Both are written by the receiver thread and read by this one.
  std::atomic<int> found{0};
  std::atomic<bool> failed{false};
  std::thread receiver([&] {
    // An exception that leaves a thread's function ends the whole program, so it is caught here
    // and reported through the flag.
    try {
      // 200 rounds over the ids 0 to 39 make five passes. Only 0 to 19 are stored, so each pass
      // finds 20, or 100 in all.
      for (int round = 0; round < 200; ++round)
        if (Dm.HasPop3UIDL("<m" + std::to_string(round % 40) + ">")) ++found;
    } catch (...) {
      failed = true;
    }
  });
  TPlixDBTable& folders = Dm.Table("Folders");
  for (int i = 0; i < 100; ++i) {
    folders.Append();
    folders.SetWideString("Name", u"f" + UTF8Decode(std::to_string(i)));
    folders.Post();
    // Moves the cursor as well as writing, so that reads and writes on this thread both overlap
    // with the look-ups.
    folders.Locate("id", Variant(static_cast<Integer>(folders.GetLastAutoInc("id"))), {});
  }
  // The thread uses local variables of this test by reference, so it has to end before they are
  // read for the result and before the test returns.
  receiver.join();
  EXPECT_FALSE(failed);
  EXPECT_EQ(found, 100) << "ids 0 to 19 of each 40";
  EXPECT_EQ(folders.GetRecordCount(), 100);
  EXPECT_EQ(uidl.GetString("MsgId"), "<m3>") << "the shared object kept its row";
}

TEST_F(LookupsTest, ResourceRecordsFromTheLastCaseSensitively) {
  // The resource list is null until something creates it, and the search must cope with that.
  EXPECT_EQ(Dm.FindResourceByResourceID(u"R1"), nullptr);
  Dm.SchedulerResources = std::make_unique<std::vector<TdvResData>>();
  Dm.SchedulerResources->push_back({u"R1"});
  Dm.SchedulerResources->push_back({u"R2"});
  Dm.SchedulerResources->push_back({u"R1"});
  // R1 is there twice, at 0 and 2, and the later one wins. The result points into the vector
  // itself, so another push_back could leave it dangling.
  EXPECT_EQ(Dm.FindResourceByResourceID(u"R1"), &(*Dm.SchedulerResources)[2]);
  EXPECT_EQ(Dm.FindResourceByResourceID(u"R2"), &(*Dm.SchedulerResources)[1]);
  EXPECT_EQ(Dm.FindResourceByResourceID(u"r1"), nullptr);
}

}  // namespace
