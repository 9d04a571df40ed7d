#include "engine/components/EngineStartup.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "ComponentsTestSupport.h"
#include "engine/storage/page/Caches.h"
#include "engine/storage/table/DatabaseData.h"
#include "engine/storage/table/IndexManager.h"
#include "platform/win/Process.h"

namespace {

// The state right after start-up; only a process in which nothing has
// started the engine yet shows it (each suite runs in a process of its own).
TEST(EngineStartupTest, StartsWithTheDefaultSessionAndTheTwoSharedDatabases) {
  if (EngineRunning()) {
    GTEST_SKIP() << "the engine was started by an earlier test of this process";
  }
  EXPECT_FALSE(DefaultIndexFactory());
  ASSERT_EQ(GetOpenDatabaseDatas().size(), 0u);

  StartEngine();
  EXPECT_TRUE(EngineRunning());
  ASSERT_EQ(Sessions().Count(), 1);
  TZDRSession* session = Sessions().Items(0);
  EXPECT_EQ(session, DefaultSession());
  EXPECT_EQ(session->SessionName(), "Default");
  EXPECT_TRUE(session->IsDefault());
  EXPECT_FALSE(session->Active());
  EXPECT_EQ(session->DatabaseCount(), 0);
  EXPECT_EQ(session->Owner(), nullptr);

  const std::vector<TZDRDatabaseData*> open = GetOpenDatabaseDatas();
  ASSERT_EQ(open.size(), 2u);
  EXPECT_EQ(open[0]->DatabaseName, "MEMORY");
  EXPECT_TRUE(open[0]->InMemory);
  EXPECT_FALSE(open[0]->Temporary);
  EXPECT_EQ(open[1]->DatabaseName, "TEMP");
  EXPECT_TRUE(open[1]->Temporary);
  EXPECT_FALSE(open[1]->InMemory);

  // The tables of every kind get B-tree indexes from now on.
  EXPECT_TRUE(DefaultIndexFactory());
  // No session is active yet, so the engine handle does not exist.
  RaisedZDRError([] { GetEngineSessionHandle(); }, 20007);
  StartEngine();
  EXPECT_EQ(Sessions().Count(), 1);
  EXPECT_EQ(GetOpenDatabaseDatas().size(), 2u);
}

// A suite of its own: a process of its own.
TEST(EngineFirstUseTest, TheFirstComponentStartsTheEngine) {
  if (EngineRunning()) {
    GTEST_SKIP() << "the engine was started by an earlier test of this process";
  }
  TZDRDatabase db(nullptr);
  EXPECT_TRUE(EngineRunning());
  EXPECT_EQ(db.Session(), DefaultSession());
  EXPECT_EQ(db.SessionName(), "Default");
}

// The end of a process: the sessions close their databases, the databases
// go, then the cache thread. A child process ends through exit() so that
// the shut-down runs there, with an encrypted database still connected, and
// reports what it saw.
TEST(EngineStartupTest, ShutDownClosesTheDatabasesAndEndsTheProcessCleanly) {
  TTestFolder folder("shutdown");
  const AnsiString file = folder / "db.vxm";
  auto encrypt = [](TZDRDatabase& db) {
    db.CryptoParams().SetCryptoAlgorithm(craTwofish_128);
    db.CryptoParams().SetCryptoMode(acmCFB);
    db.CryptoParams().SetPassword("at the end");
  };
  StopCacheManagerThread();
  TChildProcess child([&](TChildProcess& self) {
    {
      TZDRDatabase creator(nullptr);
      creator.SetDatabaseName("ShutdownCreator");
      creator.SetDatabaseFileName(file);
      encrypt(creator);
      creator.CreateDatabase();
    }
    // Left connected, owned by the default session: the engine's end
    // closes and frees it.
    auto* db = new TZDRDatabase(DefaultSession());
    db->SetDatabaseName("ShutdownDb");
    db->SetDatabaseFileName(file);
    encrypt(*db);
    db->AfterDisconnect = [&self](TObject*) {
      // The cache thread still runs while databases close.
      self.Send(CacheManagerThread() != nullptr ? 'd' : 'x');
    };
    db->SetConnected(true);
    AddListedTable(dynamic_cast<TZDRDiskDatabaseData&>(*db->EngineSession()->DatabaseData), u"LastWords");
    db->StartTransaction();
    self.Send('c');
    std::exit(0);
    return 0;
  });
  EXPECT_EQ(child.Receive(), 'c');
  EXPECT_EQ(child.Receive(), 'd');
  EXPECT_EQ(child.Wait(), 0);

  // The file was closed properly: it opens exclusively at once and holds
  // what the child wrote.
  auto db = std::make_unique<TZDRDatabase>(nullptr);
  db->SetDatabaseName("ShutdownAfter");
  db->SetDatabaseFileName(file);
  encrypt(*db);
  db->SetExclusive(true);
  db->SetConnected(true);
  EXPECT_TRUE(db->TableExists(u"LastWords"));
}

}  // namespace
