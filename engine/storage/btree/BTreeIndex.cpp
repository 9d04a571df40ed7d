/*
 * Keeps a table's index entries, each a key followed by a record ID, in a B-tree, and uses it to
 * step through records, run bounded scans, count, estimate and check uniqueness. A search builds a
 * key from a record buffer, goes down from the root and leaves a TZDRKeyPath, which the stepping
 * methods then move entry by entry. The key layout in KeyRef must be set by Prepare before a key
 * is made, so opening and creating both call it. Change counts gathered into a stamp decide
 * whether a kept path or a copied leaf may still be used. A root page number of -1 means there is
 * no tree.
 */
#include "engine/storage/btree/BTreeIndex.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "engine/foundations/EngineMessages.h"
#include "engine/foundations/ZDRException.h"
#include "engine/storage/table/Cursor.h"
#include "engine/schema/MetaDefs.h"
#include "engine/storage/page/PageManager.h"
#include "engine/storage/table/RecordManager.h"
#include "engine/storage/table/TableData.h"

// ---- TZDRBTreeTablePages ----------------------------------------------------

Integer TZDRBTreeTablePages::State() {
  // The change count is read afresh for every page call that takes a state, so the table gets its
  // present count and not one remembered from an earlier call.
  TZDRTableChangeStamp Stamp;
  Table.GetChangeStamp(Stamp);
  return static_cast<Integer>(Stamp.ChangeCount);
}

TZDRPage* TZDRBTreeTablePages::GetPage(Integer SessionID, Integer PageNo) {
  return Table.GetPage(SessionID, PageNo, IndexPageKind, State(), true, false);
}

TZDRPage* TZDRBTreeTablePages::AllocPage(Integer SessionID) {
  return Table.AllocPage(SessionID, IndexPageKind, State(), false);
}

// The table releases by page alone, so the session number is dropped here.
void TZDRBTreeTablePages::ReleasePage(Integer, TZDRPage* Page) { Table.ReleasePage(Page); }

void TZDRBTreeTablePages::FreePage(Integer SessionID, Integer PageNo) {
  Table.FreePage(SessionID, PageNo, IndexPageKind, State());
}

void TZDRBTreeTablePages::MarkPageModified(Integer SessionID, TZDRPage* Page) {
  Table.MarkPageModified(SessionID, Page, IndexPageKind, State());
}

void TZDRBTreeTablePages::MarkPageBytesModified(Integer SessionID, TZDRPage* Page, const TZDRChangedBytes& Changed) {
  Table.MarkPageModified(SessionID, Page, IndexPageKind, State(), &Changed);
}

// ---- TZDRBTreeIndex ---------------------------------------------------------

namespace {

// A record ID in the byte form that entries hold after their key. The tree compares or stores
// these bytes, so a TRef has to live until the page call using it returns.
struct TRef {
  explicit TRef(const TZDRRecordID& ID) { WriteRecordID(ID, Bytes); }
  Byte Bytes[RecordIDSize]{};
};

}  // namespace

// A provider passed in is not owned and must outlive the index. With none given, the index makes
// an adapter over its own table and owns that. The page count function serves to limit walks along
// the leaves.
TZDRBTreeIndex::TZDRBTreeIndex(TZDRBaseIndexManager* IndexManager, TZDRBTreePageProvider* Pages,
                               std::function<Integer()> PageCount)
    : TZDRIndex(IndexManager), FPages(Pages), FPageCount(std::move(PageCount)) {
  if (FPages == nullptr) {
    auto* Table = dynamic_cast<TZDRTableData*>(TableData);
    // The cast also gives null when there is no table data at all, so both cases end here before
    // the adapter could take a reference to nothing.
    if (Table == nullptr) throw std::logic_error("a B-tree index needs a table data for its pages");
    FOwnPages = std::make_unique<TZDRBTreeTablePages>(*Table);
    FPages = FOwnPages.get();
  }
  if (!FPageCount) {
    FPageCount = [this]() -> Integer {
      TZDRPageManager* Manager = TableData->GetPageManager();
      return Manager ? Manager->GetUsedPageCount() : 0;
    };
  }
  KeyRef.RefSize = RecordIDSize;
  FAccess = std::make_unique<TZDRBTreePageAccess>(*FPages, KeyRef);
}

TZDRBTreeIndex::~TZDRBTreeIndex() = default;

// Gives -1 before a definition is set as well as for an index without a tree, so callers test one
// value for both.
Integer TZDRBTreeIndex::RootPageNo() const { return IndexDef ? IndexDef->RootPageNo() : -1; }

TZDRBTreePagePtr TZDRBTreeIndex::PinRoot(Integer SessionID) { return FAccess->GetPage(SessionID, RootPageNo()); }

// Rebuilds the key layout from the index columns and the table's field definitions. It reads
// IndexDef, so it has to run after the base class has taken the definition. Columns are added in
// index order, and that order is what lets a search use just the leading ones.
void TZDRBTreeIndex::Prepare() {
  KeyRef.Clear();
  KeyRef.RefSize = RecordIDSize;
  TZDRFieldDefs* Fields = TableData->GetFieldDefs();
  for (const TZDRIndexColumn& Column : IndexDef->Columns) {
    // A table without field definitions is treated like an unknown name: both give -1 and end in
    // the same error.
    const Integer FieldNo = Fields ? Fields->IndexOfName(Column.FieldName) : -1;
    if (FieldNo < 0)
      throw EZDRException::CreateFmt(20072, "Index '%s': field '%s' not found", IndexDef->Name, Column.FieldName);
    const TZDRFieldDef& Field = *Fields->GetFieldDef(FieldNo);
    KeyRef.AddColumn(Field.BufferOffset, FieldNo, Field.BufferSize, Field.DataType, Column.Descending,
                     Column.CaseInsensitive);
  }
}

void TZDRBTreeIndex::ClearKeyPaths(Integer SessionID) { KeyPaths.Clear(SessionID); }

