/*
 * Runs a TZDRInternalDBFile over a TTestDiskFile of tiny pages and checks both what the file
 * object answers and the raw bytes, locks and page counts left in the disk image. A stream-mode
 * file is created or opened, filled or loaded, edited in memory through GetStream and written by
 * Save, while a direct file moves byte ranges straight to its pages. Several handles may be built
 * on one TTestDiskFile, so what one writes or locks is seen through another or in Images and
 * Locks. The order matters throughout: CreateFile, or Open followed by Load, has to come before
 * content is used.
 */
#include "engine/storage/disk/InternalFile.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <set>
#include <string>
#include <vector>

#include "InternalFileTestSupport.h"
#include "engine/foundations/ZDRStreams.h"
#include "engine/storage/page/Caches.h"

namespace {

constexpr Word InternalSmallPage = 64;  // 43 data bytes per page
// The 21 bytes taken off are the page header. The first page also gives 10 data bytes to the
// content header, so it holds 33 content bytes and each later page 43. Content byte n therefore
// lies at data offset n + 10 of the chain, which is the sum behind most offsets below.
constexpr Integer SmallData = InternalSmallPage - 21;
constexpr Word TableListType = 7;

class InternalFileTest : public ::testing::Test {
protected:
  ~InternalFileTest() override { ResetEngineEncryptionUsedForTesting(); }

  // Builds a handle without creating or opening anything. Without a Cache argument the handle gets
  // a null cache, and calling this twice on one File gives two independent handles over the same
  // pages.
  std::unique_ptr<TZDRInternalDBFile> NewFile(TTestDiskFile& File, bool Compressed, bool Direct,
                                              TZDRCache* Cache = nullptr, Integer ObjectID = -1,
                                              Word Type = TableListType) {
    return std::make_unique<TZDRInternalDBFile>(PagesOf(File), Cache, Compressed, Direct, ObjectID, Type);
  }

  static std::vector<Byte> Pattern(size_t Size) {
    std::vector<Byte> v(Size);
    // The i / 251 term shifts the sequence slowly. With i * 7 alone the bytes would repeat every
    // 256, and a block put in the wrong place could go unnoticed.
    for (size_t i = 0; i < Size; ++i) v[i] = static_cast<Byte>(i * 7 + i / 251);
    return v;
  }

  // A stream-mode file holding Content, written and answered by first page.
  Integer SaveStream(TTestDiskFile& File, const std::vector<Byte>& Content, bool Compressed = false,
                     Integer ObjectID = -1) {
    auto f = NewFile(File, Compressed, false, nullptr, ObjectID);
    f->CreateFile(0, 1, 0, 3);
    f->GetStream()->Write(Content.data(), static_cast<Integer>(Content.size()));
    f->Save(1, 3, 0);
    return f->GetFirstPageNo();
  }

  std::vector<Byte> LoadStream(TTestDiskFile& File, Integer FirstPage) {
    // Opened as a compressing owner even for plain content: whether to unpack is decided by the
    // flag stored in the file, not by this argument, so one helper reads both forms.
    auto f = NewFile(File, true, false);
    f->Open(FirstPage);
    f->Load(1, 3, 0);
    TZDRMemoryStream* s = f->GetStream();
    return std::vector<Byte>(s->Memory(), s->Memory() + s->Size());
  }

