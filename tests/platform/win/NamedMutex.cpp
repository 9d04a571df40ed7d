#include "platform/win/NamedMutex.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

#include "TestSupport.h"

namespace {

// Sets an environment variable for one test and puts the old value back.
class TScopedEnv {
public:
  TScopedEnv(const char* Name, const char* Value) : FName(Name) {
    if (const char* old = std::getenv(Name)) FOld = old, FHad = true;
    if (Value != nullptr)
      setenv(Name, Value, 1);
    else
      unsetenv(Name);
  }
  ~TScopedEnv() {
    if (FHad)
      setenv(FName, FOld.c_str(), 1);
    else
      unsetenv(FName);
  }

private:
  const char* FName;
  std::string FOld;
  bool FHad = false;
};

TEST(NamedMutexTest, OneHolderAtATimeAndFreeAgainOnceClosed) {
  TTestFolder folder("mutex");
  TNamedMutex first, second;
  bool exists = true;
  ASSERT_TRUE(first.Create("Vellumix12", exists, folder.Path()));
  EXPECT_FALSE(exists);
  EXPECT_TRUE(first.Held());
  EXPECT_EQ(first.FileName(), folder / "Vellumix12");
  // A second holder (another process, or another handle here) is refused
  // and told that the mutex exists.
  EXPECT_FALSE(second.Create("Vellumix12", exists, folder.Path()));
  EXPECT_TRUE(exists);
  EXPECT_FALSE(second.Held());
  // Another name is another mutex.
  TNamedMutex other;
  EXPECT_TRUE(other.Create("Vellumix13", exists, folder.Path()));
  first.Close();
  EXPECT_FALSE(first.Held());
  EXPECT_TRUE(second.Create("Vellumix12", exists, folder.Path()));
  EXPECT_FALSE(exists);
}

TEST(NamedMutexTest, NamesThatWouldLeaveTheFolderAreRefused) {
  TTestFolder folder("mutex");
  TNamedMutex mutex;
  bool exists = true;
  for (const char* name : {"", "../Vellumix12", "sub/Vellumix12"}) {
    EXPECT_FALSE(mutex.Create(name, exists, folder.Path())) << name;
    EXPECT_FALSE(exists) << name;
  }
}

TEST(NamedMutexTest, TheRuntimeFolderIsTheSessionsOrAPrivateFolderOfTheUser) {
  TTestFolder folder("runtime");
  {
    TScopedEnv runtime("XDG_RUNTIME_DIR", folder.Path().c_str());
    EXPECT_EQ(UserRuntimeFolder(), folder.Path());
  }
  TScopedEnv temp("TMPDIR", folder.Path().c_str());
  const std::string own = folder / ("vellumix-" + std::to_string(geteuid())) + "/";
  {
    // A session folder that does not exist counts as none.
    TScopedEnv runtime("XDG_RUNTIME_DIR", (folder / "gone").c_str());
    EXPECT_EQ(UserRuntimeFolder(), own);
  }
  TScopedEnv runtime("XDG_RUNTIME_DIR", nullptr);
  EXPECT_EQ(UserRuntimeFolder(), own);
  struct stat info {};
  ASSERT_EQ(stat(own.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  // A folder of that name that others may enter is not used: a lock or a
  // socket there could be taken over.
  chmod(own.c_str(), 0755);
  EXPECT_EQ(UserRuntimeFolder(), "");
  TNamedMutex mutex;
  bool exists = true;
  EXPECT_FALSE(mutex.Create("Vellumix12", exists));
  EXPECT_FALSE(exists);
}

}  // namespace