// Gathers the three counts that tell whether rows or pages may have moved: table changes, storage
// undos and row changes. A path or leaf copy is reused only under an equal stamp. Without a page
// manager the undo count keeps its initial value.
TZDRKeyPathStamp TZDRBTreeIndex::CurrentStamp() const {
  TZDRKeyPathStamp Stamp;
  TZDRTableChangeStamp Table;
  TableData->GetChangeStamp(Table);
  Stamp.TableChanges = Table.ChangeCount;
  if (TZDRPageManager* Pages = TableData->GetPageManager()) Stamp.StorageUndos = Pages->StorageUndoCount();
  Stamp.RowChanges = IndexManager->RowChangeCount();
  return Stamp;
}

bool TZDRBTreeIndex::HoldsKeyPath(Integer SessionID, const TZDRRecordID& RecordID) const {
  return KeyPaths.Holds(SessionID, RecordID.PageNo, RecordID.PageItemNo, CurrentStamp());
}

void TZDRBTreeIndex::Open(const TZDRIndexDef& Def) {
  TZDRIndex::Open(Def);
  Prepare();
}

// Starts an index on a page the caller has already chosen, where CreateIndex allocates its own
// root and also enters the records.
void TZDRBTreeIndex::CreateEmptyIndex(Integer SessionID, Integer Root, TZDRIndexDef& Def) {
  TZDRIndex::CreateEmptyIndex(SessionID, Root, Def);
  Prepare();
  // The root number goes into the index's own definition and into the caller's, so that both name
  // the same page afterwards.
  IndexDef->RootPageNo() = Root;
  Def.RootPageNo() = Root;
  // The page is new to the index: its header is written here, not checked.
  TZDRPage* Cached = FPages->GetPage(SessionID, Root);
  TZDRBTreePagePtr Page;
  try {
    Page = std::make_unique<TZDRBTreePage>(*FAccess, SessionID, Cached);
  } catch (...) {
    // Until the wrapper is built nothing else would let go of the page, so a throwing constructor
    // has to be answered with a release here.
    FPages->ReleasePage(SessionID, Cached);
    throw;
  }
  FAccess->MarkModified(SessionID, *Page);
  Page->InitRoot();
  FAccess->ReleasePage(Page);
}

// Builds the tree by reading the table from its first record and inserting one key at a time.
// Without a record manager the result is a valid index with an empty root.
void TZDRBTreeIndex::CreateIndex(TZDRCursor& Cursor, TZDRIndexDef& Def) {
  TZDRIndex::CreateIndex(Cursor, Def);
  Prepare();
  const Integer SessionID = TableData->CursorSessionID(Cursor);
  {
    // The root is written and released before the loop, because InsertKey pins it again by number
    // for each record. The number must therefore be in IndexDef first, or InsertKey would make
    // another root.
    TZDRBTreePagePtr Root = FAccess->NewPage(SessionID);
    Root->InitRoot();
    IndexDef->RootPageNo() = Root->GetPageNo();
    Def.RootPageNo() = Root->GetPageNo();
    FAccess->ReleasePage(Root);
  }
  TZDRBaseRecordManager* Records = TableData->GetRecordManager();
  if (Records == nullptr) return;
  const bool Unique = IndexDef->Unique || IndexDef->Primary;
  // Takes the larger of the two record sizes. The extra byte keeps the buffer from being empty
  // even when both are zero.
  std::vector<Byte> Buffer(static_cast<size_t>(std::max(Records->RecordSize, Cursor.RecordBufferSize)) + 1, 0);
  TZDRNavigationInfo Info;
  Info.SessionID = SessionID;
  Info.Mode = grmNext;
  // Reading next from before the first record gives the first one. The flag is cleared at the end
  // of each round, so later reads go on from the record ID the last read left in Info.
  Info.Bof = true;
  Info.RecordBuffer = Buffer.data();
  for (;;) {
    Records->GetRecord(Info);
    if (Info.Status == 2) break;
    if (Info.Status != 0)
      throw EZDRException::CreateFmt(20076, "Cannot build index '%s': a record cannot be read (status %d)",
                                     IndexDef->Name, static_cast<Integer>(Info.Status));
    // The test comes before the insert, since afterwards the key would find its own entry. With
    // keys 5, 7, 5 the first two go in and the third record finds the 5 already there and throws.
    if (Unique && !IsKeyUnique(SessionID, Buffer.data()))
      throw EZDRException::CreateFmt(20073, "Cannot build unique index '%s': the table holds duplicate keys",
                                     IndexDef->Name);
    InsertKey(SessionID, Buffer.data(), Info.RecordID);
    Info.Bof = false;
    Info.Eof = false;
  }
}

// Empties the index or removes it. With EmptyOnly the root page stays, is written as an empty root
// and keeps its number; otherwise the root goes too and the definition is set to -1, after which
// searches find nothing and an insert makes a new root.
void TZDRBTreeIndex::DropIndex(Integer SessionID, bool EmptyOnly) {
  const Integer Root = RootPageNo();
  if (Root == -1) return;
  TZDRBTreePin Page(*FAccess, SessionID, RootPageNo());
  if (EmptyOnly) {
    Page.FreeSubtree(SessionID, Root);
    FAccess->MarkModified(SessionID, Page);
    Page.InitRoot();
    Page.Release();
  } else {
    Page.FreeSubtree(SessionID, -1);
    Page.Release();
    IndexDef->RootPageNo() = -1;
  }
  // Paths kept for stepping name pages that were just freed or emptied, so they must not outlive
  // the tree they were found in.
  KeyPaths.Clear(-1);
}

// Leaves the path on the lowest entry. With no root it returns false before the reset, so the path
// keeps what it held.
bool TZDRBTreeIndex::FindFirst(Integer SessionID, TZDRKeyPath& Path) {
  if (RootPageNo() == -1) return false;
  Path.Reset();
  TZDRBTreePin Root(*FAccess, SessionID, RootPageNo());
  return Root.FindFirst(SessionID, Path);
}

bool TZDRBTreeIndex::FindLast(Integer SessionID, TZDRKeyPath& Path) {
  if (RootPageNo() == -1) return false;
  Path.Reset();
  TZDRBTreePin Root(*FAccess, SessionID, RootPageNo());
  return Root.FindLast(SessionID, Path);
}

