/*
 * Turns a contact row into what the list shows: cell texts, sort order, balloon text and
 * background colour. The column number ties it together, as the column table, the field lookups
 * and the switches for day counts all use the same numbering. SetContactDayCounts has to fill a
 * row before its due and age columns are shown or compared, and TContactExtraLabels::Take before
 * its custom-field columns are. Display and sorting then read the row without changing it.
 */
#include "sections/contacts/ContactListRows.h"

#include <algorithm>
#include <cmath>

#include "controls/PlixControls.h"
#include "datamodule/utils/vx_utils.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Numbers.h"
#include "sections/contacts/ContactListText.h"
#include "shell/MiniBarDrawing.h"

namespace {

// The position in this table is the column number. Inserting or moving a line means renumbering
// TextField, DateField, IsDateColumn, the switches in ContactCellText and CompareContactRows, and
// ContactFirstExtraColumn.
constexpr TContactColumn Columns[ContactListColumnCount] = {
    {u"", u"Flag Marker", 20, true, false},
    {u"File As", u"", 150, true, false},
    {u"Company Name", u"", 150, false, false},
    {u"Telephone number", u"PrimaryTelephoneNumber", 100, true, false},
    {u"Web Page", u"PrimaryURL", 150, true, false},
    {u"Email Address", u"PrimaryMailAddress", 150, true, false},
    {u"Full Name", u"", 150, false, false},
    {u"Title", u"", 50, false, false},
    {u"First Name", u"", 50, false, false},
    {u"Initials", u"", 50, false, false},
    {u"Last Name", u"", 50, false, false},
    {u"Middle Name", u"", 50, false, false},
    {u"Suffix", u"", 50, false, false},
    {u"Network Address", u"", 50, false, false},
    {u"Department", u"", 50, false, false},
    {u"Office Location", u"", 50, false, false},
    {u"Profession", u"", 50, false, false},
    {u"NickName", u"", 50, false, false},
    {u"Spouse", u"", 50, false, false},
    {u"Manager's Name", u"", 50, false, false},
    {u"Assistant's Name", u"", 50, false, false},
    {u"Anniversary (This Year)", u"", 50, false, true},
    {u"Anniversary Date", u"", 50, false, true},
    {u"Anniversary Due", u"", 50, false, true},
    {u"Birthday (This Year)", u"", 50, false, true},
    {u"Age Today", u"", 50, false, true},
    {u"Birth date", u"", 50, false, true},
    {u"Birthday Due", u"", 50, false, true},
    {u"Business Street", u"", 50, false, false},
    {u"Business City", u"", 50, false, false},
    {u"Business State", u"", 50, false, false},
    {u"Business Postal Code", u"", 50, false, false},
    {u"Business Country", u"", 50, false, false},
    {u"Home Street", u"", 50, false, false},
    {u"Home City", u"", 50, false, false},
    {u"Home State", u"", 50, false, false},
    {u"Home Postal Code", u"", 50, false, false},
    {u"Home Country", u"", 50, false, false},
    {u"Other Street", u"", 50, false, false},
    {u"Other City", u"", 50, false, false},
    {u"Other State", u"", 50, false, false},
    {u"Other Postal Code", u"", 50, false, false},
    {u"Other Country", u"", 50, false, false},
    {u"Extra 1", u"", 50, false, false},
    {u"Extra 2", u"", 50, false, false},
    {u"Extra 3", u"", 50, false, false},
    {u"Extra 4", u"", 50, false, false},
    {u"Extra 5", u"", 50, false, false},
    {u"Extra 6", u"", 50, false, false},
    {u"Extra 7", u"", 50, false, false},
    {u"Extra 8", u"", 50, false, false},
    {u"Extra 9", u"", 50, false, false},
    {u"Extra 10", u"", 50, false, false},
    {u"Created On", u"", 50, false, false},
    {u"Modified On", u"", 50, false, false},
    {u"Job Title", u"", 50, true, false},
};

// The text field behind a text column; nullptr for the date and day-count
// columns and column 0.
const WideString* TextField(const TContactRow& R, Integer Column) {
  switch (Column) {
    case 1: return &R.FileAs;
    case 2: return &R.CompanyName;
    case 3: return &R.PrimaryTelephoneNumber;
    case 4: return &R.PrimaryURL;
    case 5: return &R.PrimaryEmailAddress;
    case 6: return &R.FullName;
    case 7: return &R.Title;
    case 8: return &R.FirstName;
    case 9: return &R.Initials;
    case 10: return &R.LastName;
    case 11: return &R.MiddleName;
    case 12: return &R.Suffix;
    case 13: return &R.ComputerNetworkName;
    case 14: return &R.Department;
    case 15: return &R.OfficeLocation;
    case 16: return &R.Profession;
    case 17: return &R.NickName;
    case 18: return &R.Spouse;
    case 19: return &R.ManagerName;
    case 20: return &R.AssistantName;
    case 28: return &R.BusinessAddressStreet;
    case 29: return &R.BusinessAddressCity;
    case 30: return &R.BusinessAddressState;
    case 31: return &R.BusinessAddressPostalCode;
    case 32: return &R.BusinessAddressCountry;
    case 33: return &R.HomeAddressStreet;
    case 34: return &R.HomeAddressCity;
    case 35: return &R.HomeAddressState;
    case 36: return &R.HomeAddressPostalCode;
    case 37: return &R.HomeAddressCountry;
    case 38: return &R.OtherAddressStreet;
    case 39: return &R.OtherAddressCity;
    case 40: return &R.OtherAddressState;
    case 41: return &R.OtherAddressPostalCode;
    case 42: return &R.OtherAddressCountry;
    case 55: return &R.JobTitle;
    default:
      // Custom-field columns map by offset: column 45 is Extra[2], captioned "Extra 3" in the
      // table.
      if (Column >= ContactFirstExtraColumn && Column < ContactFirstExtraColumn + ContactExtraColumnCount)
        return &R.Extra[Column - ContactFirstExtraColumn];
      return nullptr;
  }
}

// The date behind a date column; 0 for other columns.
TDateTime DateField(const TContactRow& R, Integer Column) {
  switch (Column) {
    case 21: return R.AnniversaryThisYear;
    case 22: return R.Anniversary;
    case 24: return R.BirthdayThisYear;
    case 26: return R.Birthday;
    case 53: return R.CreationTime;
    case 54: return R.LastModificationTime;
    default: return 0;
  }
}

bool IsDateColumn(Integer Column) {
  // Has to name the same columns as DateField, whose 0 cannot tell an unset date from a column
  // that holds no date.
  return Column == 21 || Column == 22 || Column == 24 || Column == 26 || Column == 53 || Column == 54;
}

WideString DecimalText(Int64 Value) { return UTF8Decode(IntToStr(Value)); }

// Drops the time of day, so differences count calendar days: 45000.75 becomes 45000.
Integer WholeDays(TDateTime Value) { return static_cast<Integer>(std::floor(Value)); }

// Compares instead of subtracting, so dates that differ by only part of a day still get an order
// and large values cannot overflow.
template <typename T>
Integer Order(T A, T B) {
  return A < B ? -1 : (B < A ? 1 : 0);
}

}  // namespace

