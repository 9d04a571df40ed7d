/*
 * Keeps a run of bytes in a chain of database pages, each page header naming the next page and the
 * first page also holding a file header with size and compression. Without direct access the
 * content lives in a memory stream that Load fills and Save writes back as a whole; with direct
 * access Load reads the chain only, and bytes are then read and written in place. CreateFile, or
 * Open followed by Load, must come before reading, writing, saving or deleting. Pages pass through
 * the cache when one is given. Byte 0 of the first page serves as a lock between sessions.
 */
#include "engine/storage/disk/InternalFile.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

#include "engine/foundations/ByteCodec.h"
#include "engine/foundations/EngineMessages.h"
#include "engine/foundations/EngineSettings.h"
#include "engine/foundations/EngineUtils.h"
#include "engine/foundations/MemoryManager.h"
#include "engine/foundations/ZDRException.h"
#include "engine/foundations/ZDRStreams.h"
#include "engine/storage/disk/DatabaseFile.h"
#include "engine/storage/disk/DiskPageManager.h"
#include "engine/storage/page/Caches.h"
#include "engine/storage/page/Page.h"
#include "engine/storage/page/PageManager.h"
#include "engine/storage/records/RecordBuffers.h"
#include "platform/win/Kernel.h"

namespace {

// Pages 0 to 2 are the first allocation maps; no internal file starts or
// continues there.
constexpr Integer FirstFilePageNo = 3;
// Leaves room for the file header, so that SizeWithHeader, the sum of both, still fits an Integer.
constexpr Integer MaxFileSize = std::numeric_limits<Integer>::max() - InternalFileHeaderSize;

// Neither signature has a terminating zero, so they are copied and compared with an explicit
// length of 4.
const char FileSignature[4] = {'Z', 'D', 'S', 'F'};
const char PageSignature[4] = {'Z', 'D', 'S', 'P'};

const char* const NotReadText = "Error - internal file is not read, type = %d";
// This text and the next take position, count, page count and file size in that order; callers
// that pass them must keep it.
const char* const RangeText = "Cannot read from file. Position = %d, Count = %d, PageCount = %d, FSize = %d";
const char* const ByteText = "Cannot access byte in the file. Position = %d, Count = %d, PageCount = %d, FSize = %d";

// A block of the engine allocator, released on every path.
class TEngineBlock {
public:
  // An empty block is valid: P is filled in later, or stays null and nothing is freed.
  TEngineBlock() = default;
  explicit TEngineBlock(Int64 Size) : P(ZDRMemoryManager()->GetMem(Size)) {}
  ~TEngineBlock() { Reset(); }
  TEngineBlock(const TEngineBlock&) = delete;
  TEngineBlock& operator=(const TEngineBlock&) = delete;
  void Reset() noexcept {
    if (!P) return;
    try {
      ZDRMemoryManager()->FreeMem(P);
    } catch (...) {
      // A damaged frame is the allocator's report; nothing more to do here.
    }
    // Cleared even after a failed FreeMem, so the same pointer is never handed back twice.
    P = nullptr;
  }
  Byte* Get() const noexcept { return static_cast<Byte*>(P); }
  // Open to the users of the block because PackBuffer and UnpackBuffer receive the pointer itself
  // and WriteBytes assigns it. Whatever it holds at the end goes to FreeMem, so only memory of the
  // engine allocator may be put here.
  void* P = nullptr;
};

// A cache page pinned for the scope.
class TPinnedPage {
public:
  // Takes a page that GetPage has already delivered and only gives it back at the end. The buffer
  // may be used no longer than this object lives.
  TPinnedPage(TZDRCache& Cache, TZDRPage* Page) : FCache(Cache), FPage(Page) {}
  ~TPinnedPage() {
    try {
      FCache.ReleasePage(FPage);
    } catch (...) {
      // ReleasePage reports its own faults.
    }
  }
  TPinnedPage(const TPinnedPage&) = delete;
  TPinnedPage& operator=(const TPinnedPage&) = delete;
  TZDRPage* operator->() const noexcept { return FPage; }

private:
  TZDRCache& FCache;
  TZDRPage* FPage;
};

// Turns a page number and an offset into a position in the database file. In the calls on bytes
// and ranges the offset counts from the start of the page, page header included, so callers add
// DiskPageHeaderSize to reach the data area.
class TDiskFilePages final : public TZDRInternalFilePages {
public:
  explicit TDiskFilePages(TZDRDiskPageManager& Manager) : M(Manager) {}
  TZDRPageManager& PageManager() noexcept override { return M; }
  Integer PageCount() override { return M.GetTotalPageCount(); }
  void ReadPageData(void* Buffer, Integer PageNo, bool ClearText, Integer Count, Integer Offset) override {
    M.ReadPageData(Buffer, PageNo, ClearText, Count, Offset);
  }
  void WritePageData(const void* Buffer, Integer PageNo, bool ClearText, Integer Count, Integer Offset) override {
    M.WritePageData(Buffer, PageNo, ClearText, Count, Offset);
  }
  void ReadFileBytes(void* Buffer, Integer PageNo, Integer Offset, Integer Count, Integer ErrorCode) override {
    M.ReadFileRange(Buffer, ErrorCode, M.GetPageOffset(PageNo) + Offset, Count);
  }
  void WriteFileBytes(const void* Buffer, Integer PageNo, Integer Offset, Integer Count,
                      Integer ErrorCode) override {
    M.WriteFileBuffer(Buffer, ErrorCode, M.GetPageOffset(PageNo) + Offset, Count);
  }
  void WriteSessionFileBytes(const void* Buffer, Integer PageNo, Integer Offset, Integer Count,
                             Integer ErrorCode) override {
    M.WriteSessionStateBuffer(Buffer, ErrorCode, M.GetPageOffset(PageNo) + Offset, Count);
  }
  bool LockPageByte(Integer PageNo, Integer Offset) override { return M.LockPageByte(PageNo, Offset); }
  bool UnlockPageByte(Integer PageNo, Integer Offset) override { return M.UnlockPageByte(PageNo, Offset); }
  bool IsPageByteLocked(Integer PageNo, Integer Offset) override { return M.IsPageByteLocked(PageNo, Offset); }
  bool IsPageRegionLocked(Integer PageNo, Integer Offset, Integer Count) override {
    // The count comes before the file position here, as in LockByte and UnlockByte below; both are
    // numbers, so the compiler would not notice a swap.
    return M.GetDatabaseFile().IsRegionLocked(Count, M.GetPageOffset(PageNo) + Offset);
  }
  bool LockPageRange(Integer PageNo, Integer Offset, Integer Count) override {
    return M.GetDatabaseFile().LockByte(Count, M.GetPageOffset(PageNo) + Offset);
  }
  bool UnlockPageRange(Integer PageNo, Integer Offset, Integer Count) override {
    return M.GetDatabaseFile().UnlockByte(Count, M.GetPageOffset(PageNo) + Offset);
  }
  // Null stands for a database without encryption, and ReadBytes and WriteBytes then leave the
  // bytes as they are.
  const TZDRCryptoInfo* Encryption() override { return M.IsEncrypted() ? &M.CryptoInfo : nullptr; }
  Integer LockTimeout() override { return M.GetLockTimeout(); }

private:
  TZDRDiskPageManager& M;
};

}  // namespace

