// The line writer of vCard 2.1 export.
#pragma once

#include <vector>

#include "platform/rtl/Types.h"

// One property of a 2.1 card: Name, each of Parameters after a ";", a ":",
// then the Components joined by ";", each with its "\" and ";" escaped by a
// backslash. A value that holds a control character other than TAB (a line
// break, say) or a character outside ASCII is written as UTF-8 in
// QUOTED-PRINTABLE: the parameters ENCODING=QUOTED-PRINTABLE and
// CHARSET=UTF-8 are added, every byte outside "!".."~" but "=" stays as it
// is, blanks too (except at the end of the value), and the line is folded
// with a soft break ("=" at the end of a line) so that no line is longer
// than 76 characters. Lines are separated by CR LF; the last one has no line
// break.
AnsiString VCardPropertyLine(const AnsiString& Name, const std::vector<AnsiString>& Parameters,
                             const std::vector<WideString>& Components);
