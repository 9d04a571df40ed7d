#include "engine/foundations/ReadWriteThreadSync.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "engine/foundations/EngineSettings.h"
#include "engine/foundations/ZDRException.h"

namespace {

// Millisecond tick count that wraps at 32 bits, like the system's.
Cardinal TickCount() {
  using namespace std::chrono;
  return static_cast<Cardinal>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// Small positive ids, never -1.
Integer CurrentThreadId() {
  static std::atomic<Integer> next{1};
  thread_local const Integer id = next.fetch_add(1);
  return id;
}

const char* const TimeoutText =
    "Error - critical section timeout exceeded. Elapsed time, ms = %d. Maximum wait time, ms = %d.";

// One round of waiting after a refused grant. Within one tick the caller
// retries at once; when the tick moves it gives up the time slice, and past
// the time-out it gets true.
bool WaitTimedOut(Cardinal start, Cardinal& last, Int64& elapsed) {
  if (TickCount() == last) return false;
  std::this_thread::yield();
  last = TickCount();
  // Unsigned subtraction is the distance across the counter's wrap-around.
  elapsed = static_cast<Cardinal>(last - start);
  return elapsed > LockWaitTimeout.load();
}

}  // namespace

void TZDRReadWriteThreadSync::BeginAccess(TZDRReadWriteThreadSync& Sync, bool Write) {
  if (Write)
    Sync.LockWrite();
  else
    Sync.LockRead();
}

struct TZDRReadWriteThreadSyncByCriticalSections::TGuard {
  std::mutex Section;
};

TZDRReadWriteThreadSyncByCriticalSections::TZDRReadWriteThreadSyncByCriticalSections(const void*)
    : FGuard(std::make_unique<TGuard>()) {}

TZDRReadWriteThreadSyncByCriticalSections::~TZDRReadWriteThreadSyncByCriticalSections() = default;

void TZDRReadWriteThreadSyncByCriticalSections::LockRead() {
  const Cardinal start = TickCount();
  Cardinal last = start;
  const Integer self = CurrentThreadId();
  Int64 elapsed = 0;
  for (;;) {
    {
      std::lock_guard<std::mutex> hold(FGuard->Section);
      if ((FState >= 0 && FWaitingWriters == 0) || FOwnerThread == self) {
        if (FState < 0) {
          --FState;
        } else {
          ++FState;
          if (FOwnerThread == -1) FOwnerThread = self;
        }
        return;
      }
    }
    if (WaitTimedOut(start, last, elapsed))
      throw EZDRException::CreateFmt(12362, TimeoutText, elapsed, LockWaitTimeout.load());
  }
}

void TZDRReadWriteThreadSyncByCriticalSections::LockWrite() {
  const Cardinal start = TickCount();
  Cardinal last = start;
  const Integer self = CurrentThreadId();
  Int64 elapsed = 0;
  {
    std::lock_guard<std::mutex> hold(FGuard->Section);
    ++FWaitingWriters;
  }
  for (;;) {
    {
      std::lock_guard<std::mutex> hold(FGuard->Section);
      if (FState == 0 || (FState < 0 && FOwnerThread == self)) {
        --FState;
        if (FOwnerThread == -1) FOwnerThread = self;
        --FWaitingWriters;
        return;
      }
    }
    if (WaitTimedOut(start, last, elapsed)) {
      {
        std::lock_guard<std::mutex> hold(FGuard->Section);
        --FWaitingWriters;
      }
      throw EZDRException::CreateFmt(12363, TimeoutText, elapsed, LockWaitTimeout.load());
    }
  }
}

void TZDRReadWriteThreadSyncByCriticalSections::Unlock() {
  std::lock_guard<std::mutex> hold(FGuard->Section);
  if (FState < 0)
    ++FState;
  else if (FState > 0)
    --FState;
  if (FState == 0) FOwnerThread = -1;
}

Integer TZDRReadWriteThreadSyncByCriticalSections::State() const {
  std::lock_guard<std::mutex> hold(FGuard->Section);
  return FState;
}

Integer TZDRReadWriteThreadSyncByCriticalSections::WaitingWriters() const {
  std::lock_guard<std::mutex> hold(FGuard->Section);
  return FWaitingWriters;
}

struct TZDRReadWriteThreadSyncBySingleCriticalSection::TSection {
  std::recursive_mutex Section;
};

TZDRReadWriteThreadSyncBySingleCriticalSection::TZDRReadWriteThreadSyncBySingleCriticalSection()
    : FSection(std::make_unique<TSection>()) {}

TZDRReadWriteThreadSyncBySingleCriticalSection::~TZDRReadWriteThreadSyncBySingleCriticalSection() =
    default;

void TZDRReadWriteThreadSyncBySingleCriticalSection::LockRead() { FSection->Section.lock(); }
void TZDRReadWriteThreadSyncBySingleCriticalSection::LockWrite() { FSection->Section.lock(); }
void TZDRReadWriteThreadSyncBySingleCriticalSection::Unlock() { FSection->Section.unlock(); }
