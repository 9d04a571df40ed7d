// The template of new databases that the build makes, and the two things
// an open does with such a database before the sign-in: the columns later
// versions use, added to a database that lacks them, and the fixed folders'
// ids.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "DataModuleTestSupport.h"
#include "SchemaExpectations.h"
#include "datamodule/DatabaseSchema.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/uDM.h"
#include "engine/components/ZDRTable.h"
#include "platform/db/Fields.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unicode.h"
#include "platform/rtl/Variant.h"

namespace {

// The columns of a table as the template has them: the declared columns
// with the structure upgrade's changes, then the added columns.
TSchemaTable TemplateTable(const TSchemaTable& Declared) {
  // The changes go into a copy, so the shared declaration keeps its own types and columns.
  TSchemaTable table = Declared;
  const std::string name = Declared.Name;
  for (TSchemaColumn& column : table.Columns) {
    const std::string columnName = column.Name;
    // These address columns are expected at the size the structure upgrade gives them, not at the
    // declared one.
    if (name == "EmailList" &&
        (columnName == "SentFrom" || columnName == "SentTo" || columnName == "RawSentFrom" || columnName == "RawSentTo"))
      column.Type = "WIDECHAR (100)";
    if (name == "EmailAccounts" && columnName == "FromAddress") column.Type = "WIDECHAR (100)";
  }
  if (name == "EmailList") table.Columns.push_back({"Extract", "WIDECHAR (1000)"});
  // A table without added columns passes through this loop unchanged, so the result serves for
  // every declared table.
  for (const TAddedColumn& added : AddedColumns())
    if (added.Table == name) table.Columns.push_back(added.Column);
  return table;
}

// Each row of the engine table, read by a callback.
void ForEachRow(TPlixDB& Db, const AnsiString& Name, const std::function<void(TZDRTable&)>& Row) {
  // A table object of its own keeps this walk away from the cursors of the data module's tables.
  // The engine table has to be created before it is opened and read.
  TPlixDBTable table(&Db, false, Name);
  table.CreateEngineTable();
  table.SetActive(true);
  TZDRTable& engine = *table.EngineTable();
  // The callback gets the engine table itself, standing on the current row. It must copy out what
  // it needs, because the same reference shows the next row after Next.
  for (engine.First(); !engine.Eof(); engine.Next()) Row(engine);
}

// Gives each test its own copy of the template and a data module connected to it, so rows a test
// appends don't reach the template or another test.
class DefaultsTemplateTest : public ::testing::Test {
protected:
  void SetUp() override {
    // A fatal failure in SetUp also keeps the test body from running, so no test goes on with an
    // unconnected data module.
    ASSERT_FALSE(DefaultsTemplate().empty()) << "the build names no template";
    File = Under.CopyOfTemplate("defaults.vxm");
    Under.ConnectWithoutActivation(File);
  }
  TDataModuleUnderTest Under;
  WideString File;
};

// Opens every declared table through a separate table object and compares the engine's fields with
// the declaration as TemplateTable changes it. The plain declaration would not do, since the
// template already has the upgraded and the added columns.
TEST_F(DefaultsTemplateTest, EveryTableIsAsDeclaredAtTheCurrentVersionWithTheAddedColumns) {
  TPlixDB& db = Under.Dm.VxOrg();
  for (const TSchemaTable& declared : SchemaTables()) {
    TPlixDBTable table(&db, false, declared.Name);
    table.CreateEngineTable();
    table.SetActive(true);
    ExpectTableAsDeclared(*table.EngineTable(), TemplateTable(declared));
  }
}

// Walks the existing rows of each table first, then appends an empty row to the same table and
// reads the id the engine gave it. Zero has to stay free because it means "none" elsewhere: a top
// folder has ParentId 0, and GetTopFolderId returns 0 when it finds nothing.
TEST_F(DefaultsTemplateTest, NoRowHasIdZeroAndTheNextRowOfEveryTableGetsAnIdAboveZero) {
  TPlixDB& db = Under.Dm.VxOrg();
  for (const TSchemaTable& declared : SchemaTables()) {
    SCOPED_TRACE(declared.Name);
    ForEachRow(db, declared.Name, [](TZDRTable& row) { EXPECT_NE(row.FieldByName("id")->AsInteger(), 0); });
    TPlixDBTable table(&db, false, declared.Name);
    table.CreateEngineTable();
    table.SetActive(true);
    table.Append();
    table.Post();
    // After Post the table still stands on the new row, so this reads the id just assigned.
    EXPECT_GT(table.GetInteger("id"), 0);
  }
}

// Collects all rows of dbBoss and compares the whole list of keys, so a second row would fail the
// test as much as a missing one. The stored version is a "!" followed by the protected text, which
// the data module must be able to read back.
TEST_F(DefaultsTemplateTest, TheStructureVersionIsStoredProtected) {
  std::vector<WideString> keys, values;
  ForEachRow(Under.Dm.VxOrg(), "dbBoss", [&](TZDRTable& row) {
    keys.push_back(static_cast<TWideStringField*>(row.FieldByName("MsgId"))->AsWideString());
    values.push_back(static_cast<TWideStringField*>(row.FieldByName("WStringValue01"))->AsWideString());
  });
  // Fatal on a mismatch, because values[0] is read next and an empty table would leave nothing
  // there. Both lists grow together, so one key means one value.
  ASSERT_EQ(keys, std::vector<WideString>{u"dbStructureVersion"});
  // Taking substr(0, 1) of an empty value gives an empty text and fails here, before substr(1)
  // below could throw on it.
  ASSERT_EQ(values[0].substr(0, 1), u"!");
  EXPECT_EQ(Trim(Under.Dm.DecryptProtectedValue(WideToAnsi(values[0].substr(1)))), u"2.72");
}

// Compares the Folders rows with the list by position, so the order of the rows counts too.
// Parents are compared by folder type and not by id: the ids come from the table, while the types
// are fixed numbers.
TEST_F(DefaultsTemplateTest, TheFixedFoldersStandUnderTheirParents) {
  struct TFolder {
    Integer Type;
    Integer ParentType;
    std::string Name;
  };
  // clang-format off
  const std::vector<TFolder> expected = {
      {100, 0, "Journals"}, {200, 0, "Notes and Documents"}, {300, 0, "Tasks"}, {400, 0, "Noteboard"},
      {500, 0, "Planners"}, {600, 0, "Contacts"}, {800, 0, "Events"}, {1100, 0, "Bookmarks"},
      {1200, 0, "Vault"}, {1300, 0, "Messages"}, {1500, 0, "Resources"}, {1700, 0, "Finance"},
      {1310, 1300, "Inbox"}, {1320, 1300, "Drafts and Templates"}, {1330, 1300, "Outbox"}, {1340, 1300, "Sent"},
      {1350, 1300, "Deleted"}, {1360, 1300, "Junk"}, {1370, 1300, "Unused"},
      {1760, 1700, "Credits/Sales"}, {1770, 1700, "Debits/Purchases"}, {1780, 1700, "Banking"},
      {1790, 1700, "Finance Folder"}};
  // clang-format on
  std::map<Integer, Integer> typeOfId;
  std::vector<TFolder> found;
  std::vector<std::pair<Integer, Integer>> parents;
  ForEachRow(Under.Dm.VxOrg(), "Folders", [&](TZDRTable& row) {
    // Parents are looked up in this map only after the walk, so a child's row may come before its
    // parent's.
    typeOfId[row.FieldByName("id")->AsInteger()] = row.FieldByName("FolderType")->AsInteger();
    // The parent's type isn't known yet at this point. It stays 0 here and is worked out from the
    // parents list below, which has the same order as this one.
    found.push_back({row.FieldByName("FolderType")->AsInteger(), 0,
                     WideToAnsi(static_cast<TWideStringField*>(row.FieldByName("Name"))->AsWideString())});
    parents.push_back({row.FieldByName("ParentId")->AsInteger(), row.FieldByName("Level")->AsInteger()});
  });
  // The loop indexes both lists with the same i, so unequal sizes must end the test here.
  ASSERT_EQ(found.size(), expected.size());
  for (size_t i = 0; i < found.size(); ++i) {
    SCOPED_TRACE(expected[i].Name);
    EXPECT_EQ(found[i].Type, expected[i].Type);
    EXPECT_EQ(found[i].Name, expected[i].Name);
    const Integer parentId = parents[i].first;
    // Inbox, for example, has type 1310; its ParentId leads through the map to the folder of type
    // 1300, which is the expected parent type. A ParentId of 0 means a top folder and isn't looked
    // up.
    EXPECT_EQ(parentId == 0 ? 0 : typeOfId[parentId], expected[i].ParentType);
    // Level is the depth in the tree: 0 for a top folder such as Messages, 1 for a folder below it
    // such as Inbox.
    EXPECT_EQ(parents[i].second, expected[i].ParentType == 0 ? 0 : 1);
  }
  // The first folder of a type is the one an open keeps.
  for (const auto& [id, type] : typeOfId) EXPECT_EQ(Under.Dm.GetTopFolderId(type), id) << type;
  // A type that no folder has gives 0, not an error.
  EXPECT_EQ(Under.Dm.GetTopFolderId(9999), 0);
  Under.Dm.Table("Folders").SetActive(false);
  // The walk above found a folder of type 1350, so this 0 comes from the closed table.
  EXPECT_EQ(Under.Dm.GetTopFolderId(1350), 0);
}

// ---- the added columns ----------------------------------------------------------

TEST(AddedColumnsTest, EachNamesAColumnItsTableLacksWithATypeOfTheSchema) {
  // Keyed by table and upper-case column name: two tables may add a column of the same name, but
  // one table may not list it twice, even in different case.
  std::set<std::pair<std::string, std::string>> seen;
  for (const TAddedColumn& added : AddedColumns()) {
    SCOPED_TRACE(std::string(added.Table) + "." + added.Column.Name);
    const TSchemaTable* table = FindSchemaTable(added.Table);
    // The table's columns are read next, so an unknown table name has to stop the test.
    ASSERT_NE(table, nullptr);
    for (const TSchemaColumn& column : table->Columns) EXPECT_FALSE(SameText(column.Name, added.Column.Name));
    EXPECT_TRUE(seen.insert({added.Table, UpperCase(added.Column.Name)}).second) << "listed twice";
    const std::string type = added.Column.Type;
    // The size is cut off before the lookup: "WIDECHAR (100)" becomes "WIDECHAR". Without a blank,
    // find returns npos and the whole type is kept.
    DeclaredFieldType(type.substr(0, type.find(' ')));
    EXPECT_NE(std::string(added.UsedBy), "");
  }
}

// Plain columns appear with name and type alone, while a BLOB column also gets the block size and
// compression clauses, although its declaration says just "BLOB".
TEST(AddedColumnsTest, TheStatementAddsTheColumnsAsCreateTableWritesThem) {
  EXPECT_EQ(AddColumnsStatement("Folders", {{"flag02", "SIGNEDINT32"}, {"LastIndexTime", "DATETIME"}}),
            "ALTER TABLE `Folders` ADD( `flag02` SIGNEDINT32, `LastIndexTime` DATETIME );");
  EXPECT_EQ(AddColumnsStatement("Resources", {{"ThumbImage", "BLOB"}}),
            "ALTER TABLE `Resources` ADD( `ThumbImage` BLOB BLOBBLOCKSIZE 102400 BLOBCOMPRESSIONALGORITHM NONE "
            "BLOBCOMPRESSIONMODE 0 );");
}

// A database made by the statements alone gets every added column; the rows
// stay, dbBoss stays untouched, and a second run changes nothing.
TEST(AddedColumnsTest, ADatabaseMadeByTheStatementsGetsEveryAddedColumnAndKeepsItsRows) {
  TDataModuleUnderTest under;
  under.ConnectWithoutActivation(under.DatabaseByStatements("old.vxm"));
  TPlixDBTable& folders = under.Dm.Table("Folders");
  // The row goes in before the columns are added, so the checks below can tell whether it survives
  // the change of the table.
  folders.Append();
  folders.SetWideString("Name", u"kept");
  folders.SetInteger("FolderType", 1350);
  folders.Post();
  under.Dm.AddMissingColumns();
  EXPECT_TRUE(folders.GetActive()) << "an open table object is open again";
  TPlixDB& db = under.Dm.VxOrg();
  for (const TSchemaTable& declared : SchemaTables()) {
    // TemplateTable would be wrong here: this database never had the structure upgrade, so
    // EmailList and EmailAccounts keep their declared sizes and there is no Extract column.
    TSchemaTable expected = declared;
    for (const TAddedColumn& added : AddedColumns())
      if (added.Table == std::string(declared.Name)) expected.Columns.push_back(added.Column);
    TPlixDBTable table(&db, false, declared.Name);
    table.CreateEngineTable();
    table.SetActive(true);
    ExpectTableAsDeclared(*table.EngineTable(), expected);
  }
  EXPECT_EQ(under.Dm.GetTopFolderId(1350), folders.GetInteger("id"));
  EXPECT_EQ(folders.GetWideString("Name"), u"kept");
  TPlixDBTable boss(&db, false, "dbBoss");
  boss.CreateEngineTable();
  boss.SetActive(true);
  // Adding the columns leaves no version row behind.
  EXPECT_EQ(boss.GetRecordCount(), 0);
  under.Dm.AddMissingColumns();
  // For Folders, TemplateTable gives just the declared and the added columns, since its other
  // changes concern EmailList and EmailAccounts.
  ExpectTableAsDeclared(*under.Dm.Table("Folders").EngineTable(), TemplateTable(*FindSchemaTable("Folders")));
}

// Random subsets of the added columns already present and random rows: the
// open adds exactly the rest, and every value written before stays.
TEST(AddedColumnsTest, RandomPartlyUpgradedDatabasesAgainstAModel) {
  const char* seedText = std::getenv("VX_ADDED_COLUMNS_SEED");
  const char* roundsText = std::getenv("VX_ADDED_COLUMNS_ROUNDS");
  // Without the variables the seed is fixed and one round runs, so ordinary runs repeat exactly.
  // Text that isn't a number makes stoul or stoi throw, which fails the test.
  const unsigned seed = seedText != nullptr ? static_cast<unsigned>(std::stoul(seedText)) : 20261217u;
  const int rounds = roundsText != nullptr ? std::stoi(roundsText) : 1;
  // One generator serves all rounds. To repeat a failure in round 3, run the reported seed with at
  // least four rounds.
  std::mt19937 random(seed);
  // The tables, each with an integer column of its declaration.
  const std::map<std::string, AnsiString> valueColumn = {{"Folders", "FolderType"},
                                                        {"Resources", "Position"},
                                                        {"FinanceTrans", "TransType"},
                                                        {"Bookmarks", "flag5"},
                                                        {"DiaryProperties", "FolderId"}};
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE("seed " + std::to_string(seed) + " round " + std::to_string(round));
    TDataModuleUnderTest under;
    under.ConnectWithoutActivation(under.DatabaseByStatements("partly.vxm"));
    TPlixDB& db = under.Dm.VxOrg();
    // Some of the added columns are there already.
    std::map<std::string, std::vector<TSchemaColumn>> present;
    // Picks about one column in three. A table gets an entry only when one of its columns is
    // picked, so no statement with an empty column list is built below.
    for (const TAddedColumn& added : AddedColumns())
      if (random() % 3 == 0) present[added.Table].push_back(added.Column);
    for (const auto& [table, columns] : present) {
      // The table is closed while its structure changes and opened again afterwards, so that its
      // fields include the new columns.
      under.Dm.Table(table).SetActive(false);
      RunScript(db, AnsiToWide(AddColumnsStatement(table, columns)));
      under.Dm.Table(table).SetActive(true);
    }
    // Rows with a value in the integer column every one of these tables has.
    std::map<std::string, std::map<Integer, Integer>> model;
    for (const auto& [name, column] : valueColumn) {
      TPlixDBTable& table = under.Dm.Table(name);
      ASSERT_TRUE(table.FieldExists(column)) << name;
      // Zero to four rows, so empty tables are covered as well.
      const int rows = static_cast<int>(random() % 5);
      for (int i = 0; i < rows; ++i) {
        const Integer value = static_cast<Integer>(random() % 100000);
        table.Append();
        table.SetInteger(column, value);
        table.Post();
        // The id is known only after Post, when the table stands on the new row.
        model[name][table.GetInteger("id")] = value;
      }
    }
    under.Dm.AddMissingColumns();
    for (const auto& [name, column] : valueColumn) {
      TPlixDBTable& table = under.Dm.Table(name);
      ASSERT_TRUE(table.GetActive());
      for (const TAddedColumn& added : AddedColumns())
        if (added.Table == name) {
          EXPECT_TRUE(table.FieldExists(added.Column.Name)) << name << "." << added.Column.Name;
        }
      // The count catches surplus rows, which the walk over the model's ids below would not
      // notice.
      EXPECT_EQ(table.GetRecordCount(), static_cast<Integer>(model[name].size())) << name;
      for (const auto& [id, value] : model[name]) {
        // GetInteger reads the current row, so after a failed Locate it would compare some other
        // row's value.
        ASSERT_TRUE(table.Locate("id", Variant(id), {})) << name << " " << id;
        EXPECT_EQ(table.GetInteger(column), value) << name << " " << id;
      }
    }
  }
}

}  // namespace
