/*
 * Checks how a table's constraint manager resolves, names, adds, drops, enforces and stores
 * constraints. Definitions start out with names, resolving turns these into field and index IDs,
 * and the check of a record works with the IDs, so tests that start from names resolve before they
 * check. The fixture supplies two integer fields, two indexes and one record that starts all null.
 * Its table double answers the duplicate and foreign key questions from flags and logs each
 * question, so a test can also see that one was not asked.
 */
#include "engine/storage/table/ConstraintManager.h"

#include <gtest/gtest.h>

#include <optional>

#include "platform/rtl/Numbers.h"
#include "platform/rtl/Random.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "tests/engine/foundations/RaisedZDRError.h"
#include "tests/engine/storage/table/ManagerTestSupport.h"

using namespace managers_test;

namespace {

bool Has(const AnsiString& Text, const char* Part) { return Text.find(Part) != AnsiString::npos; }

// A table (A Integer id 11, B Integer id 12) with the primary index PK on
// (A, B) (id 1) and the unique index UQ on B (id 2).
class ConstraintFixture : public ::testing::Test {
protected:
  void SetUp() override {
    AddField(Table.Fields, u"A", aftInteger, 11);
    AddField(Table.Fields, u"B", aftInteger, 12);
    Table.Fields.Prepare();
    Table.Indexes = &Indexes;
    AddIndexDef(Indexes, u"PK", 1, {u"A", u"B"}, true, true);
    AddIndexDef(Indexes, u"UQ", 2, {u"B"}, true);
    Record = NullRecord(Table.Fields);
  }
  // Takes the field's position, 0 for A and 1 for B, not its ID. The null flag must be cleared
  // too, or the stored value would still count as null.
  void Set(Integer n, Integer V) {
    std::memcpy(Record.data() + Table.Fields.GetFieldDef(n)->BufferOffset, &V, 4);
    SetRecordFieldNull(n, false, Record.data());
  }
  void Check(bool SkipForeignKeys = false, bool Insert = true) {
    Manager.CheckConstraints(Cursor, 3, SkipForeignKeys, TZDRRecordID{}, Insert, nullptr, Record.data());
  }
  // A bound passed as nullopt leaves its variant unset. Only the field's name is filled in, so the
  // constraint has to be resolved before a record is checked.
  TZDRConstraintDefCheck* AddRange(const char16_t* Field, std::optional<Integer> Min, std::optional<Integer> Max) {
    TZDRConstraintDefCheck* C = Manager.ConstraintDefs->AddCheck();
    C->Name = u"Range";
    C->FieldName = Field;
    if (Min) C->MinValue.SetAsInteger(*Min);
    if (Max) C->MaxValue.SetAsInteger(*Max);
    return C;
  }

  TTestTable Table;
  TZDRIndexDefs Indexes;
  TZDRBaseConstraintManager Manager{&Table};
  TTestCursor Cursor;
  std::vector<Byte> Record;
};

}  // namespace

TEST_F(ConstraintFixture, ResolvesIndexesAndFieldsByName) {
  TZDRConstraintDefPrimary* P = Manager.ConstraintDefs->AddPrimary();
  // Index and field names are found whatever their case: "pk" gives index 1 and "a" gives field
  // 11. The -1 stands for an ID not yet resolved.
  P->IndexName = u"pk";
  P->Columns = {{u"a", -1}, {u"B", -1}};
  TZDRConstraintDefForeignKey* F = Manager.ConstraintDefs->AddForeignKey();
  F->Columns = {{u"B", -1}};
  TZDRConstraintDefNotNull* N = Manager.ConstraintDefs->AddNotNull();
  N->FieldName = u"B";
  Manager.ConstraintDefs->AddForeignKeyAction();
  EXPECT_FALSE(Manager.ResolveAll());
  EXPECT_EQ(P->IndexID, 1);
  EXPECT_EQ(P->Columns[0].ID, 11);
  EXPECT_EQ(P->Columns[1].ID, 12);
  EXPECT_EQ(F->Columns[0].ID, 12);
  EXPECT_EQ(N->FieldID, 12);

  TZDRBaseConstraintManager Empty(&Table);
  // The result follows the list and not this flag: an empty list gives true although the flag was
  // set to false.
  Empty.NoConstraints = false;
  EXPECT_TRUE(Empty.ResolveAll());
}

