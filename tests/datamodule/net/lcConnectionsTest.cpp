// Background downloads against scripts/http-test-server, with the main
// thread's queue pumped by the test: fields and events of each kind of
// answer, the order of the progress reports, abort and freeing during a
// transfer; and the size and file-name routines as tables.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "datamodule/net/lcConnections.h"
#include "platform/vcl/TestSupport.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/TestFolder.h"

namespace {

using namespace std::chrono_literals;

// Byte i is (i * 7 + 3) % 251, so the text starts 3, 10, 17 and repeats after 251 bytes. A lost,
// doubled or moved block therefore shows in the comparison unless it is a multiple of 251 long.
// The test server has to build its bodies by the same formula.
std::string Pattern(std::size_t N) {
  std::string s(N, '\0');
  for (std::size_t i = 0; i < N; ++i) s[i] = static_cast<char>((i * 7 + 3) % 251);
  return s;
}

// Copies the stream from Memory() over its full Size(), whatever Position() is, and leaves the
// position alone. The explicit length matters because the pattern holds zero bytes: i = 143 gives
// 1004 % 251 = 0, where a plain C string would end.
std::string Content(const TMemoryStream& S) {
  auto& s = const_cast<TMemoryStream&>(S);
  return std::string(static_cast<const char*>(s.Memory()), static_cast<std::size_t>(s.Size()));
}

const THttpTestServer& Server() { return THttpTestServer::Get(); }

// Brackets each test with VclTest::Begin and End. Events arrive only while the test runs the
// posted messages, so a test waits through Pump and can look at a connection between two
// deliveries.
class Download : public ::testing::Test {
protected:
  void SetUp() override { VclTest::Begin(); }
  void TearDown() override {
    // No worker may outlive the test (its end would reach the next one).
    Pump([] { return TlcHTTPAsync::RunningCount() == 0; });
    // Pump looks at its condition before it runs the queue, so messages of the last worker may
    // still be waiting when the count reaches zero. They are run here, before End.
    VclTest::RunPostedMessages();
    VclTest::End();
  }
  // Runs the main thread's queue until Done holds (30 s at most).
  template <class F>
  bool Pump(F Done) {
    // The condition is tested first: one that already holds returns true without running a
    // message. A timeout returns false instead of failing, so the caller has to assert the result.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!Done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      VclTest::RunPostedMessages();
      // The pause leaves the workers time to post and keeps the wait from spinning.
      std::this_thread::sleep_for(2ms);
    }
    return true;
  }
  // Starts C on URL and waits for its OnDone.
  void Run(TlcURLConnection& C, const std::string& Url) {
    bool done = false;
    // Replaces an OnDone the caller has set but leaves OnProgress alone, so a test may set its
    // progress handler before calling Run.
    C.OnDone = [&](TObject* Sender, TMemoryStream* Data) {
      EXPECT_EQ(Sender, &C);
      EXPECT_EQ(Data, C.Data.get());
      done = true;
    };
    C.Start(Url);
    EXPECT_TRUE(C.Busy);
    // A failed ASSERT leaves only this helper; the calling test goes on with its own checks.
    ASSERT_TRUE(Pump([&] { return done; })) << Url;
    EXPECT_FALSE(C.Busy);
    EXPECT_EQ(C.Thread, nullptr);
  }
};

TEST_F(Download, ABodyWithALengthArrivesWhole) {
  TlcURLConnection c;
  EXPECT_EQ(c.Phase, 0);
  EXPECT_EQ(c.Received, 0);
  EXPECT_EQ(c.TotalSize, 0);
  Run(c, Server().Url("/length?n=70000"));
  EXPECT_EQ(c.ResponseCode, 200);
  EXPECT_EQ(c.ErrorCode, 0);
  EXPECT_EQ(c.TotalSize, 70000);
  EXPECT_EQ(c.Received, 70000);
  EXPECT_EQ(c.ContentLength, 70000);
  EXPECT_EQ(c.ContentType, "application/octet-stream");
  EXPECT_EQ(c.ResponseText, "HTTP/1.0 200 OK");
  EXPECT_EQ(c.StatusText, "Done");
  EXPECT_EQ(c.StartURL, Server().Url("/length?n=70000"));
  EXPECT_EQ(c.URL, c.StartURL);
  EXPECT_EQ(c.RedirectURL, "");
  EXPECT_EQ(Content(*c.Data), Pattern(70000));
  // The stream is handed over rewound, so a reader gets the body from its first byte.
  EXPECT_EQ(c.Data->Position(), 0);
}

TEST_F(Download, WithoutALengthNothingCountsAsReceived) {
  TlcURLConnection c;
  // Keeps the highest count seen in the progress reports, since the final value alone would not
  // show a count that rose and was set back.
  Integer most = 0;
  c.OnProgress = [&](TObject*) { most = std::max(most, c.Received); };
  Run(c, Server().Url("/nolength?n=40000"));
  EXPECT_EQ(c.ResponseCode, 200);
  EXPECT_EQ(most, 0);
  EXPECT_EQ(c.Received, 0);
  EXPECT_EQ(c.TotalSize, 0);
  EXPECT_EQ(Content(*c.Data), Pattern(40000));
}

