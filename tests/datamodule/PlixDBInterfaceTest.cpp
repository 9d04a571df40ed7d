// The data layer on the embedded engine: the database object before and
// after a back end is chosen, table objects before and after their engine
// table, the strict and the lenient getters, the typed and the converting
// setters, and the record work the data module's callers rely on.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "PlixDBTestSupport.h"
#include "engine/components/ZDRTable.h"
#include "platform/db/FieldDefs.h"
#include "platform/db/Fields.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Variant.h"

namespace {

// ---- TPlixDB ----------------------------------------------------------------------

TEST(PlixDBTest, WithoutABackEndEverythingIsFalseOrEmptyAndConnectingIsIgnored) {
  // OpenEmbedded is not called in this test, so there is no engine database behind the object.
  // Getters must answer without one, and setters must accept the call and drop it.
  TPlixDB db(TestDatabaseName());
  EXPECT_EQ(db.BackEnd(), pdbNone);
  EXPECT_EQ(db.DatabaseName(), TestDatabaseName());
  EXPECT_EQ(db.EngineDatabase(), nullptr);
  // The quote characters depend on the back end: square brackets while there is none, backticks
  // once the embedded one is chosen.
  EXPECT_EQ(db.OpenQuote(), "[");
  EXPECT_EQ(db.CloseQuote(), "]");
  EXPECT_FALSE(db.GetConnected());
  EXPECT_FALSE(db.IsEmbedded());
  EXPECT_FALSE(db.TableExists("Items"));
  EXPECT_EQ(db.GetDatabaseFileName(), "");
  db.SetConnected(true);
  db.SetDatabaseFileName("/nowhere/at/all.vxm");
  db.SetExclusive(true);
  EXPECT_FALSE(db.GetConnected());
  // The file name set above is not kept for later. A caller has to choose the back end first and
  // name the file afterwards.
  EXPECT_EQ(db.GetDatabaseFileName(), "");
}

TEST(PlixDBTest, TheEmbeddedBackEndMakesAnEngineDatabaseAndUsesBackticks) {
  const AnsiString name = TestDatabaseName();
  TPlixDB db(name);
  // The engine name differs from the layer's name so that the checks below can tell which of the
  // two each object holds.
  db.OpenEmbedded(name + "_engine");
  EXPECT_EQ(db.BackEnd(), pdbEmbedded);
  ASSERT_NE(db.EngineDatabase(), nullptr);
  EXPECT_TRUE(db.IsEmbedded());
  EXPECT_EQ(db.OpenQuote(), "`");
  EXPECT_EQ(db.CloseQuote(), "`");
  // The engine registers the name given; the layer's own name stays.
  EXPECT_EQ(db.DatabaseName(), name);
  EXPECT_EQ(db.EngineDatabase()->DatabaseName(), name + "_engine");
  // A second call keeps the engine database and gives it the name.
  TZDRDatabase* engine = db.EngineDatabase();
  db.OpenEmbedded(name);
  // The same pointer must come back, since an object holding the engine database would otherwise
  // be left with a stale one.
  EXPECT_EQ(db.EngineDatabase(), engine);
  EXPECT_EQ(engine->DatabaseName(), name);
  // Setting the layer's name passes it on.
  db.SetDatabaseName(name + "_renamed");
  EXPECT_EQ(engine->DatabaseName(), name + "_renamed");
  db.SetDatabaseFileName("x.vxm");
  EXPECT_EQ(db.GetDatabaseFileName(), "x.vxm");
  db.SetExclusive(true);
  EXPECT_TRUE(engine->Exclusive());
}

// The answer must not depend on whether the database is connected, and asking must not change
// that. Both starting states are tried, each with a table that exists and one that does not.
TEST(PlixDBTest, TableExistsConnectsForTheQuestionAndRestoresTheState) {
  TEmbeddedBackEnd backEnd(TestDatabaseName());
  TPlixDB& db = backEnd.Database();
  backEnd.CreateItems();
  EXPECT_TRUE(db.TableExists("Items"));
  EXPECT_TRUE(db.TableExists("ITEMS"));  // names match without regard to case
  EXPECT_FALSE(db.TableExists("Nothing"));
  EXPECT_FALSE(db.TableExists(""));
  EXPECT_TRUE(db.GetConnected());

  // From here each question has to open the connection itself and close it again, after a negative
  // answer as well as after a positive one.
  db.SetConnected(false);
  EXPECT_TRUE(db.TableExists("Items"));
  EXPECT_FALSE(db.GetConnected());
  EXPECT_FALSE(db.TableExists("Nothing"));
  EXPECT_FALSE(db.GetConnected());

  // A file that cannot be opened answers false.
  db.SetDatabaseFileName(backEnd.Folder() / "missing.vxm");
  EXPECT_FALSE(db.TableExists("Items"));
  // The failed attempt to connect must leave the database disconnected too.
  EXPECT_FALSE(db.GetConnected());
}

// ---- TPlixDBTable before and after its engine table ------------------------------------

// Every reading operation of a table object, with what it gives without an
// engine table.
struct TQuietRead {
  const char* What;
  // Answers true when the read gave its empty result, so one loop can check results of different
  // types.
  std::function<bool(TPlixDBTable&)> GivesNothing;
};

// The list is built on the first call and kept until the program ends, so the reference stays
// valid. Two tests share it: one for a table object with a database and one for an object without.
const std::vector<TQuietRead>& QuietReads() {
  static const std::vector<TQuietRead> reads = {
      {"GetBoolean", [](TPlixDBTable& t) { return !t.GetBoolean("Done"); }},
      {"GetDateTime", [](TPlixDBTable& t) { return t.GetDateTime("Stamp") == 0; }},
      {"GetFloat", [](TPlixDBTable& t) { return t.GetFloat("Amount") == 0; }},
      {"GetInteger", [](TPlixDBTable& t) { return t.GetInteger("Qty") == 0; }},
      {"GetCardinal", [](TPlixDBTable& t) { return t.GetCardinal("Mask") == 0; }},
      {"GetString", [](TPlixDBTable& t) { return t.GetString("Code").empty(); }},
      {"GetWideString", [](TPlixDBTable& t) { return t.GetWideString("Name").empty(); }},
      {"GetWideMemo", [](TPlixDBTable& t) { return t.GetWideMemo("Notes").empty(); }},
      {"GetActive", [](TPlixDBTable& t) { return !t.GetActive(); }},
      {"Locate", [](TPlixDBTable& t) { return !t.Locate("id", Variant(0), {}); }},
      {"LocateAndDelete", [](TPlixDBTable& t) { return !t.LocateAndDelete("id", Variant(0), {}); }},
      {"GetLastAutoInc", [](TPlixDBTable& t) { return t.GetLastAutoInc("id") == 0; }},
      {"GetRecordCount", [](TPlixDBTable& t) { return t.GetRecordCount() == 0; }},
      {"FieldExists", [](TPlixDBTable& t) { return !t.FieldExists("id"); }},
      {"GetFieldDataType", [](TPlixDBTable& t) { return t.GetFieldDataType("id") == ftUnknown; }},
      {"CreateBlobStream", [](TPlixDBTable& t) { return t.CreateBlobStream("Picture", 0) == nullptr; }},
  };
  return reads;
}

// Every writing operation; none may raise or change anything without an
// engine table.
void WriteEverything(TPlixDBTable& t) {
  t.Append();
  t.SetBoolean("Done", true);
  t.SetDateTime("Stamp", 1000.5);
  t.SetFloat("Amount", 2.5);
  t.SetInteger("Qty", 7);
  t.SetCardinal("Mask", 8);
  t.SetInt64("Qty", 9);
  t.SetString("Code", "c");
  t.SetWideString("Name", u"n");
  t.SetWideMemo("Notes", u"m");
  t.Edit();
  t.Post();
}

// Each test gets its own back end with a newly created Items table, so row counts and ids do not
// carry over from one test to the next.
class PlixDBTableTest : public ::testing::Test {
protected:
  void SetUp() override {
    BackEnd = std::make_unique<TEmbeddedBackEnd>(TestDatabaseName());
    BackEnd->CreateItems();
  }
  void TearDown() override {
    // The table objects hold a plain pointer to the database inside BackEnd, so they have to go
    // before it does.
    Tables.clear();
    BackEnd.reset();
  }

