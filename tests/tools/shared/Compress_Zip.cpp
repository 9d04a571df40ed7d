/*
 * Checks the block compression against an independent reading of its format and against zlib
 * itself. A packed stream is a run of blocks, each a signed 32-bit little-endian length followed
 * by that many bytes: a positive length marks zlib data, a negative one content stored as it is,
 * and a block covers at most 65,536 bytes of content. Pack and Unpack run the code under test on
 * strings, Blocks takes a packed stream apart without it, and ZlibCompress gives the bytes a
 * packed block should hold. The note stream tests then cover telling plain bodies from packed ones
 * by their first two bytes.
 */
#include "tools/shared/Compress_Zip.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/rtl/Exception.h"
#include "platform/rtl/Streams.h"
#include "tests/support/TestFolder.h"

namespace {

// Takes the whole content whatever the stream's position is, so it can follow a call that has
// moved it.
std::string Bytes(TMemoryStream& Stream) {
  return std::string(static_cast<const char*>(Stream.Memory()), static_cast<std::size_t>(Stream.Size()));
}

// Replaces the content and goes back to the start. Without the last step the position would stand
// behind the written bytes, where a reader finds nothing.
void Fill(TMemoryStream& Stream, const std::string& Content) {
  Stream.Clear();
  Stream.WriteBuffer(Content.data(), static_cast<Int64>(Content.size()));
  Stream.SetPosition(0);
}

// The cast to an unsigned type gives negative lengths their two's complement bytes. For example,
// -400 becomes 0xFFFFFE70, written as 70 FE FF FF.
std::string Le32(Integer Value) {
  const auto u = static_cast<std::uint32_t>(Value);
  return {static_cast<char>(u), static_cast<char>(u >> 8), static_cast<char>(u >> 16), static_cast<char>(u >> 24)};
}

// Length keeps the sign found in the stream, which tells packed from stored. Bytes holds as many
// bytes as its absolute value says, or fewer when the stream ends early.
struct TBlock {
  Integer Length;
  std::string Bytes;
};

// The blocks of a ZipBlockStream, read independently of the code under test.
std::vector<TBlock> Blocks(const std::string& Stream) {
  std::vector<TBlock> blocks;
  std::size_t at = 0;
  while (at < Stream.size()) {
    // The check reports the fault and the next line leaves the loop, because an ASSERT cannot be
    // used in a function that returns a value and reading on would go past the end.
    EXPECT_LE(at + 4, Stream.size()) << "a stream ending inside a length";
    if (at + 4 > Stream.size()) break;
    const auto* p = reinterpret_cast<const unsigned char*>(Stream.data() + at);
    // The top byte is made unsigned before its shift: as an int, a byte of 128 or more would be
    // shifted into the sign bit. The conversion to Integer then restores a negative length.
    const auto length = static_cast<Integer>(p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24);
    // Widened to 64 bits first, since the smallest 32-bit value has no positive counterpart in 32
    // bits.
    const std::size_t count = static_cast<std::size_t>(std::llabs(static_cast<Int64>(length)));
    EXPECT_LE(at + 4 + count, Stream.size()) << "a block cut short";
    blocks.push_back({length, Stream.substr(at + 4, count)});
    at += 4 + count;
  }
  return blocks;
}

// Uses a new object for each call, so no mode carries over from one call to the next. The default
// of 1 is also the mode a fresh object reports.
std::string Pack(const std::string& Data, Byte Mode = 1) {
  TMemoryStream source, dest;
  Fill(source, Data);
  TCompAlgo_Zip algo(0);
  algo.SetMode(Mode);
  algo.Compress(source, dest, static_cast<Integer>(Data.size()));
  return Bytes(dest);
}

// Lets exceptions through for the tests that expect them. What had been expanded before an error
// is lost here, so the test of partial output calls Expand directly.
std::string Unpack(const std::string& Packed) {
  TMemoryStream source, dest;
  Fill(source, Packed);
  TCompAlgo_Zip(0).Expand(source, dest, static_cast<Integer>(Packed.size()));
  return Bytes(dest);
}

std::string ZlibCompress(const std::string& Data, int Level) {
  // Goes in as the room available and comes back as the bytes used, hence the resize below.
  // compressBound gives the worst case, so compress2 does not run out of room.
  uLongf length = compressBound(static_cast<uLong>(Data.size()));
  std::string out(length, '\0');
  EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &length, reinterpret_cast<const Bytef*>(Data.data()),
                      static_cast<uLong>(Data.size()), Level),
            Z_OK);
  out.resize(length);
  return out;
}

