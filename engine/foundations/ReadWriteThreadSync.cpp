#include "engine/foundations/ReadWriteThreadSync.h"

#include "engine/foundations/EngineSettings.h"
#include "engine/foundations/ZDRException.h"
#include "platform/win/Kernel.h"

namespace {

constexpr Cardinal NoThread = 0xFFFFFFFF;

const char* const TimeoutText =
    "Error - critical section timeout exceeded. Elapsed time, ms = %d. Maximum wait time, ms = %d.";

// One round of waiting after a refused grant. Within one tick the caller
// retries at once; when the tick moves it gives up the time slice, and past
// the time-out it gets true.
bool WaitTimedOut(Cardinal start, Cardinal& last, Int64& elapsed) {
  if (static_cast<Cardinal>(GetTickCount64()) == last) return false;
  Sleep(0);
  last = static_cast<Cardinal>(GetTickCount64());
  // Unsigned subtraction is the distance across the counter's wrap-around.
  elapsed = static_cast<Cardinal>(last - start);
  return elapsed > LockWaitTimeout.load();
}

// The wait's start, at the first refused grant.
void StartWaiting(bool& waiting, Cardinal& start, Cardinal& last) {
  if (waiting) return;
  waiting = true;
  start = static_cast<Cardinal>(GetTickCount64());
  last = start;
}

// Holds a critical section for a scope.
class TEnter {
public:
  explicit TEnter(TCriticalSection& section) : FSection(section) { FSection.Enter(); }
  ~TEnter() { FSection.Leave(); }
  TEnter(const TEnter&) = delete;
  TEnter& operator=(const TEnter&) = delete;

private:
  TCriticalSection& FSection;
};

}  // namespace

void TZDRReadWriteThreadSync::BeginAccess(TZDRReadWriteThreadSync& Sync, bool Write) {
  if (Write)
    Sync.LockWrite();
  else
    Sync.LockRead();
}

struct TZDRReadWriteThreadSyncByCriticalSections::TGuard {
  TCriticalSection Section;
};

TZDRReadWriteThreadSyncByCriticalSections::TZDRReadWriteThreadSyncByCriticalSections(const void*)
    : FGuard(std::make_unique<TGuard>()) {}

TZDRReadWriteThreadSyncByCriticalSections::~TZDRReadWriteThreadSyncByCriticalSections() = default;

void TZDRReadWriteThreadSyncByCriticalSections::LockRead() {
  // The clock is read only once a grant was refused: most locks are had at
  // the first try, on every page of every read.
  Cardinal start = 0;
  Cardinal last = 0;
  bool waiting = false;
  const Cardinal self = GetCurrentThreadId();
  Int64 elapsed = 0;
  for (;;) {
    {
      TEnter hold(FGuard->Section);
      if ((FState >= 0 && FWaitingWriters == 0) || FOwnerThread == self) {
        if (FState < 0) {
          --FState;
        } else {
          ++FState;
          if (FOwnerThread == NoThread) FOwnerThread = self;
        }
        return;
      }
    }
    StartWaiting(waiting, start, last);
    if (WaitTimedOut(start, last, elapsed))
      throw EZDRException::CreateFmt(12362, TimeoutText, elapsed, LockWaitTimeout.load());
  }
}

void TZDRReadWriteThreadSyncByCriticalSections::LockWrite() {
  Cardinal start = 0;
  Cardinal last = 0;
  bool waiting = false;
  const Cardinal self = GetCurrentThreadId();
  Int64 elapsed = 0;
  {
    TEnter hold(FGuard->Section);
    ++FWaitingWriters;
  }
  for (;;) {
    {
      TEnter hold(FGuard->Section);
      if (FState == 0 || (FState < 0 && FOwnerThread == self)) {
        --FState;
        if (FOwnerThread == NoThread) FOwnerThread = self;
        --FWaitingWriters;
        return;
      }
    }
    StartWaiting(waiting, start, last);
    if (WaitTimedOut(start, last, elapsed)) {
      {
        TEnter hold(FGuard->Section);
        --FWaitingWriters;
      }
      throw EZDRException::CreateFmt(12363, TimeoutText, elapsed, LockWaitTimeout.load());
    }
  }
}

void TZDRReadWriteThreadSyncByCriticalSections::Unlock() {
  TEnter hold(FGuard->Section);
  if (FState < 0)
    ++FState;
  else if (FState > 0)
    --FState;
  if (FState == 0) FOwnerThread = NoThread;
}

Integer TZDRReadWriteThreadSyncByCriticalSections::State() const {
  TEnter hold(FGuard->Section);
  return FState;
}

Integer TZDRReadWriteThreadSyncByCriticalSections::WaitingWriters() const {
  TEnter hold(FGuard->Section);
  return FWaitingWriters;
}

struct TZDRReadWriteThreadSyncBySingleCriticalSection::TSection {
  TCriticalSection Section;
};

TZDRReadWriteThreadSyncBySingleCriticalSection::TZDRReadWriteThreadSyncBySingleCriticalSection()
    : FSection(std::make_unique<TSection>()) {}

TZDRReadWriteThreadSyncBySingleCriticalSection::~TZDRReadWriteThreadSyncBySingleCriticalSection() =
    default;

void TZDRReadWriteThreadSyncBySingleCriticalSection::LockRead() { FSection->Section.Enter(); }
void TZDRReadWriteThreadSyncBySingleCriticalSection::LockWrite() { FSection->Section.Enter(); }
void TZDRReadWriteThreadSyncBySingleCriticalSection::Unlock() { FSection->Section.Leave(); }
