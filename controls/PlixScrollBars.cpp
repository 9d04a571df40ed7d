/*
 * Lays range bars over the native scroll bars of a host control and keeps the two in step. Host
 * messages enter through HookMessage, which lets each overlay copy place and scroll state from the
 * host in SyncWithHost, then handles panning and the wheel glide with two timers on the host's
 * window. In the other direction UserChange turns a move of the bar into the host's own scroll
 * units. Those units depend on the kind of host, so a change to the mapping in one of these two
 * methods usually needs its counterpart in the other. Component and overlay point at each other,
 * and whichever goes first clears the other's pointer.
 */
#include "controls/PlixScrollBars.h"

#include <cmath>
#include <cstdlib>

#include "controls/PlixControls.h"
#include "controls/PlixWrappers.h"
#include "controls/plixControl.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Messages.h"
#include "platform/vcl/Resources.h"
#include "platform/vcl/WinApi.h"

bool SmoothScroll = true;

namespace {

// The screen cursor slot of the panning cursors.
constexpr Integer kPanCursor = 5;

// Asks HandleAllocated because reading Handle would create the window in the VCL, which a mere
// check must not do.
bool HostUsable(const TWinControl* Host) {
  return Host != nullptr && !Host->ComponentState().Contains(csDestroying) && Host->HandleAllocated();
}

// Round half to even, as the position mapping wants.
Integer RoundEven(Double V) { return static_cast<Integer>(std::nearbyint(V)); }

// The report view scrolls by pixels and counts its position in rows: a drag
// moves by whole rows of the view's own height (16 when it has no rows).
Integer ReportRowHeight(const TCustomListView& View) {
  const TListItem* top = View.TopItem();
  const Integer h = top != nullptr ? RectHeight(top->DisplayRect()) : 0;
  return h > 0 ? h : 16;
}

}  // namespace

// ---- the overlay ------------------------------------------------------------

TplixInplaceScrollBar::TplixInplaceScrollBar(TComponent* AOwner, TRangeBarFactory Factory, TComponent* FactoryOwner)
    : TWinControl(AOwner), FFactory(std::move(Factory)) {
  TControlStyle style = ControlStyle();
  style.Include(csOpaque);
  SetControlStyle(style);
  // Hidden until a sync finds the native bar it covers.
  SetVisible(false);
  // MakeBars passes no FactoryOwner, so there the overlay itself is handed to the factory as the
  // owner of the bar.
  FBar = FFactory ? FFactory(FactoryOwner != nullptr ? FactoryOwner : this) : new TRangeBar(this);
  FBar->SetParent(this);
  FBar->SetAlign(alClient);
  StyleThemedRangeBar(FBar);
  FBar->SetVisible(true);
  FBar->OnUserChange = [this](TObject* Sender) { UserChange(Sender); };
}

TplixInplaceScrollBar::~TplixInplaceScrollBar() {
  // HookMessage skips an overlay once this flag is set. The bar can outlive this body and its
  // callback captures this, so the callback goes first; BarGone then clears the component's
  // pointer, which would otherwise lead to a second delete.
  FDestroying = true;
  if (FBar != nullptr) FBar->OnUserChange = nullptr;
  if (FSub != nullptr) FSub->BarGone(this);
}

void TplixInplaceScrollBar::DefaultHandler(TMessage& Message) {
  // The range bar fills the window: nothing to erase.
  if (Message.Msg == WM_ERASEBKGND) {
    Message.Result = 1;
    return;
  }
  TWinControl::DefaultHandler(Message);
}

void TplixInplaceScrollBar::HostMessage(TMessage& Message) {
  if (!HostUsable(FHost) || Parent() == nullptr) return;
  // Needs the Parent test above: in the VCL a child control without a parent cannot create its
  // window.
  HandleNeeded();
  switch (Message.Msg) {
    case WM_SIZE:
    case WM_PAINT:
    case WM_ERASEBKGND:
    case WM_WINDOWPOSCHANGED:
    case WM_HSCROLL:
    case WM_VSCROLL:
    case WM_CTLCOLORSCROLLBAR:
      SyncWithHost();
      break;
    case CM_VISIBLECHANGED:
      // The overlay is a sibling of the host, not its child, so hiding the host does not hide it.
      // If it is shown here without a native bar to cover, the next sync hides it again.
      SetVisible(FHost->Visible());
      break;
    default: break;
  }
}

