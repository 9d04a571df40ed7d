/*
 * Covers helper functions for parameter texts, command line switches, standard folders, link texts
 * and size texts, largely as tables of input and expected answer. The command line and the
 * environment belong to the whole process, so the cases that change them use a fixture or a
 * TEnvironment object that undoes the change.
 */
#include "reader/rdr_utils.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/win/CommandLine.h"
#include "platform/win/TempFiles.h"
#include "tests/support/TestFolder.h"

namespace {

struct TTokens {
  const char* Text;
  std::vector<std::string> Tokens;
};

TEST(TokenizerTest, TokensOfParameterTexts) {
  // Blanks and control characters part tokens outside quotes. Quotes are dropped and join what
  // they touch, while a quoted pair with nothing in or beside it gives no token. Bytes above 0x7F
  // belong to the token. Some literals are split because a hex escape would swallow a following d
  // or bc.
  const std::vector<TTokens> cases = {
      {"a b c", {"a", "b", "c"}},
      {"", {}},
      {"   \t\r\n ", {}},
      {"-goto \"Intro Page#Top\"", {"-goto", "Intro Page#Top"}},
      {"  \"\" x", {"x"}},
      {"x \"\" y", {"x", "y"}},
      {"\"\" \"\"", {}},
      {"a\"\"b c", {"ab", "c"}},
      {"pre\"fix run\"post next", {"prefix runpost", "next"}},
      {"\"unended run", {"unended run"}},
      {"a\tb\r\nc\x01" "d", {"a", "b", "c", "d"}},
      {"-search \xC3\xA4" "bc \xE2\x80\x94", {"-search", "\xC3\xA4" "bc", "\xE2\x80\x94"}},
  };
  for (const TTokens& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(TokenCount(c.Text), static_cast<Integer>(c.Tokens.size()));
    // Index 0 answers an empty text although the first token is counted: "a b c" has three tokens,
    // and indexes 1 and 2 fetch b and c.
    EXPECT_EQ(GetToken(c.Text, 0), "");
    EXPECT_EQ(GetToken(c.Text, -1), "");
    for (std::size_t i = 1; i < c.Tokens.size(); ++i) EXPECT_EQ(GetToken(c.Text, static_cast<Integer>(i)), c.Tokens[i]);
    EXPECT_EQ(GetToken(c.Text, static_cast<Integer>(c.Tokens.size())), "");
    std::vector<std::string> walked;
    AnsiString token;
    // An empty token ends the walk. That is unambiguous because an empty quoted pair is never
    // handed out as a token.
    for (std::size_t p = NextToken(c.Text, 0, token); !token.empty(); p = NextToken(c.Text, p, token))
      walked.push_back(token);
    EXPECT_EQ(walked, c.Tokens);
  }
}

TEST(TokenizerTest, NextTokenAnswersThePositionAfterTheToken) {
  AnsiString token;
  const AnsiString text = " ab \"c d\" e";
  // The text is 11 characters long. The token ab ends before position 3, and the closing quote
  // stands at 8, so the second token ends at 9 with its quotes passed.
  EXPECT_EQ(NextToken(text, 0, token), 3u);
  EXPECT_EQ(token, "ab");
  EXPECT_EQ(NextToken(text, 3, token), 9u);
  EXPECT_EQ(token, "c d");
  EXPECT_EQ(NextToken(text, 9, token), 11u);
  EXPECT_EQ(NextToken(text, 11, token), 11u);
  EXPECT_EQ(token, "");
  // A NUL ends the text.
  EXPECT_EQ(TokenCount(std::string("a\0b", 3)), 1);
}

class CommandLineSwitchTest : public testing::Test {
protected:
  // The empty optional takes the test's command line away again, so the next case does not see it.
  void TearDown() override { SetCommandLineForTesting(std::nullopt); }
};

TEST_F(CommandLineSwitchTest, HasSwitchComparesEveryParameterExactly) {
  SetCommandLineForTesting(std::vector<AnsiString>{"book.qlp", "-nosplash", "-id", "12"});
  EXPECT_TRUE(HasSwitch("-nosplash"));
  EXPECT_TRUE(HasSwitch("book.qlp"));
  EXPECT_TRUE(HasSwitch("12"));
  EXPECT_FALSE(HasSwitch("-NoSplash"));
  EXPECT_FALSE(HasSwitch("-nosplash "));
  EXPECT_FALSE(HasSwitch("-no"));
  EXPECT_FALSE(HasSwitch("-canexe"));
  EXPECT_FALSE(HasSwitch(ParamStr(0))) << "the program name is no parameter";
  SetCommandLineForTesting(std::vector<AnsiString>{});
  EXPECT_FALSE(HasSwitch("-nosplash"));
}

TEST(ProgramNameTest, TheBaseNameHasNoFolderAndNoExtension) { EXPECT_EQ(GetExeBaseName(), "reader_tests"); }

// Sets environment variables for one test and puts the old values back.
class TEnvironment {
public:
  // Remembers the present value before changing it; a null Value removes the variable. The old
  // text is copied at once because setenv may invalidate what getenv returned.
  void Set(const char* Name, const char* Value) {
    const char* old = std::getenv(Name);
    FSaved.push_back({Name, old ? std::optional<std::string>(old) : std::nullopt});
    if (Value)
      ::setenv(Name, Value, 1);
    else
      ::unsetenv(Name);
  }
  ~TEnvironment() {
    // Walks backwards because a name can be set more than once. XDG_CONFIG_HOME is set three times
    // in the folder case, and its first saved entry must be written last to win.
    for (auto it = FSaved.rbegin(); it != FSaved.rend(); ++it) {
      if (it->second)
        ::setenv(it->first.c_str(), it->second->c_str(), 1);
      else
        ::unsetenv(it->first.c_str());
    }
  }

private:
  std::vector<std::pair<std::string, std::optional<std::string>>> FSaved;
};

TEST(SpecialFolderTest, FoldersComeFromTheHomeFolderAndTheBaseDirectories) {
  TTestFolder folder("folders");
  const std::string home = folder / "home";
  TEnvironment env;
  env.Set("HOME", home.c_str());
  env.Set("XDG_CONFIG_HOME", nullptr);
  env.Set("XDG_DATA_HOME", nullptr);
  env.Set("TMPDIR", folder.Path().c_str());
  // With the base directories unset, .config and .local/share under the home folder stand in.
  EXPECT_EQ(GetSpecialFolder(0), home + "/Desktop/");
  EXPECT_EQ(GetSpecialFolder(4), home + "/");
  EXPECT_EQ(GetSpecialFolder(5), home + "/.config/");
  EXPECT_EQ(GetSpecialFolder(16), home + "/.local/share/");
  EXPECT_EQ(GetSpecialFolder(19), GetTempPathA());
  EXPECT_EQ(GetSpecialFolder(19), folder.Path());
  for (Integer kind : {-1, 1, 2, 3, 6, 15, 17, 18, 20, 21})
    EXPECT_EQ(GetSpecialFolder(kind), "") << kind;

  env.Set("XDG_CONFIG_HOME", "/etc/xdg-config/");
  env.Set("XDG_DATA_HOME", "/srv/data");
  // A closing slash is added where it is lacking: /srv/data gains one and /etc/xdg-config/ stays
  // as it is.
  EXPECT_EQ(GetSpecialFolder(5), "/etc/xdg-config/");
  EXPECT_EQ(GetSpecialFolder(16), "/srv/data/");
  // Relative base directories are not used.
  env.Set("XDG_CONFIG_HOME", "relative/config");
  EXPECT_EQ(GetSpecialFolder(5), home + "/.config/");

  // XDG_CONFIG_HOME is still relative here, so kind 5 has nothing to fall back on, while kind 16
  // has an absolute base directory and needs no home.
  env.Set("HOME", nullptr);
  EXPECT_EQ(GetSpecialFolder(0), "");
  EXPECT_EQ(GetSpecialFolder(4), "");
  EXPECT_EQ(GetSpecialFolder(5), "");
  EXPECT_EQ(GetSpecialFolder(16), "/srv/data/");
}

TEST(SpecialFolderTest, TheUserDataFolderIsCreatedOnlyWhenAsked) {
  TTestFolder folder("userdata");
  TEnvironment env;
  env.Set("XDG_CONFIG_HOME", (folder / "deep/config").c_str());
  const std::string expected = folder / "deep/config/Harlaxon eBooks/";
  EXPECT_EQ(GetUserDataFolder(ReaderDataFolderName, false), "");
  EXPECT_FALSE(std::filesystem::exists(expected));
  EXPECT_EQ(GetUserDataFolder(ReaderDataFolderName, true), expected);
  EXPECT_TRUE(std::filesystem::is_directory(expected));
  EXPECT_EQ(GetUserDataFolder(ReaderDataFolderName, false), expected);

  // A file where the folder should be: nothing to give.
  WriteFileContent(folder / "deep/config/blocked", "x");
  EXPECT_EQ(GetUserDataFolder("blocked", true), "");
  env.Set("XDG_CONFIG_HOME", nullptr);
  env.Set("HOME", nullptr);
  EXPECT_EQ(GetUserDataFolder(ReaderDataFolderName, true), "");
}

TEST(LinkTextTest, UrlPrefixesInAnyLetterCase) {
  for (const char16_t* url : {u"http://a", u"HTTPS://b", u"ftp://c", u"file:///d", u"Gopher://e", u"mailto://f",
                              u"MailTo:x@y.z", u"news:comp", u"telnet:host", u"wais:db", u"wWw.example",
                              u"quillary://id.5", u"Quillary://go.Intro", u"FTP.site"})
    EXPECT_TRUE(IsURL(url)) << std::string(url, url + std::char_traits<char16_t>::length(url));
  // A prefix counts only in full: file needs three slashes, www needs its period, and a leading
  // blank spoils the match.
  for (const char16_t* other : {u"", u"http:/a", u" http://a", u"www", u"file://x", u"someone@example.org",
                                u"C:\\folder\\file.txt", u"/home/file", u"quillary:id.5", u"https"})
    EXPECT_FALSE(IsURL(other)) << std::string(other, other + std::char_traits<char16_t>::length(other));
}

TEST(LinkTextTest, EmailAddresses) {
  // The rule is loose: something before the first @ and a period somewhere after it. So a@.
  // passes, while a.b@c@d fails because its one period comes first.
  for (const char16_t* address : {u"a@b.c", u"someone@example.org", u"first.last@host.co.uk", u"x@@y.z", u"a@."})
    EXPECT_TRUE(IsEmailAddress(address));
  for (const char16_t* other : {u"", u"@b.c", u"a@b", u"a.b@c", u"ab.c", u"a@", u"a.b@c@d"})
    EXPECT_FALSE(IsEmailAddress(other)) << std::string(other, other + std::char_traits<char16_t>::length(other));
}

TEST(SizeTextTest, BytesKilobytesMegabytesGigabytes) {
  // The unit is chosen before rounding, so 1048575 is still below a megabyte and prints as 1024.0
  // kb. Gigabytes are the last unit, and a negative count gives an empty text.
  const std::vector<std::pair<Int64, const char*>> cases = {
      {0, "0 bytes"},
      {1023, "1023 bytes"},
      {1024, "1.0 kb"},
      {1536, "1.5 kb"},
      {1048575, "1024.0 kb"},
      {1048576, "1.0 MB"},
      {5 * 1048576 + 104858, "5.1 MB"},
      {1073741823, "1024.0 MB"},
      {1073741824, "1.0 GB"},
      {Int64{3} * 1073741824 + 536870912, "3.5 GB"},
      {Int64{5000} * 1073741824, "5000.0 GB"},
      {-1, ""},
  };
  for (const auto& [count, text] : cases) EXPECT_EQ(FormatSize(count), text) << count;
}

}  // namespace
