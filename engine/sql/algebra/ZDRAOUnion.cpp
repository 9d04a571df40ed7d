/*
 * Performs a set operation on two child operators without copying rows itself: each output link is
 * pointed at a field of one child and re-pointed when the rows have to come from the other. The
 * constructor pairs the columns, which fixes the links and the common types for good. DoFirst
 * rewinds both children and, for INTERSECT and EXCEPT, builds the hash table that DoNext then
 * relies on. From then on the cursor of one child is the position of the whole operator.
 */
#include "engine/sql/algebra/ZDRAOUnion.h"

#include <algorithm>

#include "engine/components/ZDRDataSet.h"
#include "engine/foundations/DataTypes.h"
#include "engine/foundations/EngineUtils.h"
#include "engine/foundations/ZDRException.h"
#include "engine/sql/SelectList.h"
#include "engine/sql/algebra/RecordComparison.h"
#include "engine/values/Casts.h"
#include "engine/values/ZDRVariant.h"
#include "platform/rtl/Numbers.h"

namespace {

bool SameUnionName(const WideString& A, const WideString& B) { return ZDRWideUpperCase(A) == ZDRWideUpperCase(B); }

const char* KindName(Byte Kind) {
  switch (Kind) {
    case skIntersect: return "INTERSECT";
    case skExcept: return "EXCEPT";
    default: return "UNION";
  }
}

// The types above TimeStamp: byte strings, BLOBs and memos.
bool IsLargeFieldType(Byte FieldType) { return FieldType > aftTimeStamp; }

}  // namespace

TZDRAOUnion::TZDRAOUnion(TZDRLocalSession* Session, TZDRFields* CorrespondingBy, bool Distinct, bool Corresponding,
                         Byte SetKind, std::unique_ptr<TZDRAO> RightChild, std::unique_ptr<TZDRAO> LeftChild,
                         TZDRSQLParams* Params)
    : TZDRAO(Session, Params, WideString(), WideString(), WideString(), std::move(RightChild), std::move(LeftChild)),
      Kind(SetKind) {
  Materialized = false;
  LeftIsNull = false;
  RightIsNull = false;
  ReadingLeft = true;
  MatchColumns(Corresponding, Distinct, CorrespondingBy);
  if (Distinct) RequestDistinct();
}

// ---- columns -------------------------------------------------------------------------

void TZDRAOUnion::MatchColumns(bool Corresponding, bool Distinct, TZDRFields* CorrespondingBy) {
  // A listed name that either side lacks is skipped without an error. With BY (a, b, c) and no b
  // on the right, the pairs are a and c; only an empty result raises 10339 below.
  if (CorrespondingBy != nullptr) {
    if (CorrespondingBy->Count() == 0)
      throw EZDRException::CreateFmt(10337, "Empty field list, item count = %d", CorrespondingBy->Count());
    const auto find = [](TZDRAO& Child, const WideString& Name) {
      for (Integer i = 0; i < Child.LinkCount(); ++i)
        if (!Child.Links[static_cast<size_t>(i)].Hidden && SameUnionName(Child.GetDisplayName(i), Name)) return i;
      return Integer(-1);
    };
    for (Integer i = 0; i < CorrespondingBy->Count(); ++i) {
      const WideString& name = CorrespondingBy->Items(i).FieldName;
      const Integer l = find(*Left, name), r = find(*Right, name);
      if (l >= 0 && r >= 0) AddColumnPair(l, r, Distinct);
    }
  } else {
    // Puts the operator's address into the error text as eight hex digits, keeping the low 32 bits
    // of it.
    const auto identity = [](const TZDRAO& Child) {
      return IntToHex(static_cast<Cardinal>(reinterpret_cast<std::uintptr_t>(&Child)), 8);
    };
    if (Left->VisibleColumns.Count() == 0)
      throw EZDRException::CreateFmt(
          11985, "Error in executing SELECT statement (UnionType = %d): ClassName = %s, LeftAO.ClassName = %s, LeftAO = %s",
          Integer(Kind), AnsiString(ClassName()), AnsiString(Left->ClassName()), identity(*Left));
    if (Right->VisibleColumns.Count() == 0)
      throw EZDRException::CreateFmt(
          11986, "Error in executing SELECT statement (UnionType = %d): ClassName = %s, RightAO.ClassName = %s, RightAO = %s",
          Integer(Kind), AnsiString(ClassName()), AnsiString(Right->ClassName()), identity(*Right));
    const Integer n = std::min(Left->VisibleColumns.Count(), Right->VisibleColumns.Count());
    for (Integer i = 0; i < n; ++i) {
      const Integer l = Left->VisibleColumns[i];
      if (!Corresponding) {
        AddColumnPair(l, Right->VisibleColumns[i], Distinct);
        continue;
      }
      // The break pairs a left column with the first right column of that name, so a repeated name
      // on the right adds no second pair. A left column without a partner is left out.
      for (Integer j = 0; j < Right->VisibleColumns.Count(); ++j) {
        const Integer r = Right->VisibleColumns[j];
        if (SameUnionName(Left->GetDisplayName(l), Right->GetDisplayName(r))) {
          AddColumnPair(l, r, Distinct);
          break;
        }
      }
    }
  }
  // AddColumnPair appends to both lists together, so equal lengths are an invariant here.
  // ReadFromLeft and ReadFromRight index them by the same link number.
  if (LeftColumns.Count() != RightColumns.Count())
    throw EZDRException::CreateFmt(10338, "Error - different lists length. L1 = %d, L2 = %d", LeftColumns.Count(),
                                   RightColumns.Count());
  if (LeftColumns.Count() == 0)
    throw EZDRException::CreateFmt(10339, "Empty field list, item count = %d", LeftColumns.Count());
  SelectCount = LeftColumns.Count();
}