const TContactColumn& ContactColumn(Integer Column) {
  // Out-of-range numbers are clamped, so -1 yields column 0 and 60 yields column 55.
  return Columns[std::clamp(Column, 0, ContactListColumnCount - 1)];
}

WideString ContactExtraCaption(Integer Index) { return u"extra " + DecimalText(Index + 1); }

WideString ContactDueText(Integer Days) {
  if (Days == 0) return u"Due today.";
  if (Days == 1) return u"Due tomorrow.";
  if (Days >= 2) return u"Due in " + DecimalText(Days) + u" days.";
  if (Days == -1) return u"Due yesterday.";
  // Widened before negating, because the smallest Integer has no positive counterpart. Only -2 and
  // below get here: -3 gives "Over by 3 days."
  return u"Over by " + DecimalText(-static_cast<Int64>(Days)) + u" days.";
}

TDateTime ContactDateInYear(Word Year, TDateTime Date) {
  if (Date <= 1) return 0;
  Word y = 0, m = 0, d = 0;
  DecodeDate(Date, y, m, d);
  // TryEncodeDate would refuse 29 February in a common year and the result would be 0. A date of
  // 29 February 1988 becomes 1 March in 2023 but stays 29 February in 2024.
  if (m == 2 && d == 29 && !IsLeapYear(Year)) {
    m = 3;
    d = 1;
  }
  TDateTime moved = 0;
  if (!TryEncodeDate(Year, m, d, moved)) return 0;
  // The time of day stays as stored.
  return moved + (Date - std::floor(Date));
}

