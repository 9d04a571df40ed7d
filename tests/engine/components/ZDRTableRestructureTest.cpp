// The rebuild of a table over a real database file: a restructure whose
// table other tables point at, a failure at every step of it, a record that
// cannot be copied, the repair in place and into another database, the
// record-level repair, and the progress of a rebuild.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "engine/components/EngineCursor.h"
#include "engine/components/ZDRDefinitions.h"
#include "engine/components/ZDRTable.h"
#include "engine/foundations/DataTypes.h"
#include "platform/rtl/Exception.h"

#include "ZDRTableRestructureSupport.h"

namespace {

using namespace restructure_tests;
using TStep = TZDRTable::TRebuildStep;

// Sets up a parent table with two others pointing at it, rebuilds one of them, and compares
// pictures taken before and after. MakeScene must run first, because the other helpers work on the
// names it stores in Parent, Child and Orders. ParentWithNote gives a component with a pending
// structure change. ExpectKeysHold then tries real inserts, since a key may be listed in the
// definitions without being enforced.
class ZDRTableRestructureTest : public RestructureTest {
protected:
  // PARENT (ID primary, NAME, COUNTER auto-increment) with three rows;
  // CHILD points at it with a restricting key, ORDERS with a cascading one.
  void MakeScene(const AnsiString& Suffix = "") {
    // The suffix lets several scenes stand side by side in one database: "_3" gives PARENT_3,
    // CHILD_3 and ORDERS_3. Key names carry no suffix and so repeat from scene to scene.
    Parent = AnsiToWide("PARENT" + Suffix);
    Child = AnsiToWide("CHILD" + Suffix);
    Orders = AnsiToWide("ORDERS" + Suffix);
    // PARENT is made first because the other two declare keys on it. COUNTER is left out of the
    // inserted rows, so the sequence fills it with 0, 1 and 2.
    Make(Parent, {{u"ID", aftInteger, 0, true}, {u"NAME", aftVarchar, 20}, {u"COUNTER", aftAutoIncInteger}}, "ID");
    Make(Child, {{u"ID", aftInteger, 0, true}, {u"PARENT_ID", aftInteger}}, "ID",
         {{u"FK_CHILD_PARENT", u"PARENT_ID", Parent}});
    Make(Orders, {{u"ID", aftInteger, 0, true}, {u"PARENT_ID", aftInteger}}, "ID",
         {{u"FK_ORDERS_PARENT", u"PARENT_ID", Parent, raCascade}});
    // Parent 1 is used by both tables, parent 2 by CHILD alone and parent 3 by ORDERS alone.
    // Deleting 1 therefore meets the restricting key, while deleting 3 meets just the cascading
    // one.
    Insert(Parent, {{{"ID", "1"}, {"NAME", "a"}}, {{"ID", "2"}, {"NAME", "b"}}, {{"ID", "3"}, {"NAME", "c"}}});
    Insert(Child, {{{"ID", "10"}, {"PARENT_ID", "1"}}, {{"ID", "11"}, {"PARENT_ID", "2"}}});
    Insert(Orders, {{{"ID", "20"}, {"PARENT_ID", "1"}}, {{"ID", "21"}, {"PARENT_ID", "3"}}});
  }

  // A component on PARENT whose restructure copies were read, as ALTER
  // TABLE leaves it, with a column NOTE added.
  TZDRTable& ParentWithNote() {
    // Opening reads the present definitions into the component, so NOTE is added behind ID, NAME
    // and COUNTER as column 3. The component stays owned by the fixture's Tables list; callers
    // hold a reference.
    TZDRTable& table = NewTable(Parent);
    table.Open();
    table.Close();
    table.RestructureAdvFieldDefs().AddFieldDef(u"NOTE", aftVarchar, false, 30);
    return table;
  }

  // Both keys still hold: neither child takes a row without a parent.
  void ExpectKeysHold() {
    EXPECT_FALSE(Accepts(Child, {{"ID", "90"}, {"PARENT_ID", "99"}}));
    EXPECT_FALSE(Accepts(Orders, {{"ID", "91"}, {"PARENT_ID", "99"}}));
    // A table that refused all rows would pass the two checks above, so a valid row must go in as
    // well. It is deleted again to leave later pictures unchanged. Parent 3 has to exist when this
    // runs.
    EXPECT_TRUE(Accepts(Child, {{"ID", "92"}, {"PARENT_ID", "3"}}));
    EXPECT_TRUE(Deletes(Child, 92));
  }

