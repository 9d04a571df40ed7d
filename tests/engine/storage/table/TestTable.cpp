/*
 * Table, cursor and index doubles for the storage tests. Defining steps passed on to the base
 * class write their name to Log first, so a test sees their order as well as their real effect.
 * The counterpart constraint calls reach no other table: they write to ForeignKeyLog and throw
 * where a test asked for it. Indexes come from a factory set in the constructor, which ties them
 * to the table's own script and failure flag.
 */
#include "tests/engine/storage/table/TestTable.h"

#include "engine/foundations/ZDRException.h"
#include "tests/engine/storage/table/TestSession.h"

TZDRStorageSession* AsLocalSession(TStorageTestSession* Session) {
  return Session;
}

TStorageTestSession* AsTestSession(TZDRStorageSession* Session) {
  // An unchecked downcast: the session must really have been created as a TStorageTestSession.
  return static_cast<TStorageTestSession*>(Session);
}

// Cuts each UTF-16 unit to one char, so only ASCII names come through unchanged.
std::string Narrow(const WideString& s) { return std::string(s.begin(), s.end()); }

TStorageTestCursor::TStorageTestCursor(TStorageTestSession* Session, const WideString& Table) {
  this->Session = AsLocalSession(Session);
  TableName = Table;
}

namespace {

// An index whose build walks the records first, as the B-tree's does.
class TBuildingIndex : public managers_test::TTestIndex {
public:
  TBuildingIndex(TZDRBaseIndexManager* Manager, TScript& Script, const bool& Fails)
      : TTestIndex(Manager, Script), FFails(Fails) {}
  void CreateIndex(TZDRCursor& Cursor, TZDRIndexDef& Def) override {
    // The cursor is moved before the failure is raised, so a caller meets a failed build with its
    // position already lost.
    Cursor.SetToEnd();
    Cursor.CurrentRecordID = TZDRRecordID{};
    if (FFails) throw EZDRException(99002, "index build failed");
    TTestIndex::CreateIndex(Cursor, Def);
  }

private:
  // Refers to the table's flag, so setting IndexBuildFails after the index object exists still
  // works; the table must outlive the index.
  const bool& FFails;
};

}  // namespace

TStorageTestTable::TStorageTestTable(TZDRDatabaseData* DatabaseData) : TZDRTableData(DatabaseData) {
  IndexFactory = [this](TZDRBaseIndexManager& Manager) {
    return std::make_unique<TBuildingIndex>(&Manager, IndexScript, IndexBuildFails);
  };
}

void TStorageTestTable::CreateRecordManager() {
  Log.push_back("CreateRecordManager");
  auto records = std::make_unique<managers_test::TTestRecordManager>();
  // Set while the pointer still has its concrete type; Records() relies on that same type when it
  // casts RecordManager back.
  records->RecordSize = GetRecordSize();
  RecordManager = std::move(records);
}

void TStorageTestTable::CreateIndexManager(const TZDRIndexDefs& Defs) {
  Log.push_back("CreateIndexManager");
  TZDRTableData::CreateIndexManager(Defs);
}

void TStorageTestTable::CreateTable(TZDRCursor* Cursor, TZDRFieldDefs* FieldDefs, TZDRIndexDefs* IndexDefs,
                                    TZDRConstraintDefs* ConstraintDefs) {
  // Used for a null IndexDefs or ConstraintDefs. Cursor and FieldDefs are dereferenced
  // unconditionally and must not be null.
  const TZDRIndexDefs noIndexes;
  const TZDRConstraintDefs noConstraints;
  DefineTable(*Cursor, *FieldDefs, IndexDefs ? *IndexDefs : noIndexes,
              ConstraintDefs ? *ConstraintDefs : noConstraints);
}

void TStorageTestTable::EmptyAllIndexes(Integer SessionID) {
  Log.push_back("EmptyAllIndexes " + std::to_string(SessionID));
  TZDRTableData::EmptyAllIndexes(SessionID);
}

void TStorageTestTable::InitCursorLayout(TZDRCursor& Cursor) {
  Log.push_back("InitCursorLayout");
  TZDRTableData::InitCursorLayout(Cursor);
}

void TStorageTestTable::CreateSequenceManager() {
  Log.push_back("CreateSequenceManager");
  TZDRTableData::CreateSequenceManager();
}

void TStorageTestTable::SetFieldDefs(const TZDRFieldDefs& Defs) {
  Log.push_back("SetFieldDefs");
  TZDRTableData::SetFieldDefs(Defs);
}

void TStorageTestTable::SetConstraintDefs(const TZDRConstraintDefs& Defs) {
  Log.push_back("SetConstraintDefs");
  TZDRTableData::SetConstraintDefs(Defs);
}

void TStorageTestTable::CreateAutoincSequences() {
  Log.push_back("CreateAutoincSequences");
  TZDRTableData::CreateAutoincSequences();
}

Integer TStorageTestTable::NewObjectID() {
  // Without database data the first call gives 100 and the next 101.
  return DatabaseData() != nullptr ? TZDRTableData::NewObjectID() : NextObjectID++;
}

void TStorageTestTable::CheckCounterpartConstraint(TZDRAuxiliaryCursors&, const WideString& TableName,
                                                   const WideString& Name) {
  const std::string key = Narrow(TableName) + "." + Narrow(Name);
  // Logged before the throw, so a failing check still shows; table T and constraint FK give "check
  // T.FK".
  ForeignKeyLog.push_back("check " + key);
  if (key == FailingCheck) throw EZDRException(11486, "Error - table is not opened in exclusive mode");
}

void TStorageTestTable::DropCounterpartConstraint(TZDRAuxiliaryCursors&, const WideString& TableName,
                                                  const WideString& Name) {
  const std::string key = Narrow(TableName) + "." + Narrow(Name);
  ForeignKeyLog.push_back("drop " + key);
  if (key == FailingDrop) throw EZDRException(12364, "counterpart missing");
}

void TStorageTestTable::RenameTableInReferences(TZDRCursor&, const WideString& OldName, const WideString& NewName) {
  ForeignKeyLog.push_back("rename " + Narrow(OldName) + " to " + Narrow(NewName));
}
