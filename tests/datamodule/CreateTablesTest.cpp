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

#include "PlixDBTestSupport.h"
#include "datamodule/DatabaseSchema.h"
#include "datamodule/OpenProgress.h"
#include "datamodule/uDM.h"
#include "engine/components/ZDRDefinitions.h"
#include "engine/components/ZDRTable.h"
#include "engine/foundations/DataTypes.h"
#include "engine/schema/MetaDefs.h"
#include "platform/rtl/Variant.h"

namespace {

// What the data module asked of its progress window.
struct TProgressLog {
  std::vector<WideString> Steps;
  Integer Shows = 0;
  Integer Closes = 0;
};

class TRecordingProgress : public TOpenProgressWindow {
public:
  explicit TRecordingProgress(TProgressLog& Log) : FLog(Log) {}
  void Show(const WideString&, Integer, Integer) override { ++FLog.Shows; }
  void Step(const WideString& Text) override { FLog.Steps.push_back(Text); }
  void Close() override { ++FLog.Closes; }

private:
  TProgressLog& FLog;
};

// The data module with its main database connected to a new file.
class TConnectedDataModule {
public:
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
    for (const auto& table : Dm.Tables()) table->SetActive(false);
    Dm.VxOrg().SetConnected(false);
  }

  // Creates the tables of these names by their statements, as an older
  // program would have.
  void CreateByStatements(const std::set<std::string>& Names) {
    for (const TSchemaTable& table : SchemaTables())
      if (Names.count(table.Name) != 0) RunScript(Dm.VxOrg(), AnsiToWide(SchemaStatements(table)));
  }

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

// The engine's field type of a declared type word.
Byte DeclaredFieldType(const std::string& Word) {
  static const std::map<std::string, Byte> types = {{"SIGNEDINT32", aftInteger},
                                                    {"UNSIGNEDINT32", aftCardinal},
                                                    {"FLOAT", aftDouble},
                                                    {"LOGICAL", aftBoolean},
                                                    {"DATETIME", aftDateTime},
                                                    {"DATE", aftDate},
                                                    {"WIDESTRING", aftWideVarchar},
                                                    {"STRING", aftVarchar},
                                                    {"CHAR", aftChar},
                                                    {"WIDEMEMO", aftWideMemo},
                                                    {"BLOB", aftBLOB},
                                                    {"AUTOINC", aftAutoInc}};
  const auto found = types.find(Word);
  if (found == types.end()) ADD_FAILURE() << "no type word " << Word;
  return found == types.end() ? aftUnknown : found->second;
}

// Compares the table the engine holds with its declaration.
void ExpectTableAsDeclared(TZDRTable& Table, const TSchemaTable& Declared) {
  SCOPED_TRACE(Declared.Name);
  const TZDRAdvFieldDefs& fields = Table.AdvFieldDefs();
  ASSERT_EQ(fields.GetCount(), static_cast<Integer>(Declared.Columns.size()));
  for (Integer i = 0; i < fields.GetCount(); ++i) {
    const TSchemaColumn& column = Declared.Columns[static_cast<size_t>(i)];
    const TZDRAdvFieldDef& field = *fields.GetItem(i);
    SCOPED_TRACE(column.Name);
    EXPECT_EQ(WideToAnsi(field.Name), column.Name);
    const std::string type = column.Type;
    const size_t open = type.find(" (");
    const std::string word = type.substr(0, std::min(open, type.find(' ')));
    EXPECT_EQ(field.FieldType, DeclaredFieldType(word));
    if (open != std::string::npos) EXPECT_EQ(field.Size, std::stoi(type.substr(open + 2)));
    if (word == "WIDEMEMO" || word == "BLOB") {
      EXPECT_EQ(field.BLOBBlockSize, 102400);
      EXPECT_EQ(field.BLOBCompressionAlgorithm, 0);
      EXPECT_EQ(field.BLOBCompressionMode, 0);
    }
    if (word == "AUTOINC") {
      EXPECT_EQ(field.AutoIncInitialValue, 0);
      EXPECT_EQ(field.AutoIncIncrement, 1);
      EXPECT_FALSE(field.AutoIncCycled);
      EXPECT_EQ(field.AutoIncMaxValue, type == "AUTOINC MAXVALUE" ? 2147483647LL : 9223372036854775807LL);
    }
  }
  // The primary key, "@id" where declared, then the declared indexes.
  std::vector<std::string> expectedNames = {"PrimaryKey"};
  if (Declared.UniqueIdIndex) expectedNames.push_back("@id");
  for (const TSchemaIndex& index : Declared.Indexes) expectedNames.push_back(index.Name);
  const TZDRIndexDefs& indexes = Table.EngineIndexDefs();
  std::vector<std::string> names;
  for (Integer i = 0; i < indexes.Count(); ++i) names.push_back(WideToAnsi(indexes.GetIndexDef(i)->Name));
  EXPECT_EQ(std::multiset<std::string>(names.begin(), names.end()),
            std::multiset<std::string>(expectedNames.begin(), expectedNames.end()));
  for (Integer i = 0; i < indexes.Count(); ++i) {
    const TZDRIndexDef& index = *indexes.GetIndexDef(i);
    const std::string name = WideToAnsi(index.Name);
    SCOPED_TRACE(name);
    ASSERT_EQ(index.GetColumnCount(), 1);
    const TZDRIndexColumn& column = index.GetColumn(0);
    if (name == "PrimaryKey" || name == "@id") {
      EXPECT_EQ(WideToAnsi(column.FieldName), "id");
      // The engine keeps the primary key's uniqueness in its primary flag.
      EXPECT_EQ(index.Primary, name == "PrimaryKey");
      if (name == "@id") EXPECT_TRUE(index.Unique);
      EXPECT_FALSE(column.CaseInsensitive);
      continue;
    }
    for (const TSchemaIndex& declared : Declared.Indexes) {
      if (declared.Name != name) continue;
      std::string declaredColumn = declared.Column;
      const bool noCase = declaredColumn.size() > 7 && declaredColumn.ends_with(" NOCASE");
      if (noCase) declaredColumn.resize(declaredColumn.size() - 7);
      EXPECT_EQ(WideToAnsi(column.FieldName), declaredColumn);
      EXPECT_EQ(column.CaseInsensitive, noCase);
      EXPECT_FALSE(index.Unique);
      EXPECT_FALSE(index.Primary);
    }
  }
}

TEST(CreateTablesTest, WithoutAConnectedDatabaseNothingHappens) {
  TProgressLog progress;
  Tdm dm(nullptr);
  dm.OpenProgressFactory = [&] { return std::make_unique<TRecordingProgress>(progress); };
  dm.ShowOpenProgress(u"Opening Database...", 78, 0);
  dm.CreateTables();
  EXPECT_TRUE(progress.Steps.empty());
  for (const auto& table : dm.Tables()) EXPECT_EQ(table->EngineTable(), nullptr) << table->GetTableName();
}

TEST(CreateTablesTest, TheDataModuleKeepsATableObjectForEveryTableButDbBoss) {
  Tdm dm(nullptr);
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
    TPlixDBTable table(&db, false, declared.Name);
    table.CreateEngineTable();
    table.SetActive(true);
    ExpectTableAsDeclared(*table.EngineTable(), declared);
    EXPECT_EQ(table.GetRecordCount(), 0);
  }
}

