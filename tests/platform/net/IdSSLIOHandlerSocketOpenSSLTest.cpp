// TLS against the test servers, whose certificate is made out to
// "localhost" only and signed by an authority of the test run: the chain,
// the name, the accept-untrusted switch, the protocol every method
// negotiates, and plain and TLS clients on the wrong port.
#include <gtest/gtest.h>

#include <chrono>

#include "NetTestSupport.h"
#include "platform/net/IdException.h"
#include "platform/net/IdIMAP4.h"
#include "platform/net/IdPOP3.h"
#include "platform/net/IdSMTP.h"
#include "platform/net/IdSSLIOHandlerSocketOpenSSL.h"

using namespace nettest;

namespace {

// Drives logins and STARTTLS through the three mail clients, mostly POP3, and compares the failure
// texts. SetUpPop3 sets no trusted file, so each test decides for itself what is trusted, and the
// host name it passes is the one the certificate is checked against. CertificateError turns the
// outcome of a call into text. The expected texts are put together from Where and this constant,
// and where a reason from the TLS library follows, only the beginning is compared.
const char* const kNotTrusted = " is not trusted (AcceptUntrustedCert accepts it): ";

class TlsTest : public ::testing::Test {
protected:
  const TMailServers& Servers = TMailServers::Get();
  TAccount Account = Servers.Account("tls");

  // A POP3 client for Dovecot's implicit-TLS port, by the given host name.
  void SetUpPop3(TIdPOP3& Pop3, TIdSSLIOHandlerSocketOpenSSL& Handler, const std::string& Host) {
    Pop3.Host = Host;
    Pop3.Port = Servers.Port("POP3S_PORT");
    Pop3.Username = Account.User;
    Pop3.Password = Account.Password;
    Pop3.ReadTimeout = 30000;
    Pop3.UseTLS = utUseImplicitTLS;
    Pop3.IOHandler = &Handler;
    Handler.SSLOptions.Mode = sslmClient;
  }

  // Gives "host:port" in the form the error texts use.
  std::string Where(const std::string& Host, const std::string& PortKey) {
    return Host + ":" + std::to_string(Servers.Port(PortKey));
  }

  // The certificate error has to be caught first, as the handler for std::exception would take it
  // too. A wrong exception or none comes back as a text of its own, so the caller's comparison
  // fails and shows what happened.
  template <class F>
  std::string CertificateError(F&& Call) {
    try {
      Call();
    } catch (const EIdCertificateError& e) {
      return e.Message();
    } catch (const std::exception& e) {
      return std::string("wrong exception: ") + e.what();
    }
    return "no exception";
  }
};

}  // namespace

TEST_F(TlsTest, TheSystemStoreAloneDoesNotTrustTheTestAuthority) {
  TIdPOP3 pop3;
  TIdSSLIOHandlerSocketOpenSSL handler;
  SetUpPop3(pop3, handler, "localhost");
  const std::string text = CertificateError([&] { pop3.Connect(); });
  const std::string expected = "The certificate of " + Where("localhost", "POP3S_PORT") + kNotTrusted;
  // Only the beginning is compared, since the reason after it is the library's own wording.
  EXPECT_EQ(text.substr(0, expected.size()), expected) << text;
  EXPECT_GT(text.size(), expected.size());  // OpenSSL's reason
  EXPECT_FALSE(pop3.Connected());
}

