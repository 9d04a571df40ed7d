#include "engine/sql/algebra/ZDRAOGroupBy.h"

#include "engine/components/ZDRDataSet.h"
#include "engine/foundations/EngineUtils.h"
#include "engine/foundations/ZDRException.h"
#include "engine/sql/ExprNodeAggregated.h"
#include "engine/sql/Expression.h"
#include "engine/sql/SelectList.h"
#include "engine/sql/algebra/ZDRAOTable.h"
#include "engine/storage/table/Cursor.h"
#include "engine/values/SQLDataTypes.h"
#include "engine/values/ZDRVariant.h"

#include <cstdint>
#include <cstring>
#include <typeinfo>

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

// The size of a value of an integer-like type, whose values are equal
// exactly when their bytes are; 0 for any other type (a float's -0 and 0,
// a logical's non-zero values, text under the collation).
Integer ExactBytesSize(Byte DataType) {
  switch (DataType) {
    case dtShortInt:
    case dtByte: return 1;
    case dtSmallInt:
    case dtWord: return 2;
    case dtInteger:
    case dtCardinal:
    case dtDate:
    case dtTime: return 4;
    case dtLargeInt:
    case dtDateTime: return 8;
    default: return 0;
  }
}

// Whether two keys of ExactBytesSize's types are equal: Size is 1, 2, 4 or 8.
bool SameKeyBytes(const Byte* A, const Byte* B, size_t Size) {
  switch (Size) {
    case 4: {
      uint32_t a, b;
      std::memcpy(&a, A, 4);
      std::memcpy(&b, B, 4);
      return a == b;
    }
    case 8: {
      uint64_t a, b;
      std::memcpy(&a, A, 8);
      std::memcpy(&b, B, 8);
      return a == b;
    }
    default: return std::memcmp(A, B, Size) == 0;
  }
}

// Whether two values of a group column fall in one group, as the case-
// sensitive value comparison decides, with that comparison run only where
// the bytes cannot tell: equal bytes are equal values of every type (a
// text up to its terminator), and for the integer-like types different
// bytes are different values.
bool SameGroupKey(const TZDRVariant& Value, const TZDRVariant& Previous) {
  const bool null = Value.IsNull(), previousNull = Previous.IsNull();
  if (null || previousNull) return null && previousNull;
  const Byte type = Value.DataType();
  if (type == Previous.DataType() && !IsBLOBFieldType(type)) {
    const auto* a = static_cast<const Byte*>(Value.Data());
    const auto* b = static_cast<const Byte*>(Previous.Data());
    if (IsTextFieldType(type)) {
      const Integer length = Value.GetDataLength();
      if (length == Previous.GetDataLength() &&
          std::memcmp(a, b, static_cast<size_t>(length) * static_cast<size_t>(TextCharSize(type))) == 0)
        return true;
    } else if (const Integer exact = ExactBytesSize(type);
               exact > 0 && Value.DataSize() >= exact && Previous.DataSize() >= exact) {
      return std::memcmp(a, b, static_cast<size_t>(exact)) == 0;
    } else if (Value.DataSize() == Previous.DataSize() &&
               std::memcmp(a, b, static_cast<size_t>(Value.DataSize())) == 0) {
      return true;
    }
  }
  return Value.Compare(Previous, false, false, false) == 0;
}

}  // namespace

std::atomic<Int64> TZDRAOGroupBy::IndexOnlyPasses{0};

TZDRAOGroupBy::TZDRAOGroupBy(TZDRLocalSession* Session, TZDRFields* GroupBy, std::unique_ptr<TZDRAO> Child,
                             TZDRSQLParams* Params)
    : TZDRAO(Session, Params, WideString(), WideString(), WideString(), nullptr, std::move(Child)) {
  NoGroupColumns = GroupBy == nullptr || GroupBy->Count() == 0;
  NoUnhideOnStar = true;
  Materialized = false;
  if (!NoGroupColumns)
    for (Integer i = 0; i < GroupBy->Count(); ++i) {
      PreviousKey.push_back(std::make_unique<TZDRVariant>());
      KeyValues.push_back(std::make_unique<TZDRVariant>());
    }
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
  if (IndexOnly) {
    // The input stands on no row of the group: its key is the one taken.
    const Integer k = GroupColumnOfLink(FieldNo);
    if (k >= 0) {
      Value.Assign(*PreviousKey[static_cast<size_t>(k)], true);
      return;
    }
  }
  TZDRAO::GetFieldValue(Value, FieldNo, AllowHidden, ReadFlag);
}

