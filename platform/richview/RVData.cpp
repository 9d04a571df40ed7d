/*
 * Keeps a document as a flat list of items in which flags, not nesting, mark where paragraphs and
 * lines begin; only tables nest, each cell being such a list again. The methods that add, insert,
 * remove or split items end in FixFlags, which restores the rules the others rely on: the first
 * item, a table and the item after a table start a paragraph, a paragraph start is not also a line
 * start, and the items of a paragraph share one ParaNo. Normalize tidies a finished list, and the
 * two walkers at the end visit a list together with its cells.
 */
#include "platform/richview/RVData.h"

#include "platform/rtl/CodePages.h"
#include "platform/rtl/Format.h"
#include "platform/richview/RVTable.h"
#include "platform/vcl/Graphics.h"

TCustomRVData::TCustomRVData() = default;
TCustomRVData::~TCustomRVData() = default;

TCustomRVItemInfo& TCustomRVData::GetItem(Integer Index) const {
  if (Index < 0 || Index >= ItemCount())
    throw ERichViewError(Format("List index out of bounds (%d)", {Index}));
  return *FItems[static_cast<std::size_t>(Index)];
}

Integer TCustomRVData::GetItemStyle(Integer Index) const {
  const auto& item = GetItem(Index);
  return item.Kind == rvkText ? item.StyleNo : -1;
}

bool TCustomRVData::IsFromNewLine(Integer Index) const {
  const auto& item = GetItem(Index);
  return item.ParaStart || item.LineStart;
}

// The item keeps its own storage form: the text is converted to what its Unicode flag says, and
// the flag does not change.
void TCustomRVData::SetItemTextW(Integer Index, const WideString& Text) {
  auto& item = GetItem(Index);
  if (item.Kind != rvkText) throw ERichViewError("The item is not a text item");
  if (item.Unicode)
    item.Text = Text;
  else
    item.AnsiText = WideToSystemAnsi(Text);
}

void TCustomRVData::SetItemTextA(Integer Index, const AnsiString& Text) {
  auto& item = GetItem(Index);
  if (item.Kind != rvkText) throw ERichViewError("The item is not a text item");
  if (item.Unicode)
    item.Text = SystemAnsiToWide(Text);
  else
    item.AnsiText = Text;
}

Integer TCustomRVData::GetFirstParaItem(Integer Index) const {
  // Called only for its range check, which throws before the loop below indexes the list.
  GetItem(Index);
  while (Index > 0 && !FItems[static_cast<std::size_t>(Index)]->ParaStart) --Index;
  return Index;
}

// Compares names exactly and returns the first of equal ones. Checkpoints inside table cells are
// not found.
Integer TCustomRVData::FindCheckpointByName(const WideString& Name) const {
  for (Integer i = 0; i < ItemCount(); ++i)
    if (FItems[static_cast<std::size_t>(i)]->Checkpoint && FItems[static_cast<std::size_t>(i)]->Checkpoint->Name == Name)
      return i;
  return -1;
}

// From is the index where the list has just changed. Only its neighbours can have lost a flag, so
// the first loop looks at From - 1 to From + 1 and the cost does not grow with the list.
void TCustomRVData::FixFlags(Integer From) {
  const Integer n = ItemCount();
  for (Integer i = std::max(0, From - 1); i < n && i <= From + 1; ++i) {
    auto& item = *FItems[static_cast<std::size_t>(i)];
    if (i == 0 || item.Kind == rvkTable || FItems[static_cast<std::size_t>(i - 1)]->Kind == rvkTable)
      item.ParaStart = true;
    if (item.ParaStart) item.LineStart = false;
  }
  // A paragraph has one paragraph style: the one of its first item. The
  // paragraphs around the change take it again up to the next one.
  for (Integer i = std::max<Integer>(1, From); i < n; ++i) {
    auto& item = *FItems[static_cast<std::size_t>(i)];
    if (item.ParaStart) {
      // Starts at From and From + 1 are passed over because the paragraph behind either may need
      // its style copied again. With From = 3 and starts at 3, 4 and 6, item 5 takes the ParaNo of
      // 4 and the loop ends at 6.
      if (i > From + 1) break;
      continue;
    }
    item.ParaNo = FItems[static_cast<std::size_t>(i - 1)]->ParaNo;
  }
}

