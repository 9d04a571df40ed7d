// Panels, bevels, shapes, images, paint boxes, splitters, timers and radio
// groups.
#pragma once

#include <memory>
#include <vector>

#include "platform/vcl/Controls.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/WideStrings.h"

// Declares controls for layout, decoration and simple graphics, along with a timer component. The
// graphic controls (bevel, shape, image, paint box, splitter) and the panel do their drawing in an
// overridden Paint, while the radio group builds on a group box and real radio buttons. Properties
// are pairs of a getter that reads a private field and a setter. Pens, brushes, pictures and item
// lists are held by unique_ptr and handed out as raw pointers, so callers change them in place and
// ownership stays with the control.
class TCustomPanel : public TCustomControl {
  VX_CLASS(TCustomPanel, TCustomControl)
  explicit TCustomPanel(TComponent* AOwner);

  TBevelCut BevelInner() const noexcept { return FBevelInner; }
  void SetBevelInner(TBevelCut Value);
  TBevelCut BevelOuter() const noexcept { return FBevelOuter; }
  void SetBevelOuter(TBevelCut Value);
  Integer BevelWidth() const noexcept { return FBevelWidth; }
  void SetBevelWidth(Integer Value);
  TBorderStyle BorderStyle() const noexcept { return FBorderStyle; }
  void SetBorderStyle(TBorderStyle Value);
  TAlignment Alignment() const noexcept { return FAlignment; }
  void SetAlignment(TAlignment Value);
  bool FullRepaint() const noexcept { return FFullRepaint; }
  // Stores the flag and nothing more. No repaint is started here, so a change takes effect when
  // the flag is next read.
  void SetFullRepaint(bool Value) noexcept { FFullRepaint = Value; }
  bool ShowCaption() const noexcept { return FShowCaption; }
  void SetShowCaption(bool Value);

protected:
  void CreateParams(TCreateParams& Params) override;
  void AdjustClientRect(TRect& Rect) override;
  void Paint() override;

private:
  // The field defaults describe a panel with one raised outer edge of width 1, no inner edge, no
  // border and a centred caption.
  TBevelCut FBevelInner = bvNone;
  TBevelCut FBevelOuter = bvRaised;
  Integer FBevelWidth = 1;
  TBorderStyle FBorderStyle = bsNone;
  TAlignment FAlignment = taCenter;
  bool FFullRepaint = true;
  bool FShowCaption = true;
};

// Inherits the constructors and adds no state, so a change to TCustomPanel reaches every TPanel.
class TPanel : public TCustomPanel {
  VX_CLASS(TPanel, TCustomPanel)
  using TCustomPanel::TCustomPanel;
};

// Draws one-pixel 3-D frames: top-left in TopColor, bottom-right in
// BottomColor; Rect shrinks by Width.
void Frame3D(TCanvas* Canvas, TRect& Rect, TColor TopColor, TColor BottomColor, Integer Width);

// The enumerators are unscoped and land in the enclosing scope, where bsNone of the border styles
// lives too. A new name must therefore differ from all the others there, whichever enum they
// belong to.
enum TBevelShape { bsBox, bsFrame, bsTopLine, bsBottomLine, bsLeftLine, bsRightLine, bsSpacer };
enum TBevelStyle { bsLowered, bsRaised };

class TBevel : public TGraphicControl {
  VX_CLASS(TBevel, TGraphicControl)
  explicit TBevel(TComponent* AOwner);
  TBevelShape Shape() const noexcept { return FShape; }
  void SetShape(TBevelShape Value);
  TBevelStyle Style() const noexcept { return FStyle; }
  void SetStyle(TBevelStyle Value);

protected:
  void Paint() override;

private:
  TBevelShape FShape = bsBox;
  TBevelStyle FStyle = bsLowered;
};

enum TShapeType { stRectangle, stSquare, stRoundRect, stRoundSquare, stEllipse, stCircle };

class TShape : public TGraphicControl {
  VX_CLASS(TShape, TGraphicControl)
  explicit TShape(TComponent* AOwner);
  ~TShape() override;
  TShapeType Shape() const noexcept { return FShape; }
  void SetShape(TShapeType Value);
  // The shape keeps ownership of the pen and the brush. The pointers last as long as the shape and
  // must not be deleted by the caller.
  TPen* Pen() const noexcept { return FPen.get(); }
  TBrush* Brush() const noexcept { return FBrush.get(); }

protected:
  void Paint() override;

private:
  TShapeType FShape = stRectangle;
  std::unique_ptr<TPen> FPen;
  std::unique_ptr<TBrush> FBrush;
};

class TImage : public TGraphicControl {
  VX_CLASS(TImage, TGraphicControl)
  explicit TImage(TComponent* AOwner);
  ~TImage() override;
  TPicture* Picture() const noexcept { return FPicture.get(); }
  // Hands Value to the Assign of the picture already held instead of swapping the object. A
  // pointer taken earlier from Picture() therefore stays valid, and the caller keeps ownership of
  // Value.
  void SetPicture(const TPicture* Value) { FPicture->Assign(Value); }
  bool Stretch() const noexcept { return FStretch; }
  void SetStretch(bool Value);
  bool Center() const noexcept { return FCenter; }
  void SetCenter(bool Value);
  bool Proportional() const noexcept { return FProportional; }
  void SetProportional(bool Value);
  bool Transparent() const noexcept { return FTransparent; }
  void SetTransparent(bool Value);
  bool AutoSize() const noexcept { return FAutoSize; }
  void SetAutoSize(bool Value);
  // The picture's bitmap (made when the picture is empty) for drawing on.
  TCanvas* Canvas();
  // Where the picture is drawn inside the control.
  TRect DestRect() const;

protected:
  void Paint() override;

private:
  void PictureChanged();
  std::unique_ptr<TPicture> FPicture;
  bool FStretch = false;
  bool FCenter = false;
  bool FProportional = false;
  bool FTransparent = false;
  bool FAutoSize = false;
};

