/*
 * Checks the state and default behaviour a session inherits from its base class, using a minimal
 * concrete subclass whose overrides are mostly empty or return fixed values. Connecting only flips
 * a flag and the session id, so no database is opened. The tests then look at the initial fields,
 * the operations left to the base, the named sequence values kept on the session, and what remains
 * in the object's memory after destruction. Each test builds its own session, so no state passes
 * between them.
 */
#include "engine/sessions/BaseSession.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/foundations/ZDRException.h"
#include "tests/engine/sql/SqlTestSupport.h"

namespace {

// A session that connects by taking the next id, as the database data does.
class TTestSession : public TZDRBaseSession {
public:
  // Disconnects here because virtual calls made once the base destructor is running no longer
  // reach this class's overrides.
  ~TTestSession() override { SetConnected(false); }
  bool IsConnected() override { return FConnected; }
  void SetConnected(bool value) override {
    FConnected = value;
    SessionID = value ? 4 : -1;
  }
  void FlushDatabase() override {}
  Double GetFormatVersion() override { return 5.5; }
  Cardinal GetSpaceCounter1() override { return 0; }
  Cardinal GetSpaceCounter2() override { return 0; }
  bool IsDatabaseEncrypted() override { return false; }
  bool IsPasswordNeeded() override { return false; }
  bool CheckPassword() override { return true; }
  bool DatabaseExists() override { return false; }
  void GetTableNames(TZDRWideStringList&) override {}
  void GetTablesInfo(bool, TZDRTableInfoArray&) override {}
  void GetTableInfo(const WideString&, TZDRTableChangeStamp&) override {}
  bool TableExists(const WideString&) override { return false; }
  void GetDatabaseScript(const std::array<bool, 9>&, WideString&) override {}
  void SaveDatabaseToStream(TStream&) override {}
  void LoadDatabaseFromStream(TStream&, Byte, Byte, Integer) override {}
  void AppendDatabaseToFile(const AnsiString&, const AnsiString&) override {}
  void DeleteDatabase() override {}
  bool IsValidDatabaseFile() override { return false; }
  bool InTransaction() override { return false; }
  void StartTransaction() override {}
  void Commit(bool) override {}
  void Rollback() override {}
  void CreateStoredFunction(const WideString&) override {}
  void AddStoredFunction(const WideString&, const WideString&) override {}
  void ParseStoredFunction(TZDRLexer&, TZDRSQLParams*, WideString&, TZDRStoredFunction*&) override {}
  void DropStoredFunction(const WideString&) override {}
  void AlterStoredFunction(const WideString&, const WideString&) override {}
  void RenameStoredFunction(const WideString&, const WideString&) override {}
  bool ExecuteStoredFunction(const WideString&, TZDRSQLParams*, TZDRVariant*) override { return false; }
  void GetStoredFunctionScript(const WideString&, WideString&) override {}
  TZDRStoredFunction* FindStoredFunction(TZDRLexer&, TZDRSQLParams*&, const TToken&) override { return nullptr; }
  void GetStoredFunctionNames(TStrings*, TStrings*, bool) override {}
  void GetStoredFunctionNameLists(TZDRWideStringList*, TZDRWideStringList*, bool) override {}
  void AppendStoredFunctionScripts(WideString&) override {}
  // Leaves the object alone: the tests hold it on the stack or in a raw buffer and end its
  // lifetime themselves.
  void Release() override {}

private:
  bool FConnected = false;
};

// std::search returns the end pointer when nothing matches, so that result means absent. The
// length is passed explicitly, so the pattern may hold any bytes and needs no terminator.
bool Contains(const Byte* mem, size_t size, const void* pattern, size_t n) {
  const auto* p = static_cast<const Byte*>(pattern);
  return std::search(mem, mem + size, p, p + n) != mem + size;
}

}  // namespace

