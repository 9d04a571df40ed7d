// A database file replaced under the same path (restored from a backup,
// copied over) is read as the new file: nothing the engine kept of the old
// file's pages, handle or identity answers a read of the new one. The two
// files are as alike as the format allows: both made from one database by
// the same changes, so that they have the same size, the same change stamps
// and the same page layout, and differ only in the rows' texts; the
// replacement also gets the old file's modification time.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/engine/sessions/DiskCursorSupport.h"
#include "tests/support/TestFolder.h"

// Named: the folder's files are compiled as one unit.
namespace replaced_file {

namespace fs = std::filesystem;
using disk_cursor::TCursorSession;

constexpr Integer kRows = 150;

std::string Content(const std::string& Path) {
  std::ifstream in(Path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Over the old file in place (the same inode, as a copy over it does) or as a
// new file renamed over it (as a restore through a temporary file does); the
// old file's modification time either way.
void Replace(const std::string& Path, const std::string& Bytes, bool Rename) {
  const auto time = fs::last_write_time(Path);
  const std::string target = Rename ? Path + ".new" : Path;
  {
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out.write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
  }
  fs::last_write_time(target, time);
  if (Rename) fs::rename(target, Path);
}

std::string Name(char Tag, Integer Id) { return std::string(1, Tag) + " name " + std::to_string(Id % 97 + 1000); }
std::string Note(char Tag, Integer Id) { return std::string(40 + Id % 150, Tag); }

// The tag of every row read through the session, along each order, checked
// against the row's id; '?' for a row of another or of no file, '!' for rows
// lost or made up.
char TagOf(TCursorSession& S) {
  auto& c = S.Cursor(u"PEOPLE");
  char tag = 0;
  for (const WideString& index : {WideString(), WideString(u"BYID"), WideString(u"BYNAME")}) {
    Integer rows = 0;
    c.C.SetIndexName(index);
    c.C.SetToBegin();
    while (c.C.GetRecord(grmNext) == ZDRGetResult::grOK) {
      const Integer id = static_cast<Integer>(c.Int(0));
      const std::string name = c.Text(1);
      if (name.empty()) return '?';
      if (tag == 0) tag = name[0];
      if (name != Name(tag, id) || c.BLOB(2) != Note(tag, id)) return '?';
      ++rows;
    }
    if (rows != kRows) return '!';
  }
  return tag;
}

char TagOf(const std::string& Path) {
  TCursorSession s(Path);
  s.S.SetConnected(true);
  return TagOf(s);
}

class ReplacedFileTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    Folder = new TTestFolder("replaced");
    const std::string base = *Folder / "base.vxm";
    {
      TCursorSession s(base);
      s.CreateDatabase();
      s.CreateTable(u"PEOPLE", {{u"ID", aftInteger}, {u"NAME", aftVarchar, 40}, {u"NOTE", aftMemo}},
                    {{u"BYID", {{u"ID"}}, true, true}, {u"BYNAME", {{u"NAME"}}}});
      auto& c = s.Cursor(u"PEOPLE");
      for (Integer i = 0; i < kRows; ++i) {
        c.C.InitRecordBuffer(c.C.CurrentRecordBuffer, true);
        c.Put(0, Int64{i});
        c.Put(1, Name('x', i));
        c.PutBLOB(2, Note('x', i));
        c.C.PostRecord(true);
        c.Require(c.C.LastResult == 0, "a row of the sample");
      }
    }
    // The same changes in the same order on two copies: only the texts differ.
    for (const char tag : {'a', 'b'}) {
      const std::string path = *Folder / (std::string(1, tag) + ".vxm");
      fs::copy_file(base, path);
      {
        TCursorSession s(path);
        s.S.SetConnected(true);
        auto& c = s.Cursor(u"PEOPLE");
        c.C.SetIndexName(u"BYID");
        c.C.SetToBegin();
        while (c.C.GetRecord(grmNext) == ZDRGetResult::grOK) {
          const Integer id = static_cast<Integer>(c.Int(0));
          c.C.EditRecord();
          c.Put(1, Name(tag, id));
          c.PutBLOB(2, Note(tag, id));
          c.C.PostRecord(false);
          c.Require(c.C.LastResult == 0, "a changed row");
        }
      }
      (tag == 'a' ? A : B) = new std::string(Content(path));
    }
  }
  static void TearDownTestSuite() {
    delete A;
    delete B;
    delete Folder;
  }
  static inline TTestFolder* Folder = nullptr;
  static inline std::string* A = nullptr;
  static inline std::string* B = nullptr;
};

TEST_F(ReplacedFileTest, TheTwoFilesDifferOnlyInTheirTexts) {
  ASSERT_EQ(A->size(), B->size());
  // Same pages, same stamps: the differing bytes lie in the rows' and the
  // texts' pages alone, never in the header (the first page's offset).
  size_t firstDifference = 0;
  while (firstDifference < A->size() && (*A)[firstDifference] == (*B)[firstDifference]) ++firstDifference;
  EXPECT_GT(firstDifference, 400u);
  EXPECT_LT(firstDifference, A->size());
  EXPECT_EQ(TagOf(*Folder / "a.vxm"), 'a');
  EXPECT_EQ(TagOf(*Folder / "b.vxm"), 'b');
}

TEST_F(ReplacedFileTest, EveryOpenAfterAReplacementReadsTheNewFile) {
  const std::string path = *Folder / "current.vxm";
  {
    std::ofstream out(path, std::ios::binary);
    out.write(A->data(), static_cast<std::streamsize>(A->size()));
  }
  // Back and forth, in place and renamed over, each open reading whole.
  const struct {
    const std::string* Bytes;
    char Tag;
    bool Rename;
  } steps[] = {{B, 'b', false}, {A, 'a', false}, {B, 'b', true}, {A, 'a', true}, {B, 'b', false}};
  EXPECT_EQ(TagOf(path), 'a');
  for (const auto& step : steps) {
    SCOPED_TRACE(std::string(1, step.Tag) + (step.Rename ? " renamed over" : " in place"));
    Replace(path, *step.Bytes, step.Rename);
    EXPECT_EQ(TagOf(path), step.Tag);
  }
}

// A connection that keeps the file open keeps reading the file it opened,
// whole, and so does a second connection to the same path while the first
// is open (they share its handle); once both are closed, the next open
// reads the file now under that name.
TEST_F(ReplacedFileTest, AnOpenConnectionKeepsItsFileUntilTheLastOneCloses) {
  const std::string path = *Folder / "kept.vxm";
  {
    std::ofstream out(path, std::ios::binary);
    out.write(A->data(), static_cast<std::streamsize>(A->size()));
  }
  {
    TCursorSession first(path);
    first.S.SetConnected(true);
    ASSERT_EQ(TagOf(first), 'a');
    Replace(path, *B, true);
    EXPECT_EQ(TagOf(first), 'a');
    {
      TCursorSession second(path);
      second.S.SetConnected(true);
      EXPECT_EQ(TagOf(second), 'a');
    }
    EXPECT_EQ(TagOf(first), 'a');
  }
  EXPECT_EQ(TagOf(path), 'b');
}

}  // namespace replaced_file
