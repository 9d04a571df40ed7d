#include "engine/storage/temp/TemporaryRecordManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <vector>

#include "engine/foundations/EngineSettings.h"
#include "engine/foundations/EngineUtils.h"
#include "engine/foundations/MemoryManager.h"
#include "engine/foundations/ZDRStreams.h"
#include "engine/storage/memory/StreamValues.h"
#include "platform/rtl/Strings.h"
#include "tests/engine/foundations/RaisedZDRError.h"

namespace {

constexpr Integer Size = 16;

// Record n carries n in its first 8 bytes and a fixed pattern behind.
std::vector<Byte> Rec(Int64 n) {
  std::vector<Byte> r(Size, 0x5A);
  PutInt64(r.data(), n);
  return r;
}

Int64 Tag(const std::vector<Byte>& r) { return GetInt64(r.data()); }

class TemporaryRecords : public ::testing::Test {
protected:
  ~TemporaryRecords() override { ResetEngineEncryptionUsedForTesting(); }

  // An allocator that grants Grants blocks and then refuses, as the engine
  // allocator does at its limit.
  void LimitBlocks(TZDRTemporaryRecordManager& m, int Grants) {
    Granted = 0;
    m.BlockAllocator = [this, Grants](Int64 size) -> void* {
      if (Granted >= Grants) throw std::runtime_error("Memory limit exceeded");
      ++Granted;
      return ZDRMemoryManager()->GetMem(size);
    };
  }
  void Fill(TZDRTemporaryRecordManager& m, Int64 From, Int64 To) {
    for (Int64 n = From; n < To; ++n) {
      TZDRRecordID id;
      ASSERT_TRUE(m.InsertRecord(Rec(n).data(), id));
      ASSERT_EQ(TemporaryRecordNo(id), n);
    }
  }
  Int64 Read(TZDRTemporaryRecordManager& m, Int64 n) {
    std::vector<Byte> buf(Size);
    EXPECT_TRUE(m.ReadRecordAt(buf.data(), n)) << n;
    return Tag(buf);
  }