std::unique_ptr<TZDRInternalFilePages> MakeDiskInternalFilePages(TZDRDiskPageManager& PageManager) {
  return std::make_unique<TDiskFilePages>(PageManager);
}

// The page manager is dereferenced at once and kept by reference, so it must not be null and must
// outlive this object.
TZDRInternalDBFile::TZDRInternalDBFile(TZDRDiskPageManager* PageManager, TZDRCache* Cache, bool Compressed,
                                       bool DirectAccess, Integer ObjectID, Word FileType)
    : TZDRInternalDBFile(MakeDiskInternalFilePages(*PageManager), Cache, Compressed, DirectAccess, ObjectID,
                         FileType) {}

// The page manager is asked of FPages and not of the parameter, which is empty once it has been
// moved from. FPages must therefore be initialized before PageManager.
TZDRInternalDBFile::TZDRInternalDBFile(std::unique_ptr<TZDRInternalFilePages> Pages, TZDRCache* Cache,
                                       bool Compressed, bool DirectAccess, Integer ObjectID, Word FileType)
    : FPages(std::move(Pages)),
      PageManager(FPages->PageManager()),
      Cache(Cache),
      FileType(FileType),
      ObjectID(ObjectID),
      DirectAccess(DirectAccess),
      Compressed(Compressed) {
  // A stream exists exactly when direct access is off. Load, CreateFile and DeleteFile test the
  // stream itself for this.
  if (!DirectAccess) Stream = std::make_unique<TZDRMemoryStream>();
}

TZDRInternalDBFile::~TZDRInternalDBFile() {
  // An owner that left between LockFile and UnlockFile would otherwise keep
  // every other session of the file waiting until the handle closes.
  if (ByteLocked && FirstPageNo >= 0) {
    // The range given back must be the one that was taken: MutexSpan bytes after
    // TryLockFileThrough, otherwise byte 0 alone. An exception must not leave a destructor, so a
    // failure is dropped.
    try {
      if (MutexSpan > 1)
        FPages->UnlockPageRange(FirstPageNo, 0, MutexSpan);
      else
        FPages->UnlockPageByte(FirstPageNo, 0);
    } catch (...) {
    }
  }
}

// ---- geometry -------------------------------------------------------------