// A negative ParaNo continues the last paragraph with its style; in an empty list it starts a
// paragraph of style 0. After a table FixFlags makes even a continuing item a paragraph start,
// which then keeps the table's ParaNo.
void TCustomRVData::AddItem(TRVItemPtr Item, Integer ParaNo) {
  if (ParaNo < 0) {
    Item->ParaStart = FItems.empty();
    Item->ParaNo = FItems.empty() ? 0 : FItems.back()->ParaNo;
  } else {
    Item->ParaStart = true;
    Item->ParaNo = ParaNo;
  }
  FItems.push_back(std::move(Item));
  FixFlags(ItemCount() - 1);
}

void TCustomRVData::AddNLW(const WideString& Text, Integer StyleNo, Integer ParaNo) {
  AddItem(TCustomRVItemInfo::NewText(Text, StyleNo), ParaNo);
}

void TCustomRVData::AddNLA(const AnsiString& Text, Integer StyleNo, Integer ParaNo) {
  AddItem(TCustomRVItemInfo::NewTextA(Text, StyleNo), ParaNo);
}

void TCustomRVData::AddPicture(std::unique_ptr<TGraphic> Graphic, Integer ParaNo, TRVVAlign VAlign) {
  auto item = std::make_unique<TCustomRVItemInfo>(rvkPicture);
  item->Graphic = std::move(Graphic);
  item->VAlign = VAlign;
  AddItem(std::move(item), ParaNo);
}

void TCustomRVData::AddHotPicture(std::unique_ptr<TGraphic> Graphic, Integer ParaNo, TRVVAlign VAlign) {
  auto item = std::make_unique<TCustomRVItemInfo>(rvkHotPicture);
  item->Graphic = std::move(Graphic);
  item->VAlign = VAlign;
  AddItem(std::move(item), ParaNo);
}

void TCustomRVData::AddBullet(Integer ImageIndex, Integer ParaNo) {
  auto item = std::make_unique<TCustomRVItemInfo>(rvkBullet);
  item->ImageIndex = ImageIndex;
  AddItem(std::move(item), ParaNo);
}

void TCustomRVData::AddHotspot(Integer ImageIndex, Integer HotImageIndex, Integer ParaNo) {
  auto item = std::make_unique<TCustomRVItemInfo>(rvkHotspot);
  item->ImageIndex = ImageIndex;
  item->HotImageIndex = HotImageIndex;
  AddItem(std::move(item), ParaNo);
}

void TCustomRVData::AddBreak(Byte Width, TRVBreakStyle Style, TRVColor Color) {
  auto item = std::make_unique<TCustomRVItemInfo>(rvkBreak);
  item->BreakWidth = Width;
  item->BreakStyle = Style;
  item->BreakColor = Color;
  AddItem(std::move(item), 0);
}

void TCustomRVData::AddControl(std::unique_ptr<TComponent> Control, Integer ParaNo, TRVVAlign VAlign) {
  auto item = std::make_unique<TCustomRVItemInfo>(rvkControl);
  item->Control = std::move(Control);
  item->VAlign = VAlign;
  AddItem(std::move(item), ParaNo);
}

void TCustomRVData::AddTable(std::unique_ptr<TRVTableItemInfo> Table, Integer ParaNo) {
  auto item = std::make_unique<TCustomRVItemInfo>(rvkTable);
  item->Table = std::move(Table);
  // A table cannot continue a paragraph, so a negative ParaNo, which would ask for that, becomes
  // style 0.
  AddItem(std::move(item), ParaNo < 0 ? 0 : ParaNo);
}

// Index may equal ItemCount, which appends. The item's own ParaStart decides whether it joins the
// paragraph before it; if it starts one, the items after it take its ParaNo up to the next
// paragraph start.
void TCustomRVData::InsertItem(Integer Index, TRVItemPtr Item) {
  if (Index < 0 || Index > ItemCount())
    throw ERichViewError(Format("List index out of bounds (%d)", {Index}));
  FItems.insert(FItems.begin() + Index, std::move(Item));
  FixFlags(Index);
}

