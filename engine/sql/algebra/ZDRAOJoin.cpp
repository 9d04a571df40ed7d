#include "engine/sql/algebra/ZDRAOJoin.h"

#include "engine/components/EngineCursor.h"
#include "engine/components/ZDRDefinitions.h"
#include "engine/components/ZDRTable.h"
#include "engine/foundations/DataTypes.h"
#include "engine/foundations/EngineUtils.h"
#include "engine/foundations/ZDRException.h"
#include "engine/schema/MetaDefs.h"
#include "engine/sql/ConditionAnalysis.h"
#include "engine/sql/ExprNodeArithmetic.h"
#include "engine/sql/ExprNodeCondition.h"
#include "engine/sql/Expression.h"
#include "engine/sql/SelectList.h"
#include "engine/sql/algebra/ZDRAOTable.h"
#include "engine/values/ZDRVariant.h"

namespace {

bool SameJoinName(const WideString& A, const WideString& B) { return ZDRWideUpperCase(A) == ZDRWideUpperCase(B); }

// Nodes moved into another expression belong to it from then on.
void Adopt(TZDRExprNode& Node, TZDRExpression* Owner) {
  Node.Owner = Owner;
  for (auto& c : Node.Children)
    if (c) Adopt(*c, Owner);
}

// The cursor keeps a lookup condition the join owns.
void KeepExpression(TZDRExpression*) {}

[[noreturn]] void RaiseDifferentLengths(Integer Code, Integer L1, Integer L2) {
  throw EZDRException::CreateFmt(Code, "Error - different lists length. L1 = %d, L2 = %d", L1, L2);
}

}  // namespace

// ---- construction ------------------------------------------------------------------

TZDRAOJoin::TZDRAOJoin(TZDRLocalSession* Session, TZDRFields* RightJoinFields, TZDRFields* LeftJoinFields,
                       bool Natural, Byte JoinKind, std::unique_ptr<TZDRAO> RightChild,
                       std::unique_ptr<TZDRAO> LeftChild, TZDRSQLParams* Params)
    : TZDRAO(Session, Params, WideString(), WideString(), WideString(), std::move(RightChild), std::move(LeftChild)),
      IsCross(JoinKind == jkCross),
      IsOuter(JoinKind == jkLeftOuter || JoinKind == jkRightOuter || JoinKind == jkFullOuter),
      IsInner(JoinKind == jkInner),
      Kind(JoinKind) {
  if (!IsCross && !Natural) {
    const Integer l1 = LeftJoinFields != nullptr ? LeftJoinFields->Count() : 0;
    const Integer l2 = RightJoinFields != nullptr ? RightJoinFields->Count() : 0;
    if (l1 != l2) RaiseDifferentLengths(10330, l1, l2);
  }
  BuildLinks();
  if (!IsCross) {
    if (Natural)
      MatchNaturalColumns();
    else
      MatchListedColumns(LeftJoinFields, RightJoinFields);
    if (LeftJoinLinks.Count() != RightJoinLinks.Count())
      RaiseDifferentLengths(10332, LeftJoinLinks.Count(), RightJoinLinks.Count());
    if (LeftJoinLinks.Count() == 0)
      throw EZDRException::CreateFmt(10333, "Empty field list, item count = %d", LeftJoinLinks.Count());
    for (Integer i = 0; i < LeftJoinLinks.Count(); ++i) {
      Integer first = LeftJoinLinks[i], second = RightJoinLinks[i];
      const TZDRFieldLink& a = Links[static_cast<size_t>(first)];
      const TZDRFieldLink& b = Links[static_cast<size_t>(second)];
      if (a.SourceOperator == b.SourceOperator)
        throw EZDRException::CreateFmt(
            10334, u"Both join fields are from the same table. Field1 = '%s', Field2 = '%s', No1 = %d, No2 = %d.",
            a.Name, b.Name, first, second);
      if (a.SourceOperator == Right.get()) {
        std::swap(first, second);
        LeftJoinLinks[i] = first;
        RightJoinLinks[i] = second;
      }
      LeftJoinNames.push_back(Left->Links[static_cast<size_t>(Links[static_cast<size_t>(first)].SourceFieldNo)].Name);
      RightJoinNames.push_back(
          Right->Links[static_cast<size_t>(Links[static_cast<size_t>(second)].SourceFieldNo)].Name);
    }
  }
  ResolveLinkNames();
  PrepareIndexes();
  Materialized = false;
}

TZDRAOJoin::~TZDRAOJoin() {
  // The base's release cannot reach this class any more.
  try {
    ReleaseLookup();
  } catch (...) {
    // The children go anyway.
  }
}

