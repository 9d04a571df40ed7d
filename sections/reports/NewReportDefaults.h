// The starting definition of a new report, per source table: its name,
// title, sort column, a few data columns and, for some tables, page header
// and footer texts and start and end texts. Only these keys are written;
// every other setting reads the file's defaults.
#pragma once

#include "platform/rtl/Types.h"

class TReportSettingsFile;

// Writes the starting keys of report Number for that table into File (the
// report's section and its column sections; not NumOfReports). Nothing is
// written for a code of no table.
void WriteNewReportDefaults(TReportSettingsFile& File, Integer Number, Integer TableKind);
