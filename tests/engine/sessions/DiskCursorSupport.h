// A session of this process on a database file with one cursor per table,
// through which the tests add, change, find and walk rows as the engine's
// callers do: fields and indexes made through the storage's table data,
// everything else through TZDRLocalSession and TZDRLocalCursor.
#pragma once

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/foundations/DataTypes.h"
#include "engine/foundations/ZDRStreams.h"
#include "engine/sessions/LocalCursor.h"
#include "engine/sessions/LocalSession.h"
#include "engine/schema/MetaDefs.h"
#include "engine/values/ZDRVariant.h"
#include "engine/storage/table/DatabaseData.h"
#include "engine/storage/table/TableData.h"
#include "platform/rtl/Streams.h"

namespace disk_cursor {

struct TFieldSpec {
  const char16_t* Name;
  Byte Type;
  Integer Size = 0;
};

struct TColumnSpec {
  const char16_t* Field;
  bool Descending = false;
  bool CaseInsensitive = false;
};

struct TIndexSpec {
  const char16_t* Name;
  std::vector<TColumnSpec> Columns;
  bool Unique = false;
  // A unique index that the table also checks through a unique constraint,
  // as the query layer defines one; without it the index only orders.
  bool KeyConstraint = false;
};

inline std::string Narrow(const WideString& Text) { return std::string(Text.begin(), Text.end()); }
inline WideString Widen(const std::string& Text) { return WideString(Text.begin(), Text.end()); }

// Field values of the cursor's record buffer (or of Buffer).
inline void PutInt(TZDRLocalCursor& C, Integer FieldNo, Int64 Value, Byte* Buffer = nullptr) {
  TZDRVariant v;
  v.SetAsInt64(Value);
  C.SetFieldValue(v, FieldNo, true, Buffer);
}
inline void PutText(TZDRLocalCursor& C, Integer FieldNo, const std::string& Value, Byte* Buffer = nullptr) {
  TZDRVariant v;
  v.SetAsString(Value);
  C.SetFieldValue(v, FieldNo, true, Buffer);
}
inline Int64 IntOf(TZDRLocalCursor& C, Integer FieldNo) {
  TZDRVariant v;
  C.GetFieldValue(v, FieldNo, true);
  return v.GetAsInt64();
}
inline std::string TextOf(TZDRLocalCursor& C, Integer FieldNo) {
  TZDRVariant v;
  C.GetFieldValue(v, FieldNo, true);
  return v.GetAsString();
}

// A cursor on one table with a buffer for search keys.
class TTableCursor {
public:
  TTableCursor(TZDRLocalSession& Session, const char16_t* Table) {
    C.Session = &Session;
    C.TableName = Table;
    C.OpenTable(nullptr, nullptr, nullptr);
    C.CurrentRecordBuffer = C.AllocRecordBuffer();
    Key = C.AllocRecordBuffer();
  }
  ~TTableCursor() {
    try {
      C.SearchKey = nullptr;
      C.CloseTable();
    } catch (...) {
    }
    C.FreeRecordBuffer(C.CurrentRecordBuffer);
    C.FreeRecordBuffer(Key);
  }
  TTableCursor(const TTableCursor&) = delete;
  TTableCursor& operator=(const TTableCursor&) = delete;

  void Put(Integer FieldNo, Int64 Value, Byte* Buffer = nullptr) { PutInt(C, FieldNo, Value, Buffer); }
  void Put(Integer FieldNo, const std::string& Value, Byte* Buffer = nullptr) { PutText(C, FieldNo, Value, Buffer); }
  void PutDouble(Integer FieldNo, double Value, Byte* Buffer = nullptr) {
    TZDRVariant v;
    v.SetAsDouble(Value);
    C.SetFieldValue(v, FieldNo, true, Buffer);
  }
  Int64 Int(Integer FieldNo) { return IntOf(C, FieldNo); }
  double Double(Integer FieldNo) {
    TZDRVariant v;
    C.GetFieldValue(v, FieldNo, true);
    return v.GetAsDouble();
  }
  std::string Text(Integer FieldNo) { return TextOf(C, FieldNo); }
  // A BLOB field's bytes through a read-only stream of the cursor.
  std::string BLOB(Integer FieldNo) {
    TStream* stream = C.OpenBLOB(0, FieldNo, 1);
    std::string bytes(static_cast<size_t>(stream->Size()), '\0');
    stream->SetPosition(0);
    if (!bytes.empty()) stream->ReadBuffer(bytes.data(), static_cast<Int64>(bytes.size()));
    C.CloseBLOB(FieldNo);
    return bytes;
  }
  // Writes a BLOB field of the record being edited or added; the post
  // stores it.
  void PutBLOB(Integer FieldNo, const std::string& Bytes) {
    TStream* stream = C.OpenBLOB(0, FieldNo, 0);
    if (!Bytes.empty()) stream->WriteBuffer(Bytes.data(), static_cast<Int64>(Bytes.size()));
    dynamic_cast<TZDRStream&>(*stream).Modified = true;
    C.CloseBLOB(FieldNo);
  }