TRVItemPtr TCustomRVData::ExtractItem(Integer Index) {
  GetItem(Index);
  TRVItemPtr item = std::move(FItems[static_cast<std::size_t>(Index)]);
  const bool wasParaStart = item->ParaStart;
  FItems.erase(FItems.begin() + Index);
  // The paragraph the item started goes on with the item after it.
  if (Index < ItemCount() && wasParaStart) {
    auto& next = *FItems[static_cast<std::size_t>(Index)];
    if (!next.ParaStart) {
      next.ParaStart = true;
      next.LineStart = false;
    }
  }
  if (Index < ItemCount()) FixFlags(Index);
  return item;
}

void TCustomRVData::DeleteItems(Integer Index, Integer Count) {
  if (Count <= 0) return;
  if (Index < 0 || Index + Count > ItemCount())
    throw ERichViewError(Format("List index out of bounds (%d)", {Index}));
  // Only the first deleted item counts. If paragraphs "a b" and "c d" lose b and c, d does not
  // start a paragraph and joins a, taking its ParaNo in FixFlags. If a and b go, c is a start
  // already.
  const bool wasParaStart = FItems[static_cast<std::size_t>(Index)]->ParaStart;
  FItems.erase(FItems.begin() + Index, FItems.begin() + Index + Count);
  if (Index < ItemCount()) {
    auto& next = *FItems[static_cast<std::size_t>(Index)];
    if (wasParaStart && !next.ParaStart) {
      next.ParaStart = true;
      next.LineStart = false;
    }
    FixFlags(Index);
  }
}

void TCustomRVData::Clear() { FItems.clear(); }

// Offset counts UTF-16 units in a Unicode item and bytes in an 8-bit one. It must leave text on
// both sides: "Hello" splits at 2 into "He" and "llo", while 0 and 5 throw. A checkpoint stays
// with the first part.
void TCustomRVData::SplitTextItem(Integer Index, Integer Offset) {
  auto& item = GetItem(Index);
  if (item.Kind != rvkText) throw ERichViewError("The item is not a text item");
  if (Offset <= 0 || Offset >= item.TextLength())
    throw ERichViewError(Format("Offset %d is outside the item's text", {Offset}));
  auto second = std::make_unique<TCustomRVItemInfo>(rvkText);
  second->StyleNo = item.StyleNo;
  second->ParaNo = item.ParaNo;
  second->Tag = item.Tag;
  second->Unicode = item.Unicode;
  second->ParaStart = false;
  if (item.Unicode) {
    second->Text = item.Text.substr(static_cast<std::size_t>(Offset));
    item.Text.resize(static_cast<std::size_t>(Offset));
  } else {
    second->AnsiText = item.AnsiText.substr(static_cast<std::size_t>(Offset));
    item.AnsiText.resize(static_cast<std::size_t>(Offset));
  }
  InsertItem(Index + 1, std::move(second));
}

