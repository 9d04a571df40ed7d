// Internal files: byte strings of any length kept in a chain of pages of a
// database file. The engine keeps its own structures this way (system
// directory, active sessions, table directory, table metadata, state and
// lock files, stored functions); a file is addressed by its first page.
//
// Every chain page carries the disk page header with the next page of the
// chain (-1 on the last), the owner's object id and the file type as page
// type. The first page's data starts with a 10-byte file header:
//   "ZDSF", Int32 FileSize (stored bytes), Byte compression algorithm,
//   Byte compression level
// and content byte P lies in chain page (P + 10) div PageDataSize at
// (P + 10) mod PageDataSize of its data area. A file of S bytes has exactly
// ceil((S + 10) / PageDataSize) pages, at least one.
//
// A stream-mode file is loaded whole into a memory stream and written back
// whole, zlib-packed above InternalFileCompressionThreshold bytes when the
// owner asks for compression. A direct-mode file has no memory copy: its
// owner reads and writes byte ranges in place and byte-range locks single
// content bytes, which is how sessions and processes coordinate.
//
// Everything read from the file is checked against the file's page count
// and the page size before it is followed, so a damaged chain or size gives
// an engine error instead of an endless walk or a read out of bounds.
#pragma once

#include <memory>

#include "engine/foundations/crypto/DatabaseEncryption.h"
#include "engine/storage/page/PageArray.h"
#include "platform/rtl/Types.h"

class TZDRCache;
class TZDRDiskPageManager;
class TZDRMemoryStream;
class TZDRPage;
class TZDRPageManager;

inline constexpr Integer InternalFileHeaderSize = 10;

// What an internal file needs of the disk page manager beneath it: whole
// pages through the page manager's own operations, and the direct transfers
// and byte locks of the database file. The disk page manager provides it
// (MakeDiskInternalFilePages); tests put a double of the file behind it.
class TZDRInternalFilePages {
public:
  virtual ~TZDRInternalFilePages() = default;

  // Allocation, whole-page reads and writes, page geometry.
  virtual TZDRPageManager& PageManager() noexcept = 0;
  // Pages the database file holds; every valid page number lies below it.
  virtual Integer PageCount() = 0;
  // Partial page transfers at Offset of the page (page header included),
  // deciphered or enciphered unless ClearText.
  virtual void ReadPageData(void* Buffer, Integer PageNo, bool ClearText, Integer Count, Integer Offset) = 0;
  virtual void WritePageData(const void* Buffer, Integer PageNo, bool ClearText, Integer Count,
                             Integer Offset) = 0;
  // Clear transfers under the file's lock, failing with ErrorCode.
  virtual void ReadFileBytes(void* Buffer, Integer PageNo, Integer Offset, Integer Count, Integer ErrorCode) = 0;
  virtual void WriteFileBytes(const void* Buffer, Integer PageNo, Integer Offset, Integer Count,
                              Integer ErrorCode) = 0;
  // The same for bytes of session state, which need no journal (see
  // TZDRDiskPageManager::WriteSessionStateBuffer); a double of the file may
  // treat them as any write.
  virtual void WriteSessionFileBytes(const void* Buffer, Integer PageNo, Integer Offset, Integer Count,
                                     Integer ErrorCode) {
    WriteFileBytes(Buffer, PageNo, Offset, Count, ErrorCode);
  }
  // Byte-range locks of the file byte at Offset of the page.
  virtual bool LockPageByte(Integer PageNo, Integer Offset) = 0;
  virtual bool UnlockPageByte(Integer PageNo, Integer Offset) = 0;
  virtual bool IsPageByteLocked(Integer PageNo, Integer Offset) = 0;
  virtual bool IsPageRegionLocked(Integer PageNo, Integer Offset, Integer Count) = 0;
  // One lock of Count bytes from Offset of the page, refused at once on any
  // byte another handle or this one holds, and its release. Pages that
  // cannot lock a range refuse it.
  virtual bool LockPageRange(Integer PageNo, Integer Offset, Integer Count) {
    (void)PageNo, (void)Offset, (void)Count;
    return false;
  }
  virtual bool UnlockPageRange(Integer PageNo, Integer Offset, Integer Count) {
    (void)PageNo, (void)Offset, (void)Count;
    return false;
  }
  // The database's encryption settings; nullptr for a clear database.
  virtual const TZDRCryptoInfo* Encryption() = 0;
  // How long a file lock byte may be waited for, in milliseconds.
  virtual Integer LockTimeout() = 0;
};

