// The table-definition language as parsed: columns with their types and
// options, keys and foreign keys, the statements that change and drop tables
// and indexes, the errors of each rule, and the copies stored functions run.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "StatementTestSupport.h"
#include "engine/components/ZDRDefinitions.h"
#include "engine/foundations/DataTypes.h"
#include "engine/foundations/WideStringList.h"
#include "engine/sql/statements/DDLAlterTable.h"
#include "engine/sql/statements/DDLIndex.h"
#include "engine/sql/statements/DDLTable.h"

namespace {

// Feeds SQL text to the parser and inspects the result without running a statement. ParseAs hands
// back a statement object of the requested class, whose fields are then compared with what the
// text said. ParseError hands back an error code instead, with -1 standing for text that was
// accepted, and can also fill in the message. Column reaches into a statement's own FieldDefs, so
// the reference it returns lasts only as long as that statement, and the index must be below the
// column count. The last tests clone parsed statements and check that the clones stand on their
// own.
const TSQLFieldDef& Column(const TZDRDDLTableManipulation& statement, Integer index) {
  return *statement.FieldDefs.GetItem(index);
}

TEST(DDLParseTest, CreateTableReadsEachColumnWithItsTypeAndSize) {
  auto create = ParseAs<TZDRDDLCreateTable>(
      "CREATE TABLE Notes (ID AUTOINC, Title WIDESTRING(120), Code CHAR(4), Body WIDEMEMO, Data BLOB, "
      "Price CURRENCY, Flag BOOLEAN, Made DATETIME, Raw BYTES(16))");
  // ASSERT leaves the test when there is no statement, since the lines below dereference it.
  ASSERT_TRUE(create);
  EXPECT_EQ(create->TableName, u"Notes");
  // The count is asserted before the loop because the loop indexes columns 0 to 8 without checking
  // again. Adding a column to the text means changing this count, both arrays and the loop bound.
  ASSERT_EQ(create->FieldDefs.Count(), 9);
  const Byte types[] = {aftAutoInc, aftWideVarchar, aftChar, aftWideMemo, aftBLOB,
                        aftCurrency, aftBoolean, aftDateTime, aftBytes};
  // Entry i belongs to column i of the text, and 0 marks a column written without a size. Only
  // Title (120), Code (4) and Raw (16) have one.
  const Integer sizes[] = {0, 120, 4, 0, 0, 0, 0, 0, 16};
  for (Integer i = 0; i < 9; ++i) {
    EXPECT_TRUE(Column(*create, i).HasFieldType) << i;
    EXPECT_EQ(Column(*create, i).FieldType, types[i]) << i;
    EXPECT_EQ(Column(*create, i).Size, sizes[i]) << i;
    // The expected flag is worked out from the size: 120 gives true for Title, 0 gives false for
    // ID. This holds only while no column in the text is written with an explicit size of 0.
    EXPECT_EQ(Column(*create, i).HasSize, sizes[i] != 0) << i;
  }
  EXPECT_EQ(Column(*create, 1).Name, u"Title");
  // HasRequired tells whether NULL or NOT NULL was written at all, so it stays false for a column
  // that says neither.
  EXPECT_FALSE(Column(*create, 0).HasRequired);
}

// Options come as a value paired with a Has flag. The flag is what separates an option given as
// null from one that was left out, so both halves have to be checked.
TEST(DDLParseTest, ColumnOptionsAreKeptWithTheirGivenFlags) {
  auto create = ParseAs<TZDRDDLCreateTable>(
      "CREATE TABLE t (a INTEGER NOT NULL DEFAULT 40 + 2 MINVALUE -5 MAXVALUE 100, "
      "b WIDESTRING(10) NULL DEFAULT 'x', c BLOB BLOBBLOCKSIZE 1024 BLOBCOMPRESSIONMODE 5 "
      "BLOBCOMPRESSIONALGORITHM ZLIB, d DOUBLE NOMINVALUE NOMAXVALUE, e DATE DEFAULT NULL)");
  ASSERT_TRUE(create);
  ASSERT_EQ(create->FieldDefs.Count(), 5);
  const TSQLFieldDef& a = Column(*create, 0);
  EXPECT_TRUE(a.HasRequired);
  EXPECT_TRUE(a.Required);
  EXPECT_TRUE(a.HasDefaultValue);
  // The default is an expression that is worked out while parsing: 40 + 2 is stored as 42. It must
  // also end before MINVALUE, or the next option would be lost.
  EXPECT_EQ(a.DefaultValue.GetAsInt64(), 42);
  EXPECT_TRUE(a.HasMinValue);
  EXPECT_EQ(a.MinValue.GetAsInt64(), -5);
  EXPECT_TRUE(a.HasMaxValue);
  EXPECT_EQ(a.MaxValue.GetAsInt64(), 100);
  const TSQLFieldDef& b = Column(*create, 1);
  // An explicit NULL counts as given, with Required false. That differs from a column with no such
  // option, where HasRequired itself is false.
  EXPECT_TRUE(b.HasRequired);
  EXPECT_FALSE(b.Required);
  EXPECT_EQ(b.DefaultValue.GetAsWideString(), u"x");
  const TSQLFieldDef& c = Column(*create, 2);
  EXPECT_TRUE(c.HasBLOBBlockSize);
  EXPECT_EQ(c.BLOBBlockSize, 1024);
  EXPECT_TRUE(c.HasBLOBCompressionMode);
  EXPECT_EQ(c.BLOBCompressionMode, 5);
  EXPECT_TRUE(c.HasBLOBCompressionAlgorithm);
  // The algorithm is written as a name but stored as a number, ZLIB becoming 1.
  EXPECT_EQ(c.BLOBCompressionAlgorithm, 1);
  // No DEFAULT was written for c, so the flag stays false. Column e below writes DEFAULT NULL and
  // gets a true flag with a null value.
  EXPECT_FALSE(c.HasDefaultValue);
  const TSQLFieldDef& d = Column(*create, 3);
  // NOMINVALUE and NOMAXVALUE are recorded as given bounds whose value is null, not as missing
  // options.
  EXPECT_TRUE(d.HasMinValue);
  EXPECT_TRUE(d.MinValue.IsNull());
  EXPECT_TRUE(d.HasMaxValue);
  EXPECT_TRUE(d.MaxValue.IsNull());
  const TSQLFieldDef& e = Column(*create, 4);
  EXPECT_TRUE(e.HasDefaultValue);
  EXPECT_TRUE(e.DefaultValue.IsNull());
}

// The options in the AUTOINC parentheses are separated by commas for a and by spaces alone for b,
// and both forms have to parse.
TEST(DDLParseTest, AutoIncOptionsTakeNegativeNumbersAndCounterWidths) {
  auto create = ParseAs<TZDRDDLCreateTable>(
      "CREATE TABLE t (a AUTOINC(INCREMENT -1, INITIALVALUE -10, MINVALUE -9223372036854775808, "
      "MAXVALUE 0, CYCLED), b AUTOINC(LARGEINT NOMINVALUE NOMAXVALUE NOCYCLED), c AUTOINC(WORD))");
  ASSERT_TRUE(create);
  const TSQLFieldDef& a = Column(*create, 0);
  EXPECT_EQ(a.FieldType, aftAutoInc);
  EXPECT_EQ(a.AutoIncIncrement, -1);
  EXPECT_EQ(a.AutoIncInitialValue, -10);
  // The digits 9223372036854775808 are one more than the largest Int64, so they fit only together
  // with their minus sign. Converting the digits first and negating afterwards would overflow.
  EXPECT_EQ(a.AutoIncMinValue, std::numeric_limits<Int64>::min());
  EXPECT_EQ(a.AutoIncMaxValue, 0);
  EXPECT_TRUE(a.HasAutoIncCycled);
  EXPECT_TRUE(a.AutoIncCycled);
  const TSQLFieldDef& b = Column(*create, 1);
  // A width word inside the parentheses selects the field type: LARGEINT and WORD each have their
  // own, while column a without one stays aftAutoInc.
  EXPECT_EQ(b.FieldType, aftAutoIncLargeInt);
  // The two open bounds are not symmetric: NOMINVALUE gives 0 rather than the lowest Int64, while
  // NOMAXVALUE gives the highest.
  EXPECT_EQ(b.AutoIncMinValue, 0);
  EXPECT_EQ(b.AutoIncMaxValue, std::numeric_limits<Int64>::max());
  // NOCYCLED is an option given with the value false, so the Has flag is true here as it is for
  // CYCLED.
  EXPECT_TRUE(b.HasAutoIncCycled);
  EXPECT_FALSE(b.AutoIncCycled);
  EXPECT_EQ(Column(*create, 2).FieldType, aftAutoIncWord);
}

TEST(DDLParseTest, KeysUniqueColumnsForeignKeysAndTheCommentAreKept) {
  auto create = ParseAs<TZDRDDLCreateTable>(
      "CREATE TABLE Child (ID INTEGER, Name WIDESTRING(20) UNIQUE, Parent INTEGER, Other INTEGER, "
      "PRIMARY KEY PK_Child (ID DESC, Name NOCASE), "
      "FOREIGN KEY FK_Parent (Parent, Other) REFERENCES Parents MATCH FULL ON DELETE CASCADE ON UPDATE SET NULL, "
      "FOREIGN KEY (Other) REFERENCES [Others] ON UPDATE NO ACTION) COMMENT 'the children'");
  ASSERT_TRUE(create);
  EXPECT_EQ(create->PrimaryKeyName, u"PK_Child");
  ASSERT_EQ(create->PrimaryKeyFields.size(), 2u);
  EXPECT_EQ(create->PrimaryKeyFields[0].FieldName, u"ID");
  // DESC and NOCASE belong to the single key column they follow: ID is descending but
  // case-sensitive, and Name is the case-insensitive one.
  EXPECT_TRUE(create->PrimaryKeyFields[0].Descending);
  EXPECT_FALSE(create->PrimaryKeyFields[0].CaseInsensitive);
  EXPECT_TRUE(create->PrimaryKeyFields[1].CaseInsensitive);
  // A UNIQUE on a column is collected by name in a list on the statement. The list is held by
  // pointer, so it is checked for null before it is read.
  ASSERT_NE(create->UniqueFields, nullptr);
  ASSERT_EQ(create->UniqueFields->Count(), 1);
  EXPECT_EQ(create->UniqueFields->Get(0), u"Name");
  ASSERT_NE(create->ForeignKeyDefs, nullptr);
  ASSERT_EQ(create->ForeignKeyDefs->GetCount(), 2);
  const TZDRForeignKeyDef& first = *create->ForeignKeyDefs->GetItem(0);
  EXPECT_EQ(first.Name, u"FK_Parent");
  // The referencing columns are kept as one string joined by semicolons, without the space that
  // followed the comma in the text.
  EXPECT_EQ(first.Fields, u"Parent;Other");
  EXPECT_EQ(first.ReferencedTableName, u"Parents");
  // Match type and actions are stored as numbers. This test pins MATCH FULL to 1, CASCADE to 1,
  // SET NULL to 2 and NO ACTION to 4.
  EXPECT_EQ(first.MatchType, 1);
  EXPECT_EQ(first.DeleteAction, 1);
  EXPECT_EQ(first.UpdateAction, 2);
  const TZDRForeignKeyDef& second = *create->ForeignKeyDefs->GetItem(1);
  // The key name is optional and is left empty when the column list directly follows FOREIGN KEY.
  EXPECT_TRUE(second.Name.empty());
  // Square brackets only quote the name and are not part of what is stored.
  EXPECT_EQ(second.ReferencedTableName, u"Others");
  EXPECT_EQ(second.UpdateAction, 4);
  // A clause that was not written gives 0, which keeps it distinct from a written NO ACTION,
  // stored as 4.
  EXPECT_EQ(second.DeleteAction, 0);
  EXPECT_EQ(create->Comment, u"the children");
  // The key entries share the comma-separated list with the columns but must not be counted as
  // columns, so six entries besides the UNIQUE option give four columns.
  EXPECT_EQ(create->FieldDefs.Count(), 4);
}

// A key declared on the column fills the same PrimaryKeyFields list as a separate PRIMARY KEY
// entry, options included, and also marks the column itself.
TEST(DDLParseTest, AColumnPrimaryKeyTakesItsOptions) {
  auto create = ParseAs<TZDRDDLCreateTable>("CREATE TABLE t (a INTEGER PRIMARY KEY DESC NOCASE, b INTEGER)");
  ASSERT_TRUE(create);
  ASSERT_EQ(create->PrimaryKeyFields.size(), 1u);
  EXPECT_EQ(create->PrimaryKeyFields[0].FieldName, u"a");
  EXPECT_TRUE(create->PrimaryKeyFields[0].Descending);
  EXPECT_TRUE(create->PrimaryKeyFields[0].CaseInsensitive);
  EXPECT_TRUE(Column(*create, 0).PrimaryKey);
  EXPECT_FALSE(Column(*create, 1).HasPrimaryKey);
}

// MEMORY is a qualifier in front of the name, not the table name, and a name with a dot is split
// into database and table.
TEST(DDLParseTest, MemoryAndDatabaseQualifyTheTable) {
  auto memory = ParseAs<TZDRDDLCreateTable>("CREATE TABLE MEMORY m (a INTEGER)");
  ASSERT_TRUE(memory);
  EXPECT_TRUE(memory->InMemory);
  EXPECT_EQ(memory->TableName, u"m");
  auto other = ParseAs<TZDRDDLCreateTable>("CREATE TABLE db2.t (a INTEGER)");
  ASSERT_TRUE(other);
  EXPECT_EQ(other->DatabaseName, "db2");
  EXPECT_EQ(other->TableName, u"t");
  EXPECT_FALSE(other->InMemory);
}

// Each Code is the exact error expected, except for two special values: -1 means the text must
// parse, and -2 means any error will do.
TEST(DDLParseTest, TheColumnGrammarRefusesWhatItCannotApply) {
  struct TCase {
    const char* Text;
    Integer Code;
  };
  // The cases roughly follow the order in which the statement is read, so each one breaks off a
  // little later than the last. 99999999999 does not fit in 32 bits and gets the range error,
  // whereas text that is no number gets a syntax code. The last four show that one stray word
  // after a complete statement is accepted and a second is refused.
  const TCase cases[] = {
      {"CREATE TABLE", 30249},
      {"CREATE TABLE t", 30226},
      {"CREATE TABLE t a INTEGER", 30226},
      {"CREATE TABLE t ()", 30227},
      {"CREATE TABLE t (a)", 30228},
      {"CREATE TABLE t (a NOSUCHTYPE)", 30232},
      {"CREATE TABLE t (a VARCHAR)", 30233},
      {"CREATE TABLE t (a VARCHAR 10)", 30233},
      {"CREATE TABLE t (a VARCHAR(x))", 30235},
      {"CREATE TABLE t (a VARCHAR(99999999999))", ZDRErrorOptionOutOfRange},
      {"CREATE TABLE t (a VARCHAR(10 x))", 30236},
      {"CREATE TABLE t (a INTEGER NOT x)", 30237},
      {"CREATE TABLE t (a INTEGER NOT DEFAULT)", 2011},
      {"CREATE TABLE t (a INTEGER DEFAULT 1 DEFAULT 2)", 30299},
      {"CREATE TABLE t (a INTEGER DEFAULT ,)", ZDRErrorDefaultValueExpected},
      {"CREATE TABLE t (a INTEGER DEFAULT b)", -2},
      {"CREATE TABLE t (a INTEGER SOMETHING)", ZDRErrorUnknownColumnOption},
      {"CREATE TABLE t (a INTEGER SELECT)", ZDRErrorUnknownColumnOption},
      {"CREATE TABLE t (a INTEGER 5)", 30229},
      {"CREATE TABLE t (a INTEGER", 30059},
      {"CREATE TABLE t (a INTEGER DEFAULT 1 2)", 30229},
      {"CREATE TABLE t (a INTEGER NOT NULL 'x')", ZDRErrorUnknownColumnOption},
      {"CREATE TABLE t (a BLOB BLOBBLOCKSIZE x)", 30292},
      {"CREATE TABLE t (a BLOB BLOBBLOCKSIZE 99999999999)", ZDRErrorOptionOutOfRange},
      {"CREATE TABLE t (a BLOB BLOBCOMPRESSIONMODE 256)", ZDRErrorOptionOutOfRange},
      {"CREATE TABLE t (a BLOB BLOBCOMPRESSIONMODE -1)", ZDRErrorOptionOutOfRange},
      {"CREATE TABLE t (a BLOB BLOBCOMPRESSIONALGORITHM ZLIBB)", ZDRErrorOptionOutOfRange},
      {"CREATE TABLE t (a BLOB BLOBCOMPRESSIONALGORITHM 1)", ZDRErrorOptionOutOfRange},
      {"CREATE TABLE t (a BLOB BLOBCOMPRESSIONALGORITHM ,)", ZDRErrorOptionOutOfRange},
      {"CREATE TABLE t (a AUTOINC(INCREMENT x))", 30292},
      {"CREATE TABLE t (a AUTOINC(INCREMENT 99999999999999999999))", 30291},
      {"CREATE TABLE t (a AUTOINC(FLOAT))", 30295},
      {"CREATE TABLE t (a AUTOINC(5))", 30294},
      {"CREATE TABLE t (a AUTOINC(INCREMENT 1 SELECT))", 30295},
      {"CREATE TABLE t (a INTEGER, PRIMARY KEY a, b)", 30327},
      {"CREATE TABLE t (a INTEGER, PRIMARY KEY (,))", 30244},
      {"CREATE TABLE t (a INTEGER, PRIMARY KEY (a b))", 30245},
      {"CREATE TABLE t (a INTEGER, FOREIGN a)", 11467},
      {"CREATE TABLE t (a INTEGER, FOREIGN KEY f a)", 11468},
      {"CREATE TABLE t (a INTEGER, FOREIGN KEY ('a'))", 11469},
      {"CREATE TABLE t (a INTEGER, FOREIGN KEY (a b))", 11470},
      {"CREATE TABLE t (a INTEGER, FOREIGN KEY (a) u)", 11477},
      {"CREATE TABLE t (a INTEGER, FOREIGN KEY (a) REFERENCES 'u')", 11478},
      {"CREATE TABLE t (a INTEGER, FOREIGN KEY (a) REFERENCES u MATCH x)", 11471},
      {"CREATE TABLE t (a INTEGER, FOREIGN KEY (a) REFERENCES u ON x)", 11472},
      {"CREATE TABLE t (a INTEGER, FOREIGN KEY (a) REFERENCES u ON DELETE CASCADE ON DELETE CASCADE)", 11473},
      {"CREATE TABLE t (a INTEGER, FOREIGN KEY (a) REFERENCES u ON DELETE SET x)", 11474},
      {"CREATE TABLE t (a INTEGER, FOREIGN KEY (a) REFERENCES u ON DELETE NO x)", 11475},
      {"CREATE TABLE t (a INTEGER, FOREIGN KEY (a) REFERENCES u ON DELETE x)", 11476},
      {"CREATE TABLE t (a INTEGER) COMMENT", 30161},
      {"CREATE TABLE t (a INTEGER) COMMENT ,", 11963},
      {"CREATE TABLE t (a INTEGER) x", -1},
      {"CREATE TABLE t (a INTEGER) x y", 30246},
      {"CREATE TABLE t (a INTEGER) COMMENT 'c' x", -1},
      {"CREATE TABLE t (a INTEGER) COMMENT 'c' x y", 30246},
  };
  // EXPECT is used in the loop so that one failing case does not hide the rest, and the printed
  // SQL text tells which case it was.
  for (const TCase& c : cases) {
    AnsiString message;
    const Integer code = ParseError(c.Text, &message);
    // For DEFAULT b only the refusal matters, not its code, so the check is just that the result
    // is not -1.
    if (c.Code == -2) {
      EXPECT_NE(code, -1) << c.Text;
    }
    else
      EXPECT_EQ(code, c.Code) << c.Text << ": " << message;
  }
}

// NOTNULL is a single word, so it must not pass for NOT NULL. The quotes in the search make sure
// that the whole word is what the message names.
TEST(DDLParseTest, AnUnknownOptionIsNamedInTheRefusal) {
  AnsiString message;
  ASSERT_EQ(ParseError("CREATE TABLE t (a INTEGER NOTNULL)", &message), ZDRErrorUnknownColumnOption);
  EXPECT_NE(message.find("'NOTNULL'"), AnsiString::npos) << message;
}

TEST(DDLParseTest, DropTableReadsCascadeAndRestrict) {
  auto drop = ParseAs<TZDRDDLDropTable>("DROP TABLE MEMORY t CASCADE");
  ASSERT_TRUE(drop);
  EXPECT_EQ(drop->TableName, u"t");
  EXPECT_TRUE(drop->InMemory);
  EXPECT_TRUE(drop->Cascade);
  auto restrict = ParseAs<TZDRDDLDropTable>("DROP TABLE t RESTRICT");
  ASSERT_TRUE(restrict);
  EXPECT_FALSE(restrict->Cascade);
  EXPECT_EQ(ParseError("DROP TABLE"), 30251);
  // One stray token after a complete statement is passed over, a second one
  // is refused and named.
  EXPECT_EQ(ParseError("DROP TABLE t CASCADE x"), -1);
  EXPECT_EQ(ParseError("DROP TABLE t x"), -1);
  AnsiString message;
  EXPECT_EQ(ParseError("DROP TABLE t x y", &message), 30246);
  EXPECT_NE(message.find("'y'"), AnsiString::npos) << message;
  // CASCADE is part of the statement and does not use up the allowance for one stray token: x
  // alone after it passes, x y does not.
  EXPECT_EQ(ParseError("DROP TABLE t CASCADE x y"), 30246);
}

// All these actions parse into one class. AlterKind says which action it was, and with it which of
// the other fields carry a meaning.
TEST(DDLParseTest, AlterTableReadsEachAction) {
  auto add = ParseAs<TZDRDDLAlterTable>("ALTER TABLE t ADD (a INTEGER UNIQUE, b WIDESTRING(5) DEFAULT 'q')");
  ASSERT_TRUE(add);
  EXPECT_EQ(add->AlterKind, TZDRDDLAlterTable::akAddColumns);
  ASSERT_EQ(add->FieldDefs.Count(), 2);
  EXPECT_EQ(Column(*add, 1).DefaultValue.GetAsWideString(), u"q");
  ASSERT_NE(add->UniqueFields, nullptr);

  // COLUMN may stand before the parenthesis or, as in the next statement, inside it before a
  // column's name. In neither place may it be taken for a column name itself.
  auto addColumn = ParseAs<TZDRDDLAlterTable>("ALTER TABLE t ADD COLUMN (c INTEGER)");
  ASSERT_TRUE(addColumn);
  EXPECT_EQ(addColumn->AlterKind, TZDRDDLAlterTable::akAddColumns);
  ASSERT_EQ(addColumn->FieldDefs.Count(), 1);
  EXPECT_EQ(Column(*addColumn, 0).Name, u"c");
  auto addInside = ParseAs<TZDRDDLAlterTable>("ALTER TABLE t ADD(COLUMN c INTEGER, d DATE)");
  ASSERT_TRUE(addInside);
  EXPECT_TRUE(addInside->InParentheses);
  EXPECT_EQ(addInside->FieldDefs.Count(), 2);

  auto modify = ParseAs<TZDRDDLAlterTable>("ALTER TABLE t MODIFY (a WIDESTRING(40) NOT NULL)");
  ASSERT_TRUE(modify);
  EXPECT_EQ(modify->AlterKind, TZDRDDLAlterTable::akModifyColumns);
  EXPECT_TRUE(Column(*modify, 0).HasSize);
  EXPECT_EQ(Column(*modify, 0).Size, 40);
  // A MODIFY records only what was written. The false flag is how a column whose default was not
  // mentioned differs from one given DEFAULT NULL.
  EXPECT_FALSE(Column(*modify, 0).HasDefaultValue);

  // COMMENT directly after MODIFY changes the table's comment without any column list, and
  // CommentOnly marks that case.
  auto comment = ParseAs<TZDRDDLAlterTable>("ALTER TABLE t MODIFY COMMENT 'new text'");
  ASSERT_TRUE(comment);
  EXPECT_TRUE(comment->CommentOnly);
  EXPECT_EQ(comment->Comment, u"new text");

  // Columns to drop may be listed bare or in parentheses, and both forms fill the same list.
  auto drop = ParseAs<TZDRDDLAlterTable>("ALTER TABLE t DROP a, b");
  ASSERT_TRUE(drop);
  EXPECT_EQ(drop->AlterKind, TZDRDDLAlterTable::akDropColumns);
  ASSERT_NE(drop->DropFieldNames, nullptr);
  EXPECT_EQ(drop->DropFieldNames->Count(), 2);
  auto dropList = ParseAs<TZDRDDLAlterTable>("ALTER TABLE t DROP (a, b, c)");
  ASSERT_TRUE(dropList);
  EXPECT_EQ(dropList->DropFieldNames->Count(), 3);

  auto dropConstraint = ParseAs<TZDRDDLAlterTable>("ALTER TABLE t DROP CONSTRAINT FK_x CASCADE");
  ASSERT_TRUE(dropConstraint);
  EXPECT_EQ(dropConstraint->AlterKind, TZDRDDLAlterTable::akDropConstraint);
  EXPECT_EQ(dropConstraint->ConstraintName, u"FK_x");
  EXPECT_TRUE(dropConstraint->CascadeConstraint);

  auto rename = ParseAs<TZDRDDLAlterTable>("ALTER TABLE t RENAME COLUMN a TO b");
  ASSERT_TRUE(rename);
  EXPECT_EQ(rename->AlterKind, TZDRDDLAlterTable::akRenameColumn);
  ASSERT_NE(rename->RenameOldNames, nullptr);
  // Old and new names are kept in two lists matched by position, so entry 0 of one is renamed to
  // entry 0 of the other.
  EXPECT_EQ(rename->RenameOldNames->Get(0), u"a");
  EXPECT_EQ(rename->RenameNewNames->Get(0), u"b");

  // TO directly after RENAME, with no name between them, is what makes this a rename of the table
  // rather than of a column.
  auto renameTable = ParseAs<TZDRDDLAlterTable>("ALTER TABLE t RENAME TO u");
  ASSERT_TRUE(renameTable);
  EXPECT_EQ(renameTable->AlterKind, TZDRDDLAlterTable::akRenameTable);
  EXPECT_EQ(renameTable->NewTableName, u"u");

  auto key = ParseAs<TZDRDDLAlterTable>("ALTER TABLE t ADD PRIMARY KEY (a)");
  ASSERT_TRUE(key);
  EXPECT_EQ(key->AlterKind, TZDRDDLAlterTable::akAddPrimaryKey);
  ASSERT_EQ(key->PrimaryKeyFields.size(), 1u);

  auto foreign = ParseAs<TZDRDDLAlterTable>("ALTER TABLE t ADD FOREIGN KEY f (a) REFERENCES u ON DELETE CASCADE");
  ASSERT_TRUE(foreign);
  EXPECT_EQ(foreign->AlterKind, TZDRDDLAlterTable::akAddForeignKey);
  ASSERT_NE(foreign->ForeignKeyDefs, nullptr);
  EXPECT_EQ(foreign->ForeignKeyDefs->GetItem(0)->Name, u"f");
}

// RENAME TABLE has its own class but carries the same AlterKind as ALTER TABLE with RENAME TO. The
// word TABLE may be left out.
TEST(DDLParseTest, RenameTableReadsBothNames) {
  auto rename = ParseAs<TZDRDDLRenameTable>("RENAME TABLE old TO new_name");
  ASSERT_TRUE(rename);
  EXPECT_EQ(rename->TableName, u"old");
  EXPECT_EQ(rename->NewTableName, u"new_name");
  EXPECT_EQ(rename->AlterKind, TZDRDDLAlterTable::akRenameTable);
  auto bare = ParseAs<TZDRDDLRenameTable>("RENAME a TO b");
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->TableName, u"a");
}

