/*
 * Carries what the nodes of a query's operator tree have in common: up to two child operators, a
 * result dataset, and a list of links that say whether a column comes from a dataset, another
 * operator or an expression. Name lookups and value reads go down the tree by link number until a
 * dataset or an expression answers. SetSelectList looks names up among the links, so the links to
 * the sources must be there before it runs; it records the chosen link numbers in VisibleColumns.
 * Once Materialized is set, row movement and counting go to the result dataset instead of the Do
 * methods.
 */
#include "engine/sql/algebra/ZDRAO.h"

#include "engine/components/ZDRDefinitions.h"
#include "engine/components/ZDRTable.h"
#include "engine/foundations/CompressedBlobStream.h"
#include "engine/foundations/DataTypes.h"
#include "engine/foundations/EngineUtils.h"
#include "engine/foundations/ZDRException.h"
#include "engine/sql/Expression.h"
#include "engine/sql/algebra/QueryDataSets.h"
#include "engine/sql/algebra/RecordComparison.h"
#include "engine/values/ZDRVariant.h"
#include "platform/rtl/Strings.h"

namespace {

bool SameName(const WideString& A, const WideString& B) { return ZDRWideUpperCase(A) == ZDRWideUpperCase(B); }

[[noreturn]] void RaiseFieldNo(Integer Code, Integer FieldNo, Integer Count) {
  throw EZDRException::CreateFmt(Code, "Invalid field number - FieldNo = %d, FieldCount = %d", FieldNo, Count);
}

// The name of a visible field of a dataset.
WideString DataSetFieldName(TZDRDataSet& DataSet, Integer FieldNo) {
  TZDRAdvFieldDefs& defs = DataSet.AdvFieldDefs();
  // An unknown field number gives an empty name rather than an error; ResolveLinkNames replaces an
  // empty name with a generated one.
  if (FieldNo < 0 || FieldNo >= defs.GetCount()) return {};
  return defs.GetItem(FieldNo)->Name;
}

}  // namespace

Byte ResultFieldType(Byte FieldType) {
  // Types in the auto-increment range are taken to their base type and then to the advanced type
  // that stands for it. The test relies on the enumeration keeping these types next to each other.
  if (FieldType >= aftAutoInc && FieldType <= aftAutoIncCardinal)
    return FieldTypeToAdvancedType(AdvancedTypeToFieldType(FieldType));
  return FieldType;
}

// ---- construction ----------------------------------------------------------

TZDRAO::TZDRAO(TZDRLocalSession* Session, TZDRSQLParams* Params, const WideString& SubQuerySQL,
               const WideString& Alias, const WideString& TableName, std::unique_ptr<TZDRAO> Right,
               std::unique_ptr<TZDRAO> Left)
    : TableName(TableName), TableAlias(Alias), Session(Session), Params(Params), Left(std::move(Left)),
      Right(std::move(Right)) {
  // In this body Left and Right name the parameters, which are already empty, since the members
  // took them over in the initializer list. If a check below throws, the destructor does not run,
  // but the members, and so both children, are still freed.
  if (!SubQuerySQL.empty()) {
    if (Alias.empty())
      throw EZDRException(11655, u"Every table in sub-query must have its own alias. Sub-query SQL: \r\n" + SubQuerySQL);
    TZDRQueryDataSets* maker = QueryDataSets();
    if (maker == nullptr)
      throw EZDRException(ZDRErrorNoQueryComponent, u"A sub-query in FROM needs the query component. Sub-query SQL: \r\n" +
                                                        SubQuerySQL);
    ResultOwned = maker->NewSubQuery(SubQuerySQL);
  } else {
    ResultOwned = std::make_unique<TZDRTable>(nullptr);
  }
  // A plain pointer to the object ResultOwned keeps alive; it must be set again whenever the owned
  // dataset is replaced.
  ResultDataSet = ResultOwned.get();
}

