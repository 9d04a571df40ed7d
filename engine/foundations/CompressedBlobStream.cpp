/*
 * Serves a BLOB's plain bytes by dividing a position by the block size to find the block that
 * holds it. Opening walks the stored headers once and keeps them with their stream positions in a
 * table, through which later calls find their blocks. Read goes through ReadPacked and
 * UnpackBlock; Write goes through AppendCompressed, CompressBlock and WriteBlock. SetSize grows by
 * that same append path and shrinks by recompressing the block at the cut. With algorithm 0 there
 * are no blocks, and the calls go to the underlying stream, whose own position then counts.
 */
#include "engine/foundations/CompressedBlobStream.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "engine/foundations/EngineMessages.h"
#include "engine/foundations/StreamRoutines.h"
#include "engine/foundations/ZDRException.h"

namespace {

constexpr const char* SPositionError = SCannotSetStreamPosition;
constexpr const char* SInvalidSize = "Invalid stream size = %d. Should be = %d";
constexpr const char* SDecompressFailed = "Decompress buffer failed. CompAlg = %d, InSize = %d, OutSize = %d";
constexpr Integer HeaderSize = TZDRCompressedStreamBlockHeader::StoredSize;

// Writes the low Bytes bytes of Value, lowest first: 300 in 4 bytes becomes 2C 01 00 00. Higher
// bits are dropped without notice.
void PutLE(Byte* To, UInt64 Value, int Bytes) {
  for (int i = 0; i < Bytes; ++i) To[i] = static_cast<Byte>(Value >> (8 * i));
}

UInt64 GetLE(const Byte* From, int Bytes) {
  UInt64 v = 0;
  for (int i = 0; i < Bytes; ++i) v |= static_cast<UInt64>(From[i]) << (8 * i);
  return v;
}

// The stored checksums depend on the start value 0; with another one, UnpackBlock would refuse the
// blocks already stored.
Cardinal Crc32Of(const Byte* Data, Integer Length) {
  return static_cast<Cardinal>(crc32(0, Data, static_cast<uInt>(Length)));
}

}  // namespace

// The sizes are read at the time of the call, so changing one affects BLOBs opened later without a
// block size of their own. Level 5, for example, gives the 4-to-6 size, 1048576 by default.
Integer BLOBBlockSizeByLevel(Byte Level) {
  if (Level == 0) return BLOBBlockSizeLevel0;
  if (Level <= 3) return BLOBBlockSizeLevel1To3;
  if (Level <= 6) return BLOBBlockSizeLevel4To6;
  return BLOBBlockSizeLevel7Up;
}

// ---------------------------------------------------------------- headers

void TZDRCompressedStreamBlockHeader::Store(Byte* To) const noexcept {
  // The four fields fill 4 + 4 + 4 + 8 = 20 bytes at fixed offsets, so neither the padding of the
  // struct nor the machine's byte order reaches the stream.
  PutLE(To, static_cast<Cardinal>(CompressedSize), 4);
  PutLE(To + 4, static_cast<Cardinal>(UncompressedSize), 4);
  PutLE(To + 8, Crc32, 4);
  PutLE(To + 12, static_cast<UInt64>(NextOffset), 8);
}

// Takes the bytes as they are, without judging them. Stored sizes with the top bit set come out
// negative, and CheckHeader turns those down.
TZDRCompressedStreamBlockHeader TZDRCompressedStreamBlockHeader::Load(const Byte* From) noexcept {
  TZDRCompressedStreamBlockHeader h;
  h.CompressedSize = static_cast<Integer>(GetLE(From, 4));
  h.UncompressedSize = static_cast<Integer>(GetLE(From + 4, 4));
  h.Crc32 = static_cast<Cardinal>(GetLE(From + 8, 4));
  h.NextOffset = static_cast<Int64>(GetLE(From + 12, 8));
  return h;
}

