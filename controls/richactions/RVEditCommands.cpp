/*
 * Changes the look and structure of what is selected in a rich text editor: fonts, paragraph
 * styles, list markers, letter case, links, page breaks and tables. Font and paragraph changes go
 * through the editor's own apply calls with a style found or added to match. The list, case, link,
 * page break and table changes hand a callback to RVEChangeDocument, which runs it on a copy
 * loaded from an RVF stream and, if it returns true, inserts that copy over the whole content. A
 * place is an item number and an offset, so code that adds, removes or joins items has to keep the
 * selection in step.
 */
#include "controls/richactions/RVEditCommands.h"

#include <algorithm>
#include <cstdint>

#include "platform/richview/RVDocument.h"
#include "platform/richview/RVEdit.h"
#include "platform/richview/RVFStream.h"
#include "platform/richview/RVTable.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Unicode.h"

namespace {

// When Hi is below Lo the result is Lo, so clamping to an empty list gives index 0, which is still
// out of range. Callers have to deal with an empty list first.
Integer Clamp(Integer V, Integer Lo, Integer Hi) { return std::max(Lo, std::min(Hi, V)); }

// The offsets around an item: before and after it.
Integer StartOffs(const TCustomRVItemInfo& Item) { return Item.IsText() ? 1 : 0; }
// Text offsets count from 1, so a run of five characters goes from 1 to 6, while a picture or
// table goes from 0 to 1.
Integer EndOffs(const TCustomRVItemInfo& Item) { return Item.IsText() ? Item.TextLength() + 1 : 1; }

// A character counts as a letter when its upper and lower case differ, so digits, punctuation and
// scripts without case end a word.
bool IsLetter(char16_t C) { return WideUpperCase(WideString(1, C)) != WideLowerCase(WideString(1, C)); }

// A place in the root list as paragraph and characters before it (other
// items count one), which survives joining runs.
struct TAbsPos {
  // Para counts from 0; Chars starts again at 0 with each paragraph.
  Integer Para = 0, Chars = 0;
};

// Has to stay in step with the counting in ToAbs and FromAbs, which both measure items by it.
Integer ItemLength(const TCustomRVItemInfo& Item) { return Item.IsText() ? Item.TextLength() : 1; }

// With a paragraph of "ab", a picture and "cd", item 2 at offset 2 gives 2 + 1 + 1 = 4 characters.
// The list must hold at least one item.
TAbsPos ToAbs(const TCustomRVData& D, Integer Item, Integer Offs) {
  TAbsPos p{-1, 0};
  Item = Clamp(Item, 0, D.ItemCount() - 1);
  for (Integer i = 0; i <= Item; ++i) {
    if (D.IsParaStart(i)) {
      ++p.Para;
      p.Chars = 0;
    }
    if (i < Item) p.Chars += ItemLength(D.GetItem(i));
  }
  // Text offset 1 lies before the first character, hence the minus one; offset 0 on text is taken
  // as the same place.
  p.Chars += D.GetItem(Item).IsText() ? std::max(0, Offs - 1) : Clamp(Offs, 0, 1);
  return p;
}

// Start places at an item boundary go to the next item, end places stay.
void FromAbs(const TCustomRVData& D, const TAbsPos& P, bool Start, Integer& Item, Integer& Offs) {
  // Starts at -1, as ToAbs does, so that the first paragraph start makes it 0.
  Integer para = -1, i = 0;
  for (; i < D.ItemCount(); ++i) {
    if (D.IsParaStart(i)) ++para;
    if (para == P.Para) break;
  }
  // No such paragraph any more: the place becomes the end of the last item.
  if (i >= D.ItemCount()) {
    Item = D.ItemCount() - 1;
    Offs = EndOffs(D.GetItem(Item));
    return;
  }
  Integer chars = P.Chars;
  for (;;) {
    const TCustomRVItemInfo& it = D.GetItem(i);
    const Integer len = ItemLength(it);
    // In the paragraph's last item a start place at the very end has no next item to go to, so it
    // stays there.
    const bool last = i + 1 >= D.ItemCount() || D.IsParaStart(i + 1);
    // With runs of 2 and 3 characters and Chars = 2, an end place is the first run at offset 3 and
    // a start place is the second run at offset 1. The loop relies on Chars being no more than the
    // paragraph's length; otherwise it would walk on into the next paragraph.
    if (chars < len || (chars == len && (!Start || last))) {
      Item = i;
      Offs = it.IsText() ? chars + 1 : chars;
      return;
    }
    chars -= len;
    ++i;
  }
}

}  // namespace