TEST_F(ConstraintFixture, ResolvingANameThatIsMissingRaises) {
  // Each entry adds one definition whose index, column or field X does not exist. Where a column
  // of a primary or unique key is the missing one, the index name is valid, so that the lookup
  // gets as far as the columns.
  const struct {
    Integer Code;
    std::function<TZDRConstraintDef*(TZDRConstraintDefs&)> Make;
  } Cases[] = {
      {30325, [](TZDRConstraintDefs& L) { auto* C = L.AddPrimary(); C->IndexName = u"X"; return C; }},
      {30326, [](TZDRConstraintDefs& L) { auto* C = L.AddUnique(); C->IndexName = u"X"; return C; }},
      {30331, [](TZDRConstraintDefs& L) { auto* C = L.AddPrimary(); C->IndexName = u"PK"; C->Columns = {{u"X", -1}}; return C; }},
      {30332, [](TZDRConstraintDefs& L) { auto* C = L.AddUnique(); C->IndexName = u"UQ"; C->Columns = {{u"X", -1}}; return C; }},
      {11419, [](TZDRConstraintDefs& L) { auto* C = L.AddForeignKey(); C->Columns = {{u"X", -1}}; return C; }},
      {30027, [](TZDRConstraintDefs& L) { auto* C = L.AddNotNull(); C->FieldName = u"X"; return C; }},
      {30027, [](TZDRConstraintDefs& L) { auto* C = L.AddCheck(); C->FieldName = u"X"; return C; }},
  };
  for (const auto& C : Cases) {
    TZDRConstraintDef* Def = C.Make(*Manager.ConstraintDefs);
    // Only the new definition is resolved. The faulty ones of earlier cases are still in the list,
    // and resolving the whole list would stop at the first of them.
    const AnsiString Message = RaisedZDRError([&] { Manager.ResolveConstraint(*Def); }, C.Code);
    EXPECT_TRUE(Has(Message, "'X' not found")) << Message;
  }
}

TEST_F(ConstraintFixture, UnnamedConstraintsGetTheirStoredNames) {
  Manager.ConstraintDefs->AddNotNull()->FieldName = u"A";
  Manager.ConstraintDefs->AddCheck()->FieldName = u"B";
  Manager.ConstraintDefs->AddForeignKey();
  TZDRConstraintDefNotNull* Named = Manager.ConstraintDefs->AddNotNull();
  Named->Name = u"Mine";
  Named->FieldName = u"B";
  Manager.AssignNames();
  EXPECT_EQ(Manager.ConstraintDefs->GetConstraint(0)->Name, u"$C_NotNull$A");
  EXPECT_EQ(Manager.ConstraintDefs->GetConstraint(1)->Name, u"$C_Check$B");
  const WideString Key = Manager.ConstraintDefs->GetConstraint(2)->Name;
  // A foreign key has no single field to be named after, so it gets a fixed prefix with a unique
  // suffix, and only its shape can be tested.
  EXPECT_EQ(Key.rfind(u"FOREIGN_KEY_", 0), 0u);
  EXPECT_NE(Key.find(u'-'), WideString::npos) << "the unique suffix ends in the thread id";
  EXPECT_EQ(Named->Name, u"Mine");

  // A second not-null constraint on A finds the name taken.
  Manager.ConstraintDefs->AddNotNull()->FieldName = u"a";
  // The same seed is set before the naming and again before the comparison, so Random gives the
  // test the number that the naming drew. The suffix is needed because "$C_NotNull$a" clashes with
  // "$C_NotNull$A" despite the different case.
  RandSeed = 777;
  Manager.AssignNames();
  RandSeed = 777;
  EXPECT_EQ(Manager.ConstraintDefs->GetConstraint(4)->Name, u"$C_NotNull$a" + AnsiToWide(IntToStr(Random(65535))));

  // No name is made up for a unique constraint, so leaving it unnamed is an error.
  Manager.ConstraintDefs->AddUnique();
  RaisedZDRError([&] { Manager.AssignNames(); }, 30038);
}

