/*
 * Shows one page of a print component, zoomed and scrolled inside the control. Page count, page
 * size and drawing are asked of that component at each use, so UpdateView should follow a new
 * pagination. Zoom changes pass through ChangeZoom, which brings the scroll offsets back into
 * range; PageRect turns zoom and offsets into the place where Paint draws.
 */
#include "platform/richview/RVPrintPreview.h"

#include <algorithm>

#include "platform/richview/RVPrint.h"

namespace {
constexpr Integer kMinZoom = 1;
constexpr Integer kMaxZoom = 1000;
}  // namespace

TRVPrintPreview::TRVPrintPreview(TComponent* AOwner) : TCustomControl(AOwner), FMarginPen(std::make_unique<TPen>()) {
  SetColor(clBtnShadow);
  FMarginPen->SetColor(clSilver);
  FMarginPen->SetStyle(psDot);
  // Attached after the pen's first settings, so only later changes repaint.
  FMarginPen->OnChange = [this](TObject*) { Invalidate(); };
}

TRVPrintPreview::~TRVPrintPreview() = default;

void TRVPrintPreview::SetRVPrint(TRVPrint* Value) {
  FRVPrint = Value;
  FPageNo = PagesCount() > 0 ? 1 : 0;
  FVScroll = FHScroll = 0;
  UpdateView();
}

Integer TRVPrintPreview::PagesCount() const { return FRVPrint ? FRVPrint->PagesCount() : 0; }

void TRVPrintPreview::SetPageNo(Integer Value) {
  const Integer count = PagesCount();
  // Tested first because clamp needs an upper bound of at least 1. Next and Prev rely on the
  // clamping at the ends.
  Value = count > 0 ? std::clamp(Value, 1, count) : 0;
  if (Value == FPageNo) return;
  FPageNo = Value;
  FVScroll = 0;
  Invalidate();
}

void TRVPrintPreview::First() { SetPageNo(1); }
void TRVPrintPreview::Last() { SetPageNo(PagesCount()); }
void TRVPrintPreview::Next() { SetPageNo(FPageNo + 1); }
void TRVPrintPreview::Prev() { SetPageNo(FPageNo - 1); }

void TRVPrintPreview::ChangeZoom(Integer Value) {
  Value = std::clamp(Value, kMinZoom, kMaxZoom);
  if (Value == FZoomPercent) return;
  FZoomPercent = Value;
  // Follows the new zoom, since the scroll limits are computed from it.
  ClampScroll();
  Invalidate();
  if (OnZoomChanged) OnZoomChanged(this);
}

void TRVPrintPreview::SetZoomPercent(Integer Value) {
  // Set even when the percentage stays the same, so a later resize no longer refits the page.
  FZoomMode = rvzmCustom;
  ChangeZoom(Value);
}

void TRVPrintPreview::SetZoomMode(TRVZoomMode Value) {
  FZoomMode = Value;
  UpdateView();
}

Integer TRVPrintPreview::FittedZoom() const {
  // Page sizes are zero before pagination and are divisors below.
  if (!FRVPrint || FRVPrint->PageWidth() <= 0 || FRVPrint->PageHeight() <= 0) return FZoomPercent;
  const Integer w = std::max(1, Width() - 2 * PageMargin - ShadowWidth);
  const Integer h = std::max(1, Height() - 2 * PageMargin - ShadowWidth);
  // A control 424 wide leaves 400 after margins and shadow, so a page 800 wide gets 50 percent.
  // Rounding down keeps the page inside.
  const Integer byWidth = w * 100 / FRVPrint->PageWidth();
  if (FZoomMode == rvzmPageWidth) return byWidth;
  return std::min(byWidth, h * 100 / FRVPrint->PageHeight());
}

void TRVPrintPreview::UpdateView() {
  if (FPageNo > PagesCount() || (FPageNo == 0 && PagesCount() > 0)) FPageNo = PagesCount() > 0 ? 1 : 0;
  if (FZoomMode != rvzmCustom) ChangeZoom(FittedZoom());
  // Needed although ChangeZoom clamps too: that returns early when the zoom is unchanged, while
  // the control or page size may differ.
  ClampScroll();
  Invalidate();
}

void TRVPrintPreview::Resize() {
  TCustomControl::Resize();
  UpdateView();
}

TSize TRVPrintPreview::ZoomedPage() const {
  if (!FRVPrint) return {0, 0};
  return {FRVPrint->PageWidth() * FZoomPercent / 100, FRVPrint->PageHeight() * FZoomPercent / 100};
}

Integer TRVPrintPreview::HScrollMax() const {
  // A zoomed page 800 wide in a control of 600 gives 800 + 20 + 4 - 600 = 224.
  return std::max(0, ZoomedPage().cx + 2 * PageMargin + ShadowWidth - Width());
}

