// Damaged database files opened, read and written through a session and its
// cursors: each damage gives the engine's error for its kind, never a crash,
// an endless loop or rows that pass as good. The file is one the engine
// wrote (a table of rows with two indexes and memo texts), damaged in one
// place per case.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "engine/foundations/ZDRException.h"
#include "engine/storage/disk/DatabaseFile.h"
#include "engine/storage/disk/DiskPageManager.h"
#include "tests/engine/sessions/DiskCursorSupport.h"
#include "tests/support/TestFolder.h"

namespace {

using disk_cursor::TCursorSession;

constexpr Integer kPageSize = 4096;
constexpr Integer kRows = 600;
// What UseDatabase answers when the cursor reports a row it cannot read.
constexpr Integer kUnreadableRow = -99999;

std::string Content(const std::string& Path) {
  std::ifstream in(Path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void Put(const std::string& Path, const std::string& Bytes) {
  std::ofstream out(Path, std::ios::binary | std::ios::trunc);
  out.write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
}

std::string Int32Bytes(Integer V) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(static_cast<Cardinal>(V) >> (8 * i));
  return s;
}

std::string DoubleBytes(double V) {
  std::string s(8, '\0');
  std::memcpy(s.data(), &V, 8);
  return s;
}

Word WordAt(const std::string& S, size_t At) {
  return static_cast<Word>(static_cast<Byte>(S[At]) | static_cast<Byte>(S[At + 1]) << 8);
}

// What a program does with its database: open it, read every row along each
// order and every text, then add a row. Returns the native error of the
// first failure, 0 when all of it worked.
Integer UseDatabase(const std::string& Path, bool Write, Integer Rows = kRows) {
  try {
    TCursorSession s(Path, kPageSize);
    s.S.SetConnected(true);
    auto& c = s.Cursor(u"PEOPLE");
    for (const WideString& index : {WideString(), WideString(u"BYID"), WideString(u"BYNAME")}) {
      Integer rows = 0;
      c.C.SetIndexName(index);
      c.C.SetToBegin();
      Integer result;
      while ((result = c.C.GetRecord(grmNext)) == ZDRGetResult::grOK) {
        c.Int(0);
        c.Text(1);
        c.BLOB(2);
        ++rows;
      }
      // The cursor's answer for a row it cannot read (an index entry whose
      // record is gone).
      if (result == ZDRGetResult::grError) return kUnreadableRow;
      if (rows != Rows) return -rows - 1;  // rows lost or made up without an error
    }
    if (Write) {
      c.C.InitRecordBuffer(c.C.CurrentRecordBuffer, true);
      c.Put(0, Int64{kRows + 1});
      c.Put(1, std::string("late"));
      // Large enough to need pages of its own.
      c.PutBLOB(2, std::string(5 * kPageSize, 'z'));
      c.C.PostRecord(true);
      if (c.C.LastResult != 0) {
        // A refused write leaves the engine's message in the cursor.
        const std::string text = disk_cursor::Narrow(c.C.LastErrorText);
        const size_t at = text.rfind("Native error: ");
        return at == std::string::npos ? -100000 : std::stoi(text.substr(at + 14));
      }
    }
    return 0;
  } catch (const EZDRException& e) {
    return e.NativeError;
  }
}

class DamagedFileTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    Folder = new TTestFolder("damaged");
    GoodPath = *Folder / "good.vxm";
    {
      TCursorSession s(GoodPath, kPageSize);
      s.CreateDatabase();
      s.CreateTable(u"PEOPLE", {{u"ID", aftInteger}, {u"NAME", aftVarchar, 40}, {u"NOTE", aftMemo}},
                    {{u"BYID", {{u"ID"}}, true, true}, {u"BYNAME", {{u"NAME"}}}});
      auto& c = s.Cursor(u"PEOPLE");
      for (Integer i = 0; i < kRows; ++i) {
        c.C.InitRecordBuffer(c.C.CurrentRecordBuffer, true);
        c.Put(0, Int64{i});
        c.Put(1, "name " + std::to_string((i * 37) % kRows));
        c.PutBLOB(2, std::string(50 + i % 200, static_cast<char>('a' + i % 26)));
        c.C.PostRecord(true);
        c.Require(c.C.LastResult == 0, "a row of the sample");
      }
    }
    Good = new std::string(Content(GoodPath));
  }
  static void TearDownTestSuite() {
    delete Good;
    delete Folder;
  }

  // The offset of page No: the pages follow the header areas, each starting
  // with its signature.
  static size_t PageAt(Integer No) { return FirstPage() + static_cast<size_t>(No) * kPageSize; }
  static size_t FirstPage() { return Good->find("ZDSP", ZDRDatabaseHeaderSize); }
  static std::vector<Integer> PagesOfType(Word Type) {
    std::vector<Integer> pages;
    for (Integer no = 0; PageAt(no) + kPageSize <= Good->size(); ++no)
      if (Good->compare(PageAt(no), 4, "ZDSP") == 0 && WordAt(*Good, PageAt(no) + PageHeaderPageTypeOffset) == Type)
        pages.push_back(no);
    return pages;
  }

