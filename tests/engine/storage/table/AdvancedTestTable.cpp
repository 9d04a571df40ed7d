#include "tests/engine/storage/table/AdvancedTestTable.h"

#include <cstring>
#include <stdexcept>

#include "engine/foundations/ZDRException.h"
#include "engine/sessions/LocalSession.h"
#include "engine/storage/btree/BTreeIndex.h"
#include "engine/storage/page/Page.h"
#include "engine/storage/table/FieldManager.h"
#include "engine/storage/table/IndexManager.h"
#include "engine/storage/table/SequenceManager.h"
#include "engine/storage/table/Transaction.h"

// ---- the copying page manager ---------------------------------------------------

TCopyingPageManager::TCopyingPageManager() { SetPageGeometry(4096, 0); }

Integer TCopyingPageManager::GetNewPageNo() {
  Integer number = 1;
  for (const auto& image : Images) {
    if (image.first != number) break;
    ++number;
  }
  Images[number].assign(PageSize, 0);
  return number;
}

void TCopyingPageManager::InitNewPage(TZDRPage& Page) {
  if (Page.Buffer == nullptr) Page.AllocBuffer();
}

void TCopyingPageManager::AddNewPage(TZDRPage& Page) { Page.PageNo = GetNewPageNo(); }

void TCopyingPageManager::FreePage(Integer PageNo) {
  if (Images.erase(PageNo) == 0) throw std::logic_error("freeing a page that is not allocated");
}

void TCopyingPageManager::ReadPage(TZDRPage* Page) {
  const auto it = Images.find(Page->PageNo);
  if (it == Images.end())
    std::memset(Page->Buffer, 0, PageSize);
  else
    std::memcpy(Page->Buffer, it->second.data(), PageSize);
}

void TCopyingPageManager::WritePage(TZDRPage* Page) {
  const auto it = Images.find(Page->PageNo);
  if (it == Images.end()) throw std::logic_error("writing a page that is not allocated");
  std::memcpy(it->second.data(), Page->Buffer, PageSize);
  ++Writes;
}

namespace {

constexpr Byte RowMagic[4] = {'R', 'O', 'W', '1'};
constexpr Byte StateMagic[4] = {'S', 'T', 'A', 'T'};
constexpr Integer DataStateType = 3;

class TByteWriter {
public:
  explicit TByteWriter(Byte* At) : FAt(At) {}
  void Put(UInt64 Value, int Bytes) {
    for (int i = 0; i < Bytes; ++i) *FAt++ = static_cast<Byte>(Value >> (8 * i));
  }

private:
  Byte* FAt;
};

class TByteReader {
public:
  explicit TByteReader(const Byte* At) : FAt(At) {}
  UInt64 Get(int Bytes) {
    UInt64 value = 0;
    for (int i = 0; i < Bytes; ++i) value |= UInt64(*FAt++) << (8 * i);
    return value;
  }

private:
  const Byte* FAt;
};

// One record per page, marked "ROW1"; a deleted record's page loses the mark
// and stays allocated. Physical order is page order.
class TPagedRecordManager : public TZDRBaseRecordManager {
public:
  TPagedRecordManager(TZDRTableData& Table, TCopyingPageManager& Pages) : FTable(Table), FPages(Pages) {}

