// The disk record manager over a real database file: rows in slots and in
// chains, items in shared pages and in chains, BLOB values, walks and
// record numbers.
#include "engine/storage/disk/DiskRecordManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/foundations/Compression.h"
#include "engine/foundations/DataTypes.h"
#include "engine/foundations/MemoryManager.h"
#include "engine/foundations/ZDRStreams.h"
#include "engine/schema/MetaDefs.h"
#include "engine/storage/disk/TablePageMap.h"
#include "engine/storage/page/Page.h"
#include "engine/storage/table/BLOBValueBlocks.h"
#include "tests/engine/storage/disk/DiskTableTestSupport.h"
#include "tests/support/EnvNumber.h"

namespace {

// One column of a test table. Size is 0 for the types that need none, and Compression is the
// algorithm for the stored value of a text or BLOB.
struct TFieldSpec {
  const char16_t* Name;
  Byte Type;
  Integer Size;
  Byte Compression;
};

// Puts a record manager on the test table and looks at its work from two sides: rows through the
// manager, and raw page bytes through the cache. DiskReference and PageBytes work the layout out
// by themselves, so a mistake that the manager's reading and writing share still shows.
class DiskRecordManagerTest : public DiskTableTest {
protected:
  // The table's fields and a record manager for them.
  TZDRDiskRecordManager& Define(std::initializer_list<TFieldSpec> Specs, Integer RetryCount = 10) {
    return Define(std::vector<TFieldSpec>(Specs), RetryCount);
  }
  // The definitions are set first, because the manager's two record sizes, in memory and on disk,
  // are worked out from them. The new manager replaces the old one, so a reference from an earlier
  // call must not be used any more.
  TZDRDiskRecordManager& Define(const std::vector<TFieldSpec>& Specs, Integer RetryCount = 10) {
    TZDRFieldDefs defs;
    for (const TFieldSpec& s : Specs) {
      TZDRFieldDef* f = defs.Add();
      f->Name = s.Name;
      f->SetType(s.Type, s.Size);
      f->BLOBCompressionAlgorithm = s.Compression;
      f->BLOBCompressionMode = s.Compression != ZDRCompression::caNone ? 6 : 0;
    }
    Table->SetFieldDefs(defs);
    Table->RecordManager = std::make_unique<TZDRDiskRecordManager>(Table->GetRecordSize(), Table.get(),
                                                                   DiskSize(), RetryCount);
    return Records();
  }
  // The end of the last field is the size of the row on disk. The null bitmap comes first, so an
  // integer and 95 bytes make 1 + 4 + 95 = 100. At least one field must be defined.
  Integer DiskSize() const {
    const TZDRFieldDefs& f = *Table->GetFieldDefs();
    const TZDRFieldDef& last = *f.GetFieldDef(f.Count() - 1);
    return last.StorageOffset + last.StorageSize;
  }
  TZDRDiskRecordManager& Records() const { return static_cast<TZDRDiskRecordManager&>(*Table->RecordManager); }
  TZDRFieldDefs& Fields() const { return *Table->GetFieldDefs(); }
  const TZDRFieldDef& Field(Integer i) const { return *Fields().GetFieldDef(i); }

  // Every field starts out null, so a field that a test does not set is stored as null and not as
  // the value zero.
  std::vector<Byte> NewRow() const {
    std::vector<Byte> row(static_cast<size_t>(Table->GetRecordSize()), 0);
    for (Integer i = 0; i < Fields().Count(); ++i) SetRecordFieldNull(i, true, row.data());
    return row;
  }
  void SetInt(std::vector<Byte>& Row, Integer FieldNo, Integer V) const {
    SetRecordFieldValue(FieldNo, Fields().RecordLayout(), &V, Row.data());
  }
  // Copies the bytes because a field's offset need not be aligned for an Integer. The null flag is
  // not looked at: a null field gives what the buffer happens to hold.
  Integer GetInt(const std::vector<Byte>& Row, Integer FieldNo) const {
    Integer v = 0;
    std::memcpy(&v, Row.data() + Field(FieldNo).BufferOffset, 4);
    return v;
  }
  void SetText(std::vector<Byte>& Row, Integer FieldNo, const std::string& S) const {
    SetRecordFieldValue(FieldNo, Fields().RecordLayout(), S.c_str(), Row.data());
  }
  void SetWide(std::vector<Byte>& Row, Integer FieldNo, const std::u16string& S) const {
    SetRecordFieldValue(FieldNo, Fields().RecordLayout(), S.c_str(), Row.data());
  }
  // Reads up to the first zero byte, so the text must be terminated. Where a text may fill its
  // field without a terminator, the random test compares by length instead.
  std::string GetText(const std::vector<Byte>& Row, Integer FieldNo) const {
    return std::string(reinterpret_cast<const char*>(Row.data() + Field(FieldNo).BufferOffset));
  }
  std::u16string GetWide(const std::vector<Byte>& Row, Integer FieldNo) const {
    return std::u16string(reinterpret_cast<const char16_t*>(Row.data() + Field(FieldNo).BufferOffset));
  }
  // A BLOB value block owned by the row's slot.
  void SetBLOB(std::vector<Byte>& Row, Integer FieldNo, const std::string& Bytes, Integer BlockCount = 1) const {
    void* block = ZDRMemoryManager()->AllocMem(BLOBValueHeaderSize + Int64(Bytes.size()));
    // The uncompressed size is three times the real length, a number that can reach the disk only
    // by being copied from this header: 10 bytes give 30.
    WriteBLOBValueHeader(block, TZDRBLOBValueHeader{BlockCount, Int64(Bytes.size()) * 3});
    std::memcpy(static_cast<Byte*>(block) + BLOBValueHeaderSize, Bytes.data(), Bytes.size());
    Byte* slot = Row.data() + Field(FieldNo).BufferOffset;
    // The slot gets a handle to the registered block, marked as owned by the row. A successful
    // insert or update takes the block over; after a failed one it is still the test's to free.
    WriteBLOBSlotHandle(slot, AddBLOBValueBlock(block));
    WriteBLOBSlotMarker(slot, BLOBSlotOwned);
    // The slot was written directly, so the null flag that NewRow set must be cleared by hand, or
    // the value would count as null.
    SetRecordFieldNull(FieldNo, false, Row.data());
  }
  // Makes sense only once the slot is marked shared, after an insert, an update or a read. Before
  // that an owned slot stands for a block handle.
  TZDRRecordID SlotReference(const std::vector<Byte>& Row, Integer FieldNo) const {
    return ReadBLOBSlotReference(Row.data() + Field(FieldNo).BufferOffset);
  }
  // The item reference a stored row holds for a field.
  TZDRRecordID DiskReference(const TZDRRecordID& Row, Integer FieldNo) {
    // A row page has the 21-byte header, one bit a slot in whole bytes, then the rows. With 40
    // slots of 100 bytes, the field at storage offset 1 of row 17 is at 21 + 5 + 1700 + 1 = 1727.
    // Only the row's first page is read, so the field must lie there.
    const std::string page = PageBytes(Row.PageNo);
    const Integer freeBits = (Records().RecordsPerPage() + 7) / 8;
    const size_t at = DiskPageHeaderSize + freeBits + Row.PageItemNo * Records().DiskRecordSize() +
                      Field(FieldNo).StorageOffset;
    return ReadRecordID(reinterpret_cast<const Byte*>(page.data()) + at);
  }

  // A get-record request of the test session that reads into Row.
  static TZDRNavigationInfo Request(std::vector<Byte>& Row, Byte Mode, bool Bof = false, bool Eof = false) {
    // The request points into Row, so the vector must outlive it and keep its size. Bof starts a
    // walk before the first row, Eof behind the last.
    TZDRNavigationInfo info;
    info.SessionID = Session;
    info.Mode = Mode;
    info.RecordBuffer = Row.data();
    info.Bof = Bof;
    info.Eof = Eof;
    return info;
  }

  // Row cannot be const: the insert replaces an owned BLOB block in it by the reference of the
  // stored value. Tests that compare with the row later copy it first.
  TZDRRecordID Insert(std::vector<Byte>& Row) {
    TZDRRecordID id;
    EXPECT_TRUE(Records().InsertRecord(Row.data(), id, Session));
    return id;
  }
  std::vector<Byte> Read(const TZDRRecordID& ID) {
    // A fresh row of nulls takes the result, so nothing in it can be left over from the row that
    // was inserted.
    std::vector<Byte> row = NewRow();
    TZDRNavigationInfo info = Request(row, grmCurrent);
    info.RecordID = ID;
    Records().GetRecord(info);
    EXPECT_EQ(info.Status, 0);
    return row;
  }
  std::string ItemBytes(const TZDRRecordID& Reference, bool IsString, TZDRDataItemHeader& Header) {
    Integer size = 0;
    // A null pointer makes ReadItem allocate the buffer, which then belongs to the caller; the
    // bytes are copied before it is freed.
    void* data = nullptr;
    Records().ReadItem(Session, Reference, size, data, Header, IsString);
    std::string bytes(static_cast<const char*>(data), static_cast<size_t>(size));
    if (data != nullptr) ZDRMemoryManager()->FreeMem(data);
    return bytes;
  }
  // The whole page as the cache holds it for the table.
  std::string PageBytes(Integer PageNo, Integer StateType = TableRowPageStateType) {
    TZDRPage* page = Table->GetPage(Session, PageNo, StateType, static_cast<Integer>(Table->ChangeStamp().ChangeCount),
                                    true, false);
    // The bytes are copied so that the page can be released at once. The string then stays as it
    // is while the table goes on changing the page.
    std::string bytes(reinterpret_cast<const char*>(page->GetBuffer()), 4096);
    Table->ReleasePage(page);
    return bytes;
  }
  // The meaning depends on the page: the number of rows for a row page, the free bytes for a page
  // of small items, 0 for the continuation of a row, and 0xFFFF for a page that is not in the
  // table.
  Word MapValue(Integer PageNo) { return Records().PageMaps().GetPageValue(Session, PageNo); }
  Byte MapState(Integer PageNo) {
    Word v;
    Byte s;
    Records().PageMaps().GetPageEntry(Session, PageNo, v, s);
    return s;
  }
  static Word WordAt(const std::string& s, size_t offset) {
    // Low byte first, so 2A 01 is 298. Each char passes through Byte, since a signed char of 0x80
    // or more would widen to a negative number and set the upper bits.
    return static_cast<Word>(static_cast<Byte>(s[offset]) | static_cast<Byte>(s[offset + 1]) << 8);
  }
};

}  // namespace

