// Taking conditions apart and building them: the comparisons of a condition
// that an index can serve become scan conditions of the storage (and go back
// into the condition when the scan is done), the test for an equality no
// stored text can meet, and the equality conditions of Locate and of the
// foreign-key checks.
//
// All of them work on the top level of a condition: its root, or the
// children of a root AND node (the parser gathers nested ANDs there).
#pragma once

#include <memory>
#include <vector>

#include "engine/foundations/EngineContainers.h"
#include "engine/foundations/Owned.h"
#include "engine/sql/Expression.h"
#include "platform/rtl/Types.h"

class TZDRConstraintDefForeignKeyAction;
class TZDRCursor;
class TZDRExprOperator;
class TZDRFields;
class TZDRIndexDef;
class TZDRIndexDefs;
class TZDRVariant;

// ---- conditions over a query's operator tree --------------------------------

// Moves the conjuncts of Expression into the operators of the tree whose
// columns give all their fields: the children first, as far as Operator's
// kind lets a condition sink (every child with BothSides, none with
// NoDescent), so that a conjunct lands at the deepest operator that can
// test it, the left side first; then Operator itself. An operator's
// condition gathers what it receives under one AND node. A conjunct with a
// field that names columns of more than one side of Operator stays in
// Expression.
void PushDownConditions(TZDRExpression& Expression, TZDRExprOperator* Operator, bool NoDescent, bool BothSides);
// Takes every top-level equality of a field of First with a field of Second
// out of Expression (and frees it); the table and field names of its first
// operand go to FirstList and those of its second to SecondList, pair by
// pair. Returns the number of pairs. A field that finds more than one
// column raises 10404 or 10405.
Integer ExtractJoinFields(TZDRExpression& Expression, TZDRExprOperator* First, TZDRExprOperator* Second,
                          TZDRFields& FirstList, TZDRFields& SecondList);
// The conjuncts of Expression whose fields are all fields of the table of
// TableOperator, taken out into a new expression (with Expression's
// settings and the session of the table's cursor); nullptr when none is.
std::unique_ptr<TZDRExpression> ExtractTableConditions(TZDRExpression& Expression, TZDRExprOperator& TableOperator);

// Frees an expression handed over as a TZDROwned.
void FreeExpression(TZDRExpression* Expression);
TZDROwned<TZDRExpression> NewOwnedExpression(TZDRLocalSession* Session);

// Every top-level comparison of a field with a non-null constant that the
// first column of an index of IndexDefs can serve (the first such index in
// their order) becomes an index condition appended to Conditions and an
// entry of Extracted, and leaves the condition's tree; the entries own the
// comparisons until RestoreComparison takes them back. A range that would
// take in the index's null keys gets a second condition that keeps them out,
// recorded with the same comparison. A top-level "field IN (constants)"
// whose non-null constants are one value of one type counts as the equality
// "field = value" (compared with case, as the list compares). 20054 for a usable field not bound to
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
