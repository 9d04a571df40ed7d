// A scan of a disk table many times larger than the page caches' size limit:
// after every step the table's cache and the database cache above it hold
// no more than the limit plus their pinned pages, by their own counters,
// with no trim pass to help (the trim thread is kept from trimming), and
// every row and BLOB read is the one written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "engine/foundations/EngineSettings.h"
#include "engine/storage/page/Caches.h"
#include "tests/engine/foundations/SettingScope.h"
#include "tests/engine/storage/disk/DiskTableDataTestSupport.h"

namespace disktable_test {
namespace {

class DiskTableBoundedCacheTest : public DiskTableDataTest {
protected:
  static std::string NameOf(Integer ID) { return "row" + std::to_string(ID * 7919); }
  static std::string BlobOf(Integer ID) { return std::string(2500, static_cast<char>('a' + ID % 26)) + NameOf(ID); }
};

TEST_F(DiskTableBoundedCacheTest, AScanLargerThanTheLimitKeepsEachCacheWithinItAndReadsEveryRow) {
  constexpr Integer Rows = 4000;
  constexpr Int64 Limit = 8 * 4096;
  // No trim by memory or age meanwhile, and no limit while writing.
  TSettingScope<Int64> noTrimByMemory(CacheTrimMemory, INT64_MAX);
  TSettingScope<Integer> noTrimByAge(CachePageMaxAge, 0x7fffffff);
  TSettingScope<Int64> limit(CacheSizeLimit, 0);
  CreatePeople(*Db, S1);
  TDiskTestCursor& cursor = OpenCursor(S1);
  S1.Transaction = TZDROwned<TZDRTransaction>(new TZDRTransaction(&S1, Db.get()), [](TZDRTransaction* T) { delete T; });
  for (Integer id = 1; id <= Rows; ++id)
    InsertRow(cursor, id, NameOf(id), id % 10 == 0 ? std::optional<std::string>(BlobOf(id)) : std::nullopt);
  S1.Transaction->Commit(false);
  S1.Transaction.reset();

  TZDRTableCache* table = cursor.Table().Cache();
  ASSERT_NE(table, nullptr);
  TZDRCache* database = table->GetParentCache();
  // Without a limit the written table stays cached: it is many times the
  // limit about to be set.
  ASSERT_GT(table->CachedPageBytes(), 8 * Limit);

  CacheSizeLimit = Limit;
  table->Clear();
  if (database) database->Clear();
  auto within = [&](const TZDRCache& Cache, const char* Which, Integer ID) {
    const Int64 held = Cache.CachedPageBytes();
    const Int64 pinned = Cache.PinnedPageBytes();
    EXPECT_LE(held, Limit + pinned) << Which << " cache at row " << ID;
    // Beside the list, the spares kept for the next reads: a batch's worth.
    const Int64 spares = Cache.SparePageCount() * 4096;
    EXPECT_LE(spares, Limit / 8 + 4096) << Which << " cache's spares at row " << ID;
    return held <= Limit + pinned && spares <= Limit / 8 + 4096;
  };
  const auto fresh = [&] { return table->FreshPageCount() + (database ? database->FreshPageCount() : 0); };
  const Int64 freshBefore = fresh();
  Int64 most = 0;
  Integer read = 0;
  cursor.Bof = true;
  cursor.Eof = false;
  for (Byte status = cursor.Table().GetRecord(cursor, grmNext); status == 0;
       status = cursor.Table().GetRecord(cursor, grmNext)) {
    cursor.Bof = false;
    const Integer id = GetInt(cursor, 0);
    ++read;
    ASSERT_EQ(id, read) << "the rows come in the order written";
    ASSERT_EQ(GetText(cursor, 1), NameOf(id));
    if (id % 10 == 0) ASSERT_EQ(ReadBLOB(cursor, 2), BlobOf(id)) << "row " << id;
    most = std::max(most, table->CachedPageBytes());
    ASSERT_TRUE(within(*table, "table", id));
    if (database) ASSERT_TRUE(within(*database, "database", id));
  }
  EXPECT_EQ(read, Rows);
  // The scan filled the cache up to its limit, no further.
  EXPECT_GT(most, Limit / 2);
  EXPECT_LE(most, Limit + 4 * 4096);
  // The pages leaving the caches made the later ones: fresh memory only
  // for about what the two caches hold at once, of the more than 64 pages
  // the scan read.
  EXPECT_LE(fresh() - freshBefore, 3 * Limit / 4096);
}

}  // namespace
}  // namespace disktable_test
