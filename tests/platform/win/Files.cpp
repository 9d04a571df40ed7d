/*
 * Checks Windows-style file functions on a POSIX system: opening and sharing, transfers, deletes
 * and moves, searches, byte-range locks, file times and mapped views. A typical test lays down a
 * file by plain C++, acts on it through the functions, and compares the results, the last error
 * and the bytes on disk with a table or a model. The last error is shared state that a later call
 * may change, so it is read right after the call it belongs to. Child processes play the other
 * program and trade single letters with the parent, which fixes the order of events. Hooks for
 * faults and torn writes outlive a single call, so a test that sets one also takes it back.
 */
#include "platform/win/Files.h"

#include <gtest/gtest.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "tests/support/EnvNumber.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Strings.h"
#include "platform/win/Errors.h"

namespace {

constexpr Cardinal RW = GENERIC_READ | GENERIC_WRITE;
constexpr Cardinal ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE;
// Sharing nothing makes an open exclusive: it fails if the file is open already, and later opens
// fail while it lasts.
constexpr Cardinal ShareNone = 0;

// Closes the handle at the end of a scope.
struct THandleGuard {
  // Open to the tests on purpose: one that closes the handle early stores INVALID_HANDLE_VALUE
  // here, so the destructor does not close it a second time.
  THandle h;
  explicit THandleGuard(THandle handle) : h(handle) {}
  ~THandleGuard() {
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
  // Two guards with one handle would close it twice, and the second close could hit a handle
  // opened since.
  THandleGuard(const THandleGuard&) = delete;
  THandleGuard& operator=(const THandleGuard&) = delete;
  // Lets a guard stand wherever a function takes a THandle; the guard still owns the handle.
  operator THandle() const { return h; }
  bool Valid() const { return h != INVALID_HANDLE_VALUE; }
};

THandle Open(const std::string& path, Cardinal access, Cardinal share,
             Cardinal disposition = OPEN_EXISTING) {
  return CreateFileA(path, access, share, disposition, FILE_ATTRIBUTE_NORMAL);
}

void PutFile(const std::string& path, const std::string& content) {
  // Creates the file or empties an old one. The unnamed stream closes at the semicolon, so the
  // bytes are on disk and the file is free when the caller goes on.
  std::ofstream(path, std::ios::binary) << content;
}

class FilesTest : public ::testing::Test {
protected:
  TTestFolder folder;
  std::string Path(const std::string& name) const { return folder / name; }
};

// ---- opening -----------------------------------------------------------------

TEST_F(FilesTest, CreationDispositionsOnExistingAndMissingFiles) {
  struct TCase {
    Cardinal disposition;
    bool exists;
    bool opens;
    // Checked after successful opens too: CREATE_ALWAYS and OPEN_ALWAYS succeed on an existing
    // file and still report ERROR_ALREADY_EXISTS, which is how a caller learns that the file was
    // there.
    Cardinal lastError;
    Int64 sizeAfter;  // -1: no file afterwards
  };
  const TCase cases[] = {
      {CREATE_NEW, true, false, ERROR_FILE_EXISTS, 3},
      {CREATE_NEW, false, true, ERROR_SUCCESS, 0},
      {CREATE_ALWAYS, true, true, ERROR_ALREADY_EXISTS, 0},
      {CREATE_ALWAYS, false, true, ERROR_SUCCESS, 0},
      {OPEN_EXISTING, true, true, ERROR_SUCCESS, 3},
      {OPEN_EXISTING, false, false, ERROR_FILE_NOT_FOUND, -1},
      {OPEN_ALWAYS, true, true, ERROR_ALREADY_EXISTS, 3},
      {OPEN_ALWAYS, false, true, ERROR_SUCCESS, 0},
      {TRUNCATE_EXISTING, true, true, ERROR_SUCCESS, 0},
      {TRUNCATE_EXISTING, false, false, ERROR_FILE_NOT_FOUND, -1},
  };
  int n = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE("disposition " + std::to_string(c.disposition) + (c.exists ? " existing" : " missing"));
    // A new name per case, d0, d1 and so on, keeps a file left by one case from counting as
    // existing in the next.
    const std::string path = Path("d" + std::to_string(n++));
    if (c.exists) PutFile(path, "abc");
    // A value that no case expects, so an ERROR_SUCCESS found afterwards was set by the open and
    // is not left over.
    SetLastError(12345);
    THandleGuard h(Open(path, RW, ShareNone, c.disposition));
    EXPECT_EQ(h.Valid(), c.opens);
    EXPECT_EQ(GetLastError(), c.lastError);
    struct stat st;
    if (c.sizeAfter < 0) {
      EXPECT_NE(::stat(path.c_str(), &st), 0);
    } else {
      ASSERT_EQ(::stat(path.c_str(), &st), 0);
      EXPECT_EQ(st.st_size, c.sizeAfter);
    }
  }
}

TEST_F(FilesTest, ASymbolicLinkToNothingFailsEveryCreatingDispositionInsteadOfTryingForever) {
  const std::string link = Path("dangling");
  // The target's folder does not exist, so the link's name is taken while nothing can be opened or
  // created through it. An open that falls back from "exists" to "missing" and back again would go
  // round for good.
  ASSERT_EQ(::symlink(Path("no-folder/target").c_str(), link.c_str()), 0);
  for (Cardinal disposition : {CREATE_ALWAYS, OPEN_ALWAYS}) {
    SCOPED_TRACE(disposition);
    THandleGuard h(Open(link, RW, ShareNone, disposition));
    EXPECT_FALSE(h.Valid());
    // Which error it is stays open; it matters only that the failure is not reported as success.
    EXPECT_NE(GetLastError(), static_cast<Cardinal>(ERROR_SUCCESS));
  }
  THandleGuard h(Open(link, RW, ShareNone, CREATE_NEW));
  EXPECT_FALSE(h.Valid());
  // For CREATE_NEW the link itself counts as an existing name, whatever it points to.
  EXPECT_EQ(GetLastError(), static_cast<Cardinal>(ERROR_FILE_EXISTS));
}

TEST_F(FilesTest, NameErrorsCarryTheWindowsNumbers) {
  PutFile(Path("file"), "x");
  struct TCase {
    std::string name;
    Cardinal error;
  };
  // A missing last part gives ERROR_FILE_NOT_FOUND, while a missing folder, or a plain file used
  // as one, gives ERROR_PATH_NOT_FOUND. The length 8 keeps the zero byte and what follows it in
  // the name; without it the name would be just "bad".
  const TCase cases[] = {
      {Path("missing.db"), ERROR_FILE_NOT_FOUND},
      {Path("no-folder/missing.db"), ERROR_PATH_NOT_FOUND},
      {Path("file/inner.db"), ERROR_PATH_NOT_FOUND},
      {std::string("bad\0name", 8), ERROR_INVALID_NAME},
      {"", ERROR_PATH_NOT_FOUND},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Opening, asking for attributes and deleting have to agree on the number for one and the same
    // bad name.
    EXPECT_EQ(Open(c.name, GENERIC_READ, ShareAll), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), c.error);
    EXPECT_EQ(GetFileAttributesA(c.name), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), c.error);
    EXPECT_FALSE(DeleteFileA(c.name));
    EXPECT_EQ(GetLastError(), c.error);
  }
}

