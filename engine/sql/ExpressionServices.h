// What the storage asks of the SQL layer's expressions: filters and key
// conditions evaluated on a record buffer, the comparisons an index can
// serve, and the key conditions that follow a foreign key from one table to
// the other. The SQL layer's expression class provides them and registers
// itself with SetExpressionServices when the engine starts.
#pragma once

#include "engine/foundations/EngineContainers.h"
#include "engine/foundations/Owned.h"

class TZDRConstraintDefForeignKeyAction;
class TZDRCursor;
class TZDRExpression;
class TZDRIndexDef;

class TZDRExpressionServices : public TZDRScanExpressionSupport {
public:
  // True when no condition was parsed.
  virtual bool IsEmpty(TZDRExpression& Expression) = 0;
  // Points the expression's fields at RecordBuffer and evaluates it; a null
  // result raises 30110 "Value is Null".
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

protected:
  ~TZDRExpressionServices() override = default;
};

// std::logic_error while none is registered.
TZDRExpressionServices& ExpressionServices();
// Not owned; nullptr unregisters.
void SetExpressionServices(TZDRExpressionServices* Services) noexcept;
