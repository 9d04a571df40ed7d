/*
 * Turns one event row into the text behind each placeholder of the event's preview card.
 * EventPreviewField tries the computed names first (recurrence, colours, lookups, dates,
 * attachment links) and hands the rest to CardColumnValue, which shows a plain column or answers
 * with an unknown-field text. Everything is read through TEventCardRow, and no state is kept
 * between calls. Values are plain text except the attachment links, which are marked as markup and
 * so are escaped while they are built.
 */
#include "sections/calendar/CalendarEventCard.h"

#include "datamodule/CalendarStorage.h"
#include "datamodule/utils/vx_utils.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Unicode.h"
#include "platform/scheduler/SchedulerDBStorage.h"
#include "platform/scheduler/SchedulerRecurrenceText.h"

namespace {

WideString Wide(const AnsiString& Text) { return UTF8Decode(Text); }

// Only a pattern or a customized event has its recurrence bytes decoded into a full sentence. An
// occurrence or exception returns a fixed phrase before that, and any other type counts as not
// recurring.
WideString RecurrenceText(const TEventCardRow& Row) {
  const Integer type = Row.Int("EventType");
  WideString out;
  switch (type) {
    case etPattern: out = u"A recurring event "; break;
    case etOccurrence:
    case etException: return u"recurring event ";
    case etCustom: out = u"Customized recurring event "; break;
    default: return u"Not a recurring event.";
  }
  TSchedulerRecurrenceInfo info;
  info.LoadFromText(Row.Bytes("RecurrenceInfo"));
  out += u" occurs " + RecurrenceDescription(info);
  if ((Row.Int("Options") & EventOptionAllDay) != 0)
    out += u" for the whole day ";
  else
    out += u" from " + Wide(FormatDateTime("t", Row.DateTime("StartDate"))) + u" to " +
           Wide(FormatDateTime("t", Row.DateTime("EndDate")));
  return out;
}

// A value of 1 or less counts as "no date" and gives an empty text, so an unset 0 is not shown as
// a calendar date.
WideString DatePart(TDateTime Value, const char* Format) {
  return Value > 1 ? Wide(FormatDateTime(Format, Value)) : WideString();
}

}  // namespace

WideString AttachmentLinks(const WideString& Attachments, bool NameOnly) {
  WideString out;
  std::size_t from = 0;
  // After a trailing line break, from equals the size. substr still accepts that position and
  // gives an empty line, which has no tab and adds nothing.
  while (from <= Attachments.size()) {
    std::size_t end = Attachments.find_first_of(u"\r\n", from);
    const WideString line = Attachments.substr(from, end == WideString::npos ? WideString::npos : end - from);
    const std::size_t tab = line.find(u'\t');
    if (tab != WideString::npos && tab > 0) {
      const WideString path = line.substr(0, tab);
      WideString target = u"file:///";
      for (char16_t c : path) target += c == u':' ? u'|' : c == u'\\' ? u'/' : c;
      const std::size_t slash = path.find_last_of(u"\\/");
      const WideString shown = NameOnly && slash != WideString::npos ? path.substr(slash + 1) : path;
      out += u"<a href=\"" + HtmlEscapeAttribute(target) + u"\">" + HtmlEscapeCardText(shown) + u"</a><br>";
    }
    if (end == WideString::npos) break;
    // A CR LF pair ends one line.
    if (Attachments[end] == u'\r' && end + 1 < Attachments.size() && Attachments[end + 1] == u'\n') ++end;
    from = end + 1;
  }
  return out;
}

TPreviewCardValue EventPreviewField(const TEventCardRow& Row, const WideString& FieldName) {
  const AnsiString name = UTF8Encode(FieldName);
  if (name == "Recurrence") return {RecurrenceText(Row)};
  if (name == "GenericTypeColor") return {Wide(ColorToHTML(Row.LookupColor("AppTypes", Row.Int("GenericType"))))};
  if (name == "GenericClassColor")
    return {Wide(ColorToHTML(Row.LookupColor("AppCategories", Row.Int("GenericCategory"))))};
  if (name == "GenericType") return {Row.LookupName("AppTypes", Row.Int("GenericType"))};
  if (name == "GenericClass") return {Row.LookupName("AppCategories", Row.Int("GenericCategory"))};
  if (name == "ReminderDate" || name == "ReminderTime") {
    const TDateTime at = Row.DateTime("ReminderDate");
    // Both the flag and a date above zero are needed, so a date left behind on an event whose
    // reminder is off stays hidden.
    if (!Row.Bool("Reminder") || at <= 0) return {};
    return {Wide(FormatDateTime(name == "ReminderDate" ? "dddddd" : "tt", at))};
  }
  if (name == "StartDate") return {DatePart(Row.DateTime("StartDate"), "dddddd")};
  if (name == "StartTime") return {DatePart(Row.DateTime("StartDate"), "tt")};
  if (name == "EndDate" || name == "EndTime") {
    TDateTime end = Row.DateTime("EndDate");
    // An all-day event ends at the midnight after its last day.
    if ((Row.Int("Options") & EventOptionAllDay) != 0) end -= 1;
    return {DatePart(end, name == "EndDate" ? "dddddd" : "tt")};
  }
  if (name == "Reference") return {Row.Text("Contact")};
  if (name == "Location") return {Row.Text("Location")};
  if (name == "Duration") return {Wide(SignedDurationText(Row.DateTime("StartDate"), Row.DateTime("EndDate")))};
  if (name == "AttachmentsHL" || name == "AttachmentsHLNP")
    return {AttachmentLinks(Row.Text("Attachments"), name == "AttachmentsHLNP"), true};
  // The names above must be tested first: StartDate is also a column, and CardColumnValue would
  // show it as a short date and time instead.
  return CardColumnValue(Row, FieldName);
}

TPreviewCardValue CardColumnValue(const TEventCardRow& Row, const WideString& FieldName) {
  const AnsiString name = UTF8Encode(FieldName);
  if (!name.empty() && Row.HasColumn(name)) {
    if (Row.IsDateTimeColumn(name)) {
      const TDateTime value = Row.DateTime(name);
      return {value > 1 ? Wide(DateTimeToShortText(value)) : WideString()};
    }
    return {Row.Text(name)};
  }
  return {u"Unknown Field:" + FieldName};
}

WideString MissingCardTemplatePage(const WideString& TemplatePath) {
  return u"<body bgcolor=\"Window\" text=\"WindowText\" leftmargin=20 marginwidth=20><p><font size=2>Preview Card "
         u"file<br><b>" +
         HtmlEscapeCardText(TemplatePath) + u"</b><br>cannot be found.<br></p></body>";
}
