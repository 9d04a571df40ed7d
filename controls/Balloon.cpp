/*
 * Shows a borderless hint window whose pointer tip touches a given screen point and which fades in
 * and out. ShowBalloon fills, measures, places and shapes the window, then starts the fade timer
 * and, if seconds are given, the display timer. A click or the display timer leads to
 * StartClosing, which turns the fade round; FadeStep changes the alpha on each tick and hides the
 * window at the end. Both directions share one timer, and FFadingIn tells them apart. The window
 * is hidden, not destroyed, so each call must reset what the last one left.
 */
#include "controls/Balloon.h"

#include <algorithm>

#include "controls/PlixControls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Messages.h"
#include "platform/vcl/Resources.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/WinApi.h"

namespace {

constexpr Integer TextMinWidth = 200;
constexpr Integer TextMaxWidth = 450;
constexpr Integer TextMaxHeight = 400;
constexpr Byte ShownAlpha = 225;
constexpr Integer FadeStepAlpha = 30;
constexpr Integer HiddenAlpha = 20;

}  // namespace

TBalloon::TBalloon(TComponent* AOwner, Integer Dummy) : TCustomForm(AOwner, Dummy) {
  SetBorderStyle(bsNone);
  SetFormStyle(fsStayOnTop);
  SetColor(ThemeWindow);
  Font()->SetName(u"Segoe UI");
  Font()->SetColor(ThemeWindowText);
  SetAlphaBlend(true);
  SetAlphaBlendValue(ShownAlpha);
  OnClick = [this](TObject*) { StartClosing(); };

  auto label = [this](Integer Top) {
    auto* l = new TLabel(this);
    l->SetParent(this);
    l->SetParentColor(true);
    l->SetParentFont(true);
    // An ampersand in a title or text is shown as it is, not taken as an accelerator mark.
    l->SetShowAccelChar(false);
    l->SetAutoSize(true);
    l->SetLeft(10);
    l->SetTop(Top);
    l->OnClick = [this](TObject*) { StartClosing(); };
    return l;
  };
  FTitle = label(6);
  // The title leaves the form's font so that its larger size stays its own; ShowBalloon therefore
  // has to colour it separately.
  FTitle->SetParentFont(false);
  FTitle->SetFont(Font());
  FTitle->Font()->SetSize(11);
  FText = label(FTitle->Top() + FTitle->Height());

  FPicture = new TImage(this);
  FPicture->SetParent(this);
  FPicture->SetTransparent(true);
  FPicture->SetBounds(10, 10, 32, 32);
  FPicture->SetVisible(false);
  FPicture->OnClick = [this](TObject*) { StartClosing(); };

  FDisplayTimer = new TTimer(this);
  FDisplayTimer->SetEnabled(false);
  FDisplayTimer->OnTimer = [this](TObject*) { StartClosing(); };
  FFadeTimer = new TTimer(this);
  FFadeTimer->SetEnabled(false);
  FFadeTimer->SetInterval(5);
  FFadeTimer->OnTimer = [this](TObject*) { FadeStep(); };
}

// The labels, picture and timers have this form as their owner, which frees them.
TBalloon::~TBalloon() = default;

void TBalloon::CreateParams(TCreateParams& Params) {
  TCustomForm::CreateParams(Params);
  Params.Style = (Params.Style & ~WS_CAPTION) | WS_POPUP;
  // The window must not take the focus from the one in use, nor get a taskbar button.
  Params.ExStyle |= WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW | WS_EX_TOPMOST;
  Params.WindowClass.style |= CS_DROPSHADOW;
  Params.WndParent = 0;
}

AnsiString TBalloon::KindResource(Byte Kind) {
  switch (Kind) {
    case BalloonError: return "ERROR";
    case BalloonWarning: return "WARNING";
    default: return "INFO";
  }
}

void TBalloon::LoadKindPicture(Byte Kind) {
  const AnsiString name = KindResource(Kind);
  // The picture never shows; a build without the bitmaps keeps it empty
  // rather than failing the hint.
  if (ResourceExists("BITMAP", name))
    FPicture->Picture()->Bitmap()->LoadFromResourceName(name, "BITMAP");
  else
    FPicture->Picture()->SetGraphic(nullptr);
}