TEST_F(DiskRecordManagerTest, RecordsPerPageFollowTheRecordSize) {
  // Rows and their free bits share 4096 - 21 = 4075 bytes. 40 rows of 100 take 4000 + 5, a 41st
  // does not fit. Two of 2037 take 4074 + 1, just the page; two of 2038 would take 4077, so the
  // page holds one and the record counts as large. 3622 rows of one byte take 3622 + 453 = 4075.
  struct TCase {
    Integer DiskRecordSize;
    Integer RecordsPerPage;
    bool Large;
  } cases[] = {{100, 40, false}, {2037, 2, false}, {2038, 1, true}, {4076, 1, true}, {1, 3622, false}};
  for (const TCase& c : cases) {
    TZDRDiskRecordManager manager(c.DiskRecordSize, Table.get(), c.DiskRecordSize, 10);
    EXPECT_EQ(manager.PageDataSize(), 4075);
    EXPECT_EQ(manager.RecordsPerPage(), c.RecordsPerPage) << c.DiskRecordSize;
    EXPECT_EQ(manager.LargeRecords(), c.Large) << c.DiskRecordSize;
  }
  // A manager needs a record size, a table, and a table whose database has a page manager. Each
  // lack has its own error number.
  RaisedZDRError([&] { TZDRDiskRecordManager(10, Table.get(), 0, 10); }, 10522);
  RaisedZDRError([] { TZDRDiskRecordManager(10, nullptr, 10, 10); }, 11876);
  TDiskTestDatabaseData noPages(nullptr);
  TDiskTestTable bare(&noPages);
  RaisedZDRError([&] { TZDRDiskRecordManager(10, &bare, 10, 10); }, 11877);
}

TEST_F(DiskRecordManagerTest, RecordIDsAsNumbersUseSixtyFourBits) {
  TZDRDiskRecordManager forty(100, Table.get(), 100, 10);
  // 40 slots need 6 bits, as 5 bits reach only 32 values. The number is the page shifted by these
  // bits plus the slot: 7 * 64 + 3 = 451.
  EXPECT_EQ(forty.RecordIDBitCount(), 6);
  EXPECT_EQ(forty.RecordIDToInt64({7, 3}), 451);
  for (const TZDRRecordID id : {TZDRRecordID{7, 3}, TZDRRecordID{2147483647, 39}, TZDRRecordID{1 << 26, 0}}) {
    // The odd start values show that both parts are overwritten. Page 1 << 26 shifted by 6 is
    // 2^32, which 32 bits could not hold.
    TZDRRecordID back{-5, 9};
    forty.Int64ToRecordID(back, forty.RecordIDToInt64(id));
    EXPECT_EQ(back, id);
  }
  EXPECT_EQ(forty.RecordIDToInt64({2147483647, 0}), Int64(2147483647) << 6);
  TZDRDiskRecordManager large(3000, Table.get(), 3000, 10);
  // Even with a single slot the number keeps one bit for it, so page 9 becomes 18.
  EXPECT_EQ(large.RecordIDBitCount(), 1);
  EXPECT_EQ(large.RecordIDToInt64({9, 0}), 18);
}

// 100-byte disk records: the null bitmap and 99 bytes.
TEST_F(DiskRecordManagerTest, RowsFillSlotsAndTheFirstRowMakesThePage) {
  const Integer usedBefore = UsedPages();
  auto& records = Define({{u"ID", aftInteger, 0, ZDRCompression::caNone}, {u"PAD", aftBytes, 95, ZDRCompression::caNone}});
  ASSERT_EQ(records.DiskRecordSize(), 100);
  ASSERT_EQ(records.RecordsPerPage(), 40);
  std::vector<TZDRRecordID> ids;
  // 41 rows are one more than a page holds, so the last one has to open a second page.
  for (Integer i = 0; i < 41; ++i) {
    std::vector<Byte> row = NewRow();
    SetInt(row, 0, 1000 + i);
    ids.push_back(Insert(row));
  }
  for (Integer i = 0; i < 40; ++i) EXPECT_EQ(ids[i], (TZDRRecordID{ids[0].PageNo, static_cast<Word>(i)}));
  EXPECT_NE(ids[40].PageNo, ids[0].PageNo);
  EXPECT_EQ(ids[40].PageItemNo, 0);
  EXPECT_EQ(records.GetRecordCount(), 41);
  EXPECT_EQ(MapValue(ids[0].PageNo), 40);
  EXPECT_EQ(MapValue(ids[40].PageNo), 1);
  Table->Commit();

  // A new page: every FreeBit set but slot 0's; 5 bytes for 40 slots.
  const std::string page = PageBytes(ids[40].PageNo);
  EXPECT_EQ(page.substr(0, 4), "ZDSP");
  EXPECT_EQ(Int32At(page, 4), -1);
  EXPECT_EQ(Int32At(page, 8), 77);
  EXPECT_EQ(WordAt(page, 16), PageTypeIDTableRows);
  // A set bit is a free slot, lowest bit first, so 0xFE has only slot 0 taken. The row follows the
  // 5 bytes and starts with its null bitmap, which puts the ID at 21 + 5 + 1.
  EXPECT_EQ(page.substr(21, 5), std::string("\xFE\xFF\xFF\xFF\xFF", 5));
  EXPECT_EQ(Int32At(page, 21 + 5 + 1), 1040);
  for (Integer i : {0, 17, 40}) EXPECT_EQ(GetInt(Read(ids[i]), 0), 1000 + i);

  // Deleting a row keeps its page and frees the slot; deleting the last row
  // of a page frees the page.
  EXPECT_TRUE(records.DeleteRecord(ids[17], Session));
  EXPECT_FALSE(records.RecordExists(ids[17], Session));
  EXPECT_EQ(MapValue(ids[0].PageNo), 39);
  std::vector<Byte> again = NewRow();
  SetInt(again, 0, 7);
  EXPECT_EQ(Insert(again), ids[17]) << "the freed slot is taken again";
  EXPECT_TRUE(records.DeleteRecord(ids[40], Session));
  EXPECT_EQ(records.PageMaps().GetPageValue(Session, ids[40].PageNo), 0xFFFF);
  // ids[17] is deleted here a second time, because the row inserted last was given the same page
  // and slot.
  for (Integer i = 0; i < 40; ++i) records.DeleteRecord(ids[i], Session);
  EXPECT_EQ(records.GetRecordCount(), 0);
  Table->Commit();
  // Only the map page is left of the table.
  EXPECT_EQ(UsedPages(), usedBefore + 1);
}

TEST_F(DiskRecordManagerTest, NullFieldsAreStoredAsZeros) {
  auto& records = Define({{u"A", aftInteger, 0, ZDRCompression::caNone}, {u"B", aftInteger, 0, ZDRCompression::caNone}});
  std::vector<Byte> full = NewRow();
  SetInt(full, 0, 4);
  SetInt(full, 1, 0x12345678);
  Insert(full);  // leaves its bytes in the work buffer
  std::vector<Byte> row = NewRow();
  SetInt(row, 0, 5);
  std::memset(row.data() + Field(1).BufferOffset, 0xAB, 4);  // B stays null
  const TZDRRecordID id = Insert(row);
  const std::string page = PageBytes(id.PageNo);
  // Leads past the free bits and the row before to B on the page. A zero there shows that neither
  // the 0xAB bytes in the row buffer nor the 0x12345678 of the earlier row got to the disk.
  const Integer freeBits = (records.RecordsPerPage() + 7) / 8;
  EXPECT_EQ(Int32At(page, 21 + freeBits + id.PageItemNo * records.DiskRecordSize() + Field(1).StorageOffset), 0);
  const std::vector<Byte> back = Read(id);
  EXPECT_TRUE(IsRecordFieldNull(1, back.data()));
  EXPECT_EQ(GetInt(back, 0), 5);
}

