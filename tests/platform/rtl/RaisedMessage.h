// The message of the exception of class E that an action raises, or
// "no error" when it raises none.
#pragma once

#include <functional>

#include "platform/rtl/Exception.h"

template <class E>
AnsiString RaisedMessage(const std::function<void()>& Action) {
  try {
    Action();
  } catch (const E& e) {
    return e.Message();
  }
  return "no error";
}
