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

}  // namespace

void TZDRReadWriteThreadSync::BeginAccess(TZDRReadWriteThreadSync& Sync, bool Write) {
  if (Write)
    Sync.LockWrite();
  else
    Sync.LockRead();
}

namespace {

constexpr int LockHoldShift = 32;
constexpr UInt64 LockHoldMask = (UInt64(1) << 21) - 1;
constexpr UInt64 LockWriteBit = UInt64(1) << 53;
constexpr int LockWaiterShift = 54;

struct TLockWord {
  Cardinal Owner;
  Integer State;  // 0 free; n > 0 read holds; -n nested write holds
  Integer Waiting;

  explicit TLockWord(UInt64 Word)
      : Owner(static_cast<Cardinal>(Word)),
        State(static_cast<Integer>((Word >> LockHoldShift) & LockHoldMask) * ((Word & LockWriteBit) != 0 ? -1 : 1)),
        Waiting(static_cast<Integer>(Word >> LockWaiterShift)) {}

  UInt64 Pack() const {
    const UInt64 holds = static_cast<UInt64>(State < 0 ? -State : State);
    return UInt64(Owner) | (holds << LockHoldShift) | (State < 0 ? LockWriteBit : 0) |
           (static_cast<UInt64>(Waiting) << LockWaiterShift);
  }
};

}  // namespace

TZDRReadWriteThreadSyncByCriticalSections::TZDRReadWriteThreadSyncByCriticalSections(const void*)
    : FWord(FreeWord) {}

TZDRReadWriteThreadSyncByCriticalSections::~TZDRReadWriteThreadSyncByCriticalSections() = default;

void TZDRReadWriteThreadSyncByCriticalSections::ReadHoldContended() {
  // The clock is read only once a grant was refused: most locks are had at
  // the first try, on every page of every read.
  Cardinal start = 0;
  Cardinal last = 0;
  bool waiting = false;
  const Cardinal self = GetCurrentThreadId();
  Int64 elapsed = 0;
  UInt64 word = FWord.load(std::memory_order_relaxed);
  for (;;) {
    TLockWord lock(word);
    if ((lock.State >= 0 && lock.Waiting == 0) || lock.Owner == self) {
      if (lock.State < 0) {
        --lock.State;
      } else {
        ++lock.State;
        if (lock.Owner == NoThread) lock.Owner = self;
      }
      if (FWord.compare_exchange_weak(word, lock.Pack(), std::memory_order_acquire, std::memory_order_relaxed))
        return;
      continue;  // the word changed under us: decide again on the new one
    }
    StartWaiting(waiting, start, last);
    if (WaitTimedOut(start, last, elapsed))
      throw EZDRException::CreateFmt(12362, TimeoutText, elapsed, LockWaitTimeout.load());
    word = FWord.load(std::memory_order_relaxed);
  }
}

void TZDRReadWriteThreadSyncByCriticalSections::WriteHoldContended() {
  Cardinal start = 0;
  Cardinal last = 0;
  bool waiting = false;
  const Cardinal self = GetCurrentThreadId();
  Int64 elapsed = 0;
  UInt64 word = FWord.fetch_add(OneWaiter, std::memory_order_relaxed) + OneWaiter;
  for (;;) {
    TLockWord lock(word);
    if (lock.State == 0 || (lock.State < 0 && lock.Owner == self)) {
      --lock.State;
      if (lock.Owner == NoThread) lock.Owner = self;
      --lock.Waiting;
      if (FWord.compare_exchange_weak(word, lock.Pack(), std::memory_order_acquire, std::memory_order_relaxed))
        return;
      continue;
    }
    StartWaiting(waiting, start, last);
    if (WaitTimedOut(start, last, elapsed)) {
      FWord.fetch_sub(OneWaiter, std::memory_order_relaxed);
      throw EZDRException::CreateFmt(12363, TimeoutText, elapsed, LockWaitTimeout.load());
    }
    word = FWord.load(std::memory_order_relaxed);
  }
}

void TZDRReadWriteThreadSyncByCriticalSections::ReleaseContended() {
  UInt64 word = FWord.load(std::memory_order_relaxed);
  for (;;) {
    TLockWord lock(word);
    if (lock.State < 0)
      ++lock.State;
    else if (lock.State > 0)
      --lock.State;
    if (lock.State == 0) lock.Owner = NoThread;
    if (FWord.compare_exchange_weak(word, lock.Pack(), std::memory_order_release, std::memory_order_relaxed))
      return;
  }
}

Integer TZDRReadWriteThreadSyncByCriticalSections::State() const {
  return TLockWord(FWord.load(std::memory_order_acquire)).State;
}

Integer TZDRReadWriteThreadSyncByCriticalSections::WaitingWriters() const {
  return TLockWord(FWord.load(std::memory_order_acquire)).Waiting;
}

TZDRReadWriteThreadSyncBySingleCriticalSection::TZDRReadWriteThreadSyncBySingleCriticalSection() = default;

TZDRReadWriteThreadSyncBySingleCriticalSection::~TZDRReadWriteThreadSyncBySingleCriticalSection() =
    default;

void TZDRReadWriteThreadSyncBySingleCriticalSection::EnterContended(Cardinal Self) {
  Cardinal holder = FOwner.load(std::memory_order_relaxed);
  bool slept = false;
  for (;;) {
    if (holder == 0) {
      // Once woken, taken with the bit: other threads may still sleep on
      // the word, and the release must wake the next of them.
      if (FOwner.compare_exchange_weak(holder, slept ? Self | WaitersBit : Self, std::memory_order_acquire,
                                       std::memory_order_relaxed)) {
        FDepth = 1;
        return;
      }
      continue;
    }
    if ((holder & WaitersBit) == 0) {
      if (!FOwner.compare_exchange_weak(holder, holder | WaitersBit, std::memory_order_relaxed,
                                        std::memory_order_relaxed))
        continue;
      holder |= WaitersBit;
    }
    FOwner.wait(holder, std::memory_order_relaxed);
    slept = true;
    holder = FOwner.load(std::memory_order_relaxed);
  }
}
