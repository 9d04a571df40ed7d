// The window of a repair, compact, copy or re-encipher ("Vellumix
// Progress"): a header text, a bar and the time the work has taken so far.
// It frees itself when it closes and clears DBProgressForm.
#pragma once

#include "controls/WinMagnetForm.h"
#include "datamodule/DataModuleDialogs.h"

class TLabel;
class TSpTBXProgressBar;
class TTimer;

class TDBProgressForm : public TWinMagnetForm {
  VX_CLASS(TDBProgressForm, TWinMagnetForm)
  explicit TDBProgressForm(TComponent* AOwner);
  ~TDBProgressForm() override;

  TLabel* HeaderLabel;
  TLabel* Label1;
  TSpTBXProgressBar* ProgressBar;
  TLabel* Label2;
  TLabel* LabelDuration;
  TTimer* Timer1;
  // The tick count when the window was made, and again when it was shown.
  Cardinal StartTicks = 0;

  void FormShow(TObject* Sender);
  void FormClose(TObject* Sender, TCloseAction& Action);
  void Timer1Timer(TObject* Sender);
};

extern TDBProgressForm* DBProgressForm;

// "%d hrs %d mins %d seconds" of a duration in whole seconds.
WideString DurationCaption(Cardinal Seconds);

// The data module's engine progress window over TDBProgressForm.
class TDBProgressWindow : public TEngineProgressWindow {
public:
  ~TDBProgressWindow() override;
  void Show(Integer Position) override;
  void SetPosition(Integer Percent) override;
  void Close() override;
};
