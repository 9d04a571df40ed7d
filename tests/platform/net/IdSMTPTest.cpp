// The SMTP client against Exim: TLS by SMTPSSLType and what the server
// offers, the logins, refusals, the envelope, and the delivered text byte
// for byte.
#include <gtest/gtest.h>

#include <algorithm>

#include "NetTestSupport.h"
#include "platform/mime/IdMessage.h"
#include "platform/net/IdException.h"
#include "platform/net/IdSMTP.h"
#include "platform/net/IdSSLIOHandlerSocketOpenSSL.h"

using namespace nettest;

namespace {

// The delivered file less the trace lines Exim puts on top.
std::string WithoutTrace(const std::string& File) {
  // The start of the first line not yet judged; everything before it is dropped.
  std::size_t p = 0;
  bool trace = false;
  while (p < File.size()) {
    const std::size_t end = File.find("\r\n", p);
    // No full line is left, so the rest is returned as it is.
    if (end == std::string::npos) break;
    const std::string line = File.substr(p, end - p);
    // A folded line belongs to the header above it, so it leaves the verdict in trace alone. A
    // Received header that spans three lines is thus dropped as a whole.
    const bool continuation = !line.empty() && (line[0] == ' ' || line[0] == '\t');
    if (!continuation) {
      // rfind with position 0 can only match at the start, which makes it a prefix test.
      trace = line.rfind("Return-path:", 0) == 0 || line.rfind("Envelope-to:", 0) == 0 ||
              line.rfind("Received:", 0) == 0;
    }
    // Stops at the first header of another kind, so a Received line further down in the message
    // would be kept.
    if (!trace) break;
    p = end + 2;
  }
  return File.substr(p);
}

// Returns the value of the first line that starts with the name, up to its line end, or "" if
// there is none. Folded lines are not joined. The search is not limited to the headers, so a body
// line can match when the header is missing.
std::string HeaderOf(const std::string& File, const std::string& Name) {
  const std::size_t at = File.find("\r\n" + Name + ": ");
  // A header on the very first line has no line break before it and is handled apart. For
  // "Subject" the value starts at 7 + 2 = 9 there, elsewhere at the break plus 7 + 4, counting
  // CRLF, colon and blank. If neither matched, this value is meaningless and the next line returns
  // before it is used.
  const std::size_t start = File.rfind(Name + ": ", 0) == 0 ? Name.size() + 2 : at + Name.size() + 4;
  if (File.rfind(Name + ": ", 0) != 0 && at == std::string::npos) return "";
  return File.substr(start, File.find("\r\n", start) - start);
}

// How Exim received it: "esmtp", "s" for TLS, "a" for a login.
std::string ReceivedWith(const std::string& File) {
  // The first hit is in the topmost trace line, which the last server to handle the message wrote.
  // Skipping the 6 characters of " with " and reading up to a blank or CR turns " with esmtpsa "
  // into "esmtpsa".
  const std::size_t with = File.find(" with esmtp");
  if (with == std::string::npos) return "";
  const std::size_t end = File.find_first_of(" \r", with + 6);
  return File.substr(with + 6, end - with - 6);
}

// Holds what the SMTP tests share. The derived fixtures only name an account group, so the large
// run over the security settings has a mailbox apart from the other tests.
class SmtpTestBase : public ::testing::Test {
protected:
  explicit SmtpTestBase(const char* Group) : Account(TMailServers::Get().Account(Group)) {}

  const TMailServers& Servers = TMailServers::Get();
  TAccount Account;

  // This is the folder the tests read back with WaitForMessages; leftovers would spoil their
  // counts.
  void SetUp() override { EmptyMaildir(Account.SmtpMaildir); }

  // PortKey decides what the server offers: STARTTLS or not, which logins, or none. UseTLS,
  // AuthType and AllowPlainLogin are left to the test. The trusted file is set in any case, so an
  // upgrade to TLS does not fail on the certificate. Smtp keeps a pointer to Handler, so the
  // handler must be there for as long as the client uses it.
  void Prepare(TIdSMTP& Smtp, TIdSSLIOHandlerSocketOpenSSL& Handler, const std::string& PortKey) {
    Smtp.Host = "localhost";
    Smtp.Port = Servers.Port(PortKey);
    Smtp.ReadTimeout = 30000;
    Smtp.Username = Account.User;
    Smtp.Password = Account.Password;
    Handler.SSLOptions.RootCertFile = Servers.CA();
    Smtp.IOHandler = &Handler;
  }

