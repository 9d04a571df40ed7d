// The page map of one disk table.
//
// A disk table owns no contiguous range of pages: its row and item pages lie
// anywhere in the database file. The map tells, for every page number of the
// database, whether the page is the table's, what it holds and one 16-bit
// number for it (the rows of a row page, the free bytes of an item page), so
// that space for a new row or item is found, rows are walked and counted, and
// record numbers are turned into pages without reading the data pages.
//
// The map lives in map pages (page type 13) of the database file. With E
// entries per map page (the data bytes of a page times 8, divided by the 18
// bits an entry costs), the map page at position i of the list covers the
// database pages i * E .. i * E + E - 1. A map page's data holds E values
// (unsigned 16, 65535 = not the table's) and then E two-bit states, four to a
// byte, entry 0 in the lowest bits:
//   0 row page or first page of a large row   value: its rows (1 for a large row)
//   1 continuation page of a large row        value: 0
//   2 page of string items                    value: free bytes
//   3 page of BLOB items                      value: free bytes
//
// The list stays in the order of the ranges it covers: a new map page is
// always appended, whatever its page number, so a low page number reused for
// a new map page never shifts the coverage of the map pages already listed.
//
// Every page goes through the table's page cache under the table's
// ChangeCount as state. Pages answered by AddDataPage and FindPageWithSpace
// are pinned and open for modification; the caller fills and releases them.
// Every other operation releases what it reads. No locks of its own: the
// table data serialises the changes of a table.
#pragma once

#include <utility>
#include <vector>

#include "engine/storage/records/RecordBuffers.h"
#include "platform/rtl/Types.h"

class TStream;
class TZDRPage;
class TZDRTableData;
struct TZDRChangedBytes;

// Value of an entry whose page is not the table's.
inline constexpr Word TablePageMapNoPage = 0xFFFF;

// Map states of the entries.
inline constexpr Byte TablePageMapRows = 0;
inline constexpr Byte TablePageMapRowContinuation = 1;
inline constexpr Byte TablePageMapStringItems = 2;
inline constexpr Byte TablePageMapBLOBItems = 3;

// Cache state types of the pages the map describes and of map pages.
inline constexpr Integer TableRowPageStateType = 7;
inline constexpr Integer TableMapPageStateType = 9;
inline constexpr Integer TableStringItemStateType = 10;
inline constexpr Integer TableBLOBItemStateType = 11;

// One pin of a page of the table's cache, dropped when the holder goes
// unless the page is handed on.
class TZDRTablePagePin {
public:
  TZDRTablePagePin(TZDRTableData& Table, TZDRPage* Page) noexcept : FTable(Table), FPage(Page) {}
  ~TZDRTablePagePin() { Release(); }
  TZDRTablePagePin(const TZDRTablePagePin&) = delete;
  TZDRTablePagePin& operator=(const TZDRTablePagePin&) = delete;

  TZDRPage* operator->() const noexcept { return FPage; }
  TZDRPage& operator*() const noexcept { return *FPage; }
  TZDRPage* Get() const noexcept { return FPage; }
  // Hands the page on, pinned.
  TZDRPage* Take() noexcept { return std::exchange(FPage, nullptr); }
  // Drops the pin held and holds Page's.
  void Reset(TZDRPage* Page) noexcept {
    Release();
    FPage = Page;
  }
  // Releasing only drops a pin; a failure leaves a page cached longer and is
  // not raised. Inline: most pins a row read makes hold nothing at the end.
  void Release() noexcept {
    if (FPage != nullptr) ReleaseHeld();
  }

private:
  void ReleaseHeld() noexcept;
  TZDRTableData& FTable;
  TZDRPage* FPage;
};

struct TZDRTableMapPage {
  Integer MapPageNo = -1;
  // Sum of the values of the state-0 entries of the map page.
  Integer RowTotal = 0;
  friend bool operator==(const TZDRTableMapPage&, const TZDRTableMapPage&) = default;
};

