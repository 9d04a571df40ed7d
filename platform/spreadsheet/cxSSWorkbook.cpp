/*
 * Holds a workbook's pages, cells, styles and palette, carries out edits on them and keeps formula
 * values current. An edit writes to the pages through TEdit, whose Take makes a history step;
 * Finish stores that step, raises the change events and hands the changed cells to CellsChanged.
 * From there Calculate finds the dependent formulas through TDependencies and computes each after
 * those it reads, unless an update batch or switched-off calculation holds it back. Undo and redo
 * enter through Apply and join the same path without adding history. Edits name a page by index,
 * formulas and the dependency index by its lasting id.
 */
#include "platform/spreadsheet/cxSSWorkbook.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>
#include <utility>

#include "platform/rtl/DateTime.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unicode.h"

namespace {

using TCellId = std::uint64_t;

// A cell's identity across the workbook: the page id in the high 32 bits, the cell key in the low
// 32. Page 2 with key 5 gives 0x200000005, so sorting ids orders them by page first and by key
// within a page.
TCellId CellId(Integer page, TcxSSCellKey key) { return (static_cast<TCellId>(page) << 32) | key; }
Integer IdPage(TCellId id) { return static_cast<Integer>(id >> 32); }
TcxSSCellKey IdKey(TCellId id) { return static_cast<TcxSSCellKey>(id & 0xFFFFFFFFu); }

using TCellMap = std::map<TcxSSCellKey, TcxSSCell>;

// Calls Visit for the stored cells of Range, row by row.
template <typename Map, typename Visit>
void ForRange(Map& cells, const TcxSSRange& r, Visit visit) {
  // An invalid range visits nothing. Visit must not add or erase cells of the map, as the walk
  // holds iterators into it; callers that change cells collect the keys first.
  if (!r.IsValid()) return;
  auto it = cells.lower_bound(cxSSCellKey(r.Top, r.Left));
  const auto end = cells.upper_bound(cxSSCellKey(r.Bottom, r.Right));
  for (; it != end; ++it) {
    const Integer col = cxSSKeyCol(it->first);
    // The keys between the two corners also take in cells beside the range, so the walk jumps over
    // them: left of the range to its first column in the same row, right of it to that column in
    // the next row. A cell right of the range can only turn up above the bottom row, since the end
    // bound cuts that row at r.Right, so neither jump passes the end.
    if (col < r.Left) {
      it = cells.lower_bound(cxSSCellKey(cxSSKeyRow(it->first), r.Left));
      if (it == end) break;
    } else if (col > r.Right) {
      it = cells.lower_bound(cxSSCellKey(cxSSKeyRow(it->first) + 1, r.Left));
      if (it == end) break;
    }
    // A jump may land on a cell that is still outside the columns, for instance when the row
    // sought holds nothing within the range, so the column is tested again before the visit.
    if (cxSSKeyCol(it->first) >= r.Left && cxSSKeyCol(it->first) <= r.Right) visit(*it);
  }
}

void CheckRange(const TcxSSRange& r) {
  if (!r.IsValid()) throw EcxSSError("The cell range is outside the sheet");
}

void CheckCell(Integer row, Integer col) {
  if (row < 0 || row > cxSSMaxRow || col < 0 || col > cxSSMaxCol) throw EcxSSError("The cell is outside the sheet");
}

const std::array<Cardinal, cxSSPaletteSize> kDefaultPalette = {
    0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF,
    0x800000, 0x008000, 0x000080, 0x808000, 0x800080, 0x008080, 0xC0C0C0, 0x808080,
    0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF, 0x660066, 0xFF8080, 0x0066CC, 0xCCCCFF,
    0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000, 0x008080, 0x0000FF,
    0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99, 0x99CCFF, 0xFF99CC, 0xCC99FF, 0xFFCC99,
    0x3366FF, 0x33CCCC, 0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699, 0x969696,
    0x003366, 0x339966, 0x003300, 0x333300, 0x993300, 0x993366, 0x333399, 0x333333,
};

// Sort order of a cell's value: numbers, texts, Booleans, errors, empty.
int SortRank(const TcxSSValue& v) {
  switch (v.Kind) {
    case TcxSSValueKind::Number: return 0;
    case TcxSSValueKind::Text: return 1;
    case TcxSSValueKind::Boolean: return 2;
    case TcxSSValueKind::Error: return 3;
    case TcxSSValueKind::Empty: return 4;
  }
  return 4;
}

// Values of different kinds order by SortRank alone. Within a kind, texts compare by
// WideCompareText, which ignores case, errors by their code and the rest by Number.
int SortCompare(const TcxSSValue& a, const TcxSSValue& b) {
  const int ra = SortRank(a), rb = SortRank(b);
  if (ra != rb) return ra < rb ? -1 : 1;
  if (a.Kind == TcxSSValueKind::Text) return WideCompareText(a.Text, b.Text);
  if (a.Kind == TcxSSValueKind::Error) return a.Error < b.Error ? -1 : a.Error > b.Error ? 1 : 0;
  return a.Number < b.Number ? -1 : a.Number > b.Number ? 1 : 0;
}

}  // namespace

// ---- pages ----------------------------------------------------------------

const TcxSSCell* TcxSSPage::Cell(Integer row, Integer col) const {
  // Null means either that the place is outside the sheet or that nothing is stored there; callers
  // treat both as an empty cell. The pointer goes stale when the cell is erased, which TEdit::Set
  // can do.
  if (row < 0 || row > cxSSMaxRow || col < 0 || col > cxSSMaxCol) return nullptr;
  const auto it = FCells.find(cxSSCellKey(row, col));
  return it == FCells.end() ? nullptr : &it->second;
}

// Only widths that differ from the default are stored, so a column missing from the map has the
// default width. RowHeight works the same way.
Integer TcxSSPage::ColumnWidth(Integer col) const {
  const auto it = FLayout.ColumnWidths.find(col);
  return it == FLayout.ColumnWidths.end() ? cxSSDefaultColumnWidth : it->second;
}

Integer TcxSSPage::RowHeight(Integer row) const {
  const auto it = FLayout.RowHeights.find(row);
  return it == FLayout.RowHeights.end() ? cxSSDefaultRowHeight : it->second;
}

// Returns the first merge that contains the cell. MergeCells drops every merge a new one touches,
// so merges made there never overlap and the first is the only one. The pointer lasts until the
// list of merges changes.
const TcxSSRange* TcxSSPage::MergeAt(Integer row, Integer col) const {
  for (const TcxSSRange& m : FLayout.Merges)
    if (m.Contains(row, col)) return &m;
  return nullptr;
}

// Keys sort by row first, so the last key gives the last row at once, while the last column needs
// a pass over all cells. Cells that hold only a style count too. On an empty page the outputs are
// left as they were.
bool TcxSSPage::DataArea(Integer& lastRow, Integer& lastCol) const {
  if (FCells.empty()) return false;
  lastRow = cxSSKeyRow(FCells.rbegin()->first);
  lastCol = 0;
  for (const auto& [key, cell] : FCells) lastCol = std::max(lastCol, cxSSKeyCol(key));
  return true;
}

// ---- the dependency index -----------------------------------------------

