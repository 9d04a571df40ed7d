// The workbook model of the sheet pack: pages of cells, styles, the palette,
// automatic calculation and the edit history.
//
// Every edit below is one history step; a step that changes nothing is not
// recorded. Calculation: with automatic calculation on, the formulas that
// depend on a change are recomputed after it, each after the cells it reads
// (inside an update bracket, once at its end); off, nothing is recomputed
// until Recalc. A formula that reaches itself through its references gives
// "#REF!", as does every cell of its cycle. Recalculation walks the
// dependencies with a list of its own, never by recursion, so a chain of any
// length recomputes.
//
// A page keeps its number (Id) for its lifetime: formulas name other pages
// by it, so moving and renaming pages keeps them, and a reference to a
// deleted page gives "#REF!" until an undo brings the page back.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "platform/spreadsheet/cxSSCalculator.h"
#include "platform/spreadsheet/cxSSCell.h"
#include "platform/spreadsheet/cxSSHistory.h"

// An edit the model refuses (deleting the last page, a caption in use).
class EcxSSError : public Exception {
public:
  using Exception::Exception;
};

constexpr Integer cxSSDefaultColumnWidth = 80;
constexpr Integer cxSSDefaultRowHeight = 17;
constexpr Integer cxSSPaletteSize = 56;

class TcxSSPage {
public:
  Integer Id() const { return FId; }
  const WideString& Caption() const { return FLayout.Caption; }

  // The cell at Row, Col; nullptr when nothing is stored there.
  const TcxSSCell* Cell(Integer row, Integer col) const;
  const std::map<TcxSSCellKey, TcxSSCell>& Cells() const { return FCells; }

  Integer ColumnWidth(Integer col) const;
  Integer RowHeight(Integer row) const;
  const std::vector<TcxSSRange>& Merges() const { return FLayout.Merges; }
  const TcxSSPageLayout& Layout() const { return FLayout; }
  // The merged range that holds the cell; nullptr when none does.
  const TcxSSRange* MergeAt(Integer row, Integer col) const;

  // The last row and column that hold a cell (content or style); false for
  // a page without cells.
  bool DataArea(Integer& lastRow, Integer& lastCol) const;

  // The selected cells (the window's, not part of the history).
  TcxSSRange Selection;

private:
  friend class TcxSSWorkbook;
  Integer FId = 0;
  std::map<TcxSSCellKey, TcxSSCell> FCells;
  TcxSSPageLayout FLayout;
};

class TcxSSWorkbook : public TcxSSPageNames, private TcxSSCellSource {
public:
  // One empty page.
  TcxSSWorkbook();
  ~TcxSSWorkbook() override;
  TcxSSWorkbook(const TcxSSWorkbook&) = delete;
  TcxSSWorkbook& operator=(const TcxSSWorkbook&) = delete;

  // ---- pages -------------------------------------------------------------
  Integer PageCount() const { return static_cast<Integer>(FPages.size()); }
  const TcxSSPage& Page(Integer index) const;
  TcxSSPage& Page(Integer index);
  Integer ActivePage() const { return FActivePage; }
  void SetActivePage(Integer index);
  // The index of the page with that id, -1 when it is not in the workbook.
  Integer PageIndexOf(Integer id) const;

  // Everything gone: one empty page, the default palette and styles, no
  // history, page 0 active.
  void Clear();
  // Adds empty pages at the end or drops the last ones, outside the history
  // (loading), which it clears: an older step must not bring back a page
  // dropped here. At least one page stays.
  void SetPageCount(Integer count);

  // Page edits (history steps). A new page is captioned "Page <n>" with the
  // lowest n not in use from the page count on. The active page stays on
  // the page it showed where that page remains.
  Integer AddPage();
  void InsertPage(Integer index);
  // Raises EcxSSError for the last page of the workbook.
  void DeletePage(Integer index);
  void ExchangePages(Integer a, Integer b);
  // Raises EcxSSError for an empty caption or one another page has.
  void SetPageCaption(Integer index, const WideString& caption);