// Moves to the following entry without a new search. Items run from the root to the leaf, and the
// first level above the leaf with an entry left is advanced. For a root at entry 0 of 3 and a leaf
// at entry 9 of 10, the root item goes to 1 and the leaf item becomes entry 0 of the right
// neighbour. The counts stored in the path are trusted, so it must come from the tree as it is
// now. At the end it returns false and leaves the path unchanged.
bool TZDRBTreeIndex::Next(Integer SessionID, TZDRKeyPath& Path) {
  if (Path.Count == 0) throw EZDRException(20069, SInvalidIndexPosition);
  Integer Level = Path.Count - 1;
  // Most steps stay on their leaf.
  TZDRKeyPathItem& Leaf = Path.Items[Level];
  if (Leaf.EntryNo < Leaf.EntryCount - 1) {
    ++Leaf.EntryNo;
    return true;
  }
  while (Level >= 0 && Path.Items[Level].EntryNo >= Path.Items[Level].EntryCount - 1) --Level;
  if (Level < 0) return false;
  ++Path.Items[Level].EntryNo;
  // Below the level that advanced, each page was at its last entry, so its right neighbour is the
  // page the parent's next entry leads to.
  for (Integer i = Level + 1; i < Path.Count; ++i) {
    Integer NextNo;
    {
      // The inner block lets go of the old page before its neighbour is pinned, so this loop holds
      // one page at a time.
      TZDRBTreePin Page(*FAccess, SessionID, Path.Items[i].PageNo);
      NextNo = Page.GetNextPageNo();
    }
    // A higher level still had an entry to the right, so a missing neighbour means the links and
    // the parent disagree.
    if (NextNo == -1) throw EZDRException(20070, "Index error: invalid page number");
    TZDRBTreePin Page(*FAccess, SessionID, NextNo);
    Path.Items[i] = {NextNo, 0, Page.GetEntryCount()};
  }
  return true;
}

// The mirror of Next: it climbs past levels at entry 0, steps one back there and takes left
// neighbours below. Those are entered at their last entry, so a neighbour with 8 entries gives
// entry 7 of 8.
bool TZDRBTreeIndex::Prior(Integer SessionID, TZDRKeyPath& Path) {
  if (Path.Count == 0) throw EZDRException(20069, SInvalidIndexPosition);
  Integer Level = Path.Count - 1;
  if (Path.Items[Level].EntryNo > 0) {
    --Path.Items[Level].EntryNo;
    return true;
  }
  while (Level >= 0 && Path.Items[Level].EntryNo <= 0) --Level;
  if (Level < 0) return false;
  --Path.Items[Level].EntryNo;
  for (Integer i = Level + 1; i < Path.Count; ++i) {
    Integer PrevNo;
    {
      TZDRBTreePin Page(*FAccess, SessionID, Path.Items[i].PageNo);
      PrevNo = Page.GetPrevPageNo();
    }
    if (PrevNo == -1) throw EZDRException(20071, "Index error: invalid page number");
    TZDRBTreePin Page(*FAccess, SessionID, PrevNo);
    const Integer Count = Page.GetEntryCount();
    Path.Items[i] = {PrevNo, Count - 1, Count};
  }
  return true;
}

bool TZDRBTreeIndex::Navigate(Integer SessionID, bool First, TZDRKeyPath& Path, bool Forward) {
  if (First) return Forward ? FindFirst(SessionID, Path) : FindLast(SessionID, Path);
  return Forward ? Next(SessionID, Path) : Prior(SessionID, Path);
}

void TZDRBTreeIndex::CopyLeaf(Integer PageNo, TZDRKeyPath::TLeafEntries& Leaf, const TZDRKeyPathStamp& Stamp,
                              const TZDRBTreePage& Page) {
  // The page number is cleared first and set last. If the resize throws halfway, the copy matches
  // no page and cannot be read as a whole leaf.
  Leaf.PageNo = -1;
  const Integer Count = Page.GetEntryCount();
  const Integer EntrySize = Page.GetEntrySize();
  const size_t Bytes = static_cast<size_t>(Count) * static_cast<size_t>(EntrySize);
  Leaf.Entries.resize(Bytes);
  // The entries lie one after another from the first key, so a single copy takes them all. An
  // empty leaf has no first entry to point at and is skipped.
  if (Bytes > 0) std::memcpy(Leaf.Entries.data(), Page.KeyAt(0), Bytes);
  Leaf.EntryCount = Count;
  Leaf.EntrySize = EntrySize;
  Leaf.KeySize = Page.GetKeySize();
  Leaf.Stamp = Stamp;
  Leaf.PageNo = PageNo;
}

// Reads the record ID at the path's leaf entry. With a Leaf given, the first read of a page only
// notes its number, the second copies its entries, and later reads use the copy while the stamp is
// unchanged. A Key limits the read to entries whose first Columns columns equal it: otherwise the
// result is false and RecordID is left alone.
bool TZDRBTreeIndex::ReadLeafEntry(Integer SessionID, const TZDRKeyPath& Path, TZDRKeyPath::TLeafEntries* Leaf,
                                   const TZDRKeyPathStamp* Known, const Byte* Key, Integer Columns,
                                   TZDRRecordID& RecordID) {
  if (Path.Count == 0) throw EZDRException(20068, SInvalidIndexPosition);
  const TZDRKeyPathItem& Item = Path.Items[Path.Count - 1];
  // The stamp is needed only on a leaf read before: a lone lookup has no
  // use for a copy.
  const bool Again = Leaf != nullptr && (Leaf->PageNo == Item.PageNo || Leaf->SeenPageNo == Item.PageNo);
  // The stamp is taken before the page is read. A change in between then makes the copy look older
  // than it is, which costs another read, instead of newer, which would hide the change. A
  // caller's stamp is used when given.
  const TZDRKeyPathStamp Stamp = Again ? (Known != nullptr ? *Known : CurrentStamp()) : TZDRKeyPathStamp();
  if (Again && Leaf->PageNo == Item.PageNo && Leaf->Stamp == Stamp) {
    if (Item.EntryNo < 0 || Item.EntryNo >= Leaf->EntryCount) throw EZDRException(20068, SInvalidIndexPosition);
    // Entries have a fixed size, key first and record ID right after. With a key of 12 bytes and
    // entries of 20, entry 3 starts at byte 60 and its record ID at 72.
    const Byte* Entry =
        Leaf->Entries.data() + static_cast<size_t>(Item.EntryNo) * static_cast<size_t>(Leaf->EntrySize);
    if (Key != nullptr && KeyRef.CompareKeys(Key, Entry, Columns) != 0) return false;
    RecordID = ReadRecordID(Entry + Leaf->KeySize);
    return true;
  }
  // One entry of the leaf is read at every step: the page is held on the
  // stack, not through a wrapper of its own.
  TZDRBTreePage Page(*FAccess, SessionID, FPages->GetPage(SessionID, Item.PageNo));
  // The page did not come through FAccess, so its header is checked here, before the entry count
  // is used as a limit.
  Page.CheckHeader();
  if (Item.EntryNo < 0 || Item.EntryNo >= Page.GetEntryCount())
    throw EZDRException(20068, SInvalidIndexPosition);
  if (Again) {
    // A second read of this leaf: the steps go along it. The copy is of the
    // page as read now, under the stamp taken before.
    CopyLeaf(Item.PageNo, *Leaf, Stamp, Page);
  } else if (Leaf != nullptr) {
    Leaf->SeenPageNo = Item.PageNo;
  }
  if (Key != nullptr && KeyRef.CompareKeys(Key, Page.KeyAt(Item.EntryNo), Columns) != 0) return false;
  RecordID = ReadRecordID(Page.RefAt(Item.EntryNo));
  return true;
}

