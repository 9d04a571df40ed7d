// The storage's expression services over the SQL layer's expressions:
// filters and key conditions evaluated on record buffers, the comparisons an
// index serves, Locate and foreign-key conditions, filter texts parsed.
#pragma once

#include "engine/storage/table/ExpressionServices.h"

class TZDRSQLExpressionServices : public TZDRExpressionServices {
public:
  bool IsEmpty(TZDRExpression& Expression) override;
  bool IsTrue(TZDRExpression& Expression, const void* RecordBuffer) override;
  bool HasOverlongStringEquality(TZDRExpression& Expression) override;
  TZDROwned<TZDRExpression> BuildKeyConditionByFieldIDs(TZDRCursor& ReferencedCursor, TZDRCursor& Cursor,
                                                        const TZDRIndexDef& PrimaryIndexDef,
                                                        const TZDRConstraintDefForeignKeyAction& ForeignKey) override;
  TZDROwned<TZDRExpression> BuildKeyConditionByIndexColumns(
      TZDRCursor& ChildCursor, TZDRCursor& ParentCursor, const void* ParentBuffer,
      const TZDRIndexDef& PrimaryIndexDef, const TZDRConstraintDefForeignKeyAction& ForeignKey) override;
  TZDROwned<TZDRExpression> BuildLocateCondition(TZDRCursor& Cursor, const WideString& FieldNames,
                                                 const TZDRVariantArray& Values, bool CaseInsensitive,
                                                 bool PartialKey) override;
  TZDROwned<TZDRExpression> ParseFilterCondition(TZDRCursor& Cursor, const WideString& Text, bool CaseInsensitive,
                                                 bool PartialCompare) override;
  void BindToCursor(TZDRExpression& Expression, TZDRCursor& Cursor) override;
  void ExtractIndexConditions(TZDRExpression& Expression, const TZDRIndexDefs* IndexDefs,
                              TZDRScanSearchConditionArray& Conditions, TZDRExtractedConditions& Extracted) override;
  void RestoreComparison(TZDRExpression& Expression, TZDRExprNode& Comparison) override;
};

// The process's one instance of the services.
TZDRSQLExpressionServices& SQLExpressionServices();
// Makes them the storage's expression services (the engine's start does).
void RegisterSQLExpressionServices();
