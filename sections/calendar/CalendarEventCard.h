// The calendar event's preview card: the value of each placeholder field of
// the event template, read from the event's DayViewEvents row.
#pragma once

#include "platform/rtl/Strings.h"
#include "platform/rtl/Types.h"
#include "sections/calendar/PreviewCardTemplate.h"

// The row the card is filled from, with the lookups of its type and
// category.
class TEventCardRow {
public:
  virtual ~TEventCardRow() = default;
  virtual bool HasColumn(const AnsiString& Name) const = 0;
  virtual bool IsDateTimeColumn(const AnsiString& Name) const = 0;
  virtual WideString Text(const AnsiString& Name) const = 0;
  virtual TDateTime DateTime(const AnsiString& Name) const = 0;
  virtual Integer Int(const AnsiString& Name) const = 0;
  virtual bool Bool(const AnsiString& Name) const = 0;
  // A floating-point column (the finance amounts); rows without any say no.
  virtual bool IsFloatColumn(const AnsiString& Name) const { return (void)Name, false; }
  virtual double Float(const AnsiString& Name) const { return (void)Name, 0.0; }
  // The stored bytes of a binary column (the recurrence pattern).
  virtual AnsiString Bytes(const AnsiString& Name) const = 0;
  // The name and the colour of the row Id of "AppTypes" or "AppCategories".
  virtual WideString LookupName(const AnsiString& Table, Integer Id) const = 0;
  virtual Integer LookupColor(const AnsiString& Table, Integer Id) const = 0;
};

// The field's value on the row; "Unknown Field:" + name for a name that is
// neither a card field nor a column. The attachment links are markup.
TPreviewCardValue EventPreviewField(const TEventCardRow& Row, const WideString& FieldName);

// A column's value as the cards show it (a date-time column as its short
// text when above 1, else empty); "Unknown Field:" + name when the row has
// no such column.
TPreviewCardValue CardColumnValue(const TEventCardRow& Row, const WideString& FieldName);

// The attachment links of an Attachments text: per line (path, tab, text)
// an anchor to "file:///" + the path (":" as "|", "\" as "/") showing the
// path or, with NameOnly, the file name, then "<br>"; lines without a tab or
// with an empty path are skipped. Texts in the markup are escaped.
WideString AttachmentLinks(const WideString& Attachments, bool NameOnly);

// The page shown when the template file is missing.
WideString MissingCardTemplatePage(const WideString& TemplatePath);
