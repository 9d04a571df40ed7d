/*
 * Keeps, for each data page number of a table, a 16-bit value (rows on a row page, free bytes on
 * an item page) and a two-bit state, spread over map pages by page number. A list in memory names
 * the map pages and holds a row total for each, so row walks and counts can pass a map page
 * without reading it. FindPageWithSpace looks for room with the help of per-block summaries and
 * falls back on AddDataPage, which writes the state alone; SetPageValue then supplies the value.
 * Both setters report to EntryChanged, which keeps the summaries true between searches.
 */
#include "engine/storage/disk/TablePageMap.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "engine/foundations/ByteCodec.h"
#include "engine/foundations/EngineMessages.h"
#include "engine/foundations/StreamRoutines.h"
#include "engine/foundations/ZDRException.h"
#include "engine/storage/disk/DiskPageManager.h"
#include "engine/storage/page/Caches.h"
#include "engine/storage/page/Page.h"
#include "engine/storage/page/PageArray.h"
#include "engine/storage/page/PageManager.h"
#include "engine/storage/table/DatabaseData.h"
#include "engine/storage/table/TableData.h"
#include "platform/rtl/Random.h"
#include "platform/rtl/Streams.h"

namespace {

Word EntryValue(const TZDRPage& MapPage, Integer Entry) noexcept { return GetWord(MapPage.GetData() + 2 * Entry); }

// Four states share a byte, the lowest entry in the lowest bits: entry 6 lies in the second state
// byte, shifted by 4.
Byte EntryState(const TZDRPage& MapPage, Word StateOffset, Integer Entry) noexcept {
  const Byte bits = MapPage.GetData()[StateOffset + Entry / 4];
  return static_cast<Byte>((bits >> (2 * (Entry % 4))) & 3);
}

// A row page with no rows left still counts here, since its value is 0 and not NoPage.
// Continuation pages do not count, as their state differs.
bool IsRowEntry(const TZDRPage& MapPage, Word StateOffset, Integer Entry) noexcept {
  return EntryValue(MapPage, Entry) != TablePageMapNoPage && EntryState(MapPage, StateOffset, Entry) == TablePageMapRows;
}

}  // namespace

void TZDRTablePagePin::ReleaseHeld() noexcept {
  try {
    // The member is emptied before the call, so a release that raises cannot be tried a second
    // time on the same page.
    FTable.ReleasePage(std::exchange(FPage, nullptr));
  } catch (...) {
    // Only a pin is lost: the page stays cached longer.
  }
}

// The checks follow the chain of pointers in order, because each later one goes through the
// pointer tested before it.
TZDRTablePageMapsManager::TZDRTablePageMapsManager(TZDRTableData* TableData, Integer RetryCount)
    : FTableData(TableData), FRandomSearchRetryCount(RetryCount) {
  if (TableData == nullptr) throw EZDRException(10500, SNilPointer);
  if (TableData->DatabaseData() == nullptr) throw EZDRException(10501, SNilPointer);
  const TZDRPageManager* manager = TableData->DatabaseData()->PageManager.get();
  if (manager == nullptr) throw EZDRException(10502, SNilPointer);
  // An entry costs 18 bits, 16 for its value and 2 for its state. A data area of 4000 bytes gives
  // 32000 / 18 = 1777 entries: 3554 bytes of values, then 445 bytes of states, 3999 in all.
  // Rounding down keeps the last, partly used state byte inside the page.
  FEntriesPerMapPage = static_cast<Word>(Integer(manager->PageDataSize) * 8 / 18);
  FStateOffset = static_cast<Word>(FEntriesPerMapPage * 2);
}

Integer TZDRTablePageMapsManager::State() const { return static_cast<Integer>(FTableData->ChangeStamp().ChangeCount); }

// Rows and row continuations share one cache state type. The setters also lean on the exception to
// refuse a state that does not fit two bits.
Integer TZDRTablePageMapsManager::StateTypeOf(Byte MapState) const {
  switch (MapState) {
    case TablePageMapStringItems:
      return TableStringItemStateType;
    case TablePageMapBLOBItems:
      return TableBLOBItemStateType;
    case TablePageMapRows:
    case TablePageMapRowContinuation:
      return TableRowPageStateType;
    default:
      throw std::logic_error("table page map state outside 0..3");
  }
}

// Only the last map page can be partly in use. With 1777 entries a page and a limit of 2000,
// position 1 ends at entry 2000 - 1 - 1777 = 222. The answer is negative when the limit does not
// reach into the page, and callers must take that as no entries.
Integer TZDRTablePageMapsManager::LastValidEntry(Integer Position) const noexcept {
  const Integer e = FEntriesPerMapPage;
  if (Position != MapPageCount() - 1) return e - 1;
  const Int64 last = Int64(FDataPageLimit) - 1 - Int64(Position) * e;
  return static_cast<Integer>(std::min<Int64>(last, e - 1));
}

// Position is not checked here, so callers must have tested it against the list. The page comes
// back held, which is why callers wrap it in a pin at once.
TZDRPage* TZDRTablePageMapsManager::ReadMapPage(Integer Session, Integer Position, bool ForModification) {
  return FTableData->GetPage(Session, FMapPages[Position].MapPageNo, TableMapPageStateType, State(), true,
                             ForModification);
}

