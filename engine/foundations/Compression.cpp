#include "engine/foundations/Compression.h"

#include <bzlib.h>
#include <zlib.h>

#include <array>
#include <cstring>
#include <limits>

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

// The two libraries work alike: a stream state with an input and an output
// window, one step call that reports whether the stream has ended, and an end
// call. A codec below wraps one direction of one library in that shape; the
// drivers further down run any of them.
enum class TStep { Ended, Going, Failed };

// The zlib stream state with the windows the two directions share.
class TZlibStream {
public:
  void Input(const void* In, Integer Size) {
    FZ.next_in = static_cast<Bytef*>(const_cast<void*>(In));
    FZ.avail_in = static_cast<uInt>(Size);
  }
  void Output(Byte* Out, Int64 Room) {
    FZ.next_out = Out;
    FZ.avail_out = static_cast<uInt>(Room);
  }
  Int64 Room() const { return FZ.avail_out; }
  Int64 Total() const { return static_cast<Int64>(FZ.total_out); }

protected:
  z_stream FZ{};
};

class TDeflate : public TZlibStream {
public:
  explicit TDeflate(Byte Level) { FOpen = deflateInit(&FZ, Level) == Z_OK; }
  ~TDeflate() {
    if (FOpen) deflateEnd(&FZ);
  }
  bool Open() const { return FOpen; }
  Int64 Bound(Integer InSize) { return static_cast<Int64>(deflateBound(&FZ, static_cast<uLong>(InSize))); }
  TStep Step() {
    const int rc = deflate(&FZ, Z_FINISH);
    return rc == Z_STREAM_END ? TStep::Ended : rc == Z_OK || rc == Z_BUF_ERROR ? TStep::Going : TStep::Failed;
  }

private:
  bool FOpen;
};

class TInflate : public TZlibStream {
public:
  TInflate() { FOpen = inflateInit(&FZ) == Z_OK; }
  ~TInflate() {
    if (FOpen) inflateEnd(&FZ);
  }
  bool Open() const { return FOpen; }
  TStep Step() {
    const int rc = inflate(&FZ, Z_NO_FLUSH);
    return rc == Z_STREAM_END ? TStep::Ended : rc == Z_OK ? TStep::Going : TStep::Failed;
  }

private:
  bool FOpen;
};

// The bzip2 stream state with the windows the two directions share.
class TBzipStream {
public:
  void Input(const void* In, Integer Size) {
    FB.next_in = static_cast<char*>(const_cast<void*>(In));
    FB.avail_in = static_cast<unsigned>(Size);
  }
  void Output(Byte* Out, Int64 Room) {
    FB.next_out = reinterpret_cast<char*>(Out);
    FB.avail_out = static_cast<unsigned>(Room);
  }
  Int64 Room() const { return FB.avail_out; }
  Int64 Total() const {
    return static_cast<Int64>((static_cast<UInt64>(FB.total_out_hi32) << 32) | FB.total_out_lo32);
  }

protected:
  bz_stream FB{};
};

class TBzipCompress : public TBzipStream {
public:
  // The level is the block size in units of 100000 bytes; verbosity and
  // work factor 0 (the library's default).
  explicit TBzipCompress(Byte Level) { FOpen = BZ2_bzCompressInit(&FB, Level, 0, 0) == BZ_OK; }
  ~TBzipCompress() {
    if (FOpen) BZ2_bzCompressEnd(&FB);
  }
  bool Open() const { return FOpen; }
  // The library's documented bound for a whole-buffer result.
  static Int64 Bound(Integer InSize) { return static_cast<Int64>(InSize) + InSize / 100 + 600; }
  TStep Step() {
    const int rc = BZ2_bzCompress(&FB, BZ_FINISH);
    return rc == BZ_STREAM_END ? TStep::Ended : rc == BZ_FINISH_OK ? TStep::Going : TStep::Failed;
  }

private:
  bool FOpen;
};

class TBzipDecompress : public TBzipStream {
public:
  TBzipDecompress() { FOpen = BZ2_bzDecompressInit(&FB, 0, 0) == BZ_OK; }
  ~TBzipDecompress() {
    if (FOpen) BZ2_bzDecompressEnd(&FB);
  }
  bool Open() const { return FOpen; }
  // BZ_OK also when the library stopped for want of input: then the data
  // are cut short, which the driver sees as a stream that has not ended.
  TStep Step() {
    const int rc = BZ2_bzDecompress(&FB);
    return rc == BZ_STREAM_END ? TStep::Ended : rc == BZ_OK ? TStep::Going : TStep::Failed;
  }

private:
  bool FOpen;
};