// Which formula cells read which cells. A range of few cells is listed cell
// by cell; a larger one is kept whole and checked against each change.
struct TcxSSWorkbook::TDependencies {
  // Largest area, in cells, that is listed cell by cell: an 8 by 8 block still is, 65 cells are
  // kept whole in Wide.
  static constexpr Integer kSmallRange = 64;
  // Cleared whenever pages or formulas change; Calculate rebuilds the index when it finds this
  // false.
  bool Valid = false;
  // From a cell that is read to the formula cells reading it. Empty cells have entries as well, so
  // that filling one reaches its readers. A reader may be listed twice if its formula names the
  // cell twice.
  std::unordered_map<TCellId, std::vector<TCellId>> Readers;
  struct TWide {
    TCellId Reader;
    Integer Page;
    TcxSSRange Range;
  };
  std::vector<TWide> Wide;
  // Formulas that must be computed at every calculation, whatever has changed.
  std::vector<TCellId> Volatile;
  std::vector<TCellId> Formulas;

  // Builds the index from nothing by visiting the precedents of every formula on the given pages.
  // Pages enter by id, so the index does not depend on their order.
  void Build(const std::vector<std::shared_ptr<TcxSSPage>>& pages) {
    Readers.clear();
    Wide.clear();
    Volatile.clear();
    Formulas.clear();
    for (const auto& page : pages)
      for (const auto& [key, cell] : page->Cells()) {
        if (cell.Kind != TcxSSCellKind::Formula || !cell.Formula) continue;
        const TCellId reader = CellId(page->Id(), key);
        Formulas.push_back(reader);
        if (cxSSIsVolatile(*cell.Formula)) Volatile.push_back(reader);
        cxSSVisitPrecedents(*cell.Formula, page->Id(), [&](Integer p, const TcxSSRange& r) {
          if (!r.IsValid()) return;
          // The product is taken in 64 bits, as the area of a range spanning many rows and columns
          // may not fit an Integer.
          const Int64 area = static_cast<Int64>(r.Right - r.Left + 1) * (r.Bottom - r.Top + 1);
          if (area > kSmallRange) {
            Wide.push_back(TWide{reader, p, r});
            return;
          }
          for (Integer row = r.Top; row <= r.Bottom; ++row)
            for (Integer col = r.Left; col <= r.Right; ++col) Readers[CellId(p, cxSSCellKey(row, col))].push_back(reader);
        });
      }
    Valid = true;
  }
};

// ---- one edit ---------------------------------------------------------------

// Collects the cells and layouts an edit changes, each with its state before
// the edit, and makes the history step of it.
class TcxSSWorkbook::TEdit {
public:
  explicit TEdit(TcxSSWorkbook& book) : FBook(book) {}

  // Writes the cell to the page at once and records it. The first call for a cell keeps its state
  // before the edit; later calls only replace After, so a cell set twice still makes one change.
  // Nothing is rolled back if the edit is abandoned before Take, so work that can throw belongs
  // before the write.
  void Set(const std::shared_ptr<TcxSSPage>& page, TcxSSCellKey key, std::optional<TcxSSCell> after) {
    const TCellId id = CellId(page->Id(), key);
    auto found = FIndex.find(id);
    if (found == FIndex.end()) {
      TcxSSCellChange change;
      change.Page = page;
      change.Key = key;
      const auto it = page->FCells.find(key);
      if (it != page->FCells.end()) change.Before = it->second;
      // The index is taken before the push, so it is the place the new change is about to get.
      found = FIndex.emplace(id, FStep.Cells.size()).first;
      FStep.Cells.push_back(std::move(change));
    }
    // A cell with no content and the default style is the same as no cell, so it is erased. This
    // keeps the map down to cells that matter.
    if (after && !after->HasContent() && after->Style == 0) after.reset();
    FStep.Cells[found->second].After = after;
    if (after) page->FCells[key] = *after;
    else page->FCells.erase(key);
  }

  // Remembers the pages' cells before a change that moves many of them.
  void SnapshotCells(const std::shared_ptr<TcxSSPage>& page) { FCellsBefore.emplace_back(page, page->FCells); }
  // Must be called before the layout is touched. Only the first call for a page counts, as a later
  // one would record a layout already changed; After stays blank until Take.
  void SnapshotLayout(const std::shared_ptr<TcxSSPage>& page) {
    for (const auto& change : FStep.Layouts)
      if (change.Page == page) return;
    FStep.Layouts.push_back(TcxSSLayoutChange{page, page->FLayout, {}});
  }
  // Keeps the page list and active index from before the change. The list shares ownership, so a
  // deleted page lives on in the history and undo can bring it back with its cells.
  void SnapshotPages() {
    if (!FStep.Pages) FStep.Pages = TcxSSPagesChange{FBook.FPages, {}, FBook.FActivePage, 0};
  }

  // Closes the edit: fills in the states after it, then drops whatever ended up as it began, so an
  // edit without effect yields an empty step that Finish ignores. Call it once and last, because
  // the step is moved out and the positions in FIndex no longer hold.
  TcxSSHistoryStep Take() {
    for (auto& [page, before] : FCellsBefore) Diff(page, before);
    FCellsBefore.clear();
    std::erase_if(FStep.Cells, [](const TcxSSCellChange& c) { return c.Before == c.After; });
    for (auto& change : FStep.Layouts) change.After = change.Page->FLayout;
    std::erase_if(FStep.Layouts, [](const TcxSSLayoutChange& c) { return c.Before == c.After; });
    if (FStep.Pages) {
      FStep.Pages->After = FBook.FPages;
      FStep.Pages->ActiveAfter = FBook.FActivePage;
      if (FStep.Pages->Before == FStep.Pages->After) FStep.Pages.reset();
    }
    return std::move(FStep);
  }

private:
  TcxSSWorkbook& FBook;
  TcxSSHistoryStep FStep;
  // Where in FStep.Cells the change of a cell stands, for cells recorded through Set.
  std::unordered_map<TCellId, std::size_t> FIndex;
  std::vector<std::pair<std::shared_ptr<TcxSSPage>, TCellMap>> FCellsBefore;

  // Walks both maps in key order, as in a merge. With keys 1 and 3 before and 1 and 2 after, it
  // compares cell 1, records 2 as added and then 3 as removed. A cell present in both is recorded
  // only if it differs.
  void Diff(const std::shared_ptr<TcxSSPage>& page, const TCellMap& before) {
    const TCellMap& after = page->FCells;
    auto record = [&](TcxSSCellKey key, const TcxSSCell* b, const TcxSSCell* a) {
      if (FIndex.count(CellId(page->Id(), key)) != 0) return;  // recorded cell by cell already
      TcxSSCellChange change;
      change.Page = page;
      change.Key = key;
      if (b != nullptr) change.Before = *b;
      if (a != nullptr) change.After = *a;
      FStep.Cells.push_back(std::move(change));
    };
    auto b = before.begin();
    auto a = after.begin();
    while (b != before.end() || a != after.end()) {
      if (a == after.end() || (b != before.end() && b->first < a->first)) {
        record(b->first, &b->second, nullptr);
        ++b;
      } else if (b == before.end() || a->first < b->first) {
        record(a->first, nullptr, &a->second);
        ++a;
      } else {
        if (!(a->second == b->second)) record(a->first, &b->second, &a->second);
        ++a;
        ++b;
      }
    }
  }
};

// ---- the workbook -----------------------------------------------------------

TcxSSWorkbook::TcxSSWorkbook()
    : FPalette(kDefaultPalette),
      FDependencies(std::make_unique<TDependencies>()),
      FHistory([this](const TcxSSHistoryStep& step, bool undo) { Apply(step, undo); }) {
  // Style 0 is the default style and must exist before any cell or page is used, since Style falls
  // back to it.
  FStyles.emplace_back();
  SetPages({NewPage(0)}, 0);
}

