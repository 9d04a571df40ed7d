/*
 * Stores one table's rows, state and change stamp on simulated disk pages, so that several table
 * objects can act as separate processes over the same data. A row operation goes from the record
 * manager to the table's GetPage or AllocPage, and page images are copied to or from a map or a
 * real file when the page managers are asked to read or write. Row count, last row page, sequence
 * values and index roots travel together through one state page, whose number the shared store
 * holds. That page must exist before state can be written, so table creation allocates it first.
 * The helpers at the end build a sample table, scan it and drive transactions.
 */
#include "tests/engine/storage/table/AdvancedTestTable.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "engine/foundations/DataTypes.h"
#include "engine/foundations/ZDRException.h"
#include "engine/sessions/LocalSession.h"
#include "engine/storage/btree/BTreeIndex.h"
#include "engine/storage/page/Page.h"
#include "engine/storage/table/FieldManager.h"
#include "engine/storage/table/IndexManager.h"
#include "engine/storage/table/SequenceManager.h"
#include "engine/storage/table/Transaction.h"
#include "tests/engine/storage/table/ManagerTestSupport.h"

// ---- the copying page manager ---------------------------------------------------

TCopyingPageManager::TCopyingPageManager(Word PageSize) { SetPageGeometry(PageSize, 0); }

// The image is created zeroed here, so the number counts as allocated before anything is written
// to it. With pages 1 to 3 handed out and 2 and then 1 freed, the next calls give 1, 2 and 4.
// Numbering starts at 1, which leaves 0 free to mean that there are no pages.
Integer TCopyingPageManager::GetNewPageNo() {
  Integer number;
  if (!FFreeNumbers.empty()) {
    number = *FFreeNumbers.begin();
    FFreeNumbers.erase(FFreeNumbers.begin());
  } else {
    number = FNextNumber++;
  }
  Images[number].assign(PageSize, 0);
  return number;
}

// A buffer that is already there is kept with its contents; nothing is cleared here.
void TCopyingPageManager::InitNewPage(TZDRPage& Page) {
  if (Page.Buffer == nullptr) Page.AllocBuffer();
}

void TCopyingPageManager::AddNewPage(TZDRPage& Page) { Page.PageNo = GetNewPageNo(); }

void TCopyingPageManager::FreePage(Integer PageNo) {
  // Erasing doubles as the check: a second free of the same page finds no image and throws before
  // the number can enter the free set again.
  if (Images.erase(PageNo) == 0) throw std::logic_error("freeing a page that is not allocated");
  FFreeNumbers.insert(PageNo);
}

// Reading a page with no image gives zeros instead of an error, while WritePage throws for the
// same page. The caller must supply a buffer of at least PageSize bytes.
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
  // Counted after the copy, so a refused write does not show in the total.
  ++Writes;
}

// ---- the file page manager --------------------------------------------------------

TFilePageManager::TFilePageManager(const std::string& Path, Word PageSize) : TCopyingPageManager(PageSize), FPath(Path) {
  // An existing file is left as it is, so a second process can join a table already in use. A new
  // one gets a zeroed page 0: its next page number reads as 0, MaxPageNo turns that into 0, and
  // the first page handed out is 1.
  if (!std::filesystem::exists(FPath)) {
    std::ofstream create(FPath, std::ios::binary);
    const std::vector<Byte> header(PageSize, 0);
    create.write(reinterpret_cast<const char*>(header.data()), static_cast<std::streamsize>(header.size()));
  }
}

std::vector<Byte> TFilePageManager::ReadAt(Int64 Offset, size_t Size) const {
  std::vector<Byte> bytes(Size, 0);
  // The stream is opened anew for each read, so nothing buffered by an earlier call hides what
  // another process has written since.
  std::ifstream in(FPath, std::ios::binary);
  in.seekg(Offset);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(Size));
  return bytes;  // what lies past the end reads as zeros
}

