/*
 * Shows how far a database copy has come, in a form found through the global pointer FormProgress.
 * TFormProgressWindow keeps no state of its own: Show creates the form if there is none, and the
 * other calls forward to it or do nothing while the pointer is null. The cancel button only raises
 * a flag, which the caller has to poll through Cancelled; after CancelBecomesClose the same button
 * closes the window. Closing fills both bars, waits briefly and clears the pointer, so later calls
 * have no effect until Show runs again.
 */
#include "shell/ProgressIndicator.h"

#include "platform/rtl/Strings.h"
#include "platform/toolbar/SpTBXControls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/win/Kernel.h"

TFormProgress* FormProgress = nullptr;

namespace {
// How long a closing window shows its full bars.
constexpr UInt64 FullBarsMs = 500;

// The width is fixed and AutoSize is off, so a caption changed later stays centred over the bars,
// which share the same left edge and width.
TLabel* NewCentredLabel(TFormProgress* Form, Integer Top, const char* Text) {
  auto* label = new TLabel(Form);
  label->SetParent(Form);
  label->SetAutoSize(false);
  label->SetAlignment(taCenter);
  label->SetBounds(80, Top, 330, 17);
  label->SetCaption(UTF8Decode(Text));
  return label;
}

TSpTBXProgressBar* NewBar(TFormProgress* Form, Integer Top) {
  auto* bar = new TSpTBXProgressBar(Form);
  bar->SetParent(Form);
  bar->SetBounds(80, Top, 330, 20);
  bar->SetCaption(u"0%");
  return bar;
}
}  // namespace

TFormProgress::TFormProgress(TComponent* AOwner) : TWinMagnetForm(AOwner) {
  SetCaption(u"Vellumix Backup Database Progress");
  SetBorderStyle(bsDialog);
  SetPosition(poScreenCenter);
  SetClientWidth(422);
  SetClientHeight(260);
  LeftStrip = new TPanel(this);
  LeftStrip->SetParent(this);
  LeftStrip->SetBounds(0, 0, 67, 260);
  LeftStrip->SetBevelOuter(bvNone);
  LeftStrip->SetParentBackground(false);
  LeftStrip->SetColor(clBlack);
  Memo1 = new TMemo(this);
  Memo1->SetParent(this);
  Memo1->SetBounds(80, 10, 330, 96);
  Memo1->SetReadOnly(true);
  for (const char* line : {"Vellumix is creating a backup of your database. ",
                           "This backup database is created as a new file and ",
                           "will not change or affect the data in your current ", "file.", "",
                           "This process may take a few minutes. "})
    Memo1->Lines()->Add(UTF8Decode(line));
  Label1 = NewCentredLabel(this, 114, " Please wait");
  Indicator = NewBar(this, 134);
  Label2 = NewCentredLabel(this, 164, "Overall progress");
  Indicator2 = NewBar(this, 184);
  CancelBtn = new TButton(this);
  CancelBtn->SetParent(this);
  CancelBtn->SetBounds(326, 222, 84, 26);
  CancelBtn->SetCaption(u"&Cancel");
  CancelBtn->OnClick = [this](TObject* Sender) { CancelBtnClick(Sender); };
  SetActiveControl(CancelBtn);
  OnActivate = [this](TObject* Sender) { FormActivate(Sender); };
  OnClose = [this](TObject* Sender, TCloseAction& Action) { FormClose(Sender, Action); };
  Loaded();
}

TFormProgress::~TFormProgress() {
  // The comparison matters because FormClose clears the pointer before the form is freed. Show may
  // have created a new form by then, and its pointer must survive.
  if (FormProgress == this) FormProgress = nullptr;
}

// A cancel request does not outlast the next activation of the window.
void TFormProgress::FormActivate(TObject*) { CancelRequested = false; }

void TFormProgress::CancelBtnClick(TObject*) {
  // Tag 1 is set by CancelBecomesClose. Until then a click leaves the window open and stops
  // nothing by itself.
  if (CancelBtn->Tag() == 1) {
    Close();
    return;
  }
  CancelRequested = true;
  Application->ProcessMessages();
}

void TFormProgress::FormClose(TObject*, TCloseAction& Action) {
  // SetOverall may have left another maximum, such as 12 tables, so the range is put back to 100
  // before the position. The other bar is already fed in percent.
  Indicator2->SetMax(100);
  Indicator2->SetPosition(100);
  Indicator->SetPosition(100);
  // The full bars stay in sight for a moment, on the real clock: the
  // window's own clock may stand still.
  const UInt64 until = GetTickCount64() + FullBarsMs;
  // Handling messages lets the bars repaint during the wait, and the 10 ms sleep keeps the loop
  // from using a whole processor core.
  while (GetTickCount64() < until) {
    Application->ProcessMessages();
    Sleep(10);
  }
  // The form is freed only after this handler returns. Clearing the pointer now keeps progress
  // calls away from a closing window and lets Show build a fresh one.
  Action = caFree;
  FormProgress = nullptr;
}

void TFormProgressWindow::Show() {
  // Application owns the form, so one that is never closed is still freed when the program ends.
  if (FormProgress == nullptr) FormProgress = new TFormProgress(Application);
  FormProgress->Show();
}

void TFormProgressWindow::SetOverall(Integer Position, Integer Max) {
  if (FormProgress == nullptr) return;
  // The range goes first, so the position is measured against the new Max: 150 of 200 would not
  // fit a range still ending at 100.
  FormProgress->Indicator2->SetMax(Max);
  FormProgress->Indicator2->SetPosition(Position);
}

void TFormProgressWindow::SetTableProgress(Integer Percent) {
  if (FormProgress != nullptr) FormProgress->Indicator->SetPosition(Percent);
}

void TFormProgressWindow::SetFirstLabel(const WideString& Text) {
  if (FormProgress != nullptr) FormProgress->Label1->SetCaption(Text);
}

void TFormProgressWindow::SetSecondLabel(const WideString& Text) {
  if (FormProgress != nullptr) FormProgress->Label2->SetCaption(Text);
}

void TFormProgressWindow::SetMemo(const WideString& Text) {
  if (FormProgress != nullptr) FormProgress->Memo1->SetText(Text);
}

void TFormProgressWindow::CancelBecomesClose() {
  if (FormProgress == nullptr) return;
  FormProgress->CancelBtn->SetTag(1);
  FormProgress->CancelBtn->SetCaption(u"&Close");
}

// The request is stored in the form, so without a window the answer is false, and closing the
// window does not count as cancelling.
bool TFormProgressWindow::Cancelled() const { return FormProgress != nullptr && FormProgress->CancelRequested; }
