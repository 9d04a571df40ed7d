// What the shell's forms use to lay out the controls their constructors
// build: a control made, parented and placed in one step, and the text of a
// number box.
#pragma once

#include <string>

#include "platform/rtl/Strings.h"
#include "platform/vcl/Controls.h"

template <class T>
T* Place(TWinControl* Parent, TComponent* Owner, Integer Left, Integer Top, Integer Width, Integer Height) {
  auto* control = new T(Owner);
  control->SetParent(Parent);
  control->SetBounds(Left, Top, Width, Height);
  return control;
}

inline WideString NumberText(Integer Value) { return UTF8Decode(std::to_string(Value)); }
