/*
 * Lets the storage layer use SQL expressions through its own abstract interface. Several methods
 * pass their arguments straight to free functions of the same name, while evaluation, filter
 * parsing and cursor binding do some work here. An expression is parsed or built for a cursor,
 * bound, and then tested against one record buffer after another. The class has no fields, so one
 * shared instance serves the process once RegisterSQLExpressionServices has handed it over.
 */
#include "engine/sql/SQLExpressionServices.h"

#include "engine/foundations/ZDRException.h"
#include "engine/sql/ConditionAnalysis.h"
#include "engine/sql/ExprCursorAccess.h"
#include "engine/sql/Expression.h"

bool TZDRSQLExpressionServices::IsEmpty(TZDRExpression& Expression) { return Expression.IsEmpty(); }

// The tree keeps pointing at RecordBuffer after the return, so two threads must not evaluate the
// same expression at once.
bool TZDRSQLExpressionServices::IsTrue(TZDRExpression& Expression, const void* RecordBuffer) {
  // The fields read the record the storage hands in, not the cursor's own;
  // the tree was prepared when it was bound, so it only changes buffers.
  if (Expression.Root) Expression.Root->SetRecordBuffer(const_cast<void*>(RecordBuffer));
  // A null result (a LIKE or an IN over a null field) lets the record pass
  // no more than False does.
  return Expression.GetResultAsBoolean();
}

bool TZDRSQLExpressionServices::HasOverlongStringEquality(TZDRExpression& Expression) {
  // The leading :: is needed: without it the name finds this member first and the call recurses
  // without end.
  return ::HasOverlongStringEquality(Expression);
}

TZDROwned<TZDRExpression> TZDRSQLExpressionServices::BuildKeyConditionByFieldIDs(
    TZDRCursor& ReferencedCursor, TZDRCursor& Cursor, const TZDRIndexDef& PrimaryIndexDef,
    const TZDRConstraintDefForeignKeyAction& ForeignKey) {
  return ::BuildKeyConditionByFieldIDs(ReferencedCursor, Cursor, PrimaryIndexDef, ForeignKey);
}

TZDROwned<TZDRExpression> TZDRSQLExpressionServices::BuildKeyConditionByIndexColumns(
    TZDRCursor& ChildCursor, TZDRCursor& ParentCursor, const void* ParentBuffer, const TZDRIndexDef& PrimaryIndexDef,
    const TZDRConstraintDefForeignKeyAction& ForeignKey) {
  return ::BuildKeyConditionByIndexColumns(ChildCursor, ParentCursor, ParentBuffer, PrimaryIndexDef, ForeignKey);
}

TZDROwned<TZDRExpression> TZDRSQLExpressionServices::BuildLocateCondition(TZDRCursor& Cursor,
                                                                         const WideString& FieldNames,
                                                                         const TZDRVariantArray& Values,
                                                                         bool CaseInsensitive, bool PartialKey) {
  return ::BuildLocateCondition(Cursor, FieldNames, Values, CaseInsensitive, PartialKey);
}

TZDROwned<TZDRExpression> TZDRSQLExpressionServices::ParseFilterCondition(TZDRCursor& Cursor, const WideString& Text,
                                                                         bool CaseInsensitive, bool PartialCompare) {
  // The expression has its owner before parsing starts, so a parse that throws does not leak it.
  TZDROwned<TZDRExpression> e = NewOwnedExpression(CursorSession(Cursor));
  e->ParseFilterText(&Cursor, Text, CaseInsensitive, PartialCompare);
  return e;
}

void TZDRSQLExpressionServices::BindToCursor(TZDRExpression& Expression, TZDRCursor& Cursor) {
  // The field is set first, so it already names the new cursor while the tree is being bound. Only
  // the address is kept: the cursor must stay alive for as long as the expression is used with it.
  Expression.Cursor = &Cursor;
  Expression.BindToCursor(&Cursor);
}

void TZDRSQLExpressionServices::ExtractIndexConditions(TZDRExpression& Expression, const TZDRIndexDefs* IndexDefs,
                                                       TZDRScanSearchConditionArray& Conditions,
                                                       TZDRExtractedConditions& Extracted) {
  ::ExtractIndexConditions(Expression, IndexDefs, Conditions, Extracted);
}

void TZDRSQLExpressionServices::RestoreComparison(TZDRExpression& Expression, TZDRExprNode& Comparison) {
  ::RestoreComparison(Expression, Comparison);
}

TZDRSQLExpressionServices& SQLExpressionServices() {
  // Built on the first call and kept until the process ends, so the address given to
  // SetExpressionServices stays valid.
  static TZDRSQLExpressionServices services;
  return services;
}

void RegisterSQLExpressionServices() { SetExpressionServices(&SQLExpressionServices()); }
