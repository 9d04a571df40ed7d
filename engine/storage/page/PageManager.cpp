/*
 * Supplies the shared base of the page managers: default operations that a storage overrides,
 * calls handed on to the cache, and helpers for page geometry, stream fields and errors. The batch
 * operations are loops over single-page virtuals, so a manager that supplies those gets the
 * batches too. Reads through SafeReadPage also feed a run detector that asks storage for the next
 * pages early. TZDRAtomicWrite pairs a begun unit with one end, and faults that cannot be thrown
 * go to a process-wide handler.
 */
#include "engine/storage/page/PageManager.h"

#include <vector>

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "engine/foundations/EngineMessages.h"
#include "engine/foundations/StreamRoutines.h"
#include "engine/foundations/ZDRException.h"
#include "engine/storage/page/Caches.h"
#include "engine/storage/page/Page.h"
#include "engine/storage/page/PageArray.h"

TZDRPageManager::TZDRPageManager() : Cache(std::make_unique<TZDRDatabaseCache>(this)) {}

TZDRPageManager::~TZDRPageManager() = default;

TZDRPage* TZDRPageManager::GetPage(Integer SessionID, Integer PageNo, Integer StateType, Integer State,
                                   bool Read, bool ForModification) {
  return Cache->GetPage(SessionID, PageNo, StateType, State, Read, ForModification);
}

void TZDRPageManager::ReleasePage(TZDRPage* Page) { Cache->ReleasePage(Page); }

TZDRSortedPageArray* TZDRPageManager::MarkPageModified(Integer SessionID, TZDRPage* Page,
                                                       Integer StateType, Integer State) {
  return Cache->MarkModified(SessionID, Page, StateType, State);
}

void TZDRPageManager::CommitChanges(Integer State, Integer StateType, Integer State4) {
  Cache->CommitChanges(State, StateType, State4);
}

void TZDRPageManager::CancelChanges() { Cache->CancelChanges(); }

void TZDRPageManager::ClearCache() { Cache->Clear(); }

Integer TZDRPageManager::GetUsedPageCount() { return UsedPageCount; }

void TZDRPageManager::LoadFromStream(TStream&) {}

void TZDRPageManager::SaveToStream(TStream&) {}

Integer TZDRPageManager::GetNewPageNo() { return -1; }

void TZDRPageManager::InitNewPage(TZDRPage&) {}

void TZDRPageManager::InitPageForRead(TZDRPage& Page) { InitNewPage(Page); }

// One scratch page goes through AddNewPage for every number, so a manager that keeps a page's own
// buffer can reuse it from round to round. A failure midway leaves the numbers already added in
// PageNos.
void TZDRPageManager::AllocatePages(TZDRPageArray& PageNos, Integer Count, bool) {
  TZDRPage scratch(this, nullptr);
  for (Integer i = 0; i < Count; ++i) {
    scratch.PageNo = -1;
    AddNewPage(scratch);
    PageNos.Add(scratch.PageNo, false);
  }
}

Integer TZDRPageManager::GetNewPendingPageNo() {
  const Integer pageNo = GetNewPageNo();
  NotePendingPages({pageNo});
  return pageNo;
}

void TZDRPageManager::AllocatePendingPages(TZDRPageArray& PageNos, Integer Count, bool AtEnd) {
  // Entries the caller already had are not noted: with 3 numbers present and Count 2, those at
  // indexes 3 and 4 are collected.
  const Integer start = PageNos.Count();
  AllocatePages(PageNos, Count, AtEnd);
  std::vector<Integer> taken;
  for (Integer i = start; i < PageNos.Count(); ++i) taken.push_back(PageNos.GetItem(i));
  NotePendingPages(taken);
}

void TZDRPageManager::FreePages(TZDRPageArray& PageNos, Integer Count) {
  const Integer last = PageNos.Count() - 1;
  // With 5 numbers and Count 2, indexes 4 and 3 are freed in that order. An empty list gives last
  // -1 and first 0, so the loop does not run; a negative Count frees the whole list as 0 does.
  const Integer first = Count <= 0 || Count >= PageNos.Count() ? 0 : PageNos.Count() - Count;
  for (Integer i = last; i >= first; --i) FreePage(PageNos.GetItem(i));
}

bool TZDRPageManager::IsSystemPage(Integer) const { return false; }