// ---- the aggregates --------------------------------------------------------------

void TZDRAOGroupBy::CollectAggregates() {
  Aggregated.clear();
  if (HasAggregates)
    for (const TZDRFieldLink& l : Links)
      if (l.OwnsExpression && l.IsAggregated && l.Expression != nullptr) Aggregated.push_back(l.Expression);
  if (Condition && Condition->IsAggregated()) Aggregated.push_back(Condition.get());
}

void TZDRAOGroupBy::ResetAggregates() {
  for (TZDRExpression* e : Aggregated) e->ResetAggregates();
}

void TZDRAOGroupBy::AccumulateRow(Integer RowCount) {
  for (TZDRExpression* e : Aggregated) e->Accumulate(RowCount);
}

void TZDRAOGroupBy::ResolveKeySources() {
  KeySources.assign(static_cast<size_t>(GroupLinks.Count()), TZDRGroupKeySource{});
  // Only the table operator is looked through, whose links read its
  // dataset's fields as they are; the other kinds are read through their
  // links.
  TZDRAO* table = Left.get();
  if (table != nullptr && typeid(*table) != typeid(TZDRAOTable)) table = nullptr;
  for (Integer i = 0; i < GroupLinks.Count(); ++i) {
    const TZDRFieldLink& l = Links[static_cast<size_t>(GroupLinks[i])];
    if (l.OwnsExpression) continue;
    const TZDRFieldLink* source = &l;
    if (l.SourceDataSet == nullptr) {
      if (table == nullptr || l.SourceOperator != table || l.SourceFieldNo < 0 ||
          l.SourceFieldNo >= table->LinkCount())
        continue;
      source = &table->Links[static_cast<size_t>(l.SourceFieldNo)];
      if (source->OwnsExpression) continue;
    }
    if (source->SourceDataSet == nullptr) continue;
    TZDRGroupKeySource& key = KeySources[static_cast<size_t>(i)];
    key.DataSet = source->SourceDataSet;
    key.FieldNo = source->SourceFieldNo;
    key.InPlace = key.DataSet->LocateField(key.FieldNo, key.Place);
    if (!key.InPlace) continue;
    const Integer exact = ExactBytesSize(key.Place.DataType);
    if (exact > 0 && key.Place.Size >= exact && exact <= static_cast<Integer>(sizeof key.Previous))
      key.ExactSize = exact;
  }
}