TZDRAO::~TZDRAO() {
  try {
    // An exception that left a destructor would end the program. Parts of a derived class are
    // already gone here, so the release can only reach what this level still has.
    ReleaseSources(false, true);
  } catch (...) {
    // The final release goes on whatever one part of it does.
  }
}

// Takes ownership and hands back a plain pointer for use in a link. The pointer stays good while
// more expressions are added, as only the owning pointers move, and ends with FreeLinkExpressions.
TZDRExpression* TZDRAO::AdoptExpression(std::unique_ptr<TZDRExpression> Expression) {
  LinkExpressions.push_back(std::move(Expression));
  return LinkExpressions.back().get();
}

void TZDRAO::FreeLinkExpressions() {
  for (auto& e : LinkExpressions) {
    try {
      e.reset();
    } catch (...) {
      // One expression that fails to go must not keep the others.
    }
  }
  // Links that hold a pointer from AdoptExpression must not be evaluated after this point.
  LinkExpressions.clear();
}

// The new link's number is its index, which stays valid as the list grows. References to links do
// not: adding one can move the whole array.
Integer TZDRAO::AddLink(const TZDRFieldLink& NewLink) {
  Links.push_back(NewLink);
  return LinkCount() - 1;
}

// Makes a parent's link to column LinkNo of a child, which must exist, as the number is not
// checked. The description is copied, but not the display name or the expression: the parent asks
// the child for the value, even when the child computes it.
TZDRFieldLink TZDRAO::LinkToChild(TZDRAO& Child, Integer LinkNo) {
  const TZDRFieldLink& c = Child.Links[static_cast<size_t>(LinkNo)];
  TZDRFieldLink l;
  l.Name = c.Name;
  l.TableName = c.TableName;
  l.TableAlias = c.TableAlias;
  l.FieldType = c.FieldType;
  l.Size = c.Size;
  l.Precision = c.Precision;
  l.BlobCompressionAlgorithm = c.BlobCompressionAlgorithm;
  l.BlobCompressionMode = c.BlobCompressionMode;
  l.BlobBlockSize = c.BlobBlockSize;
  l.IsAggregated = c.IsAggregated;
  l.SourceOperator = &Child;
  l.SourceFieldNo = LinkNo;
  return l;
}

// Code is the caller's own error number, so that a bad field number shows which accessor was
// asked.
TZDRFieldLink& TZDRAO::Link(Integer FieldNo, Integer Code) {
  if (FieldNo < 0 || FieldNo >= LinkCount()) RaiseFieldNo(Code, FieldNo, LinkCount());
  return Links[static_cast<size_t>(FieldNo)];
}

void TZDRAO::BindExpression(TZDRExpression& Expression) { Expression.BindToOperator(this); }

// ---- small setters -----------------------------------------------------------

void TZDRAO::SetCondition(std::unique_ptr<TZDRExpression> NewCondition) { Condition = std::move(NewCondition); }

// Leaves this operator without a condition, so that RowMatches accepts every row from then on.
std::unique_ptr<TZDRExpression> TZDRAO::TakeCondition() { return std::move(Condition); }

void TZDRAO::SetTop(Int64 StartRow, Int64 Count) {
  TopCount = Count;
  // A negative start becomes 1, while 0 and above are kept as given.
  TopStart = StartRow < 0 ? 1 : StartRow;
}

void TZDRAO::SetResultTable(bool InMemory, const WideString& NewTableName, const AnsiString& DatabaseName) {
  ResultInMemory = InMemory;
  ResultTableName = NewTableName;
  ResultDatabaseName = DatabaseName;
}

// ---- reading -------------------------------------------------------------------

Int64 TZDRAO::DoGetRecordCount() { return Materialized && ResultDataSet ? ResultDataSet->RecordCount() : 0; }

void TZDRAO::First() {
  if (Materialized)
    ResultDataSet->First();
  else
    DoFirst();
}

