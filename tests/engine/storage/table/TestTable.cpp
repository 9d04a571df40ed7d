#include "tests/engine/storage/table/TestTable.h"

#include "engine/foundations/ZDRException.h"
#include "tests/engine/storage/table/TestSession.h"

TZDRLocalSession* AsLocalSession(TStorageTestSession* Session) {
  return reinterpret_cast<TZDRLocalSession*>(Session);
}

TStorageTestSession* AsTestSession(TZDRLocalSession* Session) {
  return reinterpret_cast<TStorageTestSession*>(Session);
}

std::string Narrow(const WideString& s) { return std::string(s.begin(), s.end()); }

TStorageTestCursor::TStorageTestCursor(TStorageTestSession* Session, const WideString& Table) {
  this->Session = AsLocalSession(Session);
  TableName = Table;
}

TStorageTestTable::TStorageTestTable() : TZDRTableData(nullptr) {}

void TStorageTestTable::CreateIndexManager(const TZDRIndexDefs& Defs) {
  Log.push_back("CreateIndexManager");
  Indexes.Assign(Defs);
  for (Integer i = 0; i < Indexes.Count(); ++i) Indexes.GetIndexDef(i)->ObjectID = NextObjectID++;
}

void TStorageTestTable::CreateTable(TZDRCursor* Cursor, TZDRFieldDefs* FieldDefs, TZDRIndexDefs* IndexDefs,
                                    TZDRConstraintDefs* ConstraintDefs) {
  const TZDRIndexDefs noIndexes;
  const TZDRConstraintDefs noConstraints;
  DefineTable(*Cursor, *FieldDefs, IndexDefs ? *IndexDefs : noIndexes,
              ConstraintDefs ? *ConstraintDefs : noConstraints);
}

void TStorageTestTable::EmptyAllIndexes(Integer SessionID) {
  Log.push_back("EmptyAllIndexes " + std::to_string(SessionID));
}

void TStorageTestTable::InitCursorLayout(TZDRCursor& Cursor) {
  Log.push_back("InitCursorLayout");
  TZDRTableData::InitCursorLayout(Cursor);
}

void TStorageTestTable::SetFieldDefs(const TZDRFieldDefs& Defs) {
  Log.push_back("SetFieldDefs");
  Fields.Assign(Defs);
  for (Integer i = 0; i < Fields.Count(); ++i) Fields.GetFieldDef(i)->ObjectID = NextObjectID++;
  Fields.Prepare();
}

void TStorageTestTable::SetConstraintDefs(const TZDRConstraintDefs& Defs) {
  Log.push_back("SetConstraintDefs");
  Constraints.Assign(Defs);
}

void TStorageTestTable::AddIndexToManager(TZDRIndexDef& IndexDef, TZDRCursor& Cursor) {
  // The build walks the records and leaves the cursor elsewhere.
  Cursor.SetToEnd();
  Cursor.CurrentRecordID = TZDRRecordID{};
  if (IndexBuildFails) throw EZDRException(99002, "index build failed");
  IndexDef.ObjectID = NextObjectID++;
  TZDRIndexDef* stored = Indexes.Add();
  stored->Assign(IndexDef);
  Log.push_back("AddIndex " + Narrow(IndexDef.Name));
}

void TStorageTestTable::DropIndexFromManager(Integer IndexID, TZDRCursor&) {
  const Integer i = Indexes.IndexOfID(IndexID);
  if (i < 0) throw EZDRException(99003, "no such index");
  Log.push_back("DropIndex " + Narrow(Indexes.GetIndexDef(i)->Name));
  Indexes.Delete(i);
}

void TStorageTestTable::AddIndexConstraint(const TZDRIndexDef& IndexDef) {
  if (TZDRConstraintDefUnique* c = MakeKeyConstraint(IndexDef, Constraints)) c->ObjectID = NextObjectID++;
}

void TStorageTestTable::RemoveIndexConstraint(const TZDRIndexDef& IndexDef) {
  for (Integer i = Constraints.Count() - 1; i >= 0; --i) {
    const TZDRConstraintDef* c = Constraints.GetConstraint(i);
    if ((c->ConstraintType() == ctPrimary || c->ConstraintType() == ctUnique) &&
        static_cast<const TZDRConstraintDefUnique*>(c)->IndexName == IndexDef.Name)
      Constraints.Delete(i);
  }
}

void TStorageTestTable::DropSessionKeyPaths(TZDRLocalSession* Session) {
  Log.push_back("DropSessionKeyPaths " + std::to_string(SessionIDOf(Session)));
}

TZDROwned<TZDRRecordBufferCache> TStorageTestTable::CreateRecordBufferCache() {
  // Never dereferenced: the table data only keeps and frees it.
  static Byte token;
  ++RecordBufferCaches;
  return TZDROwned<TZDRRecordBufferCache>(reinterpret_cast<TZDRRecordBufferCache*>(&token),
                                          [](TZDRRecordBufferCache*) { ++RecordBufferCachesFreed; });
}

Integer TStorageTestTable::SessionIDOf(TZDRLocalSession* Session) { return AsTestSession(Session)->SessionID; }

void TStorageTestTable::CheckCounterpartConstraint(TZDRLocalSession*, const WideString& TableName,
                                                   const WideString& Name) {
  const std::string key = Narrow(TableName) + "." + Narrow(Name);
  ForeignKeyLog.push_back("check " + key);
  if (key == FailingCheck) throw EZDRException(11486, "Error - table is not opened in exclusive mode");
}

void TStorageTestTable::DropCounterpartConstraint(TZDRLocalSession*, const WideString& TableName,
                                                  const WideString& Name) {
  const std::string key = Narrow(TableName) + "." + Narrow(Name);
  ForeignKeyLog.push_back("drop " + key);
  if (key == FailingDrop) throw EZDRException(12364, "counterpart missing");
}

void TStorageTestTable::RenameTableInReferences(TZDRCursor&, const WideString& OldName, const WideString& NewName) {
  ForeignKeyLog.push_back("rename " + Narrow(OldName) + " to " + Narrow(NewName));
}