  // An index leaf's header (IsRoot, IsLeaf, PrevPageNo, NextPageNo,
  // RootMark, HasExtraRef, KeySize, EntryCount, ExtraHeaderSize) with
  // entries of a key and a 6-byte record id that fit the page.
  static bool IsIndexLeaf(Integer No) {
    const size_t at = PageAt(No);
    if (Good->compare(at, 4, "ZDSP") == 0) return false;
    const auto byte = [&](size_t Offset) { return static_cast<Byte>((*Good)[at + Offset]); };
    const Integer keySize = WordAt(*Good, at + 12), entries = WordAt(*Good, at + 14);
    const Integer extraRef = byte(11) == 1 ? 6 : 0;
    return byte(0) <= 1 && byte(1) == 1 && byte(10) <= 1 && byte(11) <= 1 && keySize > 0 && entries > 0 &&
           18 + WordAt(*Good, at + 16) + entries * (keySize + 6 + extraRef) <= kPageSize;
  }

  static inline TTestFolder* Folder = nullptr;
  static inline std::string GoodPath;
  static inline std::string* Good = nullptr;
};

struct TDamage {
  const char* Name;
  std::function<void(std::string&)> Apply;
  std::set<Integer> Codes;  // the engine errors this damage may give
  bool Write = false;       // the damage shows when a page is written
};

TEST_F(DamagedFileTest, TheUndamagedFileReadsWhole) {
  const std::string path = *Folder / "same.vxm";
  Put(path, *Good);
  EXPECT_EQ(UseDatabase(path, true), 0);
  ASSERT_NE(FirstPage(), std::string::npos);
  EXPECT_FALSE(PagesOfType(PageTypeIDTableRows).empty());
}

TEST_F(DamagedFileTest, EachDamageGivesItsEngineError) {
  auto at = [](size_t Offset, std::string Bytes) {
    return [Offset, Bytes](std::string& F) { F.replace(Offset, Bytes.size(), Bytes); };
  };
  auto cut = [](size_t Size) { return [Size](std::string& F) { F.resize(Size); }; };
  auto onPage = [](Word Type, size_t Offset, std::string Bytes, bool Last = false) {
    return [=](std::string& F) {
      const std::vector<Integer> pages = PagesOfType(Type);
      ASSERT_FALSE(pages.empty()) << "no page of type " << Type;
      F.replace(PageAt(Last ? pages.back() : pages.front()) + Offset, Bytes.size(), Bytes);
    };
  };
  // The first index leaf. Index pages carry no page signature, and neither
  // does the table's stamp page, which lies before them: its first bytes are
  // the change count, random from the table's creation on, so a second byte
  // of 1 (one file in 256) passed the leaf flag alone, and the damage went
  // to a stamp no read checks. A leaf is told by its whole header.
  auto onIndexPage = [](size_t Offset, std::string Bytes) {
    return [=](std::string& F) {
      for (Integer no = 0; PageAt(no) + kPageSize <= Good->size(); ++no)
        if (IsIndexLeaf(no)) {
          F.replace(PageAt(no) + Offset, Bytes.size(), Bytes);
          return;
        }
      FAIL() << "no index page";
    };
  };
  const std::vector<TDamage> damages = {
      {"cut below the header", cut(200), {11289}},
      {"cut to the header alone", cut(298), {11289, 11673}},
      {"cut inside area 1", cut(305), {11673, 11289}},
      {"cut inside the pages", cut(Good->size() - kPageSize - 100), {50100}},
      {"cut to half", cut(Good->size() / 2), {50100}},
      {"signature", at(0, "ZDR4"), {11289}},
      {"version too high", at(4, DoubleBytes(6.0)), {11289}},
      {"version too low", at(4, DoubleBytes(4.5)), {11289}},
      {"page size without data", at(12, std::string("\x15\x00", 2)), {50031}},
      {"extent below 4", at(16, std::string("\x02\x00", 2)), {50031}},
      {"negative reserved bytes", at(22, Int32Bytes(-5)), {50031}},
      {"page count below the maps", at(298, Int32Bytes(2)), {50032}},
      {"free count above the pages", at(302, Int32Bytes(1 << 30)), {50032}},
      {"max session count 0", at(18, Int32Bytes(0)), {10842}},
      // The page a new row goes to cannot be written once its signature is
      // gone.
      {"a rows page's signature, then a write", onPage(PageTypeIDTableRows, 0, "XXXX", true), {12291}, true},
      {"a data page's item count", onPage(PageTypeIDTableDataSmall, kPageSize - 2, "\xFF\x7F"), {10534}},
      {"an index page's header", onIndexPage(0, std::string(8, '\xFF')), {20035, 20026}},
      {"an index page's keys", onIndexPage(40, std::string(64, '\x00')), {20035, 20026, kUnreadableRow}},
      {"the free-space map's bits cleared", at(FirstPage() + DiskPageHeaderSize, std::string(8, '\0')),
       {0, 50026, 11816, 11817, 11818}, true},
      {"an internal file's chain looping", onPage(ZDRPageTypeIDTableMetadata, PageHeaderNextPageNoOffset,
                                                 Int32Bytes(PagesOfType(ZDRPageTypeIDTableMetadata).front())),
       {50040}},
      {"an internal file's chain leaving the file", onPage(ZDRPageTypeIDTableMetadata, PageHeaderNextPageNoOffset,
                                                          Int32Bytes(100000)),
       {50040}},
      {"a table directory entry", onPage(PageTypeIDTableList, DiskPageHeaderSize, std::string(16, '\xFF')),
       {50045, 11847}},
  };
  const std::string path = *Folder / "damaged.vxm";
  for (const TDamage& d : damages) {
    SCOPED_TRACE(d.Name);
    std::string bytes = *Good;
    d.Apply(bytes);
    Put(path, bytes);
    const Integer code = UseDatabase(path, d.Write);
    EXPECT_TRUE(d.Codes.count(code) == 1) << "got " << code;
    // A damage that let the write through has not cost a row.
    if (code == 0 && d.Write) {
      EXPECT_EQ(UseDatabase(path, false, kRows + 1), 0);
    }
  }
}

