// The noteboard window's two aids for large boards: the overview map under
// the cells list (the whole board small, the visible part marked, dragged to
// scroll, the wheel to zoom) and the quick search bar over the board (the
// first or next block whose body holds a term, and the recent terms).
#include <cmath>
#include <initializer_list>

#include "controls/PlixControls.h"
#include "controls/PlixRVE.h"
#include "controls/PlixSplitter.h"
#include "controls/plixShapes32.h"
#include "datamodule/DataModuleDialogs.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "platform/gr32/Bitmap32.h"
#include "platform/gr32/Color32.h"
#include "platform/gr32/PaintBox32.h"
#include "platform/regexpr/RegExpr.h"
#include "platform/rtl/Strings.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/toolbar/TBXPopup.h"
#include "platform/toolbar/TBXToolbars.h"
#include "platform/vcl/Clipbrd.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Messages.h"
#include "sections/noteboard/NoteboardItems.h"
#include "sections/noteboard/NoteboardStore.h"
#include "sections/noteboard/canvas/SuperNoteboardObj.h"
#include "sections/noteboard/uNoteboardForm.h"

namespace {

// Draws a small picture of the whole board, moves the board when that picture is dragged, and
// finds blocks by the text of their bodies. BuildMapAndQuickSearch has to run first, since it
// makes pbMap and the history submenu that the handlers use. Painting and dragging share MapScale,
// so distances on the map and on the board agree at each zoom. The searches started from the
// keyboard, a menu, the history or the clipboard all end in tbiFindQuickSearchClick, which reads
// its term from edQuickSearchTerm.
constexpr Integer NoteboardRecentSearches = 20;
// The text every regular expression is tried on before a search.
constexpr const char16_t* NoteboardRegExprSample = u"\"The quick brown fox jumped\" over the lazy dog.";

void NoteboardSay(TDataModuleMessage Kind, const WideString& Text) {
  if (dm != nullptr && dm->Dialogs != nullptr) dm->Dialogs->ShowMessage(Kind, Text);
}

}  // namespace

