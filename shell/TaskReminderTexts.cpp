/*
 * Turns a due time into lower-case text, or empty text when none is set.
 */
#include "shell/TaskReminderTexts.h"

#include "datamodule/utils/vx_utils.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unicode.h"

WideString ReminderDueText(TDateTime Due, TDateTime Now) {
  // The negated test also gives empty text for a NaN due time.
  if (!(Due > 0)) return WideString();
  return UTF8Decode(LowerCase(DueInText(true, Due, Now)));
}
