/*
 * Builds the prompt that asks for a password, entirely in its constructor. It does not judge what
 * is typed: OK and Cancel close it through their modal results, and the text stays in LuEdit1 for
 * the code that showed the dialog.
 */
#include "shell/PasswdForm.h"

#include "platform/rtl/Strings.h"
#include "platform/vcl/StdCtrls.h"

namespace {
// Result is what the dialog closes with when the button is pressed.
TButton* NewButton(TPasswdForm* Form, Integer Left, const char16_t* Caption, TModalResult Result) {
  auto* button = new TButton(Form);
  button->SetParent(Form);
  button->SetBounds(Left, 150, 80, 26);
  button->SetCaption(Caption);
  button->SetModalResult(Result);
  return button;
}
}  // namespace

TPasswdForm::TPasswdForm(TComponent* AOwner) : TWinMagnetForm(AOwner) {
  SetName("PasswdForm");
  SetCaption(u"Enter Password");
  SetFormStyle(fsStayOnTop);
  SetPosition(poScreenCenter);
  SetClientWidth(370);
  SetClientHeight(188);
  HeaderLabel = new TLabel(this);
  HeaderLabel->SetParent(this);
  HeaderLabel->SetAutoSize(false);
  HeaderLabel->SetWordWrap(true);
  HeaderLabel->SetBounds(12, 10, 346, 34);
  HeaderLabel->SetCaption(u"You are attempted to access protected data. Please enter the password below.");
  Label3 = new TLabel(this);
  Label3->SetParent(this);
  Label3->SetAutoSize(false);
  Label3->SetBounds(12, 54, 346, 17);
  Label3->SetCaption(u"FILENAME");
  Label1 = new TLabel(this);
  Label1->SetParent(this);
  Label1->SetBounds(12, 86, 200, 17);
  Label1->SetCaption(u"Enter the password:");
  LuEdit1 = new TEdit(this);
  LuEdit1->SetParent(this);
  LuEdit1->SetBounds(12, 106, 346, 23);
  LuEdit1->SetPasswordChar(u'*');
  LuEdit1->SetTabOrder(0);
  // With mrNone a click leaves the dialog open, so help can be read before answering.
  ButtonHelp = NewButton(this, 12, u"&Help", mrNone);
  ButtonHelp->OnClick = [this](TObject* Sender) { ButtonHelpClick(Sender); };
  ButtonOK = NewButton(this, 192, u"&OK", mrOk);
  // Enter presses OK and, through SetCancel below, Escape presses Cancel.
  ButtonOK->SetDefault(true);
  ButtonCancel = NewButton(this, 278, u"&Cancel", mrCancel);
  ButtonCancel->SetCancel(true);
  SetActiveControl(LuEdit1);
  Loaded();
}

void TPasswdForm::ButtonHelpClick(TObject*) {
  // Without a help handler the button does nothing.
  if (ShowHelpTopic) ShowHelpTopic(AnsiString());
}
