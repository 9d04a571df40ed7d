/*
 * Implements panels, bevels, shapes, images, paint boxes, splitters, timers and radio groups on
 * top of the base controls. Most setters store a value and call Invalidate, and Paint later draws
 * from the stored fields; setters that alter the inner area also call Realign. The splitter works
 * as a small state machine: MouseDown picks a neighbour, MouseMove resizes it and MouseUp ends the
 * drag. The timer and the radio group each funnel their changes through one update method, which
 * brings the running timer or the buttons in line with the fields.
 */
#include "platform/vcl/ExtCtrls.h"

#include <algorithm>

#include "platform/vcl/Forms.h"
#include "platform/vcl/Private.h"

// ---- panels ------------------------------------------------------------------

void Frame3D(TCanvas* Canvas, TRect& Rect, TColor TopColor, TColor BottomColor, Integer Width) {
  Canvas->Pen()->SetWidth(1);
  Canvas->Pen()->SetStyle(psSolid);
  // Right and Bottom become the last pixel inside for the drawing and are put back at the end, so
  // Rect returns as the area within the frame. With Width 1, {0,0,50,20} is drawn along columns 0
  // and 49 and rows 0 and 19 and comes back as {1,1,49,19}. Callers rely on this to nest frames.
  Rect.Right -= 1;
  Rect.Bottom -= 1;
  for (Integer i = 0; i < Width; ++i) {
    Canvas->Pen()->SetColor(TopColor);
    Canvas->Polyline({{Rect.Left, Rect.Bottom}, {Rect.Left, Rect.Top}, {Rect.Right, Rect.Top}});
    Canvas->Pen()->SetColor(BottomColor);
    Canvas->Polyline({{Rect.Right, Rect.Top}, {Rect.Right, Rect.Bottom}, {Rect.Left - 1, Rect.Bottom}});
    InflateRect(Rect, -1, -1);
  }
  Rect.Right += 1;
  Rect.Bottom += 1;
}

TCustomPanel::TCustomPanel(TComponent* AOwner) : TCustomControl(AOwner) {
  FControlStyle = FControlStyle + csAcceptsControls + csOpaque;
  SetColor(clBtnFace);
  SetParentColor(true);
  SetBounds(0, 0, 185, 41);
}

void TCustomPanel::CreateParams(TCreateParams& Params) {
  TCustomControl::CreateParams(Params);
  if (FBorderStyle == bsSingle) Params.ExStyle |= WS_EX_CLIENTEDGE;
}

// Keeps the space of the bevels free of aligned children: with both bevels on and a width of 2,
// each side loses 4 pixels. It must agree with what Paint draws, so the bevel setters call Realign
// as well as Invalidate.
void TCustomPanel::AdjustClientRect(TRect& Rect) {
  TCustomControl::AdjustClientRect(Rect);
  Integer bevel = 0;
  if (FBevelOuter != bvNone) bevel += FBevelWidth;
  if (FBevelInner != bvNone) bevel += FBevelWidth;
  InflateRect(Rect, -bevel, -bevel);
}

void TCustomPanel::Paint() {
  TCanvas* c = Canvas();
  // This rectangle shrinks with each step, as Frame3D changes it in place: outer bevel, border
  // width, inner bevel, then the fill and the caption in what remains. A 185 by 41 client area
  // with just an outer bevel of 1 is filled as {1,1,184,40}.
  TRect r = ClientRect();
  auto bevel = [&](TBevelCut cut) {
    if (cut == bvNone) return;
    const TColor top = cut == bvLowered ? clBtnShadow : clBtnHighlight;
    const TColor bottom = cut == bvLowered ? clBtnHighlight : clBtnShadow;
    Frame3D(c, r, top, bottom, FBevelWidth);
  };
  bevel(FBevelOuter);
  InflateRect(r, -BorderWidth(), -BorderWidth());
  bevel(FBevelInner);
  c->Brush()->SetColor(Color());
  c->FillRect(r);
  if (!FShowCaption || Text().empty()) return;
  // A clear brush keeps the text from painting a background of its own over the fill.
  c->Brush()->SetStyle(bsClear);
  c->SetFont(Font());
  Cardinal flags = DT_EXPANDTABS | DT_VCENTER | DT_SINGLELINE;
  if (FAlignment == taCenter) flags |= DT_CENTER;
  if (FAlignment == taRightJustify) flags |= DT_RIGHT;
  c->DrawText(Text(), r, flags);
}

