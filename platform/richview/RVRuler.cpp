/*
 * Draws a pixel ruler for the paragraph at the caret of a linked editor and lets the user drag its
 * indents and tab stops. Positions on the ruler are built on Origin, which places the editor's
 * text area in ruler coordinates; hit testing, painting and the final edit all rely on it. A press
 * records the marker in FDragging, moves update only FDragX and repaint, and the document stays
 * unchanged until the button is released. MouseUp then turns the position back into paragraph
 * values and applies a matching style through the editor.
 */
#include "platform/richview/RVRuler.h"

#include <algorithm>
#include <string>

#include "platform/richview/RVEdit.h"
#include "platform/vcl/Graphics.h"

namespace {

// Gives null without an editor, a style sheet or any paragraph style, and callers treat that as a
// ruler without markers. The pointer leads into the sheet itself, so it should not be kept across
// a change to the styles.
const TParaInfo* CaretPara(TCustomRichViewEdit* Edit) {
  if (!Edit || !Edit->Style() || Edit->Style()->ParaStyles.empty()) return nullptr;
  const Integer no = std::clamp<Integer>(Edit->CurParaStyleNo(), 0, Edit->Style()->ParaStyleCount() - 1);
  return &Edit->Style()->ParaStyles[static_cast<std::size_t>(no)];
}

}  // namespace

TRVRuler::TRVRuler(TComponent* AOwner) : TCustomControl(AOwner) {
  SetBounds(0, 0, 300, 26);
  SetVisible(false);
  // MouseMove names the marker under the mouse through the hint, which needs hints switched on.
  SetShowHint(true);
}

TRVRuler::~TRVRuler() { Destroying(); }

void TRVRuler::SetRichViewEdit(TCustomRichViewEdit* Value) {
  if (FEdit == Value) return;
  // The old editor is released before the new one is registered, so only the current editor
  // reports its destruction to the ruler.
  if (FEdit) FEdit->RemoveFreeNotification(this);
  FEdit = Value;
  if (FEdit) FEdit->FreeNotification(this);
  Invalidate();
}

void TRVRuler::Notification(TComponent* AComponent, TOperation Operation) {
  TCustomControl::Notification(AComponent, Operation);
  // Clears the pointer when the editor is destroyed; from then on CaretPara gives null and no
  // markers are drawn.
  if (Operation == opRemove && AComponent == FEdit) FEdit = nullptr;
}

void TRVRuler::UpdateRuler() { Invalidate(); }

Integer TRVRuler::Origin() {
  if (!FEdit) return 0;
  const Integer edge = FEdit->BorderVisible() ? 2 : 0;
  // With both controls at the same left, a border of 2, a left margin of 5 and a scroll position
  // of 20, the text area starts at -13, left of the visible ruler.
  return FEdit->Left() - Left() + edge + FEdit->LeftMargin() - FEdit->HScrollPos();
}

Integer TRVRuler::FirstIndentX() {
  const TParaInfo* p = CaretPara(FEdit);
  // The first indent counts from the left indent and may be negative: 40 and -20 put the marker 20
  // pixels from the origin.
  return p ? Origin() + p->LeftIndent + p->FirstIndent : Origin();
}

Integer TRVRuler::LeftIndentX() {
  const TParaInfo* p = CaretPara(FEdit);
  return p ? Origin() + p->LeftIndent : Origin();
}

Integer TRVRuler::RightIndentX() {
  const TParaInfo* p = CaretPara(FEdit);
  // The right indent is measured inwards from the document's right edge; without an editor the
  // ruler's own width stands in.
  const Integer width = FEdit ? FEdit->DocumentWidth() : Width();
  return Origin() + width - (p ? p->RightIndent : 0);
}

std::vector<Integer> TRVRuler::TabX() {
  std::vector<Integer> out;
  if (const TParaInfo* p = CaretPara(FEdit))
    for (const auto& t : p->Tabs) out.push_back(Origin() + t.Position);
  return out;
}

