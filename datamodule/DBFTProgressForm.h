// The progress window of a full-text rebuild or update ("Vellumix - Building
// Search Index") and its busy bar.
//
// The busy bar (TAnimationThread) is a thread of its own that draws only into
// its own image; the window takes the newest image on the main thread and
// paints it on the busy panel, since controls may be painted only there.
#pragma once

#include <functional>
#include <memory>
#include <mutex>

#include "controls/WinMagnetForm.h"
#include "datamodule/FullTextIndex.h"
#include "platform/gr32/Bitmap32.h"
#include "platform/rtl/Thread.h"

class TButton;
class TLabel;
class TPaintBox;
class TPanel;
class TSpTBXProgressBar;
class TTimer;

// The elapsed time as the window shows it: "%d hrs %d mins %d seconds"
// (hours, minutes of the hour, seconds of the minute).
WideString IndexElapsedText(Integer Seconds);

// The busy bar's moving edges. Phases: 0 the right edge grows to the full
// width; 1 the left edge follows until it meets the right; 2 the left edge
// goes back to 0; 3 the right edge shrinks to 0. Each phase ends by clamping
// its edge and moving on, phase 3 back to 0.
struct TBusyBarState {
  Integer Phase = 0;
  Integer Left = 0;
  Integer Right = 0;
  // One move by Width div 16 (at least 1).
  void Step(Integer Width);
  // Whether the gradient runs from the face colour to the bar colour (phases
  // 0 and 1) rather than the other way.
  bool Forward() const noexcept { return Phase <= 1; }
};

class TAnimationThread : public TThread {
  VX_CLASS(TAnimationThread, TThread)

  // The bar on an image of Width x Height (the busy panel's client
  // rectangle shrunk by 1 pixel on each side), Background the panel's
  // colour, Bar the palette's ThemeHyperlink, Face its ThemeBtnFace.
  TAnimationThread(Integer Width, Integer Height, TColor Background, TColor Bar, TColor Face, Cardinal PauseMs);
  ~TAnimationThread() override;

  // Copies the newest image into Frame; false while none was drawn yet.
  bool TakeFrame(TBitmap32& Frame);
  // How many images were drawn.
  Integer Frames() const;

protected:
  void Execute() override;

private:
  void Draw(TBitmap32& Image) const;

  Integer FWidth;
  Integer FHeight;
  TColor32 FBackground;
  TColor32 FBar;
  TColor32 FFace;
  Cardinal FPause;
  TBusyBarState FState;
  mutable std::mutex FLock;
  TBitmap32 FFrame;  // guarded by FLock
  Integer FFrames = 0;  // guarded by FLock
};

class TDBFTProgressForm : public TWinMagnetForm, public TFullTextProgressWindow {
  VX_CLASS(TDBFTProgressForm, TWinMagnetForm)

  explicit TDBFTProgressForm(TComponent* AOwner);
  ~TDBFTProgressForm() override;

  TLabel* LabelInfo;
  TLabel* LabelTable;
  TLabel* LabelMsg;
  TLabel* LabelDuration;
  TSpTBXProgressBar* ProgressBar;   // the sections
  TSpTBXProgressBar* ProgressBar2;  // the records
  TPanel* PanelBusy;
  TPaintBox* PaintBusy;
  TButton* btnStop;
  TTimer* TimerElapsed;
  TTimer* TimerBusy;

  // Asks whether to stop; true for "&Stop Indexing". The confirmation
  // message box by default.
  std::function<bool()> ConfirmStop;
  // The clock of the elapsed time, in seconds (the tick count by default).
  std::function<Double()> Seconds;

  // The table icon shown (-1 none).
  Integer TableIcon() const noexcept { return FTableIcon; }
  bool StopFlag() const noexcept { return FStopFlag; }
  TAnimationThread* BusyBar() const noexcept { return FBusyBar.get(); }

  void btnStopClick(TObject* Sender);
  void TimerElapsedTimer(TObject* Sender);
  // Shows the busy bar's newest image.
  void TimerBusyTimer(TObject* Sender);

  // ---- TFullTextProgressWindow ----
  void ShowIndexProgress(Integer Icon, const WideString& Text, Integer StepCount, bool Show, Integer RecordPosition,
                         Integer RecordCount, Integer StepPosition) override;
  void UpdateIndexProgress(Integer Icon, const WideString& Text, Integer StepPosition, Integer RecordCount,
                           Integer StepCount, Integer RecordPosition) override;
  void CloseIndexProgress() override;
  bool Visible() const override;
  bool StopRequested() const override { return FStopFlag; }
  void Close() override;
  void StartBusyBar() override;
  void StopBusyBar() override;

protected:
  void CreateParams(TCreateParams& Params) override;

private:
  void PaintBusyPanel(TObject* Sender);
  void ProcessMessages();

  Integer FTableIcon = -1;
  bool FStopFlag = false;
  Double FStarted = 0;
  std::unique_ptr<TAnimationThread> FBusyBar;
  TBitmap32 FBusyImage;
};