TEST_F(TlsTest, TheTestAuthorityAsTrustedFileAcceptsLocalhostOnly) {
  {
    TIdPOP3 pop3;
    TIdSSLIOHandlerSocketOpenSSL handler;
    SetUpPop3(pop3, handler, "localhost");
    handler.SSLOptions.RootCertFile = Servers.CA();
    pop3.Connect();
    EXPECT_TRUE(handler.TLSActive());
    // Shows that commands work over the encrypted connection. The mailbox is not emptied in this
    // fixture, so the count is open.
    EXPECT_GE(pop3.CheckMessages(), 0);
    pop3.Disconnect();
    // The handler outlives the connection and must not go on reporting its TLS state.
    EXPECT_FALSE(handler.TLSActive());
  }
  for (const bool acceptUntrusted : {false, true}) {
    // The name is checked whatever the switch says.
    TIdPOP3 pop3;
    TIdSSLIOHandlerSocketOpenSSL handler;
    // The same server and a trusted chain, but an address the certificate does not name, so only
    // the name check can fail.
    SetUpPop3(pop3, handler, "127.0.0.1");
    handler.SSLOptions.RootCertFile = Servers.CA();
    handler.AcceptUntrustedCert = acceptUntrusted;
    EXPECT_EQ(CertificateError([&] { pop3.Connect(); }),
              "The certificate of " + Where("127.0.0.1", "POP3S_PORT") + " is not made out to 127.0.0.1");
    EXPECT_FALSE(pop3.Connected());
  }
}

TEST_F(TlsTest, AcceptUntrustedCertLetsTheUntrustedChainPass) {
  TIdPOP3 pop3;
  TIdSSLIOHandlerSocketOpenSSL handler;
  SetUpPop3(pop3, handler, "localhost");
  // No trusted file is set, so the chain is still unknown. The host is "localhost", so the name
  // check, which this switch does not lift, passes.
  handler.AcceptUntrustedCert = true;
  pop3.Connect();
  EXPECT_TRUE(pop3.Connected());
  EXPECT_GE(pop3.CheckMessages(), 0);
  pop3.Disconnect();
}

TEST_F(TlsTest, EveryMethodNegotiatesTLS12OrLater) {
  // The names stand for old protocols, among them SSL 2 and 3, but none of them may bring the
  // connection below TLS 1.2.
  for (const TIdSSLVersion method : {sslvSSLv2, sslvSSLv23, sslvSSLv3, sslvTLSv1}) {
    SCOPED_TRACE(static_cast<int>(method));
    TIdPOP3 pop3;
    TIdSSLIOHandlerSocketOpenSSL handler;
    SetUpPop3(pop3, handler, "localhost");
    handler.SSLOptions.RootCertFile = Servers.CA();
    handler.SSLOptions.Method = method;
    pop3.Connect();
    // Read while the connection is still up.
    const std::string version = handler.ProtocolVersion();
    EXPECT_TRUE(version == "TLSv1.2" || version == "TLSv1.3") << version;
    pop3.Disconnect();
  }
}

TEST_F(TlsTest, AMissingTrustedFileIsATLSFailure) {
  TIdPOP3 pop3;
  TIdSSLIOHandlerSocketOpenSSL handler;
  SetUpPop3(pop3, handler, "localhost");
  // A path in the test folder with no such file. The failure has to come as a TLS error that names
  // the file, not as an untrusted certificate.
  handler.SSLOptions.RootCertFile = TestFolder() + "/none.pem";
  try {
    pop3.Connect();
    FAIL() << "connected";
  } catch (const EIdTLSError& e) {
    const std::string expected = "TLS with " + Where("localhost", "POP3S_PORT") + " failed: the certificate file " +
                                 handler.SSLOptions.RootCertFile + " cannot be read: ";
    EXPECT_EQ(std::string(e.Message()).substr(0, expected.size()), expected) << e.Message();
  }
  EXPECT_FALSE(pop3.Connected());
}

TEST_F(TlsTest, APlainClientOnATLSPortFailsWithATextAndDoesNotHang) {
  TIdPOP3 pop3;
  pop3.Host = "localhost";
  pop3.Port = Servers.Port("POP3S_PORT");
  pop3.Username = Account.User;
  pop3.Password = Account.Password;
  // Kept short because the timeout is what ends this test: the client waits for a greeting while
  // the server waits for the TLS handshake, so neither speaks.
  pop3.ReadTimeout = 800;
  const auto start = std::chrono::steady_clock::now();
  try {
    pop3.Connect();
    FAIL() << "connected";
  } catch (const EIdException& e) {
    EXPECT_EQ(e.Message(), Where("localhost", "POP3S_PORT") + " did not answer within 800 ms");
  }
  // Far above the 800 ms, so a slow machine passes but a hang does not.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  EXPECT_FALSE(pop3.Connected());
}

