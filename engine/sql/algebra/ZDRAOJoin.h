// TZDRAOJoin: the rows of two child operators combined, for a JOIN clause
// or a table added to a comma-separated FROM list (the tree so far on the
// left, the next table on the right).
//
// A join on equal columns is an index nested-loop join: for each row of the
// driving (outer) side the equality of the join columns with that row's
// values becomes a condition of the other (inner) side's cursor, which the
// storage answers through an index that starts with a join column. A side
// that has no such index is first materialised into a temporary table that
// has one. A join without join columns is a cross product. Outer joins read
// the side without a partner as null; a full join ends with the inner rows
// that found no partner.
#pragma once

#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/foundations/EngineContainers.h"
#include "engine/foundations/Owned.h"
#include "engine/sql/algebra/ZDRAO.h"

class TZDRExprNodeConst;
class TZDRFields;

// Values of TZDRAOJoin::Kind.
enum TZDRJoinKind : Byte { jkCross = 0, jkInner = 1, jkLeftOuter = 2, jkRightOuter = 3, jkFullOuter = 4 };

class TZDRAOJoin : public TZDRAO {
public:
  // The join columns: the two lists (USING, or the equalities between the
  // two sides), pair by pair, or with Natural every pair of columns of the
  // same name. 10330 and 10332 "Error - different lists length. L1 = %d, L2
  // = %d", 10331 (left) and 10332 (right) "Invalid field for join
  // operation. ..." for a name that does not find exactly one column,
  // 10333 "Empty field list, item count = %d" without a pair, 10334 "Both
  // join fields are from the same table. ..." for a pair of one side.
  TZDRAOJoin(TZDRLocalSession* Session, TZDRFields* RightJoinFields, TZDRFields* LeftJoinFields, bool Natural,
             Byte Kind, std::unique_ptr<TZDRAO> Right, std::unique_ptr<TZDRAO> Left, TZDRSQLParams* Params);
  ~TZDRAOJoin() override;

  const char* ClassName() const override { return "TZDRAOJoin"; }

  void DoFirst() override;
  void DoNext() override;
  bool DoEof() override;
  Int64 DoGetRecordCount() override;
  void FinishExecute() override;
  // A join with nothing to apply while copying streams; an outer join reads
  // its preserved (driving) side once, front to back, and so streams it.
  bool CanStream() const override;
  bool StreamsChild(const TZDRAO& Child) const override;
  // Cross and inner joins let conditions sink into both children; a left
  // join only into its left one, a right join into its right one, a full
  // join into neither.
  TPushDownSides PushDownSides() const override;
  void CollectParameters(TZDRExprNodeList& List) override;
  // Outer joins: the part of ON that is no key equality. It decides which of
  // the pairs the keys find match; a preserved row without a matching
  // partner is null-extended, never dropped.
  void SetMatchCondition(std::unique_ptr<TZDRExpression> Condition);

  // Some index of DataSet, in definition order, starts with one of the
  // join names; for a text column it must compare case-sensitively.
  static bool HasIndexOnJoinFields(TZDRDataSet& DataSet, const std::vector<WideString>& JoinNames);

  bool IsCross = false;
  bool IsOuter = false;
  bool IsInner = false;
  Byte Kind = jkCross;
  // Per join pair: the join's link of the left column and of the right one.
  TZDRIntegerArray LeftJoinLinks{0, 1, 100};
  TZDRIntegerArray RightJoinLinks{0, 1, 100};
  // The join columns' field names in the left and the right child.
  std::vector<WideString> LeftJoinNames;
  std::vector<WideString> RightJoinNames;
  // The equalities set on the inner cursor for the current outer row.
  std::unique_ptr<TZDRExpression> LookupCondition;
  TZDRDataSet* OuterDataSet = nullptr;
  TZDRDataSet* InnerDataSet = nullptr;
  bool LeftDrives = true;
  std::vector<TZDRExprNodeConst*> LookupConstants;
  bool UnmatchedPhase = false;
  // The inner side is being walked through the current outer row's matches.
  bool LookupActive = false;
  // The lookup condition is set on the inner cursor (from the first lookup
  // of a run to its end).
  bool LookupBound = false;
  // Full joins: the inner rows that had a partner, by bookmark.
  std::unordered_set<std::string> MatchedInnerRows;
  bool InnerEmpty = false;
  std::unique_ptr<TZDRExpression> MatchCondition;

protected:
  void DetachFromChildren() override { ReleaseLookup(); }

private:
  void BuildLinks();
  void MatchNaturalColumns();
  void MatchListedColumns(TZDRFields* LeftJoinFields, TZDRFields* RightJoinFields);
  void PrepareIndexes();
  // The child gets ORDER BY lists over its join columns, so that its copy
  // carries an index on them.
  void SortChildByJoinColumns(TZDRAO& Child, const TZDRIntegerArray& JoinLinks, const std::vector<WideString>& Names);

  TZDRAO& Outer() const { return LeftDrives ? *Left : *Right; }
  TZDRAO& Inner() const { return LeftDrives ? *Right : *Left; }
  void PrepareLookup();
  void ChooseOuterSide();
  void BuildLookupCondition();
  // Sets the equalities for the current outer row on the inner cursor;
  // whether the inner side has matching rows.
  bool LookupInner();
  void BindLookup(TZDRCursor& Cursor);
  // Takes the lookup condition off the inner cursor and gives it back its
  // own condition.
  void ReleaseLookup();
  void SetNullSide();
  void FirstMatch();
  void NextMatch();
  void StartUnmatchedPhase();
  void RememberInnerRow();
  bool MatchEof();
  // The current pair passes the match condition (there is none: true).
  bool PairMatches();
  // Moves the inner side on to its next row that passes it.
  void SkipUnmatchedPairs();
  std::string InnerBookmark() const;

  // The inner cursor's own condition, held aside while a lookup is set, and
  // its tree, which joins the lookup's AND meanwhile.
  TZDROwned<TZDRExpression> SavedInnerCondition{nullptr, nullptr};
  TZDRExprNode* InnerConditionRoot = nullptr;
};