// The path is const here, so no leaf copy is used or made, and the page itself is read.
void TZDRBTreeIndex::GetRecordIDAtPath(Integer SessionID, const TZDRKeyPath& Path, TZDRRecordID& RecordID) {
  ReadLeafEntry(SessionID, Path, nullptr, nullptr, nullptr, 0, RecordID);
}

void TZDRBTreeIndex::GetRecordIDOfStep(Integer SessionID, TZDRKeyPath& Path, const TZDRKeyPathStamp* Stamp,
                                       TZDRRecordID& RecordID) {
  ReadLeafEntry(SessionID, Path, &Path.Leaf, Stamp, nullptr, 0, RecordID);
}

bool TZDRBTreeIndex::GetRecordIDOfStepIfEqual(Integer SessionID, TZDRKeyPath& Path, const TZDRKeyPathStamp* Stamp,
                                              const Byte* Key, Integer Columns, TZDRRecordID& RecordID) {
  return ReadLeafEntry(SessionID, Path, &Path.Leaf, Stamp, Key, Columns, RecordID);
}

void TZDRBTreeIndex::GetRecord(Integer SessionID, TZDRNavigationInfo& Info) { Step(SessionID, Info, nullptr); }

void TZDRBTreeIndex::GetRecordFromCurrent(Integer SessionID, TZDRNavigationInfo& Info,
                                          TZDRBaseRecordManager& Records) {
  // The current record is read again before anything else the step does:
  // the cases that fail or end before the kept path is looked at go the
  // general way.
  if (Info.Bof || Info.Eof || Info.Mode == grmCurrent || RootPageNo() == -1) {
    TZDRIndex::GetRecordFromCurrent(SessionID, Info, Records);
    return;
  }
  Step(SessionID, Info, &Records);
}

namespace {

// Hands the index's counts on to the record manager, so that both judge the same step by one set
// of numbers.
TZDRRowsStamp RowsStampOf(const TZDRKeyPathStamp& Stamp) {
  return TZDRRowsStamp{Stamp.TableChanges, Stamp.StorageUndos, Stamp.RowChanges};
}

}  // namespace

// Moves one record forward or back and reads it into the caller's buffer. Status is 0 for a record
// read, 1 for the front of the index, 2 for its end and 3 when the current record has no entry.
// Info's record ID and flags are set to the new record only after a good read.
void TZDRBTreeIndex::Step(Integer SessionID, TZDRNavigationInfo& Info, TZDRBaseRecordManager* ReadCurrentFirst) {
  if (Info.Mode == grmCurrent) throw EZDRException(20053, "Invalid get record mode for index: grmCurrent");
  if (RootPageNo() == -1) {
    Info.Status = 2;
    return;
  }
  // One stamp for the whole step: it runs inside one access of the table,
  // in which no session or process can change, undo or commit its rows.
  const TZDRKeyPathStamp Stamp = CurrentStamp();
  // A path with items belongs to the current record and can be stepped at once. An empty one means
  // the entry must first be found by key.
  TZDRKeyPathCache::TEntry& Kept =
      KeyPaths.UseEntry(SessionID, Info.RecordID.PageNo, Info.RecordID.PageItemNo, Stamp, Info.Bof || Info.Eof);
  TZDRKeyPath& Path = Kept.Path;
  // A path kept under this stamp vouches for the current record; without
  // one, the record is read again and a record gone ends the step.
  if (ReadCurrentFirst != nullptr && Path.Count == 0) {
    // The read works on a copy, so Info's mode and flags stay as they were. The copy shares the
    // record buffer, which therefore holds the record as read now when FindRecordKey builds its
    // key from it below.
    TZDRNavigationInfo Current = Info;
    Current.Mode = grmCurrent;
    Current.Bof = Current.Eof = false;
    ReadCurrentFirst->GetRecordUnderStamp(Current, RowsStampOf(Stamp));
    if (Current.Status == 3) return;
  }
  bool Found = false;
  bool Moved = false;
  if (Info.Bof) {
    // The first entry is already the one to return, so finding it counts as the move too. The same
    // holds for the last entry.
    Found = Moved = FindFirst(SessionID, Path);
  } else if (Info.Eof) {
    Found = Moved = FindLast(SessionID, Path);
  } else {
    // Without a kept path the key comes from the buffer, which must hold the current record's
    // values: with others the entry is not found and the status becomes 3.
    Found = Path.Count > 0 || FindRecordKey(SessionID, Info.RecordID, Path, Info.RecordBuffer);
    if (Found) Moved = Info.Mode == grmNext ? Next(SessionID, Path) : Prior(SessionID, Path);
  }
  if (!Found) {
    Info.Status = (Info.Bof || Info.Eof) ? (Info.Bof ? 2 : 1) : 3;
    return;
  }
  if (!Moved) {
    // The flags remember which end was passed. After a step beyond the last record Eof is set, so
    // a following step back goes through FindLast and returns that last record instead of the one
    // before it.
    if (Info.Mode == grmNext) {
      Info.Status = 2;
      Info.Eof = true;
      Info.Bof = false;
    } else {
      Info.Status = 1;
      Info.Bof = true;
      Info.Eof = false;
    }
    return;
  }
  TZDRRecordID ID;
  GetRecordIDOfStep(SessionID, Path, &Stamp, ID);
  TZDRNavigationInfo Read = Info;
  Read.Mode = grmCurrent;
  Read.Bof = Read.Eof = false;
  Read.RecordID = ID;
  TableData->GetRecordManager()->GetRecordUnderStamp(Read, RowsStampOf(Stamp));
  // An entry whose record is gone is a damaged index; the caller sees it
  // as a missing record rather than stale values.
  Info.Status = Read.Status;
  if (Read.Status != 0) return;
  Info.Bof = Info.Eof = false;
  Info.RecordID = ID;
  // The moved path is filed under the record just read, so the next step from that record needs no
  // search. Steps that failed returned earlier and file nothing.
  TZDRKeyPathCache::Keep(Kept, ID.PageNo, ID.PageItemNo, Stamp);
}