void TZDRAO::Next() {
  if (Materialized)
    ResultDataSet->Next();
  else
    DoNext();
}

bool TZDRAO::Eof() { return Materialized ? ResultDataSet->Eof() : DoEof(); }

// Before the result is materialized the answer is DoGetRecordCount's, and the version at this
// level then gives 0.
Int64 TZDRAO::GetRecordCount() { return Materialized ? ResultDataSet->RecordCount() : DoGetRecordCount(); }

bool TZDRAO::RowMatches() {
  // A missing or empty condition accepts the row even when NegateCondition is set; the negation
  // applies only to a condition that was evaluated.
  if (!Condition || Condition->IsEmpty()) return true;
  const bool result = Condition->GetResultAsBoolean();
  return NegateCondition ? !result : result;
}

// ---- link metadata ---------------------------------------------------------------

Byte TZDRAO::GetFieldType(Integer FieldNo) { return Link(FieldNo, 10376).FieldType; }

Integer TZDRAO::GetFieldSize(Integer FieldNo) { return Link(FieldNo, 10377).Size; }

Integer TZDRAO::GetFieldPrecision(Integer FieldNo) { return Link(FieldNo, 10378).Precision; }

WideString TZDRAO::GetDisplayName(Integer FieldNo) const {
  if (FieldNo < 0 || FieldNo >= LinkCount()) return {};
  const TZDRFieldLink& l = Links[static_cast<size_t>(FieldNo)];
  return l.DisplayName.empty() ? l.Name : l.DisplayName;
}

WideString TZDRAO::GetSourceFieldName(Integer FieldNo) {
  const TZDRFieldLink& l = Link(FieldNo, 10306);
  if (l.OwnsExpression) return l.Name;
  // A link that reads this operator's own result dataset already carries the right name; for
  // another dataset the name is looked up by field number.
  if (l.SourceDataSet != nullptr)
    return l.SourceDataSet == ResultDataSet ? l.Name : DataSetFieldName(*l.SourceDataSet, l.SourceFieldNo);
  // A link to this operator itself, such as the second link AddSelectColumn makes for a repeated
  // expression, ends the walk and keeps its own name.
  if (l.SourceOperator != nullptr && l.SourceOperator != this)
    return l.SourceOperator->GetSourceFieldName(l.SourceFieldNo);
  return l.Name;
}

// Renames the links after their sources. DisplayName is left alone, so an alias from the select
// list survives.
void TZDRAO::ResolveLinkNames() {
  for (Integer i = 0; i < LinkCount(); ++i) {
    const WideString name = GetSourceFieldName(i);
    Links[static_cast<size_t>(i)].Name = name.empty() ? AnsiToWide(MakeUniqueName("Expr")) : name;
  }
}

// ---- name lookup -------------------------------------------------------------------

