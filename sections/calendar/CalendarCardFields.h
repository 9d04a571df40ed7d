// The calendar's cards of the items laid over it (a task, a contact's date,
// a calendar user, a journal entry, a finance transaction): the value of
// each placeholder of their templates, read from the item's row. Window-free:
// the record panel hands the row and the clock.
#pragma once

#include <functional>

#include "platform/rtl/Strings.h"
#include "platform/rtl/Types.h"
#include "sections/calendar/CalendarEventCard.h"

// The text of column Column of the row Id of Table; empty when there is none.
using TCardLookup = std::function<WideString(const AnsiString& Table, const AnsiString& Column, Integer Id)>;

class TCalendarCardFields {
public:
  // The task card's fields at the moment Now.
  static TPreviewCardValue Task(const TEventCardRow& Row, const WideString& FieldName, TDateTime Now);
  // The contact card's fields; ages and due texts count from Today's day.
  static TPreviewCardValue Contact(const TEventCardRow& Row, const WideString& FieldName, TDateTime Today);
  // A calendar user's and a journal entry's cards show their columns only.
  static TPreviewCardValue Column(const TEventCardRow& Row, const WideString& FieldName);
  // The finance card's fields; Lookup names the rows the transaction refers to.
  static TPreviewCardValue Finance(const TEventCardRow& Row, const WideString& FieldName, const TCardLookup& Lookup);

  // "Due today.", "Due tomorrow.", "Due in n days.", "Due yesterday.",
  // "Over by n days." for a date Days whole days from today.
  static WideString DueText(Integer Days);
  // The date moved into Today's year, counted in whole days from Today.
  static WideString DateDueText(TDateTime Date, TDateTime Today);
  // The table rows of a labelled list ("label TAB value" lines). Href is the
  // link target's prefix; nullptr gives bare values. Empty lists of Blank
  // kind give one row of blanks.
  static WideString ListRows(const WideString& List, const char16_t* Href, bool BlankRowWhenEmpty);
  // An amount in the system's currency format with 2 decimals.
  static WideString Money(double Amount);
};