bool TZDRAOGroupBy::ReadGroupKey(bool First) {
  bool changed = false;
  for (size_t k = 0; k < KeySources.size(); ++k) {
    TZDRGroupKeySource& source = KeySources[k];
    if (source.ExactSize > 0) {
      // Its bytes in the record tell the groups apart: only a changed key
      // is copied.
      const Byte* data = source.DataSet->FieldBytes(source.Place);
      const auto size = static_cast<size_t>(source.ExactSize);
      const bool same = !First && (data == nullptr ? source.PreviousNull
                                                   : !source.PreviousNull && SameKeyBytes(data, source.Previous, size));
      if (same) continue;
      source.PreviousNull = data == nullptr;
      if (data != nullptr) std::memcpy(source.Previous, data, size);
      if (!First) changed = true;
      continue;
    }
    TZDRVariant& value = *KeyValues[k];
    // A key column is read once per row of the input, straight from the
    // record where it lies.
    if (source.InPlace) {
      const Byte* data = source.DataSet->FieldBytes(source.Place);
      if (data == nullptr)
        value.Clear(source.Place.DataType);
      else
        value.SetData(const_cast<Byte*>(data), source.Place.Size, false, false, source.Place.DataType);
    } else if (source.DataSet != nullptr) {
      source.DataSet->GetFieldVariant(value, source.FieldNo, false, false);
    } else {
      TZDRAO::GetFieldValue(value, GroupLinks[static_cast<Integer>(k)], true, true);
    }
    TZDRVariant& previous = *PreviousKey[k];
    // Within a group the key stays what it compares equal to: copied only
    // where it changes, not at every row.
    const bool differs = First || !SameGroupKey(value, previous);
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

// ---- groups from the index's keys ----------------------------------------------

Integer TZDRAOGroupBy::GroupColumnOfLink(Integer LinkNo) const {
  if (LinkNo < 0 || LinkNo >= LinkCount()) return -1;
  const TZDRFieldLink& l = Links[static_cast<size_t>(LinkNo)];
  if (l.OwnsExpression || l.SourceDataSet != nullptr || l.SourceOperator != Left.get()) return -1;
  for (Integer k = 0; k < GroupLinks.Count(); ++k)
    if (Links[static_cast<size_t>(GroupLinks[k])].SourceFieldNo == l.SourceFieldNo) return k;
  return -1;
}

Integer TZDRAOGroupBy::CountedGroupColumn(const TZDRExprNode& Root) const {
  if (Root.OperatorCode != ocAggregateCount || Root.Children.size() != 1 ||
      dynamic_cast<const TZDRExprNodeAggregated*>(&Root) == nullptr)
    return -1;
  const auto* field = dynamic_cast<const TZDRExprNodeField*>(Root.Children[0].get());
  // The aggregate's argument reads this operator's columns, which lead to
  // the input's.
  if (field == nullptr || field->RecordBuffer != nullptr || field->Operator != this) return -1;
  return GroupColumnOfLink(field->FieldNo);
}

bool TZDRAOGroupBy::CountsFromKeys(const TZDRExprNode& Root) const {
  if (dynamic_cast<const TZDRExprNodeAggregated*>(&Root) == nullptr) return false;
  if (Root.OperatorCode == ocCountAll) return Root.Children.empty();
  return CountedGroupColumn(Root) >= 0;
}

bool TZDRAOGroupBy::ReadsOnlyKeysAndCounts(Integer LinkNo) const {
  if (GroupColumnOfLink(LinkNo) >= 0) return true;
  if (LinkNo < 0 || LinkNo >= LinkCount()) return false;
  const TZDRFieldLink& l = Links[static_cast<size_t>(LinkNo)];
  if (!l.OwnsExpression || l.Expression == nullptr || !l.Expression->Root) return false;
  return CountsFromKeys(*l.Expression->Root);
}

bool TZDRAOGroupBy::AnswerFromIndex() {
  if (NoGroupColumns || (Condition && !Condition->IsEmpty())) return false;
  auto* table = dynamic_cast<TZDRAOTable*>(Left.get());
  if (table == nullptr || typeid(*table) != typeid(TZDRAOTable) || !table->IsDirect || !table->TableDataSet ||
      table->TableDataSet.get() != table->GetResultDataSet())
    return false;
  TZDRDataSet* source = table->TableDataSet.get();
  TZDRCursor* cursor = source->Cursor();
  if (cursor == nullptr) return false;
  for (TZDRExpression* e : Aggregated)
    if (e->Root == nullptr || !CountsFromKeys(*e->Root)) return false;
  for (Integer i = 0; i < VisibleColumns.Count(); ++i)
    if (!ReadsOnlyKeysAndCounts(VisibleColumns[i])) return false;
  if (SortListsSet)
    for (const Integer link : SortLinks)
      if (!ReadsOnlyKeysAndCounts(link)) return false;
  std::vector<Integer> fieldNos;
  std::vector<std::ptrdiff_t> keyAt;
  IndexGroupKeySize = 0;
  for (const TZDRGroupKeySource& key : KeySources) {
    if (!key.InPlace || key.DataSet != source || key.Place.Size <= 0) return false;
    fieldNos.push_back(key.Place.TableFieldNo);
    keyAt.push_back(static_cast<std::ptrdiff_t>(IndexGroupKeySize));
    IndexGroupKeySize += 1 + static_cast<size_t>(key.Place.Size);
  }
  IndexCountNullAt.clear();
  for (TZDRExpression* e : Aggregated) {
    const Integer column = CountedGroupColumn(*e->Root);
    IndexCountNullAt.push_back(column < 0 ? -1 : keyAt[static_cast<size_t>(column)]);
  }
  IndexGroupKeys.clear();
  IndexGroupCounts.clear();
  const bool answered = cursor->CountKeyGroups(fieldNos, [&](const TZDRKeyGroup& Group) {
    const size_t at = IndexGroupKeys.size();
    IndexGroupKeys.resize(at + IndexGroupKeySize, 0);
    Byte* out = IndexGroupKeys.data() + at;
    for (size_t k = 0; k < KeySources.size(); ++k) {
      const auto size = static_cast<size_t>(KeySources[k].Place.Size);
      const Byte* value = Group.Values[k];
      out[0] = value == nullptr ? 1 : 0;
      if (value != nullptr) std::memcpy(out + 1, value, size);
      out += 1 + size;
    }
    IndexGroupCounts.push_back(Group.Count);
  });
  if (!answered) {
    IndexGroupKeys.clear();
    IndexGroupCounts.clear();
  }
  return answered;
}

void TZDRAOGroupBy::TakeIndexGroup() {
  const Byte* in = IndexGroupKeys.data() + IndexGroupNo * IndexGroupKeySize;
  const Byte* const keys = in;
  for (size_t k = 0; k < KeySources.size(); ++k) {
    const TZDRDataSet::TZDRFieldPlace& place = KeySources[k].Place;
    TZDRVariant& key = *PreviousKey[k];
    if (in[0] != 0) {
      key.Clear(place.DataType);
    } else {
      // A copy: the value outlives the walk's buffer being filled on.
      TZDRVariant bytes;
      bytes.SetData(const_cast<Byte*>(in + 1), place.Size, false, false, place.DataType);
      key.Assign(bytes, true);
    }
    in += 1 + static_cast<size_t>(place.Size);
  }
  ResetAggregates();
  const auto count = static_cast<Integer>(IndexGroupCounts[IndexGroupNo]);
  for (size_t i = 0; i < Aggregated.size(); ++i) {
    TZDRExpression* e = Aggregated[i];
    const std::ptrdiff_t nullAt = IndexCountNullAt[i];
    if (nullAt < 0) {
      e->Accumulate(count);
      continue;
    }
    auto& aggregate = static_cast<TZDRExprNodeAggregated&>(*e->Root);
    aggregate.Count = keys[nullAt] != 0 ? 0 : aggregate.Distinct ? 1 : count;
  }
}

// ---- reading ---------------------------------------------------------------------------

void TZDRAOGroupBy::DoFirst() {
  // The links and the condition stay as they are for the whole pass.
  CollectAggregates();
  IndexOnly = false;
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
  // The links lead where they will for the whole pass: the input is
  // executed.
  ResolveKeySources();
  IndexOnly = AnswerFromIndex();
  if (IndexOnly) {
    IndexOnlyPasses.fetch_add(1, std::memory_order_relaxed);
    IndexGroupNo = 0;
    GroupEof = IndexGroupCounts.empty();
    if (!GroupEof) TakeIndexGroup();
    return;
  }
  ComputeGroup();
}

void TZDRAOGroupBy::DoNext() {
  if (NoGroupColumns) {
    GroupEof = true;
    return;
  }
  if (IndexOnly) {
    ++IndexGroupNo;
    GroupEof = IndexGroupNo >= IndexGroupCounts.size();
    if (!GroupEof) TakeIndexGroup();
    return;
  }
  Left->Next();
  GroupEof = Left->Eof();
  if (!GroupEof) ComputeGroup();
}

Int64 TZDRAOGroupBy::DoGetRecordCount() { return Left ? Left->GetRecordCount() : 0; }