void TFilePageManager::WriteAt(Int64 Offset, const Byte* Data, size_t Size) {
  // Opening for both input and output keeps the present contents; output alone would truncate the
  // file. This mode does not create a missing file, and a failed open ends in the throw below.
  // Writing past the end makes the file grow.
  std::fstream out(FPath, std::ios::binary | std::ios::in | std::ios::out);
  out.seekp(Offset);
  out.write(reinterpret_cast<const char*>(Data), static_cast<std::streamsize>(Size));
  if (!out) throw std::runtime_error("test page file cannot be written");
}

// The header holds the next number to hand out, low byte first, so the highest page is one less: a
// stored 6 means pages 1 to 5. The test for a positive value keeps a fresh header of 0 from giving
// -1.
Integer TFilePageManager::MaxPageNo() const {
  const std::vector<Byte> next = ReadAt(0, 4);
  const Integer value = static_cast<Integer>(Cardinal(next[0]) | Cardinal(next[1]) << 8 | Cardinal(next[2]) << 16 |
                                             Cardinal(next[3]) << 24);
  return value > 0 ? value - 1 : 0;
}

// On a fresh file number is 1 and the header becomes 2, after which MaxPageNo gives 1. The page is
// then filled with zeros on disk, which extends the file to cover it.
Integer TFilePageManager::GetNewPageNo() {
  const Integer number = MaxPageNo() + 1;
  const Cardinal next = static_cast<Cardinal>(number + 1);
  const Byte bytes[4] = {Byte(next), Byte(next >> 8), Byte(next >> 16), Byte(next >> 24)};
  WriteAt(0, bytes, 4);
  const std::vector<Byte> zeros(PageSize, 0);
  // Widened to 64 bits before multiplying, so that the offset of a high page does not overflow a
  // 32-bit product.
  WriteAt(Int64(number) * PageSize, zeros.data(), zeros.size());
  return number;
}

// The header is not touched, so the number still counts as allocated afterwards. The zeros remove
// any row mark, and row scans then pass over the page.
void TFilePageManager::FreePage(Integer PageNo) {
  const std::vector<Byte> zeros(PageSize, 0);
  WriteAt(Int64(PageNo) * PageSize, zeros.data(), zeros.size());
}

void TFilePageManager::ReadPage(TZDRPage* Page) {
  const std::vector<Byte> image = ReadAt(Int64(Page->PageNo) * PageSize, PageSize);
  std::memcpy(Page->Buffer, image.data(), PageSize);
}

void TFilePageManager::WritePage(TZDRPage* Page) {
  WriteAt(Int64(Page->PageNo) * PageSize, Page->Buffer, PageSize);
  ++Writes;
}

// The stamp takes bytes 4 to 19 of page 0, directly behind the next page number: four bytes of
// change count, four single-byte fields, then eight bytes of time. WriteStamp must keep the same
// layout.
void TFilePageManager::ReadStamp(TZDRTableChangeStamp& Stamp) const {
  const std::vector<Byte> b = ReadAt(4, 16);
  Stamp.ChangeCount = Cardinal(b[0]) | Cardinal(b[1]) << 8 | Cardinal(b[2]) << 16 | Cardinal(b[3]) << 24;
  Stamp.StructureChangeCount = b[4];
  Stamp.Flags = b[5];
  Stamp.Reserved = b[6];
  Stamp.LastOperation = b[7];
  // The time is copied as it lies in memory, unlike the change count, whose byte order is fixed by
  // the shifts.
  std::memcpy(&Stamp.LastChangeTime, b.data() + 8, 8);
}

void TFilePageManager::WriteStamp(const TZDRTableChangeStamp& Stamp) {
  Byte b[16];
  for (int i = 0; i < 4; ++i) b[i] = static_cast<Byte>(Stamp.ChangeCount >> (8 * i));
  b[4] = Stamp.StructureChangeCount;
  b[5] = Stamp.Flags;
  b[6] = Stamp.Reserved;
  b[7] = Stamp.LastOperation;
  std::memcpy(b + 8, &Stamp.LastChangeTime, 8);
  // Starts at offset 4 so that the next page number in front of the stamp stays untouched.
  WriteAt(4, b, 16);
}

