/*
 * Tests the table list file, which keeps an entry, a name and a comment per table, and the stamp
 * pages, which hold a 16-byte change stamp for each table. Adding a table gives it a stamp slot
 * and deleting one frees it, so the number of stamp pages follows the tables. Changes stay in the
 * list object until Save writes them and moves the change counter, which other handles compare in
 * Refresh. Most tests create the file, close it, and work through freshly opened handles.
 */
#include "engine/storage/disk/TableDirectory.h"

#include <gtest/gtest.h>

#include <vector>

#include "DiskTestSupport.h"
#include "engine/foundations/DataTypes.h"
#include "engine/foundations/EngineLog.h"
#include "engine/foundations/WideStringList.h"
#include "engine/storage/disk/InternalFile.h"
#include "platform/rtl/Strings.h"

namespace {

class TableDirectoryTest : public DiskTest {
protected:
  // A new database whose table list file exists; answers its first page.
  Integer CreateWithDirectory(const TZDRCryptoInfo& Crypto = TZDRCryptoInfo()) {
    TZDRDiskPageManager m(FastLocks());
    m.CryptoInfo = Crypto;
    m.CreateDatabaseFile(Path(), u"", 255, 8, 4096, 100);
    TZDRTableListFile list(&m);
    const Integer first = list.CreateFile();
    m.CloseDatabaseFile();
    return first;
  }
  std::unique_ptr<TZDRTableListFile> OpenList(TZDRDiskPageManager& m, Integer First) {
    auto list = std::make_unique<TZDRTableListFile>(&m);
    // OpenFile only attaches the list to its file; Refresh then reads the entries, so the order
    // matters.
    list->OpenFile(First);
    list->Refresh();
    return list;
  }
  static TZDRTableListEntry Add(TZDRTableListFile& L, const WideString& Name, const WideString& Comment = u"") {
    // AddTable completes the entry with its stamp page, stamp offset and name hash, which is why
    // callers use the returned copy. The date grows with the table count: the first table gets
    // 46000.5, the second 46001.5.
    TZDRTableListEntry e;
    e.TableID = L.NewTableID();
    e.CreationDate = 46000.5 + L.GetTableCount();
    L.AddTable(e, Comment, Name);
    return e;
  }
  static WideString NameOf(int i) { return u"T" + AnsiToWide(std::to_string(i)); }
};

TEST(TableListEntry, StoredFormIsThirtyFourLittleEndianBytes) {
  // The fields take 4 + 4 + 4 + 2 + 8 + 4 + 4 + 4 = 34 bytes with no padding. The stamp page
  // therefore starts at byte 8, the stamp offset at 12 and the metadata page at 22, offsets the
  // damage test below relies on.
  TZDRTableListEntry e{0x04030201, -2, 7, 0x1230, 1.0, 9, 10, -1};
  Byte b[TableListEntrySize];
  WriteTableListEntry(e, b);
  const Byte expected[TableListEntrySize] = {1, 2, 3, 4, 0xFE, 0xFF, 0xFF, 0xFF, 7, 0, 0, 0, 0x30, 0x12,
                                             0, 0, 0, 0, 0, 0, 0xF0, 0x3F, 9, 0, 0, 0, 10, 0, 0, 0,
                                             0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(std::vector<Byte>(b, b + TableListEntrySize), std::vector<Byte>(expected, expected + TableListEntrySize));
  EXPECT_EQ(ReadTableListEntry(b), e);
}

TEST_F(TableDirectoryTest, EmptyDirectoryThenFirstTableOpensAStampPage) {
  const Integer first = CreateWithDirectory();
  auto m = Open(Path());
  auto L = OpenList(*m, first);
  EXPECT_EQ(L->GetTableCount(), 0);
  EXPECT_EQ(L->GetStampPageCount(), 0);
  // A 4096-byte page holds 4096 / 16 = 256 stamps, with no room lost to a page header.
  EXPECT_EQ(L->GetSlotsPerPage(), 256);
  const TZDRTableListEntry e = Add(*L, u"Notes");
  EXPECT_EQ(e.StampOffset, 0);
  EXPECT_EQ(L->GetStampPageCount(), 1);
  EXPECT_EQ(L->GetStampPages().GetItem(0), e.StampPageNo);
  EXPECT_GE(e.StampPageNo, 3);
  EXPECT_EQ(static_cast<Cardinal>(e.NameHash), NameHash(u"Notes", true));
}

TEST_F(TableDirectoryTest, TwoHundredFiftySeventhTableOpensASecondStampPage) {
  const Integer first = CreateWithDirectory();
  auto m = Open(Path());
  auto L = OpenList(*m, first);
  std::vector<TZDRTableListEntry> e;
  // Tables 0 to 255 fill the first page at offsets 0 to 4080, so table 256 needs a new page and
  // starts at offset 0.
  for (int i = 0; i < 257; ++i) e.push_back(Add(*L, NameOf(i)));
  EXPECT_EQ(L->GetStampPageCount(), 2);
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(e[i].StampPageNo, e[0].StampPageNo);
    EXPECT_EQ(e[i].StampOffset, i * 16);
  }
  EXPECT_NE(e[256].StampPageNo, e[0].StampPageNo);
  EXPECT_EQ(e[256].StampOffset, 0);
  // Without this save the reopened list would hold no tables.
  L->Save();
  // Reopened, every slot counts as used: the next table goes to slot 1 of
  // the second page.
  m.reset();
  m = Open(Path());
  L = OpenList(*m, first);
  EXPECT_EQ(L->GetTableCount(), 257);
  EXPECT_EQ(L->GetStampPageCount(), 2);
  const TZDRTableListEntry next = Add(*L, u"Next");
  EXPECT_EQ(next.StampPageNo, e[256].StampPageNo);
  EXPECT_EQ(next.StampOffset, 16);
}

TEST_F(TableDirectoryTest, StampsAreSixteenClearBytesEvenWhenEncrypted) {
  for (const bool encrypted : {false, true}) {
    SCOPED_TRACE(encrypted);
    const TZDRCryptoInfo crypto = encrypted ? Encrypted() : TZDRCryptoInfo();
    const Integer first = CreateWithDirectory(crypto);
    auto m = Open(Path(), false, crypto);
    auto L = OpenList(*m, first);
    Add(*L, u"A");
    const TZDRTableListEntry b = Add(*L, u"B");
    L->Save();
    TZDRTableChangeStamp s;
    s.ChangeCount = 0x01020304;
    s.StructureChangeCount = 5;
    s.Flags = 1;
    s.LastOperation = 9;
    s.LastChangeTime = 2.0;
    L->WriteChangeStamp(b, s);
    TZDRTableChangeStamp back;
    L->ReadChangeStamp(b, back);
    EXPECT_EQ(back, s);
    const std::string raw = Content(Path());
    // Table B has the second slot, so its stamp lies 16 bytes into the stamp page. Reading the
    // file directly shows the bytes as stored, which a read through the list could not do for an
    // encrypted database.
    const size_t at = static_cast<size_t>(m->PagesStart + Int64(b.StampPageNo) * 4096 + b.StampOffset);
    ASSERT_GE(raw.size(), at + 16);
    // The length is given because the bytes contain zeros. The count 0x01020304 comes out low byte
    // first, and the last eight bytes are the double 2.0.
    const std::string expected("\x04\x03\x02\x01\x05\x01\x00\x09\x00\x00\x00\x00\x00\x00\x00\x40", 16);
    EXPECT_EQ(raw.substr(at, 16), expected);
    m.reset();
  }
}

TEST_F(TableDirectoryTest, DeletingFreesAStampPageOnlyWithItsLastStamp) {
  const Integer first = CreateWithDirectory();
  auto m = Open(Path());
  auto L = OpenList(*m, first);
  std::vector<TZDRTableListEntry> e;
  // Tables 256 and 257 share the second stamp page, so it must survive the first of the two
  // deletions.
  for (int i = 0; i < 258; ++i) e.push_back(Add(*L, NameOf(i), u"c" + NameOf(i)));
  const Integer usedBefore = m->GetTotalPageCount() - m->GetFreePageCount();
  L->DeleteTable(NameHash(NameOf(256), true), NameOf(256));
  EXPECT_EQ(L->GetStampPageCount(), 2);  // T257 still on the second page
  L->DeleteTable(NameHash(NameOf(257), true), NameOf(257));
  EXPECT_EQ(L->GetStampPageCount(), 1);
  // Exactly one page returns to the free pages, the emptied stamp page.
  EXPECT_EQ(m->GetTotalPageCount() - m->GetFreePageCount(), usedBefore - 1);
  // A middle entry goes; the later ones keep every field and their names.
  L->DeleteTable(NameHash(NameOf(100), true), NameOf(100));
  ASSERT_EQ(L->GetTableCount(), 255);
  // The entry moves from index 101 to 100 but keeps its stamp offset, 101 * 16 = 1616. From here
  // on, a table's place in the list no longer tells its slot.
  EXPECT_EQ(L->GetEntries()[100], e[101]);
  EXPECT_EQ(L->GetName(100), NameOf(101));
  EXPECT_EQ(L->GetComment(100), u"c" + NameOf(101));
  // The freed slot is the first one handed out again.
  EXPECT_EQ(Add(*L, u"Again").StampOffset, 100 * 16);
  RaisedZDRError([&] { L->DeleteTable(NameHash(u"Nope", true), u"Nope"); }, 40003);
}

TEST_F(TableDirectoryTest, NamesIgnoreCaseAndKeepTheirOwn) {
  const Integer first = CreateWithDirectory();
  auto m = Open(Path());
  auto L = OpenList(*m, first);
  Add(*L, u"Contacts", u"people");
  // A name that differs only in case counts as a duplicate.
  RaisedZDRError([&] { Add(*L, u"CONTACTS"); }, 30394);
  TZDRTableListEntry found;
  WideString comment;
  EXPECT_TRUE(L->FindTableWithComment(NameHash(u"contacts", true), u"contacts", comment, found));
  EXPECT_EQ(comment, u"people");
  L->RenameTable(u"contacts", u"People");
  EXPECT_EQ(L->GetName(0), u"People");
  EXPECT_EQ(L->IndexOfTable(NameHash(u"Contacts", true), u"Contacts"), -1);
  EXPECT_TRUE(L->FindTable(NameHash(u"PEOPLE", true), u"PEOPLE", found));
  L->SetTableComment(u"people", u"everyone");
  L->GetTableComment(u"PEOPLE", comment);
  EXPECT_EQ(comment, u"everyone");
  // Reading the comment of a missing table raises nothing and empties the variable, which still
  // held "everyone". Changing the comment or the name of a missing table is an error instead.
  L->GetTableComment(u"Missing", comment);
  EXPECT_TRUE(comment.empty());
  EXPECT_FALSE(L->FindTableWithComment(NameHash(u"Missing", true), u"Missing", comment, found));
  RaisedZDRError([&] { L->SetTableComment(u"Missing", u"x"); }, 11964);
  RaisedZDRError([&] { L->RenameTable(u"Missing", u"x"); }, 40003);
}

TEST_F(TableDirectoryTest, ListingsAndTheirOrder) {
  const Integer first = CreateWithDirectory();
  auto m = Open(Path());
  auto L = OpenList(*m, first);
  for (const char16_t* n : {u"beta", u"Alpha", u"gamma"}) {
    const TZDRTableListEntry e = Add(*L, n);
    TZDRTableChangeStamp s;
    // The count is read after the addition, so beta, Alpha and gamma get change counts 1, 2 and 3.
    s.ChangeCount = static_cast<Cardinal>(L->GetTableCount());
    L->WriteChangeStamp(e, s);
  }
  TZDRWideStringList names(0, 1, 100);
  L->GetTableNames(names);
  // The plain name list keeps the order in which tables were added, while the infos below come
  // sorted by name. Alpha, added second, moves to the front with its own change count of 2.
  EXPECT_EQ(names.Get(0), u"beta");
  EXPECT_EQ(names.Get(2), u"gamma");
  TZDRTableInfoArray infos;
  L->GetTableInfos(true, infos);
  ASSERT_EQ(infos.size(), 3u);
  EXPECT_EQ(infos[0].Name, u"Alpha");
  EXPECT_EQ(infos[0].ChangeCount, 2u);
  EXPECT_EQ(infos[1].Name, u"beta");
  EXPECT_EQ(infos[1].CreationDate, 46000.5);
}

TEST_F(TableDirectoryTest, AnotherProcessSeesANewTableOnceTheCounterMoves) {
  const Integer first = CreateWithDirectory();
  auto a = Open(Path());
  auto b = Open(Path());  // a second handle: its own locks, like another process
  auto La = OpenList(*a, first);
  auto Lb = OpenList(*b, first);
  Add(*La, u"Shared");
  Lb->Refresh();
  EXPECT_EQ(Lb->GetTableCount(), 0);  // not saved yet
  La->Save();
  Lb->Refresh();
  ASSERT_EQ(Lb->GetTableCount(), 1);
  EXPECT_EQ(Lb->GetName(0), u"Shared");
  // After the reload both handles agree on the counter, the one as loaded and the other as last
  // saved.
  EXPECT_EQ(Lb->GetLoadedChangeCounter(), La->GetChangeCounter());
}

TEST_F(TableDirectoryTest, CountMismatchReadsTheFileAndKeepsTheCounterMoving) {
  const Integer first = CreateWithDirectory();
  Int64 area2 = 0;
  Integer counter = 0;
  {
    auto m = Open(Path());
    auto L = OpenList(*m, first);
    Add(*L, u"One");
    Add(*L, u"Two");
    L->Save();
    L->Save();
    counter = L->GetChangeCounter();
    area2 = m->Area2Offset;
  }
  // The counter is written back unchanged between two wrong counts: the file really holds 2 tables
  // and 1 stamp page, not 5 and 9.
  Patch(Path(), area2, Int32Bytes(5) + Int32Bytes(counter) + Int32Bytes(9));
  std::vector<AnsiString> lines;
  // The handler must be in place before the list loads, since loading is what logs the mismatches.
  // It is put back straight afterwards because it writes to a local vector.
  auto old = SetEngineLogHandler([&](const AnsiString& s) { lines.push_back(s); });
  auto m = Open(Path());
  auto L = OpenList(*m, first);
  SetEngineLogHandler(old);
  // What the file itself contains wins over the patched counts, and the mismatch does not reset
  // the counter.
  EXPECT_EQ(L->GetTableCount(), 2);
  EXPECT_EQ(L->GetStampPageCount(), 1);
  EXPECT_EQ(L->GetChangeCounter(), counter);
  EXPECT_EQ(lines.size(), 2u);  // the table count and the stamp page count
  L->Save();
  EXPECT_EQ(L->GetChangeCounter(), counter + 1);
}

TEST_F(TableDirectoryTest, DamagedEntriesAreRefused) {
  const Integer first = CreateWithDirectory();
  TZDRTableListEntry e;
  {
    auto m = Open(Path());
    auto L = OpenList(*m, first);
    e = Add(*L, u"Victim");
    L->Save();
  }
  Byte raw[TableListEntrySize];
  WriteTableListEntry(e, raw);
  const std::string content = Content(Path());
  // The entry is located by searching the raw file for its own 34 bytes, which works because this
  // database is not encrypted.
  const size_t at = content.find(std::string(reinterpret_cast<char*>(raw), TableListEntrySize));
  ASSERT_NE(at, std::string::npos);
  struct Case {
    const char* What;
    size_t Offset;
    std::string Bytes;
  };
  // Each case spoils one field. Offset 8 is no multiple of 16, and offset 0x1000 is 4096, one past
  // the last byte of a page.
  const Case cases[] = {{"stamp page past the file", 8, Int32Bytes(1000000)},
                        {"stamp page in the allocation maps", 8, Int32Bytes(2)},
                        {"stamp offset off the slot grid", 12, std::string("\x08\x00", 2)},
                        {"stamp offset past the page", 12, std::string("\x00\x10", 2)},
                        {"metadata file past the file", 22, Int32Bytes(1 << 30)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    Patch(Path(), static_cast<std::streamoff>(at + c.Offset), c.Bytes);
    auto m = Open(Path());
    TZDRTableListFile L(m.get());
    // OpenFile accepts the damaged file and the error comes from Refresh, so the two are called
    // separately here instead of through OpenList.
    L.OpenFile(first);
    RaisedZDRError([&] { L.Refresh(); }, 50045);
    // Restoring the whole entry keeps one case's damage from causing the next case's error.
    Patch(Path(), static_cast<std::streamoff>(at), std::string(reinterpret_cast<char*>(raw), TableListEntrySize));
  }
}

TEST_F(TableDirectoryTest, NoPageManagerIsRefused) {
  // The constructor itself raises the error, before any file is opened.
  RaisedZDRError([] { TZDRTableListFile L(nullptr); }, 11857);
}

}  // namespace
