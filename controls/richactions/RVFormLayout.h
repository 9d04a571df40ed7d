// Placing the controls of the pack's dialogs, built in code.
#pragma once

#include "platform/vcl/Controls.h"

template <class T>
T* RVPlace(TWinControl* Parent, TComponent* Owner, Integer X, Integer Y, Integer W, Integer H) {
  auto* c = new T(Owner);
  c->SetParent(Parent);
  c->SetBounds(X, Y, W, H);
  return c;
}
