/*
 * Two edits whose text is the value: reading parses the box, writing formats into it. Changing a
 * format therefore means reading under the old setting, switching, and writing back.
 */
#include "controls/MFDateEdits.h"

#include <cmath>

#include "platform/rtl/DateTime.h"
#include "platform/rtl/Strings.h"

namespace {

AnsiString TrimmedText(const TCustomEdit& Edit) { return Trim(WideToAnsi(Edit.Text())); }

}  // namespace

TMFNullDateEdit::TMFNullDateEdit(TComponent* AOwner) : TMFEdit(AOwner) { SetFirstCharUpperCase(false); }

// The value is read before the flag changes, because Value() drops the time of day while the flag
// is off. Switching the time off loses it for good.
void TMFNullDateEdit::SetShowsTime(bool Value) {
  const TDateTime current = this->Value();
  FShowsTime = Value;
  SetValue(current);
}

TDateTime TMFNullDateEdit::Value() const {
  const AnsiString text = TrimmedText(*this);
  if (text.empty()) return 0;
  TDateTime value = 0;
  // Date with time is tried first, then the date alone. Without ShowsTime 45000.75 is cut to
  // 45000.
  if (!TryStrToDateTime(text, value) && !TryStrToDate(text, value)) return 0;
  if (!FShowsTime) value = std::floor(value);
  return value > 1 ? value : 0;
}

void TMFNullDateEdit::SetValue(TDateTime Value) {
  if (Value <= 1) {
    SetText(WideString());
    return;
  }
  SetText(AnsiToWide(FormatDateTime(FShowsTime ? "ddddd t" : "ddddd", Value)));
}

bool TMFNullDateEdit::IsValid() const { return TrimmedText(*this).empty() || Value() > 1; }

void TMFNullDateEdit::SetToday() { SetValue(Date()); }

void TMFNullDateEdit::SetNow() { SetValue(FShowsTime ? Now() : Date()); }

TMFTimeEdit::TMFTimeEdit(TComponent* AOwner) : TMFEdit(AOwner) {
  SetFirstCharUpperCase(false);
  SetTime(0);
}

void TMFTimeEdit::SetUse24Hour(bool Value) {
  const TDateTime current = Time();
  FUse24Hour = Value;
  SetTime(current);
}

TDateTime TMFTimeEdit::Time() const {
  TDateTime value = 0;
  // The text wins when it parses; FTime only stands in for unreadable text. Seconds given to
  // SetTime are thus not read back, since neither format shows them.
  if (!TryStrToTime(TrimmedText(*this), value)) return FTime;
  return value - std::floor(value);
}

void TMFTimeEdit::SetTime(TDateTime Value) {
  // Only the fraction of the day is kept: 2.75 becomes 0.75, shown as 18:00.
  FTime = Value - std::floor(Value);
  SetText(AnsiToWide(FormatDateTime(FUse24Hour ? "hh:nn" : "h:nn AM/PM", FTime)));
}

bool TMFTimeEdit::IsValid() const {
  TDateTime value = 0;
  return TryStrToTime(TrimmedText(*this), value);
}