namespace {

constexpr Byte RowMagic[4] = {'R', 'O', 'W', 'S'};
constexpr Byte StateMagic[4] = {'S', 'T', 'A', 'T'};
// The same type value goes with each page request in this code, for row pages and for the state
// page alike.
constexpr Integer DataStateType = 3;

// Writes integers low byte first and moves its pointer along, so the order of the calls is the
// layout. It knows no end: the caller must make sure that the target has room.
class TByteWriter {
public:
  explicit TByteWriter(Byte* At) : FAt(At) {}
  // Put(258, 4) stores the bytes 2, 1, 0, 0. Bytes may be at most 8, the width of the value.
  void Put(UInt64 Value, int Bytes) {
    for (int i = 0; i < Bytes; ++i) *FAt++ = static_cast<Byte>(Value >> (8 * i));
  }

private:
  Byte* FAt;
};

class TByteReader {
public:
  explicit TByteReader(const Byte* At) : FAt(At) {}
  // Each byte is widened before the shift, since shifting an int by 32 or more is undefined. The
  // result is unsigned: a -1 stored in four bytes comes back as 4294967295 and becomes -1 again
  // when the caller casts it to Integer.
  UInt64 Get(int Bytes) {
    UInt64 value = 0;
    for (int i = 0; i < Bytes; ++i) value |= UInt64(*FAt++) << (8 * i);
    return value;
  }

private:
  const Byte* FAt;
};

// Records in slots of pages marked "ROWS": a count of slots used (Word),
// then the slots, each a live byte and the record. A record id is (page,
// slot); physical order is page order, then slot order. New records go into
// the last page while it has room (LastPage is part of the table's state); a
// deleted record's slot stays, dead.
class TPagedRecordManager : public TZDRBaseRecordManager {
public:
  TPagedRecordManager(TZDRTableData& Table, TCopyingPageManager& Pages, Integer RecordSize)
      : FTable(Table), FPages(Pages) {
    this->RecordSize = RecordSize;
    FSlotSize = RecordSize + 1;
    // Six bytes go to the page header, four for the mark and two for the slot count. With a page
    // of 4096 bytes and records of 20, a slot takes 21 bytes and 4090 / 21 gives 194 slots.
    FSlotsPerPage = (Pages.PageSize - 6) / FSlotSize;
    if (FSlotsPerPage < 1) throw std::logic_error("record larger than a page");
  }

