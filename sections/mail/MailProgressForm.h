// The "Mail Progress" window of a running check or send: the account or
// server, a status line, a thin bar, the time so far and Cancel. At most one
// lives (MailProgressForm); it frees itself when it closes. Every close, and
// Cancel, sets the data module's MailCancel, which the threads poll.
#pragma once

#include "controls/WinMagnetForm.h"
#include "datamodule/MailData.h"

class TButton;
class TImage;
class TLabel;
class TSpTBXProgressBar;
class TTimer;

// "%d hrs %d mins %d seconds" of the milliseconds.
WideString MailProgressElapsedText(UInt64 ElapsedMs);

class TMailProgressForm : public TWinMagnetForm {
  VX_CLASS(TMailProgressForm, TWinMagnetForm)
  // The first is the program's window (its data module, dm).
  explicit TMailProgressForm(TComponent* AOwner);
  TMailProgressForm(TComponent* AOwner, Tdm& Dm);
  ~TMailProgressForm() override;

  TSpTBXProgressBar* ProgressBar;
  TLabel* lblServer;
  TLabel* lblStatus;
  TLabel* lblTime;
  TImage* Image1;
  TButton* btnCancel;
  TTimer* Timer1;
  // GetTickCount when the window was last shown.
  Cardinal StartTick = 0;

  void FormCreate(TObject* Sender);
  void FormCloseQuery(TObject* Sender, bool& CanClose);
  void FormClose(TObject* Sender, TCloseAction& Action);
  void FormPaint(TObject* Sender);
  void Timer1Timer(TObject* Sender);
  void btnCancelClick(TObject* Sender);
  Tdm& DataModule() const noexcept { return *FDm; }

private:
  void Build();
  Tdm* FDm;
  bool FDragging = false;
  Integer FDragX = 0;
  Integer FDragY = 0;
};

extern TMailProgressForm* MailProgressForm;

// The window's three routines (main thread only).
void ShowMailProgress(Tdm& Dm, bool Show);
void UpdateMailProgress(Tdm& Dm, const WideString& Status, Integer Max, Integer Position, const WideString& Server);
void CloseMailProgress();

// The data module's progress seam over the window.
class TMailProgressFormWindow : public TMailProgressWindow {
public:
  explicit TMailProgressFormWindow(Tdm& Dm) : FDm(Dm) {}
  // The data module's window goes with it.
  ~TMailProgressFormWindow() override;
  void ShowProgress(Integer Mode) override;
  void UpdateProgress(const WideString& Status, Integer Max, Integer Position, const WideString& Detail,
                      Integer Count) override;
  void CloseProgress() override;

private:
  Tdm& FDm;
};