TEST_F(FilesTest, WideNamesAreUtf8OnDiskAndInvalidOnesAreRefused) {
  const WideString folderW(folder.Path().begin(), folder.Path().end());  // the test folder is ASCII
  const WideString name = u"Zo\u00eb \u65e5\u672c \U0001F600.db";
  {
    THandleGuard h(CreateFileW(folderW + name, RW, ShareNone, CREATE_NEW, 0));
    ASSERT_TRUE(h.Valid());
  }
  EXPECT_TRUE(FileExists(Path("Zo\xc3\xab \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80.db")));
  TWin32FindDataW data;
  // The search has to turn the names on disk back into UTF-16, so the name found equals the one
  // the file was created with.
  const THandle find = FindFirstFileW(folderW + u"Zo*", data);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  EXPECT_EQ(data.cFileName, name);
  EXPECT_TRUE(FindClose(find));

  // A name with an embedded zero, a high surrogate followed by a plain letter, and a low surrogate
  // with none before it. The last two have no valid UTF-8 form, so there is no name on disk they
  // could stand for.
  const WideString invalid[] = {WideString(u"a\0b", 3), folderW + u"x\xD800y", folderW + u"\xDC00"};
  for (const WideString& w : invalid) {
    // CREATE_ALWAYS would make a file under a mangled name if the check let one through.
    EXPECT_EQ(CreateFileW(w, RW, ShareNone, CREATE_ALWAYS, 0), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
    EXPECT_EQ(GetFileAttributesW(w), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
  }
}

TEST_F(FilesTest, InvalidArgumentsAreRefused) {
  PutFile(Path("f"), "x");
  struct TCase {
    Cardinal access, share, disposition;
  };
  // Each row has one thing wrong. Dispositions run from 1 to 5, so 0 and 6 lie just outside either
  // end.
  const TCase cases[] = {
      {0, ShareAll, OPEN_EXISTING},                          // no access
      {GENERIC_READ | 0x10000000u, ShareAll, OPEN_EXISTING},  // unknown access bit
      {GENERIC_READ, 4, OPEN_EXISTING},                      // sharing for deletion
      {GENERIC_READ, ShareAll, 0},
      {GENERIC_READ, ShareAll, 6},
      {GENERIC_READ, ShareAll, TRUNCATE_EXISTING},  // truncation needs write access
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(Open(Path("f"), c.access, c.share, c.disposition), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  }
  // The truncating row must be refused before the file is touched; cutting first and checking
  // later would lose the byte.
  EXPECT_EQ(FileContent(Path("f")), "x");
}

TEST_F(FilesTest, FoldersCannotBeOpenedAsFiles) {
  EXPECT_EQ(Open(folder.Path(), GENERIC_READ, ShareAll), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  // OPEN_ALWAYS finds the name taken by the folder and has to answer the same access error, not
  // create anything.
  EXPECT_EQ(Open(folder.Path(), RW, ShareAll, OPEN_ALWAYS), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_EQ(GetFileAttributesA(folder.Path()), FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_TRUE(DirectoryExists(folder.Path()));
  EXPECT_FALSE(FileExists(folder.Path()));
  EXPECT_FALSE(DeleteFileA(folder.Path()));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

TEST_F(FilesTest, OnlyAnExistingFolderCanBeWritableHere) {
  PutFile(Path("plain"), "x");
  EXPECT_TRUE(DirectoryIsWritable(folder.Path()));
  EXPECT_FALSE(DirectoryIsWritable(Path("plain")));
  EXPECT_FALSE(DirectoryIsWritable(Path("missing")));
  EXPECT_FALSE(DirectoryIsWritable(""));
}

TEST_F(FilesTest, FilesWithoutWriteBitsBehaveAsReadOnlyForEveryUser) {
  const std::string path = Path("ro");
  PutFile(path, "keep");
  // The system lets root write to a file whose mode is 0444, so the refusals below have to come
  // from looking at the mode bits, not from a failing system call.
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  EXPECT_EQ(GetFileAttributesA(path), FILE_ATTRIBUTE_READONLY);
  EXPECT_TRUE(FileExists(path));
  {
    THandleGuard reader(Open(path, GENERIC_READ, ShareAll));
    EXPECT_TRUE(reader.Valid());
  }
  // CREATE_ALWAYS and TRUNCATE_EXISTING would empty the file, so the read-only check has to come
  // before the cut; the content is compared at the end for that reason.
  for (Cardinal disposition : {OPEN_EXISTING, CREATE_ALWAYS, TRUNCATE_EXISTING, OPEN_ALWAYS}) {
    EXPECT_EQ(Open(path, RW, ShareAll, disposition), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  }
  EXPECT_FALSE(DeleteFileA(path));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_EQ(FileContent(path), "keep");
}

// ---- transfers -----------------------------------------------------------------

TEST_F(FilesTest, SequentialTransfersFollowTheFilePointer) {
  THandleGuard h(Open(Path("seq"), RW, ShareNone, CREATE_NEW));
  ASSERT_TRUE(h.Valid());
  Cardinal done = 0;
  ASSERT_TRUE(WriteFile(h, "hello world", 11, done));
  EXPECT_EQ(done, 11u);

  // Starts at a value that no successful move gives, so the call has to fill it in.
  Int64 position = -1;
  ASSERT_TRUE(SetFilePointerEx(h, 6, &position, FILE_BEGIN));
  EXPECT_EQ(position, 6);
  char buffer[100] = {};
  ASSERT_TRUE(ReadFile(h, buffer, sizeof buffer, done));  // a short read at the end succeeds
  EXPECT_EQ(done, 5u);
  EXPECT_EQ(std::string(buffer, done), "world");
  ASSERT_TRUE(ReadFile(h, buffer, sizeof buffer, done));
  EXPECT_EQ(done, 0u);

  // From the end 11 - 5 = 6, then 6 - 2 = 4; a further step of -5 would give -1 and is refused.
  ASSERT_TRUE(SetFilePointerEx(h, -5, &position, FILE_END));
  EXPECT_EQ(position, 6);
  ASSERT_TRUE(SetFilePointerEx(h, -2, &position, FILE_CURRENT));
  EXPECT_EQ(position, 4);
  EXPECT_FALSE(SetFilePointerEx(h, -5, &position, FILE_CURRENT));
  EXPECT_EQ(GetLastError(), ERROR_NEGATIVE_SEEK);
  // 3 is the first number past FILE_BEGIN, FILE_CURRENT and FILE_END.
  EXPECT_FALSE(SetFilePointerEx(h, 0, &position, 3));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  ASSERT_TRUE(ReadFile(h, buffer, 2, done));  // the failed moves left the pointer at 4
  EXPECT_EQ(std::string(buffer, done), "o ");

  ASSERT_TRUE(SetFilePointerEx(h, 20, nullptr, FILE_BEGIN));  // beyond the end is allowed
  // One byte written at 20 makes the size 21, with the gap from 11 to 19 filled by the system.
  ASSERT_TRUE(WriteFile(h, "!", 1, done));
  Int64 size = 0;
  ASSERT_TRUE(GetFileSizeEx(h, size));
  EXPECT_EQ(size, 21);
}

TEST_F(FilesTest, PositionedTransfersReachBeyondFourGigabytesAndLeaveThePointer) {
  THandleGuard h(Open(Path("big"), RW, ShareNone, CREATE_NEW));
  ASSERT_TRUE(h.Valid());
  // 5 GiB + 7 does not fit in 32 bits. An offset cut to 32 bits would land at 1 GiB + 7, and the
  // size check below would show it.
  const Int64 far = (Int64{5} << 30) + 7;
  Cardinal done = 0;
  ASSERT_TRUE(WriteFileAt(h, far, "xyz", 3, done));
  EXPECT_EQ(done, 3u);
  Int64 size = 0;
  ASSERT_TRUE(GetFileSizeEx(h, size));
  EXPECT_EQ(size, far + 3);
  char buffer[8] = {};
  // Asks for 8 bytes where 2 are left, which gives a short read, not a failure.
  ASSERT_TRUE(ReadFileAt(h, far + 1, buffer, 8, done));
  EXPECT_EQ(std::string(buffer, done), "yz");
  // The two bytes just before the written ones lie in the part that was skipped, which reads as
  // zeros.
  ASSERT_TRUE(ReadFileAt(h, far - 2, buffer, 2, done));
  EXPECT_EQ(std::string(buffer, done), std::string(2, '\0'));
  Int64 position = -1;
  // A move by zero asks where the pointer is. It is still 0, so the positioned calls neither used
  // nor moved it.
  ASSERT_TRUE(SetFilePointerEx(h, 0, &position, FILE_CURRENT));
  EXPECT_EQ(position, 0);
  EXPECT_FALSE(ReadFileAt(h, -1, buffer, 1, done));
  EXPECT_EQ(GetLastError(), ERROR_NEGATIVE_SEEK);
}

// A gathered write lands as the joined bytes of its buffers would, whatever
// their number and sizes (more buffers than the system takes in one call
// included); a torn write leaves exactly its first bytes and fails; buffers
// without bytes and handles without write access are refused.
TEST_F(FilesTest, AGatheredWriteIsTheWriteOfItsBuffersJoined) {
  struct TCase {
    const char* Name;
    std::vector<Cardinal> Sizes;
    Int64 Position;
    // The number of bytes that reach the file before the write breaks off. In the row with buffers
    // of 10, 20 and 30, a tear at 45 lets the first two land whole and 15 bytes of the third. The
    // rows with 3000 and 2000 buffers go past the 1024 that Linux takes in one vectored write.
    Cardinal TearAt;  // 0: whole
  } cases[] = {
      {"one buffer", {5}, 0, 0},
      {"pages", {4096, 4096, 4096}, 333, 0},
      {"uneven and past the end", {1, 7000, 3, 4096}, 9000, 0},
      {"more buffers than one call takes", std::vector<Cardinal>(3000, 3), 17, 0},
      {"torn in the first buffer", {4096, 4096}, 100, 1},
      {"torn at a buffer's end", {4096, 4096, 4096}, 100, 4096},
      {"torn inside a later buffer", {10, 20, 30}, 0, 45},
      {"torn in a long list", std::vector<Cardinal>(2000, 5), 3, 7777},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string path = Path("gather");
    const std::string old(20000, 'o');
    // Laid down anew for each case, so bytes outside the written range have to be the 'o' of this
    // case and not what an earlier case left.
    PutFile(path, old);
    std::vector<std::string> buffers;
    std::string joined;
    for (size_t i = 0; i < c.Sizes.size(); ++i) {
      // Neighbouring buffers get different letters, so two swapped or shifted ones show up in the
      // comparison.
      buffers.emplace_back(c.Sizes[i], static_cast<char>('a' + i % 26));
      joined += buffers.back();
    }
    std::vector<TFileSegment> segments;
    // The segments only point into the strings. They are filled after the last string is in place,
    // because a growing vector moves its strings and short ones keep their bytes inside
    // themselves.
    for (const std::string& b : buffers) segments.push_back({b.data(), static_cast<Cardinal>(b.size())});
    Cardinal tornCount = 0;
    // The hook is given the size of the write and answers how many bytes may land. It refers to
    // locals of this pass and so is removed before the pass ends.
    SetTornWriteHookForTesting([&](THandle, Cardinal Count) -> Cardinal {
      tornCount = Count;
      return c.TearAt == 0 ? Count : c.TearAt;
    });
    bool written = false;
    Cardinal done = 0;
    {
      THandleGuard h(Open(path, RW, ShareNone));
      written = WriteFileGatherAt(h, c.Position, segments.data(), static_cast<Cardinal>(segments.size()), done);
    }
    // Read after the guard has closed the file, so this counts on a successful close leaving the
    // last error as the write set it.
    const Cardinal error = GetLastError();
    SetTornWriteHookForTesting(nullptr);
    // The hook has to see the joined size, 9000 for the 3000 buffers of 3 bytes, and not the share
    // of a single system call.
    EXPECT_EQ(tornCount, joined.size());
    const size_t landed = c.TearAt == 0 ? joined.size() : c.TearAt;
    std::string expected = old;
    // Written past the old end, the file grows: 1 + 7000 + 3 + 4096 = 11100 bytes from 9000 on end
    // at 20100, 100 more than the old size.
    if (expected.size() < c.Position + landed) expected.resize(static_cast<size_t>(c.Position) + landed, '\0');
    expected.replace(static_cast<size_t>(c.Position), landed, joined.substr(0, landed));
    EXPECT_EQ(FileContent(path), expected);
    EXPECT_EQ(done, landed);
    EXPECT_EQ(written, c.TearAt == 0);
    if (c.TearAt != 0) {
      EXPECT_EQ(error, ERROR_IO_DEVICE);
    }
  }
  PutFile(Path("gather"), "data");
  const char bytes[] = "xyz";
  // With a count of 2 the list contains a buffer without bytes and is refused; with a count of 1,
  // as used further down, it is a valid list.
  const TFileSegment empty[] = {{bytes, 3}, {bytes, 0}};
  // Starts at 9 to show that a refused write sets the count to 0 instead of leaving it.
  Cardinal done = 9;
  {
    THandleGuard h(Open(Path("gather"), RW, ShareNone));
    EXPECT_FALSE(WriteFileGatherAt(h, 0, empty, 2, done));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(done, 0u);
  }
  {
    THandleGuard reader(Open(Path("gather"), GENERIC_READ, ShareAll));
    EXPECT_FALSE(WriteFileGatherAt(reader, 0, empty, 1, done));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  }
  // Counts how often the hook is asked about a write: a gathered write is one operation to it,
  // however the bytes are passed on.
  int faults = 0;
  const TFileFaultHook previous = SetFileFaultHookForTesting([&](TFileOperation Operation, THandle) -> Cardinal {
    if (Operation == TFileOperation::Write) ++faults;
    return ERROR_DISK_FULL;
  });
  {
    THandleGuard h(Open(Path("gather"), RW, ShareNone));
    EXPECT_FALSE(WriteFileGatherAt(h, 0, empty, 1, done));
    EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
  }
  SetFileFaultHookForTesting(previous);
  EXPECT_EQ(faults, 1);
  EXPECT_EQ(FileContent(Path("gather")), "data");
}

TEST_F(FilesTest, SetEndOfFileGrowsWithZerosAndTruncates) {
  THandleGuard h(Open(Path("end"), RW, ShareNone, CREATE_NEW));
  Cardinal done = 0;
  ASSERT_TRUE(WriteFile(h, "abcdef", 6, done));
  // SetEndOfFile puts the end where the file pointer stands, so the pointer is moved first: to 10
  // for growing from 6, to 2 for cutting.
  ASSERT_TRUE(SetFilePointerEx(h, 10, nullptr, FILE_BEGIN));
  ASSERT_TRUE(SetEndOfFile(h));
  ASSERT_TRUE(FlushFileBuffers(h));
  EXPECT_EQ(FileContent(Path("end")), std::string("abcdef\0\0\0\0", 10));
  ASSERT_TRUE(SetFilePointerEx(h, 2, nullptr, FILE_BEGIN));
  ASSERT_TRUE(SetEndOfFile(h));
  EXPECT_EQ(FileContent(Path("end")), "ab");
}

TEST_F(FilesTest, ARangeIsAHoleOnlyWhereTheFileGrewAndNobodyWroteYet) {
  constexpr Int64 Block = 64 << 10;
  THandleGuard h(Open(Path("holes"), RW, ShareNone, CREATE_NEW));
  Cardinal done = 0;
  const std::string data(4096, 'x');
  // Data, then the file grown by eight blocks nobody writes.
  ASSERT_TRUE(WriteFileAt(h, 0, data.data(), 4096, done));
  // The end lies at nine blocks. Block 0 holds the written bytes, and blocks 1 to 8 exist through
  // the new size alone.
  ASSERT_TRUE(SetFilePointerEx(h, 9 * Block, nullptr, FILE_BEGIN));
  ASSERT_TRUE(SetEndOfFile(h));
  // Holes depend on the file system. Where this plain one is not reported, the table below has
  // nothing to check.
  if (!FileRangeIsHole(h, 4 * Block, Block)) GTEST_SKIP() << "the file system reports no holes";
  // Written into the hole, not flushed: data all the same.
  ASSERT_TRUE(WriteFileAt(h, 5 * Block + 100, data.data(), 10, done));
  // An odd position to come back to: a query that looks for holes by seeking would leave the
  // pointer elsewhere.
  ASSERT_TRUE(SetFilePointerEx(h, 1234, nullptr, FILE_BEGIN));
  // A range counts as a hole only if the whole of it is one and lies inside the file. Six blocks
  // plus three end exactly at nine, the size, and pass; one byte more does not.
  const struct {
    Int64 Position, Count;
    bool Hole;
  } cases[] = {
      {0, 4096, false},                   // written
      {2 * Block, 2 * Block, true},       // grown over only
      {Block, 5 * Block, false},          // reaches the bytes written into the hole
      {5 * Block + 100, 1, false},        // those bytes themselves
      {6 * Block, 3 * Block, true},       // up to the very end
      {6 * Block, 3 * Block + 1, false},  // one byte past the end
      {9 * Block, 1, false},              // after the end
      {2 * Block, 0, false},              // no range
      {-1, 10, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Position << " + " << c.Count);
    EXPECT_EQ(FileRangeIsHole(h, c.Position, c.Count), c.Hole);
  }
  // The pointer stayed, and a hole reads as zeros.
  Int64 at = -1;
  ASSERT_TRUE(SetFilePointerEx(h, 0, &at, FILE_CURRENT));
  EXPECT_EQ(at, 1234);
  // Filled with 'y', so the zeros compared below must have come from the read.
  std::string read(static_cast<size_t>(Block), 'y');
  ASSERT_TRUE(ReadFileAt(h, 2 * Block, read.data(), static_cast<Cardinal>(Block), done));
  EXPECT_EQ(read, std::string(static_cast<size_t>(Block), '\0'));
  EXPECT_FALSE(FileRangeIsHole(INVALID_HANDLE_VALUE, 0, 1));
}

TEST_F(FilesTest, TransfersNeedTheMatchingAccess) {
  PutFile(Path("acc"), "data");
  {
    THandleGuard reader(Open(Path("acc"), GENERIC_READ, ShareAll));
    // Starts at 7, so the 0 expected after the refusal has to be written by the call.
    Cardinal done = 7;
    EXPECT_FALSE(WriteFile(reader, "x", 1, done));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(done, 0u);
    EXPECT_FALSE(WriteFileAt(reader, 0, "x", 1, done));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_FALSE(SetEndOfFile(reader));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_FALSE(FlushFileBuffers(reader));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    // A read-ahead hint is a read: allowed here, also past the end, and
    // refused for a range that is no range.
    EXPECT_TRUE(ReadAheadFile(reader, 0, 4));
    // A hint for a range far beyond the 4 bytes of the file has nothing to fetch and still
    // succeeds.
    EXPECT_TRUE(ReadAheadFile(reader, 1 << 20, 1 << 20));
    EXPECT_FALSE(ReadAheadFile(reader, -1, 4));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(ReadAheadFile(reader, 0, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  }
  {
    THandleGuard writer(Open(Path("acc"), GENERIC_WRITE, ShareAll));
    char c;
    Cardinal done = 0;
    EXPECT_FALSE(ReadFile(writer, &c, 1, done));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_FALSE(ReadAheadFile(writer, 0, 4));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    // GENERIC_WRITE without truncation overwrites in place: "data" becomes "Data".
    EXPECT_TRUE(WriteFile(writer, "D", 1, done));
  }
  EXPECT_EQ(FileContent(Path("acc")), "Data");
}

TEST_F(FilesTest, StaleAndWrongHandlesAreInvalid) {
  // Kept without a guard, because the test closes the handle itself and goes on to use its old
  // value.
  THandle h = Open(Path("h"), RW, ShareNone, CREATE_NEW);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(CloseHandle(h));
  char c;
  Cardinal done;
  EXPECT_FALSE(ReadFile(h, &c, 1, done));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(ReadAheadFile(h, 0, 1));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(CloseHandle(h));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(CloseHandle(INVALID_HANDLE_VALUE));

  TWin32FindDataA data;
  const THandle find = FindFirstFileA(Path("h"), data);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  // Files and searches share the type THandle, so the functions have to tell the two kinds apart
  // by what the handle stands for. The failed close leaves the search usable, and FindClose below
  // still succeeds.
  EXPECT_FALSE(CloseHandle(find));  // a search is closed by FindClose only
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(LockFile(find, 0, 1));
  EXPECT_TRUE(FindClose(find));
}

// The descriptors this process has open.
size_t OpenDescriptors() {
  // The count includes ".", ".." and the descriptor opened for the listing itself. These are the
  // same in each call, so the callers compare differences and not the number as such.
  size_t count = 0;
  if (DIR* dir = ::opendir("/proc/self/fd")) {
    while (::readdir(dir)) ++count;
    ::closedir(dir);
  }
  return count;
}

TEST_F(FilesTest, ReadReferencesReadAsTheHandleDoesUntilItIsClosed) {
  PutFile(Path("r"), "0123456789");
  struct TCase {
    const char* Name;
    Cardinal Access;
    Cardinal Error;  // 0: a reference that reads
  };
  const TCase cases[] = {
      {"read access", GENERIC_READ, 0},
      {"read and write access", RW, 0},
      {"write access only", GENERIC_WRITE, ERROR_ACCESS_DENIED},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Taken before the open, to show later that neither the handle nor the reference leaves a
    // descriptor behind.
    const size_t before = OpenDescriptors();
    const THandle h = Open(Path("r"), c.Access, ShareAll);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    TFileReadRef ref = FileReadRef(h);
    char buffer[16] = {};
    Cardinal done = 99;
    if (c.Error != 0) {
      EXPECT_EQ(GetLastError(), c.Error);
      EXPECT_FALSE(ref);
      // An empty reference behaves like a stale handle: reading through it fails with
      // ERROR_INVALID_HANDLE and touches no file.
      EXPECT_FALSE(ReadFileAt(ref, 0, buffer, 1, done));
      EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
      EXPECT_TRUE(CloseHandle(h));
      EXPECT_EQ(OpenDescriptors(), before);
      continue;
    }
    ASSERT_TRUE(ref);
    ASSERT_TRUE(ReadFileAt(ref, 3, buffer, 4, done));
    EXPECT_EQ(std::string(buffer, done), "3456");
    ASSERT_TRUE(ReadFileAt(ref, 8, buffer, 8, done));  // short at the end, as through the handle
    EXPECT_EQ(std::string(buffer, done), "89");
    EXPECT_FALSE(ReadFileAt(ref, -1, buffer, 1, done));
    EXPECT_EQ(GetLastError(), ERROR_NEGATIVE_SEEK);
    // Closed: the reference reads no more, as the stale handle does not.
    EXPECT_TRUE(CloseHandle(h));
    EXPECT_FALSE(ReadFileAt(ref, 0, buffer, 1, done));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(done, 0u);
    EXPECT_FALSE(ReadFileAt(h, 0, buffer, 1, done));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    // The descriptor goes with the last reference.
    EXPECT_EQ(OpenDescriptors(), before + 1);
    ref.Reset();
    EXPECT_EQ(OpenDescriptors(), before);
  }
  // A stale handle and a search give no reference.
  const THandle stale = Open(Path("r"), GENERIC_READ, ShareAll);
  ASSERT_TRUE(CloseHandle(stale));
  EXPECT_FALSE(FileReadRef(stale));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  TWin32FindDataA data;
  const THandle find = FindFirstFileA(Path("r"), data);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  // A search is no file to read, so it gives an empty reference as well; FindClose below shows
  // that the attempt did not harm the search.
  EXPECT_FALSE(FileReadRef(find));
  EXPECT_TRUE(FindClose(find));
}

// A reader keeps reading through its reference while another thread closes
// the handle and opens other files, which the system may give the number of
// the closed descriptor: every read either shows the first file's bytes or
// fails as a stale handle does, never another file's bytes.
TEST_F(FilesTest, AFileClosedWhileAnotherThreadReadsThroughItsReference) {
  // Two files of one size but different letters, so a read that reaches the wrong file is seen
  // from its bytes.
  PutFile(Path("a"), std::string(4096, 'a'));
  PutFile(Path("b"), std::string(4096, 'b'));
  for (int round = 0; round < 20; ++round) {
    const THandle h = Open(Path("a"), GENERIC_READ, ShareAll);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    TFileReadRef ref = FileReadRef(h);
    std::atomic<bool> closed{false};
    std::atomic<int> wrong{0};
    std::atomic<int> afterClose{0};
    std::thread reader([&] {
      char buffer[64];
      for (;;) {
        // Taken before the read. Taken after it, a read that began before the close and rightly
        // succeeded would be counted as one that came too late.
        const bool wasClosed = closed.load();
        Cardinal done = 0;
        // The failing read is the one way out of the loop, so the thread ends because the close
        // takes effect on the reference.
        if (!ReadFileAt(ref, 100, buffer, sizeof buffer, done)) {
          if (GetLastError() != ERROR_INVALID_HANDLE) ++wrong;
          break;
        }
        if (done != sizeof buffer || std::string(buffer, done) != std::string(sizeof buffer, 'a')) ++wrong;
        if (wasClosed) ++afterClose;  // a read that started after the close must fail
      }
    });
    // Waits 0, 200, 400, 600 or 800 microseconds in turn, so the close meets the reader at
    // different points, now and then before its first read.
    std::this_thread::sleep_for(std::chrono::microseconds(200 * (round % 5)));
    ASSERT_TRUE(CloseHandle(h));
    closed = true;
    std::vector<THandle> others;
    // The system hands out the lowest free descriptor number. If the close had freed the number
    // that the reader still uses, one of these opens would take it and the reader would see 'b'.
    for (int i = 0; i < 4; ++i) others.push_back(Open(Path("b"), GENERIC_READ, ShareAll));
    // The thread refers to locals of this round, so it has to be over before the counters are read
    // and the round ends.
    reader.join();
    for (THandle o : others) EXPECT_TRUE(CloseHandle(o));
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(afterClose.load(), 0);
  }
}

// ---- share modes -----------------------------------------------------------------

TEST_F(FilesTest, ShareModesFollowTheWindowsRules) {
  struct TCase {
    Cardinal firstAccess, firstShare, secondAccess, secondShare;
    bool secondOpens;
  };
  constexpr Cardinal R = GENERIC_READ, W = GENERIC_WRITE;
  constexpr Cardinal SR = FILE_SHARE_READ, SW = FILE_SHARE_WRITE;
  const TCase cases[] = {
      {R, SR | SW, R, SR | SW, true},
      {R, SR | SW, RW, SR | SW, true},
      {R, 0, R, SR | SW, false},      // the first is exclusive
      {R, SR | SW, R, 0, false},      // an exclusive open while the file is open
      {R, SR, R, SR | SW, true},      // deny-write admits readers
      {R, SR, W, SR | SW, false},     // ... and refuses writers
      {W, SR | SW, R, SR, false},     // deny-write is refused while a writer exists
      {R, SR, R, SR, true},
      {RW, SR, R, SR | SW, true},
      {RW, SR, R, SR, false},         // the second denies writing, the first writes
      {R, SW, R, SR | SW, false},     // deny-read refuses readers
      {R, SW, W, SR | SW, true},      // ... and admits writers
      {W, SR | SW, W, SW, true},      // deny-read while only a writer has it
      {RW, SR | SW, W, SW, false},    // deny-read while a reader has it
  };
  PutFile(Path("share"), "s");
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.firstAccess << "/" << c.firstShare << " then "
                                    << c.secondAccess << "/" << c.secondShare);
    THandleGuard first(Open(Path("share"), c.firstAccess, c.firstShare));
    ASSERT_TRUE(first.Valid());
    // Declared after the first, so it closes before it; both are gone when the next row starts.
    THandleGuard second(Open(Path("share"), c.secondAccess, c.secondShare));
    EXPECT_EQ(second.Valid(), c.secondOpens);
    if (!c.secondOpens) {
      EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    }
  }
  // Nothing of the refused opens stays behind.
  THandleGuard exclusive(Open(Path("share"), RW, ShareNone));
  EXPECT_TRUE(exclusive.Valid());
}

TEST_F(FilesTest, CreateAlwaysDoesNotEmptyAFileThatItMayNotShare) {
  PutFile(Path("kept"), "content");
  THandleGuard holder(Open(Path("kept"), GENERIC_READ, FILE_SHARE_READ));
  ASSERT_TRUE(holder.Valid());
  // The open has to settle the sharing before it empties the file. Letting the system truncate
  // while opening would lose the content even though the call then fails.
  EXPECT_EQ(Open(Path("kept"), RW, ShareAll, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  EXPECT_EQ(FileContent(Path("kept")), "content");
}

// The child opens the file, says 'o' (or 'f' when its open failed) and holds
// it until the parent says 'q'.
int HoldOpen(TChildProcess& parent, const std::string& path, Cardinal access, Cardinal share) {
  // Not closed here: the file stays open until the process ends, so the parent's later opens also
  // show that the end of a process frees its files.
  const THandle h = Open(path, access, share);
  parent.Send(h == INVALID_HANDLE_VALUE ? 'f' : 'o');
  parent.Receive();
  return 0;
}

TEST_F(FilesTest, ExclusiveOpenFailsWhileAnotherProcessHasTheFileOpen) {
  const std::string path = Path("x1");
  PutFile(path, "x");
  TChildProcess child([&](TChildProcess& p) { return HoldOpen(p, path, RW, ShareAll); });
  // Waiting for the letter makes sure that the child has the file open before the parent tries;
  // without it the parent's open could come first and succeed.
  ASSERT_EQ(child.Receive(), 'o');
  EXPECT_EQ(Open(path, GENERIC_READ, ShareNone), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  {
    THandleGuard shared(Open(path, RW, ShareAll));
    EXPECT_TRUE(shared.Valid());
  }
  child.Send('q');
  // The child's claim goes with its process, so its end has to be awaited before the exclusive
  // open.
  ASSERT_EQ(child.Wait(), 0);
  THandleGuard exclusive(Open(path, RW, ShareNone));
  EXPECT_TRUE(exclusive.Valid());
}

TEST_F(FilesTest, SharedOpenFailsWhileAnotherProcessHoldsTheFileExclusively) {
  const std::string path = Path("x2");
  PutFile(path, "x");
  TChildProcess child([&](TChildProcess& p) { return HoldOpen(p, path, GENERIC_READ, ShareNone); });
  ASSERT_EQ(child.Receive(), 'o');
  for (Cardinal access : {GENERIC_READ, GENERIC_WRITE, RW}) {
    EXPECT_EQ(Open(path, access, ShareAll), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  }
  // Deleting counts as a use of the file and meets the same sharing rules as an open.
  EXPECT_FALSE(DeleteFileA(path));
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  child.Send('q');
  ASSERT_EQ(child.Wait(), 0);
  THandleGuard shared(Open(path, GENERIC_READ, ShareAll));
  EXPECT_TRUE(shared.Valid());
}

TEST_F(FilesTest, DenyWriteAndWritersExcludeEachOtherAcrossProcesses) {
  const std::string path = Path("x3");
  PutFile(path, "x");
  {
    TChildProcess writer([&](TChildProcess& p) { return HoldOpen(p, path, GENERIC_WRITE, ShareAll); });
    ASSERT_EQ(writer.Receive(), 'o');
    // A writer is at work, so an open that would deny writing is refused, though reading itself is
    // allowed. The second block turns this round: the denier is there first and the writer is
    // refused.
    EXPECT_EQ(Open(path, GENERIC_READ, FILE_SHARE_READ), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    THandleGuard reader(Open(path, GENERIC_READ, ShareAll));
    EXPECT_TRUE(reader.Valid());
    // The denier of the next block can open the file only when this child is gone, so the end of
    // this scope has to see the child out.
    writer.Send('q');
  }
  {
    TChildProcess denier([&](TChildProcess& p) { return HoldOpen(p, path, GENERIC_READ, FILE_SHARE_READ); });
    ASSERT_EQ(denier.Receive(), 'o');
    EXPECT_EQ(Open(path, GENERIC_WRITE, ShareAll), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    THandleGuard reader(Open(path, GENERIC_READ, FILE_SHARE_READ));
    EXPECT_TRUE(reader.Valid());
    denier.Send('q');
  }
}

// ---- deleting and renaming ------------------------------------------------------------

TEST_F(FilesTest, DeleteAndMoveRefuseFilesInUse) {
  PutFile(Path("busy"), "b");
  {
    THandleGuard h(Open(Path("busy"), GENERIC_READ, ShareAll));
    // The handle shares reading and writing, but neither covers deleting or renaming, so both are
    // refused as long as a handle is open.
    EXPECT_FALSE(DeleteFileA(Path("busy")));
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    EXPECT_FALSE(MoveFileA(Path("busy"), Path("moved")));
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    // The refused delete leaves the file open for more sharers.
    THandleGuard again(Open(Path("busy"), RW, ShareAll));
    EXPECT_TRUE(again.Valid());
  }
  // The same move that was refused above now works, as the handles were closed at the end of the
  // block.
  EXPECT_TRUE(MoveFileA(Path("busy"), Path("moved")));
  EXPECT_FALSE(FileExists(Path("busy")));
  EXPECT_TRUE(DeleteFileA(Path("moved")));
  EXPECT_FALSE(FileExists(Path("moved")));
  EXPECT_FALSE(DeleteFileA(Path("moved")));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(FilesTest, MoveNeverReplacesAndReportsMissingNames) {
  PutFile(Path("a"), "A");
  PutFile(Path("b"), "B");
  // The POSIX rename would silently replace the target, so a taken name has to be refused
  // separately. Both files are read afterwards to show that neither changed.
  EXPECT_FALSE(MoveFileA(Path("a"), Path("b")));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_EQ(FileContent(Path("a")), "A");
  EXPECT_EQ(FileContent(Path("b")), "B");
  EXPECT_FALSE(MoveFileA(Path("none"), Path("c")));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(MoveFileA(Path("a"), Path("no-folder/c")));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  ASSERT_EQ(::mkdir(Path("sub").c_str(), 0755), 0);
  EXPECT_TRUE(MoveFileA(Path("a"), Path("sub/a")));
  EXPECT_EQ(FileContent(Path("sub/a")), "A");
  EXPECT_TRUE(MoveFileA(Path("sub"), Path("sub2")));  // folders move too
  EXPECT_TRUE(DirectoryExists(Path("sub2")));
}

TEST_F(FilesTest, MoveExReplacesOnlyFilesFreeToGo) {
  PutFile(Path("new"), "N");
  PutFile(Path("old"), "O");
  EXPECT_FALSE(MoveFileExA(Path("new"), Path("old"), 0));  // no flag: MoveFile
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  // A flag outside those supported is refused with a parameter error, before the taken name comes
  // into play.
  EXPECT_FALSE(MoveFileExA(Path("new"), Path("old"), 0x2));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  {
    THandleGuard h(Open(Path("old"), GENERIC_READ, ShareAll));
    EXPECT_FALSE(MoveFileExA(Path("new"), Path("old"), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  }
  {
    // The source matters as much as the target: an open handle on either one stops the move.
    THandleGuard h(Open(Path("new"), GENERIC_READ, ShareAll));
    EXPECT_FALSE(MoveFileExA(Path("new"), Path("old"), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  }
  EXPECT_EQ(FileContent(Path("old")), "O");
  EXPECT_TRUE(MoveFileExA(Path("new"), Path("old"), MOVEFILE_REPLACE_EXISTING));
  EXPECT_FALSE(FileExists(Path("new")));
  EXPECT_EQ(FileContent(Path("old")), "N");
  // To a free name it is a plain move; a missing source is reported as such.
  EXPECT_TRUE(MoveFileExW(UTF8Decode(Path("old")), UTF8Decode(Path("fresh")), MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(FileContent(Path("fresh")), "N");
  EXPECT_FALSE(MoveFileExA(Path("old"), Path("fresh"), MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  // Read-only files and folders are never replaced.
  PutFile(Path("locked"), "L");
  ASSERT_EQ(::chmod(Path("locked").c_str(), 0444), 0);
  EXPECT_FALSE(MoveFileExA(Path("fresh"), Path("locked"), MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_EQ(FileContent(Path("locked")), "L");
  ASSERT_EQ(::mkdir(Path("dir").c_str(), 0755), 0);
  EXPECT_FALSE(MoveFileExA(Path("fresh"), Path("dir"), MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  // Moving a file onto itself succeeds and keeps it. Clearing the target away first would destroy
  // the source.
  EXPECT_TRUE(MoveFileExA(Path("fresh"), Path("fresh"), MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(FileContent(Path("fresh")), "N");
}

TEST_F(FilesTest, MoveExWithWriteThroughFlushesTheFolderOfTheNewName) {
  PutFile(Path("new"), "N");
  PutFile(Path("old"), "O");
  // The handles that flushes were asked for. The folder is flushed without a handle of the caller,
  // so the hook sees INVALID_HANDLE_VALUE for it.
  std::vector<THandle> flushed;
  TFileFaultHook previous = SetFileFaultHookForTesting([&](TFileOperation Operation, THandle Handle) -> Cardinal {
    if (Operation == TFileOperation::Flush) flushed.push_back(Handle);
    return 0;
  });
  EXPECT_TRUE(MoveFileExA(Path("new"), Path("old"), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
  EXPECT_EQ(FileContent(Path("old")), "N");
  EXPECT_EQ(flushed, std::vector<THandle>{INVALID_HANDLE_VALUE});
  // A plain move flushes nothing.
  EXPECT_TRUE(MoveFileExA(Path("old"), Path("plain"), MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(flushed.size(), 1u);
  // A failed flush fails the call, though the name has moved.
  SetFileFaultHookForTesting([](TFileOperation Operation, THandle Handle) -> Cardinal {
    // Fails the flush of the folder alone and lets other operations pass. It takes the place of
    // the recording hook, so the list above no longer grows.
    return Operation == TFileOperation::Flush && Handle == INVALID_HANDLE_VALUE ? ERROR_DISK_FULL : 0;
  });
  // The flush comes after the rename, so on failure the file already has its new name. A caller
  // must not take the failure to mean that the old name is still there.
  EXPECT_FALSE(MoveFileExW(UTF8Decode(Path("plain")), UTF8Decode(Path("moved")), MOVEFILE_WRITE_THROUGH));
  EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
  EXPECT_EQ(FileContent(Path("moved")), "N");
  // A move that fails flushes nothing and keeps its own error.
  EXPECT_FALSE(MoveFileExA(Path("plain"), Path("other"), MOVEFILE_WRITE_THROUGH));
  // "plain" went away with the move before, so the missing source is reported; ERROR_DISK_FULL
  // from the hook, still in place, would mean that a flush was tried.
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  SetFileFaultHookForTesting(previous);
}

// ---- directory searches -------------------------------------------------------------

TEST_F(FilesTest, FindFirstMatchesWildcardsAndReportsEntries) {
  PutFile(Path("a.tmp"), "abc");
  PutFile(Path("b.tmp"), "abcde");
  PutFile(Path("c.dat"), "");
  ASSERT_EQ(::mkdir(Path("d.tmp").c_str(), 0755), 0);

  // Collects the names in the order the search gives them. They are not sorted here, so the
  // expected lists also require the search to answer in sorted order.
  auto names = [&](const std::string& pattern) {
    std::vector<std::string> found;
    TWin32FindDataA data;
    const THandle find = FindFirstFileA(folder / pattern, data);
    if (find == INVALID_HANDLE_VALUE) return found;
    // FindFirstFileA already delivers the first entry, so it is stored before the search is asked
    // for the next one.
    do found.push_back(data.cFileName);
    while (FindNextFileA(find, data));
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
    EXPECT_TRUE(FindClose(find));
    return found;
  };
  // The folder d.tmp is among the matches: a search reports folders and files alike.
  EXPECT_EQ(names("*.tmp"), (std::vector<std::string>{"a.tmp", "b.tmp", "d.tmp"}));
  EXPECT_EQ(names("?.dat"), (std::vector<std::string>{"c.dat"}));
  EXPECT_EQ(names("*.*"), (std::vector<std::string>{".", "..", "a.tmp", "b.tmp", "c.dat", "d.tmp"}));
  EXPECT_EQ(names("*b*"), (std::vector<std::string>{"b.tmp"}));
  EXPECT_EQ(names("b.tmp"), (std::vector<std::string>{"b.tmp"}));

  TWin32FindDataA data;
  THandle find = FindFirstFileA(Path("b.tmp"), data);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  EXPECT_EQ(data.nFileSize, 5);
  // Compared as a whole and not bit by bit, so an additional attribute would fail the test.
  EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_NORMAL);
  // Times are 100-ns units since 1601: today lies within a day of the clock.
  const Int64 now = (std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch()).count() +
                     11644473600LL) * 10000000LL;
  // 86400 seconds of 10,000,000 units each. The wide margin leaves room for clock differences,
  // while a wrong epoch or unit would be off by far more.
  const Int64 day = 864000000000LL;
  for (Int64 t : {data.ftLastWriteTime, data.ftLastAccessTime, data.ftCreationTime}) {
    EXPECT_GT(t, now - day);
    EXPECT_LT(t, now + day);
  }
  FindClose(find);
  find = FindFirstFileA(Path("d.tmp"), data);
  EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY);
  FindClose(find);

  EXPECT_EQ(FindFirstFileA(Path("*.none"), data), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(FindFirstFileA(Path("missing"), data), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(FindFirstFileA(Path("no-folder/*"), data), INVALID_HANDLE_VALUE);
  // A pattern without a match and a missing plain name both give ERROR_FILE_NOT_FOUND; it takes a
  // missing folder to get ERROR_PATH_NOT_FOUND.
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST_F(FilesTest, FindFirstSeesAFileThatAnotherHandleHoldsExclusively) {
  PutFile(Path("held"), "h");
  // Sharing nothing refuses other opens, but a search asks for no access to the content and so is
  // not affected.
  THandleGuard h(Open(Path("held"), RW, ShareNone));
  TWin32FindDataA data;
  const THandle find = FindFirstFileA(Path("held"), data);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  EXPECT_EQ(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
  FindClose(find);
  EXPECT_TRUE(FileExists(Path("held")));
}

// ---- byte-range locks -------------------------------------------------------------------

TEST_F(FilesTest, LocksExcludeOtherHandlesAndTheSameHandle) {
  PutFile(Path("lk"), "0123456789");
  THandleGuard a(Open(Path("lk"), RW, ShareAll));
  THandleGuard b(Open(Path("lk"), RW, ShareAll));
  ASSERT_TRUE(a.Valid() && b.Valid());

  // Bytes 10 to 14 lie past the end of the ten-byte file; a lock is about numbers and needs no
  // data beneath it.
  EXPECT_TRUE(LockFile(a, 10, 5));
  // Plain POSIX locks of one owner would merge here without complaint. The Windows rule is that a
  // held range is refused to its own handle as well.
  EXPECT_FALSE(LockFile(a, 12, 1));  // a second lock through the same handle
  EXPECT_EQ(GetLastError(), ERROR_LOCK_VIOLATION);
  EXPECT_FALSE(LockFile(a, 10, 5));
  // 14 is the last byte of the range 10 + 5, so this checks its upper edge; 15 below is the first
  // free one.
  EXPECT_FALSE(LockFile(b, 14, 1));
  EXPECT_EQ(GetLastError(), ERROR_LOCK_VIOLATION);
  EXPECT_TRUE(LockFile(a, 15, 1));  // adjacent ranges do not overlap
  EXPECT_TRUE(LockFile(b, 0, 10));

  EXPECT_FALSE(UnlockFile(a, 10, 4));  // only the exact range unlocks
  EXPECT_EQ(GetLastError(), ERROR_NOT_LOCKED);
  EXPECT_FALSE(UnlockFile(b, 10, 5));  // ... of the handle that holds it
  EXPECT_EQ(GetLastError(), ERROR_NOT_LOCKED);
  EXPECT_TRUE(UnlockFile(a, 10, 5));
  EXPECT_FALSE(UnlockFile(a, 10, 5));
  EXPECT_EQ(GetLastError(), ERROR_NOT_LOCKED);
  EXPECT_TRUE(LockFile(b, 10, 5));
  EXPECT_FALSE(LockFile(a, 15, 1));  // a still holds 15
  EXPECT_FALSE(LockFile(b, 15, 1));

  CloseHandle(a.h);  // closing gives the locks back
  // Without this the guard's destructor would close the handle a second time.
  a.h = INVALID_HANDLE_VALUE;
  EXPECT_TRUE(LockFile(b, 15, 1));
}

TEST_F(FilesTest, LocksOnReadOnlyHandlesStillExclude) {
  PutFile(Path("lr"), "x");
  THandleGuard r1(Open(Path("lr"), GENERIC_READ, ShareAll));
  THandleGuard r2(Open(Path("lr"), GENERIC_READ, ShareAll));
  // POSIX gives an exclusive record lock only through a descriptor open for writing. Read-only
  // handles still have to exclude one another and the read-write handle, so both kinds are mixed
  // here.
  THandleGuard rw(Open(Path("lr"), RW, ShareAll));
  EXPECT_TRUE(LockFile(r1, 0, 1));
  EXPECT_FALSE(LockFile(r1, 0, 1));
  EXPECT_FALSE(LockFile(r2, 0, 1));
  EXPECT_EQ(GetLastError(), ERROR_LOCK_VIOLATION);
  EXPECT_FALSE(LockFile(rw, 0, 1));
  EXPECT_EQ(GetLastError(), ERROR_LOCK_VIOLATION);
  EXPECT_TRUE(LockFile(rw, 1, 1));
  // The range 0 + 2 meets two holders, r1 on byte 0 and rw on byte 1.
  EXPECT_FALSE(LockFile(r2, 0, 2));
  EXPECT_TRUE(UnlockFile(r1, 0, 1));
  EXPECT_TRUE(LockFile(r2, 0, 1));
  EXPECT_FALSE(LockFile(r1, 0, 1));
}

TEST_F(FilesTest, LockRangesMustLieBelowTheShareMarkers) {
  PutFile(Path("lp"), "x");
  THandleGuard h(Open(Path("lp"), RW, ShareAll));
  struct TCase {
    Int64 offset, length;
    bool ok;
  };
  // A range needs an offset of at least 0, a length of at least 1, and an end not past
  // ShareMarkerBase. Base - 1 with length 2 crosses by one byte, with length 1 it just fits.
  // INT64_MAX twice would overflow when added, so the end cannot be checked by a plain sum.
  const TCase cases[] = {
      {0, 0, false},
      {-1, 1, false},
      {0, -1, false},
      {ShareMarkerBase, 1, false},
      {ShareMarkerBase - 1, 2, false},
      {INT64_MAX, INT64_MAX, false},
      {ShareMarkerBase - 1, 1, true},
      {Int64{1} << 40, 1000, true},
  };
  for (const TCase& c : cases) {
    Boolean locked = false;
    EXPECT_EQ(TestFileLock(h, c.offset, c.length, locked), c.ok) << c.offset << "+" << c.length;
    if (!c.ok) {
      EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    }
    // Nothing holds these ranges at this point, because the test comes before the lock and the
    // accepted rows do not overlap.
    EXPECT_FALSE(locked);
    EXPECT_EQ(LockFile(h, c.offset, c.length), c.ok) << c.offset << "+" << c.length;
    if (!c.ok) {
      EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    }
  }
  // Locks next to the markers leave share modes alone.
  THandleGuard other(Open(Path("lp"), RW, ShareAll));
  EXPECT_TRUE(other.Valid());
}

// Handles of one file, read-write and read-only, lock, unlock and test
// random ranges, through the handle or through a reference, against a model
// of the ranges each holds: a test answers what a lock would meet and takes
// nothing, so it never makes another handle's lock fail.
TEST_F(FilesTest, LockTestsAnswerWhatALockWouldMeetAsTheModelOfHeldRanges) {
  PutFile(Path("lm"), std::string(64, 'm'));
  const Cardinal accesses[] = {RW, RW, GENERIC_READ, GENERIC_READ};
  // A deque adds elements without moving the old ones. A guard can be neither copied nor moved, so
  // a vector could not grow with it.
  std::deque<THandleGuard> handles;
  std::vector<TFileLockRef> refs;
  for (Cardinal access : accesses) {
    handles.emplace_back(Open(Path("lm"), access, ShareAll));
    ASSERT_TRUE(handles.back().Valid());
    refs.push_back(FileLockRef(handles.back()));
    ASSERT_TRUE(refs.back());
  }
  struct TRange {
    Int64 Offset, Length;
  };
  // The model: for each handle the ranges it holds now, changed after the real call has agreed
  // with it.
  std::vector<std::vector<TRange>> held(handles.size());
  auto overlapsAny = [&](Int64 offset, Int64 length) {
    for (const auto& ranges : held)
      for (const TRange& r : ranges)
        if (offset < r.Offset + r.Length && r.Offset < offset + length) return true;
    return false;
  };
  // Both numbers can be set from the environment. The trace names seed and step, so a failing run
  // can be repeated with the same sequence.
  const unsigned seed = EnvNumber("VX_FILE_LOCKS_SEED", 20261218);
  const unsigned steps = EnvNumber("VX_FILE_LOCKS_STEPS", 3000);
  std::mt19937 random(seed);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  for (unsigned step = 0; step < steps; ++step) {
    SCOPED_TRACE("seed " + std::to_string(seed) + ", step " + std::to_string(step));
    const size_t k = static_cast<size_t>(pick(static_cast<int>(handles.size())));
    const bool byRef = pick(2) == 0;
    const int action = pick(3);
    // Offsets 0 to 23 and lengths 1 to 4 keep the four handles in a space of 27 bytes, where they
    // meet often.
    Int64 offset = pick(24);
    Int64 length = 1 + pick(4);
    // An unlock needs the exact range, which random numbers would seldom hit. Three times in four
    // a held range is taken instead, so both outcomes occur.
    if (action == 1 && !held[k].empty() && pick(4) != 0) {
      // Mostly a range the handle holds, else anything.
      const TRange& r = held[k][static_cast<size_t>(pick(static_cast<int>(held[k].size())))];
      offset = r.Offset;
      length = r.Length;
    }
    if (action == 0) {
      const bool expected = !overlapsAny(offset, length);
      const Boolean got = byRef ? LockFile(refs[k], offset, length) : LockFile(handles[k], offset, length);
      ASSERT_EQ(got, expected) << "lock " << offset << "+" << length << " by " << k;
      if (got) {
        held[k].push_back({offset, length});
      } else {
        ASSERT_EQ(GetLastError(), ERROR_LOCK_VIOLATION);
      }
    } else if (action == 1) {
      auto it = std::find_if(held[k].begin(), held[k].end(),
                             [&](const TRange& r) { return r.Offset == offset && r.Length == length; });
      const bool expected = it != held[k].end();
      const Boolean got = byRef ? UnlockFile(refs[k], offset, length) : UnlockFile(handles[k], offset, length);
      ASSERT_EQ(got, expected) << "unlock " << offset << "+" << length << " by " << k;
      if (got) {
        held[k].erase(it);
      } else {
        ASSERT_EQ(GetLastError(), ERROR_NOT_LOCKED);
      }
    } else {
      // Starts as the opposite of the right answer, so a call that succeeds without filling it in
      // fails the comparison.
      Boolean locked = !overlapsAny(offset, length);
      const Boolean made = byRef ? TestFileLock(refs[k], offset, length, locked)
                                 : TestFileLock(handles[k], offset, length, locked);
      ASSERT_TRUE(made);
      ASSERT_EQ(locked, overlapsAny(offset, length)) << "test " << offset << "+" << length << " by " << k;
    }
  }
}

TEST_F(FilesTest, LockReferencesLockAsTheHandleDoesUntilItIsClosed) {
  PutFile(Path("lref"), "0123456789");
  // The count before either open; later sums are this number plus the descriptors still held.
  const size_t before = OpenDescriptors();
  const THandle h = Open(Path("lref"), GENERIC_READ, ShareAll);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  THandleGuard other(Open(Path("lref"), RW, ShareAll));
  TFileLockRef ref = FileLockRef(h);
  ASSERT_TRUE(ref);
  Boolean locked = true;
  ASSERT_TRUE(LockFile(ref, 2, 1));
  EXPECT_FALSE(LockFile(h, 2, 1));  // the reference's lock is the handle's
  EXPECT_TRUE(TestFileLock(h, 2, 1, locked));
  EXPECT_TRUE(locked);
  // Asked through another handle about bytes 1 to 3, of which just byte 2 is locked: one byte in
  // common is enough.
  EXPECT_TRUE(TestFileLock(other, 1, 3, locked));
  EXPECT_TRUE(locked);
  EXPECT_FALSE(LockFile(other, 2, 1));
  // The lock was made through the reference and is given back through the handle, after which the
  // reference finds nothing to unlock. Both work on one set of locks.
  EXPECT_TRUE(UnlockFile(h, 2, 1));
  EXPECT_FALSE(UnlockFile(ref, 2, 1));
  EXPECT_EQ(GetLastError(), ERROR_NOT_LOCKED);
  ASSERT_TRUE(LockFile(ref, 5, 1));
  // Closed: nothing goes through the reference any more.
  EXPECT_TRUE(CloseHandle(h));
  EXPECT_FALSE(LockFile(ref, 7, 1));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(UnlockFile(ref, 5, 1));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(TestFileLock(ref, 5, 1, locked));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(TestFileLock(h, 5, 1, locked));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  // The descriptor, and the lock of the closed handle, go with the last
  // reference.
  EXPECT_EQ(OpenDescriptors(), before + 2);
  ref.Reset();
  EXPECT_EQ(OpenDescriptors(), before + 1);
  // Asked through the other handle, since the closed one and its reference no longer answer.
  EXPECT_TRUE(TestFileLock(other, 5, 1, locked));
  EXPECT_FALSE(locked);
  EXPECT_TRUE(LockFile(other, 5, 1));
  // A stale handle and a search give no reference.
  EXPECT_FALSE(FileLockRef(h));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  TWin32FindDataA data;
  const THandle find = FindFirstFileA(Path("lref"), data);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(FileLockRef(find));
  EXPECT_FALSE(TestFileLock(find, 0, 1, locked));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_TRUE(FindClose(find));
}

// The child opens the file, locks the range, says 'l' (or 'f') and waits for
// 'q'; it then ends without unlocking.
int HoldLock(TChildProcess& parent, const std::string& path, Cardinal access, Int64 offset) {
  const THandle h = Open(path, access, ShareAll);
  // The lock is tried only if the open succeeded, so 'f' covers both failures and the parent stops
  // at its first check.
  parent.Send(h != INVALID_HANDLE_VALUE && LockFile(h, offset, 1) ? 'l' : 'f');
  parent.Receive();
  return 0;
}

TEST_F(FilesTest, ByteLockIsRefusedWhileAnotherProcessHoldsItAndGrantedAfterItEnds) {
  const std::string path = Path("plock");
  PutFile(path, std::string(200, 'p'));
  // Once with a child that may write and once with one that may only read, since the two kinds of
  // handle must exclude others equally.
  for (Cardinal childAccess : {RW, GENERIC_READ}) {
    SCOPED_TRACE(childAccess == RW ? "child reads and writes" : "child reads only");
    THandleGuard mine(Open(path, RW, ShareAll));
    THandleGuard mineReadOnly(Open(path, GENERIC_READ, ShareAll));
    TChildProcess child([&](TChildProcess& p) { return HoldLock(p, path, childAccess, 100); });
    ASSERT_EQ(child.Receive(), 'l');
    // The tests see the other process's lock from either kind of handle.
    for (THandle h : {mine.h, mineReadOnly.h}) {
      Boolean locked = false;
      EXPECT_TRUE(TestFileLock(h, 100, 1, locked));
      EXPECT_TRUE(locked);
      // 90 + 20 covers byte 100, while 101 + 5 starts just behind it and is free.
      EXPECT_TRUE(TestFileLock(h, 90, 20, locked));
      EXPECT_TRUE(locked);
      EXPECT_TRUE(TestFileLock(h, 101, 5, locked));
      EXPECT_FALSE(locked);
    }
    EXPECT_FALSE(LockFile(mine, 100, 1));
    EXPECT_EQ(GetLastError(), ERROR_LOCK_VIOLATION);
    EXPECT_FALSE(LockFile(mineReadOnly, 100, 1));
    // Covers 50 to 149 and is refused as a whole because of the single byte in the middle.
    EXPECT_FALSE(LockFile(mine, 50, 100));
    EXPECT_TRUE(LockFile(mine, 101, 1));
    EXPECT_TRUE(UnlockFile(mine, 101, 1));
    child.Send('q');
    // The child ends without unlocking, so waiting for its end is what makes the range free for
    // the checks below.
    ASSERT_EQ(child.Wait(), 0);
    Boolean locked = true;
    EXPECT_TRUE(TestFileLock(mineReadOnly, 100, 1, locked));
    EXPECT_FALSE(locked);
    EXPECT_TRUE(LockFile(mine, 100, 1));
    EXPECT_TRUE(UnlockFile(mine, 100, 1));
    // Not unlocked by hand: the guard's close gives it back before the next pass, whose child
    // needs the same byte.
    EXPECT_TRUE(LockFile(mineReadOnly, 100, 1));
  }
}

// ---- modification time -------------------------------------------------------

TEST_F(FilesTest, FileAgeIsTheLocalModificationTimeOfFilesOnly) {
  const std::string name = Path("dated.txt");
  PutFile(name, "x");
  struct tm local {};
  // The fields count years from 1900 and months from 0, so month 2 is March. A daylight-saving
  // value of -1 leaves it to mktime to find out what applied on that day.
  local.tm_year = 2021 - 1900;
  local.tm_mon = 2;
  local.tm_mday = 4;
  local.tm_hour = 5;
  local.tm_min = 6;
  local.tm_sec = 7;
  local.tm_isdst = -1;
  // The first entry is the access time, the second the modification time. 250000000 ns are the 250
  // ms expected below, so fractions of a second have to survive.
  const struct timespec times[2] = {{::mktime(&local), 250000000}, {::mktime(&local), 250000000}};
  ASSERT_EQ(::utimensat(AT_FDCWD, name.c_str(), times, 0), 0);

  TDateTime age = -1;
  ASSERT_TRUE(FileAge(name, age));
  EXPECT_DOUBLE_EQ(age, EncodeDate(2021, 3, 4) + EncodeTime(5, 6, 7, 250));

  age = -1;
  EXPECT_FALSE(FileAge(folder.Path(), age));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(FileAge(Path("missing.txt"), age));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(FileAge(Path("nowhere/missing.txt"), age));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  // Still the value set before the failed calls: a failure leaves the caller's variable alone.
  EXPECT_EQ(age, -1);
}

}  // namespace

// ---- views -------------------------------------------------------------------

namespace {

std::string PatternOf(size_t size) {
  std::string bytes(size, '\0');
  // The step of 7 makes neighbouring bytes differ, and the page number shifts the pattern from one
  // 4096-byte page to the next: byte 0 is 'a', byte 1 is 'h' and byte 4096 is 'v'. A view that
  // shows the wrong page is noticed, and zeros stand out, as the pattern has letters only.
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + (i * 7 + i / 4096) % 26);
  return bytes;
}

// The child cuts the file to the size the parent names in pages and a half
// when the parent says 'c', says 'd' when it is done.
int CutWhenAsked(TChildProcess& parent, const std::string& path, Int64 size) {
  if (parent.Receive() != 'c') return 2;
  const THandle h = Open(path, RW, ShareAll);
  // The pointer is moved first because SetEndOfFile cuts where it stands; a step that fails skips
  // the ones after it.
  const bool cut = h != INVALID_HANDLE_VALUE && SetFilePointerEx(h, size, nullptr, FILE_BEGIN) && SetEndOfFile(h);
  if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  parent.Send(cut ? 'd' : 'f');
  return cut ? 0 : 1;
}

}  // namespace

TEST_F(FilesTest, AViewShowsTheFileAndTheGuardAnswersAFileCutByAnotherProcessWithZeros) {
  const Int64 page = FileViewGranularity();
  const std::string path = Path("viewed");
  const std::string bytes = PatternOf(size_t(8 * page));
  PutFile(path, bytes);
  // Shares writing, as the child has to open the same file for writing while this handle and the
  // view are in use.
  THandleGuard h(Open(path, GENERIC_READ, ShareAll));
  ASSERT_TRUE(h.Valid());

  // A view from a page boundary on, and one that is not on one.
  TFileView view;
  ASSERT_TRUE(MapFileView(h, 2 * page, 6 * page, view));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(view.Data), size_t(6 * page)), bytes.substr(size_t(2 * page)));
  EXPECT_TRUE(AdviseFileView(view, 100, 3 * page, TFileViewAdvice::Sequential));
  // The advice may drop the page from memory, but not change what is seen: the byte read next has
  // to come back from the file.
  EXPECT_TRUE(AdviseFileView(view, 0, page, TFileViewAdvice::DontNeed));
  EXPECT_EQ(view.Data[5], bytes[size_t(2 * page + 5)]);
  // Seven pages are more than the six of the view, so the advice is refused even though the file
  // is larger.
  EXPECT_FALSE(AdviseFileView(view, 0, 7 * page, TFileViewAdvice::WillNeed));
  TFileView odd;
  EXPECT_FALSE(MapFileView(h, page / 2, page, odd));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(FileViewFaultCount(view), 0u);

  // Another process cuts the file in the middle of the view's fourth page
  // (the file's sixth): the part of that page before the cut is the file's,
  // the rest of it zeros, and each page wholly past the end one fault.
  const Int64 cutAt = 5 * page + page / 2;
  TChildProcess cutter([&](TChildProcess& p) { return CutWhenAsked(p, path, cutAt); });
  ASSERT_TRUE(cutter.Send('c'));
  ASSERT_EQ(cutter.Receive(), 'd');
  ASSERT_EQ(cutter.Wait(), 0);
  // This copy touches the view's pages after the cut. Reading a mapped page wholly past the end of
  // its file raises a bus error, which the guard has to turn into zeros for the copy to finish.
  std::string seen(reinterpret_cast<const char*>(view.Data), size_t(6 * page));
  std::string expected = bytes.substr(size_t(2 * page), size_t(cutAt - 2 * page));
  expected.resize(size_t(6 * page), '\0');
  EXPECT_EQ(seen, expected);
  // The view's pages 0 to 2 are whole and page 3 is half there, which causes no fault; pages 4 and
  // 5 are gone, one fault each.
  EXPECT_EQ(FileViewFaultCount(view), 2u);
  // Read again: the zero pages laid in stay, nothing faults any more.
  EXPECT_EQ(view.Data[6 * page - 1], 0);
  EXPECT_EQ(FileViewFaultCount(view), 2u);
  // The plain read reports the short file.
  std::string direct(size_t(page), '\0');
  Cardinal got = 0;
  ASSERT_TRUE(ReadFileAt(h, 5 * page, direct.data(), Cardinal(page), got));
  // The read reaches the cut in the middle of the page and returns the half that is left, where
  // the view could only show zeros.
  EXPECT_EQ(got, Cardinal(page / 2));

  // Unmapped, the view is empty and its entry free for the next one; a view
  // mapped after the file grew again shows the new bytes, with no fault.
  EXPECT_TRUE(UnmapFileView(view));
  EXPECT_EQ(view.Data, nullptr);
  // Unmapping a view that is already empty succeeds and changes nothing.
  EXPECT_TRUE(UnmapFileView(view));
  PutFile(path, bytes);
  ASSERT_TRUE(MapFileView(h, 0, 8 * page, view));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(view.Data), size_t(8 * page)), bytes);
  EXPECT_EQ(FileViewFaultCount(view), 0u);
  EXPECT_TRUE(UnmapFileView(view));
}

TEST_F(FilesTest, ViewsAreLimitedAndNeedReadAccess) {
  const Int64 page = FileViewGranularity();
  const std::string path = Path("views");
  PutFile(path, PatternOf(size_t(page)));
  THandleGuard writer(Open(path, GENERIC_WRITE, ShareAll));
  TFileView view;
  // A view is a way of reading, so a handle opened for writing alone is refused.
  EXPECT_FALSE(MapFileView(writer, 0, page, view));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  THandleGuard h(Open(path, GENERIC_READ, ShareAll));
  std::vector<TFileView> views;
  // Other tests of the process hold none now; every entry can be taken.
  for (Integer i = 0; i < MaxFileViews; ++i) {
    views.emplace_back();
    ASSERT_TRUE(MapFileView(h, 0, page, views.back())) << i;
  }
  TFileView more;
  EXPECT_FALSE(MapFileView(h, 0, page, more));
  EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
  ASSERT_TRUE(UnmapFileView(views[3]));
  EXPECT_TRUE(MapFileView(h, 0, page, more));
  // With the table full, the entry just released is the one free place, so the new view has to
  // take it.
  EXPECT_EQ(more.Slot, 3);
  EXPECT_TRUE(UnmapFileView(more));
  // The list still contains the view released above; it is empty by now, and unmapping it succeeds
  // as well.
  for (TFileView& v : views) EXPECT_TRUE(UnmapFileView(v));
}

// A bus error at an address of no view (here a map made past the guard) is
// not swallowed: the process ends as it would without the guard.
TEST_F(FilesTest, TheGuardPassesOnABusErrorOutsideItsViews) {
  const Int64 page = FileViewGranularity();
  const std::string path = Path("unguarded");
  PutFile(path, PatternOf(size_t(4 * page)));
  // Runs in a child because the expected end is the death of the process.
  TChildProcess child([&](TChildProcess& p) {
    const THandle h = Open(path, RW, ShareAll);
    TFileView view;
    if (h == INVALID_HANDLE_VALUE || !MapFileView(h, 0, 4 * page, view)) return 3;
    const int fd = ::open(path.c_str(), O_RDONLY);
    void* raw = ::mmap(nullptr, size_t(4 * page), PROT_READ, MAP_SHARED, fd, 0);
    // Cut to one page, the file no longer backs the fourth page of either mapping.
    if (raw == MAP_FAILED || ::ftruncate(::open(path.c_str(), O_RDWR), page) != 0) return 4;
    // The guarded view answers zeros ...
    if (view.Data[3 * page] != 0 || FileViewFaultCount(view) != 1) return 5;
    p.Send('g');
    // ... the plain map does not (the report of the handler passed to is
    // of no interest here).
    const int quiet = ::open("/dev/null", O_WRONLY);
    if (quiet >= 0) ::dup2(quiet, 2);
    // Volatile, so that the compiler performs the read, which is the very thing under test.
    const volatile Byte* at = static_cast<const Byte*>(raw) + 3 * page;
    // Reached only if the bus error was swallowed; both letters would then give the parent
    // something other than the expected '\0'.
    p.Send(*at == 0 ? 'z' : 'n');
    return 0;
  });
  EXPECT_EQ(child.Receive(), 'g');
  // The child ended before it could send a second letter, and Receive answers that with '\0'.
  EXPECT_EQ(child.Receive(), '\0');
  EXPECT_NE(child.Wait(), 0);
}