Integer TZDRAO::FindFields(const WideString& FieldName, const WideString& TableNameToFind, bool LookupOnly,
                           TZDRIntegerArray* Result, bool MarkUsed) {
  // Without an array of the caller's the matches are still collected, so
  // that a column reached through a child and found by its own name counts
  // once.
  TZDRIntegerArray scratch(0, 1, 100);
  TZDRIntegerArray& out = Result != nullptr ? *Result : scratch;
  // A qualifier that fits neither the table's name nor its alias rules out the whole base table at
  // once.
  if (IsBaseTable && !TableNameToFind.empty() && !SameName(TableNameToFind, TableName) &&
      !SameName(TableNameToFind, TableAlias))
    return 0;
  const bool show = MarkUsed && !LookupOnly;
  Integer count = 0;
  // The own links that read one of a child's matches.
  const auto throughChild = [&](TZDRAO* Child, const TZDRIntegerArray& ChildMatches, bool Unhide) {
    for (Integer i = 0; i < LinkCount(); ++i) {
      TZDRFieldLink& l = Links[static_cast<size_t>(i)];
      if (l.SourceOperator != Child || l.OwnsExpression || !ChildMatches.Contains(l.SourceFieldNo)) continue;
      out.Append(i);
      if (Unhide) l.Hidden = false;
    }
  };
  if (FieldName != u"*") {
    // Left is searched before Right, so the matches come out in that order, and a name found once
    // on each side counts 2.
    for (TZDRAO* child : {Left.get(), Right.get()}) {
      if (child == nullptr) continue;
      TZDRIntegerArray childMatches(0, 1, 100);
      // The child's count is added even if no link here reads the matching column, so the count
      // returned can be higher than the number of links collected.
      count += child->FindFields(FieldName, TableNameToFind, false, &childMatches, MarkUsed);
      throughChild(child, childMatches, show);
    }
    const WideString name = ZDRWideUpperCase(FieldName);
    for (Integer i = 0; i < LinkCount(); ++i) {
      TZDRFieldLink& l = Links[static_cast<size_t>(i)];
      if (ZDRWideUpperCase(l.Name) != name && ZDRWideUpperCase(l.DisplayName) != name) continue;
      if (!TableNameToFind.empty() && !SameName(TableNameToFind, l.TableName) &&
          !SameName(TableNameToFind, l.TableAlias))
        continue;
      // A column named ID that came up through the left child is already in the array with count
      // 1. Finding the same link again by its own name leaves the count at 1.
      if (!out.Contains(i)) {
        out.Append(i);
        ++count;
      }
      if (show) l.Hidden = false;
      // Only the first link with a fitting name is taken at this level; further matches can come
      // from the children alone.
      break;
    }
    return count;
  }
  TZDRIntegerArray leftMatches(0, 1, 100);
  if (Left) Left->FindFields(FieldName, TableNameToFind, false, &leftMatches, MarkUsed);
  for (Integer i = 0; i < LinkCount(); ++i) {
    TZDRFieldLink& l = Links[static_cast<size_t>(i)];
    // For "*" a base table gives every link. Elsewhere a link qualifies if it is an expression and
    // the qualifier equals this operator's table name (both may be empty), or if it reads one of
    // the left child's matches.
    const bool match = IsBaseTable || (l.OwnsExpression && SameName(TableNameToFind, TableName)) ||
                       (!l.OwnsExpression && Left && l.SourceOperator == Left.get() &&
                        leftMatches.Contains(l.SourceFieldNo));
    if (!match) continue;
    ++count;
    out.Append(i);
    if (show && !NoUnhideOnStar) l.Hidden = false;
  }
  if (Right) {
    TZDRIntegerArray rightMatches(0, 1, 100);
    // The right side is collected in a loop of its own, after the left, so that "*" lists the left
    // columns first.
    Right->FindFields(FieldName, TableNameToFind, false, &rightMatches, MarkUsed);
    for (Integer i = 0; i < LinkCount(); ++i) {
      TZDRFieldLink& l = Links[static_cast<size_t>(i)];
      if (l.OwnsExpression || l.SourceOperator != Right.get() || !rightMatches.Contains(l.SourceFieldNo)) continue;
      ++count;
      out.Append(i);
      if (show) l.Hidden = false;
    }
  }
  return count;
}

// ---- the select list -----------------------------------------------------------------

Integer TZDRAO::AddSelectColumn(Integer LinkNo, const TZDRSelectListItem& Item, bool Star) {
  if (VisibleColumns.Contains(LinkNo)) {
    // The same column twice: a second link reads what the first one reads.
    TZDRFieldLink copy = Links[static_cast<size_t>(LinkNo)];
    if (copy.OwnsExpression) {
      // The copy must not own the expression. If link 2 owns it and is chosen again as link 5,
      // link 5 points to this operator and field 2, so that reading 5 goes on to read 2, which
      // evaluates the expression.
      copy.OwnsExpression = false;
      copy.Expression = nullptr;
      copy.SourceDataSet = nullptr;
      copy.SourceOperator = this;
      copy.SourceFieldNo = LinkNo;
    }
    // Adding can move the array, which is why the link was copied by value above and the reference
    // below is taken only afterwards.
    LinkNo = AddLink(copy);
  }
  VisibleColumns.Append(LinkNo);
  TZDRFieldLink& l = Links[static_cast<size_t>(LinkNo)];
  // A column from "*" without an alias keeps the display name it has; SetSelectList fills in an
  // empty one from Name.
  if (!Item.Alias.empty())
    l.DisplayName = Item.Alias;
  else if (!Star)
    l.DisplayName = Item.FieldName;
  return LinkNo;
}

