// The table's change stamp read by other threads, without any lock, while a
// writer publishes row after row: every stamp seen is one the writer
// published (or the one before its first), never words of two of them.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>
#include <tuple>
#include <vector>

#include "tests/engine/storage/disk/DiskTableDataTestSupport.h"
#include "tests/support/EnvNumber.h"

namespace disktable_test {
namespace {

using TStampKey = std::tuple<Cardinal, Byte, Byte, Byte, double>;

// Everything but the write-in-progress flag, which the publish sets and
// clears around the same stamp.
TStampKey StampKey(const TZDRTableChangeStamp& S) {
  return {S.ChangeCount, S.StructureChangeCount, S.Reserved, S.LastOperation, S.LastChangeTime};
}

class DiskChangeStampThreads : public DiskTableDataTest {};

TEST_F(DiskChangeStampThreads, ReadersOfTheStampNeverSeeATornOne) {
  const Integer rows = static_cast<Integer>(EnvNumber("VX_STAMP_THREADS_ROWS", 120));
  CreatePeople(*Db, S1);
  Connect(*Db, S2);
  TDiskTestCursor& writer = OpenCursor(S1);
  TDiskTestCursor& reader = OpenCursor(S2);
  TZDRDiskTableData& table = writer.Table();

  std::mutex publishedLock;
  std::map<Cardinal, TStampKey> published;
  {
    TZDRTableChangeStamp first;
    table.GetChangeStamp(first);
    published[first.ChangeCount] = StampKey(first);
  }
  std::atomic<bool> done{false};
  std::vector<std::vector<TZDRTableChangeStamp>> seen(2);
  std::vector<std::thread> readers;
  for (size_t r = 0; r < seen.size(); ++r) {
    readers.emplace_back([&, r] {
      TZDRTableChangeStamp last;
      while (!done.load(std::memory_order_acquire)) {
        TZDRTableChangeStamp s;
        reader.Table().GetChangeStamp(s);
        if (seen[r].empty() || !(StampKey(s) == StampKey(last))) seen[r].push_back(s);
        last = s;
      }
    });
  }
  for (Integer i = 1; i <= rows; ++i) {
    InsertRow(writer, i, "row" + std::to_string(i));
    const TZDRTableChangeStamp now = table.ChangeStamp();
    std::lock_guard<std::mutex> guard(publishedLock);
    published[now.ChangeCount] = StampKey(now);
  }
  done.store(true, std::memory_order_release);
  for (auto& t : readers) t.join();

  size_t distinct = 0;
  for (const auto& list : seen) {
    distinct += list.size();
    for (const TZDRTableChangeStamp& s : list) {
      auto it = published.find(s.ChangeCount);
      ASSERT_NE(it, published.end()) << "a change count nobody published: " << s.ChangeCount;
      EXPECT_TRUE(it->second == StampKey(s)) << "the stamp of change " << s.ChangeCount << " mixes two stamps";
    }
  }
  EXPECT_GT(distinct, 2u) << "the readers saw the stamp move";
  TZDRTableChangeStamp last;
  reader.Table().GetChangeStamp(last);
  EXPECT_TRUE(StampKey(last) == StampKey(table.ChangeStamp())) << "after the writer, its last stamp";
}

}  // namespace
}  // namespace disktable_test