Integer TRVPrintPreview::VScrollMax() const {
  return std::max(0, ZoomedPage().cy + 2 * PageMargin + ShadowWidth - Height());
}

void TRVPrintPreview::ClampScroll() {
  FVScroll = std::clamp(FVScroll, 0, VScrollMax());
  FHScroll = std::clamp(FHScroll, 0, HScrollMax());
}

void TRVPrintPreview::SetVScrollPos(Integer Value) {
  const Integer before = FVScroll;
  FVScroll = Value;
  ClampScroll();
  // Compared after clamping, so a push beyond the end changes nothing; DoMouseWheel detects the
  // page's end this way.
  if (FVScroll != before) Invalidate();
}

void TRVPrintPreview::SetHScrollPos(Integer Value) {
  const Integer before = FHScroll;
  FHScroll = Value;
  ClampScroll();
  if (FHScroll != before) Invalidate();
}

void TRVPrintPreview::SetBorderVisible(bool Value) {
  FBorder = Value;
  Invalidate();
}

TRect TRVPrintPreview::PageRect() const {
  const TSize page = ZoomedPage();
  // Centred while it fits, else scrolled.
  const Integer x = HScrollMax() > 0 ? PageMargin - FHScroll : (Width() - page.cx - ShadowWidth) / 2;
  // Each axis decides for itself. A page 400 high in a control of 600 starts at 98; one 800 high,
  // scrolled to its maximum of 224, starts at -214 and ends at 586, leaving room for shadow and
  // margin.
  const Integer y = VScrollMax() > 0 ? PageMargin - FVScroll : (Height() - page.cy - ShadowWidth) / 2;
  return {x, y, x + page.cx, y + page.cy};
}

void TRVPrintPreview::Paint() {
  TCanvas* c = Canvas();
  c->Brush()->SetStyle(bsSolid);
  c->Brush()->SetColor(Color());
  c->FillRect(ClientRect());
  if (FRVPrint && FPageNo >= 1 && FPageNo <= PagesCount()) {
    const TRect page = PageRect();
    c->Brush()->SetColor(ShadowColor);
    c->FillRect({page.Left + ShadowWidth, page.Top + ShadowWidth, page.Right + ShadowWidth,
                 page.Bottom + ShadowWidth});
    // White paper is laid down here because DrawPage fills no background while
    // TransparentBackground is on.
    c->Brush()->SetColor(clWhite);
    c->FillRect(page);
    FRVPrint->DrawPage(FPageNo, c, page.Left, page.Top, FZoomPercent / 100.0, true);
    if (FMarginPen->Style() != psClear) {
      const TRect area = FRVPrint->PrintAreaRect();
      c->Pen()->Assign(FMarginPen.get());
      // A clear brush, so the outline does not paint over the page.
      c->Brush()->SetStyle(bsClear);
      c->Rectangle(page.Left + area.Left * FZoomPercent / 100, page.Top + area.Top * FZoomPercent / 100,
                   page.Left + area.Right * FZoomPercent / 100, page.Top + area.Bottom * FZoomPercent / 100);
      c->Brush()->SetStyle(bsSolid);
    }
    c->Pen()->SetStyle(psSolid);
    c->Pen()->SetColor(PageBorderColor);
    c->Pen()->SetWidth(1);
    c->Brush()->SetStyle(bsClear);
    // One pixel outside the page, so the border hides none of it.
    c->Rectangle(page.Left - 1, page.Top - 1, page.Right + 1, page.Bottom + 1);
    c->Brush()->SetStyle(bsSolid);
  }
  if (FBorder) PaintFrame(c, ClientRect());
}

void TRVPrintPreview::PaintFrame(TCanvas* Canvas, const TRect& R) {
  Canvas->Brush()->SetColor(clWindowFrame);
  Canvas->FrameRect(R);
}

bool TRVPrintPreview::DoMouseWheel(TShiftState Shift, Integer WheelDelta, TPoint MousePos) {
  if (TCustomControl::DoMouseWheel(Shift, WheelDelta, MousePos)) return true;
  // Deltas under a full notch still count as one: 240 gives 2, 30 gives 1 and -30 gives -1.
  const Integer notches = WheelDelta / 120 != 0 ? WheelDelta / 120 : (WheelDelta > 0 ? 1 : -1);
  const Integer before = FVScroll;
  SetVScrollPos(FVScroll - notches * WheelStep);
  if (FVScroll == before) {
    // At the page's end the wheel turns the page.
    const Integer page = FPageNo;
    if (notches < 0) {
      Next();
    } else {
      Prev();
      // Turning back lands at the bottom of the previous page, as SetPageNo has put it at the top.
      if (FPageNo != page) SetVScrollPos(VScrollMax());
    }
    // Also raised for a page turned by the wheel, with the zoom unchanged; SetPageNo itself raises
    // nothing.
    if (FPageNo != page && OnZoomChanged) OnZoomChanged(this);
  }
  return true;
}
