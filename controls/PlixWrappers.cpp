/*
 * Repaints standard list, text and grid controls in theme colours and feeds their messages to
 * overlay scroll bars. A scrolling control here builds its TplixSubScrollBar in the constructor,
 * attaches it to the parent after the base SetParent, and lets go of it in the destructor. Its
 * WndProc settles, class by class, whether the overlay sees a message before or after the base
 * class, and sends WM_NCPAINT through PaintNonClient, which calls back the virtual PaintFrame. The
 * bevel and the panel have no overlay and draw themselves in their own Paint.
 */
#include "controls/PlixWrappers.h"

#include <functional>

#include "controls/PlixControls.h"
#include "platform/vcl/Messages.h"
#include "platform/vcl/WinApi.h"

namespace {

// Paints the frame of a scrolling wrapper over its non-client band: on the
// window rectangle at (0, 0), 2 larger on every side without a border (the
// frame then falls outside the window), the client area Inset pixels inside
// the rectangle's top-left corner clipped away.
void PaintNonClient(TWinControl* Control, bool BorderNone, Integer Inset,
                    const std::function<void(TCanvas*, const TRect&)>& PaintFrame, TMessage& Message) {
  // With a border and Inset 2, a 100 x 50 control keeps r at (0, 0, 100, 50) and the hole for the
  // client area starts at (2, 2). Without one, r becomes (-2, -2, 102, 52) and the hole starts at
  // (0, 0), so the same Inset fits both cases.
  TRect r{0, 0, Control->Width(), Control->Height()};
  if (BorderNone) InflateRect(r, 2, 2);
  HDC dc = GetWindowDC(Control->Handle());
  if (dc != nullptr) {
    const TRect client = Control->ClientRect();
    // Must come before PaintFrame: some frame painters fill squares and bands that reach into the
    // client area, and this clip keeps them off the content.
    dc->ExcludeClipRect(TRect{r.Left + Inset, r.Top + Inset, r.Left + Inset + RectWidth(client),
                              r.Top + Inset + RectHeight(client)});
    PaintFrame(dc, r);
    ReleaseDC(Control->Handle(), dc);
  }
  Message.Result = 0;
}

// The two rings: outer ThemeBtnShadow / ThemeBtnHighlight, inner given.
void PaintRings(TCanvas* Canvas, const TRect& R, TColor InnerTopLeft, TColor InnerBottomRight) {
  // The second ring lies one pixel inside the first, so the two take the outer 2 pixels of R,
  // matching the inset of 2 at which the client area is clipped.
  Draw3DFrame(Canvas, R, ThemeBtnShadow, ThemeBtnHighlight);
  Draw3DFrame(Canvas, TRect{R.Left + 1, R.Top + 1, R.Right - 1, R.Bottom - 1}, InnerTopLeft, InnerBottomRight);
}

void FillColor(TCanvas* Canvas, const TRect& R, TColor Color) {
  Canvas->Brush()->SetStyle(bsSolid);
  Canvas->Brush()->SetColor(Color);
  Canvas->FillRect(R);
}

// Answers WM_ERASEBKGND: Erase on the window rectangle 2 larger on every
// side; the control's own erase does not run.
void EraseWindow(TControl* Control, TMessage& Message, const std::function<void(TCanvas*, const TRect&)>& Erase) {
  // WParam of WM_ERASEBKGND carries the device context to paint on. Without one nothing is
  // painted, yet Result 1 still reports the background as erased.
  if (Message.WParam != 0) {
    TRect r{0, 0, Control->Width(), Control->Height()};
    InflateRect(r, 2, 2);
    Erase(reinterpret_cast<HDC>(Message.WParam), r);
  }
  Message.Result = 1;
}

// The overlays of a scrolling wrapper, their range bars made by its
// CreateRangeBar.
template <class Host>
std::unique_ptr<TplixSubScrollBar> MakeSubScrollBar(Host* Self) {
  // Self is captured as a bare pointer, so the factory must not be called once the host is gone.
  // CreateRangeBar is virtual: a call made while the host's constructor still runs reaches the
  // version of the class being constructed, not that of a derived class. A version that leaves Bar
  // alone makes the factory return null.
  return std::make_unique<TplixSubScrollBar>(Self, [Self](TComponent* Owner) {
    TRangeBar* bar = nullptr;
    Self->CreateRangeBar(bar, Owner);
    return bar;
  });
}

void DropSubScrollBar(std::unique_ptr<TplixSubScrollBar>& Sub) {
  // The host is taken away first, so the overlay's destructor runs with that link already cleared.
  // Sub must not be empty here; the constructors fill it.
  Sub->SetHost(nullptr);
  Sub.reset();
}

void AttachSubScrollBar(const std::unique_ptr<TplixSubScrollBar>& Sub, TWinControl* Parent) {
  if (Sub) Sub->AttachParent(Parent);
}

// The window procedure of the list boxes: the overlays first, then the
// list; the frame over the list's own.
template <class Host>
void ListWndProc(Host* Self, const std::unique_ptr<TplixSubScrollBar>& Sub, TMessage& Message,
                 const std::function<void(TMessage&)>& Inherited) {
  // Message goes by reference through all the steps: whatever the overlay changes in it is what
  // the list then receives. The frame comes last so that it lies over what the list painted in the
  // band, and PaintNonClient leaves 0 in Result in place of the list's answer.
  if (Sub) Sub->HookMessage(Message);
  Inherited(Message);
  if (Message.Msg == WM_NCPAINT)
    PaintNonClient(Self, Self->BorderStyle() == bsNone, 2,
                   [Self](TCanvas* C, const TRect& R) { Self->PaintFrame(C, R); }, Message);
}

}  // namespace

