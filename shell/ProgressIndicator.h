// The window of a copy of the whole database into a new file ("Vellumix
// Backup Database Progress"): a text, the bar of the current table and the
// overall bar, and a cancel button that becomes a close button once the
// caller is done. It frees itself when it closes and clears FormProgress.
#pragma once

#include "controls/WinMagnetForm.h"
#include "datamodule/DataModuleDialogs.h"

class TButton;
class TLabel;
class TMemo;
class TPanel;
class TSpTBXProgressBar;

class TFormProgress : public TWinMagnetForm {
  VX_CLASS(TFormProgress, TWinMagnetForm)
  explicit TFormProgress(TComponent* AOwner);
  ~TFormProgress() override;

  TPanel* LeftStrip;
  TMemo* Memo1;
  TLabel* Label1;
  TSpTBXProgressBar* Indicator;
  TLabel* Label2;
  TSpTBXProgressBar* Indicator2;
  TButton* CancelBtn;
  bool CancelRequested = false;

  void FormActivate(TObject* Sender);
  void CancelBtnClick(TObject* Sender);
  void FormClose(TObject* Sender, TCloseAction& Action);
};

extern TFormProgress* FormProgress;

// The data module's copy progress window over TFormProgress.
class TFormProgressWindow : public TCopyProgressWindow {
public:
  void Show() override;
  void SetOverall(Integer Position, Integer Max) override;
  void SetTableProgress(Integer Percent) override;
  void SetFirstLabel(const WideString& Text) override;
  void SetSecondLabel(const WideString& Text) override;
  void SetMemo(const WideString& Text) override;
  void CancelBecomesClose() override;
  bool Cancelled() const override;
};