// Every field of the header at the edges of what the engine writes and just
// past them: a value it cannot have written is refused at once as a damaged
// header (50031), before anything trusts it (a session count of 2^31-1 made
// every open walk two thousand million slots), and one it can have written
// opens and reads whole.
TEST_F(DamagedFileTest, EachHeaderFieldAtAndBeyondItsLimits) {
  auto word = [](Integer V) { return std::string{static_cast<char>(V & 0xFF), static_cast<char>((V >> 8) & 0xFF)}; };
  struct TFieldCase {
    const char* Name;
    size_t Offset;
    std::string Bytes;
    std::set<Integer> Codes;  // 0: it opens, reads and writes whole
  };
  const Integer pageSize = kPageSize;
  const std::vector<TFieldCase> cases = {
      // PageSize (12): a page must hold more than its own header.
      {"page size 0", 12, word(0), {50031}},
      {"page size of the page header alone", 12, word(DiskPageHeaderSize), {50031}},
      {"page size 65535", 12, word(65535), {50100, 50031, 11673}},
      {"page size one more than stored", 12, word(pageSize + 1), {50100, 50031, 11673}},
      // HeaderSize (14): at least the 298 bytes of the header.
      {"header size 297", 14, word(ZDRDatabaseHeaderSize - 1), {50031}},
      {"header size 0", 14, word(0), {50031}},
      // Used as stored: a larger one moves the pages past the file's end.
      {"header size 65535", 14, word(65535), {50031, 50100}},
      // ExtentPageCount (16): at least 4, at most a map page's pages.
      {"extent 3", 16, word(3), {50031}},
      {"extent 65535", 16, word(65535), {50031}},
      // MaxSessionCount (18): 0 to 1000000, the options' range.
      {"max session count -1", 18, Int32Bytes(-1), {50031}},
      {"max session count 1", 18, Int32Bytes(1), {0}},
      {"max session count 1000000", 18, Int32Bytes(1000000), {0}},
      {"max session count 1000001", 18, Int32Bytes(1000001), {50031}},
      {"max session count 2^31-1", 18, Int32Bytes(0x7FFFFFFF), {50031}},
      // ExtraReserved (22): bytes before page 0, used as stored.
      {"reserved bytes -1", 22, Int32Bytes(-1), {50031}},
      {"reserved bytes 2^31-1", 22, Int32Bytes(0x7FFFFFFF), {50031, 50100}},
      {"reserved bytes a page", 22, Int32Bytes(pageSize), {50031, 50100, 11673}},
      // The area sizes (294, 295, 296): at least 12, 12 and 3.
      {"area 1 size 11", 294, std::string(1, '\x0B'), {50031}},
      {"area 1 size 255", 294, std::string(1, '\xFF'), {50031, 50032, 50100, 11673}},
      {"area 2 size 11", 295, std::string(1, '\x0B'), {50031}},
      {"area 2 size 255", 295, std::string(1, '\xFF'), {50031, 50032, 50100, 11673}},
      {"area 4 size 2", 296, std::string(1, '\x02'), {50031}},
      {"area 4 size 255", 296, std::string(1, '\xFF'), {50031, 50032, 50100, 11673}},
  };
  const std::string path = *Folder / "header.vxm";
  for (const TFieldCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::string bytes = *Good;
    bytes.replace(c.Offset, c.Bytes.size(), c.Bytes);
    Put(path, bytes);
    const Integer code = UseDatabase(path, true);
    EXPECT_TRUE(c.Codes.count(code) == 1) << "got " << code;
    if (code == 0) {
      EXPECT_EQ(UseDatabase(path, false, kRows + 1), 0);
    } else {
      EXPECT_EQ(Content(path), bytes);  // a refused file is left as it was
    }
  }
}

}  // namespace
