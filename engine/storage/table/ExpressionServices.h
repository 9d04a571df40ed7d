// What the storage asks of the SQL layer's expressions: filters and key
// conditions evaluated on a record buffer, the comparisons an index can
// serve, and the key conditions that follow a foreign key from one table to
// the other. The SQL layer's expression class provides them and registers
// itself with SetExpressionServices when the engine starts.
#pragma once

#include <vector>

#include "engine/foundations/EngineContainers.h"
#include "engine/foundations/Owned.h"
#include "platform/rtl/Types.h"

class TZDRConstraintDefForeignKeyAction;
class TZDRCursor;
class TZDRExpression;
class TZDRIndexDef;
class TZDRVariant;

using TZDRVariantArray = std::vector<TZDRVariant*>;

class TZDRExpressionServices : public TZDRScanExpressionSupport {
public:
  // True when no condition was parsed.
  virtual bool IsEmpty(TZDRExpression& Expression) = 0;
  // Points the expression's fields at RecordBuffer and evaluates it; a null
  // result is False, and an expression without a tree raises 30110 "Value
  // is Null".
  virtual bool IsTrue(TZDRExpression& Expression, const void* RecordBuffer) = 0;
  // The top level, or a comparison of a top-level AND list, compares a
  // string field for equality with a non-null constant longer than the
  // field, so that no record can match.
  virtual bool HasOverlongStringEquality(TZDRExpression& Expression) = 0;
  // Each primary-key column of ReferencedCursor's table equals the value of
  // the foreign-key column of the same field object id in Cursor's record.
  virtual TZDROwned<TZDRExpression> BuildKeyConditionByFieldIDs(TZDRCursor& ReferencedCursor, TZDRCursor& Cursor,
                                                                const TZDRIndexDef& PrimaryIndexDef,
                                                                const TZDRConstraintDefForeignKeyAction& ForeignKey) = 0;
  // Each foreign-key column of ChildCursor's table equals the value the
  // record in ParentBuffer (a record of ParentCursor's table) holds in the
  // primary-key column of the same position.
  virtual TZDROwned<TZDRExpression> BuildKeyConditionByIndexColumns(
      TZDRCursor& ChildCursor, TZDRCursor& ParentCursor, const void* ParentBuffer,
      const TZDRIndexDef& PrimaryIndexDef, const TZDRConstraintDefForeignKeyAction& ForeignKey) = 0;

  // What a cursor asks when it searches or filters by text. Until the
  // expression parser registers them, the first two raise 20174 "Error -
  // expression parsing is not available".
  // The condition of a search for Values in the fields FieldNames (names
  // separated by ";"), bound to Cursor.
  virtual TZDROwned<TZDRExpression> BuildLocateCondition(TZDRCursor& Cursor, const WideString& FieldNames,
                                                         const TZDRVariantArray& Values, bool CaseInsensitive,
                                                         bool PartialKey);
  // A filter text parsed as a condition on Cursor's records.
  virtual TZDROwned<TZDRExpression> ParseFilterCondition(TZDRCursor& Cursor, const WideString& Text,
                                                         bool CaseInsensitive, bool PartialCompare);
  // Binds the fields of a condition made elsewhere to Cursor; nothing here,
  // as the conditions these services build come bound.
  virtual void BindToCursor(TZDRExpression& Expression, TZDRCursor& Cursor);

protected:
  ~TZDRExpressionServices() override = default;
};

// std::logic_error while none is registered.
TZDRExpressionServices& ExpressionServices();
// Not owned; nullptr unregisters.
void SetExpressionServices(TZDRExpressionServices* Services) noexcept;
