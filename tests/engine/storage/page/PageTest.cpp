/*
 * Exercises a single page object with managers that supply sizes and the system-page rule but do
 * no storage work. A test builds a page, unnumbered and without a buffer, lets AllocBuffer give it
 * one with the default header, then checks the header test, growth, release or locking. Buffers
 * that the tests plant through the Buffer field show what release does to memory the page did not
 * allocate. Refusals raise numbered errors, while one met in the destructor arrives in the
 * fixture's Faults list.
 */
#include "engine/storage/page/Page.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/foundations/ZDRException.h"
#include "PageTestSupport.h"
#include "tests/engine/foundations/RaisedZDRError.h"

namespace {

// Pages with a disk-like header whose low numbers are system pages; storage
// is not needed by these tests.
class THeaderedPageManager : public TZDRPageManager {
public:
  THeaderedPageManager() {
    PageSize = 512;
    HeaderSize = 21;
    PageDataSize = 512 - 21;
  }
  void AddNewPage(TZDRPage&) override {}
  void FreePage(Integer) override {}
  void ReadPage(TZDRPage*) override {}
  void WritePage(TZDRPage*) override {}
  // Numbers 0 to 6 count as system pages, so the header cases below can take 3 as one and 10 as an
  // ordinary page.
  bool IsSystemPage(Integer PageNo) const override { return PageNo >= 0 && PageNo < 7; }
};

class Page : public PageTest {
protected:
  THeaderedPageManager Manager;
};

TEST_F(Page, NeedsAPageManager) { RaisedZDRError([] { TZDRPage p(nullptr, nullptr); }, 11867); }

TEST_F(Page, StartsUnnumberedWithoutBufferAndTakesItsSizesFromTheManager) {
  TZDRPage p(&Manager, nullptr);
  EXPECT_EQ(p.PageNo, -1);
  EXPECT_EQ(p.Buffer, nullptr);
  EXPECT_TRUE(p.OwnsBuffer);
  EXPECT_FALSE(p.Modified);
  EXPECT_FALSE(p.Deleted);
  EXPECT_EQ(p.UseCount.load(), 0);
  EXPECT_EQ(p.State, 0);
  EXPECT_EQ(p.StateType, 3);
  EXPECT_EQ(p.TableID, -1);
  EXPECT_EQ(p.GetHeaderSize(), 21);
  EXPECT_EQ(p.GetPageSize(), 512);
  EXPECT_EQ(p.GetDataSize(), 491);
}

TEST_F(Page, AllocatedBufferCarriesTheDefaultHeaderAndZeros) {
  TZDRPage p(&Manager, nullptr);
  p.AllocBuffer();
  ASSERT_NE(p.Buffer, nullptr);
  const std::vector<Byte> header = {'Z', 'D', 'S', 'P', 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                    0xFF, 0,   0,   0,   0,   0,    0,    0,    0,    0};
  EXPECT_EQ(std::vector<Byte>(p.Buffer, p.Buffer + 21), header);
  EXPECT_EQ(p.GetData(), p.Buffer + 21);
  for (Integer i = 21; i < 512; ++i) ASSERT_EQ(p.Buffer[i], 0) << i;
  EXPECT_FALSE(p.IsHeaderCorrupted());
}

TEST_F(Page, HeaderCheck) {
  struct Case {
    const char* name;
    bool buffer;
    const char* start;
    Byte stateType;
    Integer pageNo;
    bool corrupted;
  };
  // A missing buffer counts as corrupted for both state types tried. With a buffer, the signature
  // is enough, even for system page 3; without it, state type 8 passes on page 10 but not on page
  // 3.
  const Case cases[] = {
      {"no buffer", false, "", 3, 10, true},
      {"no buffer, index page", false, "", 8, 10, true},
      {"signature", true, "ZDSP", 3, 10, false},
      {"other bytes", true, "ZDSX", 3, 10, true},
      {"index page without signature", true, "XXXX", 8, 10, false},
      {"index page numbered as a system page", true, "XXXX", 8, 3, true},
      {"index page with signature on a system page", true, "ZDSP", 8, 3, false},
  };
  for (const Case& c : cases) {
    TZDRPage p(&Manager, nullptr);
    p.PageNo = c.pageNo;
    p.StateType = c.stateType;
    if (c.buffer) {
      p.AllocBuffer();
      std::memcpy(p.Buffer, c.start, 4);
    }
    EXPECT_EQ(p.IsHeaderCorrupted(), c.corrupted) << c.name;
  }
}

TEST_F(Page, EnlargeBufferRefusesNoBufferAndShrinking) {
  TZDRPage p(&Manager, nullptr);
  RaisedZDRError([&] { p.EnlargeBuffer(1024); }, 20038);
  p.AllocBuffer();
  RaisedZDRError([&] { p.EnlargeBuffer(511); }, 20039);
  EXPECT_EQ(ZDRMemoryManager()->GetBlockSize(p.Buffer), 512);
}

TEST_F(Page, EnlargeBufferKeepsTheContentAndZeroFillsTheRest) {
  TZDRPage p(&Manager, nullptr);
  p.AllocBuffer();
  // The cast wraps, so byte 300 holds 44; starting at 21 leaves the header as allocated.
  for (Integer i = 21; i < 512; ++i) p.Buffer[i] = static_cast<Byte>(i);
  p.EnlargeBuffer(1024);
  EXPECT_EQ(ZDRMemoryManager()->GetBlockSize(p.Buffer), 1024);
  EXPECT_EQ(p.GetPageSize(), 512);
  EXPECT_TRUE(p.OwnsBuffer);
  EXPECT_EQ(std::memcmp(p.Buffer, "ZDSP", 4), 0);
  for (Integer i = 21; i < 512; ++i) ASSERT_EQ(p.Buffer[i], static_cast<Byte>(i)) << i;
  for (Integer i = 512; i < 1024; ++i) ASSERT_EQ(p.Buffer[i], 0) << i;
  // The page size is still 512 while the block has 1024 bytes. Marking the last byte shows that
  // the second growth carries over the whole length of the old block, not just one page's worth.
  p.Buffer[1023] = 7;
  p.EnlargeBuffer(2048);
  EXPECT_EQ(p.Buffer[1023], 7);
}

// 512 bytes that are no allocator block, with room in front for the frame
// the allocator looks for.
struct TForeignBuffer {
  explicit TForeignBuffer(Byte Fill) : Bytes(64 + 512, 0) { std::memset(Data(), Fill, 512); }
  Byte* Data() { return Bytes.data() + 64; }
  std::vector<Byte> Bytes;
};

// The wipe must come before the block goes back: a buffer that is no
// allocator block shows what the page did to it before the allocator refused.
TEST_F(Page, FreedBufferIsZeroFilledOnlyWhileEncryptionIsUsed) {
  for (const bool encryption : {false, true}) {
    ResetEngineEncryptionUsedForTesting();
    if (encryption) SetEngineEncryptionUsed();
    TForeignBuffer block(0xAB);
    TZDRPage p(&Manager, nullptr);
    p.Buffer = block.Data();
    RaisedZDRError([&] { p.FreeBuffer(); }, 30001);
    // Detached so that the page's destructor does not try to free the foreign block a second time.
    p.Buffer = nullptr;
    EXPECT_EQ(block.Data()[0], encryption ? 0 : 0xAB) << encryption;
    EXPECT_EQ(block.Data()[511], encryption ? 0 : 0xAB) << encryption;
  }
}

TEST_F(Page, FreeingABorrowedBufferLeavesTheImageAlone) {
  // With encryption in use an owned buffer would be zero-filled on release, which is what gives
  // the untouched 0xCD bytes below their meaning.
  SetEngineEncryptionUsed();
  std::vector<Byte> image(512, 0xCD);
  TZDRPage p(&Manager, nullptr);
  p.OwnsBuffer = false;
  p.Buffer = image.data();
  p.FreeBuffer();
  EXPECT_EQ(p.Buffer, nullptr);
  EXPECT_EQ(image[0], 0xCD);
  EXPECT_EQ(image[511], 0xCD);
}

TEST_F(Page, DestructorReportsARefusedBufferInsteadOfRaising) {
  // Declared outside the inner scope so that the memory still exists when the page's destructor
  // hands it to the allocator.
  TForeignBuffer block(0);
  {
    TZDRPage p(&Manager, nullptr);
    p.Buffer = block.Data();
  }
  ASSERT_EQ(Faults.size(), 1u);
  EXPECT_NE(Faults[0].find("30001"), AnsiString::npos) << Faults[0];
}

// Smaller than its header: the header is cut, never written past the page.
class TTinyPageManager : public THeaderedPageManager {
public:
  TTinyPageManager() {
    PageSize = 8;
    HeaderSize = 0;
    PageDataSize = 8;
  }
};

TEST_F(Page, HeaderOfAPageSmallerThanItStaysInsideThePage) {
  TTinyPageManager tiny;
  TZDRPage p(&tiny, nullptr);
  p.AllocBuffer();
  // The first 8 of the header's 21 bytes: the signature and four of the eight 0xFF bytes.
  const std::vector<Byte> header = {'Z', 'D', 'S', 'P', 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(std::vector<Byte>(p.Buffer, p.Buffer + 8), header);
  p.FreeBuffer();
  EXPECT_TRUE(Faults.empty());
}

TEST_F(Page, LockIsReentrantForItsThread) {
  TZDRPage p(&Manager, nullptr);
  p.Lock();
  // A lock that is not reentrant would block or fail here; each Lock is then matched by one
  // Unlock.
  p.Lock();
  p.Unlock();
  p.Unlock();
}

TEST_F(Page, ControllerForwardsToItsPage) {
  TZDRPage p(&Manager, nullptr);
  p.AllocBuffer();
  TZDRPageController c(&p);
  c.SetPageNo(42);
  EXPECT_EQ(p.PageNo, 42);
  EXPECT_EQ(c.GetPageNo(), 42);
  EXPECT_EQ(c.GetPageSize(), 512);
  EXPECT_EQ(c.GetBuffer(), p.Buffer);
  // Growing may move the block, so the controller has to return the page's current pointer rather
  // than one kept from before.
  c.EnlargeBuffer(600);
  EXPECT_EQ(c.GetBuffer(), p.Buffer);
  EXPECT_EQ(ZDRMemoryManager()->GetBlockSize(c.GetBuffer()), 600);
}

}  // namespace