Integer TZDRInternalDBFile::DataSize() const noexcept { return PageManager.PageDataSize; }

// Finds the page index in the chain and the offset in its data area, the file header counting as
// the first bytes. Supposing 4000 data bytes per page and a header of 10, position 3989 gives {0,
// 3999} and position 3990 gives {1, 0}. The sum is made in 64 bits so that a large position cannot
// overflow.
TZDRInternalDBFile::TPlace TZDRInternalDBFile::PlaceOf(Int64 Position) const noexcept {
  const Int64 at = Position + InternalFileHeaderSize;
  const Int64 size = DataSize();
  return {at / size, static_cast<Integer>(at % size)};
}

// Rounds up. Supposing 4000 data bytes per page and a header of 10, size 3990 gives 7999 / 4000 =
// 1 page and size 3991 gives 8000 / 4000 = 2. Size 0 still needs one page, for the file header.
Integer TZDRInternalDBFile::PagesNeeded(Int64 FileSize) const {
  const Int64 size = DataSize();
  return static_cast<Integer>((FileSize + InternalFileHeaderSize + size - 1) / size);
}

// ---- errors ---------------------------------------------------------------

void TZDRInternalDBFile::RaiseDamaged(Integer PageNo, const char* What, Int64 Value) const {
  throw EZDRException::CreateFmt(50040, "Internal file is damaged, type = %d, pageNo = %d, %s = %s",
                                 Integer(FileType), PageNo, What, AnsiString(std::to_string(Value)));
}

void TZDRInternalDBFile::RaiseIfNotRead(Integer Code) const {
  // Each caller brings its own code, so the error tells which operation came too early.
  if (!IsRead) throw EZDRException::CreateFmt(Code, NotReadText, Integer(FileType));
}

void TZDRInternalDBFile::CheckRange(Int64 Position, Int64 Count, Integer PageCode, Integer EndCode,
                                    Integer SizeCode, const char* Text) const {
  // The narrowing casts serve the message only; the checks below work on the 64-bit values.
  const auto raise = [&](Integer Code) {
    throw EZDRException::CreateFmt(Code, Text, static_cast<Integer>(Position), static_cast<Integer>(Count),
                                   Pages.Count(), Size);
  };
  // The order of the tests matters: a negative position is caught before PlaceOf gets to work on
  // it, and each failure has its own code.
  if (Position < 0 || PlaceOf(Position).Index >= Pages.Count()) raise(PageCode);
  // The page of the first byte after the range must exist too, even when the
  // range ends exactly at the end of a page.
  if (Count < 0 || PlaceOf(Position + Count).Index >= Pages.Count()) raise(EndCode);
  // Catches ranges that lie in an existing page but run into the unused rest behind the content.
  if (Position + Count > Size) raise(SizeCode);
}

// ---- the chain ------------------------------------------------------------

void TZDRInternalDBFile::ResizeChain(Integer NewSize, Integer SessionID, Integer StateType, Integer State) {
  // Refused before the chain is touched, so a bad size leaves pages and counters as they were.
  if (NewSize < 0 || NewSize > MaxFileSize)
    throw EZDRException::CreateFmt(50042, "Invalid internal file size = %d, type = %d", NewSize,
                                   Integer(FileType));
  // At least 1, whatever the size, so the chain never becomes empty here and GetItem(0) at the end
  // is valid. The count may be 0 for an object that has no pages yet.
  const Integer needed = PagesNeeded(NewSize);
  const Integer count = Pages.Count();
  try {
    if (needed > count) {
      const Integer missing = needed - count;
      if (missing == 1) {
        const Integer pageNo = Cache ? Cache->AllocNewPage(SessionID, StateType, State, true)->PageNo
                                     : PageManager.GetNewPageNo();
        Pages.Add(pageNo, false);
      } else if (Cache) {
        Cache->AllocPages(Pages, missing, !DirectAccess, SessionID, StateType, State, true);
      } else {
        PageManager.AllocatePages(Pages, missing, !DirectAccess);
      }
    } else if (needed < count) {
      // Pages are given up from the tail, so the first page keeps its number and the file can
      // still be found. With 5 pages and 3 needed, the surplus is 2 and the pages at index 4 and 3
      // go. It is never 0 here, which FreePages would take as the whole list.
      const Integer surplus = count - needed;
      if (Cache) {
        if (surplus == 1)
          Cache->FreePage(SessionID, Pages.GetItem(count - 1), StateType, State);
        else
          Cache->FreePages(Pages, SessionID, StateType, State, surplus);
      } else if (surplus == 1) {
        PageManager.FreePageNumber(Pages.GetItem(count - 1));
      } else {
        PageManager.FreePages(Pages, surplus);
      }
      // Shortened only after the pages were freed, so that a failed release finds the list still
      // complete.
      Pages.SetCount(needed);
    }
  } catch (...) {
    // Cuts off the numbers a failed allocation may already have appended; the sizes below have not
    // changed yet.
    Pages.SetCount(count);
    throw;
  }
  // The pages on disk or in the cache still carry the old links and size at this point. Callers
  // follow with WriteChainHeaders or WriteChain, which store the new ones.
  Size = NewSize;
  SizeWithHeader = NewSize + InternalFileHeaderSize;
  FirstPageNo = Pages.GetItem(0);
}