  // Marks each used slot dead but keeps the slot counts and LastPage, so later inserts go on
  // behind the dead slots and do not reuse them. Index pages and the state page lack the row mark
  // and are skipped.
  void Empty(Integer SessionID) override {
    for (Integer no = 1; no <= FPages.MaxPageNo(); ++no) {
      if (!IsRowPage(SessionID, no)) continue;
      // The last argument is true where the page is fetched to be changed and false where it is
      // just read. Each page obtained must be given back with ReleasePage.
      TZDRPage* page = FTable.GetPage(SessionID, no, DataStateType, State(), true, true);
      const Integer used = UsedSlots(page);
      for (Integer slot = 0; slot < used; ++slot) page->GetData()[6 + slot * FSlotSize] = 0;
      FTable.ReleasePage(page);
    }
    RecordCount = 0;
  }
  bool InsertRecord(const void* Buffer, TZDRRecordID& ID, Integer SessionID) override {
    TZDRPage* page = nullptr;
    // LastPage is -1 until the first insert, and the page it names may have lost its row mark
    // since; in both cases a new page is started.
    if (LastPage > 0 && IsRowPage(SessionID, LastPage)) {
      page = FTable.GetPage(SessionID, LastPage, DataStateType, State(), true, true);
      // A full page is given back before another is allocated. With 194 slots per page, the 195th
      // insert takes this way.
      if (UsedSlots(page) >= FSlotsPerPage) {
        FTable.ReleasePage(page);
        page = nullptr;
      }
    }
    if (page == nullptr) {
      page = FTable.AllocPage(SessionID, DataStateType, State(), false);
      // The mark and a zero count turn the new page into a row page; without the mark, scans and
      // lookups would pass it by.
      std::memcpy(page->GetData(), RowMagic, 4);
      SetUsedSlots(page, 0);
      LastPage = page->PageNo;
    }
    // The count of used slots is also the index of the first untouched one, because slots are
    // filled in order and dead ones still count.
    const Integer slot = UsedSlots(page);
    Byte* at = page->GetData() + 6 + slot * FSlotSize;
    at[0] = 1;
    std::memcpy(at + 1, Buffer, static_cast<size_t>(RecordSize));
    SetUsedSlots(page, slot + 1);
    ID = TZDRRecordID{page->PageNo, static_cast<Word>(slot)};
    FTable.ReleasePage(page);
    ++RecordCount;
    return true;
  }
  // ReadRow without a buffer serves as a test that the row is live. A dead slot or a page that is
  // not a row page gives false, and nothing is changed.
  bool UpdateRecord(const void* Buffer, const TZDRRecordID& ID, Integer SessionID) override {
    if (!ReadRow(SessionID, ID, nullptr)) return false;
    TZDRPage* page = FTable.GetPage(SessionID, static_cast<Integer>(ID.PageNo), DataStateType, State(), true, true);
    std::memcpy(page->GetData() + 6 + ID.PageItemNo * FSlotSize + 1, Buffer, static_cast<size_t>(RecordSize));
    FTable.ReleasePage(page);
    return true;
  }
  // Clears just the live byte, so the other rows keep their slots and their record ids stay valid.
  // Deleting the same id again fails the ReadRow test and does not lower RecordCount twice.
  bool DeleteRecord(const TZDRRecordID& ID, Integer SessionID) override {
    if (!ReadRow(SessionID, ID, nullptr)) return false;
    TZDRPage* page = FTable.GetPage(SessionID, static_cast<Integer>(ID.PageNo), DataStateType, State(), true, true);
    page->GetData()[6 + ID.PageItemNo * FSlotSize] = 0;
    FTable.ReleasePage(page);
    --RecordCount;
    return true;
  }
  bool RecordExists(const TZDRRecordID& ID, Integer SessionID) override { return ReadRow(SessionID, ID, nullptr); }
  // Status is 0 for a row found, 1 for the beginning, 2 for the end and 3 when the current row is
  // gone. A move reads its start from Bof, Eof or RecordID and stores the new RecordID, but leaves
  // clearing Bof to the caller.
  void GetRecord(TZDRNavigationInfo& Info) override {
    // Runs before this call has fetched a page, so the hook holds up no page of this read. The
    // cast requires FTable to be a TAdvancedTestTable.
    if (auto& hook = static_cast<TAdvancedTestTable&>(FTable).OnRowRead) hook(Info.SessionID);
    if (!Info.Bof && !Info.Eof && Info.Mode == grmCurrent) {
      Info.Status = ReadRow(Info.SessionID, Info.RecordID, Info.RecordBuffer) ? 0 : 3;
      return;
    }
    if ((Info.Bof || Info.Eof) && Info.Mode == grmCurrent) {
      Info.Status = Info.Bof ? 1 : 2;
      return;
    }
    // At either end the direction follows from the position and not from Mode: from Bof the search
    // runs forward, from Eof backward.
    const bool forward = Info.Bof || (!Info.Eof && Info.Mode == grmNext);
    Integer no;
    Integer slot;
    if (Info.Bof || Info.Eof) {
      no = Info.Bof ? 1 : FPages.MaxPageNo();
      slot = Info.Bof ? 0 : FSlotsPerPage - 1;
    } else {
      no = static_cast<Integer>(Info.RecordID.PageNo);
      // From page 3, slot 7 the search begins at slot 8 or slot 6. A result of -1 or one past the
      // used slots is fine: the inner loop then does not run and the search moves to the
      // neighbouring page.
      slot = Info.RecordID.PageItemNo + (forward ? 1 : -1);
    }
    const Integer step = forward ? 1 : -1;
    // The step also resets slot to the near end of the next page, and it runs after a skipped page
    // too.
    for (; no >= 1 && no <= FPages.MaxPageNo(); no += step, slot = forward ? 0 : FSlotsPerPage - 1) {
      if (!IsRowPage(Info.SessionID, no)) continue;
      TZDRPage* page = FTable.GetPage(Info.SessionID, no, DataStateType, State(), true, false);
      const Integer used = UsedSlots(page);
      // Going backward, slot starts at the last possible place, which may lie beyond what the page
      // has used. An empty page makes it -1, and the inner loop is passed over.
      if (!forward && slot >= used) slot = used - 1;
      for (; slot >= 0 && slot < used; slot += step) {
        const Byte* at = page->GetData() + 6 + slot * FSlotSize;
        if (at[0] == 0) continue;
        // A null buffer is allowed and makes this a pure move to the next live row.
        if (Info.RecordBuffer != nullptr) std::memcpy(Info.RecordBuffer, at + 1, static_cast<size_t>(RecordSize));
        Info.RecordID = TZDRRecordID{no, static_cast<Word>(slot)};
        Info.Status = 0;
        FTable.ReleasePage(page);
        return;
      }
      FTable.ReleasePage(page);
    }
    // No live row was left in that direction. RecordID still names the row the search started
    // from.
    Info.Status = forward ? 2 : 1;
  }
  // Counts live rows from the start up to ID, so the first row has number 1 and the cost grows
  // with the position. When ID is not among the live rows, the result is the number of rows
  // passed, which is the total.
  Int64 GetRecNo(const TZDRRecordID& ID, Integer SessionID) override {
    Int64 number = 0;
    TZDRNavigationInfo info;
    info.SessionID = SessionID;
    info.Bof = true;
    info.Mode = grmNext;
    for (;;) {
      GetRecord(info);
      if (info.Status != 0) return number;
      ++number;
      if (info.RecordID.PageNo == ID.PageNo && info.RecordID.PageItemNo == ID.PageItemNo) return number;
      info.Bof = false;
    }
  }