void TCustomPanel::SetBevelInner(TBevelCut Value) {
  FBevelInner = Value;
  Realign();
  Invalidate();
}
void TCustomPanel::SetBevelOuter(TBevelCut Value) {
  FBevelOuter = Value;
  Realign();
  Invalidate();
}
void TCustomPanel::SetBevelWidth(Integer Value) {
  // A width below 1 is raised to 1; a bevel is turned off with bvNone instead.
  FBevelWidth = std::max(1, Value);
  Realign();
  Invalidate();
}
void TCustomPanel::SetBorderStyle(TBorderStyle Value) {
  if (FBorderStyle == Value) return;
  FBorderStyle = Value;
  // The border is a window style set in CreateParams, so it takes a new window to change it. The
  // test above spares that work when nothing changes.
  RecreateWnd();
  Realign();
}
void TCustomPanel::SetAlignment(TAlignment Value) {
  FAlignment = Value;
  Invalidate();
}
void TCustomPanel::SetShowCaption(bool Value) {
  FShowCaption = Value;
  Invalidate();
}

// ---- bevel and shape -------------------------------------------------------------

TBevel::TBevel(TComponent* AOwner) : TGraphicControl(AOwner) { SetBounds(0, 0, 50, 50); }

void TBevel::SetShape(TBevelShape Value) {
  FShape = Value;
  Invalidate();
}
void TBevel::SetStyle(TBevelStyle Value) {
  FStyle = Value;
  Invalidate();
}

void TBevel::Paint() {
  TCanvas* c = Canvas();
  // The first colour is the one for the top and left edges: dark there looks sunken, light looks
  // raised.
  const TColor c1 = FStyle == bsLowered ? clBtnShadow : clBtnHighlight;
  const TColor c2 = FStyle == bsLowered ? clBtnHighlight : clBtnShadow;
  const Integer w = Width(), h = Height();
  auto line = [&](TColor col, Integer x1, Integer y1, Integer x2, Integer y2) {
    c->Pen()->SetColor(col);
    c->MoveTo(x1, y1);
    c->LineTo(x2, y2);
  };
  switch (FShape) {
    case bsBox: {
      TRect r{0, 0, w, h};
      Frame3D(c, r, c1, c2, 1);
      break;
    }
    case bsFrame: {
      // Two frames, one pixel apart, make a groove or a ridge. At 50 by 50 the first covers pixels
      // 1 to 49 and the second, drawn over it, 0 to 48. The order matters where they cross.
      TRect r{1, 1, w, h};
      Frame3D(c, r, c2, c2, 1);
      r = {0, 0, w - 1, h - 1};
      Frame3D(c, r, c1, c1, 1);
      break;
    }
    case bsTopLine: line(c1, 0, 0, w, 0); line(c2, 0, 1, w, 1); break;
    // The pair of lines sits on the last two rows: at a height of 50, rows 48 and 49.
    case bsBottomLine: line(c1, 0, h - 2, w, h - 2); line(c2, 0, h - 1, w, h - 1); break;
    case bsLeftLine: line(c1, 0, 0, 0, h); line(c2, 1, 0, 1, h); break;
    case bsRightLine: line(c1, w - 2, 0, w - 2, h); line(c2, w - 1, 0, w - 1, h); break;
    case bsSpacer: break;
  }
}

TShape::TShape(TComponent* AOwner)
    : TGraphicControl(AOwner), FPen(std::make_unique<TPen>()), FBrush(std::make_unique<TBrush>()) {
  // The shape's pen and brush are its own objects, copied to the canvas in Paint, so a change to
  // either must ask for a repaint itself.
  FPen->OnChange = [this](TObject*) { Invalidate(); };
  FBrush->OnChange = [this](TObject*) { Invalidate(); };
  SetBounds(0, 0, 65, 65);
}

TShape::~TShape() { Destroying(); }

void TShape::SetShape(TShapeType Value) {
  FShape = Value;
  Invalidate();
}

