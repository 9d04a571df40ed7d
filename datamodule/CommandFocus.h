// Which control a window-wide command key belongs to. The section windows
// give their navigators' commands keys such as Del and Ctrl+A, which the
// window layer hands to the command from any control of the window: a
// command that deletes must not take the key from the list or an edit box,
// whose own Del means something else there.
#pragma once

#include <initializer_list>

#include "platform/vcl/Controls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"

// Whether a command of Own (one of its controls) may act now: the focus is
// on one of them itself (not on an editor opened inside it), or nowhere in Window (a menu, a toolbar, another window
// or no window has it), so the command's menu and toolbar items stay
// usable while their key is kept from the window's other controls.
inline bool CommandFocusOn(std::initializer_list<const TWinControl*> Own, const TWinControl* Window) {
  const TWinControl* active = Screen != nullptr ? Screen->ActiveControl() : nullptr;
  if (active == nullptr || Window == nullptr || !Window->ContainsControl(active)) return true;
  for (const TWinControl* c : Own)
    if (c == active) return true;
  return false;
}

// Whether an edit box has the focus, whose own keys (Del, Ctrl+A...) a
// window-wide command must leave to it.
inline bool EditBoxHasFocus() {
  return Screen != nullptr && dynamic_cast<const TCustomEdit*>(Screen->ActiveControl()) != nullptr;
}