// Such bytes do not shrink under zlib, so full blocks of them end up stored. The generator is
// passed by reference, so each call continues its sequence and gives other bytes.
std::string RandomBytes(std::size_t Count, std::mt19937& Random) {
  std::string out(Count, '\0');
  for (auto& c : out) c = static_cast<char>(Random());
  return out;
}

// Text that packs well but not to nothing.
std::string Prose(std::size_t Count, unsigned Seed = 1) {
  static const char* words[] = {"note ", "board ", "card ", "page ", "title ", "reader ", "folio ", "\r\n"};
  // The same count and seed always give the same text, and some tests rely on this by calling
  // Prose a second time for the expected value.
  std::mt19937 random(Seed);
  std::string out;
  while (out.size() < Count) out += words[random() % 8];
  out.resize(Count);
  return out;
}

TEST(CompAlgoZipTest, BlocksOfAtMost65536BytesPackedOrStored) {
  struct TCase {
    std::size_t Size;
    bool Random;
    std::vector<Integer> Lengths;  // 0: any positive length
  };
  // A single byte is stored because its zlib form is longer, so 65,537 bytes of text give one
  // packed block and a block of length -1. A tail of 100 bytes of text is long enough to pack,
  // while one of 7 random bytes is stored.
  const std::vector<TCase> cases = {
      {0, false, {}},
      {1, false, {-1}},
      {65536, false, {0}},
      {65537, false, {0, -1}},
      {3 * 65536 + 100, false, {0, 0, 0, 0}},
      {65536, true, {-65536}},
      {2 * 65536 + 7, true, {-65536, -65536, -7}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Size << (c.Random ? " random bytes" : " bytes of text"));
    std::mt19937 random(static_cast<unsigned>(c.Size));
    const std::string data = c.Random ? RandomBytes(c.Size, random) : Prose(c.Size);
    const std::string packed = Pack(data);
    const std::vector<TBlock> blocks = Blocks(packed);
    ASSERT_EQ(blocks.size(), c.Lengths.size());
    std::size_t offset = 0;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
      const std::size_t n = std::min<std::size_t>(65536, data.size() - offset);
      if (c.Lengths[i] == 0) {
        EXPECT_GT(blocks[i].Length, 0);
        // Packed must mean strictly shorter than the content it stands for; a tie is covered by
        // the next test.
        EXPECT_LT(static_cast<std::size_t>(blocks[i].Length), n);
      } else {
        EXPECT_EQ(blocks[i].Length, c.Lengths[i]);
        EXPECT_EQ(blocks[i].Bytes, data.substr(offset, n)) << "a stored block holds its bytes as they are";
      }
      offset += n;
    }
    if (c.Random) {
      // Storing costs four bytes of length for each block: 131,079 random bytes in three blocks
      // make 131,091.
      EXPECT_EQ(packed.size(), data.size() + 4 * blocks.size());
    }
    EXPECT_EQ(Unpack(packed), data);
  }
}

TEST(CompAlgoZipTest, ABlockThatPacksToItsOwnLengthIsStored) {
  // Look for data whose zlib form is exactly as long as the data itself.
  std::mt19937 random(7);
  std::string data;
  // A run of one letter shrinks and random bytes grow a little, so some mixture of the two comes
  // out even. The generator's seed is fixed, so the search takes the same course on every run.
  for (int attempt = 0; attempt < 20000 && data.empty(); ++attempt) {
    const std::size_t plain = random() % 64, noise = random() % 64;
    std::string candidate = std::string(plain, 'a') + RandomBytes(noise, random);
    if (!candidate.empty() && ZlibCompress(candidate, Z_DEFAULT_COMPRESSION).size() == candidate.size())
      data = candidate;
  }
  ASSERT_FALSE(data.empty());
  const std::vector<TBlock> blocks = Blocks(Pack(data));
  ASSERT_EQ(blocks.size(), 1u);
  // The negative length shows that a tie goes to storing: zlib's form is used only where it saves
  // bytes.
  EXPECT_EQ(blocks[0].Length, -static_cast<Integer>(data.size()));
  EXPECT_EQ(blocks[0].Bytes, data);
}