TEST_F(DiskRecordManagerTest, LargeRowsTakeChainsOfPages) {
  const Integer usedBefore = UsedPages();
  struct TCase {
    Integer PadSize;  // + 1 null byte + 4 bytes of ID
    Integer Pages;
  } cases[] = {{2033, 1}, {4071, 2}, {9000, 3}};
  // A row is its pad plus 5 bytes: 2038 is the smallest large record, 4076 is one byte more than
  // the 4075 of a page, and 9005 needs three pages because two hold at most 8150.
  for (const TCase& c : cases) {
    OpenTable(4096);
    auto& records = Define({{u"ID", aftInteger, 0, ZDRCompression::caNone}, {u"PAD", aftBytes, c.PadSize, ZDRCompression::caNone}});
    ASSERT_TRUE(records.LargeRecords());
    std::vector<Byte> row = NewRow();
    SetInt(row, 0, 42);
    std::string pad(static_cast<size_t>(c.PadSize), 'x');
    // The last byte differs from the others, so a row that loses its tail on the last page fails
    // the check for z below.
    pad.back() = 'z';
    SetRecordFieldValue(1, Fields().RecordLayout(), pad.data(), row.data());
    const TZDRRecordID a = Insert(row);
    const TZDRRecordID b = Insert(row);
    EXPECT_EQ(a.PageItemNo, 0);
    EXPECT_EQ(records.GetRecordCount(), 2);
    EXPECT_EQ(MapValue(a.PageNo), 1);
    EXPECT_EQ(MapState(a.PageNo), TablePageMapRows);
    // Follows the chain through the next-page number at offset 4 of each page. Only the first page
    // counts as holding a row; the others are marked as continuations with the value 0.
    Integer pageNo = a.PageNo;
    for (Integer k = 0; k < c.Pages; ++k) {
      const std::string page = PageBytes(pageNo);
      EXPECT_EQ(WordAt(page, 16), PageTypeIDTableRows);
      if (k > 0) {
        EXPECT_EQ(MapState(pageNo), TablePageMapRowContinuation);
        EXPECT_EQ(MapValue(pageNo), 0);
      }
      pageNo = Int32At(page, 4);
    }
    EXPECT_EQ(pageNo, -1) << "the chain has exactly " << c.Pages << " pages";
    const std::vector<Byte> back = Read(a);
    EXPECT_EQ(GetInt(back, 0), 42);
    EXPECT_EQ(back[Field(1).BufferOffset + c.PadSize - 1], 'z');
    EXPECT_EQ(records.GetRecNo(b, Session), 2);
    EXPECT_TRUE(records.DeleteRecord(a, Session));
    EXPECT_TRUE(records.DeleteRecord(b, Session));
    EXPECT_EQ(records.GetRecordCount(), 0);
    Table->Commit();
    EXPECT_EQ(UsedPages(), usedBefore + 1) << "only the map page is left";
  }
}

TEST_F(DiskRecordManagerTest, StringsAreItemsInPagesWithATrailingItemMap) {
  auto& records = Define({{u"ID", aftInteger, 0, ZDRCompression::caNone},
                          {u"NAME", aftVarchar, 20, ZDRCompression::caNone},
                          {u"WIDE", aftWideVarchar, 20, ZDRCompression::caNone}});
  std::vector<Byte> row = NewRow();
  SetInt(row, 0, 1);
  SetText(row, 1, "abc");
  const TZDRRecordID first = Insert(row);
  const TZDRRecordID name = DiskReference(first, 1);
  EXPECT_EQ(name.PageItemNo, 0);
  EXPECT_EQ(MapState(name.PageNo), TablePageMapStringItems);
  // Items are laid out from the start of the data, and their map lies at the end: the count in the
  // last 2 bytes, in front of it pairs of item number and size, 4 bytes each.
  std::string page = PageBytes(name.PageNo, TableStringItemStateType);
  EXPECT_EQ(WordAt(page, 16), PageTypeIDTableDataSmall);
  EXPECT_EQ(Int32At(page, 8), 77);
  // N = 1 at the end of the data, the pair (0, 24) before it.
  EXPECT_EQ(WordAt(page, 21 + 4075 - 2), 1);
  EXPECT_EQ(WordAt(page, 21 + 4075 - 6), 0);
  EXPECT_EQ(WordAt(page, 21 + 4075 - 4), 24) << "20-byte header + 3 characters + terminator";
  // The map value of an item page is the room left in it: 4075 less 24 for the item, 4 for its
  // pair and 2 for the count is 4045.
  EXPECT_EQ(MapValue(name.PageNo), 4075 - (24 + 4 + 2));
  TZDRDataItemHeader header;
  EXPECT_EQ(ItemBytes(name, true, header), std::string("abc\0", 4));
  // A string item has -1 in place of a block count. Without compression both sizes are the text
  // with its terminator, here 3 + 1.
  EXPECT_EQ(header.BlockCount, -1);
  EXPECT_EQ(header.UncompressedSize, 4);
  EXPECT_EQ(header.StoredSize, 4);

  std::vector<Byte> wide = NewRow();
  SetInt(wide, 0, 2);
  SetWide(wide, 2, u"xyz");
  const TZDRRecordID second = Insert(wide);
  const TZDRRecordID w = DiskReference(second, 2);
  EXPECT_EQ(w.PageNo, name.PageNo) << "small string items share the page";
  EXPECT_EQ(w.PageItemNo, 1);
  page = PageBytes(name.PageNo, TableStringItemStateType);
  // The newest pair stands next to the count and the older ones lie below it, so the offsets that
  // gave item 0 before now give item 1.
  EXPECT_EQ(WordAt(page, 21 + 4075 - 2), 2);
  EXPECT_EQ(WordAt(page, 21 + 4075 - 6), 1);
  EXPECT_EQ(WordAt(page, 21 + 4075 - 4), 28) << "20 + 3 wide characters + wide terminator";
  EXPECT_EQ(GetWide(Read(second), 2), u"xyz");
  EXPECT_EQ(GetText(Read(first), 1), "abc");

  // A third item, then the first deleted: the page closes up and the lowest
  // free item number is used again.
  std::vector<Byte> third = NewRow();
  SetInt(third, 0, 3);
  SetText(third, 1, "hello");
  const TZDRRecordID thirdID = Insert(third);
  EXPECT_EQ(DiskReference(thirdID, 1).PageItemNo, 2);
  records.DeleteRecord(first, Session);
  page = PageBytes(name.PageNo, TableStringItemStateType);
  EXPECT_EQ(WordAt(page, 21 + 4075 - 2), 2);
  // Left are the wide item with 28 bytes and hello with 20 + 5 + 1 = 26, two pairs and the count,
  // 64 bytes in all, so 4011 are free.
  EXPECT_EQ(MapValue(name.PageNo), 4075 - (28 + 26 + 8 + 2));
  // The item now starts at 28, right behind the wide one, and its text 20 bytes further on. Only
  // its place changes and not its number, so the reference in the row stays good.
  EXPECT_EQ(page.substr(21 + 28 + 20, 6), std::string("hello\0", 6)) << "moved down over the deleted item";
  EXPECT_EQ(GetText(Read(thirdID), 1), "hello");
  EXPECT_EQ(GetWide(Read(second), 2), u"xyz");
  std::vector<Byte> fourth = NewRow();
  SetText(fourth, 1, "q");
  EXPECT_EQ(DiskReference(Insert(fourth), 1).PageItemNo, 0);
}

TEST_F(DiskRecordManagerTest, StringsAreCompressedByTheirField) {
  Define({{u"PLAIN", aftVarchar, 600, ZDRCompression::caNone}, {u"PACKED", aftVarchar, 600, ZDRCompression::caZLIB}});
  const std::string text(500, 'a');
  std::vector<Byte> row = NewRow();
  SetText(row, 0, text);
  SetText(row, 1, text);
  const TZDRRecordID id = Insert(row);
  TZDRDataItemHeader plain, packed;
  // The terminator is stored too, so 500 characters make 501 bytes, and the packed item must name
  // the same 501 as its uncompressed size.
  EXPECT_EQ(ItemBytes(DiskReference(id, 0), true, plain).size(), 501u);
  const std::string stored = ItemBytes(DiskReference(id, 1), true, packed);
  EXPECT_EQ(packed.UncompressedSize, 501);
  EXPECT_EQ(packed.StoredSize, Int64(stored.size()));
  EXPECT_LT(stored.size(), 100u);
  // The stored bytes are the field's own algorithm's form.
  THeapBuffer out;
  Integer size = 501;
  // The terminator was packed along with the text; the next line relies on it to find the end of
  // the unpacked string.
  ASSERT_TRUE(DecompressBuffer(ZDRCompression::caZLIB, stored.data(), static_cast<Integer>(stored.size()), size, out));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.get())), text);
  const std::vector<Byte> back = Read(id);
  EXPECT_EQ(GetText(back, 0), text);
  EXPECT_EQ(GetText(back, 1), text);
}

