// ALTER TABLE run through the query component on a database file: column
// changes go through one rebuild that keeps the rows and every setting the
// statement does not name; keys and constraints change the table in place;
// a failing change leaves the table as it was.
#include <gtest/gtest.h>

#include <string>

#include "engine/components/ZDRDefinitions.h"
#include "engine/components/ZDRTable.h"
#include "engine/components/query/ZDRQuery.h"
#include "engine/foundations/DataTypes.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unicode.h"
#include "tests/engine/components/ZDRTableRestructureSupport.h"
#include "tests/engine/foundations/RaisedZDRError.h"

namespace {

using restructure_tests::RestructureTest;

// Runs ALTER TABLE statements as text and then checks the stored table through fresh table
// components. Each test creates its tables by SQL, adds rows, alters the table and compares
// columns, indexes or rows. For failures it takes a picture of the table before the statement and
// expects the same picture after it. The helpers close their tables before returning, because a
// table that is still open cannot be altered by the next statement.
class AlterTableTest : public RestructureTest {
protected:
  // Runs Text through a query of its own.
  void Run(const std::string& Text) {
    // The query lives for this one call, so nothing of it is left when the next statement needs
    // the table.
    TZDRQuery query(nullptr);
    query.SetDatabaseName(Name());
    query.SQL().SetText(AnsiToWide(Text));
    query.ExecSQL();
  }

  // The message of the 30265 that running Text raises.
  AnsiString AlterError(const std::string& Text) {
    return RaisedZDRError([&] { Run(Text); }, 30265);
  }

  // A copy of column Column of table Table as stored.
  void StoredColumn(const WideString& Table, const WideString& Column, TZDRAdvFieldDef& Result) {
    TZDRTable& table = NewTable(Table);
    table.Open();
    const TZDRAdvFieldDef* def = table.AdvFieldDefs().Find(Column);
    EXPECT_NE(def, nullptr) << WideToAnsi(Column);
    // The definition belongs to the table component, so it is copied before the table is closed
    // and forgotten. If the column is missing, the test is marked failed and Result stays as the
    // caller passed it.
    if (def != nullptr) Result.Assign(*def);
    table.Close();
    Forget(table);
  }