TEST_F(ConstraintFixture, KeyIndexesBringAndTakeTheirConstraints) {
  Manager.AddIndexConstraint(*Indexes.GetIndexDef(0));
  Manager.AddIndexConstraint(*Indexes.GetIndexDef(1));
  // An index that is neither primary nor unique brings no constraint, which is why the count below
  // is 2 after three calls.
  TZDRIndexDef Plain;
  Plain.Name = u"Plain";
  Manager.AddIndexConstraint(Plain);
  ASSERT_EQ(Manager.ConstraintDefs->Count(), 2);
  EXPECT_FALSE(Manager.NoConstraints);
  const auto& P = *static_cast<TZDRConstraintDefUnique*>(Manager.ConstraintDefs->GetConstraint(0));
  EXPECT_EQ(P.ConstraintType(), ctPrimary);
  EXPECT_EQ(P.ObjectID, 101);
  EXPECT_EQ(P.IndexID, 1);
  EXPECT_EQ(P.Columns.at(1).ID, 12);
  EXPECT_EQ(Manager.ConstraintDefs->GetConstraint(1)->ConstraintType(), ctUnique);

  // The argument is an index ID, and the result tells whether the last constraint went. Dropping 1
  // leaves UQ and gives false, 9 matches nothing and gives false, and 2 empties the list and gives
  // true.
  EXPECT_FALSE(Manager.DropIndexConstraint(1));
  EXPECT_EQ(Manager.ConstraintDefs->GetConstraint(0)->ConstraintType(), ctUnique);
  EXPECT_FALSE(Manager.DropIndexConstraint(9));
  EXPECT_TRUE(Manager.DropIndexConstraint(2));
  EXPECT_TRUE(Manager.NoConstraints);
}

TEST_F(ConstraintFixture, AForeignKeyLeavesAnActionRecord) {
  TZDRConstraintDefForeignKey Key;
  Key.Name = u"FK";
  Key.ObjectID = 55;
  Key.Columns = {{u"B", 12}};
  Key.DeleteAction = raCascade;
  Key.UpdateAction = raSetNull;
  Key.MatchType = mtFull;
  TZDRConstraintDefForeignKeyAction* A = Manager.AddForeignKeyAction(Key, u"Child", -1);
  ASSERT_NE(A, nullptr);
  EXPECT_EQ(A->Name, u"FK_Action");
  // The action record gets an object ID of its own, while the key's ID 55 is kept in KeyID.
  EXPECT_EQ(A->ObjectID, 101);
  EXPECT_EQ(A->TableName, u"Child");
  EXPECT_EQ(A->TableID, -1);
  EXPECT_EQ(A->KeyName, u"FK");
  EXPECT_EQ(A->KeyID, 55);
  ASSERT_EQ(A->Columns.size(), 1u);
  EXPECT_EQ(A->Columns[0].ID, 12);
  EXPECT_EQ(A->DeleteAction, raCascade);
  EXPECT_EQ(A->UpdateAction, raSetNull);
  EXPECT_EQ(A->MatchType, mtFull);

  const WideString Second = Manager.AddForeignKeyAction(Key, u"Child", -1)->Name;
  EXPECT_EQ(Second.rfind(u"FK_Action_", 0), 0u);
  // "FK_Action_" is 10 characters long, so a longer name means that a suffix really follows it.
  EXPECT_GT(Second.size(), 10u);
}

TEST_F(ConstraintFixture, ACheckAcceptsItsRangeAndNull) {
  AddRange(u"A", 1, 10);
  Manager.ResolveAll();
  Check();  // null
  // Both bounds belong to the range: 1 and 10 pass, while 0 and 11 below fail, each with the error
  // code of its own bound.
  for (Integer V : {1, 5, 10}) {
    Set(0, V);
    EXPECT_NO_THROW(Check()) << V;
  }
  Set(0, 0);
  EXPECT_TRUE(Has(RaisedZDRError([&] { Check(); }, 30029),
                  "Constraint 'Range' violated. Value in field 'A' cannot be lower then '1'"));
  Set(0, 11);
  EXPECT_TRUE(Has(RaisedZDRError([&] { Check(); }, 30030),
                  "Constraint 'Range' violated. Value in field 'A' cannot be greater then '10'"));
}

TEST_F(ConstraintFixture, AnOpenBoundIsNoBound) {
  AddRange(u"A", std::nullopt, 10);
  Manager.ResolveAll();
  // A value far below zero shows that an unset minimum is not taken for 0.
  Set(0, -2000000000);
  EXPECT_NO_THROW(Check());
  Set(0, 11);
  RaisedZDRError([&] { Check(); }, 30030);
}

TEST_F(ConstraintFixture, PrimaryKeyColumnsMustNotBeNullBeforeTheDuplicateTest) {
  Manager.AddIndexConstraint(*Indexes.GetIndexDef(0));
  Set(0, 1);
  EXPECT_TRUE(Has(RaisedZDRError([&] { Check(); }, 30330),
                  "Constraint 'PK' violated. Value in field 'B' cannot be null"));
  // B is still null here, and that error must come before the table is asked about duplicates.
  EXPECT_TRUE(Table.DuplicateAsks.empty());
  Set(1, 2);
  Check(false, false);
  // The one question carries the index ID 1 and the Insert argument, passed as false, unchanged.
  EXPECT_EQ(Table.DuplicateAsks, (std::vector<std::pair<Integer, bool>>{{1, false}}));
  Table.Duplicate = true;
  EXPECT_TRUE(Has(RaisedZDRError([&] { Check(); }, 30319), "Primary Key constraint 'PK' violated. Duplicate found."));
}

