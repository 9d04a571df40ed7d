#include <gtest/gtest.h>

#include "datamodule/utils/vx_utils.h"

namespace {

struct TUrlParts {
  AnsiString Scheme, User, Password, Host, Port, Path;
  bool operator==(const TUrlParts&) const = default;
};

TUrlParts Parse(const AnsiString& url) {
  TUrlParts p{"x", "x", "x", "x", "x", "x"};
  ParseURL(url, p.Scheme, p.User, p.Password, p.Host, p.Port, p.Path);
  return p;
}

void PrintTo(const TUrlParts& p, std::ostream* os) {
  *os << "{" << p.Scheme << "|" << p.User << "|" << p.Password << "|" << p.Host << "|" << p.Port
      << "|" << p.Path << "}";
}

TEST(Urls, ParseUrlSplitsSixParts) {
  const struct {
    const char* url;
    TUrlParts parts;
  } cases[] = {
      {"ftp://ann:secret@files.example.org:2121/pub/docs/a.txt",
       {"ftp", "ann", "secret", "files.example.org", "2121", "/pub/docs/a.txt"}},
      {"https://www.example.org/", {"https", "", "", "www.example.org", "", "/"}},
      {"http://ann@example.org/a", {"http", "ann", "", "example.org", "", "/a"}},
      {"http://example.org:8080", {"http", "", "", "example.org", "8080", ""}},
      {"http://a:b@host", {"http", "a", "b", "host", "", ""}},
      {"example", {"", "", "", "example", "", ""}},
      {"/x", {"http", "", "", "", "", "/x"}},
      {"//host/x", {"http", "", "", "", "", "/host/x"}},
      {"http:x", {"http", "", "", "", "", "x"}},
      {"HTTP:/x", {"http", "", "", "", "", "/x"}},
      {"http:a/b", {"http", "", "", "", "", "/b"}},
      {"mailto:ann@example.org", {"mailto", "ann", "", "example.org", "", ""}},
      {"MailTo:ann@example.org", {"mailto", "ann", "", "example.org", "", ""}},
      {"", {"", "", "", "", "", ""}},
  };
  for (const auto& c : cases) EXPECT_EQ(Parse(c.url), c.parts) << c.url;

  EXPECT_EQ(ExtractURLHost("http://www.example.org/a/b"), "www.example.org");
  EXPECT_EQ(ExtractURLHost("/only/a/path"), "/only/a/path");
}

TEST(Urls, NamesMadeFromUrls) {
  EXPECT_EQ(FaviconCacheName("http://my-site.example.org/favicon.ico"), "mysite.example.org");
  EXPECT_EQ(FaviconCacheName("https://a_b.c:80/favicon.ico"), "ab.c80");

  const struct {
    const char* url;
    const char* site;
  } sites[] = {
      {"http://www.example.com", "Example"},
      {"https://www.ExAmple.com/path/page.html", "Example"},
      {"FTP://ftp.files.org/pub", "Files"},
      {"news://news.group.net", "Group"},
      {"http://example.com", "Com"},
      {"localhost", "Localhost"},
      {"http://www./x", "Www"},
      {"", ""},
  };
  for (const auto& s : sites) EXPECT_EQ(URLToSiteName(s.url), s.site) << s.url;
  EXPECT_EQ(GuessSiteName("http://www.example.com/path"), "Example");
  EXPECT_EQ(GuessSiteName("http://user@www.my-site.co.uk:81/x"), "My-site");
  EXPECT_EQ(GuessSiteName("http://intranet/page"), "Intranet");

  EXPECT_EQ(CapitalizeAfterChars("hello world.(new){x}", ".;,(){}\"\\"), "Hello world.(New){X}");
  EXPECT_EQ(CapitalizeAfterChars("ÄBC", "."), "\xC3\x84" "bc");
}

TEST(Urls, FileNamesFromTitles) {
  EXPECT_EQ(URLLastPart("http://example.org/docs/page.html"), "page.html");
  EXPECT_EQ(URLLastPart("C:\\docs\\a.txt"), "a.txt");
  EXPECT_EQ(URLLastPart("c:name"), "name");
  EXPECT_EQ(URLLastPart("plain"), "plain");

  EXPECT_EQ(RemoveInvalidFileNameChars("a/b|c\\d<e>f?g*h:i\"j"), "abcdefghij");
  EXPECT_EQ(ReplaceInvalidFileNameChars("a/b|c\\d<e>f?g*h:i\"j", "_"), "a_b_c_d_e_f_g_h_i_j");
  EXPECT_EQ(ReplaceInvalidFileNameChars("a:b", ""), "ab");

  EXPECT_EQ(TitleToFileName("http://x.org/What? <now>"), "What now");
  EXPECT_EQ(TitleToFileName(AnsiString(250, 'a')), AnsiString(200, 'a'));
  // 199 ASCII bytes and a two-byte character: the character is not cut in half.
  const AnsiString accented = AnsiString(199, 'a') + "\xC3\xA9" + "zz";
  EXPECT_EQ(TitleToFileName(accented), AnsiString(199, 'a'));
}

}  // namespace
