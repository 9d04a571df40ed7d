// The engine dataset's tests: a dataset on one named table, a disk database
// with a table of IDs and names, and expression services for filter texts
// and searches built on the storage tests' fakes.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ComponentsTestSupport.h"
#include "engine/components/EngineCursor.h"
#include "engine/components/ZDRDataSet.h"
#include "engine/foundations/DataTypes.h"
#include "engine/schema/MetaDefs.h"
#include "engine/schema/RecordLayout.h"
#include "engine/storage/table/DatabaseData.h"
#include "engine/storage/table/TableData.h"
#include "engine/values/ZDRVariant.h"
#include "platform/db/Fields.h"
#include "platform/rtl/Strings.h"
#include "tests/engine/storage/table/FakeExpressions.h"

namespace dataset_tests {

// A local cursor whose record writes can be made to answer a given result,
// as other cursors and tables do.
class TScriptedCursor : public TZDRLocalCursor {
public:
  // Zero lets the real edit run. Any other value is put in LastResult and the record is left
  // untouched. DeleteResult works the same way for deletes.
  Integer EditResult = 0;
  Integer DeleteResult = 0;
  void EditRecord() override {
    if (EditResult == 0) return TZDRLocalCursor::EditRecord();
    LastResult = EditResult;
  }
  void DeleteRecord() override {
    if (DeleteResult == 0) return TZDRLocalCursor::DeleteRecord();
    LastResult = DeleteResult;
  }
};

// A dataset on one named table of its database, as the table component
// makes its cursor.
class TTableDataSet : public TZDRDataSet {
public:
  // The constructor only stores names. Opening is left to the test, which can set properties and
  // scripted results first.
  explicit TTableDataSet(const AnsiString& DatabaseName, const WideString& Table, const WideString& Index = u"")
      : TZDRDataSet(nullptr), FTable(Table), FIndex(Index) {
    SetDatabaseName(DatabaseName);
  }
  // The dataset must be closed here, while the overrides and the table names still exist. In the
  // base destructor, virtual calls would no longer reach InternalCancel and CreateCursor of this
  // class.
  ~TTableDataSet() override { SetActive(false); }

  // Counts the cursors that were opened and returned; an attempt that throws on the way is not
  // counted.
  Integer Made = 0;
  // Counts the calls of InternalCancel, with or without cancel events.
  Integer Cancels = 0;
  // Results the next cursor's edits and deletes answer.
  Integer EditResult = 0;
  // Both results are copied when a cursor is created, so a change made while the dataset is open
  // does not reach the current cursor. Use Scripted() for that.
  Integer DeleteResult = 0;
  // The bookmark flag byte of the active buffer.
  Byte ActiveFlag() { return ActiveBuffer()[Cursor()->DataEnd + 6]; }
  Integer Size() { return GetRecordSize(); }
  bool HasSavedRecord() const { return FSavedRecord != nullptr; }
  // The cast holds because CreateCursor makes no other kind of cursor.
  TScriptedCursor* Scripted() const { return static_cast<TScriptedCursor*>(Cursor()); }

protected:
  void InternalCancel() override {
    ++Cancels;
    TZDRDataSet::InternalCancel();
  }
  std::unique_ptr<TZDRCursor> CreateCursor() override {
    // An empty table name stands for a cursor that could not be made, which the dataset reports as
    // error 20001.
    if (FTable.empty()) return nullptr;
    auto cursor = std::make_unique<TScriptedCursor>();
    // The session and the table name must be set before OpenTable, which uses them to find the
    // table. The index is chosen afterwards, on the open cursor.
    cursor->Session = GetLocalSession();
    cursor->TableName = FTable;
    cursor->EditResult = EditResult;
    cursor->DeleteResult = DeleteResult;
    cursor->OpenTable(nullptr, nullptr, nullptr);
    if (!FIndex.empty()) cursor->SetIndexName(FIndex);
    ++Made;
    return cursor;
  }

private:
  WideString FTable;
  WideString FIndex;
};

// Filter texts "FIELD op constant" (op one of = < > <= >=; a constant in
// single quotes is text) become the fakes' comparisons; a search compares
// text fields with the case and partial-key options.
class TDataSetExpressions : public fake_expressions::TFakeExpressionServices {
public:
  using TBase = fake_expressions::TFakeExpressionServices;

