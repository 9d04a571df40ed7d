/*
 * Checks where temporary files go and what a new one looks like. The folder comes from TMPDIR,
 * which each case sets through a scoped object, so the old value is back before the next case
 * runs. Files are made in a test folder and then examined with stat for type, mode and size.
 */
#include "platform/win/TempFiles.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cctype>
#include <cstdlib>
#include <optional>
#include <set>

#include "TestSupport.h"
#include "platform/win/Errors.h"
#include "platform/win/Files.h"

namespace {

// Sets TMPDIR for one test and puts the old value back.
class TTmpDir {
public:
  explicit TTmpDir(const char* value) {
    if (const char* old = std::getenv("TMPDIR")) FOld = old;
    if (value)
      ::setenv("TMPDIR", value, 1);
    else
      ::unsetenv("TMPDIR");
  }
  ~TTmpDir() {
    if (FOld)
      ::setenv("TMPDIR", FOld->c_str(), 1);
    else
      ::unsetenv("TMPDIR");
  }

private:
  // Empty when the variable was unset, which differs from set to an empty string: the destructor
  // then unsets it again.
  std::optional<std::string> FOld;
};

TEST(TempFilesTest, TempPathComesFromTmpDirWhenItNamesAFolder) {
  TTestFolder folder;
  // Drops the closing slash, which the returned path must have again.
  const std::string noSlash = folder.Path().substr(0, folder.Path().size() - 1);
  {
    TTmpDir env(noSlash.c_str());
    EXPECT_EQ(GetTempPathA(), folder.Path());
    EXPECT_EQ(GetTempPathW(), WideString(folder.Path().begin(), folder.Path().end()));
  }
  for (const char* value : {static_cast<const char*>(nullptr), "", "relative/dir", "/no/such/folder"}) {
    TTmpDir env(value);
    EXPECT_EQ(GetTempPathA(), "/tmp/") << (value ? value : "unset");
  }
}

// Lead, eight upper-case hexadecimal digits, ".tmp".
bool IsTempName(const std::string& name, const std::string& lead) {
  // Twelve is eight digits plus the four characters of ".tmp". The length check comes first, so
  // the indexing below stays inside the name.
  if (name.size() != lead.size() + 12 || name.compare(0, lead.size(), lead) != 0) return false;
  for (size_t i = lead.size(); i < lead.size() + 8; ++i)
    if (!std::isdigit(static_cast<unsigned char>(name[i])) && (name[i] < 'A' || name[i] > 'F')) return false;
  return name.compare(lead.size() + 8, 4, ".tmp") == 0;
}

TEST(TempFilesTest, TempFilesAreNewPrivateAndUnique) {
  TTestFolder folder;
  // With a mask of 0 nothing is taken away from the requested mode, so 0600 has to come from the
  // call itself.
  const mode_t oldMask = ::umask(0);  // the permissions must not depend on the umask
  std::set<std::string> names;
  for (int i = 0; i < 50; ++i) {
    AnsiString name;
    ASSERT_TRUE(GetTempFileNameA(folder.Path(), "ZDR", name));
    EXPECT_TRUE(IsTempName(name, folder.Path() + "ZDR")) << name;
    struct stat st;
    ASSERT_EQ(::stat(name.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 0);
    names.insert(name);
  }
  ::umask(oldMask);
  // The set folds equal names together, so 50 entries mean that no name came twice.
  EXPECT_EQ(names.size(), 50u);

  const std::string noSlash = folder.Path().substr(0, folder.Path().size() - 1);
  WideString wide;
  ASSERT_TRUE(GetTempFileNameW(WideString(noSlash.begin(), noSlash.end()), u"ZDR", wide));
  const std::string narrow(wide.begin(), wide.end());  // all ASCII here
  EXPECT_EQ(narrow.rfind(folder.Path() + "ZDR", 0), 0u) << narrow;
  EXPECT_TRUE(FileExists(narrow));
}

TEST(TempFilesTest, TempFilesNeedAnExistingFolderAndAPlainPrefix) {
  TTestFolder folder;
  // The refused calls must leave the output argument alone, which the last check confirms.
  AnsiString name = "untouched";
  EXPECT_FALSE(GetTempFileNameA(folder / "missing/", "ZDR", name));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  EXPECT_FALSE(GetTempFileNameA(folder.Path(), "../ZDR", name));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
  EXPECT_FALSE(GetTempFileNameA("", "ZDR", name));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(name, "untouched");
}

}  // namespace