// The caller owns the raw pointer and gives it back through FreeKeyPath, which deletes it and sets
// the caller's pointer to null.
TZDRKeyPath* TZDRBTreeIndex::CreateKeyPath() { return std::make_unique<TZDRKeyPath>().release(); }

void TZDRBTreeIndex::FreeKeyPath(TZDRKeyPath*& Path) {
  std::unique_ptr<TZDRKeyPath> Owned(Path);
  Path = nullptr;
}

// Finds the entry of one particular record. The record ID is searched along with the key, because
// in a non-unique index several entries share a key. The buffer must hold the values the entry was
// made from.
bool TZDRBTreeIndex::FindRecordKey(Integer SessionID, const TZDRRecordID& RecordID, TZDRKeyPath& Path,
                                   const void* RecordBuffer) {
  if (RootPageNo() == -1) return false;
  Path.Reset();
  TZDRBTreeScopedKey Key(KeyRef);
  KeyRef.MakeKey(static_cast<const Byte*>(RecordBuffer), Key.Get());
  const TRef Ref(RecordID);
  TZDRBTreePin Root(*FAccess, SessionID, RootPageNo());
  return Root.FindEntry(SessionID, Key.Get(), Path, Ref.Bytes);
}

Integer TZDRBTreeIndex::CompareKeyPaths(const TZDRKeyPath* A, const TZDRKeyPath* B) {
  if (A == nullptr) throw EZDRException(10384, SNilPointer);
  if (B == nullptr) throw EZDRException(10385, SNilPointer);
  return TZDRKeyPath::ComparePaths(*A, *B);
}

void TZDRBTreeIndex::CheckLeafWalk(Integer& Steps, Integer PageNo) {
  // A leaf chain longer than the table has pages loops: a damaged index.
  if (++Steps > FPageCount() + 1)
    throw EZDRException::CreateFmt(20032, "Index integrity violated. Circular links. PageNo=%d EntryNo=%d", PageNo,
                                   0);
}

// Gives the record's number in index order, counted from 1, or -1 if it has no entry. It counts
// back from the record's leaf to the first one: at entry 2 of the third leaf, after leaves of 4
// and 3, the result is 3 + 3 + 4 = 10. With an active bitmap only records in it are counted.
Int64 TZDRBTreeIndex::GetRecNo(Integer SessionID, const TZDRRecordID& RecordID, TZDRRecordBitmap* Bitmap,
                               const void* RecordBuffer) {
  TZDRKeyPath Path;
  if (!FindRecordKey(SessionID, RecordID, Path, RecordBuffer)) return -1;
  const bool UseBitmap = Bitmap != nullptr && Bitmap->Active();
  const TZDRKeyPathItem& Leaf = Path.Items[Path.Count - 1];
  Int64 Count = 0;
  Integer PageNo = Leaf.PageNo;
  Integer Last = Leaf.EntryNo;
  Integer Steps = 0;
  while (PageNo != -1) {
    CheckLeafWalk(Steps, PageNo);
    TZDRBTreePin Page(*FAccess, SessionID, PageNo);
    // Only the record's own leaf is counted up to a given entry. For the others -1 asks for the
    // whole leaf, and an empty leaf stays at -1 and adds 0.
    if (Last < 0) Last = Page.GetEntryCount() - 1;
    if (UseBitmap) {
      for (Integer i = 0; i <= Last; ++i)
        if (Bitmap->Contains(ReadRecordID(Page.RefAt(i)))) ++Count;
    } else {
      Count += Last + 1;
    }
    PageNo = Page.GetPrevPageNo();
    Last = -1;
  }
  return Count;
}