// Defined here because the unique_ptr can only destroy TDependencies where that type is complete.
TcxSSWorkbook::~TcxSSWorkbook() = default;

const std::array<Cardinal, cxSSPaletteSize>& TcxSSWorkbook::DefaultPalette() { return kDefaultPalette; }

// Makes a page without adding it to the workbook. Ids count up and are not handed out again after
// a deletion, so a page restored by undo still has the id that formulas and history know. The
// caption search starts after count: with two pages it tries "Page 3", then "Page 4" if that is
// taken.
std::shared_ptr<TcxSSPage> TcxSSWorkbook::NewPage(Integer count) {
  auto page = std::make_shared<TcxSSPage>();
  page->FId = FNextPageId++;
  for (Integer n = count + 1;; ++n) {
    const WideString caption = u"Page " + AnsiToWide(IntToStr(n));
    if (PageIdByName(caption) == 0) {
      page->FLayout.Caption = caption;
      break;
    }
  }
  return page;
}

// The one place that installs a page list: it keeps the id map in step with FPages, whose shared
// pointers own the pages the map points to, and marks the dependency index stale. The list must
// not be empty, or the clamp of the active page has no valid range.
void TcxSSWorkbook::SetPages(std::vector<std::shared_ptr<TcxSSPage>> pages, Integer active) {
  FPages = std::move(pages);
  FPageById.clear();
  for (const auto& p : FPages) FPageById[p->Id()] = p.get();
  FPageFlags.resize(FPages.size(), false);
  FActivePage = std::clamp(active, 0, PageCount() - 1);
  FDependencies->Valid = false;
}

const std::shared_ptr<TcxSSPage>& TcxSSWorkbook::PagePtr(Integer index) const {
  if (index < 0 || index >= PageCount()) throw EcxSSError("Page index out of range");
  return FPages[index];
}

const TcxSSPage& TcxSSWorkbook::Page(Integer index) const { return *PagePtr(index); }
TcxSSPage& TcxSSWorkbook::Page(Integer index) { return *PagePtr(index); }

// The call to PagePtr is there for its range check, which throws before anything changes. Moving
// to another page makes no history step and raises no event.
void TcxSSWorkbook::SetActivePage(Integer index) {
  PagePtr(index);
  FActivePage = index;
}

Integer TcxSSWorkbook::PageIndexOf(Integer id) const {
  for (Integer i = 0; i < PageCount(); ++i)
    if (FPages[i]->Id() == id) return i;
  return -1;
}

// Throws std::out_of_range for an unknown id, so it is for ids already known to exist.
TcxSSPage& TcxSSWorkbook::PageById(Integer id) const { return *FPageById.at(id); }

void TcxSSWorkbook::Clear() {
  FStyles.assign(1, TcxSSCellStyle());
  FPalette = kDefaultPalette;
  // The old pages go before NewPage looks for a free caption, so that the fresh page is "Page 1"
  // again.
  FPages.clear();
  FPageFlags.clear();
  SetPages({NewPage(0)}, 0);
  FPending.clear();
  FPendingFull = false;
  // Steps name pages and style indices that no longer exist here, so none of them may be undone
  // after this.
  FHistory.Clear();
  if (OnChange) OnChange();
}

// Adds or drops pages at the end, with a minimum of one, and forgets the history instead of
// recording a step.
void TcxSSWorkbook::SetPageCount(Integer count) {
  count = std::max(count, 1);
  std::vector<std::shared_ptr<TcxSSPage>> pages = FPages;
  if (count < PageCount()) {
    pages.resize(count);
    FPageFlags.resize(count);
    SetPages(std::move(pages), FActivePage);
  }
  while (PageCount() < count) {
    pages = FPages;
    // Each page is installed before the next is made, because NewPage checks captions against
    // FPages only.
    pages.push_back(NewPage(PageCount()));
    SetPages(std::move(pages), FActivePage);
  }
  FHistory.Clear();
}

bool TcxSSWorkbook::PageFlag(Integer index) const {
  PagePtr(index);
  return FPageFlags[index];
}

void TcxSSWorkbook::SetPageFlag(Integer index, bool value) {
  PagePtr(index);
  FPageFlags[index] = value;
}

Integer TcxSSWorkbook::AddPage() {
  InsertPage(PageCount());
  return PageCount() - 1;
}

void TcxSSWorkbook::InsertPage(Integer index) {
  if (index < 0 || index > PageCount()) throw EcxSSError("Page index out of range");
  TEdit edit(*this);
  edit.SnapshotPages();
  std::vector<std::shared_ptr<TcxSSPage>> pages = FPages;
  // Keeps the same page active: with page 1 active, inserting at 1 moves it to 2, and so the
  // active index follows.
  const Integer active = FActivePage >= index ? FActivePage + 1 : FActivePage;
  pages.insert(pages.begin() + index, NewPage(PageCount()));
  SetPages(std::move(pages), active);
  Finish(edit.Take());
}

void TcxSSWorkbook::DeletePage(Integer index) {
  PagePtr(index);
  if (PageCount() == 1) throw EcxSSError("A workbook keeps at least one page");
  TEdit edit(*this);
  edit.SnapshotPages();
  std::vector<std::shared_ptr<TcxSSPage>> pages = FPages;
  pages.erase(pages.begin() + index);
  // A page after the deleted one moves down by one. If the active page itself goes, its index
  // stays and the next page takes its place; SetPages clamps it when the last page was deleted, so
  // active 2 of three pages becomes 1.
  const Integer active = FActivePage > index ? FActivePage - 1 : FActivePage;
  FPageFlags.pop_back();
  SetPages(std::move(pages), active);
  Finish(edit.Take());
  // Raised after the step is finished, so the handler gets the index the page had, which by now
  // may belong to its successor.
  if (OnDeleteSheet) OnDeleteSheet(index);
}

void TcxSSWorkbook::ExchangePages(Integer a, Integer b) {
  PagePtr(a);
  PagePtr(b);
  if (a == b) return;
  TEdit edit(*this);
  edit.SnapshotPages();
  std::vector<std::shared_ptr<TcxSSPage>> pages = FPages;
  std::swap(pages[a], pages[b]);
  // The active index follows its page to the new position, so the user keeps looking at the same
  // sheet.
  Integer active = FActivePage == a ? b : FActivePage == b ? a : FActivePage;
  SetPages(std::move(pages), active);
  Finish(edit.Take());
}

void TcxSSWorkbook::SetPageCaption(Integer index, const WideString& caption) {
  const auto& page = PagePtr(index);
  if (Trim(caption).empty()) throw EcxSSError("A page caption cannot be empty");
  // Captions are unique without regard to case. The page's own caption does not count as a clash,
  // so changing only its case is allowed.
  const Integer other = PageIdByName(caption);
  if (other != 0 && other != page->Id()) throw EcxSSError("Another page has that caption");
  TEdit edit(*this);
  edit.SnapshotLayout(page);
  page->FLayout.Caption = caption;
  Finish(edit.Take());
  if (OnChangeSheetCaption) OnChangeSheetCaption(index);
}

// Returns the id, not the index, and 0 when no page has the name.
Integer TcxSSWorkbook::PageIdByName(const WideString& name) const {
  for (const auto& p : FPages)
    if (WideCompareText(p->Caption(), name) == 0) return p->Id();
  return 0;
}