// ---- list box and check list box ---------------------------------------------

TplixListBox::TplixListBox(TComponent* AOwner) : TListBox(AOwner) {
  FSubScrollBar = MakeSubScrollBar(this);
  SetColor(ThemeWindow);
}

TplixListBox::~TplixListBox() {
  // Done in the body rather than left to the member's own destructor, because the overlay has to
  // lose its host before it is destroyed.
  DropSubScrollBar(FSubScrollBar);
}

void TplixListBox::SetParent(TWinControl* AParent) {
  TListBox::SetParent(AParent);
  AttachSubScrollBar(FSubScrollBar, AParent);
}

void TplixListBox::CreateRangeBar(TRangeBar*& Bar, TComponent* Owner) { Bar = new TRangeBar(Owner); }

void TplixListBox::PaintFrame(TCanvas* Canvas, const TRect& R) {
  PaintRings(Canvas, R, Theme3DDkShadow, ThemeBtnFace);
}

void TplixListBox::WndProc(TMessage& Message) {
  // The lambda names TListBox::WndProc explicitly; a plain WndProc call would dispatch back here
  // and recurse without end.
  ListWndProc(this, FSubScrollBar, Message, [this](TMessage& M) { TListBox::WndProc(M); });
}

TplixCheckListBox::TplixCheckListBox(TComponent* AOwner) : TCheckListBox(AOwner) {
  FSubScrollBar = MakeSubScrollBar(this);
  SetColor(ThemeWindow);
}

TplixCheckListBox::~TplixCheckListBox() {
  DropSubScrollBar(FSubScrollBar);
}

void TplixCheckListBox::SetParent(TWinControl* AParent) {
  TCheckListBox::SetParent(AParent);
  AttachSubScrollBar(FSubScrollBar, AParent);
}

void TplixCheckListBox::CreateRangeBar(TRangeBar*& Bar, TComponent* Owner) { Bar = new TRangeBar(Owner); }

void TplixCheckListBox::PaintFrame(TCanvas* Canvas, const TRect& R) {
  PaintRings(Canvas, R, Theme3DDkShadow, ThemeBtnFace);
}