  TZDRMemoryManagerReference Reference;
};

TEST_F(InternalFileTest, ChainLengthFollowsTheSizeAndEveryPageCarriesItsHeaders) {
  struct Case {
    Integer Size;
    Integer Pages;
  };
  // The chain length is (Size + 10) / 43 rounded up, with one page as the minimum. 33 bytes fill
  // the first page exactly and 34 need a second; 119 fill three pages and 120 need a fourth.
  const Case cases[] = {{0, 1},
                        {SmallData - 10, 1},
                        {SmallData - 9, 2},
                        {3 * SmallData - 10, 3},
                        {3 * SmallData - 9, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Size);
    TTestDiskFile file(InternalSmallPage);
    const auto content = Pattern(c.Size);
    const Integer first = SaveStream(file, content, false, 42);
    // Pages 0 to 2 are already in use in a fresh test file, so the first page handed out is 3.
    EXPECT_EQ(first, 3);

    auto f = NewFile(file, false, false);
    f->Open(first);
    f->Load(1, 3, 0);
    ASSERT_EQ(f->GetPageCount(), c.Pages);
    EXPECT_EQ(f->GetSize(), c.Size);
    EXPECT_EQ(LoadStream(file, first), content);

    for (Integer i = 0; i < c.Pages; ++i) {
      const Byte* page = file.Images[f->GetPageNo(i)].data();
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(page), 4), "ZDSP");
      // Offset 4 of the page header holds the number of the next page, and -1 ends the chain.
      EXPECT_EQ(ReadInt32(page + 4), i + 1 < c.Pages ? f->GetPageNo(i + 1) : -1);
      EXPECT_EQ(ReadInt32(page + 8), 42);
      EXPECT_EQ(page[16] | page[17] << 8, TableListType);
    }
    // The content header follows the page header on the first page only: signature at 0, stored
    // size at 4, packed flag at 8, algorithm at 9, and the content from 10 on.
    const Byte* header = file.Images[first].data() + 21;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(header), 4), "ZDSF");
    EXPECT_EQ(ReadInt32(header + 4), c.Size);
    EXPECT_EQ(header[8], 0);
    EXPECT_EQ(header[9], 0);
    if (c.Size > 0) {
      EXPECT_EQ(header[10], content[0]);
    }
  }
}

TEST_F(InternalFileTest, ContentAboveTheThresholdIsStoredPacked) {
  // The two sizes lie on either side of the limit: 1433 bytes stay plain although the owner
  // compresses, and one byte more is packed.
  for (const Integer size : {1433, 1434}) {
    SCOPED_TRACE(size);
    TTestDiskFile file(4096);
    std::vector<Byte> content(size);
    for (Integer i = 0; i < size; ++i) content[i] = static_cast<Byte>("abcabd"[i % 6]);
    const Integer first = SaveStream(file, content, true);

    const Byte* header = file.Images[first].data() + 21;
    const Integer stored = ReadInt32(header + 4);
    if (size == 1433) {
      EXPECT_EQ(header[8], 0);
      EXPECT_EQ(stored, 1433);
    } else {
      EXPECT_EQ(header[8], 1);
      EXPECT_EQ(header[9], 1);
      // The packed form: the plain size, then a zlib stream of the rest.
      EXPECT_EQ(ReadInt32(header + 10), 1434);
      std::vector<Byte> inflated(size);
      uLongf inflatedSize = size;
      // The stored size counts the 4-byte plain size in front, so the zlib stream is stored - 4
      // bytes long. It can be read straight from the image because at this page size the packed
      // content fits on the first page.
      ASSERT_EQ(uncompress(inflated.data(), &inflatedSize, header + 14, stored - 4), Z_OK);
      EXPECT_EQ(inflatedSize, uLongf(size));
      EXPECT_EQ(inflated, content);
      EXPECT_LT(stored, 1434);
    }
    EXPECT_EQ(LoadStream(file, first), content);
  }
}

TEST_F(InternalFileTest, AnOwnerThatDoesNotCompressStoresPlainAndTheStreamStaysPlain) {
  TTestDiskFile file(4096);
  const std::vector<Byte> content(5000, 'x');
  auto f = NewFile(file, true, false);
  f->CreateFile(0, 1, 0, 3);
  f->GetStream()->Write(content.data(), 5000);
  f->Save(1, 3, 0);
  // Save packs what goes to the file and leaves the stream alone, so the caller goes on working
  // with the 5000 plain bytes.
  EXPECT_EQ(f->GetStream()->Size(), 5000);
  EXPECT_EQ(f->GetCompressionAlgorithm(), 1);

  const Integer plain = SaveStream(file, content, false);
  // Counted from the start of the page, 25 is the stored size (21 + 4) and 29 the packed flag (21
  // + 8).
  EXPECT_EQ(ReadInt32(file.Images[plain].data() + 25), 5000);
  EXPECT_EQ(file.Images[plain][29], 0);
}

