// The picture download queue against a model, with scripts/http-test-server
// answering: random batches of addresses (pictures, missing ones, redirect
// chains of 1 to 6 hops, repeats) queued, started, stopped and pumped; the
// counters stay in their bounds at every step, and after the last start
// every address queued since the last stop has ended as the model says:
// cached when it is a picture reached in at most four redirects, failed
// otherwise, with nothing left running or counted.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>

#include "datamodule/net/lcConnections.h"
#include "platform/rtl/Classes.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/TestSupport.h"
#include "sections/mail/MailImageCache.h"
#include "tests/support/EnvNumber.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/TestFolder.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

std::string Encoded(const std::string& Path) {
  std::string out;
  for (char c : Path) {
    switch (c) {
      case '?': out += "%3F"; break;
      case '&': out += "%26"; break;
      case '=': out += "%3D"; break;
      case '%': out += "%25"; break;
      default: out += c;
    }
  }
  return out;
}

TEST(MailImageQueueRandom, QueueStartStopAndEndsMatchTheModel) {
  const unsigned seed = EnvNumber("VX_IMAGE_QUEUE_SEED", 4321u);
  const unsigned steps = EnvNumber("VX_IMAGE_QUEUE_STEPS", 40u);
  SCOPED_TRACE("VX_IMAGE_QUEUE_SEED=" + std::to_string(seed));
  std::mt19937 random(seed);
  const THttpTestServer& server = THttpTestServer::Get();
  TTestFolder folder("imagequeue");
  fs::create_directories(folder / "cache");
  VclTest::Begin();
  {
    TComponent owner(nullptr);
    TMailImageDownloads queue(&owner, (folder / "cache").c_str());
    // The pool: the address and whether it ends in the cache.
    std::vector<std::pair<std::string, bool>> pool;
    const std::string run = std::to_string(seed) + "-" + std::to_string(::getpid());
    for (int i = 0; i < 30; ++i) {
      const std::string picture = "/png/q" + run + "-" + std::to_string(i) + ".png?w=3&h=2";
      switch (i % 3) {
        case 0: pool.emplace_back(server.Url(picture), true); break;
        case 1: pool.emplace_back(server.Url("/404?q" + run + "-" + std::to_string(i)), false); break;
        default: {
          const int hops = 1 + i % 6;
          std::string path = picture;
          for (int h = 0; h < hops; ++h) path = "/302?to=" + Encoded(path);
          pool.emplace_back(server.Url(path), hops <= 4);
        }
      }
    }
    std::map<std::string, int> cached, failed;
    queue.OnPictureCached = [&](const AnsiString& A) { ++cached[A]; };
    queue.OnPictureFailed = [&](const AnsiString& A) { ++failed[A]; };
    std::set<std::string> pending;  // queued since the last stop

    auto checkBounds = [&] {
      ASSERT_GE(queue.ActiveDownloads, 0);
      ASSERT_LE(queue.ActiveDownloads, TMailImageDownloads::SlotCount);
      ASSERT_GE(queue.RemainingDownloads, 0);
      ASSERT_GE(queue.QueuedTotal, 0);
      ASSERT_LE(queue.DownloadQueue.size(), pool.size());
      Integer busy = 0;
      for (const auto& slot : queue.DownloadSlots) busy += slot && slot->Busy ? 1 : 0;
      ASSERT_EQ(busy, queue.ActiveDownloads);
    };
    auto pump = [&](int Rounds) {
      for (int r = 0; r < Rounds; ++r) {
        VclTest::RunPostedMessages();
        VclTest::AdvanceClock(10);
        std::this_thread::sleep_for(1ms);
      }
    };
    for (unsigned step = 0; step < steps; ++step) {
      switch (random() % 4) {
        case 0: {
          std::vector<AnsiString> batch;
          for (unsigned n = 1 + random() % 5; n > 0; --n) {
            const auto& entry = pool[random() % pool.size()];
            batch.push_back(entry.first);
            pending.insert(entry.first);
          }
          queue.EnqueueImageDownloads(batch);
          break;
        }
        case 1: queue.StartDownloads(); break;
        case 2:
          if (random() % 3 == 0) {
            queue.Stop();
            pending.clear();
            EXPECT_TRUE(queue.DownloadQueue.empty());
            EXPECT_EQ(queue.RemainingDownloads, 0);
          }
          break;
        default: pump(1 + static_cast<int>(random() % 30));
      }
      checkBounds();
      if (HasFatalFailure()) break;
    }
    // Whatever ends before the last start still counts; what ends after it
    // is what the model judges.
    const std::map<std::string, int> cachedBefore = cached, failedBefore = failed;
    queue.StartDownloads();
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while ((queue.ActiveDownloads > 0 || queue.RemainingDownloads > 0) && std::chrono::steady_clock::now() < deadline)
      pump(1);
    checkBounds();
    EXPECT_EQ(queue.ActiveDownloads, 0);
    EXPECT_EQ(queue.RemainingDownloads, 0);
    EXPECT_TRUE(queue.DownloadQueue.empty());
    EXPECT_FALSE(queue.Timer1->Enabled());
    EXPECT_EQ(queue.StopImageIndex, 2);
    for (const auto& [address, ok] : pool) {
      if (pending.count(address) == 0) continue;
      const int wasCached = cachedBefore.count(address) ? cachedBefore.at(address) : 0;
      const int wasFailed = failedBefore.count(address) ? failedBefore.at(address) : 0;
      const bool endedNow = (cached[address] > wasCached) || (failed[address] > wasFailed);
      const bool endedEarlier = wasCached + wasFailed > 0;
      ASSERT_TRUE(endedNow || endedEarlier) << address;
      if (ok) {
        EXPECT_GT(cached[address], 0) << address;
        EXPECT_TRUE(fs::exists(CacheFilePath((folder / "cache").c_str(), address).c_str())) << address;
      } else {
        EXPECT_GT(failed[address], 0) << address;
        EXPECT_EQ(cached[address], 0) << address;
      }
    }
    // Workers of aborted downloads end before the queue goes.
    const auto end = std::chrono::steady_clock::now() + 30s;
    while (TlcHTTPAsync::RunningCount() > 0 && std::chrono::steady_clock::now() < end) pump(1);
  }
  VclTest::RunPostedMessages();
  VclTest::End();
}

}  // namespace