void TplixCheckListBox::WndProc(TMessage& Message) {
  ListWndProc(this, FSubScrollBar, Message, [this](TMessage& M) { TCheckListBox::WndProc(M); });
}

// ---- list view ---------------------------------------------------------------------

TplixListView::TplixListView(TComponent* AOwner) : TListView(AOwner) {
  FSubScrollBar = MakeSubScrollBar(this);
  SetColor(ThemeWindow);
}

TplixListView::~TplixListView() {
  DropSubScrollBar(FSubScrollBar);
}

void TplixListView::SetParent(TWinControl* AParent) {
  TListView::SetParent(AParent);
  AttachSubScrollBar(FSubScrollBar, AParent);
}

void TplixListView::CreateRangeBar(TRangeBar*& Bar, TComponent* Owner) { Bar = new TRangeBar(Owner); }

void TplixListView::PaintFrame(TCanvas* Canvas, const TRect& R) {
  // Measured from the outer edge, so the rings drawn next cover its last 2 rows and columns and at
  // most 9 x 9 pixels stay visible. For R (0, 0, 200, 100) it runs from (189, 89) to (200, 100).
  const TRect corner{R.Right - 11, R.Bottom - 11, R.Right, R.Bottom};
  FillColor(Canvas, corner, ThemeBtnFace);
  PaintRings(Canvas, R, Theme3DDkShadow, ThemeBtnFace);
  // The rest of the band, where the two bars do not meet.
  Canvas->ExcludeClipRect(corner);
  // Can fill the whole inner rectangle, since the corner was just clipped out and PaintNonClient
  // has clipped out the client area. The narrowed clip stays on Canvas, so anything drawn after
  // this point cannot reach the corner.
  FillColor(Canvas, TRect{R.Left + 2, R.Top + 2, R.Right - 2, R.Bottom - 2}, Color());
}

void TplixListView::EraseBackground(TCanvas* Canvas, const TRect& R) { FillColor(Canvas, R, Color()); }

void TplixListView::WndProc(TMessage& Message) {
  // The overlay sees each message first. Unlike in the list boxes, the two messages below then end
  // here and do not reach TListView.
  if (FSubScrollBar) FSubScrollBar->HookMessage(Message);
  switch (Message.Msg) {
    // BorderWidth widens the band between the rings and the client area, so it is added to the 2
    // pixels of the rings: with a border and BorderWidth 3 the client hole starts at (5, 5).
    case WM_NCPAINT:
      // The list view's own frame is not painted.
      PaintNonClient(this, BorderStyle() == bsNone, 2 + BorderWidth(),
                     [this](TCanvas* C, const TRect& R) { PaintFrame(C, R); }, Message);
      return;
    case WM_ERASEBKGND:
      EraseWindow(this, Message, [this](TCanvas* C, const TRect& R) { EraseBackground(C, R); });
      return;
    default: break;
  }
  TListView::WndProc(Message);
}

// ---- draw grid ---------------------------------------------------------------------

TplixDrawGrid::TplixDrawGrid(TComponent* AOwner) : TDrawGrid(AOwner) {
  FSubScrollBar = MakeSubScrollBar(this);
  SetColor(ThemeBtnFace);
}

TplixDrawGrid::~TplixDrawGrid() {
  DropSubScrollBar(FSubScrollBar);
}

void TplixDrawGrid::Loaded() {
  // The base runs first; the colour set afterwards replaces whatever colour was read from the
  // form.
  TDrawGrid::Loaded();
  SetColor(ThemeWindow);
}

void TplixDrawGrid::SetParent(TWinControl* AParent) {
  TDrawGrid::SetParent(AParent);
  AttachSubScrollBar(FSubScrollBar, AParent);
}

void TplixDrawGrid::CreateRangeBar(TRangeBar*& Bar, TComponent* Owner) { Bar = new TRangeBar(Owner); }

