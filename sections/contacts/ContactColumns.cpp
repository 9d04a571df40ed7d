/*
 * Converts stored contact values to the ones the program works with and back, without state or
 * range errors.
 */
#include "sections/contacts/ContactColumns.h"

TDateTime ContactDateFromColumn(TDateTime Stored) { return Stored > 1 ? Stored : 0; }

TDateTime ContactDateToColumn(TDateTime Date) { return Date >= 1 ? Date : 0; }

TColor ContactColorFromColumn(Integer Stored) { return Stored == 0 ? clNone : Stored; }

bool ContactHasImage(const AnsiString& Blob) { return !Blob.empty(); }