// Link i of the output, LeftColumns[i], RightColumns[i] and PairDataTypes[i] describe the same
// pair, so the four appends at the end have to stay together. Both type checks come before the
// first append, so a refused pair leaves no half-made entry.
void TZDRAOUnion::AddColumnPair(Integer LeftLink, Integer RightLink, bool Distinct) {
  const TZDRFieldLink& a = Left->Links[static_cast<size_t>(LeftLink)];
  const TZDRFieldLink& b = Right->Links[static_cast<size_t>(RightLink)];
  const WideString name = Left->GetDisplayName(LeftLink);
  // A column the output cannot hold is an error rather than a column that
  // quietly goes missing.
  const Byte common = CombineFieldTypes(a.FieldType, b.FieldType);
  if (common == 0)
    throw EZDRException::CreateFmt(ZDRErrorSetColumnType,
                                   u"Column '%s' of %s has types that cannot be combined: %s and %s", name,
                                   AnsiString(KindName(Kind)), AdvancedTypeName(a.FieldType),
                                   AdvancedTypeName(b.FieldType));
  if ((Kind != skUnion || !Distinct) && IsLargeFieldType(a.FieldType))
    throw EZDRException::CreateFmt(ZDRErrorSetColumnType, u"Column '%s' of type %s cannot be part of %s%s", name,
                                   AdvancedTypeName(a.FieldType), AnsiString(KindName(Kind)),
                                   AnsiString(Distinct ? "" : " ALL"));
  TZDRFieldLink l;
  l.Name = name;
  l.DisplayName = name;
  l.TableName = a.TableName;
  l.TableAlias = a.TableAlias;
  l.FieldType = a.FieldType;
  l.BlobCompressionAlgorithm = a.BlobCompressionAlgorithm;
  l.BlobCompressionMode = a.BlobCompressionMode;
  // The larger measure of the two sides is kept: a Size of 20 on the left and 50 on the right
  // gives 50, room for the values of either.
  l.Size = std::max(a.Size, b.Size);
  l.Precision = std::max(a.Precision, b.Precision);
  l.BlobBlockSize = std::max(a.BlobBlockSize, b.BlobBlockSize);
  l.SourceOperator = Left.get();
  l.SourceFieldNo = LeftLink;
  VisibleColumns.Append(AddLink(l));
  LeftColumns.Append(LeftLink);
  RightColumns.Append(RightLink);
  PairDataTypes.push_back(AdvancedTypeToFieldType(ResultFieldType(common)));
}

// Moves no cursor. It only redirects the output links, so the next value read comes from the left
// child's current row.
void TZDRAOUnion::ReadFromLeft() {
  ReadingLeft = true;
  for (Integer i = 0; i < LinkCount(); ++i) {
    Links[static_cast<size_t>(i)].SourceOperator = Left.get();
    Links[static_cast<size_t>(i)].SourceFieldNo = LeftColumns[i];
  }
}

void TZDRAOUnion::ReadFromRight() {
  ReadingLeft = false;
  for (Integer i = 0; i < LinkCount(); ++i) {
    Links[static_cast<size_t>(i)].SourceOperator = Right.get();
    Links[static_cast<size_t>(i)].SourceFieldNo = RightColumns[i];
  }
}

// ---- INTERSECT and EXCEPT --------------------------------------------------------

Cardinal TZDRAOUnion::RowHash(TZDRAO& Side, const TZDRIntegerArray& Columns, std::string& Bytes) {
  // Callers reuse one string for many rows, so it has to start empty or the bytes of earlier rows
  // would stay in the comparison.
  Bytes.clear();
  Cardinal hash = 0;
  TZDRVariant value;
  for (Integer i = 0; i < Columns.Count(); ++i) {
    Side.GetFieldValue(value, Columns[i], false, true);
    const Byte type = PairDataTypes[static_cast<size_t>(i)];
    // Without the cast, equal values held in different types on the two sides could differ in hash
    // and bytes and never match.
    if (!value.IsNull() && type != dtUnknown && value.DataType() != type) value.CastTo(type);
    // A NULL is given the pair's type as well, so that NULLs from differently typed columns are
    // hashed and compared in one type.
    if (value.IsNull() && value.DataType() != type) value.SetNull(type);
    const Cardinal h = value.GetHash();
    // The column position is mixed in from the second column on. It wraps after 255, equally for
    // both sides, and a chance collision is settled by the byte comparison in IsRowInOtherSide.
    hash = i == 0 ? h : CombineHash(hash, h, static_cast<Byte>(i));
    Bytes += ValueBytes(value);
  }
  return hash;
}