void TplixInplaceScrollBar::SyncWithHost() {
  if (!HostUsable(FHost)) return;
  const bool vert = Kind() == sbVertical;
  TScrollBarInfo info;
  info.cbSize = sizeof(info);
  GetScrollBarInfo(FHost->Handle(), vert ? OBJID_VSCROLL : OBJID_HSCROLL, info);
  // Element 0 of rgstate describes the scroll bar as a whole, the others its buttons and page
  // areas.
  if ((info.rgstate[0] & STATE_SYSTEM_INVISIBLE) != 0 || Parent() == nullptr) {
    SetVisible(false);
    return;
  }
  SetVisible(true);
  // The native rectangle is in screen coordinates, while the overlay is placed in its parent's
  // client area. A bar from (500, 200) to (517, 600) over a parent whose client origin is at (100,
  // 100) gets the bounds 400, 100, 17, 400.
  const TPoint tl = Parent()->ScreenToClient({info.rcScrollBar.Left, info.rcScrollBar.Top});
  SetBounds(tl.X, tl.Y, info.rcScrollBar.Right - info.rcScrollBar.Left,
            info.rcScrollBar.Bottom - info.rcScrollBar.Top);

  TScrollInfo si;
  si.cbSize = sizeof(si);
  si.fMask = SIF_ALL;
  GetScrollInfo(FHost->Handle(), vert ? SB_VERT : SB_HORZ, si);
  FBar->SetEnabled(FHost->Enabled());
  // The button colour stands for the whole styling: once it differs from the palette, the bar is
  // styled anew.
  if (FBar->ButtonColor() != ThemeBtnFace) StyleThemedRangeBar(FBar);

  // Starting from the bar's present values means that a branch may leave one alone. The last
  // branch sets no window, so the bar keeps the one it had.
  Integer range = FBar->Range(), window = FBar->Window(), increment = FBar->Increment();
  Double position = FBar->Position();
  const Integer page16 = static_cast<Integer>(si.nPage & 0xFFFF);
  auto* rich = dynamic_cast<IplixRichScroll*>(FHost);
  if (auto* memo = dynamic_cast<TplixMemo*>(FHost)) {
    const Integer lh = memo->LineHeight();
    range = lh * static_cast<Integer>(memo->Perform(EM_GETLINECOUNT, 0, 0));
    window = static_cast<Integer>(si.nPage) * lh;
    increment = lh;
    position = si.nPos * lh;
  } else if (rich != nullptr && rich->RichScrollKind() != IplixRichScroll::rkPrintPreview) {
    const Integer s = rich->VSmallStep();
    if (vert) {
      // Adding the client height makes the furthest position, range less window, equal to the
      // host's maximum. With a step of 10, a maximum of 50 and a height of 300, the range is 800
      // and the furthest position 500, which is 50 steps. Horizontal positions are not scaled by
      // the step.
      range = rich->VScrollMax() * s + FHost->ClientHeight();
      window = FHost->ClientHeight();
      position = rich->VScrollPos() * s;
    } else {
      range = rich->HScrollMax() + FHost->ClientWidth();
      window = FHost->ClientWidth();
      position = rich->HScrollPos();
    }
    increment = s;
  } else if (auto* list = dynamic_cast<TCustomListBox*>(FHost);
             list != nullptr && (dynamic_cast<TplixListBox*>(FHost) || dynamic_cast<TplixCheckListBox*>(FHost))) {
    range = list->Count();
    window = list->ItemHeight();
    increment = 1;
    position = list->TopIndex();
  } else if (auto* grid = dynamic_cast<TplixDrawGrid*>(FHost)) {
    range = grid->RowCount();
    window = grid->VisibleRowCount();
    increment = 1;
    position = grid->TopRow();
  } else if (dynamic_cast<TplixListView*>(FHost) != nullptr && vert) {
    range = si.nMax;
    window = static_cast<Integer>(si.nPage);
    increment = page16;
    position = si.nPos;
  } else {
    range = si.nMax + 2;
    increment = page16;
    position = si.nPos;
  }
  if (FBar->Range() != range) FBar->SetRange(range);
  FBar->SetWindow(window);
  FBar->SetIncrement(increment);
  // Scrolling the host from UserChange can bring messages back here. Writing the position then
  // would pull the thumb away from where the user is holding it.
  if (FSyncPosition && FBar->Position() != position) FBar->SetPosition(position);
  FBar->Invalidate();
}

