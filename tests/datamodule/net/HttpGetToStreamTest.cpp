// Tdm.HttpGetToStream against scripts/http-test-server: the codes it
// answers, which bodies it writes and in what pieces, what it sends, and the
// environment's proxy.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "datamodule/AppFolders.h"
#include "datamodule/uDM.h"
#include "datamodule/utils/vx_shell.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Unicode.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/TestFolder.h"

namespace {

// Keeps what was written and the size of every write.
class TRecordingStream : public TMemoryStream {
public:
  // One entry for each call, in order, which shows the piece sizes that the collected content
  // cannot.
  std::vector<Integer> Writes;
  Integer Write(const void* Buffer, Integer Count) override {
    Writes.push_back(Count);
    return TMemoryStream::Write(Buffer, Count);
  }
  // Takes the whole content whatever the stream's position is. The length is passed along, so zero
  // bytes in a body do not end the text early.
  std::string Text() { return std::string(static_cast<const char*>(Memory()), static_cast<std::size_t>(Size())); }
};

// The sequence repeats every 251 bytes, which does not divide the piece size of 2049 (8 * 251 +
// 41). A piece that is lost, doubled or swapped therefore shifts the pattern and shows up in a
// comparison.
std::string HttpPattern(std::size_t N) {
  std::string s(N, '\0');
  for (std::size_t i = 0; i < N; ++i) s[i] = static_cast<char>((i * 7 + 3) % 251);
  return s;
}

const THttpTestServer& Server() { return THttpTestServer::Get(); }

// Sets an environment variable for the test's length.
class TEnvironment {
public:
  // The old value is copied before setenv, which may invalidate the pointer from getenv. FHad
  // tells a variable that was empty from one that was not set, so that the destructor can remove
  // the latter again.
  TEnvironment(const char* Name, const std::string& Value) : FName(Name) {
    const char* old = std::getenv(Name);
    FHad = old != nullptr;
    if (FHad) FOld = old;
    setenv(Name, Value.c_str(), 1);
  }
  ~TEnvironment() {
    if (FHad) setenv(FName, FOld.c_str(), 1);
    else unsetenv(FName);
  }

private:
  // Just the pointer is kept, so the name has to outlive the object; the string literals used here
  // do.
  const char* FName;
  bool FHad = false;
  std::string FOld;
};

class HttpGetToStream : public ::testing::Test {
protected:
  // The proxy variables of the machine must not lead the loopback requests
  // astray.
  TEnvironment FNoProxy{"no_proxy", "127.0.0.1,localhost"};
  // Declared after FNoProxy and so built after it and destroyed before it: the data module never
  // exists without the proxy exception in place.
  Tdm Dm{nullptr};
};

TEST_F(HttpGetToStream, ReadsTheBodyInPiecesOfAtMost2049Bytes) {
  TRecordingStream s;
  EXPECT_EQ(Dm.HttpGetToStream(s, Server().Url("/length?n=10000"), "", false, 0), 200);
  EXPECT_EQ(s.Text(), HttpPattern(10000));
  ASSERT_FALSE(s.Writes.empty());
  for (Integer n : s.Writes) EXPECT_LE(n, 2049);
  // Four full pieces make 4 * 2049 = 8196 bytes, and the remaining 1804 come as the fifth.
  EXPECT_EQ(s.Writes.size(), 5u);

  TRecordingStream unsized;
  EXPECT_EQ(Dm.HttpGetToStream(unsized, Server().Url("/nolength?n=3000"), "", false, 0), 200);
  EXPECT_EQ(unsized.Text(), HttpPattern(3000));
}

TEST_F(HttpGetToStream, ReadOnceTakesAtMostBytesToRead) {
  struct Case {
    int BytesToRead;
    std::size_t Expected;
  };
  // Asking for 9000 of 5000 bytes gives the 5000 there are, and asking for 0 gives nothing, though
  // the code is still 200. The 5000 also exceed 2049, so the piece size of the full read is no
  // limit here.
  for (const Case& c : {Case{100, 100}, Case{5000, 5000}, Case{9000, 5000}, Case{0, 0}}) {
    TRecordingStream s;
    EXPECT_EQ(Dm.HttpGetToStream(s, Server().Url("/length?n=5000"), "", true, c.BytesToRead), 200);
    EXPECT_EQ(s.Text(), HttpPattern(5000).substr(0, c.Expected)) << c.BytesToRead;
    // At most one write rather than exactly one, which leaves it open whether a read of 0 bytes
    // writes at all.
    EXPECT_LE(s.Writes.size(), 1u);
  }
}

TEST_F(HttpGetToStream, AnswersTheCodeAndWritesOnlySuccessfulBodies) {
  struct Case {
    std::string Path;
    Integer Code;
    std::string Body;
  };
  const Case cases[] = {
      {"/version", 200, "Vellumix 9.9.9\r\n"},
      {"/302?to=/length?n=10", 200, HttpPattern(10)},      // followed to its 200
      {"/301?to=/302?to=/version", 200, "Vellumix 9.9.9\r\n"},
      {"/404", 404, ""},                                    // the error body stays unread
      {"/500", 500, ""},
      {"/auth", 401, ""},
  };
  for (const auto& c : cases) {
    TRecordingStream s;
    EXPECT_EQ(Dm.HttpGetToStream(s, Server().Url(c.Path), "", false, 0), c.Code) << c.Path;
    EXPECT_EQ(s.Text(), c.Body) << c.Path;
  }
}

TEST_F(HttpGetToStream, NoAnswerGivesZero) {
  // Four ways to get no HTTP answer: a port without a listener, two schemes other than HTTP and a
  // text that is no URL. All of them give 0, a value no HTTP status has.
  for (const std::string& url : std::vector<std::string>{"http://127.0.0.1:" + std::to_string(THttpTestServer::ClosedPort()) + "/",
                                std::string("file:///etc/hostname"), std::string("ftp://127.0.0.1/"),
                                std::string("not a url")}) {
    TRecordingStream s;
    EXPECT_EQ(Dm.HttpGetToStream(s, url, "", false, 0), 0) << url;
    EXPECT_EQ(s.Size(), 0) << url;
  }
}

// A path that redirects Count times before it reaches the version text.
std::string Redirects(int Count) {
  // Built from the inside out, each round encoding the whole path so far. One round gives
  // "/302?to=%2Fversion", two give "/302?to=%2F302%3Fto%3D%252Fversion"; the percent sign is
  // encoded again because each redirect undoes one layer.
  std::string path = "/version";
  for (int i = 0; i < Count; ++i) {
    std::string encoded;
    // Unsigned, because isalnum must not get a negative value and c >> 4 has to stay within 0 to
    // 15. For "/" (0x2F) the two digits are hex[2] and hex[15], "2F".
    for (unsigned char c : path) {
      if (std::isalnum(c)) {
        encoded += static_cast<char>(c);
      } else {
        static const char hex[] = "0123456789ABCDEF";
        encoded += '%';
        encoded += hex[c >> 4];
        encoded += hex[c & 15];
      }
    }
    path = "/302?to=" + encoded;
  }
  return path;
}

TEST_F(HttpGetToStream, FollowsAtMostTenRedirects) {
  TRecordingStream ten;
  EXPECT_EQ(Dm.HttpGetToStream(ten, Server().Url(Redirects(10)), "", false, 0), 200);
  EXPECT_EQ(ten.Text(), "Vellumix 9.9.9\r\n");
  TRecordingStream eleven;
  // The code is left unchecked on purpose of the limit alone: what counts is that the text behind
  // the eleventh redirect is not reached.
  Dm.HttpGetToStream(eleven, Server().Url(Redirects(11)), "", false, 0);
  EXPECT_NE(eleven.Text(), "Vellumix 9.9.9\r\n");
}

TEST_F(HttpGetToStream, ARedirectToAnotherSchemeIsNotFollowed) {
  // The redirect answer itself stands, reported as success as every 302 is;
  // the local file is never read.
  TRecordingStream s;
  EXPECT_EQ(Dm.HttpGetToStream(s, Server().Url("/302?to=file:///etc/hostname"), "", false, 0), 200);
  EXPECT_EQ(s.Text(), "");
  TRecordingStream other;
  // Unlike the 302 above, a 301 that is not followed keeps its own number, so a caller sees it as
  // a failure. The stream stays empty in both cases.
  EXPECT_EQ(Dm.HttpGetToStream(other, Server().Url("/301?to=ftp://127.0.0.1/x"), "", false, 0), 301);
  EXPECT_EQ(other.Size(), 0);
}

TEST_F(HttpGetToStream, SendsItsAgentAndTheExtraHeaders) {
  TRecordingStream s;
  EXPECT_EQ(Dm.HttpGetToStream(s, Server().Url("/echo"), "X-First: one\r\nX-Second: two\r\n", false, 0), 200);
  const std::string echo = s.Text();
  EXPECT_EQ(echo.rfind("GET /echo HTTP/1.1\r\n", 0), 0u) << echo;
  // The line end belongs to the search text, so the value has to stop there. The echo ends its
  // header lines with a bare newline, while the request line keeps CR and LF.
  EXPECT_NE(echo.find("User-Agent: Vellumix\n"), std::string::npos) << echo;
  EXPECT_NE(echo.find("X-First: one\n"), std::string::npos) << echo;
  EXPECT_NE(echo.find("X-Second: two\n"), std::string::npos) << echo;
}

TEST_F(HttpGetToStream, TakesTheProxyOfTheEnvironment) {
  // Hides the fixture's exception list for this test. Locals are destroyed before the fixture, so
  // the values come back in the right order.
  TEnvironment none("no_proxy", "");
  TEnvironment proxy("http_proxy", "http://127.0.0.1:" + Server().Value("HTTP_PORT"));
  TRecordingStream s;
  // Names under .invalid never resolve, so an answer can come only by way of the proxy.
  const std::string url = "http://proxied.invalid/feed?id=" + std::to_string(::testing::UnitTest::GetInstance()->random_seed());
  EXPECT_EQ(Dm.HttpGetToStream(s, url, "", false, 0), 200);
  // The request line holds the full URL instead of a path, the form in which a client addresses a
  // proxy.
  EXPECT_EQ(s.Text(), "proxied GET " + url + " HTTP/1.1");
  EXPECT_NE(FileContent(Server().Value("HTTP_PROXY_LOG")).find("GET " + url + " HTTP/1.1"), std::string::npos);
}

}  // namespace

