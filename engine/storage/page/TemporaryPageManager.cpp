/*
 * Keeps temporary pages in two places under one numbering: numbers below FMemoryPageLimit belong
 * to an inner memory page manager, the others have a fixed place in a temporary stream. One bit
 * array covers both ranges, and GetNewPageNo and FreePage change it together with UsedPageCount.
 * FNextPageNo, one past the highest number handed out, decides which side serves the next request.
 * Close refuses while pages are in use, and loading builds a new state aside before it replaces
 * the current one.
 */
#include "engine/storage/page/TemporaryPageManager.h"

#include <algorithm>

#include "engine/foundations/EngineMessages.h"
#include "engine/foundations/EngineSettings.h"
#include "engine/foundations/EngineUtils.h"
#include "engine/foundations/ZDRException.h"
#include "engine/foundations/ZDRStreams.h"
#include "engine/storage/page/MemoryPageManager.h"
#include "engine/storage/page/Page.h"

namespace {

void GrowBits(TZDRBitsArray& Bits, Integer Count) {
  if (Bits.BitCount() < Count) Bits.SetBitCount(Count);
}

}  // namespace

// Both settings are read once, so a later change does not reach this manager. A limit of 0 or less
// sends every page to the stream.
TZDRTemporaryPageManager::TZDRTemporaryPageManager()
    : FAllocatedBits(std::make_unique<TZDRBitsArray>()),
      FMemoryPageLimit(std::max(0, TemporaryPagesInMemory.load())),
      FMemoryPages(std::make_unique<TZDRMemoryPageManager>(TemporaryPageSize.load())) {
  SetPageGeometry(FMemoryPages->PageSize, 0);
}

TZDRTemporaryPageManager::~TZDRTemporaryPageManager() {
  if (FClosed) return;
  if (UsedPageCount > 0)
    ReportPageFault("Temporary page manager destroyed with " + std::to_string(UsedPageCount) +
                    " index pages not released");
  try {
    ReleaseAll();
  } catch (const std::exception& e) {
    // The memory pages' own check repeats the fault just reported.
    if (UsedPageCount <= 0) ReportPageFault(AnsiString("Temporary page storage could not be released: ") + e.what());
  }
}

void TZDRTemporaryPageManager::Close() {
  if (UsedPageCount > 0) throw EZDRException(20036, "Index pages are not released");
  // Set before the release: if that raises, the destructor does not try it again.
  FClosed = true;
  ReleaseAll();
}

void TZDRTemporaryPageManager::ReleaseAll() {
  FAllocatedBits->SetBitCount(0);
  FSpillStream.reset();
  FMemoryPages->Close();
}

Int64 TZDRTemporaryPageManager::SpillOffset(Integer PageNo) const noexcept {
  // Widened before the multiplication, which in 32 bits would overflow from 524288 pages of 4096
  // bytes on. With a limit of 100, page 103 starts at 3 * 4096 = 12288.
  return static_cast<Int64>(PageNo - FMemoryPageLimit) * PageSize;
}

bool TZDRTemporaryPageManager::IsPageAllocated(Integer PageNo) const {
  return PageNo >= 0 && PageNo < FAllocatedBits->BitCount() && FAllocatedBits->GetBit(PageNo);
}

Integer TZDRTemporaryPageManager::GetNewPageNo() {
  Integer number;
  if (FNextPageNo < FMemoryPageLimit) {
    number = FMemoryPages->GetNewPageNo();
  } else {
    // Once FNextPageNo has reached the limit, numbers only rise until a load replaces the state;
    // freed ones are not handed out again.
    number = FNextPageNo;
    if (!FSpillStream) FSpillStream = std::make_unique<TZDRTemporaryStream>();
  }
  try {
    GrowBits(*FAllocatedBits, std::max(FNextPageNo, number + 1));
  } catch (...) {
    // The memory pages already count this number as taken, so it goes back to them. A stream
    // number needs no undoing, since FNextPageNo has not moved yet.
    if (number < FMemoryPageLimit) FMemoryPages->FreePage(number);
    throw;
  }
  // A number below FNextPageNo leaves it alone: at 7, an answer of 2 keeps 7 and an answer of 7
  // makes it 8.
  FNextPageNo = std::max(FNextPageNo, number + 1);
  FAllocatedBits->SetBit(number, true);
  ++UsedPageCount;
  return number;
}

