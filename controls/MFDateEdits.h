// A date (or date and time) edit that can be empty, and a time-of-day edit.
// Both are text edits of the Plix family: the text is the value in the
// user's formats, so an empty box is a real state ("no date"), which a
// picker cannot show. Text that does not read as a date or time reads as no
// value, and IsValid tells the caller so.
#pragma once

#include "controls/MFEdit.h"

class TMFNullDateEdit : public TMFEdit {
  VX_CLASS(TMFNullDateEdit, TMFEdit)
  explicit TMFNullDateEdit(TComponent* AOwner);

  // With the time of day too ("ddddd t"), else the date alone ("ddddd").
  bool ShowsTime() const noexcept { return FShowsTime; }
  void SetShowsTime(bool Value);
  // 0 for an empty box or text that is no date; a value of 1 or less (the
  // first day of the calendar and before) also counts as no date.
  TDateTime Value() const;
  void SetValue(TDateTime Value);
  bool IsNull() const { return Value() <= 1; }
  // False for text that is not empty and reads as no date.
  bool IsValid() const;
  void SetToday();
  void SetNow();

private:
  bool FShowsTime = false;
};

class TMFTimeEdit : public TMFEdit {
  VX_CLASS(TMFTimeEdit, TMFEdit)
  explicit TMFTimeEdit(TComponent* AOwner);

  // "hh:nn" on the 24-hour clock, else "h:nn AM/PM".
  bool Use24Hour() const noexcept { return FUse24Hour; }
  void SetUse24Hour(bool Value);
  // The time of day as the fraction of a day; the last valid value while
  // the text does not read as a time.
  TDateTime Time() const;
  void SetTime(TDateTime Value);
  bool IsValid() const;

private:
  bool FUse24Hour = true;
  TDateTime FTime = 0;
};