// The internal-file view of a disk page manager, which must outlive it.
// Page numbers are bounded by the manager's total page count.
std::unique_ptr<TZDRInternalFilePages> MakeDiskInternalFilePages(TZDRDiskPageManager& PageManager);

class TZDRInternalDBFile {
public:
  // Cache may be nullptr: pages then go straight to the page manager.
  TZDRInternalDBFile(TZDRDiskPageManager* PageManager, TZDRCache* Cache, bool Compressed, bool DirectAccess,
                     Integer ObjectID, Word FileType);
  // Cache may be nullptr: pages then go straight to the page manager.
  TZDRInternalDBFile(std::unique_ptr<TZDRInternalFilePages> Pages, TZDRCache* Cache, bool Compressed,
                     bool DirectAccess, Integer ObjectID, Word FileType);
  // Releases a file mutex still held; never raises.
  ~TZDRInternalDBFile();
  TZDRInternalDBFile(const TZDRInternalDBFile&) = delete;
  TZDRInternalDBFile& operator=(const TZDRInternalDBFile&) = delete;

  // A new chain for Size bytes with its page headers and file header. The
  // content of a new direct-mode file is whatever its pages held.
  void CreateFile(Integer Size, Integer SessionID, Integer State, Integer StateType);
  // 10698 for a first page below 3. Nothing is read yet.
  void Open(Integer FirstPageNo);
  // Reads the chain and, in stream mode, the content into the stream
  // (11849 not opened, 11847 signature, 11872 and 11873 for a packed content
  // that does not unpack, 50040 for a damaged chain or size).
  void Load(Integer SessionID, Integer StateType, Integer State);
  // Writes the stream as the new content (11850 not read, 11851 direct mode).
  void Save(Integer SessionID, Integer StateType, Integer State);
  // One page of size 0 (11852 not read).
  void SaveEmpty(Integer SessionID, Integer StateType, Integer State);
  // Frees every page of the chain, the last one first (11835 not read). The
  // object is then closed.
  void DeleteFile(Integer SessionID, Integer StateType, Integer State);

  // Direct transfers of Count content bytes at Position; enciphered in an
  // encrypted database unless ClearText, as one range, so a range is read
  // back with the position and count it was written with. 11853 / 11854 not
  // read; 10647 to 10649 and 10651 to 10653 for a range outside the chain or
  // past the size.
  void ReadBytes(void* Buffer, Integer Count, bool ClearText, Integer Position);
  void WriteBytes(const void* Buffer, Integer Count, bool ClearText, Integer Position);
  // A clear direct write of session state: in place, outside the journal,
  // not flushed (the same checks and codes as WriteBytes). For content that
  // means nothing once its writer's session is gone.
  void WriteSessionBytes(const void* Buffer, Integer Count, Integer Position);

  // Byte-range locks of the file byte holding content byte Position (10655
  // to 10657 outside the chain; locking also needs Position < Size).
  bool LockByteAt(Integer Position);
  bool UnlockByteAt(Integer Position);
  bool IsByteLockedAt(Integer Position);
  // Whether any byte of the range is locked (10729 for Count <= 0; 10658 to
  // 10660 for a range outside the file).
  bool IsRegionLockedAt(Integer Position, Integer Count);

