/*
 * Stores fixed-size records by number, packed in memory blocks as long as blocks can be had and
 * unpacked in a file after that, and reads them back by position. InsertRecord chooses the place,
 * and RecordCount grows only once the record is stored and any set order has taken it. Reading
 * goes through ReadRecordAt, which turns a position into a stored number and then into a block
 * offset or a file position; GetRecord and SaveToStream both rely on it. Empty resets the counts,
 * the offsets, the order and the file together, because each is computed from the others.
 */
#include "engine/storage/temp/TemporaryRecordManager.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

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

// ---- records in a block -------------------------------------------------------

constexpr Byte StoredWhole = 0;
constexpr Byte StoredWithoutZeros = 1;
constexpr std::size_t WordBytes = 8;

// The last word of a record may be short, so it is checked byte by byte and nothing past Size is
// read. With Size 20, word 2 covers only bytes 16 to 19.
bool ZeroWord(const Byte* Record, std::size_t Word, std::size_t Size) noexcept {
  const std::size_t at = Word * WordBytes;
  if (at + WordBytes <= Size) {
    UInt64 w;
    std::memcpy(&w, Record + at, WordBytes);
    return w == 0;
  }
  for (std::size_t i = at; i < Size; ++i)
    if (Record[i] != 0) return false;
  return true;
}

// Seven bits go into each byte, lowest first, and the high bit says that more follow: 300 becomes
// AC 02.
Byte* PutCount(Byte* To, std::size_t Count) noexcept {
  while (Count >= 0x80) {
    *To++ = static_cast<Byte>(Count | 0x80);
    Count >>= 7;
  }
  *To++ = static_cast<Byte>(Count);
  return To;
}

// Returns the first byte after the count. The shift test ends the loop after ten bytes at the
// latest, even if the high bit is still set.
const Byte* GetCount(const Byte* From, std::size_t& Count) noexcept {
  Count = 0;
  for (unsigned shift = 0;; shift += 7) {
    const Byte b = *From++;
    Count |= static_cast<std::size_t>(b & 0x7F) << shift;
    if ((b & 0x80) == 0 || shift > 56) return From;
  }
}

// Writes the record of Size bytes to To (room for Size + 1 bytes) and
// answers the bytes written.
std::size_t EncodeRecord(const Byte* Record, std::size_t Size, Byte* To) noexcept {
  const std::size_t words = (Size + WordBytes - 1) / WordBytes;
  // Two counts of at most 10 bytes each before a run of words.
  constexpr std::size_t countRoom = 20;
  Byte* out = To + 1;
  Byte* const end = To + 1 + Size;
  bool whole = false;
  // Words wholly inside the record, which are read four at a time while
  // they are zeros: most of a record is.
  const std::size_t full = Size / WordBytes;
  const auto word = [Record](std::size_t i) {
    UInt64 w;
    std::memcpy(&w, Record + i * WordBytes, WordBytes);
    return w;
  };
  // Each pass covers one run of zero words, w to z, and the stored words after it, z to l. For 64
  // bytes with only word 5 set, the first pass writes counts 5 and 1 and eight bytes, the second
  // writes 2 and 0, and the result takes 13 bytes instead of 65.
  for (std::size_t w = 0; w < words && !whole;) {
    std::size_t z = w;
    while (z + 4 <= full && (word(z) | word(z + 1) | word(z + 2) | word(z + 3)) == 0) z += 4;
    while (z < words && ZeroWord(Record, z, Size)) ++z;
    std::size_t l = z;
    while (l < words && !ZeroWord(Record, l, Size)) ++l;
    const std::size_t bytes = std::min(l * WordBytes, Size) - std::min(z * WordBytes, Size);
    // The room is checked before anything is written, so the output never exceeds Size + 1 bytes.
    // A record under 20 bytes fails this test at once and is stored whole.
    if (static_cast<std::size_t>(end - out) < countRoom + bytes) {
      whole = true;
      break;
    }
    out = PutCount(out, z - w);
    out = PutCount(out, l - z);
    std::memcpy(out, Record + z * WordBytes, bytes);
    out += bytes;
    w = l;
  }
  if (whole) {
    To[0] = StoredWhole;
    std::memcpy(To + 1, Record, Size);
    return Size + 1;
  }
  To[0] = StoredWithoutZeros;
  return static_cast<std::size_t>(out - To);
}