void TZDRAO::SetSelectList(TZDRSelectListItem* Items, Integer HighIndex, bool Distinct) {
  // HighIndex is the index of the last item, so -1 means an empty list, which is treated as "*".
  // The matches go straight into VisibleColumns.
  if (HighIndex < 0 || Items == nullptr) {
    FindFields(u"*", WideString(), false, &VisibleColumns, true);
  } else {
    for (Integer i = 0; i <= HighIndex; ++i) {
      TZDRSelectListItem& item = Items[i];
      if (item.IsExpression && item.Expression) {
        // The expression moves out of the caller's item into this operator, which leaves the item
        // without one. It is bound to this operator before its type, size and precision are asked
        // for.
        TZDRExpression* expression = AdoptExpression(std::move(item.Expression));
        BindExpression(*expression);
        TZDRFieldLink l;
        l.Name = item.Alias.empty() ? AnsiToWide(MakeUniqueName("Expr")) : item.Alias;
        l.DisplayName = l.Name;
        l.InitialName = l.Name;
        l.FieldType = expression->GetResultFieldType();
        l.Size = expression->GetResultSize();
        l.Precision = expression->GetResultPrecision();
        // A computed BLOB has no source column whose storage settings could be copied, as
        // LinkToChild does, so they are set here.
        if (IsBLOBAdvancedType(l.FieldType)) {
          l.BlobCompressionAlgorithm = 0;
          l.BlobCompressionMode = 0;
          l.BlobBlockSize = BLOBBlockSizeLevel0.load();
        }
        l.SourceOperator = this;
        l.OwnsExpression = true;
        l.Expression = expression;
        l.IsAggregated = expression->IsAggregated();
        HasExpressionColumns = true;
        if (l.IsAggregated) HasAggregates = true;
        VisibleColumns.Append(AddLink(l));
        continue;
      }
      const WideString name = item.AllFields ? WideString(u"*") : item.FieldName;
      TZDRIntegerArray matches(0, 1, 100);
      // Both tests are needed: the count can include a child's column that no link here reads, and
      // then there is nothing to select.
      if (FindFields(name, item.TableName, false, &matches, true) == 0 || matches.Count() == 0)
        throw EZDRException::CreateFmt(10305, u"Cannot find field %s", name);
      if (!item.AllFields) {
        // When a name fits several columns the first one found is used, which means the left
        // child's before the right child's.
        AddSelectColumn(matches[0], item, false);
        continue;
      }
      for (Integer m = 0; m < matches.Count(); ++m) {
        // Next to other items "*" leaves out expression links, so that in a list of an expression
        // followed by "*" the expression does not appear twice. With "*" as the only item they are
        // included.
        if (HighIndex >= 1 && Links[static_cast<size_t>(matches[m])].OwnsExpression) continue;
        AddSelectColumn(matches[m], item, true);
      }
    }
  }
  for (Integer i = 0; i < VisibleColumns.Count(); ++i) {
    TZDRFieldLink& l = Links[static_cast<size_t>(VisibleColumns[i])];
    if (l.DisplayName.empty()) l.DisplayName = l.Name;
  }
  if (Distinct) RequestDistinct();
  SelectCount = VisibleColumns.Count();
}

// ---- values ------------------------------------------------------------------------------

