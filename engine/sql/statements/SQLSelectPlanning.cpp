// Planning a query (part of the SQLSelect unit): a parsed SELECT becomes a
// tree of operators, table operators at the leaves, joins above them, then
// grouping, the row range, the projection and ORDER BY at the root, and a
// query expression one set operator per UNION, EXCEPT or INTERSECT over
// the trees of its SELECTs.
//
// Conditions are pushed conjunct by conjunct to the lowest operator that has
// all their fields, and equalities between the two sides of a join become
// its key columns. Outer joins keep the rows of their preserved side: an ON
// conjunct only filters the null-extended side, or decides whether a pair
// matches; it never drops a preserved row. And a WHERE equality never
// becomes an outer join's key, since WHERE filters the joined rows.
#include <memory>

#include "engine/foundations/WideStringList.h"
#include "engine/foundations/ZDRException.h"
#include "engine/sql/ConditionAnalysis.h"
#include "engine/sql/ExprNodeSubQuery.h"
#include "engine/sql/Expression.h"
#include "engine/sql/algebra/ZDRAOGroupBy.h"
#include "engine/sql/algebra/ZDRAOJoin.h"
#include "engine/sql/algebra/ZDRAOTable.h"
#include "engine/sql/algebra/ZDRAOUnion.h"
#include "engine/sql/statements/SQLSelect.h"
#include "platform/db/Params.h"

namespace {

constexpr const char* kConditionNotApplicable = "Search condition is not applicable";

bool IsOuterJoin(Byte JoinType) {
  return JoinType == TZDRTableReference::jtLeft || JoinType == TZDRTableReference::jtRight ||
         JoinType == TZDRTableReference::jtFull;
}

// Equalities are taken in the order they were written, so "b.x = a.y" puts
// the right side's column first; each pair is set left column first.
void OrderKeyPairs(TZDRAO& Left, TZDRFields& LeftKeys, TZDRFields& RightKeys) {
  for (Integer i = 0; i < LeftKeys.Count(); ++i) {
    TZDRSelectListItem& first = LeftKeys.Items(i);
    if (Left.FindFields(first.FieldName, first.TableName, true, nullptr, false) != 0) continue;
    TZDRSelectListItem& second = RightKeys.Items(i);
    std::swap(first.TableName, second.TableName);
    std::swap(first.FieldName, second.FieldName);
  }
}

void TakeJoinKeys(TZDRExpression* Condition, TZDRAO& Left, TZDRAO& Right, TZDRFields& LeftKeys,
                  TZDRFields& RightKeys) {
  if (Condition == nullptr || Condition->IsEmpty()) return;
  TZDRFields first, second;
  ExtractJoinFields(*Condition, &Left, &Right, first, second);
  OrderKeyPairs(Left, first, second);
  for (Integer i = 0; i < first.Count(); ++i) {
    LeftKeys.Add(std::move(first.Items(i)));
    RightKeys.Add(std::move(second.Items(i)));
  }
}

bool SameName(const WideString& A, const WideString& B) { return ZDRWideUpperCase(A) == ZDRWideUpperCase(B); }

bool Contains(const std::vector<WideString>& Names, const WideString& Name) {
  for (const WideString& n : Names)
    if (SameName(n, Name)) return true;
  return false;
}

// The names the FROM entry declares: a table's or derived table's alias, or
// the table's name without one.
void DeclaredNames(const TZDRTableReference& Entry, std::vector<WideString>& Names) {
  if (Entry.Kind == TZDRTableReference::rkJoin) {
    if (Entry.Left) DeclaredNames(*Entry.Left, Names);
    if (Entry.Right) DeclaredNames(*Entry.Right, Names);
    return;
  }
  Names.push_back(Entry.Alias.empty() ? Entry.TableName : Entry.Alias);
}

template <class TVisit>
void VisitNodes(TZDRExprNode* Node, TVisit& Visit) {
  if (Node == nullptr) return;
  Visit(*Node);
  for (auto& child : Node->Children) VisitNodes(child.get(), Visit);
}

template <class TVisit>
void VisitOnConditions(TZDRTableReference& Entry, TVisit& Visit) {
  if (Entry.OnCondition) VisitNodes(Entry.OnCondition->Root.get(), Visit);
  if (Entry.Left) VisitOnConditions(*Entry.Left, Visit);
  if (Entry.Right) VisitOnConditions(*Entry.Right, Visit);
}

[[noreturn]] void RaiseCorrelated(const WideString& TableName, const WideString& FieldName) {
  throw EZDRException::CreateFmt(ZDRErrorCorrelatedSubQuery,
                                 u"Error - column '%s.%s' of a sub-query names a table of the outer query; a "
                                 u"sub-query cannot read the outer query's rows",
                                 TableName, FieldName);
}

}  // namespace

// ---- TZDRSQLSelect -----------------------------------------------------------------

