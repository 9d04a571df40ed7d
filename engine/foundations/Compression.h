// Buffer compression for every place the engine stores compressed bytes:
// BLOB blocks, compressed pages and internal files, rows of memory tables.
//
// The routines never raise. They answer a Boolean so that each caller raises
// its own native error with its own context. The buffers they hand out come
// from the general heap (std::malloc), not from the engine allocator.
#pragma once

#include <cstdlib>
#include <memory>

#include "platform/rtl/Types.h"

// Stored wherever a table, field or BLOB records its compression.
using TCompressionAlgorithm = Byte;
// In a namespace of their own: the window layer's close actions use the plain
// name caNone, and the data module sees both headers.
namespace ZDRCompression {
inline constexpr TCompressionAlgorithm caNone = 0;
inline constexpr TCompressionAlgorithm caZLIB = 1;
inline constexpr TCompressionAlgorithm caBZIP = 2;
inline constexpr TCompressionAlgorithm caPPM = 3;
}  // namespace ZDRCompression

// A buffer of the general heap, released with std::free.
struct THeapBufferFree {
  void operator()(Byte* Block) const noexcept { std::free(Block); }
};
using THeapBuffer = std::unique_ptr<Byte[], THeapBufferFree>;

// Compresses InSize bytes of InBuf with Algorithm at Level:
//   caZLIB  a zlib stream (RFC 1950) at zlib level 0..9
//   caBZIP  a bzip2 stream with a block size of Level x 100000 bytes, 1..9
//   caPPM   the engine's PPM format with the order and memory of Level, 1..9
// OutSize is set to 0 first. caNone, an unknown algorithm or an InSize of 0 or
// less give False and leave OutBuf as it was. Otherwise OutBuf receives the
// result and OutSize its length, or OutBuf is emptied and the answer is False.
// A PPM result sits in a buffer of InSize + InSize div 20 + 50 bytes of which
// OutSize are used.
bool CompressBuffer(Byte Algorithm, Byte Level, const void* InBuf, Integer& OutSize,
                    THeapBuffer& OutBuf, Integer InSize);

// Decompresses InSize bytes of InBuf. On entry OutSize is the expected plain
// size, which the callers always store beside the compressed bytes; nothing
// beyond it is ever produced. On success OutBuf holds OutSize bytes, the count
// actually produced (a caller compares it with what it expected). Data that
// are damaged, cut short or would expand past the expected size give False
// with OutBuf empty and OutSize 0. caNone, an unknown algorithm or an InSize
// of 0 or less give False and leave OutBuf as it was.
bool DecompressBuffer(Byte Algorithm, const void* InBuf, Integer InSize, Integer& OutSize,
                      THeapBuffer& OutBuf);

// "NONE", "ZLIB", "BZIP", "PPM" in any case give 0 to 3; any other text,
// surrounding blanks included, gives caNone.
TCompressionAlgorithm CompressionAlgorithmFromName(const AnsiString& Name);
// The name of ids 0..3; an empty text for any other id.
AnsiString CompressionAlgorithmToName(Byte Algorithm);
