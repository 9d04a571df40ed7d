/*
 * Manages the indexes of one table: their definitions, the index objects opened on them, and the
 * calls that carry each row change to every index. Index objects are opened on first use by object
 * id, kept in a list and found there again, and each holds its own copy of its definition.
 * Operations that create, empty or drop a tree close the object afterwards, so the next use opens
 * a new one from the manager's stored definition. Row changes are noted before the indexes are
 * touched, and each index's kept key paths are cleared after its own change. Moving from a current
 * record first reads that record again unless a kept path still vouches for it.
 */
#include "engine/storage/table/IndexManager.h"

#include <stdexcept>
#include <type_traits>

#include "engine/foundations/EngineMessages.h"
#include "engine/foundations/ZDRException.h"
#include "engine/storage/table/Cursor.h"
#include "engine/schema/MetaDefs.h"
#include "engine/storage/page/PageArray.h"
#include "engine/storage/page/PageManager.h"
#include "engine/storage/table/RecordManager.h"
#include "engine/storage/table/TableManagerOwner.h"

// ---- TZDRIndex ------------------------------------------------------------

namespace {

// Called from the TZDRIndex constructor's initializer list, so an index can't come into being
// without a manager and a table. The two codes tell which of them was null.
TZDRTableManagerOwner* TableOfManager(TZDRBaseIndexManager* Manager) {
  if (Manager == nullptr) throw EZDRException(11881, SNilPointer);
  if (Manager->TableData == nullptr) throw EZDRException(11882, SNilPointer);
  return Manager->TableData;
}

// Runs Action on the index and closes it afterwards, also when Action fails,
// so that the next use opens a fresh object.
template <class TAction>
auto WithClosedAfter(TZDRBaseIndexManager& Manager, Integer IndexID, TAction&& Action) {
  // Outside the try, as there is nothing to close when opening fails. The pointer dies with
  // CloseIndex, so Action must not let it or anything inside the index escape.
  TZDRIndex* Index = Manager.GetIndex(IndexID);
  try {
    // A void result can't be held in a variable while the index is closed, hence the separate
    // branch.
    if constexpr (std::is_void_v<decltype(Action(*Index))>) {
      Action(*Index);
      Manager.CloseIndex(IndexID);
    } else {
      auto Result = Action(*Index);
      Manager.CloseIndex(IndexID);
      return Result;
    }
  } catch (...) {
    Manager.CloseIndex(IndexID);
    throw;
  }
}

}  // namespace

TZDRIndex::TZDRIndex(TZDRBaseIndexManager* IndexManager)
    : IndexManager(IndexManager), TableData(TableOfManager(IndexManager)) {}

TZDRIndex::~TZDRIndex() = default;

// The index keeps a copy, not a reference, so later changes to the manager's definition don't
// reach it, nor its own changes the manager's. The copy is filled before it replaces the old one,
// so a failing Assign leaves the old one in place.
void TZDRIndex::TakeDef(const TZDRIndexDef& Def) {
  auto Copy = std::make_unique<TZDRIndexDef>();
  Copy->Assign(Def);
  IndexDef = std::move(Copy);
}

// With this answer GetRecordFromCurrent reads the current record again; an index that keeps paths
// overrides it.
bool TZDRIndex::HoldsKeyPath(Integer, const TZDRRecordID&) const { return false; }

// Takes one step of a new scan whose start bound is made from RecordBuffer and ColumnCount, and
// reports whether it found an entry. The entry's id is dropped, and the scan state is freed on
// both the normal and the failing way out.
bool TZDRIndex::HoldsKey(Integer SessionID, const void* RecordBuffer, Integer ColumnCount) {
  TZDRScanState* state = CreateScanState();
  const TZDRScanBound start{1, RecordBuffer, static_cast<Cardinal>(ColumnCount)};
  TZDRRecordID id;
  bool found = false;
  try {
    found = ScanNext(SessionID, true, state, id, RecordBuffer, nullptr, &start, true);
  } catch (...) {
    FreeScanState(state);
    throw;
  }
  FreeScanState(state);
  return found;
}

void TZDRIndex::CreateIndex(TZDRCursor&, TZDRIndexDef& Def) { TakeDef(Def); }

void TZDRIndex::CreateEmptyIndex(Integer, Integer, TZDRIndexDef& Def) { TakeDef(Def); }

void TZDRIndex::Open(const TZDRIndexDef& Def) { TakeDef(Def); }