  // The page that the next insert tries first. WriteTableState saves it and ReadTableState
  // restores it, so another object over the same store goes on filling the same page.
  Integer LastPage = -1;

private:
  // Asked again for each page request, so that a request carries the change count of that moment
  // and not one kept from earlier.
  Integer State() { return static_cast<Integer>(FTable.ChangeStamp().ChangeCount); }
  // The count lies low byte first behind the four-byte mark: 300 is stored as 44 and 1.
  static Integer UsedSlots(const TZDRPage* Page) { return Page->GetData()[4] | Page->GetData()[5] << 8; }
  static void SetUsedSlots(TZDRPage* Page, Integer Used) {
    Page->GetData()[4] = static_cast<Byte>(Used);
    Page->GetData()[5] = static_cast<Byte>(Used >> 8);
  }
  // Allocation is tested first, so an id with a page number out of range gives false without a
  // page request. The mark is read through the table's pages and not from the page manager's
  // images, which may lag behind the cache.
  bool IsRowPage(Integer SessionID, Integer PageNo) {
    if (!FPages.IsAllocated(PageNo)) return false;
    TZDRPage* page = FTable.GetPage(SessionID, PageNo, DataStateType, State(), true, false);
    const bool rows = std::memcmp(page->GetData(), RowMagic, 4) == 0;
    FTable.ReleasePage(page);
    return rows;
  }
  bool ReadRow(Integer SessionID, const TZDRRecordID& ID, void* Buffer) {
    const Integer no = static_cast<Integer>(ID.PageNo);
    if (!IsRowPage(SessionID, no)) return false;
    TZDRPage* page = FTable.GetPage(SessionID, no, DataStateType, State(), true, false);
    const Byte* at = page->GetData() + 6 + ID.PageItemNo * FSlotSize;
    // The slot number is compared first, so the live byte is not read for a slot beyond the used
    // ones.
    const bool live = ID.PageItemNo < UsedSlots(page) && at[0] != 0;
    if (live && Buffer != nullptr) std::memcpy(Buffer, at + 1, static_cast<size_t>(RecordSize));
    FTable.ReleasePage(page);
    return live;
  }

