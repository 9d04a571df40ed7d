// The window fixture of the pack's tests: the layer's, and no error may have
// reached the layer's message box (an exception in a handler shows one).
#pragma once

#include <cstdlib>

#include "tests/platform/vcl/VclFixture.h"
#include "tests/support/EnvNumber.h"

class Gr32Test_ : public VclTest_ {
protected:
  void SetUp() override {
    VclTest_::SetUp();
    FModals = VclTest::UnansweredModals();
  }
  void TearDown() override {
    EXPECT_EQ(VclTest::UnansweredModals(), FModals) << "a message box was shown";
    VclTest_::TearDown();
  }

private:
  Integer FModals = 0;
};
