// Import of a dataset into a new table: a framework dataset gives its field
// definitions with the types the engine takes, an engine dataset its own
// definitions; a table that cannot be made and a source that cannot be read
// are entries of the log.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/components/ZDRTable.h"
#include "engine/foundations/DataTypes.h"
#include "platform/db/Fields.h"
#include "platform/rtl/Exception.h"

#include "ZDRTableRestructureSupport.h"

namespace {

using namespace restructure_tests;

// A fixed-point number as a dataset of another engine gives it; the
// framework here has no such field, so it is a float field under that type.
class TTestBcdField : public TFloatField {
public:
  explicit TTestBcdField(TComponent* AOwner) : TFloatField(AOwner) { SetDataType(ftBCD); }
};

// An in-memory dataset whose AMOUNT column is declared as BCD.
class TForeignDataSet : public TMemDataSet {
public:
  TForeignDataSet() {
    AddColumn("ID", ftInteger);
    AddColumn("NAME", ftString, 30);
    AddColumn("AMOUNT", ftFloat);
    AddColumn("WIDE", ftWideString, 10);
    AddColumn("NOTE", ftOraClob);
    for (const TMemColumn& column : Columns) {
      TField* field = column.Name == "AMOUNT" ? new TTestBcdField(this) : CreateDefaultField(column.Type, this);
      field->SetFieldName(column.Name);
      if (column.Type == ftString || column.Type == ftWideString) field->SetSize(column.Size);
      field->SetDataSet(this);
    }
  }

protected:
  void InternalInitFieldDefs() override {
    TMemDataSet::InternalInitFieldDefs();
    FieldDefs().Find("AMOUNT")->SetDataType(ftBCD);
  }
};

class ZDRTableImportTest : public RestructureTest {
protected:
  static void Fill(TForeignDataSet& Source) {
    Source.Open();
    struct TValues {
      Integer Id;
      const char* Name;
      Double Amount;
      const char16_t* Wide;
      const char* Note;
    };
    for (const TValues& v : {TValues{1, "Anna", 12.5, u"\u00c4rger", "a long note"}, TValues{2, "Bo", -0.25, u"", ""}}) {
      Source.Append();
      Source.FieldByName("ID")->SetAsInteger(v.Id);
      Source.FieldByName("NAME")->SetAsString(v.Name);
      Source.FieldByName("AMOUNT")->SetAsFloat(v.Amount);
      if (*v.Wide != 0) static_cast<TWideStringField*>(Source.FieldByName("WIDE"))->SetAsWideString(v.Wide);
      if (*v.Note != 0) Source.FieldByName("NOTE")->SetAsString(v.Note);
      Source.Post();
    }
  }
};

TEST_F(ZDRTableImportTest, AnyDatasetGivesItsFieldsInTheTypesTheEngineTakes) {
  TForeignDataSet source;
  Fill(source);
  source.Last();
  TZDRTable& table = NewTable(u"IMPORTED");
  AnsiString log;
  ASSERT_TRUE(table.ImportTable(source, log)) << log;
  EXPECT_EQ(log, "");
  EXPECT_FALSE(table.Active());
  // A string of size 30 is a Char column of 30, BCD a Double column, a wide
  // string keeps its type at twice the size, an Oracle CLOB is a memo.
  EXPECT_EQ(Picture(u"IMPORTED"),
            "columns 0:ID:7:0; 1:NAME:1:30; 2:AMOUNT:21:0; 3:WIDE:3:20; 4:NOTE:33:0 | indexes  | keys  | from  | "
            "comment  | rows 1,Anna,12.5,\xc4rger,a long note; 2,Bo,-0.25,-,-");
  // The source stands where it stood.
  EXPECT_EQ(source.FieldByName("ID")->AsInteger(), 2);
}

TEST_F(ZDRTableImportTest, AnEngineDatasetGivesItsOwnDefinitions) {
  Make(u"PARENT", {{u"ID", aftInteger, 0, true}, {u"NAME", aftVarchar, 20}}, "ID");
  Make(u"CHILD", {{u"ID", aftAutoIncInteger}, {u"PARENT_ID", aftInteger}, {u"NOTE", aftMemo}}, "ID",
       {{u"FK_CHILD_PARENT", u"PARENT_ID", u"PARENT", raCascade}});
  Insert(u"PARENT", {{{"ID", "1"}, {"NAME", "a"}}});
  Insert(u"CHILD", {{{"PARENT_ID", "1"}, {"NOTE", "first"}}, {{"PARENT_ID", "1"}}});
  TZDRTable& source = NewTable(u"CHILD");
  source.Open();
  TZDRTable& copy = NewTable(u"CHILD_COPY");
  AnsiString log;
  ASSERT_TRUE(copy.ImportTable(source, log)) << log;
  source.Close();
  // Columns, auto-increment, index and foreign key all came along.
  const AnsiString original = Picture(u"CHILD");
  AnsiString imported = Picture(u"CHILD_COPY");
  ASSERT_NE(imported.find("PK_CHILD(ID)PU"), AnsiString::npos) << imported;
  EXPECT_EQ(imported, original);
  EXPECT_FALSE(Accepts(u"CHILD_COPY", {{"PARENT_ID", "9"}}));
  // The sequence goes on after the values copied.
  Insert(u"CHILD_COPY", {{{"PARENT_ID", "1"}}});
  EXPECT_EQ(Rows(u"CHILD_COPY"), "0,1,first; 1,1,-; 2,1,-");
  EXPECT_NE(Picture(u"PARENT").find("from CHILD.FK_CHILD_PARENT d1; CHILD_COPY.FK_CHILD_PARENT d1 |"),
            AnsiString::npos);
}

TEST_F(ZDRTableImportTest, ATemporaryTableKeepsWhatWasImported) {
  TForeignDataSet source;
  Fill(source);
  TZDRTable& table = NewTable(u"");
  table.SetTemporary(true);
  AnsiString log;
  ASSERT_TRUE(table.ImportTable(source, log)) << log;
  EXPECT_FALSE(table.TableName().empty());
  table.Open();
  EXPECT_EQ(table.RecordCount(), 2);
  EXPECT_EQ(table.FieldByName("NAME")->AsString(), "Anna");
  // Without the import's hold the last close lets the table go.
  table.Close();
  EXPECT_ANY_THROW(table.Open());
}

TEST_F(ZDRTableImportTest, ATableThatCannotBeMadeOrASourceThatCannotBeReadIsLogged) {
  TForeignDataSet source;
  Fill(source);
  Db->SetReadOnly(true);
  TZDRTable& refused = NewTable(u"REFUSED");
  AnsiString log = "before\r\n";
  EXPECT_FALSE(refused.ImportTable(source, log));
  EXPECT_EQ(log, "before\r\nError importing table. Cannot create table due to error: "
                 "Error - database is in read only mode\r\n");
  EXPECT_FALSE(refused.Active());
  Db->SetReadOnly(false);
  EXPECT_FALSE(refused.Exists());

  // A closed source cannot be copied: the table is made, the copy logged.
  source.Close();
  TZDRTable& empty = NewTable(u"EMPTY");
  log.clear();
  EXPECT_FALSE(empty.ImportTable(source, log));
  EXPECT_EQ(log, "Error importing table. Cannot copy data due to error: "
                 "Cannot perform this operation on a closed dataset\r\n");
  EXPECT_FALSE(empty.Active());
  EXPECT_EQ(Rows(u"EMPTY"), "");
}

}  // namespace