bool TZDRIndex::CountKeyGroups(Integer /*SessionID*/, const std::vector<Integer>& /*FieldNos*/,
                               TZDRRecordBitmap* /*Bitmap*/, const TZDRKeyGroupSink& /*Sink*/) {
  return false;
}

TZDRIndexFactory& DefaultIndexFactory() {
  // Created on the first call, so it can be set during start-up in whatever order the modules
  // initialize. It is empty until someone assigns it through the returned reference.
  static TZDRIndexFactory Factory;
  return Factory;
}

// ---- TZDRBaseIndexManager -------------------------------------------------

TZDRBaseIndexManager::TZDRBaseIndexManager(TZDRTableManagerOwner* TableData, TZDRIndexFactory Factory)
    : TableData(TableData), IndexDefs(std::make_unique<TZDRIndexDefs>()), FFactory(std::move(Factory)) {}

TZDRBaseIndexManager::~TZDRBaseIndexManager() {
  // Open indexes refer to the definitions; they go first.
  Indexes.clear();
}

std::unique_ptr<TZDRIndex> TZDRBaseIndexManager::NewIndex() {
  // The manager's own factory wins. The default is looked up on each call, so one assigned after
  // this manager was made still counts.
  const TZDRIndexFactory& Factory = FFactory ? FFactory : DefaultIndexFactory();
  if (!Factory) throw std::logic_error("no index factory for the table's indexes");
  return Factory(*this);
}

TZDRIndexDef& TZDRBaseIndexManager::DefByID(Integer IndexID) const {
  // The reference returned points into IndexDefs and must not be used after that definition is
  // deleted.
  auto* Def = static_cast<TZDRIndexDef*>(IndexDefs->FindByID(IndexID));
  if (Def == nullptr) throw EZDRException(20018, "Index not found");
  return *Def;
}

void TZDRBaseIndexManager::LoadFromStream(TStream& Stream) {
  // Definitions come first and the page manager's part follows in the same stream; SaveToStream
  // must keep the same order.
  IndexDefs->LoadFromStream(Stream);
  if (TZDRPageManager* Pages = TableData->GetPageManager()) Pages->LoadFromStream(Stream);
}

void TZDRBaseIndexManager::SaveToStream(TStream& Stream) {
  IndexDefs->SaveToStream(Stream);
  if (TZDRPageManager* Pages = TableData->GetPageManager()) Pages->SaveToStream(Stream);
}

// Indexes already open keep the definition copies they were opened with.
void TZDRBaseIndexManager::AssignIndexDefs(const TZDRIndexDefs& Defs) { IndexDefs->Assign(Defs); }

Integer TZDRBaseIndexManager::FindIndexByColumns(const TZDRWideStringList* FieldNames,
                                                 const TZDRWideStringList* DescFields,
                                                 const TZDRWideStringList* CaseInsensitiveFields) const {
  // The :: reaches the free function, which this member's name would otherwise hide.
  return ::FindIndexByColumns(IndexDefs.get(), FieldNames, DescFields, CaseInsensitiveFields);
}

TZDRIndex* TZDRBaseIndexManager::FindOpenIndex(Integer IndexID) const {
  for (const auto& Index : Indexes)
    if (Index->IndexDef != nullptr && Index->IndexDef->ObjectID == IndexID) return Index.get();
  return nullptr;
}

TZDRIndex* TZDRBaseIndexManager::GetIndex(Integer IndexID) {
  if (TZDRIndex* Index = FindOpenIndex(IndexID)) return Index;
  return OpenIndex(IndexID);
}

// Doesn't look for an object already open under the id; GetIndex does that first. The new object
// joins the list only after Open succeeds, so a failure leaves nothing behind. The returned
// pointer stays valid while the list grows, until CloseIndex frees the object.
TZDRIndex* TZDRBaseIndexManager::OpenIndex(Integer IndexID) {
  const TZDRIndexDef& Def = DefByID(IndexID);
  std::unique_ptr<TZDRIndex> Index = NewIndex();
  Index->Open(Def);
  Indexes.push_back(std::move(Index));
  return Indexes.back().get();
}

void TZDRBaseIndexManager::CloseIndex(Integer IndexID) {
  for (auto It = Indexes.begin(); It != Indexes.end(); ++It)
    if ((*It)->IndexDef != nullptr && (*It)->IndexDef->ObjectID == IndexID) {
      Indexes.erase(It);
      return;
    }
}