template <class TVisit>
void TZDRSQLSelect::VisitExpressionNodes(TVisit& Visit) {
  for (Integer i = 0; i < SelectList.Count(); ++i)
    if (SelectList.Items(i).Expression) VisitNodes(SelectList.Items(i).Expression->Root.get(), Visit);
  for (auto& entry : TableRefs) VisitOnConditions(*entry, Visit);
  if (Where) VisitNodes(Where->Root.get(), Visit);
  if (Having) VisitNodes(Having->Root.get(), Visit);
}

void TZDRSQLSelect::CheckOuterReferences() {
  const std::vector<WideString>& outer = DatabaseParams.OuterTableNames;
  std::vector<WideString> declared;
  for (const auto& entry : TableRefs) DeclaredNames(*entry, declared);
  if (!outer.empty()) {
    // A qualifier the sub-query's FROM does not declare but an outer query
    // does would otherwise bind to a row of the sub-query's own tables.
    const auto check = [&](const WideString& TableName, const WideString& FieldName) {
      if (!TableName.empty() && Contains(outer, TableName) && !Contains(declared, TableName))
        RaiseCorrelated(TableName, FieldName);
    };
    const auto visitField = [&](TZDRExprNode& Node) {
      if (auto* field = dynamic_cast<TZDRExprNodeField*>(&Node)) check(field->TableName, field->FieldName);
    };
    for (Integer i = 0; i < SelectList.Count(); ++i)
      check(SelectList.Items(i).TableName, SelectList.Items(i).FieldName);
    for (Integer i = 0; i < GroupBy.Count(); ++i) check(GroupBy.Items(i).TableName, GroupBy.Items(i).FieldName);
    for (const TZDRSortKey& sortKey : SortKeys) check(sortKey.TableName, sortKey.FieldName);
    VisitExpressionNodes(visitField);
  }
  // The sub-queries of this SELECT learn its tables and those around it.
  std::vector<WideString> names = declared;
  names.insert(names.end(), outer.begin(), outer.end());
  const auto visitSubQuery = [&](TZDRExprNode& Node) {
    if (auto* subQuery = dynamic_cast<TZDRExprNodeSubQuery*>(&Node)) subQuery->OuterTableNames = names;
  };
  VisitExpressionNodes(visitSubQuery);
}

std::unique_ptr<TZDRAO> TZDRSQLSelect::BuildTableReference(TZDRTableReference& Entry, TZDRLocalSession* Session,
                                                           TZDRSQLParams* Params) {
  if (Entry.Kind == TZDRTableReference::rkTable || Entry.Kind == TZDRTableReference::rkDerivedTable) {
    const AnsiString database = Entry.DatabaseName.empty() ? GetDatabaseName() : Entry.DatabaseName;
    auto table = std::make_unique<TZDRAOTable>(Session, Entry.IsTableList, RequestLive, Entry.InMemory,
                                               Entry.SubQueryParams.get(), Entry.SubQuerySQL, Entry.Alias,
                                               Entry.TableName, Entry.SessionName, database, Params);
    Entry.SubQueryParams.reset();
    return table;
  }
  if (Entry.Kind != TZDRTableReference::rkJoin || !Entry.Left || !Entry.Right) return nullptr;
  std::unique_ptr<TZDRAO> left = BuildTableReference(*Entry.Left, Session, Params);
  std::unique_ptr<TZDRAO> right = BuildTableReference(*Entry.Right, Session, Params);
  if (!left || !right) return nullptr;
  const bool outer = IsOuterJoin(Entry.JoinType);
  TZDRFields leftKeys, rightKeys;
  if (!Entry.Natural && Entry.JoinType != TZDRTableReference::jtCross) {
    if (Entry.UsingColumns) {
      for (Integer i = 0; i < Entry.UsingColumns->Count(); ++i) {
        TZDRSelectListItem l, r;
        l.TableName = Entry.Left->TableName;
        r.TableName = Entry.Right->TableName;
        l.FieldName = r.FieldName = Entry.UsingColumns->Get(i);
        leftKeys.Add(std::move(l));
        rightKeys.Add(std::move(r));
      }
    } else {
      TakeJoinKeys(Entry.OnCondition.get(), *left, *right, leftKeys, rightKeys);
      if (!outer) TakeJoinKeys(Where.get(), *left, *right, leftKeys, rightKeys);
    }
  }
  auto join = std::make_unique<TZDRAOJoin>(Session, &rightKeys, &leftKeys, Entry.Natural, Entry.JoinType,
                                           std::move(right), std::move(left), Params);
  if (Entry.OnCondition && !Entry.OnCondition->IsEmpty()) {
    TZDRExpression& on = *Entry.OnCondition;
    if (!outer) {
      PushDownConditions(on, join.get(), false, true);
    } else {
      // Only the null-extended side may be filtered before the join; the
      // rest decides which pairs match.
      if (Entry.JoinType == TZDRTableReference::jtLeft) PushDownConditions(on, join->Right.get(), false, false);
      if (Entry.JoinType == TZDRTableReference::jtRight) PushDownConditions(on, join->Left.get(), false, false);
      if (!on.IsEmpty()) {
        PushDownConditions(on, join.get(), true, false);
        join->SetMatchCondition(join->TakeCondition());
      }
    }
    if (!on.IsEmpty()) throw EZDRException(12230, kConditionNotApplicable);
  }
  Entry.OnCondition.reset();
  return join;
}