void TNoteboardForm::BuildMapAndQuickSearch() {
  // The map takes its room from the navigator tree, not from the pages.
  PanelCellsNav->SetHeight(PanelCellsNav->Height() + 100);
  SplitterCellsNav->SetTop(PanelCellsNav->Top() - 1);
  // The panel grows by the same 100 pixels that pbMap takes below; the two numbers belong
  // together.
  PanelMinimap->SetHeight(PanelMinimap->Height() + 100);
  SplitterMinimap->SetTop(PanelMinimap->Top() - 1);
  pbMap = new TPaintBox32(this);
  pbMap->SetName("pbMap");
  pbMap->SetParent(PanelMinimap);
  pbMap->SetAlign(alBottom);
  pbMap->SetHeight(100);
  pbMap->OnPaintBuffer = [this](TObject*) { pbMapPaintBuffer(); };
  pbMap->OnMouseDown = [this](TObject*, TMouseButton, TShiftState, Integer X, Integer Y) { pbMapMouseDown(X, Y); };
  pbMap->OnMouseMove = [this](TObject*, TShiftState Shift, Integer X, Integer Y) { pbMapMouseMove(Shift, X, Y); };
  pbMap->OnMouseWheel = [this](TObject*, TShiftState, Integer Delta, TPoint, bool& Handled) {
    if (Delta > 0)
      pbMapMouseWheelUp();
    else if (Delta < 0)
      pbMapMouseWheelDown();
    Handled = true;
  };

  // The quick search bar: label, term, history, then the two finds.
  TTBCustomItem* bar = tbQuickSearch->Items();
  auto* label = new TSpTBXLabelItem(this);
  label->SetCaption(u"&Search");
  // Index 0 puts the label ahead of the items already on the bar; the items made below are
  // appended after them.
  bar->Insert(0, label);
  edQuickSearchTerm->OnAcceptText = [this](TObject*, WideString& Text, bool& Accept) {
    // Enter ends the edit: the term is taken, then searched for.
    Accept = false;
    edQuickSearchTerm->SetText(Text);
    Word key = VK_RETURN;
    edQuickSearchTermKeyUp(key);
  };
  MRUQuickSearch->SetMaxItems(NoteboardRecentSearches);
  MRUQuickSearch->SetPrefix(u"MRUQuickSearch");
  MRUQuickSearch->OnClick = [this](TObject*, const WideString& Entry) { MRUQuickSearchClick(Entry); };
  tbiQuickSearchHistory = NoteboardSubmenu(this, bar, "tbiQuickSearchHistory", u"History");
  tbiQuickSearchHistory->SetHint(u"History of previous searches");
  auto* recent = new TSpTBXMRUListItem(this);
  recent->SetName("MRUQuickSearchItem");
  recent->SetMRUList(MRUQuickSearch);
  tbiQuickSearchHistory->Add(recent);
  NoteboardSeparator(this, tbiQuickSearchHistory);
  NoteboardClickItem(this, tbiQuickSearchHistory, u"Paste and Search", 0, [this] { tbiQSPasteAndSearchClick(); });
  NoteboardClickItem(this, tbiQuickSearchHistory, u"Clear Search History", 0,
                     [this] { tbiQSClearSearchHistoryClick(); });
  NoteboardSeparator(this, tbiQuickSearchHistory);
  NoteboardClickItem(this, tbiQuickSearchHistory, u"Cancel", 0, {});
  NoteboardSeparator(this, bar);
  // The number passed on by the click handler decides the kind of search, not the item's Tag, so
  // both have to be changed together.
  tbiFindQuickSearch = NoteboardClickItem(this, bar, u"Find First", 0, [this] { tbiFindQuickSearchClick(0); });
  tbiFindQuickSearch->SetName("tbiFindQuickSearch");
  tbiFindQuickSearch->SetHint(u"Find First Match");
  tbiFindNextQuickSearch =
      NoteboardClickItem(this, bar, u"Find Next Match", 1, [this] { tbiFindQuickSearchClick(1); });
  tbiFindNextQuickSearch->SetName("tbiFindNextQuickSearch");

  NoteboardSeparator(this, smEdit);
  NoteboardClickItem(this, smEdit, u"Show and Focus Quick Search", 0, [this] { SpTBXItem209Click(); });
  NoteboardClickItem(this, smEdit, u"Find First", 0, [this] { tbiFindQuickSearchClick(0); });
  NoteboardClickItem(this, smEdit, u"Find Next Match", 1, [this] { tbiFindQuickSearchClick(1); });
}

// ---- the map ---------------------------------------------------------------------------------

double TNoteboardForm::MapScale() const {
  // Map pixels per board pixel. The wider of view and extent fills the map's width at zoom 1: a
  // 200 pixel map with an 800 pixel view and an extent of 2000 gives 200 / 2000 = 0.1. A base of 0
  // gives 0, which callers must not divide by.
  const Integer extent = mm->ExtentWidth();
  const Integer base = mm->Width() < extent ? extent : mm->Width();
  return base > 0 ? static_cast<double>(pbMap->Width()) / base * MapZoom : 0.0;
}

