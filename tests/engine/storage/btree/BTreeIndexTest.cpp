#include "engine/storage/btree/BTreeIndex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/foundations/DataTypes.h"
#include "engine/foundations/ZDRException.h"
#include "engine/storage/table/RecordBitmap.h"
#include "tests/engine/storage/btree/BTreeTestSupport.h"
#include "tests/engine/storage/table/ManagerTestSupport.h"
#include "tests/support/EnvNumber.h"

namespace {

using managers_test::AddField;

Integer ErrorOf(const std::function<void()>& F) {
  try {
    F();
  } catch (const EZDRException& E) {
    return E.NativeError;
  }
  return 0;
}

// Rows by page number that a cursor can walk in physical order; one page
// number may be made unreadable.
class TWalkRecords : public managers_test::TTestRecordManager {
public:
  void GetRecord(TZDRNavigationInfo& Info) override {
    if (Info.Mode == grmCurrent && !Info.Bof && !Info.Eof) return TTestRecordManager::GetRecord(Info);
    auto It = Info.Bof ? Rows.begin() : Rows.upper_bound(Info.RecordID.PageNo);
    if (It == Rows.end()) {
      Info.Status = 2;
      return;
    }
    Info.RecordID = TZDRRecordID{It->first, 0};
    if (It->first == Unreadable) {
      Info.Status = 3;
      return;
    }
    std::memcpy(Info.RecordBuffer, It->second.data(), It->second.size());
    Info.Status = 0;
  }
  Integer Unreadable = -1;
};

class TIndexTable : public managers_test::TTestTable {
public:
  TZDRBaseRecordManager* GetRecordManager() override { return &Walk; }
  TWalkRecords Walk;
  struct TBitmapTable : TZDRRecordBitmapTable {
    bool RecordIDsComparePageOnly() const override { return true; }
    bool RecordIDsCompareRowFirst() const override { return false; }
    Int64 GetTableRecordCount() const override { return 100; }
  } Bitmap;
};

// A table of (ID INTEGER, NAME CHAR(8)) and one index on it over test pages
// of 128 bytes, so that a few dozen rows make a tree of several levels.
class BTreeIndexTest : public ::testing::Test {
protected:
  // A wider NAME or larger pages for the tests of other key sizes.
  explicit BTreeIndexTest(Integer PageSize = 128, Integer NameSize = 8)
      : Pages(PageSize), Manager(&Table, [](TZDRBaseIndexManager&) { return nullptr; }) {
    AddField(Table.Fields, u"ID", aftInteger, 1);
    AddField(Table.Fields, u"NAME", aftChar, 2, NameSize);
    Table.Fields.Prepare();
    Table.Walk.RecordSize = RecordSize();
    Cursor.RecordBufferSize = RecordSize() + 8;
    Work = Cursor.AllocRecordBuffer();
    Cursor.OldBuffer = Cursor.SpareRecordBuffer;  // the record before an edit
  }
  ~BTreeIndexTest() override {
    Cursor.CurrentRecordBuffer = nullptr;
    Cursor.FreeRecordBuffer(Work);
  }

  Integer RecordSize() const {
    const TZDRFieldDef& Last = *Table.Fields.GetFieldDef(Table.Fields.Count() - 1);
    return Last.BufferOffset + Last.BufferSize;
  }

  std::unique_ptr<TZDRBTreeIndex> MakeIndex(std::initializer_list<TZDRIndexColumn> Columns, bool Unique = false) {
    Def.Name = u"IX";
    Def.ObjectID = 10;
    Def.Columns = Columns;
    Def.Unique = Unique;
    auto Index = std::make_unique<TZDRBTreeIndex>(&Manager, &Pages,
                                                  [this] { return static_cast<Integer>(Pages.Images.size()); });
    Index->Open(Def);
    return Index;
  }

  // A record buffer; Id < 0 leaves ID null.
  std::vector<Byte> Row(Integer Id, const std::string& Name = "") const {
    std::vector<Byte> B = managers_test::NullRecord(Table.Fields);
    const TZDRFieldDef& F0 = *Table.Fields.GetFieldDef(0);
    const TZDRFieldDef& F1 = *Table.Fields.GetFieldDef(1);
    if (Id >= 0) {
      SetRecordFieldNull(0, false, B.data());
      for (int i = 0; i < 4; ++i) B[F0.BufferOffset + i] = static_cast<Byte>(Id >> (8 * i));
    }
    if (!Name.empty()) {
      SetRecordFieldNull(1, false, B.data());
      std::memcpy(B.data() + F1.BufferOffset, Name.c_str(), Name.size() + 1);
    }
    return B;
  }

  // Stores the row in the table and returns its record id.
  TZDRRecordID Store(const std::vector<Byte>& B) {
    TZDRRecordID ID;
    Table.Walk.InsertRecord(B.data(), ID, 1);
    return ID;
  }

  TZDRRecordID Insert(TZDRBTreeIndex& Index, std::vector<Byte> B) {
    const TZDRRecordID ID = Store(B);
    Buffers.push_back(std::move(B));
    Cursor.CurrentRecordBuffer = Buffers.back().data();
    Cursor.CurrentRecordID = ID;
    Index.InsertRecord(Cursor);
    return ID;
  }

  void Delete(TZDRBTreeIndex& Index, const TZDRRecordID& ID) {
    Cursor.CurrentRecordBuffer = Table.Walk.Rows[ID.PageNo].data();
    Cursor.CurrentRecordID = ID;
    Index.DeleteRecord(Cursor);
    Table.Walk.Rows.erase(ID.PageNo);
  }

