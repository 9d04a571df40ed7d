/*
 * Turns planner records, calendar events and task rows into bars for the year grid, and supplies
 * the category, period and card rules around it. CalendarEvent and Task first test kind, dates and
 * owner, then build a link as the tag and fill Out; a false result leaves Out untouched.
 * PlannerEvent rejects nothing and corrects its input instead. Nothing is kept between calls, so
 * each result depends only on the arguments.
 */
#include "sections/calendar/PlannerRules.h"

#include <cmath>
#include <cstdio>

#include "platform/rtl/Numbers.h"
#include "platform/rtl/Unicode.h"
#include "platform/scheduler/SchedulerDBStorage.h"

namespace {

// TDateTime counts days, so this is one day less a millisecond; added to a midnight it gives the
// last moment of that same day.
constexpr TDateTime PlannerLastMoment = 1.0 - 1.0 / 86400000.0;
constexpr TColor PlannerWhite = 16777215;

WideString PlannerNumText(Int64 Value) { return UTF8Decode(IntToStr(Value)); }

// Replaces the first occurrence only, as the item URLs' templates are filled.
void PlannerReplaceOnce(WideString& Text, const WideString& Placeholder, const WideString& Value) {
  const auto at = Text.find(Placeholder);
  if (at != WideString::npos) Text.replace(at, Placeholder.size(), Value);
}

// An empty Resource gets no special treatment here; a caller that wants ownerless rows shown to
// everyone must test for that first.
bool PlannerOwnOrGranted(const WideString& Resource, const TPlannerViewer& Viewer) {
  return Viewer.AllRights || Resource == Viewer.ResourceId;
}

}  // namespace

const char* const TPlannerOverlay::OwnTag = "vxorg";

TPlannerItemSpec TPlannerOverlay::PlannerEvent(Integer Id, const WideString& Description, TDateTime Start,
                                               TDateTime End, Integer TypeIndex) {
  TPlannerItemSpec item;
  item.Tag = OwnTag;
  item.Text = Description;
  item.Start = Start;
  // With Start 10, an End of 10.5 or 8 becomes 11, while 12 stays 12.
  item.End = End - Start < 1 ? Start + 1 : End;
  // Color carries the event type's index here, not a colour value. An index outside the range
  // falls back to 0, so 20 gives 0 and not 14.
  item.Color = TypeIndex < 0 || TypeIndex > 14 ? 0 : TypeIndex;
  item.RecordId = Id;
  return item;
}

TDateTime TPlannerOverlay::YearStart(Integer Year) { return EncodeDate(Year, 1, 1); }

TDateTime TPlannerOverlay::YearEnd(Integer Year) { return EncodeDate(Year, 12, 31) + PlannerLastMoment; }

bool TPlannerOverlay::CalendarEvent(const TSchedulerEvent& Event, const TPlannerViewer& Viewer,
                                    bool AllDayOnly, bool OriginalColor, TColor CustomColor, TPlannerItemSpec& Out) {
  if (Event.RecType != 3000) return false;
  if (!Event.AllDay && AllDayOnly) return false;
  const WideString& resource = Event.ResourceID;
  // An event without a resource belongs to nobody in particular and passes for every viewer. Task
  // has no such exception.
  if (!resource.empty() && !PlannerOwnOrGranted(resource, Viewer)) return false;
  TDateTime start = Event.StartDate, end = Event.EndDate;
  // All-day events keep their stored dates. A timed event from 100.4 to 100.6 gets start 100 and
  // an end just below 101, which is under a full day and so becomes 101; one ending at 101.6 keeps
  // the last moment of day 101.
  if (!Event.AllDay) {
    start = std::floor(Event.StartDate);
    end = std::floor(Event.EndDate) + PlannerLastMoment;
    if (end - start < 1) end = start + 1;
  }
  WideString url = u"calendar://~StartDateOnly~@~id~^~ResourceID~";
  // The id goes in before the resource, so a "~id~" inside the resource text is not filled. The
  // date placeholder stands ahead of the resource, so its first occurrence is the template's own.
  PlannerReplaceOnce(url, u"~id~", PlannerNumText(Event.RecId));
  PlannerReplaceOnce(url, u"~ResourceID~", resource);
  PlannerReplaceOnce(url, u"~StartDateOnly~", UTF8Decode(FormatDateTime("ddddd", start)));
  // A stored 0 means no colour was chosen and shows as white, so pure black cannot be told from
  // unset.
  const TColor label = Event.BackColor == 0 ? PlannerWhite : static_cast<TColor>(Event.BackColor);
  Out = TPlannerItemSpec();
  Out.Tag = UTF8Encode(url);
  Out.Text = Event.Subject;
  Out.Start = start;
  Out.End = end;
  Out.Color = OriginalColor ? label : CustomColor;
  Out.RecordId = Event.RecId;
  return true;
}

