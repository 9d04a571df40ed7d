// The HTTP client against scripts/http-test-server: answers and their codes,
// redirects recorded or followed, credentials on a challenge, the proxy,
// time-outs, TLS verification, and the schemes it refuses.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/support/HttpTestServer.h"
#include "tests/support/TestFolder.h"
#include "platform/net/IdException.h"
#include "platform/net/IdHTTP.h"
#include "platform/rtl/Streams.h"

namespace {

// The bytes start 3, 10, 17 and wrap at 251, for example 248 at index 35 and 4 at index 36. The
// period of 251 does not divide usual buffer sizes, so a lost or repeated block shows up as a
// difference.
std::string Pattern(std::size_t N) {
  std::string s(N, '\0');
  for (std::size_t i = 0; i < N; ++i) s[i] = static_cast<char>((i * 7 + 3) % 251);
  return s;
}

// Takes the size from the stream, since the pattern contains zero bytes.
std::string Content(TMemoryStream& S) {
  return std::string(static_cast<const char*>(S.Memory()), static_cast<std::size_t>(S.Size()));
}

const THttpTestServer& Server() { return THttpTestServer::Get(); }

TEST(IdHTTPGet, AnswersTheCodeTheBodyAndTheHeadersOfEachAnswer) {
  struct Case {
    std::string Path;
    Integer Code;
    std::string Body;
    Int64 Length;
  };
  // Error answers are returned as codes with their bodies, not raised as exceptions. An answer
  // without a stated length reports -1, although its body arrives in full.
  const std::vector<Case> cases = {
      {"/length?n=70000", 200, Pattern(70000), 70000},
      {"/nolength?n=5000", 200, Pattern(5000), -1},
      {"/404", 404, "error 404", 9},
      {"/500", 500, "error 500", 9},
      {"/auth", 401, "denied", 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Path);
    TIdHTTP http;
    TMemoryStream body;
    EXPECT_EQ(http.Get(Server().Url(c.Path), body), c.Code);
    EXPECT_EQ(http.ResponseCode, c.Code);
    EXPECT_EQ(Content(body), c.Body);
    EXPECT_EQ(http.ContentLength, c.Length);
    // Thirteen characters cover "HTTP/1.0 ", the three digits of the code and the blank after
    // them.
    EXPECT_EQ(http.ResponseText.substr(0, 13), "HTTP/1.0 " + std::to_string(c.Code) + " ");
    EXPECT_EQ(http.TransferError, "");
  }
  TIdHTTP http;
  TMemoryStream body;
  http.Get(Server().Url("/length?n=3"), body);
  EXPECT_EQ(http.ContentType, "application/octet-stream");
}

TEST(IdHTTPGet, ReportsTheStatesAndTheWorkInOrder) {
  TIdHTTP http;
  std::vector<std::string> events;
  // Each entry starts with the numeric status, so the test fixes the numbers as well as the texts.
  http.OnStatus = [&](TIdStatus S, const AnsiString& Text) { events.push_back(std::to_string(S) + " " + Text); };
  Int64 expected = -1, got = 0;
  http.OnWorkBegin = [&](Int64 Max) {
    expected = Max;
    events.push_back("begin");
  };
  // Count is the size of the latest piece, not a running total, so the pieces have to add up to
  // 50000. They stay out of the event list because their number can vary.
  http.OnWork = [&](Int64 Count) { got += Count; };
  http.OnWorkEnd = [&] { events.push_back("end"); };
  TMemoryStream body;
  ASSERT_EQ(http.Get(Server().Url("/length?n=50000"), body), 200);
  EXPECT_EQ(expected, 50000);
  EXPECT_EQ(got, 50000);
  // The end of the work is reported after the disconnect, not right after the last byte.
  const std::vector<std::string> want = {"0 Resolving hostname 127.0.0.1.", "1 Connecting to 127.0.0.1.",
                                         "2 Connected.", "begin", "3 Disconnecting.", "4 Disconnected.", "end"};
  EXPECT_EQ(events, want);
}

TEST(IdHTTPGet, RecordsARedirectWithoutFollowingIt) {
  for (const char* code : {"301", "302"}) {
    TIdHTTP http;
    AnsiString reported;
    http.OnRedirect = [&](const AnsiString& Target) { reported = Target; };
    TMemoryStream body;
    EXPECT_EQ(http.Get(Server().Url(std::string("/") + code), body), std::stoi(code));
    // The location is recorded as a full URL that could be fetched next, and the callback gets the
    // same text.
    EXPECT_EQ(http.RedirectLocation, Server().Url("/length?n=10"));
    EXPECT_EQ(reported, http.RedirectLocation);
    EXPECT_EQ(Content(body), "moved");
  }
}

TEST(IdHTTPGet, FollowsRedirectsWhenAsked) {
  TIdHTTP http;
  http.HandleRedirects = true;
  TMemoryStream body;
  EXPECT_EQ(http.Get(Server().Url("/302"), body), 200);
  EXPECT_EQ(Content(body), Pattern(10));
  // Once a redirect has been followed, the code, the body and the empty location all belong to the
  // final answer.
  EXPECT_EQ(http.RedirectLocation, "");
}

TEST(IdHTTPGet, GivesTheCredentialsOnTheChallenge) {
  TIdHTTP http;
  http.Username = Server().Value("HTTP_USER");
  http.Password = Server().Value("HTTP_PASS");
  TMemoryStream body;
  EXPECT_EQ(http.Get(Server().Url("/auth"), body), 200);
  EXPECT_EQ(Content(body), "granted");
  TIdHTTP wrong;
  wrong.Username = "tester";
  wrong.Password = "not the password";
  TMemoryStream denied;
  // The refused credentials end in the plain 401 answer; nothing is raised.
  EXPECT_EQ(wrong.Get(Server().Url("/auth"), denied), 401);
}

TEST(IdHTTPGet, SendsTheAgentAndTheExtraHeaders) {
  TIdHTTP http;
  http.CustomHeaders = {"X-Test: one", "Accept-Language: de"};
  TMemoryStream body;
  ASSERT_EQ(http.Get(Server().Url("/echo"), body), 200);
  const std::string echo = Content(body);
  // The request line is 18 characters long; the nineteenth is the carriage return the echo keeps
  // there.
  EXPECT_EQ(echo.substr(0, 19), "GET /echo HTTP/1.1\r");
  EXPECT_NE(echo.find("User-Agent: Vellumix\n"), std::string::npos) << echo;
  EXPECT_NE(echo.find("X-Test: one\n"), std::string::npos) << echo;
  EXPECT_NE(echo.find("Accept-Language: de\n"), std::string::npos) << echo;
  // A line break inside a value would add a header of its own to the request. Such a value raises
  // an argument error, and nothing is written to the body.
  http.CustomHeaders = {"X-Test: one\r\nX-Injected: yes"};
  TMemoryStream refused;
  EXPECT_THROW(http.Get(Server().Url("/echo"), refused), EIdArgumentError);
  EXPECT_EQ(refused.Size(), 0);
}

TEST(IdHTTPGet, SendsAnAbsoluteURIToTheProxy) {
  TIdHTTP http;
  http.ProxyHost = "127.0.0.1";
  http.ProxyPort = static_cast<Word>(Server().Port());
  TMemoryStream body;
  // Names below .invalid are reserved and do not resolve, so an answer can only come by way of the
  // proxy.
  ASSERT_EQ(http.Get("http://proxied.invalid/some/path", body), 200);
  EXPECT_EQ(Content(body), "proxied GET http://proxied.invalid/some/path HTTP/1.1");
  EXPECT_NE(FileContent(Server().Value("HTTP_PROXY_LOG")).find("GET http://proxied.invalid/some/path HTTP/1.1"),
            std::string::npos);
}

TEST(IdHTTPGet, UsesNoProxyOfTheEnvironmentUnlessAsked) {
  const std::string proxy = "http://127.0.0.1:" + Server().Value("HTTP_PORT");
  ::setenv("http_proxy", proxy.c_str(), 1);
  TIdHTTP http;
  TMemoryStream direct;
  // Without a proxy the name cannot be resolved at all.
  EXPECT_THROW(http.Get("http://through-env.invalid/x", direct), EIdSocketError);
  http.UseEnvironmentProxy = true;
  TMemoryStream proxied;
  EXPECT_EQ(http.Get("http://through-env.invalid/x", proxied), 200);
  EXPECT_EQ(Content(proxied), "proxied GET http://through-env.invalid/x HTTP/1.1");
  ::unsetenv("http_proxy");
}

TEST(IdHTTPGet, RaisesWhenNoAnswerComes) {
  TIdHTTP http;
  std::vector<TIdStatus> states;
  http.OnStatus = [&](TIdStatus S, const AnsiString&) { states.push_back(S); };
  TMemoryStream body;
  const std::string url = "http://127.0.0.1:" + std::to_string(THttpTestServer::ClosedPort()) + "/";
  EXPECT_THROW(http.Get(url, body), EIdSocketError);
  // Marks that no answer arrived at all, unlike an error code sent by a server.
  EXPECT_EQ(http.ResponseCode, -1);
  // The report stops at connecting: without a connection there is neither a connected nor a
  // disconnected state.
  EXPECT_EQ(states, (std::vector<TIdStatus>{hsResolving, hsConnecting}));
}

TEST(IdHTTPGet, ReadTimeOutEndsAStalledBody) {
  TIdHTTP http;
  http.ReadTimeout = 300;
  TMemoryStream body;
  const auto start = std::chrono::steady_clock::now();
  // The headers had arrived before the stall, so the code stays 200 and the ten bytes received are
  // kept. The time-out is told in TransferError, not by an exception.
  EXPECT_EQ(http.Get(Server().Url("/stall"), body), 200);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(Content(body), std::string(10, 'x'));
  EXPECT_NE(http.TransferError.find("did not answer within 300 ms"), std::string::npos) << http.TransferError;
  // The server stays silent for 20 s.
  EXPECT_LT(took, std::chrono::seconds(10));
}

TEST(IdHTTPGet, CancelEndsTheTransferAtTheNextReport) {
  TIdHTTP http;
  int works = 0;
  http.OnWork = [&](Int64) { ++works; };
  // Becomes true with the second piece of the body. In full the answer would be 100 steps of 10
  // bytes, 100 ms apart, so about 1000 bytes in 10 s; both limits below lie under that.
  http.Cancelled = [&] { return works >= 2; };
  TMemoryStream body;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(http.Get(Server().Url("/slow?steps=100&ms=100&size=10"), body), 200);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_LT(body.Size(), 1000);
  EXPECT_NE(http.TransferError.find("cancelled"), std::string::npos);
}

TEST(IdHTTPTls, IsRefusedWithoutTheTestAuthorityAndAnswersWithIt) {
  TIdHTTP http;
  TMemoryStream refused;
  EXPECT_THROW(http.Get(Server().TlsUrl("/version"), refused), EIdCertificateError);
  EXPECT_EQ(refused.Size(), 0);
  // The same object is used again, so the refusal must not leave anything behind that spoils the
  // next call.
  http.CAFile = Server().CA();
  TMemoryStream body;
  EXPECT_EQ(http.Get(Server().TlsUrl("/version"), body), 200);
  EXPECT_EQ(Content(body), "Vellumix 9.9.9\r\n");
}

TEST(IdHTTPSchemes, OnlyHttpAndHttpsAreFetched) {
  const std::string secret = FileContent("/etc/hostname");
  for (const char* url : {"file:///etc/hostname", "ftp://127.0.0.1/", "gopher://127.0.0.1/", "dict://127.0.0.1/x"}) {
    SCOPED_TRACE(url);
    TIdHTTP http;
    TMemoryStream body;
    EXPECT_THROW(http.Get(url, body), EIdArgumentError);
    EXPECT_EQ(body.Size(), 0);
  }
  // A redirect there is not followed either.
  TIdHTTP http;
  http.HandleRedirects = true;
  TMemoryStream body;
  // The refused target leaves the 302 as the result, with the reason in TransferError.
  EXPECT_EQ(http.Get(Server().Url("/302?to=file:///etc/hostname"), body), 302);
  EXPECT_NE(http.TransferError, "");
  EXPECT_EQ(Content(body).find("Vellumix"), std::string::npos);
  // Searching for an empty text finds it at position 0, so the check would fail if the file were
  // empty or could not be read.
  if (!secret.empty()) {
    EXPECT_EQ(Content(body).find(secret), std::string::npos);
  }
}

}  // namespace