TRVESelection RVESelection(TCustomRichViewEdit& Edit) {
  TRVESelection s;
  Edit.GetSelectionBounds(s.StartItem, s.StartOffs, s.EndItem, s.EndOffs, true);
  return s;
}

// Returns a copy, so the caller can alter it without touching the style list. A style number out
// of range takes the nearest style there is.
TFontInfo RVECurrentFont(TCustomRichViewEdit& Edit) {
  const TRVStyle& st = *Edit.Style();
  const Integer no = Edit.CurTextStyleNo();
  return st.TextStyles.at(static_cast<std::size_t>(Clamp(no, 0, st.TextStyleCount() - 1)));
}

TParaInfo RVECurrentPara(TCustomRichViewEdit& Edit) {
  const TRVStyle& st = *Edit.Style();
  const Integer no = Edit.CurParaStyleNo();
  return st.ParaStyles.at(static_cast<std::size_t>(Clamp(no, 0, st.ParaStyleCount() - 1)));
}

// Change may run several times, once for each style number the editor asks to convert, so it
// should depend on nothing but the font it is given. Without a selection it runs once, on the
// current text style.
void RVEChangeFont(TCustomRichViewEdit& Edit, const std::function<void(TFontInfo&)>& Change) {
  if (Edit.ReadOnly()) return;
  TRVStyle& st = *Edit.Style();
  auto convert = [&](Integer No) {
    // The change is made to a copy, because unselected text may use the same style number and must
    // keep its look.
    TFontInfo f = st.TextStyles.at(static_cast<std::size_t>(Clamp(No, 0, st.TextStyleCount() - 1)));
    Change(f);
    return st.FindOrAddTextStyle(f);
  };
  if (!Edit.SelectionExists()) {
    Edit.ApplyTextStyle(convert(Edit.CurTextStyleNo()));
    return;
  }
  // The editor converts run by run through its conversion event; the
  // host's handler is put back afterwards.
  TRVStyleConversionEvent saved = std::move(Edit.OnStyleConversion);
  // This handler refers to locals of this call, so it must not stay on the editor after the
  // function returns.
  Edit.OnStyleConversion = [&](TObject*, Integer StyleNo, Integer, Integer& NewStyleNo) { NewStyleNo = convert(StyleNo); };
  Edit.ApplyStyleConversion(0);
  Edit.OnStyleConversion = std::move(saved);
}

// Widens the selection to whole paragraphs. If items 0 and 1 form one paragraph and 2 to 4 the
// next, a selection from item 1 to item 3 gives First = 0 and Last = 4. The list must not be
// empty.
void RVESelectedParagraphs(const TCustomRVData& Items, const TRVESelection& Sel, Integer& First, Integer& Last) {
  First = Items.GetFirstParaItem(Clamp(Sel.StartItem, 0, Items.ItemCount() - 1));
  Last = Clamp(Sel.EndItem, 0, Items.ItemCount() - 1);
  while (Last + 1 < Items.ItemCount() && !Items.IsParaStart(Last + 1)) ++Last;
}

