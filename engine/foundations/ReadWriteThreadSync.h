// Readers/writer synchronizers that guard engine objects shared by threads.
//
// No engine lock waits for ever: the readers/writer form gives up after
// LockWaitTimeout milliseconds (EngineSettings.h) with error 12362 (read) or
// 12363 (write), so that a lock-order mistake shows as an error instead of a
// hung program. Every successful LockRead or LockWrite is paired with exactly
// one Unlock by the same thread; TZDRSyncAccess does the pairing for a scope.
#pragma once

#include <atomic>
#include <memory>

#include "platform/rtl/Types.h"
#include "platform/win/Kernel.h"

class TZDRReadWriteThreadSync {
public:
  virtual ~TZDRReadWriteThreadSync() = default;
  TZDRReadWriteThreadSync(const TZDRReadWriteThreadSync&) = delete;
  TZDRReadWriteThreadSync& operator=(const TZDRReadWriteThreadSync&) = delete;

  virtual void LockRead() = 0;
  virtual void LockWrite() = 0;
  // Releases one hold taken by either of the above.
  virtual void Unlock() = 0;

  // LockWrite when Write is true, else LockRead; release with Unlock.
  static void BeginAccess(TZDRReadWriteThreadSync& Sync, bool Write);

protected:
  TZDRReadWriteThreadSync() = default;
};

// Many readers at once; a waiting writer keeps new readers out, except the
// owner thread (the writer, or the first reader since the lock was last free),
// which may always nest further holds. There is no upgrade from reading to
// writing: a reader asking to write while other holds exist times out.
class TZDRReadWriteThreadSyncByCriticalSections final : public TZDRReadWriteThreadSync {
public:
  // Owner is the object the lock guards; it only documents the call site.
  explicit TZDRReadWriteThreadSyncByCriticalSections(const void* Owner = nullptr);
  ~TZDRReadWriteThreadSyncByCriticalSections() override;

  void LockRead() override { ReadHold(); }
  void LockWrite() override { WriteHold(); }
  void Unlock() override { Release(); }

  // The same, called without the virtual dispatch where the type is known:
  // the grants that meet no other thread are inline, the rest goes out of
  // line.
  [[gnu::always_inline]] void ReadHold() {
    UInt64 word = FWord.load(std::memory_order_relaxed);
    if (word == FreeWord) {
      if (FWord.compare_exchange_weak(word, UInt64(GetCurrentThreadId()) | OneHold, std::memory_order_acquire,
                                      std::memory_order_relaxed))
        return;
    } else if ((word & (WriteBit | ~(OneWaiter - 1))) == 0 && ((word >> HoldShift) & HoldMask) < HoldMask) {
      // Read holds only, nobody waiting to write: one more hold.
      if (FWord.compare_exchange_weak(word, word + OneHold, std::memory_order_acquire, std::memory_order_relaxed))
        return;
    } else if (static_cast<Cardinal>(word) == GetCurrentThreadId() && ((word >> HoldShift) & HoldMask) < HoldMask) {
      // The owner nests further holds of the kind it has, writers waiting
      // or not.
      if (FWord.compare_exchange_weak(word, word + OneHold, std::memory_order_acquire, std::memory_order_relaxed))
        return;
    }
    ReadHoldContended();
  }
  [[gnu::always_inline]] void WriteHold() {
    UInt64 word = FWord.load(std::memory_order_relaxed);
    if (word == FreeWord) {
      if (FWord.compare_exchange_weak(word, UInt64(GetCurrentThreadId()) | OneHold | WriteBit,
                                      std::memory_order_acquire, std::memory_order_relaxed))
        return;
    } else if ((word & WriteBit) != 0 && static_cast<Cardinal>(word) == GetCurrentThreadId() &&
               ((word >> HoldShift) & HoldMask) < HoldMask) {
      if (FWord.compare_exchange_weak(word, word + OneHold, std::memory_order_acquire, std::memory_order_relaxed))
        return;
    }
    WriteHoldContended();
  }
  [[gnu::always_inline]] void Release() {
    UInt64 word = FWord.load(std::memory_order_relaxed);
    const UInt64 holds = (word >> HoldShift) & HoldMask;
    // One of several holds goes: the owner and the waiting writers stay.
    if (holds > 1) {
      if (FWord.compare_exchange_weak(word, word - OneHold, std::memory_order_release, std::memory_order_relaxed))
        return;
    } else if (holds == 1) {
      // The last hold: the lock is free, waiting writers stay counted.
      if (FWord.compare_exchange_weak(word, (word & ~(OneWaiter - 1)) | FreeWord, std::memory_order_release,
                                      std::memory_order_relaxed))
        return;
    }
    ReleaseContended();
  }

  // Snapshots for diagnostics and tests: 0 free, n > 0 read holds, -n nested
  // write holds; and the threads waiting in LockWrite.
  Integer State() const;
  Integer WaitingWriters() const;

private:
  void ReadHoldContended();
  void WriteHoldContended();
  void ReleaseContended();

