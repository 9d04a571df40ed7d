/*
 * Shows the progress of opening a database in a borderless window. TDBopenProgressWindow keeps one
 * form in the global DBopenProgressForm: Show makes it if needed and sets the bar's range, each
 * Step moves the bar on by one, and Close fills it and closes the form. Step and Close do nothing
 * while no form exists.
 */
#include "shell/DBopenProgressForm.h"

#include "controls/PlixControls.h"
#include "platform/rtl/Strings.h"
#include "platform/toolbar/SpTBXControls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"

TDBopenProgressForm* DBopenProgressForm = nullptr;

namespace {
// With automatic sizing off, the label keeps its 423 pixels, so a text of any length ends at the
// same right edge.
TLabel* NewLine(TDBopenProgressForm* Form, TWinControl* Parent, Integer Top, const char* Text) {
  auto* label = new TLabel(Form);
  label->SetParent(Parent);
  label->SetAutoSize(false);
  label->SetAlignment(taRightJustify);
  label->SetBounds(8, Top, 423, 17);
  label->SetTransparent(true);
  label->SetCaption(UTF8Decode(Text));
  return label;
}
}  // namespace

TDBopenProgressForm::TDBopenProgressForm(TComponent* AOwner) : TWinMagnetForm(AOwner) {
  SetCaption(u"Vellumix Open Database");
  SetBorderStyle(bsNone);
  SetClientWidth(439);
  SetClientHeight(81);
  SetPosition(poScreenCenter);
  // The designed picture was a dark band; the palette's darkest entry
  // stands in for it, so that the white status line reads on it.
  Background = new TPanel(this);
  Background->SetParent(this);
  Background->SetAlign(alClient);
  Background->SetBevelOuter(bvNone);
  // Without this a themed panel may paint its parent's background in place of the dark colour set
  // next.
  Background->SetParentBackground(false);
  Background->SetColor(Theme3DDkShadow);
  Label3 = NewLine(this, Background, 10, "Database: None");
  Label3->Font()->SetColor(clWhite);
  Label2 = NewLine(this, Background, 34, "Opening.....");
  Label2->Font()->SetColor(clWhite);
  ProgressBar = new TSpTBXProgressBar(this);
  ProgressBar->SetParent(Background);
  ProgressBar->SetAlign(alBottom);
  ProgressBar->SetHeight(18);
  ProgressBar->SetCaption(u"0%");
  Timer1 = new TTimer(this);
  Timer1->SetEnabled(false);
  OnClose = [this](TObject* Sender, TCloseAction& Action) { FormClose(Sender, Action); };
  Loaded();
}

TDBopenProgressForm::~TDBopenProgressForm() {
  if (DBopenProgressForm == this) DBopenProgressForm = nullptr;
}

void TDBopenProgressForm::FormClose(TObject*, TCloseAction& Action) {
  Action = caFree;
  DBopenProgressForm = nullptr;
}

TDBopenProgressWindow::~TDBopenProgressWindow() { Close(); }

void TDBopenProgressWindow::Show(const WideString& Caption, Integer Max, Integer Position) {
  if (DBopenProgressForm == nullptr) DBopenProgressForm = new TDBopenProgressForm(Application);
  TDBopenProgressForm& form = *DBopenProgressForm;
  form.Label3->SetCaption(Caption);
  form.ProgressBar->SetMax(Max);
  form.ProgressBar->SetPosition(Position);
  form.Show();
  // Paints at once, since the message loop may not run while the database is being opened.
  form.Repaint();
}

void TDBopenProgressWindow::Step(const WideString& Text) {
  if (DBopenProgressForm == nullptr) return;
  TDBopenProgressForm& form = *DBopenProgressForm;
  // Max counts steps: with Max 5 and Position 0, the fifth Step fills the bar.
  form.ProgressBar->SetPosition(form.ProgressBar->Position() + 1);
  form.Label3->SetCaption(WideString());
  // An empty text keeps the last status line; the file line above is blanked on each step.
  if (!Text.empty()) form.Label2->SetCaption(Text);
  form.Repaint();
}

void TDBopenProgressWindow::Close() {
  if (DBopenProgressForm == nullptr) return;
  DBopenProgressForm->ProgressBar->SetPosition(DBopenProgressForm->ProgressBar->Max());
  DBopenProgressForm->Close();
}
