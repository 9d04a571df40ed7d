// The record copy from any dataset into an engine table, which import,
// restructure, compaction and the SQL layer share.
#pragma once

#include <vector>

#include "engine/components/Database.h"
#include "platform/rtl/Types.h"

class TDataSet;
class TZDRTable;

// Appends every record of Source to the open Dest, field by field for the
// fields both have by name. Record problems do not raise: each goes into
// ErrorLog and the copy goes on (a field that cannot be copied is left null,
// a record that cannot be posted is left out); only a failing move to the
// next record stops the copy. For import, restructure and repair the copied
// auto-increment values are kept and each sequence then continues after the
// highest value copied (the lowest for a negative increment).
//
// Progress goes to Source's OnProgress when ProgressOnSource and Source is a
// table, else to Dest's: 0 first, then at most once per whole percent, 100
// at the end. A stop asked for at 0 leaves ErrorLog "Operation aborted" and
// copies nothing; one asked for later adds "\r\nOperation aborted".
// Afterwards Source stands on the record it stood on before.
//
// With DestFieldNames, Source's field i goes into Dest's field named
// DestFieldNames[i] instead (INSERT ... SELECT with a column list).
void CopyDataSetToTable(TDataSet& Source, TZDRTable& Dest, bool ProgressOnSource, WideString& ErrorLog,
                        TZDRTableOperation Operation, const std::vector<WideString>* DestFieldNames = nullptr);