  // The whole lock is one word, changed by compare-and-swap, so that a grant
  // and a release that meet no contention cost one atomic operation each (a
  // page look-up takes and gives back a read hold on every row of a scan):
  // the low 32 bits are the owner thread, the writer or the first reader
  // since the lock was last free, 0xFFFFFFFF (-1) when free; then the number
  // of holds (21 bits), whether they are write holds (1 bit) and the threads
  // waiting in LockWrite (10 bits).
  static constexpr int HoldShift = 32;
  static constexpr UInt64 HoldMask = (UInt64(1) << 21) - 1;
  static constexpr UInt64 OneHold = UInt64(1) << HoldShift;
  static constexpr UInt64 WriteBit = UInt64(1) << 53;
  static constexpr int WaiterShift = 54;
  static constexpr UInt64 OneWaiter = UInt64(1) << WaiterShift;
  static constexpr UInt64 FreeWord = 0xFFFFFFFF;
  std::atomic<UInt64> FWord;
};

// One re-entrant critical section: reading and writing are the same, and a
// second thread waits without limit.
class TZDRReadWriteThreadSyncBySingleCriticalSection final : public TZDRReadWriteThreadSync {
public:
  TZDRReadWriteThreadSyncBySingleCriticalSection();
  ~TZDRReadWriteThreadSyncBySingleCriticalSection() override;

  void LockRead() override { Enter(); }
  void LockWrite() override { Enter(); }
  void Unlock() override { Leave(); }

  // The same, called without the virtual dispatch where the type is known;
  // a grant and a release that meet no other thread are inline and touch
  // the word once each.
  [[gnu::always_inline]] void Enter() {
    const Cardinal self = GetCurrentThreadId();
    // Only this thread can have stored its own id, so the relaxed look is
    // exact for it.
    Cardinal holder = FOwner.load(std::memory_order_relaxed);
    if ((holder & ~WaitersBit) == self) {
      ++FDepth;
      return;
    }
    if (holder == 0 &&
        FOwner.compare_exchange_weak(holder, self, std::memory_order_acquire, std::memory_order_relaxed)) {
      FDepth = 1;
      return;
    }
    EnterContended(self);
  }
  [[gnu::always_inline]] void Leave() {
    if (--FDepth > 0) return;
    // Only a thread that found the section held may sleep on it, and it
    // says so in the word first.
    if ((FOwner.exchange(0, std::memory_order_release) & WaitersBit) != 0) FOwner.notify_one();
  }

private:
  void EnterContended(Cardinal Self);

  // A re-entrant lock of its own rather than the platform's: the memory
  // manager takes one on every allocation, the pages on re-reads, and the
  // grant that meets no other thread is one compare-and-swap. The holding
  // thread's id, 0 while free, with WaitersBit once a thread may sleep on
  // it. Thread ids stay below 2^22.
  static constexpr Cardinal WaitersBit = 0x80000000u;
  std::atomic<Cardinal> FOwner{0};
  Integer FDepth = 0;  // the holder's nested holds; only the holder touches it
};

// Holds Sync from construction to the end of the scope (the try/finally of a
// BeginAccess and its Unlock). Given one of the two kinds above it calls it
// without the virtual dispatch.
class TZDRSyncAccess {
public:
  TZDRSyncAccess(TZDRReadWriteThreadSync& Sync, bool Write) : FSync(Sync) {
    TZDRReadWriteThreadSync::BeginAccess(Sync, Write);
  }
  [[gnu::always_inline]] TZDRSyncAccess(TZDRReadWriteThreadSyncBySingleCriticalSection& Sync, bool /*Write*/)
      : FSync(Sync), FKind(TKind::Single) {
    Sync.Enter();
  }
  [[gnu::always_inline]] TZDRSyncAccess(TZDRReadWriteThreadSyncByCriticalSections& Sync, bool Write)
      : FSync(Sync), FKind(TKind::ReadersWriter) {
    if (Write)
      Sync.WriteHold();
    else
      Sync.ReadHold();
  }
  [[gnu::always_inline]] ~TZDRSyncAccess() {
    switch (FKind) {
      case TKind::Single:
        static_cast<TZDRReadWriteThreadSyncBySingleCriticalSection&>(FSync).Leave();
        break;
      case TKind::ReadersWriter:
        static_cast<TZDRReadWriteThreadSyncByCriticalSections&>(FSync).Release();
        break;
      default:
        FSync.Unlock();
        break;
    }
  }
  TZDRSyncAccess(const TZDRSyncAccess&) = delete;
  TZDRSyncAccess& operator=(const TZDRSyncAccess&) = delete;

private:
  enum class TKind : Byte { Any, Single, ReadersWriter };
  TZDRReadWriteThreadSync& FSync;
  TKind FKind = TKind::Any;
};