  // Splits the text at the first comparison sign. For "ID >= 3" the field is "ID", the operator
  // takes both signs and the constant is 3. The two flags have no effect here.
  TZDROwned<TZDRExpression> ParseFilterCondition(TZDRCursor& Cursor, const WideString& Text, bool, bool) override {
    const std::string text = WideToAnsi(Text);
    size_t at = text.find_first_of("=<>");
    // This is a standard exception, not one of the engine's. std::stoll below throws the same type
    // when an unquoted constant is not a number.
    if (at == std::string::npos) throw std::invalid_argument("no comparison in the filter");
    std::string field = Trim(text.substr(0, at));
    size_t end = at + 1;
    if (end < text.size() && text[end] == '=') ++end;
    const std::string op = text.substr(at, end - at);
    std::string constant = Trim(text.substr(end));
    fake_expressions::TFakeComparison c;
    c.Field = AnsiToWide(field);
    c.Kind = op == "=" ? fake_expressions::fkEqual
             : op == "<" ? fake_expressions::fkLess
             : op == ">" ? fake_expressions::fkGreater
             : op == "<=" ? fake_expressions::fkLessOrEqual
                          : fake_expressions::fkGreaterOrEqual;
    // The quotes are cut off: 'n3' has four characters, so the two after the first are kept.
    if (!constant.empty() && constant.front() == '\'')
      c.Value = constant.substr(1, constant.size() - 2);
    else
      c.Value = static_cast<Int64>(std::stoll(constant));
    return Make(*Cursor.FieldDefs, {c});
  }

  // Pairs the names with the values by position, and the values set the number of rounds. With
  // "ID;NAME" and two values, the first round cuts at 2 and continues from 3, and the second takes
  // the rest. Names beyond the last value are ignored.
  TZDROwned<TZDRExpression> BuildLocateCondition(TZDRCursor& Cursor, const WideString& FieldNames,
                                                 const TZDRVariantArray& Values, bool CaseInsensitive,
                                                 bool PartialKey) override {
    auto search = std::make_unique<TSearch>();
    // The search only borrows the cursor's definitions, so it must not be used after the cursor is
    // gone.
    search->Fields = Cursor.FieldDefs.get();
    search->CaseInsensitive = CaseInsensitive;
    search->PartialKey = PartialKey;
    const std::string names = WideToAnsi(FieldNames);
    size_t from = 0;
    for (size_t i = 0; i < Values.size(); ++i) {
      const size_t to = names.find(';', from);
      search->Names.push_back(AnsiToWide(Trim(names.substr(from, to == std::string::npos ? to : to - from))));
      // A null value is stored as empty text. With a partial key, empty text matches whatever is
      // not null.
      search->Values.push_back(Values[i]->IsNull() ? std::string() : Values[i]->GetAsString());
      from = to == std::string::npos ? names.size() : to + 1;
    }
    TSearch* raw = search.release();
    // A search is not a real expression; its address is only passed around as one. This set is how
    // the other methods tell the two apart, so it has to be entered before the pointer is handed
    // out.
    Searches().insert(raw);
    return TZDROwned<TZDRExpression>(reinterpret_cast<TZDRExpression*>(raw), [](TZDRExpression* E) {
      auto* s = reinterpret_cast<TSearch*>(E);
      // The address leaves the set before the memory is freed, or a later expression at the same
      // address would be taken for a search.
      Searches().erase(s);
      delete s;
    });
  }

  // The base class would read a search as one of its own objects, so each override has to ask
  // IsSearch before passing an expression on.
  bool IsEmpty(TZDRExpression& E) override { return IsSearch(E) ? false : TBase::IsEmpty(E); }
  bool HasOverlongStringEquality(TZDRExpression& E) override {
    return IsSearch(E) ? false : TBase::HasOverlongStringEquality(E);
  }
  void ExtractIndexConditions(TZDRExpression& E, const TZDRIndexDefs* IndexDefs, TZDRScanSearchConditionArray& C,
                              TZDRExtractedConditions& X) override {
    // For a search both outputs stay as they were, so it offers no index conditions and its
    // matching rests on IsTrue.
    if (!IsSearch(E)) TBase::ExtractIndexConditions(E, IndexDefs, C, X);
  }
  // A record matches only when all the fields do. Each value is read from the record and compared
  // as text, numbers included.
  bool IsTrue(TZDRExpression& E, const void* RecordBuffer) override {
    if (!IsSearch(E)) return TBase::IsTrue(E, RecordBuffer);
    const TSearch& s = reinterpret_cast<const TSearch&>(E);
    TZDRVariant v;
    for (size_t i = 0; i < s.Names.size(); ++i) {
      const Integer no = s.Fields->IndexOfName(s.Names[i]);
      const TZDRFieldDef& f = *s.Fields->GetFieldDef(no);
      // A null field fails the search even when the wanted value was null as well.
      if (IsRecordFieldNull(no, RecordBuffer)) return false;
      std::vector<Byte> raw(static_cast<size_t>(f.BufferSize) + 2, 0);
      GetRecordFieldValue(no, s.Fields->RecordLayout(), raw.data(), RecordBuffer);
      // The variant is shared by all the fields, so the type of the previous one is cleared first.
      v.Clear(dtUnknown);
      v.SetValue(raw.data(), -1, f.DataType);
      std::string stored = v.GetAsString();
      std::string wanted = s.Values[i];
      if (s.CaseInsensitive) {
        // The cast to unsigned char is needed because toupper is undefined for negative values,
        // which a plain char can hold.
        for (char& ch : stored) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        for (char& ch : wanted) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      }
      // A stored "n12" matches "n1" with a partial key but not without it. A stored text shorter
      // than the wanted one fails both ways.
      if (s.PartialKey ? stored.compare(0, wanted.size(), wanted) != 0 : stored != wanted) return false;
    }
    return true;
  }

private:
  struct TSearch {
    const TZDRFieldDefs* Fields = nullptr;
    std::vector<WideString> Names;
    std::vector<std::string> Values;
    bool CaseInsensitive = false;
    bool PartialKey = false;
  };
  // The set is shared by all instances and owns nothing. It holds just the addresses of searches
  // that still exist.
  static std::set<const void*>& Searches() {
    static std::set<const void*> searches;
    return searches;
  }
  static bool IsSearch(const TZDRExpression& E) { return Searches().count(&E) != 0; }
  // Strips blanks only, not tabs. For " ID " the first kept position is 1 and the last is 2, so
  // two characters are returned. Text of blanks alone gives an empty string.
  static std::string Trim(const std::string& S) {
    const size_t a = S.find_first_not_of(' ');
    if (a == std::string::npos) return std::string();
    return S.substr(a, S.find_last_not_of(' ') - a + 1);
  }
};

// Gives each test an open disk database with a filled PEOPLE table. The order in SetUp matters:
// the file must exist before the database opens, and the database must be open before the table is
// made.
class ZDRDataSetTest : public ComponentsTest {
protected:
  void SetUp() override {
    CreateFile();
    Db = NewDatabase(Name());
    Db->Open();
    MakeTable(u"PEOPLE");
  }
  void TearDown() override {
    // TearDown also runs after a failed SetUp, when Db may still be null.
    if (Db) Db->Disconnect();
  }

