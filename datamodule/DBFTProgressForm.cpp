/*
 * Shows how far the indexing of a database has got and lets the user stop it. A caller opens the
 * window with ShowIndexProgress, reports through UpdateIndexProgress and ends with
 * CloseIndexProgress; the first two handle waiting messages, so timers, painting and the Stop
 * button work during a long run. A second thread only draws the busy bar: it leaves each frame in
 * FFrame under FLock, and TimerBusy fetches the latest for the paint box. StartBusyBar and
 * StopBusyBar bound that thread's life.
 */
#include "datamodule/DBFTProgressForm.h"

#include <chrono>
#include <thread>

#include "controls/PlixControls.h"
#include "controls/uluDynaMess.h"
#include "platform/gr32/Color32.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"
#include "platform/toolbar/SpTBXControls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Messages.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/win/Kernel.h"

// 3725 seconds give "1 hrs 2 mins 5 seconds". Hours do not turn into days: 90000 seconds give 25
// hrs.
WideString IndexElapsedText(Integer Seconds) {
  return AnsiToWide(Format("%d hrs %d mins %d seconds", {Seconds / 3600, (Seconds / 60) % 60, Seconds % 60}));
}

// ---- the busy bar ------------------------------------------------------------------

void TBusyBarState::Step(Integer Width) {
  // At least 1, since a width below 16 would divide to 0 and the bar would stand still. A width of
  // 406 gives steps of 25, so the right edge needs 17 of them, the last cut back to 406.
  const Integer step = std::max<Integer>(1, Width / 16);
  switch (Phase) {
    case 0:
      Right += step;
      if (Right >= Width) {
        Right = Width;
        Phase = 1;
      }
      break;
    // The left edge follows until the bar has shrunk to nothing at the right. The two phases after
    // this grow it back to the left and shrink it there. Each limit keeps 0 <= Left <= Right <=
    // Width.
    case 1:
      Left += step;
      if (Left >= Right) {
        Left = Right;
        Phase = 2;
      }
      break;
    case 2:
      Left -= step;
      if (Left <= 0) {
        Left = 0;
        Phase = 3;
      }
      break;
    default:
      Right -= step;
      if (Right <= 0) {
        Right = 0;
        Phase = 0;
      }
      break;
  }
}

// A negative size becomes 0, as the caller subtracts a border from a panel that may be smaller.
// The colours are converted once here, so the thread need not ask for them.
TAnimationThread::TAnimationThread(Integer Width, Integer Height, TColor Background, TColor Bar, TColor Face,
                                   Cardinal PauseMs)
    : FWidth(std::max<Integer>(0, Width)),
      FHeight(std::max<Integer>(0, Height)),
      FBackground(Color32(Background)),
      FBar(Color32(Bar)),
      FFace(Color32(Face)),
      FPause(PauseMs) {}

TAnimationThread::~TAnimationThread() {
  // Execute reads this object's members: stop it before they go.
  if (!Suspended()) {
    // Terminate only asks; Execute looks at the request once per round, so WaitFor may take a
    // pause and a frame. A thread that is still suspended would not answer, hence the test above.
    Terminate();
    WaitFor();
  }
}

void TAnimationThread::Draw(TBitmap32& Image) const {
  Image.SetSize(FWidth, FHeight);
  Image.Clear(FBackground);
  // The span is 0 where the bar turns round; the frame is then plain background.
  const Integer span = FState.Right - FState.Left;
  if (span <= 0 || FHeight <= 0) return;
  const TColor32 from = FState.Forward() ? FFace : FBar;
  const TColor32 to = FState.Forward() ? FBar : FFace;
  for (Integer x = FState.Left; x < FState.Right && x < FWidth; ++x) {
    // Runs from 0 at the left edge to 255 at the last pixel: in a span of 101 the pixel at offset
    // 50 gets 127. A single pixel takes 255 directly, which avoids dividing by 0.
    const auto weight = static_cast<Byte>(span > 1 ? (255 * (x - FState.Left)) / (span - 1) : 255);
    const TColor32 colour = CombineColors(to, from, weight);
    for (Integer y = 0; y < FHeight; ++y) Image.SetPixel(x, y, colour);
  }
}

void TAnimationThread::Execute() {
  TBitmap32 image;
  while (!Terminated()) {
    // Stepping and drawing use the thread's own image outside the lock, which is held just for the
    // copy. The window therefore never waits for a drawing or for the pause.
    FState.Step(FWidth);
    Draw(image);
    {
      std::lock_guard<std::mutex> hold(FLock);
      FFrame.Assign(&image);
      ++FFrames;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(FPause));
  }
}