  // The indexes of Table as "name(fields)" plus P and U for primary and
  // unique ones, sorted.
  AnsiString Indexes(const WideString& Table) {
    TZDRTable& table = NewTable(Table);
    table.Open();
    std::vector<AnsiString> indexes;
    for (Integer i = 0; i < table.IndexDefs().Count(); ++i) {
      TIndexDef& d = *table.IndexDefs()[i];
      // An entry is the field list followed by the marks, without the index name: PRIMARY KEY (ID)
      // gives "IDP" and a unique index on b gives "bU".
      indexes.push_back(d.Fields() + (d.Options().Contains(ixPrimary) ? "P" : "") +
                        (d.Options().Contains(ixUnique) ? "U" : ""));
    }
    table.Close();
    Forget(table);
    return restructure_tests::Join(indexes);
  }
};

TEST_F(AlterTableTest, AddPutsNewColumnsAfterTheOldOnesAndKeepsTheRows) {
  Run("CREATE TABLE `EmailList` (ID INTEGER, Name WIDESTRING(20) NOT NULL DEFAULT 'x', PRIMARY KEY (ID))");
  Insert(u"EmailList", {{{"ID", "1"}, {"NAME", "one"}}, {{"ID", "2"}, {"NAME", "two"}}});
  EXPECT_EQ(Indexes(u"EmailList"), "IDP");
  // Neither ADD( without a space nor the blank after the bracket may disturb the parser. The new
  // columns land at positions 2 and 3, behind ID and Name.
  Run("ALTER TABLE `EmailList` ADD( Flag INTEGER, Note WIDEMEMO)");
  TZDRTable& table = NewTable(u"EmailList");
  table.Open();
  ASSERT_EQ(table.AdvFieldDefs().GetCount(), 4);
  EXPECT_EQ(table.AdvFieldDefs().GetItem(2)->Name, u"Flag");
  EXPECT_EQ(table.AdvFieldDefs().GetItem(2)->FieldType, aftInteger);
  EXPECT_EQ(table.AdvFieldDefs().GetItem(3)->Name, u"Note");
  EXPECT_EQ(table.AdvFieldDefs().GetItem(3)->FieldType, aftWideMemo);
  table.Close();
  Forget(table);
  // The old rows hold no value in the added columns, printed as "-".
  EXPECT_EQ(Rows(u"EmailList"), "1,one,-,-; 2,two,-,-");
  // The primary key came through the rebuild.
  EXPECT_EQ(Indexes(u"EmailList"), "IDP");
}

TEST_F(AlterTableTest, AddWithUniqueMakesAUniqueIndex) {
  Run("CREATE TABLE T (a INTEGER)");
  // The word COLUMN is optional; the other tests leave it out.
  Run("ALTER TABLE T ADD COLUMN (b INTEGER UNIQUE)");
  EXPECT_EQ(Indexes(u"T"), "bU");
}

TEST_F(AlterTableTest, AddingAColumnTheTableHasFailsAndChangesNothing) {
  Run("CREATE TABLE T (a INTEGER, b INTEGER)");
  Insert(u"T", {{{"A", "1"}}});
  const AnsiString before = Picture(u"T");
  // Column c alone would be fine, but A collides with a, as names ignore case. The statement
  // counts as a whole, so c must not appear either.
  const AnsiString message = AlterError("ALTER TABLE T ADD (c INTEGER, A SMALLINT)");
  EXPECT_NE(message.find("Field by name 'A' already exists"), AnsiString::npos) << message;
  EXPECT_EQ(Picture(u"T"), before);
}

TEST_F(AlterTableTest, ModifyChangesOnlyWhatItNames) {
  Run("CREATE TABLE T (a SMALLINT NOT NULL DEFAULT 5 MINVALUE 1 MAXVALUE 9, "
      "s WIDESTRING(20) NOT NULL DEFAULT 'd', o INTEGER)");
  Insert(u"T", {{{"A", "3"}, {"S", "abc"}, {"O", "7"}}});
  // Only the type is named, so NOT NULL, the default 5 and the limits 1 and 9 have to be carried
  // over from the old column.
  Run("ALTER TABLE T MODIFY (a INTEGER)");
  Run("ALTER TABLE T MODIFY( s WIDESTRING(200) )");
  TZDRAdvFieldDef a, s;
  StoredColumn(u"T", u"a", a);
  StoredColumn(u"T", u"s", s);
  EXPECT_EQ(a.FieldType, aftInteger);
  EXPECT_TRUE(a.Required);
  EXPECT_EQ(a.DefaultValue.GetAsInteger(), 5);
  EXPECT_EQ(a.MinValue.GetAsInteger(), 1);
  EXPECT_EQ(a.MaxValue.GetAsInteger(), 9);
  EXPECT_EQ(s.FieldType, aftWideVarchar);
  EXPECT_EQ(s.Size, 200);
  EXPECT_TRUE(s.Required);
  EXPECT_EQ(s.DefaultValue.GetAsString(), "d");
  // The stored values survive both rebuilds, including 7 in column o, which no statement mentions.
  EXPECT_EQ(Rows(u"T"), "3,abc,7");
}

TEST_F(AlterTableTest, ModifyOfAMissingColumnFailsAndChangesNothing) {
  Run("CREATE TABLE T (a INTEGER)");
  const AnsiString before = Picture(u"T");
  // The change to a is valid and comes first, yet it must not be kept when zz turns out to be
  // missing.
  const AnsiString message = AlterError("ALTER TABLE T MODIFY (a SMALLINT, zz INTEGER)");
  EXPECT_NE(message.find("Field 'zz' not found"), AnsiString::npos) << message;
  EXPECT_EQ(Picture(u"T"), before);
}

TEST_F(AlterTableTest, DropRemovesEveryNamedColumnAndAMissingOneChangesNothing) {
  Run("CREATE TABLE T (a INTEGER, b INTEGER, c INTEGER, d INTEGER)");
  Insert(u"T", {{{"A", "1"}, {"B", "2"}, {"C", "3"}, {"D", "4"}}});
  // Three spellings are covered here: a bare list, a list in brackets and DROP COLUMN. Dropping a
  // and b leaves 3 and 4, and dropping c later leaves 4.
  Run("ALTER TABLE T DROP a, b");
  EXPECT_EQ(Rows(u"T"), "3,4");
  const AnsiString before = Picture(u"T");
  const AnsiString message = AlterError("ALTER TABLE T DROP (c, zz)");
  EXPECT_NE(message.find("Field 'zz' not found"), AnsiString::npos) << message;
  EXPECT_EQ(Picture(u"T"), before);
  Run("ALTER TABLE T DROP COLUMN c");
  EXPECT_EQ(Rows(u"T"), "4");
}

TEST_F(AlterTableTest, DroppingAnIndexedColumnIsRefusedByTheRebuild) {
  Run("CREATE TABLE T (a INTEGER, b INTEGER, PRIMARY KEY (a))");
  Insert(u"T", {{{"A", "1"}, {"B", "2"}}});
  const AnsiString before = Picture(u"T");
  // The column exists, so no "not found" error arises; the failure comes from the rebuild, because
  // the primary key still needs a.
  const AnsiString message = AlterError("ALTER TABLE T DROP a");
  EXPECT_NE(message.find("Restructure table error"), AnsiString::npos) << message;
  EXPECT_EQ(Picture(u"T"), before);
}

TEST_F(AlterTableTest, AddPrimaryKeyRebuildsTheTableWithTheKey) {
  Run("CREATE TABLE T (a INTEGER, b INTEGER)");
  Insert(u"T", {{{"A", "1"}, {"B", "2"}}, {{"A", "3"}, {"B", "4"}}});
  Run("ALTER TABLE T ADD PRIMARY KEY (b)");
  // The key is primary but not marked unique, hence "bP" without a U.
  EXPECT_EQ(Indexes(u"T"), "bP");
  EXPECT_EQ(Rows(u"T"), "1,2; 3,4");
}

TEST_F(AlterTableTest, ARebuildThatCannotCopyTheRowsReportsItsLogAndChangesNothing) {
  Run("CREATE TABLE T (a INTEGER, b INTEGER)");
  // Both rows have 1 in column a, so a primary key on it cannot take the second one.
  Insert(u"T", {{{"A", "1"}, {"B", "2"}}, {{"A", "1"}, {"B", "4"}}});
  const AnsiString before = Picture(u"T");
  const AnsiString message = AlterError("ALTER TABLE T ADD PRIMARY KEY (a)");
  EXPECT_NE(message.find("Restructure table error"), AnsiString::npos) << message;
  EXPECT_EQ(Picture(u"T"), before);
}

TEST_F(AlterTableTest, ForeignKeysAreAddedAndDroppedInPlace) {
  Run("CREATE TABLE P (ID INTEGER, PRIMARY KEY (ID)); CREATE TABLE C (ID INTEGER, PID INTEGER)");
  Insert(u"P", {{{"ID", "1"}}});
  Insert(u"C", {{{"ID", "10"}, {"PID", "1"}}});
  // REFERENCES P names no column; the key pairs PID with the primary key of P, ID.
  Run("ALTER TABLE C ADD FOREIGN KEY FK_P (PID) REFERENCES P");
  const AnsiString withKey = Picture(u"C");
  EXPECT_NE(withKey.find("FK_P(PID)->P"), AnsiString::npos) << withKey;
  // P holds just ID 1, so a row with PID 2 is refused. The same row is accepted once the
  // constraint is dropped, which shows the key was the sole obstacle.
  EXPECT_FALSE(Accepts(u"C", {{"ID", "11"}, {"PID", "2"}}));
  Run("ALTER TABLE C DROP CONSTRAINT FK_P");
  const AnsiString without = Picture(u"C");
  EXPECT_EQ(without.find("FK_P"), AnsiString::npos) << without;
  EXPECT_TRUE(Accepts(u"C", {{"ID", "11"}, {"PID", "2"}}));
}

TEST_F(AlterTableTest, AnOpenTableCannotBeAltered) {
  Run("CREATE TABLE T (a INTEGER)");
  TZDRTable& open = NewTable(u"T");
  open.Open();
  AlterError("ALTER TABLE T ADD (b INTEGER)");
  open.Close();
  // The same statement succeeds once the table is closed. It also shows the failed attempt added
  // nothing, as a second b would be refused.
  Run("ALTER TABLE T ADD (b INTEGER)");
  TZDRAdvFieldDef b;
  StoredColumn(u"T", u"b", b);
  EXPECT_EQ(b.FieldType, aftInteger);
}

TEST_F(AlterTableTest, NarrowingAColumnKeepsTheLeadingCharactersOfLongerValues) {
  Run("CREATE TABLE T (s WIDESTRING(20))");
  Insert(u"T", {{{"S", "abcdefghij"}}, {{"S", "xy"}}});
  // Type and length change together. "abcdefghij" is cut to its first five characters, "abcde",
  // while "xy" fits and stays as it is.
  Run("ALTER TABLE T MODIFY (s WIDECHAR(5))");
  TZDRAdvFieldDef s;
  StoredColumn(u"T", u"s", s);
  EXPECT_EQ(s.FieldType, aftWideChar);
  EXPECT_EQ(s.Size, 5);
  EXPECT_EQ(Rows(u"T"), "abcde; xy");
}

// Just the error number is checked here, not the message.
TEST_F(AlterTableTest, AlteringAMissingTableFails) { AlterError("ALTER TABLE Missing ADD (b INTEGER)"); }

}  // namespace