// Takes links, size and compression from the members, so Pages, Size and both compression bytes
// must be final before the call. The last page gets -1 as its next page. For index 0 the buffer
// must have room for the file header behind the page header.
void TZDRInternalDBFile::PutHeaders(Byte* Buffer, Integer Index) const noexcept {
  std::memcpy(Buffer, PageSignature, 4);
  PutInt32(Buffer + PageHeaderNextPageNoOffset, Index + 1 < Pages.Count() ? Pages.GetItem(Index + 1) : -1);
  PutInt32(Buffer + PageHeaderObjectIDOffset, ObjectID);
  Buffer[PageHeaderPageTypeOffset] = static_cast<Byte>(FileType);
  Buffer[PageHeaderPageTypeOffset + 1] = static_cast<Byte>(FileType >> 8);
  if (Index != 0) return;
  Byte* file = Buffer + DiskPageHeaderSize;
  std::memcpy(file, FileSignature, 4);
  PutInt32(file + 4, Size);
  file[8] = CompressionAlgorithm;
  file[9] = CompressionMode;
}

TZDRPage& TZDRInternalDBFile::OwnPage(Integer PageNo) {
  // One page object serves every page in turn, so a reference from an earlier call shows the new
  // page after the next one.
  if (!CurrentPage) CurrentPage = std::make_unique<TZDRPage>(&PageManager, nullptr);
  CurrentPage->PageNo = PageNo;
  CurrentPage->AllocBuffer();
  return *CurrentPage;
}

void TZDRInternalDBFile::WriteChainHeaders(Integer SessionID, Integer StateType, Integer State) {
  for (Integer i = 0; i < Pages.Count(); ++i) {
    const Integer pageNo = Pages.GetItem(i);
    if (Cache) {
      TPinnedPage page(*Cache, Cache->GetPage(SessionID, pageNo, StateType, State, false, true));
      PutHeaders(page->Buffer, i);
    } else if (DirectAccess) {
      // Zeroed first, so the header bytes that PutHeaders does not set go out as zeros and not as
      // stack contents.
      Byte header[DiskPageHeaderSize + InternalFileHeaderSize] = {};
      PutHeaders(header, i);
      // Only the header bytes are written, which leaves the content behind them untouched. The
      // file header is included for the first page alone.
      FPages->WritePageData(header, pageNo, true, i == 0 ? Integer(sizeof header) : DiskPageHeaderSize, 0);
    } else {
      TZDRPage& page = OwnPage(pageNo);
      PutHeaders(page.Buffer, i);
      PageManager.SafeWritePage(&page);
    }
  }
}

// Expects a chain that ResizeChain has just fitted to Count. The first page takes less content
// than the others because the file header uses part of its data area.
void TZDRInternalDBFile::WriteChain(const Byte* Data, Integer Count, Integer SessionID, Integer StateType,
                                    Integer State) {
  const Int64 dataSize = DataSize();
  for (Integer i = 0; i < Pages.Count(); ++i) {
    const Integer pageNo = Pages.GetItem(i);
    // start, end and from count from the beginning of the file header. Supposing 4000 data bytes
    // per page, a header of 10 and 5000 bytes of content, page 0 runs from 10 to 4000 and takes
    // 3990 bytes; page 1 runs from 4000 to 5010, takes 1010 bytes starting at Data + 3990, and has
    // its last 2990 bytes zeroed.
    const Int64 start = i * dataSize;
    const Int64 end = std::min<Int64>(start + dataSize, Int64(Count) + InternalFileHeaderSize);
    const Int64 from = std::max<Int64>(start, InternalFileHeaderSize);
    const auto fill = [&](Byte* Buffer) {
      PutHeaders(Buffer, i);
      Byte* data = Buffer + DiskPageHeaderSize;
      if (end > from) std::memcpy(data + (from - start), Data + (from - InternalFileHeaderSize), end - from);
      // The rest of the page keeps no bytes of an earlier content.
      const Int64 used = std::max(end, from) - start;
      // With empty content nothing is copied and used equals the file header size, so the zeros
      // begin right behind the header that PutHeaders wrote.
      std::memset(data + used, 0, static_cast<size_t>(dataSize - used));
    };
    if (Cache) {
      TPinnedPage page(*Cache, Cache->GetPage(SessionID, pageNo, StateType, State, false, true));
      fill(page->Buffer);
    } else {
      TZDRPage& page = OwnPage(pageNo);
      fill(page.Buffer);
      PageManager.SafeWritePage(&page);
    }
  }
}

