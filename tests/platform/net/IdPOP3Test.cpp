// The POP3 client against Dovecot, plain and over implicit TLS: the login,
// STAT, UIDL, RETR byte for byte, and DELE kept or carried out by how the
// connection ends.
#include <gtest/gtest.h>

#include "NetTestSupport.h"
#include "platform/net/IdException.h"
#include "platform/net/IdIOHandlerSocket.h"
#include "platform/net/IdPOP3.h"
#include "platform/net/IdSSLIOHandlerSocketOpenSSL.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/Streams.h"

using namespace nettest;

namespace {

// Runs every test twice, plain and over implicit TLS; the parameter picks the account, the port
// and whether the TLS handler is used. SetUp empties the maildir, the tests deliver messages and
// only then connect, since a POP3 session shows the mailbox as it was at login. For the same
// reason a test that needs to see a later state opens a new session.
struct TPop3Variant {
  const char* Name;
  bool Tls;
};

class Pop3Test : public ::testing::TestWithParam<TPop3Variant> {
protected:
  const TMailServers& Servers = TMailServers::Get();
  // An account for each variant, so the two never share a mailbox.
  TAccount Account = Servers.Account(GetParam().Tls ? "pop3tls" : "pop3plain");
  // Prepare gives the client a pointer to this. As a fixture member it outlives the clients, which
  // are local to the test bodies.
  TIdSSLIOHandlerSocketOpenSSL Handler;

  void SetUp() override { EmptyMaildir(Account.Maildir); }

  // A client for the variant's port, as the receive thread sets it up.
  void Prepare(TIdPOP3& Pop3, const TAccount& Who) {
    // The name the test certificate is made out to; an IP address would fail the TLS variant.
    Pop3.Host = "localhost";
    Pop3.Username = Who.User;
    Pop3.Password = Who.Password;
    Pop3.ReadTimeout = 30000;
    if (GetParam().Tls) {
      Pop3.Port = Servers.Port("POP3S_PORT");
      // Does not pin the connection to TLS 1.0: the TLS tests expect 1.2 or later for this method
      // too.
      Handler.SSLOptions.Method = sslvTLSv1;
      Handler.SSLOptions.Mode = sslmClient;
      Handler.SSLOptions.RootCertFile = Servers.CA();
      Pop3.IOHandler = &Handler;
      Pop3.UseTLS = utUseImplicitTLS;
    } else {
      // The plain variant leaves IOHandler and UseTLS at their defaults.
      Pop3.Port = Servers.Port("POP3_PORT");
    }
  }

  std::string Message(const std::string& Marker, const std::string& Body) {
    return "From: Sender <sender@example.test>\r\nTo: " + Account.User +
           "@localhost\r\nSubject: " + Marker + "\r\nMessage-ID: <" + Marker + "@example.test>\r\n\r\n" + Body;
  }

  std::string Retrieve(TIdPOP3& Pop3, Integer Number) {
    TMemoryStream stream;
    EXPECT_TRUE(Pop3.RetrieveRaw(Number, stream));
    return std::string(static_cast<const char*>(stream.Memory()), static_cast<std::size_t>(stream.Size()));
  }
};

}  // namespace

TEST_P(Pop3Test, AWrongPasswordRaisesWithDovecotsReplyAndNeverShowsThePassword) {
  const std::string sentinel = "Sentinel-" + UniqueMarker();
  TIdPOP3 pop3;
  Prepare(pop3, {Account.User, sentinel, "", ""});
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  std::string text;
  try {
    pop3.Connect();
  } catch (const EIdReplyError& e) {
    text = e.Message();
  }
  const std::string out = ::testing::internal::GetCapturedStdout() + ::testing::internal::GetCapturedStderr();
  // The text keeps the "-ERR" status word, so the server's line is passed on whole.
  EXPECT_EQ(text, "-ERR [AUTH] Authentication failed.");
  EXPECT_EQ(out.find(sentinel), std::string::npos);
  EXPECT_FALSE(pop3.Connected());
}

TEST_P(Pop3Test, APasswordWithAQuoteABackslashAndABlankLogsIn) {
  TIdPOP3 pop3;
  const TAccount odd = Servers.Account("odd");
  // Guards the test's premise: with none of these characters in the password it would prove
  // nothing. One of the three is enough to pass here.
  ASSERT_NE(odd.Password.find_first_of("\"\\ "), std::string::npos);
  Prepare(pop3, odd);
  pop3.Connect();
  // Only the login matters. SetUp does not empty this account's mailbox, so the count may be any
  // number from 0 up.
  EXPECT_GE(pop3.CheckMessages(), 0);
  pop3.Disconnect();
}