bool TcxSSWorkbook::PageNameById(Integer id, WideString& name) const {
  const auto it = FPageById.find(id);
  if (it == FPageById.end()) return false;
  name = it->second->Caption();
  return true;
}

// ---- cells ------------------------------------------------------------------

WideString TcxSSWorkbook::GetCellText(Integer page, Integer row, Integer col) const {
  // Gives the text a user would edit rather than the result: a formula cell yields its formula.
  // The number formats are written so that MakeCell can read them again, 0.5 in a Percent cell
  // becoming "50%" and turning back into 0.5.
  const TcxSSCell* cell = Page(page).Cell(row, col);
  if (cell == nullptr) return WideString();
  switch (cell->Kind) {
    case TcxSSCellKind::Empty: return WideString();
    case TcxSSCellKind::Formula: return cell->Formula ? cell->Formula->Text(*this) : WideString(u"=");
    case TcxSSCellKind::Number: {
      const Double v = cell->Value.Number;
      switch (Style(cell->Style).NumberFormat) {
        case TcxSSNumberFormat::Date: {
          WideString text = AnsiToWide(FormatDateTime("ddddd", v));
          // A time of day in a date cell is shown along with the date, so that it does not vanish
          // when the text is entered again.
          if (Frac(v) != 0) text += u' ' + AnsiToWide(FormatDateTime("t", v));
          return text;
        }
        case TcxSSNumberFormat::DateTime:
          return AnsiToWide(FormatDateTime("ddddd", v)) + u' ' + AnsiToWide(FormatDateTime("t", v));
        case TcxSSNumberFormat::Time: return AnsiToWide(FormatDateTime("t", v));
        case TcxSSNumberFormat::Percent: return cxSSNumberText(v * 100) + u'%';
        default: return cxSSNumberText(v);
      }
    }
    default: return cxSSValueText(cell->Value);
  }
}

// Turns entered text into a cell, trying in turn formula, number, percentage, date or time,
// Boolean, error and at last plain text. The style of the old cell is kept even for empty text.
// Nothing is written to a page here, though a new style may be added. A formula that does not
// parse throws, or becomes text when formulaErrorsAsText is set.
TcxSSCell TcxSSWorkbook::MakeCell(const TcxSSCell* old, const WideString& text, bool formulaErrorsAsText) {
  TcxSSCell cell;
  cell.Style = old != nullptr ? old->Style : 0;
  auto setFormat = [&](TcxSSNumberFormat format) {
    // A format chosen earlier wins over the one the text suggests. The style is then copied before
    // AddStyle, which may move the style list and invalidate references into it.
    if (Style(cell.Style).NumberFormat != TcxSSNumberFormat::General) return;
    TcxSSCellStyle style = Style(cell.Style);
    style.NumberFormat = format;
    cell.Style = AddStyle(style);
  };
  if (text.empty()) return cell;
  // A lone "=" is not a formula and ends up as text.
  if (text.size() > 1 && text[0] == u'=') {
    try {
      cell.Formula = TcxSSFormula::Parse(text, *this);
      cell.Kind = TcxSSCellKind::Formula;
      // A placeholder until Calculate computes the formula.
      cell.Value = TcxSSValue::MakeNumber(0);
      return cell;
    } catch (const EcxSSFormulaError&) {
      if (!formulaErrorsAsText) throw;
      cell.Kind = TcxSSCellKind::Text;
      cell.Value = TcxSSValue::MakeText(text);
      return cell;
    }
  }
  const WideString trimmed = Trim(text);
  if (IsAnsiText(trimmed) && !trimmed.empty()) {
    const AnsiString a = WideToAnsi(trimmed);
    Double d = 0;
    if (TryStrToFloat(a, d) && std::isfinite(d)) {
      cell.Kind = TcxSSCellKind::Number;
      cell.Value = TcxSSValue::MakeNumber(d);
      return cell;
    }
    // "12.5%" is stored as 0.125 and gets the Percent format.
    if (a.size() > 1 && a.back() == '%' && TryStrToFloat(a.substr(0, a.size() - 1), d) && std::isfinite(d)) {
      cell.Kind = TcxSSCellKind::Number;
      cell.Value = TcxSSValue::MakeNumber(d / 100);
      setFormat(TcxSSNumberFormat::Percent);
      return cell;
    }
    // The separators of the current settings decide both whether a date is tried at all and which
    // format the cell takes.
    const bool hasDate = a.find(FormatSettings.DateSeparator) != AnsiString::npos;
    const bool hasTime = a.find(FormatSettings.TimeSeparator) != AnsiString::npos;
    TDateTime when = 0;
    if ((hasDate || hasTime) && TryStrToDateTime(a, when)) {
      cell.Kind = TcxSSCellKind::Number;
      cell.Value = TcxSSValue::MakeNumber(when);
      setFormat(hasDate && hasTime ? TcxSSNumberFormat::DateTime
                                   : hasDate ? TcxSSNumberFormat::Date : TcxSSNumberFormat::Time);
      return cell;
    }
  }
  const WideString upper = WideUpperCase(trimmed);
  if (upper == u"TRUE" || upper == u"FALSE") {
    cell.Kind = TcxSSCellKind::Boolean;
    cell.Value = TcxSSValue::MakeBoolean(upper == u"TRUE");
    return cell;
  }
  TcxSSError error;
  if (cxSSErrorFromText(trimmed, error)) {
    cell.Kind = TcxSSCellKind::Error;
    cell.Value = TcxSSValue::MakeError(error);
    return cell;
  }
  cell.Kind = TcxSSCellKind::Text;
  // Plain text is kept with its outer blanks; only the tests above used the trimmed form.
  cell.Value = TcxSSValue::MakeText(text);
  return cell;
}

void TcxSSWorkbook::SetCellText(Integer page, Integer row, Integer col, const WideString& text) {
  CheckCell(row, col);
  const auto& p = PagePtr(page);
  // The cell is made before the edit begins, so a broken formula throws with the page unchanged.
  TcxSSCell cell = MakeCell(p->Cell(row, col), text, false);
  TEdit edit(*this);
  edit.Set(p, cxSSCellKey(row, col), cell);
  Finish(edit.Take());
}

// Stores a ready cell directly: no history step, no event and no calculation, only a stale
// dependency index. A formula keeps the value it came with until a calculation reaches it.
void TcxSSWorkbook::LoadCell(Integer page, Integer row, Integer col, const TcxSSCell& cell) {
  CheckCell(row, col);
  const auto& p = PagePtr(page);
  if (!cell.HasContent() && cell.Style == 0) p->FCells.erase(cxSSCellKey(row, col));
  else p->FCells[cxSSCellKey(row, col)] = cell;
  FDependencies->Valid = false;
}

// Replaces the whole layout without history or events, under the same caption rules as
// SetPageCaption.
void TcxSSWorkbook::LoadLayout(Integer page, const TcxSSPageLayout& layout) {
  const auto& p = PagePtr(page);
  if (Trim(layout.Caption).empty()) throw EcxSSError("A page caption cannot be empty");
  const Integer other = PageIdByName(layout.Caption);
  if (other != 0 && other != p->Id()) throw EcxSSError("Another page has that caption");
  p->FLayout = layout;
}