void TNoteboardForm::pbMapPaintBuffer() {
  TBitmap32& buffer = *pbMap->Buffer();
  buffer.Clear(Color32(ShiftColor(ThemeBtnFace, 8)));
  // The extent is renewed before MapScale reads it, so the scale fits the blocks as they are now.
  mm->UpdateExtent();
  if (mm->ExtentWidth() <= 10) {
    return;
  }
  const double s = MapScale();
  auto at = [s](Integer V) { return static_cast<Integer>(std::lround(s * V)); };
  const Integer h = mm->HorzPosition(), v = mm->VertPosition();
  const TFixedRect view = RectToFixedRect({at(h), at(v), at(mm->Width() + h), at(mm->Height() + v)});
  DrawRoundRect32(buffer, view, Fixed(3), dsFilled, Color32(Theme3DLight));
  const TColor32 dark = Color32(Theme3DDkShadow), window = Color32(ThemeWindow);
  for (const auto& block : mm->Blocks()) {
    const TmmObjectBase& b = *block;
    const Integer cx = b.Left + b.Width / 2, cy = b.Top + b.Height / 2;
    for (const auto& link : b.Links) {
      // A link whose target is not found on the board is skipped. The line runs from centre to
      // centre and is drawn before this block's box, which covers its start.
      const TmmObjectBase* t = mm->FindBlockByInternalId(link->LinkToId);
      if (t == nullptr) continue;
      buffer.LineS(at(cx), at(cy), at(t->Left + t->Width / 2), at(t->Top + t->Height / 2), dark);
    }
    const TFixedRect r = RectToFixedRect({at(b.Left), at(b.Top), at(b.Left + b.Width), at(b.Top + b.Height)});
    DrawRoundRect32(buffer, r, Fixed(2), dsFilled, window);
    DrawRoundRect32(buffer, r, Fixed(2), 0, dark);
    if (b.Selected) DrawRoundRect32(buffer, r, Fixed(2), dsFilled, dark);
  }
  // The outline of the visible part goes on last, since the blocks were painted over its filled
  // shape.
  DrawRoundRect32(buffer, view, Fixed(4), 0, Color32(static_cast<TColor>(0x800000)));
}

void TNoteboardForm::pbMapMouseDown(Integer X, Integer Y) { MapDragStart = TPoint{X, Y}; }

void TNoteboardForm::pbMapMouseMove(TShiftState Shift, Integer X, Integer Y) {
  if (!Shift.Contains(ssLeft)) return;
  const double s = MapScale();
  if (s > 0) {
    // Map pixels become board pixels when divided by the scale. At 0.1, a drag from X 50 to 60
    // gives (50 - 60) / 0.1 = -100, and subtracting that raises the horizontal position by 100.
    mm->SetHorzPosition(mm->HorzPosition() - static_cast<Integer>(std::lround((MapDragStart.X - X) / s)));
    mm->SetVertPosition(mm->VertPosition() - static_cast<Integer>(std::lround((MapDragStart.Y - Y) / s)));
  }
  mm->Invalidate();
  pbMap->Invalidate();
  // The start point follows the pointer, so each move adds just the distance since the last one.
  MapDragStart = TPoint{X, Y};
}

void TNoteboardForm::pbMapMouseWheelUp() {
  // One percent a step; the two wheel methods hold the zoom between 0.1 and 10. From 1 it takes
  // 232 steps up to reach the limit.
  MapZoom *= 1.01;
  if (MapZoom > 10) MapZoom = 10;
  pbMap->Invalidate();
}

void TNoteboardForm::pbMapMouseWheelDown() {
  MapZoom /= 1.01;
  if (MapZoom < 0.1) MapZoom = 0.1;
  pbMap->Invalidate();
}

// ---- the quick search ------------------------------------------------------------------------

Integer TNoteboardForm::RegExprFirstMatch(const WideString& Expression, const WideString& Text,
                                          Integer& MatchLength) {
  // Gives -1 for an expression that does not compile, 0 for no match, else the position of the
  // match. On the sample text, quick gives position 6 and length 5. An empty Text returns 0 before
  // the expression is looked at, so checking an expression needs a text that is not empty.
  MatchLength = 0;
  if (Text.empty()) return 0;
  TRegExpr expression;
  expression.SetExpression(Expression);
  expression.SetModifierI(true);
  if (!expression.IsValid()) {
    LastQuickSearchError = expression.CompileErrorText();
    return -1;
  }
  if (!expression.Exec(Text)) return 0;
  MatchLength = expression.MatchLen();
  return expression.MatchPos();
}