TEST_F(Download, ErrorAnswersAndRedirectsGiveTheirCode) {
  struct Case {
    std::string Path;
    Integer Code;
    std::string Redirect;
    std::string Body;
  };
  const std::vector<Case> cases = {
      {"/301", 301, Server().Url("/length?n=10"), "moved"},
      {"/302", 302, Server().Url("/length?n=10"), "moved"},
      {"/404", 404, "", "error 404"},
      {"/500", 500, "", "error 500"},
      {"/auth", 401, "", "denied"},
  };
  // One connection serves all the cases, so a Start must also clear what the one before left: the
  // target from /302 has to be gone when /404 expects an empty RedirectURL.
  TlcURLConnection c;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.Path);
    Run(c, Server().Url(k.Path));
    EXPECT_EQ(c.ResponseCode, k.Code);
    // For these answers ErrorCode repeats the response code, while a completed 200 leaves it at 0.
    EXPECT_EQ(c.ErrorCode, k.Code);
    EXPECT_EQ(c.RedirectURL, k.Redirect);
    // The redirect is not followed: the body is the redirect answer's.
    EXPECT_EQ(Content(*c.Data), k.Body);
  }
}

TEST_F(Download, CredentialsAnswerTheChallenge) {
  TlcURLConnection c;
  c.UserName = Server().Value("HTTP_USER");
  c.Password = Server().Value("HTTP_PASS");
  // The same path gives 401 and "denied" when no user name is set, as the case table above shows.
  Run(c, Server().Url("/auth"));
  EXPECT_EQ(c.ResponseCode, 200);
  EXPECT_EQ(c.ErrorCode, 0);
  EXPECT_EQ(Content(*c.Data), "granted");
}

TEST_F(Download, AClosedPortLeavesNoResponseAndTheLastStatus) {
  TlcURLConnection c;
  Run(c, "http://127.0.0.1:" + std::to_string(THttpTestServer::ClosedPort()) + "/x");
  // OnDone comes even though no connection was made, as Run waits for it. The failure shows in
  // ResponseCode -1 and not in ErrorCode, which stays 0; status and phase keep their last values.
  EXPECT_EQ(c.ResponseCode, -1);
  EXPECT_EQ(c.ErrorCode, 0);
  EXPECT_EQ(c.StatusText, "Connecting to 127.0.0.1.");
  EXPECT_EQ(c.Phase, 1);
  EXPECT_EQ(c.Data->Size(), 0);
}

TEST_F(Download, ProgressComesOnTheMainThreadInOrder) {
  TlcURLConnection c;
  const std::thread::id main = std::this_thread::get_id();
  std::vector<Byte> phases;
  std::vector<Integer> received;
  std::vector<std::string> texts;
  bool offMain = false;
  c.OnProgress = [&](TObject* Sender) {
    EXPECT_EQ(Sender, &c);
    if (std::this_thread::get_id() != main) offMain = true;
    // Only changes are stored, so repeated reports in one phase count once and the number of data
    // reports does not matter to the expected list.
    if (phases.empty() || phases.back() != c.Phase) phases.push_back(c.Phase);
    received.push_back(c.Received);
    texts.push_back(c.StatusText);
  };
  Run(c, Server().Url("/slow?steps=5&ms=20&size=1000"));
  EXPECT_FALSE(offMain);
  EXPECT_EQ(phases, (std::vector<Byte>{3, 1, 2, 1}));
  // Equal neighbours are allowed, because a report may change only the status or phase. The last
  // count is 5 steps of 1000 bytes, 5000.
  for (std::size_t i = 1; i < received.size(); ++i) EXPECT_LE(received[i - 1], received[i]);
  EXPECT_EQ(received.back(), 5000);
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts.front(), "Resolving hostname 127.0.0.1.");
  EXPECT_EQ(texts.back(), "Done");
}

TEST_F(Download, SendsItsAgentAndGoesThroughTheProxy) {
  TlcURLConnection c;
  Run(c, Server().Url("/echo"));
  EXPECT_NE(Content(*c.Data).find("User-Agent: Mozilla/4.0 (Vellumix)\n"), std::string::npos) << Content(*c.Data);
  c.ProxyHost = "127.0.0.1";
  c.ProxyPort = Server().Value("HTTP_PORT");
  // Names under .invalid never resolve, so this answer can only have come through the proxy, which
  // is the test server itself on its own port.
  Run(c, "http://download.invalid/file.bin");
  EXPECT_EQ(c.ResponseCode, 200);
  EXPECT_EQ(Content(*c.Data), "proxied GET http://download.invalid/file.bin HTTP/1.1");
}