// ---- the list ---------------------------------------------------------------------

void TZDRTablePageMapsManager::AddMapPage(Integer /*Session*/, Integer MapPageNo) {
  const Integer count = MapPageCount();
  if (count < 0) throw EZDRException::CreateFmt(10703, SInvalidPageNo, count);
  // The place in the list decides which data pages a map page describes, so one page listed twice
  // would have two ranges of data pages overwrite each other's entries.
  for (Integer i = 0; i < count; ++i) {
    if (FMapPages[i].MapPageNo == MapPageNo)
      throw EZDRException::CreateFmt(
          10480, "Error - cannot add table PFS page. PageCount = %d, No = %d, Item[No].PageNo = %d, PageNo = %d",
          count, i, FMapPages[i].MapPageNo, MapPageNo);
  }
  // Position p covers the data pages from p times the entries per page onwards. New pages
  // therefore go to the end; inserting or reordering would give existing entries other page
  // numbers. The row total starts at 0, to match a page whose values are all NoPage.
  FMapPages.push_back({MapPageNo, 0});
  // A position listed again after a failed set-up is a page of its own.
  if (FSummaries.size() >= FMapPages.size()) FSummaries[FMapPages.size() - 1] = TPositionSummary{};
}

// ---- entries ----------------------------------------------------------------------

void TZDRTablePageMapsManager::SetPageState(Integer Session, Integer PageNo, Byte NewState) {
  const Integer e = FEntriesPerMapPage;
  // Division rounds towards zero, so page -1 would land on position 0 and pass the test below;
  // negative numbers are turned into -1 explicitly.
  const Integer position = PageNo < 0 ? -1 : PageNo / e;
  if (position < 0 || position >= MapPageCount())
    throw EZDRException::CreateFmt(10512, "Invalid PageNo = %d, Count = %d", position, MapPageCount());
  // Called for its exception alone, before the map page is fetched for modification: a state above
  // 3 would spill into the bits of the neighbouring entries.
  StateTypeOf(NewState);
  TZDRTablePagePin page(*FTableData, ReadMapPage(Session, position, true));
  const Integer entry = PageNo % e;
  Byte& bits = page->GetData()[FStateOffset + entry / 4];
  const int shift = 2 * (entry % 4);
  // Clears the entry's two bits before setting them and leaves the other three entries of the byte
  // alone. For entry 6 and state 2 the shift is 4, so 2 goes into bits 4 and 5.
  bits = static_cast<Byte>((bits & ~(3 << shift)) | (NewState << shift));
  EntryChanged(Session, position, entry, EntryValue(*page, entry), NewState);
}

// Writes the value and, unless SkipTotal is set, carries the difference into the map page's row
// total. The total does not look at the entry's state, so a value that is not a row count must
// come with SkipTotal.
void TZDRTablePageMapsManager::SetPageValue(Integer Session, Integer PageNo, bool SkipTotal, Word NewValue) {
  const Integer e = FEntriesPerMapPage;
  const Integer position = PageNo < 0 ? -1 : PageNo / e;
  if (position < 0 || position >= MapPageCount())
    throw EZDRException::CreateFmt(10513, "Invalid PageNo = %d, Count = %d", position, MapPageCount());
  TZDRTablePagePin page(*FTableData, ReadMapPage(Session, position, true));
  Byte* slot = page->GetData() + 2 * (PageNo % e);
  // The old value has to be read before it is overwritten, as the total below moves by the
  // difference.
  const Word old = GetWord(slot);
  PutWord(slot, NewValue);
  EntryChanged(Session, position, PageNo % e, NewValue, EntryState(*page, FStateOffset, PageNo % e));
  if (SkipTotal) return;
  Integer& total = FMapPages[position].RowTotal;
  // NoPage counts as zero rows and must not enter the sum as 65535. Going from NoPage to 12 adds
  // 12, from 12 to 15 adds 3, and from 15 back to NoPage takes 15 off.
  if (old == TablePageMapNoPage && NewValue != TablePageMapNoPage)
    total += NewValue;
  else if (old != TablePageMapNoPage && NewValue == TablePageMapNoPage)
    total -= old;
  else if (old != TablePageMapNoPage)
    total += Integer(NewValue) - Integer(old);
}

void TZDRTablePageMapsManager::ClearEntry(Integer Session, Integer PageNo, bool SkipTotal) {
  // The state bits stay as they were; the value alone tells that no page is there.
  SetPageValue(Session, PageNo, SkipTotal, TablePageMapNoPage);
}

Word TZDRTablePageMapsManager::GetPageValue(Integer Session, Integer PageNo) {
  Word value = 0;
  Byte state = 0;
  GetPageEntry(Session, PageNo, value, state);
  return value;
}

void TZDRTablePageMapsManager::GetPageEntry(Integer Session, Integer PageNo, Word& Value, Byte& EntryStateOut) {
  const Integer e = FEntriesPerMapPage;
  const Integer position = PageNo < 0 ? -1 : PageNo / e;
  if (position < 0 || position >= MapPageCount())
    throw EZDRException::CreateFmt(10515, "Invalid PageNo = %d, Count = %d", position, MapPageCount());
  TZDRTablePagePin page(*FTableData, ReadMapPage(Session, position, false));
  Value = EntryValue(*page, PageNo % e);
  EntryStateOut = EntryState(*page, FStateOffset, PageNo % e);
}