TEST(CompAlgoZipTest, ModesPackAtTheirZlibLevels) {
  TCompAlgo_Zip fresh(0);
  EXPECT_EQ(fresh.GetMode(), 1);
  EXPECT_EQ(fresh.BlockSize(), 65536);
  const std::string data = Prose(65536 + 30000, 3);
  // Modes 0 to 3 stand for zlib levels 9, default, 5 and 1. The higher modes tried here, 7 and
  // 200, fall back to the default level, written -1.
  const std::vector<std::pair<Byte, int>> modes = {{0, 9}, {1, -1}, {2, 5}, {3, 1}, {7, -1}, {200, -1}};
  for (const auto& [mode, level] : modes) {
    SCOPED_TRACE(testing::Message() << "mode " << int(mode));
    const std::vector<TBlock> blocks = Blocks(Pack(data, mode));
    ASSERT_EQ(blocks.size(), 2u);
    // Compressing each slice by itself gives the same bytes, so every block is a complete zlib
    // stream that does not refer back to the block before it.
    EXPECT_EQ(blocks[0].Bytes, ZlibCompress(data.substr(0, 65536), level));
    EXPECT_EQ(blocks[1].Bytes, ZlibCompress(data.substr(65536), level));
    EXPECT_EQ(blocks[0].Length, static_cast<Integer>(blocks[0].Bytes.size()));
  }
  // If all levels gave equal bytes on this text, the comparisons above would pass even with the
  // mode ignored.
  EXPECT_NE(Pack(data, 0), Pack(data, 3)) << "the levels differ on this data";
}

TEST(CompAlgoZipTest, PythonsZlibInflatesEveryPackedBlock) {
  TTestFolder folder("zipblocks");
  std::mt19937 random(11);
  // Text, a stored block between packed ones, and a short tail.
  const std::string data = Prose(65536, 5) + RandomBytes(65536, random) + Prose(65536 + 4000, 6);
  const std::vector<TBlock> blocks = Blocks(Pack(data, 0));
  ASSERT_EQ(blocks.size(), 4u);
  std::string expected;
  int packed = 0;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    // Stored blocks are left out, so the files are numbered by packed and not by i. The last block
    // has i = 3 but becomes block2, and its content still starts at 3 * 65536.
    if (blocks[i].Length <= 0) continue;
    WriteFileContent(folder / ("block" + std::to_string(packed)), blocks[i].Bytes);
    WriteFileContent(folder / ("data" + std::to_string(packed)), data.substr(i * 65536, 65536));
    ++packed;
  }
  ASSERT_EQ(packed, 3);
  // The script wants the zlib stream to reach its end with no bytes left over, so a block's length
  // must be exact and not merely large enough.
  WriteFileContent(folder / "check.py",
                   "import sys, zlib\n"
                   "d = sys.argv[1]\n"
                   "for i in range(int(sys.argv[2])):\n"
                   "    z = zlib.decompressobj()\n"
                   "    out = z.decompress(open(d + 'block%d' % i, 'rb').read())\n"
                   "    assert z.eof and not z.unused_data, i\n"
                   "    assert out == open(d + 'data%d' % i, 'rb').read(), i\n"
                   "open(d + 'result', 'w').write('inflated %d' % int(sys.argv[2]))\n");
  // The script joins the folder and the file names without a separator, so the path passed here
  // has to end in one.
  const std::string command = "python3 '" + (folder / "check.py") + "' '" + folder.Path() + "' 3";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  // The script writes this text last, after all its checks, so finding it shows that the script
  // ran through.
  EXPECT_EQ(FileContent(folder / "result"), "inflated 3");
}