// The shell routine's download: the status code as the answer, a body only
// for 200, at most 4096 bytes when read once.
TEST_F(HttpGetToStream, DownloadURLToStreamAnswersTheStatusAndWritesA200Body) {
  struct Case {
    std::string Path;
    bool Once;
    Integer Code;
    std::string Body;
  };
  // Reading once cuts 10000 bytes to 4096 and leaves 100 whole, with 200 as the answer both times,
  // so the code does not tell a caller that the body was cut.
  const Case cases[] = {
      {"/length?n=10000", false, 200, HttpPattern(10000)},
      {"/length?n=10000", true, 200, HttpPattern(4096)},
      {"/length?n=100", true, 200, HttpPattern(100)},
      {"/302?to=/length?n=10", false, 200, HttpPattern(10)},
      {"/404", false, 404, ""},
      {"/500", true, 500, ""},
  };
  for (const Case& c : cases) {
    TRecordingStream s;
    EXPECT_EQ(DownloadURLToStream(s, Server().Url(c.Path), "", c.Once), c.Code) << c.Path;
    EXPECT_EQ(s.Text(), c.Body) << c.Path << " " << c.Once;
  }
  TRecordingStream echo;
  // The last header has no line end here, unlike in the test of HttpGetToStream, and still
  // arrives.
  EXPECT_EQ(DownloadURLToStream(echo, Server().Url("/echo"), "X-Vellumix-Test: one\r\nX-Second: two", false), 200);
  EXPECT_NE(echo.Text().find("X-Vellumix-Test: one"), std::string::npos) << echo.Text();
  EXPECT_NE(echo.Text().find("X-Second: two"), std::string::npos) << echo.Text();
  // This routine names itself differently from HttpGetToStream, which sends plain "Vellumix".
  EXPECT_NE(echo.Text().find("Mozilla/4.0 (compatible; MSIE 6.0; Vellumix; Windows NT 5.1)"), std::string::npos);
  TRecordingStream none;
  EXPECT_EQ(DownloadURLToStream(none, "http://127.0.0.1:" + std::to_string(THttpTestServer::ClosedPort()) + "/", "",
                                false),
            0);
  EXPECT_EQ(none.Size(), 0);
}