// Unlike CREATE TABLE and DROP TABLE, these statements refuse even a single leftover token.
TEST(DDLParseTest, AlterAndRenameRefuseWhatTheyWouldNotApply) {
  struct TCase {
    const char* Text;
    Integer Code;
  };
  // Some constraints that CREATE TABLE takes in its column list are errors here, so that they are
  // not silently ignored: a primary or foreign key within ADD, and UNIQUE within MODIFY. In DROP a
  // b the missing comma ends the list after a, which leaves b as a token after the statement.
  const TCase cases[] = {
      {"ALTER TABLE", 30261},
      {"ALTER TABLE t", 30253},
      {"ALTER TABLE t x", 30253},
      {"ALTER TABLE t SELECT a", 30252},
      {"ALTER TABLE t ADD COLUMN x INTEGER", 30226},
      {"ALTER TABLE t ADD x INTEGER", 30226},
      {"ALTER TABLE t ADD (a INTEGER PRIMARY KEY)", ZDRErrorConstraintNotApplied},
      {"ALTER TABLE t ADD (a INTEGER, PRIMARY KEY (a))", ZDRErrorConstraintNotApplied},
      {"ALTER TABLE t ADD (a INTEGER, FOREIGN KEY (a) REFERENCES u)", ZDRErrorConstraintNotApplied},
      {"ALTER TABLE t MODIFY (a INTEGER UNIQUE)", ZDRErrorConstraintNotApplied},
      {"ALTER TABLE t MODIFY (a INTEGER PRIMARY KEY)", ZDRErrorConstraintNotApplied},
      {"ALTER TABLE t ADD (a INTEGER) b", ZDRErrorTokensAfterStatement},
      {"ALTER TABLE t DROP a b", ZDRErrorTokensAfterStatement},
      {"ALTER TABLE t RENAME a TO b c", ZDRErrorTokensAfterStatement},
      {"ALTER TABLE t RENAME a b", 30352},
      {"ALTER TABLE t DROP CONSTRAINT", 11495},
      {"ALTER TABLE t DROP CONSTRAINT c x", 11496},
      {"RENAME TABLE", 30354},
      {"RENAME TABLE t", 30355},
      {"RENAME TABLE t u", 30355},
      {"RENAME TABLE t TO", 30161},
      {"RENAME TABLE t TO u v", ZDRErrorTokensAfterStatement},
  };
  for (const TCase& c : cases) {
    AnsiString message;
    EXPECT_EQ(ParseError(c.Text, &message), c.Code) << c.Text << ": " << message;
  }
}

