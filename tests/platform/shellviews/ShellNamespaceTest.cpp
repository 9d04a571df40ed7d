/*
 * Checks the path helpers, root lists, folder listings, free names and renaming of the Shell
 * functions. The path tests work on strings alone, while the ShellNamespaceTest cases use real
 * files below the fixture's Home. There, what one call makes on disk decides what the next one
 * answers, so the order of calls matters.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "ShellFixture.h"
#include "platform/shellviews/ShellNamespace.h"
#include "platform/shellviews/ShellOperations.h"

namespace {

// Empty parts and "." parts fall out, so "//a/./b//c" becomes "/a/b/c". A trailing slash does not
// count, so "/a/b/" is still named "b". The root has an empty parent and is its own name.
TEST(ShellPaths, JoinParentNameAndNormalForm) {
  struct Case {
    const char* Path;
    const char* Normal;
    const char* Parent;
    const char* Name;
  };
  const Case cases[] = {
      {"/", "/", "", "/"},
      {"/a", "/a", "/", "a"},
      {"/a/b/", "/a/b", "/a", "b"},
      {"//a/./b//c", "/a/b/c", "/a/b", "c"},
      {"/a b/\"q\"", "/a b/\"q\"", "/a b", "\"q\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Shell::NormalPath(c.Path), c.Normal) << c.Path;
    EXPECT_EQ(Shell::ParentPath(c.Path), c.Parent) << c.Path;
    EXPECT_EQ(Shell::NameOf(c.Path), c.Name) << c.Path;
  }
  EXPECT_EQ(Shell::Join("/", "x"), "/x");
  EXPECT_EQ(Shell::Join("/a", "x"), "/a/x");
}

// The result keeps the table's order, leaves out "/" itself, takes the repeated /home once and
// turns the octal \040 back into a blank.
TEST(ShellPaths, DeviceMountPointsTakeRealDevicesOnly) {
  const AnsiString table =
      "/dev/vda1 / ext4 rw 0 0\n"
      "proc /proc proc rw 0 0\n"
      "tmpfs /run tmpfs rw 0 0\n"
      "/dev/sdb1 /media/usb\\040stick vfat rw 0 0\n"
      "/dev/vda2 /home ext4 rw 0 0\n"
      "/dev/vda2 /home ext4 rw 0 0\n"
      "overlay /var/lib/x overlay rw 0 0\n";
  EXPECT_EQ(Shell::DeviceMountPoints(table), (std::vector<AnsiString>{"/media/usb stick", "/home"}));
}

class ShellNamespaceTest : public ShellTest_ {};

TEST_F(ShellNamespaceTest, RootsOfBothKinds) {
  const auto desktop = Shell::Roots(rfDesktop);
  ASSERT_EQ(desktop.size(), 2u);
  EXPECT_EQ(desktop[0].Path, Home);
  EXPECT_EQ(desktop[0].Caption, u"home");
  EXPECT_EQ(desktop[1].Path, "/");
  std::filesystem::create_directories(Data);
  WriteFileContent(Data + "/mounts", "/dev/x1 / ext4 rw 0 0\n/dev/x2 /mnt/data ext4 rw 0 0\nsysfs /sys sysfs rw 0 0\n");
  // The second argument names the mount table to read, which keeps the result independent of the
  // machine. Home comes after the mounted devices.
  const auto drives = Shell::Roots(rfDrives, Data + "/mounts");
  ASSERT_EQ(drives.size(), 3u);
  EXPECT_EQ(drives[0].Path, "/");
  EXPECT_EQ(drives[1].Path, "/mnt/data");
  EXPECT_EQ(drives[2].Path, Home);
}

TEST_F(ShellNamespaceTest, OddNamesListByTheirBytes) {
  const std::vector<std::string> names = {"with blank", "quote\"d'", "new\nline", "bad\xff\xfe", "-dash", "$(echo hi)"};
  // Each file holds its own name, so the one ending in \xff\xfe has 3 + 2 = 5 bytes, the size
  // checked below.
  for (const auto& n : names) MakeFile(n, n);
  MakeFolder("sub");
  ::symlink((Home + "/sub").c_str(), (Home + "/link").c_str());
  const auto entries = Shell::ListFolder(Home);
  std::vector<AnsiString> listed;
  for (const auto& e : entries) listed.push_back(e.Name);
  std::vector<AnsiString> expected(names.begin(), names.end());
  expected.push_back("sub");
  expected.push_back("link");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(listed, expected);
  const auto link = std::find_if(entries.begin(), entries.end(), [](const auto& e) { return e.Name == "link"; });
  // IsFolder follows the link to its target, while IsLink is about the entry itself.
  EXPECT_TRUE(link->IsFolder);
  EXPECT_TRUE(link->IsLink);
  const auto bad = std::find_if(entries.begin(), entries.end(), [](const auto& e) { return e.Name == "bad\xff\xfe"; });
  EXPECT_EQ(bad->Size, 5);
  // Each of the two invalid bytes shows as one U+FFFD, so a caption cannot be turned back into the
  // name on disk.
  EXPECT_EQ(Shell::Caption(bad->Name), u"bad\uFFFD\uFFFD");
  EXPECT_THROW(Shell::ListFolder(Home + "/missing"), Exception);
}

TEST_F(ShellNamespaceTest, NewFolderAndCopyNamesCountUp) {
  EXPECT_EQ(Shell::NewFolderName(Home), "New Folder");
  EXPECT_EQ(Shell::CreateNewFolder(Home), Home + "/New Folder");
  EXPECT_EQ(Shell::CreateNewFolder(Home), Home + "/New Folder (2)");
  EXPECT_EQ(Shell::NewFolderName(Home), "New Folder (3)");
  struct Case {
    const char* Existing[3];
    const char* Name;
    const char* Free;
  };
  // The mark goes before the last dot, so "arch.tar.gz" splits into "arch.tar" and ".gz", but a
  // leading dot starts no extension. The first copy has no number and the second is 2.
  const Case cases[] = {
      {{nullptr}, "a.txt", "a.txt"},
      {{"a.txt"}, "a.txt", "a (copy).txt"},
      {{"a.txt", "a (copy).txt"}, "a.txt", "a (copy 2).txt"},
      {{"noext"}, "noext", "noext (copy)"},
      {{".hidden"}, ".hidden", ".hidden (copy)"},
      {{"arch.tar.gz"}, "arch.tar.gz", "arch.tar (copy).gz"},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string folder = "copies" + std::to_string(n++);
    MakeFolder(folder);
    for (const char* e : c.Existing)
      if (e != nullptr) MakeFile(folder + "/" + e);
    EXPECT_EQ(Shell::FreeCopyName(In(folder), c.Name), c.Free) << c.Name;
  }
}

TEST_F(ShellNamespaceTest, RenameRefusesBadAndTakenNamesAndKeepsTheFile) {
  MakeFolder("a");
  MakeFolder("b/inner");
  MakeFile("f", "content");
  // The NUL case needs its explicit length: without it the string would end at "x", a valid free
  // name.
  for (const AnsiString& bad : {AnsiString("x/y"), AnsiString("x\0y", 3), AnsiString(""), AnsiString(".."), AnsiString("b")}) {
    EXPECT_THROW(Shell::RenameEntry(In("a"), bad), EShellError) << bad;
    EXPECT_TRUE(Shell::IsFolder(In("a")));
  }
  // A folder never replaces an empty folder, nor a file a file.
  MakeFolder("empty");
  // A plain POSIX rename() would succeed here and replace the empty folder, so the refusal cannot
  // be left to that call.
  EXPECT_THROW(Shell::RenameEntry(In("a"), "empty"), EShellError);
  MakeFile("g", "other");
  EXPECT_THROW(Shell::RenameEntry(In("f"), "g"), EShellError);
  EXPECT_EQ(FileContent(In("g")), "other");
  try {
    Shell::RenameEntry(In("a"), "b");
  } catch (const EShellError& e) {
    EXPECT_NE(e.Message().find("File exists"), AnsiString::npos) << e.Message();
  }
  EXPECT_EQ(Shell::RenameEntry(In("a"), "new name\xff"), In("new name\xff"));
  EXPECT_TRUE(Shell::IsFolder(In("new name\xff")));
}

}  // namespace