TEST_F(DiskRecordManagerTest, BLOBValuesBecomeItemsOfTheirOwnPages) {
  auto& records = Define({{u"NAME", aftVarchar, 20, ZDRCompression::caNone}, {u"DATA", aftBLOB, 0, ZDRCompression::caNone}});
  // The registry of blocks lies outside the table, so the test compares with the count it found
  // and not with zero.
  const Integer blocksBefore = BLOBValueBlockCount();
  std::vector<Byte> row = NewRow();
  SetText(row, 0, "abc");
  SetBLOB(row, 1, "blob bytes", 4);
  const TZDRRecordID id = Insert(row);
  // The slot now holds the stored value's reference, and the block is gone.
  const Byte* slot = row.data() + Field(1).BufferOffset;
  EXPECT_EQ(ReadBLOBSlotMarker(slot), BLOBSlotShared);
  EXPECT_EQ(BLOBValueBlockCount(), blocksBefore);
  const TZDRRecordID blob = DiskReference(id, 1);
  EXPECT_EQ(SlotReference(row, 1), blob);
  const TZDRRecordID name = DiskReference(id, 0);
  EXPECT_NE(blob.PageNo, name.PageNo) << "a string item and a BLOB item never share a page";
  EXPECT_EQ(MapState(blob.PageNo), TablePageMapBLOBItems);
  EXPECT_EQ(MapState(name.PageNo), TablePageMapStringItems);
  TZDRDataItemHeader header;
  EXPECT_EQ(ItemBytes(blob, false, header), "blob bytes");
  // The 4 blocks and the size of 30 come from the header that SetBLOB wrote, while the stored size
  // of 10 is the real length.
  EXPECT_EQ(header.BlockCount, 4);
  EXPECT_EQ(header.UncompressedSize, 30);
  EXPECT_EQ(header.StoredSize, 10);
  // Reading the row gives the reference, not the value.
  const std::vector<Byte> back = Read(id);
  EXPECT_EQ(SlotReference(back, 1), blob);
  EXPECT_EQ(ReadBLOBSlotMarker(back.data() + Field(1).BufferOffset), BLOBSlotShared);

  // An update that leaves the BLOB alone keeps its item; the string is
  // written anew.
  std::vector<Byte> changed = back;
  SetText(changed, 0, "abcd");
  records.UpdateRecord(changed.data(), id, Session);
  EXPECT_EQ(DiskReference(id, 1), blob);
  EXPECT_EQ(ItemBytes(blob, false, header), "blob bytes");
  EXPECT_EQ(GetText(Read(id), 0), "abcd");
  // One item of 20 + 4 + 1 = 25 bytes with its pair and the count leaves 4044 bytes free. If the
  // old string were still there, the number would be lower.
  EXPECT_EQ(MapValue(DiskReference(id, 0).PageNo), 4075 - (25 + 4 + 2)) << "the old string item is gone";

  // A replaced BLOB gets a new item, and the old one goes.
  std::vector<Byte> replaced = Read(id);
  // An owned block in the slot stands for a new value. It overwrites the old reference in the
  // buffer, so the update can learn which item to remove only from the stored row.
  SetBLOB(replaced, 1, "other");
  records.UpdateRecord(replaced.data(), id, Session);
  const TZDRRecordID newBlob = DiskReference(id, 1);
  EXPECT_EQ(ItemBytes(newBlob, false, header), "other");
  EXPECT_EQ(BLOBValueBlockCount(), blocksBefore);
  std::vector<Byte> cleared = Read(id);
  SetRecordFieldNull(1, true, cleared.data());
  records.UpdateRecord(cleared.data(), id, Session);
  // Its page may hold the rewritten string now, but no BLOB item.
  EXPECT_TRUE(MapValue(newBlob.PageNo) == 0xFFFF || MapState(newBlob.PageNo) != TablePageMapBLOBItems)
      << "a BLOB set to null gives its item back";
  EXPECT_TRUE(IsRecordFieldNull(1, Read(id).data()));
}

TEST_F(DiskRecordManagerTest, LargeItemsTakeChains) {
  auto& records = Define({{u"DATA", aftBLOB, 0, ZDRCompression::caNone}, {u"TEXT", aftVarchar, 9000, ZDRCompression::caNone}});
  std::string value(10000, '\0');
  // Neighbouring bytes differ, so a byte too many or too few where two pages of the chain meet
  // would spoil the comparison. The cast keeps the low 8 bits: i = 37 gives 259, stored as 3.
  for (size_t i = 0; i < value.size(); ++i) value[i] = static_cast<char>(i * 7);
  std::vector<Byte> row = NewRow();
  SetBLOB(row, 0, value);
  SetText(row, 1, std::string(8000, 'k'));
  // Counted before the first insert, when the table has no map page yet. That page is the one left
  // over at the end.
  const Integer usedBefore = UsedPages();
  const TZDRRecordID id = Insert(row);
  const TZDRRecordID blob = DiskReference(id, 0);
  EXPECT_EQ(blob.PageItemNo, 0);
  const std::string first = PageBytes(blob.PageNo, TableBLOBItemStateType);
  EXPECT_EQ(WordAt(first, 16), PageTypeIDTableDataLarge);
  // With its header the item has 10020 bytes, more than two pages hold. It gets a chain of its own
  // as item 0, and the map value 0 offers no room to other items.
  EXPECT_EQ(MapValue(blob.PageNo), 0);
  TZDRDataItemHeader header;
  EXPECT_EQ(ItemBytes(blob, false, header), value);
  EXPECT_EQ(GetText(Read(id), 1), std::string(8000, 'k'));
  Table->Commit();
  records.DeleteRecord(id, Session);
  Table->Commit();
  EXPECT_EQ(UsedPages(), usedBefore + 1) << "every page of both chains and the row page went back";
}

TEST_F(DiskRecordManagerTest, AFailedInsertLeavesTheBufferWhole) {
  // Storing TEXT fails on algorithm 9. DATA comes first in the row, so its value may have been
  // handled by then, and the buffer must not show it.
  auto& records = Define({{u"DATA", aftBLOB, 0, ZDRCompression::caNone}, {u"TEXT", aftVarchar, 20, 9}});
  std::vector<Byte> row = NewRow();
  SetBLOB(row, 0, "value");
  SetText(row, 1, "text");
  const std::vector<Byte> before = row;
  const Integer blocks = BLOBValueBlockCount();
  TZDRRecordID id;
  RaisedZDRError([&] { records.InsertRecord(row.data(), id, Session); }, 10530);
  // The slot still has its handle and the owned mark, so a caller could mend the cause and insert
  // the same buffer again.
  EXPECT_EQ(row, before);
  EXPECT_EQ(BLOBValueBlockCount(), blocks);
  // Pages that the failed insert changed are dropped with the cache. The block still belongs to
  // the row, so the test takes it out of the registry and frees it.
  Table->DiscardCache();
  void* block = RemoveBLOBValueBlock(ReadBLOBSlotHandle(row.data() + Field(0).BufferOffset));
  ASSERT_NE(block, nullptr);
  ZDRMemoryManager()->FreeMem(block);
}

TEST_F(DiskRecordManagerTest, WalksGoThroughTheRowsInPageOrder) {
  auto& records = Define({{u"ID", aftInteger, 0, ZDRCompression::caNone}, {u"PAD", aftBytes, 1900, ZDRCompression::caNone}});
  // A row has 1 + 4 + 1900 = 1905 bytes, so the five rows lie two, two and one to a page.
  ASSERT_EQ(records.RecordsPerPage(), 2);
  std::vector<TZDRRecordID> ids;
  for (Integer i = 0; i < 5; ++i) {
    std::vector<Byte> row = NewRow();
    SetInt(row, 0, i);
    ids.push_back(Insert(row));
  }
  records.DeleteRecord(ids[2], Session);  // page 2 keeps slot 1

  // Uses one request for the whole walk: GetRecord leaves its position in it, and the next call
  // goes on from there. The walk ends with status 2 behind the last row or 1 before the first.
  auto walk = [&](bool Forward) {
    std::vector<Integer> seen;
    std::vector<Byte> row = NewRow();
    TZDRNavigationInfo info = Request(row, Forward ? grmNext : grmPrior, Forward, !Forward);
    for (;;) {
      records.GetRecord(info);
      if (info.Status != 0) break;
      seen.push_back(GetInt(row, 0));
    }
    EXPECT_EQ(info.Status, Forward ? 2 : 1);
    return seen;
  };
  EXPECT_EQ(walk(true), (std::vector<Integer>{0, 1, 3, 4}));
  EXPECT_EQ(walk(false), (std::vector<Integer>{4, 3, 1, 0}));

  std::vector<Byte> row = NewRow();
  // Stepping back from before the first row gives status 1, and stepping on from behind the last
  // gives 2; neither wraps round to the other end.
  TZDRNavigationInfo info = Request(row, grmPrior, true);
  records.GetRecord(info);
  EXPECT_EQ(info.Status, 1);
  info.Bof = false;
  info.Eof = true;
  info.Mode = grmNext;
  records.GetRecord(info);
  EXPECT_EQ(info.Status, 2);
  info.Eof = false;
  info.Mode = grmCurrent;
  info.RecordID = ids[2];
  records.GetRecord(info);
  EXPECT_EQ(info.Status, 3) << "a deleted record";
  // From a deleted record the walk goes on with its neighbours.
  info.Mode = grmNext;
  records.GetRecord(info);
  EXPECT_EQ(info.Status, 0);
  EXPECT_EQ(GetInt(row, 0), 3);

  // Record numbers in physical order, both ways.
  for (Integer n = 1; n <= 4; ++n) {
    TZDRRecordID id;
    // With ids[2] gone the numbers 1 to 4 cover the rows left, as an empty slot is not counted.
    records.GetRecordIDByRecNo(Session, id, n);
    ASSERT_GE(id.PageNo, 0) << n;
    EXPECT_EQ(records.GetRecNoInPhysicalOrder(id, Session), n);
  }
  TZDRRecordID none;
  // A number past the last row is no error; the page number -1 says that there is no such row.
  records.GetRecordIDByRecNo(Session, none, 5);
  EXPECT_EQ(none.PageNo, -1);
  // The two pages before hold 2 rows and 1 row, so the row on the third page gets 3 + 1 = 4.
  EXPECT_EQ(records.GetRecNo(ids[4], Session), 4) << "rows in the pages before, plus 1";
}