// ---- life cycle -----------------------------------------------------------

void TZDRInternalDBFile::CreateFile(Integer NewSize, Integer SessionID, Integer State, Integer StateType) {
  if (Stream) Stream->Clear();
  // Reset before the headers are written, since PutHeaders stores both values in the first page.
  CompressionAlgorithm = 0;
  CompressionMode = 0;
  ResizeChain(NewSize, SessionID, StateType, State);
  WriteChainHeaders(SessionID, StateType, State);
  // Set last: if allocating or writing raises, the file does not become readable through this
  // call.
  IsRead = true;
}

void TZDRInternalDBFile::Open(Integer PageNo) {
  if (PageNo < FirstFilePageNo)
    throw EZDRException::CreateFmt(10698, "Error - cannot open internal file, type = %d, pageNo = %d",
                                   Integer(FileType), PageNo);
  // Nothing is read yet; whether a file really starts at this page shows in Load. The number alone
  // is enough for LockFile, so a caller can take the lock first and load under it.
  FirstPageNo = PageNo;
  Pages.Clear();
  Pages.Add(PageNo, false);
  Size = 0;
  SizeWithHeader = InternalFileHeaderSize;
  IsRead = false;
}

void TZDRInternalDBFile::Load(Integer SessionID, Integer StateType, Integer State) {
  if (FirstPageNo == -1)
    throw EZDRException::CreateFmt(11849, "Error - internal file is not opened, type = %d", Integer(FileType));
  // Stays false until the whole chain has been checked. After a failure in the middle, reading,
  // writing and saving are refused until a later Load succeeds.
  IsRead = false;
  Pages.Clear();
  if (Stream) Stream->Clear();

  const Integer pageCount = FPages->PageCount();
  const Integer dataSize = DataSize();
  // Only a first value, to get the first page read; the size stored there replaces it.
  Integer needed = 1;
  Integer pageNo = FirstPageNo;
  for (Integer i = 0;; ++i) {
    // Checked before the page is read, so a damaged link leads neither into the first map pages
    // nor beyond the end of the database file.
    if (pageNo < FirstFilePageNo || pageNo >= pageCount) RaiseDamaged(FirstPageNo, "chain page", pageNo);
    // Add answers with a negative number when the page is already in the list. A chain that loops
    // back is thus reported instead of being read again.
    if (Pages.Add(pageNo, true) < 0) RaiseDamaged(FirstPageNo, "repeated chain page", pageNo);

    Integer next = -1;
    // Shared by the three ways of reading below. It copies what it needs while the buffer is still
    // valid, because a cache page is released right after the call.
    const auto take = [&](const Byte* Buffer) {
      next = GetInt32(Buffer + PageHeaderNextPageNoOffset);
      const Byte* data = Buffer + DiskPageHeaderSize;
      if (i == 0) {
        if (std::memcmp(data, FileSignature, 4) != 0)
          throw EZDRException::CreateFmt(11847, "Invalid signature = %s. Should be %s",
                                         AnsiString(reinterpret_cast<const char*>(data), 4), AnsiString("ZDSF"));
        // The upper limit keeps the sum with the header from overflowing, and a file that needs
        // more pages than the database has is refused before its chain is followed.
        const Integer stored = GetInt32(data + 4);
        if (stored < 0 || stored > MaxFileSize) RaiseDamaged(FirstPageNo, "FileSize", stored);
        needed = PagesNeeded(stored);
        if (needed > pageCount) RaiseDamaged(FirstPageNo, "FileSize", stored);
        Size = stored;
        SizeWithHeader = stored + InternalFileHeaderSize;
        CompressionAlgorithm = data[8];
        CompressionMode = data[9];
      }
      if (Stream) {
        // Leaves out the file header on the first page and the unused rest on the last. Supposing
        // 4000 data bytes per page, a header of 10 and a stored size of 5000, the pages add 3990
        // and 1010 bytes.
        const Int64 start = Int64(i) * dataSize;
        const Int64 end = std::min<Int64>(start + dataSize, SizeWithHeader);
        const Int64 from = i == 0 ? InternalFileHeaderSize : start;
        if (end > from) Stream->Write(data + (from - start), static_cast<Integer>(end - from));
      }
    };

    if (Cache) {
      TPinnedPage page(*Cache, Cache->GetPage(SessionID, pageNo, StateType, State, true, false));
      take(page->Buffer);
    } else if (DirectAccess) {
      // The headers are enough here: direct access has no stream, so take does not look at content
      // bytes.
      Byte header[DiskPageHeaderSize + InternalFileHeaderSize] = {};
      FPages->ReadPageData(header, pageNo, true, i == 0 ? Integer(sizeof header) : DiskPageHeaderSize, 0);
      take(header);
    } else {
      TZDRPage& page = OwnPage(pageNo);
      PageManager.SafeReadPage(&page);
      take(page.Buffer);
    }

    // Every writer leaves exactly the pages its size needs.
    if (i + 1 == needed) {
      // A link behind the last needed page means that size and chain disagree, and neither can
      // then be relied on.
      if (next != -1) RaiseDamaged(FirstPageNo, "next page after the last", next);
      break;
    }
    // The chain ended too early; the reported value is the number of pages found.
    if (next == -1) RaiseDamaged(FirstPageNo, "chain length", i + 1);
    pageNo = next;
  }

  if (Stream) {
    // Size keeps the packed length as stored in the pages, while the stream holds the plain
    // content from here on. The two differ for a compressed file.
    if (CompressionAlgorithm != 0) UnpackStream();
    Stream->Seek(0, soFromBeginning);
  }
  IsRead = true;
}