class TZDRTablePageMapsManager {
public:
  // 10500, 10501, 10502 "Nil pointer occured" without table data, without
  // its database data, or without the database's page manager.
  TZDRTablePageMapsManager(TZDRTableData* TableData, Integer RetryCount);
  TZDRTablePageMapsManager(const TZDRTablePageMapsManager&) = delete;
  TZDRTablePageMapsManager& operator=(const TZDRTablePageMapsManager&) = delete;

  // Appends the map page to the list with RowTotal 0: it covers the range
  // after the last listed one. 10703 for a negative MapPageCount, 10480 for a
  // page already listed.
  void AddMapPage(Integer Session, Integer MapPageNo);

  // 10512 (state), 10513 (value) for a page no map page covers. Unless
  // SkipTotal, the RowTotal of the map page follows the value.
  void SetPageState(Integer Session, Integer PageNo, Byte State);
  void SetPageValue(Integer Session, Integer PageNo, bool SkipTotal, Word NewValue);
  void ClearEntry(Integer Session, Integer PageNo, bool SkipTotal);
  // 10515 for an uncovered page.
  Word GetPageValue(Integer Session, Integer PageNo);
  void GetPageEntry(Integer Session, Integer PageNo, Word& Value, Byte& State);

  // A new page of the table with the map state State (its value is left for
  // the caller), and the map pages its number needs. A failure while a new
  // map page is set up is raised, with the map as it was before the call;
  // the caller cancels its change.
  TZDRPage* AddDataPage(Integer Session, Byte State);
  // A page of the state with room: for rows a value below Threshold, for
  // items a value of at least Threshold. The last map page is probed first,
  // then up to RandomSearchRetryCount map pages in all (in turn from the end
  // when there are no more than that, else at random). Value is the entry's
  // value, or 65535 for a new page from AddDataPage when none was found.
  // Without ForModification a page found with room is answered as read
  // (a new one is the modification's all the same): the caller marks it
  // with MarkDataPageModified before it writes, naming the bytes it writes.
  TZDRPage* FindPageWithSpace(Integer Session, Byte State, Word& Value, Integer Threshold,
                              bool ForModification = true);
  void MarkDataPageModified(Integer Session, TZDRPage* Page, Byte State, const TZDRChangedBytes& Changed);

  // The table's change stamp moved by this process's own commit of the
  // pages the search summaries describe: they stay good under the new one.
  void NoteCommitted(Integer NewState) noexcept;

  // Row pages (state 0) in page-number order; -1 when there is none.
  Integer FirstRowPage(Integer Session);
  Integer LastRowPage(Integer Session);
  Integer NextRowPage(Integer Session, Integer PageNo);
  Integer PriorRowPage(Integer Session, Integer PageNo);
  // Rows in the row pages below PageNo; -1 for a page beyond the map.
  Int64 CountRowsBefore(Integer Session, Integer PageNo);
  // The row page holding row RowIndex (from 0) and the row's ordinal in it,
  // as PageItemNo; PageNo -1 when the table has not that many rows.
  void FindPageByRowIndex(Integer Session, TZDRRecordID& RecordID, Int64 RowIndex);
  Int64 GetRowCount() const;
  // GetRowCount() != 0, from the first map page with rows on.
  bool HasRows() const noexcept;
  // Frees every page of the table and every map page; the map is then empty.
  void FreeAllPages(Integer Session);

  // DataPageLimit, MapPageCount, then MapPageNo and RowTotal per map page
  // (signed 32, little-endian). Loading refuses a list that cannot be the
  // map of a table (11774) and changes nothing when it fails; stream errors
  // 11773 to 11775 reading and 11770 to 11772 writing.
  void LoadFromStream(TStream& Stream);
  void SaveToStream(TStream& Stream) const;
  // The list as MapPages and DataPageLimit answered it before: how a row
  // change that failed gives back the map's counters it had at its start.
  void PutBackList(Integer DataPageLimit, const std::vector<TZDRTableMapPage>& MapPages);

