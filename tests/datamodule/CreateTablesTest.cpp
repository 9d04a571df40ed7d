// The data module's table creation after a connect: the engine's own
// description of the tables it made compared with the declared schema, the
// tables a database lacks made and nothing else touched, the progress steps
// and the tables left open.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "DataModuleTestSupport.h"
#include "PlixDBTestSupport.h"
#include "SchemaExpectations.h"
#include "datamodule/DatabaseSchema.h"
#include "datamodule/OpenProgress.h"
#include "datamodule/uDM.h"
#include "engine/components/ZDRDefinitions.h"
#include "engine/components/ZDRTable.h"
#include "engine/foundations/DataTypes.h"
#include "engine/schema/MetaDefs.h"
#include "platform/rtl/Variant.h"

namespace {

// The data module with its main database connected to a new file.
class TConnectedDataModule {
public:
  // The factory goes in before ShowOpenProgress, so the progress shown is a recorder and its steps
  // can be read from Progress. The database file is named, then created, and only then connected.
  // No table exists at this point: each test decides what the file holds before it calls
  // CreateTables.
  TConnectedDataModule() {
    Dm.OpenProgressFactory = [this] { return std::make_unique<TRecordingProgress>(Progress); };
    Dm.ShowOpenProgress(u"Opening Database...", 78, 0);
    TPlixDB& db = Dm.VxOrg();
    db.OpenEmbedded(db.DatabaseName());
    db.SetDatabaseFileName(FFolder / "main.vxm");
    db.EngineDatabase()->CreateDatabase();
    db.SetConnected(true);
  }
  ~TConnectedDataModule() {
    // CreateTables leaves some tables open, so they are closed before the connection they depend
    // on goes away. This runs in the destructor's body, while Dm, Progress and FFolder are still
    // alive.
    for (const auto& table : Dm.Tables()) table->SetActive(false);
    Dm.VxOrg().SetConnected(false);
  }

  // Creates the tables of these names by their statements, as an older
  // program would have.
  void CreateByStatements(const std::set<std::string>& Names) {
    // The schema is walked rather than the set, so tables are made in schema order and a name the
    // schema doesn't know is silently passed over.
    for (const TSchemaTable& table : SchemaTables())
      if (Names.count(table.Name) != 0) RunScript(Dm.VxOrg(), AnsiToWide(SchemaStatements(table)));
  }

