// The ORDER BY of a query's own result, done once after its rows are copied:
// one key per row (a collation key for a text, the stored bytes for any other
// value), one sort of the keys, and the order handed to the temporary table's
// records. A sort index on the result instead costs a tree search with a
// collation at every step for every row copied, which was the larger part of
// a big sorted query's time.
//
// The order is the one the result's sort index gives: column by column,
// nulls first, a descending column reversed (its nulls last), texts by the
// engine's collation (WideCompareStr / AnsiCompareStr, or the ...Text forms
// for a case-insensitive column), other values by CompareVariantsSign, and
// rows with equal keys in the order they were copied.
#pragma once

#include <vector>

#include "platform/rtl/Types.h"

class TZDRFieldDefs;
class TZDRTemporaryRecordManager;

// One ORDER BY column as the result table stores it.
struct TZDRResultSortColumn {
  Integer FieldNo = 0;  // in the table's fields: its null bit
  Integer Offset = 0;   // of the value in a record buffer
  Integer Size = 0;     // of the value's bytes
  Byte DataType = 0;    // base data type
  bool Descending = false;
  bool CaseInsensitive = false;
};

// Whether a field of this base data type can be a column of the sort (every
// type a key can be made of; not a BLOB).
bool CanSortResultColumn(Byte DataType) noexcept;

// The column of table field FieldNo of Fields; false (Column untouched) when
// there is no such field or its type cannot be sorted here.
bool ResultSortColumn(const TZDRFieldDefs& Fields, Integer FieldNo, bool Descending, bool CaseInsensitive,
                      TZDRResultSortColumn& Column);

// The order of the records: element i is the number of the record that comes
// i-th. Every record is read once (from memory or the overflow file); 10019
// "Error retreiving record" when one cannot be.
std::vector<Int64> SortedRecordOrder(TZDRTemporaryRecordManager& Records,
                                     const std::vector<TZDRResultSortColumn>& Columns);