void TZDRAOJoin::BuildLinks() {
  for (TZDRAO* child : {Left.get(), Right.get()}) {
    for (Integer i = 0; i < child->LinkCount(); ++i) {
      TZDRFieldLink l = LinkToChild(*child, i);
      l.InitialName = l.Name;
      l.Hidden = child->Links[static_cast<size_t>(i)].Hidden;
      AddLink(l);
    }
  }
}

void TZDRAOJoin::MatchNaturalColumns() {
  const Integer leftCount = Left->LinkCount();
  for (Integer r = leftCount; r < LinkCount(); ++r) {
    for (Integer l = 0; l < leftCount; ++l) {
      if (!SameJoinName(Links[static_cast<size_t>(r)].Name, Links[static_cast<size_t>(l)].Name)) continue;
      Links[static_cast<size_t>(l)].Hidden = false;
      Links[static_cast<size_t>(r)].Hidden = false;
      LeftJoinLinks.Append(l);
      RightJoinLinks.Append(r);
      const WideString name = Links[static_cast<size_t>(l)].Name;
      Left->FindFields(name, WideString(), false, nullptr, true);
      Right->FindFields(name, WideString(), false, nullptr, true);
    }
  }
}

void TZDRAOJoin::MatchListedColumns(TZDRFields* LeftJoinFields, TZDRFields* RightJoinFields) {
  const auto match = [&](TZDRFields* List, TZDRIntegerArray& Into, Integer Code) {
    if (List == nullptr) return;
    for (Integer i = 0; i < List->Count(); ++i) {
      const TZDRSelectListItem& item = List->Items(i);
      TZDRIntegerArray found(0, 1, 100);
      const Integer count = FindFields(item.FieldName, item.TableName, false, &found, true);
      if (count != 1 || found.Count() != 1)
        throw EZDRException::CreateFmt(
            Code, u"Invalid field for join operation. Table name = '%s', FieldName = '%s', i = %d, FieldExists = %d",
            item.TableName, item.FieldName, i, count);
      Into.Append(found[0]);
    }
  };
  match(LeftJoinFields, LeftJoinLinks, 10331);
  match(RightJoinFields, RightJoinLinks, 10332);
}

// ---- the side that is looked up carries an index ---------------------------------

bool TZDRAOJoin::HasIndexOnJoinFields(TZDRDataSet& DataSet, const std::vector<WideString>& JoinNames) {
  TZDRCursor* cursor = DataSet.Cursor();
  if (cursor == nullptr) return false;
  TZDRIndexDefs* indexes = cursor->GetIndexDefs();
  if (indexes == nullptr) return false;
  for (Integer i = 0; i < indexes->Count(); ++i) {
    const TZDRIndexDef& index = *indexes->GetIndexDef(i);
    if (index.GetColumnCount() == 0) continue;
    const TZDRIndexColumn& first = index.GetColumn(0);
    for (const WideString& name : JoinNames) {
      if (!SameJoinName(first.FieldName, name)) continue;
      const TZDRAdvFieldDef* field = DataSet.AdvFieldDefs().Find(name);
      const bool text = field != nullptr && field->FieldType >= aftChar && field->FieldType <= aftWideVarchar;
      if (!text || !first.CaseInsensitive) return true;
    }
  }
  return false;
}

void TZDRAOJoin::SortChildByJoinColumns(TZDRAO& Child, const TZDRIntegerArray& JoinLinks,
                                        const std::vector<WideString>& Names) {
  Child.AllocSortLists(JoinLinks.Count());
  for (Integer i = 0; i < JoinLinks.Count(); ++i) {
    const auto k = static_cast<size_t>(i);
    Child.SortLinks[k] = Links[static_cast<size_t>(JoinLinks[i])].SourceFieldNo;
    Child.SortFieldNames[k] = Names[k];
    Child.SortDirections[k] = u"ASC";
    Child.SortCaseModes[k] = u"CASE";
  }
  Child.OrderBySet = true;
}

void TZDRAOJoin::PrepareIndexes() {
  const auto tableIndexed = [](TZDRAO& Child, const std::vector<WideString>& Names) {
    auto* table = dynamic_cast<TZDRAOTable*>(&Child);
    return table != nullptr && table->TableDataSet && HasIndexOnJoinFields(*table->TableDataSet, Names);
  };
  switch (Kind) {
    case jkInner:
    case jkFullOuter:
      if (tableIndexed(*Left, LeftJoinNames) || tableIndexed(*Right, RightJoinNames)) return;
      SortChildByJoinColumns(*Left, LeftJoinLinks, LeftJoinNames);
      return;
    case jkLeftOuter:
      if (!tableIndexed(*Right, RightJoinNames)) SortChildByJoinColumns(*Right, RightJoinLinks, RightJoinNames);
      return;
    case jkRightOuter:
      if (!tableIndexed(*Left, LeftJoinNames)) SortChildByJoinColumns(*Left, LeftJoinLinks, LeftJoinNames);
      return;
    default: return;
  }
}

