// Regular expressions in the PCRE2 syntax, matched without regard to case.
#pragma once

#include "platform/rtl/Strings.h"

// The 1-based position (in UTF-16 units) of the first match of Expression
// in Text; 0 when Text is empty or nothing matches; -1 when the expression
// has a syntax error, whose text (the engine's own) is then in Error.
Integer FindRegExpr(const WideString& Expression, const WideString& Text, WideString& Error);
