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

  void LockRead() override;
  void LockWrite() override;
  void Unlock() override;

  // Snapshots for diagnostics and tests: 0 free, n > 0 read holds, -n nested
  // write holds; and the threads waiting in LockWrite.
  Integer State() const;
  Integer WaitingWriters() const;

private:
  // The whole lock is one word, changed by compare-and-swap, so that a grant
  // and a release that meet no contention cost one atomic operation each (a
  // page look-up takes and gives back a read hold on every row of a scan):
  // the low 32 bits are the owner thread, the writer or the first reader
  // since the lock was last free, 0xFFFFFFFF (-1) when free; then the number
  // of holds (21 bits), whether they are write holds (1 bit) and the threads
  // waiting in LockWrite (10 bits).
  std::atomic<UInt64> FWord;
};

// One re-entrant critical section: reading and writing are the same, and a
// second thread waits without limit.
class TZDRReadWriteThreadSyncBySingleCriticalSection final : public TZDRReadWriteThreadSync {
public:
  TZDRReadWriteThreadSyncBySingleCriticalSection();
  ~TZDRReadWriteThreadSyncBySingleCriticalSection() override;

  void LockRead() override;
  void LockWrite() override;
  void Unlock() override;

private:
  // A re-entrant lock of its own rather than the platform's: the memory
  // manager takes one on every allocation, the pages on re-reads, and the
  // grant that meets no other thread is one compare-and-swap. The holding
  // thread's id, 0 while free; a waiter sleeps on it.
  std::atomic<Cardinal> FOwner{0};
  Integer FDepth = 0;  // the holder's nested holds; only the holder touches it
};

// Holds Sync from construction to the end of the scope (the try/finally of a
// BeginAccess and its Unlock).
class TZDRSyncAccess {
public:
  TZDRSyncAccess(TZDRReadWriteThreadSync& Sync, bool Write) : FSync(Sync) {
    TZDRReadWriteThreadSync::BeginAccess(Sync, Write);
  }
  ~TZDRSyncAccess() { FSync.Unlock(); }
  TZDRSyncAccess(const TZDRSyncAccess&) = delete;
  TZDRSyncAccess& operator=(const TZDRSyncAccess&) = delete;

private:
  TZDRReadWriteThreadSync& FSync;
};
