/*
 * Finds repeated rows by hash first and by bytes second. The caller sets the value of every
 * column, then calls CalcRowHash, then AddRow, which works on the hash last folded and the column
 * bytes last set; nothing is cleared between rows. Kept rows stand in one vector, and those that
 * share a hash are chained by index through a second vector of the same length.
 */
#include "engine/sql/algebra/RecordComparison.h"

#include <bit>

#include "engine/foundations/DataTypes.h"
#include "engine/foundations/EngineContainers.h"
#include "engine/foundations/ByteCodec.h"
#include "engine/foundations/EngineUtils.h"
#include "engine/foundations/ZDRException.h"
#include "engine/values/SQLDataTypes.h"
#include "engine/values/ZDRVariant.h"

namespace {

// The hash set's size parameter grows with the expected rows (a hundredth
// of them, at least 100); the set spreads them over 2^KeyBits slots.
Integer KeyBitsFor(Int64 ExpectedRows) {
  const Int64 size = ExpectedRows > 99 ? ExpectedRows / 100 : 100;
  // For 50,000 expected rows size is 500, its bit width 9 and the result 15; the limits 8 and 20
  // hold for tiny and huge estimates.
  const Integer bits = static_cast<Integer>(std::bit_width(static_cast<unsigned long long>(size))) + 6;
  return bits < 8 ? 8 : (bits > 20 ? 20 : bits);
}

void AppendInt32(std::string& Out, Integer Value) {
  const auto v = static_cast<Cardinal>(Value);
  for (int i = 0; i < 4; ++i) Out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

}  // namespace

std::string ValueBytes(const TZDRVariant& Value) {
  std::string out;
  out.push_back(static_cast<char>(Value.DataType()));
  if (Value.IsNull()) {
    out.push_back(1);
    return out;
  }
  out.push_back(0);
  // Text counts up to its end, as the value's hash does.
  Integer n = Value.DataSize();
  if (IsTextFieldType(Value.DataType()) && !IsBLOBFieldType(Value.DataType()))
    n = Value.GetDataLength() * TextCharSize(Value.DataType());
  AppendInt32(out, n);
  out.append(static_cast<const char*>(Value.Data()), static_cast<size_t>(n));
  return out;
}

TZDRRecordComparison::TZDRRecordComparison(Integer ColumnCount, Int64 ExpectedRows)
    : FColumnCount(ColumnCount < 0 ? 0 : ColumnCount),
      FColumnHashes(static_cast<size_t>(FColumnCount), 0),
      FColumnBytes(static_cast<size_t>(FColumnCount)),
      FHashes(std::make_unique<TZDRHashArray>(4, KeyBitsFor(ExpectedRows), 0, 4)) {}

TZDRRecordComparison::~TZDRRecordComparison() = default;

void TZDRRecordComparison::SetColumnHash(const TZDRVariant& Value, Integer ItemNo) {
  if (ItemNo < 0 || ItemNo >= FColumnCount)
    throw EZDRException::CreateFmt(11661, "Invalid item number - ItemNo = %d, ItemCount = %d", ItemNo, FColumnCount);
  FColumnHashes[static_cast<size_t>(ItemNo)] = Value.GetHash();
  FColumnBytes[static_cast<size_t>(ItemNo)] = ValueBytes(Value);
}

Cardinal TZDRRecordComparison::CalcRowHash() {
  // With no columns the hash is 0 and the row has no bytes, so AddRow accepts the first row and
  // rejects the rest.
  FRowHash = FColumnCount > 0 ? FColumnHashes[0] : 0;
  for (Integer i = 1; i < FColumnCount; ++i)
    FRowHash = CombineHash(FRowHash, FColumnHashes[static_cast<size_t>(i)], static_cast<Byte>(i));
  return FRowHash;
}

bool TZDRRecordComparison::AddRow() {
  std::string row;
  for (const std::string& bytes : FColumnBytes) {
    // The length in front keeps neighbouring columns from running together when the whole row is
    // compared as one string.
    AppendInt32(row, static_cast<Integer>(bytes.size()));
    row += bytes;
  }
  const auto key = static_cast<Integer>(FRowHash);
  const auto index = static_cast<Integer>(FRows.size());
  Byte data[4];
  PutInt32(data, index);
  if (FHashes->AddValue(key, data)) {
    FRows.push_back(std::move(row));
    FNextOfSameHash.push_back(-1);
    return true;
  }
  // The hash was seen: the row is new only when no kept row of that hash
  // has its values.
  const Integer head = GetInt32(FHashes->FindData(key));
  for (Integer i = head; i >= 0; i = FNextOfSameHash[static_cast<size_t>(i)])
    if (FRows[static_cast<size_t>(i)] == row) return false;
  FRows.push_back(std::move(row));
  // The new row goes in right behind the head, so the index stored in the hash set stays valid.
  // With head 0 and row 3 chained, adding row 7 gives 0, 7, 3, -1.
  FNextOfSameHash.push_back(FNextOfSameHash[static_cast<size_t>(head)]);
  FNextOfSameHash[static_cast<size_t>(head)] = index;
  return true;
}
