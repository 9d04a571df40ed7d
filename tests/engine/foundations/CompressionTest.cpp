/*
 * Tests the buffer functions that compress and decompress with zlib, bzip2 and PPM, and the
 * mapping between algorithm ids and names. Two small wrappers turn the size and buffer outputs
 * into a result that is easy to compare, and the decompressing one also checks what a failure
 * leaves behind. Where python3 or the bzip2 tool is available, streams are exchanged with it in
 * both directions, because a round trip through our own code would not notice a private format.
 * The other tests cover refused arguments, damaged data and the limit on the output size.
 */
#include "engine/foundations/Compression.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "ToolOracle.h"

namespace {

// Practically incompressible input, repeatable through the seed; it also serves as foreign data
// that should not decode.
TBytes RandomBytes(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  TBytes b(n);
  for (auto& x : b) x = static_cast<Byte>(gen());
  return b;
}

// Text-like data that compresses well but not trivially.
TBytes SampleText(std::size_t n) {
  static const char words[] = "the quick brown fox jumps over the lazy dog 0123456789 ";
  TBytes b(n);
  std::mt19937 gen(7);
  // The random shift of 0 to 2 places keeps the text from being a plain repetition, and the
  // modulus leaves out the terminating NUL.
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<Byte>(words[(i + gen() % 3) % (sizeof words - 1)]);
  return b;
}

// Bytes stay empty unless Ok is true, so test Ok before comparing them.
struct TResult {
  bool Ok = false;
  TBytes Bytes;
};

TResult Compress(Byte algorithm, Byte level, const TBytes& in) {
  // The start value is no valid length, so a size that was never set cannot pass for a result.
  Integer size = -1;
  THeapBuffer out;
  TResult r;
  r.Ok = CompressBuffer(algorithm, level, in.data(), size, out, static_cast<Integer>(in.size()));
  if (r.Ok) r.Bytes.assign(out.get(), out.get() + size);
  return r;
}

TResult Decompress(Byte algorithm, const TBytes& in, Integer expected) {
  // The size works both ways: it goes in as the most the caller expects and comes out as the
  // length actually produced.
  Integer size = expected;
  THeapBuffer out;
  TResult r;
  r.Ok = DecompressBuffer(algorithm, in.data(), static_cast<Integer>(in.size()), size, out);
  if (r.Ok) {
    r.Bytes.assign(out.get(), out.get() + size);
  } else {
    // Checked here so that each refused or damaged input in the tests using this wrapper also
    // proves that no size and no buffer are handed out.
    EXPECT_EQ(size, 0);
    EXPECT_EQ(out, nullptr);
  }
  return r;
}

TEST(CompressBuffer, ZlibWritesStandardStreamsThatPythonInflates) {
  if (!tooloracle::HavePython3()) {
    GTEST_SKIP() << "python3 with zlib is not available";
  }
  const struct {
    TBytes Data;
    Byte Level;
  } cases[] = {
      {TBytes(100000, 0), 6}, {SampleText(70000), 0}, {SampleText(70000), 1},
      {SampleText(70000), 9}, {RandomBytes(5000, 1), 6}, {TBytes{42}, 6},
  };
  // The inputs include a run of zeros, level 0, random bytes and a single byte, so the framing is
  // tested for data that shrink and data that do not.
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "level " << int(c.Level) << ", " << c.Data.size() << " bytes");
    const auto packed = Compress(ZDRCompression::caZLIB, c.Level, c.Data);
    ASSERT_TRUE(packed.Ok);
    // RFC 1950 header: deflate with a 32 KB window, check bits making it a multiple of 31.
    ASSERT_GE(packed.Bytes.size(), 6u);
    EXPECT_EQ(packed.Bytes[0], 0x78);
    // For example 0x78 0x9C gives 120 * 256 + 156 = 30876, which is 996 * 31.
    EXPECT_EQ((packed.Bytes[0] * 256 + packed.Bytes[1]) % 31, 0);
    const auto plain = tooloracle::PythonZlibDecompress(packed.Bytes);
    ASSERT_TRUE(plain.has_value());
    EXPECT_EQ(*plain, c.Data);
    // Our own reader gets the same stream, so a failure shows whether writing or reading is at
    // fault.
    const auto back = Decompress(ZDRCompression::caZLIB, packed.Bytes, static_cast<Integer>(c.Data.size()));
    ASSERT_TRUE(back.Ok);
    EXPECT_EQ(back.Bytes, c.Data);
  }
}