TEST_F(InternalFileTest, SaveEmptyAndDeleteFileGiveThePagesBack) {
  TTestDiskFile file(InternalSmallPage);
  auto f = NewFile(file, false, false);
  f->CreateFile(0, 1, 0, 3);
  const auto content = Pattern(3 * SmallData);
  f->GetStream()->Write(content.data(), static_cast<Integer>(content.size()));
  f->Save(1, 3, 0);
  // 129 content bytes and the 10 of the header make 139, which is more than three pages of 43
  // hold.
  ASSERT_EQ(f->GetPageCount(), 4);
  EXPECT_EQ(file.UsedCount(), 3 + 4);

  f->SaveEmpty(1, 3, 0);
  EXPECT_EQ(f->GetPageCount(), 1);
  // Emptying keeps the first page, so the file's page number stays valid for whoever stored it;
  // only the pages after it go back.
  EXPECT_EQ(file.UsedCount(), 3 + 1);
  EXPECT_EQ(ReadInt32(file.Images[3].data() + 4), -1);
  EXPECT_EQ(ReadInt32(file.Images[3].data() + 25), 0);
  EXPECT_TRUE(LoadStream(file, 3).empty());

  f->DeleteFile(1, 3, 0);
  EXPECT_EQ(file.UsedCount(), 3);
  EXPECT_EQ(f->GetFirstPageNo(), -1);
  // The first page was given back too, so the next allocation gets number 3 again.
  EXPECT_EQ(file.GetNewPageNo(), 3);
}

TEST_F(InternalFileTest, StateErrors) {
  TTestDiskFile file(InternalSmallPage);
  for (const Integer page : {0, 1, 2, -1})
    EXPECT_EQ(NativeErrorOf([&] { NewFile(file, false, false)->Open(page); }), 10698) << page;

  // Neither created nor opened: each operation refuses with its own code, except that locking
  // shares the one of Load.
  auto stream = NewFile(file, false, false);
  EXPECT_EQ(NativeErrorOf([&] { stream->Load(1, 3, 0); }), 11849);
  EXPECT_EQ(NativeErrorOf([&] { stream->Save(1, 3, 0); }), 11850);
  EXPECT_EQ(NativeErrorOf([&] { stream->SaveEmpty(1, 3, 0); }), 11852);
  EXPECT_EQ(NativeErrorOf([&] { stream->DeleteFile(1, 3, 0); }), 11835);
  EXPECT_EQ(NativeErrorOf([&] { stream->LockFile(false); }), 11849);

  auto direct = NewFile(file, false, true);
  direct->CreateFile(10, 1, 0, 3);
  EXPECT_EQ(NativeErrorOf([&] { direct->Save(1, 3, 0); }), 11851);
  // Opening only sets the first page. Until Load has run, a direct file refuses to transfer, even
  // for a range that would be valid.
  auto unread = NewFile(file, false, true);
  unread->Open(direct->GetFirstPageNo());
  Byte b[1] = {};
  EXPECT_EQ(NativeErrorOf([&] { unread->ReadBytes(b, 1, true, 0); }), 11853);
  EXPECT_EQ(NativeErrorOf([&] { unread->WriteBytes(b, 1, true, 0); }), 11854);
}

