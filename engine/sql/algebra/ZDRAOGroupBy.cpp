#include "engine/sql/algebra/ZDRAOGroupBy.h"

#include "engine/components/ZDRDataSet.h"
#include "engine/foundations/EngineUtils.h"
#include "engine/foundations/ZDRException.h"
#include "engine/sql/ExprNodeAggregated.h"
#include "engine/sql/Expression.h"
#include "engine/sql/SelectList.h"
#include "engine/values/ZDRVariant.h"

namespace {

bool SameGroupName(const WideString& A, const WideString& B) { return ZDRWideUpperCase(A) == ZDRWideUpperCase(B); }

// Every aggregate of the tree is COUNT(*), and there is one.
bool CountsRowsOnly(TZDRExprNode* Node, bool& Found) {
  if (Node == nullptr) return true;
  if (auto* aggregate = dynamic_cast<TZDRExprNodeAggregated*>(Node)) {
    if (aggregate->OperatorCode != ocCountAll) return false;
    Found = true;
  }
  for (auto& c : Node->Children)
    if (!CountsRowsOnly(c.get(), Found)) return false;
  return true;
}

}  // namespace

TZDRAOGroupBy::TZDRAOGroupBy(TZDRLocalSession* Session, TZDRFields* GroupBy, std::unique_ptr<TZDRAO> Child,
                             TZDRSQLParams* Params)
    : TZDRAO(Session, Params, WideString(), WideString(), WideString(), nullptr, std::move(Child)) {
  NoGroupColumns = GroupBy == nullptr || GroupBy->Count() == 0;
  NoUnhideOnStar = true;
  Materialized = false;
  if (!NoGroupColumns)
    for (Integer i = 0; i < GroupBy->Count(); ++i) PreviousKey.push_back(std::make_unique<TZDRVariant>());
  for (Integer i = 0; i < Left->LinkCount(); ++i) {
    TZDRFieldLink l = LinkToChild(*Left, i);
    l.Hidden = true;
    AddLink(l);
  }
  if (NoGroupColumns) return;
  // The child is copied sorted by the group columns.
  Left->AllocSortLists(GroupBy->Count());
  for (Integer i = 0; i < GroupBy->Count(); ++i) {
    const TZDRSelectListItem& item = GroupBy->Items(i);
    TZDRIntegerArray found(0, 1, 100);
    const Integer count = FindFields(item.FieldName, item.TableName, false, &found, true);
    if (count != 1 || found.Count() != 1)
      throw EZDRException::CreateFmt(
          10343, u"Invalid field for join operation. Table name = '%s', FieldName = '%s', i = %d, FieldExists = %d",
          item.TableName, item.FieldName, i, count);
    GroupLinks.Append(found[0]);
    const Integer childLink = Links[static_cast<size_t>(found[0])].SourceFieldNo;
    const auto k = static_cast<size_t>(i);
    Left->SortLinks[k] = childLink;
    Left->SortFieldNames[k] = Left->GetDisplayName(childLink);
    Left->SortDirections[k] = u"ASC";
    Left->SortCaseModes[k] = u"CASE";
  }
  Left->OrderBySet = true;
}

void TZDRAOGroupBy::SetSelectList(TZDRSelectListItem* Items, Integer HighIndex, bool Distinct) {
  // Only a lone column whose aggregates are all COUNT(*) can come from the
  // row count: any other aggregate, or grouping, needs the rows.
  CountOnly = false;
  CountFromRecordCount = false;
  if (NoGroupColumns && HighIndex == 0 && Items != nullptr && Items[0].IsExpression && Items[0].Expression &&
      Items[0].Expression->Root) {
    bool found = false;
    CountOnly = CountsRowsOnly(Items[0].Expression->Root.get(), found) && found;
    CountFromRecordCount = CountOnly && Items[0].Expression->Root->OperatorCode == ocCountAll;
  }
  for (Integer i = 0; Items != nullptr && i <= HighIndex; ++i)
    if (!Items[i].IsExpression) CheckGroupedField(Items[i]);
  TZDRAO::SetSelectList(Items, HighIndex, Distinct);
  if (CountOnly) FindFields(u"*", WideString(), false, nullptr, true);
}