// ---- new pages --------------------------------------------------------------------

void TZDRTablePageMapsManager::SetUpMapPages(Integer Session, Integer Needed) {
  // The state and the length of the list are taken before anything is allocated, so that a failure
  // part of the way through can shorten the list to what it was.
  const Integer state = State();
  const std::size_t listed = FMapPages.size();
  try {
    auto setUp = [&](TZDRPage& page) {
      Byte* buffer = page.GetBuffer();
      PutInt32(buffer + PageHeaderNextPageNoOffset, -1);
      PutInt32(buffer + PageHeaderObjectIDOffset, FTableData->GetTableID());
      PutWord(buffer + PageHeaderPageTypeOffset, PageTypeIDTablePFS);
      Byte* data = page.GetData();
      // Filling with 0xFF makes each value 65535, which is NoPage, so a new map page describes no
      // data pages.
      std::memset(data, 0xFF, FStateOffset);
      // The size rounds up to whole bytes: 1777 entries need 445 state bytes, the last of them
      // holding one entry.
      std::memset(data + FStateOffset, 0, (FEntriesPerMapPage + 3) / 4);
      AddMapPage(Session, page.PageNo);
    };
    if (Needed == 1) {
      // A single page comes from AllocPage already held. Several are allocated by number first and
      // then fetched one at a time, so that no more than one of them is pinned here.
      TZDRTablePagePin page(*FTableData, FTableData->AllocPage(Session, TableMapPageStateType, state, false));
      setUp(*page);
    } else {
      TZDRPageArray numbers(0, 1, 100);
      FTableData->AllocPages(numbers, Needed, false, Session, TableMapPageStateType, state, true);
      for (Integer i = 0; i < numbers.Count(); ++i) {
        TZDRTablePagePin page(*FTableData, FTableData->GetPage(Session, numbers.GetItem(i), TableMapPageStateType, state,
                                                          false, true));
        setUp(*page);
      }
    }
  } catch (...) {
    // The numbers stay in the cache's modification, which the caller
    // cancels; the list must not keep pages that are about to vanish.
    FMapPages.resize(listed);
    throw;
  }
}

// Allocates a data page and marks its state, extending the map first when the page number lies
// beyond it. The entry's value is not touched: while it is NoPage, searches, row walks and
// FreeAllPages pass the page by, so the caller has to follow with SetPageValue.
TZDRPage* TZDRTablePageMapsManager::AddDataPage(Integer Session, Byte NewState) {
  const Integer stateType = StateTypeOf(NewState);
  TZDRTablePagePin page(*FTableData, FTableData->AllocPage(Session, stateType, State(), false));
  const Integer pageNo = page->PageNo;
  // Both are remembered because setting the state can still fail after the map pages were added
  // and the limit was raised.
  const Integer oldLimit = FDataPageLimit;
  const std::size_t oldCount = FMapPages.size();
  try {
    if (pageNo >= FDataPageLimit) {
      const Int64 e = FEntriesPerMapPage;
      // This is the position of the page plus one, less the map pages already there. With 1777
      // entries a page and one map page, page 1777 gives (1777 + 1777) / 1777 - 1 = 1 more, while
      // page 1776 gives 0.
      const Int64 needed = (Int64(pageNo) + e) / e - MapPageCount();
      if (needed > 0) SetUpMapPages(Session, static_cast<Integer>(needed));
      // The limit must rise before the state is set, as it decides how far the searches and walks
      // look into the last map page.
      FDataPageLimit = pageNo + 1;
    }
    SetPageState(Session, pageNo, NewState);
  } catch (...) {
    FDataPageLimit = oldLimit;
    FMapPages.resize(oldCount);
    throw;
  }
  // From here on the pin belongs to the caller, who must release the page; on the failure path
  // above the pin gives it back by itself.
  return page.Take();
}

