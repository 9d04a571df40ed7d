/*
 * Checks how texts are recognized as links or e-mail addresses and what is read from files: the
 * description in a page and the date of a file. The first two tests only pass strings and compare
 * the result. The other two write their files into a TTestFolder through Put and hand the returned
 * path to the function under test, so they need a writable disk.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "datamodule/utils/vx_utils.h"
#include "platform/rtl/DateTime.h"
#include "tests/platform/win/TestSupport.h"

namespace {

std::string Put(const TTestFolder& folder, const std::string& name, const std::string& content) {
  const std::string path = folder / name;
  // The stream is a temporary that closes at the end of its statement, so the content is written
  // out before the path is returned. Binary mode keeps "\r\n" as given, which the rows with line
  // breaks need.
  std::ofstream(path, std::ios::binary) << content;
  return path;
}

TEST(LinkTexts, KindsInTheOrderTheyAreTested) {
  const struct {
    const char* text;
    Byte kind;
  } cases[] = {
      {"http://example.org", 1},
      {"https://example.org", 2},
      {"ftp://files.example.org", 3},
      {"file:///home/ann/a.txt", 4},
      {"gopher://old.example.org", 5},
      {"mailto:ann@example.org", 8},
      {"news:comp.lang", 9},
      {"telnet:host", 10},
      {"wais:db", 11},
      {"www.example.org", 12},
      {"WwW.Example.org", 12},
      {"ftp.example.org", 13},
      {"mms://media.example.org", 1},
      {"dial://555-1234", 20},
      {"quillary://id.42", 100},
      {"contact://7", 101},
      {"calendar://7", 102},
      {"task://7", 103},
      {"note://7", 104},
      {"noteboard://7", 105},
      {"planner://7", 106},
      {"journal://7", 107},
      {"emailmess://7", 108},
      {"urlbookmark://7", 109},
      // "https://" begins with neither "HTTP://" nor "FTP." before its row.
      {"HTTPS://x", 2},
      // A drive path, or a bar written for the colon.
      {"C:\\Documents\\a.txt", 4},
      {"see d:\\x", 4},
      {"C|\\old\\path", 4},
      {"ann@example.org", 8},
      {"ann.smith@example", 0},
      {"@example.org", 0},
      {"quillary://x", 0},
      {"plain words", 0},
      {"", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(IsLinkText(c.text), c.kind) << c.text;
}

// An address needs text before the "@" and a dot after it, so the dot in "ann.smith@example" does
// not count. A slash or backslash rules it out.
TEST(LinkTexts, EmailAddresses) {
  const struct {
    const char* text;
    bool address;
  } cases[] = {
      {"ann@example.org", true}, {"a@b.c", true},           {"ann.smith@example", false},
      {"@example.org", false},   {"ann@example", false},    {"ann\\x@example.org", false},
      {"ann@example.org/x", false}, {"ann@@example.org", true}, {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsEmailAddress(c.text), c.address) << c.text;
}

TEST(MetaDescription, EachFormOfTheTagQuotedOrBare) {
  TTestFolder folder;
  const struct {
    const char* html;
    const char* description;
  } cases[] = {
      {"<html><head><meta name=\"description\" content=\"  A small site  \"></head>", "A small site"},
      {"<meta http-equiv=\"description\" content='Quoted once'>", "Quoted once"},
      {"<meta name=description content=Bare>", "Bare"},
      {"<meta http-equiv=description content = \"Spaced\" />", "Spaced"},
      {"<meta name=description content=bare words>", "bare"},
      // Line breaks inside the tag are blanks.
      {"<meta\r\nname=\"x\">\r\n<meta name=\"description\"\r\ncontent=\"Two\r\nlines\">", "Two  lines"},
      // The forms are tried in their order, not by where they stand.
      {"<meta name=description content=Later><meta name=\"description\" content=First>", "First"},
      // A tag without ">" or without content, and other names.
      {"<meta name=\"description\" content=\"never closed", ""},
      {"<meta name=\"description\">", ""},
      {"<META NAME=\"description\" CONTENT=\"x\">", ""},
      {"<meta name=\"keywords\" content=\"k\">", ""},
      {"", ""},
  };
  int n = 0;
  for (const auto& c : cases) {
    // Each row gets a file of its own, page0.html, page1.html and so on.
    const std::string path = Put(folder, "page" + std::to_string(n++) + ".html", c.html);
    EXPECT_EQ(GetMetaDescription(path), c.description) << c.html;
  }
  EXPECT_EQ(GetMetaDescription(folder / "missing.html"), "");
  EXPECT_EQ(GetMetaDescription(""), "");
}

TEST(FileDates, ModificationTimeOfLocalFilesOnly) {
  TTestFolder folder;
  const std::string path = Put(folder, "dated.txt", "x");
  // An hour of slack on both sides allows for file times that are coarser than the clock.
  const TDateTime before = Now() - 1.0 / 24;
  const TDateTime date = GetFileDate(path);
  EXPECT_GT(date, before);
  EXPECT_LT(date, Now() + 1.0 / 24);

  // 0 stands for no date.
  EXPECT_EQ(GetFileDate(folder / "missing.txt"), 0);
  EXPECT_EQ(GetFileDate(folder / ""), 0);
  // "\\" marks a network path, which is never read, even when it names a file.
  const std::string network = Put(folder, "a\\\\b.txt", "x");
  // Proves that the file is there, so the 0 below comes from the name and not from a missing file.
  ASSERT_TRUE(std::filesystem::exists(network));
  EXPECT_EQ(GetFileDate(network), 0);
}

}  // namespace
