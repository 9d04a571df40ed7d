/*
 * Shows how a running mail transfer is getting on and lets the user stop it. The three free
 * functions work on the global MailProgressForm: showing builds the window if there is none and
 * restarts its clock, updating fills in the texts and the bar, and closing goes through the form's
 * own close handlers. The window and the data module share the MailCancel flag: FormCreate clears
 * it, Cancel and the close query set it, and UpdateMailProgress checks it before touching
 * anything.
 */
#include "sections/mail/MailProgressForm.h"

#include "controls/plixRegistry.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"
#include "platform/toolbar/SpTBXControls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/win/Kernel.h"

TMailProgressForm* MailProgressForm = nullptr;

namespace {

constexpr const char* SettingsSection = "MailProgress";

TLabel* NewLabel(TMailProgressForm* Form, Integer Left, Integer Top, const char16_t* Caption) {
  auto* label = new TLabel(Form);
  label->SetParent(Form);
  label->SetLeft(Left);
  label->SetTop(Top);
  label->SetCaption(Caption);
  return label;
}

// The fixed picture of receiving mail: an envelope with an arrow into it.
void DrawReceivingMail(TImage& Image) {
  TBitmap picture;
  picture.SetSize(32, 32);
  TCanvas* c = picture.Canvas();
  c->Brush()->SetColor(clBtnFace);
  c->FillRect(TRect{0, 0, 32, 32});
  c->Pen()->SetColor(clGray);
  c->Brush()->SetColor(clWhite);
  c->Rectangle(2, 12, 30, 30);
  c->MoveTo(2, 12);
  c->LineTo(16, 23);
  c->LineTo(30, 12);
  c->Pen()->SetColor(clNavy);
  c->Brush()->SetColor(clNavy);
  c->Rectangle(14, 1, 18, 9);
  c->Polygon({TPoint{10, 8}, TPoint{22, 8}, TPoint{16, 14}});
  Image.Picture()->SetGraphic(&picture);
}

}  // namespace

// Whole units only, the rest is cut off: 3,725,000 ms gives "1 hrs 2 mins 5 seconds". Hours do not
// wrap at 24, so they go on to 25.
WideString MailProgressElapsedText(UInt64 ElapsedMs) {
  return UTF8Decode(Format("%d hrs %d mins %d seconds",
                           {static_cast<Integer>(ElapsedMs / 3600000), static_cast<Integer>((ElapsedMs / 60000) % 60),
                            static_cast<Integer>((ElapsedMs / 1000) % 60)}));
}

TMailProgressForm::TMailProgressForm(TComponent* AOwner) : TWinMagnetForm(AOwner), FDm(dm) { Build(); }

TMailProgressForm::TMailProgressForm(TComponent* AOwner, Tdm& Dm) : TWinMagnetForm(AOwner), FDm(&Dm) { Build(); }

void TMailProgressForm::Build() {
  SetName("MailProgressForm");
  SetCaption(u"Mail Progress");
  SetBorderStyle(bsNone);
  SetFormStyle(fsStayOnTop);
  SetClientWidth(326);
  SetClientHeight(93);
  Font()->SetName(u"Segoe UI");
  ProgressBar = new TSpTBXProgressBar(this);
  ProgressBar->SetParent(this);
  ProgressBar->SetBounds(2, 2, 322, 9);
  ProgressBar->SetCaption(WideString());
  ProgressBar->SetMax(100);
  ProgressBar->SetSmooth(true);
  lblServer = NewLabel(this, 8, 12, u"Mail Server");
  lblServer->Font()->SetStyle({fsBold});
  lblStatus = NewLabel(this, 8, 36, u"Preparing....");
  lblTime = NewLabel(this, 5, 63, u"Unknown");
  // With automatic sizing the label would shrink to its text and right alignment would show
  // nothing. The fixed width ends it at 5 + 221 = 226, short of the button at 235.
  lblTime->SetAutoSize(false);
  lblTime->SetWidth(221);
  lblTime->SetAlignment(taRightJustify);
  Image1 = new TImage(this);
  Image1->SetParent(this);
  Image1->SetBounds(287, 13, 32, 32);
  DrawReceivingMail(*Image1);
  btnCancel = new TButton(this);
  btnCancel->SetParent(this);
  btnCancel->SetBounds(235, 62, 86, 26);
  btnCancel->SetCaption(u"&Cancel");
  btnCancel->OnClick = [this](TObject* Sender) { btnCancelClick(Sender); };
  Timer1 = new TTimer(this);
  Timer1->SetInterval(1000);
  Timer1->OnTimer = [this](TObject* Sender) { Timer1Timer(Sender); };
  OnCreate = [this](TObject* Sender) { FormCreate(Sender); };
  OnCloseQuery = [this](TObject* Sender, bool& CanClose) { FormCloseQuery(Sender, CanClose); };
  OnClose = [this](TObject* Sender, TCloseAction& Action) { FormClose(Sender, Action); };
  OnPaint = [this](TObject* Sender) { FormPaint(Sender); };
  // A press anywhere on the background moves the borderless window.
  OnMouseDown = [this](TObject*, TMouseButton Button, TShiftState, Integer X, Integer Y) {
    if (Button != mbLeft) return;
    FDragging = true;
    FDragX = X;
    FDragY = Y;
  };
  // X and Y are relative to the window, which follows the mouse, so the offset is always taken
  // from the press point: pressed at 50 and now at 53 moves the window by 3, which puts the
  // pointer back at 50.
  OnMouseMove = [this](TObject*, TShiftState Shift, Integer X, Integer Y) {
    if (FDragging && Shift.Contains(ssLeft)) SetBounds(Left() + X - FDragX, Top() + Y - FDragY, Width(), Height());
  };
  OnMouseUp = [this](TObject*, TMouseButton, TShiftState, Integer, Integer) { FDragging = false; };
  Loaded();
}