// A damaged block must raise the format's own error, whether its length, its data or its end is
// wrong. Only a stream that ends inside the four length bytes raises a read error, as the next
// test shows.
TEST(CompAlgoZipTest, BadBlocksCannotBeUncompressed) {
  std::mt19937 random(13);
  const std::string good = ZlibCompress(Prose(5000), -1);
  std::string corrupt = good;
  // Starts behind the two header bytes of the zlib format, so the damage lies in the compressed
  // data and is not caught by the header alone.
  for (std::size_t i = 2; i < corrupt.size(); i += 7) corrupt[i] = static_cast<char>(corrupt[i] ^ 0x5A);
  // One byte more than a block may hold, though its packed form is small. The size limit must
  // therefore apply to the inflated bytes as well as to the length in the stream.
  const std::string tooLarge = ZlibCompress(std::string(65537, 'x'), -1);
  const std::string stored = RandomBytes(300, random);
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"corrupt zlib data", Le32(static_cast<Integer>(corrupt.size())) + corrupt},
      {"a length of 0", Le32(0) + good},
      {"a block inflating to 65,537 bytes", Le32(static_cast<Integer>(tooLarge.size())) + tooLarge},
      {"a packed length above 65,536", Le32(65537) + std::string(65537, 'x')},
      {"a stored length above 65,536", Le32(-65537) + std::string(65537, 'x')},
      {"the smallest length", Le32(INT32_MIN) + stored},
      {"a packed block cut short", Le32(static_cast<Integer>(good.size())) + good.substr(0, good.size() - 1)},
      {"a stored block cut short", Le32(-400) + stored},
      {"a good block, then a bad one", Le32(static_cast<Integer>(good.size())) + good + Le32(0)},
  };
  for (const auto& [name, stream] : cases) {
    SCOPED_TRACE(name);
    // The handlers are tried in order, so a stream error is caught and reported before the general
    // one could take it for the expected exception.
    try {
      Unpack(stream);
      ADD_FAILURE() << "no error";
    } catch (const EStreamError& e) {
      ADD_FAILURE() << "stream error " << e.Message();
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), "Cannot Uncompress.");
    }
  }
}

TEST(CompAlgoZipTest, AStreamEndingInsideALengthRaisesTheReadError) {
  const std::string good = Pack(Prose(1000));
  // The first stream has two of the four length bytes; the second has a good block and then three.
  // The sizes are given because the literals hold zero bytes.
  for (const std::string& stream : {std::string("\x10\x00", 2), good + std::string("\x05\x00\x00", 3)}) {
    try {
      Unpack(stream);
      ADD_FAILURE() << "no error";
    } catch (const EReadError& e) {
      EXPECT_EQ(e.Message(), "Stream read error");
    }
  }
}

TEST(CompAlgoZipTest, AFailedExpansionLeavesASharedStreamAndKeepsSeparateOutput) {
  const std::string first = Prose(65536, 8);
  const std::string packed = Pack(first + Prose(1000, 9));
  const std::vector<TBlock> blocks = Blocks(packed);
  ASSERT_EQ(blocks.size(), 2u);
  // Keeps the first block whole, its four length bytes included, and lets the second begin with
  // the invalid length 0. The failure thus comes after 65,536 good bytes.
  const std::string broken = packed.substr(0, 4 + blocks[0].Bytes.size()) + Le32(0) + "garbage";

  TMemoryStream shared;
  Fill(shared, broken);
  EXPECT_THROW(TCompAlgo_Zip(0).Expand(shared, shared, static_cast<Integer>(broken.size())), Exception);
  // With one stream as source and destination, the packed input must survive a failure, so the
  // result may not be written over it before the whole expansion has succeeded.
  EXPECT_EQ(Bytes(shared), broken);

  TMemoryStream source, dest;
  Fill(source, broken);
  Fill(dest, "old content");
  EXPECT_THROW(TCompAlgo_Zip(0).Expand(source, dest, static_cast<Integer>(broken.size())), Exception);
  // A separate destination has lost its old content by then and holds the blocks expanded before
  // the failure.
  EXPECT_EQ(Bytes(dest), first);
}