void TZDRAOUnion::BuildOtherSideHashes() {
  // EXCEPT returns left rows, so the left side has to probe. INTERSECT may hold either side and
  // holds the smaller: with 1000 rows left and 10 right, the right is hashed and the left probes.
  // On equal counts the left is hashed.
  const bool leftProbes = Kind == skExcept || Right->GetRecordCount() < Left->GetRecordCount();
  ProbeSide = leftProbes ? Left.get() : Right.get();
  OtherSide = leftProbes ? Right.get() : Left.get();
  if (leftProbes)
    ReadFromLeft();
  else
    ReadFromRight();
  OtherSideRows.clear();
  OtherSideCount = OtherSide->GetRecordCount();
  // With nothing to hold, IsRowInOtherSide answers false for every row: INTERSECT is at its end at
  // once and EXCEPT lets all left rows through.
  if (OtherSideCount == 0) return;
  const TZDRIntegerArray& columns = leftProbes ? RightColumns : LeftColumns;
  TZDRDataSet& rows = *OtherSide->GetResultDataSet();
  std::string bytes;
  Int64 read = 0;
  // This moves the held side's cursor, which is harmless because the output links already point at
  // the probe side. Equal rows each get an entry, as the container is a multimap.
  for (OtherSide->First(); !OtherSide->Eof() && read < OtherSideCount; OtherSide->Next(), ++read)
    OtherSideRows.emplace(RowHash(*OtherSide, columns, bytes), rows.GetBookmark());
}

bool TZDRAOUnion::IsRowInOtherSide() {
  if (OtherSideRows.empty()) return false;
  const bool leftProbes = ProbeSide == Left.get();
  std::string probe, other;
  const Cardinal hash = RowHash(*ProbeSide, leftProbes ? LeftColumns : RightColumns, probe);
  const auto [first, last] = OtherSideRows.equal_range(hash);
  if (first == last) return false;
  // Rows that hash alike are read back and compared.
  TZDRDataSet& rows = *OtherSide->GetResultDataSet();
  for (auto it = first; it != last; ++it) {
    rows.GotoBookmark(it->second);
    // Called for the bytes it puts in "other"; the hash is already known to be equal.
    RowHash(*OtherSide, leftProbes ? RightColumns : LeftColumns, other);
    if (other == probe) return true;
  }
  return false;
}

// INTERSECT keeps a row that was found (true == true), EXCEPT one that was not (false == false).
bool TZDRAOUnion::Qualifies() { return IsRowInOtherSide() == (Kind == skIntersect); }

// Stays put when the current row already qualifies, so DoNext has to advance the probe side before
// calling it.
void TZDRAOUnion::SkipToQualifyingRow() {
  while (!ProbeSide->Eof() && !Qualifies()) ProbeSide->Next();
}

// ---- reading ---------------------------------------------------------------------------

void TZDRAOUnion::DoFirst() {
  Left->First();
  Right->First();
  if (Kind == skUnion) {
    ReadFromLeft();
    // Not at the end although the left is exhausted means the left side is empty and the right has
    // rows, so reading starts there.
    if (!DoEof() && Left->Eof()) ReadFromRight();
    return;
  }
  // Runs on every DoFirst, so the hashes and bookmarks match the children's present rows. It also
  // chooses ProbeSide, which the DoEof call below needs.
  BuildOtherSideHashes();
  if (!DoEof()) SkipToQualifyingRow();
}

void TZDRAOUnion::DoNext() {
  if (DoEof()) return;
  if (Kind == skUnion) {
    TZDRAO& side = ReadingLeft ? *Left : *Right;
    side.Next();
    // The right child has stood on its first row since DoFirst, so the switch needs no First. With
    // an empty right side the links stay on the left and DoEof reports the end.
    if (ReadingLeft && Left->Eof() && !Right->Eof()) ReadFromRight();
    return;
  }
  ProbeSide->Next();
  SkipToQualifyingRow();
}

bool TZDRAOUnion::DoEof() {
  switch (Kind) {
    // ProbeSide is null until DoFirst has run, and that counts as the end. An empty hash table
    // ends INTERSECT without scanning the probe side.
    case skIntersect: return ProbeSide == nullptr || ProbeSide->Eof() || OtherSideRows.empty();
    case skExcept: return ProbeSide == nullptr || ProbeSide->Eof();
    default: return Left->Eof() && Right->Eof();
  }
}

// Only a materialised result has a count; before that the answer is 0, whatever the children hold.
Int64 TZDRAOUnion::DoGetRecordCount() {
  return Materialized && ResultDataSet != nullptr ? ResultDataSet->RecordCount() : 0;
}
