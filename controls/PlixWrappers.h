// The themed wrappers of the standard list, text and grid controls, with
// which the forms are built: they change only painting and scroll-bar
// handling (palette frames and backgrounds, overlay scroll bars), never
// behaviour or events. Also the palette bevel and the gradient panel.
#pragma once

#include <memory>

#include "controls/PlixScrollBars.h"
#include "platform/vcl/CheckLst.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/richview/RVEdit.h"
#include "platform/richview/RVPrintPreview.h"

// ---- the scrolling wrappers ------------------------------------------------
// Each holds a TplixSubScrollBar fed with its messages and offers two
// virtual operations: CreateRangeBar, which makes the range bars of the
// overlays, and PaintFrame, which paints the frame over the non-client band
// on the window rectangle R (moved to (0, 0); 2 larger on every side when
// the control has no border).

class TplixListBox : public TListBox {
  VX_CLASS(TplixListBox, TListBox)
  explicit TplixListBox(TComponent* AOwner);
  ~TplixListBox() override;
  void SetParent(TWinControl* AParent) override;
  TplixSubScrollBar* SubScrollBar() const noexcept { return FSubScrollBar.get(); }

  virtual void CreateRangeBar(TRangeBar*& Bar, TComponent* Owner);
  virtual void PaintFrame(TCanvas* Canvas, const TRect& R);

protected:
  void WndProc(TMessage& Message) override;

private:
  std::unique_ptr<TplixSubScrollBar> FSubScrollBar;
};

class TplixCheckListBox : public TCheckListBox {
  VX_CLASS(TplixCheckListBox, TCheckListBox)
  explicit TplixCheckListBox(TComponent* AOwner);
  ~TplixCheckListBox() override;
  void SetParent(TWinControl* AParent) override;
  TplixSubScrollBar* SubScrollBar() const noexcept { return FSubScrollBar.get(); }

  virtual void CreateRangeBar(TRangeBar*& Bar, TComponent* Owner);
  virtual void PaintFrame(TCanvas* Canvas, const TRect& R);

protected:
  void WndProc(TMessage& Message) override;

private:
  std::unique_ptr<TplixSubScrollBar> FSubScrollBar;
};

class TplixListView : public TListView {
  VX_CLASS(TplixListView, TListView)
  explicit TplixListView(TComponent* AOwner);
  ~TplixListView() override;
  void SetParent(TWinControl* AParent) override;
  TplixSubScrollBar* SubScrollBar() const noexcept { return FSubScrollBar.get(); }

  virtual void CreateRangeBar(TRangeBar*& Bar, TComponent* Owner);
  // The 11 x 11 corner square, the two rings, then the rest of the band
  // inside them in Color.
  virtual void PaintFrame(TCanvas* Canvas, const TRect& R);
  // Fills R with Color.
  virtual void EraseBackground(TCanvas* Canvas, const TRect& R);

protected:
  void WndProc(TMessage& Message) override;

private:
  std::unique_ptr<TplixSubScrollBar> FSubScrollBar;
};

class TplixDrawGrid : public TDrawGrid {
  VX_CLASS(TplixDrawGrid, TDrawGrid)
  // ThemeBtnFace; ThemeWindow once loaded by a form.
  explicit TplixDrawGrid(TComponent* AOwner);
  ~TplixDrawGrid() override;
  void SetParent(TWinControl* AParent) override;
  TplixSubScrollBar* SubScrollBar() const noexcept { return FSubScrollBar.get(); }

  virtual void CreateRangeBar(TRangeBar*& Bar, TComponent* Owner);
  // The two rings; with both native bars shown a 20 x 20 square in
  // ThemeBtnFace at the inner bottom-right.
  virtual void PaintFrame(TCanvas* Canvas, const TRect& R);
  virtual void EraseBackground(TCanvas* Canvas, const TRect& R);

protected:
  void WndProc(TMessage& Message) override;
  void Loaded() override;

private:
  std::unique_ptr<TplixSubScrollBar> FSubScrollBar;
};

class TplixMemo : public TMemo {
  VX_CLASS(TplixMemo, TMemo)
  explicit TplixMemo(TComponent* AOwner);
  ~TplixMemo() override;
  void SetParent(TWinControl* AParent) override;
  TplixSubScrollBar* SubScrollBar() const noexcept { return FSubScrollBar.get(); }
  // The height of one line of the memo's font, in pixels: the overlay maps
  // lines to positions and back with it.
  Integer LineHeight() const;

  virtual void CreateRangeBar(TRangeBar*& Bar, TComponent* Owner);
  // The edit border of the theme.
  virtual void PaintFrame(TCanvas* Canvas, const TRect& R);

protected:
  // The overlays see each message after the memo has handled it, except
  // WM_ERASEBKGND, which they never see.
  void WndProc(TMessage& Message) override;

private:
  std::unique_ptr<TplixSubScrollBar> FSubScrollBar;
};

// ---- the rich-text views ----------------------------------------------------
// The frame over the non-client band: the corner square where the bars
// meet, then the two rings. Scroll positions reach the overlays through
// IplixRichScroll (VScrollPos in VSmallStep units).

