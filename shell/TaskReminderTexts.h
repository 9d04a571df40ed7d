// The "Due" text of the task reminder window, kept apart from the window
// because the shared utilities it comes from do not mix with the window
// layer's headers.
#pragma once

#include "platform/rtl/Types.h"

// Empty without a due time (0 or less); else how long until Due, or since
// it with " overdue", in lower case; "now" within a minute.
WideString ReminderDueText(TDateTime Due, TDateTime Now);