void TZDRCompressedStreamBlockHeadersArray::SetCount(Int64 NewCount) {
  // Emptying also gives the memory back, but the two step sizes keep the values they have grown
  // to.
  if (NewCount <= 0) {
    FHeaders.clear();
    FPositions.clear();
    FHeaders.shrink_to_fit();
    FPositions.shrink_to_fit();
    FCapacity = 0;
    FCount = 0;
    return;
  }
  if (NewCount > FCapacity) {
    // The step doubles before it is used. Appending one by one from empty gives a capacity of 20
    // for the first entry and 20 + 40 = 60 for the 21st. A single large request gets at least what
    // it asks for.
    FDelta = std::min(2 * FDelta, MaxDelta);
    FCapacity = std::max(NewCount, FCapacity + FDelta);
    FHeaders.resize(static_cast<std::size_t>(FCapacity));
    FPositions.resize(static_cast<std::size_t>(FCapacity));
  } else if (NewCount < FCount && FCapacity - NewCount > FShrinkDelta) {
    // The permitted slack doubles after each real shrink, so a count that swings up and down
    // reallocates less and less often. With capacity 60 and a slack of 10, going down to 30
    // entries cuts the capacity to 30 and raises the slack to 20.
    FShrinkDelta = std::min(2 * FShrinkDelta, MaxDelta);
    FCapacity = NewCount;
    FHeaders.resize(static_cast<std::size_t>(FCapacity));
    FPositions.resize(static_cast<std::size_t>(FCapacity));
    FHeaders.shrink_to_fit();
    FPositions.shrink_to_fit();
  }
  // Entries beyond the count read as empty when the count grows again.
  for (Int64 i = NewCount; i < FCount && i < FCapacity; ++i) {
    FHeaders[static_cast<std::size_t>(i)] = {};
    FPositions[static_cast<std::size_t>(i)] = 0;
  }
  FCount = NewCount;
}

void TZDRCompressedStreamBlockHeadersArray::Append(const TZDRCompressedStreamBlockHeader& Header, Int64 Position) {
  // SetCount may move both arrays, so references from Header or Position taken before an append
  // must not be used after it.
  SetCount(FCount + 1);
  FHeaders[static_cast<std::size_t>(FCount - 1)] = Header;
  FPositions[static_cast<std::size_t>(FCount - 1)] = Position;
}

// ---------------------------------------------------------------- the stream

TZDRCompressedBLOBStream::TZDRCompressedBLOBStream(TStream& AStream, const TZDRBLOBStreamDescriptor& Descriptor,
                                                   bool IsNew, bool AllowShortStream)
    : FStream(AStream),
      FDescriptor(Descriptor),
      FAllowShortStream(AllowShortStream),
      FAlgorithm(Descriptor.Algorithm),
      FLevel(Descriptor.Level),
      FStartPosition(Descriptor.StartPosition) {
  // LoadBlockHeaders insists on starting exactly here, and the plain form reads and writes from
  // wherever the underlying stream stands.
  SeekUnderlying(FStartPosition, 10103);
  if (Compressed()) {
    // A block size of 0 can describe no stored block; such a BLOB gets the
    // block size of its level, as a new one does.
    if (FDescriptor.BlockSize <= 0) FDescriptor.BlockSize = BLOBBlockSizeByLevel(FLevel);
    // With no blocks announced, LoadBlockHeaders reads nothing and leaves the sizes at 0, so new
    // and stored BLOBs share one path.
    if (IsNew) FDescriptor.BlockCount = 0;
    // Must be set before the headers are loaded, because CheckHeader measures each block against
    // it.
    FBlockSize = FDescriptor.BlockSize;
    BlockSize = FBlockSize;
    LoadBlockHeaders();
    FPosition = 0;
    FCurrentBlock = 0;
  } else {
    BlockSize = FDescriptor.BlockSize;
    if (IsNew) {
      FUncompressedSize = 0;
    } else {
      // The plain form has no headers to add up, so the size is taken from the descriptor and
      // compared with what the stream holds after the start position.
      FUncompressedSize = FDescriptor.UncompressedSize;
      const Int64 size = FStream.Size();
      if (!FAllowShortStream && size - FStartPosition < FUncompressedSize)
        throw EZDRException::CreateFmt(10081, SSizeTooSmall, size, FStartPosition + FUncompressedSize);
    }
    FDescriptor.UncompressedSize = FUncompressedSize;
  }
  UpdateSizes();
}

TZDRCompressedBLOBStream::~TZDRCompressedBLOBStream() = default;

// Unlike CompressedSize, this counts the block headers, whatever precedes the start position and
// any bytes left behind by a cut.
Int64 TZDRCompressedBLOBStream::GetCompressedSize() { return FStream.Size(); }