class TplixRichView : public TRichView, public IplixRichScroll {
  VX_CLASS(TplixRichView, TRichView)
  explicit TplixRichView(TComponent* AOwner);
  ~TplixRichView() override;
  void SetParent(TWinControl* AParent) override;
  TplixSubScrollBar* SubScrollBar() const noexcept { return FSubScrollBar.get(); }

  virtual void CreateRangeBar(TRangeBar*& Bar, TComponent* Owner);
  // Corner square clBtnFace; inner ring Theme3DDkShadow / ThemeBtnFace when
  // aligned to the client area, else ThemeBtnFace on both sides.
  virtual void PaintFrame(TCanvas* Canvas, const TRect& R);

  TKind RichScrollKind() const override { return rkView; }
  Integer VScrollPos() const override { return Self().TRichView::VScrollPos(); }
  void SetVScrollPos(Integer Value) override { TRichView::SetVScrollPos(Value); }
  Integer HScrollPos() const override { return Self().TRichView::HScrollPos(); }
  void SetHScrollPos(Integer Value) override { TRichView::SetHScrollPos(Value); }
  Integer VScrollMax() const override { return Self().TRichView::VScrollMax(); }
  Integer HScrollMax() const override { return Self().TRichView::HScrollMax(); }
  Integer VSmallStep() const override { return TRichView::VSmallStep; }

protected:
  void WndProc(TMessage& Message) override;

private:
  TplixRichView& Self() const { return const_cast<TplixRichView&>(*this); }
  std::unique_ptr<TplixSubScrollBar> FSubScrollBar;
};

class TplixRichViewEdit : public TRichViewEdit, public IplixRichScroll {
  VX_CLASS(TplixRichViewEdit, TRichViewEdit)
  // VSmallStep 1.
  explicit TplixRichViewEdit(TComponent* AOwner);
  ~TplixRichViewEdit() override;
  void SetParent(TWinControl* AParent) override;
  TplixSubScrollBar* SubScrollBar() const noexcept { return FSubScrollBar.get(); }

  virtual void CreateRangeBar(TRangeBar*& Bar, TComponent* Owner);
  // Corner square ThemeBtnFace; inner ring ThemeBtnFace on both sides.
  virtual void PaintFrame(TCanvas* Canvas, const TRect& R);

  TKind RichScrollKind() const override { return rkEdit; }
  Integer VScrollPos() const override { return Self().TRichViewEdit::VScrollPos(); }
  void SetVScrollPos(Integer Value) override { TRichViewEdit::SetVScrollPos(Value); }
  Integer HScrollPos() const override { return Self().TRichViewEdit::HScrollPos(); }
  void SetHScrollPos(Integer Value) override { TRichViewEdit::SetHScrollPos(Value); }
  Integer VScrollMax() const override { return Self().TRichViewEdit::VScrollMax(); }
  Integer HScrollMax() const override { return Self().TRichViewEdit::HScrollMax(); }
  Integer VSmallStep() const override { return TRichViewEdit::VSmallStep; }

protected:
  void WndProc(TMessage& Message) override;

private:
  TplixRichViewEdit& Self() const { return const_cast<TplixRichViewEdit&>(*this); }
  std::unique_ptr<TplixSubScrollBar> FSubScrollBar;
};

// The page view of the print preview: its frame, when shown, as the
// editor's (corner square and inner ring ThemeBtnFace); nothing else changes.
class TplixRVPrintPreview : public TRVPrintPreview {
  VX_CLASS(TplixRVPrintPreview, TRVPrintPreview)
  using TRVPrintPreview::TRVPrintPreview;

protected:
  void PaintFrame(TCanvas* Canvas, const TRect& R) override;
};

// ---- bevel and panel -------------------------------------------------------

// A bevel in ThemeBtnShadow and ThemeBtnHighlight (swapped when raised);
// the shapes, styles and default size are the layer bevel's.
class TplixBevel : public TBevel {
  VX_CLASS(TplixBevel, TBevel)
  using TBevel::TBevel;

protected:
  void Paint() override;
};

// A panel with a solid or two-colour gradient background, its own bevels
// and frame and an ellipsised caption laid out by Layout.
class TplixPanel : public TCustomPanel {
  VX_CLASS(TplixPanel, TCustomPanel)
  explicit TplixPanel(TComponent* AOwner);

  TColor Color2() const noexcept { return FColor2; }
  void SetColor2(TColor Value);
  // 0: solid Color; 1: vertical gradient from Color to Color2.
  Integer BackgroundPaintStyle() const noexcept { return FBackgroundPaintStyle; }
  void SetBackgroundPaintStyle(Integer Value);
  TTextLayout Layout() const noexcept { return FLayout; }
  void SetLayout(TTextLayout Value);

protected:
  void Paint() override;
  void WndProc(TMessage& Message) override;

private:
  void PaintBackground(TCanvas* Canvas, const TRect& R);
  void DrawCaption(TCanvas* Canvas, TRect R);

  TColor FColor2 = clBtnFace;
  Integer FBackgroundPaintStyle = 0;
  TTextLayout FLayout = tlCenter;
};

// ---- unchanged wrappers ----------------------------------------------------
// The radio group is the layer's (the skinned group box and radio button are
// in PlixControls.h).
class TplixRadioGroup : public TRadioGroup {
  VX_CLASS(TplixRadioGroup, TRadioGroup)
  using TRadioGroup::TRadioGroup;
};