TEST(CompAlgoZipTest, OneStreamAsSourceAndDestIsReplacedByTheResult) {
  const std::string data = Prose(70000, 10);
  TMemoryStream stream;
  // The extra text lies behind the size passed to Compress. It must neither be packed nor remain
  // in the stream after the result.
  Fill(stream, data + "beyond the size");
  TCompAlgo_Zip algo(0);
  algo.Compress(stream, stream, static_cast<Integer>(data.size()));
  const std::string packed = Bytes(stream);
  EXPECT_EQ(packed, Pack(data));
  algo.Expand(stream, stream, static_cast<Integer>(stream.Size()));
  EXPECT_EQ(Bytes(stream), data);

  // A separate Dest loses what it held.
  TMemoryStream source, dest;
  Fill(source, data);
  // Longer than the packed result, so a destination that was overwritten without being cut would
  // show a tail of old bytes.
  Fill(dest, std::string(200000, 'z'));
  algo.Compress(source, dest, static_cast<Integer>(data.size()));
  EXPECT_EQ(Bytes(dest), packed);
}

TEST(CompAlgoZipTest, ASourceShorterThanTheSizeRaisesTheReadError) {
  TMemoryStream stream;
  Fill(stream, Prose(100));
  // Asks for 101 bytes of a stream that holds 100. As the stream is also the destination, the
  // check below shows that it is unchanged after the error.
  EXPECT_THROW(TCompAlgo_Zip(0).Compress(stream, stream, 101), EReadError);
  EXPECT_EQ(Bytes(stream), Prose(100));
}

TEST(CompAlgoZipTest, ProgressRunsFromZeroTo100ThenBackToZeroWithTheId) {
  struct TRun {
    const char* Name;
    std::string Data;
    bool Expanding;
  };
  std::mt19937 random(17);
  // Eight blocks make each one 12.5 %: the halves round to the even side.
  const std::vector<Integer> eighths = {0, 12, 25, 38, 50, 62, 75, 88, 100, 0};
  // Random bytes are stored, so all eight blocks of the packed form have the same size of 65,540
  // bytes. Expanding therefore moves in the same eighths as compressing, and one list serves both.
  const std::string incompressible = RandomBytes(8 * 65536, random);
  for (bool expanding : {false, true}) {
    SCOPED_TRACE(expanding ? "expand" : "compress");
    std::vector<std::pair<Integer, Integer>> reports;
    TCompAlgo_Zip algo(42);
    auto record = [&](Integer Id, Integer Percent) { reports.emplace_back(Id, Percent); };
    (expanding ? algo.OnExpandProgress : algo.OnCompressProgress) = record;
    TMemoryStream source, dest;
    const std::string input = expanding ? Pack(incompressible) : incompressible;
    Fill(source, input);
    if (expanding)
      algo.Expand(source, dest, static_cast<Integer>(input.size()));
    else
      algo.Compress(source, dest, static_cast<Integer>(input.size()));
    std::vector<Integer> percents;
    for (const auto& [id, percent] : reports) {
      EXPECT_EQ(id, 42);
      percents.push_back(percent);
    }
    EXPECT_EQ(percents, eighths);

    // Nothing to do: the total of 0 reports 0 twice.
    reports.clear();
    Fill(source, "");
    if (expanding)
      algo.Expand(source, dest, 0);
    else
      algo.Compress(source, dest, 0);
    EXPECT_EQ(reports, (std::vector<std::pair<Integer, Integer>>{{42, 0}, {42, 0}}));
    // dest still held the result of the run above, so a size of 0 shows that even an empty run
    // clears it.
    EXPECT_EQ(dest.Size(), 0);
  }
}

// Whoever shows the progress can rely on a closing 0 even when the run throws. The broken stream
// gives three reports: the opening 0, a value after its good first block, and the closing 0.
TEST(CompAlgoZipTest, AFailedRunStillEndsItsProgressAtZero) {
  std::vector<Integer> percents;
  TCompAlgo_Zip algo(1);
  algo.OnExpandProgress = [&](Integer, Integer Percent) { percents.push_back(Percent); };
  TMemoryStream source, dest;
  const std::string broken = Pack(Prose(65536)) + Le32(0);
  Fill(source, broken);
  EXPECT_THROW(algo.Expand(source, dest, static_cast<Integer>(broken.size())), Exception);
  ASSERT_EQ(percents.size(), 3u);
  EXPECT_EQ(percents.front(), 0);
  EXPECT_GT(percents[1], 0);
  EXPECT_EQ(percents.back(), 0);
}

