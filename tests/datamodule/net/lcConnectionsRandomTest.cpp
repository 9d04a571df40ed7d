// Random starts, aborts, restarts and frees of a few connections, checked
// against what each Start may still bring: every Start ends in at most one
// OnDone, the last Start of a living connection in exactly one, a Start
// replaced or freed before its end in none, and a finished, uncancelled
// download holds exactly the bytes the server sent.
// VX_DOWNLOAD_SEED replays a run; VX_DOWNLOAD_STEPS makes it longer.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "datamodule/net/lcConnections.h"
#include "platform/vcl/TestSupport.h"
#include "tests/support/EnvNumber.h"
#include "tests/support/HttpTestServer.h"

namespace {

using namespace std::chrono_literals;

std::string RandomPattern(std::size_t N) {
  std::string s(N, '\0');
  for (std::size_t i = 0; i < N; ++i) s[i] = static_cast<char>((i * 7 + 3) % 251);
  return s;
}

struct TStartRecord {
  std::size_t Slot = 0;
  std::string Path;
  std::size_t Length = 0;  // for /length: the bytes expected
  int Dones = 0;
  bool MayEnd = true;     // false once replaced or freed before its end
  bool MustEnd = false;   // the last Start of a living connection
};

TEST(DownloadRandom, StartsAbortsAndFreesMatchTheModel) {
  const unsigned seed = EnvNumber("VX_DOWNLOAD_SEED", 1234u);
  const unsigned steps = EnvNumber("VX_DOWNLOAD_STEPS", 60u);
  SCOPED_TRACE("VX_DOWNLOAD_SEED=" + std::to_string(seed));
  std::mt19937 random(seed);
  const THttpTestServer& server = THttpTestServer::Get();
  VclTest::Begin();

  constexpr std::size_t kSlots = 3;
  std::vector<std::unique_ptr<TlcURLConnection>> slots(kSlots);
  std::vector<int> current(kSlots, -1);  // the record of the slot's last Start
  std::vector<TStartRecord> records;
  std::map<std::string, int> byUrl;
  bool lateEvent = false;

  auto make = [&](std::size_t Slot) {
    auto c = std::make_unique<TlcURLConnection>();
    TlcURLConnection* self = c.get();
    c->OnDone = [&, self, Slot](TObject* Sender, TMemoryStream* Data) {
      if (slots[Slot].get() != self || Sender != self) {
        lateEvent = true;
        return;
      }
      auto it = byUrl.find(self->StartURL);
      ASSERT_NE(it, byUrl.end());
      TStartRecord& r = records[it->second];
      ++r.Dones;
      EXPECT_TRUE(r.MayEnd) << r.Path;
      EXPECT_FALSE(self->Busy);
      if (r.Length > 0 && !self->Cancelled) {
        EXPECT_EQ(self->ResponseCode, 200) << r.Path;
        EXPECT_EQ(std::string(static_cast<const char*>(Data->Memory()), static_cast<std::size_t>(Data->Size())),
                  RandomPattern(r.Length))
            << r.Path;
        EXPECT_EQ(self->Received, static_cast<Integer>(r.Length));
      }
      if (self->Cancelled) {
        EXPECT_EQ(self->ErrorCode, self->ResponseCode);
      }
    };
    c->OnProgress = [&, self, Slot](TObject*) {
      if (slots[Slot].get() != self) lateEvent = true;
    };
    slots[Slot] = std::move(c);
  };
  for (std::size_t i = 0; i < kSlots; ++i) make(i);

  auto pump = [&](int Ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(Ms);
    do {
      VclTest::RunPostedMessages();
      std::this_thread::sleep_for(1ms);
    } while (std::chrono::steady_clock::now() < until);
  };

  for (unsigned step = 0; step < steps; ++step) {
    const std::size_t slot = random() % kSlots;
    TlcURLConnection& c = *slots[slot];
    switch (random() % 6) {
      case 0:
      case 1:
      case 2: {  // start (replacing any running Start of the slot)
        if (current[slot] >= 0 && records[current[slot]].Dones == 0) records[current[slot]].MayEnd = false;
        TStartRecord r;
        r.Slot = slot;
        switch (random() % 4) {
          case 0: r.Length = 1 + random() % 60000; r.Path = "/length?n=" + std::to_string(r.Length); break;
          case 1: r.Path = "/404"; break;
          case 2: r.Path = "/302"; break;
          default: r.Path = "/slow?steps=" + std::to_string(2 + random() % 6) + "&ms=20&size=50"; break;
        }
        r.Path += std::string(r.Path.find('?') == std::string::npos ? "?" : "&") + "k=" + std::to_string(records.size());
        const std::string url = server.Url(r.Path);
        byUrl[url] = static_cast<int>(records.size());
        current[slot] = static_cast<int>(records.size());
        records.push_back(r);
        c.Start(url);
        EXPECT_TRUE(c.Busy);
        break;
      }
      case 3:  // abort
        c.Abort();
        EXPECT_FALSE(c.Busy);
        EXPECT_TRUE(c.Cancelled);
        break;
      case 4:  // free and make anew
        if (current[slot] >= 0 && records[current[slot]].Dones == 0) records[current[slot]].MayEnd = false;
        current[slot] = -1;
        make(slot);
        break;
      default:
        pump(static_cast<int>(random() % 40));
        break;
    }
  }
  for (std::size_t i = 0; i < kSlots; ++i)
    if (current[i] >= 0) records[current[i]].MustEnd = true;
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  auto allEnded = [&] {
    for (const TStartRecord& r : records)
      if (r.MustEnd && r.Dones == 0) return false;
    return TlcHTTPAsync::RunningCount() == 0;
  };
  while (!allEnded() && std::chrono::steady_clock::now() < deadline) pump(5);
  pump(20);
  for (const TStartRecord& r : records) {
    EXPECT_LE(r.Dones, 1) << r.Path;
    if (r.MustEnd) {
      EXPECT_EQ(r.Dones, 1) << r.Path;
    }
    if (!r.MayEnd) {
      EXPECT_EQ(r.Dones, 0) << r.Path;
    }
  }
  for (std::size_t i = 0; i < kSlots; ++i) EXPECT_FALSE(slots[i]->Busy);
  EXPECT_FALSE(lateEvent);
  slots.clear();
  VclTest::End();
}

}  // namespace
