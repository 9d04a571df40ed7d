// The message of the EZDRException an action raises, checked for its native
// error code; a failure of the test when nothing or something else is raised.
#pragma once

#include <gtest/gtest.h>

#include <functional>

#include "engine/foundations/ZDRException.h"

inline AnsiString RaisedZDRError(const std::function<void()>& Action, Integer ExpectedCode) {
  try {
    Action();
  } catch (const EZDRException& e) {
    EXPECT_EQ(e.NativeError, ExpectedCode) << e.Message();
    return e.Message();
  }
  ADD_FAILURE() << "no EZDRException was raised";
  return {};
}