// The upper half holds only the first-line marker. In the lower half the left indent is tried
// first, then the right indent, then the tab stops, so an indent covers a stop beneath it.
// TabIndex is written only when the result is mkTab.
TRVRuler::TMarker TRVRuler::MarkerAt(Integer X, Integer Y, std::size_t* TabIndex) {
  if (!CaretPara(FEdit)) return mkNone;
  const Integer h = Height();
  if (Y < h / 2 && std::abs(X - FirstIndentX()) <= 5) return mkFirst;
  if (Y >= h / 2 && std::abs(X - LeftIndentX()) <= 5) return mkLeft;
  if (Y >= h / 2 && std::abs(X - RightIndentX()) <= 5) return mkRight;
  // Tab stops stand on the lower half too, behind the indent markers; of two
  // close stops the nearer one.
  if (Y >= h / 2) {
    const std::vector<Integer> tabs = TabX();
    std::size_t best = tabs.size();
    // The strict comparison keeps the earlier of two stops at equal distance.
    for (std::size_t i = 0; i < tabs.size(); ++i)
      if (std::abs(X - tabs[i]) <= 4 && (best == tabs.size() || std::abs(X - tabs[i]) < std::abs(X - tabs[best])))
        best = i;
    if (best < tabs.size()) {
      if (TabIndex) *TabIndex = best;
      return mkTab;
    }
  }
  return mkNone;
}

void TRVRuler::Paint() {
  TCanvas* c = Canvas();
  const Integer w = Width(), h = Height();
  c->Brush()->SetStyle(bsSolid);
  c->Brush()->SetColor(ControlColor);
  c->FillRect(TRect{0, 0, w, h});
  const Integer origin = Origin();
  const Integer width = FEdit ? FEdit->DocumentWidth() : w;
  // The margins beside the text area, the text area in the ruler colour.
  c->Brush()->SetColor(MarginColor);
  c->FillRect(TRect{0, 4, w, h - 4});
  c->Brush()->SetColor(RulerColor);
  c->FillRect(TRect{std::max<Integer>(0, origin), 4, std::min<Integer>(w, origin + width), h - 4});
  if (!Flat) {
    c->Pen()->SetColor(clBtnShadow);
    c->Rectangle(0, 0, w, h);
  }
  // A pixel scale: a tick every 10, a long one and the number every 50.
  c->Pen()->SetColor(FontColor);
  c->Font()->SetColor(FontColor);
  c->Font()->SetSize(6);
  c->Brush()->SetStyle(bsClear);
  for (Integer x = 0; origin + x < w; x += 10) {
    const Integer px = origin + x;
    // When the editor is scrolled the origin can be negative; ticks left of the ruler are skipped,
    // while x keeps counting from the text edge so the numbers stay right.
    if (px < 0) continue;
    const bool longTick = x % 50 == 0;
    c->MoveTo(px, h / 2 - (longTick ? 3 : 1));
    c->LineTo(px, h / 2 + (longTick ? 3 : 1));
    if (longTick && x > 0) {
      const std::string n = std::to_string(x);
      c->TextOut(px + 2, 4, WideString(n.begin(), n.end()));
    }
  }
  if (!CaretPara(FEdit)) return;
  // The dragged marker follows the mouse while the others keep their stored places, since the
  // paragraph has not changed yet.
  const Integer first = FDragging == mkFirst ? FDragX : FirstIndentX();
  const Integer left = FDragging == mkLeft ? FDragX : LeftIndentX();
  const Integer right = FDragging == mkRight ? FDragX : RightIndentX();
  c->Brush()->SetStyle(bsSolid);
  c->Brush()->SetColor(ControlColor);
  c->Pen()->SetColor(FontColor);
  c->Polygon({TPoint{first - 4, 1}, TPoint{first + 4, 1}, TPoint{first, 6}});
  c->Polygon({TPoint{left - 4, h - 6}, TPoint{left + 4, h - 6}, TPoint{left, h - 11}});
  c->Rectangle(left - 4, h - 6, left + 5, h - 1);
  c->Polygon({TPoint{right - 4, h - 6}, TPoint{right + 4, h - 6}, TPoint{right, h - 11}});
  // Tab stops: a stem at the stop and a foot towards the side the text after
  // it takes (both sides for a centred stop).
  const TParaInfo* p = CaretPara(FEdit);
  const std::vector<Integer> tabs = TabX();
  c->Brush()->SetColor(FontColor);
  for (std::size_t i = 0; i < tabs.size(); ++i) {
    // TabX keeps the order of p->Tabs, so the same index serves the position, the alignment and
    // the dragged stop.
    const Integer x = FDragging == mkTab && FDragTab == i ? FDragX : tabs[i];
    const Integer top = h - 10, base = h - 3;
    c->FillRect(TRect{x, top, x + 2, base + 2});
    switch (p->Tabs[i].Align) {
      case rvtaLeft: c->FillRect(TRect{x, base, x + 7, base + 2}); break;
      case rvtaRight: c->FillRect(TRect{x - 5, base, x + 2, base + 2}); break;
      case rvtaCenter: c->FillRect(TRect{x - 5, base, x + 7, base + 2}); break;
    }
  }
}