void TZDRPageManager::Flush() {}

void TZDRPageManager::SafeReadPage(TZDRPage* Page) {
  if (!Page) throw EZDRException(11868, SNilPointer);
  if (!Page->Buffer) throw EZDRException(11869, SNilPointer);
  ReadPage(Page);
  // Noted after the read, so a read that raises takes no part in the run.
  NoteReadFromStorage(Page->PageNo);
}

void TZDRPageManager::NoteReadFromStorage(Integer PageNo) noexcept {
  // A scan reads a table's row pages and its items' pages nearly in the
  // order they lie, skipping those still cached: a step of a few pages
  // forward continues the run. The file is opened for random access, so
  // the system reads nothing ahead by itself.
  constexpr Integer MaxStep = 16;
  constexpr Integer RunBeforeHint = 4;
  constexpr Integer AheadBytes = 1 << 20;
  const Integer last = FLastReadPageNo.exchange(PageNo, std::memory_order_relaxed);
  // A gap of 16 still continues the run and one of 17 ends it; reading the same page again ends it
  // too.
  if (last < 0 || PageNo <= last || PageNo - last > MaxStep) {
    FForwardReads.store(0, std::memory_order_relaxed);
    return;
  }
  // fetch_add answers the old count, hence the + 1: reads of pages 10 to 14 make four forward
  // steps, and 14 is the first to pass. A page size of 0 must stop here, before the division
  // below.
  if (FForwardReads.fetch_add(1, std::memory_order_relaxed) + 1 < RunBeforeHint || PageSize == 0) return;
  // Pages of 4096 bytes give 256; the floor of 32 pages takes over above 32 KB.
  const Integer window = std::max<Integer>(AheadBytes / PageSize, 2 * MaxStep);
  // A new hint once the run has used half of the last one.
  const Integer hinted = FReadAheadEnd.load(std::memory_order_relaxed);
  // Once the read of 14 has hinted pages 15 to 270, the stored end is 271. Page 142 still returns
  // here (271 > 142 + 128), while page 143 goes on and asks for 271 to 399.
  if (hinted > PageNo + window / 2 && hinted - window <= PageNo) return;
  const Integer from = std::max(PageNo + 1, hinted > PageNo ? hinted : PageNo + 1);
  const Integer to = PageNo + 1 + window;
  FReadAheadEnd.store(to, std::memory_order_relaxed);
  if (to > from) ReadAhead(from, to - from);
}

void TZDRPageManager::SafeWritePage(TZDRPage* Page) {
  if (!Page) throw EZDRException(11870, SNilPointer);
  if (!Page->Buffer) throw EZDRException(11871, SNilPointer);
  WritePage(Page);
}

void TZDRPageManager::WritePages(TZDRPage* const* Pages, Integer Count) {
  for (Integer i = 0; i < Count; ++i) SafeWritePage(Pages[i]);
}

void TZDRPageManager::PrepareWritePages(TZDRPage* const* Pages, Integer Count) {
  for (Integer i = 0; i < Count; ++i) PrepareWritePage(Pages[i]->PageNo);
}

void TZDRPageManager::FreePageNumber(Integer PageNo) { FreePage(PageNo); }

// When BeginAtomicWrite raises, the object was not built and its destructor does not run, so a
// level that did not open is not ended.
TZDRAtomicWrite::TZDRAtomicWrite(TZDRPageManager& Manager) : FManager(Manager) { FManager.BeginAtomicWrite(); }

TZDRAtomicWrite::~TZDRAtomicWrite() {
  if (!FOpen) return;
  // An exception leaving a destructor ends the process, so a failed undo is reported instead.
  try {
    FManager.EndAtomicWrite(false);
  } catch (const std::exception& e) {
    ReportPageFault(AnsiString("An atomic write could not be undone: ") + e.what());
  } catch (...) {
    ReportPageFault("An atomic write could not be undone");
  }
}

void TZDRAtomicWrite::Commit() {
  // Cleared before the call: an EndAtomicWrite(true) that fails has already put storage back, and
  // the destructor must not end the same level a second time.
  FOpen = false;
  FManager.EndAtomicWrite(true);
}