void TShape::Paint() {
  TCanvas* c = Canvas();
  c->Pen()->Assign(FPen.get());
  c->Brush()->Assign(FBrush.get());
  const Integer pw = FPen->Width();
  // Insets the figure by half the pen so that a thick outline stays inside the control. At 65 by
  // 65, a pen of 3 gives x = 1 and w = 63, thus a figure from 1 to 64; a pen of 1 gives 0 to 65.
  Integer x = pw / 2, y = pw / 2, w = Width() - pw + 1, h = Height() - pw + 1;
  // A pen of width 0 would come out one pixel larger than a pen of 1; this makes the two equal.
  if (pw == 0) {
    w -= 1;
    h -= 1;
  }
  // The square kinds take the shorter side and are centred along the longer one: 40 by 60 becomes
  // 40 by 40, moved down by 10.
  if (w < h && (FShape == stSquare || FShape == stRoundSquare || FShape == stCircle)) {
    y += (h - w) / 2;
    h = w;
  } else if (h < w && (FShape == stSquare || FShape == stRoundSquare || FShape == stCircle)) {
    x += (w - h) / 2;
    w = h;
  }
  switch (FShape) {
    case stRectangle: case stSquare: c->Rectangle(x, y, x + w, y + h); break;
    case stRoundRect: case stRoundSquare: {
      const Integer s = std::min(w, h) / 4;
      c->RoundRect(x, y, x + w, y + h, s, s);
      break;
    }
    case stEllipse: case stCircle: c->Ellipse(x, y, x + w, y + h); break;
  }
}

// ---- image and paint box -------------------------------------------------------

TImage::TImage(TComponent* AOwner) : TGraphicControl(AOwner), FPicture(std::make_unique<TPicture>()) {
  FPicture->OnChange = [this](TObject*) { PictureChanged(); };
  FControlStyle = FControlStyle + csReplicatable;
  SetBounds(0, 0, 105, 105);
}

TImage::~TImage() {
  Destroying();
  // The picture outlives this body, so its handler is cut first and cannot call into a control
  // that is partly destroyed.
  FPicture->OnChange = nullptr;
}

void TImage::PictureChanged() {
  // An empty picture has no size to take, so the control keeps its bounds.
  if (FAutoSize && FPicture->Width() > 0 && FPicture->Height() > 0)
    SetBounds(Left(), Top(), FPicture->Width(), FPicture->Height());
  // The flag is kept here and given again to whatever graphic the picture now holds, so it
  // survives a change of picture.
  if (FPicture->Graphic() != nullptr) FPicture->Graphic()->SetTransparent(FTransparent);
  Invalidate();
}

void TImage::SetStretch(bool Value) {
  FStretch = Value;
  Invalidate();
}
void TImage::SetCenter(bool Value) {
  FCenter = Value;
  Invalidate();
}
void TImage::SetProportional(bool Value) {
  FProportional = Value;
  Invalidate();
}
void TImage::SetTransparent(bool Value) {
  FTransparent = Value;
  if (FPicture->Graphic() != nullptr) FPicture->Graphic()->SetTransparent(Value);
  Invalidate();
}
void TImage::SetAutoSize(bool Value) {
  FAutoSize = Value;
  PictureChanged();
}

// Gives the canvas of the picture's bitmap, not of the control, so what a caller draws becomes
// part of the picture. An empty bitmap first takes the control's size to have room for the
// drawing.
TCanvas* TImage::Canvas() {
  TBitmap* b = FPicture->Bitmap();
  if (b->Empty()) b->SetSize(Width(), Height());
  return b->Canvas();
}

TRect TImage::DestRect() const {
  const Integer pw = FPicture->Width(), ph = FPicture->Height();
  const Integer cw = Width(), ch = Height();
  Integer w = pw, h = ph;
  // Proportional alone only shrinks a picture that is too large; together with Stretch it also
  // enlarges a small one.
  if (FStretch || (FProportional && (pw > cw || ph > ch))) {
    if (FProportional && pw > 0 && ph > 0) {
      // The tighter side sets the scale. A 200 by 100 picture in a 100 by 100 control has ratios
      // 0.5 and 1, so it becomes 100 by 50, and centring then moves it down by 25.
      if (static_cast<double>(cw) / pw < static_cast<double>(ch) / ph) {
        w = cw;
        h = static_cast<Integer>(static_cast<double>(ph) * cw / pw);
      } else {
        h = ch;
        w = static_cast<Integer>(static_cast<double>(pw) * ch / ph);
      }
    } else {
      w = cw;
      h = ch;
    }
  }
  TRect r{0, 0, w, h};
  // For a picture larger than the control the offset is negative, so the middle part shows: 200
  // wide in 100 starts at -50.
  if (FCenter) OffsetRect(r, (cw - w) / 2, (ch - h) / 2);
  return r;
}