void TRVRuler::MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  TCustomControl::MouseDown(Button, Shift, X, Y);
  if (Button != mbLeft) return;
  // A press beside the markers gives mkNone, and the moves and the release that follow then change
  // nothing.
  FDragging = MarkerAt(X, Y, &FDragTab);
  FDragX = X;
}

void TRVRuler::MouseMove(TShiftState Shift, Integer X, Integer Y) {
  TCustomControl::MouseMove(Shift, X, Y);
  if (FDragging != mkNone) {
    FDragX = X;
    Invalidate();
    return;
  }
  std::size_t tab = 0;
  switch (MarkerAt(X, Y, &tab)) {
    case mkTab: {
      // MarkerAt gives mkTab only when there is a caret paragraph, so the pointer is not null
      // here.
      const TRVTabAlign a = CaretPara(FEdit)->Tabs[tab].Align;
      SetHint(a == rvtaRight ? Texts.RightAlignedTab : a == rvtaCenter ? Texts.CenterAlignedTab : Texts.LeftAlignedTab);
      break;
    }
    case mkFirst: SetHint(Texts.FirstIndent); break;
    case mkLeft: SetHint(Texts.LeftIndent); break;
    case mkRight: SetHint(Texts.RightIndent); break;
    default: SetHint(WideString()); break;
  }
}

void TRVRuler::MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  TCustomControl::MouseUp(Button, Shift, X, Y);
  const TMarker dragged = FDragging;
  // The drag ends before any of the returns below, so the ruler cannot stay in drag mode.
  FDragging = mkNone;
  const TParaInfo* p = CaretPara(FEdit);
  if (dragged == mkNone || !p) return;
  // The paragraph takes a style with the new indents (an equal one of the
  // sheet, or one appended).
  TParaInfo moved = *p;
  const Integer origin = Origin();
  const Integer width = FEdit->DocumentWidth();
  switch (dragged) {
    // Reverses FirstIndentX: with the origin at 10 and a left indent of 40, a release at 30 gives
    // -20.
    case mkFirst: moved.FirstIndent = X - origin - p->LeftIndent; break;
    case mkLeft: {
      // The first line stays where it was.
      const Integer firstX = p->LeftIndent + p->FirstIndent;
      moved.LeftIndent = std::max<Integer>(0, X - origin);
      // With a left indent of 40 and a first indent of 20 the first line starts at 60; moving the
      // left indent to 50 leaves a first indent of 10.
      moved.FirstIndent = firstX - moved.LeftIndent;
      break;
    }
    // A release beyond the right edge gives 0, not a negative indent.
    case mkRight: moved.RightIndent = std::max<Integer>(0, origin + width - X); break;
    case mkTab: {
      // The index dates from the press, and the caret paragraph may have fewer stops by now.
      if (FDragTab >= moved.Tabs.size()) return;
      // The moved stop goes last, so that it is the one kept where it lands
      // on another.
      TRVTabInfo t = moved.Tabs[FDragTab];
      moved.Tabs.erase(moved.Tabs.begin() + static_cast<std::ptrdiff_t>(FDragTab));
      t.Position = std::max<Integer>(0, X - origin);
      moved.Tabs.push_back(t);
      moved.Tabs = RVSortedTabs(std::move(moved.Tabs));
      break;
    }
    default: break;
  }
  // A click that moved nothing is no edit (and no undo step).
  if (moved.IsEqual(*p)) {
    Invalidate();
    return;
  }
  // The sheet may grow in this call, so p must not be used after it; moved is a copy and stays
  // valid.
  FEdit->ApplyParaStyle(FEdit->Style()->FindOrAddParaStyle(moved));
  Invalidate();
}