// Gives each selected root paragraph a style derived from its own, so that paragraphs differing in
// alignment, say, keep that difference when an indent is changed.
void RVEChangeParagraphs(TCustomRichViewEdit& Edit, const std::function<void(TParaInfo&)>& Change) {
  if (Edit.ReadOnly()) return;
  TRVStyle& st = *Edit.Style();
  auto convert = [&](Integer No) {
    TParaInfo p = st.ParaStyles.at(static_cast<std::size_t>(Clamp(No, 0, st.ParaStyleCount() - 1)));
    Change(p);
    return st.FindOrAddParaStyle(p);
  };
  Integer item = 0, row = 0, col = 0;
  const TRVESelection sel = RVESelection(Edit);
  TCustomRVData& root = Edit.RVData();
  Integer first = 0, last = 0;
  // RVESelectedParagraphs reads items, so an empty list has to be kept from it.
  if (root.ItemCount() > 0) RVESelectedParagraphs(root, sel, first, last);
  // In a table, or within one paragraph, the caret's paragraph style decides.
  bool single = Edit.GetCurrentTable(item, row, col) || root.ItemCount() == 0;
  if (!single) {
    Integer paras = 0;
    for (Integer i = first; i <= last; ++i)
      if (root.IsParaStart(i)) ++paras;
    single = paras <= 1;
  }
  if (single) {
    Edit.ApplyParaStyle(convert(Edit.CurParaStyleNo()));
    return;
  }
  // Paragraph by paragraph, each from its own style: one undo step.
  std::vector<std::pair<Integer, Integer>> paras;
  for (Integer i = first; i <= last; ++i) {
    if (!root.IsParaStart(i)) continue;
    Integer end = i;
    while (end + 1 < root.ItemCount() && !root.IsParaStart(end + 1)) ++end;
    // First and last item of one paragraph. These numbers are used later while styles are applied,
    // which works as long as applying a paragraph style adds or removes no items.
    paras.emplace_back(i, end);
  }
  std::vector<Integer> styles;
  // The new styles are worked out from the paragraphs as they are before the first one is changed.
  for (const auto& p : paras) styles.push_back(convert(root.GetItemPara(p.first)));
  std::vector<std::pair<Integer, Integer>> ends;
  for (const auto& p : paras)
    ends.emplace_back(StartOffs(root.GetItem(p.first)), EndOffs(root.GetItem(p.second)));
  Edit.BeginItemModify();
  for (std::size_t k = 0; k < paras.size(); ++k) {
    // ApplyParaStyle acts on the selection, so the paragraphs are selected one after the other;
    // the user's own selection is set again after the loop.
    Edit.SetSelectionBounds(paras[k].first, ends[k].first, paras[k].second, ends[k].second);
    Edit.ApplyParaStyle(styles[k]);
  }
  Edit.EndItemModify();
  Edit.SetSelectionBounds(sel.StartItem, sel.StartOffs, sel.EndItem, sel.EndOffs);
}

// Change works on copies of the items and the style, with the selection as root item numbers. It
// returns false to leave the editor as it was, and then styles it added are dropped with the copy.
// When it returns true, Sel must fit the changed items, since it is turned into character
// positions next.
void RVEChangeDocument(TCustomRichViewEdit& Edit,
                       const std::function<bool(TCustomRVData& Items, TRVStyle& Style, TRVESelection& Sel)>& Change) {
  if (Edit.ReadOnly()) return;
  TRVESelection sel = RVESelection(Edit);
  TMemoryStream now;
  Edit.SaveRVFToStream(now, false);
  // Declared before the document, which keeps a pointer to it and so has to be destroyed first.
  TRVStyle style = *Edit.Style();
  TRVDocument doc(&style);
  // Writing left the position at the end of the stream; loading has to start from the beginning.
  now.SetPosition(0);
  LoadRVFFromStream(doc, now);
  if (!Change(doc.RVData, style, sel)) return;
  // The steps below read items without checking, so an emptied document gets one empty paragraph.
  if (doc.RVData.ItemCount() == 0) doc.RVData.AddNLW(u"", 0, 0);
  // Runs the change split apart and that the same run can hold join again;
  // the selection keeps its characters.
  const TAbsPos start = ToAbs(doc.RVData, sel.StartItem, sel.StartOffs);
  // Both places are taken before Normalize, which can join runs and so make the item numbers in
  // Sel out of date.
  const TAbsPos end = ToAbs(doc.RVData, sel.EndItem, sel.EndOffs);
  doc.RVData.Normalize();
  FromAbs(doc.RVData, start, true, sel.StartItem, sel.StartOffs);
  FromAbs(doc.RVData, end, false, sel.EndItem, sel.EndOffs);
  TMemoryStream changed;
  SaveRVFToStream(doc, changed);
  changed.SetPosition(0);
  // With everything selected, the insert replaces the old content instead of adding to it.
  Edit.SelectAll();
  Edit.InsertRVFFromStreamEd(changed);
  const Integer n = Edit.RVData().ItemCount();
  if (n == 0) return;
  // The item numbers come from the copy, so they are held to the count the editor has after the
  // insert.
  sel.StartItem = Clamp(sel.StartItem, 0, n - 1);
  sel.EndItem = Clamp(sel.EndItem, 0, n - 1);
  Edit.SetSelectionBounds(sel.StartItem, sel.StartOffs, sel.EndItem, sel.EndOffs);
}