void TZDRAOGroupBy::CheckGroupedField(const TZDRSelectListItem& Item) {
  const WideString field = Item.AllFields ? WideString(u"*") : Item.FieldName;
  for (Integer i = 0; i < GroupLinks.Count(); ++i) {
    const TZDRFieldLink& l = Links[static_cast<size_t>(GroupLinks[i])];
    const bool table = SameGroupName(l.TableName, Item.TableName) || SameGroupName(l.TableAlias, Item.TableName);
    const bool name = SameGroupName(l.Name, field) || SameGroupName(l.DisplayName, field);
    if (table && name) return;
  }
  throw EZDRException::CreateFmt(10342, u"Field is not included in GROUP BY list. Table name = '%s', Field name = '%s'",
                                 Item.TableName, field);
}

void TZDRAOGroupBy::GetFieldValue(TZDRVariant& Value, Integer FieldNo, bool AllowHidden, bool ReadFlag) {
  if (CountOnly && CountFromRecordCount) {
    Value.Clear(dtInteger);
    Value.SetAsInteger(static_cast<Integer>(Left->GetRecordCount()));
    return;
  }
  TZDRAO::GetFieldValue(Value, FieldNo, AllowHidden, ReadFlag);
}

// ---- the aggregates --------------------------------------------------------------

void TZDRAOGroupBy::ResetAggregates() {
  if (HasAggregates)
    for (const TZDRFieldLink& l : Links)
      if (l.OwnsExpression && l.IsAggregated && l.Expression != nullptr) l.Expression->ResetAggregates();
  if (Condition && Condition->IsAggregated()) Condition->ResetAggregates();
}

void TZDRAOGroupBy::AccumulateRow(Integer RowCount) {
  if (HasAggregates)
    for (const TZDRFieldLink& l : Links)
      if (l.OwnsExpression && l.IsAggregated && l.Expression != nullptr) l.Expression->Accumulate(RowCount);
  if (Condition && Condition->IsAggregated()) Condition->Accumulate(RowCount);
}

bool TZDRAOGroupBy::ReadGroupKey(bool First) {
  bool changed = false;
  // One value read into for every row: a key column is read once per row
  // of the input.
  TZDRVariant& value = KeyValue;
  for (Integer i = 0; i < GroupLinks.Count(); ++i) {
    TZDRAO::GetFieldValue(value, GroupLinks[i], true, true);
    TZDRVariant& previous = *PreviousKey[static_cast<size_t>(i)];
    // Within a group the key stays what it compares equal to: copied only
    // where it changes, not at every row.
    const bool differs = First || value.Compare(previous, false, false, false) != 0;
    if (differs) previous.Assign(value, true);
    if (!First && differs) changed = true;
  }
  return changed;
}

void TZDRAOGroupBy::ComputeGroup() {
  ResetAggregates();
  ReadGroupKey(true);
  AccumulateRow(1);
  Left->Next();
  while (!Left->Eof()) {
    if (ReadGroupKey(false)) {
      // Back on the group's last row, which gives the other columns.
      Left->GetResultDataSet()->Prior();
      return;
    }
    AccumulateRow(1);
    Left->Next();
  }
}

// ---- reading ---------------------------------------------------------------------------

void TZDRAOGroupBy::DoFirst() {
  Left->First();
  GroupEof = false;
  AggregatesOnly = false;
  if (Left->Eof()) {
    // No rows: one row of aggregates over nothing without GROUP BY; with
    // GROUP BY there is no group at all.
    if (HasAggregates && NoGroupColumns) {
      AggregatesOnly = true;
      ResetAggregates();
    } else {
      GroupEof = true;
    }
    return;
  }
  if (NoGroupColumns) {
    ResetAggregates();
    if (CountOnly) {
      // Accumulated once for the whole input, however often it is read.
      AccumulateRow(static_cast<Integer>(Left->GetRecordCount()));
      return;
    }
    for (; !Left->Eof(); Left->Next()) AccumulateRow(1);
    return;
  }
  ComputeGroup();
}

void TZDRAOGroupBy::DoNext() {
  if (NoGroupColumns) {
    GroupEof = true;
    return;
  }
  Left->Next();
  GroupEof = Left->Eof();
  if (!GroupEof) ComputeGroup();
}

Int64 TZDRAOGroupBy::DoGetRecordCount() { return Left ? Left->GetRecordCount() : 0; }