// The three columns cover both options switched on, both spelled out as their opposites (ASC and
// CASE), and neither written.
TEST(DDLParseTest, IndexStatementsReadTheirNamesColumnsAndOptions) {
  auto create = ParseAs<TZDRDDLCreateIndex>(
      "CREATE UNIQUE INDEX IF NOT EXISTS ByName ON MEMORY People (Last DESC NOCASE, First ASC CASE, Born)");
  ASSERT_TRUE(create);
  EXPECT_TRUE(create->Unique);
  EXPECT_TRUE(create->IfNotExists);
  EXPECT_EQ(create->IndexName, u"ByName");
  EXPECT_EQ(create->TableName, u"People");
  EXPECT_TRUE(create->InMemory);
  ASSERT_EQ(create->IndexFields.size(), 3u);
  EXPECT_TRUE(create->IndexFields[0].Descending);
  EXPECT_TRUE(create->IndexFields[0].CaseInsensitive);
  EXPECT_FALSE(create->IndexFields[1].Descending);
  EXPECT_FALSE(create->IndexFields[1].CaseInsensitive);
  EXPECT_EQ(create->IndexFields[2].FieldName, u"Born");

  auto plain = ParseAs<TZDRDDLCreateIndex>("CREATE INDEX i ON t (a)");
  ASSERT_TRUE(plain);
  EXPECT_FALSE(plain->Unique);
  EXPECT_FALSE(plain->IfNotExists);

  // The dotted name in DROP INDEX is table first, then index, so People is the table and ByName
  // the index.
  auto drop = ParseAs<TZDRDDLDropIndex>("DROP INDEX IF EXISTS People.ByName");
  ASSERT_TRUE(drop);
  EXPECT_TRUE(drop->IfExists);
  EXPECT_EQ(drop->TableName, u"People");
  EXPECT_EQ(drop->IndexName, u"ByName");
}