TEST_F(DiskRecordManagerTest, AnEmptyTableHasNothingToWalk) {
  auto& records = Define({{u"ID", aftInteger, 0, ZDRCompression::caNone}});
  std::vector<Byte> row = NewRow();
  TZDRNavigationInfo info = Request(row, grmNext, true);
  // With no rows the first step already gives the status for the end of the table.
  records.GetRecord(info);
  EXPECT_EQ(info.Status, 2);
  // Page 3 does not belong to the table. The question is answered with no, while the changes in
  // the next test raise an error for such an ID.
  EXPECT_FALSE(records.RecordExists({3, 0}, Session));
}

TEST_F(DiskRecordManagerTest, ChangesOfMissingRowsAreRefused) {
  auto& records = Define({{u"ID", aftInteger, 0, ZDRCompression::caNone}});
  std::vector<Byte> row = NewRow();
  SetInt(row, 0, 1);
  const TZDRRecordID id = Insert(row);
  // This slot lies on the table's own page but is free, while page 9999 below is not in the table
  // at all. Both give the same error, and the row count stays.
  const TZDRRecordID gone{id.PageNo, static_cast<Word>(id.PageItemNo + 1)};
  RaisedZDRError([&] { records.UpdateRecord(row.data(), gone, Session); }, 10550);
  RaisedZDRError([&] { records.DeleteRecord(gone, Session); }, 10550);
  RaisedZDRError([&] { records.DeleteRecord({9999, 0}, Session); }, 10550);
  EXPECT_EQ(records.GetRecordCount(), 1);
}

TEST_F(DiskRecordManagerTest, ADamagedItemMapIsRefused) {
  auto& records = Define({{u"NAME", aftVarchar, 20, ZDRCompression::caNone}});
  std::vector<Byte> row = NewRow();
  SetText(row, 0, "abc");
  const TZDRRecordID id = Insert(row);
  const TZDRRecordID name = DiskReference(id, 0);
  // The count of the item map claims more pairs than the page holds.
  TZDRPage* page = Table->GetPage(Session, name.PageNo, TableStringItemStateType,
                                  static_cast<Integer>(Table->ChangeStamp().ChangeCount), true, true);
  // The two bytes make the count 0x7FFF: 32767 pairs of 4 bytes, far more than the 4075 bytes of
  // the page.
  page->GetData()[4075 - 2] = 0xFF;
  page->GetData()[4075 - 1] = 0x7F;
  Table->ReleasePage(page);
  TZDRDataItemHeader header;
  RaisedZDRError([&] { ItemBytes(name, true, header); }, 10534);
  std::vector<Byte> more = NewRow();
  SetText(more, 0, "def");
  TZDRRecordID other;
  // The page map still shows room on the damaged page, so the insert turns to it and must notice
  // the bad count before it writes there.
  RaisedZDRError([&] { records.InsertRecord(more.data(), other, Session); }, 10534);
  // Repair mode reads the row with the unreadable string as null.
  records.RepairMode = true;
  EXPECT_TRUE(IsRecordFieldNull(0, Read(id).data()));
}

TEST_F(DiskRecordManagerTest, TheStateReloadsTheTable) {
  auto& records = Define({{u"ID", aftInteger, 0, ZDRCompression::caNone}, {u"NAME", aftVarchar, 20, ZDRCompression::caNone}});
  std::vector<TZDRRecordID> ids;
  for (Integer i = 0; i < 3; ++i) {
    std::vector<Byte> row = NewRow();
    SetInt(row, 0, i);
    SetText(row, 1, "n" + std::to_string(i));
    ids.push_back(Insert(row));
  }
  Table->Commit();
  // The rows are in the file after the commit; the stream carries what a new record manager needs
  // to find them again.
  TZDRMemoryStream state;
  records.SaveState(state);
  Db->FlushCache();
  // This destroys the manager that records refers to, so from here on the test has to go through
  // Records(). The sizes must be the same as before, or the stored rows would be read at wrong
  // offsets.
  Table->RecordManager = std::make_unique<TZDRDiskRecordManager>(Table->GetRecordSize(), Table.get(), DiskSize(), 10);
  // Saving has left the stream at its end, so it is set back before it is read.
  state.SetPosition(0);
  Records().LoadState(state);
  EXPECT_EQ(Records().GetRecordCount(), 3);
  EXPECT_EQ(GetText(Read(ids[2]), 1), "n2");
  Records().Empty(Session);
  EXPECT_EQ(Records().GetRecordCount(), 0);
  // Emptying the table gives up the map pages too, while deleting row by row leaves one of them in
  // place.
  EXPECT_EQ(Records().PageMaps().MapPageCount(), 0);
}

TEST_F(DiskRecordManagerTest, ItemReadsCheckWhatTheyFollow) {
  auto& records = Define({{u"ID", aftInteger, 0, ZDRCompression::caNone}, {u"NAME", aftVarchar, 20, ZDRCompression::caNone}});
  std::vector<Byte> row = NewRow();
  SetInt(row, 0, 1);
  SetText(row, 1, "abcdef");
  const TZDRRecordID id = Insert(row);
  const TZDRRecordID name = DiskReference(id, 1);
  TZDRDataItemHeader header;
  // A row page is no item page; an item number the page does not hold.
  RaisedZDRError([&] { ItemBytes({id.PageNo, 0}, true, header); }, 10536);
  RaisedZDRError([&] { ItemBytes({name.PageNo, 5}, true, header); }, 10549);
  // A buffer too small for the item.
  Byte small[4];
  void* data = small;
  Integer size = 0;
  // With a buffer passed in, the last argument is its size. The item needs 7 bytes, six letters
  // and the terminator, so 4 are refused.
  RaisedZDRError([&] { records.ReadItem(Session, name, size, data, header, true, 4); }, 10551);
  // In repair mode a page number outside the file is refused before it is read.
  records.RepairMode = true;
  // Pages are numbered from 0, so the total count is the first number outside the file.
  RaisedZDRError([&] { ItemBytes({Disk().GetTotalPageCount(), 0}, true, header); }, 10248);
  RaisedZDRError([&] { ItemBytes({-1, 0}, true, header); }, 10248);
  // A good reference is read in repair mode as it is without it.
  EXPECT_EQ(ItemBytes(name, true, header), std::string("abcdef\0", 7));
}

TEST_F(DiskRecordManagerTest, LargeRowsAreWalkedAndNumbered) {
  // A row of 1 + 4 + 5000 = 5005 bytes takes two pages. The second ones hold no row of their own,
  // so walks and record numbers must pass over them.
  auto& records = Define({{u"ID", aftInteger, 0, ZDRCompression::caNone}, {u"PAD", aftBytes, 5000, ZDRCompression::caNone}});
  std::vector<TZDRRecordID> ids;
  for (Integer i = 0; i < 3; ++i) {
    std::vector<Byte> row = NewRow();
    SetInt(row, 0, 10 + i);
    ids.push_back(Insert(row));
  }
  std::vector<Byte> row = NewRow();
  TZDRNavigationInfo info = Request(row, grmNext, true);
  std::vector<Integer> seen;
  for (records.GetRecord(info); info.Status == 0; records.GetRecord(info)) seen.push_back(GetInt(row, 0));
  EXPECT_EQ(seen, (std::vector<Integer>{10, 11, 12}));
  // With Eof set the request starts anew from behind the last row, and the step back gives the
  // third row.
  info.Eof = true;
  info.Mode = grmPrior;
  records.GetRecord(info);
  EXPECT_EQ(info.Status, 0);
  EXPECT_EQ(info.RecordID, ids[2]);
  for (Integer n = 1; n <= 3; ++n) {
    TZDRRecordID id;
    records.GetRecordIDByRecNo(Session, id, n);
    EXPECT_EQ(id, ids[n - 1]);
    EXPECT_EQ(records.GetRecNoInPhysicalOrder(id, Session), n);
  }
  // A page of a large row has slot 0 only, so slot 1 does not exist even though the page is the
  // table's.
  EXPECT_FALSE(records.RecordExists({ids[0].PageNo, 1}, Session));
  EXPECT_TRUE(records.RecordExists(ids[1], Session));
}