  // Rebuilding PARENT also touches the keys held by CHILD and ORDERS, so a comparison of PARENT
  // alone would miss damage to them.
  AnsiString ScenePicture() { return Picture(Parent) + "\n" + Picture(Child) + "\n" + Picture(Orders); }

  WideString Parent, Child, Orders;
};

// Follows one successful rebuild through structure, comment, rows, the keys of both other tables
// and the auto-increment sequence. The order of the later steps matters, because they delete and
// insert rows.
TEST_F(ZDRTableRestructureTest, OtherTablesKeepTheirKeysByNameOnTheRebuiltTable) {
  MakeScene();
  {
    TZDRTable& comment = NewTable(Parent);
    comment.Open();
    comment.Close();
    // A comment is set so that the picture below can show that the new table takes it over.
    Db->SetTableComment(Parent, u"the parents");
  }
  TZDRTable& table = ParentWithNote();
  AnsiString log;
  ASSERT_TRUE(table.RestructureTable(log)) << log;
  EXPECT_EQ(log, "");
  // The rebuild leaves the component closed and without exclusive access, whatever it needed in
  // between.
  EXPECT_FALSE(table.Active());
  EXPECT_FALSE(table.Exclusive());

  // The copy and the old table are gone; the new table has the old name.
  EXPECT_EQ(TableList(), "CHILD,ORDERS,PARENT");
  // A column reads position:name:type:size, with R when required, and P and U mark a primary and a
  // unique index. NOTE has no source field, so the copied rows show it as null, "-". In the "from"
  // part, d0 is CHILD's restricting key and d1 the cascading one of ORDERS.
  EXPECT_EQ(Picture(Parent),
            "columns 0:ID:7:0:R; 1:NAME:2:20; 2:COUNTER:15:0; 3:NOTE:2:30 | indexes PK_PARENT(ID)PU | keys  | "
            "from CHILD.FK_CHILD_PARENT d0; ORDERS.FK_ORDERS_PARENT d1 | comment the parents | "
            "rows 1,a,0,-; 2,b,1,-; 3,c,2,-");
  EXPECT_EQ(Picture(Child),
            "columns 0:ID:7:0:R; 1:PARENT_ID:7:0 | indexes PK_CHILD(ID)PU | keys FK_CHILD_PARENT(PARENT_ID)->PARENT "
            "d0 u0 m0 | from  | comment  | rows 10,1; 11,2");
  EXPECT_EQ(Picture(Orders),
            "columns 0:ID:7:0:R; 1:PARENT_ID:7:0 | indexes PK_ORDERS(ID)PU | keys FK_ORDERS_PARENT(PARENT_ID)->PARENT "
            "d1 u0 m0 | from  | comment  | rows 20,1; 21,3");

  // This has to come before the deletions below, because it inserts a row for parent 3.
  ExpectKeysHold();
  // The rules came along: CHILD restricts, ORDERS cascades.
  EXPECT_FALSE(Deletes(Parent, 1));
  // No CHILD row uses parent 3, so the delete goes through and takes order 21 with it. Order 20
  // belongs to parent 1 and stays.
  EXPECT_TRUE(Deletes(Parent, 3));
  EXPECT_EQ(Rows(Orders), "20,1");
  // The auto-increment sequence goes on after the highest value copied.
  Insert(Parent, {{{"ID", "4"}, {"NAME", "d"}}});
  // The row that held COUNTER 2 was deleted just before, yet the new row gets 3. A sequence worked
  // out from the rows still present, 0 and 1, would have given 2.
  EXPECT_EQ(Rows(Parent), "1,a,0,-; 2,b,1,-; 4,d,3,-");
}

// Each case throws from the fault hook at one chosen step, then checks the log entry, the table
// list, the pictures and the keys. The same component must afterwards succeed without the hook.
TEST_F(ZDRTableRestructureTest, AFailureAtAnyStepLeavesEveryTableAsItWas) {
  struct TCase {
    TStep Step;
    Integer Nth;  // the how-manieth time the step is reached
    const char* What;  // a pattern: the failure's entry after the table
  };
  // Two tables point at PARENT, so the steps that move and drop foreign keys are reached twice.
  // Failing on the second pass tests the undoing when one key has already been dealt with. The K
  // in a pattern stands for the case number and is filled in below.
  const std::vector<TCase> cases = {
      {TStep::Structure, 1, "Cannot create structure for new table"},
      {TStep::CreateCopy, 1, "Cannot create temporary table 'TEMP_TABLE_PARENT_K_-?[0-9]+-[0-9]+'"},
      {TStep::OpenCopy, 1, "Cannot open temporary table 'TEMP_TABLE_PARENT_K_-?[0-9]+-[0-9]+'"},
      {TStep::OpenSource, 1, "Cannot open source table"},
      {TStep::CopyRecords, 1, "Cannot copy records to temporary table"},
      {TStep::CloseCopy, 1, "Cannot close temporary table"},
      {TStep::MoveForeignKeys, 1, "Cannot recreate foreign keys referencing this table"},
      {TStep::MoveForeignKeys, 2, "Cannot recreate foreign keys referencing this table"},
      {TStep::DropOldForeignKeys, 1, "Cannot recreate foreign keys referencing this table"},
      {TStep::DropOldForeignKeys, 2, "Cannot recreate foreign keys referencing this table"},
      {TStep::RenameAside, 1, "Cannot rename table to 'OLD_TABLE_PARENT_K_-?[0-9]+-[0-9]+'"},
      {TStep::RenameCopy, 1, "Cannot rename temporary table 'TEMP_TABLE_PARENT_K_-?[0-9]+-[0-9]+'"},
      {TStep::DeleteOld, 1, "Cannot delete table"},
  };
  for (size_t k = 0; k < cases.size(); ++k) {
    const TCase& c = cases[k];
    SCOPED_TRACE("case " + std::to_string(k));
    // A scene of its own for each case keeps the successful second try of one case out of the
    // next. Earlier scenes stay in the database, so the table list is compared with the one taken
    // just before, not with a fixed text.
    const AnsiString suffix = "_" + std::to_string(k);
    MakeScene(suffix);
    const AnsiString before = ScenePicture();
    const AnsiString tablesBefore = TableList();

    TZDRTable& table = ParentWithNote();
    Integer reached = 0;
    // The hook is called at all steps and counts the ones that match. With Nth 2 the first match
    // passes and the second throws. It holds references to reached and c, which live as long as
    // this pass of the loop.
    table.RebuildFaultHook = [&](TStep Step) {
      if (Step == c.Step && ++reached == c.Nth) throw Exception("scripted failure");
    };
    // The log comes in with text already in it, to show that the rebuild appends its entry and
    // does not overwrite what is there.
    AnsiString log = "earlier entry\r\n";
    EXPECT_FALSE(table.RestructureTable(log));
    // A smaller count would mean the step was never reached as often as planned, and a larger one
    // that it ran again after the failure.
    EXPECT_EQ(reached, c.Nth);
    std::string what = c.What;
    // The character after the first underscore is replaced by the case number: in case 3,
    // PARENT_K_ becomes PARENT_3_, and in case 10 it becomes PARENT_10_. Patterns without a
    // temporary name are left as they are.
    if (const size_t at = what.find("_K_"); at != std::string::npos) what.replace(at + 1, 1, suffix.substr(1));
    // regex_match must cover the whole log, so a second entry or any stray text fails the test.
    // The sign in front of the number in the temporary name is optional.
    const std::regex expected("earlier entry\r\nError - restructure table 'PARENT" + suffix + "' failed\\. " + what +
                              " due to error: \r\nscripted failure\r\n");
    EXPECT_TRUE(std::regex_match(log, expected)) << log;
    EXPECT_FALSE(table.Active());

    EXPECT_EQ(TableList(), tablesBefore);
    EXPECT_EQ(ScenePicture(), before);
    ExpectKeysHold();

    // Nothing is left that stands in the way of the next try.
    table.RebuildFaultHook = nullptr;
    AnsiString again;
    // The component still holds the changed definitions, NOTE included, so the second try needs no
    // new preparation.
    EXPECT_TRUE(table.RestructureTable(again)) << again;
    EXPECT_EQ(TableList(), tablesBefore);
    ExpectKeysHold();
  }
}

// Throws a plain int, which a handler for std::exception does not catch. The rebuild must still
// undo its work, return false and write an entry, with a fixed text in place of a message.
TEST_F(ZDRTableRestructureTest, AFailureThatIsNoOrdinaryExceptionIsAnUnknownError) {
  MakeScene();
  TZDRTable& table = ParentWithNote();
  table.RebuildFaultHook = [](TStep Step) {
    if (Step == TStep::RenameCopy) throw 42;
  };
  AnsiString log;
  EXPECT_FALSE(table.RestructureTable(log));
  EXPECT_NE(log.find("Cannot rename temporary table 'TEMP_TABLE_PARENT_"), AnsiString::npos) << log;
  // The expected ending is 17 characters long: two line breaks of two characters each around the
  // 13 of "Unknown error".
  EXPECT_EQ(log.substr(log.size() - 17), "\r\nUnknown error\r\n");
  EXPECT_EQ(TableList(), "CHILD,ORDERS,PARENT");
  ExpectKeysHold();
}

TEST_F(ZDRTableRestructureTest, ARecordThatCannotBeCopiedLeavesTheOldTableUnchanged) {
  MakeScene();
  // The fourth row repeats the name "a" of the first. Three records go into the copy before the
  // unique index refuses this one, hence "Record #4" below; records are counted from 1.
  Insert(Parent, {{{"ID", "4"}, {"NAME", "a"}}});
  const AnsiString before = ScenePicture();
  TZDRTable& table = ParentWithNote();
  // Two parents share a name that the new table wants unique.
  table.RestructureIndexDefs().Add("BY_NAME", "NAME", TIndexOptions{ixUnique});
  AnsiString log;
  EXPECT_FALSE(table.RestructureTable(log));
  const AnsiString entry =
      "Error - restructure table 'PARENT' failed. Cannot copy data due to error: \r\n"
      "Error copying table. Record #4 was not imported due to error: ";
  // Searching backwards from position 0 can match just at the start, so this tests that the log
  // begins with the entry. The database's own message after it is left open.
  EXPECT_EQ(log.rfind(entry, 0), 0u) << log;
  EXPECT_EQ(log.substr(log.size() - 4), "\r\n\r\n");
  // The search begins at position 1 to pass over the opening of the entry itself. The record's
  // message starts with "Error copying" and does not match.
  EXPECT_EQ(log.find("Error - ", 1), AnsiString::npos) << "one entry only";
  EXPECT_EQ(TableList(), "CHILD,ORDERS,PARENT");
  EXPECT_EQ(ScenePicture(), before);
  ExpectKeysHold();
}

// Three definitions that cannot be carried out: an index on a missing field, a key to a missing
// table and a key with unfitting types. All of them must fail while the copy is being made. One
// scene serves the three passes, because each must leave it as it was.
TEST_F(ZDRTableRestructureTest, ANewTableThatCannotBeMadeLeavesNothingBehind) {
  MakeScene();
  const AnsiString before = ScenePicture();
  for (int variant = 0; variant < 3; ++variant) {
    SCOPED_TRACE(variant);
    TZDRTable& table = ParentWithNote();
    // Stays null for the third variant, where just the shape of the entry is checked and not its
    // reason.
    const char* reason = nullptr;
    if (variant == 0) {
      table.RestructureIndexDefs().Add("BY_NOTHING", "NOTHING", {});
      reason = "Cannot find index field 'NOTHING' - Native error: 20050";
    } else if (variant == 1) {
      TZDRForeignKeyDef* key = table.RestructureForeignKeyDefs().Add();
      key->Name = u"FK_NOWHERE";
      key->Fields = u"NAME";
      key->ReferencedTableName = u"NOWHERE";
    } else {
      // A key on CHILD whose types do not meet PARENT's primary key.
      TZDRForeignKeyDef* key = table.RestructureForeignKeyDefs().Add();
      // The key sits on PARENT and points at CHILD, whose primary key is an integer. NOTE is
      // turned from text into a BLOB below, so the two sides cannot match.
      key->Name = u"FK_MISMATCH";
      key->Fields = u"NOTE";
      key->ReferencedTableName = Child;
      table.RestructureAdvFieldDefs().Find(u"NOTE")->FieldType = aftBLOB;
    }
    AnsiString log;
    EXPECT_FALSE(table.RestructureTable(log));
    // A dot in this pattern matches no line break, so the reason must be a single line and the
    // entry the whole log.
    const std::regex entry(
        "Error - restructure table 'PARENT' failed\\. Cannot create temporary table "
        "'TEMP_TABLE_PARENT_-?[0-9]+-[0-9]+' due to error: \r\n.*\r\n");
    EXPECT_TRUE(std::regex_match(log, entry)) << log;
    if (reason != nullptr) {
      EXPECT_NE(log.find(reason), AnsiString::npos) << log;
    }
    EXPECT_EQ(TableList(), "CHILD,ORDERS,PARENT");
    EXPECT_EQ(ScenePicture(), before);
  }
}

TEST_F(ZDRTableRestructureTest, InsideATransactionNothingIsTouched) {
  MakeScene();
  const AnsiString before = ScenePicture();
  TZDRTable& table = ParentWithNote();
  // The transaction is open before the rebuild starts, and the refusal comes at the very first
  // step, before any copy exists. It is rolled back before the pictures are taken.
  Db->StartTransaction();
  AnsiString log;
  EXPECT_FALSE(table.RestructureTable(log));
  Db->Rollback();
  EXPECT_EQ(log,
            "Error - restructure table 'PARENT' failed. Cannot create structure for new table due to error: \r\n"
            "Cannot perform this operation inside a transaction - Native error: 11593\r\n");
  EXPECT_EQ(TableList(), "CHILD,ORDERS,PARENT");
  EXPECT_EQ(ScenePicture(), before);
}

TEST_F(ZDRTableRestructureTest, ADatabaseThatCannotBeOpenedIsAnEntryToo) {
  // Made on the stack without the fixture's NewTable, so that it is tied to no existing database.
  // The failed open must come back as false with a log entry, not as an exception.
  TZDRTable table(nullptr);
  table.SetDatabaseName("NoSuchDatabase_" + Name());
  table.SetTableName(u"T");
  AnsiString log;
  EXPECT_FALSE(table.RestructureTable(log));
  EXPECT_EQ(log, "Error - restructure table 'T' failed. Cannot create structure for new table due to error: \r\n"
                 "Cannot open database 'NoSuchDatabase_" + Name() + "' - Native error: 11245\r\n");
  // After the failure the component holds no database.
  EXPECT_EQ(table.Database(), nullptr);
}

// Covers the keys a rebuilt table declares itself. EMP is the harder case, as it is both the owner
// and the target of its key, so the name must survive on both sides of one rebuild.
TEST_F(ZDRTableRestructureTest, KeysOfTheTableItselfKeepTheirNames) {
  MakeScene();
  // A table pointing at itself, and CHILD restructured with its key on
  // PARENT.
  Make(u"EMP", {{u"ID", aftInteger, 0, true}, {u"BOSS", aftInteger}}, "ID", {{u"FK_EMP_BOSS", u"BOSS", u"EMP"}});
  // Row 1 has no boss and goes in first, since row 2 refers to it.
  Insert(u"EMP", {{{"ID", "1"}}, {{"ID", "2"}, {"BOSS", "1"}}});
  for (const WideString& name : {WideString(u"EMP"), WideString(u"CHILD")}) {
    TZDRTable& table = NewTable(name);
    table.Open();
    table.Close();
    // In EMP the retyped ID is the column that the key points at, while BOSS stays a plain
    // integer; the picture below shows types 8 and 7 joined by the key. In CHILD the key column
    // PARENT_ID is not touched.
    TZDRAdvFieldDef* retyped = table.RestructureAdvFieldDefs().Find(u"ID");
    ASSERT_NE(retyped, nullptr);
    retyped->FieldType = aftLargeInt;
    AnsiString log;
    ASSERT_TRUE(table.RestructureTable(log)) << log;
  }
  EXPECT_EQ(TableList(), "CHILD,EMP,ORDERS,PARENT");
  EXPECT_EQ(Picture(u"EMP"),
            "columns 0:ID:8:0:R; 1:BOSS:7:0 | indexes PK_EMP(ID)PU | keys FK_EMP_BOSS(BOSS)->EMP d0 u0 m0 | "
            "from EMP.FK_EMP_BOSS d0 | comment  | rows 1,-; 2,1");
  EXPECT_FALSE(Accepts(u"EMP", {{"ID", "3"}, {"BOSS", "99"}}));
  EXPECT_TRUE(Accepts(u"EMP", {{"ID", "3"}, {"BOSS", "2"}}));
  // PARENT serves CHILD's key once, under its name.
  EXPECT_NE(Picture(Parent).find("from CHILD.FK_CHILD_PARENT d0; ORDERS.FK_ORDERS_PARENT d1 |"), AnsiString::npos)
      << Picture(Parent);
  // The searched text runs from "keys " to the closing bar, so it is found just when this is
  // CHILD's one key.
  EXPECT_NE(Picture(Child).find("keys FK_CHILD_PARENT(PARENT_ID)->PARENT d0 u0 m0 |"), AnsiString::npos);
  ExpectKeysHold();
}

TEST_F(ZDRTableRestructureTest, EachRebuildDrawsItsOwnTemporaryName) {
  MakeScene();
  std::vector<AnsiString> copies;
  for (int i = 0; i < 2; ++i) {
    TZDRTable& table = ParentWithNote();
    // PARENT already has NOTE after the first round, and the helper adds it once more, so it is
    // taken out by name. The second rebuild thus drops a column where the first added one.
    if (i == 1) table.RestructureAdvFieldDefs().Delete(u"NOTE");
    // The assertion inside returns from the hook alone, not from the test. The check on the size
    // of copies after the loop catches a round that recorded nothing.
    table.RebuildFaultHook = [&](TStep Step) {
      if (Step != TStep::CopyRecords) return;
      // The copy stands beside the tables while the records go over.
      const AnsiString list = TableList();
      const size_t at = list.find("TEMP_TABLE_PARENT_");
      ASSERT_NE(at, AnsiString::npos) << list;
      // The list is sorted and parted by commas, and the temporary name comes after PARENT, at the
      // end. No comma follows it then, and substr cuts the oversized length down to the rest of
      // the text.
      copies.push_back(list.substr(at, list.find(',', at) - at));
    };
    AnsiString log;
    ASSERT_TRUE(table.RestructureTable(log)) << log;
  }
  ASSERT_EQ(copies.size(), 2u);
  EXPECT_NE(copies[0], copies[1]);
  EXPECT_EQ(TableList(), "CHILD,ORDERS,PARENT");
}

// Runs a restructure and then a repair through RebuildTable, recording what the progress handler
// sees. The restructure comes first, so the repair already works on a table with NOTE, which is
// why the rows at the end have four values.
TEST_F(ZDRTableRestructureTest, ProgressAndTheRepairModeOfTheCursor) {
  MakeScene();
  for (bool repair : {false, true}) {
    SCOPED_TRACE(repair ? "repair" : "restructure");
    TZDRTable& table = repair ? NewTable(Parent) : ParentWithNote();
    std::vector<std::pair<Double, TZDRTableOperation>> reports;
    std::vector<bool> repairing;
    table.OnProgress = [&](TObject*, Double Progress, TZDRTableOperation Operation, bool&) {
      reports.emplace_back(Progress, Operation);
      // A report made without a cursor counts as not repairing. In the repair round each report
      // must therefore come while a cursor in repair mode is there.
      repairing.push_back(table.Cursor() != nullptr && table.Cursor()->Repairing);
    };
    AnsiString log;
    ASSERT_TRUE(table.RebuildTable(repair, log, nullptr, nullptr)) << log;
    const TZDRTableOperation operation = repair ? tbopRepair : tbopRestructure;
    ASSERT_GE(reports.size(), 2u);
    EXPECT_EQ(reports.front(), std::make_pair(Double(0), operation));
    EXPECT_EQ(reports.back(), std::make_pair(Double(100), operation));
    for (bool r : repairing) EXPECT_EQ(r, repair);
    // The repair mode belongs to the run and must be off again afterwards.
    EXPECT_FALSE(table.RepairMode());
  }
  EXPECT_EQ(Rows(Parent), "1,a,0,-; 2,b,1,-; 3,c,2,-");
  ExpectKeysHold();
}

TEST_F(ZDRTableRestructureTest, RepairInPlaceKeepsStructureRowsAndKeys) {
  MakeScene();
  // PLAIN has no key in either direction, as the deep repair in place demands. Its ID is left to
  // the sequence, which starts at 0.
  Make(u"PLAIN", {{u"ID", aftAutoIncInteger}, {u"NAME", aftVarchar, 20}}, "ID");
  Insert(u"PLAIN", {{{"NAME", "x"}}, {{"NAME", "y"}}});
  const AnsiString before = ScenePicture() + "\n" + Picture(u"PLAIN");
  // The rebuild moves the keys of other tables; the record-level repair
  // copies a table without keys.
  for (const auto& [name, deep] : {std::pair{Parent, false}, std::pair{WideString(u"PLAIN"), true}}) {
    SCOPED_TRACE(deep ? "deep" : "rebuild");
    TZDRTable& table = NewTable(name);
    AnsiString log;
    EXPECT_TRUE(table.RepairTable(log, deep, nullptr, nullptr)) << log;
    EXPECT_EQ(log, "");
  }
  EXPECT_EQ(ScenePicture() + "\n" + Picture(u"PLAIN"), before);
  EXPECT_EQ(TableList(), "CHILD,ORDERS,PARENT,PLAIN");
  ExpectKeysHold();
  // The new row must get ID 2, which shows that the sequence of PLAIN also survives the deep
  // repair.
  Insert(u"PLAIN", {{{"NAME", "z"}}});
  EXPECT_EQ(Rows(u"PLAIN"), "0,x; 1,y; 2,z");
}

TEST_F(ZDRTableRestructureTest, TheRecordLevelRepairInPlaceRefusesATableWithForeignKeys) {
  MakeScene();
  const AnsiString before = ScenePicture();
  // PARENT declares no key and is merely pointed at, while ORDERS declares one. Either direction
  // is enough for the refusal.
  for (const WideString& name : {Parent, Orders}) {
    TZDRTable& table = NewTable(name);
    AnsiString log;
    // This refusal is raised as an error and not written to the log, unlike a failing rebuild
    // step. It leaves the component without a database.
    EXPECT_EQ(RaisedZDRError([&] { table.RepairTable(log, true, nullptr, nullptr); }, 11594),
              "Error - table '" + WideToAnsi(name) +
                  "' has foreign keys and can be repaired only into another database - Native error: 11594");
    EXPECT_EQ(log, "");
    EXPECT_EQ(table.Database(), nullptr);
  }
  EXPECT_EQ(ScenePicture(), before);
  EXPECT_EQ(TableList(), "CHILD,ORDERS,PARENT");
}

// Adds a second, empty database as the target of a repair. DestTable gives components on it that
// live in the same Tables list as those on the source, so the base fixture's SetUp has to run
// before Dest is made. Its TearDown runs before Dest is disconnected, and Dest may be null there
// if the setup stopped early.
class ZDRTableRepairIntoTest : public ZDRTableRestructureTest {
protected:
  void SetUp() override {
    ZDRTableRestructureTest::SetUp();
    CreateFile("dest.vxm");
    Dest = NewDatabase(Name() + "_dest", "dest.vxm");
    Dest->Open();
  }
  void TearDown() override {
    ZDRTableRestructureTest::TearDown();
    if (Dest) Dest->Disconnect();
  }