void SetContactDayCounts(TContactRow& Row, TDateTime Today) {
  Word year = 0, month = 0, day = 0;
  DecodeDate(Today, year, month, day);
  const Integer today = WholeDays(Today);
  // Reset first, so a row counted before keeps no old results once its anniversary or birthday has
  // been cleared.
  Row.AnniversaryThisYear = 0;
  Row.AnniversaryDue = 0;
  Row.BirthdayThisYear = 0;
  Row.BirthdayDue = 0;
  Row.BirthDays = 0;
  if (Row.Anniversary > 1) {
    Row.AnniversaryThisYear = ContactDateInYear(year, Row.Anniversary);
    // Stays within Today's year and does not roll over to the next: for 10 June, the count is 3 on
    // 7 June and -2 on 12 June.
    Row.AnniversaryDue = WholeDays(Row.AnniversaryThisYear) - today;
  }
  if (Row.Birthday > 1) {
    Row.BirthdayThisYear = ContactDateInYear(year, Row.Birthday);
    Row.BirthdayDue = WholeDays(Row.BirthdayThisYear) - today;
    // Taken from the birth date itself, not this year's birthday, so someone born 20000 days ago
    // gets -20000.
    Row.BirthDays = WholeDays(Row.Birthday) - today;
  }
}

WideString ContactCellText(const TContactRow& Row, Integer Column, TDateTime Today) {
  if (Column == 0) return Row.FlagName;
  if (const WideString* text = TextField(Row, Column)) return *text;
  if (IsDateColumn(Column)) {
    const TDateTime date = DateField(Row, Column);
    return date > 1 ? UTF8Decode(DateTimeToShortText(date)) : WideString();
  }
  switch (Column) {
    case 23: return Row.Anniversary > 1 ? ContactDueText(Row.AnniversaryDue) : WideString();
    // The age is worked out from Today at each call, whereas the due texts use the stored counts;
    // these need SetContactDayCounts again when the day changes.
    case 25: return Row.Birthday > 1 ? UTF8Decode(AgeTextBetween(Row.Birthday, Today)) : WideString();
    case 27: return Row.Birthday > 1 ? ContactDueText(Row.BirthdayDue) : WideString();
    default: return WideString();
  }
}

namespace {

// Folds only ASCII letters, 'a' (97) to 'A' (65); accented letters keep their code, so "é" and "É"
// sort apart.
char16_t FoldContactChar(char16_t C) { return C >= u'a' && C <= u'z' ? static_cast<char16_t>(C - 32) : C; }

}  // namespace

bool ContactSortKey(const TContactRow& Row, Integer Column, WideString& Key) {
  const WideString* text = Column == 0 ? &Row.FlagName : TextField(Row, Column);
  if (text == nullptr) return false;
  // Folding is one unit for one unit, so the key has the length of the text and any earlier
  // content of Key is overwritten. It must stay the same folding as in CompareContactText, or
  // sorting by keys would differ from comparing rows.
  Key.resize(text->size());
  std::transform(text->begin(), text->end(), Key.begin(), FoldContactChar);
  return true;
}

