// The structure upgrade of an older database: the script's exact text, what
// it does to the two tables, and the version key around it.
#include <gtest/gtest.h>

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
#include "engine/foundations/WideStringList.h"

namespace {

// Runs the structure upgrade on a database made in a test folder and reads the result back from
// the engine's own column definitions. TCreatedDataModule creates the file, connects, makes the
// tables and then opens the progress window, whose factory hands out a TStepLog, so each progress
// text lands in Steps. The tests either run the script text directly, with both of its tables
// closed, or call UpgradeStructure and look at the stored version, the logged steps and the
// tables, which have to be open again afterwards.
class TStepLog : public TOpenProgressWindow {
public:
  explicit TStepLog(std::vector<WideString>& Steps) : FSteps(Steps) {}
  void Show(const WideString&, Integer, Integer) override {}
  void Step(const WideString& Text) override { FSteps.push_back(Text); }
  void Close() override {}

private:
  // Refers to the fixture's vector, so the texts outlast the window object; the vector must live
  // longer than the log.
  std::vector<WideString>& FSteps;
};

// The data module on a new file whose tables were made by their statements
// and opened as CreateTables leaves them.
class TCreatedDataModule {
public:
  TCreatedDataModule() {
    TPlixDB& db = Dm.VxOrg();
    db.OpenEmbedded(db.DatabaseName());
    db.SetDatabaseFileName(FFolder / "main.vxm");
    db.EngineDatabase()->CreateDatabase();
    db.SetConnected(true);
    Dm.CreateTables();
    Dm.OpenProgressFactory = [this] { return std::make_unique<TStepLog>(Steps); };
    Dm.ShowOpenProgress(u"Opening Database...", 78, 0);
  }
  // Members are destroyed in reverse order, so FFolder goes before Dm. The tables are therefore
  // closed and the database disconnected here, while both still exist.
  ~TCreatedDataModule() {
    for (const auto& table : Dm.Tables()) table->SetActive(false);
    Dm.VxOrg().SetConnected(false);
  }

  // The engine's definition of a column, read on a table object of its own.
  std::pair<Byte, Integer> Column(const AnsiString& Table, const WideString& Name) {
    TPlixDBTable table(&Dm.VxOrg(), false, Table);
    table.CreateEngineTable();
    table.SetActive(true);
    const TZDRAdvFieldDef* field = table.EngineTable()->AdvFieldDefs().Find(Name);
    // A missing column yields size -1, which is how the tests prove that a column is not there
    // yet.
    if (field == nullptr) return {aftUnknown, -1};
    return {field->FieldType, field->Size};
  }