TZDRExprOperator::TPushDownSides TZDRAOJoin::PushDownSides() const {
  switch (Kind) {
    case jkLeftOuter: return pdsLeft;
    case jkRightOuter: return pdsRight;
    case jkFullOuter: return pdsNone;
    default: return pdsBoth;
  }
}

// ---- the lookup --------------------------------------------------------------------------

void TZDRAOJoin::PrepareLookup() {
  // A materialised child names its result columns by their output names.
  const auto rename = [](TZDRAO& Child, const TZDRIntegerArray& JoinLinks, const std::vector<TZDRFieldLink>& Own,
                         std::vector<WideString>& Names) {
    for (Integer i = 0; i < JoinLinks.Count(); ++i) {
      const Integer childLink = Own[static_cast<size_t>(JoinLinks[i])].SourceFieldNo;
      if (childLink < 0 || childLink >= Child.LinkCount()) continue;
      const WideString& shown = Child.Links[static_cast<size_t>(childLink)].DisplayName;
      if (!shown.empty() && shown != Names[static_cast<size_t>(i)]) Names[static_cast<size_t>(i)] = shown;
    }
  };
  // A run started again lets go of the last run's lookup first: the
  // condition it set is rebuilt below.
  ReleaseLookup();
  rename(*Left, LeftJoinLinks, Links, LeftJoinNames);
  rename(*Right, RightJoinLinks, Links, RightJoinNames);
  // The match condition stays bound as SetMatchCondition bound it: it reads
  // this operator's links by number, which hold from run to run. Bound again
  // by name once a join below had been copied, a column of that join was
  // counted twice (through the child and as the child's own result column)
  // and the statement failed with "Field ... not found".
  LeftIsNull = false;
  RightIsNull = false;
  ChooseOuterSide();
  BuildLookupCondition();
  if (Kind == jkFullOuter) MatchedInnerRows.clear();
}

void TZDRAOJoin::ChooseOuterSide() {
  TZDRDataSet& left = *Left->GetResultDataSet();
  TZDRDataSet& right = *Right->GetResultDataSet();
  if (Kind == jkLeftOuter) {
    LeftDrives = true;
  } else if (Kind == jkRightOuter) {
    LeftDrives = false;
  } else {
    const bool leftIndexed = HasIndexOnJoinFields(left, LeftJoinNames);
    const bool rightIndexed = HasIndexOnJoinFields(right, RightJoinNames);
    if (leftIndexed != rightIndexed) {
      LeftDrives = rightIndexed;
    } else {
      // A disk table of wide text is slower to search than its rows say.
      const auto weight = [](TZDRDataSet& DataSet) {
        Int64 w = DataSet.RecordCount();
        TZDRCursor* cursor = DataSet.Cursor();
        if (!DataSet.InMemory() && cursor != nullptr && cursor->FieldDefs && HasWideField(*cursor->FieldDefs)) w *= 5;
        return w;
      };
      LeftDrives = weight(left) <= weight(right);
    }
  }
  OuterDataSet = LeftDrives ? &left : &right;
  InnerDataSet = LeftDrives ? &right : &left;
}

void TZDRAOJoin::BuildLookupCondition() {
  LookupConstants.clear();
  LookupCondition = std::make_unique<TZDRExpression>(Session, Params);
  TZDRExpression& e = *LookupCondition;
  TZDRCursor* cursor = InnerDataSet->Cursor();
  auto root = std::make_unique<TZDRExprNodeBoolean>(&e, ocAnd);
  const std::vector<WideString>& names = LeftDrives ? RightJoinNames : LeftJoinNames;
  for (const WideString& name : names) {
    auto constant = std::make_unique<TZDRExprNodeConst>(&e);
    LookupConstants.push_back(constant.get());
    auto field = std::make_unique<TZDRExprNodeField>(&e, cursor != nullptr ? cursor->TableName : WideString(), name,
                                                     cursor);
    root->AddChild(std::make_unique<TZDRExprNodeComparison>(&e, ocEqual, std::move(field), std::move(constant), true,
                                                            false, false));
  }
  e.Root = std::move(root);
}

