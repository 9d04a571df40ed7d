/*
 * Exercises the two stream classes on real files in a scratch folder and checks the outcome with
 * plain C++ and POSIX calls, so a stream is not judged by its own answers alone. The first group
 * opens TFileStream in its various modes and follows the position, the size, the sharing and the
 * error texts. The second group follows TReplacingFileStream, whose data goes to a temporary file
 * and takes the target's name at Commit. Blocks in braces matter throughout: a stream lets go of
 * its file in its destructor, and the checks after a block rely on that.
 */
#include "platform/win/FileStream.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "platform/rtl/Exception.h"
#include "platform/win/Errors.h"

namespace {

class FileStreamTest : public ::testing::Test {
protected:
  // GoogleTest builds a new fixture object per test, so the tests that list the folder's names
  // count on it starting empty.
  TTestFolder folder;
};

TEST_F(FileStreamTest, CreatedStreamReadsWritesAndSeeksByOrigin) {
  const std::string path = folder / "s.bin";
  // The unnamed ofstream closes at the semicolon, so these 21 bytes are on disk, and the file is
  // free, before fmCreate has to cut it to 0.
  std::ofstream(path) << "old content that goes";
  TFileStream s(path, fmCreate);
  EXPECT_EQ(s.Size(), 0);
  EXPECT_EQ(s.Write("0123456789", 10), 10);
  EXPECT_EQ(s.Position(), 10);
  EXPECT_EQ(s.Seek(2, soFromBeginning), 2);
  EXPECT_EQ(s.Seek(3, soFromCurrent), 5);
  // The offset is added to the size, 10 - 1 = 9, which leaves one byte for the next read although
  // 16 are asked for.
  EXPECT_EQ(s.Seek(-1, soFromEnd), 9);
  char buffer[16] = {};
  EXPECT_EQ(s.Read(buffer, 16), 1);  // a short read answers its count
  EXPECT_EQ(buffer[0], '9');
  EXPECT_EQ(s.Read(buffer, 16), 0);
  EXPECT_EQ(s.Seek(-1, soFromBeginning), -1);
  // 7 is none of the three origins, so even a move by zero is refused. Both refused seeks leave
  // the position at 10, where reading the last byte had put it.
  EXPECT_EQ(s.Seek(0, 7), -1);
  EXPECT_EQ(s.Position(), 10);

  s.SetPosition(4);
  // ReadBuffer wants the whole count: from 4 there are 6 of the 10 bytes left, so 7 throw and 6
  // succeed. The position is set again in between, as the test does not rely on where the failed
  // read left it.
  EXPECT_THROW(s.ReadBuffer(buffer, 7), EReadError);
  s.SetPosition(4);
  s.ReadBuffer(buffer, 6);
  EXPECT_EQ(std::string(buffer, 6), "456789");

  // SetSize also moves the position to the new end, 10 to 3 here.
  s.SetSize(3);
  EXPECT_EQ(s.Size(), 3);
  EXPECT_EQ(s.Position(), 3);
  s.SetSize(5);
  // The explicit length 5 keeps the two zero bytes of the growth from 3 to 5; as a plain C string
  // the literal would end after "012".
  EXPECT_EQ(FileContent(path), std::string("012\0\0", 5));
  s.SetPosition(1);
  EXPECT_THROW(s.SetSize(-1), EOSError);
  EXPECT_EQ(s.Size(), 5);  // a refused size leaves the file alone
}

TEST_F(FileStreamTest, StreamsOpenedOneWayRefuseTheOther) {
  const std::string path = folder / "rw.bin";
  std::ofstream(path) << "abc";
  {
    TFileStream reader(path, fmOpenRead | fmShareDenyNone);
    // Write reports the refusal as a count of 0, while WriteBuffer turns the same short count into
    // an exception.
    EXPECT_EQ(reader.Write("x", 1), 0);
    EXPECT_THROW(reader.WriteBuffer("x", 1), EWriteError);
  }
  {
    TFileStream writer(path, fmOpenWrite | fmShareDenyNone);
    char c;
    EXPECT_EQ(writer.Read(&c, 1), 0);
    // Overwriting one byte of three shows that fmOpenWrite keeps the old content: "abc" becomes
    // "Abc", not "A".
    writer.WriteBuffer("A", 1);
  }
  EXPECT_EQ(FileContent(path), "Abc");
}

TEST_F(FileStreamTest, SharingBitsFollowTheStandardOpenTable) {
  const std::string path = folder / "share.bin";
  std::ofstream(path) << "x";
  struct TCase {
    Word share;
    bool othersRead, othersWrite;
  };
  const TCase cases[] = {
      {fmShareCompat, false, false},   {fmShareExclusive, false, false},
      {fmShareDenyWrite, true, false}, {fmShareDenyRead, false, true},
      {fmShareDenyNone, true, true},
  };
  // The probe denies nothing itself, so a refusal comes from the first stream's sharing. It is
  // destroyed on return and cannot disturb the probe after it; an exception of another type
  // escapes and fails the test.
  auto opens = [&](Word mode) {
    try {
      TFileStream other(path, static_cast<Word>(mode | fmShareDenyNone));
      return true;
    } catch (const EFOpenError&) {
      return false;
    }
  };
  // Widening byte by byte gives the right name only while the path is ASCII.
  const WideString wide(path.begin(), path.end());
  for (bool byWideName : {false, true}) {
    for (const TCase& c : cases) {
      SCOPED_TRACE(testing::Message() << "sharing " << std::hex << c.share << (byWideName ? " wide" : " ansi"));
      const Word mode = static_cast<Word>(fmOpenRead | c.share);
      // A pointer lets one variable hold a stream from either constructor. It goes at the end of
      // the pass, so the next sharing value meets a file that nobody has open.
      auto first = byWideName ? std::make_unique<TFileStream>(wide, mode)
                              : std::make_unique<TFileStream>(path, mode);
      EXPECT_EQ(opens(fmOpenRead), c.othersRead);
      EXPECT_EQ(opens(fmOpenWrite), c.othersWrite);
    }
  }
}

TEST_F(FileStreamTest, FailuresNameTheFullPathAndTheSystemText) {
  const std::string missing = folder / "missing.bin";
  try {
    TFileStream s(missing, fmOpenRead);
    FAIL();
  } catch (const EFOpenError& e) {
    EXPECT_EQ(e.Message(), "Cannot open file \"" + missing + "\". The system cannot find the file specified");
  }
  try {
    TFileStream s(folder / "no/where.bin", fmCreate);
    FAIL();
  } catch (const EFCreateError& e) {
    EXPECT_EQ(e.Message(), "Cannot create file \"" + folder.Path() + "no/where.bin\". "
                           "The system cannot find the path specified");
  }
  std::ofstream(folder / "held.bin") << "h";
  TFileStream holder(folder / "held.bin", fmOpenRead | fmShareExclusive);
  // The folder has to exist, because Linux walks through it to resolve "sub/..".
  ASSERT_EQ(::mkdir((folder / "sub").c_str(), 0755), 0);
  char cwd[4096];
  ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(::chdir(folder.Path().c_str()), 0);
  // The text is kept until the working folder is restored, so a failing check cannot leave later
  // tests in the wrong folder. If nothing is thrown it stays empty and the comparison fails.
  std::string message;
  try {
    TFileStream s(WideString(u"./sub/../held.bin"), fmOpenRead);
  } catch (const EFOpenError& e) {
    message = e.Message();
  }
  ASSERT_EQ(::chdir(cwd), 0);
  EXPECT_EQ(message, "Cannot open file \"" + folder.Path() + "held.bin\". "
                     "The process cannot access the file because it is being used by another process");
  // 3 lies past the open modes 0 to 2, and 0x50 is none of the five sharing values. The holder
  // still has the file exclusively, so getting the parameter error shows that the mode is checked
  // before the sharing.
  for (Word mode : {Word{3}, Word{fmOpenRead | 0x50}}) {
    try {
      TFileStream s(folder / "held.bin", mode);
      FAIL() << mode;
    } catch (const EFOpenError& e) {
      EXPECT_NE(e.Message().find("The parameter is incorrect"), std::string::npos) << e.Message();
    }
  }
}

TEST_F(FileStreamTest, WideNamesAreUtf8Files) {
  const WideString folderW(folder.Path().begin(), folder.Path().end());
  {
    TFileStream s(folderW + u"\u00e9t\u00e9 \U0001F600.txt", fmCreate);
    s.WriteBuffer("summer", 6);
  }
  // U+1F600 is the pair D83D DE00 in the wide name and the four bytes F0 9F 98 80 on disk, so the
  // pair has to be joined before it is encoded.
  EXPECT_EQ(FileContent(folder / "\xc3\xa9t\xc3\xa9 \xf0\x9f\x98\x80.txt"), "summer");
}

// ---- TReplacingFileStream ---------------------------------------------------------

TEST_F(FileStreamTest, ReplacingStreamTakesTheNameOnlyOnCommit) {
  const std::string path = folder / "out.bin";
  std::ofstream(path) << "original";
  ::chmod(path.c_str(), 0640);
  {
    TReplacingFileStream s(path);
    s.WriteBuffer("new data", 8);
    EXPECT_EQ(FileContent(path), "original");  // nothing shows before the commit
    // The second name is the temporary file, which lies in the target's own folder.
    EXPECT_EQ(FolderNames(folder).size(), 2u);
    s.Commit();
    EXPECT_THROW(s.WriteBuffer("x", 1), EWriteError);  // closed after the commit
  }
  EXPECT_EQ(FileContent(path), "new data");
  EXPECT_EQ(FolderNames(folder), std::vector<std::string>{"out.bin"});
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);  // the replaced file's permissions

