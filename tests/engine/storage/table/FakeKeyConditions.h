// The two key conditions that follow a foreign key, built as fake
// expressions (FakeExpressions.h): "each primary-key column of the parent
// equals the row's key column" and "each key column of the child equals the
// parent row's primary-key column", for integer fields. A null value makes
// a comparison that no row satisfies, as an SQL comparison with null does.
#pragma once

#include <limits>
#include <memory>
#include <vector>

#include "engine/storage/table/Cursor.h"
#include "engine/schema/MetaDefs.h"
#include "engine/storage/table/TableData.h"
#include "tests/engine/storage/table/FakeExpressions.h"

namespace fake_expressions {

class TFakeKeyConditionServices : public TFakeExpressionServices {
public:
  TZDROwned<TZDRExpression> BuildKeyConditionByFieldIDs(TZDRCursor& ReferencedCursor, TZDRCursor& Cursor,
                                                        const TZDRIndexDef& PrimaryIndexDef,
                                                        const TZDRConstraintDefForeignKeyAction& Key) override {
    ++ParentConditions;
    const TZDRFieldDefs& parent = FieldsOf(ReferencedCursor);
    const TZDRFieldDefs& row = FieldsOf(Cursor);
    std::vector<TFakeComparison> list;
    for (size_t i = 0; i < Key.Columns.size(); ++i) {
      const Integer no = row.IndexOfID(Key.Columns[i].ID);
      list.push_back(Equals(PrimaryIndexDef.GetColumn(static_cast<Integer>(i)).FieldName, row, no,
                            Cursor.CurrentRecordBuffer));
    }
    return MakeFrom(parent, list);
  }

  TZDROwned<TZDRExpression> BuildKeyConditionByIndexColumns(TZDRCursor& ChildCursor, TZDRCursor& ParentCursor,
                                                            const void* ParentBuffer,
                                                            const TZDRIndexDef& PrimaryIndexDef,
                                                            const TZDRConstraintDefForeignKeyAction& Key) override {
    ++ChildConditions;
    const TZDRFieldDefs& child = FieldsOf(ChildCursor);
    const TZDRFieldDefs& parent = FieldsOf(ParentCursor);
    std::vector<TFakeComparison> list;
    for (size_t i = 0; i < Key.Columns.size(); ++i) {
      const Integer no = parent.IndexOfName(PrimaryIndexDef.GetColumn(static_cast<Integer>(i)).FieldName);
      list.push_back(Equals(Key.Columns[i].Name, parent, no, ParentBuffer));
    }
    return MakeFrom(child, list);
  }

  // The index objects of the foreign-key test tables do not scan: every
  // comparison stays in its expression unless ServeIndexes.
  void ExtractIndexConditions(TZDRExpression& Expression, const TZDRIndexDefs* IndexDefs,
                              TZDRScanSearchConditionArray& Conditions, TZDRExtractedConditions& Extracted) override {
    if (ServeIndexes) TFakeExpressionServices::ExtractIndexConditions(Expression, IndexDefs, Conditions, Extracted);
  }

  Integer ParentConditions = 0;
  Integer ChildConditions = 0;
  bool ServeIndexes = false;

private:
  static const TZDRFieldDefs& FieldsOf(TZDRCursor& Cursor) {
    if (Cursor.TableData == nullptr) throw std::logic_error("a key condition needs a cursor on a table");
    return *Cursor.TableData->GetFieldDefs();
  }

  // Field = the integer value of field No of Buffer; a null never matches.
  static TFakeComparison Equals(const WideString& Field, const TZDRFieldDefs& Fields, Integer No,
                                const void* Buffer) {
    if (No < 0) throw std::logic_error("a key column without its field");
    if (IsRecordFieldNull(No, Buffer)) return {Field, fkLess, std::numeric_limits<Int64>::min()};
    const TZDRFieldDef& f = *Fields.GetFieldDef(No);
    const Byte* at = static_cast<const Byte*>(Buffer) + f.BufferOffset;
    unsigned long long raw = 0;
    const Integer size = std::min<Integer>(f.BufferSize, 8);
    for (Integer i = 0; i < size; ++i) raw |= static_cast<unsigned long long>(at[i]) << (8 * i);
    Int64 value = static_cast<Int64>(raw);
    if (size < 8 && (raw >> (8 * size - 1)) & 1) value = static_cast<Int64>(raw | (~0ULL << (8 * size)));
    return {Field, fkEqual, value};
  }

  static TZDROwned<TZDRExpression> MakeFrom(const TZDRFieldDefs& Fields, const std::vector<TFakeComparison>& List) {
    auto e = std::make_unique<TFakeExpression>(Fields);
    for (const TFakeComparison& c : List) {
      e->Nodes.push_back(std::make_unique<TFakeNode>(TFakeNode{c, false}));
      e->Order.push_back(e->Nodes.back().get());
    }
    return TZDROwned<TZDRExpression>(AsExpression(e.release()), FreeFake);
  }
};

}  // namespace fake_expressions