void TZDRBaseIndexManager::ClearKeyPaths(Integer SessionID) {
  // A call with -1 also counts as a change of rows; one for a single session only reaches the
  // paths of the open indexes.
  if (SessionID == -1) NoteRowsChanged();
  for (const auto& Index : Indexes) Index->ClearKeyPaths(SessionID);
}

Integer TZDRBaseIndexManager::AddIndex(TZDRCursor& Cursor, TZDRIndexDef& IndexDef) {
  // The id must be set before the definition is copied into the list, because BuildIndex finds the
  // stored copy by it.
  IndexDef.ObjectID = TableData->NewObjectID();
  IndexDefs->Add()->Assign(IndexDef);
  BuildIndex(Cursor, IndexDef);
  return IndexDef.ObjectID;
}

void TZDRBaseIndexManager::BuildIndex(TZDRCursor& Cursor, TZDRIndexDef& IndexDef) {
  // The object builds the tree and is dropped; later uses open their own.
  try {
    std::unique_ptr<TZDRIndex> Index = NewIndex();
    Index->CreateIndex(Cursor, IndexDef);
  } catch (...) {
    // A failed build takes the definition off the list again, so no index stays listed without its
    // tree.
    const Integer Stored = IndexDefs->IndexOfID(IndexDef.ObjectID);
    if (Stored >= 0) IndexDefs->Delete(Stored);
    throw;
  }
  // CreateIndex worked on the caller's definition; what it changed there is copied to the stored
  // one, from which later opens start.
  if (auto* Stored = static_cast<TZDRIndexDef*>(IndexDefs->FindByID(IndexDef.ObjectID))) Stored->Assign(IndexDef);
}

void TZDRBaseIndexManager::CreateEmptyIndexes(Integer SessionID) {
  const Integer Count = IndexDefs->Count();
  if (Count == 0) return;
  TZDRPageArray Pages(0, 100, 1);
  TZDRTableChangeStamp Stamp;
  TableData->GetChangeStamp(Stamp);
  // One call allocates a page for each index, and page i goes to definition i: three indexes take
  // items 0 to 2.
  TableData->AllocPages(Pages, Count, false, SessionID, IndexPageKind, static_cast<Integer>(Stamp.ChangeCount),
                        true);
  for (Integer i = 0; i < Count; ++i) {
    TZDRIndexDef& Def = *IndexDefs->GetIndexDef(i);
    WithClosedAfter(*this, Def.ObjectID,
                    [&](TZDRIndex& Index) { Index.CreateEmptyIndex(SessionID, Pages.GetItem(i), Def); });
  }
}

void TZDRBaseIndexManager::DropIndex(Integer SessionID, Integer IndexID) {
  NoteRowsChanged();
  // The tree goes before the definition, since GetIndex needs the definition to open the index. If
  // dropping fails, the definition stays listed.
  WithClosedAfter(*this, IndexID, [&](TZDRIndex& Index) { Index.DropIndex(SessionID, false); });
  const Integer Stored = IndexDefs->IndexOfID(IndexID);
  if (Stored >= 0) IndexDefs->Delete(Stored);
}

// Takes the first definition each time, because DropIndex removes it and the rest move up. A
// failure ends the loop with the remaining indexes still in place.
void TZDRBaseIndexManager::DropAllIndexes(Integer SessionID) {
  while (IndexDefs->Count() > 0) DropIndex(SessionID, IndexDefs->GetIndexDef(0)->ObjectID);
}

void TZDRBaseIndexManager::EmptyIndex(Integer SessionID, Integer IndexID) {
  NoteRowsChanged();
  // Unlike DropIndex, the definition stays, which is why EmptyAllIndexes can walk the list by
  // position.
  WithClosedAfter(*this, IndexID, [&](TZDRIndex& Index) { Index.DropIndex(SessionID, true); });
}

void TZDRBaseIndexManager::EmptyAllIndexes(Integer SessionID) {
  for (Integer i = 0; i < IndexDefs->Count(); ++i) EmptyIndex(SessionID, IndexDefs->GetIndexDef(i)->ObjectID);
}

namespace {

TZDRBaseRecordManager& RecordsOf(TZDRTableManagerOwner& Table) {
  TZDRBaseRecordManager* Records = Table.GetRecordManager();
  if (Records == nullptr) throw std::logic_error("the table has no record manager");
  return *Records;
}

}  // namespace