// Walks the leaves once and reports each run of equal leading columns with its count, without
// reading records. False means the index order does not fit and the sink was not called; true with
// no groups means there was nothing to count. The fields must be the leading index columns in the
// same order.
bool TZDRBTreeIndex::CountKeyGroups(Integer SessionID, const std::vector<Integer>& FieldNos, TZDRRecordBitmap* Bitmap,
                                    const TZDRKeyGroupSink& Sink) {
  const auto Columns = static_cast<Integer>(FieldNos.size());
  if (Columns < 1 || Columns > KeyRef.GetColumnCount()) return false;
  // Only an order the grouping would give itself: ascending, and text told
  // apart by case, so that a run of equal keys is exactly one group.
  for (Integer c = 0; c < Columns; ++c) {
    const TZDRBTreeKeyColumn& Column = KeyRef.Columns[static_cast<size_t>(c)];
    if (Column.FieldNo != FieldNos[static_cast<size_t>(c)] || Column.Descending != 0 || Column.CaseInsensitive != 0)
      return false;
  }
  TZDRKeyPath Path;
  if (!FindFirst(SessionID, Path) || Path.Count == 0) return true;
  const bool UseBitmap = Bitmap != nullptr && Bitmap->Active();
  const TZDRBTreeKeyOrder Order(KeyRef, Columns);
  // The run's last key, kept apart from the pages: a run goes on across
  // leaves.
  std::vector<Byte> Last(static_cast<size_t>(KeyRef.KeySize) + 1, 0);
  std::vector<const Byte*> Values(static_cast<size_t>(Columns), nullptr);
  Int64 Count = 0;
  // Each column's part of the key starts with a byte that marks a null, and the value follows it.
  // The values handed out point into Last, which the walk overwrites, so a sink that wants to keep
  // them must copy them before it returns.
  const auto Emit = [&] {
    for (Integer c = 0; c < Columns; ++c) {
      const Byte* Part = Last.data() + KeyRef.Columns[static_cast<size_t>(c)].KeyOffset;
      Values[static_cast<size_t>(c)] = Part[0] != 0 ? nullptr : Part + 1;
    }
    TZDRKeyGroup Group;
    Group.Columns = Columns;
    Group.Values = Values.data();
    Group.Count = Count;
    Sink(Group);
  };
  Integer PageNo = Path.Items[Path.Count - 1].PageNo;
  Integer Steps = 0;
  while (PageNo != -1) {
    CheckLeafWalk(Steps, PageNo);
    TZDRBTreePin Page(*FAccess, SessionID, PageNo);
    const Integer Entries = Page.GetEntryCount();
    // The smaller of the page's key size and the layout's is copied, so that Last cannot be
    // overrun.
    const auto KeySize = static_cast<size_t>(std::min(Page.GetKeySize(), KeyRef.KeySize));
    for (Integer i = 0; i < Entries; ++i) {
      if (UseBitmap && !Bitmap->Contains(ReadRecordID(Page.RefAt(i)))) continue;
      const Byte* Key = Page.KeyAt(i);
      // The count guards the start, when Last holds no key yet. For keys A, A, B the group A with
      // 2 is reported on reaching B.
      if (Count > 0 && Order(Last.data(), Key) != 0) {
        Emit();
        Count = 0;
      }
      std::memcpy(Last.data(), Key, KeySize);
      ++Count;
    }
    PageNo = Page.GetNextPageNo();
  }
  // A run is reported when the next one begins, so the last run has nothing to trigger it and is
  // reported here.
  if (Count > 0) Emit();
  return true;
}

// The reverse of GetRecNo: finds the record with a given number, counted from 1. Without a bitmap
// whole leaves are skipped by their entry count, while an active bitmap means testing entries one
// by one.
void TZDRBTreeIndex::GetRecordIDByRecNo(Integer SessionID, TZDRRecordBitmap* Bitmap, TZDRRecordID& RecordID,
                                        Int64 RecNo) {
  TZDRKeyPath Path;
  if (!FindFirst(SessionID, Path)) throw EZDRException(20074, "Cannot retreive record from empty index");
  const bool UseBitmap = Bitmap != nullptr && Bitmap->Active();
  Int64 I = 0;
  Integer PageNo = Path.Items[Path.Count - 1].PageNo;
  Integer Steps = 0;
  if (RecNo >= 1) {
    while (PageNo != -1) {
      CheckLeafWalk(Steps, PageNo);
      TZDRBTreePin Page(*FAccess, SessionID, PageNo);
      const Integer Count = Page.GetEntryCount();
      if (!UseBitmap) {
        if (I + Count >= RecNo) {
          RecordID = ReadRecordID(Page.RefAt(static_cast<Integer>(RecNo - 1 - I)));
          return;
        }
        I += Count;
      } else {
        for (Integer i = 0; i < Count; ++i) {
          const TZDRRecordID ID = ReadRecordID(Page.RefAt(i));
          if (Bitmap->Contains(ID) && ++I == RecNo) {
            RecordID = ID;
            return;
          }
        }
      }
      PageNo = Page.GetNextPageNo();
    }
  }
  // Numbers below 1 skip the walk and end here as well.
  throw EZDRException(20075, "Cannot set RecNo greater than RecordCount");
}

TZDRScanState* TZDRBTreeIndex::CreateScanState() {
  return new TZDRScanState();
}

void TZDRBTreeIndex::FreeScanState(TZDRScanState*& State) {
  std::unique_ptr<TZDRScanState> Owned(State);
  State = nullptr;
}

// Searches for the entry where a bound begins or ends, comparing the first ColumnCount columns
// only. Forward selects the side: range starts are looked up in the scan's direction and range
// ends against it. False means no entry meets the bound.
bool TZDRBTreeIndex::FindBound(Integer SessionID, bool Forward, TZDRKeyPath& Path, Integer Kind,
                               const void* RecordBuffer, Integer ColumnCount) {
  Path.Reset();
  if (RootPageNo() == -1) return false;
  TZDRBTreeScopedKey Key(KeyRef);
  KeyRef.MakeKey(static_cast<const Byte*>(RecordBuffer), Key.Get());
  // The count goes down with the key: sessions reading the index at the
  // same time share its layout, which a search therefore never writes.
  TZDRBTreePin Root(*FAccess, SessionID, RootPageNo());
  return Root.Find(SessionID, Forward, Path, Kind, Key.Get(), ColumnCount);
}

bool TZDRBTreeIndex::HoldsKey(Integer SessionID, const void* RecordBuffer, Integer ColumnCount) {
  TZDRKeyPath Path;
  return FindBound(SessionID, true, Path, 1, RecordBuffer, ColumnCount);
}