void TZDRInternalDBFile::UnpackStream() {
  const Int64 streamSize = Stream->Size();
  // A compressed file has at least one packed byte, so an empty stream cannot be unpacked.
  if (streamSize <= 0)
    throw EZDRException::CreateFmt(11872, "Invalid stream size = %d. Should be = %d",
                                   static_cast<Integer>(streamSize), Size);
  // Unpacking works on a copy, because the stream is cleared and refilled with the result.
  TEngineBlock block(streamSize);
  std::memcpy(block.Get(), Stream->Memory(), static_cast<size_t>(streamSize));
  // Goes in as the packed length and comes back as the plain length.
  Integer size = static_cast<Integer>(streamSize);
  const bool unpacked = UnpackBuffer(CryptoInfo, CompressionAlgorithm, CompressionMode, size, block.P);
  if (!unpacked || size <= 0 || !block.P)
    throw EZDRException::CreateFmt(11873, "Decompress buffer failed. CompAlg = %d, InSize = %d, OutSize = %d",
                                   Integer(CompressionAlgorithm), Size, unpacked ? size : 0);
  // Reached only after unpacking succeeded, so a failure leaves the packed bytes in the stream and
  // Load raises before it sets IsRead.
  Stream->Clear();
  Stream->Write(block.Get(), size);
}

void TZDRInternalDBFile::Save(Integer SessionID, Integer StateType, Integer State) {
  RaiseIfNotRead(11850);
  // With direct access there is no stream to save from; WriteBytes has already put the bytes in
  // place.
  if (DirectAccess) throw EZDRException(11851, SOperationNotSupported);
  const Int64 streamSize = Stream->Size();
  // Tested in 64 bits, before the length is narrowed to an Integer below.
  if (streamSize > MaxFileSize)
    throw EZDRException::CreateFmt(50042, "Invalid internal file size = %s, type = %d",
                                   AnsiString(std::to_string(streamSize)), Integer(FileType));

  // The stream keeps the plain content; the packed copy only goes to the pages.
  TEngineBlock packed;
  const Byte* data = Stream->Memory();
  Integer count = static_cast<Integer>(streamSize);
  Byte algorithm = 0;
  // Content of exactly the threshold size is still stored plain.
  if (Compressed && streamSize > InternalFileCompressionThreshold.load()) {
    Integer packedSize = 0;
    PackBuffer(CryptoInfo, 1, 1, packedSize, packed.P, count, Stream->Memory());
    // If packing yields nothing, data, count and algorithm keep their first values and the plain
    // content is written.
    if (packed.P && packedSize > 0) {
      data = packed.Get();
      count = packedSize;
      algorithm = 1;
    }
  }
  // Set before WriteChain, which stores them through PutHeaders. The mode is 0 for plain and 1 for
  // packed content, in step with the arguments of PackBuffer, and Load hands both back to
  // UnpackBuffer.
  CompressionAlgorithm = algorithm;
  CompressionMode = algorithm;
  // Size becomes the number of bytes in the pages, thus the packed length when compression was
  // used. The chain must be resized first, since WriteChain links the pages as they stand in the
  // list.
  ResizeChain(count, SessionID, StateType, State);
  WriteChain(data, count, SessionID, StateType, State);
}

void TZDRInternalDBFile::SaveEmpty(Integer SessionID, Integer StateType, Integer State) {
  RaiseIfNotRead(11852);
  // One page remains for the file header, and it is the first one, so the file can be opened again
  // under the same number.
  ResizeChain(0, SessionID, StateType, State);
  WriteChainHeaders(SessionID, StateType, State);
}