// Cuts the runs at the selection's edges so that First to Last are exactly the selected items.
// Selecting "cd" in "abcdef" is offsets 3 to 5: the first cut gives "abcd" and "ef", the second
// "ab", "cd" and "ef", so First = Last = 1 and Sel becomes item 1, offsets 1 to 3. With nothing
// covered, Last is below First and callers' loops do not run.
void RVESplitAtSelection(TCustomRVData& Items, TRVESelection& Sel, Integer& First, Integer& Last) {
  First = 0;
  Last = -1;
  if (Items.ItemCount() == 0 || Sel.Empty()) return;
  // The end first, so that the start's numbers stay.
  Integer e = Sel.EndItem, eo = Sel.EndOffs;
  {
    TCustomRVItemInfo& it = Items.GetItem(e);
    // A cut is needed just when the end lies inside the run; at offset 1 or past the last
    // character the item's own edge will do.
    if (it.IsText() && eo > 1 && eo <= it.TextLength()) Items.SplitTextItem(e, eo - 1);
    // An end at the front of an item takes in nothing of it, so the range stops at the item
    // before.
    const bool covers = it.IsText() ? eo > 1 : eo >= 1;
    Last = covers ? e : e - 1;
  }
  Integer s = Sel.StartItem, so = Sel.StartOffs;
  {
    TCustomRVItemInfo& it = Items.GetItem(s);
    if (it.IsText() && so > 1 && so <= it.TextLength()) {
      Items.SplitTextItem(s, so - 1);
      First = s + 1;
      // The cut added an item after s, which pushes the end of the range one further; this also
      // covers a selection within a single run.
      if (Last >= s) ++Last;
    } else if ((it.IsText() && so > it.TextLength()) || (!it.IsText() && so >= 1)) {
      // The selection starts behind this item's content, so the first item covered is the next
      // one.
      First = s + 1;
    } else {
      First = s;
    }
  }
  if (Last >= First) {
    Sel.StartItem = First;
    Sel.StartOffs = StartOffs(Items.GetItem(First));
    Sel.EndItem = Last;
    Sel.EndOffs = EndOffs(Items.GetItem(Last));
  }
}

// Builds the same values on every call, so that FindOrAddListStyle can find the list again instead
// of adding another.
TRVListInfo RVEDefaultList(bool Numbered) {
  TRVListInfo list;
  list.StyleName = Numbered ? u"Numbering" : u"Bullets";
  TRVListLevel level;
  if (Numbered) {
    level.ListType = rvlstDecimal;
    // Argument 0 is the number, followed by a full stop, as in "1." and "2.".
    level.FormatString = u"%0:s.";
    level.FontName = u"Arial";
    level.FontSize = 10;
  }
  level.LeftIndent = 24;
  level.FirstIndent = 0;
  level.MarkerIndent = 0;
  list.Levels.push_back(level);
  return list;
}