// Places the scan's path before its first result. Without First the scan goes on from a given
// record, and ScanNext then takes one step, so the path is set one entry short of the result.
// SkipStep tells ScanNext that the path is already on it.
bool TZDRBTreeIndex::ScanStart(Integer SessionID, bool First, TZDRScanState& State, const TZDRRecordID& RecordID,
                               const void* RecordBuffer, const TZDRScanBound* StartBound, bool Forward,
                               bool& SkipStep) {
  TZDRKeyPath& Current = State.CurrentPath;
  if (StartBound == nullptr) {
    if (First) return Navigate(SessionID, true, Current, Forward);
    return FindRecordKey(SessionID, RecordID, Current, RecordBuffer);
  }
  if (!FindBound(SessionID, Forward, Current, StartBound->Kind, StartBound->RecordBuffer,
                 static_cast<Integer>(StartBound->ColumnCount)))
    return false;
  if (First) return true;
  TZDRKeyPath Own;
  if (!FindRecordKey(SessionID, RecordID, Own, RecordBuffer)) {
    // The current record is not in the index: the scan begins at the start.
    SkipStep = true;
    return true;
  }
  const Integer Order = TZDRKeyPath::ComparePaths(Own, Current);
  // Going forward with the start at entry 5, a current record at entry 2 lies before it, so the
  // path goes back to 4 and the step lands on 5. A current record at entry 7 is past the start, so
  // the path takes that position and the step gives 8.
  if (Forward ? Order < 0 : Order > 0) {
    // Step back from the start so that the scan's step lands on it; at the
    // very end of the index there is nothing to step back to.
    if (!(Forward ? Prior(SessionID, Current) : Next(SessionID, Current))) SkipStep = true;
  } else {
    Current.Assign(Own);
  }
  return true;
}

// Delivers one entry per call and returns false when the range is exhausted. The bounds are worked
// out until an entry has been delivered; after that the scan relies on what State holds, so the
// same State must be passed to every call.
bool TZDRBTreeIndex::ScanNext(Integer SessionID, bool First, TZDRScanState* State, TZDRRecordID& RecordID,
                              const void* RecordBuffer, const TZDRScanBound* EndBound,
                              const TZDRScanBound* StartBound, bool Forward) {
  if (State == nullptr) throw EZDRException(20077, SPointerIsNil);
  if (First && State->Started) throw EZDRException(20078, "Index error: invalid params");
  bool Ok = true;
  bool SkipStep = false;
  if (First || !State->Started) {
    Ok = ScanStart(SessionID, First, *State, RecordID, RecordBuffer, StartBound, Forward, SkipStep);
    // For an equality start with no separate end, no end position is searched. Each entry's key is
    // compared with the start's instead, and the first that differs ends the scan.
    if (Ok && !State->Started && EndBound == nullptr && StartBound != nullptr && StartBound->Kind == 1) {
      // The keys equal to the start's lie together; the first one is found.
      Byte* Equal = State->EqualKeyBytes;
      // Short keys fit in the state's own bytes and need no allocation; longer ones get a block
      // the state owns. EqualKey points at whichever was used.
      if (KeyRef.KeySize <= TZDRBTreeScopedKey::InlineSize) {
        std::memset(Equal, 0, static_cast<size_t>(KeyRef.KeySize > 0 ? KeyRef.KeySize : 0));
      } else {
        State->EqualKeyBlock = std::make_unique<TZDRBTreeKeyBuffer>(KeyRef);
        Equal = State->EqualKeyBlock->Get();
      }
      KeyRef.MakeKey(static_cast<const Byte*>(StartBound->RecordBuffer), Equal);
      State->EqualKey = Equal;
      State->EqualColumns = static_cast<Integer>(StartBound->ColumnCount);
    } else if (Ok && !State->Started && (StartBound != nullptr || EndBound != nullptr)) {
      // An end without a start still bounds the scan.
      const TZDRScanBound& Bound = EndBound ? *EndBound : *StartBound;
      State->EndPath = std::make_unique<TZDRKeyPath>();
      // The end is searched in the opposite direction, which gives the last entry still inside the
      // range. If nothing meets that bound, the scan is over before it begins.
      Ok = FindBound(SessionID, !Forward, *State->EndPath, Bound.Kind, Bound.RecordBuffer,
                     static_cast<Integer>(Bound.ColumnCount));
    }
  }
  // A scan begun with First already stands on its first entry, so moving here would lose it.
  if (Ok && !First && !SkipStep) Ok = Navigate(SessionID, false, State->CurrentPath, Forward);
  if (Ok && State->EndPath) {
    const Integer Order = CompareKeyPaths(&State->CurrentPath, State->EndPath.get());
    // The end entry itself belongs to the range, so equal positions still pass.
    Ok = Forward ? Order <= 0 : Order >= 0;
  }
  if (!Ok) return false;
  // The entry is read from the scan path's copy of its leaf while nothing
  // changed since the copy.
  if (State->EqualKey) {
    // No stamp is passed, so ReadLeafEntry takes a current one when it needs it: the table may
    // have changed since the last call of the scan.
    if (!GetRecordIDOfStepIfEqual(SessionID, State->CurrentPath, nullptr, State->EqualKey, State->EqualColumns,
                                  RecordID))
      return false;
  } else {
    GetRecordIDOfStep(SessionID, State->CurrentPath, nullptr, RecordID);
  }
  if (!State->Started) {
    State->Direction = Forward ? 1 : 0;
    State->Started = 1;
  }
  return true;
}

Integer TZDRBTreeIndex::CompareRecordKeys(const void* BufferA, const void* BufferB, Integer ColumnCount) {
  TZDRBTreeScopedKey A(KeyRef);
  TZDRBTreeScopedKey B(KeyRef);
  KeyRef.MakeKey(static_cast<const Byte*>(BufferA), A.Get());
  KeyRef.MakeKey(static_cast<const Byte*>(BufferB), B.Get());
  return KeyRef.CompareKeys(A.Get(), B.Get(), ColumnCount);
}

// Gives -1 for a condition that sets the lower end of a range, 1 for the upper end and 0 for
// neither.
Integer TZDRBTreeIndex::GetBoundDirection(const TZDRScanSearchCondition& Condition) {
  if (Condition.Kind == 3 || Condition.Kind == 5) return -1;
  if (Condition.Kind == 2 || Condition.Kind == 4) return 1;
  return 0;
}