  void Empty(Integer SessionID) override {
    for (Integer no = 1; no <= FPages.MaxPageNo(); ++no)
      if (ReadRow(SessionID, no, nullptr)) Unmark(SessionID, no);
    RecordCount = 0;
  }
  bool InsertRecord(const void* Buffer, TZDRRecordID& ID, Integer SessionID) override {
    TZDRPage* page = FTable.AllocPage(SessionID, DataStateType, State(), false);
    std::memcpy(page->GetData(), RowMagic, 4);
    std::memcpy(page->GetData() + 4, Buffer, static_cast<size_t>(RecordSize));
    ID = TZDRRecordID{page->PageNo, 0};
    FTable.ReleasePage(page);
    ++RecordCount;
    return true;
  }
  bool UpdateRecord(const void* Buffer, const TZDRRecordID& ID, Integer SessionID) override {
    if (!ReadRow(SessionID, ID.PageNo, nullptr)) return false;
    TZDRPage* page = FTable.GetPage(SessionID, ID.PageNo, DataStateType, State(), true, true);
    std::memcpy(page->GetData() + 4, Buffer, static_cast<size_t>(RecordSize));
    FTable.ReleasePage(page);
    return true;
  }
  bool DeleteRecord(const TZDRRecordID& ID, Integer SessionID) override {
    if (!ReadRow(SessionID, ID.PageNo, nullptr)) return false;
    Unmark(SessionID, ID.PageNo);
    --RecordCount;
    return true;
  }
  bool RecordExists(const TZDRRecordID& ID, Integer SessionID) override {
    return ReadRow(SessionID, ID.PageNo, nullptr);
  }
  void GetRecord(TZDRNavigationInfo& Info) override {
    const Integer last = FPages.MaxPageNo();
    Integer from;
    Integer step;
    if (Info.Bof || Info.Eof) {
      from = Info.Bof ? 1 : last;
      step = Info.Bof ? 1 : -1;
      if (Info.Mode == grmCurrent) {
        Info.Status = Info.Bof ? 1 : 2;
        return;
      }
    } else if (Info.Mode == grmCurrent) {
      Info.Status = ReadRow(Info.SessionID, Info.RecordID.PageNo, Info.RecordBuffer) ? 0 : 3;
      return;
    } else {
      step = Info.Mode == grmNext ? 1 : -1;
      from = static_cast<Integer>(Info.RecordID.PageNo) + step;
    }
    for (Integer no = from; no >= 1 && no <= last; no += step) {
      if (ReadRow(Info.SessionID, no, Info.RecordBuffer)) {
        Info.RecordID = TZDRRecordID{no, 0};
        Info.Status = 0;
        return;
      }
    }
    Info.Status = step > 0 ? 2 : 1;
  }
  Int64 GetRecNo(const TZDRRecordID& ID, Integer SessionID) override {
    Int64 number = 0;
    for (Integer no = 1; no <= static_cast<Integer>(ID.PageNo); ++no)
      if (ReadRow(SessionID, no, nullptr)) ++number;
    return number;
  }

private:
  Integer State() { return static_cast<Integer>(FTable.ChangeStamp().ChangeCount); }
  bool ReadRow(Integer SessionID, Integer PageNo, void* Buffer) {
    if (!FPages.IsAllocated(PageNo)) return false;
    TZDRPage* page = FTable.GetPage(SessionID, PageNo, DataStateType, State(), true, false);
    const bool isRow = std::memcmp(page->GetData(), RowMagic, 4) == 0;
    if (isRow && Buffer != nullptr) std::memcpy(Buffer, page->GetData() + 4, static_cast<size_t>(RecordSize));
    FTable.ReleasePage(page);
    return isRow;
  }
  void Unmark(Integer SessionID, Integer PageNo) {
    TZDRPage* page = FTable.GetPage(SessionID, PageNo, DataStateType, State(), true, true);
    std::memset(page->GetData(), 0, 4);
    FTable.ReleasePage(page);
  }

  TZDRTableData& FTable;
  TCopyingPageManager& FPages;
};

}  // namespace

// ---- the table ------------------------------------------------------------------

TAdvancedTestTable::TAdvancedTestTable(TZDRDatabaseData* DatabaseData, std::shared_ptr<TAdvancedTestStore> Store,
                                       Integer WaitTime)
    : TZDRAdvancedTableData(DatabaseData), Store(Store ? std::move(Store) : std::make_shared<TAdvancedTestStore>()) {
  IndexFactory = [](TZDRBaseIndexManager& Manager) { return std::make_unique<TZDRBTreeIndex>(&Manager); };
  TZDRLockParams params;
  params.RetryCount = WaitTime;
  params.Delay = 1;
  LockManager = std::make_unique<TZDRTableLockManager>(this, false, params);
  LockManager->TickCount = [this] { return Clock; };
  LockManager->SleepFor = [this](Cardinal Milliseconds) { Clock += Milliseconds; };
}