void TZDRCompressedBLOBStream::SeekUnderlying(Int64 To, Integer ErrorCode) {
  // Kept for the error text, since a failed seek may already have moved the stream.
  const Int64 before = FStream.Position();
  if (To >= 0 && FStream.Seek(To, soFromBeginning) == To) return;
  throw EZDRException::CreateFmt(ErrorCode, SPositionError, To, before, FStream.Size());
}

void TZDRCompressedBLOBStream::UpdateSizes() {
  if (!Compressed()) {
    FCompressedSize = FUncompressedSize;
    FCompressionRate = 0;
    return;
  }
  // Adds up the compressed bytes without their 20-byte headers. The rate is the percentage saved:
  // 250 compressed bytes for 1000 plain ones give 75, and it turns negative when compression makes
  // the data larger.
  FCompressedSize = 0;
  for (Int64 i = 0; i < FBlockHeaders.Count(); ++i) FCompressedSize += FBlockHeaders.Header(i).CompressedSize;
  FCompressionRate = FUncompressedSize > 0
                         ? (1 - static_cast<Double>(FCompressedSize) / static_cast<Double>(FUncompressedSize)) * 100
                         : 0;
}

// A stored header is taken only when it agrees with itself, with the block
// size and with the bytes that follow it, so that a damaged one can neither
// make a read run past the stream nor ask for an absurd amount of memory.
void TZDRCompressedBLOBStream::CheckHeader(const TZDRCompressedStreamBlockHeader& Header, Int64 Index,
                                           Int64 BytesLeft) const {
  // Blocks before the announced last one must be exactly full, because Read and TruncateBlocks
  // find a block by division alone. A short block in the middle would shift everything after it.
  // For the link, 300 compressed bytes require a NextOffset of 320.
  const bool last = Index == FDescriptor.BlockCount - 1;
  const bool plainOk = last ? Header.UncompressedSize >= 1 && Header.UncompressedSize <= FBlockSize
                            : Header.UncompressedSize == FBlockSize;
  if (plainOk && Header.CompressedSize >= 1 && Header.CompressedSize <= BytesLeft &&
      Header.NextOffset == HeaderSize + Int64{Header.CompressedSize})
    return;
  throw EZDRException::CreateFmt(10087, SDecompressFailed, Integer(FAlgorithm), Header.CompressedSize,
                                 Header.UncompressedSize);
}

// Hops from header to header without reading the compressed bytes between them, and rebuilds the
// plain size from the headers. The descriptor's announced size is replaced by that sum.
void TZDRCompressedBLOBStream::LoadBlockHeaders() {
  FUncompressedSize = 0;
  FCompressedSize = 0;
  const Int64 at = FStream.Position();
  if (at != FStartPosition) throw EZDRException::CreateFmt(10080, SPositionError, FStartPosition, at, FStream.Size());
  FBlockHeaders.SetCount(0);
  const Int64 size = FStream.Size();
  for (Int64 i = 0; i < FDescriptor.BlockCount; ++i) {
    const Int64 p = FStream.Position();
    if (size - p < HeaderSize) {
      if (FAllowShortStream) {
        // The descriptor takes the number of whole blocks found, so that it agrees with the table
        // from here on.
        FDescriptor.BlockCount = i;
        break;
      }
      throw EZDRException::CreateFmt(10082, SSizeTooSmall, size, p + HeaderSize);
    }
    Byte stored[HeaderSize];
    ReadStreamBuffer(stored, HeaderSize, FStream, 10082);
    const auto header = TZDRCompressedStreamBlockHeader::Load(stored);
    // Counted from the end of this header, so it is the most that the block's compressed bytes can
    // take up.
    const Int64 bytesLeft = size - p - HeaderSize;
    // A block whose bytes the stream does not hold whole is where a short
    // stream ends.
    if (FAllowShortStream && header.CompressedSize > bytesLeft &&
        header.NextOffset == HeaderSize + Int64{header.CompressedSize}) {
      FDescriptor.BlockCount = i;
      break;
    }
    // Has to come before the header is used: the sums, the table and the next seek all rely on its
    // values.
    CheckHeader(header, i, bytesLeft);
    FUncompressedSize += header.UncompressedSize;
    FCompressedSize += header.CompressedSize;
    FBlockHeaders.Append(header, p);
    const Int64 next = p + header.NextOffset;
    if (FStream.Seek(next, soFromBeginning) != next)
      throw EZDRException::CreateFmt(10083, SPositionError, next, FStream.Position(), size);
  }
  FDescriptor.UncompressedSize = FUncompressedSize;
}

