// Foreign keys added to an existing table and constraints dropped from one,
// through the table component.
#include <gtest/gtest.h>

#include <memory>

#include "engine/components/ZDRDefinitions.h"
#include "engine/components/ZDRTable.h"
#include "engine/foundations/DataTypes.h"

#include "ZDRTableRestructureSupport.h"

namespace {

using namespace restructure_tests;

// Adds and drops constraints on closed tables through the table component, then judges the outcome
// from the stored schema and from what the data now allows. SetUp gives the tests two parents and
// one child row that points at the first. Picture returns a table's definition as text, so a
// foreign key can be checked from both ends: under "keys" in the referencing table and under
// "from" in the referenced one. Accepts and Deletes then show whether the constraint is really
// enforced.
class ZDRTableForeignKeyTest : public RestructureTest {
protected:
  void SetUp() override {
    RestructureTest::SetUp();
    Make(u"PARENT", {{u"ID", aftInteger, 0, true}, {u"NAME", aftVarchar, 20}}, "ID");
    Make(u"CHILD", {{u"ID", aftInteger, 0, true}, {u"PARENT_ID", aftInteger}}, "ID");
    Insert(u"PARENT", {{{"ID", "1"}, {"NAME", "a"}}, {{"ID", "2"}, {"NAME", "b"}}});
    Insert(u"CHILD", {{{"ID", "10"}, {"PARENT_ID", "1"}}});
  }

  // The caller owns the definition; the tests pass it as a temporary, which lives until the
  // AddForeignKey call has returned.
  static std::unique_ptr<TZDRForeignKeyDef> Key(const WideString& Fields, Byte DeleteAction = raRestrict) {
    auto key = std::make_unique<TZDRForeignKeyDef>();
    key->Name = u"FK_CHILD_PARENT";
    key->Fields = Fields;
    key->ReferencedTableName = u"PARENT";
    key->DeleteAction = DeleteAction;
    return key;
  }
};

TEST_F(ZDRTableForeignKeyTest, AnAddedKeyHoldsForTheRows) {
  TZDRTable& child = NewTable(u"CHILD");
  child.AddForeignKey(*Key(u"PARENT_ID", raCascade));
  // The call leaves the component with no database attached, and the refused calls below must do
  // the same.
  EXPECT_EQ(child.Database(), nullptr);
  EXPECT_NE(Picture(u"CHILD").find("keys FK_CHILD_PARENT(PARENT_ID)->PARENT d1 u0 m0 |"), AnsiString::npos);
  EXPECT_NE(Picture(u"PARENT").find("from CHILD.FK_CHILD_PARENT d1 |"), AnsiString::npos);
  // Parent 7 does not exist, so the row is refused; the same row with parent 2 is taken.
  EXPECT_FALSE(Accepts(u"CHILD", {{"ID", "11"}, {"PARENT_ID", "7"}}));
  EXPECT_TRUE(Accepts(u"CHILD", {{"ID", "11"}, {"PARENT_ID", "2"}}));
  // Deleting parent 2 cascades to child 11, which leaves just row 10 with parent 1.
  EXPECT_TRUE(Deletes(u"PARENT", 2));
  EXPECT_EQ(Rows(u"CHILD"), "10,1");
  // A second key of that name is the storage's refusal.
  RaisedZDRError([&] { child.AddForeignKey(*Key(u"PARENT_ID")); }, 11588);
}

TEST_F(ZDRTableForeignKeyTest, WhatAKeyCannotBeAddedFor) {
  TZDRTable& child = NewTable(u"CHILD");
  EXPECT_EQ(RaisedZDRError([&] { child.AddForeignKey(*Key(u"")); }, 11418),
            "Error - no columns specified in foreign key definition, key name = FK_CHILD_PARENT, reference table "
            "name = PARENT - Native error: 11418");
  EXPECT_EQ(child.Database(), nullptr);

  TZDRTable& missing = NewTable(u"NOPE");
  EXPECT_EQ(RaisedDatabaseError([&] { missing.AddForeignKey(*Key(u"PARENT_ID")); }), "Table 'NOPE' does not exist");
  EXPECT_EQ(RaisedDatabaseError([&] { missing.DropConstraint(u"X", false); }), "Table 'NOPE' does not exist");
  EXPECT_EQ(missing.Database(), nullptr);

  // A row without its parent refuses the key.
  Insert(u"CHILD", {{{"ID", "11"}, {"PARENT_ID", "5"}}});
  // Rows already stored are checked too: child 11 names parent 5, and the refused key must leave
  // no trace in the definition.
  RaisedZDRError([&] { child.AddForeignKey(*Key(u"PARENT_ID")); }, 11586);
  EXPECT_EQ(Picture(u"CHILD").find("FK_CHILD_PARENT"), AnsiString::npos);

  child.Open();
  EXPECT_EQ(RaisedDatabaseError([&] { child.AddForeignKey(*Key(u"PARENT_ID")); }),
            "Cannot perform this operation on an open dataset");
  EXPECT_EQ(RaisedDatabaseError([&] { child.DropConstraint(u"X", false); }),
            "Cannot perform this operation on an open dataset");
  child.Close();
}

TEST_F(ZDRTableForeignKeyTest, DroppingAKeyOrThePrimaryKeyItServes) {
  // A second table referencing PARENT shows that dropping CHILD's key leaves other keys alone.
  Make(u"ORDERS", {{u"ID", aftInteger, 0, true}, {u"PARENT_ID", aftInteger}}, "ID",
       {{u"FK_ORDERS_PARENT", u"PARENT_ID", u"PARENT"}});
  TZDRTable& child = NewTable(u"CHILD");
  child.AddForeignKey(*Key(u"PARENT_ID"));
  child.DropConstraint(u"FK_CHILD_PARENT", false);
  EXPECT_EQ(child.Database(), nullptr);
  EXPECT_TRUE(Accepts(u"CHILD", {{"ID", "11"}, {"PARENT_ID", "7"}}));
  // ORDERS follows "from" directly, so CHILD's entry is gone from the parent's side as well.
  EXPECT_NE(Picture(u"PARENT").find("from ORDERS.FK_ORDERS_PARENT d0 |"), AnsiString::npos) << Picture(u"PARENT");
  EXPECT_EQ(RaisedZDRError([&] { child.DropConstraint(u"NOPE", false); }, 11482),
            "Error - constraint 'NOPE' does not exist in table 'CHILD' - Native error: 11482");

  // The primary key goes only with the keys that reference it.
  TZDRTable& parent = NewTable(u"PARENT");
  // With false the drop is refused while FK_ORDERS_PARENT still references the primary key, and
  // the index stays.
  RaisedZDRError([&] { parent.DropConstraint(u"PK_PARENT", false); }, 11483);
  EXPECT_NE(Picture(u"PARENT").find("indexes PK_PARENT(ID)PU |"), AnsiString::npos);
  // With true the referencing keys go too, so ORDERS afterwards accepts the absent parent 7.
  parent.DropConstraint(u"PK_PARENT", true);
  EXPECT_NE(Picture(u"PARENT").find("indexes  | keys  | from  |"), AnsiString::npos) << Picture(u"PARENT");
  EXPECT_NE(Picture(u"ORDERS").find("keys  |"), AnsiString::npos) << Picture(u"ORDERS");
  EXPECT_TRUE(Accepts(u"ORDERS", {{"ID", "30"}, {"PARENT_ID", "7"}}));
}

}  // namespace