class TPaintBox : public TGraphicControl {
  VX_CLASS(TPaintBox, TGraphicControl)
  explicit TPaintBox(TComponent* AOwner);
  TNotifyEvent OnPaint;

protected:
  void Paint() override;
};

enum TResizeStyle { rsNone, rsLine, rsUpdate, rsPattern };
using TCanResizeEvent = std::function<void(TObject* Sender, Integer& NewSize, bool& Accept)>;

// A bar that resizes the control aligned beside it (the first control of
// the parent with the same alignment whose edge touches the splitter).
class TSplitter : public TGraphicControl {
  VX_CLASS(TSplitter, TGraphicControl)
  explicit TSplitter(TComponent* AOwner);

  Integer MinSize() const noexcept { return FMinSize; }
  // Like the other inline setters of this class, this just records the value. A neighbour that is
  // already smaller than the new minimum is not resized here.
  void SetMinSize(Integer Value) noexcept { FMinSize = Value; }
  TResizeStyle ResizeStyle() const noexcept { return FResizeStyle; }
  void SetResizeStyle(TResizeStyle Value) noexcept { FResizeStyle = Value; }
  bool Beveled() const noexcept { return FBeveled; }
  void SetBeveled(bool Value);
  bool AutoSnap() const noexcept { return FAutoSnap; }
  void SetAutoSnap(bool Value) noexcept { FAutoSnap = Value; }
  // The control the splitter resizes, or nullptr.
  TControl* FindControl() const;

  TNotifyEvent OnMoved;
  // NewSize and Accept are passed by reference, so a handler can correct a size as well as refuse
  // it. When offered 120 it may write 100 into NewSize, or set Accept to false.
  TCanResizeEvent OnCanResize;

protected:
  void Paint() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  void MouseMove(TShiftState Shift, Integer X, Integer Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  // The end of a drag (after the neighbour took its last size).
  virtual void StopSizing();
  bool Sizing() const noexcept { return FSizing; }

private:
  Integer NeighbourSize() const;
  void SetNeighbourSize(Integer Size);
  void UpdateCursorShape();
  Integer FMinSize = 30;
  TResizeStyle FResizeStyle = rsUpdate;
  bool FBeveled = false;
  bool FAutoSnap = true;
  bool FSizing = false;
  TPoint FDownPos;
  Integer FStartSize = 0;
  // A borrowed pointer: the splitter does not own or free this control. It starts as nullptr, so
  // code that uses it must allow for no control being set.
  TControl* FControl = nullptr;
};

// A component that fires OnTimer every Interval milliseconds of the layer
// clock while enabled.
class TTimer : public TComponent {
  VX_CLASS(TTimer, TComponent)
  explicit TTimer(TComponent* AOwner);
  ~TTimer() override;
  bool Enabled() const noexcept { return FEnabled; }
  void SetEnabled(bool Value);
  Cardinal Interval() const noexcept { return FInterval; }
  void SetInterval(Cardinal Value);
  TNotifyEvent OnTimer;

protected:
  void Loaded() override;

private:
  void UpdateTimer();
  // With these defaults a new timer is switched on and has a period of 1000 ms, one tick a second.
  // Code that needs a timer at rest has to disable it.
  bool FEnabled = true;
  Cardinal FInterval = 1000;
};

class TCustomRadioGroup : public TCustomGroupBox {
  VX_CLASS(TCustomRadioGroup, TCustomGroupBox)
  explicit TCustomRadioGroup(TComponent* AOwner);
  ~TCustomRadioGroup() override;
  TWideStrings* Items() const noexcept { return FItems.get(); }
  Integer ItemIndex() const noexcept { return FItemIndex; }
  void SetItemIndex(Integer Value);
  Integer Columns() const noexcept { return FColumns; }
  void SetColumns(Integer Value);
  // The radio button of an item.
  TRadioButton* Buttons(Integer Index) const { return FButtons.at(static_cast<std::size_t>(Index)); }

protected:
  void BoundsChanged() override;
  void ArrangeButtons();

private:
  void UpdateButtons();
  std::unique_ptr<TWideStringList> FItems;
  // Plain pointers, so destroying this vector frees no button. Buttons() reads it through at(),
  // which throws std::out_of_range for a bad index. A negative index throws as well, because the
  // cast to size_t turns -1 into the largest possible value.
  std::vector<TRadioButton*> FButtons;
  // -1 means that no item is selected, which is the one value that fits an empty list. Check for
  // it before passing the index to Buttons().
  Integer FItemIndex = -1;
  Integer FColumns = 1;
  bool FUpdating = false;
};

// Adds nothing but the inherited constructors; the behaviour is that of TCustomRadioGroup.
class TRadioGroup : public TCustomRadioGroup {
  VX_CLASS(TRadioGroup, TCustomRadioGroup)
  using TCustomRadioGroup::TCustomRadioGroup;
};