void TZDRTemporaryPageManager::InitNewPage(TZDRPage& Page) {
  if (Page.PageNo < FMemoryPageLimit)
    FMemoryPages->InitNewPage(Page);
  else
    Page.AllocBuffer();
}

// A stream page keeps a buffer it already owns, so AllocatePages can go through many numbers with
// one buffer. A buffer it does not own is replaced.
void TZDRTemporaryPageManager::AddNewPage(TZDRPage& Page) {
  Page.PageNo = GetNewPageNo();
  if (Page.PageNo < FMemoryPageLimit)
    FMemoryPages->InitNewPage(Page);
  else if (!Page.Buffer || !Page.OwnsBuffer)
    Page.AllocBuffer();
}

// The bit is checked first, so freeing a number twice raises and does not lower the count twice.
// If the memory pages raise, bit and count still show the page as allocated.
void TZDRTemporaryPageManager::FreePage(Integer PageNo) {
  if (!IsPageAllocated(PageNo)) throw EZDRException(10396, SNotReleasedPageAllocated);
  if (PageNo < FMemoryPageLimit) FMemoryPages->FreePage(PageNo);
  FAllocatedBits->SetBit(PageNo, false);
  --UsedPageCount;
}

void TZDRTemporaryPageManager::ReadPage(TZDRPage* Page) {
  if (!Page) throw EZDRException(11868, SNilPointer);
  if (!IsPageAllocated(Page->PageNo)) throw EZDRException(10396, SNotReleasedPageAllocated);
  if (Page->PageNo < FMemoryPageLimit) {
    FMemoryPages->ReadPage(Page);
    return;
  }
  // A borrowed buffer belongs to someone else, and reading into it would overwrite their bytes.
  if (!Page->Buffer || !Page->OwnsBuffer) Page->AllocBuffer();
  // Allocating a spill page creates the stream, so it is there.
  FSpillStream->SetPosition(SpillOffset(Page->PageNo));
  FSpillStream->ReadBuffer(Page->Buffer, PageSize);
}

void TZDRTemporaryPageManager::WritePage(TZDRPage* Page) {
  if (!Page) throw EZDRException(12292, SNilPointer);
  if (Page->IsHeaderCorrupted()) RaiseCorruptedPageHeader(12293, *Page);
  if (!IsPageAllocated(Page->PageNo)) throw EZDRException(10397, SNotReleasedPageAllocated);
  if (Page->PageNo < FMemoryPageLimit) {
    FMemoryPages->WritePage(Page);
    return;
  }
  if (!FSpillStream) FSpillStream = std::make_unique<TZDRTemporaryStream>();
  // Pages may be written in any order: with a limit of 100 and 4096-byte pages, writing 103 first
  // makes the stream 16384 bytes long, with room for 100 to 102.
  const Int64 offset = SpillOffset(Page->PageNo);
  // Sizing first lets the stream move to its file once the pages outgrow
  // its memory.
  if (FSpillStream->Size() < offset + PageSize) FSpillStream->SetSize(offset + PageSize);
  FSpillStream->SetPosition(offset);
  FSpillStream->WriteBuffer(Page->Buffer, PageSize);
}

