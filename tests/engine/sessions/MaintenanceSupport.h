// What the table maintenance and script tests share: a cursor that frees
// its record buffer, and the settings of a session on a test database file.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/schema/MetaDefs.h"
#include "engine/sessions/LocalCursor.h"
#include "engine/sessions/LocalSession.h"
#include "engine/values/ZDRVariant.h"

namespace maintenance {

class TOwnedCursor : public TZDRLocalCursor {
public:
  ~TOwnedCursor() override {
    try {
      CloseTable();
    } catch (...) {
    }
    FreeRecordBuffer(CurrentRecordBuffer);
  }
};

// A new session on the database file at Path, not yet connected.
inline TZDRLocalSession& NewDiskSession(std::vector<std::unique_ptr<TZDRLocalSession>>& sessions,
                                        const AnsiString& path) {
  sessions.push_back(std::make_unique<TZDRLocalSession>());
  TZDRLocalSession& s = *sessions.back();
  s.DatabaseName = "DB";
  s.DatabaseFileName = path;
  s.MaxSessionCount = 8;
  s.PageSize = 4096;
  s.ExtentPageCount = 8;
  s.RandomSearchRetryCount = 10;
  s.LockRetryCount = 1;
  s.LockDelay = 1;
  return s;
}

inline TZDRFieldDef* AddField(TZDRFieldDefs& defs, const char16_t* name, Byte type, Integer size = 0) {
  TZDRFieldDef* f = defs.Add();
  f->Name = name;
  f->SetType(type, size);
  return f;
}

// A primary index on one field, with the key constraint the storage keeps
// for it.
inline TZDRIndexDef* AddPrimaryKey(TZDRIndexDefs& indexes, TZDRConstraintDefs& constraints, const char16_t* name,
                                   const char16_t* field) {
  TZDRIndexDef* pk = indexes.Add();
  pk->Name = name;
  pk->Primary = true;
  pk->Unique = true;
  pk->SetColumnCount(1);
  pk->GetColumn(0).FieldName = field;
  MakeKeyConstraint(*pk, constraints);
  return pk;
}

// Inserts a row (ID, NAME) through a cursor with its table open and a
// record buffer; a refused insert raises with the cursor's error text.
inline void PostRow(TZDRLocalCursor& c, Integer id, const AnsiString& name) {
  c.InitRecordBuffer(c.CurrentRecordBuffer, true);
  TZDRVariant v;
  v.SetAsInteger(id);
  c.SetFieldValue(v, 0, true);
  v.Clear(dtUnknown);
  v.SetAsString(name);
  c.SetFieldValue(v, 1, true);
  c.PostRecord(true);
  if (c.LastResult != 0)
    throw std::runtime_error("insert refused: " + std::string(c.LastErrorText.begin(), c.LastErrorText.end()));
}

}  // namespace maintenance
