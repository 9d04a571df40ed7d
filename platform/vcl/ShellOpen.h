// Opening a file, a folder or an address with the desktop's default
// application, as the shell's "open" verb did.
#pragma once

#include "platform/rtl/Types.h"

// Hands the target to the desktop: a text with a scheme ("http://...",
// "mailto:...") as an address, anything else as a local path. False for an
// empty text or when the desktop could not take it; the program started
// runs on its own.
bool ShellOpen(const WideString& Target);