Integer CompareContactText(const WideString& A, const WideString& B) {
  const auto fold = FoldContactChar;
  const std::size_t n = std::min(A.size(), B.size());
  for (std::size_t i = 0; i < n; ++i) {
    const char16_t a = fold(A[i]);
    const char16_t b = fold(B[i]);
    // Letters compare as capitals (65 to 90), so an underscore (95) sorts after them.
    if (a != b) return a < b ? -1 : 1;
  }
  return Order(A.size(), B.size());
}

Integer CompareContactRows(const TContactRow& A, const TContactRow& B, Integer Column) {
  if (Column == 0) return CompareContactText(A.FlagName, B.FlagName);
  // Whether TextField returns null depends only on the column, so a field found for A is also
  // there for B.
  if (const WideString* a = TextField(A, Column)) return CompareContactText(*a, *TextField(B, Column));
  if (IsDateColumn(Column)) return Order(DateField(A, Column), DateField(B, Column));
  switch (Column) {
    case 23: return Order(A.AnniversaryDue, B.AnniversaryDue);
    // Ascending order puts the oldest first, as their counts are the most negative; rows without a
    // birthday hold 0 and follow all past births.
    case 25: return Order(A.BirthDays, B.BirthDays);
    case 27: return Order(A.BirthdayDue, B.BirthdayDue);
    default: return 0;
  }
}

void TContactExtraLabels::Take(TContactRow& Row) {
  for (TContactListEntry& entry : ReadContactListText(Row.ExtraFields)) {
    if (entry.Label.empty()) continue;
    // The label's position picks the column, so one object has to serve all rows of a fill. If the
    // first row brings "Height" and "Weight", a later row with only "Weight" still fills Extra[1].
    // The match is exact, so "height" would take a column of its own.
    auto at = std::find(FLabels.begin(), FLabels.end(), entry.Label);
    if (at == FLabels.end()) {
      // Once ten labels are known, a new one gets no column, but the loop goes on because later
      // entries may carry known labels.
      if (FLabels.size() >= static_cast<std::size_t>(ContactExtraColumnCount)) continue;
      at = FLabels.insert(FLabels.end(), entry.Label);
    }
    // When a label occurs twice in one row, the later value wins.
    Row.Extra[at - FLabels.begin()] = std::move(entry.Value);
  }
}

WideString ContactAddressText(const WideString& Street, const WideString& City, const WideString& State,
                              const WideString& PostalCode, const WideString& Country) {
  WideString text;
  for (const WideString* part : {&Street, &City, &State, &PostalCode, &Country})
    if (!part->empty()) text += *part + u"\r\n";
  return text;
}

WideString ContactFlagBalloonText(const WideString& FlagName) {
  if (FlagName.empty()) return WideString();
  // "R&amp;D" comes out as "RandD", since no spaces are added. The line breaks appended here go
  // again in the Trim below.
  const WideString text = StringReplace(u"Flagged as " + FlagName + u"\r\n\r\n", u"&amp;", u"and", rfReplaceAll);
  return Trim(WrapBalloonText(text, 90));
}

TColor ContactRowBackground(Integer RowColor, bool Alternate, bool Hot, bool OddRow, Integer Tint, TColor Window,
                            TColor Base) {
  // Without alternate colours neither the mouse nor the odd row matters; with them RowColor is
  // ignored.
  if (!Alternate) {
    const TColor colour = static_cast<TColor>(RowColor);
    return colour == 0 || colour == clNone || colour == clWindow ? Window : colour;
  }
  // Tested before the odd row, so the row under the mouse shows Base whatever its position.
  if (Hot) return Base;
  return OddRow ? ShiftColor(Window, Tint) : Window;
}
