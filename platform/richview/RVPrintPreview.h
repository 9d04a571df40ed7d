// The page view of a print component: one paginated page at a time on a
// background, with a shadow and a border, the print area outlined with the
// margin pen, at a zoom percentage or fitted into the control. Page and zoom
// commands act on it; the wheel scrolls the page and turns to the next or
// previous one at its ends.
#pragma once

#include <functional>
#include <memory>

#include "platform/vcl/Controls.h"
#include "platform/vcl/Graphics.h"

class TRVPrint;

// rvzmFullPage fits the whole page into the control, rvzmPageWidth its
// width; rvzmCustom keeps ZoomPercent.
enum TRVZoomMode { rvzmFullPage, rvzmPageWidth, rvzmCustom };

class TRVPrintPreview : public TCustomControl {
  VX_CLASS(TRVPrintPreview, TCustomControl)
  explicit TRVPrintPreview(TComponent* AOwner);
  ~TRVPrintPreview() override;

  // The print component whose pages show (not owned); nullptr shows none.
  TRVPrint* RVPrint() const noexcept { return FRVPrint; }
  void SetRVPrint(TRVPrint* Value);

  // The page shown, from 1 (0 while there are no pages).
  Integer PageNo() const noexcept { return FPageNo; }
  void SetPageNo(Integer Value);
  Integer PagesCount() const;
  void First();
  void Last();
  void Next();
  void Prev();

  // The zoom in percent of the page's size in screen pixels; setting it
  // switches to rvzmCustom. Both raise OnZoomChanged when the zoom changes.
  Integer ZoomPercent() const noexcept { return FZoomPercent; }
  void SetZoomPercent(Integer Value);
  TRVZoomMode ZoomMode() const noexcept { return FZoomMode; }
  void SetZoomMode(TRVZoomMode Value);
  // Recomputes a fitted zoom and the scroll range (after pagination or a
  // change of the control's size) and repaints.
  void UpdateView();
  TNotifyEvent OnZoomChanged;

  // Pixels one wheel notch scrolls.
  Integer WheelStep = 20;
  // The space around the page at a fitted zoom.
  Integer PageMargin = 10;
  // The print area's outline; psClear draws none.
  TPen* MarginPen() const noexcept { return FMarginPen.get(); }
  TColor PageBorderColor = clBlack;
  TColor ShadowColor = clBtnShadow;
  Integer ShadowWidth = 4;
  // A one-pixel frame around the control.
  bool BorderVisible() const noexcept { return FBorder; }
  void SetBorderVisible(bool Value);

  // Scrolling of a page larger than the control.
  Integer VScrollPos() const noexcept { return FVScroll; }
  void SetVScrollPos(Integer Value);
  Integer HScrollPos() const noexcept { return FHScroll; }
  void SetHScrollPos(Integer Value);
  Integer VScrollMax() const;
  Integer HScrollMax() const;

  // Where the page stands in the control now, with its zoom.
  TRect PageRect() const;

protected:
  void Paint() override;
  void Resize() override;
  bool DoMouseWheel(TShiftState Shift, Integer WheelDelta, TPoint MousePos) override;
  // The frame when BorderVisible, on the control's edge.
  virtual void PaintFrame(TCanvas* Canvas, const TRect& R);

private:
  Integer FittedZoom() const;
  void ChangeZoom(Integer Value);
  void ClampScroll();
  TSize ZoomedPage() const;

  TRVPrint* FRVPrint = nullptr;
  std::unique_ptr<TPen> FMarginPen;
  Integer FPageNo = 0;
  Integer FZoomPercent = 100;
  TRVZoomMode FZoomMode = rvzmFullPage;
  Integer FVScroll = 0;
  Integer FHScroll = 0;
  bool FBorder = false;
};