  void Update(TZDRBTreeIndex& Index, const TZDRRecordID& ID, std::vector<Byte> B) {
    std::vector<Byte>& Stored = Table.Walk.Rows[ID.PageNo];
    std::memcpy(Cursor.OldBuffer, Stored.data(), Stored.size());
    Stored = B;
    Cursor.CurrentRecordBuffer = Stored.data();
    Cursor.CurrentRecordID = ID;
    Index.UpdateRecord(Cursor);
  }

  // Page numbers of the records in index order, through a forward scan.
  std::vector<Integer> Scan(TZDRBTreeIndex& Index, const TZDRScanBound* Start = nullptr,
                            const TZDRScanBound* End = nullptr, bool Forward = true) {
    std::vector<Integer> Out;
    TZDRScanState* State = Index.CreateScanState();
    TZDRRecordID ID;
    for (bool First = true; Index.ScanNext(1, First, State, ID, nullptr, End, Start, Forward); First = false)
      Out.push_back(ID.PageNo);
    Index.FreeScanState(State);
    return Out;
  }

  void ExpectClean() {
    EXPECT_TRUE(Pages.Faults.empty()) << (Pages.Faults.empty() ? "" : Pages.Faults.front());
    EXPECT_EQ(Pages.PinnedCount(), 0);
  }