  TZDRTableData& FTable;
  TCopyingPageManager& FPages;
  Integer FSlotSize;
  Integer FSlotsPerPage;
};

}  // namespace

// ---- the table ------------------------------------------------------------------

TAdvancedTestTable::TAdvancedTestTable(TZDRDatabaseData* DatabaseData, std::shared_ptr<TAdvancedTestStore> Store,
                                       Integer WaitTime)
    : TZDRAdvancedTableData(DatabaseData), Store(Store ? std::move(Store) : std::make_shared<TAdvancedTestStore>()) {
  IndexFactory = [](TZDRBaseIndexManager& Manager) { return std::make_unique<TZDRBTreeIndex>(&Manager); };
  TZDRLockParams params;
  // Retries times a delay of 1 make up the waiting time, so 50 stands for 50 milliseconds.
  params.RetryCount = WaitTime;
  params.Delay = 1;
  LockManager = std::make_unique<TZDRTableLockManager>(this, false, params);
  // Both functions work on the Clock member: a sleep just adds to it, so lock timeouts pass
  // without real waiting. They capture this, so the table must stay at its address.
  LockManager->TickCount = [this] { return Clock; };
  LockManager->SleepFor = [this](Cardinal Milliseconds) { Clock += Milliseconds; };
}

void TAdvancedTestTable::GetChangeStamp(TZDRTableChangeStamp& Stamp) {
  ++StampReads;
  // The file's stamp is first copied into the store, so the objects sharing the store also come to
  // see what another process has saved.
  if (Store->StampFile != nullptr) Store->StampFile->ReadStamp(Store->Stamp);
  Stamp = Store->Stamp;
}

void TAdvancedTestTable::SaveChangeStamp() {
  ++StampSaves;
  Store->Stamp = ChangeStamp();
  if (Store->StampFile != nullptr) Store->StampFile->WriteStamp(Store->Stamp);
}

// The cast requires a page manager of the copying kind, such as the file one derived from it. The
// record size is taken once, here, so it must be settled by now.
void TAdvancedTestTable::CreateRecordManager() {
  RecordManager = std::make_unique<TPagedRecordManager>(*this, static_cast<TCopyingPageManager&>(*GetPageManager()),
                                                        GetRecordSize());
}

// IndexDefs and ConstraintDefs may be null and then count as empty lists; Cursor and FieldDefs are
// dereferenced and must be given.
void TAdvancedTestTable::CreateTable(TZDRCursor* Cursor, TZDRFieldDefs* FieldDefs, TZDRIndexDefs* IndexDefs,
                                     TZDRConstraintDefs* ConstraintDefs) {
  const TZDRIndexDefs noIndexes;
  const TZDRConstraintDefs noConstraints;
  DefineTable(*Cursor, *FieldDefs, IndexDefs ? *IndexDefs : noIndexes,
              ConstraintDefs ? *ConstraintDefs : noConstraints);
  const Integer session = CursorSessionID(*Cursor);
  // WriteTableState fetches the state page by the number in the store, so the page is allocated
  // and its number recorded first. The change is published after the state is in place.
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
  // The ids copied below matter for the state: ReadTableState finds each index by its id, and a
  // definition with a different id would not receive its root page.
  CreateIndexManager(*Other.GetIndexDefs());
  for (Integer i = 0; i < GetIndexDefs()->Count(); ++i)
    GetIndexDefs()->GetIndexDef(i)->ObjectID = Other.GetIndexDefs()->GetIndexDef(i)->ObjectID;
  SetConstraintDefs(*Other.GetConstraintDefs());
  CreateRecordManager();
  Opened = true;
}