// Size may be less than the encoded record's size, when only leading bytes are wanted; the runs
// are then cut to what is left of Size.
void DecodeRecord(const Byte* From, std::size_t Size, Byte* Record) noexcept {
  if (From[0] == StoredWhole) {
    std::memcpy(Record, From + 1, Size);
    return;
  }
  // Each byte is written once: the zeros of a run, then its stored words;
  // what no run reaches is zero.
  const Byte* in = From + 1;
  std::size_t at = 0;
  while (at < Size) {
    std::size_t zeros = 0;
    std::size_t stored = 0;
    in = GetCount(in, zeros);
    in = GetCount(in, stored);
    // The encoder covers at least one word in each pass and so writes no pair of zeros; without
    // this exit such a pair would not move the loop forward.
    if (zeros == 0 && stored == 0) break;
    const std::size_t gap = std::min(zeros * WordBytes, Size - at);
    std::memset(Record + at, 0, gap);
    at += gap;
    const std::size_t bytes = std::min(stored * WordBytes, Size - at);
    std::memcpy(Record + at, in, bytes);
    in += bytes;
    at += bytes;
  }
  if (at < Size) std::memset(Record + at, 0, Size - at);
}

}  // namespace

// The page number goes through Cardinal first, since a negative Integer would otherwise spread its
// sign over the upper bits. Record 4294967301 is page part 5 and item part 1, and comes back as
// the same number.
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
  // Computed here because RecordSize is set only after its check. The figure is merely reported
  // and streamed; blocks are allocated by BlockSize(), which counts a kind byte for each record.
  FBlockBytes = static_cast<Integer>(static_cast<Int64>(FBlockMultiplier) * RecordSize);
}

TZDRTemporaryRecordManager::~TZDRTemporaryRecordManager() { Empty(); }

void TZDRTemporaryRecordManager::Empty(Integer /*SessionID*/) {
  const Int64 size = BlockSize();
  for (Byte*& block : FBlocks) {
    // The try is inside the loop so that one block that fails does not keep the others from being
    // freed.
    try {
      if (EngineEncryptionUsed()) std::memset(block, 0, static_cast<std::size_t>(size));
      ZDRMemoryManager()->FreeMem(block);
    } catch (...) {
      // A block that cannot be given back is dropped.
    }
  }
  FBlocks.clear();
  FOrder.clear();
  FOrder.shrink_to_fit();
  FOffsets.clear();
  FOffsets.shrink_to_fit();
  FTail = 0;
  try {
    FOverflowFile.reset();
  } catch (...) {
  }
  RecordCount = 0;
  FInMemoryCount = 0;
  FMemoryCapacity = 0;
  // InsertRecord tries memory only while this is 0, so emptying also brings later records back
  // into blocks.
  FFileRecordCount = 0;
}

