/*
 * Keeps the style numbers stored in a document's items in step with its style sheet, and turns the
 * document into plain text and back. Both renumbering jobs, dropping unused styles and merging two
 * sheets, first build old-to-new maps and then walk the items, cells included, looking the numbers
 * up through Mapped. Loading and wrapped saving share SplitLines. The sheet is a bare pointer that
 * may be null.
 */
#include "platform/richview/RVDocument.h"

#include "platform/rtl/CodePages.h"
#include "platform/vcl/Graphics.h"

TRVDocument::TRVDocument(TRVStyle* AStyle) : FStyle(AStyle) {}
TRVDocument::~TRVDocument() = default;

// Color, Layout, DocProperties and the style sheet stay as they were.
void TRVDocument::Clear() {
  RVData.Clear();
  BackgroundBitmap.reset();
  BackgroundStyle = bsNoBitmap;
}

namespace {

// Old number to new number over the used ones; 0 always stays.
template <class T>
std::vector<Integer> Compact(std::vector<T>& List, std::vector<bool> Used) {
  // Dropped entries map to 0. With four styles of which only number 2 is used, the map is 0, 0, 1,
  // 0 and the list keeps two entries.
  std::vector<Integer> map(List.size(), 0);
  std::vector<T> kept;
  for (std::size_t i = 0; i < List.size(); ++i) {
    if (i == 0 || Used[i]) {
      map[i] = static_cast<Integer>(kept.size());
      kept.push_back(std::move(List[i]));
    }
  }
  List = std::move(kept);
  return map;
}

// A number outside the map, such as -1, becomes style 0.
Integer Mapped(const std::vector<Integer>& Map, Integer No) {
  return No >= 0 && static_cast<std::size_t>(No) < Map.size() ? Map[static_cast<std::size_t>(No)] : 0;
}

}  // namespace

void TRVDocument::DeleteUnusedStyles(bool TextStyles, bool ParaStyles, bool ListStyles) {
  if (!FStyle) return;
  std::vector<bool> text(FStyle->TextStyles.size()), para(FStyle->ParaStyles.size()), list(FStyle->ListStyles.size());
  auto mark = [](std::vector<bool>& used, Integer no) {
    if (no >= 0 && static_cast<std::size_t>(no) < used.size()) used[static_cast<std::size_t>(no)] = true;
  };
  // Use is gathered in a full walk before a list shrinks, because the items still hold the old
  // numbers here.
  RVWalkItems(RVData, [&](TCustomRVData& d, Integer i) {
    const auto& item = d.GetItem(i);
    if (item.Kind == rvkText) mark(text, item.StyleNo);
    if (item.Kind == rvkListMarker) mark(list, item.ListNo);
    mark(para, item.ParaNo);
  });
  std::vector<Integer> textMap, paraMap, listMap;
  if (TextStyles) textMap = Compact(FStyle->TextStyles, text);
  if (ParaStyles) paraMap = Compact(FStyle->ParaStyles, para);
  // An empty list gets no map, and the empty map makes the second walk leave the marker numbers
  // alone.
  if (ListStyles && !FStyle->ListStyles.empty()) listMap = Compact(FStyle->ListStyles, list);
  RVWalkItems(RVData, [&](TCustomRVData& d, Integer i) {
    auto& item = d.GetItem(i);
    if (TextStyles && item.Kind == rvkText) item.StyleNo = Mapped(textMap, item.StyleNo);
    if (ParaStyles) item.ParaNo = Mapped(paraMap, item.ParaNo);
    if (!listMap.empty() && item.Kind == rvkListMarker) item.ListNo = Mapped(listMap, item.ListNo);
  });
}

namespace {

// What follows the last line end is pushed too: "a" with a line feed gives "a" and an empty line,
// and empty text gives one empty line.
template <class S>
std::vector<S> SplitLines(const S& Text) {
  std::vector<S> lines;
  S line;
  for (std::size_t i = 0; i < Text.size(); ++i) {
    const auto c = Text[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(line);
      line.clear();
      if (c == '\r' && i + 1 < Text.size() && Text[i + 1] == '\n') ++i;
    } else {
      line += c;
    }
  }
  lines.push_back(line);
  return lines;
}

}  // namespace

// Adds to what the list already holds; call Clear first to replace it.
void TRVDocument::LoadTextW(const WideString& Text, Integer StyleNo, Integer ParaNo) {
  for (const auto& line : SplitLines(Text)) RVData.AddNLW(line, StyleNo, ParaNo);
}

void TRVDocument::LoadTextA(const AnsiString& Text, Integer StyleNo, Integer ParaNo) {
  for (const auto& line : SplitLines(Text)) RVData.AddNLA(line, StyleNo, ParaNo);
}

WideString TRVDocument::SaveTextW(Integer LineWidth) const {
  const WideString plain = RVData.GetPlainText();
  if (LineWidth <= 0) return plain;
  WideString out;
  bool firstLine = true;
  for (WideString line : SplitLines(plain)) {
    // The body runs at least once, so an empty line is still written.
    do {
      if (!firstLine) out += u"\r\n";
      firstLine = false;
      if (static_cast<Integer>(line.size()) <= LineWidth) {
        out += line;
        break;
      }
      // The last blank that keeps the line within the width; without one the
      // line is cut at the width.
      std::size_t cut = line.find_last_of(u' ', static_cast<std::size_t>(LineWidth));
      // With width 5, "hello world" has its blank at index 5: "hello" is written, the blank is
      // dropped and "world" remains. A blank at index 0 would give an empty line, so it counts as
      // none.
      std::size_t next = cut == WideString::npos || cut == 0 ? static_cast<std::size_t>(LineWidth) : cut + 1;
      if (cut == WideString::npos || cut == 0) cut = static_cast<std::size_t>(LineWidth);
      out += line.substr(0, cut);
      line.erase(0, next);
    } while (!line.empty());
  }
  return out;
}

AnsiString TRVDocument::SaveTextA(Integer LineWidth) const { return WideToSystemAnsi(SaveTextW(LineWidth)); }

void RVMergeStylesInto(TCustomRVData& Data, const TRVStyle& Source, TRVStyle& Target) {
  std::vector<Integer> text, para, list;
  // Entry i is the Target number of Source style i. The items must still carry Source numbers, as
  // a second run would map them again.
  for (const auto& s : Source.TextStyles) text.push_back(Target.FindOrAddTextStyle(s));
  for (const auto& s : Source.ParaStyles) para.push_back(Target.FindOrAddParaStyle(s));
  for (const auto& s : Source.ListStyles) list.push_back(Target.FindOrAddListStyle(s));
  RVWalkItems(Data, [&](TCustomRVData& d, Integer i) {
    auto& item = d.GetItem(i);
    if (item.Kind == rvkText) item.StyleNo = Mapped(text, item.StyleNo);
    if (item.Kind == rvkListMarker) item.ListNo = Mapped(list, item.ListNo);
    item.ParaNo = Mapped(para, item.ParaNo);
  });
}