TEST_F(InternalFileTest, ABadSignatureOrDamagedChainIsAnEngineError) {
  struct Case {
    const char* Name;
    Integer Code;
    void (*Damage)(TTestDiskFile&, Integer First);
  };
  // The undamaged chain is pages p, p + 1 and p + 2, filled exactly by 119 bytes. Each entry
  // breaks one thing, and Load must notice that links and stored size no longer agree, or that a
  // link leaves the usable pages.
  const Case cases[] = {
      {"signature", 11847, [](TTestDiskFile& f, Integer p) { f.Images[p][21] = 'X'; }},
      {"next page outside the file", 50040, [](TTestDiskFile& f, Integer p) { WriteInt32(f.Images[p].data() + 4, 999); }},
      {"next page in the maps", 50040, [](TTestDiskFile& f, Integer p) { WriteInt32(f.Images[p].data() + 4, 1); }},
      {"cycle", 50040, [](TTestDiskFile& f, Integer p) { WriteInt32(f.Images[p + 1].data() + 4, p); }},
      {"chain too short", 50040, [](TTestDiskFile& f, Integer p) { WriteInt32(f.Images[p + 1].data() + 4, -1); }},
      {"chain too long", 50040, [](TTestDiskFile& f, Integer p) { WriteInt32(f.Images[p + 2].data() + 4, p + 3); }},
      {"negative size", 50040, [](TTestDiskFile& f, Integer p) { WriteInt32(f.Images[p].data() + 25, -5); }},
      {"size beyond the file", 50040, [](TTestDiskFile& f, Integer p) { WriteInt32(f.Images[p].data() + 25, 1 << 30); }},
      {"packed content that does not unpack", 11873, [](TTestDiskFile& f, Integer p) { f.Images[p][29] = 1; }},
      {"packed and empty", 11872,
       [](TTestDiskFile& f, Integer p) {
         f.Images[p][29] = 1;
         WriteInt32(f.Images[p].data() + 25, 0);
         // Size 0 needs one page, so the chain is cut to match. Otherwise the length check would
         // fail first with 50040 and the packed-but-empty case would not be reached.
         WriteInt32(f.Images[p].data() + 4, -1);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TTestDiskFile file(InternalSmallPage);
    const Integer first = SaveStream(file, Pattern(3 * SmallData - 10));
    file.Append(true);  // a page after the chain, so that "too long" points inside the file
    c.Damage(file, first);
    for (const bool direct : {false, true}) {
      if (c.Code == 11873 || c.Code == 11872) {
        if (direct) continue;  // only a stream-mode file unpacks its content
      }
      auto f = NewFile(file, false, direct);
      // Open succeeds on a damaged file; the damage is found by Load, which must then leave the
      // file marked as not read.
      f->Open(first);
      EXPECT_EQ(NativeErrorOf([&] { f->Load(1, 3, 0); }), c.Code) << "direct " << direct;
      EXPECT_FALSE(f->GetIsRead());
    }
  }
}

TEST_F(InternalFileTest, DirectModeReadsOnlyHeadersAndTransfersRangesInPlace) {
  TTestDiskFile file(InternalSmallPage);
  const Integer size = 2 * SmallData;  // three pages
  auto f = NewFile(file, false, true);
  f->CreateFile(size, 1, 0, 3);
  ASSERT_EQ(f->GetPageCount(), 3);
  EXPECT_EQ(f->GetStream(), nullptr);
  // The content of a new direct file is whatever its pages held.
  EXPECT_EQ(file.Images[f->GetPageNo(0)][31], 0xEE);

  const auto data = Pattern(50);
  // Content 20 to 69 is data offset 30 to 79: 13 bytes end the first page and 37 start the second.
  // There is no Save, since the write goes to the pages at once.
  f->WriteBytes(data.data(), 50, true, 20);  // spans the first and second page
  auto g = NewFile(file, false, true);
  g->Open(f->GetFirstPageNo());
  g->Load(1, 3, 0);
  EXPECT_EQ(g->GetSize(), size);
  EXPECT_EQ(g->GetPageCount(), 3);
  std::vector<Byte> back(50);
  g->ReadBytes(back.data(), 50, true, 20);
  EXPECT_EQ(back, data);
  // Content byte 20 sits at data offset 30 of the first page.
  EXPECT_EQ(file.Images[f->GetPageNo(0)][21 + 30], data[0]);
  // The first page took data[0] to data[12], so the second begins with data[13], which is 43 - 30.
  EXPECT_EQ(file.Images[f->GetPageNo(1)][21 + 0], data[SmallData - 30]);
}

TEST_F(InternalFileTest, DirectRangeErrors) {
  TTestDiskFile file(InternalSmallPage);
  auto f = NewFile(file, false, true);
  // Two pages: content bytes 0..32 in the first, 33..75 in the second.
  f->CreateFile(2 * SmallData - 20, 1, 0, 3);
  ASSERT_EQ(f->GetPageCount(), 2);
  std::vector<Byte> buffer(200);
  struct Case {
    Integer Position, Count, Read, Write;
  };
  // Three limits are told apart by code, in this order: the start must lie in the chain, the end
  // must stay before the end of the last page, and the end must not pass the size of 66. Position
  // 43 with 33 bytes ends at 76 and breaks both later limits, yet reports the page one; position
  // 40 with 27 bytes ends at 67 and breaks only the size.
  const Case cases[] = {
      {2 * SmallData, 1, 10647, 10651},           // first byte past the chain
      {-1, 1, 10647, 10651},
      {SmallData, SmallData - 10, 10648, 10652},  // ends exactly at the end of the last page
      {0, -1, 10648, 10652},
      {40, 2 * SmallData - 20 - 39, 10649, 10653},  // one byte past the size
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Position);
    EXPECT_EQ(NativeErrorOf([&] { f->ReadBytes(buffer.data(), c.Count, true, c.Position); }), c.Read);
    EXPECT_EQ(NativeErrorOf([&] { f->WriteBytes(buffer.data(), c.Count, true, c.Position); }), c.Write);
  }
  // The whole content, ending exactly at the size, is allowed; 0 means that no error was raised.
  EXPECT_EQ(NativeErrorOf([&] { f->ReadBytes(buffer.data(), 2 * SmallData - 20, true, 0); }), 0);
  EXPECT_EQ(NativeErrorOf([&] { f->IsRegionLockedAt(0, 0); }), 10729);
  EXPECT_EQ(NativeErrorOf([&] { f->IsRegionLockedAt(2 * SmallData, 1); }), 10658);
  EXPECT_EQ(NativeErrorOf([&] { f->IsRegionLockedAt(SmallData, SmallData - 10); }), 10659);
  EXPECT_EQ(NativeErrorOf([&] { f->IsRegionLockedAt(40, 2 * SmallData - 20 - 39); }), 10660);
}

TEST_F(InternalFileTest, DirectTransfersAreEncipheredAsOneRangeUnlessClear) {
  TZDRCryptoInfo crypto;
  crypto.CryptoAlgorithm = craBlowfish;
  crypto.CryptoMode = acmOFB8;
  crypto.KeySize = 16;
  for (int i = 0; i < 16; ++i) crypto.Key[i] = static_cast<Byte>(i + 1);
  TTestDiskFile file(InternalSmallPage);
  file.Crypto = &crypto;
  auto f = NewFile(file, false, true);
  f->CreateFile(100, 1, 0, 3);

  const auto data = Pattern(60);
  // The false asks for enciphering, and true below moves the bytes as they are. The range crosses
  // from the first page to the second after 23 bytes.
  f->WriteBytes(data.data(), 60, false, 10);
  std::vector<Byte> raw(60);
  f->ReadBytes(raw.data(), 60, true, 10);
  EXPECT_NE(raw, data);
  std::vector<Byte> expected = data;
  // Enciphering the 60 bytes in one call gives the same result as the file, so the cipher runs on
  // across the page boundary and does not restart with the second page.
  EncryptBuffer(crypto, expected.data(), 60);
  EXPECT_EQ(raw, expected);
  std::vector<Byte> back(60);
  f->ReadBytes(back.data(), 60, false, 10);
  EXPECT_EQ(back, data);

  f->WriteBytes(data.data(), 60, true, 10);
  f->ReadBytes(raw.data(), 60, true, 10);
  EXPECT_EQ(raw, data);
}

TEST_F(InternalFileTest, ByteLocksSitOnTheFileByteOfTheContentByte) {
  TTestDiskFile file(InternalSmallPage);
  auto f = NewFile(file, false, true);
  f->CreateFile(40, 1, 0, 3);  // two pages; content bytes 33..39 in the second
  const Integer second = f->GetPageNo(1);

  EXPECT_TRUE(f->LockByteAt(35));
  // Content byte 35 is data offset 45, so it lies on the second page at offset 2, which is byte 23
  // of that page.
  EXPECT_TRUE(file.Locks.count({second, 21 + (35 + 10) % SmallData}));
  EXPECT_FALSE(f->LockByteAt(35));  // also this handle's own lock refuses
  EXPECT_TRUE(f->IsByteLockedAt(35));
  EXPECT_TRUE(f->IsRegionLockedAt(30, 8));
  // Bytes 30 to 34 stop just short of the locked one, while the 8 bytes above reach 37 and include
  // it.
  EXPECT_FALSE(f->IsRegionLockedAt(30, 5));
  EXPECT_TRUE(f->UnlockByteAt(35));
  EXPECT_FALSE(f->IsByteLockedAt(35));

  // Beyond the size only locking is refused; its page is enough for the rest.
  EXPECT_EQ(NativeErrorOf([&] { f->LockByteAt(40); }), 10655);
  EXPECT_EQ(NativeErrorOf([&] { f->LockByteAt(-1); }), 10655);
  EXPECT_FALSE(f->IsByteLockedAt(40));
  EXPECT_FALSE(f->UnlockByteAt(40));
  EXPECT_EQ(NativeErrorOf([&] { f->UnlockByteAt(2 * SmallData); }), 10656);
  EXPECT_EQ(NativeErrorOf([&] { f->IsByteLockedAt(2 * SmallData); }), 10657);
}

TEST_F(InternalFileTest, TheFileMutexTimesOutAndIsLetGoWithItsOwner) {
  TTestDiskFile file(InternalSmallPage);
  auto f = NewFile(file, false, true);
  f->CreateFile(10, 1, 0, 3);
  const Integer first = f->GetFirstPageNo();

  f->LockFile(true);
  EXPECT_TRUE(f->GetByteLocked());
  // The file mutex is a lock on byte 0 of the first page, inside the page header, so it cannot
  // collide with the lock of a single content byte.
  EXPECT_TRUE(file.Locks.count({first, 0}));
  EXPECT_TRUE(f->UnlockFile(true));
  EXPECT_FALSE(f->GetByteLocked());

  file.ForeignLocks.insert({first, 0});
  EXPECT_EQ(NativeErrorOf([&] { f->LockFile(true); }), 50041);
  EXPECT_FALSE(f->GetByteLocked());
  file.ForeignLocks.clear();

  // A holder that lets go within the time-out: the mutex is had after as
  // many tries as it was refused, plus one.
  for (Integer refusals : {1, 2, 5}) {
    SCOPED_TRACE(refusals);
    file.ForeignLocks.insert({first, 0});
    file.ForeignRefusals = refusals;
    file.LockRequests = 0;
    f->LockFile(true);
    EXPECT_TRUE(f->GetByteLocked());
    EXPECT_TRUE(file.Locks.count({first, 0}));
    EXPECT_TRUE(file.ForeignLocks.empty());
    // Each refusal costs one request and the granted one adds the last: two refusals make three
    // requests.
    EXPECT_EQ(file.LockRequests, refusals + 1);
    EXPECT_TRUE(f->UnlockFile(true));
  }
  file.ForeignRefusals = -1;

  f->LockFile(true);
  f.reset();
  EXPECT_TRUE(file.Locks.empty());
}

TEST_F(InternalFileTest, TheFileMutexThroughAContentByteTakesEveryByteUpToItOrNone) {
  TTestDiskFile file(InternalSmallPage);
  auto f = NewFile(file, false, true);
  f->CreateFile(40, 1, 0, 3);  // two pages; content bytes 0..32 in the first
  const Integer first = f->GetFirstPageNo();
  // Content byte 2 lies at 21 + 10 + 2 of the first page.
  std::set<std::pair<Integer, Integer>> through;
  // 21 + 10 + 2 is 33, so the range is bytes 0 to 33. It starts at the mutex byte, and so also
  // shuts out whoever takes the plain mutex.
  for (Integer i = 0; i <= 33; ++i) through.insert({first, i});

  ASSERT_TRUE(f->TryLockFileThrough(2));
  EXPECT_TRUE(f->GetByteLocked());
  EXPECT_EQ(file.Locks, through);
  EXPECT_FALSE(f->LockByteAt(2));
  EXPECT_TRUE(f->UnlockFile(true));
  EXPECT_FALSE(f->GetByteLocked());
  EXPECT_TRUE(file.Locks.empty());
  // Given back whole, the plain mutex after it is one byte again.
  f->LockFile(true);
  EXPECT_EQ(file.Locks, (std::set<std::pair<Integer, Integer>>{{first, 0}}));
  EXPECT_TRUE(f->UnlockFile(true));

  // A byte of the range held by another handle, or by this one, refuses
  // the whole range at once, and nothing is taken.
  file.ForeignLocks.insert({first, 32});
  EXPECT_FALSE(f->TryLockFileThrough(2));
  EXPECT_FALSE(f->GetByteLocked());
  EXPECT_TRUE(file.Locks.empty());
  EXPECT_TRUE(f->TryLockFileThrough(0));
  EXPECT_TRUE(f->UnlockFile(true));
  file.ForeignLocks.clear();
  ASSERT_TRUE(f->LockByteAt(1));
  EXPECT_FALSE(f->TryLockFileThrough(2));
  EXPECT_EQ(file.Locks.size(), 1u);
  EXPECT_TRUE(f->UnlockByteAt(1));

  // Only bytes of the first page, inside the file.
  EXPECT_EQ(NativeErrorOf([&] { f->TryLockFileThrough(35); }), 10655);
  EXPECT_EQ(NativeErrorOf([&] { f->TryLockFileThrough(-1); }), 10655);

  // An owner that goes while it holds the range lets all of it go.
  ASSERT_TRUE(f->TryLockFileThrough(2));
  f.reset();
  EXPECT_TRUE(file.Locks.empty());
}

TEST_F(InternalFileTest, PagesThroughACacheReachTheFileAtCommit) {
  TTestDiskFile file(InternalSmallPage);
  TZDRCache& cache = *file.Cache;
  auto f = NewFile(file, false, false, &cache, 7);
  f->CreateFile(0, 1, 0, 3);
  const auto content = Pattern(100);
  f->GetStream()->Write(content.data(), 100);
  f->Save(1, 3, 0);
  // With a cache, Save only changes cached pages; the file is written when the cache's changes are
  // committed.
  EXPECT_EQ(file.Writes, 0);
  file.CommitChanges(1, 3, 0);
  EXPECT_GT(file.Writes, 0);
  // Once the cache is cleared, the content can only come from what the commit wrote.
  file.ClearCache();
  EXPECT_EQ(LoadStream(file, f->GetFirstPageNo()), content);

  auto g = NewFile(file, false, false, &cache);
  g->Open(f->GetFirstPageNo());
  g->Load(1, 3, 1);
  g->DeleteFile(1, 3, 1);
  file.CommitChanges(2, 3, 0);
  EXPECT_EQ(file.UsedCount(), 3);
}

TEST_F(InternalFileTest, AFailedAllocationLeavesTheChainAsItWas) {
  TTestDiskFile file(InternalSmallPage);
  auto f = NewFile(file, false, false);
  f->CreateFile(0, 1, 0, 3);
  const auto small = Pattern(10);
  f->GetStream()->Write(small.data(), 10);
  f->Save(1, 3, 0);

  file.FailAllocations = 1;  // the second of the new pages is refused
  // With the 10 bytes already there the content becomes 182 bytes, which needs five pages, so Save
  // asks for four new ones.
  const auto big = Pattern(4 * SmallData);
  f->GetStream()->Write(big.data(), static_cast<Integer>(big.size()));
  EXPECT_EQ(NativeErrorOf([&] { f->Save(1, 3, 0); }), 99001);
  // The page obtained before the refusal does not stay in the chain, and GetSize still answers the
  // stored 10 bytes. The stream keeps all 182, so the caller's edit is not lost.
  EXPECT_EQ(f->GetPageCount(), 1);
  EXPECT_EQ(f->GetSize(), 10);
  EXPECT_EQ(f->GetStream()->Size(), 10 + Integer(big.size()));
}

}  // namespace