TEST_F(ConstraintFixture, UniqueKeysAskForDuplicates) {
  Manager.AddIndexConstraint(*Indexes.GetIndexDef(1));
  Check();  // a null key is for the index to judge
  EXPECT_EQ(Table.DuplicateAsks.size(), 1u);
  Table.Duplicate = true;
  EXPECT_TRUE(Has(RaisedZDRError([&] { Check(); }, 30320), "Constraint unique 'UQ' violated. Duplicate found."));
}

TEST_F(ConstraintFixture, ForeignKeysAreCheckedUnlessSkipped) {
  TZDRConstraintDefForeignKey* F = Manager.ConstraintDefs->AddForeignKey();
  F->Name = u"FK";
  Manager.NoConstraints = false;
  Table.ForeignKeyViolated = true;
  // The table would report a violation, so passing without an error or a logged question shows
  // that the key was skipped.
  Check(true);
  EXPECT_TRUE(Table.ForeignKeyAsks.empty());
  EXPECT_TRUE(Has(RaisedZDRError([&] { Check(); }, 11420), "Constraint foreign key 'FK' violated in table 'T'"));
  Table.ForeignKeyViolated = false;
  Check();
  // Two questions are logged: the one that raised and the one that passed. The skipped check added
  // none.
  EXPECT_EQ(Table.ForeignKeyAsks.size(), 2u);
}

TEST_F(ConstraintFixture, TheFirstViolationInListOrderWins) {
  AddRange(u"A", 1, 10);
  Manager.ConstraintDefs->AddNotNull()->FieldName = u"B";
  Manager.ConstraintDefs->AddForeignKeyAction();
  Manager.AssignNames();
  Manager.ResolveAll();
  // Now both constraints are broken, A being below 1 and B null. The range was added first, so its
  // error is the one raised; once A is 1, the null in B is reported.
  Set(0, 0);
  RaisedZDRError([&] { Check(); }, 30029);
  Set(0, 1);
  EXPECT_TRUE(Has(RaisedZDRError([&] { Check(); }, 30026),
                  "Constraint '$C_NotNull$B' violated. Value in field 'B' cannot be null"));
  // Zero is a value and not null, so it satisfies the constraint on B.
  Set(1, 0);
  EXPECT_NO_THROW(Check());
}

TEST_F(ConstraintFixture, FieldIdsThatNoLongerExistRaise) {
  TZDRConstraintDefPrimary* P = Manager.ConstraintDefs->AddPrimary();
  // The ID is set directly and nothing is resolved, so it is the check itself that meets a field
  // ID the table does not have.
  P->Columns = {{u"Gone", 99}};
  RaisedZDRError([&] { Check(); }, 30329);
  // The list is emptied between the cases, since the earlier definition stands first and would
  // raise its own error again.
  Manager.ConstraintDefs->Clear();
  Manager.ConstraintDefs->AddNotNull()->FieldID = 99;
  EXPECT_TRUE(Has(RaisedZDRError([&] { Check(); }, 30024), "Field #99 not found"));
  Manager.ConstraintDefs->Clear();
  Manager.ConstraintDefs->AddCheck()->FieldID = 99;
  RaisedZDRError([&] { Check(); }, 30028);
}

TEST_F(ConstraintFixture, LoadingAnEmptyListLeavesNoConstraintsAsItWas) {
  TMemoryStream Empty;
  Manager.SaveToStream(Empty);
  Manager.NoConstraints = false;
  // Saving leaves the stream at its end, so it must be set back to the start before loading.
  Empty.SetPosition(0);
  Manager.LoadFromStream(Empty);
  EXPECT_FALSE(Manager.NoConstraints);

  TZDRBaseConstraintManager Source(&Table);
  Source.ConstraintDefs->AddNotNull()->FieldName = u"A";
  TMemoryStream One;
  Source.SaveToStream(One);
  TZDRBaseConstraintManager Loaded(&Table);
  One.SetPosition(0);
  Loaded.LoadFromStream(One);
  EXPECT_FALSE(Loaded.NoConstraints);
  EXPECT_EQ(Loaded.ConstraintDefs->Count(), 1);
}