void TZDRIndex::GetRecordFromCurrent(Integer SessionID, TZDRNavigationInfo& Info, TZDRBaseRecordManager& Records) {
  if (!Info.Bof && !Info.Eof) {
    // A path kept under the counts of now: no row changed, was undone or
    // committed since, so the record is there with the key the path leads
    // to, and the step needs neither a check nor the stored values.
    if (!HoldsKeyPath(SessionID, Info.RecordID)) {
      // The check runs on a copy, so Info keeps its own Mode for the index's step below.
      TZDRNavigationInfo Current = Info;
      Current.Mode = grmCurrent;
      Current.Bof = Current.Eof = false;
      Records.GetRecord(Current);
      if (Current.Status == 3) return;
    }
  }
  GetRecord(SessionID, Info);
}

void TZDRBaseIndexManager::GetRecord(Integer SessionID, TZDRNavigationInfo& Info) {
  TZDRIndex* Index = GetIndex(Info.IndexID);
  // Before the first or after the last record there is no current record to check, so the record
  // manager isn't needed.
  if (Info.Bof || Info.Eof) {
    Index->GetRecord(SessionID, Info);
    return;
  }
  Index->GetRecordFromCurrent(SessionID, Info, RecordsOf(*TableData));
}

void TZDRBaseIndexManager::InsertRecord(TZDRCursor& Cursor) {
  NoteRowsChanged();
  for (Integer i = 0; i < IndexDefs->Count(); ++i) {
    // Def is the manager's stored definition, while the index works on its own copy. A root page
    // set during the insert must be carried over, or an index opened later would start from the
    // old root.
    TZDRIndexDef& Def = *IndexDefs->GetIndexDef(i);
    TZDRIndex* Index = GetIndex(Def.ObjectID);
    Index->InsertRecord(Cursor);
    Index->ClearKeyPaths(-1);
    // The first record gives an index made without pages its root.
    if (Index->IndexDef->RootPageNo() != Def.RootPageNo()) Def.RootPageNo() = Index->IndexDef->RootPageNo();
  }
}

void TZDRBaseIndexManager::UpdateRecord(TZDRCursor& Cursor) {
  // Noted before the first index is touched, so it stands even when one of them fails part-way.
  NoteRowsChanged();
  for (Integer i = 0; i < IndexDefs->Count(); ++i) {
    TZDRIndex* Index = GetIndex(IndexDefs->GetIndexDef(i)->ObjectID);
    Index->UpdateRecord(Cursor);
    Index->ClearKeyPaths(-1);
  }
}

void TZDRBaseIndexManager::DeleteRecord(TZDRCursor& Cursor) {
  TZDRNavigationInfo Stored;
  Stored.SessionID = TableData->CursorSessionID(Cursor);
  Stored.Mode = grmCurrent;
  Stored.RecordID = Cursor.CurrentRecordID;
  Stored.RecordBuffer = Cursor.CurrentRecordBuffer;
  // Reads the stored record into the cursor's current buffer before any index is asked, so the
  // keys to delete come from the stored values and not from edits in that buffer. With status 3 no
  // index is touched and no change is noted.
  RecordsOf(*TableData).GetRecord(Stored);
  if (Stored.Status == 3) return;
  NoteRowsChanged();
  for (Integer i = 0; i < IndexDefs->Count(); ++i) {
    TZDRIndex* Index = GetIndex(IndexDefs->GetIndexDef(i)->ObjectID);
    Index->DeleteRecord(Cursor);
    Index->ClearKeyPaths(-1);
  }
}

Integer TZDRBaseIndexManager::CompareRecordKeys(Integer IndexID, const void* BufferA, const void* BufferB,
                                                Integer ColumnCount) {
  // Zero stands for all columns: for an index of three, 0 becomes 3, while 2 is passed on as it
  // is. The index is closed after the comparison, so a pointer to it from an earlier GetIndex is
  // no longer valid.
  if (ColumnCount == 0) {
    auto* Def = static_cast<TZDRIndexDef*>(IndexDefs->FindByID(IndexID));
    if (Def == nullptr) throw EZDRException::CreateFmt(11497, "Cannot find index by ID = %d", IndexID);
    ColumnCount = Def->GetColumnCount();
  }
  return WithClosedAfter(*this, IndexID,
                         [&](TZDRIndex& Index) { return Index.CompareRecordKeys(BufferA, BufferB, ColumnCount); });
}