void TAdvancedTestTable::GetChangeStamp(TZDRTableChangeStamp& Stamp) {
  ++StampReads;
  Stamp = Store->Stamp;
}

void TAdvancedTestTable::SaveChangeStamp() {
  ++StampSaves;
  Store->Stamp = ChangeStamp();
}

void TAdvancedTestTable::CreateRecordManager() {
  auto records =
      std::make_unique<TPagedRecordManager>(*this, static_cast<TCopyingPageManager&>(*GetPageManager()));
  records->RecordSize = GetRecordSize();
  RecordManager = std::move(records);
}

void TAdvancedTestTable::CreateTable(TZDRCursor* Cursor, TZDRFieldDefs* FieldDefs, TZDRIndexDefs* IndexDefs,
                                     TZDRConstraintDefs* ConstraintDefs) {
  const TZDRIndexDefs noIndexes;
  const TZDRConstraintDefs noConstraints;
  DefineTable(*Cursor, *FieldDefs, IndexDefs ? *IndexDefs : noIndexes,
              ConstraintDefs ? *ConstraintDefs : noConstraints);
  const Integer session = CursorSessionID(*Cursor);
  TZDRPage* page = AllocPage(session, DataStateType, static_cast<Integer>(ChangeStamp().ChangeCount), false);
  Store->StatePageNo = page->PageNo;
  ReleasePage(page);
  WriteTableState(session);
  PublishChange(topNone, 0);
  Opened = true;
}

void TAdvancedTestTable::OpenLike(TAdvancedTestTable& Other) {
  SetTableName(Other.TableName());
  CreateSequenceManager();
  SequenceManager->SequenceDefs->Assign(*Other.SequenceManager->SequenceDefs);
  SetFieldDefs(*Other.GetFieldDefs());
  // The definitions keep the other object's ids, as a stored table's do.
  for (Integer i = 0; i < GetFieldDefs()->Count(); ++i)
    GetFieldDefs()->GetFieldDef(i)->ObjectID = Other.GetFieldDefs()->GetFieldDef(i)->ObjectID;
  CreateIndexManager(*Other.GetIndexDefs());
  for (Integer i = 0; i < GetIndexDefs()->Count(); ++i)
    GetIndexDefs()->GetIndexDef(i)->ObjectID = Other.GetIndexDefs()->GetIndexDef(i)->ObjectID;
  SetConstraintDefs(*Other.GetConstraintDefs());
  CreateRecordManager();
  Opened = true;
}

void TAdvancedTestTable::ReadTableState(Integer SessionID) {
  ++StateReads;
  StateReadSessions.push_back(SessionID);
  if (FailStateRead) {
    FailStateRead = false;
    throw EZDRException(99101, "state read failed");
  }
  TZDRAdvancedTableData::ReadTableState(SessionID);
  if (Store->StatePageNo < 0) return;
  TZDRPage* page = GetPage(SessionID, Store->StatePageNo, DataStateType,
                           static_cast<Integer>(ChangeStamp().ChangeCount), true, false);
  std::vector<Byte> image(page->GetData(), page->GetData() + page->GetDataSize());
  ReleasePage(page);
  if (std::memcmp(image.data(), StateMagic, 4) != 0) throw EZDRException(99102, "state page damaged");
  TByteReader in(image.data() + 4);
  RecordManager->RecordCount = static_cast<Int64>(in.Get(8));
  const Integer sequences = static_cast<Integer>(in.Get(4));
  for (Integer i = 0; i < sequences; ++i) {
    const Integer id = static_cast<Integer>(in.Get(4));
    const Int64 value = static_cast<Int64>(in.Get(8));
    for (Integer s = 0; s < SequenceManager->SequenceDefs->Count(); ++s) {
      TZDRSequenceDef* def = SequenceManager->SequenceDefs->GetSequenceDef(s);
      if (def->ObjectID == id) def->CurrentValue = value;
    }
  }
  const Integer indexes = static_cast<Integer>(in.Get(4));
  for (Integer i = 0; i < indexes; ++i) {
    const Integer id = static_cast<Integer>(in.Get(4));
    const Integer root = static_cast<Integer>(in.Get(4));
    if (auto* def = static_cast<TZDRIndexDef*>(GetIndexDefs()->FindByID(id))) {
      IndexManager->CloseIndex(id);
      def->RootPageNo() = root;
    }
  }
}