  TZDRTableData* TableData() const noexcept { return FTableData; }
  Word EntriesPerMapPage() const noexcept { return FEntriesPerMapPage; }
  Word StateOffset() const noexcept { return FStateOffset; }
  Integer RandomSearchRetryCount() const noexcept { return FRandomSearchRetryCount; }
  Integer DataPageLimit() const noexcept { return FDataPageLimit; }
  Integer MapPageCount() const noexcept { return static_cast<Integer>(FMapPages.size()); }
  const std::vector<TZDRTableMapPage>& MapPages() const noexcept { return FMapPages; }

private:
  Integer State() const;
  Integer StateTypeOf(Byte State) const;
  // The highest entry of map position Position that may describe a page;
  // -1 when none may.
  Integer LastValidEntry(Integer Position) const noexcept;
  TZDRPage* ReadMapPage(Integer Session, Integer Position, bool ForModification);
  void SetUpMapPages(Integer Session, Integer Needed);
  // The first fitting entry of From .. To (From a multiple of 16).
  Integer SearchEntries(const TZDRPage& MapPage, Byte State, Integer Threshold, Integer From, Integer To) const;
  // The first fitting entry of a map position, as SearchEntries over all of
  // it would answer, skipping the blocks its summary rules out; the
  // summaries checked first (CheckSummaries).
  Integer SearchPosition(const TZDRPage& MapPage, Integer Position, Byte State, Integer Threshold);

  // A search summary: per block of SummaryBlock entries of a map page,
  // bounds of the fewest rows of its row pages and of the most free bytes of
  // its string and of its BLOB item pages, so that a search skips the
  // blocks where nothing can fit. A block is computed from the map page when
  // a search first reaches it; a changed entry only widens its bounds, and a
  // search that finds nothing in a block the bounds let in computes it again.
  // The summaries describe
  // the pages as one session sees them under one change stamp: an undo of
  // the cache's modification, a stamp this process did not commit, another
  // session, or a map loaded anew drops them all.
  static constexpr Integer SummaryBlock = 64;
  struct TBlockSummary {
    bool Known = false;
    Word FewestRows = TablePageMapNoPage;  // NoPage: no row page
    Integer MostStringFree = -1;           // -1: no such item page
    Integer MostBLOBFree = -1;
  };
  // Where a search of a map position starts, per wanted state (rows, string
  // items, BLOB items): no block below Start holds an entry that fits a
  // request of Threshold, nor one that asks for more room. A table filled in
  // order meets full blocks first at every insert; the start steps over
  // them without a look, and over a full map page without reading it. An
  // entry that changes below the start of its state moves that start back
  // to its block; only an entry of that state can fit.
  struct TSearchStart {
    Integer Start = 0;
    Integer Threshold = 0;
  };
  struct TPositionSummary {
    std::vector<TBlockSummary> Blocks;
    TSearchStart Starts[3];
  };
  static Integer StartIndex(Byte State) noexcept { return State == TablePageMapRows ? 0 : State - 1; }
  // The block the search of Position for State and Threshold starts at.
  Integer SearchStart(Integer Position, Byte State, Integer Threshold) const noexcept;
  void CheckSummaries(Integer Session);
  void DropSummaries() noexcept;
  void EntryChanged(Integer Session, Integer Position, Integer Entry, Word Value, Byte EntryStateNow) noexcept;
  void SummarizeBlock(const TZDRPage& MapPage, Integer Block, TBlockSummary& Summary) const noexcept;

  TZDRTableData* FTableData;
  Word FEntriesPerMapPage;
  Word FStateOffset;
  Integer FRandomSearchRetryCount;
  Integer FDataPageLimit = 0;
  std::vector<TZDRTableMapPage> FMapPages;
  std::vector<TPositionSummary> FSummaries;  // per map position
  Integer FSummarySession = -1;  // -1: the committed pages, for any session
  Integer FSummaryState = 0;
  Cardinal FSummaryUndo = 0;
};