void TplixInplaceScrollBar::UserChange(TObject*) {
  if (FHost == nullptr) return;
  // Resetting the flags in a destructor covers an exception from the host too; a flag left off
  // would stop the thumb from following the host.
  struct Restore {
    TplixInplaceScrollBar* Self;
    ~Restore() {
      Self->FSyncPosition = true;
      Self->FChanging = false;
    }
  } restore{this};
  FSyncPosition = false;
  FChanging = true;
  const bool vert = Kind() == sbVertical;
  const Double pos = FBar->Position();
  auto* rich = dynamic_cast<IplixRichScroll*>(FHost);
  if (rich != nullptr) {
    // The lower bound of 1 keeps the divisions below from dividing by zero. With a step of 10, a
    // bar position of 57 becomes host position 5.
    const Integer s = std::max(1, rich->VSmallStep());
    if (rich->RichScrollKind() == IplixRichScroll::rkPrintPreview) {
      const Integer d = static_cast<Integer>(std::trunc(pos / s));
      if (vert)
        rich->SetVScrollPos(d);
      else
        rich->SetHScrollPos(d);
    } else if (vert) {
      rich->SetVScrollPos(static_cast<Integer>(std::trunc(pos / s)));
    } else {
      rich->SetHScrollPos(static_cast<Integer>(std::trunc(pos)));
    }
  } else if (auto* memo = dynamic_cast<TplixMemo*>(FHost)) {
    const Integer lh = std::max(1, memo->LineHeight());
    memo->LineScroll(RoundEven(pos / lh) - memo->FirstVisibleLine());
  } else if (dynamic_cast<TplixListBox*>(FHost) || dynamic_cast<TplixCheckListBox*>(FHost)) {
    if (vert) static_cast<TCustomListBox*>(FHost)->SetTopIndex(RoundEven(pos));
  } else if (auto* view = dynamic_cast<TplixListView*>(FHost)) {
    // The list view also scrolls by a distance. In report style a difference of 3 rows at 17
    // pixels each becomes 51 pixels.
    const Integer delta = RoundEven(pos) - GetScrollPos(view->Handle(), vert ? SB_VERT : SB_HORZ);
    if (delta != 0) {
      if (vert)
        view->Scroll(0, view->ViewStyle() == vsReport ? delta * ReportRowHeight(*view) : delta);
      else
        view->Scroll(delta, 0);
    }
  } else if (auto* grid = dynamic_cast<TplixDrawGrid*>(FHost)) {
    if (vert) grid->SetTopRow(RoundEven(pos));
  }
}

// ---- the component ------------------------------------------------------------

TplixSubScrollBar::TplixSubScrollBar(TWinControl* Host, TRangeBarFactory Factory) : TComponent(nullptr) {
  MakeBars(Host, Factory);
}

TplixSubScrollBar::TplixSubScrollBar(TComponent* AOwner) : TComponent(AOwner) { MakeBars(nullptr, nullptr); }

void TplixSubScrollBar::MakeBars(TWinControl* Host, const TRangeBarFactory& Factory) {
  // The overlays get no owner, so this component deletes them unless their parent has freed them
  // before.
  FVertBar = new TplixInplaceScrollBar(nullptr, Factory, nullptr);
  FVertBar->FSub = this;
  FVertBar->SetKind(sbVertical);
  FVertBar->SetHost(Host);
  FHorzBar = new TplixInplaceScrollBar(nullptr, Factory, nullptr);
  FHorzBar->FSub = this;
  FHorzBar->SetKind(sbHorizontal);
  FHorzBar->SetHost(Host);
  FHost = Host;
}

TplixSubScrollBar::~TplixSubScrollBar() {
  Destroying();
  // An overlay its parent freed first has already told us.
  for (TplixInplaceScrollBar* b : {FVertBar, FHorzBar}) {
    if (b == nullptr) continue;
    // Without this the overlay's destructor would call BarGone on a component that is already
    // being destroyed.
    b->FSub = nullptr;
    delete b;
  }
}

void TplixSubScrollBar::BarGone(TplixInplaceScrollBar* Bar) {
  if (Bar == FVertBar) FVertBar = nullptr;
  if (Bar == FHorzBar) FHorzBar = nullptr;
}

void TplixSubScrollBar::SetHost(TWinControl* Host) {
  if (ComponentState().Contains(csDestroying)) return;
  FHost = Host;
  if (Host != nullptr) return;
  for (TplixInplaceScrollBar* b : {FVertBar, FHorzBar}) {
    if (b == nullptr) continue;
    b->SetHost(nullptr);
    // Once off the parent, the overlay is no longer freed along with that parent's children, and
    // deleting it is left to the destructor.
    b->SetParent(nullptr);
  }
}

void TplixSubScrollBar::AttachParent(TWinControl* Parent) {
  if (Parent == nullptr) return;
  for (TplixInplaceScrollBar* b : {FVertBar, FHorzBar}) {
    if (b == nullptr) continue;
    b->SetVisible(false);  // until the first sync finds the native bar
    b->SetParent(Parent);
    // The host is a sibling in the same parent and would cover the overlay if it came later in the
    // z-order.
    b->BringToFront();
  }
}