void TplixDrawGrid::PaintFrame(TCanvas* Canvas, const TRect& R) {
  PaintRings(Canvas, R, Theme3DDkShadow, ThemeBtnFace);
  // Asking for Handle on a control without a window would create one in the middle of painting, so
  // only the rings are drawn then.
  if (!HandleAllocated()) return;
  TScrollBarInfo v, h;
  GetScrollBarInfo(Handle(), OBJID_VSCROLL, v);
  GetScrollBarInfo(Handle(), OBJID_HSCROLL, h);
  // rgstate[0] holds the state of the bar as a whole. One hidden bar is enough to leave out the
  // square, as there is then no corner between two bars. With R (0, 0, 200, 100) the square runs
  // from (178, 78) to (198, 98), just inside the rings.
  if ((v.rgstate[0] & STATE_SYSTEM_INVISIBLE) == 0 && (h.rgstate[0] & STATE_SYSTEM_INVISIBLE) == 0)
    FillColor(Canvas, TRect{R.Right - 22, R.Bottom - 22, R.Right - 2, R.Bottom - 2}, ThemeBtnFace);
}

void TplixDrawGrid::EraseBackground(TCanvas* Canvas, const TRect& R) { FillColor(Canvas, R, Color()); }

void TplixDrawGrid::WndProc(TMessage& Message) {
  // Same order as in the list view: the overlay first, and TDrawGrid gets neither WM_NCPAINT nor
  // WM_ERASEBKGND.
  if (FSubScrollBar) FSubScrollBar->HookMessage(Message);
  switch (Message.Msg) {
    case WM_NCPAINT:
      PaintNonClient(this, BorderStyle() == bsNone, 2, [this](TCanvas* C, const TRect& R) { PaintFrame(C, R); },
                     Message);
      return;
    case WM_ERASEBKGND:
      EraseWindow(this, Message, [this](TCanvas* C, const TRect& R) { EraseBackground(C, R); });
      return;
    default: break;
  }
  TDrawGrid::WndProc(Message);
}

// ---- memo ----------------------------------------------------------------------------

TplixMemo::TplixMemo(TComponent* AOwner) : TMemo(AOwner) {
  FSubScrollBar = MakeSubScrollBar(this);
  SetColor(ThemeWindow);
}

TplixMemo::~TplixMemo() {
  DropSubScrollBar(FSubScrollBar);
}

void TplixMemo::SetParent(TWinControl* AParent) {
  TMemo::SetParent(AParent);
  AttachSubScrollBar(FSubScrollBar, AParent);
}

Integer TplixMemo::LineHeight() const {
  // One pixel is enough, since the bitmap's canvas only measures and nothing is drawn on it; the
  // memo needs no window for this. The lower limit of 1 lets callers divide by the result.
  TBitmap measure;
  measure.SetSize(1, 1);
  measure.Canvas()->SetFont(Font());
  return std::max(1, measure.Canvas()->TextHeight(u"Wg"));
}

void TplixMemo::CreateRangeBar(TRangeBar*& Bar, TComponent* Owner) { Bar = new TRangeBar(Owner); }

void TplixMemo::PaintFrame(TCanvas* Canvas, const TRect& R) { DrawEditBorder(Canvas, R); }

void TplixMemo::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case WM_ERASEBKGND:
      EraseWindow(this, Message, [this](TCanvas* C, const TRect& R) { FillColor(C, R, Color()); });
      return;
    case WM_NCPAINT:
      // The memo runs first so that the themed border ends up over its own. The case ends in
      // break, not return, so the overlay still gets the message below, with Result already 0.
      TMemo::WndProc(Message);
      PaintNonClient(this, BorderStyle() == bsNone, 2, [this](TCanvas* C, const TRect& R) { PaintFrame(C, R); },
                     Message);
      break;
    default: TMemo::WndProc(Message); break;
  }
  if (FSubScrollBar) FSubScrollBar->HookMessage(Message);
}

// ---- rich-text views -------------------------------------------------------------------