namespace {

// Markers at the start of the selected paragraphs: ListNo for each, or none
// (-1) for each.
bool SetMarkers(TCustomRVData& Items, TRVESelection& Sel, Integer ListNo) {
  Integer first = 0, last = 0;
  RVESelectedParagraphs(Items, Sel, first, last);
  bool changed = false;
  Integer shift = 0, shiftStart = 0, shiftEnd = 0;
  for (Integer i = first; i <= last; ++i) {
    // Tables get no marker, and items further along in a paragraph are passed over.
    if (!Items.IsParaStart(i) || Items.GetItemKind(i) == rvkTable) continue;
    TCustomRVItemInfo& head = Items.GetItem(i);
    if (head.Kind == rvkListMarker) {
      if (ListNo < 0) {
        // Copied now because head refers to the marker, which is taken out below.
        const bool pageBreak = head.PageBreakBefore;
        const Integer paraNo = head.ParaNo;
        const bool alone = i + 1 < Items.ItemCount() && Items.IsParaStart(i + 1);
        Items.ExtractItem(i);
        if (alone) {
          // The paragraph held only its marker: it stays, empty.
          auto empty = TCustomRVItemInfo::NewText(u"", 0);
          empty->ParaNo = paraNo;
          Items.InsertItem(i, std::move(empty));
        } else if (i >= Items.ItemCount()) {
          // The marker was the last item of the document, so no following item could show that it
          // stood alone; an empty run takes its place here too.
          auto empty = TCustomRVItemInfo::NewText(u"", 0);
          empty->ParaNo = paraNo;
          Items.InsertItem(i, std::move(empty));
        } else {
          // The range is one item shorter in this case; in the two above, an empty run filled the
          // marker's place.
          --last;
          if (i <= Sel.StartItem) ++shiftStart, --shift;
          if (i <= Sel.EndItem) ++shiftEnd;
        }
        // The break was kept on the marker, so it goes to the item that now stands at its number.
        Items.GetItem(i).PageBreakBefore = pageBreak;
        changed = true;
      } else if (head.ListNo != ListNo) {
        head.ListNo = ListNo;
        // The new list need not have as many levels as the old one, so the paragraph starts again
        // at the first.
        head.ListLevel = 0;
        changed = true;
      }
      continue;
    }
    if (ListNo < 0) continue;
    auto marker = std::make_unique<TCustomRVItemInfo>(rvkListMarker);
    marker->ListNo = ListNo;
    marker->ParaNo = head.ParaNo;
    marker->PageBreakBefore = head.PageBreakBefore;
    // The marker now heads the paragraph and carries its page break. The old head gives up both
    // the break and its paragraph start, otherwise the text would stand in a paragraph of its own
    // after the marker.
    head.PageBreakBefore = false;
    head.ParaStart = false;
    Items.InsertItem(i, std::move(marker));
    if (i <= Sel.StartItem) ++shift;
    if (i <= Sel.EndItem) ++shiftEnd;
    // The insert moved the selected items one on, so the range grows with them, and i steps past
    // the old head, now at i + 1.
    ++last;
    ++i;
    changed = true;
  }
  if (ListNo < 0) {
    Sel.StartItem = std::max(0, Sel.StartItem - shiftStart);
    Sel.EndItem = std::max(0, Sel.EndItem - shiftEnd);
  } else {
    Sel.StartItem += shift;
    Sel.EndItem += shiftEnd;
  }
  const Integer n = Items.ItemCount();
  Sel.StartItem = Clamp(Sel.StartItem, 0, n - 1);
  Sel.EndItem = Clamp(Sel.EndItem, 0, n - 1);
  // The item at a selection end may now be another, shorter one, so the offsets are held to its
  // length.
  Sel.StartOffs = Clamp(Sel.StartOffs, 0, EndOffs(Items.GetItem(Sel.StartItem)));
  Sel.EndOffs = Clamp(Sel.EndOffs, 0, EndOffs(Items.GetItem(Sel.EndItem)));
  return changed;
}

// The list style of the marker heading a paragraph, or -1.
Integer ParagraphList(const TCustomRVData& Items, Integer First) {
  const TCustomRVItemInfo& head = Items.GetItem(First);
  return head.Kind == rvkListMarker ? head.ListNo : -1;
}

}  // namespace

// Works as a switch: if the selected paragraphs are all of the wanted kind, their markers go,
// otherwise they all get the default list. With two numbered paragraphs and a plain one selected,
// Numbering numbers all three.
void RVEToggleList(TCustomRichViewEdit& Edit, bool Numbered) {
  RVEChangeDocument(Edit, [&](TCustomRVData& Items, TRVStyle& Style, TRVESelection& Sel) {
    if (Items.ItemCount() == 0) return false;
    const Integer list = Style.FindOrAddListStyle(RVEDefaultList(Numbered));
    Integer first = 0, last = 0;
    RVESelectedParagraphs(Items, Sel, first, last);
    // Every selected paragraph already of this kind: the markers go.
    bool all = true;
    for (Integer i = first; i <= last; ++i)
      if (Items.IsParaStart(i) && Items.GetItemKind(i) != rvkTable) {
        const Integer l = ParagraphList(Items, i);
        // The kind is read from the list's first level: bullet, or anything else as numbering. A
        // missing marker, or a list without levels, counts as neither kind, and testing these
        // first keeps Levels[0] from being read where there is none.
        if (l < 0 || Style.ListStyles.at(static_cast<std::size_t>(l)).Levels.empty() ||
            (Style.ListStyles[static_cast<std::size_t>(l)].Levels[0].ListType != rvlstBullet) != Numbered)
          all = false;
      }
    return SetMarkers(Items, Sel, all ? -1 : list);
  });
}

// A negative ListNo removes the markers. Otherwise it must be the number of an existing list
// style, as none is added here.
void RVEApplyListStyle(TCustomRichViewEdit& Edit, Integer ListNo) {
  RVEChangeDocument(Edit, [&](TCustomRVData& Items, TRVStyle&, TRVESelection& Sel) {
    return Items.ItemCount() > 0 && SetMarkers(Items, Sel, ListNo);
  });
}