void TNoteboardForm::tbiFindQuickSearchClick(Integer Tag) {
  WideString term = edQuickSearchTerm->Text();
  if (term.empty()) return;
  const WideString typed = term;
  // The prefix counts only in this exact case and at the start of the term. The trial run is
  // judged by its sign alone: 0 means a valid expression that does not occur in the sample.
  if (term.compare(0, 6, u"regex:") == 0) {
    term = StringReplace(term, WideString(u"regex:"), WideString(), rfReplaceAll);
    Integer length = 0;
    if (RegExprFirstMatch(term, NoteboardRegExprSample, length) < 0) {
      NoteboardSay(TDataModuleMessage::Error, u"There is an error in the regular expression search syntax.");
      return;
    }
  }
  // Kept as typed, in its own Unicode text.
  MRUQuickSearch->Add(typed);
  if (term.empty()) return;
  // Find Next without a focused block behaves as Find First, also in the message shown at the end.
  const bool next = Tag == 1 && mm->FocusedBlock != nullptr;
  Integer from = 0;
  // Starts after the focused block: with index 2 focused the loop begins at 3, and it does not
  // wrap round to the top. Further hits inside the focused block are passed over.
  if (next) from = mm->IndexOfInternalId(mm->FocusedBlock->InternalId) + 1;
  bool found = false;
  for (Integer i = from; i < mm->BlockCount() && !found; ++i) {
    TmmObjectBase* b = mm->Block(i);
    TPlixRVE* editor = TNoteboardStore::BodyEditorOf(*b);
    if (editor == nullptr) continue;
    // A body not edited yet is only painted: its editor is made now.
    editor->HandleNeeded();
    // The search runs down from the caret, so a caret left in the middle would hide the text above
    // it.
    editor->CaretToStart();
    if (!editor->SearchText(term, TRVESearchOptions{rvseoDown})) continue;
    found = true;
    mm->SelectAll(false);
    mm->FocusedBlock = b;
    mm->SetBlockSelected(b, true);
    mm->CountSelected();
    mm->ScrollBlockIntoView(b);
  }
  RefreshView();
  if (!found)
    NoteboardSay(TDataModuleMessage::Information,
                 next ? u"No more results found." : u"No results were found in this current document.");
}

void TNoteboardForm::edQuickSearchTermKeyUp(Word& Key) {
  switch (Key) {
    case VK_RETURN: tbiFindQuickSearchClick(0); break;
    case VK_F1 + 2: tbiFindQuickSearchClick(1); break;
    case VK_DOWN: {
      const TRect r = tbQuickSearch->ItemRect(edQuickSearchTerm);
      const TPoint p = tbQuickSearch->ClientToScreen(TPoint{r.Left, r.Top + 20});
      // The history opens 20 pixels below the top of the edit box. A null result means nothing was
      // chosen; otherwise the item's own click handler is run from here.
      if (TTBCustomItem* chosen = TBPopupSubItems(tbiQuickSearchHistory, nullptr, nullptr, p, TRect{})) chosen->Click();
      break;
    }
    default: return;
  }
  // Setting the key to 0 marks it as used up; other keys have returned above with their value
  // kept.
  Key = 0;
}

void TNoteboardForm::MRUQuickSearchClick(const WideString& Entry) {
  edQuickSearchTerm->SetText(Entry);
  tbiFindQuickSearchClick(0);
}

void TNoteboardForm::tbiQSPasteAndSearchClick() {
  edQuickSearchTerm->SetText(Clipboard()->AsText());
  tbiFindQuickSearchClick(0);
}

void TNoteboardForm::tbiQSClearSearchHistoryClick() { MRUQuickSearch->Clear(); }

void TNoteboardForm::SpTBXItem209Click() {
  // Shown first, because a hidden toolbar cannot take the focus that the edit needs.
  tbQuickSearch->SetVisible(true);
  if (tbQuickSearch->Visible() && tbQuickSearch->CanFocus()) {
    tbQuickSearch->SetFocus();
    tbQuickSearch->BeginEditItem(edQuickSearchTerm);
  }
}