void TZDRInternalDBFile::DeleteFile(Integer SessionID, Integer StateType, Integer State) {
  RaiseIfNotRead(11835);
  // The private page goes first, since its number may be among those about to be freed.
  CurrentPage.reset();
  // A count of 0 means the whole list. If freeing raises, the lines below are not reached and the
  // object still knows its pages.
  if (Cache)
    Cache->FreePages(Pages, SessionID, StateType, State, 0);
  else
    PageManager.FreePages(Pages, 0);
  // The pages may belong to someone else from now on.
  Pages.Clear();
  // With -1 Load and LockFile raise and UnlockFile returns false, until Open or CreateFile gives
  // the object a first page again.
  FirstPageNo = -1;
  Size = 0;
  SizeWithHeader = InternalFileHeaderSize;
  IsRead = false;
  if (Stream) Stream->Clear();
}

// ---- direct access --------------------------------------------------------

template <class F>
void TZDRInternalDBFile::EachPiece(Integer Position, Integer Count, F&& Piece) const {
  // Splits the range where the data area of a page ends. Supposing 4000 data bytes per page and a
  // header of 10, position 3980 with count 30 gives 10 bytes at offset 3990 of the first page,
  // then 20 bytes at offset 0 of the second. The range must have been checked before; a count of 0
  // calls nothing.
  Integer done = 0;
  while (done < Count) {
    const TPlace place = PlaceOf(Int64(Position) + done);
    const Integer n = std::min(Count - done, DataSize() - place.Offset);
    Piece(done, Pages.GetItem(static_cast<Integer>(place.Index)), place.Offset, n);
    done += n;
  }
}

void TZDRInternalDBFile::ReadBytes(void* Buffer, Integer Count, bool ClearText, Integer Position) {
  RaiseIfNotRead(11853);
  CheckRange(Position, Count, 10647, 10648, 10649, RangeText);
  auto* out = static_cast<Byte*>(Buffer);
  EachPiece(Position, Count, [&](Integer Done, Integer PageNo, Integer Offset, Integer N) {
    FPages->ReadFileBytes(out + Done, PageNo, DiskPageHeaderSize + Offset, N, 10650);
  });
  // Decrypted in one go after all pieces have arrived, because WriteBytes encrypts the whole range
  // before splitting it.
  if (!ClearText && Count > 0)
    if (const TZDRCryptoInfo* crypto = FPages->Encryption()) DecryptBuffer(*crypto, Buffer, Count);
}

void TZDRInternalDBFile::WriteBytes(const void* Buffer, Integer Count, bool ClearText, Integer Position) {
  RaiseIfNotRead(11854);
  CheckRange(Position, Count, 10651, 10652, 10653, RangeText);
  const auto* in = static_cast<const Byte*>(Buffer);
  // Declared outside the condition because the pieces are written from it further down; freed
  // inside, it would leave a dangling pointer.
  TEngineBlock copy;
  if (!ClearText && Count > 0)
    if (const TZDRCryptoInfo* crypto = FPages->Encryption()) {
      // The caller's bytes stay plain.
      copy.P = ZDRMemoryManager()->GetMem(Count);
      std::memcpy(copy.Get(), Buffer, static_cast<size_t>(Count));
      EncryptBuffer(*crypto, copy.P, Count);
      in = copy.Get();
    }
  EachPiece(Position, Count, [&](Integer Done, Integer PageNo, Integer Offset, Integer N) {
    FPages->WriteFileBytes(in + Done, PageNo, DiskPageHeaderSize + Offset, N, 10654);
  });
}

void TZDRInternalDBFile::WriteSessionBytes(const void* Buffer, Integer Count, Integer Position) {
  // The bytes go out unencrypted, so in an encrypted database ReadBytes must be asked for them
  // with ClearText set. The error codes are those of WriteBytes.
  RaiseIfNotRead(11854);
  CheckRange(Position, Count, 10651, 10652, 10653, RangeText);
  const auto* in = static_cast<const Byte*>(Buffer);
  EachPiece(Position, Count, [&](Integer Done, Integer PageNo, Integer Offset, Integer N) {
    FPages->WriteSessionFileBytes(in + Done, PageNo, DiskPageHeaderSize + Offset, N, 10654);
  });
}

bool TZDRInternalDBFile::LockByteAt(Integer Position) {
  const TPlace place = PlaceOf(Position);
  // Only a byte of the content can be locked, while unlocking and testing ask just for an existing
  // page. A byte locked before the file shrank within its last page can therefore still be
  // unlocked.
  if (Position < 0 || place.Index >= Pages.Count() || Position >= Size)
    throw EZDRException::CreateFmt(10655, ByteText, Position, 1, Pages.Count(), Size);
  return FPages->LockPageByte(Pages.GetItem(static_cast<Integer>(place.Index)),
                              DiskPageHeaderSize + place.Offset);
}