// All captions are checked against each other before any is set. Two pages can thus trade names,
// which setting them one at a time would refuse as a duplicate.
void TcxSSWorkbook::LoadCaptions(const std::vector<WideString>& captions) {
  if (captions.size() != FPages.size()) throw EcxSSError("The captions do not match the pages");
  for (std::size_t i = 0; i < captions.size(); ++i) {
    if (Trim(captions[i]).empty()) throw EcxSSError("A page caption cannot be empty");
    for (std::size_t j = 0; j < i; ++j)
      if (WideCompareText(captions[i], captions[j]) == 0) throw EcxSSError("Two pages have the same caption");
  }
  for (std::size_t i = 0; i < captions.size(); ++i) FPages[i]->FLayout.Caption = captions[i];
}

// Moves everything from source into this workbook and leaves source as a new one with a single
// page. Values arrive as they were, without a calculation.
void TcxSSWorkbook::TakeContent(TcxSSWorkbook& source) {
  if (&source == this) return;
  FStyles = std::move(source.FStyles);
  FPalette = source.FPalette;
  // Taken along with the pages, so that pages made later cannot get an id already in use.
  FNextPageId = source.FNextPageId;
  std::vector<bool> flags = source.FPageFlags;
  FPageFlags.clear();
  SetPages(std::move(source.FPages), source.FActivePage);
  flags.resize(FPages.size(), false);
  // Set after SetPages and sized to the pages, since SetPages only fills up missing flags with
  // false.
  FPageFlags = std::move(flags);
  FPending.clear();
  FPendingFull = false;
  FHistory.Clear();
  // The list is in a moved-from state, so it is emptied before Clear builds the new page.
  source.FPages.clear();
  source.Clear();
  if (OnChange) OnChange();
}

TcxSSValue TcxSSWorkbook::GetCellValue(Integer page, Integer row, Integer col) const {
  const TcxSSCell* cell = Page(page).Cell(row, col);
  return cell == nullptr ? TcxSSValue() : cell->Value;
}

// Calls change once for each cell of the range, stored or not, on a copy of its style. An empty
// cell that gets a style other than the default becomes a stored cell.
void TcxSSWorkbook::ChangeStyle(Integer page, const TcxSSRange& range,
                                const std::function<void(TcxSSCellStyle& style)>& change) {
  CheckRange(range);
  const auto& p = PagePtr(page);
  TEdit edit(*this);
  for (Integer col = range.Left; col <= range.Right; ++col)
    for (Integer row = range.Top; row <= range.Bottom; ++row) {
      const TcxSSCell* old = p->Cell(row, col);
      TcxSSCell cell = old != nullptr ? *old : TcxSSCell();
      TcxSSCellStyle style = Style(cell.Style);
      change(style);
      cell.Style = AddStyle(style);
      edit.Set(p, cxSSCellKey(row, col), cell);
    }
  Finish(edit.Take());
}

// Moves the cells, sizes and merged ranges of a page along rows or columns
// and changes the references of every formula of the workbook to match.
void TcxSSWorkbook::ShiftLines(Integer page, bool columns, Integer at, Integer count, bool insert) {
  const Integer limit = columns ? cxSSMaxCol : cxSSMaxRow;
  if (count <= 0 || at < 0 || at > limit) throw EcxSSError("The rows or columns are outside the sheet");
  // Cuts the count to what fits from At to the end of the sheet.
  count = std::min(count, limit + 1 - at);
  const auto& target = PagePtr(page);
  TEdit edit(*this);
  // Any page may hold formulas that refer to the target, so the cells of all pages are remembered,
  // and before anything moves. Take then keeps only the real differences.
  for (const auto& p : FPages) edit.SnapshotCells(p);
  edit.SnapshotLayout(target);

  // New place of a line, -1 when it goes.
  auto moved = [&](Integer line) -> Integer {
    if (line < at) return line;
    if (insert) return line + count <= limit ? line + count : -1;
    return line < at + count ? -1 : line - count;
  };
  TCellMap cells;
  for (auto& [key, cell] : target->FCells) {
    const Integer row = cxSSKeyRow(key), col = cxSSKeyCol(key);
    const Integer line = moved(columns ? col : row);
    if (line < 0) continue;
    cells.emplace(columns ? cxSSCellKey(row, line) : cxSSCellKey(line, col), cell);
  }
  target->FCells = std::move(cells);

  std::map<Integer, Integer>& sizes = columns ? target->FLayout.ColumnWidths : target->FLayout.RowHeights;
  std::map<Integer, Integer> newSizes;
  for (const auto& [line, size] : sizes)
    if (const Integer n = moved(line); n >= 0) newSizes[n] = size;
  sizes = std::move(newSizes);

  std::vector<TcxSSRange> merges;
  for (TcxSSRange m : target->FLayout.Merges) {
    Integer& first = columns ? m.Left : m.Top;
    Integer& last = columns ? m.Right : m.Bottom;
    // A merge lying across the insertion point grows: rows 2 to 4 with two rows inserted at 3
    // become 2 to 6. One pushed wholly off the sheet is dropped, one partly off is cut at the
    // limit.
    if (insert) {
      if (first >= at) first += count;
      if (last >= at) last += count;
      if (first > limit) continue;
      last = std::min(last, limit);
    } else {
      // An edge inside the deleted lines moves to the nearest one left. Deleting two rows at 3
      // turns rows 2 to 6 into 2 to 4, while rows 3 to 4 give first 3 and last 2, which means
      // nothing remains.
      const Integer nf = first < at ? first : (first >= at + count ? first - count : at);
      const Integer nl = last < at ? last : (last >= at + count ? last - count : at - 1);
      if (nl < nf) continue;
      first = nf;
      last = nl;
    }
    // A merge shrunk to one cell no longer merges anything.
    if (!m.IsSingleCell()) merges.push_back(m);
  }
  target->FLayout.Merges = std::move(merges);

  for (const auto& p : FPages)
    for (auto& [key, cell] : p->FCells) {
      if (cell.Kind != TcxSSCellKind::Formula || !cell.Formula) continue;
      TcxSSFormulaPtr changed = insert ? cell.Formula->Inserted(p->Id(), target->Id(), columns, at, count)
                                       : cell.Formula->Deleted(p->Id(), target->Id(), columns, at, count);
      // A null result leaves the formula as it is.
      if (changed) cell.Formula = std::move(changed);
    }
  Finish(edit.Take());
}

void TcxSSWorkbook::InsertRows(Integer page, Integer at, Integer count) { ShiftLines(page, false, at, count, true); }
void TcxSSWorkbook::DeleteRows(Integer page, Integer at, Integer count) { ShiftLines(page, false, at, count, false); }
void TcxSSWorkbook::InsertColumns(Integer page, Integer at, Integer count) { ShiftLines(page, true, at, count, true); }
void TcxSSWorkbook::DeleteColumns(Integer page, Integer at, Integer count) { ShiftLines(page, true, at, count, false); }

// Replaces every merge the range touches by the new one; a single cell only removes them. Content
// survives in the top left cell alone, the others keep just their style.
void TcxSSWorkbook::MergeCells(Integer page, const TcxSSRange& range) {
  CheckRange(range);
  const auto& p = PagePtr(page);
  TEdit edit(*this);
  edit.SnapshotLayout(p);
  std::vector<TcxSSRange>& merges = p->FLayout.Merges;
  std::erase_if(merges, [&](const TcxSSRange& m) { return m.Intersects(range); });
  if (!range.IsSingleCell()) merges.push_back(range);
  // The keys are gathered first because Set may erase cells, which would upset a walk over the
  // map.
  std::vector<TcxSSCellKey> keys;
  ForRange(p->FCells, range, [&](const auto& entry) { keys.push_back(entry.first); });
  for (TcxSSCellKey key : keys) {
    if (key == cxSSCellKey(range.Top, range.Left)) continue;
    TcxSSCell cell;
    cell.Style = p->FCells[key].Style;
    edit.Set(p, key, cell);
  }
  Finish(edit.Take());
}

