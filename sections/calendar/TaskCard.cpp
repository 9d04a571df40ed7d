/*
 * Answers the task card's field names. Computed fields are tried first, and a name that matches
 * none goes to CardColumnValue. All relative times come from the Now passed in, so one card stays
 * consistent if its caller passes the same moment for each field.
 */
#include "sections/calendar/TaskCard.h"

#include <cmath>

#include "datamodule/utils/vx_utils.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Unicode.h"
#include "sections/calendar/TaskList.h"

namespace {

WideString TaskCardWide(const AnsiString& Text) { return UTF8Decode(Text); }

// What is left until a reminder or tickle date: the moment and the span
// while it is ahead, the time since once it passed, nothing at the moment
// itself or without one.
TPreviewCardValue TimeLeft(TDateTime At, TDateTime Now) {
  // The result is flagged as markup because of its "<br>", so the template will not escape it;
  // both texts are therefore escaped here.
  if (Now < At)
    return {HtmlEscapeCardText(TaskCardWide(FormatDateTime("t, ddddd", At))) + u"<br>(" +
                HtmlEscapeCardText(TaskCardWide(SignedDurationText(Now, At))) + u")",
            true};
  // A date of 0 or less counts as unset. This text is plain, and the template escapes it.
  if (At > 0 && At < Now) return {WideLowerCase(TaskCardWide(DueInText(true, At, Now)))};
  return {};
}

}  // namespace

TPreviewCardValue TaskPreviewField(const TEventCardRow& Row, const WideString& FieldName, TDateTime Now) {
  const AnsiString name = UTF8Encode(FieldName);
  if (name == "Type.Text") return {Row.LookupName("TaskTypes", Row.Int("GenericType"))};
  if (name == "Class.Text") return {Row.LookupName("TaskCategories", Row.Int("GenericCategory"))};
  if (name == "Done.Text") return {Row.Bool("Done") ? u"Closed" : u"Open"};
  if (name == "ReminderText") {
    const TDateTime at = Row.DateTime("ReminderDate");
    return {at > 1 ? TaskCardWide(FormatDateTime("t, ddddd", at)) : WideString()};
  }
  if (name == "ReminderLeft") return TimeLeft(Row.DateTime("ReminderDate"), Now);
  if (name == "TickleLeft") return TimeLeft(Row.DateTime("TickleDate"), Now);
  if (name == "Due.Msg") {
    // Tested before the date, so a closed task is not shown as overdue.
    if (Row.Bool("Done")) return {u"Task is Closed"};
    const TDateTime due = Row.DateTime("DueDate");
    if (!TaskDateSet(due)) return {u"Open"};
    // Now is cut to midnight so that the time of day does not enter the due text.
    return {TaskDueText(false, due, std::floor(Now))};
  }
  if (name == "DevOrg.Version") return {u"Vellumix 1.2"};
  if (name == "AttachmentsHL" || name == "AttachmentsHLNP")
    return {AttachmentLinks(Row.Text("Attachments"), name == "AttachmentsHLNP"), true};
  return CardColumnValue(Row, FieldName);
}