TEST(DDLParseTest, IndexStatementsRefuseWhatDoesNotContinueThem) {
  struct TCase {
    const char* Text;
    Integer Code;
  };
  // A missing name is reported as 30161 wherever the text ends too early: after INDEX, after ON
  // and after MEMORY. After IF and NOT the code also depends on the kind of token found, an
  // ordinary name such as i giving a different one from a keyword such as SELECT.
  const TCase cases[] = {
      {"CREATE INDEX", 30161},
      {"CREATE UNIQUE i", 30267},
      {"CREATE INDEX i t (a)", 30270},
      {"CREATE INDEX i SELECT t (a)", 30271},
      {"CREATE INDEX i ON", 30161},
      {"CREATE INDEX i ON t a", 30273},
      {"CREATE INDEX i ON t (,)", 30274},
      {"CREATE INDEX i ON t (a b)", ZDRErrorUnknownColumnOption},
      {"CREATE INDEX i ON t (a DESC, )", 30274},
      {"CREATE INDEX i ON t (a) x", ZDRErrorTokensAfterStatement},
      {"CREATE INDEX IF i ON t (a)", 11236},
      {"CREATE INDEX IF SELECT i ON t (a)", 11237},
      {"CREATE INDEX IF NOT i ON t (a)", 11238},
      {"CREATE INDEX IF NOT SELECT i ON t (a)", 11239},
      {"CREATE INDEX i ON MEMORY", 30161},
      {"DROP INDEX", 30278},
      {"DROP INDEX t", 30279},
      {"DROP INDEX t x", 30280},
      {"DROP INDEX t.", 30281},
      {"DROP INDEX IF t.i", 11241},
      {"DROP INDEX IF SELECT t.i", 11242},
      {"DROP INDEX IF EXISTS", 11243},
      {"DROP INDEX t.i x", ZDRErrorTokensAfterStatement},
  };
  for (const TCase& c : cases) {
    AnsiString message;
    EXPECT_EQ(ParseError(c.Text, &message), c.Code) << c.Text << ": " << message;
  }
}

