// The per-database state: its section per database and user, every key
// through the state file and back, the calendar overlay list, the theme
// colour kept per database, and the reset when a database closes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "controls/PlixControls.h"
#include "datamodule/AppFolders.h"
#include "datamodule/DatabaseState.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/uDM.h"
#include "engine/components/Database.h"
#include "platform/rtl/Strings.h"
#include "tests/support/TestFolder.h"

namespace {

namespace fs = std::filesystem;

// Sections of an INI file as section -> name -> value, read here by a reader
// of its own.
std::map<std::string, std::map<std::string, std::string>> Sections(const std::string& FileName) {
  std::map<std::string, std::map<std::string, std::string>> result;
  std::ifstream in(FileName);
  std::string line, section;
  while (std::getline(in, line)) {
    // getline removes only the line feed, so a file with CR LF line ends would otherwise leave a
    // carriage return on every value and before the closing bracket of every section.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line.front() == '[') {
      // Drops both brackets: "[Home0]" has 7 characters, and the 5 from position 1 are "Home0".
      section = line.substr(1, line.size() - 2);
      // Creates the entry at once, so that a section without any keys can still be found.
      result[section];
      continue;
    }
    // The first equals sign divides the line, so a value may itself contain one. Lines without one
    // are skipped, and a repeated key keeps its last value.
    const size_t equals = line.find('=');
    if (equals != std::string::npos) result[section][line.substr(0, equals)] = line.substr(equals + 1);
  }
  return result;
}

class DatabaseStateTest : public ::testing::Test {
protected:
  DatabaseStateTest() {
    fs::create_directories(Folder.Path() + "prog");
    Dm = NewDataModule();
  }
  ~DatabaseStateTest() override {
    // A test may leave the database connected; it is disconnected here, while the data module
    // still exists.
    if (Dm->VxOrg().GetConnected()) Dm->VxOrg().SetConnected(false);
  }

  std::unique_ptr<Tdm> NewDataModule() {
    // Every module made here uses the same program folder and so the same state file. A second one
    // can load what the first has saved without sharing any memory with it.
    auto dm = std::make_unique<Tdm>(nullptr);
    dm->SetFolders(TAppFolders::InFolder(Folder.Path() + "prog/"));
    return dm;
  }
  // The main database connected to a new file of that name.
  void Connect(Tdm& dm, const std::string& Name) {
    TPlixDB& db = dm.VxOrg();
    db.OpenEmbedded(db.DatabaseName());
    db.SetDatabaseFileName(Folder.Path() + Name);
    // An existing file is kept, and only a missing one is created. The file name must be set
    // before either step, as CreateDatabase and the connection both work on it.
    if (!fs::exists(Folder.Path() + Name)) db.EngineDatabase()->CreateDatabase();
    db.SetConnected(true);
  }
  std::string StatesFile() const { return Folder.Path() + "prog/DatabaseStates.ini"; }
  void WriteStates(const std::string& Text) {
    // Binary mode keeps the CR LF line ends just as the tests write them, and truncation removes
    // whatever an earlier case left.
    std::ofstream out(StatesFile(), std::ios::binary | std::ios::trunc);
    out << Text;
  }

  // Declared before Dm, so it is ready when the constructor needs its path and it outlives the
  // data module.
  TTestFolder Folder{"dbstate"};
  std::unique_ptr<Tdm> Dm;
};