void TBalloon::ShowBalloon(Integer X, Integer Y, const WideString& Title, const WideString& Text, Byte Kind,
                           Integer Seconds, Byte Corner) {
  FTitle->SetCaption(Title);
  FTitle->Font()->SetColor(ThemeWindowText);
  SetColor(ThemeWindow);
  Font()->SetColor(ThemeWindowText);

  const bool pointerOnTop = Corner == BalloonTopRight || Corner == BalloonTopLeft;
  FTitle->SetTop(pointerOnTop ? 18 : 6);
  FPicture->SetTop(pointerOnTop ? 18 : 10);

  // The text label sizes itself to the text, then keeps within its limits;
  // what does not fit is cut.
  FText->SetTop(FTitle->Top() + FTitle->Height());
  // An earlier call left AutoSize off with fixed bounds, so it goes on again to measure the new
  // text. It must be off before SetBounds, or the label would keep its own size: a width of 120
  // becomes 200, and 600 becomes 450.
  FText->SetAutoSize(true);
  FText->SetCaption(Text);
  FText->SetAutoSize(false);
  FText->SetBounds(10, FText->Top(), std::clamp(FText->Width(), TextMinWidth, TextMaxWidth),
                   std::min(FText->Height(), TextMaxHeight));

  LoadKindPicture(Kind);

  const Integer h = FText->Top() + FText->Height() + 20;
  const Integer w = std::max(FTitle->Left() + FTitle->Width(), FText->Left() + FText->Width()) + 20;
  Integer left = 0, top = 0;
  // Puts the tip drawn by ShapeWindow on X, Y. For BalloonBottomRight the tip is at (w - 20, h) in
  // the window, so left = X - w + 20 and top = Y - h bring it there.
  switch (Corner) {
    case BalloonBottomRight: left = X - w + 20; top = Y - h; break;
    case BalloonBottomLeft: left = X - 20; top = Y - h; break;
    case BalloonTopRight: left = X - w + 20; top = Y - 2; break;
    default: left = X - 20; top = Y - 2; break;
  }
  const TRect desk = Screen->DesktopRect();
  // Near a desktop edge the balloon is moved inside, and its tip then no longer meets X, Y.
  top = std::max(top, desk.Top);
  left = std::max(left, desk.Left);
  if (top + h > desk.Bottom) top = desk.Bottom - h;
  if (left + w > desk.Right) left = desk.Right - w;
  SetBounds(left, top, w, h);
  // Comes after SetBounds because the region is built from the window's new width and height.
  ShapeWindow(Corner);

  Hide();
  ::ShowWindow(Handle(), SW_SHOWNOACTIVATE);
  SetAlphaBlendValue(0);
  FFadingIn = true;
  SetVisible(true);
  FDisplayTimer->SetEnabled(false);
  FDisplayTimer->SetInterval(static_cast<Cardinal>(std::max(0, Seconds)) * 1000);
  // Without seconds the balloon stays until clicked or closed.
  FDisplayTimer->SetEnabled(Seconds > 0);
  FFadeTimer->SetEnabled(true);
}

void TBalloon::ShapeWindow(Byte Corner) {
  const Integer w = Width(), h = Height();
  const bool pointerOnTop = Corner == BalloonTopRight || Corner == BalloonTopLeft;
  // The box leaves room for the tip on its side. At the bottom it ends at h - 8 while the tip
  // starts at h - 10, so the two overlap and join without a gap.
  HRGN box = pointerOnTop ? CreateRoundRectRgn(0, 12, w, h, 2, 2) : CreateRoundRectRgn(0, 0, w, h - 8, 2, 2);
  std::vector<TPoint> tip;
  switch (Corner) {
    case BalloonBottomRight: tip = {{w - 40, h - 10}, {w - 20, h}, {w - 20, h - 10}}; break;
    case BalloonBottomLeft: tip = {{20, h - 10}, {20, h}, {40, h - 10}}; break;
    case BalloonTopRight: tip = {{w - 20, 2}, {w - 20, 12}, {w - 40, 12}}; break;
    default: tip = {{20, 2}, {20, 12}, {40, 12}}; break;
  }
  HRGN pointer = CreatePolygonRgn(tip, WINDING);
  HRGN outline = CreateRectRgn(0, 0, 0, 0);
  CombineRgn(outline, box, pointer, RGN_OR);
  DeleteObject(box);
  DeleteObject(pointer);
  // The system owns the outline from here on, so unlike its two parts it is not deleted.
  SetWindowRgn(Handle(), outline, true);
}

// Fades out from the current alpha, so a click during the fade-in turns it round without a jump.
void TBalloon::StartClosing() {
  FFadingIn = false;
  FDisplayTimer->SetEnabled(false);
  FFadeTimer->SetEnabled(true);
}

void TBalloon::FadeStep() {
  Integer alpha = AlphaBlendValue();
  if (FFadingIn) {
    alpha = std::min(255, alpha + FadeStepAlpha);
    SetAlphaBlendValue(static_cast<Byte>(alpha));
    // From 0 in steps of 30, the first value above 225 is 240, where the fade-in stops after eight
    // ticks. Fading out from there reaches 0 after eight more.
    if (alpha > ShownAlpha) FFadeTimer->SetEnabled(false);
  } else {
    alpha = std::max(0, alpha - FadeStepAlpha);
    SetAlphaBlendValue(static_cast<Byte>(alpha));
    if (alpha <= HiddenAlpha) {
      FFadeTimer->SetEnabled(false);
      Hide();
    }
  }
}

void TBalloon::Paint() {
  TCustomForm::Paint();
  // One border round box and pointer alike.
  HRGN outline = CreateRectRgn(0, 0, 0, 0);
  // GetWindowRgn copies into an existing region, hence the empty one made first; deleting that
  // copy leaves the window's own shape alone.
  if (GetWindowRgn(Handle(), outline) != RGNERROR) FrameRgn(Canvas()->Handle(), outline, ThemeBtnShadow, 1, 1);
  DeleteObject(outline);
}

void TBalloon::KeepOnTop() {
  if (HandleAllocated())
    SetWindowPos(Handle(), 0, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void TBalloon::Activate() {
  TCustomForm::Activate();
  KeepOnTop();
}

void TBalloon::Deactivate() {
  TCustomForm::Deactivate();
  KeepOnTop();
}

void TBalloon::DoShow() {
  TCustomForm::DoShow();
  KeepOnTop();
}

void TBalloon::WndProc(TMessage& Message) {
  if (Message.Msg == WM_SIZE && Message.WParam == SIZE_MINIMIZED) Show();
  TCustomForm::WndProc(Message);
}
