// What the shell's forms use to lay out the controls their constructors
// build: Place (a control made, parented and placed in one step, shared
// with the other forms in controls/FormPlace.h) and the text of a number
// box.
#pragma once

#include <string>

#include "controls/FormPlace.h"
#include "platform/rtl/Strings.h"
#include "platform/vcl/Controls.h"

inline WideString NumberText(Integer Value) { return UTF8Decode(std::to_string(Value)); }
