// The task's preview card: the value of each placeholder field of the task
// template, read from the task's TaskEvents row.
#pragma once

#include "platform/rtl/Strings.h"
#include "platform/rtl/Types.h"
#include "sections/calendar/CalendarEventCard.h"

// The field's value on the row at the moment Now; "Unknown Field:" + name
// for a name that is neither a card field nor a column. The attachment links
// and the reminder's two lines are markup.
TPreviewCardValue TaskPreviewField(const TEventCardRow& Row, const WideString& FieldName, TDateTime Now);