// New pages of an encrypted file start with random bytes, not zeros; rows,
// items and maps are written whole, and the pages come back from the file.
TEST_F(DiskRecordManagerTest, RowsComeBackFromAnEncryptedFile) {
  // The table points to the database and so goes first, and both must be gone before a new file is
  // made at the same path.
  Table.reset();
  Db.reset();
  CreateDatabase(Path(), 4096, 8, Encrypted());
  Db = std::make_unique<TDiskTestDatabaseData>(Open(Path(), true, Encrypted()));
  Table = std::make_unique<TDiskTestTable>(Db.get());
  // Kept in a variable because the second record manager has to be given the same fields, or the
  // stored rows would not fit its layout.
  const std::initializer_list<TFieldSpec> specs = {{u"ID", aftInteger, 0, ZDRCompression::caNone},
                                                   {u"NAME", aftVarchar, 30, ZDRCompression::caNone},
                                                   {u"DATA", aftBLOB, 0, ZDRCompression::caNone}};
  Define(specs);
  std::vector<TZDRRecordID> ids;
  for (Integer i = 0; i < 50; ++i) {
    std::vector<Byte> row = NewRow();
    SetInt(row, 0, i);
    SetText(row, 1, "name " + std::to_string(i));
    // Rows 0, 3 and so on up to 48 get a BLOB, 17 in all. Its length of 10 + i, from 10 to 58,
    // shows which row it belongs to.
    if (i % 3 == 0) SetBLOB(row, 2, std::string(static_cast<size_t>(10 + i), 'b'));
    ids.push_back(Insert(row));
  }
  Table->Commit();
  TZDRMemoryStream state;
  Records().SaveState(state);

  // A new table object over the same file, with nothing cached.
  Table.reset();
  Db->FlushCache();
  Table = std::make_unique<TDiskTestTable>(Db.get());
  Define(specs);
  state.SetPosition(0);
  Records().LoadState(state);
  EXPECT_EQ(Records().GetRecordCount(), 50);
  for (Integer i = 0; i < 50; ++i) {
    // The cache was flushed after the commit, so these reads have to bring the pages in from the
    // file and decipher them.
    const std::vector<Byte> row = Read(ids[i]);
    EXPECT_EQ(GetInt(row, 0), i);
    EXPECT_EQ(GetText(row, 1), "name " + std::to_string(i));
    if (i % 3 != 0) continue;
    TZDRDataItemHeader header;
    // The reference comes from the row just read and not from the raw page, so this goes from row
    // to value as a reader of the table does.
    EXPECT_EQ(ItemBytes(SlotReference(row, 2), false, header), std::string(static_cast<size_t>(10 + i), 'b'));
  }
}

// Random inserts, updates and deletes of rows with two string fields, short
// and long texts, nulls, and bytes behind the text in the buffer: every item
// page's map and items are checked against a model of the pages (the lowest
// free item number taken, the new pair last, the items closed up in map
// order), and every row read back. VX_DISK_ITEMS_SEED replays a seed,
// VX_DISK_ITEMS_STEPS sets the number of changes (scripts/fuzz disk-items).
TEST_F(DiskRecordManagerTest, RandomItemChangesKeepEveryItemPageAsItsModel) {
  // NAME and WIDE both become string items and may share a page, so numbers and map order run
  // through both fields.
  auto& records = Define({{u"ID", aftInteger, 0, ZDRCompression::caNone},
                          {u"NAME", aftVarchar, 300, ZDRCompression::caNone},
                          {u"WIDE", aftWideVarchar, 120, ZDRCompression::caNone}});
  const unsigned seed = EnvNumber("VX_DISK_ITEMS_SEED", 20261218);
  const unsigned steps = EnvNumber("VX_DISK_ITEMS_STEPS", 1500);
  SCOPED_TRACE(testing::Message() << "VX_DISK_ITEMS_SEED=" << seed);
  std::mt19937 random(seed);
  auto chance = [&](unsigned Percent) { return random() % 100 < Percent; };

  struct TItem {
    Word No;
    std::string Bytes;  // the item's data: the text and its terminator
  };
  std::map<Integer, std::vector<TItem>> pages;  // item pages in map order
  struct TRow {
    TZDRRecordID ID;
    bool Null[2];
    std::string Text[2];  // the bytes stored, terminator included
  };
  std::vector<TRow> rows;
  // Index 0 of the model is NAME, field 1 with a terminator of 1 byte; index 1 is WIDE, field 2
  // with one of 2 bytes.
  const Integer fieldOf[2] = {1, 2};
  const Integer terminator[2] = {1, 2};
  Integer nextID = 0;

  // A row buffer with random values; what each field should store.
  auto makeRow = [&](TRow& Model) {
    std::vector<Byte> row = NewRow();
    SetInt(row, 0, ++nextID);
    for (Integer k = 0; k < 2; ++k) {
      const TZDRFieldDef& f = Field(fieldOf[k]);
      Model.Null[k] = chance(10);
      Model.Text[k].clear();
      if (Model.Null[k]) continue;
      const Integer room = f.BufferSize - terminator[k];  // bytes of text at most
      Integer len;
      // Half of the texts have at most 8 bytes, four in ten have any length up to the limit, and
      // one in ten fills the field to the last byte before the terminator.
      const unsigned kind = random() % 10;
      if (kind < 5)
        len = static_cast<Integer>(random() % 9);
      else if (kind < 9)
        len = static_cast<Integer>(random() % (room + 1));
      else
        len = room;
      // A wide text must have an even number of bytes, so 7 becomes 6. For NAME the remainder is 0
      // and nothing changes.
      len -= len % terminator[k];
      Byte* slot = row.data() + f.BufferOffset;
      // Whatever lies behind the text must not reach the disk.
      std::memset(slot, 'X', static_cast<size_t>(f.BufferSize));
      // In WIDE the even bytes are letters and the odd ones, the upper halves, are 0 to 2. A
      // letter is not zero, so no character ends the text early.
      for (Integer i = 0; i < len; ++i)
        slot[i] = (k == 1 && i % 2 == 1) ? Byte(random() % 3) : static_cast<Byte>('a' + random() % 26);
      // A text that fills the field goes without a terminator about half the time and has X bytes
      // there instead. The stored item must end with one all the same, so the model adds it in
      // each case.
      if (len < room || chance(50)) std::memset(slot + len, 0, static_cast<size_t>(terminator[k]));
      SetRecordFieldNull(fieldOf[k], false, row.data());
      Model.Text[k] = std::string(reinterpret_cast<const char*>(slot), static_cast<size_t>(len)) +
                      std::string(static_cast<size_t>(terminator[k]), '\0');
    }
    return row;
  };
  // The row's items as the model adds them, in the order they are written.
  auto addItems = [&](const TRow& Model) {
    // The manager chooses the page, which the model learns from the stored reference, but the item
    // number must be the lowest free one: with 0, 2 and 3 taken it is 1. NAME comes before WIDE as
    // in writing, which matters when both go to one page.
    for (Integer k = 0; k < 2; ++k) {
      if (Model.Null[k]) continue;
      const TZDRRecordID ref = DiskReference(Model.ID, fieldOf[k]);
      std::vector<TItem>& items = pages[ref.PageNo];
      Word lowest = 0;
      while (std::any_of(items.begin(), items.end(), [&](const TItem& i) { return i.No == lowest; })) ++lowest;
      ASSERT_EQ(ref.PageItemNo, lowest) << "page " << ref.PageNo;
      items.push_back({lowest, Model.Text[k]});
    }
  };
  auto dropItems = [&](const TRow& Model) {
    // Must run before the row is deleted or updated: the references are read from the stored row,
    // and the change removes or replaces them.
    for (Integer k = 0; k < 2; ++k) {
      if (Model.Null[k]) continue;
      const TZDRRecordID ref = DiskReference(Model.ID, fieldOf[k]);
      auto page = pages.find(ref.PageNo);
      ASSERT_NE(page, pages.end());
      auto& items = page->second;
      auto at = std::find_if(items.begin(), items.end(), [&](const TItem& i) { return i.No == ref.PageItemNo; });
      ASSERT_NE(at, items.end());
      items.erase(at);
      // The model forgets a page with its last item, so if the table uses that page number again,
      // the model starts from an empty page.
      if (items.empty()) pages.erase(page);
    }
  };
  const Integer pageData = 4075;
  auto checkPage = [&](Integer PageNo, const std::vector<TItem>& Items) {
    const std::string page = PageBytes(PageNo, TableStringItemStateType);
    ASSERT_EQ(WordAt(page, 16), PageTypeIDTableDataSmall) << "page " << PageNo;
    const size_t data = DiskPageHeaderSize;
    const Integer n = WordAt(page, data + pageData - 2);
    ASSERT_EQ(n, static_cast<Integer>(Items.size())) << "page " << PageNo;
    size_t offset = 0;
    for (Integer i = 0; i < n; ++i) {
      // The pairs end right before the count: with n = 2 they are at 4075 - 2 - 8 = 4065 and at
      // 4069. They hold no offsets, so an item's place is the sum of the sizes before it.
      const size_t pair = data + pageData - 2 - 4 * n + 4 * i;
      const TItem& item = Items[static_cast<size_t>(i)];
      ASSERT_EQ(WordAt(page, pair), item.No) << "page " << PageNo << " pair " << i;
      ASSERT_EQ(WordAt(page, pair + 2), DataItemHeaderSize + item.Bytes.size()) << "page " << PageNo;
      const Integer size = static_cast<Integer>(item.Bytes.size());
      // The item header has the block count at 0, the uncompressed size at 4 and the stored size
      // at 12. The fields are not compressed, so both sizes are the length of the data.
      EXPECT_EQ(Int32At(page, data + offset), -1);
      EXPECT_EQ(Int32At(page, data + offset + 4), size);
      EXPECT_EQ(Int32At(page, data + offset + 12), size);
      ASSERT_EQ(page.substr(data + offset + DataItemHeaderSize, item.Bytes.size()), item.Bytes)
          << "page " << PageNo << " item " << item.No;
      offset += DataItemHeaderSize + item.Bytes.size();
    }
    // The page map must agree with the page itself: what is left of 4075 after the items, 4 bytes
    // a pair and 2 for the count.
    EXPECT_EQ(MapValue(PageNo), pageData - static_cast<Integer>(offset) - 4 * n - 2) << "page " << PageNo;
  };
  auto checkRow = [&](const TRow& Model) {
    const std::vector<Byte> back = Read(Model.ID);
    for (Integer k = 0; k < 2; ++k) {
      ASSERT_EQ(IsRecordFieldNull(fieldOf[k], back.data()), Model.Null[k]);
      if (Model.Null[k]) continue;
      const Byte* slot = back.data() + Field(fieldOf[k]).BufferOffset;
      // The model's text includes the terminator, so this also checks that a text that filled its
      // field is read back terminated.
      ASSERT_EQ(std::string(reinterpret_cast<const char*>(slot), Model.Text[k].size()), Model.Text[k]);
    }
  };
  auto checkPagesOf = [&](const TRow& Model) {
    for (Integer k = 0; k < 2; ++k) {
      if (Model.Null[k]) continue;
      const Integer pageNo = DiskReference(Model.ID, fieldOf[k]).PageNo;
      checkPage(pageNo, pages[pageNo]);
    }
  };

  Integer widest = 0;
  for (unsigned step = 0; step < steps; ++step) {
    SCOPED_TRACE(testing::Message() << "step " << step);
    const unsigned op = random() % 100;
    // Out of 100 steps about 55 insert, 25 delete and 20 update, so the table grows and its pages
    // fill up. With no rows the step inserts whatever was drawn.
    if (rows.empty() || op < 55) {
      TRow model;
      std::vector<Byte> row = makeRow(model);
      ASSERT_TRUE(records.InsertRecord(row.data(), model.ID, Session));
      addItems(model);
      // An ASSERT in a lambda leaves only the lambda, so the test has to ask and stop by itself.
      // Going on with a model that no longer fits would just pile up errors.
      if (HasFatalFailure()) return;
      checkPagesOf(model);
      rows.push_back(model);
    } else if (op < 80) {
      const size_t at = random() % rows.size();
      dropItems(rows[at]);
      if (HasFatalFailure()) return;
      ASSERT_TRUE(records.DeleteRecord(rows[at].ID, Session));
      rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(at));
    } else {
      TRow& model = rows[random() % rows.size()];
      // The model drops the old items before it adds the new ones, and so holds UpdateRecord to
      // the same order: the old numbers must be free when the new items are placed.
      dropItems(model);
      if (HasFatalFailure()) return;
      const TZDRRecordID id = model.ID;
      std::vector<Byte> row = makeRow(model);
      model.ID = id;
      ASSERT_TRUE(records.UpdateRecord(row.data(), id, Session));
      addItems(model);
      if (HasFatalFailure()) return;
      checkPagesOf(model);
    }
    if (HasFatalFailure()) return;
    for (const auto& [pageNo, items] : pages) widest = std::max(widest, static_cast<Integer>(items.size()));
    // Inserts and updates check only the pages they wrote to, and deletes check none. Every 100
    // steps and after the last one, all pages and rows are compared.
    if (step % 100 == 99 || step + 1 == steps) {
      for (const auto& [pageNo, items] : pages) checkPage(pageNo, items);
      for (const TRow& model : rows) checkRow(model);
      if (HasFatalFailure()) return;
    }
  }
  // A step adds at most two items, so 20 steps or fewer cannot get past 40; VX_DISK_ITEMS_STEPS
  // has to be well above that.
  EXPECT_GT(widest, 40) << "pages of many items were made";
}

