// TZDRAOUnion: UNION, INTERSECT and EXCEPT (MINUS) of the outputs of two
// SELECTs, each with or without ALL and CORRESPONDING [BY (columns)].
//
// Columns are paired left to right (or by name); the output takes each
// pair's name, table name and type from the left side. UNION reads the left
// child and then the right one; INTERSECT and EXCEPT hash the rows of one
// side (the other side) and test each row of the probe side against them,
// a hash match being confirmed by comparing the values of the two rows.
// Without ALL the output is made distinct as DISTINCT makes it.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/foundations/EngineContainers.h"
#include "engine/sql/algebra/ZDRAO.h"
#include "platform/db/DBTypes.h"

class TZDRFields;

// Values of TZDRAOUnion::Kind.
enum TZDRSetOperationKind : Byte { skUnion = 0, skIntersect = 1, skExcept = 2 };

// A column pair has no common type, or a type a set operation cannot keep.
constexpr Integer ZDRErrorSetColumnType = 30409;

class TZDRAOUnion : public TZDRAO {
public:
  // Distinct is True without ALL. CorrespondingBy (may be nullptr) names the
  // columns to pair: 10337 "Empty field list, item count = %d" when empty.
  // Without it the visible columns are paired by position, or by name with
  // Corresponding; 11985 and 11986 for a side without visible columns,
  // 10339 without a pair. A pair of types that cannot meet, or a memo, BLOB
  // or byte-string column in INTERSECT, EXCEPT or UNION ALL, raises 30409
  // naming the column.
  TZDRAOUnion(TZDRLocalSession* Session, TZDRFields* CorrespondingBy, bool Distinct, bool Corresponding, Byte Kind,
              std::unique_ptr<TZDRAO> Right, std::unique_ptr<TZDRAO> Left, TZDRSQLParams* Params);

  const char* ClassName() const override { return "TZDRAOUnion"; }

  void DoFirst() override;
  void DoNext() override;
  bool DoEof() override;
  Int64 DoGetRecordCount() override;

  Byte Kind = skUnion;
  // Per pair: the link in the left child and in the right child.
  TZDRIntegerArray LeftColumns{0, 10, 100};
  TZDRIntegerArray RightColumns{0, 10, 100};
  bool ReadingLeft = true;
  // INTERSECT and EXCEPT: the side whose rows are held, and the side whose
  // rows are tested.
  TZDRAO* OtherSide = nullptr;
  TZDRAO* ProbeSide = nullptr;

private:
  void MatchColumns(bool Corresponding, bool Distinct, TZDRFields* CorrespondingBy);
  void AddColumnPair(Integer LeftLink, Integer RightLink, bool Distinct);
  void ReadFromLeft();
  void ReadFromRight();
  // The row hash of Side's current row over the pairs (its columns
  // Columns), each value taken in the pair's common type; the values' bytes
  // go to Bytes.
  Cardinal RowHash(TZDRAO& Side, const TZDRIntegerArray& Columns, std::string& Bytes);
  void BuildOtherSideHashes();
  // The probe side's current row has a row of equal values on the other
  // side.
  bool IsRowInOtherSide();
  bool Qualifies();
  void SkipToQualifyingRow();

  // The common data type of each pair, in which its values are compared.
  std::vector<Byte> PairDataTypes;
  // The other side's rows by row hash, each by its bookmark.
  std::unordered_multimap<Cardinal, TBookmark> OtherSideRows;
  Int64 OtherSideCount = 0;
};
