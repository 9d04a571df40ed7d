// The window an open of a database shows ("Vellumix Open Database"): a
// borderless strip with the file line, a status line and a bar. It frees
// itself when it closes and clears DBopenProgressForm.
#pragma once

#include "controls/WinMagnetForm.h"
#include "datamodule/OpenProgress.h"

class TLabel;
class TPanel;
class TSpTBXProgressBar;
class TTimer;

class TDBopenProgressForm : public TWinMagnetForm {
  VX_CLASS(TDBopenProgressForm, TWinMagnetForm)
  explicit TDBopenProgressForm(TComponent* AOwner);
  ~TDBopenProgressForm() override;

  TPanel* Background;
  TLabel* Label3;
  TLabel* Label2;
  TSpTBXProgressBar* ProgressBar;
  TTimer* Timer1;

  void FormClose(TObject* Sender, TCloseAction& Action);
};

extern TDBopenProgressForm* DBopenProgressForm;

// The data module's open-progress window over TDBopenProgressForm: made when
// shown, freed when closed.
class TDBopenProgressWindow : public TOpenProgressWindow {
public:
  ~TDBopenProgressWindow() override;
  void Show(const WideString& Caption, Integer Max, Integer Position) override;
  void Step(const WideString& Text) override;
  void Close() override;
};
