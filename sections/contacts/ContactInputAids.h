// The contact editor's input aids without the window: the title, suffix
// and country lists, splitting a pasted name, pasting an address, the due
// and age texts of the two dates, and the size a picture is fitted to.
#pragma once

#include <vector>

#include "datamodule/utils/vx_utils.h"  // TplixPersonName
#include "platform/rtl/Types.h"

const std::vector<WideString>& BuiltInTitlePrefixes();
const std::vector<WideString>& BuiltInNameSuffixes();
const std::vector<WideString>& ContactCountries();
extern const char* const TitlePrefixesFileName;
extern const char* const NameSuffixesFileName;

// The lines of FileName in DefaultsFolder when that file exists and can be
// read, else BuiltIn.
std::vector<WideString> ReadContactListFile(const AnsiString& DefaultsFolder, const char* FileName,
                                            const std::vector<WideString>& BuiltIn);

// "Smart Paste Full Name": the clipboard's text split into the name parts
// with the editor's lists; false (Name untouched) when the trimmed text is
// empty.
bool SplitPastedName(const WideString& Text, const std::vector<WideString>& Titles,
                     const std::vector<WideString>& Suffixes, TplixPersonName& Name);

// One address page's five fields.
struct TContactAddress {
  WideString Street;
  WideString City;
  WideString State;
  WideString PostCode;
  WideString Country;
  bool operator==(const TContactAddress&) const = default;
  // The five joined and trimmed are empty.
  bool IsEmpty() const;
  // The five joined by CR LF, as "Copy Full Address" puts them on the
  // clipboard.
  WideString Text() const;
};

// "Paste Address" from the clipboard's text: its lines from the last to the
// first fill Country, Post Code, State/Area and City, the first of them still
// empty; once all four hold text each further line goes in front of the
// Street, joined by CR LF.
TContactAddress AddressFromPastedText(const WideString& Text);

// This year's occurrence of a date's day and month; 29 February falls on
// 1 March in a year without it.
TDateTime OccurrenceInYear(TDateTime Date, Word Year);
// "Due today.", "Due tomorrow.", "Due in N days.", "Due yesterday." or
// "Over by N days." of this year's occurrence of Date seen on Today.
WideString ContactDueText(TDateTime Date, TDateTime Today);
// "Age: " and the age text, ". " and the zodiac sign for a birth date; the
// anniversary text for an anniversary.
WideString ContactAgeText(TDateTime Date, bool BirthDate);

// The size a picture of W by H is scaled to so that it fits 55 by 75.
void FitImageBox(Integer& Width, Integer& Height);
// Whether a picture of that size is replaced by a scaled copy.
bool ContactImageNeedsScaling(Integer Width);
