/*
 * Builds a shown form with focusable controls and drives pop-up menus without a user. The form
 * owns the controls, so the plain pointers the host hands out end with it. Showing and focusing
 * leave posted messages behind, which are run before the call returns, so that the focus has
 * settled. The menu functions register their answer before they open the pop-up, because the
 * opening call comes back only after the answer has closed it.
 */
#include "FocusHost.h"

#include "datamodule/SectionWindows.h"
#include "platform/toolbar/TBXPopup.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/TestSupport.h"

namespace {

// Stands for the browser control or a rich-text editor.
class TTextTargetControl : public TCustomControl, public TTextInputTarget {
public:
  explicit TTextTargetControl(TComponent* AOwner) : TCustomControl(AOwner) { SetTabStop(true); }
  void InsertText(const WideString& Text) override { Inserted.push_back(Text); }
  std::vector<WideString> Inserted;
};

}  // namespace

TFocusHost::TFocusHost() {
  auto form = std::make_unique<TForm>(nullptr, 0);
  form->SetBounds(0, 0, 400, 300);
  auto* edit = new TEdit(form.get());
  edit->SetParent(form.get());
  edit->SetBounds(0, 0, 200, 24);
  Edit = edit;
  FEdit = edit;
  Tree = new TVirtualStringTree(form.get());
  Tree->SetParent(form.get());
  Tree->SetBounds(0, 30, 200, 150);
  auto* target = new TTextTargetControl(form.get());
  target->SetParent(form.get());
  target->SetBounds(210, 0, 150, 150);
  TextTarget = target;
  // Points into the target control, so it is valid as long as the form.
  InsertedTexts = &target->Inserted;
  form->Show();
  FForm = std::move(form);
  VclTest::RunPostedMessages();
}

TFocusHost::~TFocusHost() = default;

void TFocusHost::Focus(TWinControl* Control) {
  Control->SetFocus();
  VclTest::RunPostedMessages();
}

TWinControl* TFocusHost::Focused() const { return Screen->ActiveControl(); }

void TFocusHost::SetEditText(const WideString& Text, Integer Caret) {
  FEdit->SetText(Text);
  FEdit->SetSelStart(Caret);
  FEdit->SetSelLength(0);
}

WideString TFocusHost::EditText() const { return FEdit->Text(); }

void TFocusHost::SetEditReadOnly(bool Value) { FEdit->SetReadOnly(Value); }

bool GrabMenuPopup(TTBCustomItem* Menu, const AnsiString& FileName) {
  // Stays false when no pop-up shows, since the answer below then doesn't run.
  bool grabbed = false;
  VclTest::AnswerModal([&](TCustomForm* F) {
    grabbed = VclTest::GrabPng(F, FileName);
    F->SetModalResult(mrCancel);
  });
  TBPopupSubItems(Menu, nullptr, nullptr, TPoint{20, 20}, TRect{20, 0, 120, 20});
  return grabbed;
}

void OpenSubmenuOfPopup(TTBCustomItem* Menu, Integer Index) {
  VclTest::AnswerModal([=](TCustomForm* F) {
    auto* popup = static_cast<TTBPopupWindow*>(F);
    // The sub-menu's window is modal too: it closes as soon as it shows.
    VclTest::AnswerModal([](TCustomForm* Child) { Child->SetModalResult(mrCancel); });
    // An index past the last item clicks nothing, and the pop-up still closes.
    if (Index < Menu->Count()) popup->ClickItem(Menu->Items(Index));
    F->SetModalResult(mrCancel);
  });
  TBPopupSubItems(Menu, nullptr, nullptr, TPoint{20, 20}, TRect{20, 0, 120, 20});
}