std::unique_ptr<TZDRAO> TZDRSQLSelect::BuildAlgebra(TZDRLocalSession* Session, TZDRSQLParams* Params) {
  CheckOuterReferences();
  std::unique_ptr<TZDRAO> root;
  try {
    // 1, 2: the FROM entries, each further one joined to the tree so far.
    for (auto& entry : TableRefs) {
      std::unique_ptr<TZDRAO> next = BuildTableReference(*entry, Session, Params);
      if (!next) continue;
      if (!root) {
        root = std::move(next);
        continue;
      }
      TZDRFields leftKeys, rightKeys;
      TakeJoinKeys(Where.get(), *root, *next, leftKeys, rightKeys);
      const Byte kind = leftKeys.Count() > 0 ? jkInner : jkCross;
      root = std::make_unique<TZDRAOJoin>(Session, &rightKeys, &leftKeys, false, kind, std::move(next),
                                          std::move(root), Params);
    }
  } catch (...) {
    root.reset();
    SelectList.Clear();
    throw;
  }
  if (!root) throw EZDRException::CreateFmt(30184, "Token '%s' expected, but '%s' found at line %d, column %d",
                                            AnsiString("FROM"), WideString(), 0, 0);
  // 3: grouping.
  bool grouping = GroupBy.Count() > 0;
  if (!grouping && !SelectAll)
    for (Integer i = 0; i < SelectList.Count() && !grouping; ++i) {
      const TZDRSelectListItem& item = SelectList.Items(i);
      if (item.IsExpression && item.Expression && item.Expression->IsAggregated()) grouping = true;
    }
  // 4: WHERE, first pass.
  if (Where) PushDownConditions(*Where, root.get(), false, false);
  // 5 .. 9: grouping, row range, projection, HAVING, ORDER BY.
  if (grouping) root = std::make_unique<TZDRAOGroupBy>(Session, &GroupBy, std::move(root), Params);
  if (TopCount >= 0) root->SetTop(TopStart, TopCount);
  root->SetSelectList(SelectAll ? nullptr : SelectList.Data(), SelectAll ? -1 : SelectList.Count() - 1, Distinct);
  if (grouping && Having && !Having->IsEmpty()) {
    root->SetCondition(std::move(Having));
  } else if (Having && !Having->IsEmpty()) {
    // Without grouping every row is its own group: HAVING filters the rows.
    PushDownConditions(*Having, root.get(), true, false);
    if (!Having->IsEmpty()) {
      Having->CheckNoFieldReferences();
      throw EZDRException(30144, kConditionNotApplicable);
    }
  }
  ApplyOrderBy(*root);
  // 10: WHERE, second pass, with the whole tree in place.
  if (Where && !Where->IsEmpty()) {
    PushDownConditions(*Where, root.get(), false, false);
    if (!Where->IsEmpty()) {
      Where->CheckNoFieldReferences();
      throw EZDRException(30144, kConditionNotApplicable);
    }
  }
  return root;
}

// ---- TZDRSQLUnion ------------------------------------------------------------------

std::unique_ptr<TZDRAO> TZDRSQLUnion::BuildNode(TZDRQueryExprNode& Node, TZDRLocalSession* Session,
                                                TZDRSQLParams* Params) {
  if (Node.Kind == TZDRQueryExprNode::qkOperand) {
    if (!Node.Select) throw EZDRException(30194, "Error - query expression without a SELECT");
    // The operand plans with the statement's live request.
    Node.Select->RequestLive = RequestLive;
    return Node.Select->BuildAlgebra(Session, Params);
  }
  std::unique_ptr<TZDRAO> left = BuildNode(*Node.Left, Session, Params);
  std::unique_ptr<TZDRAO> right = BuildNode(*Node.Right, Session, Params);
  Byte kind = skUnion;
  if (Node.Kind == TZDRQueryExprNode::qkIntersect) kind = skIntersect;
  if (Node.Kind == TZDRQueryExprNode::qkExcept) kind = skExcept;
  std::unique_ptr<TZDRFields> columns;
  if (Node.CorrespondingColumns && Node.CorrespondingColumns->Count() > 0) {
    columns = std::make_unique<TZDRFields>();
    for (Integer i = 0; i < Node.CorrespondingColumns->Count(); ++i) {
      TZDRSelectListItem item;
      item.FieldName = Node.CorrespondingColumns->Get(i);
      columns->Add(std::move(item));
    }
  }
  return std::make_unique<TZDRAOUnion>(Session, columns.get(), !Node.All, Node.Corresponding, kind, std::move(right),
                                       std::move(left), Params);
}

std::unique_ptr<TZDRAO> TZDRSQLUnion::BuildAlgebra(TZDRLocalSession* Session, TZDRSQLParams* Params) {
  if (!ExprRoot) throw EZDRException(30194, "Error - query expression without a SELECT");
  std::unique_ptr<TZDRAO> root = BuildNode(*ExprRoot, Session, Params);
  ApplyOrderBy(*root);
  return root;
}