// Mode 0 is lower case, 1 capitals and 2 title case; a negative Mode picks the next step of the
// cycle from the selected text.
void RVEChangeCase(TCustomRichViewEdit& Edit, Integer Mode) {
  if (!Edit.SelectionExists()) return;
  RVEChangeDocument(Edit, [&](TCustomRVData& Items, TRVStyle&, TRVESelection& Sel) {
    Integer first = 0, last = -1;
    RVESplitAtSelection(Items, Sel, first, last);
    WideString all;
    for (Integer i = first; i <= last; ++i)
      if (Items.GetItemKind(i) == rvkText) all += Items.GetItemTextW(i);
    // Tested over all the selected runs together, so a selection with mixed formatting goes
    // through the cycle as one. "hello" has no capitals and becomes "HELLO", that has no small
    // letters and becomes "Hello", and that has both and becomes "hello".
    const bool hasUpper = WideLowerCase(all) != all, hasLower = WideUpperCase(all) != all;
    if (!hasUpper && !hasLower) return false;
    if (Mode == 1 && !hasLower) return false;
    // lower case -> UPPER CASE -> Title Case -> lower case.
    int mode = Mode >= 0 ? Mode : !hasUpper ? 1 : !hasLower ? 2 : 0;
    bool wordStartAtFirst = true;
    // A selection may begin inside a word: with "llo" selected in "hello", the run before ends in
    // a letter, so title case leaves the first "l" small.
    if (first > 0 && Items.GetItemKind(first - 1) == rvkText && !Items.IsParaStart(first)) {
      const WideString before = Items.GetItemTextW(first - 1);
      wordStartAtFirst = before.empty() || !IsLetter(before.back());
    }
    auto convert = [&](int M) {
      std::vector<WideString> out;
      bool wordStart = wordStartAtFirst;
      for (Integer i = first; i <= last; ++i) {
        if (Items.GetItemKind(i) != rvkText) {
          wordStart = true;
          // An empty entry keeps the results in line with the items, so that item i is found at i
          // - first.
          out.emplace_back();
          continue;
        }
        if (Items.IsParaStart(i)) wordStart = true;
        WideString t = Items.GetItemTextW(i);
        if (M == 0) t = WideLowerCase(t);
        else if (M == 1) t = WideUpperCase(t);
        else
          for (char16_t& c : t) {
            const WideString one(1, c);
            c = (wordStart ? WideUpperCase(one) : WideLowerCase(one))[0];
            // An apostrophe does not start a new word, so "don't" becomes "Don't" and not "Don'T".
            wordStart = !IsLetter(c) && c != u'\'';
          }
        if (M != 2 && !t.empty()) wordStart = !IsLetter(t.back());
        out.push_back(t);
      }
      return out;
    };
    auto same = [&](const std::vector<WideString>& T) {
      for (Integer i = first; i <= last; ++i)
        if (Items.GetItemKind(i) == rvkText && Items.GetItemTextW(i) != T[static_cast<std::size_t>(i - first)])
          return false;
      return true;
    };
    std::vector<WideString> texts = convert(mode);
    // Capitals that are already each word's first letter have no title case
    // of their own: the cycle goes on to lower case.
    if (same(texts) && Mode < 0 && mode == 2) texts = convert(mode = 0);
    // Returning false keeps the editor's content from being replaced by the same text.
    if (same(texts)) return false;
    for (Integer i = first; i <= last; ++i)
      if (Items.GetItemKind(i) == rvkText) Items.SetItemTextW(i, texts[static_cast<std::size_t>(i - first)]);
    return true;
  });
}

bool RVEHasPageBreak(TCustomRichViewEdit& Edit) {
  TCustomRVData& root = Edit.RVData();
  if (root.ItemCount() == 0) return false;
  const TRVESelection sel = RVESelection(Edit);
  // The break is kept on the paragraph's first item, which is why the lookup goes back from the
  // selection's start; RVERemovePageBreak clears it on the same item.
  return root.GetItem(root.GetFirstParaItem(Clamp(sel.StartItem, 0, root.ItemCount() - 1))).PageBreakBefore;
}

void RVERemovePageBreak(TCustomRichViewEdit& Edit) {
  RVEChangeDocument(Edit, [&](TCustomRVData& Items, TRVStyle&, TRVESelection& Sel) {
    if (Items.ItemCount() == 0) return false;
    TCustomRVItemInfo& head = Items.GetItem(Items.GetFirstParaItem(Clamp(Sel.StartItem, 0, Items.ItemCount() - 1)));
    if (!head.PageBreakBefore) return false;
    head.PageBreakBefore = false;
    return true;
  });
}