  // One Boolean per page index, outside the history: exchanging pages
  // leaves each where it is.
  bool PageFlag(Integer index) const;
  void SetPageFlag(Integer index, bool value);

  // ---- cells -------------------------------------------------------------
  // A cell's text as it is edited: a formula with its "=", a date cell its
  // date in the short date format (and, when it has one, a blank and its
  // time in the short time format), a time cell its time in the short time
  // format, a percent cell its value times 100 followed by "%", any other
  // cell its stored text.
  WideString GetCellText(Integer page, Integer row, Integer col) const;
  // Sets what the user typed: "" empties the cell, a text starting with "="
  // (and more) is a formula, numbers ("1.5", "50%"), dates and times read
  // by the format settings, TRUE and FALSE, an error text; anything else is
  // text. A date, time or percent sets the number format of a cell that has
  // the general one. A formula that does not parse raises
  // EcxSSFormulaError and the cell keeps what it had.
  void SetCellText(Integer page, Integer row, Integer col, const WideString& text);
  // Puts a cell as it is (a workbook file's reader, after Clear): no
  // history, no recalculation, a formula keeps the cached result given.
  void LoadCell(Integer page, Integer row, Integer col, const TcxSSCell& cell);
  // Puts a page's caption, sizes and merged ranges as they are (a workbook
  // file's reader): no history. Raises EcxSSError for an empty caption or
  // one another page has.
  void LoadLayout(Integer page, const TcxSSPageLayout& layout);
  // Puts every page's caption at once (a workbook file's reader), no
  // history. Raises EcxSSError for a count other than the page count, an
  // empty caption or two captions that compare equal.
  void LoadCaptions(const std::vector<WideString>& captions);
  // The content of Source (pages, styles, palette, active page) replaces
  // this workbook's, without recalculation; the history is cleared and
  // Source is left with one empty page. Events stay with each workbook.
  void TakeContent(TcxSSWorkbook& source);
  // The value (a formula's cached result); empty for an empty cell.
  TcxSSValue GetCellValue(Integer page, Integer row, Integer col) const;

  // Applies Change to the style of every cell of Range.
  void ChangeStyle(Integer page, const TcxSSRange& range, const std::function<void(TcxSSCellStyle& style)>& change);

  // Whole rows or columns; references move, and a reference into deleted
  // cells becomes "#REF!". Cells pushed past the last row or column are lost.
  void InsertRows(Integer page, Integer at, Integer count);
  void DeleteRows(Integer page, Integer at, Integer count);
  void InsertColumns(Integer page, Integer at, Integer count);
  void DeleteColumns(Integer page, Integer at, Integer count);

  // Merging drops the merged ranges the range meets and keeps only the
  // top-left cell's content; splitting drops every merged range it meets.
  void MergeCells(Integer page, const TcxSSRange& range);
  void SplitCells(Integer page, const TcxSSRange& range);

  // Sorts the rows of Range by its left column: numbers first, then texts
  // by the root collation without case, then Booleans and errors; empty
  // cells last in both directions. Rows move whole and stay in their order
  // among equals; a moved formula's relative references move with it.
  void SortRange(Integer page, const TcxSSRange& range, bool ascending);

  // The editing texts of Range, tab-separated, rows ended by CR LF.
  WideString CopyRange(Integer page, const TcxSSRange& range) const;
  // Puts tab-separated text at Row, Col, one step; a line that would start
  // a formula which does not parse is kept as text.
  void PasteText(Integer page, Integer row, Integer col, const WideString& text);

  void SetColumnWidth(Integer page, Integer first, Integer last, Integer width);
  void SetRowHeight(Integer page, Integer first, Integer last, Integer height);

  // The first cell of the page's data area whose text contains Text
  // (case-sensitive), column by column from column 0, each from row 0.
  bool FindText(Integer page, const WideString& text, Integer& row, Integer& col) const;
  // Replaces the first occurrence in each such cell; one step. The answer
  // is the number of cells changed (a formula that no longer parses after
  // the replacement is left as it was and not counted).
  Integer ReplaceText(Integer page, const WideString& search, const WideString& replacement);