TEST(CreateTablesTest, ProgressStepsOnceWithItsTextAndOnceForEachTable) {
  TConnectedDataModule open;
  open.Dm.CreateTables();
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
    TPlixDBTable links(&db, false, "Links");
    links.CreateEngineTable();
    links.SetActive(true);
    links.Append();
    links.SetInteger("FromId", 7);
    links.Post();
  }
  ASSERT_FALSE(db.TableExists("pop3UIDL"));
  open.Dm.CreateTables();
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
  EXPECT_EQ(open.Progress.Steps.size(), 70u);
  EXPECT_EQ(open.Dm.Table("Folders").GetActive(), true);
}

TEST(CreateTablesTest, AnEngineErrorReachesTheCaller) {
  TConnectedDataModule open;
  open.CreateByStatements({"Bookmarks"});
  // On a read-only file the first table the database lacks cannot be made.
  TPlixDB& db = open.Dm.VxOrg();
  db.SetConnected(false);
  db.EngineDatabase()->SetReadOnly(true);
  db.SetConnected(true);
  EXPECT_THROW(open.Dm.CreateTables(), EZDRException);
  EXPECT_TRUE(db.TableExists("Bookmarks"));
  EXPECT_FALSE(db.TableExists("Vault"));
  EXPECT_EQ(open.Progress.Steps.size(), 2u) << "one step with the text, one after Bookmarks";
}

}  // namespace
