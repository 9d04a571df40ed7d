// The page map of a disk table over a real database file.
#include "engine/storage/disk/TablePageMap.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "engine/foundations/ZDRStreams.h"
#include "engine/storage/page/Page.h"
#include "platform/rtl/Random.h"
#include "tests/engine/storage/disk/DiskTableTestSupport.h"

namespace {

class TablePageMapTest : public DiskTableTest {
protected:
  std::unique_ptr<TZDRTablePageMapsManager> MakeMap(Integer RetryCount = 10) {
    return std::make_unique<TZDRTablePageMapsManager>(Table.get(), RetryCount);
  }
  // A new page of the table in the given state with its value set; row
  // values count towards the totals, item values do not.
  Integer NewPage(TZDRTablePageMapsManager& Map, Byte State, Word Value) {
    TZDRPage* page = Map.AddDataPage(Session, State);
    const Integer no = page->PageNo;
    Table->ReleasePage(page);
    Map.SetPageValue(Session, no, State >= TablePageMapStringItems, Value);
    return no;
  }
  Word ValueOf(TZDRTablePageMapsManager& Map, Integer PageNo) { return Map.GetPageValue(Session, PageNo); }
  Byte StateOf(TZDRTablePageMapsManager& Map, Integer PageNo) {
    Word value = 0;
    Byte state = 0;
    Map.GetPageEntry(Session, PageNo, value, state);
    return state;
  }
  // The data bytes of a page as the file holds them.
  std::string FileData(Integer PageNo) {
    const std::string all = Content(Path());
    return all.substr(static_cast<size_t>(Disk().GetPageOffset(PageNo)), 4096);
  }
  static Word WordAt(const std::string& s, size_t offset) {
    return static_cast<Word>(static_cast<Byte>(s[offset]) | static_cast<Byte>(s[offset + 1]) << 8);
  }
};

TEST_F(TablePageMapTest, GeometryFollowsThePageSize) {
  auto map = MakeMap();
  EXPECT_EQ(map->EntriesPerMapPage(), 1811);
  EXPECT_EQ(map->StateOffset(), 3622);
  EXPECT_EQ(map->MapPageCount(), 0);
  EXPECT_EQ(map->DataPageLimit(), 0);
  OpenTable(1024);
  auto small = MakeMap();
  EXPECT_EQ(small->EntriesPerMapPage(), 1003 * 8 / 18);
}

TEST_F(TablePageMapTest, MissingOwnersAreRefused) {
  RaisedZDRError([] { TZDRTablePageMapsManager(nullptr, 10); }, 10500);
  TDiskTestTable orphan(nullptr);
  RaisedZDRError([&] { TZDRTablePageMapsManager(&orphan, 10); }, 10501);
  TDiskTestDatabaseData noPages(nullptr);
  TDiskTestTable bare(&noPages);
  RaisedZDRError([&] { TZDRTablePageMapsManager(&bare, 10); }, 10502);
}

TEST_F(TablePageMapTest, FirstPageMakesAMapPageWrittenAsTheFileLayoutSays) {
  auto map = MakeMap();
  const Integer first = NewPage(*map, TablePageMapRows, 5);
  const Integer item = NewPage(*map, TablePageMapBLOBItems, 300);
  ASSERT_EQ(map->MapPageCount(), 1);
  const Integer mapPageNo = map->MapPages()[0].MapPageNo;
  EXPECT_NE(mapPageNo, first);
  EXPECT_EQ(map->DataPageLimit(), std::max(first, item) + 1);
  EXPECT_EQ(map->GetRowCount(), 5);
  Table->Commit();

  const std::string page = FileData(mapPageNo);
  EXPECT_EQ(page.substr(0, 4), "ZDSP");
  EXPECT_EQ(Int32At(page, 4), -1);
  EXPECT_EQ(Int32At(page, 8), 77);
  EXPECT_EQ(WordAt(page, 16), PageTypeIDTablePFS);
  const size_t data = DiskPageHeaderSize;
  for (Integer j = 0; j < 1811; ++j) {
    const Word expected = j == first ? 5 : j == item ? 300 : 0xFFFF;
    ASSERT_EQ(WordAt(page, data + 2 * j), expected) << "entry " << j;
  }
  // State 3 of the item page, two bits per entry, entry 0 lowest.
  const Byte bits = static_cast<Byte>(page[data + 3622 + item / 4]);
  EXPECT_EQ((bits >> (2 * (item % 4))) & 3, 3);
  EXPECT_EQ(StateOf(*map, first), TablePageMapRows);
  EXPECT_EQ(StateOf(*map, item), TablePageMapBLOBItems);
}

TEST_F(TablePageMapTest, AFirstPageNumbered5000GetsThreeMapPagesAtOnce) {
  ReserveBelow(5000);
  auto map = MakeMap();
  const Integer first = NewPage(*map, TablePageMapRows, 1);
  ASSERT_EQ(first, 5000);
  ASSERT_EQ(map->MapPageCount(), 3);
  EXPECT_EQ(map->DataPageLimit(), 5001);
  for (const TZDRTableMapPage& p : map->MapPages()) {
    EXPECT_GT(p.MapPageNo, 5000);
    EXPECT_EQ(p.RowTotal, p.MapPageNo == map->MapPages()[2].MapPageNo ? 1 : 0);
  }
  Table->Commit();
  // The first two map pages hold nothing but "not the table's".
  for (Integer position : {0, 1}) {
    const std::string page = FileData(map->MapPages()[position].MapPageNo);
    EXPECT_EQ(WordAt(page, 16), PageTypeIDTablePFS);
    EXPECT_EQ(Int32At(page, 8), 77);
    for (Integer j = 0; j < 1811; ++j) ASSERT_EQ(WordAt(page, DiskPageHeaderSize + 2 * j), 0xFFFF);
  }
  EXPECT_EQ(ValueOf(*map, 5000), 1);
  EXPECT_EQ(map->FirstRowPage(Session), 5000);
  EXPECT_EQ(map->CountRowsBefore(Session, 5000), 0);
}

TEST_F(TablePageMapTest, TheFirstPageNumbered1811MakesTheSecondMapPage) {
  ReserveBelow(1810);
  auto map = MakeMap();
  EXPECT_EQ(NewPage(*map, TablePageMapRows, 1), 1810);
  EXPECT_EQ(map->MapPageCount(), 1);
  // The map page itself took 1811: the next data page is 1812.
  EXPECT_EQ(map->MapPages()[0].MapPageNo, 1811);
  EXPECT_EQ(NewPage(*map, TablePageMapRows, 1), 1812);
  EXPECT_EQ(map->MapPageCount(), 2);
}

// A new map page that gets a lower number than a map page already listed
// (a freed page reused) still covers the next range: the table is not
// remapped.
TEST_F(TablePageMapTest, ALowNumberReusedForANewMapPageKeepsTheCoverage) {
  const std::vector<Integer> reserved = Reserve(3000);  // pages 3 .. 3002
  Disk().FreePage(7);
  Disk().FreePage(3000);
  auto map = MakeMap();
  const Integer early = NewPage(*map, TablePageMapRows, 4);
  ASSERT_EQ(early, 7);
  ASSERT_EQ(map->MapPages()[0].MapPageNo, 3000);
  Disk().FreePage(2000);
  Disk().FreePage(2500);
  const Integer late = NewPage(*map, TablePageMapRows, 2);
  ASSERT_EQ(late, 2000);
  ASSERT_EQ(map->MapPageCount(), 2);
  EXPECT_EQ(map->MapPages()[0].MapPageNo, 3000);
  EXPECT_EQ(map->MapPages()[1].MapPageNo, 2500);
  EXPECT_EQ(map->MapPages()[0].RowTotal, 4);
  EXPECT_EQ(map->MapPages()[1].RowTotal, 2);
  EXPECT_EQ(ValueOf(*map, early), 4);
  EXPECT_EQ(ValueOf(*map, late), 2);
  EXPECT_EQ(map->FirstRowPage(Session), early);
  EXPECT_EQ(map->NextRowPage(Session, early), late);
  EXPECT_EQ(map->LastRowPage(Session), late);
  EXPECT_EQ(map->CountRowsBefore(Session, late), 4);
}

// The setting up of a new map page fails: here the allocator hands out a
// number that a damaged state already lists as a map page.
TEST_F(TablePageMapTest, AFailedMapPageSetUpIsRaisedAndTheMapStaysAsItWas) {
  Reserve(1997);  // pages 3 .. 1999
  const Integer usedBefore = UsedPages();
  auto map = MakeMap();
  TZDRMemoryStream state;
  for (Integer v : {1, 1, 2001, 0}) {
    const std::string b = Int32Bytes(v);
    state.Write(b.data(), 4);
  }
  state.SetPosition(0);
  map->LoadFromStream(state);
  RaisedZDRError([&] { map->AddDataPage(Session, TablePageMapRows); }, 10480);
  EXPECT_EQ(map->MapPageCount(), 1);
  EXPECT_EQ(map->MapPages()[0].MapPageNo, 2001);
  EXPECT_EQ(map->DataPageLimit(), 1);
  // The caller cancels the change: every page taken goes back.
  Table->DiscardCache();
  EXPECT_EQ(UsedPages(), usedBefore);
  EXPECT_TRUE(Faults.empty());
}

TEST_F(TablePageMapTest, RowTotalsFollowTheValues) {
  auto map = MakeMap();
  const Integer page = NewPage(*map, TablePageMapRows, 3);
  struct TCase {
    Word NewValue;
    bool SkipTotal;
    Integer Total;
  } cases[] = {
      {5, false, 5},        // 3 -> 5
      {0xFFFF, false, 0},   // cleared: minus the old value
      {0xFFFF, false, 0},   // both empty: nothing
      {7, false, 7},        // a new value counts whole
      {9, true, 7},         // skipped
      {1, false, -1},       // 9 -> 1 counted from the stored value
  };
  for (const TCase& c : cases) {
    map->SetPageValue(Session, page, c.SkipTotal, c.NewValue);
    EXPECT_EQ(map->MapPages()[0].RowTotal, c.Total) << c.NewValue;
    EXPECT_EQ(ValueOf(*map, page), c.NewValue);
  }
  map->ClearEntry(Session, page, false);
  EXPECT_EQ(ValueOf(*map, page), 0xFFFF);
  EXPECT_EQ(map->MapPages()[0].RowTotal, -2);
}

TEST_F(TablePageMapTest, UncoveredPagesAreRefused) {
  auto map = MakeMap();
  RaisedZDRError([&] { map->SetPageState(Session, 3, 0); }, 10512);
  NewPage(*map, TablePageMapRows, 1);
  EXPECT_EQ(RaisedZDRError([&] { map->SetPageValue(Session, 1811, false, 1); }, 10513),
            "Invalid PageNo = 1, Count = 1 - Native error: 10513");
  RaisedZDRError([&] { map->GetPageValue(Session, 5000); }, 10515);
  RaisedZDRError([&] { map->SetPageValue(Session, -1, false, 1); }, 10513);
  Word v;
  Byte s;
  RaisedZDRError([&] { map->GetPageEntry(Session, -5, v, s); }, 10515);
  EXPECT_EQ(map->NextRowPage(Session, 1811), -1);
  EXPECT_EQ(map->PriorRowPage(Session, 1811), -1);
  EXPECT_EQ(map->CountRowsBefore(Session, 1811), -1);
  EXPECT_EQ(map->CountRowsBefore(Session, -1), -1);
}

TEST_F(TablePageMapTest, AddMapPageAppendsAndRefusesDuplicates) {
  auto map = MakeMap();
  map->AddMapPage(Session, 900);
  map->AddMapPage(Session, 20);
  ASSERT_EQ(map->MapPageCount(), 2);
  EXPECT_EQ(map->MapPages()[0].MapPageNo, 900);
  EXPECT_EQ(map->MapPages()[1].MapPageNo, 20);
  EXPECT_EQ(RaisedZDRError([&] { map->AddMapPage(Session, 20); }, 10480),
            "Error - cannot add table PFS page. PageCount = 2, No = 1, Item[No].PageNo = 20, PageNo = 20 - "
            "Native error: 10480");
}

// Pages with room: the last map page first, then the others.
TEST_F(TablePageMapTest, FindingSpaceProbesTheLastMapPageFirst) {
  ReserveBelow(1000);
  auto map = MakeMap();
  const Integer low = NewPage(*map, TablePageMapRows, 3);     // map page 0
  const Integer strings = NewPage(*map, TablePageMapStringItems, 500);
  const Integer blobs = NewPage(*map, TablePageMapBLOBItems, 800);
  Reserve(1811 * 2 - UsedPages() - 20);
  const Integer high = NewPage(*map, TablePageMapRows, 40);   // map page 1, full at 40
  ASSERT_EQ(map->MapPageCount(), 2);
  ASSERT_GE(high, 1811);

  Word value = 0;
  TZDRPage* page = map->FindPageWithSpace(Session, TablePageMapRows, value, 40);
  EXPECT_EQ(page->PageNo, low);
  EXPECT_EQ(value, 3);
  Table->ReleasePage(page);
  page = map->FindPageWithSpace(Session, TablePageMapRows, value, 41);
  EXPECT_EQ(page->PageNo, high) << "the last map page is probed first";
  EXPECT_EQ(value, 40);
  Table->ReleasePage(page);

  // Items need at least Threshold free bytes and the same state.
  page = map->FindPageWithSpace(Session, TablePageMapStringItems, value, 500);
  EXPECT_EQ(page->PageNo, strings);
  Table->ReleasePage(page);
  page = map->FindPageWithSpace(Session, TablePageMapBLOBItems, value, 600);
  EXPECT_EQ(page->PageNo, blobs);
  Table->ReleasePage(page);
  page = map->FindPageWithSpace(Session, TablePageMapStringItems, value, 501);
  EXPECT_EQ(value, 0xFFFF) << "no string page has 501 bytes: a new page";
  EXPECT_NE(page->PageNo, strings);
  EXPECT_NE(page->PageNo, blobs);
  EXPECT_EQ(StateOf(*map, page->PageNo), TablePageMapStringItems);
  Table->ReleasePage(page);
}

TEST_F(TablePageMapTest, FewRetriesReuseLessSpace) {
  ReserveBelow(1000);
  auto map = MakeMap(1);
  const Integer low = NewPage(*map, TablePageMapRows, 3);
  Reserve(1811 * 2 - UsedPages() - 20);
  NewPage(*map, TablePageMapRows, 40);
  Word value = 0;
  // One retry: only the last map page, which is full.
  TZDRPage* page = map->FindPageWithSpace(Session, TablePageMapRows, value, 40);
  EXPECT_EQ(value, 0xFFFF);
  EXPECT_NE(page->PageNo, low);
  Table->ReleasePage(page);

  // None: every row goes to a new page.
  auto none = MakeMap(0);
  const Integer first = NewPage(*none, TablePageMapRows, 1);
  page = none->FindPageWithSpace(Session, TablePageMapRows, value, 40);
  EXPECT_EQ(value, 0xFFFF);
  EXPECT_NE(page->PageNo, first);
  Table->ReleasePage(page);
}

// With fewer retries than map pages the later probes are drawn at random.
TEST_F(TablePageMapTest, RandomProbesFollowTheGenerator) {
  auto map = MakeMap(2);
  const Integer low = NewPage(*map, TablePageMapRows, 3);
  Reserve(1811 * 3 - UsedPages() - 20);
  NewPage(*map, TablePageMapRows, 40);
  ASSERT_EQ(map->MapPageCount(), 3);
  for (Integer seed : {0, 1, 2, 3, 4, 5, 6, 7}) {
    RandSeed = seed;
    const bool hitsFirst = Random(2147483647) % 3 == 0;
    RandSeed = seed;
    Word value = 0;
    TZDRPage* page = map->FindPageWithSpace(Session, TablePageMapRows, value, 40);
    EXPECT_EQ(page->PageNo == low, hitsFirst) << seed;
    const Integer no = page->PageNo;
    Table->ReleasePage(page);
    if (value == 0xFFFF) map->SetPageValue(Session, no, false, 40);  // keep the new page full
  }
}

TEST_F(TablePageMapTest, RowWalksSkipItemAndContinuationPages) {
  auto map = MakeMap();
  const Integer a = NewPage(*map, TablePageMapRows, 2);
  NewPage(*map, TablePageMapStringItems, 100);
  const Integer b = NewPage(*map, TablePageMapRows, 1);
  NewPage(*map, TablePageMapRowContinuation, 0);
  Reserve(1811 * 2 - UsedPages() - 20);
  NewPage(*map, TablePageMapBLOBItems, 10);
  const Integer c = NewPage(*map, TablePageMapRows, 3);
  ASSERT_EQ(map->MapPageCount(), 2);
  ASSERT_LT(b, 1811);
  ASSERT_GE(c, 1811);

  EXPECT_EQ(map->FirstRowPage(Session), a);
  EXPECT_EQ(map->NextRowPage(Session, a), b);
  EXPECT_EQ(map->NextRowPage(Session, b), c);
  EXPECT_EQ(map->NextRowPage(Session, c), -1);
  EXPECT_EQ(map->LastRowPage(Session), c);
  EXPECT_EQ(map->PriorRowPage(Session, c), b);
  EXPECT_EQ(map->PriorRowPage(Session, b), a);
  EXPECT_EQ(map->PriorRowPage(Session, a), -1);

  EXPECT_EQ(map->GetRowCount(), 6);
  EXPECT_EQ(map->CountRowsBefore(Session, a), 0);
  EXPECT_EQ(map->CountRowsBefore(Session, b), 2);
  EXPECT_EQ(map->CountRowsBefore(Session, c), 3);
  EXPECT_EQ(map->CountRowsBefore(Session, c + 1), 6);

  struct TCase {
    Int64 Index;
    Integer PageNo;
    Word Ordinal;
  } cases[] = {{0, a, 0}, {1, a, 1}, {2, b, 0}, {3, c, 0}, {5, c, 2}, {6, -1, 0}, {-1, -1, 0}};
  for (const TCase& k : cases) {
    TZDRRecordID id;
    map->FindPageByRowIndex(Session, id, k.Index);
    EXPECT_EQ(id.PageNo, k.PageNo) << k.Index;
    if (k.PageNo >= 0) {
      EXPECT_EQ(id.PageItemNo, k.Ordinal) << k.Index;
    }
  }

  // A map page whose rows are all gone is skipped.
  map->ClearEntry(Session, c, false);
  EXPECT_EQ(map->LastRowPage(Session), b);
  EXPECT_EQ(map->NextRowPage(Session, b), -1);
}

TEST_F(TablePageMapTest, AnEmptyMapHasNoRows) {
  auto map = MakeMap();
  EXPECT_EQ(map->FirstRowPage(Session), -1);
  EXPECT_EQ(map->LastRowPage(Session), -1);
  EXPECT_EQ(map->GetRowCount(), 0);
  EXPECT_EQ(map->CountRowsBefore(Session, 0), -1);
  TZDRRecordID id;
  map->FindPageByRowIndex(Session, id, 0);
  EXPECT_EQ(id.PageNo, -1);
}

TEST_F(TablePageMapTest, FreeAllPagesGivesEveryPageBack) {
  const Integer usedBefore = UsedPages();
  auto map = MakeMap();
  for (Integer i = 0; i < 5; ++i) NewPage(*map, static_cast<Byte>(i % 4), 1);
  Table->Commit();
  ASSERT_GT(UsedPages(), usedBefore);
  map->FreeAllPages(Session);
  EXPECT_EQ(map->MapPageCount(), 0);
  EXPECT_EQ(map->DataPageLimit(), 0);
  EXPECT_EQ(map->GetRowCount(), 0);
  Table->Commit();
  EXPECT_EQ(UsedPages(), usedBefore);
}

TEST_F(TablePageMapTest, TheStreamFormRoundTripsWithThePages) {
  auto map = MakeMap();
  const Integer a = NewPage(*map, TablePageMapRows, 7);
  const Integer b = NewPage(*map, TablePageMapStringItems, 99);
  Table->Commit();
  TZDRMemoryStream stream;
  map->SaveToStream(stream);
  ASSERT_EQ(stream.Size(), 16);
  std::string bytes(16, '\0');
  stream.SetPosition(0);
  stream.Read(bytes.data(), 16);
  EXPECT_EQ(Int32At(bytes, 0), map->DataPageLimit());
  EXPECT_EQ(Int32At(bytes, 4), 1);
  EXPECT_EQ(Int32At(bytes, 8), map->MapPages()[0].MapPageNo);
  EXPECT_EQ(Int32At(bytes, 12), 7);

  auto again = MakeMap();
  stream.SetPosition(0);
  again->LoadFromStream(stream);
  EXPECT_EQ(again->MapPages(), map->MapPages());
  EXPECT_EQ(again->DataPageLimit(), map->DataPageLimit());
  EXPECT_EQ(ValueOf(*again, a), 7);
  EXPECT_EQ(ValueOf(*again, b), 99);
  EXPECT_EQ(StateOf(*again, b), TablePageMapStringItems);
  EXPECT_EQ(again->GetRowCount(), 7);
}

TEST_F(TablePageMapTest, ALoadThatCannotBeAMapChangesNothing) {
  auto map = MakeMap();
  map->AddMapPage(Session, 50);
  struct TCase {
    std::vector<Integer> Values;
    Integer Code;
  } cases[] = {
      {{}, 11773},
      {{1}, 11774},
      {{1, 1}, 11774},                 // one pair announced, none there
      {{1, -1}, 11774},
      {{1, 1, 60}, 11774},             // half a pair
      {{1812, 1, 60, 0}, 11773},       // one map page covers 1811 pages
      {{-1, 0}, 11773},
      {{1, 2, 60, 0, 60, 0}, 11775},   // a map page listed twice
      {{1, 1, -3, 0}, 11775},
  };
  for (const TCase& c : cases) {
    TZDRMemoryStream stream;
    for (Integer v : c.Values) {
      const std::string b = Int32Bytes(v);
      stream.Write(b.data(), 4);
    }
    stream.SetPosition(0);
    RaisedZDRError([&] { map->LoadFromStream(stream); }, c.Code);
    ASSERT_EQ(map->MapPageCount(), 1);
    EXPECT_EQ(map->MapPages()[0].MapPageNo, 50);
    EXPECT_EQ(map->DataPageLimit(), 0);
  }
}

// The search for a page with space answers the first fitting entry of a map
// page, tested sixteen at a time: against a plain model, entry by entry,
// over random pages (rows, continuations, string and BLOB items, and pages
// that are not the table's between them), random values including the edge
// ones, and thresholds below, at and above them. VX_PAGE_MAP_SEED replays
// another seed.
//
// Repeated requests (a table's row threshold and a few item sizes, as a run
// of inserts asks) let the search start past the blocks and map pages it
// found full; pages emptied, filled and given up between them must bring
// those back into the search.
struct TSearchModelMix {
  const char* Name;
  bool RepeatedRequests;
};

class TablePageMapSearchModel : public TablePageMapTest, public ::testing::WithParamInterface<TSearchModelMix> {};

TEST_P(TablePageMapSearchModel, FindingSpaceAnswersTheFirstFittingEntryAsAModelDoes) {
  const bool repeated = GetParam().RepeatedRequests;
  const char* seedText = std::getenv("VX_PAGE_MAP_SEED");
  const unsigned seed = seedText && *seedText ? static_cast<unsigned>(std::strtoul(seedText, nullptr, 10)) : 20261218;
  std::printf("page map search (%s): seed %u\n", GetParam().Name, seed);
  std::mt19937 random(seed);
  auto map = MakeMap(10);  // more retries than map pages: every map page is searched, the last one first
  struct TEntry {
    Byte State;
    Word Value;
  };
  std::map<Integer, TEntry> model;
  const Byte states[4] = {TablePageMapRows, TablePageMapRowContinuation, TablePageMapStringItems,
                          TablePageMapBLOBItems};
  const auto randomValue = [&](Byte State) -> Word {
    if (State == TablePageMapRowContinuation) return 0;
    const Word edges[5] = {0, 1, 39, 40, 4075};
    if (random() % 4 == 0) return edges[random() % 5];
    return static_cast<Word>(State == TablePageMapRows ? random() % 60 : random() % 4076);
  };
  const auto addPage = [&](Byte State) {
    const Word value = randomValue(State);
    const Integer no = NewPage(*map, State, value);
    model[no] = {State, value};
  };
  for (Integer i = 0; i < 70; ++i) {
    if (random() % 3 == 0) Reserve(1 + static_cast<Integer>(random() % 40));
    addPage(states[random() % 4]);
  }
  ASSERT_GE(map->MapPageCount(), 1);
  const Integer itemSizes[3] = {40, 300, 4075};
  for (int query = 0; query < (repeated ? 1500 : 400); ++query) {
    SCOPED_TRACE(query);
    // Values change now and then, as rows and items come and go.
    if (random() % (repeated ? 6 : 4) == 0) {
      auto it = model.begin();
      std::advance(it, static_cast<long>(random() % model.size()));
      if (it->second.State != TablePageMapRowContinuation) {
        it->second.Value = randomValue(it->second.State);
        map->SetPageValue(Session, it->first, it->second.State >= TablePageMapStringItems, it->second.Value);
      }
    }
    // A page given up: its entry is no page of the table any more.
    if (repeated && model.size() > 1 && random() % 40 == 0) {
      auto it = model.begin();
      std::advance(it, static_cast<long>(random() % model.size()));
      map->ClearEntry(Session, it->first, it->second.State != TablePageMapRows);
      model.erase(it);
    }
    const Byte wanted = states[random() % 4 == 0 ? 0 : 2 + random() % 2];
    Integer threshold = static_cast<Integer>(wanted == TablePageMapRows ? random() % 62 : random() % 4100);
    if (repeated && random() % 8 != 0)
      threshold = wanted == TablePageMapRows ? 40 : itemSizes[random() % 3];
    // The last map page first, then the others from the end, each from its
    // first entry on.
    Integer expected = -1;
    for (Integer position = map->MapPageCount() - 1; position >= 0 && expected < 0; --position)
      for (const auto& [no, entry] : model) {
        if (no / 1811 != position || entry.State != wanted) continue;
        const bool fits = wanted == TablePageMapRows ? entry.Value < threshold : entry.Value >= threshold;
        if (fits) {
          expected = no;
          break;
        }
      }
    Word value = 0;
    TZDRPage* page = map->FindPageWithSpace(Session, wanted, value, threshold);
    const Integer found = page->PageNo;
    Table->ReleasePage(page);
    if (expected >= 0) {
      ASSERT_EQ(found, expected) << "state " << int(wanted) << ", threshold " << threshold;
      ASSERT_EQ(value, model[expected].Value);
      continue;
    }
    ASSERT_EQ(value, 0xFFFF) << "state " << int(wanted) << ", threshold " << threshold << ": page " << found;
    ASSERT_EQ(model.count(found), 0u) << "a new page was asked for";
    Word newValue = 0;
    Byte newState = 0;
    map->GetPageEntry(Session, found, newValue, newState);
    ASSERT_EQ(newState, wanted);
    // The caller fills the new page and sets its value.
    newValue = randomValue(wanted);
    map->SetPageValue(Session, found, wanted >= TablePageMapStringItems, newValue);
    model[found] = {newState, newValue};
  }
}

INSTANTIATE_TEST_SUITE_P(Mixes, TablePageMapSearchModel,
                         ::testing::Values(TSearchModelMix{"random requests", false},
                                           TSearchModelMix{"repeated requests", true}),
                         [](const ::testing::TestParamInfo<TSearchModelMix>& Info) {
                           return Info.param.RepeatedRequests ? std::string("RepeatedRequests")
                                                              : std::string("RandomRequests");
                         });

}  // namespace
