// The BLOB coders and the compressed BLOB stream over damaged or made-up
// bytes: every decoder either gives back at most what it was asked for or
// refuses, a round trip gives back what went in, and a stored BLOB whose
// headers or blocks were damaged reads with an engine error, never out of
// bounds.
//
// Input: a mode byte, then the mode's fields, then the bytes.
//   0  DecompressBuffer: algorithm, expected size (UInt32), compressed bytes
//   1  PPMDecompress: capacity (UInt32), code bytes
//   2  round trip: algorithm, level, plain bytes
//   3  a stored BLOB: algorithm, level, block size, block count, plain size
//      (UInt32 each), start, short-stream flag, then the underlying stream
#include <algorithm>
#include <random>

#include "FuzzSupport.h"
#include "engine/foundations/CompressedBlobStream.h"
#include "engine/foundations/Compression.h"
#include "engine/foundations/PPMCoder.h"
#include "engine/foundations/ZDRStreams.h"

namespace {

constexpr uint32_t kMaxPlain = 1u << 20;

// The model memory that a PPM header asks for, held to 1..8 MB: a model of
// hundreds of megabytes per input would starve the search, and the coder
// takes the same path whatever its size.
void SmallPPMModel(std::string& Code) {
  if (Code.size() < 2) return;
  const uint32_t memory = (static_cast<uint8_t>(Code[0]) >> 4 | (static_cast<uint8_t>(Code[1]) & 0x0F) << 4) % 8;
  Code[0] = static_cast<char>((static_cast<uint8_t>(Code[0]) & 0x0F) | (memory & 0x0F) << 4);
  Code[1] = static_cast<char>((static_cast<uint8_t>(Code[1]) & 0xF0) | (memory >> 4));
}

Byte AlgorithmOf(uint8_t Value) { return static_cast<Byte>(1 + Value % 3); }

void Decompress(TFuzzInput& In) {
  const Byte algorithm = AlgorithmOf(In.Byte());
  Integer expected = static_cast<Integer>(In.UInt32() % kMaxPlain);
  std::string code = In.Rest();
  if (algorithm == ZDRCompression::caPPM) SmallPPMModel(code);
  THeapBuffer out;
  Integer size = expected;
  const bool ok = DecompressBuffer(algorithm, code.data(), static_cast<Integer>(code.size()), size, out);
  if (ok) {
    VX_FUZZ_CHECK(size >= 0 && size <= expected, "a decoder produced more than it was asked for");
    VX_FUZZ_CHECK(size == 0 || out != nullptr, "a decoder answered success without bytes");
  } else {
    VX_FUZZ_CHECK(code.empty() || size == 0, "a refused decode left a size");
  }
}

void DecodePPM(TFuzzInput& In) {
  const Integer capacity = static_cast<Integer>(In.UInt32() % kMaxPlain);
  std::string code = In.Rest();
  SmallPPMModel(code);
  std::vector<Byte> out(static_cast<size_t>(capacity));
  const Integer n = PPMDecompress(code.data(), static_cast<Integer>(code.size()), out.data(), capacity);
  VX_FUZZ_CHECK(n >= 0 && n <= capacity, "the PPM decoder produced more than its capacity");
}

void RoundTrip(TFuzzInput& In) {
  const Byte algorithm = AlgorithmOf(In.Byte());
  // PPM levels above 4 take models of 30 MB and more.
  const Byte level = static_cast<Byte>(algorithm == ZDRCompression::caZLIB ? In.Byte() % 10 : 1 + In.Byte() % (algorithm == ZDRCompression::caPPM ? 4 : 9));
  std::string plain = In.Rest();
  if (plain.size() > 65536) plain.resize(65536);
  THeapBuffer packed;
  Integer packedSize = 0;
  if (!CompressBuffer(algorithm, level, plain.data(), packedSize, packed, static_cast<Integer>(plain.size()))) {
    VX_FUZZ_CHECK(plain.empty(), "a coder refused its input");
    return;
  }
  THeapBuffer back;
  Integer size = static_cast<Integer>(plain.size());
  VX_FUZZ_CHECK(DecompressBuffer(algorithm, packed.get(), packedSize, size, back), "a coder's output did not decode");
  VX_FUZZ_CHECK(size == static_cast<Integer>(plain.size()) && (plain.empty() || std::memcmp(plain.data(), back.get(), plain.size()) == 0),
                "a round trip changed the bytes");
}

void StoredBLOB(TFuzzInput& In) {
  TZDRBLOBStreamDescriptor d;
  d.Algorithm = static_cast<Byte>(In.Byte() % 4);
  d.Level = static_cast<Byte>(In.Byte() % 10);
  d.BlockSize = static_cast<Integer>(In.UInt32() % kMaxPlain);
  d.BlockCount = In.UInt32() % 100000;
  d.UncompressedSize = In.UInt32();
  d.StartPosition = In.Byte() % 64;
  const bool allowShort = (In.Byte() & 1) != 0;
  std::string bytes = In.Rest();
  // The first block's code starts after its 20-byte header; its model is
  // held small (later blocks may still ask for more).
  const size_t code = static_cast<size_t>(d.StartPosition) + 20;
  if (d.Algorithm == ZDRCompression::caPPM && bytes.size() >= code + 2) {
    std::string head = bytes.substr(code, 2);
    SmallPPMModel(head);
    bytes.replace(code, 2, head);
  }
  TZDRMemoryStream store;
  if (!bytes.empty()) store.Write(bytes.data(), static_cast<Integer>(bytes.size()));
  RefusedCleanly("opening a stored BLOB", [&] {
    TZDRCompressedBLOBStream blob(store, d, false, allowShort);
    const Int64 size = blob.Size();
    VX_FUZZ_CHECK(size >= 0, "a BLOB of negative size");
    std::vector<Byte> chunk(7919);
    Int64 total = 0;
    blob.SetPosition(0);
    for (;;) {
      const Integer n = blob.Read(chunk.data(), static_cast<Integer>(chunk.size()));
      VX_FUZZ_CHECK(n >= 0 && n <= static_cast<Integer>(chunk.size()), "a read beyond its count");
      if (n == 0) break;
      total += n;
      // An uncompressed BLOB reads its underlying stream as it is (the
      // owners give it a stream of the BLOB alone).
      VX_FUZZ_CHECK(d.Algorithm == ZDRCompression::caNone || total <= size, "a BLOB read past its size");
    }
    // Then a read from the middle, and an append.
    blob.SetPosition(size / 2);
    blob.Read(chunk.data(), 100);
    blob.Seek(0, 2);
    const char tail[] = "appended";
    blob.Write(tail, sizeof tail);
  });
}

std::string Sample(size_t Size, unsigned Seed) {
  static const char words[] = "the quick brown fox jumps over the lazy dog 0123456789 ";
  std::mt19937 random(Seed);
  std::string s(Size, ' ');
  for (char& c : s) c = words[random() % (sizeof words - 1)];
  return s;
}

std::string LE32(uint32_t V) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(V >> (8 * i));
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  TFuzzInput in(Data, Size);
  switch (in.Byte() % 4) {
    case 0: Decompress(in); break;
    case 1: DecodePPM(in); break;
    case 2: RoundTrip(in); break;
    default: StoredBLOB(in); break;
  }
  return 0;
}