TMailProgressForm::~TMailProgressForm() {
  // Compared first, because a closed window may be destroyed after a new one has taken its place
  // in the global.
  if (MailProgressForm == this) MailProgressForm = nullptr;
}

void TMailProgressForm::FormCreate(TObject*) {
  // Comes before the early return below, since a flag left set by the previous run would make
  // UpdateMailProgress drop every update.
  FDm->MailCancel = false;
  TplixRegistry settings(FDm->Folders().SettingsFileName());
  if (!settings.OpenKey(SettingsSection, false)) return;
  if (WindowState() == wsNormal) {
    if (settings.ValueExists("Top")) SetTop(std::max<Integer>(0, settings.ReadInteger("Top")));
    if (settings.ValueExists("Left")) SetLeft(std::max<Integer>(0, settings.ReadInteger("Left")));
  }
  settings.CloseKey();
}

void TMailProgressForm::FormCloseQuery(TObject*, bool& CanClose) {
  FDm->MailCancel = true;
  Timer1->SetEnabled(false);
  // The position is stored only in the normal state, the same state in which FormCreate applies
  // it.
  if (WindowState() == wsNormal) {
    TplixRegistry settings(FDm->Folders().SettingsFileName());
    if (settings.OpenKey(SettingsSection, true)) {
      settings.WriteInteger("Top", Top());
      settings.WriteInteger("Left", Left());
      settings.CloseKey();
    }
  }
  CanClose = true;
}

void TMailProgressForm::FormClose(TObject*, TCloseAction& Action) {
  Action = caFree;
  // The form may be freed only later, so the global is cleared at once and a show in between
  // builds a new window instead of reusing the closing one.
  if (MailProgressForm == this) MailProgressForm = nullptr;
}

void TMailProgressForm::FormPaint(TObject*) {
  TCanvas* c = Canvas();
  c->Pen()->SetColor(clBtnShadow);
  c->Pen()->SetWidth(2);
  c->Brush()->SetStyle(bsClear);
  c->Rectangle(1, 1, ClientWidth(), ClientHeight());
}

void TMailProgressForm::Timer1Timer(TObject*) {
  // The cast keeps the difference in 32 bits, so it stays right when the tick count wraps: from
  // 0xFFFFFF00 to 0x00000100 is 0x200, or 512 ms.
  lblTime->SetCaption(MailProgressElapsedText(static_cast<Cardinal>(GetTickCount() - StartTick)));
}

void TMailProgressForm::btnCancelClick(TObject*) {
  btnCancel->SetEnabled(false);
  btnCancel->SetCaption(u"Stopping...");
  FDm->MailCancel = true;
}

void ShowMailProgress(Tdm& Dm, bool Show) {
  // Dm matters only when the window is built here; an existing window keeps its own data module.
  // With Show false the window is merely created.
  if (MailProgressForm == nullptr) MailProgressForm = new TMailProgressForm(Application, Dm);
  if (Show) {
    MailProgressForm->StartTick = GetTickCount();
    MailProgressForm->Timer1->SetEnabled(true);
    MailProgressForm->Show();
  }
}

void UpdateMailProgress(Tdm& Dm, const WideString& Status, Integer Max, Integer Position, const WideString& Server) {
  // Tested before the window is created, so a late update from a cancelled run does not bring a
  // closed window back.
  if (Dm.MailCancel) return;
  if (MailProgressForm == nullptr) ShowMailProgress(Dm, true);
  TMailProgressForm& form = *MailProgressForm;
  form.lblStatus->SetCaption(Status);
  // Zero or less means "leave as it is", so a caller can change the texts alone. The maximum goes
  // first so that the position is set against the new range.
  if (Max > 0) form.ProgressBar->SetMax(Max);
  if (Position > 0) form.ProgressBar->SetPosition(Position);
  form.ProgressBar->Repaint();
  form.lblServer->SetCaption(Server);
}

void CloseMailProgress() {
  if (MailProgressForm != nullptr) MailProgressForm->Close();
}

void TMailProgressFormWindow::ShowProgress(Integer) { ShowMailProgress(FDm, true); }

void TMailProgressFormWindow::UpdateProgress(const WideString& Status, Integer Max, Integer Position,
                                             const WideString& Detail, Integer) {
  UpdateMailProgress(FDm, Status, Max, Position, Detail);
}

void TMailProgressFormWindow::CloseProgress() { CloseMailProgress(); }

TMailProgressFormWindow::~TMailProgressFormWindow() {
  // The window holds a plain pointer to its data module and must not outlive it; a window built
  // for another data module is left alone.
  if (MailProgressForm != nullptr && &MailProgressForm->DataModule() == &FDm) delete MailProgressForm;
}
