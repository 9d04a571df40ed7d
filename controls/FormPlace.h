// What the forms' constructors use to lay out the controls they build (the
// designed resource made code): a control made, parented and placed in one
// step.
#pragma once

#include "platform/vcl/Controls.h"

template <class T>
T* Place(TWinControl* Parent, TComponent* Owner, Integer Left, Integer Top, Integer Width, Integer Height) {
  auto* control = new T(Owner);
  control->SetParent(Parent);
  control->SetBounds(Left, Top, Width, Height);
  return control;
}
