#include "engine/foundations/ReadWriteThreadSync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <random>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "engine/foundations/EngineSettings.h"
#include "engine/foundations/ZDRException.h"

namespace {

using namespace std::chrono_literals;

// Tests that expect a time-out lower the wait so that nothing waits 10 s;
// the others keep the full wait, which a correct lock never reaches.
class ReadWriteThreadSync : public ::testing::Test {
protected:
  void TearDown() override { LockWaitTimeout = Saved; }
  static void ShortTimeout() { LockWaitTimeout = 30; }

  const Integer Saved = LockWaitTimeout.load();
  TZDRReadWriteThreadSyncByCriticalSections Sync{nullptr};
};

template <typename Pred>
void WaitUntil(Pred pred) {
  while (!pred()) std::this_thread::yield();
}

// Runs F on another thread and answers the native error it raised (0 when
// none); whatever F took is released there.
template <typename F>
Integer OnOtherThread(F f) {
  Integer code = 0;
  std::thread t([&] {
    try {
      f();
    } catch (const EZDRException& e) {
      code = e.NativeError;
    }
  });
  t.join();
  return code;
}

// The elapsed time of a time-out message, checked against the full text.
long ElapsedOf(const EZDRException& e, Integer code, Integer timeout) {
  const std::string head = "Error - critical section timeout exceeded. Elapsed time, ms = ";
  const std::string tail = ". Maximum wait time, ms = " + std::to_string(timeout) +
                           ". - Native error: " + std::to_string(code);
  const std::string message = e.Message();
  const bool framed = message.size() > head.size() + tail.size() && message.rfind(head, 0) == 0 &&
                      message.compare(message.size() - tail.size(), tail.size(), tail) == 0;
  const std::string digits =
      framed ? message.substr(head.size(), message.size() - head.size() - tail.size()) : "";
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) {
    ADD_FAILURE() << "unexpected message: " << message;
    return -1;
  }
  return std::stol(digits);
}

TEST_F(ReadWriteThreadSync, BeginAccessPicksTheHoldAndUnlockReleasesIt) {
  TZDRReadWriteThreadSync::BeginAccess(Sync, false);
  EXPECT_EQ(Sync.State(), 1);
  Sync.Unlock();
  TZDRReadWriteThreadSync::BeginAccess(Sync, true);
  EXPECT_EQ(Sync.State(), -1);
  Sync.Unlock();
  EXPECT_EQ(Sync.State(), 0);
  {
    TZDRSyncAccess hold(Sync, true);
    EXPECT_EQ(Sync.State(), -1);
  }
  EXPECT_EQ(Sync.State(), 0);
}

TEST_F(ReadWriteThreadSync, ReadersShareTheLock) {
  Sync.LockRead();
  EXPECT_EQ(OnOtherThread([&] {
              Sync.LockRead();
              EXPECT_EQ(Sync.State(), 2);
              Sync.Unlock();
            }),
            0);
  Sync.Unlock();
  EXPECT_EQ(Sync.State(), 0);
}

TEST_F(ReadWriteThreadSync, WaitingWriterGoesBeforeNewReadersButNotBeforeTheOwner) {
  std::atomic<bool> releaseSecondReader{false}, secondReaderIn{false};
  std::atomic<bool> writerIn{false}, releaseWriter{false}, lateReaderCalling{false},
      lateReaderIn{false}, lateReaderAfterWriter{false};

  Sync.LockRead();  // this thread is the first reader, the owner
  std::thread secondReader([&] {
    Sync.LockRead();
    secondReaderIn = true;
    WaitUntil([&] { return releaseSecondReader.load(); });
    Sync.Unlock();
  });
  WaitUntil([&] { return secondReaderIn.load(); });

  std::thread writer([&] {
    Sync.LockWrite();
    writerIn = true;
    WaitUntil([&] { return releaseWriter.load(); });
    Sync.Unlock();
  });
  WaitUntil([&] { return Sync.WaitingWriters() == 1; });

  std::thread lateReader([&] {
    lateReaderCalling = true;
    Sync.LockRead();
    lateReaderAfterWriter = writerIn.load();
    lateReaderIn = true;
    Sync.Unlock();
  });
  WaitUntil([&] { return lateReaderCalling.load(); });
  std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(lateReaderIn);
  EXPECT_FALSE(writerIn);

  // The owner nests another read although a writer waits.
  Sync.LockRead();
  EXPECT_EQ(Sync.State(), 3);
  Sync.Unlock();

  Sync.Unlock();
  releaseSecondReader = true;
  WaitUntil([&] { return writerIn.load(); });
  EXPECT_EQ(Sync.State(), -1);
  EXPECT_FALSE(lateReaderIn);
  releaseWriter = true;
  secondReader.join();
  writer.join();
  lateReader.join();
  EXPECT_TRUE(lateReaderAfterWriter);
  EXPECT_EQ(Sync.State(), 0);
  EXPECT_EQ(Sync.WaitingWriters(), 0);
}

