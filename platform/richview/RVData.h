// An item list: the root document or one table cell. Items are addressed by
// index; table items hold cells that are item lists of their own.
//
// The list keeps two rules after every change: its first item starts a
// paragraph, and a table starts a paragraph and so does the item after it.
#pragma once

#include <functional>
#include <vector>

#include "platform/richview/RVItem.h"

VX_DECLARE_EXCEPTION(ERichViewError, Exception);

class TCustomRVData {
public:
  TCustomRVData();
  virtual ~TCustomRVData();
  TCustomRVData(const TCustomRVData&) = delete;
  TCustomRVData& operator=(const TCustomRVData&) = delete;

  Integer ItemCount() const noexcept { return static_cast<Integer>(FItems.size()); }
  // Raises ERichViewError "List index out of bounds (%d)" for a bad index.
  TCustomRVItemInfo& GetItem(Integer Index) const;
  TRVItemKind GetItemKind(Integer Index) const { return GetItem(Index).Kind; }
  // The text style of a text item, -1 for other items.
  Integer GetItemStyle(Integer Index) const;
  WideString GetItemTextW(Integer Index) const { return GetItem(Index).TextW(); }
  AnsiString GetItemTextA(Integer Index) const { return GetItem(Index).TextA(); }
  const WideString& GetItemTag(Integer Index) const { return GetItem(Index).Tag; }
  void SetItemTag(Integer Index, const WideString& Tag) { GetItem(Index).Tag = Tag; }
  Integer GetItemPara(Integer Index) const { return GetItem(Index).ParaNo; }
  bool IsParaStart(Integer Index) const { return GetItem(Index).ParaStart; }
  bool IsFromNewLine(Integer Index) const;
  void SetItemTextW(Integer Index, const WideString& Text);
  void SetItemTextA(Integer Index, const AnsiString& Text);
  // Index of the first item of the paragraph holding item Index.
  Integer GetFirstParaItem(Integer Index) const;
  // The index of the item with that checkpoint name, or -1.
  Integer FindCheckpointByName(const WideString& Name) const;

  // Appends an item; ParaNo -1 continues the last paragraph (the first item
  // always starts one, in paragraph style 0 when ParaNo is -1).
  void AddItem(TRVItemPtr Item, Integer ParaNo = 0);
  void AddNLW(const WideString& Text, Integer StyleNo, Integer ParaNo);
  void AddNLA(const AnsiString& Text, Integer StyleNo, Integer ParaNo);
  void AddPicture(std::unique_ptr<TGraphic> Graphic, Integer ParaNo, TRVVAlign VAlign = rvvaBaseline);
  void AddHotPicture(std::unique_ptr<TGraphic> Graphic, Integer ParaNo, TRVVAlign VAlign = rvvaBaseline);
  void AddBullet(Integer ImageIndex, Integer ParaNo);
  void AddHotspot(Integer ImageIndex, Integer HotImageIndex, Integer ParaNo);
  void AddBreak(Byte Width, TRVBreakStyle Style, TRVColor Color);
  void AddControl(std::unique_ptr<TComponent> Control, Integer ParaNo, TRVVAlign VAlign = rvvaBaseline);
  void AddTable(std::unique_ptr<TRVTableItemInfo> Table, Integer ParaNo);

  // Inserts before Index (0..ItemCount).
  void InsertItem(Integer Index, TRVItemPtr Item);
  // Takes an item out of the list and hands it over.
  TRVItemPtr ExtractItem(Integer Index);
  void DeleteItems(Integer Index, Integer Count);
  void Clear();
  // Splits a text item before character Offset (1..length-1): the second part
  // becomes a new item right after it, same style, paragraph and tag,
  // continuing the paragraph. Raises ERichViewError for an offset outside.
  void SplitTextItem(Integer Index, Integer Offset);
  // Joins neighbouring text items that the same run could hold: same style,
  // paragraph, tag and text kind, the second neither starting a paragraph or
  // line nor carrying a checkpoint or page break. Cells included. Empty text
  // items that share their line with other items are removed.
  void Normalize();

  // The plain text of the text items, paragraphs and lines joined by CR LF
  // (cells in order, each cell's text a paragraph of its own).
  WideString GetPlainText() const;

  std::vector<TRVItemPtr>& Items() noexcept { return FItems; }
  const std::vector<TRVItemPtr>& Items() const noexcept { return FItems; }

private:
  void FixFlags(Integer From);
  std::vector<TRVItemPtr> FItems;
};

// Visits every item of Data and, inside tables, of every existing cell (rows
// in order, cells merged away absent), depth first, each item before its
// cells.
void RVWalkItems(TCustomRVData& Data, const std::function<void(TCustomRVData&, Integer)>& Visit);
// Visits Data and every cell's item list below it.
void RVWalkLists(TCustomRVData& Data, const std::function<void(TCustomRVData&)>& Visit);
