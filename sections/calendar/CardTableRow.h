// What the preview cards read from a table object positioned on the shown
// row (the event's DayViewEvents row, the task's TaskEvents row), their
// template files, and the links of the view that shows them.
#pragma once

#include <vector>

#include "platform/rtl/Strings.h"
#include "sections/calendar/CalendarEventCard.h"

class TPlixDBTable;
class TplixRichView;

class TTableCardRow : public TEventCardRow {
public:
  explicit TTableCardRow(TPlixDBTable& Rows) : FRows(Rows) {}
  bool HasColumn(const AnsiString& Name) const override;
  bool IsDateTimeColumn(const AnsiString& Name) const override;
  WideString Text(const AnsiString& Name) const override;
  TDateTime DateTime(const AnsiString& Name) const override;
  Integer Int(const AnsiString& Name) const override;
  bool Bool(const AnsiString& Name) const override;
  bool IsFloatColumn(const AnsiString& Name) const override;
  double Float(const AnsiString& Name) const override;
  AnsiString Bytes(const AnsiString& Name) const override;
  // From the data module's cached lookup tables.
  WideString LookupName(const AnsiString& Table, Integer Id) const override;
  Integer LookupColor(const AnsiString& Table, Integer Id) const override;

private:
  TPlixDBTable& FRows;
};

// The template as wide lines (UTF-8, or ISO-8859-1 bytes when it is not
// UTF-8); false when it cannot be read.
bool ReadTemplateLines(const AnsiString& Path, std::vector<WideString>& Lines);

// The card view's links open through the data module's links, else in the
// browser window; their hints are the home page's.
void BindCardViewLinks(TplixRichView& View);
