// The IMAP4 client against Dovecot: login on connect (also as literals),
// SELECT, UID SEARCH SINCE over internal dates, and UID FETCH byte for byte
// without setting \Seen.
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>

#include "NetTestSupport.h"
#include "platform/net/IdException.h"
#include "platform/net/IdIMAP4.h"
#include "platform/net/IdIOHandlerSocket.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Streams.h"

using namespace nettest;

namespace {

// Runs the IMAP client against a live server. SetUp empties the account's maildir before a test,
// which then delivers messages with dates of its choice and reads them back. Prepare only fills in
// the settings; Connect logs in, and a mailbox has to be selected before a search or a fetch. UIDs
// go from UIDSearchSince into Fetch, which returns the raw message as a string for comparison.
class Imap4Test : public ::testing::Test {
protected:
  const TMailServers& Servers = TMailServers::Get();
  // Its initializer reads Servers, so it has to stay declared below it.
  TAccount Account = Servers.Account("imap");

  void SetUp() override { EmptyMaildir(Account.Maildir); }

  // The account is a parameter, not the member, so that a test can log in as another group or with
  // a password made up on the spot.
  void Prepare(TIdIMAP4& Imap, const TAccount& Who) {
    Imap.Host = "127.0.0.1";
    Imap.Port = Servers.Port("IMAP_PORT");
    Imap.Username = Who.User;
    Imap.Password = Who.Password;
    Imap.ReadTimeout = 30000;
  }

  // The subject also makes up the Message-ID, and there is no Date header, so a search by date can
  // only go by the delivery date. Body is appended as it is; callers bring their own line ends.
  std::string Message(const std::string& Subject, const std::string& Body) {
    return "From: Sender <sender@example.test>\r\nTo: " + Account.User + "@localhost\r\nSubject: " + Subject +
           "\r\nMessage-ID: <" + Subject + "@example.test>\r\n\r\n" + Body;
  }

  std::string Fetch(TIdIMAP4& Imap, const std::string& UID) {
    TMemoryStream stream;
    EXPECT_TRUE(Imap.UIDRetrieveRaw(UID, stream));
    // Built from pointer and length, so a zero byte in the message would not cut the string short.
    return std::string(static_cast<const char*>(stream.Memory()), static_cast<std::size_t>(stream.Size()));
  }
};

}  // namespace

TEST_F(Imap4Test, LogsInOnConnectAlsoWithAQuoteABackslashAndABlankInThePassword) {
  for (const char* group : {"imap", "odd"}) {
    SCOPED_TRACE(group);
    TIdIMAP4 imap;
    Prepare(imap, Servers.Account(group));
    imap.Connect();
    EXPECT_TRUE(imap.Connected());
    EXPECT_TRUE(imap.SelectMailBox("INBOX"));
    imap.Disconnect();
    EXPECT_FALSE(imap.Connected());
  }
}

TEST_F(Imap4Test, AWrongPasswordRaisesWithDovecotsReplyAndNeverShowsThePassword) {
  // Quoted and as a literal.
  for (const std::string& sentinel : {"Sentinel-" + UniqueMarker(), "Sentinel\"\\ " + UniqueMarker()}) {
    TIdIMAP4 imap;
    // Prepare reads only the first two fields, user and password; the other two may stay empty.
    Prepare(imap, {Account.User, sentinel, "", ""});
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    // Stays empty if Connect does not raise, so the comparison below also catches a login that
    // went through.
    std::string text;
    try {
      imap.Connect();
    } catch (const EIdReplyError& e) {
      text = e.Message();
    }
    // Both captures end before the first check, so a failure report of the test itself still
    // reaches the real output.
    const std::string out = ::testing::internal::GetCapturedStdout() + ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(text, "NO [AUTHENTICATIONFAILED] Authentication failed.");
    EXPECT_EQ(out.find(sentinel), std::string::npos);
    EXPECT_FALSE(imap.Connected());
  }
}

TEST_F(Imap4Test, SelectAnswersByTheServersReply) {
  TIdIMAP4 imap;
  Prepare(imap, Account);
  imap.Connect();
  EXPECT_TRUE(imap.SelectMailBox("INBOX"));
  // The blank and the quotes in the name have to be escaped on the way; the server's refusal then
  // comes back as false, not as an exception, and leaves the connection up.
  EXPECT_FALSE(imap.SelectMailBox("No such \"box\""));
  EXPECT_TRUE(imap.Connected());
  imap.Disconnect();
}