bool TZDRTemporaryRecordManager::AddBlock() {
  if (BlockSize() > MaxBlockBytes) return false;
  void* block = nullptr;
  try {
    // The slot is reserved before the block is requested, so the push_back below cannot throw and
    // lose the block.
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
  // The position comes from the record count, not from where the stream stands: with three records
  // of 200 bytes the next goes to 600. The count grows only after the write, so whatever a failed
  // write left is overwritten by the next one.
  SetStreamPosition(*FOverflowFile, 11698, FFileRecordCount * RecordSize);
  WriteStreamBuffer(Buffer, static_cast<Integer>(Count * RecordSize), *FOverflowFile, 11698);
  FFileRecordCount += Count;
}

void TZDRTemporaryRecordManager::StoreInBlock(const void* Buffer) {
  // The first record of a block starts it.
  if (FInMemoryCount % FRecordsPerBlock == 0) FTail = 0;
  // This is the one step here that can throw, and it comes before the tail and the count move. An
  // encoded record takes at most RecordSize + 1 bytes, so RecordsPerBlock of them fit the block.
  FOffsets.push_back(static_cast<Cardinal>(FTail));
  FTail += static_cast<Int64>(EncodeRecord(static_cast<const Byte*>(Buffer), static_cast<std::size_t>(RecordSize),
                                           FBlocks.back() + FTail));
  ++FInMemoryCount;
}

bool TZDRTemporaryRecordManager::InsertRecord(const void* Buffer, TZDRRecordID& RecordID, Integer /*SessionID*/) {
  if (Buffer == nullptr || RecordCount >= MaxRecordCount) return false;
  try {
    // The file test comes first: stored numbers below FInMemoryCount mean memory and the rest mean
    // the file, so a block added after a file record would break the numbering. If a third block
    // of 100 is refused, record 200 becomes the file's record 0.
    const bool toMemory = FFileRecordCount == 0 && (FInMemoryCount < FMemoryCapacity || AddBlock());
    if (toMemory) {
      StoreInBlock(Buffer);
    } else {
      WriteToFile(Buffer, 1);
    }
  } catch (...) {
    return false;
  }
  if (!FOrder.empty()) {
    try {
      // An appended record's stored number equals the old RecordCount, whatever order the earlier
      // ones have.
      FOrder.push_back(RecordCount);
    } catch (...) {
      // The record is stored but cannot be reached: it is taken back.
      ForgetLastStored();
      return false;
    }
  }
  RecordID = TemporaryRecordID(RecordCount);
  ++RecordCount;
  return true;
}

// Only counts and the tail go back. The record's bytes stay where they are and are overwritten by
// the next record stored.
void TZDRTemporaryRecordManager::ForgetLastStored() noexcept {
  if (FFileRecordCount > 0) {
    --FFileRecordCount;
  } else {
    --FInMemoryCount;
    FTail = FOffsets.back();
    FOffsets.pop_back();
  }
}

void TZDRTemporaryRecordManager::DropLastRecord() noexcept {
  if (RecordCount == 0) return;
  ForgetLastStored();
  --RecordCount;
  // The last record appended is the last stored one.
  if (!FOrder.empty()) FOrder.pop_back();
}

void TZDRTemporaryRecordManager::SetRecordOrder(std::vector<Int64> Order) {
  if (static_cast<Int64>(Order.size()) != RecordCount)
    throw std::invalid_argument("a record order must name every record once");
  // The size matches RecordCount, so rejecting out-of-range and repeated numbers is enough to
  // prove that each record is named once. Order is the method's own copy, and FOrder stays as it
  // was until the loop has passed.
  std::vector<bool> seen(Order.size(), false);
  for (Int64& n : Order) {
    if (n < 0 || n >= RecordCount || seen[static_cast<std::size_t>(n)])
      throw std::invalid_argument("a record order must name every record once");
    seen[static_cast<std::size_t>(n)] = true;
    // An order set over an earlier one names the records as they were read.
    n = StoredNo(n);
  }
  FOrder = std::move(Order);
}

bool TZDRTemporaryRecordManager::RecordExists(const TZDRRecordID& RecordID, Integer /*SessionID*/) {
  return RecordCount > 0 && TemporaryRecordNo(RecordID) < RecordCount;
}

bool TZDRTemporaryRecordManager::ReadRecordAt(void* Buffer, Int64 N, Integer Bytes) {
  if (Buffer == nullptr || N < 0 || N >= RecordCount) return false;
  // From here on N is a stored number, no longer a position; the block and file arithmetic below
  // depends on that.
  N = StoredNo(N);
  const Integer size = Bytes >= 0 && Bytes < RecordSize ? Bytes : RecordSize;
  if (N < FInMemoryCount) {
    // The decode stops at the size it is given.
    const Byte* block = FBlocks[static_cast<std::size_t>(N / FRecordsPerBlock)];
    DecodeRecord(block + FOffsets[static_cast<std::size_t>(N)], static_cast<std::size_t>(size),
                 static_cast<Byte*>(Buffer));
    return true;
  }
  if (!FOverflowFile) return false;
  try {
    // With 200 records in memory and a record size of 64, stored number 205 is read at 320.
    const Int64 at = (N - FInMemoryCount) * RecordSize;
    if (FOverflowFile->Seek(at, soFromBeginning) != at) return false;
    return FOverflowFile->Read(Buffer, size) == size;
  } catch (...) {
    return false;
  }
}

// Moves from the place Info describes and reports in Status: 0 for a record read, 1 for no record
// before, 2 for none after or an empty table, 3 for a request or read that failed.
void TZDRTemporaryRecordManager::GetRecord(TZDRNavigationInfo& Info) {
  if (RecordCount == 0) {
    Info.Status = 2;
    return;
  }
  Int64 n;
  // Before the first record only grmNext leads to a record, and after the last only grmPrior does.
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
  // The position in Info changes only after a successful read, so a failed one, a null
  // RecordBuffer included, leaves the caller where it was.
  if (!ReadRecordAt(Info.RecordBuffer, n)) {
    Info.Status = 3;
    return;
  }
  Info.Bof = false;
  Info.Eof = false;
  Info.RecordID = TemporaryRecordID(n);
  Info.Status = 0;
}

// Record numbers shown to callers start at 1; an id beyond the records gives -1.
Int64 TZDRTemporaryRecordManager::GetRecNo(const TZDRRecordID& RecordID, Integer /*SessionID*/) {
  const Int64 n = TemporaryRecordNo(RecordID);
  return n < RecordCount ? n + 1 : -1;
}

// ---- streams -------------------------------------------------------------------

void TZDRTemporaryRecordManager::SaveToStream(TStream& Stream) {
  // LoadFromStream reads these five values in the same order and with the same widths.
  WriteInt32(Stream, RecordSize, 11215);
  WriteInt64(Stream, RecordCount, 11216);
  WriteInt32(Stream, FBlockMultiplier, 11208);
  WriteInt32(Stream, FBlockBytes, 11209);
  WriteInt32(Stream, FRecordsPerBlock, 11213);
  // The records whole, in their order, some at a time.
  const Int64 perChunk = std::max<Int64>(CopyBytes / RecordSize, 1);
  TZDRBlock buffer(perChunk * RecordSize);
  for (Int64 n = 0; n < RecordCount;) {
    const Int64 count = std::min(perChunk, RecordCount - n);
    for (Int64 i = 0; i < count; ++i)
      if (!ReadRecordAt(buffer.Get() + i * RecordSize, n + i)) RaiseValue(11222, "RecordNo", n + i);
    WriteStreamBuffer(buffer.Get(), static_cast<Integer>(count * RecordSize), Stream, count == perChunk ? 11211 : 11210);
    n += count;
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
  // Dividing the bytes left, rather than multiplying count, avoids overflow. With 1050 bytes left
  // and 100-byte records, at most 10 are accepted.
  if (count < 0 || count > MaxRecordCount || count > BytesLeft(Stream) / RecordSize)
    RaiseValue(11218, "RecordCount", count);
  if (recordsPerBlock <= 0) RaiseValue(11224, "RecordsPerBlock", recordsPerBlock);
  try {
    Int64 left = count;
    while (left > 0) {
      // Once a block is refused, the inner loop sends all remaining records to the file, as
      // InsertRecord would.
      if (!AddBlock()) {
        TZDRBlock buffer(CopyBytes);
        CreateOverflowFile();
        const Int64 perChunk = std::max<Int64>(CopyBytes / RecordSize, 1);
        while (left > 0) {
          const Int64 records = std::min(left, perChunk);
          const Int64 bytes = records * RecordSize;
          Byte* to = buffer.Get();
          // Declared outside the if so that the larger buffer lives until the records are written.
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
      TZDRBlock record(RecordSize);
      for (Int64 i = 0; i < records; ++i) {
        ReadStreamBuffer(record.Get(), RecordSize, Stream, records == FRecordsPerBlock ? 11222 : 11221);
        StoreInBlock(record.Get());
        ++RecordCount;
      }
      left -= records;
    }
  } catch (...) {
    Empty();
    throw;
  }
  // FRecordsPerBlock is not taken from the stream, because the blocks just filled were sized and
  // indexed with this manager's own value.
  FBlockMultiplier = blockMultiplier == 0 ? 1 : blockMultiplier;
  FBlockBytes = blockBytes;
}
