/*
 * Merges a rich-text template with one record by editing its item list in place. AppendMergedCopy
 * loads the template afresh, MergeData walks the items and calls itself for table cells, and
 * MergeTextItem scans one text for codes in braces. The parser state passes from item to item
 * within a list, so a conditional block may begin in one item and end in a later one. Inserting
 * and deleting shift the list during the walk, so the helpers hand back a corrected item number,
 * from which the loop goes on.
 */
#include "sections/reports/MergeCodes.h"

#include <algorithm>
#include <vector>

#include "platform/richview/RVData.h"
#include "platform/richview/RVDocument.h"
#include "platform/richview/RVFStream.h"
#include "platform/richview/RVItem.h"
#include "platform/richview/RVTable.h"
#include "platform/rtl/Streams.h"

namespace {

constexpr char16_t ConstantPrefix[] = u"value:";
// Must equal the length of ConstantPrefix without its terminating zero.
constexpr std::size_t ConstantPrefixLength = 6;

Integer Length(const WideString& Text) { return static_cast<Integer>(Text.size()); }

}  // namespace

TMergeCodeKind ClassifyCode(const WideString& Code) {
  if (Code == u"begin") return mckBegin;
  if (Code == u"end") return mckEnd;
  if (Code == u"if equal") return mckIfEqual;
  if (Code == u"if not equal") return mckIfNotEqual;
  // The bare code "value:" is a constant too, with empty text, so a template can test whether a
  // field is empty.
  if (Code.compare(0, ConstantPrefixLength, ConstantPrefix) == 0 && Code.size() >= ConstantPrefixLength)
    return mckConstant;
  return mckField;
}

WideString GetConstantValue(const WideString& Code) {
  return Code.size() > ConstantPrefixLength ? Code.substr(ConstantPrefixLength) : WideString();
}

void DeleteMergeItem(TCustomRVData& Data, Integer& ItemNo) {
  // The flags are copied out first because the item is gone after DeleteItems.
  const TCustomRVItemInfo& gone = Data.GetItem(ItemNo);
  const bool paraStart = gone.ParaStart;
  const bool lineStart = Data.IsFromNewLine(ItemNo) && !paraStart;
  const bool pageBreak = gone.PageBreakBefore;
  Data.DeleteItems(ItemNo, 1);
  // Stepping back lets the caller's loop increment land on the item that slid into the gap.
  // Deleting item 0 gives -1, and its breaks are then dropped, as there is no item before it.
  --ItemNo;
  if (ItemNo < 0 || ItemNo >= Data.ItemCount()) return;
  // The item before takes the breaks over, so that what follows the deleted
  // item keeps its paragraph, line and page start.
  TCustomRVItemInfo& before = Data.GetItem(ItemNo);
  if (paraStart) before.ParaStart = true;
  if (lineStart && !before.ParaStart) before.LineStart = true;
  if (pageBreak) before.PageBreakBefore = true;
}

void InsertFieldValue(TCustomRVData& Data, Integer& ItemNo, WideString& Text, const WideString& Value, Integer& P) {
  if (Value.empty()) return;
  Data.SetItemTextW(ItemNo, Text);
  const std::size_t at = static_cast<std::size_t>(P - 1);
  if (Value.find(u'\r') == WideString::npos) {
    Text.insert(at, Value);
    // P ends on the value's last character and the caller then adds one. With "Dear !", P 6 and
    // value "Ann", the text becomes "Dear Ann!", P becomes 8 and the scan resumes at 9, the "!".
    // Braces inside the value are therefore not read as codes.
    P += Length(Value) - 1;
    Data.SetItemTextW(ItemNo, Text);
    return;
  }
  std::vector<WideString> lines;
  WideString line;
  for (std::size_t k = 0; k < Value.size(); ++k) {
    if (Value[k] != u'\r') {
      line += Value[k];
      continue;
    }
    lines.push_back(line);
    line.clear();
    // CR LF and a lone CR each count as one break, while a lone LF stays in the text. A value
    // ending in a break gives an empty last line.
    if (k + 1 < Value.size() && Value[k + 1] == u'\n') ++k;
  }
  lines.push_back(line);
  // The text after the code moves to the last new paragraph: "To {X}." with the lines "A" and "B"
  // becomes "To A" and "B.".
  const WideString rest = Text.substr(at);
  Data.SetItemTextW(ItemNo, Text.substr(0, at) + lines[0]);
  const TCustomRVItemInfo& source = Data.GetItem(ItemNo);
  const Integer style = source.StyleNo, para = source.ParaNo;
  const bool unicode = source.Unicode;
  for (std::size_t k = 1; k < lines.size(); ++k) {
    TRVItemPtr item = TCustomRVItemInfo::NewText(WideString(), style);
    item->Unicode = unicode;
    item->ParaNo = para;
    item->ParaStart = true;
    const Integer index = ItemNo + static_cast<Integer>(k);
    Data.InsertItem(index, std::move(item));
    Data.SetItemTextW(index, k + 1 == lines.size() ? lines[k] + rest : lines[k]);
  }
  // Moving on to the last new paragraph keeps the walk from scanning the inserted lines as
  // template text.
  ItemNo += static_cast<Integer>(lines.size()) - 1;
  P = Length(lines.back()) + 1;
  Text = Data.GetItemTextW(ItemNo);
}