void TImage::Paint() {
  if (FPicture->Graphic() == nullptr || FPicture->Graphic()->Empty()) return;
  // The base class must be named here, as plain Canvas() would give the picture's own canvas.
  TGraphicControl::Canvas()->StretchDraw(DestRect(), FPicture->Graphic());
}

TPaintBox::TPaintBox(TComponent* AOwner) : TGraphicControl(AOwner) { SetBounds(0, 0, 105, 105); }

void TPaintBox::Paint() {
  if (OnPaint) OnPaint(this);
}

// ---- splitter ---------------------------------------------------------------------

TSplitter::TSplitter(TComponent* AOwner) : TGraphicControl(AOwner) {
  SetAlign(alLeft);
  SetBounds(0, 0, 3, 100);
  SetCursor(crHSplit);
  SetParentColor(true);
}

void TSplitter::SetBeveled(bool Value) {
  FBeveled = Value;
  Invalidate();
}

// Finds the control to resize by a point just outside the splitter, on the side it is aligned to.
// A left splitter at 100 probes X = 99, which lies in a left neighbour spanning 0 to 100. Only
// visible siblings with the same alignment count, and only the coordinate along the drag is
// compared.
TControl* TSplitter::FindControl() const {
  if (Parent() == nullptr) return nullptr;
  TPoint p;
  switch (Align()) {
    case alLeft: p = {Left() - 1, Top()}; break;
    case alRight: p = {Left() + Width(), Top()}; break;
    case alTop: p = {Left(), Top() - 1}; break;
    case alBottom: p = {Left(), Top() + Height()}; break;
    default: return nullptr;
  }
  for (Integer i = 0; i < Parent()->ControlCount(); ++i) {
    TControl* c = Parent()->Controls(i);
    if (c == this || !c->Visible() || c->Align() != Align()) continue;
    TRect r = c->BoundsRect();
    // A left neighbour snapped shut has no width to hit, so it is widened by one pixel to the
    // left. With neighbour and splitter both at 0, the probe at -1 still finds it and it can be
    // dragged open again.
    if (r.Width() == 0) {
      if (Align() == alLeft || Align() == alRight) r.Left -= 1;
      else r.Top -= 1;
    }
    if (r.Height() == 0) r.Top -= 1;
    if (Align() == alLeft || Align() == alRight) {
      if (p.X >= r.Left && p.X < std::max(r.Right, r.Left + 1)) return c;
    } else if (p.Y >= r.Top && p.Y < std::max(r.Bottom, r.Top + 1)) {
      return c;
    }
  }
  return nullptr;
}

Integer TSplitter::NeighbourSize() const {
  if (FControl == nullptr) return 0;
  return Align() == alLeft || Align() == alRight ? FControl->Width() : FControl->Height();
}

void TSplitter::SetNeighbourSize(Integer Size) {
  if (FControl == nullptr) return;
  if (Align() == alLeft || Align() == alRight)
    FControl->SetWidth(Size);
  else
    FControl->SetHeight(Size);
}

void TSplitter::Paint() {
  TCanvas* c = Canvas();
  TRect r = ClientRect();
  c->Brush()->SetColor(Color());
  c->FillRect(r);
  if (FBeveled) {
    // Stretching the frame past both ends puts its short edges outside the splitter, so just the
    // long ones show.
    if (Align() == alLeft || Align() == alRight)
      InflateRect(r, -1, 2);
    else
      InflateRect(r, 2, -1);
    Frame3D(c, r, clBtnHighlight, clBtnShadow, 1);
  }
}

void TSplitter::UpdateCursorShape() {
  SetCursor(Align() == alTop || Align() == alBottom ? crVSplit : crHSplit);
}

void TSplitter::MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  TGraphicControl::MouseDown(Button, Shift, X, Y);
  if (Button != mbLeft) return;
  FControl = FindControl();
  // With no neighbour, FSizing stays false, and the move and release handlers then do nothing
  // beyond the inherited part.
  if (FControl == nullptr) return;
  // Kept in screen coordinates because the splitter, and with it its client origin, can move
  // during the drag.
  FDownPos = ClientToScreen({X, Y});
  FStartSize = NeighbourSize();
  FSizing = true;
  UpdateCursorShape();
}