bool TZDRAOJoin::LookupInner() {
  LookupActive = false;
  if (InnerEmpty) return false;
  const TZDRIntegerArray& outerLinks = LeftDrives ? LeftJoinLinks : RightJoinLinks;
  for (Integer i = 0; i < outerLinks.Count(); ++i) {
    TZDRVariant& value = LookupConstants[static_cast<size_t>(i)]->Value;
    GetFieldValue(value, outerLinks[i], false, true);
    // A null key equals no key: the outer row has no partner.
    if (value.IsNull()) return false;
  }
  TZDRCursor* cursor = InnerDataSet->Cursor();
  if (cursor == nullptr) return false;
  // The condition stays on the inner cursor from one outer row to the next:
  // only its constants change, so its binding and the scan's choice of index
  // are made once for the statement.
  if (!LookupBound) BindLookup(*cursor);
  LookupActive = true;
  cursor->ResetRecordBitmap();
  InnerDataSet->First();
  SkipUnmatchedPairs();
  if (InnerDataSet->Eof()) {
    LookupActive = false;
    return false;
  }
  LeftIsNull = false;
  RightIsNull = false;
  return true;
}

void TZDRAOJoin::BindLookup(TZDRCursor& Cursor) {
  // The inner cursor's own condition still holds while the lookup is set:
  // its tree joins the lookup's AND for that time.
  SavedInnerCondition = std::move(Cursor.BoundCondition);
  Cursor.BoundCondition = TZDROwned<TZDRExpression>(nullptr, FreeExpression);
  InnerConditionRoot = nullptr;
  if (SavedInnerCondition && SavedInnerCondition->Root) {
    TZDRExprNodePtr own = std::move(SavedInnerCondition->Root);
    Adopt(*own, LookupCondition.get());
    InnerConditionRoot = own.get();
    LookupCondition->Root->AddChild(std::move(own));
  }
  LookupBound = true;
  Cursor.SetBoundCondition(TZDROwned<TZDRExpression>(LookupCondition.get(), KeepExpression));
}

bool TZDRAOJoin::PairMatches() {
  if (!MatchCondition) return true;
  LeftIsNull = false;
  RightIsNull = false;
  return MatchCondition->GetResultAsBoolean();
}

void TZDRAOJoin::SkipUnmatchedPairs() {
  if (!MatchCondition) return;
  while (!Inner().Eof() && !PairMatches()) Inner().Next();
}

void TZDRAOJoin::SetMatchCondition(std::unique_ptr<TZDRExpression> Condition) {
  MatchCondition = std::move(Condition);
  // Bound now, before the children run: the columns it reads must be part
  // of a child's copy.
  if (MatchCondition) BindExpression(*MatchCondition);
}

void TZDRAOJoin::CollectParameters(TZDRExprNodeList& List) {
  TZDRAO::CollectParameters(List);
  if (MatchCondition) MatchCondition->CollectParams(List);
}

void TZDRAOJoin::ReleaseLookup() {
  LookupActive = false;
  if (!LookupBound) return;
  LookupBound = false;
  TZDRCursor* cursor = InnerDataSet != nullptr ? InnerDataSet->Cursor() : nullptr;
  if (SavedInnerCondition && InnerConditionRoot != nullptr && LookupCondition && LookupCondition->Root) {
    // The inner condition's tree goes back to its own expression. A scan
    // takes the comparisons it serves out of the AND and appends them again,
    // so the tree is found by its node.
    auto& children = LookupCondition->Root->Children;
    for (auto it = children.begin(); it != children.end(); ++it) {
      if (it->get() != InnerConditionRoot) continue;
      TZDRExprNodePtr own = std::move(*it);
      children.erase(it);
      Adopt(*own, SavedInnerCondition.get());
      SavedInnerCondition->Root = std::move(own);
      break;
    }
  }
  InnerConditionRoot = nullptr;
  if (cursor == nullptr) {
    SavedInnerCondition.reset();
    return;
  }
  cursor->ResetRecordBitmap();
  if (SavedInnerCondition)
    cursor->SetBoundCondition(std::move(SavedInnerCondition));
  else
    cursor->SetBoundCondition(TZDROwned<TZDRExpression>(nullptr, FreeExpression));
  SavedInnerCondition = TZDROwned<TZDRExpression>(nullptr, FreeExpression);
  InnerDataSet->First();
}

void TZDRAOJoin::SetNullSide() {
  // The side that is looked up found nothing.
  RightIsNull = LeftDrives;
  LeftIsNull = !LeftDrives;
}

std::string TZDRAOJoin::InnerBookmark() const {
  const TBookmark mark = InnerDataSet->GetBookmark();
  return std::string(mark.begin(), mark.end());
}