  TestPageProvider Pages;
  TIndexTable Table;
  TZDRBaseIndexManager Manager;
  managers_test::TTestCursor Cursor;
  TZDRIndexDef Def;
  std::vector<std::vector<Byte>> Buffers;
  Byte* Work = nullptr;
};

TEST_F(BTreeIndexTest, BuildsOverExistingRowsInKeyOrderAndNavigates) {
  std::vector<std::pair<Integer, Integer>> Expected;  // (id value, record page)
  for (Integer i = 0; i < 120; ++i) {
    const Integer V = (i * 37) % 50;  // duplicates included
    Expected.push_back({V, Store(Row(V)).PageNo});
  }
  std::stable_sort(Expected.begin(), Expected.end());
  auto Index = MakeIndex({{u"ID", false, false}});
  TZDRIndexDef Given;
  Given.Assign(Def);
  Given.RootPageNo() = -1;
  Index->CreateIndex(Cursor, Given);
  EXPECT_NE(Given.RootPageNo(), -1);
  EXPECT_EQ(Given.RootPageNo(), Index->IndexDef->RootPageNo());
  Index->CheckIntegrity(1);
  EXPECT_GT(Pages.Images.size(), 3u);

  // Forward through GetRecord with the key-path cache; equal keys in any order.
  std::vector<Byte> Buffer(RecordSize() + 8);
  TZDRNavigationInfo Info;
  Info.SessionID = 1;
  Info.Mode = grmNext;
  Info.Bof = true;
  Info.RecordBuffer = Buffer.data();
  std::vector<std::pair<Integer, Integer>> Seen;
  for (;;) {
    Index->GetRecord(1, Info);
    if (Info.Status != 0) break;
    Integer V = 0;
    std::memcpy(&V, Buffer.data() + Table.Fields.GetFieldDef(0)->BufferOffset, 4);
    Seen.push_back({V, Info.RecordID.PageNo});
  }
  EXPECT_EQ(Info.Status, 2);
  EXPECT_TRUE(Info.Eof);
  std::vector<std::pair<Integer, Integer>> SortedSeen = Seen;
  std::sort(SortedSeen.begin(), SortedSeen.end());
  std::sort(Expected.begin(), Expected.end());
  EXPECT_EQ(SortedSeen, Expected);
  for (size_t i = 1; i < Seen.size(); ++i) EXPECT_LE(Seen[i - 1].first, Seen[i].first);
  EXPECT_EQ(Index->KeyPaths.GetCount(), 1);

  // Prior from Eof finds the last entry again; Next on it stays at Eof.
  Info.Mode = grmPrior;
  Index->GetRecord(1, Info);
  ASSERT_EQ(Info.Status, 0);
  EXPECT_EQ(Info.RecordID.PageNo, Seen.back().second);
  Info.Mode = grmNext;
  Index->GetRecord(1, Info);
  EXPECT_EQ(Info.Status, 2);
  EXPECT_TRUE(Info.Eof);

  // Another session positioned on a record it has no cached path for.
  TZDRNavigationInfo Other;
  Other.SessionID = 2;
  Other.Mode = grmNext;
  Other.RecordID = TZDRRecordID{Seen[10].second, 0};
  std::vector<Byte> Current = Table.Walk.Rows[Seen[10].second];
  Other.RecordBuffer = Current.data();
  Index->GetRecord(2, Other);
  ASSERT_EQ(Other.Status, 0);
  EXPECT_EQ(Other.RecordID.PageNo, Seen[11].second);

  const Integer Mode = grmCurrent;
  EXPECT_EQ(ErrorOf([&] {
              Info.Mode = static_cast<Byte>(Mode);
              Index->GetRecord(1, Info);
            }),
            20053);
  ExpectClean();
}

TEST_F(BTreeIndexTest, UniqueBuildRefusesDuplicatesAndReadFailureRaises) {
  Store(Row(1));
  Store(Row(2));
  Store(Row(1));
  {
    auto Index = MakeIndex({{u"ID", false, false}}, true);
    TZDRIndexDef Given;
  Given.Assign(Def);
    EXPECT_EQ(ErrorOf([&] { Index->CreateIndex(Cursor, Given); }), 20073);
  }
  {
    auto Index = MakeIndex({{u"ID", false, false}});
    TZDRIndexDef Given;
  Given.Assign(Def);
    Table.Walk.Unreadable = 2;
    EXPECT_EQ(ErrorOf([&] { Index->CreateIndex(Cursor, Given); }), 20076);
  }
  ExpectClean();
}

TEST_F(BTreeIndexTest, RecordNumbersWithAndWithoutBitmap) {
  auto Index = MakeIndex({{u"ID", false, false}});
  TZDRRecordID ID;
  EXPECT_EQ(ErrorOf([&] { Index->GetRecordIDByRecNo(1, nullptr, ID, 1); }), 20074);  // no root yet
  const TZDRRecordID Only = Insert(*Index, Row(5));
  Index->GetRecordIDByRecNo(1, nullptr, ID, 1);
  EXPECT_EQ(ID, Only);
  EXPECT_EQ(ErrorOf([&] { Index->GetRecordIDByRecNo(1, nullptr, ID, 2); }), 20075);

  std::vector<TZDRRecordID> ByValue(60);
  ByValue[5] = Only;
  for (Integer V = 0; V < 60; ++V)
    if (V != 5) ByValue[V] = Insert(*Index, Row(V));
  for (Integer V = 0; V < 60; ++V) {
    EXPECT_EQ(Index->GetRecNo(1, ByValue[V], nullptr, Table.Walk.Rows[ByValue[V].PageNo].data()), V + 1);
    Index->GetRecordIDByRecNo(1, nullptr, ID, V + 1);
    EXPECT_EQ(ID, ByValue[V]);
  }
  EXPECT_EQ(Index->GetRecNo(1, TZDRRecordID{999, 0}, nullptr, Row(3).data()), -1);

  // A bitmap of the even values: numbers count only those.
  TZDRRecordBitmap Bitmap(&Table.Bitmap);
  for (Integer V = 0; V < 60; V += 2) Bitmap.AddRecordID(ByValue[V]);
  Bitmap.SetAllRecords(true);
  for (Integer V = 0; V < 60; V += 2) {
    EXPECT_EQ(Index->GetRecNo(1, ByValue[V], &Bitmap, Table.Walk.Rows[ByValue[V].PageNo].data()), V / 2 + 1);
    Index->GetRecordIDByRecNo(1, &Bitmap, ID, V / 2 + 1);
    EXPECT_EQ(ID, ByValue[V]);
  }
  EXPECT_EQ(ErrorOf([&] { Index->GetRecordIDByRecNo(1, &Bitmap, ID, 31); }), 20075);
  ExpectClean();
}

// An equality scan ends where the keys stop being equal: it must give what
// the same key as an inclusive lower and upper bound gives, in that order,
// and what the rows say. Keys repeat across several levels of small pages;
// equality over one column and over both, forward, backward and resumed
// from a record inside and outside the run, null and absent keys, with rows
// deleted between the rounds. Seed fixed.
TEST_F(BTreeIndexTest, EqualityScansGiveWhatBothInclusiveBoundsGive) {
  auto Index = MakeIndex({{u"ID", false, false}, {u"NAME", false, false}});
  std::mt19937 Random(20261218);
  const std::vector<std::string> Names = {"", "a", "b", "c"};
  std::map<Integer, std::pair<Integer, std::string>> Model;  // record page -> (id, name)
  std::vector<TZDRRecordID> IDs;
  for (Integer i = 0; i < 150; ++i) {
    const Integer V = static_cast<Integer>(Random() % 9) - 1;  // -1 is null
    const std::string& N = Names[Random() % Names.size()];
    IDs.push_back(Insert(*Index, Row(V, N)));
    Model[IDs.back().PageNo] = {V, N};
  }
  auto Collect = [&](const TZDRScanBound* Start, const TZDRScanBound* End, bool Forward, bool Resume,
                     const TZDRRecordID& From) {
    std::vector<Integer> Out;
    TZDRScanState* State = Index->CreateScanState();
    TZDRRecordID ID = From;
    const std::vector<Byte> Current = Resume ? Table.Walk.Rows[From.PageNo] : std::vector<Byte>();
    for (bool First = !Resume; Index->ScanNext(1, First, State, ID, Resume ? Current.data() : nullptr, End, Start,
                                               Forward);
         First = false)
      Out.push_back(ID.PageNo);
    Index->FreeScanState(State);
    return Out;
  };
  for (int Round = 0; Round < 3; ++Round) {
    for (Integer V = -1; V <= 9; ++V)
      for (const std::string& N : Names)
        for (Cardinal Columns : {1u, 2u})
          for (bool Forward : {true, false}) {
            SCOPED_TRACE("round " + std::to_string(Round) + ", id " + std::to_string(V) + ", name '" + N + "', " +
                         std::to_string(Columns) + " columns, " + (Forward ? "forward" : "backward"));
            const std::vector<Byte> Key = Row(V, N);
            const TZDRScanBound Equal{1, Key.data(), Columns}, Low{5, Key.data(), Columns},
                High{4, Key.data(), Columns};
            const std::vector<Integer> Shown = Collect(&Equal, nullptr, Forward, false, TZDRRecordID{});
            ASSERT_EQ(Shown, Forward ? Collect(&Low, &High, true, false, TZDRRecordID{})
                                     : Collect(&High, &Low, false, false, TZDRRecordID{}));
            std::vector<Integer> Expected;
            for (const auto& [Page, Values] : Model)
              if (Values.first == V && (Columns == 1 || Values.second == N)) Expected.push_back(Page);
            std::vector<Integer> Sorted = Shown;
            std::sort(Sorted.begin(), Sorted.end());
            ASSERT_EQ(Sorted, Expected);
            // Resumed from a record of the run and from one outside it.
            for (Integer Pick : {0, 1}) {
              if (IDs.empty()) break;
              TZDRRecordID From = Pick == 0 && !Shown.empty() ? TZDRRecordID{Shown[Shown.size() / 2], 0}
                                                              : IDs[Random() % IDs.size()];
              ASSERT_EQ(Collect(&Equal, nullptr, Forward, true, From),
                        Forward ? Collect(&Low, &High, true, true, From) : Collect(&High, &Low, false, true, From))
                  << "from " << From.PageNo;
            }
          }
    for (Integer i = 0; i < 40 && !IDs.empty(); ++i) {
      const size_t K = Random() % IDs.size();
      Delete(*Index, IDs[K]);
      Model.erase(IDs[K].PageNo);
      IDs.erase(IDs.begin() + static_cast<std::ptrdiff_t>(K));
    }
  }
  ExpectClean();
}

TEST_F(BTreeIndexTest, ScansBetweenBoundsAndResumes) {
  auto Index = MakeIndex({{u"ID", false, false}});
  std::vector<Integer> PageOf(40);
  for (Integer V = 0; V < 40; ++V) PageOf[V] = Insert(*Index, Row(V)).PageNo;
  auto Pages_ = [&](Integer From, Integer To, bool Forward) {
    std::vector<Integer> R;
    for (Integer V = From; V <= To; ++V) R.push_back(PageOf[V]);
    if (!Forward) std::reverse(R.begin(), R.end());
    return R;
  };
  EXPECT_EQ(Scan(*Index), Pages_(0, 39, true));
  EXPECT_EQ(Scan(*Index, nullptr, nullptr, false), Pages_(0, 39, false));

  const std::vector<Byte> Ten = Row(10), Twenty = Row(20);
  const TZDRScanBound Low{5, Ten.data(), 1}, High{4, Twenty.data(), 1};
  const TZDRScanBound LowEx{3, Ten.data(), 1}, HighEx{2, Twenty.data(), 1};
  EXPECT_EQ(Scan(*Index, &Low, &High), Pages_(10, 20, true));
  EXPECT_EQ(Scan(*Index, &LowEx, &HighEx), Pages_(11, 19, true));
  EXPECT_EQ(Scan(*Index, &High, &Low, false), Pages_(10, 20, false));
  EXPECT_EQ(Scan(*Index, nullptr, &High), Pages_(0, 20, true));  // an end alone bounds the scan
  const TZDRScanBound Equal{1, Ten.data(), 1};
  EXPECT_EQ(Scan(*Index, &Equal), Pages_(10, 10, true));
  const std::vector<Byte> Far = Row(100);
  const TZDRScanBound Beyond{5, Far.data(), 1};
  EXPECT_TRUE(Scan(*Index, &Beyond).empty());

  // Resumed from a current record: beyond the upper end a backward scan
  // starts at the range's last entry; before the start a forward one at its
  // first; inside it goes on after the record.
  TZDRRecordID ID;
  TZDRScanState* State = Index->CreateScanState();
  std::vector<Byte> Current = Row(30);
  ID.PageNo = PageOf[30];
  ASSERT_TRUE(Index->ScanNext(1, false, State, ID, Current.data(), &Low, &High, false));
  EXPECT_EQ(ID.PageNo, PageOf[20]);
  EXPECT_EQ(ErrorOf([&] { Index->ScanNext(1, true, State, ID, Current.data(), &Low, &High, false); }), 20078);
  Index->FreeScanState(State);
  EXPECT_EQ(State, nullptr);

  State = Index->CreateScanState();
  Current = Row(0);
  ID.PageNo = PageOf[0];
  ASSERT_TRUE(Index->ScanNext(1, false, State, ID, Current.data(), &High, &Low, true));
  EXPECT_EQ(ID.PageNo, PageOf[10]);
  Index->FreeScanState(State);

  State = Index->CreateScanState();
  Current = Row(15);
  ID.PageNo = PageOf[15];
  ASSERT_TRUE(Index->ScanNext(1, false, State, ID, Current.data(), &High, &Low, true));
  EXPECT_EQ(ID.PageNo, PageOf[16]);
  Index->FreeScanState(State);

  // A start at the very first entry, resumed from before it.
  const std::vector<Byte> Zero = Row(0);
  const TZDRScanBound FromZero{5, Zero.data(), 1};
  State = Index->CreateScanState();
  Current = Row(-1);
  ID.PageNo = 999;
  ASSERT_TRUE(Index->ScanNext(1, false, State, ID, Current.data(), &High, &FromZero, true));
  EXPECT_EQ(ID.PageNo, PageOf[0]);
  Index->FreeScanState(State);

  EXPECT_EQ(ErrorOf([&] { Index->ScanNext(1, true, nullptr, ID, nullptr, nullptr, nullptr, true); }), 20077);
  ExpectClean();
}

TEST_F(BTreeIndexTest, RangeEstimateStaysWithinTotal) {
  auto Index = MakeIndex({{u"ID", false, false}});
  const std::vector<Byte> Ten = Row(10), Ninety = Row(90), Low = Row(-1), High = Row(1000);
  TZDRScanSearchCondition A{5, const_cast<Byte*>(Ten.data()), 1};
  TZDRScanSearchCondition B{4, const_cast<Byte*>(Ninety.data()), 1};
  EXPECT_EQ(Index->EstimateRangeCount(1, A, B, 100), 0);  // no pages
  for (Integer V = 0; V < 100; ++V) Insert(*Index, Row(V));
  const Int64 Estimate = Index->EstimateRangeCount(1, B, A, 100);
  EXPECT_GE(Estimate, 60);
  EXPECT_LE(Estimate, 100);
  TZDRScanSearchCondition All{5, const_cast<Byte*>(Low.data()), 1};
  TZDRScanSearchCondition AllHigh{4, const_cast<Byte*>(High.data()), 1};
  for (Int64 Total : {Int64{0}, Int64{1}, Int64{100}, Int64{5}}) {
    const Int64 E = Index->EstimateRangeCount(1, All, AllHigh, Total);
    EXPECT_GE(E, 0);
    EXPECT_LE(E, Total);
  }
  // Bounds that cross give nothing, not a negative count.
  EXPECT_EQ(Index->EstimateRangeCount(1, TZDRScanSearchCondition{5, const_cast<Byte*>(Ninety.data()), 1},
                                      TZDRScanSearchCondition{4, const_cast<Byte*>(Ten.data()), 1}, 100),
            0);
  EXPECT_EQ(Index->GetBoundDirection(A), -1);
  EXPECT_EQ(Index->GetBoundDirection(B), 1);
  EXPECT_EQ(Index->GetBoundDirection(TZDRScanSearchCondition{1}), 0);
  ExpectClean();
}

// The test pages behind one lock, for threads that read one index at once:
// the pages are pinned and released under it, the keys compared outside.
class TLockedTestPages : public TZDRBTreePageProvider {
public:
  explicit TLockedTestPages(TestPageProvider& Pages) : FPages(Pages) {}
  TZDRPage* GetPage(Integer SessionID, Integer PageNo) override {
    std::lock_guard<std::mutex> Guard(FLock);
    return FPages.GetPage(SessionID, PageNo);
  }
  TZDRPage* AllocPage(Integer SessionID) override {
    std::lock_guard<std::mutex> Guard(FLock);
    return FPages.AllocPage(SessionID);
  }
  void ReleasePage(Integer SessionID, TZDRPage* Page) override {
    std::lock_guard<std::mutex> Guard(FLock);
    FPages.ReleasePage(SessionID, Page);
  }
  void FreePage(Integer SessionID, Integer PageNo) override {
    std::lock_guard<std::mutex> Guard(FLock);
    FPages.FreePage(SessionID, PageNo);
  }
  void MarkPageModified(Integer SessionID, TZDRPage* Page) override {
    std::lock_guard<std::mutex> Guard(FLock);
    FPages.MarkPageModified(SessionID, Page);
  }

private:
  TestPageProvider& FPages;
  std::mutex FLock;
};

// Sessions reading one table share its index and the index's key layout.
// Threads searching at once by keys of one column and of two (equalities,
// ranges, estimates and key compares) each get their own answer, checked
// against a model of the rows; a search that set the compared column count
// in the shared layout would give another thread's search its count.
// VX_BTREE_SHARED_READS_ROUNDS sets the searches per thread.
TEST_F(BTreeIndexTest, ThreadsSearchingByKeysOfDifferentLengthsEachGetTheirOwnRows) {
  TLockedTestPages Locked(Pages);
  Def.Name = u"IX";
  Def.ObjectID = 10;
  Def.Columns = {{u"ID", false, false}, {u"NAME", false, false}};
  auto Index = std::make_unique<TZDRBTreeIndex>(&Manager, &Locked,
                                                [this] { return static_cast<Integer>(Pages.Images.size()); });
  Index->Open(Def);
  std::mt19937 Random(20261219);
  const std::vector<std::string> Names = {"a", "b", "c"};
  std::map<Integer, std::pair<Integer, std::string>> Model;  // record page -> (id, name)
  for (Integer i = 0; i < 160; ++i) {
    const Integer V = static_cast<Integer>(Random() % 8);
    const std::string& N = Names[Random() % Names.size()];
    Model[Insert(*Index, Row(V, N)).PageNo] = {V, N};
  }
  const unsigned Rounds = EnvNumber("VX_BTREE_SHARED_READS_ROUNDS", 300);
  std::mutex FailuresLock;
  std::vector<std::string> Failures;
  auto Fail = [&](const std::string& What) {
    std::lock_guard<std::mutex> Guard(FailuresLock);
    if (Failures.size() < 10) Failures.push_back(What);
  };
  // Thread k searches by keys of Columns = 1 + k % 2 columns: an equality
  // (k < 2) or a range from the key on (k >= 2).
  auto Search = [&](Integer Thread) {
    std::mt19937 Own(77 + static_cast<unsigned>(Thread));
    const Cardinal Columns = 1 + static_cast<Cardinal>(Thread % 2);
    const bool Range = Thread >= 2;
    try {
      for (unsigned Round = 0; Round < Rounds; ++Round) {
        const Integer V = static_cast<Integer>(Own() % 10) - 1;
        const std::string& N = Names[Own() % Names.size()];
        const std::vector<Byte> Key = Row(V, N);
        const std::vector<Byte> Other = Row(V, N == "a" ? "b" : "a");
        const TZDRScanBound Bound{static_cast<Byte>(Range ? 5 : 1), Key.data(), Columns};
        std::vector<Integer> Shown;
        TZDRScanState* State = Index->CreateScanState();
        TZDRRecordID ID;
        for (bool First = true; Index->ScanNext(Thread + 1, First, State, ID, nullptr, nullptr, &Bound, true);
             First = false)
          Shown.push_back(ID.PageNo);
        Index->FreeScanState(State);
        std::sort(Shown.begin(), Shown.end());
        std::vector<Integer> Expected;
        for (const auto& [Page, Values] : Model) {
          const bool FirstEqual = Values.first == V;
          const bool Holds = Range ? (Values.first > V || (FirstEqual && (Columns == 1 || Values.second >= N)))
                                   : FirstEqual && (Columns == 1 || Values.second == N);
          if (Holds) Expected.push_back(Page);
        }
        if (Shown != Expected)
          Fail("thread " + std::to_string(Thread) + ", id " + std::to_string(V) + ", name " + N + ": " +
               std::to_string(Shown.size()) + " rows, not " + std::to_string(Expected.size()));
        // A compare of record keys over the thread's columns.
        const Integer Compared = Index->CompareRecordKeys(Key.data(), Other.data(), static_cast<Integer>(Columns));
        const Integer Want = Columns == 1 ? 0 : (N == "a" ? -1 : 1);
        if (Compared != Want)
          Fail("thread " + std::to_string(Thread) + ": compare over " + std::to_string(Columns) + " columns gave " +
               std::to_string(Compared));
      }
    } catch (const EZDRException& E) {
      Fail("thread " + std::to_string(Thread) + ": error " + std::to_string(E.NativeError));
    }
  };
  std::vector<std::thread> Threads;
  for (Integer k = 0; k < 4; ++k) Threads.emplace_back(Search, k);
  for (std::thread& T : Threads) T.join();
  for (const std::string& F : Failures) ADD_FAILURE() << F;
  // Nothing of the searches is left behind in the layout.
  EXPECT_EQ(Index->KeyRef.CompareCount, 2);
  EXPECT_EQ(Index->CompareRecordKeys(Row(3, "a").data(), Row(3, "b").data(), 0), -1);
  Index.reset();
  ExpectClean();
}

TEST_F(BTreeIndexTest, UniqueChecksTreatNullsAsValues) {
  auto Unique = MakeIndex({{u"ID", false, false}}, true);
  EXPECT_TRUE(Unique->IsKeyUnique(1, Row(1).data()));  // no pages yet
  Insert(*Unique, Row(1));
  Insert(*Unique, Row(-1));
  EXPECT_FALSE(Unique->IsKeyUnique(1, Row(1).data()));
  EXPECT_FALSE(Unique->IsKeyUnique(1, Row(-1).data()));
  EXPECT_TRUE(Unique->IsKeyUnique(1, Row(2).data()));
  EXPECT_TRUE(Unique->IsKeyUniqueOnUpdate(1, Row(1).data(), Row(1, "X").data()));
  EXPECT_FALSE(Unique->IsKeyUniqueOnUpdate(1, Row(2).data(), Row(1).data()));
  auto Plain = MakeIndex({{u"ID", false, false}});
  Insert(*Plain, Row(1));
  EXPECT_TRUE(Plain->IsKeyUnique(1, Row(1).data()));
  ExpectClean();
}

TEST_F(BTreeIndexTest, InsertDeleteAndUpdateKeepTheTree) {
  auto Index = MakeIndex({{u"NAME", true, true}});  // descending, case-insensitive
  const TZDRRecordID A = Insert(*Index, Row(1, "alpha"));
  EXPECT_NE(Index->IndexDef->RootPageNo(), -1);  // the first insert made the root
  std::vector<TZDRRecordID> Ids;
  for (Integer i = 0; i < 50; ++i) Ids.push_back(Insert(*Index, Row(i, "n" + std::to_string(i % 7))));
  Index->CheckIntegrity(1);

  // Only the letter case of the key changes: no page is touched.
  Pages.Modified.clear();
  const Integer Pins = Pages.PinCalls;
  Update(*Index, A, Row(1, "ALPHA"));
  EXPECT_TRUE(Pages.Modified.empty());
  EXPECT_EQ(Pages.PinCalls, Pins);
  Update(*Index, A, Row(2, "ALPHA"));  // a field outside the key
  EXPECT_EQ(Pages.PinCalls, Pins);

  // A key change moves the entry: "zz" sorts first in a descending index.
  Update(*Index, A, Row(1, "zz"));
  EXPECT_EQ(Scan(*Index).front(), A.PageNo);
  Index->CheckIntegrity(1);

  for (const TZDRRecordID& ID : Ids) Delete(*Index, ID);
  Index->CheckIntegrity(1);
  EXPECT_EQ(Scan(*Index), std::vector<Integer>{A.PageNo});
  Cursor.CurrentRecordBuffer = Buffers.front().data();
  Cursor.CurrentRecordID = Ids.front();
  EXPECT_EQ(ErrorOf([&] { Index->DeleteRecord(Cursor); }), 20027);
  std::memcpy(Cursor.OldBuffer, Row(9, "gone").data(), RecordSize());
  EXPECT_EQ(ErrorOf([&] { Index->UpdateRecord(Cursor); }), 20027);
  ExpectClean();
}

TEST_F(BTreeIndexTest, DropAndEmptyFreeThePages) {
  auto Index = MakeIndex({{u"ID", false, false}});
  for (Integer V = 0; V < 80; ++V) Insert(*Index, Row(V));
  const Integer Root = Index->IndexDef->RootPageNo();
  ASSERT_GT(Pages.Images.size(), 3u);
  Index->DropIndex(1, true);
  EXPECT_EQ(Pages.Images.size(), 1u);
  EXPECT_TRUE(Pages.Images.count(Root));
  EXPECT_EQ(Index->IndexDef->RootPageNo(), Root);
  EXPECT_TRUE(Scan(*Index).empty());
  Insert(*Index, Row(3));
  EXPECT_EQ(Scan(*Index).size(), 1u);
  Index->DropIndex(1, false);
  EXPECT_TRUE(Pages.Images.empty());
  EXPECT_EQ(Index->IndexDef->RootPageNo(), -1);
  Index->DropIndex(1, false);  // nothing left to drop

  // An empty index on a page given from outside.
  TZDRIndexDef Given;
  Given.Assign(Def);
  TZDRPage* Fresh = Pages.AllocPage(1);
  const Integer Page = Fresh->PageNo;
  Pages.ReleasePage(1, Fresh);
  Index->CreateEmptyIndex(1, Page, Given);
  EXPECT_EQ(Given.RootPageNo(), Page);
  EXPECT_TRUE(Scan(*Index).empty());
  ExpectClean();
}

TEST_F(BTreeIndexTest, LeafLoopIsAnIntegrityErrorNotAnEndlessWalk) {
  auto Index = MakeIndex({{u"ID", false, false}});
  for (Integer V = 0; V < 80; ++V) Insert(*Index, Row(V));
  TZDRKeyPath Path;
  ASSERT_TRUE(Index->FindFirst(1, Path));
  const Integer Leaf = Path.Items[Path.Count - 1].PageNo;
  WriteIndexInt32(Pages.Images[Leaf].data() + 6, Leaf);  // NextPageNo to itself
  TZDRRecordID ID;
  EXPECT_EQ(ErrorOf([&] { Index->GetRecordIDByRecNo(1, nullptr, ID, 1000); }), 20032);
  ExpectClean();
}

TEST_F(BTreeIndexTest, ManagerBuildsAndMaintainsTheTree) {
  TZDRBaseIndexManager Real(&Table, [this](TZDRBaseIndexManager& M) -> std::unique_ptr<TZDRIndex> {
    return std::make_unique<TZDRBTreeIndex>(&M, &Pages, [this] { return static_cast<Integer>(Pages.Images.size()); });
  });
  Store(Row(2));
  Store(Row(1));
  Store(Row(2));
  TZDRIndexDef Unique;
  Unique.Name = u"U";
  Unique.Columns = {{u"ID", false, false}};
  Unique.Unique = true;
  EXPECT_EQ(ErrorOf([&] { Real.AddIndex(Cursor, Unique); }), 20073);
  EXPECT_EQ(Real.IndexDefs->Count(), 0) << "a refused build leaves no definition";

  TZDRIndexDef Plain;
  Plain.Name = u"P";
  Plain.Columns = {{u"ID", false, false}};
  const Integer Id = Real.AddIndex(Cursor, Plain);
  const auto* Stored = static_cast<TZDRIndexDef*>(Real.IndexDefs->FindByID(Id));
  ASSERT_NE(Stored, nullptr);
  EXPECT_NE(Stored->RootPageNo(), -1);

  std::vector<Byte> B = Row(0);
  const TZDRRecordID ID = Store(B);
  Cursor.CurrentRecordBuffer = B.data();
  Cursor.CurrentRecordID = ID;
  Real.InsertRecord(Cursor);
  auto* Index = static_cast<TZDRBTreeIndex*>(Real.GetIndex(Id));
  const std::vector<Integer> Order = Scan(*Index);
  ASSERT_EQ(Order.size(), 4u);
  EXPECT_EQ(Order.front(), ID.PageNo);
  Real.DeleteRecord(Cursor);  // reads the stored row back first
  EXPECT_EQ(Scan(*Index).size(), 3u);
  Cursor.CurrentRecordBuffer = nullptr;
  ExpectClean();
}

TEST_F(BTreeIndexTest, PreparesFromTheDefinitionAndRegisters) {
  auto Index = MakeIndex({{u"NAME", false, true}, {u"ID", true, false}});
  ASSERT_EQ(Index->KeyRef.GetColumnCount(), 2);
  EXPECT_EQ(Index->KeyRef.Columns[0].FieldNo, 1);
  EXPECT_EQ(Index->KeyRef.Columns[1].Descending, 1);
  EXPECT_EQ(Index->KeyRef.RefSize, 6);
  Index->Open(Def);  // again: the layout is rebuilt, not appended to
  EXPECT_EQ(Index->KeyRef.GetColumnCount(), 2);
  Def.Columns = {{u"MISSING", false, false}};
  EXPECT_EQ(ErrorOf([&] { Index->Open(Def); }), 20072);
  // Without a table data to take pages from, the index cannot be made.
  EXPECT_THROW(TZDRBTreeIndex Bare(&Manager), std::logic_error);

  TZDRIndexFactory Saved = DefaultIndexFactory();
  DefaultIndexFactory() = nullptr;
  RegisterBTreeIndexFactory();
  EXPECT_TRUE(static_cast<bool>(DefaultIndexFactory()));
  DefaultIndexFactory() = Saved;
}

// Searches through the index after random inserts, deletes and key updates
// have split and merged its pages, against a model of the rows: a scan from
// a bound of every kind over one or both columns, both ways, and whole walks,
// give the rows the model says in key order, with every page unpinned after.
// A key of a few columns is built on the stack, a wider one (NAME CHAR(200))
// in a block of its own, and the descents hold each page they pin on the
// stack; both kinds of key are searched here. VX_BTREE_INDEX_SEARCH_SEED and
// _STEPS replay or lengthen a run (scripts/fuzz btree).
struct TKeyWidth {
  const char* Name;
  Integer PageSize;
  Integer NameSize;
  bool NameFirst;
};

class BTreeIndexSearchTest : public BTreeIndexTest, public ::testing::WithParamInterface<TKeyWidth> {
protected:
  BTreeIndexSearchTest() : BTreeIndexTest(GetParam().PageSize, GetParam().NameSize) {}
};

TEST_P(BTreeIndexSearchTest, ScansOfEveryKindAfterSplitsAndMergesMatchTheModel) {
  const TKeyWidth& Width = GetParam();
  auto Index = Width.NameFirst ? MakeIndex({{u"NAME", false, false}, {u"ID", false, false}})
                               : MakeIndex({{u"ID", false, false}, {u"NAME", false, false}});
  const unsigned Seed = EnvNumber("VX_BTREE_INDEX_SEARCH_SEED", 20261218);
  const unsigned Steps = EnvNumber("VX_BTREE_INDEX_SEARCH_STEPS", 400);
  SCOPED_TRACE("VX_BTREE_INDEX_SEARCH_SEED=" + std::to_string(Seed));
  std::mt19937 Random(Seed);
  // A row's values: ID (-1 null) and NAME (empty null); names of small
  // letters only, which the collation orders as their bytes.
  struct TValues {
    Integer Id;
    std::string Name;
  };
  std::map<Integer, TValues> Model;  // record page -> values
  const auto RandomName = [&] {
    if (Random() % 6 == 0) return std::string();
    std::string N(static_cast<size_t>(Random() % 4), 'a');
    for (char& C : N) C = static_cast<char>('a' + Random() % 2);
    // Long names that differ only near their end, where the key is wide.
    if (Width.NameSize > 100 && Random() % 2 == 0) N = std::string(150, 'b') + N;
    return N.empty() ? std::string("a") : N;
  };
  const auto RandomValues = [&] {
    return TValues{static_cast<Integer>(Random() % 12) - 1, RandomName()};
  };
  // -1, 0 or 1 of two values of one column, nulls first.
  const auto CompareIds = [](Integer A, Integer B) {
    if (A == B) return 0;
    if (A < 0 || B < 0) return A < 0 ? -1 : 1;
    return A < B ? -1 : 1;
  };
  const auto CompareNames = [](const std::string& A, const std::string& B) {
    if (A == B) return 0;
    if (A.empty() || B.empty()) return A.empty() ? -1 : 1;
    return A < B ? -1 : 1;
  };
  const auto Compare = [&](const TValues& A, const TValues& B, Cardinal Columns) {
    const Integer First = Width.NameFirst ? CompareNames(A.Name, B.Name) : CompareIds(A.Id, B.Id);
    if (First != 0 || Columns == 1) return First;
    return Width.NameFirst ? CompareIds(A.Id, B.Id) : CompareNames(A.Name, B.Name);
  };
  const auto Qualifies = [](Integer C, Byte Kind) {
    switch (Kind) {
      case 1: return C == 0;
      case 2: return C < 0;
      case 3: return C > 0;
      case 4: return C <= 0;
      default: return C >= 0;
    }
  };
  const auto Verify = [&] {
    // Whole walks both ways: every row, in key order.
    for (bool Forward : {true, false}) {
      const std::vector<Integer> All = Scan(*Index, nullptr, nullptr, Forward);
      ASSERT_EQ(All.size(), Model.size());
      for (size_t i = 1; i < All.size(); ++i) {
        const Integer C = Compare(Model.at(All[i - 1]), Model.at(All[i]), 2);
        ASSERT_TRUE(Forward ? C <= 0 : C >= 0) << "walk at " << i;
      }
    }
    for (Integer Probe = 0; Probe < 4; ++Probe) {
      TValues Key = RandomValues();
      if (Probe % 2 == 0 && !Model.empty()) {
        auto It = Model.begin();
        std::advance(It, static_cast<std::ptrdiff_t>(Random() % Model.size()));
        Key = It->second;
      }
      const std::vector<Byte> Buffer = Row(Key.Id, Key.Name);
      for (Byte Kind = 1; Kind <= 5; ++Kind)
        for (Cardinal Columns : {1u, 2u})
          for (bool Forward : {true, false}) {
            SCOPED_TRACE("id " + std::to_string(Key.Id) + ", name '" + Key.Name + "', kind " +
                         std::to_string(Kind) + ", " + std::to_string(Columns) + " columns, " +
                         (Forward ? "forward" : "backward"));
            const TZDRScanBound Bound{Kind, Buffer.data(), Columns};
            const std::vector<Integer> Shown = Scan(*Index, &Bound, nullptr, Forward);
            std::vector<Integer> Expected;
            for (const auto& [Page, Values] : Model)
              if (Qualifies(Compare(Values, Key, Columns), Kind)) Expected.push_back(Page);
            std::vector<Integer> Sorted = Shown;
            std::sort(Sorted.begin(), Sorted.end());
            ASSERT_EQ(Sorted, Expected);
            for (size_t i = 1; i < Shown.size(); ++i) {
              const Integer C = Compare(Model.at(Shown[i - 1]), Model.at(Shown[i]), 2);
              ASSERT_TRUE(Forward ? C <= 0 : C >= 0) << "scan at " << i;
            }
          }
    }
    ExpectClean();
  };
  std::vector<TZDRRecordID> IDs;
  for (unsigned Step = 0; Step < Steps; ++Step) {
    SCOPED_TRACE("step " + std::to_string(Step));
    const unsigned Pick = static_cast<unsigned>(Random() % 100);
    if (IDs.empty() || Pick < (IDs.size() < 120 ? 55u : 35u)) {
      const TValues V = RandomValues();
      IDs.push_back(Insert(*Index, Row(V.Id, V.Name)));
      Model[IDs.back().PageNo] = V;
    } else if (Pick < 80) {
      const size_t K = Random() % IDs.size();
      Delete(*Index, IDs[K]);
      Model.erase(IDs[K].PageNo);
      IDs.erase(IDs.begin() + static_cast<std::ptrdiff_t>(K));
    } else {
      const size_t K = Random() % IDs.size();
      const TValues V = RandomValues();
      Update(*Index, IDs[K], Row(V.Id, V.Name));
      Model[IDs[K].PageNo] = V;
    }
    if (Step % 25 == 0 || Step + 1 == Steps) {
      Verify();
      if (HasFatalFailure()) return;
    }
  }
  // Down to an empty tree, then searched once more.
  while (!IDs.empty()) {
    Delete(*Index, IDs.back());
    Model.erase(IDs.back().PageNo);
    IDs.pop_back();
  }
  Verify();
}

const TKeyWidth KeyWidths[] = {
    {"ShortKeyIdFirst", 128, 8, false},
    {"ShortKeyNameFirst", 128, 8, true},
    {"WideKeyNameFirst", 2048, 200, true},
    {"WideKeyIdFirst", 2048, 200, false},
};

INSTANTIATE_TEST_SUITE_P(Keys, BTreeIndexSearchTest, ::testing::ValuesIn(KeyWidths),
                         [](const ::testing::TestParamInfo<TKeyWidth>& Info) { return std::string(Info.param.Name); });

}  // namespace