  TZDRMemoryManagerReference Reference;
  int Granted = 0;
};

TEST_F(TemporaryRecords, RefusesRecordSizeZero) {
  RaisedZDRError([] { TZDRTemporaryRecordManager m(0, 10, 1000); }, 10124);
}

TEST_F(TemporaryRecords, RecordIdsHoldFortyEightBits) {
  const Int64 n = (Int64(1) << 32) + 5;
  const TZDRRecordID id = TemporaryRecordID(n);
  EXPECT_EQ(id.PageNo, 5);
  EXPECT_EQ(id.PageItemNo, 1);
  EXPECT_EQ(TemporaryRecordNo(id), n);
  EXPECT_EQ(TemporaryRecordNo(TemporaryRecordID(0xFFFFFFFF)), 0xFFFFFFFF);
}

TEST_F(TemporaryRecords, BlocksOfAThousandRecords) {
  TZDRTemporaryRecordManager m(Size, 0, 1000);
  EXPECT_EQ(m.BlockMultiplier(), 1);
  EXPECT_EQ(m.BlockBytes(), Size);
  Fill(m, 0, 1);
  EXPECT_EQ(m.BlockCount(), 1);
  Fill(m, 1, 1000);
  EXPECT_EQ(m.BlockCount(), 1);
  Fill(m, 1000, 1001);
  EXPECT_EQ(m.BlockCount(), 2);
  EXPECT_EQ(m.MemoryCapacity(), 2000);
  EXPECT_EQ(m.OverflowFile(), nullptr);
  EXPECT_EQ(Read(m, 999), 999);
  EXPECT_EQ(Read(m, 1000), 1000);
}

TEST_F(TemporaryRecords, ARefusedBlockSendsEveryLaterRecordToTheFile) {
  TZDRTemporaryRecordManager m(Size, 10, 1000);
  LimitBlocks(m, 2);
  Fill(m, 0, 2003);
  EXPECT_EQ(m.InMemoryCount(), 2000);
  EXPECT_EQ(m.FileRecordCount(), 3);
  ASSERT_NE(m.OverflowFile(), nullptr);
  // Record 2000 sits at offset 0 of the file, 2001 behind it.
  std::vector<Byte> raw(Size);
  for (Int64 n : {2000, 2001}) {
    m.OverflowFile()->SetPosition((n - 2000) * Size);
    ASSERT_EQ(m.OverflowFile()->Read(raw.data(), Size), Size);
    EXPECT_EQ(Tag(raw), n);
  }
  EXPECT_EQ(Read(m, 1999), 1999);
  EXPECT_EQ(Read(m, 2000), 2000);
  EXPECT_EQ(Read(m, 2002), 2002);
  // Memory to be had again changes nothing: the records in memory stay a
  // prefix.
  m.BlockAllocator = nullptr;
  Fill(m, 2003, 2005);
  EXPECT_EQ(m.BlockCount(), 2);
  EXPECT_EQ(m.FileRecordCount(), 5);
  std::vector<Byte> buf(Size);
  EXPECT_FALSE(m.ReadRecordAt(buf.data(), 2005));
  EXPECT_FALSE(m.ReadRecordAt(buf.data(), -1));
}

TEST_F(TemporaryRecords, TheOverflowFileIsEncipheredOnceEncryptionWasUsed) {
  SetEngineEncryptionUsed();
  TZDRTemporaryRecordManager m(Size, 10, 1000);
  LimitBlocks(m, 0);
  // More than one block of the file's cache, so that the file holds some.
  const Int64 count = 2 * TempFileBlockSize / Size + 1;
  Fill(m, 0, count);
  ASSERT_NE(m.OverflowFile(), nullptr);
  EXPECT_TRUE(m.OverflowFile()->Encrypted());
  EXPECT_EQ(Read(m, 3), 3);
  EXPECT_EQ(Read(m, count - 1), count - 1);
  // Nothing of the records shows in the file itself.
  std::ifstream raw(UTF8Encode(m.OverflowFile()->FileName()), std::ios::binary);
  const std::vector<Byte> bytes{std::istreambuf_iterator<char>(raw), std::istreambuf_iterator<char>()};
  EXPECT_GE(bytes.size(), static_cast<size_t>(TempFileBlockSize));
  const std::vector<Byte> pattern(8, 0x5A);
  EXPECT_EQ(std::search(bytes.begin(), bytes.end(), pattern.begin(), pattern.end()), bytes.end());
}

TEST_F(TemporaryRecords, EmptyingDeletesTheOverflowFile) {
  TZDRTemporaryRecordManager m(Size, 10, 1000);
  LimitBlocks(m, 1);
  Fill(m, 0, 1001);
  ASSERT_NE(m.OverflowFile(), nullptr);
  const WideString name = m.OverflowFile()->FileName();
  EXPECT_TRUE(FileExistsWide(name.c_str()));
  m.Empty();
  EXPECT_FALSE(FileExistsWide(name.c_str()));
  EXPECT_EQ(m.RecordCount, 0);
  EXPECT_EQ(m.BlockCount(), 0);
  LimitBlocks(m, 5);
  Fill(m, 0, 1);
  EXPECT_EQ(m.OverflowFile(), nullptr);
}

TEST_F(TemporaryRecords, Navigation) {
  TZDRTemporaryRecordManager m(Size, 10, 1000);
  std::vector<Byte> buf(Size);
  TZDRNavigationInfo info;
  info.RecordBuffer = buf.data();
  info.Mode = grmNext;
  m.GetRecord(info);
  EXPECT_EQ(info.Status, 2);
  Fill(m, 0, 5);
  struct Case {
    bool Bof, Eof;
    Byte Mode;
    Int64 From;
    Byte Status;
    Int64 Found;
  };
  const Case cases[] = {
      {false, true, grmPrior, 0, 0, 4},   {false, true, grmNext, 0, 2, -1},  {true, false, grmNext, 3, 0, 0},
      {true, false, grmPrior, 0, 1, -1},  {false, false, grmNext, 4, 2, -1}, {false, false, grmNext, 2, 0, 3},
      {false, false, grmPrior, 0, 1, -1}, {false, false, grmPrior, 3, 0, 2}, {false, false, grmCurrent, 5, 3, -1},
      {false, false, grmCurrent, 4, 0, 4},
  };
  for (const Case& c : cases) {
    info.Bof = c.Bof;
    info.Eof = c.Eof;
    info.Mode = c.Mode;
    info.RecordID = TemporaryRecordID(c.From);
    m.GetRecord(info);
    EXPECT_EQ(info.Status, c.Status) << int(c.Mode) << " from " << c.From;
    if (c.Status == 0) {
      EXPECT_EQ(TemporaryRecordNo(info.RecordID), c.Found);
      EXPECT_EQ(Tag(buf), c.Found);
      EXPECT_FALSE(info.Bof || info.Eof);
    }
  }
  EXPECT_EQ(m.GetRecNo(TemporaryRecordID(0)), 1);
  EXPECT_EQ(m.GetRecNo(TemporaryRecordID(5)), -1);
  EXPECT_TRUE(m.RecordExists(TemporaryRecordID(4)));
  EXPECT_FALSE(m.RecordExists(TemporaryRecordID(5)));
  EXPECT_FALSE(m.UpdateRecord(buf.data(), TemporaryRecordID(1), 0));
  EXPECT_FALSE(m.DeleteRecord(TemporaryRecordID(1), 0));
}

std::vector<Int64> All(TZDRTemporaryRecordManager& m) {
  std::vector<Int64> tags;
  std::vector<Byte> buf(Size);
  for (Int64 n = 0; n < m.RecordCount; ++n) {
    EXPECT_TRUE(m.ReadRecordAt(buf.data(), n));
    tags.push_back(Tag(buf));
  }
  return tags;
}

TEST_F(TemporaryRecords, StreamRoundTripsWithRecordsInTheFile) {
  TZDRTemporaryRecordManager m(Size, 10, 1000);
  LimitBlocks(m, 2);
  Fill(m, 0, 2500);
  TZDRMemoryStream s;
  s.WriteBuffer("x", 1);
  m.SaveToStream(s);
  EXPECT_EQ(s.Size(), 1 + 4 + 8 + 4 + 4 + 4 + 2500 * Size);
  EXPECT_EQ(GetInt32(s.Memory() + 1), Size);
  EXPECT_EQ(GetInt64(s.Memory() + 5), 2500);
  EXPECT_EQ(GetInt32(s.Memory() + 13), 10);
  EXPECT_EQ(GetInt32(s.Memory() + 17), 10 * Size);
  EXPECT_EQ(GetInt32(s.Memory() + 21), 1000);
  s.WriteBuffer("y", 1);

  struct Case {
    int Grants;
    Int64 InMemory;
  };
  for (const Case c : {Case{100, 2500}, Case{1, 1000}, Case{0, 0}}) {
    TZDRTemporaryRecordManager n(Size, 10, 1000);
    LimitBlocks(n, c.Grants);
    s.SetPosition(1);
    n.LoadFromStream(s);
    EXPECT_EQ(s.Position(), s.Size() - 1);
    EXPECT_EQ(n.RecordCount, 2500);
    EXPECT_EQ(n.InMemoryCount(), c.InMemory);
    EXPECT_EQ(n.FileRecordCount(), 2500 - c.InMemory);
    const std::vector<Int64> tags = All(n);
    for (Int64 i = 0; i < 2500; ++i) ASSERT_EQ(tags[static_cast<size_t>(i)], i);
    Fill(n, 2500, 2501);
  }
}

TEST_F(TemporaryRecords, DamagedStreamsAreRefusedBeforeAnythingIsAllocated) {
  auto stream = [](Integer RecordSize, Int64 Count, Integer PerBlock, Int64 Records) {
    std::vector<Byte> v(24);
    PutInt32(v.data(), RecordSize);
    PutInt64(v.data() + 4, Count);
    PutInt32(v.data() + 12, 1);
    PutInt32(v.data() + 16, RecordSize);
    PutInt32(v.data() + 20, PerBlock);
    v.resize(v.size() + static_cast<size_t>(Records * Size), 0);
    return v;
  };
  struct Case {
    const char* What;
    std::vector<Byte> Bytes;
    Integer Code;
  };
  const Case cases[] = {
      {"short", {16, 0}, 11217},
      {"other record size", stream(Size * 2, 1, 1000, 2), 11217},
      {"negative count", stream(Size, -1, 1000, 0), 11218},
      {"count beyond the stream", stream(Size, Int64(1) << 40, 1000, 3), 11218},
      {"no records per block", stream(Size, 1, 0, 1), 11224},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    TZDRMemoryStream s;
    s.WriteBuffer(c.Bytes.data(), static_cast<Int64>(c.Bytes.size()));
    s.SetPosition(0);
    TZDRTemporaryRecordManager m(Size, 10, 1000);
    Fill(m, 0, 3);
    RaisedZDRError([&] { m.LoadFromStream(s); }, c.Code);
    EXPECT_EQ(m.RecordCount, 0);
    EXPECT_EQ(m.BlockCount(), 0);
  }
}

}  // namespace