TEST(DecompressBuffer, ZlibReadsWhatPythonWrote) {
  if (!tooloracle::HavePython3()) {
    GTEST_SKIP() << "python3 with zlib is not available";
  }
  const TBytes data = SampleText(150000);
  // Python's output at several levels must be readable, as the level is not passed to the
  // decompressor.
  for (int level : {1, 6, 9}) {
    const auto packed = tooloracle::PythonZlibCompress(data, level);
    ASSERT_TRUE(packed.has_value());
    const auto back = Decompress(ZDRCompression::caZLIB, *packed, static_cast<Integer>(data.size()));
    ASSERT_TRUE(back.Ok) << "level " << level;
    EXPECT_EQ(back.Bytes, data);
  }
}

TEST(CompressBuffer, BzipWritesStreamsTheToolDecodes) {
  if (!tooloracle::HaveBzip2()) {
    GTEST_SKIP() << "the bzip2 tool is not installed";
  }
  // Longer than the 100000-byte block that bzip2 uses at level 1, so that level yields several
  // blocks while level 9 fits the text in one.
  const TBytes text = SampleText(250000);
  for (Byte level : {1, 5, 9}) {
    const auto packed = Compress(ZDRCompression::caBZIP, level, text);
    ASSERT_TRUE(packed.Ok);
    ASSERT_GE(packed.Bytes.size(), 4u);
    // The fourth byte is the level as a digit, for example BZh5, and tells a decoder how large the
    // blocks may be.
    EXPECT_EQ(std::string(packed.Bytes.begin(), packed.Bytes.begin() + 4),
              "BZh" + std::to_string(int(level)));
    const auto plain = tooloracle::Bzip2Decompress(packed.Bytes);
    ASSERT_TRUE(plain.has_value());
    EXPECT_EQ(*plain, text);
    const auto back = Decompress(ZDRCompression::caBZIP, packed.Bytes, static_cast<Integer>(text.size()));
    ASSERT_TRUE(back.Ok);
    EXPECT_EQ(back.Bytes, text);
  }
}

TEST(DecompressBuffer, BzipReadsWhatTheToolWrote) {
  if (!tooloracle::HaveBzip2()) {
    GTEST_SKIP() << "the bzip2 tool is not installed";
  }
  // Covers compressible text, random bytes and the shortest possible input, a single byte.
  for (const TBytes& data : {SampleText(120000), RandomBytes(3000, 2), TBytes{1}}) {
    const auto packed = tooloracle::Bzip2Compress(data, 9);
    ASSERT_TRUE(packed.has_value());
    const auto back = Decompress(ZDRCompression::caBZIP, *packed, static_cast<Integer>(data.size()));
    ASSERT_TRUE(back.Ok);
    EXPECT_EQ(back.Bytes, data);
  }
}

TEST(CompressBuffer, PPMFramesEachLevelAndRoundTrips) {
  const TBytes text = SampleText(30000);
  const struct {
    Byte Level;
    Byte Header[4];
  } cases[] = {{1, {0x11, 0x60, 0x00, 0x00}}, {4, {0xF4, 0x60, 0x00, 0x00}}, {9, {0x3F, 0x66, 0x00, 0x00}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "level " << int(c.Level));
    Integer size = 0;
    THeapBuffer out;
    // Called directly instead of through the wrapper, because the raw output is compared with the
    // expected header.
    ASSERT_TRUE(CompressBuffer(ZDRCompression::caPPM, c.Level, text.data(), size, out, static_cast<Integer>(text.size())));
    ASSERT_GT(size, 4);
    // The limit of 10000 bytes makes sure that the text really is compressed and not just framed.
    EXPECT_LT(size, 30000 / 3);
    // The first two bytes vary with the level and the last two are zero in all three cases, so the
    // level that was used can be seen in the stream.
    EXPECT_EQ(0, std::memcmp(out.get(), c.Header, 4));
    const TBytes packed(out.get(), out.get() + size);
    const auto back = Decompress(ZDRCompression::caPPM, packed, static_cast<Integer>(text.size()));
    ASSERT_TRUE(back.Ok);
    EXPECT_EQ(back.Bytes, text);
    // The plain length is not stored: the caller's expected size bounds the output.
    EXPECT_FALSE(Decompress(ZDRCompression::caPPM, packed, static_cast<Integer>(text.size()) - 1).Ok);
  }
}

