// The records of a temporary table: appended in memory blocks of
// RecordsPerBlock records and, once the engine allocator refuses a block, in
// an overflow file in the engine's temporary folder.
//
// Record n (0-based, in insertion order) has record id n as a 48-bit number:
// the page-number part holds the low 32 bits, the item part the next 16.
// Records 0 .. InMemoryCount - 1 are in the blocks, the others in the file at
// (n - InMemoryCount) x RecordSize; once a record went to the file every
// later one goes there too. The file is a temporary file stream, enciphered
// while EngineEncryptionUsed, and deleted when the records are emptied.
//
// A block holds its records one behind the other with their runs of zero
// words left out: a kind byte, then the record as it is (kind 0), or (kind
// 1) pairs of counts of 8-byte words (varints: words of zeros, then words
// whose bytes follow). A block is allocated for its records at full size but
// only the part written is touched, so a result of wide text fields, mostly
// zeros, costs the memory (and the page faults) of its text rather than of
// its fields' room.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "engine/storage/table/RecordManager.h"
#include "platform/rtl/Types.h"

class TZDRTempFileStream;

// A temporary table's record id and its number.
Int64 TemporaryRecordNo(const TZDRRecordID& RecordID) noexcept;
TZDRRecordID TemporaryRecordID(Int64 RecordNo) noexcept;

class TZDRTemporaryRecordManager : public TZDRBaseRecordManager {
public:
  // How a memory block is asked for: a block of Size bytes, or an exception
  // when it is refused. The engine allocator's GetMem unless replaced.
  using TBlockAllocator = std::function<void*(Int64 Size)>;

  // RecordSize 0 (or less) raises 10124 "Invalid record size = 0". A
  // BlockMultiplier of 0 counts as 1; RecordsPerBlock is at least 1.
  TZDRTemporaryRecordManager(Integer RecordSize, Integer BlockMultiplier, Integer RecordsPerBlock);
  ~TZDRTemporaryRecordManager() override;

  // Frees every block (zero-filled first while EngineEncryptionUsed) and
  // deletes the overflow file; failures are ignored.
  void Empty(Integer SessionID = 0) override;
  // Appends the record; False, with nothing changed, when neither a block
  // nor the file takes it.
  bool InsertRecord(const void* RecordBuffer, TZDRRecordID& RecordID, Integer SessionID = 0) override;
  bool RecordExists(const TZDRRecordID& RecordID, Integer SessionID = 0) override;
  void GetRecord(TZDRNavigationInfo& Info) override;
  Int64 GetRecNo(const TZDRRecordID& RecordID, Integer SessionID = 0) override;
  // Reads record n from memory or the file; False, never raising, when it
  // cannot (no such record, no file, a failed seek or a short read).
  // With Bytes at least 0 only the record's first Bytes bytes (at most its
  // size) are written, for a reader of a few leading fields.
  bool ReadRecordAt(void* Buffer, Int64 N, Integer Bytes = -1);
  // Puts the records in another order without moving them: record i is then
  // the one that was record Order[i]. Order must hold each of 0 ..
  // RecordCount - 1 once (std::invalid_argument, nothing changed, when it
  // does not). Reads, numbers and the stream follow the new order; records
  // appended later come after it. A query's sort of its own result sets it.
  void SetRecordOrder(std::vector<Int64> Order);
  // Takes back the record appended last (one the table's indexes refused);
  // nothing when there are no records.
  void DropLastRecord() noexcept;

  // RecordSize (11215 / 11217), RecordCount (11216 / 11218), BlockMultiplier
  // (11208 / 11219), BlockBytes (11209 / 11220), RecordsPerBlock (11213 /
  // 11224), then every record in order: full memory blocks (11211 / 11222),
  // the last partial one (11210 / 11221), then the file's records (11211 /
  // 11222). Loading checks the values before it allocates: the record size
  // must be this manager's, the records must be in the stream and the block
  // size positive. The records are laid out in this manager's blocks (the
  // stream's block size does not matter to the order); a refused block puts
  // the rest into a new overflow file. The stream is left behind the
  // records. A failed load leaves the manager empty.
  void SaveToStream(TStream& Stream) override;
  void LoadFromStream(TStream& Stream) override;

  Integer BlockMultiplier() const noexcept { return FBlockMultiplier; }
  Integer BlockBytes() const noexcept { return FBlockBytes; }
  Integer RecordsPerBlock() const noexcept { return FRecordsPerBlock; }
  Int64 InMemoryCount() const noexcept { return FInMemoryCount; }
  Int64 MemoryCapacity() const noexcept { return FMemoryCapacity; }
  Int64 FileRecordCount() const noexcept { return FFileRecordCount; }
  Integer BlockCount() const noexcept { return static_cast<Integer>(FBlocks.size()); }
  // nullptr until the first record went to the file.
  TZDRTempFileStream* OverflowFile() const noexcept { return FOverflowFile.get(); }

  TBlockAllocator BlockAllocator;

private:
  // A block's bytes: each record with its kind byte, at most its whole size.
  Int64 BlockSize() const noexcept { return static_cast<Int64>(FRecordsPerBlock) * (RecordSize + 1); }
  // Appends the record to the last block (which has room for it).
  void StoreInBlock(const void* Buffer);
  // Takes back the last record stored, in the file or in memory (not the
  // record count nor the order).
  void ForgetLastStored() noexcept;
  // Where record n lies in the blocks and the file: n itself unless an
  // order was set.
  Int64 StoredNo(Int64 N) const noexcept { return FOrder.empty() ? N : FOrder[static_cast<std::size_t>(N)]; }
  // A new block appended to Blocks; false when it was refused.
  bool AddBlock();
  void CreateOverflowFile();
  void WriteToFile(const void* Buffer, Int64 Count);

  Integer FBlockMultiplier;
  Integer FBlockBytes;
  Integer FRecordsPerBlock;
  Int64 FInMemoryCount = 0;
  Int64 FMemoryCapacity = 0;
  Int64 FFileRecordCount = 0;
  std::unique_ptr<TZDRTempFileStream> FOverflowFile;
  std::vector<Byte*> FBlocks;
  // The stored number of each record since SetRecordOrder; empty before.
  std::vector<Int64> FOrder;
  // Where each record in memory starts in its block, and the bytes the last
  // block holds.
  std::vector<Cardinal> FOffsets;
  Int64 FTail = 0;
};