// The counter and the session list are updated before a failure can be raised, so a failed read is
// recorded as well.
void TAdvancedTestTable::ReadTableState(Integer SessionID) {
  ++StateReads;
  StateReadSessions.push_back(SessionID);
  if (FailStateRead) {
    // Cleared before the throw, so one failure is raised and the next read goes through.
    FailStateRead = false;
    throw EZDRException(99101, "state read failed");
  }
  TZDRAdvancedTableData::ReadTableState(SessionID);
  // Without a state page there is nothing to load, and the values already in memory stay.
  if (Store->StatePageNo < 0) return;
  TZDRPage* page = GetPage(SessionID, Store->StatePageNo, DataStateType,
                           static_cast<Integer>(ChangeStamp().ChangeCount), true, false);
  // The contents are copied and the page given back before parsing, so neither the exception for a
  // wrong mark nor the closing of indexes below happens while the page is held.
  std::vector<Byte> image(page->GetData(), page->GetData() + page->GetDataSize());
  ReleasePage(page);
  if (std::memcmp(image.data(), StateMagic, 4) != 0) throw EZDRException(99102, "state page damaged");
  TByteReader in(image.data() + 4);
  RecordManager->RecordCount = static_cast<Int64>(in.Get(8));
  static_cast<TPagedRecordManager&>(*RecordManager).LastPage = static_cast<Integer>(in.Get(4));
  const Integer sequences = static_cast<Integer>(in.Get(4));
  for (Integer i = 0; i < sequences; ++i) {
    const Integer id = static_cast<Integer>(in.Get(4));
    const Int64 value = static_cast<Int64>(in.Get(8));
    for (Integer s = 0; s < SequenceManager->SequenceDefs->Count(); ++s) {
      TZDRSequenceDef* def = SequenceManager->SequenceDefs->GetSequenceDef(s);
      // An id without a definition here is passed over, but its value has already been read, which
      // keeps the reader in step for the entries that follow.
      if (def->ObjectID == id) def->CurrentValue = value;
    }
  }
  const Integer indexes = static_cast<Integer>(in.Get(4));
  for (Integer i = 0; i < indexes; ++i) {
    const Integer id = static_cast<Integer>(in.Get(4));
    const Integer root = static_cast<Integer>(in.Get(4));
    if (auto* def = static_cast<TZDRIndexDef*>(GetIndexDefs()->FindByID(id))) {
      // The index is closed before its root changes, so that it is not left open on the old tree.
      IndexManager->CloseIndex(id);
      def->RootPageNo() = root;
    }
  }
}