TEST_F(Imap4Test, SearchSinceFindsTheMailFromThatDayOn) {
  const std::string marker = UniqueMarker();
  Servers.Deliver(Account, Message(marker + "-2019", "a\r\n"), "2019-06-01 12:00:00");
  Servers.Deliver(Account, Message(marker + "-2020", "b\r\n"), "2020-06-15 12:00:00");
  Servers.Deliver(Account, Message(marker + "-2021", "c\r\n"), "2021-07-20 12:00:00");
  TIdIMAP4 imap;
  Prepare(imap, Account);
  imap.Connect();
  ASSERT_TRUE(imap.SelectMailBox("INBOX"));
  struct TCase {
    TDateTime Since;
    std::vector<std::string> Years;
  };
  // The fraction of a TDateTime is the time of day: 0.99 is about 23:45, yet the mail of 12:00
  // that day must be found. In the last case nothing matches, and the search still has to return
  // true with an empty list.
  const TCase cases[] = {
      {1.0, {"2019", "2020", "2021"}},  // 31 December 1899: a first check
      {EncodeDate(2020, 6, 15) + 0.99, {"2020", "2021"}},  // the day counts, not the time
      {EncodeDate(2020, 6, 16), {"2021"}},
      {EncodeDate(2021, 7, 21), {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.Since));
    std::vector<AnsiString> uids;
    ASSERT_TRUE(imap.UIDSearchSince(c.Since, uids));
    std::vector<std::string> years;
    for (const AnsiString& uid : uids) {
      const std::string bytes = Fetch(imap, uid);
      // The first hit is in the Subject line. From "<marker>-2020" the four characters after the
      // dash are taken, giving "2020".
      const std::size_t at = bytes.find(marker + "-");
      ASSERT_NE(at, std::string::npos);
      years.push_back(bytes.substr(at + marker.size() + 1, 4));
    }
    // Sorted, so the check does not hang on the order in which the server lists the UIDs.
    std::sort(years.begin(), years.end());
    EXPECT_EQ(years, c.Years);
  }
  imap.Disconnect();
}

TEST_F(Imap4Test, SearchDatesUseEnglishMonthsWhateverTheLocale) {
  const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // Copied into a string, because a later setlocale call may overwrite the buffer it returns.
  const std::string before = std::setlocale(LC_ALL, nullptr);
  for (const char* locale : {"C", "de_DE.UTF-8", "fr_FR.UTF-8", "C.UTF-8"}) {
    // A null result means the system lacks this locale; it is skipped, and the current one stays
    // in force.
    if (std::setlocale(LC_ALL, locale) == nullptr) continue;
    SCOPED_TRACE(locale);
    EXPECT_EQ(TIdIMAP4::SearchDate(1.0), "31-Dec-1899");
    for (Word month = 1; month <= 12; ++month) {
      // Day 5 must come out without a leading zero, and 0.75, which is 18:00, must not move the
      // date.
      EXPECT_EQ(TIdIMAP4::SearchDate(EncodeDate(2024, month, 5) + 0.75),
                std::string("5-") + months[month - 1] + "-2024");
    }
  }
  std::setlocale(LC_ALL, before.c_str());
}

TEST_F(Imap4Test, FetchGivesTheExactBytesAndLeavesSeenUnset) {
  const std::string marker = UniqueMarker();
  // The body imitates the protocol: a lone dot, a tagged OK, a literal's length, a FETCH line and
  // blank lines at the end. Only a client that counts the literal's bytes gets all of it; one
  // looking for an end line would stop early.
  const std::string bytes = Message(marker,
                                    "line\r\n.\r\n..dots\r\n) A0001 OK not the end\r\n{12}\r\n"
                                    "* 1 FETCH (UID 9)\r\n\r\n\r\n");
  Servers.Deliver(Account, bytes, "2023-02-03 04:05:06");
  TIdIMAP4 imap;
  Prepare(imap, Account);
  imap.Connect();
  ASSERT_TRUE(imap.SelectMailBox("INBOX"));
  std::vector<AnsiString> uids;
  ASSERT_TRUE(imap.UIDSearchSince(1.0, uids));
  ASSERT_EQ(uids.size(), 1u);
  EXPECT_EQ(Fetch(imap, uids[0]), bytes);
  // The second fetch shows that the first left no unread bytes behind on the connection.
  EXPECT_EQ(Fetch(imap, uids[0]), bytes);
  TMemoryStream none;
  // The mailbox holds one message, so a UID 100 higher does not exist.
  EXPECT_FALSE(imap.UIDRetrieveRaw(std::to_string(std::stoul(uids[0]) + 100), none));
  // Not a bare number, so it has to raise.
  EXPECT_THROW(imap.UIDRetrieveRaw("1 (BODY[])", none), EIdArgumentError);
  imap.Disconnect();

  // The flags, read on a connection of the test's own; a plain BODY[] fetch
  // there shows that the check can see \Seen.
  TIdTCPClient raw;
  TIdIOHandlerSocket io;
  raw.Host = "127.0.0.1";
  raw.Port = Servers.Port("IMAP_PORT");
  raw.IOHandler = &io;
  raw.Connect();
  // Takes the greeting off the line, or it would land in the first answer.
  io.ReadLn();
  // Sends a command under the tag "t" and gathers lines until one starts with "t ", the tagged
  // reply, which is dropped. One tag is enough as commands go one at a time. A message line
  // starting with "t " would end the loop early; the message above has none.
  auto exchange = [&](const std::string& Command) {
    io.WriteLn("t " + Command);
    std::string answer;
    for (std::string line = io.ReadLn(); line.rfind("t ", 0) != 0; line = io.ReadLn()) answer += line + "\n";
    return answer;
  };
  exchange("LOGIN " + Account.User + " " + Account.Password);
  // SELECT opens the mailbox for writing; under EXAMINE the plain fetch below could not set the
  // flag.
  exchange("SELECT INBOX");
  EXPECT_EQ(exchange("UID FETCH " + uids[0] + " (FLAGS)").find("\\Seen"), std::string::npos);
  exchange("UID FETCH " + uids[0] + " (BODY[])");
  EXPECT_NE(exchange("UID FETCH " + uids[0] + " (FLAGS)").find("\\Seen"), std::string::npos);
  raw.Disconnect();
}