// Answers the first entry in From..To that has the wanted state and a fitting value, or -1. From
// must be a multiple of four, as the state word is read from byte j / 4 without a shift.
Integer TZDRTablePageMapsManager::SearchEntries(const TZDRPage& MapPage, Byte WantedState, Integer Threshold,
                                                Integer From, Integer To) const {
  const Integer last = To;
  // An entry fits when its value lies in [low, high]: a row page with fewer
  // rows than Threshold, an item page with at least Threshold bytes free;
  // NoPage (65535) lies outside both.
  Integer low = 0;
  Integer high = TablePageMapNoPage - 1;
  if (WantedState == TablePageMapRows)
    high = std::min(high, Threshold - 1);
  else
    low = std::max(low, Threshold);
  // Covers an empty range, a row threshold of 0 or less, and an item size above 65534. It also
  // makes sure that low and the span below fit a Word.
  if (last < 0 || low > high) return -1;
  // A search mostly meets full entries: sixteen are tested at a time without
  // branches (a subtraction and a comparison each, which the compiler does
  // side by side, and their states from one 32-bit word). The answer is the
  // first fitting entry, as one entry at a time would find it.
  const Byte* data = MapPage.GetData();
  const auto base = static_cast<Word>(low);
  const auto span = static_cast<Word>(high - low);
  // One unsigned comparison tests both bounds, since values below low wrap round to large ones.
  // With low 100 the span is 65434: value 40 becomes 65476 and fails, NoPage becomes 65435 and
  // fails, and 100 becomes 0 and fits.
  const auto fits = [&](Integer j) noexcept { return static_cast<Word>(GetWord(data + 2 * j) - base) <= span; };
  constexpr Integer Group = 16;
  Integer j = From;
  for (; j + Group - 1 <= last; j += Group) {
    Word values[Group];
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(values, data + 2 * j, sizeof values);
    } else {
      for (Integer k = 0; k < Group; ++k) values[k] = GetWord(data + 2 * (j + k));
    }
    // Bit 2k for entry j + k, where its two state bits lie too.
    Cardinal fitting = 0;
    for (Integer k = 0; k < Group; ++k)
      fitting |= static_cast<Cardinal>(static_cast<Word>(values[k] - base) <= span) << (2 * k);
    if (fitting == 0) continue;
    // Two state bits an entry, four entries a byte: an entry's state equals
    // the wanted one where both bits of the difference are clear.
    const Cardinal difference = GetCardinal(data + FStateOffset + j / 4) ^ (0x55555555u * WantedState);
    // Folding the high bit of each pair onto the low one leaves the verdict in bit 2k. The odd
    // bits hold leftovers, which the mask drops because fitting has none of them set.
    const Cardinal matching = fitting & ~(difference | (difference >> 1));
    // The lowest set bit is the first entry that fits; bit 10, for instance, stands for entry j +
    // 5.
    if (matching != 0) return j + std::countr_zero(matching) / 2;
  }
  // Takes the remainder of fewer than sixteen entries singly, so that nothing beyond To is tested.
  for (; j <= last; ++j)
    if (fits(j) && EntryState(MapPage, FStateOffset, j) == WantedState) return j;
  return -1;
}

// ---- search summaries ----------------------------------------------------------------

void TZDRTablePageMapsManager::DropSummaries() noexcept { FSummaries.clear(); }

// Has to run before a search uses the summaries. They hold for one undo count, one change count
// and one session, and any difference throws them all away; a summary session of -1 marks them as
// usable by whichever session asks.
void TZDRTablePageMapsManager::CheckSummaries(Integer Session) {
  const TZDRTableCache* cache = FTableData->Cache();
  const Cardinal undo = cache != nullptr ? cache->UndoCount() : 0;
  const Integer state = State();
  if (undo != FSummaryUndo || state != FSummaryState || (FSummarySession != -1 && FSummarySession != Session)) {
    FSummaries.clear();
    FSummaryUndo = undo;
    FSummaryState = state;
    FSummarySession = Session;
  }
  // Brings the summaries to the length of the list, which SearchPosition relies on when it indexes
  // them. Added positions start out with nothing known.
  FSummaries.resize(FMapPages.size());
}

// Keeps the summaries from promising too little after an entry changes. A bound that is too
// generous costs another look at a block, but one that is too strict would hide a page with room.
void TZDRTablePageMapsManager::EntryChanged(Integer Session, Integer Position, Integer Entry, Word Value,
                                            Byte EntryStateNow) noexcept {
  if (FSummarySession != Session) {
    // Summaries of the committed pages now describe this session's; those
    // of another session's changes cannot be trusted with these.
    if (FSummarySession != -1) {
      DropSummaries();
      return;
    }
    FSummarySession = Session;
  }
  // A position without a summary has nothing to correct; CheckSummaries gives it an empty one at
  // the next search.
  if (static_cast<std::size_t>(Position) >= FSummaries.size()) return;
  TPositionSummary& position = FSummaries[static_cast<std::size_t>(Position)];
  // The searches of the entry's state look at its block again.
  const Integer block = Entry / SummaryBlock;
  // The noted start moves back even if the new value would not fit the noted threshold, which is
  // harmless. NoPage can never satisfy a search, and continuation searches keep no start, so
  // neither moves it.
  if (Value != TablePageMapNoPage && EntryStateNow != TablePageMapRowContinuation) {
    Integer& start = position.Starts[StartIndex(EntryStateNow)].Start;
    start = std::min(start, block);
  }
  std::vector<TBlockSummary>& blocks = position.Blocks;
  if (blocks.empty()) return;
  // A bound only widens here, to take the entry's new value in: one that
  // a page filling up or going away leaves too wide costs a look at the
  // block, after which the search makes it exact again.
  TBlockSummary& summary = blocks[static_cast<std::size_t>(block)];
  if (!summary.Known || Value == TablePageMapNoPage) return;
  if (EntryStateNow == TablePageMapRows)
    summary.FewestRows = std::min(summary.FewestRows, Value);
  else if (EntryStateNow == TablePageMapStringItems)
    summary.MostStringFree = std::max<Integer>(summary.MostStringFree, Value);
  else if (EntryStateNow == TablePageMapBLOBItems)
    summary.MostBLOBFree = std::max<Integer>(summary.MostBLOBFree, Value);
}