// Makes the selected text a link to Target, replacing its spaces with Space, where a single space
// means leave them. Pictures and other items in the selection stay as they are. Change adjusts the
// link's font.
void RVEMakeHyperlink(TCustomRichViewEdit& Edit, const WideString& Target, const WideString& Space,
                      const std::function<void(TFontInfo&)>& Change) {
  if (!Edit.SelectionExists()) return;
  RVEChangeDocument(Edit, [&](TCustomRVData& Items, TRVStyle& Style, TRVESelection& Sel) {
    Integer first = 0, last = -1;
    RVESplitAtSelection(Items, Sel, first, last);
    bool changed = false;
    for (Integer i = first; i <= last; ++i) {
      TCustomRVItemInfo& it = Items.GetItem(i);
      if (!it.IsText()) continue;
      TFontInfo f = Style.TextStyles.at(static_cast<std::size_t>(Clamp(it.StyleNo, 0, Style.TextStyleCount() - 1)));
      // Set before Change runs, so the callback sees a link style and has the last word on it.
      f.Jump = true;
      Change(f);
      it.StyleNo = Style.FindOrAddTextStyle(f);
      it.Tag = Target;
      WideString t = it.TextW();
      if (Space != u" ")
        for (std::size_t p = t.find(u' '); p != WideString::npos; p = t.find(u' ', p + Space.size())) {
          // With Space "%20", "my file" becomes "my%20file". The search goes on behind the
          // inserted text, so a Space that itself holds a blank is not replaced again without end.
          t.replace(p, 1, Space);
          if (Space.empty()) break;
        }
      Items.SetItemTextW(i, t);
      changed = true;
    }
    // The last run may have grown through the replacements, so the selection's end moves to its
    // new length.
    if (changed) Sel.EndOffs = EndOffs(Items.GetItem(Sel.EndItem));
    return changed;
  });
}

WideString RVECurrentHyperlink(TCustomRichViewEdit& Edit) {
  TCustomRVData* data = Edit.CurItemData();
  const Integer no = Edit.CurItemNo();
  // The item number belongs to the list returned by CurItemData, so it is checked against that
  // list and not the root one.
  if (!data || no < 0 || no >= data->ItemCount()) return {};
  const TCustomRVItemInfo& it = data->GetItem(no);
  const TRVStyle& st = *Edit.Style();
  if (!it.IsText() || it.StyleNo < 0 || it.StyleNo >= st.TextStyleCount() ||
      !st.TextStyles[static_cast<std::size_t>(it.StyleNo)].Jump)
    return {};
  // A link without a target of its own uses its shown text; a place that is no link gave an empty
  // string above.
  return it.Tag.empty() ? it.TextW() : it.Tag;
}

namespace {

// What the table commands change: the grid, the spans and the table's and
// cells' properties (not the cells' items).
// Pictures count by identity: a new picture is a change.
std::vector<Int64> TableSignature(const TRVTableItemInfo& T) {
  // RVEChangeTable compares these numbers to see whether anything changed, so a table property
  // that a command sets must be listed here, or changing it alone would be dropped.
  std::vector<Int64> s{T.RowCount(), T.ColCount(), T.BestWidth, T.Color, T.BorderColor, T.CellBorderColor,
                       T.BorderWidth, T.CellBorderWidth, T.CellHSpacing, T.CellVSpacing, T.BorderHSpacing,
                       T.BorderVSpacing, T.CellPadding, static_cast<Int64>(T.BackgroundStyle),
                       static_cast<Int64>(reinterpret_cast<std::uintptr_t>(T.BackgroundImage.get()))};
  for (Integer r = 0; r < T.RowCount(); ++r)
    for (Integer c = 0; c < T.ColCount(); ++c) {
      const TRVTableCellData* cell = T.Cells(r, c);
      if (!cell) {
        // Marks a grid place without a cell of its own, so merging and splitting show up in the
        // comparison.
        s.push_back(-1);
        continue;
      }
      for (Int64 v : {Int64{cell->ColSpan}, Int64{cell->RowSpan}, Int64{cell->Color}, Int64{cell->BorderColor},
                      Int64{cell->BestWidth}, Int64{cell->BestHeight}, static_cast<Int64>(cell->VAlign),
                      static_cast<Int64>(cell->VisibleBorders), static_cast<Int64>(cell->BackgroundStyle),
                      static_cast<Int64>(reinterpret_cast<std::uintptr_t>(cell->BackgroundImage.get()))})
        s.push_back(v);
    }
  return s;
}

}  // namespace