std::vector<std::string> VxFuzzSeeds() {
  std::vector<std::string> seeds;
  const std::string plain = Sample(3500, 7);
  for (Byte algorithm = ZDRCompression::caZLIB; algorithm <= ZDRCompression::caPPM; ++algorithm) {
    THeapBuffer packed;
    Integer size = 0;
    CompressBuffer(algorithm, 1, plain.data(), size, packed, static_cast<Integer>(plain.size()));
    const std::string code(reinterpret_cast<const char*>(packed.get()), static_cast<size_t>(size));
    seeds.push_back(FuzzSeed({0, static_cast<uint8_t>(algorithm - 1)}, LE32(3500) + code));
    if (algorithm == ZDRCompression::caPPM) seeds.push_back(FuzzSeed({1}, LE32(3500) + code));
    seeds.push_back(FuzzSeed({2, static_cast<uint8_t>(algorithm - 1), 1}, plain.substr(0, 500)));
  }
  // Stored BLOBs of three blocks and a short last one, in each algorithm.
  for (Byte algorithm = ZDRCompression::caNone; algorithm <= ZDRCompression::caPPM; ++algorithm) {
    TZDRMemoryStream store;
    TZDRBLOBStreamDescriptor d;
    d.Algorithm = algorithm;
    d.Level = 1;
    d.BlockSize = 1000;
    TZDRBLOBStreamDescriptor kept;
    {
      TZDRCompressedBLOBStream blob(store, d, true, false);
      blob.Write(plain.data(), 3500);
      kept = blob.Descriptor();
    }
    std::string bytes(static_cast<size_t>(store.Size()), '\0');
    store.SetPosition(0);
    store.Read(bytes.data(), static_cast<Integer>(bytes.size()));
    seeds.push_back(FuzzSeed({3, algorithm, 1}, LE32(static_cast<uint32_t>(kept.BlockSize)) +
                                                   LE32(static_cast<uint32_t>(kept.BlockCount)) +
                                                   LE32(static_cast<uint32_t>(kept.UncompressedSize)) +
                                                   std::string(1, '\0') + std::string(1, '\0') + bytes));
  }
  return seeds;
}
