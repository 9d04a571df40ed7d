/*
 * Computes the dates behind the palette's cells. SetUp fixes a base day and today, and the hints
 * and highlight are worked out from those two.
 */
#include "sections/calendar/TaskDatePalette.h"

#include <cmath>

#include "platform/rtl/Numbers.h"
#include "platform/rtl/Unicode.h"

WideString TTaskDatePalette::Label() const { return FDue ? u"Adjust Due Date to:" : u"Adjust Start Date to:"; }

void TTaskDatePalette::SetUp(TDateTime TaskDate, TDateTime Today) {
  // Both dates are cut to whole days, which lets CellIsToday compare them for equality.
  FToday = std::floor(Today);
  FBase = TaskDate > 1 ? std::floor(TaskDate) : FToday;
  FReady = true;
}

WideString TTaskDatePalette::CellCaption(Integer Col, Integer Row) {
  return u"+" + UTF8Decode(IntToStr(CellDays(Col, Row)));
}

WideString TTaskDatePalette::CellHint(Integer Col, Integer Row) const {
  if (!FReady) return WideString();
  return UTF8Decode(FormatDateTime("dddddd", FBase + CellDays(Col, Row)));
}

bool TTaskDatePalette::CellIsToday(Integer Col, Integer Row) const noexcept {
  // With base 97 and today 100, column 2 of row 0 (+3) matches. A base of today or later matches
  // no cell, since cells start at +1.
  return FReady && FBase + CellDays(Col, Row) == FToday;
}

const std::vector<TTaskDatePalette::TButton>& TTaskDatePalette::Buttons() {
  static const std::vector<TButton> buttons = {
      {u"Today", 0}, {u"Tomorrow", 1}, {u"Today+7 Days", 7}, {u"Today+28 Days", 28}};
  return buttons;
}