  // Stands on the first row whose leading FieldCount columns of Index equal
  // those that Fill put into the key buffer; false when there is none.
  template <class TFill>
  bool Find(const WideString& Index, Integer FieldCount, TFill Fill) {
    C.SetIndexName(Index);
    C.InitRecordBuffer(Key, false);
    Fill(Key);
    C.SearchKey = Key;
    C.SearchKeyInfo.FieldCount = FieldCount;
    const bool found = C.FindKey(1);
    C.SearchKey = nullptr;
    if (!found) return false;
    if (C.GetRecord(grmCurrent) != ZDRGetResult::grOK) throw std::runtime_error("the found row cannot be read");
    return true;
  }

  // Visits every row in the order of Index (the physical order for an empty
  // name), forwards or backwards.
  template <class TVisit>
  void Walk(const WideString& Index, bool Forward, TVisit Visit) {
    C.SetIndexName(Index);
    if (Forward)
      C.SetToBegin();
    else
      C.SetToEnd();
    while (C.GetRecord(Forward ? grmNext : grmPrior) == ZDRGetResult::grOK) Visit();
  }

  void Require(bool Condition, const std::string& What) {
    if (!Condition) throw std::runtime_error(What + ": " + Narrow(C.LastErrorText));
  }

  TZDRLocalCursor C;
  Byte* Key = nullptr;
};

class TCursorSession {
public:
  explicit TCursorSession(const AnsiString& Path, Word PageSize = 4096) {
    S.DatabaseName = "DB";
    S.DatabaseFileName = Path;
    S.MaxSessionCount = 8;
    S.PageSize = PageSize;
    S.ExtentPageCount = 8;
    S.RandomSearchRetryCount = 10;
    S.LockRetryCount = 1;
    S.LockDelay = 1;
  }
  ~TCursorSession() {
    try {
      CloseCursors();
      if (S.InTransaction()) S.Rollback();
      S.SetConnected(false);
    } catch (...) {
    }
  }
  TCursorSession(const TCursorSession&) = delete;
  TCursorSession& operator=(const TCursorSession&) = delete;

  void CreateDatabase() {
    S.CreateDatabase();
    S.SetConnected(true);
  }
  void CreateTable(const char16_t* Name, const std::vector<TFieldSpec>& Fields,
                   const std::vector<TIndexSpec>& Indexes) {
    if (!S.IsConnected()) S.SetConnected(true);
    TZDRFieldDefs fields;
    for (const TFieldSpec& spec : Fields) {
      TZDRFieldDef* f = fields.Add();
      f->Name = spec.Name;
      f->SetType(spec.Type, spec.Size);
    }
    TZDRIndexDefs indexes;
    TZDRConstraintDefs constraints;
    for (const TIndexSpec& spec : Indexes) {
      TZDRIndexDef* d = indexes.Add();
      d->Name = spec.Name;
      d->Unique = spec.Unique;
      d->SetColumnCount(static_cast<Integer>(spec.Columns.size()));
      for (size_t i = 0; i < spec.Columns.size(); ++i) {
        TZDRIndexColumn& column = d->GetColumn(static_cast<Integer>(i));
        column.FieldName = spec.Columns[i].Field;
        column.Descending = spec.Columns[i].Descending;
        column.CaseInsensitive = spec.Columns[i].CaseInsensitive;
      }
      if (spec.KeyConstraint) MakeKeyConstraint(*d, constraints);
    }
    TZDRLocalCursor maker;
    maker.Session = &S;
    maker.TableName = Name;
    S.DatabaseData->GetTableData(maker)->CreateTable(&maker, &fields, &indexes, &constraints);
  }
  // The cursor on Table, opened on first use.
  TTableCursor& Cursor(const char16_t* Table) {
    if (!S.IsConnected()) S.SetConnected(true);
    std::unique_ptr<TTableCursor>& cursor = FCursors[Table];
    if (!cursor) cursor = std::make_unique<TTableCursor>(S, Table);
    return *cursor;
  }
  void CloseCursors() { FCursors.clear(); }

  TZDRLocalSession S;

private:
  std::map<std::u16string, std::unique_ptr<TTableCursor>> FCursors;
};

}  // namespace disk_cursor