TEST_F(ReadWriteThreadSync, WriterNestsReadsAndWritesAndNeedsAsManyUnlocks) {
  ShortTimeout();
  Sync.LockWrite();
  Sync.LockRead();
  Sync.LockWrite();
  EXPECT_EQ(Sync.State(), -3);
  Sync.Unlock();
  Sync.Unlock();
  EXPECT_EQ(Sync.State(), -1);
  EXPECT_EQ(OnOtherThread([&] { Sync.LockRead(); }), 12362);
  EXPECT_EQ(OnOtherThread([&] { Sync.LockWrite(); }), 12363);
  EXPECT_EQ(Sync.State(), -1);
  EXPECT_EQ(Sync.WaitingWriters(), 0);
  Sync.Unlock();
  EXPECT_EQ(Sync.State(), 0);
  EXPECT_EQ(OnOtherThread([&] {
              Sync.LockWrite();
              Sync.Unlock();
            }),
            0);
}

TEST_F(ReadWriteThreadSync, NoUpgradeFromReadToWrite) {
  ShortTimeout();
  Sync.LockRead();
  try {
    Sync.LockWrite();
    FAIL() << "upgrade granted";
  } catch (const EZDRException& e) {
    EXPECT_EQ(e.NativeError, 12363);
    EXPECT_GT(ElapsedOf(e, 12363, 30), 30);
  }
  // The read hold stays, and the gave-up writer no longer keeps readers out.
  EXPECT_EQ(Sync.State(), 1);
  EXPECT_EQ(Sync.WaitingWriters(), 0);
  EXPECT_EQ(OnOtherThread([&] {
              Sync.LockRead();
              Sync.Unlock();
            }),
            0);
  // Not the owner either: a second reader cannot write while this one reads.
  EXPECT_EQ(OnOtherThread([&] {
              Sync.LockRead();
              struct Release {
                TZDRReadWriteThreadSync& s;
                ~Release() { s.Unlock(); }
              } release{Sync};
              Sync.LockWrite();
            }),
            12363);
  EXPECT_EQ(Sync.State(), 1);
  Sync.Unlock();
  EXPECT_EQ(Sync.State(), 0);
}

TEST_F(ReadWriteThreadSync, ReadTimesOutAgainstAnotherWriterAndChangesNothing) {
  ShortTimeout();
  std::atomic<bool> held{false}, release{false};
  std::thread writer([&] {
    Sync.LockWrite();
    held = true;
    WaitUntil([&] { return release.load(); });
    Sync.Unlock();
  });
  WaitUntil([&] { return held.load(); });
  try {
    Sync.LockRead();
    FAIL() << "read granted while another thread writes";
  } catch (const EZDRException& e) {
    EXPECT_EQ(e.NativeError, 12362);
    EXPECT_GT(ElapsedOf(e, 12362, 30), 30);
  }
  EXPECT_EQ(Sync.State(), -1);
  release = true;
  writer.join();
  EXPECT_EQ(Sync.State(), 0);
  // The owner was cleared with the last hold: this thread may now write.
  Sync.LockWrite();
  Sync.Unlock();
}