  // A message stored as the editor stores it, parsed as the send thread
  // parses it.
  void Load(TIdMessage& Message, const std::string& Bytes) {
    // The switches are set before LoadFromBytes, so that the parse already runs under them.
    Message.NoDecode = true;
    Message.NoEncode = true;
    Message.Encoding = meMIME;
    Message.LoadFromBytes(Bytes);
  }

  // Gives an address such as "<user>-cc@localhost". Whatever the tag, the mail lands in the same
  // account's maildir, so one folder shows the copies of all recipients.
  std::string Address(const std::string& Tag) { return Account.User + "-" + Tag + "@localhost"; }

  // The marker is the subject, by which the tests find the delivered file again.
  std::string Simple(const std::string& Marker, const std::string& To) {
    return "From: Sender <sender@example.test>\r\nTo: " + To + "\r\nSubject: " + Marker +
           "\r\nMessage-ID: <" + Marker + "@example.test>\r\nMIME-Version: 1.0\r\n"
           "Content-Type: text/plain; charset=us-ascii\r\n\r\nHello\r\n";
  }
};

class SmtpTest : public SmtpTestBase {
protected:
  SmtpTest() : SmtpTestBase("smtp") {}
};

class SmtpSecurityTest : public SmtpTestBase {
protected:
  SmtpSecurityTest() : SmtpTestBase("smtpsecurity") {}
};

}  // namespace

// SMTPSSLType 0, 1 and 5 (utNoTLSSupport, utUseRequireTLS, utUseExplicitTLS)
// against a port with and one without STARTTLS, with and without a login,
// with AllowPlainLogin off and on.
TEST_F(SmtpSecurityTest, TLSPlainOrTheFailureTextByTypeOfferLoginAndSwitch) {
  // Offered says whether the port has STARTTLS. AllowPlain makes a difference in one combination
  // only: explicit TLS, not offered, with a login.
  struct TCase {
    TIdUseTLS UseTLS;
    bool Offered;
    bool Login;
    bool AllowPlain;
  };
  std::vector<TCase> cases;
  // 3 types, 2 ports, with and without login, switch off and on: 24 cases, tagged c0 to c23.
  for (const TIdUseTLS type : {utNoTLSSupport, utUseRequireTLS, utUseExplicitTLS}) {
    for (const bool offered : {true, false}) {
      for (const bool login : {false, true}) {
        for (const bool allow : {false, true}) cases.push_back({type, offered, login, allow});
      }
    }
  }
  const std::string marker = UniqueMarker();
  // Filled only once a case has been sent, so its size is the number of files to wait for.
  std::vector<std::pair<std::string, std::string>> expectedDeliveries;  // tag, how received
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const TCase& c = cases[i];
    const std::string tag = "c" + std::to_string(i);
    SCOPED_TRACE("type " + std::to_string(c.UseTLS) + (c.Offered ? " offered" : " not offered") +
                 (c.Login ? " login" : " no login") + (c.AllowPlain ? " plain allowed" : ""));
    TIdSMTP smtp;
    TIdSSLIOHandlerSocketOpenSSL handler;
    Prepare(smtp, handler, c.Offered ? "SMTP_PORT" : "SMTP_NOTLS_PORT");
    smtp.UseTLS = c.UseTLS;
    // The require type runs on the handler's default Method and Mode, the explicit one on values
    // set here.
    if (c.UseTLS == utUseExplicitTLS) {
      handler.SSLOptions.Method = sslvTLSv1;
      handler.SSLOptions.Mode = sslmClient;
    }
    smtp.AuthType = c.Login ? satDefault : satNone;
    smtp.AllowPlainLogin = c.AllowPlain;
    const std::string where = "localhost:" + std::to_string(smtp.Port);

    // Empty means the case is expected to succeed.
    std::string failure;
    const bool tls = c.UseTLS != utNoTLSSupport && c.Offered;
    // Requiring TLS without an offer fails in all 4 cases, login or not. The explicit type goes on
    // unencrypted unless that would expose a password against the switch, which is 1 case more. So
    // 5 cases fail and 19 deliver. Without TLS support the switch plays no part: a login goes
    // through with it off as well.
    if (c.UseTLS == utUseRequireTLS && !c.Offered) failure = where + " does not offer STARTTLS";
    if (c.UseTLS == utUseExplicitTLS && !c.Offered && c.Login && !c.AllowPlain) {
      failure = where + " does not offer STARTTLS; the password is not sent unencrypted (AllowPlainLogin is off)";
    }
    try {
      smtp.Connect();
      EXPECT_EQ(handler.TLSActive(), tls);
      TIdMessage message;
      Load(message, Simple(marker + "-" + tag, Address(tag)));
      smtp.Send(message);
      smtp.Disconnect();
      // Reached only if connecting and sending worked, so a case that should have failed is
      // reported here.
      EXPECT_EQ(failure, "");
      // TLS and a login together give "esmtpsa", neither gives "esmtp".
      expectedDeliveries.emplace_back(tag, std::string("esmtp") + (tls ? "s" : "") + (c.Login ? "a" : ""));
    } catch (const EIdTLSError& e) {
      // An unexpected TLS failure is caught here as well, as its text then differs from the empty
      // string. Other exceptions leave the test and fail it.
      EXPECT_EQ(e.Message(), failure);
      EXPECT_FALSE(smtp.Connected());
    }
  }
  const std::vector<TMaildirFile> files = WaitForMessages(Account.SmtpMaildir, marker, expectedDeliveries.size());
  ASSERT_EQ(files.size(), expectedDeliveries.size());
  for (const auto& [tag, how] : expectedDeliveries) {
    SCOPED_TRACE(tag);
    // The init capture is needed because a lambda cannot capture a structured binding directly
    // before C++20.
    const auto file = std::find_if(files.begin(), files.end(), [&, &tag = tag](const TMaildirFile& f) {
      // The whole subject is compared, so c1 does not pick the file of c10.
      return HeaderOf(f.Bytes, "Subject") == marker + "-" + tag;
    });
    ASSERT_NE(file, files.end());
    EXPECT_EQ(ReceivedWith(file->Bytes), how);
  }
}