// The header may not exceed the page size, or the unsigned data size would wrap. A 4096-byte page
// with a 16-byte header leaves 4080.
void TZDRPageManager::SetPageGeometry(Word NewPageSize, Word NewHeaderSize) noexcept {
  PageSize = NewPageSize;
  HeaderSize = static_cast<SmallInt>(NewHeaderSize);
  PageDataSize = static_cast<Word>(NewPageSize - NewHeaderSize);
}

void TZDRPageManager::RaiseInvalidStream(Integer Code, const char* Field, Int64 Value) {
  throw EZDRException::CreateFmt(Code, "Invalid page manager stream. %s = %d", Field, Value);
}

void TZDRPageManager::RaiseCorruptedPageHeader(Integer Code, const TZDRPage& Page) const {
  throw EZDRException::CreateFmt(Code,
                                 "Error - cannot write page. Page header is corrupted, pageNo = %d, "
                                 "StateType = %d, PageManager.ClassName = %s, PageManager = %p",
                                 Page.PageNo, Integer(Page.StateType), ClassName(),
                                 static_cast<const void*>(this));
}

// Shifting an unsigned copy gives the same bytes on every host: 258 is written as 2, 1, 0, 0 and
// -1 as four bytes of 255.
void TZDRPageManager::WriteStreamInt32(TStream& Stream, Integer Value, Integer Code) {
  Byte b[4];
  for (int i = 0; i < 4; ++i) b[i] = static_cast<Byte>(static_cast<Cardinal>(Value) >> (8 * i));
  WriteStreamBuffer(b, 4, Stream, Code);
}

void TZDRPageManager::WriteStreamWord(TStream& Stream, Word Value, Integer Code) {
  const Byte b[2] = {static_cast<Byte>(Value), static_cast<Byte>(Value >> 8)};
  WriteStreamBuffer(b, 2, Stream, Code);
}

void TZDRPageManager::WriteStreamInt64(TStream& Stream, Int64 Value, Integer Code) {
  Byte b[8];
  for (int i = 0; i < 8; ++i) b[i] = static_cast<Byte>(static_cast<UInt64>(Value) >> (8 * i));
  WriteStreamBuffer(b, 8, Stream, Code);
}

Integer TZDRPageManager::ReadStreamInt32(TStream& Stream, Integer Code) {
  Byte b[4];
  ReadStreamBuffer(b, 4, Stream, Code);
  Cardinal v = 0;
  for (int i = 0; i < 4; ++i) v |= Cardinal(b[i]) << (8 * i);
  return static_cast<Integer>(v);
}

Word TZDRPageManager::ReadStreamWord(TStream& Stream, Integer Code) {
  Byte b[2];
  ReadStreamBuffer(b, 2, Stream, Code);
  return static_cast<Word>(b[0] | b[1] << 8);
}

Int64 TZDRPageManager::ReadStreamInt64(TStream& Stream, Integer Code) {
  Byte b[8];
  ReadStreamBuffer(b, 8, Stream, Code);
  UInt64 v = 0;
  // Each byte is widened to 64 bits first, since shifting a 32-bit int by 32 or more is undefined.
  for (int i = 0; i < 8; ++i) v |= UInt64(b[i]) << (8 * i);
  return static_cast<Int64>(v);
}

// ---- faults that cannot be raised ----------------------------------------

namespace {

std::mutex& FaultMutex() {
  static std::mutex m;
  return m;
}

TPageFaultHandler& FaultHandler() {
  static TPageFaultHandler h;
  return h;
}

}  // namespace

// ReportPageFault holds the same mutex while a handler runs, so once this returns no report is
// still inside the old handler.
TPageFaultHandler SetPageFaultHandler(TPageFaultHandler Handler) {
  std::lock_guard<std::mutex> guard(FaultMutex());
  TPageFaultHandler previous = std::move(FaultHandler());
  FaultHandler() = std::move(Handler);
  return previous;
}

// The mutex is not recursive and is held during the handler's call, so a handler must call neither
// this function nor SetPageFaultHandler. With no handler set, or one that throws, the text goes to
// standard error.
void ReportPageFault(const AnsiString& Message) noexcept {
  try {
    std::lock_guard<std::mutex> guard(FaultMutex());
    if (FaultHandler()) {
      FaultHandler()(Message);
      return;
    }
  } catch (...) {
    // A failing handler must not take the report with it.
  }
  std::fprintf(stderr, "Vellumix engine: %s\n", Message.c_str());
}
