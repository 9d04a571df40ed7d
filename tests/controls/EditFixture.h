// The fixtures of the edit controls' tests: a form to put controls on, and
// a form with a string tree and the cell editors lying hidden on a panel.
#pragma once

#include <memory>

#include "controls/VSTEdit.h"
#include "platform/rtl/FormatSettings.h"
#include "tests/controls/ThemeFixture.h"

// A form at 100, 100; Add puts a control on it, DefaultWidth by
// DefaultHeight unless given. The format settings are the defaults again
// after each test.
class EditFormTest : public ThemeTest {
protected:
  void SetUp() override {
    ThemeTest::SetUp();
    NewForm(400, 300);
  }
  void TearDown() override {
    Form.reset();
    FormatSettings = DefaultFormatSettings();
    ThemeTest::TearDown();
  }
  // A new empty form in place of the old one.
  void NewForm(Integer Width, Integer Height) {
    Form = std::make_unique<TForm>(nullptr, 0);
    Form->SetBounds(100, 100, Width, Height);
  }
  template <class T>
  T* Add(Integer L, Integer Tp, Integer W = -1, Integer H = -1) {
    auto* c = new T(Form.get());
    c->SetParent(Form.get());
    c->SetBounds(L, Tp, W < 0 ? DefaultWidth : W, H < 0 ? DefaultHeight : H);
    return c;
  }
  void ShowForm() {
    Form->Show();
    VclTest::RunPostedMessages();
  }
  Integer DefaultWidth = 150;
  Integer DefaultHeight = 21;
  std::unique_ptr<TForm> Form;
};

// A number edit and another edit to take the focus; ShowForm gives the
// focus to the other edit.
class NumEditTest : public EditFormTest {
protected:
  void SetUp() override {
    EditFormTest::SetUp();
    Edit = Add<TMFNumEdit>(20, 20, 160, 30);
    Other = Add<TEdit>(20, 200, 100, 24);
  }
  void ShowForm() {
    EditFormTest::ShowForm();
    Other->SetFocus();
  }
  TMFNumEdit* Edit = nullptr;
  TEdit* Other = nullptr;
};

// A two-column string tree, another edit to take the focus, and the edit
// and the combo box registered with a cell editor component while they lie
// hidden on the panel Home.
class TreeEditTest : public EditFormTest {
protected:
  void SetUp() override {
    EditFormTest::SetUp();
    NewForm(500, 400);
    Home = new TPanel(Form.get());
    Home->SetParent(Form.get());
    Home->SetBounds(0, 300, 500, 100);
    Tree = Add<TVirtualStringTree>(10, 10, 300, 250);
    Tree->SetEditable(true);
    Tree->Header()->Columns()->Add()->SetWidth(120);
    Tree->Header()->Columns()->Add()->SetWidth(140);
    Other = Add<TEdit>(320, 10, 100, 24);
    Edit = Hidden<TMFEdit>();
    Combo = Hidden<TMFComboEdit>();
    Combo->Items()->Add(u"home");
    Combo->Items()->Add(u"work");
    Editor = new TVSTEditor(Form.get());
    Editor->SetEditor(Edit);
    Editor->SetComboEditor(Combo);
  }
  // A control of the form lying hidden on Home.
  template <class T>
  T* Hidden() {
    auto* c = new T(Form.get());
    c->SetParent(Home);
    c->SetVisible(false);
    return c;
  }
  TPanel* Home = nullptr;
  TVirtualStringTree* Tree = nullptr;
  TEdit* Other = nullptr;
  TMFEdit* Edit = nullptr;
  TMFComboEdit* Combo = nullptr;
  TVSTEditor* Editor = nullptr;
};
