// The dataset's own field and foreign-key definitions and the converters
// between them, the framework's definitions and the engine's.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/components/ZDRDefinitions.h"
#include "engine/foundations/DataTypes.h"
#include "engine/foundations/WideStringList.h"
#include "engine/schema/MetaDefs.h"
#include "platform/db/FieldDefs.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Strings.h"
#include "tests/engine/foundations/RaisedZDRError.h"

namespace {

// The text an action raises, without the native error code behind it.
AnsiString RaisedText(const std::function<void()>& Action, Integer Code) {
  // RaisedZDRError gives the whole message. Cutting the known ending turns "Field #555 not found -
  // Native error: 30032" into "Field #555 not found".
  const AnsiString message = RaisedZDRError(Action, Code);
  const AnsiString suffix = " - Native error: " + std::to_string(Code);
  // The length is checked first because the subtraction would wrap around for a message shorter
  // than the ending. A message without the ending is returned whole, so a failed comparison shows
  // it in full.
  if (message.size() >= suffix.size() && message.compare(message.size() - suffix.size(), suffix.size(), suffix) == 0)
    return message.substr(0, message.size() - suffix.size());
  return message;
}

// Names are looked up without regard to case but must match in full: "nAmE" finds "Name", while
// "NAMES" finds nothing. Assign makes independent copies.
TEST(ZDRAdvFieldDefsTest, FindsNamesWithoutCaseAndCopiesValues) {
  TZDRAdvFieldDefs defs;
  defs.AddFieldDef(u"Name", aftVarchar, false, 30);
  TZDRAdvFieldDef* id = defs.AddFieldDef(u"ID", aftAutoIncInteger, true, 0);
  id->MinValue.SetAsInteger(3);
  id->AutoIncIncrement = -2;
  EXPECT_EQ(defs.IndexOf(u"id"), 1);
  EXPECT_EQ(defs.Find(u"nAmE"), defs.GetItem(0));
  EXPECT_EQ(defs.Find(u"NAMES"), nullptr);

  TZDRAdvFieldDefs copy;
  // The copy starts with one definition, so the count of 2 after Assign proves that the old
  // content was replaced and not added to.
  copy.Add();
  copy.Assign(defs);
  ASSERT_EQ(copy.GetCount(), 2);
  const TZDRAdvFieldDef* copied = copy.GetItem(1);
  EXPECT_EQ(copied->Name, u"ID");
  EXPECT_TRUE(copied->Required);
  EXPECT_EQ(copied->AutoIncIncrement, -2);
  EXPECT_EQ(copied->MinValue.GetAsInteger(), 3);
  // A limit that was never set stays null in the copy and does not become zero.
  EXPECT_TRUE(copied->MaxValue.IsNull());
  // The copy owns its values: changing the source leaves it alone.
  id->MinValue.SetAsInteger(9);
  EXPECT_EQ(copied->MinValue.GetAsInteger(), 3);

  copy.Delete(u"name");
  EXPECT_EQ(copy.GetCount(), 1);
  // The name is already gone, so deleting it again raises an error, which repeats the name as the
  // caller spelled it.
  EXPECT_EQ(RaisedText([&] { copy.Delete(u"NAME"); }, 30349), "Field 'NAME' not found");
  const TZDRAdvFieldDef fresh;
  EXPECT_EQ(fresh.BLOBBlockSize, 102400);
  // The default upper limit is the largest signed 64-bit value.
  EXPECT_EQ(fresh.AutoIncMaxValue, 9223372036854775807LL);
}

// Cleared definitions are given out again: each comes back with every
// member as a new definition has it, whatever it held.
TEST(ZDRAdvFieldDefsTest, DefinitionsAddedAfterAClearStartWithTheDefaults) {
  // Puts the members into one text, so a single comparison checks them together and a failure
  // prints both sides. A member added to the definition has to be added here too, or this test
  // will not notice that it keeps an old value.
  const auto described = [](const TZDRAdvFieldDef& D) {
    return WideToAnsi(D.Name) + " " + std::to_string(D.FieldType) + " " + std::to_string(D.Required) + " " +
           std::to_string(D.Size) + " " + std::to_string(D.DefaultValue.IsNull()) + std::to_string(D.MinValue.IsNull()) +
           std::to_string(D.MaxValue.IsNull()) + " " + std::to_string(D.DefaultValue.DataType()) + " " +
           std::to_string(D.AutoIncIncrement) + " " + std::to_string(D.AutoIncInitialValue) + " " +
           std::to_string(D.AutoIncMinValue) + " " + std::to_string(D.AutoIncMaxValue) + " " +
           std::to_string(D.AutoIncCycled) + " " + std::to_string(D.BLOBCompressionAlgorithm) + " " +
           std::to_string(D.BLOBCompressionMode) + " " + std::to_string(D.BLOBBlockSize);
  };
  const TZDRAdvFieldDef fresh;
  TZDRAdvFieldDefs defs;
  for (int round = 0; round < 3; ++round) {
    // The rounds use 4, 5 and 6 definitions, so each later round mixes ones given out again with
    // one more than before.
    for (int i = 0; i < 4 + round; ++i) {
      TZDRAdvFieldDef* def = defs.Add();
      EXPECT_EQ(described(*def), described(fresh)) << round << " " << i;
      // Each member now gets a value other than its default. If one kept its default, a missing
      // reset would go unseen in the next round.
      def->Name = u"F" + AnsiToWide(std::to_string(i));
      def->FieldType = aftInteger;
      def->Required = true;
      def->Size = 9;
      def->DefaultValue.SetAsInteger(5);
      def->MinValue.SetAsInteger(1);
      def->MaxValue.SetAsInteger(9);
      def->AutoIncIncrement = 3;
      def->AutoIncInitialValue = 4;
      def->AutoIncMinValue = -2;
      def->AutoIncMaxValue = 99;
      def->AutoIncCycled = true;
      def->BLOBCompressionAlgorithm = 2;
      def->BLOBCompressionMode = 5;
      def->BLOBBlockSize = 512;
    }
    EXPECT_EQ(defs.GetCount(), 4 + round);
    // The lookup must work on the names of the current round, although the same definitions had
    // names before.
    EXPECT_EQ(defs.IndexOf(u"f2"), 2);
    defs.Clear();
    EXPECT_EQ(defs.GetCount(), 0);
    // After a clear, the old names must not be found, even though the definitions are kept for
    // later use.
    EXPECT_EQ(defs.Find(u"F2"), nullptr);
  }
  // Only the name, the type and the size may differ from a new definition, although this one held
  // other values in the last round.
  TZDRAdvFieldDef* named = defs.AddFieldDef(u"N", aftVarchar, false, 7);
  TZDRAdvFieldDef expected;
  expected.Name = u"N";
  expected.FieldType = aftVarchar;
  expected.Size = 7;
  EXPECT_EQ(described(*named), described(expected));
}

TEST(ZDRAdvFieldDefsTest, NamesMatchWhenTheirUpperCasesDoBeyondAsciiToo) {
  // Letters outside ASCII whose upper case is an ASCII letter (the dotless
  // i, the long s) match that letter, as their upper cases are equal.
  TZDRAdvFieldDefs defs;
  // The sharp s has no single upper-case letter, so it matches only itself while the letters
  // around it still ignore case.
  defs.AddFieldDef(u"Stra\u00dfe", aftWideVarchar, false, 30);
  defs.AddFieldDef(u"\u0131d", aftInteger, false, 0);
  defs.AddFieldDef(u"\u00e9t\u00e9", aftInteger, false, 0);
  defs.AddFieldDef(u"ma\u017f", aftInteger, false, 0);
  defs.AddFieldDef(u"Id_2", aftInteger, false, 0);
  const struct {
    const char16_t* Name;
    Integer Expected;
  } cases[] = {{u"ID", 1},       {u"id", 1},          {u"\u0130D", -1},   {u"\u00c9T\u00c9", 2}, {u"\u00e9t\u00e9", 2},
               {u"MAS", 3},      {u"mas", 3},         {u"ma\u017f", 3},   {u"ID_2", 4},          {u"id_", -1},
               {u"STRA\u00dfE", 0}, {u"", -1},        {u"Id_2 ", -1}};
  for (const auto& c : cases) {
    const WideString name = c.Name;
    EXPECT_EQ(defs.IndexOf(name), c.Expected) << std::string(name.begin(), name.end());
  }
}

// Turns foreign keys into constraints and back, including what each direction does with entries
// already in the target list.
TEST(ZDRForeignKeyDefsTest, ListAndConstraintsBothWays) {
  TZDRForeignKeyDefs defs;
  TZDRForeignKeyDef* key = defs.Add();
  key->Name = u"fk_Orders";
  key->ReferencedTableName = u"Customers";
  // Commas and semicolons are mixed on purpose, with a blank after one of them, and must still
  // give three clean names.
  key->Fields = u"A, B;C";
  key->DeleteAction = raCascade;
  key->MatchType = mtFull;
  EXPECT_EQ(defs.IndexOf(u"FK_ORDERS"), 0);
  // A position outside the list gives null and raises nothing, on both sides of the range.
  EXPECT_EQ(defs.GetItem(1), nullptr);
  EXPECT_EQ(defs.GetItem(-1), nullptr);

  TZDRConstraintDefs constraints;
  // Converting adds to the constraints already there, so the foreign key lands at position 1,
  // behind this one.
  constraints.AddNotNull()->FieldName = u"A";
  ForeignKeyDefsToConstraints(defs, constraints);
  ASSERT_EQ(constraints.Count(), 2);
  const auto& fk = static_cast<const TZDRConstraintDefForeignKey&>(*constraints.GetConstraint(1));
  EXPECT_EQ(fk.TableName, u"Customers");
  EXPECT_EQ(fk.DeleteAction, raCascade);
  EXPECT_EQ(fk.MatchType, mtFull);
  ASSERT_EQ(fk.Columns.size(), 3u);
  EXPECT_EQ(fk.Columns[1].Name, u"B");
  // The key holds only column names at this point, so the column's ID stays at -1.
  EXPECT_EQ(fk.Columns[1].ID, -1);

  TZDRForeignKeyDefs back;
  back.Add()->Name = u"kept";
  // With false the keys are added after "kept", and the not-null constraint is passed over, which
  // gives two entries. With true the list is emptied first, so only the converted key remains.
  ConstraintsToForeignKeyDefs(constraints, back, false);
  ASSERT_EQ(back.GetCount(), 2);
  // The names come back joined by semicolons, whatever separated them at first.
  EXPECT_EQ(back.GetItem(1)->Fields, u"A;B;C");
  EXPECT_EQ(back.GetItem(1)->ReferencedTableName, u"Customers");
  ConstraintsToForeignKeyDefs(constraints, back, true);
  EXPECT_EQ(back.GetCount(), 1);

  // The old table name is matched without regard to case, and the new one is stored as given.
  RenameForeignKeyReferences(u"CUSTOMERS", u"Clients", back);
  EXPECT_EQ(back.GetItem(0)->ReferencedTableName, u"Clients");

  TZDRForeignKeyDef empty;
  empty.Name = u"k";
  empty.ReferencedTableName = u"T";
  TZDRConstraintDefForeignKey target;
  // A key without columns is refused, and the message carries both the key and the referenced
  // table so that it can be found.
  EXPECT_EQ(RaisedText([&] { ForeignKeyDefToConstraint(empty, target); }, 11418),
            "Error - no columns specified in foreign key definition, key name = k, reference table name = T");
}

// One call turns field definitions and indexes into engine fields plus the constraints they imply:
// not-null from a required field, a check from a limit and a primary key from the primary index.
// The plain index adds none.
TEST(ZDRConvertersTest, AdvancedDefinitionsMakeEngineFieldsAndConstraints) {
  TZDRAdvFieldDefs adv;
  adv.AddFieldDef(u"CODE", aftChar, true, 0);
  adv.AddFieldDef(u"NOTE", aftMemo, false, 0);
  TZDRAdvFieldDef* qty = adv.AddFieldDef(u"QTY", aftInteger, false, 0);
  qty->MaxValue.SetAsInteger(100);
  qty->BLOBCompressionAlgorithm = 7;
  TZDRAdvFieldDef* wide = adv.AddFieldDef(u"W", aftWideVarchar, false, 0);
  wide->BLOBCompressionAlgorithm = 2;

  TZDRIndexDefs indexes;
  TZDRIndexDef* pk = indexes.Add();
  pk->Name = u"PK";
  pk->Primary = true;
  pk->SetColumnCount(1);
  pk->GetColumn(0).FieldName = u"CODE";
  indexes.Add()->Name = u"PLAIN";

  TZDRFieldDefs fields;
  TZDRConstraintDefs constraints;
  // This entry is left over on purpose. If it survived the call, the count below would be 4
  // instead of 3.
  constraints.AddNotNull();
  AdvFieldDefsToEngineDefs(adv, fields, indexes, false, constraints);
  ASSERT_EQ(fields.Count(), 4);
  // CODE was given no length, so it gets 20, and its buffer size is worked out from that length.
  // The wide text field W gets 20 as well, while the memo keeps 0.
  EXPECT_EQ(fields.GetFieldDef(0)->Size, 20);
  EXPECT_EQ(fields.GetFieldDef(0)->BufferSize, GetDataTypeBufferSize(fields.GetFieldDef(0)->DataType, 20));
  EXPECT_EQ(fields.GetFieldDef(1)->Size, 0);
  // An algorithm of 7 is outside the accepted range of 1 to 3 and becomes 0. The 2 on field W is
  // kept.
  EXPECT_EQ(fields.GetFieldDef(2)->BLOBCompressionAlgorithm, 0);
  EXPECT_EQ(fields.GetFieldDef(3)->Size, 20);
  EXPECT_EQ(fields.GetFieldDef(3)->BLOBCompressionAlgorithm, 2);
  ASSERT_EQ(constraints.Count(), 3);
  EXPECT_EQ(constraints.GetConstraint(0)->ConstraintType(), ctNotNull);
  const auto& check = static_cast<const TZDRConstraintDefCheck&>(*constraints.GetConstraint(1));
  EXPECT_EQ(check.FieldName, u"QTY");
  // One limit is enough to make a check, and the other limit stays null.
  EXPECT_TRUE(check.MinValue.IsNull());
  EXPECT_EQ(check.MaxValue.GetAsInteger(), 100);
  EXPECT_EQ(constraints.GetConstraint(2)->ConstraintType(), ctPrimary);

  // With true the same input gives fields but no constraints. Both lists are replaced: there are
  // still four fields and the three earlier constraints are gone.
  AdvFieldDefsToEngineDefs(adv, fields, indexes, true, constraints);
  EXPECT_EQ(fields.Count(), 4);
  EXPECT_EQ(constraints.Count(), 0);
  EXPECT_TRUE(HasWideField(fields));
  // W is the only wide field, so removing it must turn the answer around.
  fields.Delete(3);
  EXPECT_FALSE(HasWideField(fields));
}

// Takes a table's definitions through the converters: to the advanced form for a cursor showing
// some columns, then to the framework's form and on from there to the engine's.
TEST(ZDRConvertersTest, EngineDefinitionsBackToAdvancedAndFramework) {
  TZDRFieldDefs table;
  for (const char16_t* name : {u"ID", u"NAME", u"QTY"}) {
    TZDRFieldDef* def = table.Add();
    def->Name = name;
  }
  table.GetFieldDef(0)->SetType(aftAutoIncInteger, 0);
  table.GetFieldDef(0)->AutoIncIncrement = 5;
  table.GetFieldDef(1)->SetType(aftVarchar, 40);
  table.GetFieldDef(2)->SetType(aftInteger, 0);
  // Constraints point to fields by these numbers: 100 is ID, 101 is NAME and 102 is QTY.
  for (Integer i = 0; i < 3; ++i) table.GetFieldDef(i)->ObjectID = 100 + i;
  // The cursor shows QTY and NAME, in this order.
  TZDRFieldDefs visible;
  visible.Add()->Assign(*table.GetFieldDef(2));
  visible.Add()->Assign(*table.GetFieldDef(1));
  // The source number is the position in the table, not in the cursor: QTY is column 2 and NAME is
  // column 1.
  visible.GetFieldDef(0)->SourceFieldNo = 2;
  visible.GetFieldDef(1)->SourceFieldNo = 1;

  TZDRConstraintDefs constraints;
  constraints.AddNotNull()->FieldID = 101;
  constraints.AddNotNull()->FieldID = 100;  // a field not shown
  TZDRConstraintDefCheck* check = constraints.AddCheck();
  check->FieldID = 102;
  check->MinValue.SetAsInteger(1);
  // This constraint names no field, and the field definitions must come out the same with it.
  constraints.AddUnique();

  TZDRAdvFieldDefs adv;
  // Field 100 is in the table but not shown, so its constraint is skipped. NAME becomes required
  // through 101, and QTY gets its minimum through 102.
  EngineDefsToAdvFieldDefs(visible, table, constraints, adv);
  ASSERT_EQ(adv.GetCount(), 2);
  EXPECT_EQ(adv.GetItem(0)->Name, u"QTY");
  EXPECT_FALSE(adv.GetItem(0)->Required);
  EXPECT_EQ(adv.GetItem(0)->MinValue.GetAsInteger(), 1);
  EXPECT_TRUE(adv.GetItem(1)->Required);
  EXPECT_EQ(adv.GetItem(1)->Size, 40);

  // No table field has this number, which is an error, unlike a field that is merely not shown.
  constraints.AddNotNull()->FieldID = 555;
  EXPECT_EQ(RaisedText([&] { EngineDefsToAdvFieldDefs(visible, table, constraints, adv); }, 30032),
            "Field #555 not found");

  TFieldDefs framework(nullptr);
  // The constraint on field 555 is still in the list, and this converter passes over it. ID and
  // NAME are required; QTY has only a check and is not.
  EngineDefsToFieldDefs(table, constraints, framework);
  ASSERT_EQ(framework.Count(), 3);
  EXPECT_EQ(framework[0]->DataType(), AdvancedTypeToVCLFieldType(aftAutoIncInteger));
  EXPECT_TRUE(framework[0]->Required());
  EXPECT_TRUE(framework[1]->Required());
  EXPECT_FALSE(framework[2]->Required());
  EXPECT_EQ(framework[1]->Size(), 40);

  TZDRAdvFieldDefs fromFramework;
  FieldDefsToAdvFieldDefs(framework, fromFramework);
  EXPECT_EQ(fromFramework.GetItem(1)->FieldType, VCLFieldTypeToAdvancedType(framework[1]->DataType()));
  EXPECT_TRUE(fromFramework.GetItem(1)->Required);
  TFieldDefs again(nullptr);
  AdvFieldDefsToFieldDefs(fromFramework, again);
  EXPECT_EQ(again[1]->Name(), "NAME");
  // The length of 40 has to survive each conversion, and the last check below follows it into the
  // engine's definitions.
  EXPECT_EQ(again[1]->Size(), 40);
  TZDRFieldDefs engine;
  FieldDefsToEngineFieldDefs(again, engine);
  EXPECT_EQ(engine.GetFieldDef(1)->Size, 40);
  // The case does not matter here either, but the whole name has to match.
  EXPECT_TRUE(FieldDefsHasName(again, u"qty"));
  EXPECT_FALSE(FieldDefsHasName(again, u"QT"));
}

// Covers how column lists and options become per-column flags, which inputs are refused, and the
// way to the engine's index definitions and back.
TEST(ZDRConvertersTest, IndexDefinitionsAndTheirColumns) {
  TFieldDefs framework(nullptr);
  framework.Add("A", ftInteger);
  framework.Add("b", ftInteger);
  TZDRAdvFieldDefs adv;
  adv.AddFieldDef(u"C", aftInteger, false, 0);

  TZDRIndexDef def;
  // A and b come from the framework's list and c from the advanced one, so both are searched,
  // without regard to case. With no column lists given, the descending option applies to all the
  // columns.
  BuildIndexDef(def, u"I1", u"A,b;c", adv, framework, u"", u"", TIndexOptions{ixDescending, ixUnique});
  ASSERT_EQ(def.GetColumnCount(), 3);
  EXPECT_TRUE(def.Unique);
  EXPECT_FALSE(def.Primary);
  for (const TZDRIndexColumn& column : def.Columns) {
    EXPECT_TRUE(column.Descending);
    EXPECT_FALSE(column.CaseInsensitive);
  }
  // The first list names the case-insensitive columns and the second the descending ones. A list
  // limits its option to the columns in it, so A and b each get just one flag.
  BuildIndexDef(def, u"I2", u"A;b", adv, framework, u"A", u"b", TIndexOptions{ixDescending, ixCaseInsensitive});
  // The definition is used again, and its three earlier columns must not remain.
  ASSERT_EQ(def.GetColumnCount(), 2);
  EXPECT_FALSE(def.Columns[0].Descending);
  EXPECT_TRUE(def.Columns[0].CaseInsensitive);
  EXPECT_TRUE(def.Columns[1].Descending);
  EXPECT_FALSE(def.Columns[1].CaseInsensitive);
  // The lists compare names exactly.
  BuildIndexDef(def, u"I3", u"b", adv, framework, u"", u"B", TIndexOptions{ixDescending});
  // "B" does not match "b", yet the list is not empty, so the option does not fall back to all the
  // columns and none is descending.
  EXPECT_FALSE(def.Columns[0].Descending);

  EXPECT_EQ(RaisedText([&] { BuildIndexDef(def, u"", u"A", adv, framework, u"", u"", {}); }, 20048),
            "Invalid index name ''");
  EXPECT_EQ(RaisedText([&] { BuildIndexDef(def, u"X", u"", adv, framework, u"", u"", {}); }, 20049),
            "Cannot find index field ''");
  // A is found and Z is not, and the message names the missing column only.
  EXPECT_EQ(RaisedText([&] { BuildIndexDef(def, u"X", u"A;Z", adv, framework, u"", u"", {}); }, 20050),
            "Cannot find index field 'Z'");

  TIndexDefs indexes(nullptr);
  indexes.Add("PK", "A", TIndexOptions{ixPrimary, ixUnique});
  // No options are set here. The two column lists alone must make C descending and b
  // case-insensitive.
  TIndexDef* second = indexes.Add("BY_B", "b;C", TIndexOptions{});
  second->SetDescFields("C");
  second->SetCaseInsFields("b");
  TZDRIndexDefs engine;
  // This entry must be gone after the conversion, which replaces the list.
  engine.Add()->Name = u"OLD";
  IndexDefsToEngineIndexDefs(indexes, engine, framework, adv);
  ASSERT_EQ(engine.Count(), 2);
  EXPECT_TRUE(engine.GetIndexDef(0)->Primary);
  EXPECT_TRUE(engine.GetIndexDef(1)->Columns[1].Descending);

  TIndexDefs back(nullptr);
  EngineIndexDefsToIndexDefs(engine, back);
  ASSERT_EQ(back.Count(), 2);
  EXPECT_EQ(back[0]->Name(), "PK");
  EXPECT_TRUE(back[0]->Options().Contains(ixPrimary));
  EXPECT_TRUE(back[0]->Options().Contains(ixUnique));
  EXPECT_EQ(back[1]->Fields(), "b;C");
  EXPECT_EQ(back[1]->DescFields(), "C");
  EXPECT_EQ(back[1]->CaseInsFields(), "b");
  // The flags differ between the columns, so they return as column lists and the options stay
  // empty.
  EXPECT_TRUE(back[1]->Options() == TIndexOptions{});
}

TEST(ZDRConvertersTest, SplittingFieldListsAndCompression) {
  TZDRWideStringList list(0, 10, 100);
  // Splitting empties the list first, so this entry must not show up among the results.
  list.Add(u"stale");
  // Blanks are removed on both sides of a name, so " B " becomes "B".
  SplitFieldList(list, u"A, B ;C");
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list.Get(1), u"B");
  EXPECT_EQ(list.Get(2), u"C");
  SplitFieldList(list, u"");
  EXPECT_EQ(list.Count(), 0);
  // Only 1 to 3 pass unchanged; values below and above become 0.
  for (Byte value : {0, 1, 2, 3, 4, 255})
    EXPECT_EQ(CompressionToEngine(value), value >= 1 && value <= 3 ? value : 0) << Integer(value);
  EXPECT_EQ(CompressionFromEngine(9), 0);
  EXPECT_EQ(CompressionFromEngine(3), 3);
}

TEST(ZDRConvertersTest, VersionTextIgnoresTheDecimalSeparator) {
  // The separator is a global setting shared with other tests, so it is saved here and put back
  // before the checks.
  const AnsiChar saved = FormatSettings.DecimalSeparator;
  FormatSettings.DecimalSeparator = ',';
  const AnsiString text = GetEngineVersionText();
  // Read before the restore below, so that it shows whether the call itself left the comma in
  // place.
  const AnsiChar after = FormatSettings.DecimalSeparator;
  FormatSettings.DecimalSeparator = saved;
  EXPECT_EQ(text, "5.50 ");
  EXPECT_EQ(after, ',');
}

}  // namespace