void TAdvancedTestTable::WriteTableState(Integer SessionID) {
  ++StateWrites;
  if (FailStateWrite) throw EZDRException(99103, "state write failed");
  TZDRPage* page = GetPage(SessionID, Store->StatePageNo, DataStateType,
                           static_cast<Integer>(ChangeStamp().ChangeCount), true, true);
  std::memcpy(page->GetData(), StateMagic, 4);
  TByteWriter out(page->GetData() + 4);
  out.Put(static_cast<UInt64>(RecordManager->RecordCount), 8);
  const TZDRSequenceDefs& sequences = *SequenceManager->SequenceDefs;
  out.Put(static_cast<UInt64>(sequences.Count()), 4);
  for (Integer s = 0; s < sequences.Count(); ++s) {
    out.Put(static_cast<Cardinal>(sequences.GetSequenceDef(s)->ObjectID), 4);
    out.Put(static_cast<UInt64>(sequences.GetSequenceDef(s)->CurrentValue), 8);
  }
  const TZDRIndexDefs& indexes = *GetIndexDefs();
  out.Put(static_cast<UInt64>(indexes.Count()), 4);
  for (Integer i = 0; i < indexes.Count(); ++i) {
    out.Put(static_cast<Cardinal>(indexes.GetIndexDef(i)->ObjectID), 4);
    out.Put(static_cast<Cardinal>(indexes.GetIndexDef(i)->RootPageNo()), 4);
  }
  ReleasePage(page);
}

void TAdvancedTestTable::EmptyRecords(Integer SessionID) { RecordManager->Empty(SessionID); }

// ---- sessions and cursors -------------------------------------------------------

void StartTestTransaction(TStorageTestSession& Session, TZDRDatabaseData* Database) {
  Session.Transaction = TZDROwned<TZDRTransaction>(new TZDRTransaction(&Session, Database),
                                                    [](TZDRTransaction* T) { delete T; });
}

void CommitTestTransaction(TStorageTestSession& Session) {
  Session.Transaction->Commit(false);
  Session.Transaction.reset();
}

void RollbackTestTransaction(TStorageTestSession& Session) {
  Session.Transaction->Rollback();
  Session.Transaction.reset();
}

TAdvancedTestCursor::TAdvancedTestCursor(TStorageTestSession& Session, TZDRTableData& Table) {
  this->Session = &Session;
  TableName = Table.TableName();
  TableData = &Table;
  Attached = true;
  if (Table.GetFieldDefs() != nullptr) {
    FieldDefs = std::make_unique<TZDRFieldDefs>();
    FieldDefs->Assign(*Table.GetFieldDefs());
    ComputeRecordSizes();
    CurrentRecordBuffer = AllocRecordBuffer();
    InitRecordBuffer(CurrentRecordBuffer, false);
    Table.AttachCursor(this);
  }
}

TAdvancedTestCursor::~TAdvancedTestCursor() {
  if (CurrentRecordBuffer != nullptr) {
    try {
      TableData->DetachCursor(this);
    } catch (...) {
    }
    FreeRecordBuffer(CurrentRecordBuffer);
  }
}
