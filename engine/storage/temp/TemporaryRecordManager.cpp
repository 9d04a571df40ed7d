#include "engine/storage/temp/TemporaryRecordManager.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "engine/foundations/EngineSettings.h"
#include "engine/foundations/MemoryManager.h"
#include "engine/foundations/StreamRoutines.h"
#include "engine/foundations/ZDRException.h"
#include "engine/foundations/ZDRStreams.h"
#include "engine/storage/memory/StreamValues.h"

namespace {

// Record numbers have 48 bits.
constexpr Int64 MaxRecordCount = (Int64(1) << 48) - 1;
// Engine blocks carry a 32-bit size.
constexpr Int64 MaxBlockBytes = std::numeric_limits<Cardinal>::max() - 16;
// Records copied between a stream and the overflow file at a time.
constexpr Int64 CopyBytes = 65536;

[[noreturn]] void RaiseValue(Integer Code, const char* What, Int64 Value) {
  throw EZDRException::CreateFmt(Code, "Invalid temporary table record stream - %s = %d", What, Value);
}

}  // namespace

Int64 TemporaryRecordNo(const TZDRRecordID& RecordID) noexcept {
  return static_cast<Int64>(static_cast<Cardinal>(RecordID.PageNo)) | (static_cast<Int64>(RecordID.PageItemNo) << 32);
}

TZDRRecordID TemporaryRecordID(Int64 RecordNo) noexcept {
  return {static_cast<Integer>(static_cast<Cardinal>(RecordNo & 0xFFFFFFFF)),
          static_cast<Word>((RecordNo >> 32) & 0xFFFF)};
}

TZDRTemporaryRecordManager::TZDRTemporaryRecordManager(Integer ARecordSize, Integer ABlockMultiplier,
                                                       Integer ARecordsPerBlock)
    : FBlockMultiplier(ABlockMultiplier == 0 ? 1 : ABlockMultiplier),
      FBlockBytes(0),
      FRecordsPerBlock(std::max(ARecordsPerBlock, 1)) {
  if (ARecordSize <= 0) throw EZDRException::CreateFmt(10124, "Invalid record size = %d", ARecordSize);
  RecordSize = ARecordSize;
  FBlockBytes = static_cast<Integer>(static_cast<Int64>(FBlockMultiplier) * RecordSize);
}

TZDRTemporaryRecordManager::~TZDRTemporaryRecordManager() { Empty(); }

void TZDRTemporaryRecordManager::Empty(Integer /*SessionID*/) {
  const Int64 size = BlockSize();
  for (Byte*& block : FBlocks) {
    try {
      if (EngineEncryptionUsed()) std::memset(block, 0, static_cast<std::size_t>(size));
      ZDRMemoryManager()->FreeMem(block);
    } catch (...) {
      // A block that cannot be given back is dropped.
    }
  }
  FBlocks.clear();
  try {
    FOverflowFile.reset();
  } catch (...) {
  }
  RecordCount = 0;
  FInMemoryCount = 0;
  FMemoryCapacity = 0;
  FFileRecordCount = 0;
}

bool TZDRTemporaryRecordManager::AddBlock() {
  if (BlockSize() > MaxBlockBytes) return false;
  void* block = nullptr;
  try {
    FBlocks.reserve(FBlocks.size() + 1);
    block = BlockAllocator ? BlockAllocator(BlockSize()) : ZDRMemoryManager()->GetMem(BlockSize());
  } catch (...) {
    // A refused block is no failure: the records go on in the file.
    return false;
  }
  if (block == nullptr) return false;
  FBlocks.push_back(static_cast<Byte*>(block));
  FMemoryCapacity += FRecordsPerBlock;
  return true;
}

void TZDRTemporaryRecordManager::CreateOverflowFile() {
  if (!FOverflowFile) FOverflowFile = std::make_unique<TZDRTempFileStream>();
}