TEST_F(TlsTest, ATLSClientOnAPlainPortFailsWithATextAndDoesNotHang) {
  TIdPOP3 pop3;
  TIdSSLIOHandlerSocketOpenSSL handler;
  SetUpPop3(pop3, handler, "localhost");
  // Overrides the TLS port from SetUpPop3. The server answers with its plain greeting where the
  // handshake is expected, so the handshake fails.
  pop3.Port = Servers.Port("POP3_PORT");
  const auto start = std::chrono::steady_clock::now();
  try {
    pop3.Connect();
    FAIL() << "connected";
  } catch (const EIdTLSError& e) {
    const std::string expected = "TLS with " + Where("localhost", "POP3_PORT") + " failed: ";
    EXPECT_EQ(std::string(e.Message()).substr(0, expected.size()), expected) << e.Message();
    // Some reason has to follow the fixed part of the text.
    EXPECT_GT(e.Message().size(), expected.size());
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  EXPECT_FALSE(pop3.Connected());
}

TEST_F(TlsTest, IMAP4OverImplicitTLSChecksTheCertificateToo) {
  // The untrusted round leaves the handler as it is, so only the trusted file makes the
  // difference.
  for (const bool trusted : {false, true}) {
    TIdIMAP4 imap;
    TIdSSLIOHandlerSocketOpenSSL handler;
    imap.Host = "localhost";
    imap.Port = Servers.Port("IMAPS_PORT");
    imap.Username = Account.User;
    imap.Password = Account.Password;
    imap.UseTLS = utUseImplicitTLS;
    imap.IOHandler = &handler;
    if (trusted) {
      handler.SSLOptions.RootCertFile = Servers.CA();
      imap.Connect();
      EXPECT_TRUE(handler.TLSActive());
      EXPECT_TRUE(imap.SelectMailBox("INBOX"));
      imap.Disconnect();
    } else {
      const std::string expected = "The certificate of " + Where("localhost", "IMAPS_PORT") + kNotTrusted;
      const std::string text = CertificateError([&] { imap.Connect(); });
      EXPECT_EQ(text.substr(0, expected.size()), expected) << text;
    }
  }
}

TEST_F(TlsTest, SMTPSTARTTLSChecksTheCertificateToo) {
  for (const bool trusted : {false, true}) {
    TIdSMTP smtp;
    TIdSSLIOHandlerSocketOpenSSL handler;
    smtp.Host = "localhost";
    smtp.Port = Servers.Port("SMTP_PORT");
    // No login is set, as Connect alone already runs STARTTLS and the certificate check.
    smtp.UseTLS = utUseRequireTLS;
    smtp.IOHandler = &handler;
    if (trusted) {
      handler.SSLOptions.RootCertFile = Servers.CA();
      smtp.Connect();
      EXPECT_TRUE(handler.TLSActive());
      // After the upgrade the client has to ask for the capabilities again; the list from before
      // TLS would still hold the entry.
      EXPECT_EQ(smtp.Capabilities().IndexOf("STARTTLS"), -1);  // offered before TLS only
      smtp.Disconnect();
    } else {
      const std::string expected = "The certificate of " + Where("localhost", "SMTP_PORT") + kNotTrusted;
      const std::string text = CertificateError([&] { smtp.Connect(); });
      EXPECT_EQ(text.substr(0, expected.size()), expected) << text;
      // A refused certificate must also close the connection, which had begun unencrypted.
      EXPECT_FALSE(smtp.Connected());
    }
  }
}