void TZDRCompressedBLOBStream::ReadPacked(Int64 Index, TZDRBlock& Packed) {
  const TZDRCompressedStreamBlockHeader& header = FBlockHeaders.Header(Index);
  const Int64 at = FBlockHeaders.Position(Index) + HeaderSize;
  // Table entries that SetCount has made but no write has filled have a size of 0 and are stopped
  // here.
  if (header.CompressedSize <= 0)
    throw EZDRException::CreateFmt(10086, SCannotReadFromStream, at, FStream.Size(), header.CompressedSize, 0);
  // Reads into a local block and swaps at the end, so a failed read leaves the caller's block as
  // it was.
  TZDRBlock packed(header.CompressedSize);
  Integer got = 0;
  if (FStream.Seek(at, soFromBeginning) == at) got = FStream.Read(packed.Get(), header.CompressedSize);
  if (got != header.CompressedSize)
    throw EZDRException::CreateFmt(10086, SCannotReadFromStream, at, FStream.Size(), header.CompressedSize, got);
  Packed.Swap(packed);
}

// Unpacks in memory and lets the bytes out only when both their number and their checksum match
// the header. On a mismatch Plain is emptied before the exception, so a caller cannot use damaged
// data by mistake.
void TZDRCompressedBLOBStream::UnpackBlock(Int64 Index, const TZDRBlock& Packed, THeapBuffer& Plain) {
  const TZDRCompressedStreamBlockHeader& header = FBlockHeaders.Header(Index);
  // Goes in as the expected size, which bounds the output buffer, and comes back as the number of
  // bytes produced.
  Integer produced = header.UncompressedSize;
  if (!DecompressBuffer(FAlgorithm, Packed.Get(), header.CompressedSize, produced, Plain))
    throw EZDRException::CreateFmt(10087, SDecompressFailed, Integer(FAlgorithm), header.CompressedSize,
                                   header.UncompressedSize);
  if (produced != header.UncompressedSize) {
    Plain.reset();
    throw EZDRException::CreateFmt(10088, "Decompress buffer failed. UncompSize = %d, Header.UncompSize = %d",
                                   produced, header.UncompressedSize);
  }
  const Cardinal crc = Crc32Of(Plain.get(), produced);
  if (crc != header.Crc32) {
    Plain.reset();
    throw EZDRException::CreateFmt(10089, "Decompress buffer failed. CheckSum = %d, Header.Crc32 = %d", crc,
                                   header.Crc32);
  }
}

void TZDRCompressedBLOBStream::ReadBlock(Int64 Index, THeapBuffer& Plain) {
  TZDRBlock packed;
  ReadPacked(Index, packed);
  UnpackBlock(Index, packed, Plain);
}

Integer TZDRCompressedBLOBStream::Read(void* Buffer, Integer Count) {
  if (!Compressed()) {
    // The underlying stream stands at the current position already, as Seek moves it in this form;
    // FPosition merely follows.
    const Integer got = FStream.Read(Buffer, Count);
    FPosition = FStream.Position() - FStartPosition;
    return got;
  }
  if (Count <= 0 || FPosition < 0 || FPosition >= FUncompressedSize) return 0;
  auto* out = static_cast<Byte*>(Buffer);
  Integer copied = 0;
  // With blocks of 1000 bytes, position 2300 lies in block 2 at offset 300. Later rounds start at
  // offset 0 of the next block.
  FCurrentBlock = FPosition / FBlockSize;
  while (FPosition < FUncompressedSize && copied < Count) {
    if (FCurrentBlock >= FBlockHeaders.Count())
      throw EZDRException::CreateFmt(10090, "Cannot read from stream. ReadSize = %d", 0);
    THeapBuffer plain;
    ReadBlock(FCurrentBlock, plain);
    const Int64 offset = FPosition % FBlockSize;
    // The piece ends at whichever comes first: the end of the block, the caller's count, the end
    // of the BLOB or the bytes the block really holds. The BLOB's end matters after a failed
    // append, when the last block may hold more than the size admits.
    const Int64 n = std::min<Int64>({FBlockSize - offset, Count - copied, FUncompressedSize - FPosition,
                                     FBlockHeaders.Header(FCurrentBlock).UncompressedSize - offset});
    // A block with no bytes at this offset would otherwise keep the loop running without progress.
    if (n <= 0) throw EZDRException::CreateFmt(10090, "Cannot read from stream. ReadSize = %d", n);
    std::memcpy(out + copied, plain.get() + offset, static_cast<std::size_t>(n));
    copied += static_cast<Integer>(n);
    // Advances block by block, so if a later block raises, the position stands after the bytes
    // already copied.
    FPosition += n;
    if (copied < Count) ++FCurrentBlock;
  }
  return copied;
}

