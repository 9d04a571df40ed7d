// The window a top-level form is kept above (its owner on the desktop): the
// main form, the form a modal form opened over, none for a form that stands
// on its own; and no window kept above one that is gone.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "VclFixture.h"
#include "platform/vcl/TestOwner.h"

namespace {

// A form that names its owner window itself, or the desktop, as the forms
// that stand on their own do.
class TPlacedForm : public TForm {
  VX_CLASS(TPlacedForm, TForm)
  explicit TPlacedForm(TComponent* AOwner) : TForm(AOwner, 0) { SetBounds(150, 150, 200, 120); }
  TPlacedForm(TWinControl* AOwnerWindow, bool ADesktop) : TPlacedForm(nullptr) {
    OwnerWindow = AOwnerWindow;
    Desktop = ADesktop;
  }
  TWinControl* OwnerWindow = nullptr;
  bool Desktop = false;

protected:
  void CreateParams(TCreateParams& Params) override {
    TForm::CreateParams(Params);
    if (Desktop) Params.WndParent = 0;
    if (OwnerWindow != nullptr) Params.WndParent = OwnerWindow->Handle();
  }
};

std::unique_ptr<TForm> NewForm() {
  auto f = std::make_unique<TForm>(nullptr, 0);
  f->SetBounds(120, 120, 200, 120);
  return f;
}

void ShowAndSettle(TCustomForm* F) {
  F->Show();
  VclTest::RunPostedMessages();
}

class OwnerTest : public VclTest_ {
public:
  using VclTest_::Form;
  void TearDown() override {
    Application->SetMainForm(nullptr);
    VclTest_::TearDown();
  }
  // The fixture's form as the running program's main form, shown.
  TForm* ShowMain() {
    Application->SetMainForm(Form.get());
    ShowForm();
    return Form.get();
  }
};

struct OwnerCase {
  std::string Name;
  // Builds the case and returns what the owner of the form it checks is,
  // measured and expected.
  std::function<void(OwnerTest&, TWinControl*& Measured, TWinControl*& Expected)> Run;
};

TEST_F(OwnerTest, ATopLevelFormStaysAboveTheWindowItBelongsTo) {
  const std::vector<OwnerCase> cases = {
      {"a form shown from the main form stays above it",
       [](OwnerTest& T, TWinControl*& Measured, TWinControl*& Expected) {
         TForm* main = T.ShowMain();
         auto f = NewForm();
         ShowAndSettle(f.get());
         Measured = VclTest::OwnerWindow(f.get());
         Expected = main;
       }},
      {"the main form itself stands on its own",
       [](OwnerTest& T, TWinControl*& Measured, TWinControl*& Expected) {
         TForm* main = T.ShowMain();
         Measured = VclTest::OwnerWindow(main);
         Expected = nullptr;
       }},
      {"a modal dialog stays above the main form, one over it above the first",
       [](OwnerTest& T, TWinControl*& Measured, TWinControl*& Expected) {
         TForm* main = T.ShowMain();
         auto first = NewForm();
         auto second = NewForm();
         TWinControl* firstOwner = main;  // wrong unless measured otherwise
         VclTest::AnswerModal([&](TCustomForm* F) {
           firstOwner = VclTest::OwnerWindow(F);
           VclTest::AnswerModal([&](TCustomForm* G) {
             Measured = VclTest::OwnerWindow(G);
             G->SetModalResult(mrOk);
           });
           second->ShowModal();
           F->SetModalResult(mrOk);
         });
         EXPECT_EQ(first->ShowModal(), mrOk);
         EXPECT_EQ(firstOwner, main);
         Expected = first.get();
       }},
      {"a form shown before it goes modal takes the form it opens over",
       [](OwnerTest& T, TWinControl*& Measured, TWinControl*& Expected) {
         T.ShowMain();
         auto first = NewForm();
         auto second = NewForm();
         ShowAndSettle(second.get());  // window made while owned by the main form
         second->Hide();
         VclTest::AnswerModal([&](TCustomForm* F) {
           VclTest::AnswerModal([&](TCustomForm* G) {
             Measured = VclTest::OwnerWindow(G);
             G->SetModalResult(mrOk);
           });
           second->ShowModal();
           F->SetModalResult(mrOk);
         });
         first->ShowModal();
         Expected = first.get();
       }},
      {"under a stay-on-top main form an ordinary window stands on its own, a tool window and a dialog do not",
       [](OwnerTest& T, TWinControl*& Measured, TWinControl*& Expected) {
         TForm* main = T.ShowMain();
         main->SetFormStyle(fsStayOnTop);
         auto ordinary = NewForm();
         ShowAndSettle(ordinary.get());
         EXPECT_EQ(VclTest::OwnerWindow(ordinary.get()), nullptr);
         auto tool = NewForm();
         tool->SetBorderStyle(bsToolWindow);
         ShowAndSettle(tool.get());
         EXPECT_EQ(VclTest::OwnerWindow(tool.get()), main);
         ordinary->Hide();
         tool->Hide();  // else the dialog would open over the active one
         VclTest::RunPostedMessages();
         auto dialog = NewForm();
         VclTest::AnswerModal([&](TCustomForm* F) {
           Measured = VclTest::OwnerWindow(F);
           F->SetModalResult(mrOk);
         });
         dialog->ShowModal();
         Expected = main;
         main->SetFormStyle(fsNormal);
       }},
      {"a form whose WndParent is 0 stands on its own",
       [](OwnerTest& T, TWinControl*& Measured, TWinControl*& Expected) {
         T.ShowMain();
         TPlacedForm f(nullptr, true);
         ShowAndSettle(&f);
         Measured = VclTest::OwnerWindow(&f);
         Expected = nullptr;
       }},
      {"a modal form whose WndParent is 0 stands on its own",
       [](OwnerTest& T, TWinControl*& Measured, TWinControl*& Expected) {
         T.ShowMain();
         TPlacedForm f(nullptr, true);
         VclTest::AnswerModal([&](TCustomForm* F) {
           Measured = VclTest::OwnerWindow(F);
           F->SetModalResult(mrOk);
         });
         f.ShowModal();
         Expected = nullptr;
       }},
      {"a form made before there is a main form stands on its own",
       [](OwnerTest&, TWinControl*& Measured, TWinControl*& Expected) {
         auto f = NewForm();
         ShowAndSettle(f.get());
         Measured = VclTest::OwnerWindow(f.get());
         Expected = nullptr;
       }},
      {"a form whose owner is destroyed first goes to the main form",
       [](OwnerTest& T, TWinControl*& Measured, TWinControl*& Expected) {
         TForm* main = T.ShowMain();
         auto owner = NewForm();
         ShowAndSettle(owner.get());
         TPlacedForm f(owner.get(), false);
         ShowAndSettle(&f);
         EXPECT_EQ(VclTest::OwnerWindow(&f), owner.get());
         f.OwnerWindow = nullptr;
         owner.reset();
         VclTest::RunPostedMessages();
         // The form's own window is not taken with its owner's.
         EXPECT_TRUE(f.HandleAllocated());
         EXPECT_TRUE(f.Visible());
         Measured = VclTest::OwnerWindow(&f);
         Expected = main;
       }},
      {"a form whose main form is destroyed first stands on its own",
       [](OwnerTest& T, TWinControl*& Measured, TWinControl*& Expected) {
         T.ShowMain();
         auto f = NewForm();
         ShowAndSettle(f.get());
         T.Form.reset();
         VclTest::RunPostedMessages();
         EXPECT_TRUE(f->HandleAllocated());
         Measured = VclTest::OwnerWindow(f.get());
         Expected = nullptr;
         // Made again after its owner went, it still stands on its own.
         f->SetBorderStyle(bsDialog);
         VclTest::RunPostedMessages();
         EXPECT_EQ(VclTest::OwnerWindow(f.get()), nullptr);
         T.Form = NewForm();  // for the fixture's end
       }},
      {"a form follows its owner's window when that is made again",
       [](OwnerTest& T, TWinControl*& Measured, TWinControl*& Expected) {
         TForm* main = T.ShowMain();
         auto f = NewForm();
         ShowAndSettle(f.get());
         main->SetBorderStyle(bsSingle);  // a new window for the main form
         VclTest::RunPostedMessages();
         // Shown again, the form is given its owner anew from what it holds.
         f->Hide();
         ShowAndSettle(f.get());
         Measured = VclTest::OwnerWindow(f.get());
         Expected = main;
       }},
  };
  for (const OwnerCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TWinControl* measured = reinterpret_cast<TWinControl*>(1);
    TWinControl* expected = nullptr;
    c.Run(*this, measured, expected);
    EXPECT_EQ(measured, expected);
    // Each case starts with the fixture's form as it was: hidden, not main.
    Application->SetMainForm(nullptr);
    Form->Hide();
    VclTest::RunPostedMessages();
  }
}

}  // namespace