// Estimates the rows between two conditions from where their paths lie in the index, without
// visiting the leaves between. Positions 0.25 and 0.75 with a Total of 1000 give 500. The
// conditions may come in either order.
Int64 TZDRBTreeIndex::EstimateRangeCount(Integer SessionID, const TZDRScanSearchCondition& ConditionA,
                                         const TZDRScanSearchCondition& ConditionB, Int64 Total) {
  if (RootPageNo() == -1 || Total <= 0) return 0;
  const bool AIsLower = GetBoundDirection(ConditionA) < 0;
  const TZDRScanSearchCondition& L = AIsLower ? ConditionA : ConditionB;
  const TZDRScanSearchCondition& U = AIsLower ? ConditionB : ConditionA;
  TZDRKeyPath Path;
  if (!FindBound(SessionID, true, Path, L.Kind, L.KeyBuffer, L.KeyColumnCount)) return 0;
  const Double P1 = Path.GetPosition();
  if (!FindBound(SessionID, false, Path, U.Kind, U.KeyBuffer, U.KeyColumnCount)) return 0;
  const Double P2 = Path.GetPosition();
  const Double Estimate = std::nearbyint((P2 - P1) * static_cast<Double>(Total));
  // Written as a negated test so that a result that is not a number also gives 0, along with
  // bounds that cross. The next test keeps the estimate from exceeding Total before it is
  // converted.
  if (!(Estimate > 0)) return 0;
  if (Estimate >= static_cast<Double>(Total)) return Total;
  return static_cast<Int64>(Estimate);
}

// Tells whether a record with this key could be added. An index that is neither unique nor primary
// says yes without a search. It must be asked before the record's own entry goes in, which it
// would otherwise find.
bool TZDRBTreeIndex::IsKeyUnique(Integer SessionID, const void* RecordBuffer) {
  if (RootPageNo() == -1 || !(IndexDef->Unique || IndexDef->Primary)) return true;
  TZDRKeyPath Path;
  return !FindBound(SessionID, true, Path, 1, RecordBuffer, KeyRef.GetColumnCount());
}

bool TZDRBTreeIndex::IsKeyUniqueOnUpdate(Integer SessionID, const void* OldBuffer, const void* NewBuffer) {
  // With an unchanged key the search would meet the record's own old entry and report a duplicate,
  // so only a changed key is looked up.
  if (CompareRecordKeys(OldBuffer, NewBuffer, KeyRef.GetColumnCount()) != 0) return IsKeyUnique(SessionID, NewBuffer);
  return true;
}

// Adds an entry and makes a root first if the index has none. Uniqueness is not tested here, so a
// caller that needs it must ask IsKeyUnique beforehand, as CreateIndex does.
void TZDRBTreeIndex::InsertKey(Integer SessionID, const void* RecordBuffer, const TZDRRecordID& RecordID) {
  TZDRBTreeScopedKey Key(KeyRef);
  KeyRef.MakeKey(static_cast<const Byte*>(RecordBuffer), Key.Get());
  TZDRBTreePagePtr Root;
  if (RootPageNo() == -1) {
    Root = FAccess->NewPage(SessionID);
    IndexDef->RootPageNo() = Root->GetPageNo();
    Root->InitRoot();
  } else {
    Root = PinRoot(SessionID);
  }
  TZDRKeyPath Path;
  const TRef Ref(RecordID);
  Root->Insert(SessionID, Key.Get(), Path, Ref.Bytes);
}

// Takes a finished key instead of a record buffer, so that an update can remove the entry under
// its old values. A missing entry, or an index without a root, is an error and not a silent
// success.
void TZDRBTreeIndex::DeleteKey(Integer SessionID, const Byte* Key, const TZDRRecordID& RecordID) {
  bool Deleted = false;
  if (RootPageNo() != -1) {
    TZDRBTreePin Root(*FAccess, SessionID, RootPageNo());
    TZDRKeyPath Path;
    const TRef Ref(RecordID);
    Deleted = Root.Delete(SessionID, Key, Path, Ref.Bytes);
  }
  if (!Deleted) throw EZDRException(20027, "Index error: cannot delete entry. Entry not found");
}

void TZDRBTreeIndex::InsertRecord(TZDRCursor& Cursor) {
  InsertKey(TableData->CursorSessionID(Cursor), Cursor.CurrentRecordBuffer, Cursor.CurrentRecordID);
}

void TZDRBTreeIndex::DeleteRecord(TZDRCursor& Cursor) {
  TZDRBTreeScopedKey Key(KeyRef);
  KeyRef.MakeKey(Cursor.CurrentRecordBuffer, Key.Get());
  DeleteKey(TableData->CursorSessionID(Cursor), Key.Get(), Cursor.CurrentRecordID);
}

// Replaces the entry when the key has changed. Both keys are made before the tree is touched, and
// OldBuffer must hold the record as it was indexed, or the delete fails to find its entry.
void TZDRBTreeIndex::UpdateRecord(TZDRCursor& Cursor) {
  TZDRBTreeScopedKey OldKey(KeyRef);
  TZDRBTreeScopedKey NewKey(KeyRef);
  if (Cursor.OldBuffer == nullptr) throw std::logic_error("index update without the record as it was");
  KeyRef.MakeKey(Cursor.OldBuffer, OldKey.Get());
  KeyRef.MakeKey(Cursor.CurrentRecordBuffer, NewKey.Get());
  // The record ID is the same before and after, so with equal keys the existing entry is still
  // right and no page is touched.
  if (KeyRef.CompareKeys(OldKey.Get(), NewKey.Get(), TZDRBTreeKeyRef::AllColumns) == 0) return;
  const Integer SessionID = TableData->CursorSessionID(Cursor);
  DeleteKey(SessionID, OldKey.Get(), Cursor.CurrentRecordID);
  InsertKey(SessionID, Cursor.CurrentRecordBuffer, Cursor.CurrentRecordID);
}

void TZDRBTreeIndex::CheckIntegrity(Integer SessionID) {
  if (RootPageNo() == -1) return;
  TZDRBTreePin Root(*FAccess, SessionID, RootPageNo());
  TZDRKeyPath Path;
  Root.CheckIntegrity(SessionID, Path);
}

void RegisterBTreeIndexFactory() {
  TZDRIndexFactory& Factory = DefaultIndexFactory();
  // A factory that is already set is kept, so calling this again changes nothing.
  if (!Factory)
    Factory = [](TZDRBaseIndexManager& Manager) { return std::make_unique<TZDRBTreeIndex>(&Manager); };
}