// Works in memory only. Callers run it before they touch the stored block, so a failed compression
// costs no data.
void TZDRCompressedBLOBStream::CompressBlock(const Byte* Plain, Integer Length,
                                             TZDRCompressedStreamBlockHeader& Header, THeapBuffer& Packed) {
  Header.UncompressedSize = Length;
  // Taken over the plain bytes, so the check on reading covers the decompression as well as the
  // stored bytes.
  Header.Crc32 = Crc32Of(Plain, Length);
  Integer packedSize = 0;
  if (!CompressBuffer(FAlgorithm, FLevel, Plain, packedSize, Packed, Length)) {
    Packed.reset();
    throw EZDRException::CreateFmt(10085,
                                   "Compress buffer failed. CompAlg = %d, CompMode = %d, InSize = %d, OutSize = %d",
                                   Integer(FAlgorithm), Integer(FLevel), Length, packedSize);
  }
  Header.CompressedSize = packedSize;
  Header.NextOffset = HeaderSize + Int64{packedSize};
}

// Compresses Length plain bytes as block FCurrentBlock and writes it at that
// block's header position.
void TZDRCompressedBLOBStream::WriteBlock(const Byte* Plain, Integer Length) {
  TZDRCompressedStreamBlockHeader header;
  THeapBuffer packed;
  CompressBlock(Plain, Length, header, packed);
  // The block's position must be in the table before the call; AppendCompressed sees to that for
  // new blocks.
  SeekUnderlying(FBlockHeaders.Position(FCurrentBlock), 10099);
  Byte stored[HeaderSize];
  header.Store(stored);
  WriteStreamBuffer(stored, HeaderSize, FStream, 10100);
  WriteStreamBuffer(packed.get(), header.CompressedSize, FStream, 10101);
  // Comes last on purpose: until both writes have succeeded the table still holds the old header,
  // which RestoreBlock needs to put the old block back.
  FBlockHeaders.Header(FCurrentBlock) = header;
}

// Runs while another exception is being handled, so it must not raise one itself. It relies on the
// table still describing the old bytes. Where the failed write was longer, its tail remains after
// the block and is passed over, as the next append starts at the old NextOffset.
void TZDRCompressedBLOBStream::RestoreBlock(Int64 Index, const TZDRBlock& Packed) noexcept {
  try {
    const TZDRCompressedStreamBlockHeader& header = FBlockHeaders.Header(Index);
    Byte stored[HeaderSize];
    header.Store(stored);
    if (FStream.Seek(FBlockHeaders.Position(Index), soFromBeginning) == FBlockHeaders.Position(Index) &&
        FStream.Write(stored, HeaderSize) == HeaderSize)
      FStream.Write(Packed.Get(), header.CompressedSize);
  } catch (...) {
    // The first failure is the one the caller hears of.
  }
}

Integer TZDRCompressedBLOBStream::Write(const void* Buffer, Integer Count) {
  if (!Compressed()) {
    const Integer written = FStream.Write(Buffer, Count);
    // The plain BLOB is taken to reach to the end of the underlying stream, so a write in its
    // middle leaves the size alone.
    FUncompressedSize = FStream.Size() - FStartPosition;
    FPosition = FStream.Position() - FStartPosition;
    FDescriptor.UncompressedSize = FUncompressedSize;
    UpdateSizes();
    return written;
  }
  if (Count <= 0 || FPosition < FUncompressedSize) return 0;
  if (FPosition > FUncompressedSize) {
    // A copy, because SetSize works with FPosition while it fills the gap. With size 1000 and
    // position 1500, 500 zeros are appended before the caller's bytes.
    const Int64 at = FPosition;
    SetSize(at);
    Seek(at, soFromBeginning);
    if (FPosition != at) throw EZDRException::CreateFmt(10091, SPositionError, at, FPosition, FUncompressedSize);
    if (FUncompressedSize != at) throw EZDRException::CreateFmt(10092, SInvalidSize, FUncompressedSize, at);
  }
  return AppendCompressed(static_cast<const Byte*>(Buffer), Count);
}