// Removes each merge that touches the range, even one only partly inside. Contents dropped by
// MergeCells do not come back this way.
void TcxSSWorkbook::SplitCells(Integer page, const TcxSSRange& range) {
  CheckRange(range);
  const auto& p = PagePtr(page);
  TEdit edit(*this);
  edit.SnapshotLayout(p);
  std::erase_if(p->FLayout.Merges, [&](const TcxSSRange& m) { return m.Intersects(range); });
  Finish(edit.Take());
}

// Sorts whole rows of the range by the value in its first column. Rows with equal keys keep their
// order.
void TcxSSWorkbook::SortRange(Integer page, const TcxSSRange& range, bool ascending) {
  CheckRange(range);
  const auto& p = PagePtr(page);
  const Integer rows = range.Bottom - range.Top + 1;
  std::vector<Integer> order(rows);
  for (Integer i = 0; i < rows; ++i) order[i] = range.Top + i;
  std::vector<TcxSSValue> keys(rows);
  for (Integer i = 0; i < rows; ++i) {
    const TcxSSCell* cell = p->Cell(range.Top + i, range.Left);
    if (cell != nullptr) keys[i] = cell->Value;
  }
  std::stable_sort(order.begin(), order.end(), [&](Integer a, Integer b) {
    const TcxSSValue& ka = keys[a - range.Top];
    const TcxSSValue& kb = keys[b - range.Top];
    // Empty keys go last in both directions, which is why they are settled before the direction is
    // looked at.
    if (ka.IsEmpty() || kb.IsEmpty()) return !ka.IsEmpty() && kb.IsEmpty();
    const int c = SortCompare(ka, kb);
    return ascending ? c < 0 : c > 0;
  });
  // Every cell of the range's rows takes the cell of the row that lands there.
  std::vector<std::pair<TcxSSCellKey, std::optional<TcxSSCell>>> placed;
  for (Integer i = 0; i < rows; ++i) {
    const Integer from = order[i], to = range.Top + i;
    for (Integer col = range.Left; col <= range.Right; ++col) {
      const TcxSSCell* src = p->Cell(from, col);
      std::optional<TcxSSCell> cell;
      if (src != nullptr) {
        cell = *src;
        // References shift with the formula: one moved from row 5 to row 2 is offset by -3 rows. A
        // null result keeps it unchanged.
        if (cell->Kind == TcxSSCellKind::Formula && cell->Formula && from != to)
          if (TcxSSFormulaPtr f = cell->Formula->Offset(to - from, 0)) cell->Formula = std::move(f);
      }
      placed.emplace_back(cxSSCellKey(to, col), std::move(cell));
    }
  }
  // Writing starts only after all rows have been read, since a row put in place early would
  // overwrite one still waiting to move.
  TEdit edit(*this);
  for (auto& [key, cell] : placed) edit.Set(p, key, std::move(cell));
  Finish(edit.Take());
}

// Fields are separated by tabs and each row ends in a line break, the form PasteText reads.
// Formulas are copied as their text, with references unchanged.
WideString TcxSSWorkbook::CopyRange(Integer page, const TcxSSRange& range) const {
  CheckRange(range);
  WideString text;
  for (Integer row = range.Top; row <= range.Bottom; ++row) {
    for (Integer col = range.Left; col <= range.Right; ++col) {
      if (col > range.Left) text += u'\t';
      text += GetCellText(page, row, col);
    }
    text += u"\r\n";
  }
  return text;
}