// Fixed fields lying side by side are read in runs; a null among them, a
// text between them or a left-out text must come out as when each field is
// read alone: a null value's bytes in the buffer untouched, a value's bytes
// as stored, a text read or, left out, empty. Random rows and reads against
// what was written; VX_DISK_ROW_READ_SEED replays a seed, VX_DISK_ROW_READ_ROWS
// sets the rows (scripts/fuzz runs more).
TEST_F(DiskRecordManagerTest, RowsReadBackFieldsAloneAndInRuns) {
  // The texts S and W split the fixed fields into three groups that can be read as runs: A to C, D
  // to F, and G with H.
  Define({{u"A", aftInteger, 0, ZDRCompression::caNone},
          {u"B", aftLargeInt, 0, ZDRCompression::caNone},
          {u"C", aftDouble, 0, ZDRCompression::caNone},
          {u"S", aftVarchar, 12, ZDRCompression::caNone},
          {u"D", aftSmallInt, 0, ZDRCompression::caNone},
          {u"E", aftDateTime, 0, ZDRCompression::caNone},
          {u"F", aftInteger, 0, ZDRCompression::caNone},
          {u"W", aftWideVarchar, 8, ZDRCompression::caNone},
          {u"G", aftInteger, 0, ZDRCompression::caNone},
          {u"H", aftCurrency, 0, ZDRCompression::caNone}});
  ASSERT_EQ(static_cast<Integer>(Fields().StoredLayout().size()), Fields().Count());
  const Integer count = Fields().Count();
  auto isText = [&](Integer i) { return Field(i).DataType == dtString || Field(i).DataType == dtWideString; };
  const unsigned seed = EnvNumber("VX_DISK_ROW_READ_SEED", 20261218);
  std::mt19937 random(seed);
  struct TRow {
    TZDRRecordID ID;
    std::vector<Byte> Written;
  };
  std::vector<TRow> rows;
  const unsigned rowCount = EnvNumber("VX_DISK_ROW_READ_ROWS", 150);
  for (unsigned r = 0; r < rowCount; ++r) {
    std::vector<Byte> row = NewRow();
    for (Integer i = 0; i < count; ++i) {
      // About one field in three stays null, which breaks the runs at random places.
      if (random() % 3 == 0) continue;
      if (Field(i).DataType == dtString) {
        SetText(row, i, std::string(1 + random() % 11, static_cast<char>('a' + random() % 26)));
      } else if (Field(i).DataType == dtWideString) {
        SetWide(row, i, std::u16string(1 + random() % 7, static_cast<char16_t>(u'A' + random() % 26)));
      } else {
        std::vector<Byte> value(static_cast<size_t>(Field(i).BufferSize));
        // These bit patterns need not be valid numbers or dates, because the fixed fields are
        // compared as memory and not as values.
        for (Byte& b : value) b = static_cast<Byte>(random());
        SetRecordFieldValue(i, Fields().RecordLayout(), value.data(), row.data());
      }
    }
    // Copied before the insert, which may write to the buffer it is given.
    std::vector<Byte> written = row;
    rows.push_back({Insert(row), written});
  }
  for (int round = 0; round < 3; ++round)
    for (const TRow& row : rows) {
      SCOPED_TRACE(testing::Message() << "seed " << seed << " round " << round << " row " << row.ID.PageNo << "/"
                                      << row.ID.PageItemNo);
      // A 1 asks for the field. Only texts are ever left out; fixed fields are asked for in each
      // round.
      std::vector<Byte> readFields(static_cast<size_t>(count), 1);
      const bool all = round == 0;
      if (!all)
        for (Integer i = 0; i < count; ++i)
          if (isText(i)) readFields[static_cast<size_t>(i)] = static_cast<Byte>(random() % 2);
      // The 0xCD fill makes visible which bytes the read did not touch.
      std::vector<Byte> back(row.Written.size(), 0xCD);
      TZDRNavigationInfo info = Request(back, grmCurrent);
      info.RecordID = row.ID;
      // No list at all means that all fields are read. In that round readFields holds only ones,
      // so the checks below serve both cases.
      info.ReadFields = all ? nullptr : readFields.data();
      Records().GetRecord(info);
      ASSERT_EQ(info.Status, 0);
      for (Integer i = 0; i < count; ++i) {
        SCOPED_TRACE(testing::Message() << "field " << i);
        const bool null = IsRecordFieldNull(i, row.Written.data());
        // The null flags must be right for texts left out of the read too: such a text comes back
        // empty, but not null.
        ASSERT_EQ(IsRecordFieldNull(i, back.data()), null);
        const auto at = static_cast<size_t>(Field(i).BufferOffset);
        const auto size = static_cast<size_t>(Field(i).BufferSize);
        if (null) {
          EXPECT_EQ(std::vector<Byte>(back.begin() + at, back.begin() + at + size), std::vector<Byte>(size, 0xCD))
              << "a null value's bytes stay as they were";
        } else if (Field(i).DataType == dtString) {
          EXPECT_EQ(GetText(back, i), readFields[static_cast<size_t>(i)] != 0 ? GetText(row.Written, i) : "");
        } else if (Field(i).DataType == dtWideString) {
          EXPECT_EQ(GetWide(back, i), readFields[static_cast<size_t>(i)] != 0 ? GetWide(row.Written, i) : u"");
        } else {
          EXPECT_EQ(std::memcmp(back.data() + at, row.Written.data() + at, size), 0);
        }
      }
    }
}