namespace {

// The rich views' frame: the corner square, the rings around it.
void PaintRichFrame(TCanvas* Canvas, const TRect& R, TColor Corner, TColor InnerTopLeft, TColor InnerBottomRight) {
  // Filled before the rings, which then cover its outer 2 rows and columns; the other way round
  // the square would wipe out the bottom-right end of both rings.
  FillColor(Canvas, TRect{R.Right - 11, R.Bottom - 11, R.Right, R.Bottom}, Corner);
  PaintRings(Canvas, R, InnerTopLeft, InnerBottomRight);
}

// After the view's own handling: the frame over the band, then the
// overlays see the message.
template <class Host>
void RichAfterMessage(Host* Self, const std::unique_ptr<TplixSubScrollBar>& Sub, TMessage& Message) {
  // BorderVisible does here what BorderStyle does for the other controls: when it is false, the
  // frame is laid 2 pixels outside the window.
  if (Message.Msg == WM_NCPAINT)
    PaintNonClient(Self, !Self->BorderVisible(), 2, [Self](TCanvas* C, const TRect& R) { Self->PaintFrame(C, R); },
                   Message);
  if (Sub) Sub->HookMessage(Message);
}

}  // namespace

TplixRichView::TplixRichView(TComponent* AOwner) : TRichView(AOwner) { FSubScrollBar = MakeSubScrollBar(this); }

TplixRichView::~TplixRichView() { DropSubScrollBar(FSubScrollBar); }

void TplixRichView::SetParent(TWinControl* AParent) {
  TRichView::SetParent(AParent);
  AttachSubScrollBar(FSubScrollBar, AParent);
}

void TplixRichView::CreateRangeBar(TRangeBar*& Bar, TComponent* Owner) { Bar = new TRangeBar(Owner); }

void TplixRichView::PaintFrame(TCanvas* Canvas, const TRect& R) {
  if (Align() == alClient)
    PaintRichFrame(Canvas, R, clBtnFace, Theme3DDkShadow, ThemeBtnFace);
  else
    PaintRichFrame(Canvas, R, clBtnFace, ThemeBtnFace, ThemeBtnFace);
}

void TplixRichView::WndProc(TMessage& Message) {
  // The base handles the message first, so the frame lies over what it painted and the overlay can
  // read scroll positions that already reflect the message.
  TRichView::WndProc(Message);
  RichAfterMessage(this, FSubScrollBar, Message);
}

TplixRichViewEdit::TplixRichViewEdit(TComponent* AOwner) : TRichViewEdit(AOwner) {
  FSubScrollBar = MakeSubScrollBar(this);
  // Qualified because this class declares a method of the same name, which hides the base member.
  // That method hands the value to the overlay as the unit of VScrollPos.
  TRichViewEdit::VSmallStep = 1;
}

TplixRichViewEdit::~TplixRichViewEdit() { DropSubScrollBar(FSubScrollBar); }

void TplixRichViewEdit::SetParent(TWinControl* AParent) {
  TRichViewEdit::SetParent(AParent);
  AttachSubScrollBar(FSubScrollBar, AParent);
}

void TplixRichViewEdit::CreateRangeBar(TRangeBar*& Bar, TComponent* Owner) { Bar = new TRangeBar(Owner); }

void TplixRichViewEdit::PaintFrame(TCanvas* Canvas, const TRect& R) {
  PaintRichFrame(Canvas, R, ThemeBtnFace, ThemeBtnFace, ThemeBtnFace);
}

void TplixRichViewEdit::WndProc(TMessage& Message) {
  TRichViewEdit::WndProc(Message);
  RichAfterMessage(this, FSubScrollBar, Message);
}

void TplixRVPrintPreview::PaintFrame(TCanvas* Canvas, const TRect& R) {
  PaintRichFrame(Canvas, R, ThemeBtnFace, ThemeBtnFace, ThemeBtnFace);
}

// ---- bevel ---------------------------------------------------------------------------

