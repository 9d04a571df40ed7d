/*
 * Checks what sets the temporary database apart: sessions share id 0, tables get generated names,
 * and saving or loading the whole database is refused. The fixture supplies an open database with
 * one session already connected.
 */
#include "engine/storage/temp/TemporaryDatabaseData.h"

#include <gtest/gtest.h>

#include <set>

#include "engine/foundations/ZDRStreams.h"
#include "tests/engine/foundations/RaisedZDRError.h"

#include "tests/engine/storage/temp/TemporaryTestSupport.h"

namespace {

using TemporaryDatabase = TemporaryTest;

TEST_F(TemporaryDatabase, EverySessionHasIdZero) {
  EXPECT_TRUE(Database->Temporary);
  EXPECT_FALSE(Database->InMemory);
  EXPECT_EQ(Database->DatabaseName, "TEMP");
  EXPECT_EQ(Session.SessionID, 0);
  // Starts with id 7 to show that connecting overwrites it with 0.
  TStorageTestSession other(7);
  Database->ConnectSession(other);
  EXPECT_EQ(other.SessionID, 0);
  EXPECT_EQ(Database->GetSessionCount(), 2);
  Database->DisconnectSession(other);
}

TEST_F(TemporaryDatabase, IsFoundAsTheTemporaryDatabase) {
  AddOpenDatabaseData(Database.get());
  // "temp" finds "TEMP", so case does not matter, but the temporary flag must match.
  EXPECT_EQ(FindOpenDatabaseData(false, true, "temp", u""), Database.get());
  EXPECT_EQ(FindOpenDatabaseData(true, false, "TEMP", u""), nullptr);
  // Taken out again so that later tests do not find this database.
  RemoveOpenDatabaseData(Database.get());
}

TEST_F(TemporaryDatabase, TablesGetUniqueGeneratedNames) {
  std::set<WideString> names;
  for (int i = 0; i < 40; ++i) {
    TTempCursor& c = NewCursor();
    c.TableName = u"ignored";
    TZDRTableData* t = Database->CreateTableData(c);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(c.TableName, t->TableName());
    // Searching backwards from position 0 matches only a prefix.
    EXPECT_EQ(t->TableName().rfind(u"TEMPORARY_TABLE_", 0), 0u);
    EXPECT_TRUE(t->Temporary);
    EXPECT_EQ(Database->FindTableData(c), t);
    names.insert(t->TableName());
  }
  EXPECT_EQ(names.size(), 40u);
  EXPECT_EQ(Database->GetTableDatas().size(), 40u);
}

TEST_F(TemporaryDatabase, DatabaseStreamsAreNotSupported) {
  TZDRMemoryStream s;
  RaisedZDRError([&] { Database->SaveToStream(Session, s, 0, 0, 0); }, 10888);
  RaisedZDRError([&] { Database->LoadFromStream(Session, s); }, 10888);
}

}  // namespace
