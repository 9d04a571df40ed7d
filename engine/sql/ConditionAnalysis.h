// Taking conditions apart and building them: the comparisons of a condition
// that an index can serve become scan conditions of the storage (and go back
// into the condition when the scan is done), the test for an equality no
// stored text can meet, and the equality conditions of Locate and of the
// foreign-key checks.
//
// All of them work on the top level of a condition: its root, or the
// children of a root AND node (the parser gathers nested ANDs there).
#pragma once

#include <vector>

#include "engine/foundations/EngineContainers.h"
#include "engine/foundations/Owned.h"
#include "engine/sql/Expression.h"
#include "platform/rtl/Types.h"

class TZDRConstraintDefForeignKeyAction;
class TZDRCursor;
class TZDRIndexDef;
class TZDRIndexDefs;
class TZDRVariant;

// Frees an expression handed over as a TZDROwned.
void FreeExpression(TZDRExpression* Expression);
TZDROwned<TZDRExpression> NewOwnedExpression(TZDRLocalSession* Session);

// Every top-level comparison of a field with a non-null constant that the
// first column of an index of IndexDefs can serve (the first such index in
// their order) becomes an index condition appended to Conditions and an
// entry of Extracted, and leaves the condition's tree; the entries own the
// comparisons until RestoreComparison takes them back. A range that would
// take in the index's null keys gets a second condition that keeps them out,
// recorded with the same comparison. 20054 for a usable field not bound to
// a cursor, 20057 for an index without columns, 20059 when a comparison is
// no longer where it was found.
void ExtractIndexConditions(TZDRExpression& Expression, const TZDRIndexDefs* IndexDefs,
                            TZDRScanSearchConditionArray& Conditions, TZDRExtractedConditions& Extracted);
// Puts Comparison back: it becomes the root, joins the root AND node, or
// joins the old root under a new AND node. A comparison already in the tree
// stays where it is.
void RestoreComparison(TZDRExpression& Expression, TZDRExprNode& Comparison);
// True when a top-level equality compares a text field with a non-null text
// constant longer than the field holds.
bool HasOverlongStringEquality(TZDRExpression& Expression);

// The equalities of a search for Values in the fields FieldNames (separated
// by ";", trimmed, any case), bound to Cursor, where a null equals a null.
// 30112 when the counts differ.
TZDROwned<TZDRExpression> BuildLocateCondition(TZDRCursor& Cursor, const WideString& FieldNames,
                                               const std::vector<TZDRVariant*>& Values, bool CaseInsensitive,
                                               bool PartialKey);
// Each primary-key column of ReferencedCursor's table equals the foreign-key
// column of the same field object id in Cursor's current record; a null key
// column is left out, and without a non-null one the condition is empty.
TZDROwned<TZDRExpression> BuildKeyConditionByFieldIDs(TZDRCursor& ReferencedCursor, TZDRCursor& Cursor,
                                                      const TZDRIndexDef& PrimaryIndexDef,
                                                      const TZDRConstraintDefForeignKeyAction& ForeignKey);
// Each foreign-key column of ChildCursor's table equals the primary-key
// column of the same position in ParentBuffer (a record of ParentCursor's
// table). A null value is left out, except for a key matched partially,
// whose comparison with the null then holds for no row.
TZDROwned<TZDRExpression> BuildKeyConditionByIndexColumns(TZDRCursor& ChildCursor, TZDRCursor& ParentCursor,
                                                          const void* ParentBuffer,
                                                          const TZDRIndexDef& PrimaryIndexDef,
                                                          const TZDRConstraintDefForeignKeyAction& ForeignKey);
