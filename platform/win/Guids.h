// New GUIDs as text: the identity of records and cards.
#pragma once

#include "platform/rtl/Types.h"

// A new random GUID in upper-case registry form without braces (36
// characters), from the system's secure generator; raises EOSError when the
// generator cannot be read.
AnsiString CreateGUIDText();