void TplixSubScrollBar::HookMessage(TMessage& Message) {
  if (ComponentState().Contains(csDesigning) || !HostUsable(FHost)) return;
  for (TplixInplaceScrollBar* b : {FVertBar, FHorzBar})
    if (b != nullptr && !b->IsDestroying()) b->HostMessage(Message);
  switch (Message.Msg) {
    case WM_TIMER:
      if (Message.WParam == PanTimer) PanStep();
      if (Message.WParam == GlideTimer && SmoothScroll) SmoothScrollStep();
      break;
    case WM_MOUSEMOVE:
      FLastX = Message.LParamLo();
      FLastY = Message.LParamHi();
      if (FPanning) UpdatePanCursor(FLastX, FLastY);
      break;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
      FPanning = false;
      FGlideActive = false;
      KillTimer(FHost->Handle(), PanTimer);
      KillTimer(FHost->Handle(), GlideTimer);
      break;
    case WM_MBUTTONDOWN:
      // A second press during panning keeps the first anchor; the distance from it sets the speed
      // in PanStep.
      if (!FPanning) {
        FAnchorX = FLastX = Message.LParamLo();
        FAnchorY = FLastY = Message.LParamHi();
        FPanning = true;
        SetTimer(FHost->Handle(), PanTimer, 50, nullptr);
      }
      break;
    case WM_MOUSEWHEEL:
      if (SmoothScroll) {
        // Each wheel message refills the distance instead of adding to it, so fast turning
        // prolongs the glide but does not pile it up.
        FRemaining = 300;
        // The high word is a signed wheel delta: 0xFF88 is -120, a turn toward the user, and gives
        // direction 1, toward higher positions.
        FDirection = static_cast<SmallInt>(Message.WParamHi()) < 0 ? 1 : -1;
        if (!FGlideActive) {
          FGlideActive = true;
          SetTimer(FHost->Handle(), GlideTimer, 20, nullptr);
        }
        Message.Result = 0;
      }
      break;
    case WM_WINDOWPOSCHANGED: {
      const auto* pos = reinterpret_cast<const TWindowPos*>(Message.LParam);
      // Without SWP_NOZORDER the host's place among its siblings may have changed, so the overlays
      // are raised above it again.
      if (pos != nullptr && (pos->flags & SWP_NOZORDER) == 0)
        for (TplixInplaceScrollBar* b : {FVertBar, FHorzBar})
          if (b != nullptr && b->Parent() != nullptr) b->BringToFront();
      break;
    }
    default: break;
  }
}

void TplixSubScrollBar::PanStep() {
  if (!FPanning || FHost == nullptr || FVertBar == nullptr || FHorzBar == nullptr) return;
  const Integer dx = FLastX - FAnchorX, dy = FLastY - FAnchorY;
  if (auto* rich = dynamic_cast<IplixRichScroll*>(FHost)) {
    // Integer division toward zero: the speed grows with the distance.
    const Integer div = rich->RichScrollKind() == IplixRichScroll::rkView ? 10 : std::max(1, rich->VSmallStep());
    rich->SetVScrollPos(rich->VScrollPos() + dy / div);
    rich->SetHScrollPos(rich->HScrollPos() + dx);
  }
  UpdatePanCursor(FLastX, FLastY);
}

void TplixSubScrollBar::UpdatePanCursor(Integer X, Integer Y) {
  const Integer dx = X - FAnchorX, dy = Y - FAnchorY;
  const char* name;
  // Less than 8 pixels both ways counts as resting on the anchor. Beyond that, dx -20 with dy 12
  // gives "VT_MOVESW", but with dy 5 just "VT_MOVEW".
  if (std::abs(dx) < 8 && std::abs(dy) < 8)
    name = "VT_MOVEALL";
  else if (dx < -8)
    name = dy < -8 ? "VT_MOVENW" : dy > 8 ? "VT_MOVESW" : "VT_MOVEW";
  else if (dx > 8)
    name = dy < -8 ? "VT_MOVENE" : dy > 8 ? "VT_MOVESE" : "VT_MOVEE";
  else
    name = Y < FAnchorY ? "VT_MOVEN" : "VT_MOVES";
  // Recorded before loading, so the choice can be read even when the cursor resource is not found
  // and the cursor stays as it was.
  FPanCursorName = name;
  if (HCURSOR c = LoadCursor(HInstance, name)) {
    Screen->SetCursors(kPanCursor, c);
    if (FHost != nullptr) FHost->SetCursor(static_cast<TCursor>(kPanCursor));
  }
}

void TplixSubScrollBar::SmoothScrollStep() {
  if (!FGlideActive || FHost == nullptr || FVertBar == nullptr || FHorzBar == nullptr) return;
  auto* rich = dynamic_cast<IplixRichScroll*>(FHost);
  if (rich == nullptr || rich->RichScrollKind() == IplixRichScroll::rkPrintPreview) return;
  // From 300 the steps are 150, 75, 37, 18, 9, 4, 2, 1 and 0, together 296 units, slowing down as
  // they go. The tick after that ends the glide.
  if (FRemaining >= 1) {
    FRemaining /= 2;
    rich->SetVScrollPos(rich->VScrollPos() + FDirection * FRemaining);
  } else {
    FRemaining = 0;
    FGlideActive = false;
  }
}
