/*
 * Lays out the password dialog in code and decides whether OK may close it. The current password,
 * or a CheckExisting callback in its place, has to be supplied before the dialog is shown, because
 * the OK handler compares against it. The chosen encryption method is kept only in the caption and
 * tag of the drop-down button, which the menu items, ChooseEncryptionMethod and EncryptionMethod
 * share.
 */
#include "shell/PasswdChangeForm.h"

#include "controls/uluDynaMess.h"
#include "platform/toolbar/SpTBXControls.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/StdCtrls.h"

namespace {

// Owner is the form, which frees the label; Parent is the control it is drawn in, and Left and Top
// count from that control's corner.
TLabel* NewLabel(TWinControl* Parent, TComponent* Owner, Integer Left, Integer Top, Integer Width, Integer Height,
                 const char16_t* Caption) {
  auto* label = new TLabel(Owner);
  label->SetParent(Parent);
  // Automatic sizing is off so that the label keeps the bounds given below and long text wraps
  // inside them.
  label->SetAutoSize(false);
  label->SetWordWrap(true);
  label->SetBounds(Left, Top, Width, Height);
  label->SetCaption(Caption);
  return label;
}

TEdit* NewPasswordBox(TWinControl* Parent, TComponent* Owner, Integer Top, Integer TabOrder) {
  auto* edit = new TEdit(Owner);
  edit->SetParent(Parent);
  // 12 + 276 leaves a margin of 12 in the password group's width of 300.
  edit->SetBounds(12, Top, 276, 23);
  edit->SetPasswordChar(u'*');
  edit->SetTabOrder(TabOrder);
  return edit;
}

TButton* NewButton(TPasswdChangeForm* Form, Integer Left, const char16_t* Caption) {
  auto* button = new TButton(Form);
  button->SetParent(Form);
  button->SetBounds(Left, 322, 80, 26);
  button->SetCaption(Caption);
  return button;
}

}  // namespace

TPasswdChangeForm::TPasswdChangeForm(TComponent* AOwner) : TWinMagnetForm(AOwner) {
  SetName("PasswdChangeForm");
  SetCaption(u"Create or Change Password");
  SetPosition(poScreenCenter);
  SetBorderStyle(bsDialog);
  SetClientWidth(537);
  SetClientHeight(360);

  HeaderLabel = NewLabel(this, this, 12, 10, 513, 17, u"Always make a backup before changing any properties.");
  HeaderLabel->Font()->SetStyle({fsBold});
  // Empty until the caller puts in the name of what is protected.
  Label3 = NewLabel(this, this, 12, 32, 513, 17, u"");

  plixGroupBox2 = new TGroupBox(this);
  plixGroupBox2->SetParent(this);
  plixGroupBox2->SetBounds(12, 58, 300, 254);
  plixGroupBox2->SetCaption(u" Password ");
  Label1 = NewLabel(plixGroupBox2, this, 12, 20, 276, 17, u"Enter the EXISTING password:");
  LuEdit1 = NewPasswordBox(plixGroupBox2, this, 38, 0);
  Label4 = NewLabel(plixGroupBox2, this, 12, 64, 276, 30,
                    u"If there's no existing password then you can leave this blank.");
  Label5 = NewLabel(plixGroupBox2, this, 12, 96, 276, 58,
                    u"If you don't want to change your password, then leave the following fields blank. Please "
                    u"remember your password. It is impossible to get to your data without the password.");
  Label5->Font()->SetColor(clRed);
  Label6 = NewLabel(plixGroupBox2, this, 12, 158, 276, 17, u"Enter the NEW password:");
  LuEdit2 = NewPasswordBox(plixGroupBox2, this, 176, 1);
  Label7 = NewLabel(plixGroupBox2, this, 12, 204, 276, 17, u"Enter the NEW password, again:");
  LuEdit3 = NewPasswordBox(plixGroupBox2, this, 222, 2);

  plixGroupBox1 = new TGroupBox(this);
  plixGroupBox1->SetParent(this);
  plixGroupBox1->SetBounds(322, 58, 203, 76);
  plixGroupBox1->SetCaption(u" Options ");
  pmEnc = new TPopupMenu(this);
  for (const TEncryptionMethodEntry& entry : EncryptionMethodEntries) {
    auto* item = new TMenuItem(this);
    item->SetCaption(entry.Caption);
    // The tag is not the position in the menu: "Square" is the sixth entry yet has tag 6, as no
    // entry has 5. Code that needs the method's number must read the tag, not the index.
    item->SetTag(entry.Tag);
    item->OnClick = [this, item](TObject*) { EncryptionItemClick(item); };
    pmEnc->Items()->Add(item);
  }
  smEnc = new TSpTBXButton(this);
  smEnc->SetParent(plixGroupBox1);
  smEnc->SetBounds(12, 30, 179, 26);
  smEnc->SetDropDownArrow(true);
  smEnc->SetDropDownMenu(pmEnc);
  smEnc->SetHint(u"If you are not sure then leave the default as it is");
  smEnc->SetShowHint(true);
  // The first entry is the starting choice, so the button has a valid caption and tag even if the
  // menu is never opened.
  smEnc->SetCaption(EncryptionMethodEntries[0].Caption);
  smEnc->SetTag(EncryptionMethodEntries[0].Tag);

  LuButton1 = NewButton(this, 12, u"&Help");
  LuButton1->OnClick = [this](TObject* Sender) { LuButton1Click(Sender); };
  LuButton2 = NewButton(this, 359, u"&OK");
  LuButton2->SetDefault(true);
  // Unlike Cancel, this button has no modal result of its own; LuButton2Click sets it once the
  // checks pass.
  LuButton2->OnClick = [this](TObject* Sender) { LuButton2Click(Sender); };
  LuButton3 = NewButton(this, 445, u"&Cancel");
  LuButton3->SetCancel(true);
  LuButton3->SetModalResult(mrCancel);
  SetActiveControl(LuEdit1);
  Loaded();
}

