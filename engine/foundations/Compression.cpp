#include "engine/foundations/Compression.h"

#include <bzlib.h>
#include <zlib.h>

#include <array>
#include <cstring>
#include <limits>
#include <new>

#include "engine/foundations/PPMCoder.h"

namespace {

constexpr std::array<const char*, 4> AlgorithmNames = {"NONE", "ZLIB", "BZIP", "PPM"};

THeapBuffer HeapAlloc(Int64 Size) {
  if (Size <= 0 || static_cast<UInt64>(Size) > std::numeric_limits<std::size_t>::max()) return nullptr;
  return THeapBuffer(static_cast<Byte*>(std::malloc(static_cast<std::size_t>(Size))));
}

// Grows Buffer from Size to NewSize bytes, keeping its content.
bool HeapGrow(THeapBuffer& Buffer, Int64 NewSize) {
  if (NewSize <= 0 || NewSize > std::numeric_limits<Integer>::max()) return false;
  void* grown = std::realloc(Buffer.get(), static_cast<std::size_t>(NewSize));
  if (grown == nullptr) return false;
  Buffer.release();
  Buffer.reset(static_cast<Byte*>(grown));
  return true;
}

// Both libraries fill an output window and tell how much room is left; the
// compressors run until the stream end, growing the window when a result
// does not fit the first estimate.
struct TZlibDeflate {
  z_stream Z{};
  bool Open = false;
  ~TZlibDeflate() {
    if (Open) deflateEnd(&Z);
  }
};

bool ZlibCompress(Byte Level, const void* InBuf, Integer InSize, Integer& OutSize, THeapBuffer& OutBuf) {
  TZlibDeflate s;
  if (deflateInit(&s.Z, Level) != Z_OK) return false;
  s.Open = true;
  Int64 capacity = static_cast<Int64>(deflateBound(&s.Z, static_cast<uLong>(InSize)));
  THeapBuffer out = HeapAlloc(capacity);
  if (!out) return false;
  s.Z.next_in = static_cast<Bytef*>(const_cast<void*>(InBuf));
  s.Z.avail_in = static_cast<uInt>(InSize);
  for (;;) {
    s.Z.next_out = out.get() + s.Z.total_out;
    s.Z.avail_out = static_cast<uInt>(capacity - static_cast<Int64>(s.Z.total_out));
    const int rc = deflate(&s.Z, Z_FINISH);
    if (rc == Z_STREAM_END) break;
    if (rc != Z_OK && rc != Z_BUF_ERROR) return false;
    if (!HeapGrow(out, capacity + capacity / 2 + 64)) return false;
    capacity += capacity / 2 + 64;
  }
  if (s.Z.total_out == 0 || s.Z.total_out > static_cast<uLong>(std::numeric_limits<Integer>::max()))
    return false;
  OutSize = static_cast<Integer>(s.Z.total_out);
  OutBuf = std::move(out);
  return true;
}

struct TZlibInflate {
  z_stream Z{};
  bool Open = false;
  ~TZlibInflate() {
    if (Open) inflateEnd(&Z);
  }
};

// The output never passes the expected size: a stream that wants to write
// more is damaged (or not the one the caller stored), and answers False.
bool ZlibDecompress(const void* InBuf, Integer InSize, Integer& OutSize, THeapBuffer& OutBuf) {
  const Integer expected = OutSize;
  THeapBuffer out = HeapAlloc(expected);
  if (!out) return false;
  TZlibInflate s;
  if (inflateInit(&s.Z) != Z_OK) return false;
  s.Open = true;
  s.Z.next_in = static_cast<Bytef*>(const_cast<void*>(InBuf));
  s.Z.avail_in = static_cast<uInt>(InSize);
  s.Z.next_out = out.get();
  s.Z.avail_out = static_cast<uInt>(expected);
  int rc = inflate(&s.Z, Z_NO_FLUSH);
  if (rc == Z_OK && s.Z.avail_out == 0) {
    // The output is full; the stream may still only have its end to give.
    Byte probe = 0;
    s.Z.next_out = &probe;
    s.Z.avail_out = 1;
    rc = inflate(&s.Z, Z_NO_FLUSH);
    if (s.Z.avail_out == 0) return false;
  }
  if (rc != Z_STREAM_END || s.Z.total_out == 0) return false;
  OutSize = static_cast<Integer>(s.Z.total_out);
  OutBuf = std::move(out);
  return true;
}

struct TBzipCompress {
  bz_stream B{};
  bool Open = false;
  ~TBzipCompress() {
    if (Open) BZ2_bzCompressEnd(&B);
  }
};

Int64 BzipTotalOut(const bz_stream& B) {
  return static_cast<Int64>((static_cast<UInt64>(B.total_out_hi32) << 32) | B.total_out_lo32);
}

bool BzipCompress(Byte Level, const void* InBuf, Integer InSize, Integer& OutSize, THeapBuffer& OutBuf) {
  TBzipCompress s;
  if (BZ2_bzCompressInit(&s.B, Level, 0, 0) != BZ_OK) return false;
  s.Open = true;
  // The library's documented bound for a whole-buffer result.
  Int64 capacity = static_cast<Int64>(InSize) + static_cast<Int64>(InSize) / 100 + 600;
  THeapBuffer out = HeapAlloc(capacity);
  if (!out) return false;
  s.B.next_in = static_cast<char*>(const_cast<void*>(InBuf));
  s.B.avail_in = static_cast<unsigned>(InSize);
  for (;;) {
    const Int64 done = BzipTotalOut(s.B);
    s.B.next_out = reinterpret_cast<char*>(out.get() + done);
    s.B.avail_out = static_cast<unsigned>(capacity - done);
    const int rc = BZ2_bzCompress(&s.B, BZ_FINISH);
    if (rc == BZ_STREAM_END) break;
    if (rc != BZ_FINISH_OK) return false;
    if (!HeapGrow(out, capacity + capacity / 2 + 64)) return false;
    capacity += capacity / 2 + 64;
  }
  const Int64 total = BzipTotalOut(s.B);
  if (total <= 0 || total > std::numeric_limits<Integer>::max()) return false;
  OutSize = static_cast<Integer>(total);
  OutBuf = std::move(out);
  return true;
}

struct TBzipDecompress {
  bz_stream B{};
  bool Open = false;
  ~TBzipDecompress() {
    if (Open) BZ2_bzDecompressEnd(&B);
  }
};

bool BzipDecompress(const void* InBuf, Integer InSize, Integer& OutSize, THeapBuffer& OutBuf) {
  const Integer expected = OutSize;
  THeapBuffer out = HeapAlloc(expected);
  if (!out) return false;
  TBzipDecompress s;
  if (BZ2_bzDecompressInit(&s.B, 0, 0) != BZ_OK) return false;
  s.Open = true;
  s.B.next_in = static_cast<char*>(const_cast<void*>(InBuf));
  s.B.avail_in = static_cast<unsigned>(InSize);
  s.B.next_out = reinterpret_cast<char*>(out.get());
  s.B.avail_out = static_cast<unsigned>(expected);
  int rc = BZ2_bzDecompress(&s.B);
  // The library answers BZ_OK also when it stopped for want of input; then
  // the data are cut short.
  if (rc == BZ_OK && s.B.avail_out == 0) {
    char probe = 0;
    s.B.next_out = &probe;
    s.B.avail_out = 1;
    rc = BZ2_bzDecompress(&s.B);
    if (s.B.avail_out == 0) return false;
  }
  const Int64 total = BzipTotalOut(s.B);
  if (rc != BZ_STREAM_END || total <= 0) return false;
  OutSize = static_cast<Integer>(total);
  OutBuf = std::move(out);
  return true;
}

// Model order and model memory (MB) of the PPM levels 1..9.
constexpr std::array<Integer, 9> PPMOrder = {2, 3, 4, 5, 7, 8, 10, 13, 16};
constexpr std::array<Integer, 9> PPMMemoryMB = {2, 3, 7, 16, 30, 30, 45, 100, 100};

bool PPMCompressBuffer(Byte Level, const void* InBuf, Integer InSize, Integer& OutSize,
                       THeapBuffer& OutBuf) {
  if (Level < 1 || Level > 9) return false;
  const Int64 capacity = static_cast<Int64>(InSize) + InSize / 20 + 50;
  if (capacity > std::numeric_limits<Integer>::max()) return false;
  THeapBuffer out = HeapAlloc(capacity);
  if (!out) return false;
  std::memset(out.get(), 0, static_cast<std::size_t>(capacity));
  OutSize = PPMCompress(InBuf, InSize, out.get(), static_cast<Integer>(capacity), PPMOrder[Level - 1],
                        PPMMemoryMB[Level - 1]);
  // The buffer keeps its full capacity; OutSize says how much of it counts.
  OutBuf = std::move(out);
  return OutSize > 0;
}

bool PPMDecompressBuffer(const void* InBuf, Integer InSize, Integer& OutSize, THeapBuffer& OutBuf) {
  const Integer expected = OutSize;
  THeapBuffer out = HeapAlloc(expected);
  if (!out) return false;
  std::memset(out.get(), 0, static_cast<std::size_t>(expected));
  OutSize = PPMDecompress(InBuf, InSize, out.get(), expected);
  OutBuf = std::move(out);
  return OutSize > 0;
}

}  // namespace