TEST(BaseSession, CreatedDisconnected) {
  TTestSession s;
  // SetConnected has not run yet, so this -1 comes from construction, unlike the one checked at
  // the end.
  EXPECT_EQ(s.SessionID, -1);
  EXPECT_FALSE(s.Temporary);
  EXPECT_FALSE(s.InMemory);
  EXPECT_EQ(s.Params, nullptr);
  EXPECT_TRUE(s.NamedObjects.empty());
  s.SetConnected(true);
  EXPECT_EQ(s.SessionID, 4);
  s.SetConnected(false);
  EXPECT_EQ(s.SessionID, -1);
}

TEST(BaseSession, BaseOperations) {
  TTestSession s;
  // The subclass does not override CreateDatabase, so this reaches the inherited version.
  EXPECT_EQ(MessageOf([&] { s.CreateDatabase(); }), "Error - operation is not supported - Native error: 10888");
  // Starts non-empty so that the check shows the call cleared the argument instead of leaving it
  // untouched.
  WideString comment = u"old";
  s.GetTableComment(u"T", comment);
  EXPECT_EQ(comment, u"");
  // Two different values, so that swapped fields would be noticed.
  s.LockRetryCount = 3;
  s.LockDelay = 7;
  EXPECT_EQ(s.LockParams().RetryCount, 3);
  EXPECT_EQ(s.LockParams().Delay, 7);
}

TEST(BaseSession, SequenceValuesByExactName) {
  TTestSession s;
  EXPECT_EQ(FindSessionSequenceValue(s, u"$S_Autoinc$T$id"), nullptr);
  SetSessionSequenceValue(s, u"$S_Autoinc$T$id", 5);
  SetSessionSequenceValue(s, u"Other", -1);
  // Setting a name again replaces its value: three calls leave two entries, and the first now
  // reads 6 instead of 5.
  SetSessionSequenceValue(s, u"$S_Autoinc$T$id", 6);
  EXPECT_EQ(s.NamedObjects.size(), 2u);
  // Stops the test on null, before the next line dereferences the result.
  ASSERT_NE(FindSessionSequenceValue(s, u"$S_Autoinc$T$id"), nullptr);
  EXPECT_EQ(FindSessionSequenceValue(s, u"$S_Autoinc$T$id")->Value, 6);
  // Differs from the stored name only in letter case, and must not match.
  EXPECT_EQ(FindSessionSequenceValue(s, u"$s_autoinc$t$id"), nullptr);
  EXPECT_EQ(FindSessionSequenceValue(s, u"Other")->Value, -1);
}

TEST(BaseSession, DestroyingWipesPasswordsAndKeys) {
  // Placement new needs storage aligned for the type; the array outlives the object, so its bytes
  // can be searched afterwards.
  alignas(TTestSession) Byte raw[sizeof(TTestSession)];
  auto* s = new (raw) TTestSession;
  // Short passwords live inside the object, so what is left of them can be
  // looked for once it is gone.
  s->CryptoInfo.Password = "Secret1";
  s->SecondPassword = "Hidden2";
  std::memset(s->CryptoInfo.Key, 0xA7, sizeof(s->CryptoInfo.Key));
  s->CryptoInfo.KeySize = 56;
  // Proves the search can find both passwords while the object lives; without this, the later
  // absence checks could pass for the wrong reason.
  ASSERT_TRUE(Contains(raw, sizeof(raw), "Secret1", 7));
  ASSERT_TRUE(Contains(raw, sizeof(raw), "Hidden2", 7));
  // Placement new has no matching delete, so the destructor is called by hand, exactly once.
  s->~TTestSession();
  EXPECT_FALSE(Contains(raw, sizeof(raw), "Secret1", 7));
  EXPECT_FALSE(Contains(raw, sizeof(raw), "Hidden2", 7));
  // Looks for 16 filler bytes in a row, since a lone 0xA7 could occur by chance; a shorter remnant
  // would not be reported.
  const std::vector<Byte> key(16, 0xA7);
  EXPECT_FALSE(Contains(raw, sizeof(raw), key.data(), key.size()));
}