void TplixBevel::Paint() {
  TCanvas* c = Canvas();
  c->Pen()->SetWidth(1);
  c->Pen()->SetStyle(psSolid);
  TColor c1 = ThemeBtnShadow, c2 = ThemeBtnHighlight;
  if (Style() == bsRaised) std::swap(c1, c2);
  const Integer w = Width(), h = Height();
  // R names the last pixels themselves, not one past them, hence w - 1 and h - 1 for the box. A
  // GDI polyline stops before its last point: the first stroke omits the top-right pixel, with
  // which the second begins, and the second omits the bottom-left one, which the first has already
  // set.
  auto bevelRect = [c](const TRect& R, TColor A, TColor B) {
    c->Pen()->SetColor(A);
    c->Polyline({{R.Left, R.Bottom}, {R.Left, R.Top}, {R.Right, R.Top}});
    c->Pen()->SetColor(B);
    c->Polyline({{R.Right, R.Top}, {R.Right, R.Bottom}, {R.Left, R.Bottom}});
  };
  // LineTo leaves out its end point, so a line that ends at w still covers the last column, w - 1.
  auto line = [c](TColor Color, Integer X1, Integer Y1, Integer X2, Integer Y2) {
    c->Pen()->SetColor(Color);
    c->MoveTo(X1, Y1);
    c->LineTo(X2, Y2);
  };
  switch (Shape()) {
    case bsBox: bevelRect({0, 0, w - 1, h - 1}, c1, c2); break;
    case bsFrame:
      bevelRect({1, 1, w - 1, h - 1}, c2, c1);
      bevelRect({0, 0, w - 2, h - 2}, c1, c1);
      break;
    case bsTopLine:
      line(c1, 0, 0, w, 0);
      line(c2, 0, 1, w, 1);
      break;
    case bsBottomLine:
      // With h = 10 the pair takes rows 8 and 9, the last two of the control.
      line(c1, 0, h - 2, w, h - 2);
      line(c2, 0, h - 1, w, h - 1);
      break;
    case bsLeftLine:
      line(c1, 0, 0, 0, h);
      line(c2, 1, 0, 1, h);
      break;
    case bsRightLine:
      line(c1, w - 2, 0, w - 2, h);
      line(c2, w - 1, 0, w - 1, h);
      break;
    case bsSpacer: break;
  }
}

// ---- panel ---------------------------------------------------------------------------

TplixPanel::TplixPanel(TComponent* AOwner) : TCustomPanel(AOwner) {
  SetParentColor(true);
  SetFullRepaint(false);
  SetBounds(Left(), Top(), 100, 90);
}

void TplixPanel::SetColor2(TColor Value) {
  // An equal value returns early to save a repaint, here and in the two setters below.
  if (FColor2 == Value) return;
  FColor2 = Value;
  Invalidate();
}

void TplixPanel::SetBackgroundPaintStyle(Integer Value) {
  // Any value is accepted: PaintBackground draws the gradient for 1 and the solid colour for
  // everything else.
  if (FBackgroundPaintStyle == Value) return;
  FBackgroundPaintStyle = Value;
  Invalidate();
}

void TplixPanel::SetLayout(TTextLayout Value) {
  if (FLayout == Value) return;
  FLayout = Value;
  Invalidate();
}

void TplixPanel::PaintBackground(TCanvas* Canvas, const TRect& R) {
  if (FBackgroundPaintStyle == 1)
    GradientFillRect(Canvas, R, Color(), FColor2, true);
  else
    FillColor(Canvas, R, Color());
}