TEST_F(SmtpTest, PlainAndLoginEachWorkAlone) {
  const std::string marker = UniqueMarker();
  for (const char* port : {"SMTP_PLAIN_PORT", "SMTP_LOGIN_PORT"}) {
    SCOPED_TRACE(port);
    TIdSMTP smtp;
    TIdSSLIOHandlerSocketOpenSSL handler;
    Prepare(smtp, handler, port);
    smtp.AuthType = satDefault;
    // These sessions run without TLS, as the "esmtpa" checked below shows, so sending the password
    // in the clear has to be allowed.
    smtp.AllowPlainLogin = true;
    smtp.Connect();
    // Each port offers a single login method, which leaves the client no other to fall back on.
    const std::string only = std::string(port) == "SMTP_PLAIN_PORT" ? "AUTH PLAIN" : "AUTH LOGIN";
    EXPECT_NE(smtp.Capabilities().IndexOf(only), -1);
    TIdMessage message;
    Load(message, Simple(marker + "-" + port, Address(port == std::string("SMTP_PLAIN_PORT") ? "plain" : "login")));
    smtp.Send(message);
    smtp.Disconnect();
  }
  const std::vector<TMaildirFile> files = WaitForMessages(Account.SmtpMaildir, marker, 2);
  ASSERT_EQ(files.size(), 2u);
  // The "a" proves that the login took place, the missing "s" that there was no TLS.
  for (const TMaildirFile& file : files) EXPECT_EQ(ReceivedWith(file.Bytes), "esmtpa");
}

