/*
 * Writes a key for each record into one buffer, sorts small entries that point into it and returns
 * the record numbers in sorted order. AppendKey lays down the bytes that TKeyOrder walks, so the
 * two must change together: both visit the columns in the same order and step over the same
 * lengths. ResultSortColumn prepares the column descriptions that both rely on.
 */
#include "engine/sql/algebra/ResultRowSort.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/foundations/DataTypes.h"
#include "engine/foundations/EngineUtils.h"
#include "engine/foundations/ZDRException.h"
#include "engine/schema/MetaDefs.h"
#include "engine/storage/btree/BTreeKeys.h"
#include "engine/storage/temp/TemporaryRecordManager.h"
#include "engine/values/CompareValues.h"
#include "platform/rtl/CollationKeys.h"

namespace {

bool IsWideText(Byte DataType) noexcept { return DataType == dtWideChar || DataType == dtWideString; }
bool IsAnsiText(Byte DataType) noexcept { return DataType == dtChar || DataType == dtString; }

// A row's key, in the keys' one buffer: per column a null flag byte (1 =
// null) and, for a value, a text's collation key (its 4-byte length first)
// or the value's stored bytes.
struct TRowKey {
  Int64 Record;
  // An offset and not a pointer, because the key buffer can move in memory while later rows are
  // appended.
  std::size_t At;
};

// The text of a stored value: up to its terminator, never past its bytes.
std::size_t WideLength(const Byte* Value, Integer Size) {
  // Size is in bytes: a 10-byte field holding "ab" gives 2, and one with no terminator gives 5.
  const Integer units = Size / 2;
  for (Integer i = 0; i < units; ++i)
    if (Value[2 * i] == 0 && Value[2 * i + 1] == 0) return static_cast<std::size_t>(i);
  return static_cast<std::size_t>(units);
}

std::size_t AnsiLength(const Byte* Value, Integer Size) {
  const void* end = std::memchr(Value, 0, static_cast<std::size_t>(Size));
  return end != nullptr ? static_cast<std::size_t>(static_cast<const Byte*>(end) - Value)
                        : static_cast<std::size_t>(Size);
}

void AppendKey(const Byte* Record, const TZDRResultSortColumn& Column, std::string& Keys, std::u16string& Units) {
  if (GetBufferBit(static_cast<Cardinal>(Column.FieldNo), Record)) {
    // A null is its flag byte alone; no value bytes follow, and the comparison must not skip any.
    Keys.push_back('\1');
    return;
  }
  Keys.push_back('\0');
  const Byte* value = Record + Column.Offset;
  const bool wide = IsWideText(Column.DataType);
  if (!wide && !IsAnsiText(Column.DataType)) {
    Keys.append(reinterpret_cast<const char*>(value), static_cast<std::size_t>(Column.Size));
    return;
  }
  // The key's length is known only after it has been appended, so four bytes are held free here
  // and filled in below. The place is kept as an index since the appends can move the buffer.
  const std::size_t lengthAt = Keys.size();
  Keys.append(4, '\0');
  if (wide) {
    // The record's bytes need not be aligned for char16_t.
    Units.resize(WideLength(value, Column.Size));
    if (!Units.empty()) std::memcpy(Units.data(), value, Units.size() * 2);
    AppendWideSortKey(Units.data(), Units.size(), !Column.CaseInsensitive, Keys);
  } else {
    AppendAnsiSortKey(reinterpret_cast<const char*>(value), AnsiLength(value, Column.Size), !Column.CaseInsensitive,
                      Keys);
  }
  const auto length = static_cast<Cardinal>(Keys.size() - lengthAt - 4);
  std::memcpy(&Keys[lengthAt], &length, 4);
}

class TKeyOrder {
public:
  // Keeps a plain pointer into Keys, so the buffer must be complete before this object is made and
  // must not change while it is used.
  TKeyOrder(const std::string& Keys, const std::vector<TZDRResultSortColumn>& Columns)
      : FKeys(reinterpret_cast<const Byte*>(Keys.data())), FColumns(Columns) {}