  TPlixDB& Db() { return BackEnd->Database(); }

  // A table object on the database, bound as the data module binds its own.
  TPlixDBTable& Items() {
    // Each call makes a further table object on the same Items table. The vector owns them through
    // unique_ptr, so a reference handed out earlier stays valid when the vector grows.
    Tables.push_back(std::make_unique<TPlixDBTable>(&Db(), false, "Items"));
    BackEnd->Bind(*Tables.back());
    return *Tables.back();
  }

  // Appends one row with the given name and quantity and answers its id.
  Int64 AddItem(TPlixDBTable& Table, const WideString& Name, Integer Qty) {
    // Only Name and Qty are filled; the engine gives the id and the other columns stay null. Tests
    // that go on to read the row locate it first instead of relying on the position after Post.
    Table.Append();
    Table.SetWideString("Name", Name);
    Table.SetInteger("Qty", Qty);
    Table.Post();
    return Table.GetLastAutoInc("id");
  }

  std::unique_ptr<TEmbeddedBackEnd> BackEnd;
  std::vector<std::unique_ptr<TPlixDBTable>> Tables;
};

TEST_F(PlixDBTableTest, BeforeItsEngineTableATableObjectAnswersNothingAndChangesNothing) {
  {
    TPlixDBTable& filled = Items();
    // With one row in the table, the record count of 0 expected below can only come from the
    // missing engine table, not from an empty Items.
    AddItem(filled, u"first", 1);
  }
  // Built directly and not through Items(), which would bind it. The object knows its database,
  // back end and table name but has no engine table yet.
  TPlixDBTable table(&Db(), false, "Items");
  EXPECT_EQ(table.BackEnd(), pdbEmbedded);
  EXPECT_EQ(table.DatabaseName(), Db().DatabaseName());
  EXPECT_EQ(table.GetTableName(), "Items");
  EXPECT_EQ(table.EngineTable(), nullptr);
  EXPECT_EQ(table.EditState(), TPlixDBTable::esInsert);
  EXPECT_TRUE(table.RowFields().empty());
  // The activation has nothing to open and must pass silently; the GetActive entry of the quiet
  // reads then confirms that the object is still inactive.
  table.SetActive(true);
  for (const TQuietRead& read : QuietReads()) EXPECT_TRUE(read.GivesNothing(table)) << read.What;
  WriteEverything(table);
  EXPECT_EQ(table.EngineTable(), nullptr);
  // A second, bound object counts the rows: still the one added above, so none of the writes got
  // through.
  EXPECT_EQ(Items().GetRecordCount(), 1);
}

TEST_F(PlixDBTableTest, CreateEngineTableMakesOneEngineTableWithTheStoredNames) {
  TPlixDBTable table(&Db(), false, "Items");
  // The result tells whether an engine table was made by this call. The second call below answers
  // false and leaves the existing one in place.
  ASSERT_TRUE(table.CreateEngineTable());
  TZDRTable* engine = table.EngineTable();
  ASSERT_NE(engine, nullptr);
  EXPECT_EQ(engine->DatabaseName(), Db().DatabaseName());
  EXPECT_EQ(engine->TableName(), u"Items");
  EXPECT_FALSE(table.CreateEngineTable());
  EXPECT_EQ(table.EngineTable(), engine);
  // Making the engine table does not open it; that takes SetActive.
  EXPECT_FALSE(table.GetActive());
  table.SetActive(true);
  EXPECT_TRUE(table.GetActive());
  EXPECT_TRUE(engine->Active());
  table.SetActive(false);
  EXPECT_FALSE(table.GetActive());
}

// The name can change only while the table is closed. The layer and the engine table each hold it,
// and the two must stay equal.
TEST_F(PlixDBTableTest, AnOpenEngineTableRefusesAnotherTableName) {
  TPlixDBTable& table = Items();
  table.SetTableName("Items");  // the same name is no change
  EXPECT_FALSE(RaisedMessage([&] { table.SetTableName("Other"); }).empty());
  // The refused name must not stick in the layer's object while the engine table is still open on
  // the old one.
  EXPECT_EQ(table.GetTableName(), "Items");
  table.SetActive(false);
  table.SetTableName("Other");
  EXPECT_EQ(table.GetTableName(), "Other");
  EXPECT_EQ(table.EngineTable()->TableName(), u"Other");
  // The real name has to be back before the table is opened again.
  table.SetTableName("Items");
  table.SetActive(true);
  EXPECT_TRUE(table.GetActive());
}

TEST_F(PlixDBTableTest, AnObjectMadeBeforeTheBackEndTakesItWhenActivated) {
  // The data module makes its table objects before any database is opened.
  TPlixDB db(Db().DatabaseName() + "_late");
  TPlixDBTable table(&db, false, "Items");
  EXPECT_EQ(table.BackEnd(), pdbNone);
  // The database has no back end to pass on yet, so the activation is ignored and does not raise.
  table.SetActive(true);
  EXPECT_FALSE(table.GetActive());

  // The back end is chosen when the database opens; the engine database is
  // the one of the fixture's file.
  db.OpenEmbedded(db.DatabaseName());
  db.SetDatabaseFileName(Db().GetDatabaseFileName());
  // Both databases point to the same file, so the fixture lets go of it before the second one
  // connects.
  Db().SetConnected(false);
  db.SetConnected(true);
  // Opening the database does not reach table objects made earlier. The object takes over the back
  // end in CreateEngineTable, so that call must come before the activation.
  EXPECT_EQ(table.BackEnd(), pdbNone);
  ASSERT_TRUE(table.CreateEngineTable());
  EXPECT_EQ(table.BackEnd(), pdbEmbedded);
  table.SetActive(true);
  EXPECT_TRUE(table.GetActive());
  // The table was opened through the second database, and the fixture's Items has no rows in this
  // test.
  EXPECT_EQ(table.GetRecordCount(), 0);
  // The table is closed before its database is disconnected.
  table.SetActive(false);
  db.SetConnected(false);
}

TEST(PlixDBTableStandaloneTest, AnInMemoryTableHasItsEngineTableAtOnce) {
  const AnsiString name = "Mem" + TestDatabaseName();
  // No database is given; the in-memory flag alone selects the embedded back end, and the
  // constructor makes the engine table, so a later CreateEngineTable answers false.
  TPlixDBTable table(nullptr, true, name);
  EXPECT_EQ(table.BackEnd(), pdbEmbedded);
  EXPECT_EQ(table.PlixDB(), nullptr);
  ASSERT_NE(table.EngineTable(), nullptr);
  EXPECT_TRUE(table.EngineTable()->InMemory());
  EXPECT_EQ(table.EngineTable()->DatabaseName(), "MEMORY");
  EXPECT_EQ(table.EngineTable()->TableName(), AnsiToWide(name));
  EXPECT_FALSE(table.CreateEngineTable());

  // The columns must be defined before CreateTable, and the table must exist before it is
  // activated.
  table.EngineTable()->FieldDefs().Add("RecId", ftInteger);
  table.EngineTable()->FieldDefs().Add("Name", ftString, 60);
  table.EngineTable()->CreateTable();
  table.SetActive(true);
  ASSERT_TRUE(table.GetActive());
  EXPECT_EQ(table.EngineTable()->DatabaseName(), "MEMORY");
  table.Append();
  table.SetInteger("RecId", 5);
  table.SetString("Name", "five");
  table.Post();
  ASSERT_TRUE(table.Locate("RecId", Variant(5), {}));
  EXPECT_EQ(table.GetString("Name"), "five");
  table.SetActive(false);
  // Deleted once it is closed, so that no table of this name is left behind in memory.
  table.EngineTable()->DeleteTable();
}

TEST(PlixDBTableStandaloneTest, WithNeitherDatabaseNorMemoryThereIsNoBackEnd) {
  // Neither a database nor the in-memory flag is given, so the constructor has nothing to take a
  // back end from.
  TPlixDBTable table(nullptr, false, "Loose");
  EXPECT_EQ(table.BackEnd(), pdbNone);
  EXPECT_EQ(table.EngineTable(), nullptr);
  EXPECT_EQ(table.GetTableName(), "");  // nothing is kept
  for (const TQuietRead& read : QuietReads()) EXPECT_TRUE(read.GivesNothing(table)) << read.What;
  // There is no check after the writes because none is needed: an exception escaping here fails
  // the test.
  WriteEverything(table);
  // Even such an object can be given an engine table, which turns its back end into the embedded
  // one. The engine table's name is empty because "Loose" was dropped by the constructor.
  ASSERT_TRUE(table.CreateEngineTable());
  EXPECT_EQ(table.BackEnd(), pdbEmbedded);
  EXPECT_EQ(table.EngineTable()->TableName(), u"");
}

// ---- getters, setters and field questions -----------------------------------------------

TEST_F(PlixDBTableTest, TheStrictAccessorsRaiseForAColumnThatDoesNotExist) {
  TPlixDBTable& table = Items();
  // The object stands on a real row, so the errors below are about the column and not about a
  // missing record.
  ASSERT_TRUE(table.Locate("id", Variant(AddItem(table, u"a", 1)), {}));
  const std::vector<std::pair<const char*, std::function<void()>>> strict = {
      {"GetBoolean", [&] { table.GetBoolean("x"); }},
      {"GetDateTime", [&] { table.GetDateTime("x"); }},
      {"GetFloat", [&] { table.GetFloat("x"); }},
      {"GetInteger", [&] { table.GetInteger("x"); }},
      {"GetCardinal", [&] { table.GetCardinal("x"); }},
      {"GetString", [&] { table.GetString("x"); }},
      {"SetBoolean", [&] { table.SetBoolean("x", true); }},
      {"SetDateTime", [&] { table.SetDateTime("x", 1); }},
      {"SetFloat", [&] { table.SetFloat("x", 1); }},
      {"SetInteger", [&] { table.SetInteger("x", 1); }},
      {"SetCardinal", [&] { table.SetCardinal("x", 1); }},
      {"SetInt64", [&] { table.SetInt64("x", 1); }},
      {"SetString", [&] { table.SetString("x", "1"); }},
      {"SetWideString", [&] { table.SetWideString("x", u"1"); }},
      {"SetWideMemo", [&] { table.SetWideMemo("x", u"1"); }},
  };
  // With the row in edit state, the setters fail for the unknown column and not because the
  // dataset is only being browsed.
  table.Edit();
  for (const auto& [what, action] : strict) EXPECT_EQ(RaisedMessage(action), "Field 'x' not found") << what;
  // The failed calls leave the edit intact, and it can still be posted.
  table.Post();
  // The lenient ones answer empty.
  EXPECT_EQ(table.GetWideString("x"), u"");
  EXPECT_EQ(table.GetWideMemo("x"), u"");
  EXPECT_FALSE(table.FieldExists("x"));
  EXPECT_EQ(table.GetFieldDataType("x"), ftUnknown);
  EXPECT_EQ(table.CreateBlobStream("x", 0), nullptr);
}

TEST_F(PlixDBTableTest, ANullColumnReadsAsEmptyWideTextWithoutError) {
  TPlixDBTable& table = Items();
  table.Append();
  // Only Qty gets a value, both to find the row again and to leave the columns read below null.
  table.SetInteger("Qty", 3);
  table.Post();
  ASSERT_TRUE(table.Locate("Qty", Variant(3), {}));
  EXPECT_EQ(table.GetWideString("Name"), u"");
  EXPECT_EQ(table.GetWideString("Stamp"), u"");
  EXPECT_EQ(table.GetWideMemo("Notes"), u"");
  // The strict getters raise for an unknown column but not for a null one: the text is empty here
  // and the number 0.
  EXPECT_EQ(table.GetString("Code"), "");
  EXPECT_EQ(table.GetInteger("Mask"), 0);
}

TEST_F(PlixDBTableTest, TheWideMemoOperationsRefuseAColumnOfAnotherType) {
  TPlixDBTable& table = Items();
  const Int64 id = AddItem(table, u"a", 1);
  ASSERT_TRUE(table.Locate("id", Variant(id), {}));
  // Reading needs no edit state, so the type check is seen on its own. Name is a wide string
  // column, and even that is refused: only a wide memo will do.
  EXPECT_EQ(RaisedMessage([&] { table.GetWideMemo("Name"); }), "Field Name is not a wide memo field");
  table.Edit();
  EXPECT_EQ(RaisedMessage([&] { table.SetWideMemo("Code", u"x"); }), "Field Code is not a wide memo field");
  // Cyrillic letters and the euro sign lie outside Latin-1, so a detour through it would lose
  // them.
  table.SetWideMemo("Notes", u"Заметка \u20ac");
  table.Post();
  ASSERT_TRUE(table.Locate("id", Variant(id), {}));
  EXPECT_EQ(table.GetWideMemo("Notes"), u"Заметка \u20ac");
  table.Edit();
  table.SetWideMemo("Notes", u"");
  table.Post();
  ASSERT_TRUE(table.Locate("id", Variant(id), {}));
  // The engine field is asked directly, because GetWideMemo gives an empty text for null as well
  // and could not show that the empty text was stored as null.
  EXPECT_TRUE(table.EngineTable()->FieldByName("Notes")->IsNull());
  EXPECT_EQ(table.GetWideMemo("Notes"), u"");
}

TEST_F(PlixDBTableTest, FieldTypesAreTheDatasetsTypeCodes) {
  TPlixDBTable& table = Items();
  // The codes are held as Integer, so enumerators and plain numbers can stand side by side in the
  // list.
  const std::vector<std::pair<const char*, Integer>> types = {
      {"id", ftAutoInc},     {"Name", ftWideString}, {"Code", ftString},  {"Qty", ftInteger},
      {"Mask", ftLargeint},  {"Amount", ftFloat},    {"Done", ftBoolean}, {"Stamp", 11},
      {"Notes", 39},         {"Picture", ftBlob},    {"Small", ftSmallint}, {"Price", ftCurrency},
  };
  for (const auto& [name, type] : types) {
    EXPECT_TRUE(table.FieldExists(name)) << name;
    EXPECT_EQ(table.GetFieldDataType(name), type) << name;
  }
}

// One setter call on a column and what the getters read back after posting.
struct TAssignment {
  // Set runs between Append and Post; Check runs after the posted row has been located again, so
  // it sees the stored value and not the edit buffer.
  const char* What;
  std::function<void(TPlixDBTable&)> Set;
  std::function<void(TPlixDBTable&)> Check;
};

// A setter whose type differs from the column's converts the value. The cases fix what the
// conversion gives where several results would be plausible.
TEST_F(PlixDBTableTest, SettersAssignTypedValuesAndConvertTheOthers) {
  const TDateTime moment = EncodeDate(2024, 2, 29) + EncodeTime(13, 45, 30, 0);
  // True goes into an integer column as -1, not 1. A float of 2.5 becomes 2, since a half goes to
  // the even neighbour, and the cardinal 4000000000 reaches a float column without turning
  // negative.
  const std::vector<TAssignment> cases = {
      {"SetBoolean on LOGICAL", [](TPlixDBTable& t) { t.SetBoolean("Done", true); },
       [](TPlixDBTable& t) { EXPECT_TRUE(t.GetBoolean("Done")); }},
      {"SetBoolean on SIGNEDINT32 (-1)", [](TPlixDBTable& t) { t.SetBoolean("Qty", true); },
       [](TPlixDBTable& t) { EXPECT_EQ(t.GetInteger("Qty"), -1); }},
      {"SetDateTime on DATETIME", [=](TPlixDBTable& t) { t.SetDateTime("Stamp", moment); },
       [=](TPlixDBTable& t) { EXPECT_NEAR(t.GetDateTime("Stamp"), moment, 1e-8); }},
      {"SetDateTime on FLOAT", [=](TPlixDBTable& t) { t.SetDateTime("Amount", moment); },
       [=](TPlixDBTable& t) { EXPECT_NEAR(t.GetFloat("Amount"), moment, 1e-8); }},
      {"SetFloat on FLOAT", [](TPlixDBTable& t) { t.SetFloat("Amount", 2.75); },
       [](TPlixDBTable& t) { EXPECT_EQ(t.GetFloat("Amount"), 2.75); }},
      {"SetFloat on SIGNEDINT32 (half to even)", [](TPlixDBTable& t) { t.SetFloat("Qty", 2.5); },
       [](TPlixDBTable& t) { EXPECT_EQ(t.GetInteger("Qty"), 2); }},
      {"SetInteger on SIGNEDINT32", [](TPlixDBTable& t) { t.SetInteger("Qty", -42); },
       [](TPlixDBTable& t) { EXPECT_EQ(t.GetInteger("Qty"), -42); }},
      {"SetInteger on FLOAT", [](TPlixDBTable& t) { t.SetInteger("Amount", 12); },
       [](TPlixDBTable& t) { EXPECT_EQ(t.GetFloat("Amount"), 12.0); }},
      {"SetInteger on WIDESTRING", [](TPlixDBTable& t) { t.SetInteger("Name", 12); },
       [](TPlixDBTable& t) { EXPECT_EQ(t.GetWideString("Name"), u"12"); }},
      {"SetInteger on SIGNEDINT16", [](TPlixDBTable& t) { t.SetInteger("Small", -300); },
       [](TPlixDBTable& t) { EXPECT_EQ(t.GetInteger("Small"), -300); }},
      {"SetInt64 2^31+5 on SIGNEDINT32 keeps the low 32 bits",
       [](TPlixDBTable& t) { t.SetInt64("Qty", (Int64{1} << 31) + 5); },
       [](TPlixDBTable& t) {
         // 2^31 + 5 is 2147483653, which is beyond the signed range. The same 32 bits read as
         // signed are 2147483653 - 4294967296 = -2147483643.
         EXPECT_EQ(t.GetInteger("Qty"), -2147483643);
         // The bits are unchanged, so the unsigned getter gives back the number that was set.
         EXPECT_EQ(t.GetCardinal("Qty"), 2147483653u);
       }},
      {"SetInt64 2^31+5 on UNSIGNEDINT32", [](TPlixDBTable& t) { t.SetInt64("Mask", (Int64{1} << 31) + 5); },
       [](TPlixDBTable& t) { EXPECT_EQ(t.GetCardinal("Mask"), 2147483653u); }},
      {"SetCardinal with the high bit on UNSIGNEDINT32",
       [](TPlixDBTable& t) { t.SetCardinal("Mask", 0x80000001u); },
       [](TPlixDBTable& t) {
         EXPECT_EQ(t.GetCardinal("Mask"), 0x80000001u);
         // Read as 64 bits, the value must stay positive; sign extension of the high bit would
         // make it negative.
         EXPECT_EQ(t.EngineTable()->FieldByName("Mask")->AsLargeInt(), 0x80000001LL);
       }},
      {"SetCardinal with the high bit on SIGNEDINT32", [](TPlixDBTable& t) { t.SetCardinal("Qty", 0xFFFFFFFEu); },
       [](TPlixDBTable& t) {
         // 0xFFFFFFFE is 2^32 - 2, so the signed reading is -2 while the unsigned one keeps the
         // full value.
         EXPECT_EQ(t.GetInteger("Qty"), -2);
         EXPECT_EQ(t.GetCardinal("Qty"), 0xFFFFFFFEu);
       }},
      {"SetCardinal on FLOAT", [](TPlixDBTable& t) { t.SetCardinal("Amount", 4000000000u); },
       [](TPlixDBTable& t) { EXPECT_EQ(t.GetFloat("Amount"), 4000000000.0); }},
      {"SetString on STRING", [](TPlixDBTable& t) { t.SetString("Code", "K-7"); },
       [](TPlixDBTable& t) { EXPECT_EQ(t.GetString("Code"), "K-7"); }},
      {"SetString on SIGNEDINT32", [](TPlixDBTable& t) { t.SetString("Qty", "17"); },
       [](TPlixDBTable& t) { EXPECT_EQ(t.GetInteger("Qty"), 17); }},
      {"SetWideString keeps characters beyond Latin-1",
       [](TPlixDBTable& t) { t.SetWideString("Name", u"Да \u20ac"); },
       [](TPlixDBTable& t) { EXPECT_EQ(t.GetWideString("Name"), u"Да \u20ac"); }},
      {"SetWideString on CURRENCY", [](TPlixDBTable& t) { t.SetWideString("Price", u"12.5"); },
       [](TPlixDBTable& t) { EXPECT_EQ(t.GetFloat("Price"), 12.5); }},
  };
  TPlixDBTable& table = Items();
  for (const TAssignment& assignment : cases) {
    SCOPED_TRACE(assignment.What);
    // Each case gets a row of its own, so a value left by an earlier case cannot satisfy a later
    // check.
    table.Append();
    assignment.Set(table);
    table.Post();
    const Int64 id = table.GetLastAutoInc("id");
    // ASSERT stops the test here, since Check would otherwise read some other row.
    ASSERT_TRUE(table.Locate("id", Variant(id), {}));
    assignment.Check(table);
  }
}

TEST_F(PlixDBTableTest, AWrongValueForAColumnRaisesTheDatasetsConversionError) {
  TPlixDBTable& table = Items();
  table.Append();
  // The conversion fails in the setter itself, before anything is posted.
  EXPECT_FALSE(RaisedMessage([&] { table.SetString("Qty", "seventeen"); }).empty());
  // The appended row is still pending after the error. Cancel discards it, and the count of 0
  // shows that nothing was stored.
  table.EngineTable()->Cancel();
  EXPECT_EQ(table.GetRecordCount(), 0);
}

TEST_F(PlixDBTableTest, BlobsAreWrittenAndReadThroughStreams) {
  TPlixDBTable& table = Items();
  // The data begins with a zero byte, so the length must be given: 4 bytes from the escapes and 7
  // letters make 11.
  const std::string bytes("\x00\x01\xAB\xFFpicture", 11);
  table.Append();
  {
    // The inner block destroys the stream before Post, so writing is finished by the time the row
    // is stored.
    std::unique_ptr<TStream> out = table.CreateBlobStream("Picture", TPlixDBTable::bsWrite);
    ASSERT_NE(out, nullptr);
    out->WriteBuffer(bytes.data(), static_cast<Int64>(bytes.size()));
  }
  table.Post();
  ASSERT_TRUE(table.Locate("id", Variant(table.GetLastAutoInc("id")), {}));
  std::unique_ptr<TStream> in = table.CreateBlobStream("Picture", TPlixDBTable::bsRead);
  ASSERT_NE(in, nullptr);
  // The buffer is sized from the stream, so a length that was stored wrongly shows up in the
  // comparison below.
  std::string read(static_cast<size_t>(in->Size()), '\0');
  in->ReadBuffer(read.data(), static_cast<Int64>(read.size()));
  EXPECT_EQ(read, bytes);
  // The column is a blob and the row is there; it is the mode 7 that yields no stream.
  EXPECT_EQ(table.CreateBlobStream("Picture", 7), nullptr);
}

TEST_F(PlixDBTableTest, GetLastAutoIncGivesEachNewRowsIdAndTheCountIsKept) {
  TPlixDBTable& table = Items();
  const Int64 first = AddItem(table, u"a", 1);
  ASSERT_TRUE(table.Locate("Qty", Variant(1), {}));
  EXPECT_EQ(table.GetInteger("id"), first);
  // The ids run on without gaps as long as each row is posted, so the three rows hold first, first
  // + 1 and first + 2.
  EXPECT_EQ(AddItem(table, u"b", 2), first + 1);
  EXPECT_EQ(AddItem(table, u"c", 3), first + 2);
  ASSERT_TRUE(table.Locate("Qty", Variant(3), {}));
  EXPECT_EQ(table.GetInteger("id"), first + 2);
  EXPECT_EQ(table.GetRecordCount(), 3);
  // CachedRecordCount repeats the result of the last GetRecordCount and does not count anew, so
  // the delete below does not show in it at first.
  EXPECT_EQ(table.CachedRecordCount(), 3);

  // No row has this id yet: the answer is false and nothing is deleted.
  EXPECT_FALSE(table.LocateAndDelete("id", Variant(first + 7), {}));
  EXPECT_TRUE(table.LocateAndDelete("id", Variant(first + 1), {}));
  EXPECT_FALSE(table.Locate("id", Variant(first + 1), {}));
  EXPECT_EQ(table.CachedRecordCount(), 3);  // until asked again
  EXPECT_EQ(table.GetRecordCount(), 2);
  // The highest id given so far is first + 2, so the next is first + 3; the freed first + 1 stays
  // unused.
  EXPECT_EQ(AddItem(table, u"d", 4), first + 3);  // ids are not given twice

  // Locate matches exactly and case-sensitively with the empty options.
  EXPECT_FALSE(table.Locate("Name", Variant(WideString(u"C")), {}));
  ASSERT_TRUE(table.Locate("Name", Variant(WideString(u"c")), {}));
  EXPECT_EQ(table.GetInteger("Qty"), 3);
  // The same search for "C" failed with the empty options; with loCaseInsensitive it finds the row
  // named "c".
  EXPECT_TRUE(table.Locate("Name", Variant(WideString(u"C")), TLocateOptions{loCaseInsensitive}));
}

TEST_F(PlixDBTableTest, AnEngineErrorOfPostReachesTheCaller) {
  TPlixDBTable& table = Items();
  const Int64 id = AddItem(table, u"a", 1);
  table.Append();
  // An explicit id is accepted by the setter even though the column numbers itself. The duplicate
  // is only noticed when the row is posted.
  table.SetInt64("id", id);  // the primary key is taken
  EXPECT_FALSE(RaisedMessage([&] { table.Post(); }).empty());
  // The refused row is still pending after the error and has to be cancelled before the table is
  // used further. Only the first row then remains.
  table.EngineTable()->Cancel();
  EXPECT_EQ(table.GetRecordCount(), 1);
}

}  // namespace
