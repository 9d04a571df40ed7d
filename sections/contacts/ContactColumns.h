// How the Contacts columns encode dates, the card colour and the picture.
#pragma once

#include "platform/rtl/Types.h"
#include "platform/vcl/Graphics.h"  // TColor, clNone

// Birthday and Anniversary: a stored value not above 1 reads as no date (0).
TDateTime ContactDateFromColumn(TDateTime Stored);
// What is stored for a date: 0 for none and for any date on or before
// 30 December 1899 (a value below 1).
TDateTime ContactDateToColumn(TDateTime Date);

// flag5: clNone and a stored 0 both read as no colour, so black (0) comes
// back as none, as stored databases expect. No colour is written as clNone
// (536870911), any other colour as its value.
TColor ContactColorFromColumn(Integer Stored);

// ContactImage: a picture is a whole bitmap file; an empty BLOB means none.
bool ContactHasImage(const AnsiString& Blob);