void TZDRTemporaryRecordManager::WriteToFile(const void* Buffer, Int64 Count) {
  CreateOverflowFile();
  SetStreamPosition(*FOverflowFile, 11698, FFileRecordCount * RecordSize);
  WriteStreamBuffer(Buffer, static_cast<Integer>(Count * RecordSize), *FOverflowFile, 11698);
  FFileRecordCount += Count;
}

bool TZDRTemporaryRecordManager::InsertRecord(const void* Buffer, TZDRRecordID& RecordID, Integer /*SessionID*/) {
  if (Buffer == nullptr || RecordCount >= MaxRecordCount) return false;
  try {
    const bool toMemory = FFileRecordCount == 0 && (FInMemoryCount < FMemoryCapacity || AddBlock());
    if (toMemory) {
      Byte* block = FBlocks.back();
      std::memcpy(block + (RecordCount % FRecordsPerBlock) * RecordSize, Buffer, static_cast<std::size_t>(RecordSize));
      ++FInMemoryCount;
    } else {
      WriteToFile(Buffer, 1);
    }
  } catch (...) {
    return false;
  }
  RecordID = TemporaryRecordID(RecordCount);
  ++RecordCount;
  return true;
}

void TZDRTemporaryRecordManager::DropLastRecord() noexcept {
  if (RecordCount == 0) return;
  if (FFileRecordCount > 0)
    --FFileRecordCount;
  else
    --FInMemoryCount;
  --RecordCount;
}

bool TZDRTemporaryRecordManager::RecordExists(const TZDRRecordID& RecordID, Integer /*SessionID*/) {
  return RecordCount > 0 && TemporaryRecordNo(RecordID) < RecordCount;
}

bool TZDRTemporaryRecordManager::ReadRecordAt(void* Buffer, Int64 N) {
  if (Buffer == nullptr || N < 0 || N >= RecordCount) return false;
  if (N < FInMemoryCount) {
    const Byte* block = FBlocks[static_cast<std::size_t>(N / FRecordsPerBlock)];
    std::memcpy(Buffer, block + (N % FRecordsPerBlock) * RecordSize, static_cast<std::size_t>(RecordSize));
    return true;
  }
  if (!FOverflowFile) return false;
  try {
    const Int64 at = (N - FInMemoryCount) * RecordSize;
    if (FOverflowFile->Seek(at, soFromBeginning) != at) return false;
    return FOverflowFile->Read(Buffer, RecordSize) == RecordSize;
  } catch (...) {
    return false;
  }
}

void TZDRTemporaryRecordManager::GetRecord(TZDRNavigationInfo& Info) {
  if (RecordCount == 0) {
    Info.Status = 2;
    return;
  }
  Int64 n;
  if (Info.Bof) {
    if (Info.Mode != grmNext) {
      Info.Status = Info.Mode == grmPrior ? 1 : 3;
      return;
    }
    n = 0;
  } else if (Info.Eof) {
    if (Info.Mode != grmPrior) {
      Info.Status = Info.Mode == grmNext ? 2 : 3;
      return;
    }
    n = RecordCount - 1;
  } else {
    const Int64 current = TemporaryRecordNo(Info.RecordID);
    switch (Info.Mode) {
      case grmCurrent:
        if (current >= RecordCount) {
          Info.Status = 3;
          return;
        }
        n = current;
        break;
      case grmNext:
        if (current >= RecordCount - 1) {
          Info.Status = 2;
          return;
        }
        n = current + 1;
        break;
      case grmPrior:
        if (current < 1) {
          Info.Status = 1;
          return;
        }
        // An id beyond the records steps back to the last one.
        n = std::min(current - 1, RecordCount - 1);
        break;
      default:
        Info.Status = 3;
        return;
    }
  }
  if (!ReadRecordAt(Info.RecordBuffer, n)) {
    Info.Status = 3;
    return;
  }
  Info.Bof = false;
  Info.Eof = false;
  Info.RecordID = TemporaryRecordID(n);
  Info.Status = 0;
}