// A query's sort hands the records an order: reads, record numbers and the
// stream follow it, records in the file included;
// records appended later come after it, a dropped one goes from its end; an
// order over an order names the records as they were read; anything but a
// permutation is refused with nothing changed. Random orders against a
// vector of the tags in their current order.
TEST_F(TemporaryRecords, ARecordOrderIsWhatReadsNumbersAndTheStreamFollow) {
  std::mt19937 random(20261220u);
  TZDRTemporaryRecordManager m(Size, 10, 100);
  LimitBlocks(m, 3);
  Fill(m, 0, 340);
  ASSERT_EQ(m.FileRecordCount(), 40);
  std::vector<Int64> model(340);
  for (Int64 i = 0; i < 340; ++i) model[static_cast<size_t>(i)] = i;
  std::vector<Byte> buf(Size);
  const auto check = [&] {
    ASSERT_EQ(m.RecordCount, static_cast<Int64>(model.size()));
    ASSERT_EQ(All(m), model);
  };
  for (int round = 0; round < 4; ++round) {
    std::vector<Int64> order(model.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<Int64>(i);
    std::shuffle(order.begin(), order.end(), random);
    std::vector<Int64> next;
    for (Int64 n : order) next.push_back(model[static_cast<size_t>(n)]);
    m.SetRecordOrder(order);
    model = next;
    check();
  }
  // Refused: a short order, a repeated record, one out of range.
  std::vector<Int64> bad(model.size(), 0);
  for (size_t i = 0; i < bad.size(); ++i) bad[i] = static_cast<Int64>(i);
  bad.back() = 0;
  EXPECT_THROW(m.SetRecordOrder(bad), std::invalid_argument);
  bad.back() = static_cast<Int64>(bad.size());
  EXPECT_THROW(m.SetRecordOrder(bad), std::invalid_argument);
  bad.pop_back();
  EXPECT_THROW(m.SetRecordOrder(bad), std::invalid_argument);
  check();
  // Appended after the order (to the file, which took records already), one
  // dropped again.
  Fill(m, 340, 343);
  for (Int64 n = 340; n < 343; ++n) model.push_back(n);
  m.DropLastRecord();
  model.pop_back();
  check();
  TZDRMemoryStream s;
  m.SaveToStream(s);
  EXPECT_EQ(s.Size(), 4 + 8 + 4 + 4 + 4 + static_cast<Int64>(model.size()) * Size);
  s.SetPosition(0);
  TZDRTemporaryRecordManager loaded(Size, 10, 100);
  loaded.LoadFromStream(s);
  EXPECT_EQ(All(loaded), model);
  m.Empty();
  EXPECT_EQ(m.RecordCount, 0);
  Fill(m, 0, 3);
  EXPECT_EQ(All(m), (std::vector<Int64>{0, 1, 2}));
}

// Records in memory are kept without their runs of zero words: random
// records of sizes that are and are not whole words, with zeros in runs of
// every length, at both ends and nowhere, and some without a zero (kept
// whole), read back byte for byte from the blocks, from the file behind
// them, in an order, after a dropped record and through the stream.
TEST_F(TemporaryRecords, RecordsKeptWithoutTheirZerosReadBackWhole) {
  std::mt19937 random(20261221u);
  for (const Integer size : {1, 7, 8, 9, 64, 300, 1003}) {
    SCOPED_TRACE("record size " + std::to_string(size));
    TZDRTemporaryRecordManager m(size, 1, 50);
    LimitBlocks(m, 3);
    std::vector<std::vector<Byte>> model;
    const auto record = [&] {
      std::vector<Byte> r(static_cast<size_t>(size), 0);
      const int shape = static_cast<int>(random() % 4);
      for (size_t i = 0; i < r.size();) {
        // Runs of zeros and of bytes, short and long; shape 3 has no zeros.
        const size_t run = 1 + random() % (shape == 0 ? 3 : shape == 1 ? 20 : 200);
        const bool zeros = shape != 3 && random() % 2 == 0;
        for (size_t k = 0; k < run && i < r.size(); ++k, ++i) r[i] = zeros ? 0 : static_cast<Byte>(1 + random() % 255);
      }
      return r;
    };
    const auto all = [&](TZDRTemporaryRecordManager& Records) {
      std::vector<std::vector<Byte>> read;
      std::vector<Byte> buf(static_cast<size_t>(size));
      for (Int64 n = 0; n < Records.RecordCount; ++n) {
        EXPECT_TRUE(Records.ReadRecordAt(buf.data(), n));
        read.push_back(buf);
        // A read of the first bytes writes those and leaves the rest.
        const Integer bytes = static_cast<Integer>(random() % static_cast<unsigned>(size + 2));
        std::vector<Byte> part(static_cast<size_t>(size), 0xA5);
        EXPECT_TRUE(Records.ReadRecordAt(part.data(), n, bytes));
        const size_t kept = static_cast<size_t>(std::min(bytes, size));
        EXPECT_TRUE(std::equal(part.begin(), part.begin() + static_cast<std::ptrdiff_t>(kept), buf.begin())) << n;
        EXPECT_TRUE(std::all_of(part.begin() + static_cast<std::ptrdiff_t>(kept), part.end(),
                                [](Byte b) { return b == 0xA5; }))
            << n;
      }
      return read;
    };
    for (int i = 0; i < 200; ++i) {
      model.push_back(record());
      TZDRRecordID id;
      ASSERT_TRUE(m.InsertRecord(model.back().data(), id));
      // Now and then the record just added is taken back.
      if (random() % 10 == 0) {
        m.DropLastRecord();
        model.pop_back();
      }
    }
    ASSERT_EQ(m.InMemoryCount(), 150);
    ASSERT_GT(m.FileRecordCount(), 0);
    ASSERT_EQ(all(m), model);
    std::vector<Int64> order(model.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<Int64>(i);
    std::shuffle(order.begin(), order.end(), random);
    m.SetRecordOrder(order);
    std::vector<std::vector<Byte>> ordered;
    for (Int64 n : order) ordered.push_back(model[static_cast<size_t>(n)]);
    ASSERT_EQ(all(m), ordered);
    TZDRMemoryStream s;
    m.SaveToStream(s);
    s.SetPosition(0);
    TZDRTemporaryRecordManager loaded(size, 1, 50);
    loaded.LoadFromStream(s);
    EXPECT_EQ(loaded.InMemoryCount(), loaded.RecordCount);
    ASSERT_EQ(all(loaded), ordered);
  }
}