void TSplitter::MouseMove(TShiftState Shift, Integer X, Integer Y) {
  TGraphicControl::MouseMove(Shift, X, Y);
  if (!FSizing || FControl == nullptr) return;
  const TPoint p = ClientToScreen({X, Y});
  Integer delta = 0;
  switch (Align()) {
    case alLeft: delta = p.X - FDownPos.X; break;
    // On the right and bottom the neighbour lies beyond the splitter, so it grows as the pointer
    // moves back towards the left or top.
    case alRight: delta = FDownPos.X - p.X; break;
    case alTop: delta = p.Y - FDownPos.Y; break;
    case alBottom: delta = FDownPos.Y - p.Y; break;
    default: break;
  }
  // Counted from the size at the start, not from the last move, so limited or refused moves leave
  // no error behind. Pressed at 300 with a size of 100, a pointer at 340 asks for 140.
  Integer size = FStartSize + delta;
  // The neighbour keeps MinSize, and the other side of the parent too.
  if (Parent() != nullptr) {
    const Integer room = (Align() == alLeft || Align() == alRight)
                             ? Parent()->ClientWidth() - (Width())
                             : Parent()->ClientHeight() - (Height());
    // Sums the other visible siblings docked along the same axis, whose space the neighbour may
    // not take.
    Integer others = 0;
    for (Integer i = 0; i < Parent()->ControlCount(); ++i) {
      TControl* c = Parent()->Controls(i);
      if (c == this || c == FControl || !c->Visible()) continue;
      if ((Align() == alLeft || Align() == alRight) && (c->Align() == alLeft || c->Align() == alRight))
        others += c->Width();
      if ((Align() == alTop || Align() == alBottom) && (c->Align() == alTop || c->Align() == alBottom))
        others += c->Height();
    }
    // Leaves MinSize for the rest of the parent: a client width of 400, a splitter of 3, no others
    // and a MinSize of 30 allow at most 367.
    size = std::min(size, room - others - FMinSize);
  }
  // Comes after the upper limit, so MinSize wins when the parent is too small for both. With a
  // MinSize of 30, a size of 20 becomes 30; with snapping on, 14 becomes 0.
  if (size < FMinSize) size = FAutoSnap && size < FMinSize / 2 ? 0 : FMinSize;
  bool accept = true;
  if (OnCanResize) OnCanResize(this, size, accept);
  if (!accept || size == NeighbourSize()) return;
  // The neighbour follows the pointer at once for every style but rsNone; MouseUp does no resizing
  // of its own.
  if (FResizeStyle != rsNone) SetNeighbourSize(size);
}

void TSplitter::MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  TGraphicControl::MouseUp(Button, Shift, X, Y);
  if (!FSizing || Button != mbLeft) return;
  // Cleared before OnMoved runs, so the handler finds the drag already over. The event comes even
  // when the size ended up unchanged.
  FSizing = false;
  StopSizing();
}

void TSplitter::StopSizing() {
  FControl = nullptr;
  if (OnMoved) OnMoved(this);
}

// ---- timer ---------------------------------------------------------------------

TTimer::TTimer(TComponent* AOwner) : TComponent(AOwner) { UpdateTimer(); }

TTimer::~TTimer() {
  Destroying();
  // The running callback holds a pointer to this object, so it must be stopped before the object
  // goes. The object's address is the timer's id.
  vcl::StopTimer(0, reinterpret_cast<NativeUInt>(this));
}

void TTimer::SetEnabled(bool Value) {
  if (FEnabled == Value) return;
  FEnabled = Value;
  UpdateTimer();
}

void TTimer::SetInterval(Cardinal Value) {
  if (FInterval == Value) return;
  FInterval = Value;
  UpdateTimer();
}

void TTimer::Loaded() {
  TComponent::Loaded();
  // UpdateTimer starts nothing while csLoading is set, so a timer read from a form gets its start
  // here.
  UpdateTimer();
}