  // Declared before Dm, so it outlives the data module and the recorder that writes to it.
  TProgressLog Progress;
  Tdm Dm{nullptr};

private:
  TTestFolder FFolder{"dmtables"};
};

std::set<std::string> AllTableNames() {
  std::set<std::string> names;
  for (const TSchemaTable& table : SchemaTables()) names.insert(table.Name);
  return names;
}

TEST(CreateTablesTest, WithoutAConnectedDatabaseNothingHappens) {
  TProgressLog progress;
  Tdm dm(nullptr);
  dm.OpenProgressFactory = [&] { return std::make_unique<TRecordingProgress>(progress); };
  // The progress is shown on purpose: a step taken by CreateTables would be recorded, so an empty
  // list shows that it returned before its first step.
  dm.ShowOpenProgress(u"Opening Database...", 78, 0);
  dm.CreateTables();
  EXPECT_TRUE(progress.Steps.empty());
  for (const auto& table : dm.Tables()) EXPECT_EQ(table->EngineTable(), nullptr) << table->GetTableName();
}

TEST(CreateTablesTest, TheDataModuleKeepsATableObjectForEveryTableButDbBoss) {
  Tdm dm(nullptr);
  // An assertion, because front() and back() below need a list that isn't empty. The set of names
  // must also come to 33, which rules out two objects for one table.
  ASSERT_EQ(dm.Tables().size(), 33u);
  std::set<std::string> names;
  for (const auto& table : dm.Tables()) {
    EXPECT_EQ(table->PlixDB(), &dm.VxOrg());
    EXPECT_NE(FindSchemaTable(table->GetTableName()), nullptr) << table->GetTableName();
    names.insert(table->GetTableName());
  }
  EXPECT_EQ(names.size(), 33u);
  EXPECT_EQ(names.count("dbBoss"), 0u);
  EXPECT_EQ(dm.Tables().front()->GetTableName(), "Contacts");
  EXPECT_EQ(dm.Tables().back()->GetTableName(), "FinanceTransCategories");
  // Addresses are compared: two spellings must reach the same object, so the lookup ignores case.
  // The name reported stays the stored one, whatever spelling was asked for.
  EXPECT_EQ(&dm.Table("emailrules"), &dm.Table("EmailRules"));
  EXPECT_EQ(dm.Table("EMailRules").GetTableName(), "EmailRules");
  EXPECT_EQ(RaisedMessage([&] { dm.Table("dbBoss"); }), "The data module has no table object 'dbBoss'");
}

TEST(CreateTablesTest, ANewFileGetsEveryTableAsDeclared) {
  TConnectedDataModule open;
  open.Dm.CreateTables();
  TPlixDB& db = open.Dm.VxOrg();
  for (const TSchemaTable& declared : SchemaTables()) {
    EXPECT_TRUE(db.TableExists(declared.Name)) << declared.Name;
    // A table object of the test's own is used for each declared table, so dbBoss, for which the
    // data module has no object, is checked as well.
    TPlixDBTable table(&db, false, declared.Name);
    table.CreateEngineTable();
    table.SetActive(true);
    ExpectTableAsDeclared(*table.EngineTable(), declared);
    // The count is read before the row is appended; afterwards the first row must have taken id 0.
    EXPECT_EQ(table.GetRecordCount(), 0);
    // The counters start at 0.
    table.Append();
    table.Post();
    EXPECT_EQ(table.GetInteger("id"), 0) << declared.Name;
  }
}

TEST(CreateTablesTest, ProgressStepsOnceWithItsTextAndOnceForEachTable) {
  TConnectedDataModule open;
  open.Dm.CreateTables();
  // 35 is one step with the text plus one for each of 34 tables: the 33 with an object in the data
  // module and dbBoss.
  ASSERT_EQ(open.Progress.Steps.size(), 35u);
  EXPECT_EQ(open.Progress.Steps[0], u"Opening tables...");
  for (size_t i = 1; i < open.Progress.Steps.size(); ++i) EXPECT_EQ(open.Progress.Steps[i], u"") << i;
  EXPECT_EQ(open.Progress.Shows, 1);
  EXPECT_EQ(open.Progress.Closes, 0);
  EXPECT_TRUE(open.Dm.CloseOpenProgress());
  EXPECT_EQ(open.Progress.Closes, 1);
}

TEST(CreateTablesTest, EveryTableObjectGetsItsEngineTableAndSixStayOpen) {
  TConnectedDataModule open;
  open.Dm.CreateTables();
  // The tables that stay open after CreateTables. The others still have their engine table but are
  // left inactive.
  const std::set<std::string> open6 = {"Resources", "EmailRules",    "Folders",
                                       "EmailList", "DayViewEvents", "TaskEvents"};
  for (const auto& table : open.Dm.Tables()) {
    SCOPED_TRACE(table->GetTableName());
    ASSERT_NE(table->EngineTable(), nullptr);
    EXPECT_EQ(table->BackEnd(), pdbEmbedded);
    EXPECT_EQ(table->GetActive(), open6.count(table->GetTableName()) != 0);
  }
  // The rules table was declared as "EMailRules".
  EXPECT_TRUE(open.Dm.Table("EmailRules").FieldExists("RuleOrder"));
}

TEST(CreateTablesTest, OnlyTheMissingTableIsMadeAndTheOthersKeepTheirRows) {
  TConnectedDataModule open;
  std::set<std::string> others = AllTableNames();
  others.erase("pop3UIDL");
  open.CreateByStatements(others);
  TPlixDB& db = open.Dm.VxOrg();
  {
    // The block ends the life of this table object before CreateTables runs, so that only the
    // stored row is left to be found afterwards.
    TPlixDBTable links(&db, false, "Links");
    links.CreateEngineTable();
    links.SetActive(true);
    links.Append();
    links.SetInteger("FromId", 7);
    links.Post();
  }
  ASSERT_FALSE(db.TableExists("pop3UIDL"));
  open.Dm.CreateTables();
  // As many steps as for an empty file, although one table is made here: steps count the tables
  // gone through, not those created.
  EXPECT_EQ(open.Progress.Steps.size(), 35u);
  TPlixDBTable uidl(&db, false, "pop3UIDL");
  uidl.CreateEngineTable();
  uidl.SetActive(true);
  ExpectTableAsDeclared(*uidl.EngineTable(), *FindSchemaTable("pop3UIDL"));
  TPlixDBTable links(&db, false, "Links");
  links.CreateEngineTable();
  links.SetActive(true);
  EXPECT_EQ(links.GetRecordCount(), 1);
  EXPECT_TRUE(links.Locate("FromId", Variant(7), TLocateOptions()));
}

TEST(CreateTablesTest, AnExistingTableKeepsItsStructure) {
  TConnectedDataModule open;
  std::set<std::string> others = AllTableNames();
  others.erase("pop3UIDL");
  open.CreateByStatements(others);
  // A table of the right name but the wrong shape: one field of size 20 and no id. The checks
  // below find both unchanged, so a table is judged by its name alone and isn't altered to fit the
  // schema.
  RunScript(open.Dm.VxOrg(), u"CREATE TABLE pop3UIDL (MsgId STRING (20));");
  open.Dm.CreateTables();
  TPlixDBTable uidl(&open.Dm.VxOrg(), false, "pop3UIDL");
  uidl.CreateEngineTable();
  uidl.SetActive(true);
  EXPECT_FALSE(uidl.FieldExists("id"));
  EXPECT_EQ(uidl.EngineTable()->AdvFieldDefs().GetItem(0)->Size, 20);
}

TEST(CreateTablesTest, ASecondRunCreatesNothing) {
  TConnectedDataModule open;
  open.Dm.CreateTables();
  open.Dm.CreateTables();
  // Two full runs of 35 steps each; the second finds its tables present and some of them already
  // open.
  EXPECT_EQ(open.Progress.Steps.size(), 70u);
  EXPECT_EQ(open.Dm.Table("Folders").GetActive(), true);
}

TEST(CreateTablesTest, AnEngineErrorReachesTheCaller) {
  TConnectedDataModule open;
  open.CreateByStatements({"Bookmarks"});
  // On a read-only file the first table the database lacks cannot be made.
  TPlixDB& db = open.Dm.VxOrg();
  // The read-only state is set while disconnected and holds for the connection made after it.
  // Bookmarks had to be created before this.
  db.SetConnected(false);
  db.EngineDatabase()->SetReadOnly(true);
  db.SetConnected(true);
  EXPECT_THROW(open.Dm.CreateTables(), EZDRException);
  EXPECT_TRUE(db.TableExists("Bookmarks"));
  EXPECT_FALSE(db.TableExists("Vault"));
  EXPECT_EQ(open.Progress.Steps.size(), 2u) << "one step with the text, one after Bookmarks";
}

}  // namespace