// Carries the summaries over a change of the change count: taking on NewState keeps the next
// CheckSummaries from dropping them, and session -1 opens them to the other sessions. If the undo
// count has moved since they were built, they are dropped instead.
void TZDRTablePageMapsManager::NoteCommitted(Integer NewState) noexcept {
  const TZDRTableCache* cache = FTableData->Cache();
  const Cardinal undo = cache != nullptr ? cache->UndoCount() : 0;
  if (undo != FSummaryUndo) {
    DropSummaries();
    return;
  }
  FSummaryState = NewState;
  FSummarySession = -1;
}

// Computes the fewest rows and the most free string and BLOB bytes of one block from the page
// itself.
void TZDRTablePageMapsManager::SummarizeBlock(const TZDRPage& MapPage, Integer Block,
                                              TBlockSummary& Summary) const noexcept {
  const Integer first = Block * SummaryBlock;
  // The last block of a map page can be shorter, and reading a full one would run from the values
  // into the state bytes.
  const Integer count = std::min<Integer>(SummaryBlock, FEntriesPerMapPage - first);
  // The states first, then one pass without branches over the values in
  // 16-bit lanes, which the compiler does many entries at a time. A value
  // plus one wraps NoPage to 0, so that it never counts as free bytes.
  const Byte* data = MapPage.GetData();
  Word values[SummaryBlock] = {};
  Word states[SummaryBlock] = {};
  std::memcpy(values, data + 2 * first, static_cast<size_t>(2 * count));
  if constexpr (std::endian::native != std::endian::little)
    for (Integer k = 0; k < count; ++k) values[k] = GetWord(data + 2 * (first + k));
  // Lanes beyond the page's entries become NoPage, which is neutral for the minimum and, once it
  // wraps to 0, for both maxima as well.
  for (Integer k = count; k < SummaryBlock; ++k) values[k] = TablePageMapNoPage;
  const Byte* bits = data + FStateOffset + first / 4;
  for (Integer k = 0; k < count; ++k) states[k] = static_cast<Word>((bits[k / 4] >> (2 * (k % 4))) & 3);
  Word fewestRows = TablePageMapNoPage;
  Word mostString = 0;
  Word mostBLOB = 0;
  for (Integer k = 0; k < SummaryBlock; ++k) {
    const Word value = values[k];
    const Word plusOne = static_cast<Word>(value + 1);
    // The negated comparison is 0xFFFF for entries in other states and 0 for rows. Or-ing it in
    // turns the others into 65535, which never lowers the minimum.
    const Word rows = static_cast<Word>(value | static_cast<Word>(-static_cast<Word>(states[k] != TablePageMapRows)));
    // Here the mask works the other way round: entries in other states become 0, which never
    // raises the maximum.
    const Word string = static_cast<Word>(plusOne & static_cast<Word>(-static_cast<Word>(states[k] == TablePageMapStringItems)));
    const Word blob = static_cast<Word>(plusOne & static_cast<Word>(-static_cast<Word>(states[k] == TablePageMapBLOBItems)));
    fewestRows = rows < fewestRows ? rows : fewestRows;
    mostString = string > mostString ? string : mostString;
    mostBLOB = blob > mostBLOB ? blob : mostBLOB;
  }
  Summary.FewestRows = fewestRows;
  // Takes the added one off again, so -1 means no such page in the block, while 0 means there is
  // one without free bytes. The search asks for at least 0 and so skips a block with -1.
  Summary.MostStringFree = Integer(mostString) - 1;
  Summary.MostBLOBFree = Integer(mostBLOB) - 1;
  Summary.Known = true;
}

// Goes through the map page block by block, opening only the blocks whose bound allows a fit, and
// answers the entry or -1. CheckSummaries must have run for the current list. Continuation entries
// have no bounds, so their search reads from entry 0.
Integer TZDRTablePageMapsManager::SearchPosition(const TZDRPage& MapPage, Integer Position,
                                                 Byte WantedState, Integer Threshold) {
  const Integer last = LastValidEntry(Position);
  if (last < 0) return -1;
  if (WantedState == TablePageMapRowContinuation) return SearchEntries(MapPage, WantedState, Threshold, 0, last);
  // The bounds SearchEntries tests each entry against.
  const Integer low = WantedState == TablePageMapRows ? 0 : std::max<Integer>(0, Threshold);
  const Integer high = WantedState == TablePageMapRows ? std::min<Integer>(TablePageMapNoPage - 1, Threshold - 1)
                                                       : TablePageMapNoPage - 1;
  if (low > high) return -1;
  TPositionSummary& position = FSummaries[static_cast<std::size_t>(Position)];
  std::vector<TBlockSummary>& blocks = position.Blocks;
  if (blocks.empty()) blocks.resize(static_cast<std::size_t>((FEntriesPerMapPage + SummaryBlock - 1) / SummaryBlock));
  TSearchStart& start = position.Starts[StartIndex(WantedState)];
  // Every block the loop passes holds nothing for Threshold: the next
  // search of this or a more demanding request starts where it stopped.
  const auto noteStart = [&](Integer Block) noexcept {
    start.Start = Block;
    start.Threshold = Threshold;
  };
  // Blocks before this one were already found to have no room for a request that was no more
  // demanding.
  Integer b = SearchStart(Position, WantedState, Threshold);
  for (; b * SummaryBlock <= last; ++b) {
    TBlockSummary& summary = blocks[static_cast<std::size_t>(b)];
    if (!summary.Known) SummarizeBlock(MapPage, b, summary);
    const bool mayFit = WantedState == TablePageMapRows         ? summary.FewestRows <= high
                        : WantedState == TablePageMapStringItems ? summary.MostStringFree >= low
                                                                 : summary.MostBLOBFree >= low;
    if (!mayFit) continue;
    const Integer j =
        SearchEntries(MapPage, WantedState, Threshold, b * SummaryBlock, std::min(last, b * SummaryBlock + SummaryBlock - 1));
    if (j >= 0) {
      // The block that had the fit is noted, not the one after it, as it may hold further pages
      // with room.
      noteStart(b);
      return j;
    }
    // The bound was wider than the block: exact again from the page.
    SummarizeBlock(MapPage, b, summary);
  }
  // After a miss the start lies past the last valid entry, which lets FindPageWithSpace skip this
  // map page unread. A page added or emptied later pulls it back through EntryChanged.
  noteStart(b);
  return -1;
}

