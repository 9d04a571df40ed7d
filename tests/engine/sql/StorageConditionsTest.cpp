// Filters, Locate and foreign-key checks of a disk table running on the SQL
// layer's expressions: the rows an index finds are the rows a full scan
// finds, nulls included, and the index spares the reads it can.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/schema/MetaDefs.h"
#include "engine/values/ZDRVariant.h"
#include "tests/engine/foundations/RaisedZDRError.h"
#include "tests/engine/sql/StorageConditionsSupport.h"

namespace storage_conditions {
namespace {

// What a comparison of a stored value (or null) with K gives: a null meets
// only "<>".
bool Holds(TInt Value, const std::string& Op, Integer K) {
  if (!Value) return Op == "<>";
  const Integer v = *Value;
  if (Op == "=") return v == K;
  if (Op == "<>") return v != K;
  if (Op == "<") return v < K;
  if (Op == ">") return v > K;
  if (Op == "<=") return v <= K;
  return v >= K;
}

TEST_F(StorageConditionsTest, OverAnIndexAWhereGivesTheRowsItGivesWithoutOne) {
  std::vector<TInt> values;
  for (Integer id = 1; id <= 40; ++id) {
    const TInt value = id % 6 == 0 ? TInt() : TInt(id % 5);
    const TText text = id % 7 == 0 ? TText() : TText(std::string(id % 3 == 0 ? "B" : "b") + std::to_string(id % 4));
    values.push_back(value);
    Add(id, value, text);
  }
  for (const std::string op : {"=", "<>", "<", ">", "<=", ">="}) {
    for (const Integer k : {-1, 0, 2, 4, 7}) {
      TIds model;
      for (Integer id = 1; id <= 40; ++id)
        if (Holds(values[static_cast<size_t>(id - 1)], op, k)) model.push_back(id);
      for (const std::string& form : {"@ " + op + " " + std::to_string(k), std::to_string(k) + " " + op + " @"}) {
        // The constant on the left reads the other way round.
        const TIds expected = form[0] == '@' ? model : Ids(Spell(form, "Y"));
        for (const char* column : {"X", "Y", "Z"})
          EXPECT_EQ(Ids(Spell(form, column)), expected) << Spell(form, column);
      }
    }
    // A comparison with NULL is never an index condition.
    for (const std::string& form : {"@ " + op + " NULL", "NULL " + op + " @"})
      for (const char* column : {"X", "Z"}) EXPECT_EQ(Ids(Spell(form, column)), Ids(Spell(form, "Y"))) << form;
    for (const std::string k : {"'b1'", "'B2'", "'b'", "''", "NULL"}) {
      const std::string form = "@ " + op + " " + k;
      EXPECT_EQ(Ids(Spell(form, "N")), Ids(Spell(form, "M"))) << form;
      EXPECT_EQ(Ids(Spell(form, "K"), true), Ids(Spell(form, "M"), true)) << form << " ignoring case";
      EXPECT_EQ(Ids(Spell(form, "K")), Ids(Spell(form, "M"))) << form << " case-sensitive, past the index";
    }
  }
  EXPECT_EQ(Ids("X < 2 AND Z > 0 AND N >= 'b'"), Ids("Y < 2 AND Y > 0 AND M >= 'b'"));
  EXPECT_EQ(Ids("X IS NULL"), Ids("Y IS NULL"));
  EXPECT_EQ(Ids("X IS NULL").size(), 6u);
}

TEST_F(StorageConditionsTest, AnOverlongTextEqualityYieldsNoRecordAndReadsNone) {
  Add(1, 1, "a", "abcde");
  Add(2, 2, "b", "abcdefghijklmnopqrst");  // stored cut to the field's size
  TCountingServices counting;
  EXPECT_EQ(Ids("C = 'abcdefghijklmnopqrst'"), TIds{});
  EXPECT_EQ(Ids("C = 'abcdefghijklmnopqrst' AND M <> 'zz'"), TIds{});
  EXPECT_EQ(counting.Evaluations, 0);
  EXPECT_EQ(Ids("C = 'abcde'"), (TIds{1, 2}));
  EXPECT_EQ(Ids("C < 'abcdefghijklmnopqrst'"), (TIds{1, 2}));
}

TEST_F(StorageConditionsTest, AFilterOnAnIndexedColumnReadsOnlyTheRowsOfItsIndexCondition) {
  for (Integer id = 1; id <= 120; ++id) Add(id, id % 20, "r" + std::to_string(id % 3));
  TCountingServices counting;
  T().C.SetFilter(u"X = 3 AND M <> 'r1'", false, false);
  EXPECT_EQ(T().C.GetRecordCount(), 4);
  EXPECT_EQ(counting.Evaluations, 6) << "the six rows of X = 3, each checked for the rest";
  T().C.ClearFilter();
  counting.Evaluations = 0;
  T().C.SetFilter(u"Y = 3 AND M <> 'r1'", false, false);
  EXPECT_EQ(T().C.GetRecordCount(), 4);
  EXPECT_EQ(counting.Evaluations, 120);
  T().C.ClearFilter();
  counting.Evaluations = 0;
  // Both comparisons go to indexes, and nothing is left to evaluate.
  T().C.SetFilter(u"X > 16 AND 18 > Z", false, false);
  EXPECT_EQ(T().C.GetRecordCount(), 6);
  EXPECT_EQ(counting.Evaluations, 0);
  T().C.ClearFilter();
}

TEST_F(StorageConditionsTest, AOneValueInListReadsOnlyTheRowsOfItsIndexAndOtherListsScan) {
  for (Integer id = 1; id <= 120; ++id) Add(id, id % 20, "r" + std::to_string(id % 3));
  TCountingServices counting;
  // Each list reads as the equality of its one value; NULLs and the value
  // written again change nothing.
  const struct {
    const char* Filter;
    Integer Rows;
    Integer Evaluations;
  } cases[] = {
      {"X IN (3) AND M <> 'r1'", 4, 6},
      {"X IN (3, NULL, 3) AND M <> 'r1'", 4, 6},
      {"X IN (NULL, 3)", 6, 0},
      {"N IN ('r2') AND X < 10", 20, 0},
      // An integer column equal to a text of its number, in a list or not.
      {"X IN ('3')", 6, 0},
      {"X = '3' AND M <> 'r1'", 4, 6},
      {"'3' = Z", 6, 0},
      // Several values, none but NULLs, a value of another type beside it,
      // NOT IN, an order against a text: the full scan, as before.
      {"X IN (3, 4)", 12, 120},
      {"X IN (NULL)", 0, 120},
      {"X IN (3, 3.0)", 6, 120},
      {"X NOT IN (3)", 114, 120},
      {"X < '3'", Integer(Ids("Y < '3'").size()), 120},
      // A fraction no integer holds, a text longer than the column: no key,
      // the scan.
      {"X IN (3.5)", 0, 120},
      {"N IN ('r2r2r2r2r2r2r2')", 0, 120},
  };
  for (const auto& c : cases) {
    counting.Evaluations = 0;
    T().C.SetFilter(disk_cursor::Widen(c.Filter), false, false);
    EXPECT_EQ(T().C.GetRecordCount(), c.Rows) << c.Filter;
    EXPECT_EQ(counting.Evaluations, c.Evaluations) << c.Filter;
    T().C.ClearFilter();
  }
  EXPECT_EQ(Ids("X IN (3, NULL)"), Ids("Y = 3"));
  // Case counts in a list: the index that ignores it is not used, and the
  // rows are those of the exact text.
  counting.Evaluations = 0;
  EXPECT_EQ(Ids("K IN ('R2')"), TIds{});
  EXPECT_EQ(counting.Evaluations, 120);
  // Texts that are no integer's own, or none at all, and a number's text
  // beside its negative (the comparison is by text, where a hyphen counts):
  // the rows of the scan.
  for (Integer id = 121; id <= 124; ++id) Add(id, id % 2 == 0 ? -3 : 0, "n");
  for (const char* text : {"'03'", "' 3'", "'3.0'", "'3x'", "''", "'-0'", "'3'", "'-3'", "'0'"})
    EXPECT_EQ(Ids(std::string("X = ") + text), Ids(std::string("Y = ") + text)) << text;
  EXPECT_EQ(Ids("X = '-3'"), (TIds{122, 124}));
}

TEST_F(StorageConditionsTest, LocateFindsTrimmedUpperCasedFieldsAndNulls) {
  Add(1, 5, "ann");
  Add(2, 6, "Bob");
  Add(3, TInt(), "cid");
  TZDRLocalCursor& c = T().C;
  TZDRVariant name, number, null;
  name.SetAsWideString(u"BOB");
  number.SetAsInteger(6);
  c.SetToBegin();
  EXPECT_TRUE(c.LocateByExpression(u" n ;x ", {&name, &number}, true, false));
  c.GetRecord(grmCurrent);
  EXPECT_EQ(T().Int(fID), 2);
  c.SetToBegin();
  EXPECT_FALSE(c.LocateByExpression(u"n;x", {&name, &number}, false, false));
  name.SetAsString("c");
  c.SetToBegin();
  EXPECT_TRUE(c.LocateByExpression(u"N", {&name}, false, true));
  c.GetRecord(grmCurrent);
  EXPECT_EQ(T().Int(fID), 3);
  c.SetToBegin();
  EXPECT_TRUE(c.LocateByExpression(u"X", {&null}, false, false)) << "a null key finds the null";
  c.GetRecord(grmCurrent);
  EXPECT_EQ(T().Int(fID), 3);
  RaisedZDRError([&] { c.LocateByExpression(u"N;X", {&name}, false, false); }, 30112);
}

TEST_F(StorageConditionsTest, FilterTextsAreParsedAndTheirErrorsReported) {
  Add(1, 5, "ann");
  RaisedZDRError([&] { T().C.SetFilter(u"NOPE = 1", false, false); }, 30115);
  RaisedZDRError([&] { T().C.SetFilter(u"X = 1 X", false, false); }, 30405);
  EXPECT_EQ(Ids("x = 5 and n = 'ann'"), TIds{1});
  // Conditions that are null for a null field let its row pass as False does.
  Add(2, TInt(), TText());
  Add(3, 7, "bea");
  EXPECT_EQ(Ids("N LIKE 'b%'"), TIds{3});
  EXPECT_EQ(Ids("X IN (5, 7)"), (TIds{1, 3}));
  EXPECT_EQ(Ids("NOT (X BETWEEN 6 AND 9)"), TIds{1});
  EXPECT_EQ(Ids("X IS NULL OR N LIKE 'a%'"), (TIds{1, 2}));
}

// PARENT (ID, NAME) with primary key PARENT_PK on ID, and CHILD (ID, PID)
// whose key FK_CHILD refers to it; PAIR (A, B) with primary key PAIR_PK on
// both, and PAIRED (ID, A, B) whose key FK_PAIRED refers to it with the
// match type the test gives.
class ForeignKeyConditionsTest : public StorageConditionsTest {
protected:
  void MakeTables(Byte PairMatch) {
    Table(u"PARENT", {u"ID", u"NAME"}, {u"ID"});
    Table(u"CHILD", {u"ID", u"PID"}, {});
    Key(u"CHILD", u"FK_CHILD", u"PARENT", {u"PID"}, mtSimple);
    Table(u"PAIR", {u"A", u"B"}, {u"A", u"B"});
    Table(u"PAIRED", {u"ID", u"A", u"B"}, {});
    Key(u"PAIRED", u"FK_PAIRED", u"PAIR", {u"A", u"B"}, PairMatch);
  }
  void Table(const char16_t* Name, std::vector<const char16_t*> Fields, std::vector<const char16_t*> Primary) {
    TZDRLocalSession& s = Session->S;
    TZDRFieldDefs fields;
    for (const char16_t* f : Fields) {
      TZDRFieldDef* d = fields.Add();
      d->Name = f;
      d->SetType(aftInteger, 0);
    }
    TZDRIndexDefs indexes;
    TZDRConstraintDefs constraints;
    if (!Primary.empty()) {
      TZDRIndexDef* d = indexes.Add();
      d->Name = WideString(Name) + u"_PK";
      d->Unique = true;
      d->Primary = true;
      d->SetColumnCount(static_cast<Integer>(Primary.size()));
      for (size_t i = 0; i < Primary.size(); ++i) d->GetColumn(static_cast<Integer>(i)).FieldName = Primary[i];
      MakeKeyConstraint(*d, constraints);
    }
    TZDRLocalCursor maker;
    maker.Session = &s;
    maker.TableName = Name;
    s.DatabaseData->GetTableData(maker)->CreateTable(&maker, &fields, &indexes, &constraints);
  }
  void Key(const char16_t* Child, const char16_t* Name, const char16_t* Parent, std::vector<const char16_t*> Columns,
           Byte Match) {
    Session->CloseCursors();
    TZDRLocalCursor c;
    c.Session = &Session->S;
    c.TableName = Child;
    c.Exclusive = true;
    c.OpenTable(nullptr, nullptr, nullptr);
    TZDRConstraintDefForeignKey key;
    key.Name = Name;
    key.TableName = Parent;
    key.MatchType = Match;
    for (const char16_t* column : Columns) key.Columns.push_back({column, -1});
    c.AddForeignKey(&key);
    c.CloseTable();
  }
  // Adds a row of integers (or nulls); the cursor's result code.
  Integer Row(const char16_t* Table, std::vector<TInt> Values) {
    disk_cursor::TTableCursor& t = Session->Cursor(Table);
    t.C.InitRecordBuffer(t.C.CurrentRecordBuffer, true);
    for (size_t i = 0; i < Values.size(); ++i)
      if (Values[i]) t.Put(static_cast<Integer>(i), *Values[i]);
    t.C.PostRecord(true);
    return t.C.LastResult;
  }
  // Deletes the first row whose first field is First; the result code.
  Integer Delete(const char16_t* Table, Integer First) {
    disk_cursor::TTableCursor& t = Session->Cursor(Table);
    t.C.SetToBegin();
    while (t.C.GetRecord(grmNext) == ZDRGetResult::grOK)
      if (t.Int(0) == First) {
        t.C.DeleteRecord();
        return t.C.LastResult;
      }
    ADD_FAILURE() << "no row " << First;
    return 0;
  }
};

TEST_F(ForeignKeyConditionsTest, ASimpleKeyLeavesNullColumnsOutAndFindsItsParentsAndChildren) {
  MakeTables(mtSimple);
  ASSERT_EQ(Row(u"PARENT", {1, 10}), 0);
  ASSERT_EQ(Row(u"PARENT", {2, 20}), 0);
  EXPECT_EQ(Row(u"CHILD", {100, 1}), 0);
  EXPECT_EQ(Row(u"CHILD", {101, 3}), lcrRefusedByStorage) << "no parent 3";
  EXPECT_EQ(Row(u"CHILD", {102, TInt()}), 0) << "a null key refers to nothing";
  EXPECT_NE(Delete(u"PARENT", 1), 0) << "parent 1 has a child";
  EXPECT_EQ(Delete(u"PARENT", 2), 0);

  ASSERT_EQ(Row(u"PAIR", {1, 2}), 0);
  EXPECT_EQ(Row(u"PAIRED", {1, 1, 2}), 0);
  EXPECT_EQ(Row(u"PAIRED", {2, 1, 3}), lcrRefusedByStorage);
  EXPECT_EQ(Row(u"PAIRED", {3, 9, TInt()}), 0) << "simple: a half-null key is not checked";
  EXPECT_NE(Delete(u"PAIR", 1), 0);
}

TEST_F(ForeignKeyConditionsTest, APartialKeyLooksUpItsGivenColumnsAndNoRowRefersThroughANull) {
  MakeTables(mtPartial);
  ASSERT_EQ(Row(u"PAIR", {1, 2}), 0);
  ASSERT_EQ(Row(u"PAIR", {4, 5}), 0);
  EXPECT_EQ(Row(u"PAIRED", {1, 1, TInt()}), 0) << "a pair with A = 1 exists";
  EXPECT_EQ(Row(u"PAIRED", {2, 9, TInt()}), lcrRefusedByStorage) << "no pair with A = 9";
  EXPECT_EQ(Row(u"PAIRED", {3, TInt(), TInt()}), 0);
  EXPECT_EQ(Row(u"PAIRED", {4, 4, 5}), 0);
  EXPECT_NE(Delete(u"PAIR", 4), 0) << "row 4 refers to (4, 5) with both columns";
  EXPECT_EQ(Delete(u"PAIR", 1), 0) << "row 1 refers through a null column, which finds no referring row";
}

}  // namespace
}  // namespace storage_conditions
