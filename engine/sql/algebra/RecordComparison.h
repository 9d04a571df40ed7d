// TZDRRecordComparison: the duplicate-row detector of DISTINCT. A row is
// described by one value per column; its 32-bit row hash folds the column
// hashes position by position. Rows whose hashes differ are different; rows
// whose hashes are equal are the same row only when their values are equal
// too, so that two different rows that happen to hash alike both stay.
//
// The values of every accepted row are kept (in a compact byte form) for
// that comparison, as long as the detector lives.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/Types.h"

class TZDRHashArray;
class TZDRVariant;

class TZDRRecordComparison {
public:
  // The hash set is sized from the expected row count.
  TZDRRecordComparison(Integer ColumnCount, Int64 ExpectedRows);
  ~TZDRRecordComparison();
  TZDRRecordComparison(const TZDRRecordComparison&) = delete;
  TZDRRecordComparison& operator=(const TZDRRecordComparison&) = delete;

  // Takes the value of column ItemNo of the row being tested (its hash and
  // its bytes). 11661 "Invalid item number - ItemNo = %d, ItemCount = %d"
  // outside 0 .. ColumnCount - 1.
  void SetColumnHash(const TZDRVariant& Value, Integer ItemNo);
  // Folds the column hashes: the hash of column 0, then each next column's
  // with CombineHash and its position.
  Cardinal CalcRowHash();
  // Adds the row; False when a row with the same values was added before.
  bool AddRow();

  Integer ColumnCount() const noexcept { return FColumnCount; }
  Cardinal RowHash() const noexcept { return FRowHash; }

private:
  Integer FColumnCount;
  Cardinal FRowHash = 0;
  std::vector<Cardinal> FColumnHashes;
  std::vector<std::string> FColumnBytes;
  // Slot data: the first kept row of each hash.
  std::unique_ptr<TZDRHashArray> FHashes;
  // The kept rows, and for each the next kept row of the same hash (-1).
  std::vector<std::string> FRows;
  std::vector<Integer> FNextOfSameHash;
};

// The bytes that make a value equal to another: its data type, whether it
// is null, and its data (text up to its length).
std::string ValueBytes(const TZDRVariant& Value);