TEST(CompAlgoZipTest, TheBaseClassesAreAbstractAndTheClassReferenceCreates) {
  TDataProcessAlgo base(3);
  TCompressAlgo compress(4);
  TMemoryStream a, b;
  EXPECT_THROW(base.Compress(a, b, 0), EAbstractError);
  EXPECT_THROW(base.Expand(a, b, 0), EAbstractError);
  EXPECT_THROW(base.SetMode(1), EAbstractError);
  EXPECT_THROW(base.GetMode(), EAbstractError);
  EXPECT_THROW(compress.Compress(a, b, 0), EAbstractError);
  EXPECT_THROW(compress.Expand(a, b, 0), EAbstractError);
  compress.SetMode(0);
  // The compressing base class accepts a mode without an error but goes on answering 1, whereas
  // the class above it raises an abstract error for both calls.
  EXPECT_EQ(compress.GetMode(), 1);
  EXPECT_EQ(base.Id, 3);

  // Creates the object through its class reference with the id as argument, and the caller owns
  // the result. The checks show that the concrete class is built, with its own name and default
  // mode.
  const TClassOf<TDataProcessAlgo, Integer>* ref = TCompAlgo_Zip::StaticClass();
  std::unique_ptr<TDataProcessAlgo> algo = ref->Create(9);
  EXPECT_EQ(algo->ClassName(), "TCompAlgo_Zip");
  EXPECT_TRUE(algo->InheritsFrom(TCompressAlgo::StaticClass()));
  EXPECT_EQ(algo->Id, 9);
  EXPECT_EQ(algo->GetMode(), 1);
}

TEST(NoteStreamTest, OnlyAStreamOpeningWithMinus8IsPlain) {
  struct TCase {
    const char* Content;
    std::size_t Length;
    bool Compressed;
    Int64 Position;
  };
  // Up to two bytes the answer is "compressed" and the position stays where it was, even for "-8"
  // itself. A longer stream is judged by its first two bytes: after "-8" the position goes back to
  // 0, otherwise it stays at 2, behind the bytes read.
  const std::vector<TCase> cases = {
      {"", 0, true, 0},     {"-", 1, true, 0},      {"-8", 2, true, 0},   {"ab", 2, true, 0},
      {"-8 ", 3, false, 0}, {"-8\x00\x00", 4, false, 0}, {"8-x", 3, true, 2}, {"{\\rtf1", 6, true, 2},
      {"-9 1", 4, true, 2},
  };
  EXPECT_TRUE(IsNoteStreamCompressed(nullptr));
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Content, c.Length));
    TMemoryStream stream;
    Fill(stream, std::string(c.Content, c.Length));
    // Starting at 1 shows that a longer stream is read from its beginning whatever its position.
    // The short ones go back to 0, the position expected of them afterwards.
    stream.SetPosition(1);
    if (c.Length <= 2) stream.SetPosition(0);
    EXPECT_EQ(IsNoteStreamCompressed(&stream), c.Compressed);
    EXPECT_EQ(stream.Position(), c.Position);
  }
}

