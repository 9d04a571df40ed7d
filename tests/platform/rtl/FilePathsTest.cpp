/*
 * Splits a table of paths into name and folder, then checks the helper that closes a path with a
 * slash.
 */
#include "platform/rtl/FilePaths.h"

#include <gtest/gtest.h>

TEST(FilePaths, NameAndFolderSplitAtTheLastDelimiter) {
  struct TCase {
    const char* name;
    const char* file;
    const char* folder;
  };
  const TCase cases[] = {
      {"/home/u/report.doc.psf", "report.doc.psf", "/home/u/"},
      {"report.doc", "report.doc", ""},
      {"/a.psf/b", "b", "/a.psf/"},
      {"/folder/", "", "/folder/"},
      {"/x", "x", "/"},
      {"", "", ""},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(ExtractFileName(c.name), c.file) << c.name;
    EXPECT_EQ(ExtractFilePath(c.name), c.folder) << c.name;
    // The folder keeps its closing slash, so joining both halves must restore the input exactly.
    EXPECT_EQ(ExtractFilePath(c.name) + ExtractFileName(c.name), c.name) << c.name;
  }
}

TEST(FilePaths, TrailingDelimiterIsAddedOnce) {
  EXPECT_EQ(IncludeTrailingPathDelimiter("/tmp"), "/tmp/");
  EXPECT_EQ(IncludeTrailingPathDelimiter("/tmp/"), "/tmp/");
  EXPECT_EQ(IncludeTrailingPathDelimiter("/"), "/");
  // An empty path stays empty; a slash would turn it into the root.
  EXPECT_EQ(IncludeTrailingPathDelimiter(""), "");
}