  // ---- styles and palette -----------------------------------------------
  const TcxSSCellStyle& Style(Integer index) const;
  Integer StyleCount() const { return static_cast<Integer>(FStyles.size()); }
  // The index of an equal style, added when there is none.
  Integer AddStyle(const TcxSSCellStyle& style);
  // Style 0, the style of cells that have none of their own.
  void SetDefaultStyle(const TcxSSCellStyle& style);
  // Colours as 0xRRGGBB.
  Cardinal PaletteColor(Integer index) const;
  void SetPaletteColor(Integer index, Cardinal color);
  static const std::array<Cardinal, cxSSPaletteSize>& DefaultPalette();

  // ---- calculation and updates -------------------------------------------
  bool AutoCalculate() const { return FAutoCalculate; }
  // Switching it on recalculates the workbook.
  void SetAutoCalculate(bool value);
  // Recomputes every formula of the workbook.
  void Recalc();
  void BeginUpdate();
  void EndUpdate();
  bool IsUpdating() const { return FUpdateCount > 0; }

  TcxSSHistory& History() { return FHistory; }
  const TcxSSHistory& History() const { return FHistory; }

  // ---- TcxSSPageNames ---------------------------------------------------
  Integer PageIdByName(const WideString& name) const override;
  bool PageNameById(Integer id, WideString& name) const override;

  // ---- events --------------------------------------------------------------
  std::function<void()> OnChange;  // after each edit, undo and redo
  // For each cell an edit, undo or redo changed (content or style).
  std::function<void(Integer page, Integer row, Integer col)> OnCellChange;
  std::function<void(Integer page)> OnChangeSheetCaption;
  std::function<void(Integer page)> OnDeleteSheet;
  std::function<void(Integer page, Integer col)> OnResizeCol;
  std::function<void(Integer page, Integer row)> OnResizeRow;
  std::function<void()> OnAfterCalculation;

private:
  class TEdit;
  struct TDependencies;

  std::vector<std::shared_ptr<TcxSSPage>> FPages;
  std::unordered_map<Integer, TcxSSPage*> FPageById;
  std::vector<bool> FPageFlags;
  Integer FActivePage = 0;
  Integer FNextPageId = 1;
  std::vector<TcxSSCellStyle> FStyles;
  std::array<Cardinal, cxSSPaletteSize> FPalette;
  bool FAutoCalculate = true;
  Integer FUpdateCount = 0;
  bool FPendingFull = false;
  std::vector<std::uint64_t> FPending;  // cells changed inside the bracket
  std::unique_ptr<TDependencies> FDependencies;
  TcxSSHistory FHistory;

  std::shared_ptr<TcxSSPage> NewPage(Integer count);
  void SetPages(std::vector<std::shared_ptr<TcxSSPage>> pages, Integer active);
  TcxSSPage& PageById(Integer id) const;
  const std::shared_ptr<TcxSSPage>& PagePtr(Integer index) const;
  TcxSSCell MakeCell(const TcxSSCell* old, const WideString& text, bool formulaErrorsAsText);
  void Apply(const TcxSSHistoryStep& step, bool undo);
  void Finish(TcxSSHistoryStep step);
  void CellsChanged(const std::vector<std::uint64_t>& cells, bool pages, bool formulas);
  void Calculate(const std::vector<std::uint64_t>* changed);
  void ShiftLines(Integer page, bool columns, Integer at, Integer count, bool insert);

  // ---- TcxSSCellSource --------------------------------------------------
  bool PageExists(Integer page) const override;
  TcxSSValue CellValue(Integer page, Integer row, Integer col) const override;
  void VisitRange(Integer page, const TcxSSRange& range,
                  const std::function<void(const TcxSSValue& value)>& visit) const override;
};