// The order of the fields must match ReadTableState exactly. The size is 24 bytes plus 12 per
// sequence and 8 per index: one sequence and two indexes take 52 bytes. All of it has to fit into
// the data of a single page.
void TAdvancedTestTable::WriteTableState(Integer SessionID) {
  ++StateWrites;
  // Thrown before the page is fetched, so the stored state stays as it was. The flag is not
  // cleared here, unlike the one for reads.
  if (FailStateWrite) throw EZDRException(99103, "state write failed");
  TZDRPage* page = GetPage(SessionID, Store->StatePageNo, DataStateType,
                           static_cast<Integer>(ChangeStamp().ChangeCount), true, true);
  std::memcpy(page->GetData(), StateMagic, 4);
  TByteWriter out(page->GetData() + 4);
  out.Put(static_cast<UInt64>(RecordManager->RecordCount), 8);
  out.Put(static_cast<Cardinal>(static_cast<TPagedRecordManager&>(*RecordManager).LastPage), 4);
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

// ---- what the tests look at ------------------------------------------------------

Int64 RecordKey(const TZDRRecordID& ID) { return Int64(ID.PageNo) * 65536 + ID.PageItemNo; }

// Visit gets the same buffer for each row and must copy what it wants to keep. No page is held
// during the call, since GetRecord gives it back first. The key joins page and slot: page 3, slot
// 7 gives 3 * 65536 + 7 = 196615.
void ScanRecords(TZDRTableData& Table, Integer S, const std::function<void(Int64 Key, const Byte* Buffer)>& Visit) {
  std::vector<Byte> buffer(static_cast<size_t>(Table.RecordManager->RecordSize));
  TZDRNavigationInfo info;
  info.SessionID = S;
  info.RecordBuffer = buffer.data();
  info.Bof = true;
  info.Mode = grmNext;
  for (;;) {
    Table.RecordManager->GetRecord(info);
    if (info.Status != 0) break;
    // From here on GetRecord moves on from the RecordID it stored; with Bof still set it would
    // return the first row again and again.
    info.Bof = false;
    Visit(RecordKey(info.RecordID), buffer.data());
  }
}

std::vector<Int64> IndexRecordIDs(TZDRTableData& Table, Integer IndexID, Integer S) {
  auto* index = static_cast<TZDRBTreeIndex*>(Table.IndexManager->GetIndex(IndexID));
  std::vector<Int64> ids;
  // A root of -1 means that the index has no tree yet, so there is nothing to check or walk.
  if (index->RootPageNo() == -1) return ids;
  index->CheckIntegrity(S);
  TZDRKeyPath* path = index->CreateKeyPath();
  for (bool more = index->FindFirst(S, *path); more; more = index->Next(S, *path)) {
    TZDRRecordID id;
    index->GetRecordIDAtPath(S, *path, id);
    ids.push_back(RecordKey(id));
  }
  index->FreeKeyPath(path);
  // The walk yields ids in the order of the index keys. Sorting them by record makes the list
  // comparable with the keys ScanRecords delivers.
  std::sort(ids.begin(), ids.end());
  return ids;
}

void CreateItemsTable(TAdvancedTestTable& Table, TStorageTestSession& Session) {
  TZDRFieldDefs fields;
  managers_test::AddField(fields, u"ID", aftAutoIncInteger, 1);
  managers_test::AddField(fields, u"CODE", aftInteger, 2);
  managers_test::AddField(fields, u"QTY", aftInteger, 3);
  TZDRIndexDefs indexes;
  managers_test::AddIndexDef(indexes, u"IX_CODE", 10, {u"CODE"}, true);
  managers_test::AddIndexDef(indexes, u"IX_QTY", 11, {u"QTY"});
  TZDRConstraintDefs constraints;
  // Position 0 is IX_CODE because it was added first; changing the order above would put the
  // constraint on the other index.
  MakeKeyConstraint(*indexes.GetIndexDef(0), constraints)->Name = u"UQ_CODE";
  TStubCursor creator;
  creator.Session = &Session;
  creator.TableName = u"T";
  Table.CreateTable(&creator, &fields, &indexes, &constraints);
}

// ---- sessions and cursors -------------------------------------------------------

void StartTestTransaction(TStorageTestSession& Session, TZDRDatabaseData* Database) {
  // The deleter is supplied here, where TZDRTransaction is a complete type; the header merely
  // declares the class.
  Session.Transaction = TZDROwned<TZDRTransaction>(new TZDRTransaction(&Session, Database),
                                                    [](TZDRTransaction* T) { delete T; });
}

void CommitTestTransaction(TStorageTestSession& Session) {
  // If the commit throws, the reset below is not reached and the session keeps its transaction, so
  // a test can still roll it back.
  Session.Transaction->Commit(false);
  Session.Transaction.reset();
}

void RollbackTestTransaction(TStorageTestSession& Session) {
  Session.Transaction->Rollback();
  Session.Transaction.reset();
}

// Holds a plain pointer to the table, which must outlive the cursor. The steps build on each
// other: definitions, record sizes, buffer, then the attachment. A table without field definitions
// gets neither a buffer nor the AttachCursor call.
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
  // A buffer exists just when the constructor reached its attaching part, so it also tells whether
  // there is something to detach.
  if (CurrentRecordBuffer != nullptr) {
    try {
      TableData->DetachCursor(this);
    } catch (...) {
    }
    FreeRecordBuffer(CurrentRecordBuffer);
  }
}