TEST(DatabaseStateSections, ByFileNameAndUserOrByTheDatabaseName) {
  // With a file, the section is its name without folder and last extension, plus the user:
  // "my.home.vxm" and user 0 give "my.home0", whatever Trees says. Without a file the database
  // name is used, and the user is added only with Trees: "office" and user 3 give "office" or
  // "office3".
  struct {
    const char* File;
    const char* Name;
    Integer User;
    bool Trees;
    const char* Section;
  } cases[] = {
      {"/data/Home.vxm", "VxOrg", 0, false, "Home0"},
      {"/data/Home.vxm", "VxOrg", 1, false, "Home1"},
      {"/data/Home.vxm", "VxOrg", 2, true, "Home2"},
      {"/data/my.home.vxm", "VxOrg", 0, false, "my.home0"},
      {"", "office", 3, false, "office"},
      {"", "office", 3, true, "office3"},
      {"", "office.db", 0, true, "office0"},
      {"", "", 1, false, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(DatabaseStateSection(c.File, c.Name, c.User, c.Trees), c.Section) << c.File << " " << c.Name;
}

TEST_F(DatabaseStateTest, TwoUsersOfOneDatabaseKeepTwoSections) {
  Connect(*Dm, "Home.vxm");
  const WideString file = UTF8Decode(Folder.Path() + "Home.vxm");
  Dm->UserResourceId = 1;
  Dm->DatabaseState.CurrentTaskID = 11;
  Dm->SaveDatabaseStates(file);
  Dm->UserResourceId = 2;
  Dm->DatabaseState.CurrentTaskID = 22;
  Dm->SaveDatabaseStates(file);
  // User 0 gets a section of its own as well, and saving it must leave the other two alone. It
  // also leaves 0 in memory, so the 11 read back below can only come from the file.
  Dm->UserResourceId = 0;
  Dm->DatabaseState.CurrentTaskID = 0;
  Dm->SaveDatabaseStates(file);
  const auto sections = Sections(StatesFile());
  EXPECT_EQ(sections.at("Home1").at("CurrentTaskID"), "11");
  EXPECT_EQ(sections.at("Home2").at("CurrentTaskID"), "22");
  EXPECT_EQ(sections.at("Home0").at("CurrentTaskID"), "0");

  Dm->UserResourceId = 1;
  Dm->LoadDatabaseStates(file);
  EXPECT_EQ(Dm->DatabaseState.CurrentTaskID, 11);
}

TEST_F(DatabaseStateTest, EveryKeyComesBack) {
  Connect(*Dm, "Home.vxm");
  int n = 0;
  // Driven by the key table, so a key added there is covered without a change here. Field gives
  // the address inside the state, and Type says what it points to.
  for (const TStateKey& key : DatabaseStateKeys()) {
    void* f = key.Field(Dm->DatabaseState);
    ++n;
    switch (key.Type) {
      // Every value is made to differ from its default, because a key that was never saved would
      // load as its default and go unnoticed. Booleans are inverted; an integer with default -1 as
      // the first key becomes -1 + 100 + 1 = 100.
      case stBoolean: *static_cast<bool*>(f) = key.Default.Number == 0; break;
      case stInteger: *static_cast<Integer*>(f) = static_cast<Integer>(key.Default.Number) + 100 + n; break;
      // A letter outside ASCII and both kinds of quotes test the encoding and quoting on the way
      // through the file.
      case stText: *static_cast<WideString*>(f) = UTF8Decode(std::string("V\xC3\xA4lue \"") + key.Key + "'"); break;
      default: FAIL() << key.Key << " has a type the state does not use";
    }
  }
  // The -1 ends the list, so the 77 behind it must not be saved. Three ids are written, which is
  // the count checked at the end.
  Dm->DatabaseState.CalendarOverlayFilters = {4, 0, 9, -1, 77};
  const WideString file = UTF8Decode(Folder.Path() + "Home.vxm");
  Dm->SaveDatabaseStates(file);

  auto other = NewDataModule();
  other->LoadDatabaseStates(file);
  n = 0;
  for (const TStateKey& key : DatabaseStateKeys()) {
    void* a = key.Field(Dm->DatabaseState);
    void* b = key.Field(other->DatabaseState);
    if (key.Type == stBoolean) {
      EXPECT_EQ(*static_cast<bool*>(a), *static_cast<bool*>(b)) << key.Key;
    }
    if (key.Type == stInteger) {
      EXPECT_EQ(*static_cast<Integer*>(a), *static_cast<Integer*>(b)) << key.Key;
    }
    if (key.Type == stText) {
      EXPECT_EQ(UTF8Encode(*static_cast<WideString*>(a)), UTF8Encode(*static_cast<WideString*>(b))) << key.Key;
    }
  }
  // These counts are not keys of their own: loading sets each of them to NumOfLastItemsOnHomePage.
  for (Integer count : other->DatabaseState.LastItemsCounts)
    EXPECT_EQ(count, other->DatabaseState.NumOfLastItemsOnHomePage);
  const std::vector<Integer> expected = {4, 0, 9, -1};
  EXPECT_EQ(std::vector<Integer>(other->DatabaseState.CalendarOverlayFilters.begin(),
                                 other->DatabaseState.CalendarOverlayFilters.begin() + 4),
            expected);
  EXPECT_TRUE(other->DatabaseState.ShowCalendarOverlayFilters);
  EXPECT_EQ(Sections(StatesFile()).at("Home0").at("TaskFLCalOL.count"), "3");
}

// One overlay list as it stands in the file and the ids it must give. Lines goes below the section
// header, and Ids are expected packed from the first slot on.
struct TOverlayCase {
  const char* Name;
  std::string Lines;
  std::vector<Integer> Ids;
};

TEST_F(DatabaseStateTest, OverlayListsLoadTheIdsTheirCountNames) {
  // 250 ids are more than the 200 slots of a fresh state, so loading has to enlarge the list
  // instead of cutting it off.
  std::string many = "TaskFLCalOL.count=250\r\n";
  std::vector<Integer> manyIds;
  for (int i = 1; i <= 250; ++i) {
    many += "TFCalOVL" + std::to_string(i) + ".id=" + std::to_string(1000 + i) + "\r\n";
    manyIds.push_back(1000 + i);
  }
  // The count says how many numbers are looked up, not how many ids exist. With a count of 3,
  // numbers 1 to 3 are tried: ids 5 and 7 are found and the gap is closed. Negative ids are
  // dropped, but 0 is a valid one.
  const TOverlayCase cases[] = {
      {"MissingSecond", "TaskFLCalOL.count=3\r\nTFCalOVL1.id=5\r\nTFCalOVL3.id=7\r\n", {5, 7}},
      {"NegativeSkipped", "TaskFLCalOL.count=3\r\nTFCalOVL1.id=-4\r\nTFCalOVL2.id=0\r\nTFCalOVL3.id=8\r\n", {0, 8}},
      {"CountZero", "TaskFLCalOL.count=0\r\nTFCalOVL1.id=5\r\n", {}},
      {"NoCount", "CurrentTaskID=3\r\nTFCalOVL1.id=5\r\n", {}},
      {"CountBeyondTheIds", "TaskFLCalOL.count=5\r\nTFCalOVL5.id=12\r\n", {12}},
      {"TwoHundredFifty", many, manyIds},
  };
  for (const TOverlayCase& c : cases) {
    SCOPED_TRACE(c.Name);
    WriteStates("[Home0]\r\n" + c.Lines);
    auto dm = NewDataModule();
    // The file need not exist and nothing is connected: loading uses the path only to form the
    // section name, here Home0 for user 0.
    dm->LoadDatabaseStates(u"/anywhere/Home.vxm");
    const std::vector<Integer>& slots = dm->DatabaseState.CalendarOverlayFilters;
    // Strictly greater, because one more slot is needed for the -1 that ends the list. The 250 ids
    // therefore need at least 251 slots.
    ASSERT_GT(slots.size(), c.Ids.size());
    EXPECT_EQ(std::vector<Integer>(slots.begin(), slots.begin() + static_cast<long>(c.Ids.size())), c.Ids);
    EXPECT_EQ(slots[c.Ids.size()], -1);
    EXPECT_EQ(dm->DatabaseState.ShowCalendarOverlayFilters, !c.Ids.empty());
  }
}

TEST_F(DatabaseStateTest, ThemeColourOnlyWithSaveThemeColorPerDatabase) {
  Connect(*Dm, "Home.vxm");
  const WideString file = UTF8Decode(Folder.Path() + "Home.vxm");
  ThemeBtnFace = 0x123456;
  Dm->SaveDatabaseStates(file);
  EXPECT_FALSE(Sections(StatesFile()).at("Home0").count("MainThemeColor"));

  Dm->Settings.SaveThemeColorPerDatabase = true;
  Dm->SaveDatabaseStates(file);
  EXPECT_EQ(Sections(StatesFile()).at("Home0").at("MainThemeColor"), std::to_string(0x123456));

  // The colour in memory is changed after saving, so the two loads can be told apart: without the
  // setting it stays 0x654321, with it the saved 0x123456 returns.
  ThemeBtnFace = 0x654321;
  Dm->Settings.SaveThemeColorPerDatabase = false;
  Dm->LoadDatabaseStates(file);
  EXPECT_EQ(ThemeBtnFace, 0x654321) << "not read without the setting";
  Dm->Settings.SaveThemeColorPerDatabase = true;
  Dm->LoadDatabaseStates(file);
  EXPECT_EQ(ThemeBtnFace, 0x123456);
  EXPECT_EQ(Dm->Settings.MainThemeColor, 0x123456);
}

TEST_F(DatabaseStateTest, AMissingSectionChangesNothingAndAClosedDatabaseSavesNothing) {
  // The file exists but has no section for Home, so the load must leave the values in memory alone
  // and not reset them to defaults.
  WriteStates("[Other0]\r\nCurrentTaskID=9\r\n");
  Dm->DatabaseState.CurrentTaskID = 4;
  Dm->DatabaseState.CalendarOverlayFilters = {3, -1};
  Dm->DatabaseState.ShowCalendarOverlayFilters = true;
  Dm->LoadDatabaseStates(u"/x/Home.vxm");
  EXPECT_EQ(Dm->DatabaseState.CurrentTaskID, 4);
  EXPECT_EQ(Dm->DatabaseState.CalendarOverlayFilters, (std::vector<Integer>{3, -1}));
  EXPECT_TRUE(Dm->DatabaseState.ShowCalendarOverlayFilters);

  // The database was never connected in this test, which is what stops the save; the path alone
  // does not make it write a section.
  Dm->SaveDatabaseStates(u"/x/Home.vxm");
  EXPECT_FALSE(Sections(StatesFile()).count("Home0"));
}

TEST_F(DatabaseStateTest, ResetReturnsEveryValueToItsDefault) {
  // Values other than the defaults are loaded first, and two of them are checked, so that the
  // reset has something to undo.
  WriteStates("[Home0]\r\nPanelBlocks=xyz\r\nCurrentTaskID=9\r\nLastFinanceFolderId=3\r\n"
              "NumOfLastItemsOnHomePage=8\r\nTaskFLCalOL.count=1\r\nTFCalOVL1.id=2\r\n");
  Dm->LoadDatabaseStates(u"/x/Home.vxm");
  ASSERT_EQ(UTF8Encode(Dm->DatabaseState.PanelBlocks), "xyz");
  ASSERT_EQ(Dm->DatabaseState.LastItemsCounts[10], 8);
  Dm->ResetDatabaseState();
  const TDatabaseState& s = Dm->DatabaseState;
  EXPECT_EQ(UTF8Encode(s.PanelBlocks), "Eabuqo");
  EXPECT_EQ(s.CurrentTaskID, -1);
  EXPECT_EQ(s.LastFinanceFolderId, -1);
  EXPECT_EQ(s.LastNoteFolderId, 0);
  EXPECT_EQ(UTF8Encode(s.LastTaskPriority), "Normal");
  EXPECT_EQ(s.FolderIdFinanceOnHomePage, 169);
  EXPECT_EQ(s.CustomHomePageImage2Align, 1);
  EXPECT_EQ(s.Home_AppointmentFilterProps_StartDate, 5);
  EXPECT_TRUE(s.Home_TaskFilterProps_StatusNotStarted);
  EXPECT_FALSE(s.Home_TaskFilterProps_StatusClosed);
  // Loading had set this entry to 8 through NumOfLastItemsOnHomePage. The reset must bring these
  // derived counts back to 5 too, not only the keys themselves.
  EXPECT_EQ(s.LastItemsCounts[10], 5);
  // The reset restores the full 200 slots, and -1 in the first one marks the list as empty.
  EXPECT_EQ(s.CalendarOverlayFilters.size(), 200u);
  EXPECT_EQ(s.CalendarOverlayFilters[0], -1);
  EXPECT_FALSE(s.ShowCalendarOverlayFilters);
}

}  // namespace