TEST(DecompressBuffer, PPMRefusesOtherVariantsAndDamage) {
  const TBytes text = SampleText(5000);
  const auto packed = Compress(ZDRCompression::caPPM, 2, text);
  ASSERT_TRUE(packed.Ok);
  TBytes otherVariant = packed.Bytes;
  // Replaces the upper half of the second header byte, which is 6 in the headers expected above,
  // and keeps the lower half.
  otherVariant[1] = static_cast<Byte>((otherVariant[1] & 0x0F) | 0x50);
  EXPECT_FALSE(Decompress(ZDRCompression::caPPM, otherVariant, 5000).Ok);
  TBytes highBits = packed.Bytes;
  // The last header byte has to be zero; a stream where it is not gets refused.
  highBits[3] = 1;
  EXPECT_FALSE(Decompress(ZDRCompression::caPPM, highBits, 5000).Ok);
  // Three bytes cannot even hold the four-byte header.
  EXPECT_FALSE(Decompress(ZDRCompression::caPPM, RandomBytes(3, 9), 5000).Ok);
}

TEST(CompressBuffer, RefusesBadAlgorithmsLevelsAndSizes) {
  const TBytes data = SampleText(1000);
  // The lowest level differs by algorithm: zlib accepts 0, as an earlier test shows, while bzip2
  // and PPM begin at 1. All three stop at 9, and an input size of zero or less is refused.
  const struct {
    Byte Algorithm, Level;
    Integer InSize;
  } cases[] = {
      {ZDRCompression::caNone, 6, 1000}, {4, 6, 1000},     {255, 1, 1000},   {ZDRCompression::caZLIB, 10, 1000}, {ZDRCompression::caZLIB, 255, 1000},
      {ZDRCompression::caBZIP, 0, 1000}, {ZDRCompression::caBZIP, 10, 1000}, {ZDRCompression::caZLIB, 6, 0},  {ZDRCompression::caBZIP, 9, 0},     {ZDRCompression::caZLIB, 6, -5},
      {ZDRCompression::caPPM, 0, 1000},  {ZDRCompression::caPPM, 10, 1000},  {ZDRCompression::caPPM, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "algorithm " << int(c.Algorithm) << ", level " << int(c.Level)
                                    << ", size " << c.InSize);
    // A recognisable start value shows that a refusal really resets the size to 0.
    Integer size = 77;
    THeapBuffer out;
    EXPECT_FALSE(CompressBuffer(c.Algorithm, c.Level, data.data(), size, out, c.InSize));
    EXPECT_EQ(size, 0);
    EXPECT_EQ(out, nullptr);
  }
}

TEST(CompressBuffer, RefusalBeforeCompressingLeavesTheCallersBuffer) {
  const TBytes data = SampleText(10);
  // The buffer is filled with malloc memory of its own, so that the test can see whether a refused
  // call replaces it.
  THeapBuffer out(static_cast<Byte*>(std::malloc(4)));
  Byte* held = out.get();
  Integer size = 4;
  EXPECT_FALSE(CompressBuffer(ZDRCompression::caZLIB, 6, data.data(), size, out, 0));
  EXPECT_FALSE(CompressBuffer(ZDRCompression::caNone, 6, data.data(), size, out, 10));
  // Arguments are checked before the output is touched, so the old pointer survives. The size is
  // set to 0 all the same and then no longer describes the buffer.
  EXPECT_EQ(out.get(), held);
  EXPECT_EQ(size, 0);
}

TEST(DecompressBuffer, DamagedOrForeignDataGiveFalse) {
  const TBytes text = SampleText(20000);
  const auto z = Compress(ZDRCompression::caZLIB, 6, text);
  const auto b = Compress(ZDRCompression::caBZIP, 9, text);
  ASSERT_TRUE(z.Ok && b.Ok);
  // Both helpers take their vector by value, so the cases start from the same good streams and do
  // not affect one another.
  auto flipped = [](TBytes v, std::size_t at) {
    v[at] ^= 0x5A;
    return v;
  };
  auto cut = [](TBytes v, std::size_t keep) {
    v.resize(keep);
    return v;
  };
  // A zlib stream ends in a four-byte Adler-32 checksum. Cutting two bytes or flipping the last
  // one leaves the compressed data whole, so those cases fail only if the checksum is really
  // verified.
  const struct {
    const char* Name;
    Byte Algorithm;
    TBytes Data;
  } cases[] = {
      {"random bytes as zlib", ZDRCompression::caZLIB, RandomBytes(4000, 3)},
      {"random bytes as bzip2", ZDRCompression::caBZIP, RandomBytes(4000, 4)},
      {"zlib cut short", ZDRCompression::caZLIB, cut(z.Bytes, z.Bytes.size() / 2)},
      {"zlib without its checksum", ZDRCompression::caZLIB, cut(z.Bytes, z.Bytes.size() - 2)},
      {"zlib with a flipped checksum byte", ZDRCompression::caZLIB, flipped(z.Bytes, z.Bytes.size() - 1)},
      {"bzip2 cut short", ZDRCompression::caBZIP, cut(b.Bytes, b.Bytes.size() / 2)},
      {"bzip2 with a flipped byte", ZDRCompression::caBZIP, flipped(b.Bytes, b.Bytes.size() / 2)},
      {"zlib data read as bzip2", ZDRCompression::caBZIP, z.Bytes},
      {"bzip2 data read as zlib", ZDRCompression::caZLIB, b.Bytes},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // The expected size is the right one, so the refusal can come from nothing but the data.
    EXPECT_FALSE(Decompress(c.Algorithm, c.Data, static_cast<Integer>(text.size())).Ok);
  }
}