  {  // dropped without a commit: the old file stays, the temporary file goes
    TReplacingFileStream s(path);
    s.WriteBuffer("lost", 4);
  }
  EXPECT_EQ(FileContent(path), "new data");
  EXPECT_EQ(FolderNames(folder), std::vector<std::string>{"out.bin"});

  {  // a new file gets a new file's permissions, never the temporary file's 0600
    TReplacingFileStream s(folder / "fresh.bin");
    s.Commit();
  }
  // The mask can be read only by setting it, so it is set to 022 and put back at once. With a mask
  // of 022 the new file should have 0666 & ~022 = 0644.
  const mode_t mask = ::umask(022);
  ::umask(mask);
  ASSERT_EQ(::stat((folder / "fresh.bin").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0666u & ~mask);
  EXPECT_EQ(FileContent(folder / "fresh.bin"), "");
}

TEST_F(FileStreamTest, ReplacingStreamRefusesWhatItMayNotReplace) {
  std::ofstream(folder / "locked") << "L";
  ::chmod((folder / "locked").c_str(), 0444);
  ::mkdir((folder / "dir").c_str(), 0755);
  for (const std::string& name : {folder / "locked", folder / "dir", folder / "missing/x"}) {
    try {
      TReplacingFileStream s(name);
      FAIL() << name;
    } catch (const EFCreateError& e) {
      // rfind with position 0 matches at the start or not at all. The system's text behind the
      // name differs between the three cases and is left open.
      EXPECT_EQ(e.Message().rfind("Cannot create file \"" + name + "\". ", 0), 0u) << e.Message();
    }
  }
  // A target opened by someone else while the data was written is not replaced.
  std::ofstream(folder / "busy") << "B";
  {
    TReplacingFileStream s(folder / "busy");
    s.WriteBuffer("new", 3);
    TFileStream holder(folder / "busy", fmOpenRead | fmShareDenyNone);
    EXPECT_THROW(s.Commit(), EFCreateError);
  }
  EXPECT_EQ(FileContent(folder / "busy"), "B");
  EXPECT_EQ(FolderNames(folder), (std::vector<std::string>{"busy", "dir", "locked"}));
}

TEST_F(FileStreamTest, ReplacingStreamThroughALinkReplacesItsTarget) {
  std::ofstream(folder / "real") << "R";
  ASSERT_EQ(::symlink((folder / "real").c_str(), (folder / "link").c_str()), 0);
  {
    TReplacingFileStream s(folder / "link");
    s.WriteBuffer("via link", 8);
    s.Commit();
  }
  struct stat st;
  // lstat looks at the link itself; stat would follow it and could not tell a kept link from one
  // replaced by a plain file.
  ASSERT_EQ(::lstat((folder / "link").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(FileContent(folder / "real"), "via link");
}

}  // namespace
