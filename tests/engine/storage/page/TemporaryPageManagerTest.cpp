/*
 * Exercises a page manager that hands out numbers, keeps pages below a limit in an inner memory
 * manager and sends the rest to a spill stream. The fixture sets 16-byte pages and a limit of two,
 * so 0 and 1 stay in memory and 2 is the first to spill. Put and Get carry a byte value through a
 * write and a read, across both ranges and through saving and loading. Pages have to be freed
 * first: Close raises while some are in use, and the destructor reports them as a fault.
 */
#include "engine/storage/page/TemporaryPageManager.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>
#include <vector>

#include "engine/foundations/ZDRException.h"
#include "engine/foundations/ZDRStreams.h"
#include "engine/storage/page/MemoryPageManager.h"
#include "engine/storage/page/Page.h"
#include "engine/storage/page/PageArray.h"
#include "PageTestSupport.h"
#include "platform/rtl/Streams.h"
#include "tests/engine/foundations/RaisedZDRError.h"
#include "tests/engine/foundations/RoomStream.h"

namespace {

// Managers of 16-byte pages, two of them in memory.
class TemporaryPages : public PageTest {
protected:
  // Each exchange installs the small test value and returns the previous one, which the destructor
  // puts back for later tests.
  TemporaryPages()
      : FPageSize(TemporaryPageSize.exchange(16)), FInMemory(TemporaryPagesInMemory.exchange(2)) {}
  ~TemporaryPages() override {
    TemporaryPageSize = FPageSize;
    TemporaryPagesInMemory = FInMemory;
  }