bool TZDRInternalDBFile::UnlockByteAt(Integer Position) {
  const TPlace place = PlaceOf(Position);
  if (Position < 0 || place.Index >= Pages.Count())
    throw EZDRException::CreateFmt(10656, ByteText, Position, 1, Pages.Count(), Size);
  return FPages->UnlockPageByte(Pages.GetItem(static_cast<Integer>(place.Index)),
                                DiskPageHeaderSize + place.Offset);
}

bool TZDRInternalDBFile::IsByteLockedAt(Integer Position) {
  const TPlace place = PlaceOf(Position);
  if (Position < 0 || place.Index >= Pages.Count())
    throw EZDRException::CreateFmt(10657, ByteText, Position, 1, Pages.Count(), Size);
  return FPages->IsPageByteLocked(Pages.GetItem(static_cast<Integer>(place.Index)),
                                  DiskPageHeaderSize + place.Offset);
}

bool TZDRInternalDBFile::IsRegionLockedAt(Integer Position, Integer Count) {
  // Without this an empty range would pass through the loop and be reported as not locked,
  // although nothing was tested.
  if (Count <= 0) throw EZDRException::CreateFmt(10729, "Invalid item count - ItemCount = %d", Count);
  CheckRange(Position, Count, 10658, 10659, 10660, RangeText);
  Integer done = 0;
  while (done < Count) {
    const TPlace place = PlaceOf(Int64(Position) + done);
    const Integer n = std::min(Count - done, DataSize() - place.Offset);
    // One locked piece decides for the whole range, so the remaining pages are not asked.
    if (FPages->IsPageRegionLocked(Pages.GetItem(static_cast<Integer>(place.Index)),
                                   DiskPageHeaderSize + place.Offset, n))
      return true;
    done += n;
  }
  return false;
}

void TZDRInternalDBFile::LockFile(bool Record) {
  if (FirstPageNo == -1)
    throw EZDRException::CreateFmt(11849, "Error - internal file is not opened, type = %d", Integer(FileType));
  // The time-out and the clock only for a byte that is taken: almost every
  // lock is granted at the first try, and the lock file takes this one twice
  // for every statement.
  if (FPages->LockPageByte(FirstPageNo, 0)) {
    // Record makes this object remember the lock, so that the destructor gives it back. Without it
    // the caller alone must see to UnlockFile.
    if (Record) ByteLocked = true;
    return;
  }
  const Integer timeout = FPages->LockTimeout();
  const Cardinal start = GetEngineTickCount();
  while (!FPages->LockPageByte(FirstPageNo, 0)) {
    // A negative time-out counts as 0. Even then the byte is tried again at least once, since the
    // elapsed time must exceed the limit before the error is raised.
    if (TickDifference(GetEngineTickCount(), start) > static_cast<Cardinal>(std::max(timeout, 0)))
      throw EZDRException::CreateFmt(50041, "Error - cannot lock internal file, type = %d, pageNo = %d",
                                     Integer(FileType), FirstPageNo);
    Sleep(1);
  }
  if (Record) ByteLocked = true;
}

bool TZDRInternalDBFile::UnlockFile(bool Record) {
  if (FirstPageNo == -1) return false;
  // The span is set back to 1 before unlocking, so that the next LockFile, which takes a single
  // byte, is not released with an old, longer range.
  const Integer span = MutexSpan;
  MutexSpan = 1;
  const bool unlocked =
      span > 1 ? FPages->UnlockPageRange(FirstPageNo, 0, span) : FPages->UnlockPageByte(FirstPageNo, 0);
  if (Record) ByteLocked = false;
  return unlocked;
}

// Locks everything from byte 0 of the first page up to the content byte at Position, in a single
// range and a single try. Since byte 0 is part of it, it competes with LockFile.
bool TZDRInternalDBFile::TryLockFileThrough(Integer Position) {
  if (FirstPageNo == -1)
    throw EZDRException::CreateFmt(11849, "Error - internal file is not opened, type = %d", Integer(FileType));
  const TPlace place = PlaceOf(Position);
  // One range can cover only neighbouring bytes of the database file, and the next page of the
  // chain may lie anywhere, so Position must be in the first page.
  if (Position < 0 || place.Index != 0 || Pages.Count() == 0 || Position >= Size)
    throw EZDRException::CreateFmt(10655, ByteText, Position, 1, Pages.Count(), Size);
  // The 1 makes the byte at Position part of the range. Supposing a file header of 10 bytes,
  // position 5 has offset 15 and the span is the page header plus 16 bytes.
  const Integer span = DiskPageHeaderSize + place.Offset + 1;
  if (!FPages->LockPageRange(FirstPageNo, 0, span)) return false;
  // Remembered only once the lock is held, so that UnlockFile and the destructor release exactly
  // this range.
  MutexSpan = span;
  ByteLocked = true;
  return true;
}