TEST(NoteStreamTest, ExpandNoteStreamGivesLoadableBytes) {
  std::mt19937 random(19);
  const std::string rvf = "-8 1 3\r\n" + Prose(90000, 21);
  // A ZipBlockStream whose first length reads "-8": 14,381 packed bytes.
  const std::string data14370 = RandomBytes(14370, random);
  const std::string storedZlib = ZlibCompress(data14370, 0);
  // At level 0 zlib adds 2 bytes of header, 5 of block header and 4 of checksum, so 14,370 bytes
  // become 14,381. That is 0x382D, whose low bytes 2D 38 read "-8".
  ASSERT_EQ(storedZlib.size(), 14381u);
  const std::string packedMinus8 = Le32(14381) + storedZlib;
  ASSERT_EQ(packedMinus8.substr(0, 2), "-8");
  // And one of 51,155 stored bytes.
  const std::string storedMinus8 = Pack(RandomBytes(51155, random));
  ASSERT_EQ(storedMinus8.substr(0, 2), "-8");
  const std::string rtf = "{\\rtf1\\ansi Hello}";

  struct TCase {
    const char* Name;
    std::string Source;
    bool Expanded;
    std::string Result;
  };
  // Expanded is false when the bytes are handed on as they came. That holds for those starting
  // with "-8", even the two valid packed streams, and also for bytes such as the RTF body that
  // look packed by their start but do not expand.
  const std::vector<TCase> cases = {
      {"plain RVF", rvf, false, rvf},
      {"packed RVF", Pack(rvf), true, rvf},
      {"a ZipBlockStream of 14,381 packed bytes", packedMinus8, false, packedMinus8},
      {"a ZipBlockStream of 51,155 stored bytes", storedMinus8, false, storedMinus8},
      {"an empty body", "", true, ""},
      {"one byte", "x", false, "x"},
      {"two bytes", "-8", false, "-8"},
      {"an RTF body", rtf, false, rtf},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TMemoryStream source, dest;
    Fill(source, c.Source);
    EXPECT_EQ(ExpandNoteStream(source, dest), c.Expanded);
    EXPECT_EQ(Bytes(dest), c.Result);
    EXPECT_EQ(Bytes(source), c.Source);

    // Runs again with one stream in both roles, where the result has to replace the source, or
    // leave it whole when nothing is expanded.
    TMemoryStream shared;
    Fill(shared, c.Source);
    EXPECT_EQ(ExpandNoteStream(shared, shared), c.Expanded);
    EXPECT_EQ(Bytes(shared), c.Result);
  }
}

// Random data of mixed kinds packs and unpacks to itself in every mode, and
// damaged streams fail only with the two errors of the format.
TEST(CompAlgoZipTest, RandomRoundTripsAndDamagedStreams) {
  const char* seedText = std::getenv("VX_COMPRESS_FUZZ_SEED");
  const char* stepsText = std::getenv("VX_COMPRESS_FUZZ_STEPS");
  const unsigned seed = seedText ? static_cast<unsigned>(std::strtoul(seedText, nullptr, 10)) : 20240611u;
  const int steps = stepsText ? std::atoi(stepsText) : 40;
  std::mt19937 random(seed);
  for (int step = 0; step < steps; ++step) {
    SCOPED_TRACE(testing::Message() << "seed " << seed << ", step " << step);
    std::string data;
    const int pieces = static_cast<int>(random() % 5);
    for (int i = 0; i < pieces; ++i) {
      // About a third of the pieces may reach 69,999 bytes and so cross a block border; the others
      // stay below 300.
      const std::size_t n = random() % 3 == 0 ? random() % 70000 : random() % 300;
      data += random() % 2 ? RandomBytes(n, random) : Prose(n, random());
    }
    const std::string packed = Pack(data, static_cast<Byte>(random() % 5));
    for (const TBlock& block : Blocks(packed)) {
      // The expanding side refuses a length of 0, so the packing side must not write one, not even
      // for empty data, which gives no blocks at all.
      ASSERT_NE(block.Length, 0);
      ASSERT_LE(std::llabs(static_cast<Int64>(block.Length)), 65536);
    }
    ASSERT_EQ(Unpack(packed), data);

    std::string damaged = packed;
    switch (random() % 3) {
      case 0:
        if (!damaged.empty()) damaged.resize(random() % damaged.size());
        break;
      case 1:
        // The value is 1 to 255 and so not 0, which means that each step really changes the byte
        // it hits.
        for (int i = 0; i < 3 && !damaged.empty(); ++i) damaged[random() % damaged.size()] ^= static_cast<char>(1 + random() % 255);
        break;
      default:
        damaged.insert(damaged.empty() ? 0 : random() % damaged.size(), RandomBytes(1 + random() % 8, random));
    }
    // Ending without an exception is allowed too: a stream cut exactly between two blocks, for
    // example, is still valid, just shorter.
    try {
      Unpack(damaged);
    } catch (const EReadError&) {
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), "Cannot Uncompress.");
    }
    TMemoryStream source, dest;
    Fill(source, damaged);
    // The call stands outside the try, so an exception leaving it fails the test. Damaged input
    // must either expand or be handed on unchanged.
    if (!ExpandNoteStream(source, dest)) {
      EXPECT_EQ(Bytes(dest), damaged);
    }
  }
}

}  // namespace