// Rows of every field type, about one value in three null, read back whole
// and with texts left out into a 0xCD-filled buffer: once through the plan
// the definitions keep for their layout, once (the same fields three times
// over, more than the plan covers) field by field. Fixed values come back
// byte for byte, texts as written or empty when left out, BLOBs as the
// reference the stored row holds, and a null value's bytes as they were.
TEST_F(DiskRecordManagerTest, RowsOfEveryFieldTypeReadBackThroughThePlanAndFieldByField) {
  const std::vector<std::pair<Byte, Integer>> types = {
      {aftChar, 10},    {aftVarchar, 12},  {aftWideChar, 6},  {aftWideVarchar, 8}, {aftShortInt, 0},
      {aftSmallInt, 0}, {aftInteger, 0},   {aftLargeInt, 0},  {aftByte, 0},        {aftWord, 0},
      {aftCardinal, 0}, {aftAutoInc, 0},   {aftSingle, 0},    {aftDouble, 0},      {aftExtended, 0},
      {aftBoolean, 0},  {aftCurrency, 0},  {aftDate, 0},      {aftTime, 0},        {aftDateTime, 0},
      {aftTimeStamp, 0}, {aftBytes, 5},    {aftVarBytes, 7},  {aftBLOB, 0},        {aftMemo, 0},
      {aftWideMemo, 0}};
  const unsigned seed = EnvNumber("VX_DISK_ROW_READ_SEED", 20261218);
  const unsigned rowCount = EnvNumber("VX_DISK_ROW_READ_ROWS", 150);
  // One copy makes 26 fields, which the plan covers, and three make 78, which it does not. Each
  // pass sets new definitions and gets a record manager of its own.
  for (const int copies : {1, 3}) {
    SCOPED_TRACE(testing::Message() << "fields " << types.size() * copies << " seed " << seed);
    std::vector<std::u16string> names;
    std::vector<TFieldSpec> specs;
    for (int c = 0; c < copies; ++c)
      for (const auto& [type, size] : types) {
        // One letter for the copy and one for the type: FaA to FaZ, then FbA and so on. With 26
        // types the second letter starts over just when the first one changes, so no name comes
        // twice.
        names.push_back(u"F" + std::u16string(1, static_cast<char16_t>(u'a' + c)) +
                        std::u16string(1, static_cast<char16_t>(u'A' + names.size() % 26)));
        specs.push_back({nullptr, type, size, ZDRCompression::caNone});
      }
    // The pointers are set only when names has stopped growing, since a push_back can move the
    // strings and leave earlier pointers dangling.
    for (size_t i = 0; i < specs.size(); ++i) specs[i].Name = names[i].c_str();
    Define(specs);
    const Integer count = Fields().Count();
    ASSERT_EQ(static_cast<Integer>(Fields().StoredLayout().size()), count);
    // Should the plan's limit change, this stops the test instead of letting both passes go the
    // same way unnoticed.
    ASSERT_EQ(Fields().RowReadPlan().Usable, copies == 1) << "the planned read and the other both run";
    auto kindOf = [&](Integer i) { return Fields().StoredLayout()[static_cast<size_t>(i)].Kind; };
    std::mt19937 random(seed + static_cast<unsigned>(copies));
    struct TRow {
      TZDRRecordID ID;
      std::vector<Byte> Written;
    };
    std::vector<TRow> rows;
    for (unsigned r = 0; r < rowCount; ++r) {
      std::vector<Byte> row = NewRow();
      for (Integer i = 0; i < count; ++i) {
        if (random() % 3 == 0) continue;
        const TZDRFieldDef& f = Field(i);
        if (kindOf(i) == TZDRStoredField::BLOB) {
          SetBLOB(row, i, std::string(1 + random() % 40, static_cast<char>('a' + random() % 26)));
        } else if (IsStringAdvancedType(f.FieldType) && !IsWideAdvancedType(f.FieldType)) {
          // One to BufferSize - 1 characters leave room for the terminator. The wide texts below
          // count in units of 2 bytes, so a buffer of 14 bytes would take at most 6 characters.
          SetText(row, i, std::string(1 + random() % (f.BufferSize - 1), static_cast<char>('a' + random() % 26)));
        } else if (IsStringAdvancedType(f.FieldType)) {
          SetWide(row, i, std::u16string(1 + random() % (f.BufferSize / 2 - 1), static_cast<char16_t>(u'A' + random() % 26)));
        } else {
          std::vector<Byte> value(static_cast<size_t>(f.BufferSize));
          for (Byte& b : value) b = static_cast<Byte>(random());
          SetRecordFieldValue(i, Fields().RecordLayout(), value.data(), row.data());
        }
      }
      // For BLOB fields the copy keeps the handles from before the insert, whose blocks are gone
      // afterwards. Only the null flags of these fields are used from it.
      std::vector<Byte> written = row;
      const TZDRRecordID id = Insert(row);
      rows.push_back({id, written});
    }
    // Every field of a row read back as written, texts left out as asked.
    auto expectRow = [&](const std::vector<Byte>& back, const TRow& row, const std::vector<Byte>& readFields) {
        for (Integer i = 0; i < count; ++i) {
          SCOPED_TRACE(testing::Message() << "field " << i << " type " << int(Field(i).FieldType));
          const bool null = IsRecordFieldNull(i, row.Written.data());
          ASSERT_EQ(IsRecordFieldNull(i, back.data()), null);
          const auto at = static_cast<size_t>(Field(i).BufferOffset);
          const auto size = static_cast<size_t>(Field(i).BufferSize);
          const bool read = readFields[static_cast<size_t>(i)] != 0;
          if (null) {
            EXPECT_EQ(std::vector<Byte>(back.begin() + at, back.begin() + at + size), std::vector<Byte>(size, 0xCD));
          } else if (kindOf(i) == TZDRStoredField::BLOB) {
            EXPECT_EQ(ReadBLOBSlotMarker(back.data() + at), BLOBSlotShared);
            // The reference to compare with is read from the stored row, because the copy of the
            // written row does not have it.
            EXPECT_EQ(SlotReference(back, i), DiskReference(row.ID, i));
          } else if (Field(i).DataType == dtString) {
            EXPECT_EQ(GetText(back, i), read ? GetText(row.Written, i) : "");
          } else if (Field(i).DataType == dtWideString) {
            EXPECT_EQ(GetWide(back, i), read ? GetWide(row.Written, i) : u"");
          } else {
            EXPECT_EQ(std::memcmp(back.data() + at, row.Written.data() + at, size), 0);
          }
        }
    };
    auto randomReadFields = [&](bool All) {
      std::vector<Byte> readFields(static_cast<size_t>(count), 1);
      // Only texts of variable length are left out at random. Fixed-length strings are of another
      // kind and are asked for each time, like numbers and BLOBs.
      if (!All)
        for (Integer i = 0; i < count; ++i)
          if (kindOf(i) == TZDRStoredField::VarString) readFields[static_cast<size_t>(i)] = static_cast<Byte>(random() % 2);
      return readFields;
    };
    for (int round = 0; round < 2; ++round)
      for (const TRow& row : rows) {
        SCOPED_TRACE(testing::Message() << "round " << round << " row " << row.ID.PageNo << "/" << row.ID.PageItemNo);
        const std::vector<Byte> readFields = randomReadFields(round == 0);
        std::vector<Byte> back(row.Written.size(), 0xCD);
        TZDRNavigationInfo info = Request(back, grmCurrent);
        info.RecordID = row.ID;
        info.ReadFields = round == 0 ? nullptr : readFields.data();
        Records().GetRecord(info);
        ASSERT_EQ(info.Status, 0);
        expectRow(back, row, readFields);
      }
    // Some rows deleted, then walks both ways: each row left comes once, as
    // written, read from the page its step found it on; a deleted one is
    // gone for a read of its own too.
    std::map<std::pair<Integer, Integer>, const TRow*> left;
    // Deletes about one row in four and files the others by page and slot. The map points into
    // rows, so that vector must not change any more.
    for (const TRow& row : rows) {
      if (random() % 4 == 0) {
        ASSERT_TRUE(Records().DeleteRecord(row.ID, Session));
        std::vector<Byte> back(row.Written.size(), 0xCD);
        TZDRNavigationInfo info = Request(back, grmCurrent);
        info.RecordID = row.ID;
        Records().GetRecord(info);
        EXPECT_EQ(info.Status, 3);
        continue;
      }
      left[{row.ID.PageNo, row.ID.PageItemNo}] = &row;
    }
    for (const bool forward : {true, false}) {
      SCOPED_TRACE(testing::Message() << (forward ? "forward" : "backward") << " walk");
      std::vector<Byte> back(rows.front().Written.size(), 0xCD);
      TZDRNavigationInfo info = Request(back, forward ? grmNext : grmPrior, forward, !forward);
      std::set<std::pair<Integer, Integer>> seen;
      for (;;) {
        // The list lives for one step only, so ReadFields has to be set again before each read.
        // The buffer is filled again as well, or a null field would show bytes of the row before.
        const std::vector<Byte> readFields = randomReadFields(random() % 2 == 0);
        std::fill(back.begin(), back.end(), Byte(0xCD));
        info.ReadFields = readFields.data();
        Records().GetRecord(info);
        if (info.Status != 0) break;
        const std::pair<Integer, Integer> key{info.RecordID.PageNo, info.RecordID.PageItemNo};
        // Deleted rows are not in left, so a walk that still finds one fails here. The check of
        // seen stops a walk that stands still or turns back, which would otherwise not end.
        const auto found = left.find(key);
        ASSERT_NE(found, left.end()) << "a deleted or unknown row " << key.first << "/" << key.second;
        ASSERT_TRUE(seen.insert(key).second) << "a row twice";
        expectRow(back, *found->second, readFields);
      }
      EXPECT_EQ(info.Status, forward ? 2 : 1);
      // No row was unknown and none came twice, so equal numbers mean that each row left was
      // found.
      EXPECT_EQ(seen.size(), left.size());
    }
  }
}