TEST_P(Pop3Test, StatCountsAndUidlGivesItsLinesAsSentInOrder) {
  const std::string marker = UniqueMarker();
  {
    // A session of its own, closed before the deliveries. An empty mailbox has to give a
    // successful UIDL with no lines, not a failure.
    TIdPOP3 pop3;
    Prepare(pop3, Account);
    pop3.Connect();
    EXPECT_EQ(pop3.CheckMessages(), 0);
    TStringList listing;
    EXPECT_TRUE(pop3.UIDL(listing));
    EXPECT_EQ(listing.Count(), 0);
    pop3.Disconnect();
  }
  // The dates run from 2020-05-01 to 2020-05-03; i = 2 gives "2020-05-03 10:00:00".
  for (int i = 0; i < 3; ++i) Servers.Deliver(Account, Message(marker + "-" + std::to_string(i), "text\r\n"), "2020-05-0" + std::to_string(i + 1) + " 10:00:00");

  TIdPOP3 pop3;
  Prepare(pop3, Account);
  pop3.Connect();
  EXPECT_EQ(pop3.CheckMessages(), 3);
  TStringList listing;
  ASSERT_TRUE(pop3.UIDL(listing));

  // The same listing read by hand on a connection of the test's own.
  TIdTCPClient raw;
  TIdIOHandlerSocket io;
  raw.Host = "127.0.0.1";
  // The plain port in both variants, so the TLS variant compares its listing with one read without
  // TLS.
  raw.Port = Servers.Port("POP3_PORT");
  raw.IOHandler = &io;
  raw.Connect();
  io.ReadLn();
  io.WriteLn("USER " + Account.User);
  io.ReadLn();
  io.WriteLn("PASS " + Account.Password);
  // A wrong user or password shows up here, since the reply to USER is read without a check.
  ASSERT_EQ(io.ReadLn().substr(0, 3), "+OK");
  io.WriteLn("UIDL");
  ASSERT_EQ(io.ReadLn().substr(0, 3), "+OK");
  std::vector<std::string> expected;
  // A line with a lone dot ends a multi-line reply and is not part of the listing.
  for (std::string line = io.ReadLn(); line != "."; line = io.ReadLn()) expected.push_back(line);
  raw.Disconnect();

  ASSERT_EQ(listing.Count(), 3);
  for (Integer i = 0; i < 3; ++i) {
    EXPECT_EQ(listing.Get(i), expected[static_cast<std::size_t>(i)]);
    // Each line keeps its message number in front of the unique id, as in "1 <id>".
    EXPECT_EQ(listing.Get(i).substr(0, 2), std::to_string(i + 1) + " ");
  }
  pop3.Disconnect();
}

TEST_P(Pop3Test, RetrieveGivesTheDeliveredBytesWithDotLinesIntact) {
  const std::string marker = UniqueMarker();
  // On the wire the server doubles a dot at the start of a line, so "..two dots" travels as
  // "...two dots" and the lone dot as "..". The client has to take exactly one dot off each and
  // must not stop at the body's own dot lines.
  const std::string bytes = Message(marker,
                                    "first line\r\n.\r\n..two dots\r\n.one dot\r\n. blank after\r\n\r\n"
                                    "\r\n.\r\nlast\r\n");
  Servers.Deliver(Account, bytes, "2021-01-01 00:00:00");
  TIdPOP3 pop3;
  Prepare(pop3, Account);
  pop3.Connect();
  ASSERT_EQ(pop3.CheckMessages(), 1);
  EXPECT_EQ(Retrieve(pop3, 1), bytes);
  TMemoryStream none;
  EXPECT_FALSE(pop3.RetrieveRaw(2, none));  // -ERR: no such message
  // A refused RETR is an answer, not a broken connection.
  EXPECT_TRUE(pop3.Connected());
  pop3.Disconnect();
}

TEST_P(Pop3Test, DeleteAndQuitDeleteWhileDeleteAndADroppedConnectionKeep) {
  const std::string marker = UniqueMarker();
  Servers.Deliver(Account, Message(marker + "-a", "a\r\n"), "2022-03-01 08:00:00");
  Servers.Deliver(Account, Message(marker + "-b", "b\r\n"), "2022-03-02 08:00:00");
  {
    TIdPOP3 pop3;
    Prepare(pop3, Account);
    pop3.Connect();
    ASSERT_EQ(pop3.CheckMessages(), 2);
    EXPECT_TRUE(pop3.Delete(1));
    EXPECT_TRUE(pop3.Delete(2));
    // There are two messages, so number 3 is refused.
    EXPECT_FALSE(pop3.Delete(3));
    pop3.Disconnect(false);  // dropped: nothing is deleted
  }
  // The server numbers the messages in an order of its own.
  std::string kept = marker + "-b";
  {
    TIdPOP3 pop3;
    Prepare(pop3, Account);
    pop3.Connect();
    ASSERT_EQ(pop3.CheckMessages(), 2);
    // Has to come before the deletion, as a message marked deleted can no longer be retrieved in
    // that session. If number 1 turns out to be "-b", the one that remains is "-a".
    if (Retrieve(pop3, 1).find(kept) != std::string::npos) kept = marker + "-a";
    EXPECT_TRUE(pop3.Delete(1));
    pop3.Disconnect();  // QUIT: the deletion takes effect
  }
  TIdPOP3 pop3;
  Prepare(pop3, Account);
  pop3.Connect();
  // Seen from a new session, so this is what the server really kept.
  ASSERT_EQ(pop3.CheckMessages(), 1);
  EXPECT_NE(Retrieve(pop3, 1).find(kept), std::string::npos);
  pop3.Disconnect();
}

// The name generator turns the variants into the test name suffixes Plain and Tls.
INSTANTIATE_TEST_SUITE_P(Variants, Pop3Test,
                         ::testing::Values(TPop3Variant{"Plain", false}, TPop3Variant{"Tls", true}),
                         [](const ::testing::TestParamInfo<TPop3Variant>& info) { return info.param.Name; });