Int64 TZDRTemporaryRecordManager::GetRecNo(const TZDRRecordID& RecordID, Integer /*SessionID*/) {
  const Int64 n = TemporaryRecordNo(RecordID);
  return n < RecordCount ? n + 1 : -1;
}

// ---- streams -------------------------------------------------------------------

void TZDRTemporaryRecordManager::SaveToStream(TStream& Stream) {
  WriteInt32(Stream, RecordSize, 11215);
  WriteInt64(Stream, RecordCount, 11216);
  WriteInt32(Stream, FBlockMultiplier, 11208);
  WriteInt32(Stream, FBlockBytes, 11209);
  WriteInt32(Stream, FRecordsPerBlock, 11213);
  Int64 left = FInMemoryCount;
  for (const Byte* block : FBlocks) {
    if (left <= 0) break;
    const Int64 count = std::min<Int64>(left, FRecordsPerBlock);
    WriteStreamBuffer(block, static_cast<Integer>(count * RecordSize), Stream, count == FRecordsPerBlock ? 11211 : 11210);
    left -= count;
  }
  if (FFileRecordCount == 0) return;
  SetStreamPosition(*FOverflowFile, 11222, 0);
  TZDRBlock buffer(CopyBytes);
  for (Int64 bytes = FFileRecordCount * RecordSize; bytes > 0;) {
    const auto chunk = static_cast<Integer>(std::min(bytes, CopyBytes));
    ReadStreamBuffer(buffer.Get(), chunk, *FOverflowFile, 11222);
    WriteStreamBuffer(buffer.Get(), chunk, Stream, 11211);
    bytes -= chunk;
  }
}

void TZDRTemporaryRecordManager::LoadFromStream(TStream& Stream) {
  Empty();
  const Integer recordSize = ReadInt32(Stream, 11217);
  const Int64 count = ReadInt64(Stream, 11218);
  const Integer blockMultiplier = ReadInt32(Stream, 11219);
  const Integer blockBytes = ReadInt32(Stream, 11220);
  const Integer recordsPerBlock = ReadInt32(Stream, 11224);
  if (recordSize != RecordSize) RaiseValue(11217, "RecordSize", recordSize);
  if (count < 0 || count > MaxRecordCount || count > BytesLeft(Stream) / RecordSize)
    RaiseValue(11218, "RecordCount", count);
  if (recordsPerBlock <= 0) RaiseValue(11224, "RecordsPerBlock", recordsPerBlock);
  try {
    Int64 left = count;
    while (left > 0) {
      if (!AddBlock()) {
        TZDRBlock buffer(CopyBytes);
        CreateOverflowFile();
        const Int64 perChunk = std::max<Int64>(CopyBytes / RecordSize, 1);
        while (left > 0) {
          const Int64 records = std::min(left, perChunk);
          const Int64 bytes = records * RecordSize;
          Byte* to = buffer.Get();
          TZDRBlock big;
          if (bytes > CopyBytes) {
            TZDRBlock(bytes).Swap(big);
            to = big.Get();
          }
          ReadStreamBuffer(to, static_cast<Integer>(bytes), Stream, 11222);
          WriteToFile(to, records);
          RecordCount += records;
          left -= records;
        }
        break;
      }
      const Int64 records = std::min<Int64>(left, FRecordsPerBlock);
      ReadStreamBuffer(FBlocks.back(), static_cast<Integer>(records * RecordSize), Stream,
                       records == FRecordsPerBlock ? 11222 : 11221);
      FInMemoryCount += records;
      RecordCount += records;
      left -= records;
    }
  } catch (...) {
    Empty();
    throw;
  }
  FBlockMultiplier = blockMultiplier == 0 ? 1 : blockMultiplier;
  FBlockBytes = blockBytes;
}
