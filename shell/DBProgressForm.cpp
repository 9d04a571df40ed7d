/*
 * Shows how far long database work has come, with a bar and the time passed. TDBProgressWindow
 * drives one form, held in the global DBProgressForm: Show makes it when there is none,
 * SetPosition moves the bar, and Close fills the bar and closes the form. Closing clears the
 * global, so a later Show starts with a new form, and SetPosition and Close do nothing in between.
 */
#include "shell/DBProgressForm.h"

#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"
#include "platform/toolbar/SpTBXControls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/win/Kernel.h"

TDBProgressForm* DBProgressForm = nullptr;

namespace {
TLabel* NewLabel(TDBProgressForm* Form, Integer Left, Integer Top, Integer Width, const char* Text) {
  auto* label = new TLabel(Form);
  label->SetParent(Form);
  label->SetBounds(Left, Top, Width, 17);
  label->SetCaption(UTF8Decode(Text));
  return label;
}
}  // namespace

// Hours are not wrapped into days. 3725 seconds gives 3725 / 3600 = 1 hour, 62 % 60 = 2 minutes
// and 3725 % 60 = 5 seconds.
WideString DurationCaption(Cardinal Seconds) {
  return UTF8Decode(Format("%d hrs %d mins %d seconds", static_cast<Integer>(Seconds / 3600),
                                static_cast<Integer>((Seconds / 60) % 60), static_cast<Integer>(Seconds % 60)));
}

TDBProgressForm::TDBProgressForm(TComponent* AOwner) : TWinMagnetForm(AOwner) {
  SetCaption(u"Vellumix Progress");
  SetBorderStyle(bsSingle);
  SetFormStyle(fsStayOnTop);
  SetPosition(poScreenCenter);
  SetClientWidth(420);
  SetClientHeight(150);
  HeaderLabel = NewLabel(this, 12, 12, 396, "Please be patient while your database file data is being processed. "
                                            "This may take a few minutes.");
  HeaderLabel->SetAutoSize(false);
  HeaderLabel->SetWordWrap(true);
  HeaderLabel->SetHeight(34);
  Label1 = NewLabel(this, 12, 56, 396, "Please wait.....");
  ProgressBar = new TSpTBXProgressBar(this);
  ProgressBar->SetParent(this);
  ProgressBar->SetBounds(12, 78, 396, 20);
  ProgressBar->SetCaption(u"0%");
  Label2 = NewLabel(this, 12, 112, 70, "Duration:");
  LabelDuration = NewLabel(this, 84, 112, 300, "0 seconds");
  Timer1 = new TTimer(this);
  Timer1->OnTimer = [this](TObject* Sender) { Timer1Timer(Sender); };
  Timer1->SetEnabled(true);
  StartTicks = GetTickCount();
  OnShow = [this](TObject* Sender) { FormShow(Sender); };
  OnClose = [this](TObject* Sender, TCloseAction& Action) { FormClose(Sender, Action); };
  Loaded();
}

TDBProgressForm::~TDBProgressForm() {
  // A closed form has already cleared the global, which may hold a newer form by now; the test
  // keeps that one.
  if (DBProgressForm == this) DBProgressForm = nullptr;
}

void TDBProgressForm::FormShow(TObject*) { StartTicks = GetTickCount(); }

void TDBProgressForm::FormClose(TObject*, TCloseAction& Action) {
  Action = caFree;
  DBProgressForm = nullptr;
}

void TDBProgressForm::Timer1Timer(TObject*) {
  // Unsigned subtraction keeps the difference right when the tick count wraps to 0 between start
  // and now.
  LabelDuration->SetCaption(DurationCaption((GetTickCount() - StartTicks) / 1000));
}

TDBProgressWindow::~TDBProgressWindow() { Close(); }

void TDBProgressWindow::Show(Integer Position) {
  if (DBProgressForm == nullptr) DBProgressForm = new TDBProgressForm(Application);
  DBProgressForm->ProgressBar->SetPosition(Position);
  DBProgressForm->Show();
}

void TDBProgressWindow::SetPosition(Integer Percent) {
  if (DBProgressForm != nullptr) DBProgressForm->ProgressBar->SetPosition(Percent);
}

void TDBProgressWindow::Close() {
  if (DBProgressForm == nullptr) return;
  // The bar must be filled first, because FormClose sets the global to null during Close.
  DBProgressForm->ProgressBar->SetPosition(DBProgressForm->ProgressBar->Max());
  DBProgressForm->Close();
}
