/*
 * Tests an in-memory page manager: how it numbers pages, lends out its stored images, checks reads
 * and writes, closes, and saves to and loads from a stream. A page object gets its number and
 * buffer from the manager through AddNewPage, so a write through that buffer lands in the
 * manager's storage until the page takes a buffer of its own. Expected failures go through
 * RaisedZDRError, which is given the error code and hands back the message. Pages must be freed
 * before their manager goes away, because its destructor otherwise leaves an entry in Faults,
 * which the fixture shares with the tests.
 */
#include "engine/storage/page/MemoryPageManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/foundations/ZDRException.h"
#include "engine/storage/page/Page.h"
#include "engine/storage/page/PageArray.h"
#include "PageTestSupport.h"
#include "platform/rtl/Streams.h"
#include "tests/engine/foundations/RaisedZDRError.h"
#include "tests/engine/foundations/RoomStream.h"

namespace {

// Copies from the start of the stream's memory whatever the current position, so a stream that has
// just been written needs no rewind first.
std::vector<Byte> Content(TMemoryStream& s) {
  const auto* p = static_cast<const Byte*>(s.Memory());
  return std::vector<Byte>(p, p + s.Size());
}

// Appends the low byte first, so 50 becomes 32 00 00 00 in hex. The cast to Cardinal makes the
// shift work on an unsigned value, so -1 gives four FF bytes.
void PutInt32(std::vector<Byte>& v, Integer x) {
  for (int i = 0; i < 4; ++i) v.push_back(static_cast<Byte>(static_cast<Cardinal>(x) >> (8 * i)));
}

void PutWord(std::vector<Byte>& v, Word x) {
  v.push_back(static_cast<Byte>(x));
  v.push_back(static_cast<Byte>(x >> 8));
}

class MemoryPages : public PageTest {
protected:
  // The manager closes cleanly at the end of every test that frees its pages.
  void FreeAll(TZDRMemoryPageManager& m) {
    // Goes by slots and not by the used count, since the numbers in use may have gaps. The check
    // is needed because FreePage raises 10392 for a number that is not allocated.
    for (Integer n = 0; n < m.GetSlotCount(); ++n)
      if (m.IsPageAllocated(n)) m.FreePage(n);
  }
};

TEST_F(MemoryPages, StartsEmptyWithTheMemoryPageSize) {
  TZDRMemoryPageManager m;
  EXPECT_FALSE(m.IsDisk);
  EXPECT_FALSE(m.Exclusive);
  EXPECT_EQ(m.PageSize, 4096);
  EXPECT_EQ(m.PageDataSize, 4096);
  EXPECT_EQ(m.HeaderSize, 0);
  EXPECT_EQ(m.GetSlotCount(), 0);
  EXPECT_EQ(m.GetUsedPageCount(), 0);
  EXPECT_EQ(m.GetMaxPageNo(), 0);
  EXPECT_EQ(m.GetStorageLength(), 0);
  EXPECT_EQ(TZDRMemoryPageManager(512).PageSize, 512);
  EXPECT_EQ(m.ClassName(), "TZDRMemoryPageManager");
}

TEST_F(MemoryPages, HandsOutTheLowestFreeNumber) {
  TZDRMemoryPageManager m;
  EXPECT_EQ(m.GetNewPageNo(), 0);
  EXPECT_EQ(m.GetNewPageNo(), 1);
  EXPECT_EQ(m.GetNewPageNo(), 2);
  m.FreePage(1);
  EXPECT_EQ(m.GetUsedPageCount(), 2);
  EXPECT_FALSE(m.IsPageAllocated(1));
  // The gap at 1 is filled before the unused number 3 is touched.
  EXPECT_EQ(m.GetNewPageNo(), 1);
  m.FreePage(0);
  m.FreePage(2);
  EXPECT_EQ(m.GetNewPageNo(), 0);
  EXPECT_EQ(m.GetNewPageNo(), 2);
  EXPECT_EQ(m.GetNewPageNo(), 3);
  EXPECT_EQ(m.GetMaxPageNo(), 3);
  EXPECT_EQ(m.GetUsedPageCount(), 4);
  FreeAll(m);
  m.Close();
}

TEST_F(MemoryPages, StorageGrowsFiftySlotsAtATime) {
  TZDRMemoryPageManager m(64);
  m.GetNewPageNo();
  EXPECT_EQ(m.GetSlotCount(), 50);
  EXPECT_EQ(m.GetStorageLength(), 50);
  // Takes numbers 1 to 49, which fills the first 50 slots exactly. The next request gets number 50
  // and forces the second step of growth.
  for (Integer i = 1; i < 50; ++i) m.GetNewPageNo();
  EXPECT_EQ(m.GetSlotCount(), 50);
  EXPECT_EQ(m.GetNewPageNo(), 50);
  EXPECT_EQ(m.GetSlotCount(), 100);
  EXPECT_EQ(m.GetStorageLength(), 100);
  // Freeing gives no storage back.
  FreeAll(m);
  EXPECT_EQ(m.GetStorageLength(), 100);
  m.Close();
}

TEST_F(MemoryPages, FreeingAnUnallocatedNumberChangesNothing) {
  TZDRMemoryPageManager m;
  // No slot exists yet, so 0 is out of range here. After the allocation and release below, slot 0
  // exists but is free, and the code is the same.
  RaisedZDRError([&] { m.FreePage(0); }, 10392);
  m.GetNewPageNo();
  m.FreePage(0);
  RaisedZDRError([&] { m.FreePage(0); }, 10392);
  RaisedZDRError([&] { m.FreePage(-1); }, 10392);
  RaisedZDRError([&] { m.FreePage(1000); }, 10392);
  EXPECT_EQ(m.GetUsedPageCount(), 0);
}

TEST_F(MemoryPages, PagesBorrowTheStoredImage) {
  TZDRMemoryPageManager m(64);
  TZDRPage writer(&m, nullptr);
  m.AddNewPage(writer);
  EXPECT_EQ(writer.PageNo, 0);
  EXPECT_FALSE(writer.OwnsBuffer);
  ASSERT_NE(writer.Buffer, nullptr);
  EXPECT_EQ(writer.Buffer[0], 0);  // a new slot is zero-filled
  // The fill below leaves no signature at the start of the page, and a write accepts that for an
  // index page.
  writer.StateType = TZDRPage::IndexPageStateType;
  std::memset(writer.Buffer, 0x5A, 64);
  m.SafeWritePage(&writer);

  TZDRPage reader(&m, nullptr);
  reader.PageNo = 0;
  reader.AllocBuffer();  // an owned buffer gives way to the image
  m.SafeReadPage(&reader);
  EXPECT_FALSE(reader.OwnsBuffer);
  // Both pages point at the same bytes, so nothing is copied between them.
  EXPECT_EQ(reader.Buffer, writer.Buffer);
  EXPECT_EQ(reader.Buffer[63], 0x5A);
  FreeAll(m);
}

TEST_F(MemoryPages, AnEnlargedPageReachesTheImageOnlyWhenWritten) {
  TZDRMemoryPageManager m(64);
  TZDRPage p(&m, nullptr);
  m.AddNewPage(p);
  p.StateType = TZDRPage::IndexPageStateType;
  std::memset(p.Buffer, 1, 64);
  // The 64-byte image cannot hold 128 bytes, so the page moves to a buffer of its own and later
  // fills no longer show in the image.
  p.EnlargeBuffer(128);
  EXPECT_TRUE(p.OwnsBuffer);
  std::memset(p.Buffer, 2, 128);

  TZDRPage view(&m, nullptr);
  view.PageNo = 0;
  m.ReadPage(&view);
  EXPECT_EQ(view.Buffer[0], 1);
  EXPECT_EQ(view.Buffer[63], 1);
  m.WritePage(&p);
  // The view still borrows the image, so it sees the written bytes without a second read.
  EXPECT_EQ(view.Buffer[0], 2);
  EXPECT_EQ(view.Buffer[63], 2);
  FreeAll(m);
}

TEST_F(MemoryPages, ReadAndWriteOfAFreedPage) {
  TZDRMemoryPageManager m(64);
  TZDRPage p(&m, nullptr);
  m.AddNewPage(p);
  p.StateType = TZDRPage::IndexPageStateType;
  // Frees the number behind the page object's back: p still carries PageNo 0 and must be refused
  // by its number.
  m.FreePage(0);
  RaisedZDRError([&] { m.ReadPage(&p); }, 10392);
  RaisedZDRError([&] { m.WritePage(&p); }, 10393);
  // Number 7 lies within the 50 slots but was never handed out.
  p.PageNo = 7;
  RaisedZDRError([&] { m.ReadPage(&p); }, 10392);
  // A number beyond the storage has no image to borrow.
  p.PageNo = 50;
  RaisedZDRError([&] { m.InitNewPage(p); }, 10392);
}

TEST_F(MemoryPages, WriteChecksThePageAndItsHeader) {
  TZDRMemoryPageManager m(64);
  TZDRPage p(&m, nullptr);
  RaisedZDRError([&] { m.WritePage(nullptr); }, 12294);
  RaisedZDRError([&] { m.SafeWritePage(nullptr); }, 11870);
  RaisedZDRError([&] { m.SafeWritePage(&p); }, 11871);
  RaisedZDRError([&] { m.SafeReadPage(nullptr); }, 11868);
  RaisedZDRError([&] { m.SafeReadPage(&p); }, 11869);
  m.AddNewPage(p);
  // A zero-filled image has no signature: only an index page may go so.
  const AnsiString message = RaisedZDRError([&] { m.WritePage(&p); }, 12295);
  EXPECT_EQ(message.rfind("Error - cannot write page. Page header is corrupted, pageNo = 0, StateType = 3, "
                          "PageManager.ClassName = TZDRMemoryPageManager, PageManager = ",
                          0),
            0u)
      << message;
  EXPECT_NE(message.find(" - Native error: 12295"), AnsiString::npos);
  // The signature in the first four bytes is enough for a page that is not an index page.
  std::memcpy(p.Buffer, "ZDSP", 4);
  m.WritePage(&p);
  std::memcpy(p.Buffer, "XXXX", 4);
  p.StateType = TZDRPage::IndexPageStateType;
  m.WritePage(&p);
  FreeAll(m);
}

TEST_F(MemoryPages, AllocateAndFreePagesThroughTheirNumbers) {
  TZDRMemoryPageManager m(64);
  TZDRPageArray numbers(0, 1, 100);
  // This entry stays at index 0, so the four new numbers are read from index 1 on.
  numbers.Add(40, false);
  m.AllocatePages(numbers, 4, false);
  EXPECT_EQ(numbers.Count(), 5);
  for (Integer i = 0; i < 4; ++i) EXPECT_EQ(numbers.GetItem(i + 1), i);
  EXPECT_EQ(m.GetUsedPageCount(), 4);
  // The last two, the last first; the array is left as it was.
  m.FreePages(numbers, 2);
  EXPECT_EQ(numbers.Count(), 5);
  EXPECT_FALSE(m.IsPageAllocated(3));
  EXPECT_FALSE(m.IsPageAllocated(2));
  EXPECT_TRUE(m.IsPageAllocated(1));
  // A number the array holds already.
  TZDRPageArray taken(0, 1, 100);
  // With 0 and 1 in use, 2 is the lowest free number, so the allocation runs into the entry
  // already here.
  taken.Add(2, false);
  RaisedZDRError([&] { m.AllocatePages(taken, 1, false); }, 11812);
  // Leaves 0 and 1 in the array, the two pages still in use from the first allocation. A count of
  // 0 then frees all the entries, and number 2, on which the failed call stopped, is freed
  // separately.
  numbers.Delete(0);
  numbers.SetCount(2);
  m.FreePages(numbers, 0);
  m.FreePageNumber(2);
  EXPECT_EQ(m.GetUsedPageCount(), 0);
  m.Close();
}

TEST_F(MemoryPages, CloseRaisesWhilePagesAreInUse) {
  TZDRMemoryPageManager m(64);
  m.GetNewPageNo();
  m.GetNewPageNo();
  m.FreePage(0);
  EXPECT_EQ(RaisedZDRError([&] { m.Close(); }, 20023), "Index pages are not released - Native error: 20023");
  // The storage is gone although Close raised, so the error does not leave the manager half open.
  EXPECT_EQ(m.GetStorageLength(), 0);
  EXPECT_EQ(m.GetSlotCount(), 0);
  EXPECT_TRUE(Faults.empty());
}

TEST_F(MemoryPages, DestructorReportsPagesInUseWithoutRaising) {
  {
    TZDRMemoryPageManager m(64);
    m.GetNewPageNo();
  }
  ASSERT_EQ(Faults.size(), 1u);
  EXPECT_NE(Faults[0].find("1 index pages not released"), AnsiString::npos) << Faults[0];
  // Emptied so that the second block shows its own result: a manager whose page was freed adds
  // nothing.
  Faults.clear();
  {
    TZDRMemoryPageManager m(64);
    m.FreePage(m.GetNewPageNo());
  }
  EXPECT_TRUE(Faults.empty());
}

// Three 8-byte pages, page 1 freed: the whole stream byte by byte.
TEST_F(MemoryPages, StreamForm) {
  TZDRMemoryPageManager m(8);
  for (Integer i = 0; i < 3; ++i) {
    TZDRPage p(&m, nullptr);
    m.AddNewPage(p);
    // The buffer is the stored image itself, so the fill needs no WritePage to reach the stream.
    std::memset(p.Buffer, 0x10 + i, 8);
  }
  m.FreePage(1);
  TMemoryStream s;
  // Bytes already in the stream show that saving starts at the current position.
  s.Write("ab", 2);
  m.SaveToStream(s);
  std::vector<Byte> expected = {'a', 'b'};
  PutInt32(expected, 50);  // SlotCount
  PutInt32(expected, 2);   // MaxPageNo
  PutInt32(expected, 50);  // SlotDelta
  PutWord(expected, 8);    // PageSize
  PutWord(expected, 0);    // HeaderSize
  PutInt32(expected, 2);   // UsedPageCount
  PutInt32(expected, 50);  // bit count
  PutInt32(expected, 2);   // bits set
  // 50 bits take 7 bytes. Pages 0 and 2 set bits 0 and 2 of the first byte, 1 + 4 = 5.
  const std::vector<Byte> bits = {0x05, 0, 0, 0, 0, 0, 0};
  expected.insert(expected.end(), bits.begin(), bits.end());
  // Images are written for all 50 slots, used or not. Slot 1 still holds 0x11, since freeing a
  // page does not clear its image.
  for (Integer slot = 0; slot < 50; ++slot)
    for (int b = 0; b < 8; ++b) expected.push_back(slot < 3 ? static_cast<Byte>(0x10 + slot) : 0);
  EXPECT_EQ(Content(s), expected);
  EXPECT_EQ(s.Position(), static_cast<Int64>(expected.size()));
  m.FreePage(0);
  m.FreePage(2);
}

TEST_F(MemoryPages, LoadRestoresPagesAndAllocation) {
  TMemoryStream s;
  {
    TZDRMemoryPageManager m(16);
    for (Integer i = 0; i < 3; ++i) {
      TZDRPage p(&m, nullptr);
      m.AddNewPage(p);
      std::memset(p.Buffer, 0x20 + i, 16);
    }
    m.FreePage(1);
    m.SaveToStream(s);
    m.FreePage(0);
    m.FreePage(2);
  }
  // Loading must stop right after the last image, so that the next read finds these bytes.
  s.Write("tail", 4);
  s.SetPosition(0);
  TZDRMemoryPageManager loaded;  // its own page size gives way to the stored one
  loaded.LoadFromStream(s);
  Byte tail[4];
  s.Read(tail, 4);
  EXPECT_EQ(std::memcmp(tail, "tail", 4), 0);
  EXPECT_EQ(loaded.PageSize, 16);
  EXPECT_EQ(loaded.PageDataSize, 16);
  EXPECT_EQ(loaded.GetSlotCount(), 50);
  EXPECT_EQ(loaded.GetMaxPageNo(), 2);
  EXPECT_EQ(loaded.GetUsedPageCount(), 2);
  TZDRPage p(&loaded, nullptr);
  p.PageNo = 2;
  loaded.ReadPage(&p);
  EXPECT_EQ(p.Buffer[15], 0x22);
  // Number 1 was free when saved, so it is handed out before 3.
  EXPECT_EQ(loaded.GetNewPageNo(), 1);
  FreeAll(loaded);
  loaded.Close();
}

TEST_F(MemoryPages, SaveReportsTheFieldThatDidNotFit) {
  TZDRMemoryPageManager m(8);
  m.GetNewPageNo();
  // Header 20 bytes, bits 8 + 7, images 400.
  const std::pair<Integer, Integer> cases[] = {{0, 10362},  {4, 10363},  {8, 10364},  {12, 10365},
                                               {14, 10366}, {16, 10367}, {20, 10398}, {24, 10427},
                                               {28, 10400}, {35, 10368}, {430, 10368}};
  // The room runs out inside one field, and the code names that field. With 14 bytes, three
  // integers and PageSize fit and HeaderSize fails with 10366. With 430, the images are cut short,
  // as the whole form takes 435.
  for (auto [room, code] : cases) {
    TRoomStream s(room);
    RaisedZDRError([&] { m.SaveToStream(s); }, code);
  }
  m.FreePage(0);
}

TEST_F(MemoryPages, LoadOfAShortStreamNamesTheFieldAndKeepsTheManager) {
  TMemoryStream full;
  {
    TZDRMemoryPageManager m(8);
    m.GetNewPageNo();
    m.SaveToStream(full);
    m.FreePage(0);
  }
  const std::vector<Byte> bytes = Content(full);
  const std::pair<Integer, Integer> cases[] = {{0, 10369},  {5, 10370},  {8, 10371},  {13, 10372},
                                               {14, 10373}, {17, 10374}, {20, 10401}, {26, 10426},
                                               {28, 10402}, {35, 10375}, {434, 10375}};
  // A page size other than the stored 8 would betray a load that had changed the manager before
  // failing.
  TZDRMemoryPageManager m(32);
  m.GetNewPageNo();
  for (auto [length, code] : cases) {
    TMemoryStream s;
    s.Write(bytes.data(), length);
    s.SetPosition(0);
    RaisedZDRError([&] { m.LoadFromStream(s); }, code);
    EXPECT_EQ(m.PageSize, 32);
    EXPECT_EQ(m.GetUsedPageCount(), 1);
    EXPECT_TRUE(m.IsPageAllocated(0));
  }
  m.FreePage(0);
}

TEST_F(MemoryPages, LoadRefusesAnInconsistentStream) {
  struct Case {
    Integer slots, maxPageNo, delta;
    Word pageSize, headerSize;
    Integer used, bitCount, ones;
    Byte bits;
    Integer code;
  };
  // Each row breaks one rule. In order: a negative slot count, MaxPageNo not below the slot count,
  // a zero delta, a zero page size, a header larger than the page, more used pages than slots, a
  // bit count that differs from the slot count, and two bits set where one is declared.
  const Case cases[] = {
      {-1, 0, 50, 8, 0, 0, 0, 0, 0, 10369},  {2, 2, 50, 8, 0, 0, 2, 0, 0, 10370},
      {2, 0, 0, 8, 0, 0, 2, 0, 0, 10371},    {2, 0, 50, 0, 0, 0, 2, 0, 0, 10372},
      {2, 0, 50, 8, 9, 0, 2, 0, 0, 10373},   {2, 0, 50, 8, 0, 3, 2, 0, 0, 10374},
      {2, 0, 50, 8, 0, 1, 3, 1, 1, 10402},   {2, 0, 50, 8, 0, 1, 2, 1, 3, 10402},
  };
  for (const Case& c : cases) {
    std::vector<Byte> v;
    PutInt32(v, c.slots);
    PutInt32(v, c.maxPageNo);
    PutInt32(v, c.delta);
    PutWord(v, c.pageSize);
    PutWord(v, c.headerSize);
    PutInt32(v, c.used);
    PutInt32(v, c.bitCount);
    PutInt32(v, c.ones);
    v.push_back(c.bits);
    // Room for the images of two 8-byte slots, so the rows with two slots fail on their values and
    // not on a short stream.
    v.resize(v.size() + 16);
    TMemoryStream s;
    s.Write(v.data(), static_cast<Integer>(v.size()));
    s.SetPosition(0);
    TZDRMemoryPageManager m(8);
    RaisedZDRError([&] { m.LoadFromStream(s); }, c.code);
  }
}

// Bits that say every slot is taken while MaxPageNo says otherwise: the next
// number would be handed out twice.
TEST_F(MemoryPages, AnAllocatedNumberIsNeverHandedOutAgain) {
  std::vector<Byte> v;
  for (Integer x : {2, 0, 50}) PutInt32(v, x);
  PutWord(v, 8);
  PutWord(v, 0);
  // Used pages, bit count and bits set agree with each other and with the byte 0x03, so the load
  // accepts the stream. Only MaxPageNo, 0 above, is out of step.
  for (Integer x : {2, 2, 2}) PutInt32(v, x);
  v.push_back(0x03);
  v.resize(v.size() + 16, 0x77);
  TMemoryStream s;
  s.Write(v.data(), static_cast<Integer>(v.size()));
  s.SetPosition(0);
  TZDRMemoryPageManager m(8);
  m.LoadFromStream(s);
  RaisedZDRError([&] { m.GetNewPageNo(); }, 20037);
  // The refused request must not have changed the count. FreeAll then finds both pages by their
  // allocation state, whatever MaxPageNo says.
  EXPECT_EQ(m.GetUsedPageCount(), 2);
  FreeAll(m);
}

}  // namespace