bool CompressBuffer(Byte Algorithm, Byte Level, const void* InBuf, Integer& OutSize,
                    THeapBuffer& OutBuf, Integer InSize) {
  OutSize = 0;
  if (Algorithm == caNone || Algorithm > caPPM || InSize <= 0 || InBuf == nullptr) return false;
  OutBuf.reset();
  bool ok = false;
  try {
    switch (Algorithm) {
      case caZLIB: ok = ZlibCompress(Level, InBuf, InSize, OutSize, OutBuf); break;
      case caBZIP: ok = BzipCompress(Level, InBuf, InSize, OutSize, OutBuf); break;
      case caPPM: ok = PPMCompressBuffer(Level, InBuf, InSize, OutSize, OutBuf); break;
      default: break;
    }
  } catch (...) {
    ok = false;
  }
  if (!ok) {
    OutSize = 0;
    OutBuf.reset();
  }
  return ok;
}

bool DecompressBuffer(Byte Algorithm, const void* InBuf, Integer InSize, Integer& OutSize,
                      THeapBuffer& OutBuf) {
  const Integer expected = OutSize;
  OutSize = 0;
  if (Algorithm == caNone || Algorithm > caPPM || InSize <= 0 || InBuf == nullptr) return false;
  OutBuf.reset();
  if (expected <= 0) return false;
  OutSize = expected;
  bool ok = false;
  try {
    switch (Algorithm) {
      case caZLIB: ok = ZlibDecompress(InBuf, InSize, OutSize, OutBuf); break;
      case caBZIP: ok = BzipDecompress(InBuf, InSize, OutSize, OutBuf); break;
      case caPPM: ok = PPMDecompressBuffer(InBuf, InSize, OutSize, OutBuf); break;
      default: break;
    }
  } catch (...) {
    ok = false;
  }
  if (!ok) {
    OutSize = 0;
    OutBuf.reset();
  }
  return ok;
}

TCompressionAlgorithm CompressionAlgorithmFromName(const AnsiString& Name) {
  AnsiString upper = Name;
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  for (std::size_t i = 0; i < AlgorithmNames.size(); ++i)
    if (upper == AlgorithmNames[i]) return static_cast<TCompressionAlgorithm>(i);
  return caNone;
}

AnsiString CompressionAlgorithmToName(Byte Algorithm) {
  return Algorithm < AlgorithmNames.size() ? AnsiString(AlgorithmNames[Algorithm]) : AnsiString();
}