  bool operator()(const TRowKey& A, const TRowKey& B) const {
    const Byte* a = FKeys + A.At;
    const Byte* b = FKeys + B.At;
    for (const TZDRResultSortColumn& c : FColumns) {
      const bool nullA = *a++ != 0;
      const bool nullB = *b++ != 0;
      Integer r = 0;
      if (nullA || nullB) {
        // When just one side is null the comparison ends on this column, so it does not matter
        // that a and b are no longer in step. When both are null, both already stand at the next
        // column's flag.
        r = nullA == nullB ? 0 : nullA ? -1 : 1;
      } else if (IsWideText(c.DataType) || IsAnsiText(c.DataType)) {
        Cardinal la = 0;
        Cardinal lb = 0;
        std::memcpy(&la, a, 4);
        std::memcpy(&lb, b, 4);
        a += 4;
        b += 4;
        const int m = std::memcmp(a, b, std::min(la, lb));
        // If the shorter key is the beginning of the longer one, the shorter comes first: lengths
        // 3 and 5 with three equal bytes give -1.
        r = m != 0 ? (m < 0 ? -1 : 1) : la == lb ? 0 : la < lb ? -1 : 1;
        a += la;
        b += lb;
      } else {
        // CompareFixedKeyPart sets r for the types it handles; when it returns false, the general
        // value comparison decides.
        if (!CompareFixedKeyPart(a, b, c.DataType, r))
          r = CompareVariantsSign(a, b, c.DataType, c.DataType, false, false, -1, c.CaseInsensitive, 0);
        a += c.Size;
        b += c.Size;
      }
      // Equal columns fall through to the next one, so neither direction ever reports a row as
      // less than its equal, which std::sort requires.
      if (r != 0) return c.Descending ? r > 0 : r < 0;
    }
    // Equal keys keep the order the rows came in.
    return A.Record < B.Record;
  }

private:
  const Byte* FKeys;
  const std::vector<TZDRResultSortColumn>& FColumns;
};

}  // namespace

bool CanSortResultColumn(Byte DataType) noexcept {
  return DataType != dtUnknown && !IsBLOBFieldType(DataType);
}

bool ResultSortColumn(const TZDRFieldDefs& Fields, Integer FieldNo, bool Descending, bool CaseInsensitive,
                      TZDRResultSortColumn& Column) {
  if (FieldNo < 0 || FieldNo >= Fields.Count()) return false;
  const TZDRFieldDef& field = *Fields.GetFieldDef(FieldNo);
  // Column is filled only after the last check has passed. A field without bytes is refused, as a
  // key copies or scans Size bytes.
  if (!CanSortResultColumn(field.DataType) || field.BufferSize <= 0) return false;
  Column.FieldNo = FieldNo;
  Column.Offset = field.BufferOffset;
  Column.Size = field.BufferSize;
  Column.DataType = field.DataType;
  Column.Descending = Descending;
  Column.CaseInsensitive = CaseInsensitive;
  return true;
}

std::vector<Int64> SortedRecordOrder(TZDRTemporaryRecordManager& Records,
                                     const std::vector<TZDRResultSortColumn>& Columns) {
  const Int64 count = Records.RecordCount;
  std::vector<TRowKey> rows;
  rows.reserve(static_cast<std::size_t>(count));
  std::string keys;
  std::u16string units;
  std::vector<Byte> record(static_cast<std::size_t>(Records.RecordSize));
  // A key reads the null bits and its columns' bytes: each record is
  // decoded only as far as the last of them.
  Integer needed = 0;
  // A value at offset 20 of 4 bytes in field 9 needs max(24, 2) = 24 bytes; for field 200 the null
  // bit lies in byte 25, so at least 26 are needed.
  for (const TZDRResultSortColumn& c : Columns) needed = std::max({needed, c.Offset + c.Size, c.FieldNo / 8 + 1});
  for (Int64 n = 0; n < count; ++n) {
    if (!Records.ReadRecordAt(record.data(), n, needed)) throw EZDRException(10019, "Error retreiving record");
    rows.push_back(TRowKey{n, keys.size()});
    for (const TZDRResultSortColumn& c : Columns) AppendKey(record.data(), c, keys, units);
  }
  // std::sort is not stable by itself; the record number that TKeyOrder compares last makes the
  // order of equal keys certain.
  std::sort(rows.begin(), rows.end(), TKeyOrder(keys, Columns));
  std::vector<Int64> order;
  order.reserve(rows.size());
  for (const TRowKey& row : rows) order.push_back(row.Record);
  return order;
}