TPasswdChangeForm::~TPasswdChangeForm() {
  // The secrets go with the window.
  FCurrentPassword.assign(FCurrentPassword.size(), u'\0');
}

WideString TPasswdChangeForm::EncryptionMethod() const { return smEnc->Caption(); }

// The caption must match exactly. When none does, the earlier choice stays in place.
bool TPasswdChangeForm::ChooseEncryptionMethod(const WideString& Caption) {
  for (Integer i = 0; i < pmEnc->Items()->Count(); ++i)
    if (pmEnc->Items()->Items(i)->Caption() == Caption) {
      EncryptionItemClick(pmEnc->Items()->Items(i));
      return true;
    }
  return false;
}

// Caption and tag are always set together, so the two cannot name different methods.
void TPasswdChangeForm::EncryptionItemClick(TMenuItem* Item) {
  smEnc->SetCaption(Item->Caption());
  smEnc->SetTag(Item->Tag());
}

// The password group widens from 300 to 505 over the room the options leave. The button is only
// hidden, so EncryptionMethod() still returns its caption.
void TPasswdChangeForm::HideOptions() {
  plixGroupBox1->SetVisible(false);
  plixGroupBox2->SetWidth(505);
}

void TPasswdChangeForm::LuButton2Click(TObject*) {
  // Two blank boxes count as equal, so leaving both empty passes this test.
  if (LuEdit2->Text() != LuEdit3->Text()) {
    ShowMessageBox(mkError, u"Both of the NEW passwords must be the same.", AnsiString());
    return;
  }
  // CheckExisting takes precedence when set, and FCurrentPassword is then not looked at. Otherwise
  // the text must match exactly, so with no password set the box has to be left blank.
  if (CheckExisting ? !CheckExisting(LuEdit1->Text()) : LuEdit1->Text() != FCurrentPassword) {
    ShowMessageBox(mkError, u"You must enter the EXISTING password in order to make any changes.", AnsiString());
    return;
  }
  SetModalResult(mrOk);
}

void TPasswdChangeForm::LuButton1Click(TObject*) {
  if (ShowHelpTopic) ShowHelpTopic("Password Protection");
}