// False until the first frame exists. Taking does not use a frame up: a quick caller gets the same
// one twice, a slow one misses those in between.
bool TAnimationThread::TakeFrame(TBitmap32& Frame) {
  std::lock_guard<std::mutex> hold(FLock);
  if (FFrames == 0) return false;
  Frame.Assign(&FFrame);
  return true;
}

Integer TAnimationThread::Frames() const {
  std::lock_guard<std::mutex> hold(FLock);
  return FFrames;
}

// ---- the window ----------------------------------------------------------------------

namespace {

TLabel* NewLabel(TDBFTProgressForm* Form, Integer Left, Integer Top, Integer Width, const WideString& Caption) {
  auto* label = new TLabel(Form);
  label->SetParent(Form);
  label->SetBounds(Left, Top, Width, 17);
  label->SetCaption(Caption);
  return label;
}

TSpTBXProgressBar* NewBar(TDBFTProgressForm* Form, Integer Top) {
  auto* bar = new TSpTBXProgressBar(Form);
  bar->SetParent(Form);
  bar->SetBounds(16, Top, 408, 18);
  bar->SetSmooth(true);
  return bar;
}

}  // namespace

TDBFTProgressForm::TDBFTProgressForm(TComponent* AOwner) : TWinMagnetForm(AOwner) {
  SetBorderStyle(bsDialog);
  SetPosition(poScreenCenter);
  SetCaption(u"Vellumix - Building Search Index");
  SetClientWidth(440);
  SetClientHeight(236);

  LabelInfo = NewLabel(this, 16, 10, 408,
                       u"Please be patient while your database is being processed. This may take a long time.");
  LabelInfo->SetWordWrap(true);
  LabelInfo->SetHeight(34);
  LabelTable = NewLabel(this, 56, 48, 368, u"Table");
  LabelMsg = NewLabel(this, 56, 68, 368, u"Indexing.....");
  ProgressBar = NewBar(this, 92);
  ProgressBar2 = NewBar(this, 118);
  LabelDuration = NewLabel(this, 16, 146, 408, IndexElapsedText(0));

  PanelBusy = new TPanel(this);
  PanelBusy->SetParent(this);
  PanelBusy->SetBounds(16, 170, 408, 14);
  PaintBusy = new TPaintBox(this);
  PaintBusy->SetParent(PanelBusy);
  // Leaves one pixel of the panel free on each side; StartBusyBar subtracts the same 2 from the
  // frame size.
  PaintBusy->SetBounds(1, 1, 406, 12);
  PaintBusy->OnPaint = [this](TObject* Sender) { PaintBusyPanel(Sender); };

  btnStop = new TButton(this);
  btnStop->SetParent(this);
  btnStop->SetBounds(304, 196, 120, 26);
  btnStop->SetCaption(u"Stop Indexing");
  btnStop->OnClick = [this](TObject* Sender) { btnStopClick(Sender); };

  TimerElapsed = new TTimer(this);
  TimerElapsed->SetInterval(1000);
  TimerElapsed->OnTimer = [this](TObject* Sender) { TimerElapsedTimer(Sender); };
  TimerBusy = new TTimer(this);
  TimerBusy->SetInterval(25);
  TimerBusy->SetEnabled(false);
  TimerBusy->OnTimer = [this](TObject* Sender) { TimerBusyTimer(Sender); };

  // mrNo stands for the second caption, "Stop Indexing", so true means that the user wants to
  // stop.
  ConfirmStop = [] {
    return AskQuestion(mkConfirmation,
                       u"Are you sure you want to cancel the Indexing of your database? If you cancel this, you will "
                       u"have to perform a Full Index at a later time.",
                       "", u"&Cancel", u"&Stop Indexing") == mrNo;
  };
  Seconds = [] { return static_cast<Double>(GetTickCount()) / 1000.0; };
  Loaded();
}

// Ends the drawing thread while the window's members still exist.
TDBFTProgressForm::~TDBFTProgressForm() { StopBusyBar(); }

void TDBFTProgressForm::CreateParams(TCreateParams& Params) {
  TWinMagnetForm::CreateParams(Params);
  // On the task bar of its own, parented to the desktop.
  Params.ExStyle |= WS_EX_APPWINDOW;
  Params.WndParent = 0;
}

// Any handler may run in here, the Stop button's included, so the window can be closed by the time
// this returns.
void TDBFTProgressForm::ProcessMessages() {
  if (Application != nullptr) Application->ProcessMessages();
}

bool TDBFTProgressForm::Visible() const { return TWinMagnetForm::Visible(); }