// Answers the first block worth searching. If 20 rows were noted at block 3, a search for fewer
// than 15 starts there too, but one for fewer than 30 starts at block 0, because the skipped
// blocks may hold pages with 20 to 29 rows.
Integer TZDRTablePageMapsManager::SearchStart(Integer Position, Byte WantedState, Integer Threshold) const noexcept {
  if (WantedState == TablePageMapRowContinuation || static_cast<std::size_t>(Position) >= FSummaries.size()) return 0;
  const TSearchStart& start = FSummaries[static_cast<std::size_t>(Position)].Starts[StartIndex(WantedState)];
  // A row page fits with fewer rows than Threshold, an item page with at
  // least Threshold bytes free: a block without room for the noted request
  // has none for a smaller row threshold or a larger item.
  const bool holds = WantedState == TablePageMapRows ? Threshold <= start.Threshold : Threshold >= start.Threshold;
  return holds ? start.Start : 0;
}

// Answers a held page that the caller must release, with its map value in Value. Value is NoPage
// for a newly added page, which tells the caller that the map has no value for it yet.
TZDRPage* TZDRTablePageMapsManager::FindPageWithSpace(Integer Session, Byte WantedState, Word& Value,
                                                      Integer Threshold, bool ForModification) {
  const Integer stateType = StateTypeOf(WantedState);
  const Integer count = MapPageCount();
  CheckSummaries(Session);
  // With enough tries for all map pages they are visited from last to first: 5 tries and 3 pages
  // give positions 2, 1, 0. Otherwise the last page is tried first and the rest at random, so a
  // page with room can be missed and a new one added all the same.
  const bool sequential = FRandomSearchRetryCount >= count;
  std::vector<bool> probed(sequential ? 0 : count, false);
  for (Integer a = 0; a < FRandomSearchRetryCount && count > 0; ++a) {
    Integer position;
    if (a == 0)
      position = count - 1;
    else if (sequential) {
      if (a >= count) break;
      position = count - a - 1;
    } else
      position = Random(2147483647) % count;
    if (!sequential) {
      // A position drawn again still uses up one of the tries, which keeps the loop bounded.
      if (probed[position]) continue;
      probed[position] = true;
    }
    // A map page whose every block is known to be without room is not read.
    if (WantedState != TablePageMapRowContinuation &&
        SearchStart(position, WantedState, Threshold) * SummaryBlock > LastValidEntry(position))
      continue;
    Integer entry;
    Word value;
    {
      // The inner scope ends the pin on the map page before the data page is fetched; the value is
      // copied out first for that reason.
      TZDRTablePagePin map(*FTableData, ReadMapPage(Session, position, false));
      entry = SearchPosition(*map, position, WantedState, Threshold);
      value = entry >= 0 ? EntryValue(*map, entry) : 0;
    }
    if (entry < 0) continue;
    // Turns position and entry back into a page number; with 1777 entries a page, position 1 and
    // entry 222 give page 1999.
    const Integer pageNo = static_cast<Integer>(Int64(position) * FEntriesPerMapPage + entry);
    TZDRPage* page = FTableData->GetPage(Session, pageNo, stateType, State(), true, ForModification);
    Value = value;
    return page;
  }
  TZDRPage* page = AddDataPage(Session, WantedState);
  Value = TablePageMapNoPage;
  return page;
}

void TZDRTablePageMapsManager::MarkDataPageModified(Integer Session, TZDRPage* Page, Byte WantedState,
                                                    const TZDRChangedBytes& Changed) {
  FTableData->MarkPageModified(Session, Page, StateTypeOf(WantedState), State(), &Changed);
}

// ---- row walks ----------------------------------------------------------------------

namespace {

// The first row entry of a map page from entry From on, going by Step (+1 or
// -1) and staying inside 0..Last; -1 when there is none.
Integer FindRowEntry(const TZDRPage& MapPage, Word StateOffset, Integer From, Integer Step, Integer Last) noexcept {
  // A backward walk may start beyond the entries in use, as PriorRowPage does when it steps to an
  // earlier map page, so the start is pulled back to the last valid one.
  if (Step < 0) From = std::min(From, Last);
  for (Integer j = From; j >= 0 && j <= Last; j += Step)
    if (IsRowEntry(MapPage, StateOffset, j)) return j;
  return -1;
}

}  // namespace