void TCustomRVData::Normalize() {
  // Cells first, each a list of its own.
  for (auto& item : FItems)
    if (item->Kind == rvkTable) {
      auto& t = *item->Table;
      for (Integer r = 0; r < t.RowCount(); ++r)
        for (Integer c = 0; c < t.ColCount(); ++c)
          if (auto* cell = t.Cells(r, c)) cell->Normalize();
    }
  // Empty text items that share their line with other items go; the line
  // or paragraph one of them started goes on with the next item. (One pass:
  // an import of a long page may leave tens of thousands of them, and
  // erasing each from the list moved all the items after it.)
  std::vector<TRVItemPtr> out;
  out.reserve(FItems.size());
  for (std::size_t i = 0; i < FItems.size(); ++i) {
    TRVItemPtr& item = FItems[i];
    const bool startsLine = item->ParaStart || item->LineStart;
    // An empty item that stands alone on its line is a blank line of the document and has to stay;
    // it may go only if another item follows on the same line.
    const bool nextContinues = i + 1 < FItems.size() && !FItems[i + 1]->ParaStart && !FItems[i + 1]->LineStart;
    if (item->Kind == rvkText && item->TextLength() == 0 && (!startsLine || nextContinues) && !item->Checkpoint &&
        !item->PageBreakBefore) {
      if (startsLine) {
        // There is a next item here, since startsLine let the empty one go only with
        // nextContinues. Passing the flags forward works through a run: of two empty items and "x"
        // on one line, the first hands its start to the second, which hands it to "x".
        auto& next = *FItems[i + 1];
        next.ParaStart = item->ParaStart;
        next.LineStart = item->LineStart;
      }
      item.reset();
      continue;
    }
    if (!out.empty()) {
      auto& prev = *out.back();
      // Items merge only if nothing but the text would be lost, so the later one must not carry a
      // line start, checkpoint or page break. It is compared with the last item kept, so "a", an
      // empty item and "b" in one style become "ab".
      if (prev.Kind == rvkText && item->Kind == rvkText && prev.StyleNo == item->StyleNo &&
          prev.ParaNo == item->ParaNo && prev.Tag == item->Tag && prev.Unicode == item->Unicode &&
          !item->ParaStart && !item->LineStart && !item->Checkpoint && !item->PageBreakBefore) {
        // Unicode is equal on both sides, so both items hold their text in the same one of these
        // two fields.
        prev.Text += item->Text;
        prev.AnsiText += item->AnsiText;
        continue;
      }
    }
    out.push_back(std::move(item));
  }
  FItems = std::move(out);
  if (!FItems.empty()) FixFlags(0);
}

// Puts a line break before each paragraph or line start but the first item, and between cells, row
// by row. A paragraph "a", a table with cells "b" and "c" and a paragraph "d" give four lines.
// Items other than text and tables add no text of their own.
WideString TCustomRVData::GetPlainText() const {
  WideString out;
  bool first = true;
  for (const auto& item : FItems) {
    if (!first && (item->ParaStart || item->LineStart)) out += u"\r\n";
    first = false;
    if (item->Kind == rvkText) {
      out += item->TextW();
    } else if (item->Kind == rvkTable) {
      const auto& t = *item->Table;
      bool firstCell = true;
      for (Integer r = 0; r < t.RowCount(); ++r)
        for (Integer c = 0; c < t.ColCount(); ++c)
          if (const auto* cell = t.Cells(r, c)) {
            if (!firstCell) out += u"\r\n";
            firstCell = false;
            out += cell->GetPlainText();
          }
    }
  }
  return out;
}

// Visits an item before the contents of its cells. Visit may change the item but must not remove
// it: the item after it would move up to this index and go unvisited, and if it was the last one,
// GetItem would throw.
void RVWalkItems(TCustomRVData& Data, const std::function<void(TCustomRVData&, Integer)>& Visit) {
  for (Integer i = 0; i < Data.ItemCount(); ++i) {
    Visit(Data, i);
    auto& item = Data.GetItem(i);
    if (item.Kind != rvkTable || !item.Table) continue;
    auto& t = *item.Table;
    for (Integer r = 0; r < t.RowCount(); ++r)
      for (Integer c = 0; c < t.ColCount(); ++c)
        if (auto* cell = t.Cells(r, c)) RVWalkItems(*cell, Visit);
  }
}

void RVWalkLists(TCustomRVData& Data, const std::function<void(TCustomRVData&)>& Visit) {
  // The list is visited before its items are read, so Visit may add or remove items here, and
  // tables it adds are walked too.
  Visit(Data);
  for (Integer i = 0; i < Data.ItemCount(); ++i) {
    auto& item = Data.GetItem(i);
    if (item.Kind != rvkTable || !item.Table) continue;
    auto& t = *item.Table;
    for (Integer r = 0; r < t.RowCount(); ++r)
      for (Integer c = 0; c < t.ColCount(); ++c)
        if (auto* cell = t.Cells(r, c)) RVWalkLists(*cell, Visit);
  }
}