// Appends Count bytes at the end: the last block is filled up first, the rest
// goes into new blocks. On a failure the sizes stay and so does the number
// of blocks; a last block that was already stored again with more bytes
// keeps its new header, whose extra bytes lie past the size and go unseen.
Integer TZDRCompressedBLOBStream::AppendCompressed(const Byte* Data, Integer Count) {
  // The count to go back to if anything below raises.
  const Int64 oldCount = FBlockHeaders.Count();
  try {
    TZDRBlock buffer(FBlockSize);
    Integer done = 0;
    FCurrentBlock = oldCount > 0 ? oldCount - 1 : 0;
    // The number of plain bytes in a partly filled last block, 0 if it is full or there is none.
    // It comes from the BLOB's size and not from the header, so surplus bytes of an earlier failed
    // append are dropped here.
    const auto fill = static_cast<Integer>(FUncompressedSize % FBlockSize);
    if (fill > 0) {
      // Kept until the rewrite has succeeded, as the only copy of the old block once the stream is
      // being overwritten.
      TZDRBlock oldPacked;
      ReadPacked(FCurrentBlock, oldPacked);
      {
        THeapBuffer plain;
        UnpackBlock(FCurrentBlock, oldPacked, plain);
        std::memcpy(buffer.Get(), plain.get(), static_cast<std::size_t>(fill));
      }
      // With blocks of 1000, size 2500 and Count 1800, fill is 500 and done becomes 500; the
      // remaining 1300 bytes go into two new blocks of 1000 and 300.
      done = std::min(Count, FBlockSize - fill);
      std::memcpy(buffer.Get() + fill, Data, static_cast<std::size_t>(done));
      try {
        WriteBlock(buffer.Get(), fill + done);
      } catch (...) {
        // The block is rewritten in place: put its old bytes back, so that a
        // failed append does not cost the data the BLOB held.
        RestoreBlock(FCurrentBlock, oldPacked);
        throw;
      }
      ++FCurrentBlock;
    }
    if (done < Count) {
      Int64 appendAt = FStartPosition;
      const Int64 blocks = FBlockHeaders.Count();
      // The append point follows from the last block, not from the end of the stream, where a cut
      // may have left old bytes. If the last block was just refilled, its new NextOffset is
      // already in the table.
      if (blocks > 0) appendAt = FBlockHeaders.Position(blocks - 1) + FBlockHeaders.Header(blocks - 1).NextOffset;
      FCurrentBlock = blocks;
      const Int64 remaining = Count - done;
      // Rounds up, so that 1300 remaining bytes with blocks of 1000 add two entries. They are
      // blank until WriteBlock fills them.
      FBlockHeaders.SetCount(blocks + (remaining + FBlockSize - 1) / FBlockSize);
      SeekUnderlying(appendAt, 10102);
      while (done < Count) {
        const Integer n = std::min(Count - done, FBlockSize);
        std::memcpy(buffer.Get(), Data + done, static_cast<std::size_t>(n));
        // Each WriteBlock leaves the stream right after its compressed bytes, which is where the
        // next header belongs.
        FBlockHeaders.Position(FCurrentBlock) = FStream.Position();
        WriteBlock(buffer.Get(), n);
        ++FCurrentBlock;
        done += n;
      }
    }
  } catch (...) {
    // Drops the entries of new blocks, written or not; their bytes in the stream are overwritten
    // by a later append.
    FBlockHeaders.SetCount(oldCount);
    throw;
  }
  FUncompressedSize += Count;
  // Correct only if the position was at the end on entry, which Write and ExtendWithZeros make
  // sure of.
  FPosition += Count;
  FDescriptor.BlockCount = FBlockHeaders.Count();
  FDescriptor.UncompressedSize = FUncompressedSize;
  UpdateSizes();
  return Count;
}

