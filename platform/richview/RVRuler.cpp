#include "platform/richview/RVRuler.h"

#include <algorithm>
#include <string>

#include "platform/richview/RVEdit.h"
#include "platform/vcl/Graphics.h"

namespace {

const TParaInfo* CaretPara(TCustomRichViewEdit* Edit) {
  if (!Edit || !Edit->Style() || Edit->Style()->ParaStyles.empty()) return nullptr;
  const Integer no = std::clamp<Integer>(Edit->CurParaStyleNo(), 0, Edit->Style()->ParaStyleCount() - 1);
  return &Edit->Style()->ParaStyles[static_cast<std::size_t>(no)];
}

}  // namespace

TRVRuler::TRVRuler(TComponent* AOwner) : TCustomControl(AOwner) {
  SetBounds(0, 0, 300, 26);
  SetVisible(false);
  SetShowHint(true);
}

TRVRuler::~TRVRuler() { Destroying(); }

void TRVRuler::SetRichViewEdit(TCustomRichViewEdit* Value) {
  if (FEdit == Value) return;
  if (FEdit) FEdit->RemoveFreeNotification(this);
  FEdit = Value;
  if (FEdit) FEdit->FreeNotification(this);
  Invalidate();
}

void TRVRuler::Notification(TComponent* AComponent, TOperation Operation) {
  TCustomControl::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FEdit) FEdit = nullptr;
}

void TRVRuler::UpdateRuler() { Invalidate(); }

Integer TRVRuler::Origin() {
  if (!FEdit) return 0;
  const Integer edge = FEdit->BorderVisible() ? 2 : 0;
  return FEdit->Left() - Left() + edge + FEdit->LeftMargin() - FEdit->HScrollPos();
}

Integer TRVRuler::FirstIndentX() {
  const TParaInfo* p = CaretPara(FEdit);
  return p ? Origin() + p->LeftIndent + p->FirstIndent : Origin();
}

Integer TRVRuler::LeftIndentX() {
  const TParaInfo* p = CaretPara(FEdit);
  return p ? Origin() + p->LeftIndent : Origin();
}

Integer TRVRuler::RightIndentX() {
  const TParaInfo* p = CaretPara(FEdit);
  const Integer width = FEdit ? FEdit->DocumentWidth() : Width();
  return Origin() + width - (p ? p->RightIndent : 0);
}

TRVRuler::TMarker TRVRuler::MarkerAt(Integer X, Integer Y) {
  if (!CaretPara(FEdit)) return mkNone;
  const Integer h = Height();
  if (Y < h / 2 && std::abs(X - FirstIndentX()) <= 5) return mkFirst;
  if (Y >= h / 2 && std::abs(X - LeftIndentX()) <= 5) return mkLeft;
  if (Y >= h / 2 && std::abs(X - RightIndentX()) <= 5) return mkRight;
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
}

void TRVRuler::MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  TCustomControl::MouseDown(Button, Shift, X, Y);
  if (Button != mbLeft) return;
  FDragging = MarkerAt(X, Y);
  FDragX = X;
}

void TRVRuler::MouseMove(TShiftState Shift, Integer X, Integer Y) {
  TCustomControl::MouseMove(Shift, X, Y);
  if (FDragging != mkNone) {
    FDragX = X;
    Invalidate();
    return;
  }
  switch (MarkerAt(X, Y)) {
    case mkFirst: SetHint(Texts.FirstIndent); break;
    case mkLeft: SetHint(Texts.LeftIndent); break;
    case mkRight: SetHint(Texts.RightIndent); break;
    default: SetHint(WideString()); break;
  }
}

void TRVRuler::MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  TCustomControl::MouseUp(Button, Shift, X, Y);
  const TMarker dragged = FDragging;
  FDragging = mkNone;
  const TParaInfo* p = CaretPara(FEdit);
  if (dragged == mkNone || !p) return;
  // The paragraph takes a style with the new indents (an equal one of the
  // sheet, or one appended).
  TParaInfo moved = *p;
  const Integer origin = Origin();
  const Integer width = FEdit->DocumentWidth();
  switch (dragged) {
    case mkFirst: moved.FirstIndent = X - origin - p->LeftIndent; break;
    case mkLeft: {
      // The first line stays where it was.
      const Integer firstX = p->LeftIndent + p->FirstIndent;
      moved.LeftIndent = std::max<Integer>(0, X - origin);
      moved.FirstIndent = firstX - moved.LeftIndent;
      break;
    }
    case mkRight: moved.RightIndent = std::max<Integer>(0, origin + width - X); break;
    default: break;
  }
  FEdit->ApplyParaStyle(FEdit->Style()->FindOrAddParaStyle(moved));
  Invalidate();
}