TEST_F(Download, AbortIsIdleAtOnceAndTheEndStillComesCancelled) {
  TlcURLConnection c;
  bool done = false;
  bool cancelledAtDone = false;
  c.OnDone = [&](TObject*, TMemoryStream*) {
    done = true;
    cancelledAtDone = c.Cancelled;
  };
  const auto start = std::chrono::steady_clock::now();
  c.Start(Server().Url("/slow?steps=200&ms=50&size=100"));
  // Waits for the first bytes, so that the abort hits a running transfer with a response code and
  // part of the body already there.
  ASSERT_TRUE(Pump([&] { return c.Received > 0; }));
  c.Abort();
  EXPECT_FALSE(c.Busy);
  EXPECT_TRUE(c.Cancelled);
  // Abort changes the state at once but does not call OnDone itself; that comes later through the
  // queue.
  EXPECT_FALSE(done);
  ASSERT_TRUE(Pump([&] { return done; }));
  // The body would take ten seconds.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 8s);
  EXPECT_TRUE(cancelledAtDone);
  EXPECT_EQ(c.ResponseCode, 200);
  // A cancelled download copies the response code into ErrorCode even when it is 200. The partial
  // body stays in Data, below the full 200 * 100 = 20000 bytes.
  EXPECT_EQ(c.ErrorCode, 200);
  EXPECT_GT(c.Data->Size(), 0);
  EXPECT_LT(c.Data->Size(), 20000);
}

TEST_F(Download, NoEventReachesAFreedConnection) {
  bool freed = false;
  bool reached = false;
  auto c = std::make_unique<TlcURLConnection>();
  c->OnProgress = [&](TObject*) { reached = reached || freed; };
  c->OnDone = [&](TObject*, TMemoryStream*) { reached = reached || freed; };
  c->Start(Server().Url("/slow?steps=200&ms=50&size=100"));
  ASSERT_TRUE(Pump([&] { return c->Received > 0; }));
  c.reset();
  // Set only after the reset, so events before or during the freeing do not count; from here on
  // either handler would set reached.
  freed = true;
  ASSERT_TRUE(Pump([] { return TlcHTTPAsync::RunningCount() == 0; }));
  VclTest::RunPostedMessages();
  EXPECT_FALSE(reached);
}

TEST_F(Download, AStartAfterAbortIsNotDisturbedByTheOldWorker) {
  TlcURLConnection c;
  int dones = 0;
  c.OnDone = [&](TObject*, TMemoryStream*) { ++dones; };
  c.Start(Server().Url("/slow?steps=200&ms=50&size=100"));
  ASSERT_TRUE(Pump([&] { return c.Received > 0; }));
  c.Abort();
  c.Start(Server().Url("/length?n=1234"));
  // Waiting for the workers as well as for OnDone gives the aborted one time to finish; a second
  // OnDone from it would then be counted below.
  ASSERT_TRUE(Pump([&] { return dones > 0 && TlcHTTPAsync::RunningCount() == 0; }));
  VclTest::RunPostedMessages();
  EXPECT_EQ(dones, 1);
  EXPECT_FALSE(c.Cancelled);
  EXPECT_EQ(c.ResponseCode, 200);
  EXPECT_EQ(Content(*c.Data), Pattern(1234));
  EXPECT_EQ(c.TotalSize, 1234);
}

// Sizes are cut, not rounded: 1048575 bytes are just under 1024 kb and give "1023 kb". A negative
// size gives an empty text.
TEST(DownloadNames, FormatSizeShort) {
  const std::vector<std::pair<Int64, std::string>> cases = {
      {-1, ""},           {0, "0 b"},           {1023, "1023 b"},        {1024, "1 kb"},
      {1048575, "1023 kb"}, {1048576, "1 MB"},  {1073741823, "1023 MB"}, {1073741824, "1 GB"},
      {5368709120LL, "5 GB"},
  };
  for (const auto& [n, text] : cases) EXPECT_EQ(FormatSizeShort(n), text) << n;
}

// The file name is what follows the last slash, backslash or colon, and a query stays part of it.
// The cache name also drops characters not allowed in file names, so "img?id=1*2" becomes
// "imgid=12".
TEST(DownloadNames, FileNamesOfURLs) {
  struct Case {
    std::string URL, FileName, CacheName;
  };
  const std::vector<Case> cases = {
      {"http://host/a/b/picture.png", "picture.png", "picture.png"},
      {"http://host/dir/", "", ""},
      {"http://host/dir\\name.gif", "name.gif", "name.gif"},
      {"http://host/img?id=1*2", "img?id=1*2", "imgid=12"},
      {"http://host/p/a:b.jpg", "b.jpg", "b.jpg"},
      {"http://host/p/<x>|\"y\".png", "<x>|\"y\".png", "xy.png"},
      {"plain.txt", "plain.txt", "plain.txt"},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(URLFileName(k.URL), k.FileName) << k.URL;
    EXPECT_EQ(URLToCacheFileName(k.URL), k.CacheName) << k.URL;
  }
  EXPECT_EQ(StripFileNameChars("a/b|c\\d<e>f?g*h:i\"j"), "abcdefghij");
  EXPECT_EQ(URLToCacheFileName("http://h/" + std::string(300, 'n')), std::string(200, 'n'));
  // A long name is cut at 200 bytes, never inside a UTF-8 character.
  EXPECT_EQ(URLToCacheFileName("http://h/" + std::string(199, 'n') + "\xC3\xA4" + "x"), std::string(199, 'n'));
}

}  // namespace