bool TPlannerOverlay::Task(const TPlannerTaskRow& Row, Integer Year, const TPlannerViewer& Viewer, bool OriginalColor,
                           TColor CustomColor, TPlannerItemSpec& Out) {
  if (Row.StartDate <= 1 || Row.DueDate <= 1) return false;
  // Only the due date decides the year. A task begun in an earlier year and due in this one keeps
  // its early start, so its bar can begin before YearStart.
  if (Row.DueDate < YearStart(Year) || Row.DueDate > YearEnd(Year)) return false;
  if (!PlannerOwnOrGranted(Row.ResourceID, Viewer)) return false;
  WideString url = u"task://~Folder~/~id~";
  PlannerReplaceOnce(url, u"~id~", PlannerNumText(Row.Id));
  PlannerReplaceOnce(url, u"~Folder~", PlannerNumText(Row.FolderId));
  const TColor color = Row.BackColor == 0 ? PlannerWhite : static_cast<TColor>(Row.BackColor);
  Out = TPlannerItemSpec();
  Out.Tag = UTF8Encode(url);
  Out.Text = Row.Subject;
  Out.Start = std::floor(Row.StartDate);
  Out.End = std::floor(Row.DueDate) + PlannerLastMoment;
  Out.Color = OriginalColor ? color : CustomColor;
  Out.RecordId = Row.Id;
  return true;
}

void AddPlannerCategory(std::vector<WideString>& Categories, const WideString& Category) {
  const WideString key = WideLowerCase(Category);
  for (const WideString& known : Categories)
    if (WideLowerCase(known) == key) return;
  Categories.push_back(Category);
}

bool CanPreviousPlannerPeriod(Integer ViewCode) {
  // Codes 0, 4 and 7 open their groups and 6 stands alone, so none of them has a previous period.
  return (ViewCode >= 1 && ViewCode <= 3) || ViewCode == 5 || (ViewCode >= 8 && ViewCode <= 18);
}

bool CanNextPlannerPeriod(Integer ViewCode) {
  // The mirror case: 3, 5 and 18 close their groups, and 6 again has no neighbour.
  return (ViewCode >= 0 && ViewCode <= 2) || ViewCode == 4 || (ViewCode >= 7 && ViewCode <= 17);
}

Integer PreviousPlannerPeriod(Integer ViewCode) {
  if (ViewCode == 5) return 4;
  return CanPreviousPlannerPeriod(ViewCode) ? ViewCode - 1 : ViewCode;
}

Integer NextPlannerPeriod(Integer ViewCode) {
  if (ViewCode == 4) return 5;
  return CanNextPlannerPeriod(ViewCode) ? ViewCode + 1 : ViewCode;
}

WideString PlannerHtmlColor(TColor Color) {
  const auto value = static_cast<unsigned>(Color);
  char text[8];
  // The lowest byte is red, so 0x000000FF becomes "#FF0000". The eight characters hold "#", six
  // digits and the terminator.
  std::snprintf(text, sizeof text, "#%02X%02X%02X", value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
  return UTF8Decode(text);
}

// Names are matched exactly, case included, and the first match wins. The values built here leave
// Markup off, so the template escapes them.
TPreviewCardValue TPlannerCardFields::Value(const TEventCardRow& Row, const WideString& FieldName,
                                            const TSPEventType* Types) {
  if (FieldName == u"From") return {UTF8Decode(DateToStr(Row.DateTime("StartDate")))};
  if (FieldName == u"Until") return {UTF8Decode(DateToStr(Row.DateTime("EndDate")))};
  if (FieldName == u"Days")
    return {PlannerNumText(static_cast<Int64>(std::trunc(Row.DateTime("EndDate") - Row.DateTime("StartDate"))))};
  if (FieldName == u"Description") return {Row.Text("Description")};
  if (FieldName == u"Comments") return {Row.Text("Notes")};
  const bool typeField = FieldName == u"EventTypeIndex" || FieldName == u"EventType";
  if (typeField || FieldName == u"EventTypeColor" || FieldName == u"EventTypeFontColor") {
    const Integer index = Row.Int("EventTypeIndex");
    // Entry index + 1; a stored index outside the fifteen types reads as the first.
    const TSPEventType& type = Types[index >= 0 && index <= 14 ? index : 0];
    if (typeField) return {type.Name};
    return {PlannerHtmlColor(FieldName == u"EventTypeColor" ? type.BackColor : type.FontColor)};
  }
  return CardColumnValue(Row, FieldName);
}