TEST(DecompressBuffer, OutputIsCappedAtTheExpectedSize) {
  const TBytes text = SampleText(20000);
  // PPM is left out here; its limit is covered by the framing test above.
  for (Byte algorithm : {ZDRCompression::caZLIB, ZDRCompression::caBZIP}) {
    SCOPED_TRACE(int(algorithm));
    const auto packed = Compress(algorithm, 6, text);
    ASSERT_TRUE(packed.Ok);
    // Expecting less than the data hold is damage, not a partial result.
    EXPECT_FALSE(Decompress(algorithm, packed.Bytes, 19999).Ok);
    EXPECT_FALSE(Decompress(algorithm, packed.Bytes, 1).Ok);
    EXPECT_FALSE(Decompress(algorithm, packed.Bytes, 0).Ok);
    EXPECT_FALSE(Decompress(algorithm, packed.Bytes, -1).Ok);
    // Expecting more gives what is there; the caller compares the size.
    const auto more = Decompress(algorithm, packed.Bytes, 30000);
    ASSERT_TRUE(more.Ok);
    EXPECT_EQ(more.Bytes, text);
    // The exact size is the boundary: 20000 succeeds where 19999 failed, so the limit itself is
    // allowed.
    const auto exact = Decompress(algorithm, packed.Bytes, 20000);
    ASSERT_TRUE(exact.Ok);
    EXPECT_EQ(exact.Bytes, text);
  }
}

TEST(DecompressBuffer, RefusesBadAlgorithmsAndSizes) {
  const auto packed = Compress(ZDRCompression::caZLIB, 6, SampleText(100));
  ASSERT_TRUE(packed.Ok);
  // Id 0 stands for no compression and is refused like the unknown ids: these functions do not
  // copy plain data through.
  for (Byte algorithm : {ZDRCompression::caNone, Byte(4), Byte(200)}) {
    Integer size = 100;
    THeapBuffer out;
    EXPECT_FALSE(DecompressBuffer(algorithm, packed.Bytes.data(), static_cast<Integer>(packed.Bytes.size()),
                                  size, out));
    EXPECT_EQ(size, 0);
  }
  Integer size = 100;
  THeapBuffer out;
  // Empty input is an error even with a valid algorithm and a positive expected size.
  EXPECT_FALSE(DecompressBuffer(ZDRCompression::caZLIB, packed.Bytes.data(), 0, size, out));
  EXPECT_EQ(size, 0);
}

TEST(CompressionAlgorithmNames, MapIdsAndNames) {
  // Case is ignored, but blanks are not trimmed and BZIP2 is no alias. Unknown names give 0, the
  // same id as NONE, so a caller cannot tell a misspelt name from a deliberate NONE.
  const struct {
    const char* Name;
    Byte Id;
  } fromName[] = {
      {"NONE", 0}, {"zlib", 1}, {"ZLIB", 1}, {"bzip", 2}, {"BzIp", 2}, {"ppm", 3}, {"PPM", 3},
      {"Zlib ", 0}, {" PPM", 0}, {"", 0}, {"BZIP2", 0}, {"LZMA", 0},
  };
  for (const auto& c : fromName) EXPECT_EQ(CompressionAlgorithmFromName(c.Name), c.Id) << '"' << c.Name << '"';
  EXPECT_EQ(CompressionAlgorithmToName(ZDRCompression::caNone), "NONE");
  EXPECT_EQ(CompressionAlgorithmToName(ZDRCompression::caZLIB), "ZLIB");
  EXPECT_EQ(CompressionAlgorithmToName(ZDRCompression::caBZIP), "BZIP");
  EXPECT_EQ(CompressionAlgorithmToName(ZDRCompression::caPPM), "PPM");
  // In the other direction an unknown id can be recognised, as it gives an empty name rather than
  // NONE.
  EXPECT_EQ(CompressionAlgorithmToName(4), "");
}

}  // namespace
