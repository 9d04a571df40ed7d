/*
 * Checks what a table session holds and does by itself, through a small double that connects
 * without a database. The tests cover the state after creation, the base operations, the named
 * sequence values, and the wiping of passwords and keys on destruction. The last of these builds
 * the session in a raw buffer, so that its bytes can still be searched after the destructor has
 * run.
 */
#include "engine/storage/table/BaseSession.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/foundations/ZDRException.h"
#include "tests/engine/sessions/SessionDoubles.h"
#include "tests/engine/values/SqlTestSupport.h"

namespace {

// A session that connects by taking the next id, as the database data does.
class TTestSession : public TStubSession {
public:
  // A virtual call in a destructor runs this class's own version, so SessionID goes back to -1
  // before the base is destroyed.
  ~TTestSession() override { SetConnected(false); }
  bool IsConnected() override { return FConnected; }
  void SetConnected(bool value) override {
    FConnected = value;
    SessionID = value ? 4 : -1;
  }
  Double GetFormatVersion() override { return 5.5; }
  bool CheckPassword() override { return true; }

private:
  bool FConnected = false;
};

bool Contains(const Byte* mem, size_t size, const void* pattern, size_t n) {
  const auto* p = static_cast<const Byte*>(pattern);
  // std::search returns the end of the range when the pattern does not occur in it.
  return std::search(mem, mem + size, p, p + n) != mem + size;
}

}  // namespace

TEST(BaseSession, CreatedDisconnected) {
  TTestSession s;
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
  EXPECT_EQ(MessageOf([&] { s.CreateDatabase(); }), "Error - operation is not supported - Native error: 10888");
  // Starts with text in it, so the empty result proves that the call clears the variable and does
  // not merely leave it alone.
  WideString comment = u"old";
  s.GetTableComment(u"T", comment);
  EXPECT_EQ(comment, u"");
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
  // Setting a name again replaces its value from 5 to 6 and adds no entry, so the size stays 2.
  // Names are matched with their case, as the lower-case lookup below shows.
  SetSessionSequenceValue(s, u"$S_Autoinc$T$id", 6);
  EXPECT_EQ(s.NamedObjects.size(), 2u);
  ASSERT_NE(FindSessionSequenceValue(s, u"$S_Autoinc$T$id"), nullptr);
  EXPECT_EQ(FindSessionSequenceValue(s, u"$S_Autoinc$T$id")->Value, 6);
  EXPECT_EQ(FindSessionSequenceValue(s, u"$s_autoinc$t$id"), nullptr);
  EXPECT_EQ(FindSessionSequenceValue(s, u"Other")->Value, -1);
}

TEST(BaseSession, DestroyingWipesPasswordsAndKeys) {
  alignas(TTestSession) Byte raw[sizeof(TTestSession)];
  auto* s = new (raw) TTestSession;
  // Short passwords live inside the object, so what is left of them can be
  // looked for once it is gone.
  s->CryptoInfo.Password = "Secret1";
  s->SecondPassword = "Hidden2";
  std::memset(s->CryptoInfo.Key, 0xA7, sizeof(s->CryptoInfo.Key));
  s->CryptoInfo.KeySize = 56;
  // The patterns must be found while the object lives. Otherwise, for instance with a string kept
  // on the heap, their absence later would prove nothing.
  ASSERT_TRUE(Contains(raw, sizeof(raw), "Secret1", 7));
  ASSERT_TRUE(Contains(raw, sizeof(raw), "Hidden2", 7));
  // An object made by placement new is destroyed by an explicit destructor call. The buffer itself
  // is a local array and must not be deleted.
  s->~TTestSession();
  EXPECT_FALSE(Contains(raw, sizeof(raw), "Secret1", 7));
  EXPECT_FALSE(Contains(raw, sizeof(raw), "Hidden2", 7));
  // Sixteen equal bytes in a row are enough to show a leftover part of the key, while a few stray
  // 0xA7 bytes do not fail the test.
  const std::vector<Byte> key(16, 0xA7);
  EXPECT_FALSE(Contains(raw, sizeof(raw), key.data(), key.size()));
}
