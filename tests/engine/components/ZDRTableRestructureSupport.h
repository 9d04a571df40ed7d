// What the rebuild, import and constraint tests share: tables made from a
// list of columns, a primary key and foreign keys; rows appended as texts;
// and a picture of a table (its columns, indexes, foreign keys of both sides
// and rows) that two states of a table are compared by.
#pragma once

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "ZDRTableTestSupport.h"
#include "engine/components/ZDRDefinitions.h"
#include "engine/foundations/WideStringList.h"
#include "engine/schema/MetaDefs.h"
#include "engine/sql/SQLExpressionServices.h"
#include "platform/db/FieldDefs.h"
#include "platform/db/Fields.h"
#include "platform/rtl/Strings.h"

namespace restructure_tests {

struct TColumn {
  WideString Name;
  Byte Type;  // an advanced field type
  Integer Size = 0;
  bool Required = false;
};

struct TKey {
  WideString Name;
  WideString Fields;
  WideString Referenced;
  Byte DeleteAction = 0;
};

// A row as "FIELD=value" pairs; a field left out stays null.
using TRow = std::vector<std::pair<AnsiString, AnsiString>>;

inline AnsiString Join(std::vector<AnsiString> Items, const char* Separator = "; ") {
  std::sort(Items.begin(), Items.end());
  AnsiString text;
  for (const AnsiString& item : Items) text += (text.empty() ? "" : Separator) + item;
  return text;
}

class RestructureTest : public TableComponentTest {
protected:
  // Foreign keys are checked through the SQL layer's expressions, which the
  // engine's start registers; a test of this process before may have put
  // fakes in their place and taken them away again.
  void SetUp() override {
    TableComponentTest::SetUp();
    RegisterSQLExpressionServices();
  }

  // Creates the table; Primary names the primary key's fields ("" for none).
  void Make(const WideString& Table, const std::vector<TColumn>& Columns, const AnsiString& Primary,
            const std::vector<TKey>& Keys = {}) {
    TZDRTable& table = NewTable(Table);
    for (const TColumn& c : Columns) table.AdvFieldDefs().AddFieldDef(c.Name, c.Type, c.Required, c.Size);
    if (!Primary.empty()) table.IndexDefs().Add("PK_" + WideToAnsi(Table), Primary, TIndexOptions{ixPrimary, ixUnique});
    for (const TKey& k : Keys) {
      TZDRForeignKeyDef* key = table.ForeignKeyDefs().Add();
      key->Name = k.Name;
      key->Fields = k.Fields;
      key->ReferencedTableName = k.Referenced;
      key->DeleteAction = k.DeleteAction;
    }
    table.CreateTable();
    Forget(table);
  }

  // Appends the rows through a table component of its own.
  void Insert(const WideString& Table, const std::vector<TRow>& Rows) {
    TZDRTable& table = NewTable(Table);
    table.Open();
    for (const TRow& row : Rows) {
      table.Append();
      for (const auto& [field, value] : row) table.FieldByName(field)->SetAsString(value);
      table.Post();
    }
    table.Close();
    Forget(table);
  }

  // Whether the table takes the row (a refused one is cancelled again).
  bool Accepts(const WideString& Table, const TRow& Row) {
    TZDRTable& table = NewTable(Table);
    table.Open();
    bool posted = true;
    try {
      table.Append();
      for (const auto& [field, value] : Row) table.FieldByName(field)->SetAsString(value);
      table.Post();
    } catch (const std::exception&) {
      posted = false;
      table.Cancel();
    }
    table.Close();
    Forget(table);
    return posted;
  }

  // Whether the record whose ID is Id could be deleted.
  bool Deletes(const WideString& Table, Integer Id) {
    TZDRTable& table = NewTable(Table);
    table.Open();
    bool deleted = false;
    if (table.Locate("ID", Variant(Id), {})) {
      try {
        table.Delete();
        deleted = true;
      } catch (const std::exception&) {
      }
    }
    table.Close();
    Forget(table);
    return deleted;
  }