// LoadFromStream reads the parts in this same order, so a change here needs the same change there.
void TZDRTemporaryPageManager::SaveToStream(TStream& Stream) {
  FMemoryPages->SaveToStream(Stream);
  FAllocatedBits->SaveToStream(Stream);
  WriteStreamInt32(Stream, FNextPageNo, 11196);
  WriteStreamInt32(Stream, FMemoryPageLimit, 11197);
  WriteStreamWord(Stream, PageSize, 11198);
  WriteStreamWord(Stream, static_cast<Word>(HeaderSize), 11199);
  WriteStreamInt32(Stream, UsedPageCount, 11200);
  const Int64 spillSize = FSpillStream ? FSpillStream->Size() : 0;
  WriteStreamInt64(Stream, spillSize, 11201);
  if (spillSize > 0) {
    // The copy puts the outer stream's position back where it began.
    const Int64 at = Stream.Position();
    FSpillStream->SaveToStream(Stream);
    // Moves past the copied bytes, or the next write to Stream would overwrite them.
    Stream.SetPosition(at + spillSize);
  }
}

void TZDRTemporaryPageManager::LoadFromStream(TStream& Stream) {
  auto memoryPages = std::make_unique<TZDRMemoryPageManager>(PageSize);
  memoryPages->LoadFromStream(Stream);
  // Whatever fails from here on, the loaded memory pages go quietly.
  struct TDiscard {
    // A reference to the pointer, not to the pages: after the swap below it holds the replaced
    // memory pages, which are then closed in the same way.
    std::unique_ptr<TZDRMemoryPageManager>& Pages;
    ~TDiscard() {
      if (!Pages) return;
      Pages->UsedPageCount = 0;
      try {
        Pages->Close();
      } catch (...) {
      }
    }
  } discard{memoryPages};
  auto bits = std::make_unique<TZDRBitsArray>();
  bits->LoadFromStream(Stream);
  const Integer nextPageNo = ReadStreamInt32(Stream, 11202);
  if (nextPageNo < 0 || bits->BitCount() < nextPageNo) RaiseInvalidStream(11202, "NextPageNo", nextPageNo);
  const Integer memoryPageLimit = ReadStreamInt32(Stream, 11203);
  if (memoryPageLimit < 0) RaiseInvalidStream(11203, "MemoryPageLimit", memoryPageLimit);
  const Word pageSize = ReadStreamWord(Stream, 11204);
  if (pageSize == 0 || pageSize != memoryPages->PageSize) RaiseInvalidStream(11204, "PageSize", pageSize);
  const Word headerSize = ReadStreamWord(Stream, 11205);
  // A larger header would make the data size wrap in SetPageGeometry.
  if (headerSize > pageSize) RaiseInvalidStream(11205, "HeaderSize", headerSize);
  const Integer usedPageCount = ReadStreamInt32(Stream, 11206);
  if (usedPageCount < 0 || usedPageCount != bits->CountOnes())
    RaiseInvalidStream(11206, "UsedPageCount", usedPageCount);
  const Int64 spillSize = ReadStreamInt64(Stream, 11207);
  if (spillSize < 0) RaiseInvalidStream(11207, "spill size", spillSize);
  std::unique_ptr<TZDRTemporaryStream> spill;
  if (spillSize > 0 || FSpillStream) spill = std::make_unique<TZDRTemporaryStream>();
  if (spillSize > 0) {
    const Int64 at = Stream.Position();
    // Compared by subtraction because spillSize comes from the stream: at + spillSize could
    // overflow for a huge value.
    if (Stream.Size() - at < spillSize) RaiseInvalidStream(11207, "spill size", spillSize);
    spill->CopyFromStream(Stream, spillSize, at);
    Stream.SetPosition(at + spillSize);
  }
  // Nothing can fail any more: the loaded state replaces the current one.
  std::swap(FMemoryPages, memoryPages);
  FAllocatedBits.swap(bits);
  FSpillStream.swap(spill);
  FNextPageNo = nextPageNo;
  FMemoryPageLimit = memoryPageLimit;
  SetPageGeometry(pageSize, headerSize);
  UsedPageCount = usedPageCount;
  // A manager that was closed is in use again, so its destructor has to release the loaded pages.
  FClosed = false;
}