// May run more than once: StopBusyBar returns at once when there is no thread.
void TDBFTProgressForm::Close() {
  StopBusyBar();
  TimerElapsed->SetEnabled(false);
  TWinMagnetForm::Close();
}

void TDBFTProgressForm::btnStopClick(TObject*) {
  // Without a ConfirmStop function the click does nothing.
  if (ConfirmStop && ConfirmStop()) {
    FStopFlag = true;
    Close();
  }
}

void TDBFTProgressForm::TimerElapsedTimer(TObject*) {
  // Measured from the start time and not counted in ticks, so ticks that come late during heavy
  // work do not make it lag. Should the tick count wrap round, the negative difference shows as 0.
  const auto elapsed = static_cast<Integer>(Seconds() - FStarted);
  LabelDuration->SetCaption(IndexElapsedText(std::max<Integer>(0, elapsed)));
}

void TDBFTProgressForm::TimerBusyTimer(TObject*) {
  if (FBusyBar && FBusyBar->TakeFrame(FBusyImage)) PaintBusy->Invalidate();
}

// The image is empty before the first frame and after StopBusyBar; the panel then shows through.
void TDBFTProgressForm::PaintBusyPanel(TObject*) {
  if (!FBusyImage.Empty()) FBusyImage.DrawTo(PaintBusy->Canvas(), 0, 0);
}

// A negative number leaves its value as it is, and a false Show makes the whole call do nothing.
// The integers come in another order than in UpdateIndexProgress, and the compiler will not notice
// a mix-up.
void TDBFTProgressForm::ShowIndexProgress(Integer Icon, const WideString& Text, Integer StepCount, bool Show,
                                          Integer RecordPosition, Integer RecordCount, Integer StepPosition) {
  if (!Show) return;
  FStarted = Seconds();
  TimerElapsed->SetEnabled(true);
  LabelTable->SetCaption(Text);
  if (Icon >= 0) FTableIcon = Icon;
  if (StepCount >= 0) {
    // The maximum goes in before the position, which the bar would otherwise cut to the old
    // maximum. A count of 0 hides the step bar.
    ProgressBar->SetMax(StepCount);
    ProgressBar->SetVisible(StepCount != 0);
  }
  if (RecordCount >= 0) ProgressBar2->SetMax(RecordCount);
  if (RecordPosition >= 0) ProgressBar2->SetPosition(RecordPosition);
  if (StepPosition >= 0) ProgressBar->SetPosition(StepPosition);
  TWinMagnetForm::Show();
  ProcessMessages();
}

void TDBFTProgressForm::UpdateIndexProgress(Integer Icon, const WideString& Text, Integer StepPosition,
                                            Integer RecordCount, Integer StepCount, Integer RecordPosition) {
  if (!Visible()) return;
  // The icon decides which line Text goes to: 0 or more names a new table, a negative one changes
  // only the message below it.
  if (Icon >= 0) {
    FTableIcon = Icon;
    LabelTable->SetCaption(Text);
  } else {
    LabelMsg->SetCaption(Text);
  }
  if (StepCount >= 0) {
    ProgressBar->SetMax(StepCount);
    ProgressBar->SetVisible(StepCount != 0);
  }
  if (StepPosition >= 0) ProgressBar->SetPosition(StepPosition);
  if (RecordCount >= 0) ProgressBar2->SetMax(RecordCount);
  if (RecordPosition >= 0) ProgressBar2->SetPosition(RecordPosition);
  // After a stop the window is closed and no further messages are handled here.
  if (FStopFlag) {
    Close();
    return;
  }
  ProcessMessages();
}

void TDBFTProgressForm::CloseIndexProgress() {
  ProgressBar->SetPosition(ProgressBar->Max());
  Close();
}

void TDBFTProgressForm::StartBusyBar() {
  // A second call keeps the running thread, so there is never more than one.
  if (FBusyBar) return;
  const TRect r = PanelBusy->ClientRect();
  FBusyBar = std::make_unique<TAnimationThread>(r.Width() - 2, r.Height() - 2, PanelBusy->Color(), ThemeHyperlink,
                                                ThemeBtnFace, 25);
  FBusyBar->Start();
  TimerBusy->SetEnabled(true);
}

void TDBFTProgressForm::StopBusyBar() {
  if (!FBusyBar) return;
  // The timer goes first, so no tick asks for a frame while reset waits for the thread to end.
  TimerBusy->SetEnabled(false);
  FBusyBar.reset();
  // The panel shows its own colour again.
  FBusyImage.SetSize(0, 0);
  PaintBusy->Invalidate();
}