void TZDRAO::GetFieldValue(TZDRVariant& Value, Integer FieldNo, bool AllowHidden, bool ReadFlag) {
  // Two short paths serve the common reads. What they do not cover goes on below: expressions,
  // aggregate-only rows, hidden or broken links, and columns of a side that has no row.
  TZDRFieldLink& l = Link(FieldNo, 10307);
  // The usual read, a visible column of a dataset: the dataset sets the
  // whole value (type, null, bytes), so it is not made null first.
  if (l.SourceDataSet != nullptr && !l.OwnsExpression && !AggregatesOnly && (AllowHidden || !l.Hidden)) {
    // The third argument is false only when EmitReadsInPlace is set and the dataset is not this
    // operator's own result.
    l.SourceDataSet->GetFieldVariant(Value, l.SourceFieldNo, !EmitReadsInPlace || l.SourceDataSet == ResultDataSet,
                                     false);
    return;
  }
  // A column a join passes on from a side that has a row: the child sets
  // the whole value on every path, so it is not made null here first (a
  // column of a statement's first table passes every join above it).
  if (l.SourceOperator != nullptr && l.SourceDataSet == nullptr && !l.OwnsExpression && !AggregatesOnly &&
      (AllowHidden || !l.Hidden) && !(LeftIsNull && l.SourceOperator == Left.get()) &&
      !(RightIsNull && l.SourceOperator == Right.get())) {
    l.SourceOperator->GetFieldValue(Value, l.SourceFieldNo, AllowHidden, ReadFlag);
    return;
  }
  // Sets a null of the column's type first, so that the early returns below leave a proper null
  // behind: a plain column in an aggregates-only row, a link whose expression is missing, or a
  // join side without a row.
  Value.SetNull(AdvancedTypeToFieldType(l.FieldType));
  if (AggregatesOnly && !l.IsAggregated) return;
  // After this check a link without expression and dataset is sure to have a source operator,
  // which the last line of the method depends on.
  if (!l.OwnsExpression && l.SourceDataSet == nullptr && l.SourceOperator == nullptr)
    throw EZDRException::CreateFmt(10309, u"Invalid field link: table name = %s, FieldNo = %d", TableName, FieldNo);
  if (!AllowHidden && l.Hidden)
    throw EZDRException::CreateFmt(
        10310, u"Cannot access hidden field: table name = %s, field name = %s, display name = %s, FieldNo = %d",
        TableName, l.Name, l.DisplayName, FieldNo);
  if (l.OwnsExpression) {
    if (l.Expression == nullptr) return;
    const TZDRVariant* result = l.Expression->GetResult(true);
    if (result != nullptr) Value.Assign(*result, true);
    return;
  }
  // Only an aggregated column in an aggregates-only row gets here; other permitted dataset reads
  // have returned above.
  if (l.SourceDataSet != nullptr) {
    l.SourceDataSet->GetFieldVariant(Value, l.SourceFieldNo, !EmitReadsInPlace || l.SourceDataSet == ResultDataSet,
                                     false);
    return;
  }
  // The child of a side without a row must not be asked, as it could answer with values of a row
  // that does not belong to this one; the null set above stands.
  if ((LeftIsNull && l.SourceOperator == Left.get()) || (RightIsNull && l.SourceOperator == Right.get())) return;
  l.SourceOperator->GetFieldValue(Value, l.SourceFieldNo, AllowHidden, ReadFlag);
}

// ---- locks -------------------------------------------------------------------------------

void TZDRAO::LockTables(Byte LockType) {
  // Nothing is locked at this level itself; the request goes down the tree, left before right, and
  // UnlockTables takes the same way.
  if (Left) Left->LockTables(LockType);
  if (Right) Right->LockTables(LockType);
}

void TZDRAO::UnlockTables() {
  if (Left) Left->UnlockTables();
  if (Right) Right->UnlockTables();
}