TEST_F(SmtpTest, AWrongPasswordRaisesWithEximsReplyAndNeverShowsThePassword) {
  const std::string sentinel = "Sentinel-" + UniqueMarker();
  for (const char* port : {"SMTP_PLAIN_PORT", "SMTP_LOGIN_PORT"}) {
    SCOPED_TRACE(port);
    TIdSMTP smtp;
    TIdSSLIOHandlerSocketOpenSSL handler;
    Prepare(smtp, handler, port);
    smtp.AuthType = satDefault;
    // Replaces the right password that Prepare has just set.
    smtp.Password = sentinel;
    // Has to succeed despite the wrong password: this client logs in on Send, unlike the POP3 and
    // IMAP4 ones, which do so on Connect.
    smtp.Connect();
    TIdMessage message;
    Load(message, Simple(UniqueMarker(), Address("x")));
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    std::string text;
    // Stays 0, with an empty text, if Send does not raise, so both checks below would fail.
    Integer code = 0;
    try {
      smtp.Send(message);
    } catch (const EIdReplyError& e) {
      text = e.Message();
      code = e.ReplyCode;
    }
    const std::string out = ::testing::internal::GetCapturedStdout() + ::testing::internal::GetCapturedStderr();
    // The message holds the reply code and its text, and ReplyCode the same code as a number.
    EXPECT_EQ(text, "535 Incorrect authentication data");
    EXPECT_EQ(code, 535);
    EXPECT_EQ(out.find(sentinel), std::string::npos);
    smtp.Disconnect();
  }
}

TEST_F(SmtpTest, WithNoLoginOnOfferTheMessageGoesWithoutOne) {
  const std::string marker = UniqueMarker();
  TIdSMTP smtp;
  TIdSSLIOHandlerSocketOpenSSL handler;
  Prepare(smtp, handler, "SMTP_NOAUTH_PORT");
  // Asks for a login that this port does not offer. The client is expected to go on without it,
  // not to fail, and the "esmtp" below, with no "a", confirms it.
  smtp.AuthType = satDefault;
  smtp.Connect();
  TIdMessage message;
  Load(message, Simple(marker, Address("noauth")));
  smtp.Send(message);
  smtp.Disconnect();
  const std::vector<TMaildirFile> files = WaitForMessages(Account.SmtpMaildir, marker, 1);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(ReceivedWith(files[0].Bytes), "esmtp");
}

TEST_F(SmtpTest, OneRefusedRecipientOfTwoRaisesWithItsTextAndNothingIsDelivered) {
  // Two markers, so that the refused message and the later one can be told apart in the same
  // folder.
  const std::string refusedMarker = UniqueMarker();
  const std::string laterMarker = UniqueMarker();
  TIdSMTP smtp;
  TIdSSLIOHandlerSocketOpenSSL handler;
  Prepare(smtp, handler, "SMTP_NOTLS_PORT");
  smtp.Connect();
  TIdMessage message;
  // The first address is one the server takes, the second one it refuses. The accepted one must
  // not get the message either.
  Load(message, Simple(refusedMarker, Address("first") + ", refused@localhost"));
  try {
    smtp.Send(message);
    FAIL() << "sent";
  } catch (const EIdReplyError& e) {
    EXPECT_EQ(e.Message(), "550 Mailbox refused by the test server");
    EXPECT_EQ(e.ReplyCode, 550);
  }
  // The connection goes on; a message sent after it arrives, the refused
  // one never.
  TIdMessage later;
  Load(later, Simple(laterMarker, Address("first")));
  // Works only if the refused transaction was cleared, or its accepted recipient would still be
  // pending on the server.
  smtp.Send(later);
  smtp.Disconnect();
  // The later message is awaited first. Once it is there, the refused one, sent before it on the
  // same connection, has had its time to arrive, which gives the next check its weight.
  ASSERT_EQ(WaitForMessages(Account.SmtpMaildir, laterMarker, 1).size(), 1u);
  EXPECT_TRUE(WaitForMessages(Account.SmtpMaildir, refusedMarker, 0).empty());
}

TEST_F(SmtpTest, TheEnvelopeIsTheSenderAndEveryToCCAndBCC) {
  const std::string marker = UniqueMarker();
  // Covers the forms an address can take: name with angle brackets, bare address, and a quoted
  // name with a comma that must not split it in two. That makes 4 recipients and so 4 files.
  const std::string bytes = "From: Sender <sender@example.test>\r\nTo: One <" + Address("to1") + ">, " +
                            Address("to2") + "\r\nCc: \"Copy, Person\" <" + Address("cc") + ">\r\nBcc: " +
                            Address("bcc") + "\r\nSubject: " + marker + "\r\nMIME-Version: 1.0\r\n\r\nBody\r\n";
  TIdSMTP smtp;
  TIdSSLIOHandlerSocketOpenSSL handler;
  Prepare(smtp, handler, "SMTP_NOTLS_PORT");
  smtp.Connect();
  TIdMessage message;
  Load(message, bytes);
  smtp.Send(message);
  smtp.Disconnect();
  const std::vector<TMaildirFile> files = WaitForMessages(Account.SmtpMaildir, marker, 4);
  ASSERT_EQ(files.size(), 4u);
  std::vector<std::string> envelope;
  for (const TMaildirFile& file : files) {
    // Exim notes the recipient of each copy here, so the 4 files together show the envelope.
    envelope.push_back(HeaderOf(file.Bytes, "Envelope-to"));
    EXPECT_EQ(HeaderOf(file.Bytes, "Return-path"), "<sender@example.test>");
    // The blind recipient's own copy must not show the line either.
    EXPECT_EQ(file.Bytes.find("Bcc:"), std::string::npos);
  }
  std::sort(envelope.begin(), envelope.end());
  std::vector<std::string> expected{Address("bcc"), Address("cc"), Address("to1"), Address("to2")};
  // Both lists are sorted, as the files come in no fixed order.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(envelope, expected);
}