void MergeTextItem(TCustomRVData& Data, Integer& ItemNo, TParserInfo& Info, const TMergeFields& Fields) {
  WideString text = Data.GetItemTextW(ItemNo);
  // Positions count from 1. skipStart begins at 1 so that a block still being skipped from an
  // earlier item is cut from this item's first character.
  Integer p = 1, open = 0, skipStart = 1;
  bool changed = false;
  while (p <= Length(text)) {
    const char16_t c = text[static_cast<std::size_t>(p - 1)];
    if (c == u'{') {
      // A later "{" replaces an earlier one, so "{a{b}" yields the code "b" and leaves "{a" as
      // text.
      open = p++;
      continue;
    }
    if (c != u'}' || open <= 0) {
      ++p;
      continue;
    }
    // Being 1-based, open serves as the 0-based index just past the brace: for "{end}" open is 1
    // and p is 5, so three characters are taken and five erased.
    const WideString code = text.substr(static_cast<std::size_t>(open), static_cast<std::size_t>(p - open - 1));
    text.erase(static_cast<std::size_t>(open - 1), static_cast<std::size_t>(p - open + 1));
    changed = true;
    p = open;
    open = -1;
    const TMergeCodeKind kind = ClassifyCode(code);
    // Most codes go on one character later: the character that followed
    // such a code is not looked at.
    bool stepOver = true;
    // An if code drops any unfinished condition and starts anew. While skipping it is ignored, so
    // blocks do not nest and the first end code read stops the skip.
    if (Info.State != 4 && (kind == mckIfEqual || kind == mckIfNotEqual)) {
      Info.State = 1;
      Info.Negate = kind == mckIfNotEqual;
      stepOver = false;
    } else {
      switch (Info.State) {
        case 0:
          if (kind == mckEnd)
            stepOver = false;
          else if (kind == mckField)
            InsertFieldValue(Data, ItemNo, text, Fields.GetFieldValue(code), p);
          break;
        case 1:
          // Only codes move the state, so plain text between the parts of a condition does not
          // break it. A code of the wrong kind abandons the condition and is itself removed
          // without output.
          if (kind == mckField) {
            Info.LeftValue = Fields.GetFieldValue(code);
            Info.State = 2;
            stepOver = false;
          } else {
            Info.State = 0;
          }
          break;
        case 2:
          if (kind == mckConstant) {
            Info.RightValue = GetConstantValue(code);
            Info.State = 3;
            stepOver = false;
          } else {
            Info.State = 0;
          }
          break;
        case 3:
          // With "if not equal", "TX" against "TX" gives true == false, so the block is skipped. A
          // kept block returns to state 0, where its fields are filled in and its end code is just
          // removed.
          if (kind == mckBegin && (Info.LeftValue == Info.RightValue) == !Info.Negate) {
            Info.State = 0;
          } else if (kind == mckBegin) {
            Info.State = 4;
            skipStart = p;
          } else {
            Info.State = 0;
          }
          break;
        default:
          if (kind == mckEnd) {
            Info.State = 0;
            // The character that followed the end code goes with the block.
            const Integer last = std::min(p, Length(text));
            if (last >= skipStart)
              text.erase(static_cast<std::size_t>(skipStart - 1), static_cast<std::size_t>(last - skipStart + 1));
            p = skipStart;
            stepOver = false;
          }
          break;
      }
    }
    if (stepOver) ++p;
  }
  // The block runs past this item: the rest is cut and the state stays 4 for the items that
  // follow.
  if (Info.State == 4) {
    if (skipStart <= Length(text)) text.erase(static_cast<std::size_t>(skipStart - 1));
    changed = true;
  }
  if (!changed) return;
  // An emptied item is deleted only if the skip is still running, it is not the list's sole item
  // and no list marker stands right before it.
  if (!text.empty() || Info.State != 4 || Data.ItemCount() == 1) {
    Data.SetItemTextW(ItemNo, text);
  } else if (ItemNo > 0 && Data.GetItemKind(ItemNo - 1) == rvkListMarker) {
    Data.SetItemTextW(ItemNo, WideString());
  } else {
    DeleteMergeItem(Data, ItemNo);
  }
}

void MergeData(TCustomRVData& Data, const TMergeFields& Fields) {
  TParserInfo info;
  // The count is read again on each round because merging an item can lengthen or shorten the
  // list.
  for (Integer i = 0; i < Data.ItemCount(); ++i) {
    TCustomRVItemInfo& item = Data.GetItem(i);
    if (item.Kind == rvkTable && item.Table) {
      for (Integer r = 0; r < item.Table->RowCount(); ++r)
        for (Integer c = 0; c < item.Table->ColCount(); ++c)
          if (TRVTableCellData* cell = item.Table->Cells(r, c)) MergeData(*cell, Fields);
    } else if (item.Kind == rvkText) {
      MergeTextItem(Data, i, info, Fields);
    } else if (info.State == 4) {
      // Non-text items other than tables go with the skipped block; deleting item 3 sets i to 2,
      // so index 3 is looked at again.
      DeleteMergeItem(Data, i);
    }
  }
}

void AppendMergedCopy(TStream& Template, TRVDocument& Work, const TMergeFields& Fields, TRVDocument& Target) {
  // The same stream serves every copy, so it must be rewound before each load.
  Template.SetPosition(0);
  LoadRVFFromStream(Work, Template);
  MergeData(Work.RVData, Fields);
  Work.RVData.Normalize();
  TMemoryStream copy;
  SaveRVFToStream(Work, copy);
  copy.SetPosition(0);
  TCustomRVData& target = Target.RVData;
  const Integer before = target.ItemCount();
  InsertRVFFromStream(Target, copy, before);
  // The index before is the first new item, but only if the insert added something. An empty
  // target gets no leading page break.
  if (before > 0 && target.ItemCount() > before) {
    target.GetItem(before).ParaStart = true;
    target.GetItem(before).PageBreakBefore = true;
  }
}