// The copy has to own everything it holds. Differing addresses show that columns and lists were
// duplicated rather than shared, and equal values show that nothing was lost on the way.
TEST(DDLParseTest, CopiesCarryEveryColumnSettingAndConstraint) {
  auto source = ParseAs<TZDRDDLCreateTable>(
      "CREATE TABLE t (a AUTOINC(INCREMENT 2), b WIDESTRING(9) NOT NULL DEFAULT 'd' UNIQUE, "
      "PRIMARY KEY (a DESC), FOREIGN KEY (b) REFERENCES u) COMMENT 'c'");
  ASSERT_TRUE(source);
  std::unique_ptr<TZDRSQLCommand> copy = TZDRSQLCommand::Clone(*source, nullptr, nullptr);
  // Clone returns the base class. Casting to a reference throws if the copy is of another class,
  // so a wrong type fails the test instead of giving a null pointer.
  auto& create = dynamic_cast<TZDRDDLCreateTable&>(*copy);
  EXPECT_EQ(create.TableName, u"t");
  ASSERT_EQ(create.FieldDefs.Count(), 2);
  EXPECT_NE(create.FieldDefs.GetItem(0), source->FieldDefs.GetItem(0));
  EXPECT_EQ(Column(create, 0).AutoIncIncrement, 2);
  EXPECT_TRUE(Column(create, 1).Required);
  EXPECT_EQ(Column(create, 1).DefaultValue.GetAsWideString(), u"d");
  ASSERT_EQ(create.PrimaryKeyFields.size(), 1u);
  EXPECT_TRUE(create.PrimaryKeyFields[0].Descending);
  ASSERT_NE(create.UniqueFields, nullptr);
  EXPECT_NE(create.UniqueFields.get(), source->UniqueFields.get());
  ASSERT_NE(create.ForeignKeyDefs, nullptr);
  EXPECT_NE(create.ForeignKeyDefs.get(), source->ForeignKeyDefs.get());
  EXPECT_EQ(create.ForeignKeyDefs->GetItem(0)->ReferencedTableName, u"u");
  EXPECT_EQ(create.Comment, u"c");
  // The source is destroyed before the default is read again, so the copy's value cannot depend on
  // memory the source owned.
  source.reset();
  EXPECT_EQ(Column(create, 1).DefaultValue.GetAsWideString(), u"d");

  // The rename lists are held by pointer, apart from the column definitions, so copying them needs
  // a check of its own.
  auto alter = ParseAs<TZDRDDLAlterTable>("ALTER TABLE t RENAME a TO b");
  ASSERT_TRUE(alter);
  std::unique_ptr<TZDRSQLCommand> alterCopy = TZDRSQLCommand::Clone(*alter, nullptr, nullptr);
  auto& renamed = dynamic_cast<TZDRDDLAlterTable&>(*alterCopy);
  EXPECT_EQ(renamed.AlterKind, TZDRDDLAlterTable::akRenameColumn);
  ASSERT_NE(renamed.RenameNewNames, nullptr);
  EXPECT_EQ(renamed.RenameNewNames->Get(0), u"b");

  auto index = ParseAs<TZDRDDLCreateIndex>("CREATE UNIQUE INDEX i ON t (a DESC)");
  ASSERT_TRUE(index);
  std::unique_ptr<TZDRSQLCommand> indexCopy = TZDRSQLCommand::Clone(*index, nullptr, nullptr);
  auto& indexCreate = dynamic_cast<TZDRDDLCreateIndex&>(*indexCopy);
  EXPECT_TRUE(indexCreate.Unique);
  EXPECT_EQ(indexCreate.IndexName, u"i");
  ASSERT_EQ(indexCreate.IndexFields.size(), 1u);
  EXPECT_TRUE(indexCreate.IndexFields[0].Descending);
}

// The error is caught by hand because its NativeError has to be compared, which a check on the
// exception type alone would not do. ADD_FAILURE is reached only if Assign returns normally.
TEST(DDLParseTest, FieldDefAssignRefusesNoSource) {
  TSQLFieldDef def;
  try {
    def.Assign(nullptr);
    ADD_FAILURE() << "no error";
  } catch (const EZDRException& e) {
    EXPECT_EQ(e.NativeError, 12187);
  }
}

}  // namespace