// Runs Change on the table at the caret with the selected block of cells. Nothing happens outside
// a table.
void RVEChangeTable(TCustomRichViewEdit& Edit,
                    const std::function<void(TRVTableItemInfo& Table, Integer Row, Integer Col, Integer Rows,
                                             Integer Cols)>& Change) {
  Integer item = 0, row = 0, col = 0, rows = 1, cols = 1;
  if (!Edit.GetCurrentTable(item, row, col)) return;
  Edit.GetSelectedCells(row, col, rows, cols);
  RVEChangeDocument(Edit, [&](TCustomRVData& Items, TRVStyle&, TRVESelection& Sel) {
    // The number was taken from the editor, so it is checked against the copy before Table is
    // used.
    if (item >= Items.ItemCount() || Items.GetItemKind(item) != rvkTable) return false;
    TRVTableItemInfo& table = *Items.GetItem(item).Table;
    const std::vector<Int64> before = TableSignature(table);
    Change(table, row, col, rows, cols);
    // A change to what the table already is makes no undo step.
    if (TableSignature(table) == before) return false;
    // Leaves an empty selection just before the table in place of the cell selection.
    Sel = {item, 0, item, 0};
    return true;
  });
}

void RVEDeleteTable(TCustomRichViewEdit& Edit) {
  Integer item = 0, row = 0, col = 0;
  if (!Edit.GetCurrentTable(item, row, col)) return;
  RVEChangeDocument(Edit, [&](TCustomRVData& Items, TRVStyle&, TRVESelection& Sel) {
    if (item >= Items.ItemCount() || Items.GetItemKind(item) != rvkTable) return false;
    Items.DeleteItems(item, 1);
    if (Items.ItemCount() == 0) Items.AddNLW(u"", 0, 0);
    // The item after the table has moved to its number; if the table came last, the caret goes to
    // the item before it.
    const Integer at = Clamp(item, 0, Items.ItemCount() - 1);
    Sel = {at, StartOffs(Items.GetItem(at)), at, StartOffs(Items.GetItem(at))};
    return true;
  });
}

// Divides a merged cell into Rows by Cols pieces, no more than the grid places it spans. A cell
// spanning one place, or a place without a cell, is left alone. The content stays in the top left
// piece.
void RVESplitTableCell(TRVTableItemInfo& Table, Integer Row, Integer Col, Integer Rows, Integer Cols) {
  TRVTableCellData* cell = Table.Cells(Row, Col);
  if (!cell) return;
  const Integer rs = cell->RowSpan, cs = cell->ColSpan;
  Rows = Clamp(Rows, 1, rs);
  Cols = Clamp(Cols, 1, cs);
  if (rs == 1 && cs == 1) return;
  // The span is given up first and its places filled with cells, so that MergeCells below has
  // single cells to join.
  cell->RowSpan = cell->ColSpan = 1;
  for (Integer r = Row; r < Row + rs; ++r)
    for (Integer c = Col; c < Col + cs; ++c) {
      if (r == Row && c == Col) continue;
      auto fresh = std::make_unique<TRVTableCellData>();
      // A new cell gets an empty paragraph to hold text, and then the look of the cell it came
      // from.
      fresh->AddNLW(u"", 0, 0);
      fresh->Color = cell->Color;
      fresh->VAlign = cell->VAlign;
      fresh->VisibleBorders = cell->VisibleBorders;
      Table.SetCell(r, c, std::move(fresh));
    }
  // The pieces share the span as evenly as they can, the first ones larger.
  Integer r = Row;
  for (Integer i = 0; i < Rows; ++i) {
    // Five grid rows shared by two pieces give 5 / 2 = 2 with 1 left over, so the heights are 3
    // and 2.
    const Integer h = rs / Rows + (i < rs % Rows ? 1 : 0);
    Integer c = Col;
    for (Integer k = 0; k < Cols; ++k) {
      const Integer w = cs / Cols + (k < cs % Cols ? 1 : 0);
      if (h > 1 || w > 1) Table.MergeCells(r, c, w, h);
      c += w;
    }
    r += h;
  }
}