  // Allocates a page, fills it with Fill and writes it.
  static Integer Put(TZDRTemporaryPageManager& m, Byte Fill) {
    TZDRPage p(&m, nullptr);
    m.AddNewPage(p);
    // The fill overwrites the whole page, signature included. With the default state type the
    // write would then be refused with 12293; the index type needs no signature.
    p.StateType = TZDRPage::IndexPageStateType;
    std::memset(p.Buffer, Fill, 16);
    m.SafeWritePage(&p);
    return p.PageNo;
  }
  // The page starts without a buffer, so ReadPage has to supply one. Returning the last of the 16
  // bytes makes a short read show.
  static Byte Get(TZDRTemporaryPageManager& m, Integer PageNo) {
    TZDRPage p(&m, nullptr);
    p.PageNo = PageNo;
    m.ReadPage(&p);
    return p.Buffer[15];
  }
  // Freeing a number that is not allocated raises 10396, so gaps left by a test are skipped.
  static void FreeAll(TZDRTemporaryPageManager& m) {
    for (Integer n = 0; n < m.GetNextPageNo(); ++n)
      if (m.IsPageAllocated(n)) m.FreePage(n);
  }

private:
  Integer FPageSize;
  Integer FInMemory;
};

std::vector<Byte> SpillContent(TZDRTemporaryStream& s) {
  std::vector<Byte> v(static_cast<size_t>(s.Size()));
  s.SetPosition(0);
  s.ReadBuffer(v.data(), s.Size());
  return v;
}

TEST_F(TemporaryPages, StartsEmptyWithTheTemporarySettings) {
  TZDRTemporaryPageManager m;
  EXPECT_EQ(m.PageSize, 16);
  EXPECT_EQ(m.PageDataSize, 16);
  EXPECT_EQ(m.HeaderSize, 0);
  EXPECT_EQ(m.GetMemoryPages().PageSize, 16);
  EXPECT_EQ(m.GetMemoryPageLimit(), 2);
  EXPECT_EQ(m.GetNextPageNo(), 0);
  EXPECT_EQ(m.GetUsedPageCount(), 0);
  EXPECT_EQ(m.GetSpillStream(), nullptr);
  EXPECT_EQ(m.ClassName(), "TZDRTemporaryPageManager");
}

TEST_F(TemporaryPages, LowNumbersStayInMemoryHighOnesSpillAtTheirOffset) {
  TZDRTemporaryPageManager m;
  EXPECT_EQ(Put(m, 0xA0), 0);
  EXPECT_EQ(Put(m, 0xA1), 1);
  EXPECT_EQ(m.GetSpillStream(), nullptr);
  EXPECT_EQ(m.GetMemoryPages().GetUsedPageCount(), 2);
  EXPECT_EQ(Put(m, 0xA2), 2);
  EXPECT_EQ(Put(m, 0xA3), 3);
  ASSERT_NE(m.GetSpillStream(), nullptr);
  // Both pages' 16 bytes, the second one's filled in place: growing a
  // 16-byte vector by insert trips a false -Warray-bounds of GCC 12 at -O3.
  std::vector<Byte> expected(32, 0xA2);
  std::fill(expected.begin() + 16, expected.end(), Byte(0xA3));
  // A spilled page lies at (number - limit) * page size: page 2 at offset 0 and page 3 at 16.
  EXPECT_EQ(SpillContent(*m.GetSpillStream()), expected);
  EXPECT_EQ(m.GetMemoryPages().GetUsedPageCount(), 2);
  EXPECT_EQ(m.GetUsedPageCount(), 4);
  for (Integer n = 0; n < 4; ++n) EXPECT_EQ(Get(m, n), 0xA0 + n) << n;
  FreeAll(m);
  m.Close();
}

TEST_F(TemporaryPages, NoNumberIsReusedOnceTheLimitIsReached) {
  TZDRTemporaryPageManager m;
  for (Integer i = 0; i < 4; ++i) m.GetNewPageNo();
  m.FreePage(0);
  // Numbers 0 to 3 have already passed the limit of 2, so neither the freed 0 nor, later, the
  // freed 4 and 3 come back. Left in use are 1, 2 and 5, of which only 1 is in memory.
  EXPECT_EQ(m.GetNewPageNo(), 4);
  m.FreePage(4);
  m.FreePage(3);
  EXPECT_EQ(m.GetNewPageNo(), 5);
  EXPECT_EQ(m.GetUsedPageCount(), 3);
  EXPECT_EQ(m.GetMemoryPages().GetUsedPageCount(), 1);
  FreeAll(m);
}

TEST_F(TemporaryPages, BelowTheLimitFreedLowNumbersAreReused) {
  TemporaryPagesInMemory = 4;
  TZDRTemporaryPageManager m;
  m.GetNewPageNo();
  m.GetNewPageNo();
  m.FreePage(0);
  // Two numbers given out under a limit of 4 leave reuse open: the freed 0 comes back and the
  // counter stays at 2.
  EXPECT_EQ(m.GetNewPageNo(), 0);
  EXPECT_EQ(m.GetNextPageNo(), 2);
  FreeAll(m);
}

TEST_F(TemporaryPages, PagesGetTheBufferOfTheirRange) {
  TZDRTemporaryPageManager m;
  TZDRPage low(&m, nullptr);
  m.AddNewPage(low);
  EXPECT_FALSE(low.OwnsBuffer);
  TZDRPage high(&m, nullptr);
  // Number 5 was never allocated: InitNewPage chooses the kind of buffer by the number and takes
  // no number itself.
  high.PageNo = 5;
  m.InitNewPage(high);
  EXPECT_TRUE(high.OwnsBuffer);
  EXPECT_EQ(std::memcmp(high.Buffer, "ZDSP", 4), 0);
  // A scratch page keeps its owned buffer across spill allocations.
  m.GetNewPageNo();
  m.AddNewPage(high);
  EXPECT_EQ(high.PageNo, 2);
  Byte* kept = high.Buffer;
  m.AddNewPage(high);
  EXPECT_EQ(high.PageNo, 3);
  EXPECT_EQ(high.Buffer, kept);
  FreeAll(m);
}

TEST_F(TemporaryPages, AllocatePagesGoesThroughBothRanges) {
  TZDRTemporaryPageManager m;
  TZDRPageArray numbers(0, 1, 100);
  m.AllocatePages(numbers, 4, false);
  ASSERT_EQ(numbers.Count(), 4);
  for (Integer i = 0; i < 4; ++i) EXPECT_EQ(numbers.GetItem(i), i);
  m.FreePages(numbers, 0);
  EXPECT_EQ(m.GetUsedPageCount(), 0);
  m.Close();
}

TEST_F(TemporaryPages, UnallocatedPagesAndCorruptedHeaders) {
  TZDRTemporaryPageManager m;
  TZDRPage p(&m, nullptr);
  RaisedZDRError([&] { m.WritePage(nullptr); }, 12292);
  RaisedZDRError([&] { m.ReadPage(nullptr); }, 11868);
  m.AddNewPage(p);
  const AnsiString message = RaisedZDRError([&] { m.WritePage(&p); }, 12293);
  EXPECT_NE(message.find("pageNo = 0, StateType = 3, PageManager.ClassName = TZDRTemporaryPageManager"),
            AnsiString::npos)
      << message;
  // From here the header check passes, so the writes below fail for the missing allocation, with
  // 10397 and not 12293.
  p.StateType = TZDRPage::IndexPageStateType;
  m.FreePage(0);
  RaisedZDRError([&] { m.ReadPage(&p); }, 10396);
  RaisedZDRError([&] { m.WritePage(&p); }, 10397);
  RaisedZDRError([&] { m.FreePage(0); }, 10396);
  p.PageNo = 9;
  RaisedZDRError([&] { m.ReadPage(&p); }, 10396);
  RaisedZDRError([&] { m.WritePage(&p); }, 10397);
  EXPECT_EQ(m.GetUsedPageCount(), 0);
}

TEST_F(TemporaryPages, ASpillPageNeverWrittenCannotBeRead) {
  TZDRTemporaryPageManager m;
  for (Integer i = 0; i < 3; ++i) m.GetNewPageNo();
  TZDRPage p(&m, nullptr);
  p.PageNo = 2;
  // Number 2 is allocated but nothing was written for it, and the read fails with EReadError, not
  // with a numbered engine error.
  EXPECT_THROW(m.ReadPage(&p), EReadError);
  FreeAll(m);
}

TEST_F(TemporaryPages, SaveAndLoadKeepSpilledPagesAndWhatFollows) {
  TMemoryStream s;
  {
    TZDRTemporaryPageManager m;
    for (Integer i = 0; i < 4; ++i) Put(m, static_cast<Byte>(0xB0 + i));
    m.FreePage(1);
    // Four bytes in front make the saved block start at 4, so loading has to work from the
    // stream's current position. The tail written later shows that loading stops right at the end
    // of its own data.
    s.Write("head", 4);
    m.SaveToStream(s);
    EXPECT_EQ(s.Position(), s.Size());
    FreeAll(m);
    m.Close();
  }
  s.Write("tail", 4);
  // Differs from the saved limit, so the 2 expected below has to come from the stream.
  TemporaryPagesInMemory = 50;
  TZDRTemporaryPageManager loaded;
  s.SetPosition(4);
  loaded.LoadFromStream(s);
  Byte tail[4];
  ASSERT_EQ(s.Read(tail, 4), 4);
  EXPECT_EQ(std::memcmp(tail, "tail", 4), 0);
  EXPECT_EQ(loaded.GetMemoryPageLimit(), 2);
  EXPECT_EQ(loaded.GetNextPageNo(), 4);
  EXPECT_EQ(loaded.GetUsedPageCount(), 3);
  EXPECT_FALSE(loaded.IsPageAllocated(1));
  EXPECT_EQ(Get(loaded, 0), 0xB0);
  EXPECT_EQ(Get(loaded, 2), 0xB2);
  EXPECT_EQ(Get(loaded, 3), 0xB3);
  EXPECT_EQ(loaded.GetNewPageNo(), 4);
  FreeAll(loaded);
  loaded.Close();
}

// The fields behind the memory pages' block: 8 + 1 bytes of bits, then
// NextPageNo, MemoryPageLimit, PageSize, HeaderSize, UsedPageCount and the
// spill size.
TEST_F(TemporaryPages, StreamFieldsAndTheirErrors) {
  TZDRTemporaryPageManager m;
  Put(m, 1);
  Put(m, 2);
  Put(m, 3);
  TMemoryStream memoryBlock;
  m.GetMemoryPages().SaveToStream(memoryBlock);
  const Integer tailAt = static_cast<Integer>(memoryBlock.Size()) + 9;
  TMemoryStream full;
  m.SaveToStream(full);
  const Byte* b = static_cast<const Byte*>(full.Memory());
  // Little-endian: next number 3, limit 2, page size 16 and header size 0 in two bytes each, used
  // count 3, and an eight-byte spill size of 16 for the one spilled page.
  const Byte fields[] = {3, 0, 0, 0, 2, 0, 0, 0, 16, 0, 0, 0, 3, 0, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(std::vector<Byte>(b + tailAt, b + tailAt + 24), std::vector<Byte>(fields, fields + 24));
  EXPECT_EQ(full.Size(), tailAt + 24 + 16);

  const std::pair<Integer, Integer> fieldCodes[] = {{0, 11196}, {4, 11197}, {8, 11198},
                                                    {10, 11199}, {12, 11200}, {16, 11201}};
  for (auto [offset, code] : fieldCodes) {
    TRoomStream room(tailAt + offset);
    RaisedZDRError([&] { m.SaveToStream(room); }, code);
  }
  for (auto [offset, code] : fieldCodes) {
    TMemoryStream cut;
    // One byte of the field survives, too few even for the two-byte ones. The load code is the
    // save code plus 6, such as 11202 for 11196.
    cut.Write(full.Memory(), tailAt + offset + 1);
    cut.SetPosition(0);
    TZDRTemporaryPageManager target;
    RaisedZDRError([&] { target.LoadFromStream(cut); }, code + 6);
    EXPECT_EQ(target.GetNextPageNo(), 0);
  }
  FreeAll(m);
}

TEST_F(TemporaryPages, ALoadThatFailsKeepsTheManager) {
  TMemoryStream other;
  {
    TZDRTemporaryPageManager m;
    Put(m, 7);
    m.SaveToStream(other);
    FreeAll(m);
  }
  TZDRTemporaryPageManager m;
  for (Integer i = 0; i < 3; ++i) Put(m, static_cast<Byte>(0xC0 + i));
  TMemoryStream cut;
  // Only the last byte of the spill size is missing, so the fields before it are complete when the
  // load fails; the manager's own three pages must still be in place.
  cut.Write(other.Memory(), static_cast<Integer>(other.Size()) - 1);
  cut.SetPosition(0);
  RaisedZDRError([&] { m.LoadFromStream(cut); }, 11207);
  EXPECT_EQ(m.GetNextPageNo(), 3);
  EXPECT_EQ(m.GetUsedPageCount(), 3);
  EXPECT_EQ(Get(m, 0), 0xC0);
  EXPECT_EQ(Get(m, 2), 0xC2);
  FreeAll(m);
}

TEST_F(TemporaryPages, CloseRaisesWhilePagesAreInUseAndReleasesNothing) {
  TZDRTemporaryPageManager m;
  Put(m, 1);
  Put(m, 2);
  Put(m, 3);
  EXPECT_EQ(RaisedZDRError([&] { m.Close(); }, 20036), "Index pages are not released - Native error: 20036");
  // Page 2 is the spilled one; reading it back shows that the refused Close kept the spill stream.
  EXPECT_EQ(Get(m, 2), 3);
  FreeAll(m);
  m.Close();
  EXPECT_EQ(m.GetSpillStream(), nullptr);
  EXPECT_TRUE(Faults.empty());
}

TEST_F(TemporaryPages, DestructorReportsPagesInUseOnceWithoutRaising) {
  {
    TZDRTemporaryPageManager m;
    Put(m, 1);
    Put(m, 2);
    Put(m, 3);
  }
  // Two pages in memory and one spilled give a single report with the total, not one for each
  // range.
  ASSERT_EQ(Faults.size(), 1u);
  EXPECT_NE(Faults[0].find("3 index pages not released"), AnsiString::npos) << Faults[0];
}

}  // namespace