  std::vector<WideString> Steps;
  Tdm Dm{nullptr};

private:
  TTestFolder FFolder{"dmupgrade"};
};

// The expected text ends in a line break too, so GetText terminates the last line as well as
// separating the others.
WideString ScriptText() {
  TZDRWideStringList script(0, 10, 100);
  for (const WideString& line : StructureUpgradeLines()) script.Add(line);
  return script.GetText();
}

TEST(StructureUpgradeTest, TheScriptIsTheseLinesWithTheirBlanksAndTabs) {
  EXPECT_EQ(ScriptText(),
            u"ALTER TABLE `EmailList` MODIFY( \r\n"
            u"\t`SentFrom` WideChar(100),\r\n"
            u"  `SentTo` WideChar (100),\r\n"
            u"\t`RawSentFrom` WideChar(100),\r\n"
            u"  `RawSentTo` WideChar (100) \r\n"
            u");\r\n"
            u"ALTER TABLE `EmailList` ADD( \r\n"
            u"\t`Extract` WideChar(1000) \r\n"
            u");\r\n"
            u"ALTER TABLE `EmailAccounts` MODIFY( \r\n"
            u"\t`FromAddress` WideChar(100) \r\n"
            u");\r\n");
  EXPECT_EQ(WideString(CurrentStructureVersion), u"2.72");
}

TEST(StructureUpgradeTest, TheScriptWidensTheMailColumnsAndKeepsTheRows) {
  TCreatedDataModule open;
  TPlixDBTable& emailList = open.Dm.Table("EmailList");
  emailList.Append();
  emailList.SetWideString("SentFrom", u"someone@example.org");
  emailList.Post();
  emailList.SetActive(false);
  open.Dm.Table("EmailAccounts").SetActive(false);
  EXPECT_EQ(open.Column("EmailList", u"Extract").second, -1);
  // The column starts as a variable-length field of 128 and ends as a fixed one of 100, so the
  // script changes both its type and its size.
  EXPECT_EQ(open.Column("EmailAccounts", u"FromAddress"), std::make_pair(Byte(aftWideVarchar), 128));
  RunScript(open.Dm.VxOrg(), ScriptText());
  EXPECT_EQ(open.Column("EmailList", u"Extract"), std::make_pair(Byte(aftWideChar), 1000));
  for (const char16_t* name : {u"SentFrom", u"SentTo", u"RawSentFrom", u"RawSentTo"})
    EXPECT_EQ(open.Column("EmailList", name), std::make_pair(Byte(aftWideChar), 100)) << WideToAnsi(name);
  EXPECT_EQ(open.Column("EmailAccounts", u"FromAddress"), std::make_pair(Byte(aftWideChar), 100));
  emailList.SetActive(true);
  // An assertion, because the reads below need a current record.
  ASSERT_EQ(emailList.GetRecordCount(), 1);
  EXPECT_EQ(emailList.GetWideString("SentFrom"), u"someone@example.org");
  EXPECT_EQ(emailList.GetWideString("Extract"), u"");
}

TEST(StructureUpgradeTest, WithoutAConnectedDatabaseNothingHappens) {
  Tdm dm(nullptr);
  dm.UpgradeStructure();
  EXPECT_EQ(dm.Table("EmailList").EngineTable(), nullptr);
}

TEST(StructureUpgradeTest, AnOlderVersionGetsTheScriptOnceAndThenTheCurrentVersion) {
  TCreatedDataModule open;
  // Any stored text other than the current one will do here; "2.7" differs from "2.72", so the
  // first call runs the script.
  ASSERT_TRUE(open.Dm.WriteProtectedValue(u"dbStructureVersion", u"2.7"));
  open.Dm.UpgradeStructure();
  EXPECT_EQ(open.Steps, std::vector<WideString>{u"Optimizing Table Structure... please be patient..."});
  EXPECT_EQ(open.Dm.ReadProtectedValue(1, u"dbStructureVersion"), u"2.72");
  EXPECT_TRUE(open.Dm.Table("EmailList").GetActive());
  EXPECT_TRUE(open.Dm.Table("EmailAccounts").GetActive());
  EXPECT_TRUE(open.Dm.Table("EmailList").FieldExists("Extract"));
  open.Dm.UpgradeStructure();
  EXPECT_EQ(open.Steps.size(), 1u) << "the current version skips the script";
}

TEST(StructureUpgradeTest, AFailingScriptLeavesTheVersionAndReopensBothTables) {
  TCreatedDataModule open;
  // The column Extract is there already, so the script's ADD fails.
  open.Dm.Table("EmailList").SetActive(false);
  // Just this column is added beforehand, so the script's first statement can still succeed and
  // its second one fails.
  RunScript(open.Dm.VxOrg(), u"ALTER TABLE `EmailList` ADD( `Extract` WideChar(10) );");
  open.Dm.Table("EmailList").SetActive(true);
  EXPECT_THROW(open.Dm.UpgradeStructure(), EZDRException);
  // No version was stored before the call, so the empty text shows that the failed run wrote none.
  EXPECT_EQ(open.Dm.ReadProtectedValue(1, u"dbStructureVersion"), u"");
  EXPECT_TRUE(open.Dm.Table("EmailList").GetActive());
  EXPECT_TRUE(open.Dm.Table("EmailAccounts").GetActive());
}

}  // namespace
