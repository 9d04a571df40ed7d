// The fixture of the window tests: test mode on (test clock, answered
// modal forms), one form to put controls on.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "platform/vcl/Forms.h"
#include "platform/vcl/TestSupport.h"

class VclTest_ : public ::testing::Test {
protected:
  void SetUp() override {
    VclTest::Begin();
    Form = std::make_unique<TForm>(nullptr, 0);
    Form->SetBounds(100, 100, 400, 300);
  }
  void TearDown() override {
    Form.reset();
    VclTest::RunPostedMessages();
    VclTest::End();
  }
  // Shows the form and lets every window be made.
  void ShowForm() {
    Form->Show();
    VclTest::RunPostedMessages();
  }
  std::unique_ptr<TForm> Form;
};