void TZDRCompressedBLOBStream::ExtendWithZeros(Int64 NewSize) {
  const Int64 extension = NewSize - FUncompressedSize;
  if (extension <= 0)
    throw EZDRException::CreateFmt(10098,
                                   "Invalid extension size. NewSize = %d, UncompressedSize = %d, ExtensionSize = %d",
                                   NewSize, FUncompressedSize, extension);
  TZDRBlock zeros(FBlockSize);
  zeros.Wipe(FBlockSize);
  // AppendCompressed moves the position on from the end; SetSize puts the caller's position back
  // afterwards.
  FPosition = FUncompressedSize;
  Int64 left = extension;
  while (left > 0) {
    // The first piece fills the last block up, so that no block is
    // recompressed twice.
    const Int64 room = FBlockSize - FUncompressedSize % FBlockSize;
    // The append updates the size, so the room is worked out anew in each round. With blocks of
    // 1000, growing from 2500 to 4200 appends 500, 1000 and 200 zeros.
    const auto n = static_cast<Integer>(std::min(left, room));
    const Int64 before = FPosition;
    const Integer written = AppendCompressed(zeros.Get(), n);
    if (written != n)
      throw EZDRException::CreateFmt(10097, SCannotWriteToStream, before, FUncompressedSize, n, written);
    left -= n;
  }
}

void TZDRCompressedBLOBStream::TruncateBlocks(Int64 NewSize) {
  // The number of full blocks that stay, which is also the index of the block the cut falls in.
  // With blocks of 1000, cutting to 2300 keeps 2 blocks and 300 bytes of block 2.
  const Int64 keep = NewSize / FBlockSize;
  const auto rest = static_cast<Integer>(NewSize % FBlockSize);
  if (rest > 0) {
    THeapBuffer plain;
    // The block is read and recompressed before the stream is cut, since the cut removes its
    // stored bytes. A failure up to that point leaves the BLOB as it was.
    ReadBlock(keep, plain);
    TZDRCompressedStreamBlockHeader header;
    THeapBuffer packed;
    CompressBlock(plain.get(), rest, header, packed);
    const Int64 at = FBlockHeaders.Position(keep);
    // Cuts at the block's header, so this block and those behind it go. Its position stays valid
    // for the shorter version written there.
    FStream.SetSize(at);
    const Int64 size = FStream.Size();
    if (size != at) throw EZDRException::CreateFmt(10093, SInvalidSize, size, at);
    if (FStream.Seek(0, soFromEnd) != size)
      throw EZDRException::CreateFmt(10094, SPositionError, size, FStream.Position(), size);
    // Keeps the position entry of the cut block; only its header has to be replaced.
    FBlockHeaders.SetCount(keep + 1);
    FBlockHeaders.Header(keep) = header;
    Byte stored[HeaderSize];
    header.Store(stored);
    if (FStream.Write(stored, HeaderSize) != HeaderSize) throw EZDRException(10095, "Error writing to stream");
    if (FStream.Write(packed.get(), header.CompressedSize) != header.CompressedSize)
      throw EZDRException(10096, "Error writing to stream");
  } else {
    // The bytes after the last kept block stay in the stream until the next
    // append overwrites them.
    FBlockHeaders.SetCount(keep);
  }
  FDescriptor.BlockCount = FBlockHeaders.Count();
}

void TZDRCompressedBLOBStream::SetSize(Int64 NewSize) {
  if (NewSize < 0) NewSize = 0;
  if (!Compressed()) {
    FStream.SetSize(FStartPosition + NewSize);
    // Puts the underlying stream back at the old position, or at the new end if that comes first,
    // because resizing may move it.
    FStream.Seek(FStartPosition + std::min(FPosition, NewSize), soFromBeginning);
  } else if (NewSize > FUncompressedSize) {
    // Growing works through FPosition, so the caller's position is saved around it.
    const Int64 position = FPosition;
    ExtendWithZeros(NewSize);
    FPosition = position;
  } else if (NewSize < FUncompressedSize) {
    TruncateBlocks(NewSize);
  }
  FUncompressedSize = NewSize;
  FDescriptor.UncompressedSize = NewSize;
  UpdateSizes();
  // The last step, so that a position beyond a cut ends up at the new end.
  if (FPosition > NewSize) FPosition = NewSize;
}

Int64 TZDRCompressedBLOBStream::Seek(Int64 Offset, Word Origin) {
  const Int64 to = SeekTarget(FPosition, FUncompressedSize, Offset, Origin);
  if (Compressed()) {
    // Moves no stream: the block routines seek for themselves. A position past the end is allowed;
    // Read then returns 0, and Write fills the gap with zeros.
    FPosition = std::max<Int64>(to, 0);
  } else {
    FStream.Seek(FStartPosition + to, soFromBeginning);
    // Read back from the stream, so the answer is where it really stands even if the seek did not
    // reach its target.
    FPosition = FStream.Position() - FStartPosition;
  }
  return FPosition;
}