  TZDRTable& DestTable(const WideString& TableName) {
    TZDRTable& table = NewTable(TableName);
    table.SetDatabaseName(Dest->DatabaseName());
    return table;
  }

  std::unique_ptr<TZDRDatabase> Dest;
};

TEST_F(ZDRTableRepairIntoTest, ACopyInAnotherDatabaseHandsItsKeysBack) {
  MakeScene();
  const AnsiString before = ScenePicture();
  for (bool deep : {false, true}) {
    SCOPED_TRACE(deep ? "deep" : "rebuild");
    // CHILD is copied while the destination has no PARENT yet, so its key cannot be made there.
    // The repair hands it back in keys instead, and it is added once PARENT has been copied.
    for (const WideString& name : {Child, Parent}) {
      TZDRTable& table = NewTable(name);
      TZDRForeignKeyDefs keys;
      // The leftover entry shows what happens to a list that is not empty. For CHILD both modes
      // replace it with the one real key. For PARENT the rebuild empties the list, while the deep
      // repair leaves the entry in it, giving the count of 1 below.
      keys.Add()->Name = u"stale";
      AnsiString log;
      EXPECT_TRUE(table.RepairTable(log, deep, &keys, Dest.get())) << log;
      EXPECT_EQ(log, "");
      if (name == Child) {
        ASSERT_EQ(keys.GetCount(), 1);
        EXPECT_EQ(keys.GetItem(0)->Name, u"FK_CHILD_PARENT");
        EXPECT_EQ(keys.GetItem(0)->ReferencedTableName, Parent);
        EXPECT_EQ(keys.GetItem(0)->Fields, u"PARENT_ID");
        // The caller adds the keys once every table is there.
        TZDRTable& copied = DestTable(Child);
        EXPECT_TRUE(copied.Exists());
        copied.Open();
        EXPECT_EQ(copied.ForeignKeyDefs().GetCount(), 0);
        EXPECT_EQ(copied.RecordCount(), 2);
        copied.Close();
      }
      if (name == Parent) {
        // Deep repair hands back nothing for a table without keys; the
        // rebuild hands back the empty list.
        EXPECT_EQ(keys.GetCount(), deep ? 1 : 0);
        TZDRForeignKeyDef key;
        key.Name = u"FK_CHILD_PARENT";
        key.Fields = u"PARENT_ID";
        key.ReferencedTableName = Parent;
        DestTable(Child).AddForeignKey(key);
      }
    }
    TZDRTable& parent = DestTable(Parent);
    parent.Open();
    EXPECT_EQ(parent.RecordCount(), 3);
    EXPECT_EQ(parent.IndexDefs().Count(), 1);
    EXPECT_EQ(parent.AdvFieldDefs().GetItem(2)->FieldType, aftAutoIncInteger);
    parent.Close();
    TZDRTable& child = DestTable(Child);
    child.Open();
    child.Append();
    child.FieldByName("ID")->SetAsInteger(50);
    child.FieldByName("PARENT_ID")->SetAsInteger(99);
    // The destination's PARENT has IDs 1 to 3, so 99 must be refused, which proves that the key
    // added by hand is enforced. The refused row is cancelled before the table is closed.
    EXPECT_ANY_THROW(child.Post());
    child.Cancel();
    child.Close();
    // The originals stay as they were.
    EXPECT_EQ(ScenePicture(), before);
    // CHILD goes first because its key points at PARENT. The second mode then finds the
    // destination empty again.
    for (const WideString& name : {Child, Parent}) DestTable(name).DeleteTable(true);
  }
}

TEST_F(ZDRTableRepairIntoTest, TheRecordLevelRepairNeedsTheDestinationConnected) {
  MakeScene();
  // The fixture opened this database, so it is closed here to bring about the refusal. The error
  // is raised before any copying, and the source rows stay whole.
  Dest->Disconnect();
  TZDRTable& table = NewTable(Orders);
  AnsiString log;
  EXPECT_EQ(RaisedZDRError([&] { table.RepairTable(log, true, nullptr, Dest.get()); }, 11592),
            "Error - destination database '" + Dest->DatabaseName() + "' is not connected - Native error: 11592");
  EXPECT_EQ(table.Database(), nullptr);
  EXPECT_EQ(Rows(Orders), "20,1; 21,3");
}

TEST_F(ZDRTableRepairIntoTest, OneComponentCopiesEveryTableInTurn) {
  // As the database repair uses it: one exclusive component, its name
  // changed from table to table.
  MakeScene();
  TZDRTable& shared = NewTable(u"");
  shared.SetExclusive(true);
  // Each table gets a key list of its own, kept until the loop is over, because PARENT is copied
  // last and the keys can be added just after that.
  std::map<WideString, std::unique_ptr<TZDRForeignKeyDefs>> keys;
  for (const WideString& name : {Child, Orders, Parent}) {
    // The component is closed before its table name changes; in the first round it has not been
    // opened yet.
    shared.Close();
    shared.SetTableName(name);
    keys[name] = std::make_unique<TZDRForeignKeyDefs>();
    AnsiString log;
    EXPECT_TRUE(shared.RebuildTable(true, log, keys[name].get(), Dest.get())) << log;
  }
  // The caller set exclusive access itself, so three rebuilds must leave it on. A component that
  // did not ask for it has it off after a rebuild, as the first test checks.
  EXPECT_TRUE(shared.Exclusive());
  for (const WideString& name : {Child, Orders}) {
    ASSERT_EQ(keys[name]->GetCount(), 1);
    DestTable(name).AddForeignKey(*keys[name]->GetItem(0));
  }
  EXPECT_EQ(keys[Parent]->GetCount(), 0);
  TZDRTable& child = DestTable(Child);
  child.Open();
  EXPECT_EQ(child.RecordCount(), 2);
  EXPECT_EQ(child.ForeignKeyDefs().GetCount(), 1);
  child.Close();
  TZDRTable& parent = DestTable(Parent);
  parent.Open();
  EXPECT_EQ(parent.RecordCount(), 3);
  EXPECT_EQ(parent.FieldDefs().Count(), 3);
  parent.Close();
}

TEST_F(ZDRTableRestructureTest, AMemoryTableIsRebuiltInTheSharedMemoryDatabase) {
  // The test's own name goes into the table name, which keeps it apart from tables that other
  // tests put into the same memory database.
  const WideString name = AnsiToWide("MEM_" + Name());
  TZDRTable& made = NewTable(name);
  made.SetInMemory(true);
  made.AdvFieldDefs().AddFieldDef(u"ID", aftInteger, true, 0);
  made.AdvFieldDefs().AddFieldDef(u"NAME", aftVarchar, false, 10);
  made.CreateTable();
  made.Open();
  for (Integer id : {1, 2}) {
    made.Append();
    made.FieldByName("ID")->SetAsInteger(id);
    made.FieldByName("NAME")->SetAsString("n" + std::to_string(id));
    made.Post();
  }
  made.Close();
  // The component that created the table also changes it: NAME grows from 10 to 30 and EXTRA is
  // new. Both rows must come through, with EXTRA null.
  made.RestructureAdvFieldDefs().Find(u"NAME")->Size = 30;
  made.RestructureAdvFieldDefs().AddFieldDef(u"EXTRA", aftInteger, false, 0);
  AnsiString log;
  ASSERT_TRUE(made.RestructureTable(log)) << log;
  made.Open();
  EXPECT_EQ(made.FieldDefs().Count(), 3);
  EXPECT_EQ(made.AdvFieldDefs().GetItem(1)->Size, 30);
  EXPECT_EQ(made.RecordCount(), 2);
  made.Last();
  EXPECT_EQ(made.FieldByName("NAME")->AsString(), "n2");
  EXPECT_TRUE(made.FieldByName("EXTRA")->IsNull());
  made.Close();
  // The table does not live in the fixture's database file, so the test removes it itself.
  made.DeleteTable(true);
}

}  // namespace