TEST_F(SmtpTest, TheDeliveredFileIsTheStoredTextLessTheBccLine) {
  const std::string marker = UniqueMarker();
  // The text is built in three parts so that the expected result is simply head + tail. The
  // encoded name in From must come out as it went in, not decoded and encoded anew.
  const std::string head = "From: =?UTF-8?B?U8OkbmRlcg==?= <sender@example.test>\r\nTo: " + Address("exact") +
                           "\r\nSubject: " + marker + "\r\nDate: Mon, 1 Jan 2024 10:00:00 +0100\r\n";
  // Folded over two lines: if only the first were removed, the tab line would be left hanging on
  // the Date header.
  const std::string bcc = "Bcc: " + Address("hidden1") + ",\r\n\t" + Address("hidden2") + "\r\n";
  // Holds what a client could easily change: lines that start with dots, which are doubled on the
  // wire, a "Bcc:" line in the body, which is no header and stays, and a UTF-8 character of two
  // bytes sent as 8bit.
  const std::string tail = "Message-ID: <" + marker + "@example.test>\r\nMIME-Version: 1.0\r\n"
                           "Content-Type: multipart/alternative; boundary=\"b1\"\r\n\r\n"
                           "preamble\r\n--b1\r\nContent-Type: text/plain; charset=utf-8\r\n"
                           "Content-Transfer-Encoding: 8bit\r\n\r\n.\r\n..two\r\n.one\r\nBcc: in the body stays\r\n"
                           "caf\xC3\xA9\r\n--b1--\r\n";
  TIdSMTP smtp;
  TIdSSLIOHandlerSocketOpenSSL handler;
  Prepare(smtp, handler, "SMTP_NOTLS_PORT");
  smtp.Connect();
  TIdMessage message;
  Load(message, head + bcc + tail);
  smtp.Send(message);
  smtp.Disconnect();
  // The blind recipients get the same text as the others.
  const std::vector<TMaildirFile> files = WaitForMessages(Account.SmtpMaildir, marker, 3);
  // One copy each for "exact", "hidden1" and "hidden2".
  ASSERT_EQ(files.size(), 3u);
  for (const TMaildirFile& file : files) EXPECT_EQ(WithoutTrace(file.Bytes), head + tail);
}

TEST_F(SmtpTest, AMessageWithoutRecipientsOrWithABrokenAddressIsRefusedBeforeSending) {
  TIdSMTP smtp;
  TIdSSLIOHandlerSocketOpenSSL handler;
  Prepare(smtp, handler, "SMTP_NOTLS_PORT");
  smtp.Connect();
  TIdMessage none;
  // No To, Cc or Bcc, so there is nobody to send to.
  Load(none, "From: a@example.test\r\nSubject: none\r\n\r\nx\r\n");
  EXPECT_THROW(smtp.Send(none), EIdArgumentError);
  TIdMessage broken;
  Load(broken, "From: a@example.test\r\nSubject: x\r\n\r\nx\r\n");
  // Added to the list directly, because in the header text the line break would end the line. In a
  // RCPT command it would start a second command, so Send has to raise before anything goes out.
  broken.Recipients.Add(u"", u"a@b>\r\nRCPT TO:<c@d");
  EXPECT_THROW(smtp.Send(broken), EIdArgumentError);
  // The refusal came from the client itself, so the session is still usable.
  EXPECT_TRUE(smtp.Connected());
  smtp.Disconnect();
}