  // The mutex of the whole file: the lock of the first byte of its first
  // page, retried every millisecond for at most the lock time-out, then
  // 50041. With Record set, ByteLocked follows the lock.
  void LockFile(bool Record);
  bool UnlockFile(bool Record);
  // The file mutex together with every byte of the first page up to the
  // file byte of content byte Position, in one lock that waits for nothing:
  // false at once when another handle, or this one, holds any of them (the
  // mutex included). Where every test of those bytes is made under the
  // mutex, a granted call both takes the mutex and finds them free.
  // UnlockFile gives it back whole; ByteLocked follows it as with LockFile.
  bool TryLockFileThrough(Integer Position);

  // The content of a stream-mode file; nullptr in direct mode.
  TZDRMemoryStream* GetStream() const noexcept { return Stream.get(); }
  Integer GetFirstPageNo() const noexcept { return FirstPageNo; }
  Integer GetSize() const noexcept { return Size; }
  Integer GetPageCount() const noexcept { return Pages.Count(); }
  Integer GetPageNo(Integer Index) const noexcept { return Pages.GetItem(Index); }
  Word GetFileType() const noexcept { return FileType; }
  Integer GetObjectID() const noexcept { return ObjectID; }
  bool IsDirectAccess() const noexcept { return DirectAccess; }
  bool GetIsRead() const noexcept { return IsRead; }
  bool GetByteLocked() const noexcept { return ByteLocked; }
  Byte GetCompressionAlgorithm() const noexcept { return CompressionAlgorithm; }
  Byte GetCompressionMode() const noexcept { return CompressionMode; }
  TZDRInternalFilePages& GetPages() const noexcept { return *FPages; }

private:
  // Where content byte Position lies: chain index and offset in the page.
  struct TPlace {
    Int64 Index;
    Integer Offset;
  };
  TPlace PlaceOf(Int64 Position) const noexcept;
  // Calls Piece(Done, PageNo, Offset, N) for each page's share of the content
  // bytes Position .. Position + Count - 1: N bytes at Offset of the page's
  // data area, Done bytes of the range before them.
  template <class F>
  void EachPiece(Integer Position, Integer Count, F&& Piece) const;
  Integer PagesNeeded(Int64 FileSize) const;
  Integer DataSize() const noexcept;

  void ResizeChain(Integer NewSize, Integer SessionID, Integer StateType, Integer State);
  // The page header of chain page Index (and the file header on the first
  // page) into Buffer, a whole page.
  void PutHeaders(Byte* Buffer, Integer Index) const noexcept;
  // Writes the headers of every chain page; content untouched (direct mode)
  // or, without a cache, the rest of each page zeroed.
  void WriteChainHeaders(Integer SessionID, Integer StateType, Integer State);
  // Writes Count content bytes from Data into the chain, page by page.
  void WriteChain(const Byte* Data, Integer Count, Integer SessionID, Integer StateType, Integer State);
  // A page object of this file's own, with a fresh buffer, for PageNo.
  TZDRPage& OwnPage(Integer PageNo);
  void UnpackStream();
  void CheckRange(Int64 Position, Int64 Count, Integer PageCode, Integer EndCode, Integer SizeCode,
                  const char* Text) const;
  [[noreturn]] void RaiseDamaged(Integer PageNo, const char* What, Int64 Value) const;
  void RaiseIfNotRead(Integer Code) const;

  std::unique_ptr<TZDRInternalFilePages> FPages;
  TZDRPageManager& PageManager;
  TZDRCache* Cache;
  std::unique_ptr<TZDRMemoryStream> Stream;
  Integer FirstPageNo = -1;
  Word FileType;
  Integer ObjectID;
  bool DirectAccess;
  bool Compressed;
  std::unique_ptr<TZDRPage> CurrentPage;
  bool ByteLocked = false;
  // The bytes from the first page's first that the mutex holds (more than
  // one after TryLockFileThrough).
  Integer MutexSpan = 1;
  TZDRPageArray Pages{0, 1, 100};
  Integer Size = 0;
  Integer SizeWithHeader = InternalFileHeaderSize;
  // Algorithm 0: packing only compresses.
  TZDRCryptoInfo CryptoInfo;
  Byte CompressionAlgorithm = 0;
  Byte CompressionMode = 0;
  bool IsRead = false;
};