Integer TZDRTablePageMapsManager::FirstRowPage(Integer Session) {
  for (Integer position = 0; position < MapPageCount(); ++position) {
    // A total of 0 means that the map page has no rows, so it is passed without a read. The page
    // answered can still be an empty row page if others under the same map page have rows.
    if (FMapPages[position].RowTotal <= 0) continue;
    TZDRTablePagePin map(*FTableData, ReadMapPage(Session, position, false));
    const Integer j = FindRowEntry(*map, FStateOffset, 0, 1, LastValidEntry(position));
    if (j >= 0) return static_cast<Integer>(Int64(position) * FEntriesPerMapPage + j);
  }
  return -1;
}

Integer TZDRTablePageMapsManager::LastRowPage(Integer Session) {
  for (Integer position = MapPageCount() - 1; position >= 0; --position) {
    if (FMapPages[position].RowTotal <= 0) continue;
    TZDRTablePagePin map(*FTableData, ReadMapPage(Session, position, false));
    const Integer last = LastValidEntry(position);
    const Integer j = FindRowEntry(*map, FStateOffset, last, -1, last);
    if (j >= 0) return static_cast<Integer>(Int64(position) * FEntriesPerMapPage + j);
  }
  return -1;
}

// PageNo itself need not be a row page or in use; the walk begins at the entry after it. From the
// second map page on it begins at entry 0.
Integer TZDRTablePageMapsManager::NextRowPage(Integer Session, Integer PageNo) {
  if (PageNo < 0) return -1;
  const Integer e = FEntriesPerMapPage;
  // For the last entry of a map page this lies one past the end; FindRowEntry then finds nothing
  // and the loop moves on.
  Integer from = PageNo % e + 1;
  for (Integer position = PageNo / e; position < MapPageCount(); ++position, from = 0) {
    if (FMapPages[position].RowTotal <= 0) continue;
    TZDRTablePagePin map(*FTableData, ReadMapPage(Session, position, false));
    const Integer j = FindRowEntry(*map, FStateOffset, from, 1, LastValidEntry(position));
    if (j >= 0) return static_cast<Integer>(Int64(position) * e + j);
  }
  return -1;
}

Integer TZDRTablePageMapsManager::PriorRowPage(Integer Session, Integer PageNo) {
  if (PageNo < 0) return -1;
  const Integer e = FEntriesPerMapPage;
  Integer position = PageNo / e;
  if (position >= MapPageCount()) return -1;
  // Entry 0 gives -1 here, which ends the look at this map page at once and sends the walk to the
  // end of the one before.
  Integer from = PageNo % e - 1;
  for (; position >= 0; --position, from = e - 1) {
    if (FMapPages[position].RowTotal <= 0) continue;
    TZDRTablePagePin map(*FTableData, ReadMapPage(Session, position, false));
    const Integer j = FindRowEntry(*map, FStateOffset, from, -1, LastValidEntry(position));
    if (j >= 0) return static_cast<Integer>(Int64(position) * e + j);
  }
  return -1;
}

// ---- counting -------------------------------------------------------------------------

Int64 TZDRTablePageMapsManager::CountRowsBefore(Integer Session, Integer PageNo) {
  const Integer e = FEntriesPerMapPage;
  if (MapPageCount() <= 0 || PageNo < 0 || PageNo / e >= MapPageCount()) return -1;
  const Integer position = PageNo / e;
  Int64 rows = 0;
  for (Integer i = 0; i < position; ++i) rows += FMapPages[i].RowTotal;
  if (FMapPages[position].RowTotal <= 0) return rows;
  TZDRTablePagePin map(*FTableData, ReadMapPage(Session, position, false));
  // The bound is -1 when PageNo is the first entry of its map page, and the loop adds nothing.
  const Integer end = std::min(PageNo % e - 1, LastValidEntry(position));
  for (Integer j = 0; j <= end; ++j)
    if (IsRowEntry(*map, FStateOffset, j)) rows += EntryValue(*map, j);
  return rows;
}

// RowIndex counts from 0 in page order. If the first two row pages hold 10 and 5 rows, index 12
// gives the second page and item 2. PageNo stays -1 when there is no such row, and PageItemNo is
// then left alone.
void TZDRTablePageMapsManager::FindPageByRowIndex(Integer Session, TZDRRecordID& RecordID, Int64 RowIndex) {
  RecordID.PageNo = -1;
  if (RowIndex < 0) return;
  Int64 before = 0;
  for (Integer position = 0; position < MapPageCount(); ++position) {
    const Integer total = FMapPages[position].RowTotal;
    if (total <= 0) continue;
    // The totals decide which map page holds the row, so the ones before it are skipped without a
    // read.
    if (RowIndex >= before + total) {
      before += total;
      continue;
    }
    TZDRTablePagePin map(*FTableData, ReadMapPage(Session, position, false));
    const Integer last = LastValidEntry(position);
    for (Integer j = 0; j <= last; ++j) {
      if (!IsRowEntry(*map, FStateOffset, j)) continue;
      const Word value = EntryValue(*map, j);
      if (RowIndex < before + value) {
        RecordID.PageNo = static_cast<Integer>(Int64(position) * FEntriesPerMapPage + j);
        RecordID.PageItemNo = static_cast<Word>(RowIndex - before);
        return;
      }
      before += value;
    }
    // The map page holds fewer rows than its total claims.
    return;
  }
}