  // The rows as "v1,v2,..." in field order, null as "-", sorted.
  AnsiString Rows(const WideString& Table) {
    TZDRTable& table = NewTable(Table);
    table.Open();
    std::vector<AnsiString> rows;
    for (table.First(); !table.Eof(); table.Next()) {
      AnsiString row;
      for (Integer i = 0; i < table.Fields().Count(); ++i) {
        TField* field = table.Fields()[i];
        row += (i == 0 ? "" : ",") + (field->IsNull() ? AnsiString("-") : field->AsString());
      }
      rows.push_back(row);
    }
    table.Close();
    Forget(table);
    return Join(rows);
  }

  // Columns, indexes, foreign keys, the keys of other tables pointing here,
  // the comment and the rows.
  AnsiString Picture(const WideString& Table) {
    TZDRTable& table = NewTable(Table);
    table.Open();
    std::vector<AnsiString> columns, indexes, keys, actions;
    for (Integer i = 0; i < table.AdvFieldDefs().GetCount(); ++i) {
      const TZDRAdvFieldDef& d = *table.AdvFieldDefs().GetItem(i);
      columns.push_back(IntToStr(i) + ":" + WideToAnsi(d.Name) + ":" + IntToStr(d.FieldType) + ":" +
                        IntToStr(d.Size) + (d.Required ? ":R" : ""));
    }
    for (Integer i = 0; i < table.IndexDefs().Count(); ++i) {
      TIndexDef& d = *table.IndexDefs()[i];
      indexes.push_back(d.Name() + "(" + d.Fields() + ")" + (d.Options().Contains(ixPrimary) ? "P" : "") +
                        (d.Options().Contains(ixUnique) ? "U" : ""));
    }
    for (Integer i = 0; i < table.ForeignKeyDefs().GetCount(); ++i) {
      const TZDRForeignKeyDef& d = *table.ForeignKeyDefs().GetItem(i);
      keys.push_back(WideToAnsi(d.Name) + "(" + WideToAnsi(d.Fields) + ")->" + WideToAnsi(d.ReferencedTableName) +
                     " d" + IntToStr(d.DeleteAction) + " u" + IntToStr(d.UpdateAction) + " m" +
                     IntToStr(d.MatchType));
    }
    const TZDRConstraintDefs& constraints = table.ConstraintDefs();
    for (Integer i = 0; i < constraints.Count(); ++i) {
      if (constraints.GetConstraint(i)->ConstraintType() != ctForeignKeyAction) continue;
      const auto& a = static_cast<const TZDRConstraintDefForeignKeyAction&>(*constraints.GetConstraint(i));
      actions.push_back(WideToAnsi(a.TableName) + "." + WideToAnsi(a.KeyName) + " d" + IntToStr(a.DeleteAction));
    }
    const AnsiString comment = WideToAnsi(table.Comment());
    table.Close();
    Forget(table);
    return "columns " + Join(columns) + " | indexes " + Join(indexes) + " | keys " + Join(keys) + " | from " +
           Join(actions) + " | comment " + comment + " | rows " + Rows(Table);
  }

  // The database's tables, sorted.
  AnsiString TableList() {
    TZDRWideStringList names(0, 10, 100);
    Db->GetWideTableNames(&names);
    std::vector<AnsiString> list;
    for (Integer i = 0; i < names.Count(); ++i) list.push_back(WideToAnsi(names.Get(i)));
    return Join(list, ",");
  }

  // Frees a component made by NewTable once it is no longer needed.
  void Forget(TZDRTable& Table) {
    auto at = std::find_if(Tables.begin(), Tables.end(), [&](const auto& t) { return t.get() == &Table; });
    if (at != Tables.end()) Tables.erase(at);
  }
};

}  // namespace restructure_tests