void TTimer::UpdateTimer() {
  const NativeUInt id = reinterpret_cast<NativeUInt>(this);
  // The old timer is stopped first in every case, so a new interval counts from now, and a
  // disabled timer or an interval of 0 simply stays stopped.
  vcl::StopTimer(0, id);
  if (!FEnabled || FInterval == 0 || ComponentState().Contains(csLoading)) return;
  vcl::StartTimer(0, id, FInterval, [this] {
    // The handler is looked up at each tick, so it can be set or changed while the timer runs.
    if (OnTimer) OnTimer(this);
  });
}

// ---- radio group -----------------------------------------------------------------

TCustomRadioGroup::TCustomRadioGroup(TComponent* AOwner)
    : TCustomGroupBox(AOwner), FItems(std::make_unique<TWideStringList>()) {
  FItems->OnChange = [this](TObject*) { UpdateButtons(); };
}

TCustomRadioGroup::~TCustomRadioGroup() {
  Destroying();
  FItems->OnChange = nullptr;
}

// Matches the buttons to the items after any change of the list. FUpdating silences the click
// handlers while captions and checks are set from code. If the last of three items is removed
// while chosen, two buttons remain, neither is checked and the index becomes -1.
void TCustomRadioGroup::UpdateButtons() {
  FUpdating = true;
  // Removing from the back keeps the index that each remaining button's handler captured equal to
  // its position.
  while (static_cast<Integer>(FButtons.size()) > FItems->Count()) {
    delete FButtons.back();
    FButtons.pop_back();
  }
  while (static_cast<Integer>(FButtons.size()) < FItems->Count()) {
    auto* b = new TRadioButton(this);
    b->SetParent(this);
    const Integer index = static_cast<Integer>(FButtons.size());
    b->OnClick = [this, index](TObject*) {
      if (FUpdating) return;
      // Reacts only to the button that became checked, and stores the index before Click so that a
      // handler reads the new choice.
      if (FButtons[static_cast<std::size_t>(index)]->Checked() && FItemIndex != index) {
        FItemIndex = index;
        Click();
      }
    };
    FButtons.push_back(b);
  }
  for (std::size_t i = 0; i < FButtons.size(); ++i) {
    FButtons[i]->SetCaption(FItems->Get(static_cast<Integer>(i)));
    FButtons[i]->SetChecked(static_cast<Integer>(i) == FItemIndex);
  }
  if (FItemIndex >= FItems->Count()) FItemIndex = -1;
  FUpdating = false;
  ArrangeButtons();
}

void TCustomRadioGroup::SetItemIndex(Integer Value) {
  // An index out of range means no choice.
  if (Value < -1 || Value >= FItems->Count()) Value = -1;
  if (FItemIndex == Value) return;
  // Keeps a choice made from code from raising Click, which is meant for the user's own.
  FUpdating = true;
  if (FItemIndex >= 0) FButtons[static_cast<std::size_t>(FItemIndex)]->SetChecked(false);
  FItemIndex = Value;
  if (Value >= 0) FButtons[static_cast<std::size_t>(Value)]->SetChecked(true);
  FUpdating = false;
}

void TCustomRadioGroup::SetColumns(Integer Value) {
  // The lower limit also keeps ArrangeButtons from dividing by zero.
  FColumns = std::clamp<Integer>(Value, 1, 16);
  ArrangeButtons();
}

void TCustomRadioGroup::BoundsChanged() {
  TCustomGroupBox::BoundsChanged();
  ArrangeButtons();
}

void TCustomRadioGroup::ArrangeButtons() {
  if (FButtons.empty()) return;
  TRect r = ClientRect();
  AdjustClientRect(r);
  const Integer count = static_cast<Integer>(FButtons.size());
  // Rounded up, and filled column by column: 5 items in 2 columns give 3 per column, so item 4
  // lands in column 1, row 1.
  const Integer perColumn = (count + FColumns - 1) / FColumns;
  const Integer colWidth = r.Width() / FColumns;
  const Integer rowHeight = std::max<Integer>(1, r.Height() / std::max<Integer>(1, perColumn));
  for (Integer i = 0; i < count; ++i) {
    const Integer col = i / perColumn, row = i % perColumn;
    // Buttons are at most 20 high, so in taller rows they stay at the top of their row.
    FButtons[static_cast<std::size_t>(i)]->SetBounds(r.Left + 6 + col * colWidth, r.Top + row * rowHeight,
                                                     colWidth - 8, std::min<Integer>(rowHeight, 20));
  }
}