void TplixPanel::Paint() {
  TCanvas* c = Canvas();
  TRect r = ClientRect();
  const TColor light = ShiftColor(Color(), 64), dark = ShiftColor(Color(), -48);
  // Draws one bevel on r and then shrinks r by BevelWidth, so the inner bevel lies within the
  // outer one and the background and caption get what is left. bvNone returns before the shrink
  // and takes no room, while bvSpace does. With BevelWidth 1, raised outside and none inside, a
  // 100 x 90 client area leaves (1, 1, 99, 89).
  auto bevel = [&](TBevelCut Cut) {
    switch (Cut) {
      case bvLowered: Draw3DFrame(c, r, dark, light); break;
      case bvRaised: Draw3DFrame(c, r, light, dark); break;
      case bvSpace: Draw3DFrame(c, r, ThemeBtnShadow, ThemeBtnShadow); break;
      case bvNone: return;
    }
    InflateRect(r, -BevelWidth(), -BevelWidth());
  };
  bevel(BevelOuter());
  bevel(BevelInner());
  PaintBackground(c, r);
  DrawCaption(c, r);
}

void TplixPanel::DrawCaption(TCanvas* Canvas, TRect R) {
  WideString text = Caption();
  if (text.empty()) return;
  // Only the local copy is cut; Caption keeps its full text.
  if (text.size() > 255) text.resize(255);
  Canvas->SetFont(Font());
  R.Left += 1;
  const Cardinal align = Alignment() == taLeftJustify ? DT_LEFT : Alignment() == taRightJustify ? DT_RIGHT : DT_CENTER;
  const Cardinal flags = align | DT_EXPANDTABS | DT_VCENTER | DT_END_ELLIPSIS | DT_MODIFYSTRING;
  TRect measured = R;
  // DT_CALCRECT draws nothing and writes the needed size into the rectangle, which is why a copy
  // of R is passed. DT_VCENTER has no effect without DT_SINGLELINE, so the vertical place is
  // worked out below from this height.
  Canvas->DrawText(text, measured, flags | DT_CALCRECT);
  const Integer th = RectHeight(measured);
  TRect tr = R;
  // For R from 0 to 90 and a text height of 13, tlCenter gives Top (0 + 90 - 13) / 2 = 38 and
  // Bottom 51, and tlBottom gives Top 76, which leaves one pixel free below the text. The
  // remaining layout keeps R as it is.
  if (FLayout == tlCenter) {
    tr.Top = (R.Top + R.Bottom - th) / 2;
    tr.Bottom = tr.Top + th;
  } else if (FLayout == tlBottom) {
    tr.Top = R.Bottom - th - 1;
  }
  Canvas->Brush()->SetStyle(bsClear);
  Canvas->SetBkMode(TRANSPARENT);
  if (!Enabled()) {
    // Disabled text is drawn twice: a highlight copy one pixel down and right, then the grey text
    // over it by the shared call below, which gives the engraved look.
    TRect shadow = tr;
    OffsetRect(shadow, 1, 1);
    Canvas->Font()->SetColor(clBtnHighlight);
    Canvas->DrawText(text, shadow, flags);
    Canvas->Font()->SetColor(clGrayText);
  }
  Canvas->DrawText(text, tr, flags);
  Canvas->Brush()->SetStyle(bsSolid);
}

void TplixPanel::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case WM_ERASEBKGND:
      // Covers the full size rather than the area within the bevels, since erasing comes before
      // Paint draws them.
      if (Message.WParam != 0) PaintBackground(reinterpret_cast<HDC>(Message.WParam), TRect{0, 0, Width(), Height()});
      Message.Result = 1;
      return;
    case WM_NCPAINT:
      // HandleAllocated is tested before Handle is used, so that painting does not create a
      // window. The message ends here with or without a border, and TCustomPanel does not receive
      // it.
      if (BorderStyle() != bsNone && HandleAllocated()) {
        if (HDC dc = GetWindowDC(Handle())) {
          const TRect r{0, 0, Width(), Height()};
          Draw3DFrame(dc, r, ShiftColor(Color(), -48), ShiftColor(Color(), 32));
          Draw3DFrame(dc, TRect{1, 1, r.Right - 1, r.Bottom - 1}, Color(), Color());
          ReleaseDC(Handle(), dc);
        }
      }
      Message.Result = 1;
      return;
    default: break;
  }
  TCustomPanel::WndProc(Message);
}