  // The running test's name is part of the result, so each test has its own database name.
  // Datasets find the database by this name.
  AnsiString Name() const {
    return std::string("DataSet_") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
  }

  struct TColumn {
    const char16_t* Name;
    Byte Type;
    Integer Size = 0;
  };

  // A table of Columns; with Index a unique index of that name on the
  // first column.
  void CreateTable(const char16_t* Table, const std::vector<TColumn>& Columns, const char16_t* Index = nullptr) {
    TZDRLocalSession& s = *Db->EngineSession();
    TZDRFieldDefs fields;
    for (const TColumn& c : Columns) {
      TZDRFieldDef* f = fields.Add();
      f->Name = c.Name;
      f->SetType(c.Type, c.Size);
    }
    TZDRIndexDefs indexes;
    TZDRConstraintDefs constraints;
    if (Index != nullptr) {
      TZDRIndexDef* index = indexes.Add();
      index->Name = Index;
      index->Unique = true;
      // The column has to be created before GetColumn(0) can be filled in.
      index->SetColumnCount(1);
      index->GetColumn(0).FieldName = Columns.front().Name;
      MakeKeyConstraint(*index, constraints);
    }
    // This cursor is never opened. It only tells the table data which session and table to work
    // for.
    TZDRLocalCursor maker;
    maker.Session = &s;
    maker.TableName = Table;
    s.DatabaseData->GetTableData(maker)->CreateTable(&maker, &fields, &indexes, &constraints);
  }

  // ID integer, NAME varchar(20), a unique index BYID on ID; rows 1..Count
  // named "n<i>".
  void MakeTable(const char16_t* Table, Integer Count = 5) {
    CreateTable(Table, {{u"ID", aftInteger}, {u"NAME", aftVarchar, 20}}, u"BYID");
    TZDRLocalSession& s = *Db->EngineSession();
    TZDRLocalCursor c;
    c.Session = &s;
    c.TableName = Table;
    c.OpenTable(nullptr, nullptr, nullptr);
    // SetFieldValue and PostRecord work on this buffer, so it is set before the first row and
    // freed before the table is closed.
    c.CurrentRecordBuffer = c.AllocRecordBuffer();
    for (Integer i = 1; i <= Count; ++i) {
      // One buffer serves all rows, so it is reset each time to keep the previous row's values
      // out.
      c.InitRecordBuffer(c.CurrentRecordBuffer, true);
      TZDRVariant v;
      v.SetAsInteger(i);
      c.SetFieldValue(v, 0, true);
      v.Clear(dtUnknown);
      v.SetAsString("n" + std::to_string(i));
      c.SetFieldValue(v, 1, true);
      c.PostRecord(true);
    }
    c.FreeRecordBuffer(c.CurrentRecordBuffer);
    c.CloseTable();
  }

  // Starts from First or Last whatever the current row is, and leaves the dataset at the end it
  // ran to. An empty dataset gives an empty list.
  std::vector<Integer> Ids(TDataSet& Ds, bool Forward = true) {
    std::vector<Integer> ids;
    if (Forward) {
      for (Ds.First(); !Ds.Eof(); Ds.Next()) ids.push_back(Ds.FieldByName("ID")->AsInteger());
    } else {
      for (Ds.Last(); !Ds.Bof(); Ds.Prior()) ids.push_back(Ds.FieldByName("ID")->AsInteger());
    }
    return ids;
  }

  // Datasets made in a test body are destroyed before TearDown disconnects this database.
  std::unique_ptr<TZDRDatabase> Db;
};

}  // namespace dataset_tests
