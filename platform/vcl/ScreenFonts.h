// The fonts the screen has: whether a name can be shown (after the
// substitution of the interface fonts), and the installed families.
#pragma once

#include <vector>

#include "platform/rtl/Types.h"

bool ScreenHasFont(const WideString& Name);
// The names of the installed font families, sorted.
std::vector<WideString> ScreenFontNames();