// Compresses into a window of the codec's bound, growing it should a result
// not fit.
template <class TCodec>
bool RunCompress(TCodec& Codec, const void* InBuf, Integer InSize, Integer& OutSize, THeapBuffer& OutBuf) {
  if (!Codec.Open()) return false;
  Int64 capacity = Codec.Bound(InSize);
  THeapBuffer out = HeapAlloc(capacity);
  if (!out) return false;
  Codec.Input(InBuf, InSize);
  for (;;) {
    Codec.Output(out.get() + Codec.Total(), capacity - Codec.Total());
    const TStep step = Codec.Step();
    if (step == TStep::Ended) break;
    if (step == TStep::Failed) return false;
    const Int64 grown = capacity + capacity / 2 + 64;
    if (!HeapGrow(out, grown)) return false;
    capacity = grown;
  }
  const Int64 total = Codec.Total();
  if (total <= 0 || total > std::numeric_limits<Integer>::max()) return false;
  OutSize = static_cast<Integer>(total);
  OutBuf = std::move(out);
  return true;
}

// Decompresses into exactly the expected size and never past it: a stream
// that wants to write more is damaged (or not the one the caller stored).
template <class TCodec>
bool RunDecompress(TCodec& Codec, const void* InBuf, Integer InSize, Integer& OutSize, THeapBuffer& OutBuf) {
  const Integer expected = OutSize;
  if (!Codec.Open()) return false;
  THeapBuffer out = HeapAlloc(expected);
  if (!out) return false;
  Codec.Input(InBuf, InSize);
  Codec.Output(out.get(), expected);
  TStep step = Codec.Step();
  if (step == TStep::Going && Codec.Room() == 0) {
    // The output is full; the stream may still have only its end to give.
    Byte probe = 0;
    Codec.Output(&probe, 1);
    step = Codec.Step();
    if (Codec.Room() == 0) return false;
  }
  if (step != TStep::Ended || Codec.Total() <= 0) return false;
  OutSize = static_cast<Integer>(Codec.Total());
  OutBuf = std::move(out);
  return true;
}

bool ZlibCompress(Byte Level, const void* InBuf, Integer InSize, Integer& OutSize, THeapBuffer& OutBuf) {
  TDeflate codec(Level);
  return RunCompress(codec, InBuf, InSize, OutSize, OutBuf);
}

bool ZlibDecompress(const void* InBuf, Integer InSize, Integer& OutSize, THeapBuffer& OutBuf) {
  TInflate codec;
  return RunDecompress(codec, InBuf, InSize, OutSize, OutBuf);
}

bool BzipCompress(Byte Level, const void* InBuf, Integer InSize, Integer& OutSize, THeapBuffer& OutBuf) {
  TBzipCompress codec(Level);
  return RunCompress(codec, InBuf, InSize, OutSize, OutBuf);
}

bool BzipDecompress(const void* InBuf, Integer InSize, Integer& OutSize, THeapBuffer& OutBuf) {
  TBzipDecompress codec;
  return RunDecompress(codec, InBuf, InSize, OutSize, OutBuf);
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
  if (Algorithm == ZDRCompression::caNone || Algorithm > ZDRCompression::caPPM || InSize <= 0 || InBuf == nullptr) return false;
  OutBuf.reset();
  bool ok = false;
  try {
    switch (Algorithm) {
      case ZDRCompression::caZLIB: ok = ZlibCompress(Level, InBuf, InSize, OutSize, OutBuf); break;
      case ZDRCompression::caBZIP: ok = BzipCompress(Level, InBuf, InSize, OutSize, OutBuf); break;
      case ZDRCompression::caPPM: ok = PPMCompressBuffer(Level, InBuf, InSize, OutSize, OutBuf); break;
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
  if (Algorithm == ZDRCompression::caNone || Algorithm > ZDRCompression::caPPM || InSize <= 0 || InBuf == nullptr) return false;
  OutBuf.reset();
  if (expected <= 0) return false;
  OutSize = expected;
  bool ok = false;
  try {
    switch (Algorithm) {
      case ZDRCompression::caZLIB: ok = ZlibDecompress(InBuf, InSize, OutSize, OutBuf); break;
      case ZDRCompression::caBZIP: ok = BzipDecompress(InBuf, InSize, OutSize, OutBuf); break;
      case ZDRCompression::caPPM: ok = PPMDecompressBuffer(InBuf, InSize, OutSize, OutBuf); break;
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
  return ZDRCompression::caNone;
}

AnsiString CompressionAlgorithmToName(Byte Algorithm) {
  return Algorithm < AlgorithmNames.size() ? AnsiString(AlgorithmNames[Algorithm]) : AnsiString();
}