Int64 TZDRTablePageMapsManager::GetRowCount() const {
  // The sum is 64 bits wide because the Integer totals of several map pages can add up to more
  // than an Integer holds.
  Int64 rows = 0;
  for (const TZDRTableMapPage& page : FMapPages) rows += page.RowTotal;
  return rows;
}

bool TZDRTablePageMapsManager::HasRows() const noexcept {
  // The totals are counts, never below zero: one that is not zero is a row.
  for (const TZDRTableMapPage& page : FMapPages)
    if (page.RowTotal != 0) return true;
  return false;
}

// Collects the numbers of the data pages first and those of the map pages after them, then frees
// all in one call. The map pages have to be read before that call, as they are the only record
// here of which data pages exist.
void TZDRTablePageMapsManager::FreeAllPages(Integer Session) {
  std::vector<Integer> numbers;
  for (Integer position = 0; position < MapPageCount(); ++position) {
    TZDRTablePagePin map(*FTableData, ReadMapPage(Session, position, false));
    const Integer last = LastValidEntry(position);
    for (Integer j = 0; j <= last; ++j)
      if (EntryValue(*map, j) != TablePageMapNoPage)
        numbers.push_back(static_cast<Integer>(Int64(position) * FEntriesPerMapPage + j));
  }
  for (const TZDRTableMapPage& page : FMapPages) numbers.push_back(page.MapPageNo);
  if (!numbers.empty()) {
    TZDRPageArray pages(0, 1, 100);
    pages.SetCount(static_cast<Integer>(numbers.size()));
    for (std::size_t i = 0; i < numbers.size(); ++i) pages.SetItem(static_cast<Integer>(i), numbers[i]);
    FTableData->FreePages(pages, Session, TableRowPageStateType, State(), 0);
  }
  // The list is emptied only after the pages were freed; if the call raises, the map still
  // describes them.
  FMapPages.clear();
  FDataPageLimit = 0;
  DropSummaries();
}

// ---- stream form ------------------------------------------------------------------------

void TZDRTablePageMapsManager::LoadFromStream(TStream& Stream) {
  // Limit, count and then pairs of page number and row total must be read in the order
  // SaveToStream writes them.
  const Integer limit = ReadInt32(Stream, 11773);
  const Int64 at = Stream.Position();
  const Integer count = ReadInt32(Stream, 11774);
  // A count that the bytes left cannot hold, or a limit the map pages do not
  // cover, is no table's map: following it would read or free foreign pages.
  if (count < 0 || Int64(count) * 8 > Stream.Size() - Stream.Position())
    throw EZDRException::CreateFmt(11774, SInvalidStreamCount, count, at);
  if (limit < 0 || Int64(limit) > Int64(count) * FEntriesPerMapPage)
    throw EZDRException::CreateFmt(11773, SInvalidStreamCount, limit, at - 4);
  // The pairs go into a local vector, and the object takes them over only after the last check, so
  // a stream that is refused leaves the current map as it was.
  std::vector<TZDRTableMapPage> pages(static_cast<std::size_t>(count));
  for (TZDRTableMapPage& page : pages) {
    Byte b[8];
    ReadStreamBuffer(b, 8, Stream, 11775);
    page.MapPageNo = GetInt32(b);
    page.RowTotal = GetInt32(b + 4);
  }
  for (std::size_t i = 0; i < pages.size(); ++i)
    for (std::size_t k = 0; k <= i; ++k)
      if (pages[i].MapPageNo < 0 || (k < i && pages[k].MapPageNo == pages[i].MapPageNo))
        throw EZDRException::CreateFmt(11775, SInvalidStreamCount, pages[i].MapPageNo,
                                       at + 4 + Int64(i) * 8);
  FDataPageLimit = limit;
  FMapPages = std::move(pages);
  // The summaries belong to the previous list, and their positions would now be read as those of
  // other map pages.
  DropSummaries();
}

void TZDRTablePageMapsManager::PutBackList(Integer DataPageLimit, const std::vector<TZDRTableMapPage>& MapPages) {
  FMapPages = MapPages;
  FDataPageLimit = DataPageLimit;
  // Row totals and limit come back from the saved list, but the summaries were built on the
  // entries before that, so they have to be built anew.
  DropSummaries();
}

// Writes 8 bytes for limit and count and 8 for each map page, so two map pages make 24 bytes. The
// entries themselves stay in the map pages and are not part of the stream.
void TZDRTablePageMapsManager::SaveToStream(TStream& Stream) const {
  WriteInt32(Stream, FDataPageLimit, 11770);
  WriteInt32(Stream, MapPageCount(), 11771);
  for (const TZDRTableMapPage& page : FMapPages) {
    Byte b[8];
    PutInt32(b, page.MapPageNo);
    PutInt32(b + 4, page.RowTotal);
    WriteStreamBuffer(b, 8, Stream, 11772);
  }
}