TEST_F(ReadWriteThreadSync, WritersExcludeEveryoneUnderLoad) {
  constexpr int Threads = 6, Rounds = 300;
  long counter = 0;  // guarded by Sync
  std::atomic<int> badReads{0};
  std::vector<std::thread> pool;
  for (int t = 0; t < Threads; ++t)
    pool.emplace_back([&, t] {
      for (int i = 0; i < Rounds; ++i) {
        if ((i + t) % 3 == 0) {
          TZDRSyncAccess hold(Sync, false);
          if (Sync.State() <= 0) ++badReads;
          (void)counter;
        } else {
          TZDRSyncAccess hold(Sync, true);
          if (Sync.State() != -1) ++badReads;
          ++counter;
        }
      }
    });
  for (auto& t : pool) t.join();
  long writes = 0;
  for (int t = 0; t < Threads; ++t)
    for (int i = 0; i < Rounds; ++i) writes += (i + t) % 3 != 0;
  EXPECT_EQ(counter, writes);
  EXPECT_EQ(badReads, 0);
  EXPECT_EQ(Sync.State(), 0);
}

TEST(ReadWriteThreadSyncBySingleCriticalSection, ReentrantAndExclusiveForReadsToo) {
  TZDRReadWriteThreadSyncBySingleCriticalSection sync;
  std::atomic<bool> calling{false}, in{false};
  sync.LockRead();
  sync.LockWrite();
  std::thread other([&] {
    calling = true;
    sync.LockRead();
    in = true;
    sync.Unlock();
  });
  WaitUntil([&] { return calling.load(); });
  std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(in);
  sync.Unlock();
  std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(in) << "one Unlock released two holds";
  sync.Unlock();
  other.join();
  EXPECT_TRUE(in);
}

// Threads take random holds: a writer nests reads and writes at random
// depths, a reader takes one read (a non-owner's nested read may wait on a
// writer for ever, as the lock's rules say). Under every hold the state the
// lock reports and who is inside must agree: a write hold alone, read holds
// beside no writer. The re-entrant section guards a plain counter the same
// way. VX_RW_LOCK_SEED replays a seed.
TEST_F(ReadWriteThreadSync, RandomNestedHoldsOfManyThreadsKeepWritersAlone) {
  const char* seedText = std::getenv("VX_RW_LOCK_SEED");
  const unsigned seed = seedText != nullptr ? static_cast<unsigned>(std::strtoul(seedText, nullptr, 10)) : 20261218u;
  SCOPED_TRACE(testing::Message() << "VX_RW_LOCK_SEED=" << seed);
  constexpr int Threads = 5, Rounds = 400;
  std::atomic<int> writersInside{0}, readersInside{0}, bad{0};
  TZDRReadWriteThreadSyncBySingleCriticalSection section;
  long guarded = 0;  // under section
  std::vector<std::thread> pool;
  for (int t = 0; t < Threads; ++t)
    pool.emplace_back([&, t] {
      std::mt19937 random(seed + static_cast<unsigned>(t));
      for (int i = 0; i < Rounds; ++i) {
        if (std::uniform_int_distribution<int>(0, 2)(random) == 0) {
          TZDRSyncAccess hold(Sync, false);
          ++readersInside;
          if (Sync.State() <= 0 || writersInside.load() != 0) ++bad;
          --readersInside;
        } else {
          const int depth = std::uniform_int_distribution<int>(1, 4)(random);
          Sync.LockWrite();
          ++writersInside;
          for (int d = 1; d < depth; ++d) TZDRReadWriteThreadSync::BeginAccess(Sync, random() % 2 == 0);
          if (Sync.State() != -depth || writersInside.load() != 1 || readersInside.load() != 0) ++bad;
          for (int d = 1; d < depth; ++d) Sync.Unlock();
          --writersInside;
          Sync.Unlock();
        }
        const int nest = std::uniform_int_distribution<int>(1, 3)(random);
        for (int d = 0; d < nest; ++d) section.LockWrite();
        ++guarded;
        for (int d = 0; d < nest; ++d) section.Unlock();
      }
    });
  for (auto& t : pool) t.join();
  EXPECT_EQ(bad.load(), 0);
  EXPECT_EQ(Sync.State(), 0);
  EXPECT_EQ(Sync.WaitingWriters(), 0);
  EXPECT_EQ(guarded, long(Threads) * Rounds);
}

}  // namespace
