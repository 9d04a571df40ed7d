// The stream through which every BLOB of every table is read and written.
//
// It shows the BLOB's plain bytes while it keeps them in an underlying stream,
// from StartPosition on, either as they are (caNone) or cut into blocks of
// BlockSize plain bytes that are compressed one by one. Each block is a
// 20-byte header followed at once by its compressed bytes, all little-endian:
//
//   0  Int32   CompressedSize    compressed bytes after the header
//   4  Int32   UncompressedSize  BlockSize, or 1..BlockSize for the last block
//   8  UInt32  Crc32             CRC-32 (start 0) of the block's plain bytes
//  12  Int64   NextOffset        20 + CompressedSize
//
// The block size, the block count and the plain size are not stored with the
// bytes: the caller keeps them in the descriptor, which the stream keeps up
// to date. Writes only append (a write inside the BLOB writes nothing); a BLOB
// is rewritten by cutting it with SetSize and appending. A read decompresses
// each block it touches and keeps none.
#pragma once

#include <atomic>
#include <vector>

#include "engine/foundations/Compression.h"
#include "engine/foundations/ZDRStreams.h"

// Block size of a new BLOB whose descriptor gives none, by compression level.
inline std::atomic<Integer> BLOBBlockSizeLevel0{102400};
inline std::atomic<Integer> BLOBBlockSizeLevel1To3{524288};
inline std::atomic<Integer> BLOBBlockSizeLevel4To6{1048576};
inline std::atomic<Integer> BLOBBlockSizeLevel7Up{1572864};
Integer BLOBBlockSizeByLevel(Byte Level);

struct TZDRBLOBStreamDescriptor {
  Integer BlockSize = 0;
  Int64 BlockCount = 0;
  Int64 UncompressedSize = 0;
  // Where the BLOB begins in the underlying stream.
  Int64 StartPosition = 0;
  Byte Algorithm = 0;  // TCompressionAlgorithm
  Byte Level = 0;
};

struct TZDRCompressedStreamBlockHeader {
  static constexpr Integer StoredSize = 20;

  Integer CompressedSize = 0;
  Integer UncompressedSize = 0;
  Cardinal Crc32 = 0;
  Int64 NextOffset = 0;

  void Store(Byte* To) const noexcept;
  static TZDRCompressedStreamBlockHeader Load(const Byte* From) noexcept;
};

// The headers of a BLOB's blocks in block order, with the position of each
// header in the underlying stream. Both arrays grow in steps that double up
// to MaxDelta, and shrink only when the slack passes ShrinkDelta.
class TZDRCompressedStreamBlockHeadersArray {
public:
  void SetCount(Int64 NewCount);
  void Append(const TZDRCompressedStreamBlockHeader& Header, Int64 Position);

  Int64 Count() const noexcept { return FCount; }
  Int64 Capacity() const noexcept { return FCapacity; }
  TZDRCompressedStreamBlockHeader& Header(Int64 Index) { return FHeaders[static_cast<std::size_t>(Index)]; }
  Int64& Position(Int64 Index) { return FPositions[static_cast<std::size_t>(Index)]; }

private:
  Int64 FDelta = 10;
  Int64 FShrinkDelta = 10;
  static constexpr Int64 MaxDelta = 10000;
  Int64 FCapacity = 0;
  std::vector<TZDRCompressedStreamBlockHeader> FHeaders;
  std::vector<Int64> FPositions;
  Int64 FCount = 0;
};

class TZDRCompressedBLOBStream : public TZDRStream {
  VX_CLASS(TZDRCompressedBLOBStream, TZDRStream)

  // Opens the BLOB that Descriptor describes in AStream, which stays its
  // owner's and must outlive this stream. IsNew starts an empty BLOB (a block
  // size of 0 takes BLOBBlockSizeByLevel). AllowShortStream accepts an
  // underlying stream that ends before the announced blocks do: the BLOB then
  // has the blocks that are there. The headers of a stored BLOB are checked as
  // they are loaded; a header that contradicts itself, the block size or the
  // bytes left raises 10087.
  TZDRCompressedBLOBStream(TStream& AStream, const TZDRBLOBStreamDescriptor& Descriptor, bool IsNew,
                           bool AllowShortStream);
  ~TZDRCompressedBLOBStream() override;

  Integer Read(void* Buffer, Integer Count) override;
  // Compressed: only at or after the end; a gap is filled with zeros first.
  // A write inside the BLOB writes nothing and answers 0.
  Integer Write(const void* Buffer, Integer Count) override;
  Int64 Seek(Int64 Offset, Word Origin) override;
  // Growing appends zeros, shrinking cuts blocks; the position stays unless
  // it lay beyond the new end.
  void SetSize(Int64 NewSize) override;

  // What the owner stores: the underlying stream's whole size.
  Int64 GetCompressedSize();
  const TZDRBLOBStreamDescriptor& Descriptor() const noexcept { return FDescriptor; }
  Int64 UncompressedSize() const noexcept { return FUncompressedSize; }
  Int64 CompressedSize() const noexcept { return FCompressedSize; }
  Double CompressionRate() const noexcept { return FCompressionRate; }
  TStream* Stream() const noexcept { return &FStream; }
  Int64 BlockCount() const noexcept { return FBlockHeaders.Count(); }
  const TZDRCompressedStreamBlockHeader& BlockHeader(Int64 Index) { return FBlockHeaders.Header(Index); }
  Int64 BlockPosition(Int64 Index) { return FBlockHeaders.Position(Index); }

private:
  bool Compressed() const noexcept { return FAlgorithm != 0; }
  void LoadBlockHeaders();
  void CheckHeader(const TZDRCompressedStreamBlockHeader& Header, Int64 Index, Int64 BytesLeft) const;
  void ReadPacked(Int64 Index, TZDRBlock& Packed);
  void UnpackBlock(Int64 Index, const TZDRBlock& Packed, THeapBuffer& Plain);
  void ReadBlock(Int64 Index, THeapBuffer& Plain);
  void RestoreBlock(Int64 Index, const TZDRBlock& Packed) noexcept;
  void CompressBlock(const Byte* Plain, Integer Length, TZDRCompressedStreamBlockHeader& Header,
                     THeapBuffer& Packed);
  void WriteBlock(const Byte* Plain, Integer Length);
  Integer AppendCompressed(const Byte* Buffer, Integer Count);
  void ExtendWithZeros(Int64 NewSize);
  void TruncateBlocks(Int64 NewSize);
  void SeekUnderlying(Int64 To, Integer ErrorCode);
  void UpdateSizes();

  TStream& FStream;
  TZDRBLOBStreamDescriptor FDescriptor;
  bool FAllowShortStream;
  Byte FAlgorithm;
  Byte FLevel;
  Int64 FStartPosition;
  // The compression block size, fixed when the stream opens.
  Integer FBlockSize = 0;
  TZDRCompressedStreamBlockHeadersArray FBlockHeaders;
  Int64 FUncompressedSize = 0;
  Int64 FCompressedSize = 0;
  Double FCompressionRate = 0;
  Int64 FCurrentBlock = 0;
  Int64 FPosition = 0;
};