void TZDRAOJoin::RememberInnerRow() { MatchedInnerRows.insert(InnerBookmark()); }

void TZDRAOJoin::StartUnmatchedPhase() {
  ReleaseLookup();
  // Without a lookup set the inner side shows all its rows again.
  InnerDataSet->First();
  UnmatchedPhase = true;
  LeftIsNull = LeftDrives;
  RightIsNull = !LeftDrives;
}

bool TZDRAOJoin::MatchEof() {
  if (Kind == jkFullOuter) return UnmatchedPhase && Inner().Eof();
  if (IsInner && InnerEmpty) return true;
  return Outer().Eof();
}

void TZDRAOJoin::FirstMatch() {
  PrepareLookup();
  Outer().First();
  Inner().First();
  UnmatchedPhase = false;
  InnerEmpty = InnerDataSet->Eof();
  if (Kind == jkFullOuter && Outer().Eof()) StartUnmatchedPhase();
  if (UnmatchedPhase) {
    // The first inner row is one when nothing matched it.
    if (!Inner().Eof() && MatchedInnerRows.count(InnerBookmark()) != 0) NextMatch();
    return;
  }
  if (DoEof()) return;
  if (!LookupInner()) {
    if (IsInner) {
      NextMatch();
      return;
    }
    SetNullSide();
  } else if (Kind == jkFullOuter) {
    RememberInnerRow();
  }
}

void TZDRAOJoin::NextMatch() {
  for (;;) {
    if (DoEof()) return;
    if (UnmatchedPhase) {
      Inner().Next();
    } else if (LookupActive) {
      Inner().Next();
      SkipUnmatchedPairs();
      if (Inner().Eof()) {
        LookupActive = false;
        continue;
      }
      if (Kind == jkFullOuter) RememberInnerRow();
      return;
    } else {
      Outer().Next();
      if (!Outer().Eof()) {
        if (LookupInner()) {
          if (Kind == jkFullOuter) RememberInnerRow();
          return;
        }
        if (IsInner) continue;
        SetNullSide();
        return;
      }
      if (Kind != jkFullOuter) return;
      StartUnmatchedPhase();
    }
    // The unmatched phase: an inner row no outer row matched.
    if (Inner().Eof()) return;
    if (MatchedInnerRows.count(InnerBookmark()) == 0) return;
  }
}

// ---- reading ----------------------------------------------------------------------------

void TZDRAOJoin::DoFirst() {
  if (!IsCross) {
    FirstMatch();
    return;
  }
  Left->First();
  Right->First();
}

void TZDRAOJoin::DoNext() {
  if (!IsCross) {
    NextMatch();
    return;
  }
  Right->Next();
  if (Right->Eof()) {
    Left->Next();
    if (!Left->Eof()) Right->First();
  }
}

bool TZDRAOJoin::DoEof() {
  if (!IsCross) return MatchEof();
  return Left->Eof() || Right->Eof();
}

Int64 TZDRAOJoin::DoGetRecordCount() {
  if (Materialized && ResultDataSet != nullptr) return ResultDataSet->RecordCount();
  if (!Left || !Right) return 0;
  const Int64 left = Left->GetRecordCount(), right = Right->GetRecordCount();
  if (IsCross) return left * right;
  if (IsOuter) {
    if (left == 0) return right;
    if (right == 0) return left;
    return 0;
  }
  if (left == 0 || right == 0) return 0;
  return left > right ? left : right;
}

bool TZDRAOJoin::CanStream() const {
  // A cross join starts its right side again for every left row; the other
  // kinds walk their sides through the lookup alone.
  if (IsCross || AsRoot || (Condition && !Condition->IsEmpty()) || SortListsSet || OrderBySet ||
      !OrderByIndexName.empty() || HasRowRange() || DistinctRequested || DuplicateMode != dmNone || SelectCount > 0 ||
      HasExpressionColumns || HasAggregates || !ResultTableName.empty())
    return false;
  for (const TZDRFieldLink& l : Links)
    if (l.OwnsExpression || l.SourceDataSet != nullptr) return false;
  return Left && Right;
}

bool TZDRAOJoin::StreamsChild(const TZDRAO& Child) const {
  // The side looked up is searched once per outer row and must stay a
  // dataset (a table, or a copy with an index on the keys).
  if (Kind == jkLeftOuter) return &Child == Left.get();
  if (Kind == jkRightOuter) return &Child == Right.get();
  return false;
}

void TZDRAOJoin::FinishExecute() {
  ReleaseLookup();
  LookupConstants.clear();
  LookupCondition.reset();
  TZDRAO::FinishExecute();
}