void TcxSSWorkbook::PasteText(Integer page, Integer row, Integer col, const WideString& text) {
  CheckCell(row, col);
  const auto& p = PagePtr(page);
  std::vector<WideString> lines;
  std::size_t start = 0;
  // Lines may end in LF or CR LF. A break at the very end starts no further line, so "1\t2\r\n3"
  // gives two lines, filling two cells in the first row and one in the second. An empty line in
  // between still clears one cell.
  while (start < text.size()) {
    std::size_t end = text.find(u'\n', start);
    if (end == WideString::npos) end = text.size();
    WideString line = text.substr(start, end - start);
    if (!line.empty() && line.back() == u'\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  TEdit edit(*this);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const Integer r = row + static_cast<Integer>(i);
    if (r > cxSSMaxRow) break;
    std::size_t from = 0;
    for (Integer c = col;; ++c) {
      std::size_t tab = lines[i].find(u'\t', from);
      const WideString field = lines[i].substr(from, tab == WideString::npos ? WideString::npos : tab - from);
      // Fields beyond the last column are skipped. A formula that does not parse is kept as text,
      // so one bad field does not stop the paste halfway.
      if (c <= cxSSMaxCol) edit.Set(p, cxSSCellKey(r, c), MakeCell(p->Cell(r, c), field, true));
      if (tab == WideString::npos) break;
      from = tab + 1;
    }
  }
  Finish(edit.Take());
}

void TcxSSWorkbook::SetColumnWidth(Integer page, Integer first, Integer last, Integer width) {
  CheckRange(TcxSSRange{first, 0, last, 0});
  const auto& p = PagePtr(page);
  TEdit edit(*this);
  edit.SnapshotLayout(p);
  for (Integer col = first; col <= last; ++col) {
    // The default is stored by leaving the entry out, as ColumnWidth expects; negative widths
    // become 0.
    if (width == cxSSDefaultColumnWidth) p->FLayout.ColumnWidths.erase(col);
    else p->FLayout.ColumnWidths[col] = std::max(width, 0);
  }
  Finish(edit.Take());
  // Raised for every column named, after the step is finished and even if no width changed.
  if (OnResizeCol)
    for (Integer col = first; col <= last; ++col) OnResizeCol(page, col);
}

// The counterpart of SetColumnWidth for rows: the default height is stored as no entry and
// negative heights become 0.
void TcxSSWorkbook::SetRowHeight(Integer page, Integer first, Integer last, Integer height) {
  CheckRange(TcxSSRange{0, first, 0, last});
  const auto& p = PagePtr(page);
  TEdit edit(*this);
  edit.SnapshotLayout(p);
  for (Integer row = first; row <= last; ++row) {
    if (height == cxSSDefaultRowHeight) p->FLayout.RowHeights.erase(row);
    else p->FLayout.RowHeights[row] = std::max(height, 0);
  }
  Finish(edit.Take());
  if (OnResizeRow)
    for (Integer row = first; row <= last; ++row) OnResizeRow(page, row);
}

// Searches the text GetCellText gives, so formulas are matched by their source and not by their
// result. Row and col are set only when something is found.
bool TcxSSWorkbook::FindText(Integer page, const WideString& text, Integer& row, Integer& col) const {
  const TcxSSPage& p = Page(page);
  Integer lastRow = 0, lastCol = 0;
  if (text.empty() || !p.DataArea(lastRow, lastCol)) return false;
  // Column by column: the stored cells in that order.
  std::vector<TcxSSCellKey> keys;
  for (const auto& [key, cell] : p.Cells()) keys.push_back(key);
  // The keys come row by row, and a stable sort on the column alone keeps that row order within
  // each column.
  std::stable_sort(keys.begin(), keys.end(),
                   [](TcxSSCellKey a, TcxSSCellKey b) { return cxSSKeyCol(a) < cxSSKeyCol(b); });
  for (TcxSSCellKey key : keys)
    if (Pos(text, GetCellText(page, cxSSKeyRow(key), cxSSKeyCol(key))) > 0) {
      row = cxSSKeyRow(key);
      col = cxSSKeyCol(key);
      return true;
    }
  return false;
}

// Replaces the first match in each cell and returns the number of cells handled. The new text goes
// through MakeCell, so its kind may change: 12 with "2" replaced by "x" becomes the text "1x".
Integer TcxSSWorkbook::ReplaceText(Integer page, const WideString& search, const WideString& replacement) {
  const auto& p = PagePtr(page);
  if (search.empty()) return 0;
  TEdit edit(*this);
  Integer count = 0;
  std::vector<TcxSSCellKey> keys;
  for (const auto& [key, cell] : p->FCells) keys.push_back(key);
  for (TcxSSCellKey key : keys) {
    WideString text = GetCellText(page, cxSSKeyRow(key), cxSSKeyCol(key));
    const std::size_t at = text.find(search);
    if (at == WideString::npos) continue;
    text.replace(at, search.size(), replacement);
    try {
      // MakeCell runs before Set, so when it throws the cell has not been touched or counted.
      edit.Set(p, key, MakeCell(p->Cell(cxSSKeyRow(key), cxSSKeyCol(key)), text, false));
      ++count;
    } catch (const EcxSSFormulaError&) {
      // The cell keeps its formula rather than lose it to a broken one.
    }
  }
  Finish(edit.Take());
  return count;
}

// ---- styles and palette -----------------------------------------------------

const TcxSSCellStyle& TcxSSWorkbook::Style(Integer index) const {
  // An unknown index gives the default style. The reference may go stale with the next AddStyle,
  // so copy the style before adding one.
  if (index < 0 || index >= StyleCount()) return FStyles[0];
  return FStyles[index];
}

// Equal styles share one entry. Entries are not removed when unused, as cells and history steps
// hold their indices.
Integer TcxSSWorkbook::AddStyle(const TcxSSCellStyle& style) {
  for (Integer i = 0; i < StyleCount(); ++i)
    if (FStyles[i] == style) return i;
  FStyles.push_back(style);
  return StyleCount() - 1;
}

// Changes the entry in place, so all cells of style 0 and all places without a cell follow at
// once. It makes no history step.
void TcxSSWorkbook::SetDefaultStyle(const TcxSSCellStyle& style) { FStyles[0] = style; }

Cardinal TcxSSWorkbook::PaletteColor(Integer index) const {
  if (index < 0 || index >= cxSSPaletteSize) return 0;
  return FPalette[index];
}

void TcxSSWorkbook::SetPaletteColor(Integer index, Cardinal color) {
  // An index outside the palette is ignored, and only the low 24 bits are kept: 0xFF123456 is
  // stored as 0x123456.
  if (index >= 0 && index < cxSSPaletteSize) FPalette[index] = color & 0xFFFFFF;
}

// ---- history and calculation ------------------------------------------------

namespace {

bool IsFormulaCell(const std::optional<TcxSSCell>& cell) {
  return cell && cell->Kind == TcxSSCellKind::Formula;
}

// The step adds, drops or changes a formula, so the dependency index must
// be built anew.
bool ChangesFormulas(const TcxSSHistoryStep& step) {
  for (const TcxSSCellChange& c : step.Cells)
    if (IsFormulaCell(c.Before) || IsFormulaCell(c.After)) return true;
  return false;
}

}  // namespace

// Puts back one side of a step for undo or redo. The page list comes first, so that the events
// below find the index of a page the step restores.
void TcxSSWorkbook::Apply(const TcxSSHistoryStep& step, bool undo) {
  if (step.Pages) SetPages(undo ? step.Pages->Before : step.Pages->After, undo ? step.Pages->ActiveBefore : step.Pages->ActiveAfter);
  for (const TcxSSLayoutChange& change : step.Layouts) change.Page->FLayout = undo ? change.Before : change.After;
  std::vector<TCellId> changed;
  for (auto it = step.Cells.rbegin(); it != step.Cells.rend(); ++it) {
    const std::optional<TcxSSCell>& cell = undo ? it->Before : it->After;
    if (cell) it->Page->FCells[it->Key] = *cell;
    else it->Page->FCells.erase(it->Key);
    // Restored formulas count as changed too, so their stored values are computed afresh.
    changed.push_back(CellId(it->Page->Id(), it->Key));
  }
  if (OnCellChange)
    for (const TcxSSCellChange& c : step.Cells)
      if (const Integer index = PageIndexOf(c.Page->Id()); index >= 0)
        OnCellChange(index, cxSSKeyRow(c.Key), cxSSKeyCol(c.Key));
  CellsChanged(changed, step.Pages.has_value(), ChangesFormulas(step));
  if (OnChange) OnChange();
}

// Ends every recorded edit. An empty step does nothing at all, not even raise OnChange.
void TcxSSWorkbook::Finish(TcxSSHistoryStep step) {
  if (step.IsEmpty()) return;
  std::vector<TCellId> changed;
  for (const TcxSSCellChange& c : step.Cells) {
    changed.push_back(CellId(c.Page->Id(), c.Key));
    if (OnCellChange) {
      const Integer index = PageIndexOf(c.Page->Id());
      if (index >= 0) OnCellChange(index, cxSSKeyRow(c.Key), cxSSKeyCol(c.Key));
    }
  }
  // Both answers are needed after the step has been moved into the history, so they are taken
  // first.
  const bool pages = step.Pages.has_value();
  const bool formulas = ChangesFormulas(step);
  FHistory.Add(std::move(step));
  CellsChanged(changed, pages, formulas);
  if (OnChange) OnChange();
}

void TcxSSWorkbook::CellsChanged(const std::vector<TCellId>& cells, bool pages, bool formulas) {
  if (formulas || pages) FDependencies->Valid = false;
  // With calculation off nothing is remembered, since SetAutoCalculate computes everything when it
  // is switched on again.
  if (!FAutoCalculate) return;
  if (FUpdateCount > 0) {
    FPendingFull = FPendingFull || pages;
    FPending.insert(FPending.end(), cells.begin(), cells.end());
    return;
  }
  // Pages that came or went change what references resolve to everywhere.
  if (pages) Calculate(nullptr);
  else Calculate(&cells);
}

void TcxSSWorkbook::BeginUpdate() { ++FUpdateCount; }

// Batches may nest and only the outermost end calculates. A call without a matching BeginUpdate is
// ignored.
void TcxSSWorkbook::EndUpdate() {
  if (FUpdateCount == 0) return;
  if (--FUpdateCount > 0) return;
  // The collected state is cleared before Calculate, whose OnAfterCalculation handler may start a
  // batch of its own.
  std::vector<TCellId> pending = std::move(FPending);
  FPending.clear();
  const bool full = FPendingFull;
  FPendingFull = false;
  if (!FAutoCalculate) return;
  if (full) Calculate(nullptr);
  else if (!pending.empty()) Calculate(&pending);
}

void TcxSSWorkbook::SetAutoCalculate(bool value) {
  if (FAutoCalculate == value) return;
  FAutoCalculate = value;
  FPending.clear();
  FPendingFull = false;
  if (value) Recalc();
}

void TcxSSWorkbook::Recalc() { Calculate(nullptr); }

// Computes all formulas for a null list, otherwise the changed cells that are formulas, the
// volatile ones and everything depending on either. An empty list therefore still refreshes the
// volatile formulas. Results are written straight into the cells, outside the history and without
// OnCellChange.
void TcxSSWorkbook::Calculate(const std::vector<TCellId>* changed) {
  TDependencies& deps = *FDependencies;
  if (!deps.Valid) deps.Build(FPages);

  // The formula cells to compute: all of them, or those that read the
  // changed cells, directly or through other formulas.
  std::unordered_set<TCellId> pending;
  auto isFormula = [&](TCellId id) {
    const auto page = FPageById.find(IdPage(id));
    if (page == FPageById.end()) return false;
    const TcxSSCell* cell = page->second->Cell(cxSSKeyRow(IdKey(id)), cxSSKeyCol(IdKey(id)));
    return cell != nullptr && cell->Kind == TcxSSCellKind::Formula && cell->Formula;
  };
  if (changed == nullptr) {
    pending.insert(deps.Formulas.begin(), deps.Formulas.end());
  } else {
    std::vector<TCellId> queue;
    std::unordered_set<TCellId> seen;
    for (TCellId id : *changed)
      if (seen.insert(id).second) queue.push_back(id);
    for (TCellId id : deps.Volatile)
      if (seen.insert(id).second) queue.push_back(id);
    // The queue grows while it is walked, hence the index instead of iterators. Seen admits each
    // cell once, so the walk ends even when formulas read each other in a circle.
    for (std::size_t i = 0; i < queue.size(); ++i) {
      const TCellId id = queue[i];
      if (isFormula(id)) pending.insert(id);
      if (const auto it = deps.Readers.find(id); it != deps.Readers.end())
        for (TCellId reader : it->second)
          if (seen.insert(reader).second) queue.push_back(reader);
      const Integer page = IdPage(id), row = cxSSKeyRow(IdKey(id)), col = cxSSKeyCol(IdKey(id));
      // Large ranges are not in Readers, so every one is tested against each queued cell.
      for (const auto& wide : deps.Wide)
        if (wide.Page == page && wide.Range.Contains(row, col) && seen.insert(wide.Reader).second)
          queue.push_back(wide.Reader);
    }
  }

  // The pending formulas and what each reads form a graph; its strongly
  // connected components (Tarjan's walk, with a stack of our own rather
  // than recursion) come out each after every component it reads, which is
  // the order of computation. A component of more than one cell, or a cell
  // that reads itself, is a cycle: every cell of it gives "#REF!".
  auto cellOf = [&](TCellId id) -> TcxSSCell& { return PageById(IdPage(id)).FCells.at(IdKey(id)); };
  // The formulas among the pending ones that this cell reads. Others already hold a current value
  // and need no place in the order, and only stored cells are looked at, so a reference to a whole
  // column stays cheap.
  auto readsOf = [&](TCellId id) {
    std::vector<TCellId> reads;
    cxSSVisitPrecedents(*cellOf(id).Formula, IdPage(id), [&](Integer page, const TcxSSRange& r) {
      const auto p = FPageById.find(page);
      if (p == FPageById.end()) return;
      ForRange(p->second->FCells, r, [&](const auto& entry) {
        if (entry.second.Kind != TcxSSCellKind::Formula) return;
        const TCellId pre = CellId(page, entry.first);
        if (pending.count(pre) != 0) reads.push_back(pre);
      });
    });
    return reads;
  };
  struct TVisit {
    // Index is the order in which the walk reached the cell, Low the smallest Index known to be
    // reachable from it among cells still on the stack. A cell where both are equal at the end
    // heads a component.
    Integer Index = -1;
    Integer Low = 0;
    bool OnStack = false;
    bool ReadsItself = false;
  };
  std::unordered_map<TCellId, TVisit> visits;
  visits.reserve(pending.size());
  struct TFrame {
    TCellId Id;
    std::vector<TCellId> Reads;
    std::size_t Next = 0;
  };
  std::vector<TFrame> frames;
  std::vector<TCellId> component;  // Tarjan's stack of cells not yet placed
  Integer counter = 0;
  auto enter = [&](TCellId id) {
    TVisit& v = visits[id];
    v.Index = v.Low = counter++;
    v.OnStack = true;
    component.push_back(id);
    frames.push_back(TFrame{id, readsOf(id), 0});
  };
  // A fixed order, so that a calculation never depends on the hashing.
  std::vector<TCellId> order(pending.begin(), pending.end());
  // Ids sort by page and then by key.
  std::sort(order.begin(), order.end());
  for (TCellId start : order) {
    if (visits.count(start) != 0) continue;
    enter(start);
    while (!frames.empty()) {
      TFrame& frame = frames.back();
      if (frame.Next < frame.Reads.size()) {
        const TCellId next = frame.Reads[frame.Next++];
        const auto seen = visits.find(next);
        if (next == frame.Id) {
          // A cell alone in its component looks the same whether or not it reads itself, so this
          // is noted separately.
          visits[next].ReadsItself = true;
        } else if (seen == visits.end()) {
          enter(next);  // invalidates Frame
        } else if (seen->second.OnStack) {
          TVisit& v = visits[frame.Id];
          v.Low = std::min(v.Low, seen->second.Index);
        }
        // Enter may have moved the frames, so the loop fetches the top frame again rather than go
        // on with this one.
        continue;
      }
      const TCellId id = frame.Id;
      frames.pop_back();
      TVisit& v = visits[id];
      if (!frames.empty()) {
        TVisit& parent = visits[frames.back().Id];
        parent.Low = std::min(parent.Low, v.Low);
      }
      if (v.Low != v.Index) continue;
      // Id heads a component: its cells lie on top of the stack.
      const auto first = std::find(component.rbegin(), component.rend(), id).base() - 1;
      const bool cycle = component.end() - first > 1 || v.ReadsItself;
      for (auto it = first; it != component.end(); ++it) {
        visits[*it].OnStack = false;
        TcxSSCell& cell = cellOf(*it);
        // The evaluation reads other cells through this workbook, and the order of the walk
        // ensures that those it depends on have their new values by now.
        cell.Value = cycle ? TcxSSValue::MakeError(TcxSSError::Ref) : cxSSEvaluate(*cell.Formula, IdPage(*it), *this);
      }
      component.erase(first, component.end());
    }
  }
  if (OnAfterCalculation) OnAfterCalculation();
}

// ---- TcxSSCellSource --------------------------------------------------------

bool TcxSSWorkbook::PageExists(Integer page) const { return FPageById.count(page) != 0; }

// Takes a page id, unlike GetCellValue, which takes an index. A page that is gone gives "#REF!", a
// place without a cell the empty value.
TcxSSValue TcxSSWorkbook::CellValue(Integer page, Integer row, Integer col) const {
  const auto p = FPageById.find(page);
  if (p == FPageById.end()) return TcxSSValue::MakeError(TcxSSError::Ref);
  const TcxSSCell* cell = p->second->Cell(row, col);
  return cell == nullptr ? TcxSSValue() : cell->Value;
}

// Visits stored values only, row by row, passing over empty ones such as cells with just a style.
// An unknown page id visits nothing and reports no error.
void TcxSSWorkbook::VisitRange(Integer page, const TcxSSRange& range,
                               const std::function<void(const TcxSSValue& value)>& visit) const {
  const auto p = FPageById.find(page);
  if (p == FPageById.end()) return;
  ForRange(p->second->FCells, range, [&](const auto& entry) {
    if (!entry.second.Value.IsEmpty()) visit(entry.second.Value);
  });
}