// The bookmark editor's description lookup goes through "temp/pagedata.html"
// of the program folder and leaves no file behind.
TEST_F(HttpGetToStream, ThePageDescriptionComesThroughATemporaryFile) {
  TTestFolder folder("pagedata");
  Dm.SetFolders(TAppFolders::InFolder(folder.Path()));
  // Starts with a text that no page gives, so that an untouched parameter can be told from a
  // written one.
  WideString description = u"unchanged";
  EXPECT_TRUE(Dm.GetPageMetaDescription(UTF8Decode(Server().Url("/page.html")), description));
  EXPECT_EQ(description, u"A page of the loopback server.");
  EXPECT_TRUE(std::filesystem::is_directory(folder / "temp"));
  EXPECT_FALSE(std::filesystem::exists(folder / "temp/pagedata.html"));
  // A page without the tag answers true with an empty description.
  EXPECT_TRUE(Dm.GetPageMetaDescription(UTF8Decode(Server().Url("/version")), description));
  EXPECT_EQ(description, u"");
  // A failed lookup leaves the parameter as it was, while a page without the tag empties it. Only
  // the return value separates "no description" from "no page".
  description = u"kept";
  EXPECT_FALSE(Dm.GetPageMetaDescription(UTF8Decode(Server().Url("/404")), description));
  EXPECT_EQ(description, u"kept");
  EXPECT_FALSE(std::filesystem::exists(folder / "temp/pagedata.html"));
  // Two successes and a failure lie behind this point, so the busy cursor is given back on both
  // paths.
  EXPECT_EQ(BusyCursorLevel(), 0);
  // No folder can be made: false at once.
  TTestFolder blocked("pagedata");
  // A plain file takes the name that the folder needs. The temporary stream closes at the end of
  // the statement, so the file is complete before the lookup.
  std::ofstream(blocked / "temp") << "a file";
  Dm.SetFolders(TAppFolders::InFolder(blocked.Path()));
  EXPECT_FALSE(Dm.GetPageMetaDescription(UTF8Decode(Server().Url("/page.html")), description));
}
