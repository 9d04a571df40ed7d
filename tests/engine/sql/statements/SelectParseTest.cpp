// The query grammar: what a SELECT, its FROM entries, joins, conditions and
// ORDER BY become, how set operations nest, the errors of each rule, and the
// deep copies that stored functions run.
#include <gtest/gtest.h>

#include <string>

#include "StatementTestSupport.h"
#include "engine/foundations/WideStringList.h"
#include "engine/sql/Expression.h"
#include "engine/sql/statements/SQLSelect.h"
#include "platform/db/Params.h"
#include "tests/engine/sql/ExprTreeDump.h"

namespace {

// Parses query texts and compares the resulting trees with expected fields or with compact texts.
// ParseAs gives the typed statement and OnlySelect unwraps the SELECT of a query without set
// operations. DumpReference and DumpQuery flatten joins and set operations into strings, so that
// one comparison covers shape, kinds and conditions together. Refused texts go through ParseError,
// which gives the native error code, or -1 when the text parses. The tests build their own
// statements and share no state, so they can run in any order.
std::string N(const WideString& s) { return WideToAnsi(s); }

// The query's only SELECT.
TZDRSQLSelect& OnlySelect(TZDRSQLUnion& query) {
  // Even a lone SELECT sits in an operand node, so the kind of the root tells it from a set
  // operation. A fatal ASSERT needs a function returning void, hence the EXPECT here.
  EXPECT_EQ(query.ExprRoot->Kind, TZDRQueryExprNode::qkOperand);
  return *query.ExprRoot->Select;
}

// A compact text of a FROM entry: tables by name, joins with their kind.
std::string DumpReference(const TZDRTableReference& r) {
  // Tables and derived tables end the recursion; the default branch takes any other kind for a
  // join and needs both Left and Right to be set. The text a JOIN b ON a.x = b.x comes out as
  // INNER(a,b ON =(a.x,b.x)).
  switch (r.Kind) {
    case TZDRTableReference::rkTable:
      return N(r.TableName) + (r.Alias.empty() ? "" : " " + N(r.Alias));
    case TZDRTableReference::rkDerivedTable:
      return "[" + N(r.SubQuerySQL) + "]" + (r.Alias.empty() ? "" : " " + N(r.Alias));
    default: {
      // Indexed by JoinType, so the order must follow the numbers of the join kinds, from 0 for
      // CROSS to 4 for FULL. Natural is a flag beside the kind and becomes a prefix, as in NATURAL
      // RIGHT.
      const char* kinds[] = {"CROSS", "INNER", "LEFT", "RIGHT", "FULL"};
      std::string text = std::string(r.Natural ? "NATURAL " : "") + kinds[r.JoinType] + "(" +
                         DumpReference(*r.Left) + "," + DumpReference(*r.Right);
      if (r.OnCondition) text += " ON " + DumpTree(r.OnCondition->Root.get());
      // The columns follow in written order, parted by blanks: USING (x, y) gives " USING x y"
      // before the closing parenthesis.
      if (r.UsingColumns) {
        text += " USING";
        for (Integer i = 0; i < r.UsingColumns->Count(); ++i) text += " " + N(r.UsingColumns->Get(i));
      }
      return text + ")";
    }
  }
}

// A compact text of a query expression: operands by their first table.
std::string DumpQuery(const TZDRQueryExprNode& node) {
  // A SELECT is shown by its first FROM entry alone, so queries compared this way need a different
  // first table in each operand. A SELECT without tables makes at(0) throw.
  if (node.Kind == TZDRQueryExprNode::qkOperand) return DumpReference(*node.Select->TableRefs.at(0));
  // Indexed by Kind. The first slot stays empty because set operations count from 1 and operands
  // have returned already.
  const char* names[] = {"", "UNION", "EXCEPT", "INTERSECT"};
  return std::string(names[node.Kind]) + (node.All ? " ALL" : "") + "(" + DumpQuery(*node.Left) + "," +
         DumpQuery(*node.Right) + ")";
}

TEST(SelectParseTest, AStarSelectReadsItsTableAndNothingElse) {
  auto query = ParseAs<TZDRSQLUnion>("SELECT * FROM Contacts");
  ASSERT_TRUE(query);
  TZDRSQLSelect& select = OnlySelect(*query);
  EXPECT_TRUE(select.SelectAll);
  EXPECT_EQ(select.SelectCount(), 0);
  // A lone star sets SelectAll and adds no item, which is why the select list counts 0 here. An
  // absent TOP shows as -1, not as 0.
  ASSERT_EQ(select.TableRefCount(), 1);
  EXPECT_EQ(select.TableRefs[0]->Kind, TZDRTableReference::rkTable);
  EXPECT_EQ(select.TableRefs[0]->TableName, u"Contacts");
  EXPECT_FALSE(select.Distinct);
  EXPECT_EQ(select.TopCount, -1);
  EXPECT_EQ(select.Where, nullptr);
  EXPECT_FALSE(query->HasSetOperation);
  EXPECT_TRUE(query->IntoTableName.empty());
}

TEST(SelectParseTest, TheSelectListKeepsFieldsStarsExpressionsAndAliases) {
  // The comma after 10 belongs to TOP: 10 is the count, 5 the start, and the list begins at a
  // without a comma before it. That leaves five items: a, t.b, t.*, 1 + 2 and [x y].
  auto query = ParseAs<TZDRSQLUnion>("SELECT DISTINCT TOP 10, 5 a, t.b AS bb, t.*, 1 + 2 sum3, [x y] \"q\" FROM t");
  ASSERT_TRUE(query);
  TZDRSQLSelect& select = OnlySelect(*query);
  EXPECT_TRUE(select.Distinct);
  EXPECT_EQ(select.TopCount, 10);
  EXPECT_EQ(select.TopStart, 5);
  EXPECT_FALSE(select.SelectAll);
  ASSERT_EQ(select.SelectCount(), 5);
  EXPECT_EQ(select.SelectList.Items(0).FieldName, u"a");
  EXPECT_TRUE(select.SelectList.Items(0).Alias.empty());
  EXPECT_EQ(select.SelectList.Items(1).TableName, u"t");
  EXPECT_EQ(select.SelectList.Items(1).FieldName, u"b");
  EXPECT_EQ(select.SelectList.Items(1).Alias, u"bb");
  EXPECT_EQ(select.SelectList.Items(2).TableName, u"t");
  // A star with a table name stays an item of the list, marked by AllFields, while SelectAll
  // remains false.
  EXPECT_EQ(select.SelectList.Items(2).AllFields, 1);
  EXPECT_EQ(select.SelectList.Items(3).IsExpression, 1);
  EXPECT_EQ(select.SelectList.Items(3).Alias, u"sum3");
  ASSERT_NE(select.SelectList.Items(3).Expression, nullptr);
  // The expression has nothing but constants, so it can be evaluated without an open table. The
  // value 3 shows that the tree under the item is complete, not just marked as an expression.
  EXPECT_EQ(select.SelectList.Items(3).Expression->GetResult(true)->GetAsInt64(), 3);
  EXPECT_EQ(select.SelectList.Items(4).FieldName, u"x y");
  EXPECT_EQ(select.SelectList.Items(4).Alias, u"q");
}

TEST(SelectParseTest, AllIsTheDefaultAndTopWithoutStartLeavesItUnset) {
  auto query = ParseAs<TZDRSQLUnion>("SELECT ALL TOP 3 a FROM t");
  ASSERT_TRUE(query);
  EXPECT_FALSE(OnlySelect(*query).Distinct);
  EXPECT_EQ(OnlySelect(*query).TopCount, 3);
  // -1 stands for a start that was not written, just as it does for a missing count.
  EXPECT_EQ(OnlySelect(*query).TopStart, -1);
}

TEST(SelectParseTest, FromEntriesTakeDatabasesMemoryAndAliases) {
  // MEMORY stands before the table name without a dot, yet it is recorded twice: as the InMemory
  // flag and as the database name. The aliases x and y show that AS may be left out.
  auto query = ParseAs<TZDRSQLUnion>("SELECT * FROM t1, other.t2 x, MEMORY m AS y, [Odd Name]");
  ASSERT_TRUE(query);
  TZDRSQLSelect& select = OnlySelect(*query);
  ASSERT_EQ(select.TableRefCount(), 4);
  EXPECT_EQ(select.TableRefs[0]->TableName, u"t1");
  EXPECT_FALSE(select.TableRefs[0]->InMemory);
  EXPECT_EQ(select.TableRefs[1]->DatabaseName, "other");
  EXPECT_EQ(select.TableRefs[1]->TableName, u"t2");
  EXPECT_EQ(select.TableRefs[1]->Alias, u"x");
  EXPECT_TRUE(select.TableRefs[2]->InMemory);
  EXPECT_EQ(select.TableRefs[2]->DatabaseName, "MEMORY");
  EXPECT_EQ(select.TableRefs[2]->TableName, u"m");
  EXPECT_EQ(select.TableRefs[2]->Alias, u"y");
  EXPECT_EQ(select.TableRefs[3]->TableName, u"Odd Name");
}

TEST(SelectParseTest, TheQueryDescriptorNamesTheDatabaseOfUnqualifiedTables) {
  TZDRSQLDatabaseParams descriptor;
  descriptor.Valid = true;
  descriptor.DatabaseName = "Main";
  descriptor.SessionName = "S1";
  // The descriptor supplies database and session for a, which names none. The written qualifier of
  // b wins over it.
  auto query = ParseAs<TZDRSQLUnion>("SELECT * FROM a, other.b", nullptr, &descriptor);
  ASSERT_TRUE(query);
  TZDRSQLSelect& select = OnlySelect(*query);
  EXPECT_EQ(select.TableRefs[0]->DatabaseName, "Main");
  EXPECT_EQ(select.TableRefs[0]->SessionName, "S1");
  EXPECT_EQ(select.TableRefs[1]->DatabaseName, "other");
}

TEST(SelectParseTest, JoinsGrowToTheLeftWithTheirKindsAndConditions) {
  // Every join takes the tree built so far as its left operand, so a JOIN b ends up innermost and
  // the join with g at the root. OUTER leaves no trace in the kind, and the CROSS and NATURAL
  // joins carry no condition.
  auto query = ParseAs<TZDRSQLUnion>(
      "SELECT * FROM a JOIN b ON a.x = b.x LEFT OUTER JOIN c USING (x, y) CROSS JOIN d "
      "NATURAL RIGHT JOIN e FULL JOIN f ON 1 = 1 INNER JOIN g ON a.z > 2");
  ASSERT_TRUE(query);
  TZDRSQLSelect& select = OnlySelect(*query);
  // Commas make FROM entries, joins do not: seven tables here form a single entry.
  ASSERT_EQ(select.TableRefCount(), 1);
  EXPECT_EQ(DumpReference(*select.TableRefs[0]),
            "INNER(FULL(NATURAL RIGHT(CROSS(LEFT(INNER(a,b ON =(a.x,b.x)),c USING x y),d),e),f ON =(1,1)),g ON "
            ">(a.z,2))");
}

TEST(SelectParseTest, ParenthesisedReferencesNest) {
  // The parenthesised join becomes the left operand as a whole. Parentheses around the single
  // table c add no node of their own.
  auto query = ParseAs<TZDRSQLUnion>("SELECT * FROM (a JOIN b ON a.k = b.k) LEFT JOIN (c) ON c.k = a.k");
  ASSERT_TRUE(query);
  EXPECT_EQ(DumpReference(*OnlySelect(*query).TableRefs[0]), "LEFT(INNER(a,b ON =(a.k,b.k)),c ON =(c.k,a.k))");
}

TEST(SelectParseTest, ADerivedTableKeepsItsTextAndACopyOfTheQueryParameters) {
  TParams queryParams;
  queryParams.CreateParam(ftInteger, "p", ptInput);
  TZDRSQLDatabaseParams descriptor;
  descriptor.Valid = true;
  descriptor.QueryParams = &queryParams;
  auto query = ParseAs<TZDRSQLUnion>("SELECT * FROM (SELECT a, 'it''s' FROM [t x] WHERE (b > :p)) AS d, e",
                                     nullptr, &descriptor);
  ASSERT_TRUE(query);
  TZDRSQLSelect& select = OnlySelect(*query);
  ASSERT_EQ(select.TableRefCount(), 2);
  const TZDRTableReference& derived = *select.TableRefs[0];
  EXPECT_EQ(derived.Kind, TZDRTableReference::rkDerivedTable);
  // The text is put together from the tokens again, not cut from the source: blanks surround
  // commas and parentheses, the name with a blank gets its brackets back, and the quote inside the
  // string is doubled. The parameter name comes out quoted after its colon.
  EXPECT_EQ(N(derived.SubQuerySQL), "SELECT a , 'it''s' FROM [t x] WHERE ( b > :'p' )");
  EXPECT_EQ(derived.Alias, u"d");
  ASSERT_NE(derived.SubQueryParams, nullptr);
  ASSERT_EQ(derived.SubQueryParams->Count(), 1);
  // The parameters must be a separate object; with the same pointer, later changes to the caller's
  // list would reach into the parsed statement.
  EXPECT_NE(derived.SubQueryParams.get(), &queryParams);
  EXPECT_EQ(select.TableRefs[1]->TableName, u"e");
}

TEST(SelectParseTest, ADerivedTableTextReadsBackAsTheSameQuery) {
  // The names need quoting to survive the round trip: one holds a blank, the other a closing
  // bracket, written doubled inside brackets. The double-quoted "x" is a string in this condition,
  // though the same marks give an alias in a select list.
  auto query = ParseAs<TZDRSQLUnion>("SELECT * FROM (SELECT `b q`, [c]] d] FROM t WHERE n = \"x\") z");
  ASSERT_TRUE(query);
  const WideString text = OnlySelect(*query).TableRefs[0]->SubQuerySQL;
  auto again = ParseAs<TZDRSQLUnion>(N(text));
  ASSERT_TRUE(again);
  TZDRSQLSelect& select = OnlySelect(*again);
  ASSERT_EQ(select.SelectCount(), 2);
  EXPECT_EQ(select.SelectList.Items(0).FieldName, u"b q");
  EXPECT_EQ(select.SelectList.Items(1).FieldName, u"c] d");
  ASSERT_NE(select.Where, nullptr);
  EXPECT_EQ(DumpTree(select.Where->Root.get()), "=(n,'x')");
}

TEST(SelectParseTest, WhereGroupByHavingAndOrderByAreKept) {
  auto query = ParseAs<TZDRSQLUnion>(
      "SELECT k, UPPER(n) c FROM t WHERE a > 1 AND b = 'x' GROUP BY k, t.m HAVING c > 2 "
      "ORDER BY 2 DESC, t.k ASC NOCASE, z");
  ASSERT_TRUE(query);
  TZDRSQLSelect& select = OnlySelect(*query);
  ASSERT_NE(select.Where, nullptr);
  // The dump writes the operator before its operands, so AND at the root shows that both
  // comparisons bind tighter than AND.
  EXPECT_EQ(DumpTree(select.Where->Root.get()), "AND(>(a,1),=(b,'x'))");
  ASSERT_EQ(select.GroupBy.Count(), 2);
  EXPECT_EQ(select.GroupBy.Items(0).FieldName, u"k");
  EXPECT_EQ(select.GroupBy.Items(1).TableName, u"t");
  EXPECT_EQ(select.GroupBy.Items(1).FieldName, u"m");
  ASSERT_NE(select.Having, nullptr);
  ASSERT_EQ(select.SortSpecCount(), 3);
  // A numeric key is kept as a column number with FieldNo set; a key by name keeps the name and
  // has -1 there, as t.k below shows.
  EXPECT_EQ(select.SortKeys[0].FieldNo, 2);
  EXPECT_TRUE(select.SortKeys[0].Descending);
  EXPECT_EQ(select.SortKeys[1].TableName, u"t");
  EXPECT_EQ(select.SortKeys[1].FieldName, u"k");
  EXPECT_EQ(select.SortKeys[1].FieldNo, -1);
  EXPECT_FALSE(select.SortKeys[1].Descending);
  EXPECT_TRUE(select.SortKeys[1].CaseInsensitive);
  EXPECT_EQ(select.SortKeys[2].FieldName, u"z");
  EXPECT_FALSE(select.SortKeys[2].CaseInsensitive);
}

TEST(SelectParseTest, OrderByIndexNamesTheIndex) {
  auto query = ParseAs<TZDRSQLUnion>("SELECT * FROM t ORDER BY INDEX ByName");
  ASSERT_TRUE(query);
  EXPECT_EQ(OnlySelect(*query).OrderByIndexName, u"ByName");
  // The index name takes the place of sort keys, so the key list must stay empty.
  EXPECT_EQ(OnlySelect(*query).SortSpecCount(), 0);
}

TEST(SelectParseTest, IntoNamesTheDestinationOfTheStatement) {
  auto query = ParseAs<TZDRSQLUnion>("SELECT a INTO MEMORY Res FROM t");
  ASSERT_TRUE(query);
  EXPECT_EQ(query->IntoTableName, u"Res");
  EXPECT_TRUE(query->InMemory);
  // The destination is kept by the statement; the SELECT it was written in must not name a table
  // of its own.
  EXPECT_TRUE(OnlySelect(*query).TableName.empty());
  auto other = ParseAs<TZDRSQLUnion>("SELECT a INTO db2.R FROM t");
  ASSERT_TRUE(other);
  EXPECT_EQ(other->IntoTableName, u"R");
  EXPECT_EQ(other->IntoDatabaseName, "db2");
  EXPECT_FALSE(other->InMemory);
}

TEST(SelectParseTest, GetTablesListsTheTablesSortedByTheColumnGiven) {
  // The command becomes an ordinary query: a star SELECT over one entry marked IsTableList, with
  // the number as its sort key. Without a number the key is column 1.
  auto query = ParseAs<TZDRSQLUnion>("GET TABLES 2");
  ASSERT_TRUE(query);
  TZDRSQLSelect& select = OnlySelect(*query);
  EXPECT_TRUE(select.SelectAll);
  ASSERT_EQ(select.TableRefCount(), 1);
  EXPECT_TRUE(select.TableRefs[0]->IsTableList);
  ASSERT_EQ(select.SortSpecCount(), 1);
  EXPECT_EQ(select.SortKeys[0].FieldNo, 2);
  auto plain = ParseAs<TZDRSQLUnion>("GET TABLES");
  ASSERT_TRUE(plain);
  EXPECT_EQ(OnlySelect(*plain).SortKeys.at(0).FieldNo, 1);
}

TEST(SelectParseTest, IntersectBindsTighterAndChainsGrowToTheLeft) {
  // INTERSECT takes b and c before the first UNION gets its right operand; the rest combine from
  // the left, giving UNION(a,INTERSECT(b,c)) as the left side of the first EXCEPT. MINUS reads as
  // EXCEPT, and the parentheses keep f and g together.
  auto query = ParseAs<TZDRSQLUnion>(
      "SELECT * FROM a UNION SELECT * FROM b INTERSECT SELECT * FROM c EXCEPT SELECT * FROM d "
      "MINUS ALL SELECT * FROM e UNION ALL (SELECT * FROM f UNION SELECT * FROM g) ORDER BY 1");
  ASSERT_TRUE(query);
  EXPECT_TRUE(query->HasSetOperation);
  EXPECT_EQ(DumpQuery(*query->ExprRoot),
            "UNION ALL(EXCEPT ALL(EXCEPT(UNION(a,INTERSECT(b,c)),d),e),UNION(f,g))");
  // The closing ORDER BY sorts the result of the whole expression, so its key sits in the union
  // and not in a SELECT.
  ASSERT_EQ(query->SortSpecCount(), 1);
  EXPECT_EQ(query->SortKeys[0].FieldNo, 1);
}

TEST(SelectParseTest, CorrespondingKeepsItsColumns) {
  auto query = ParseAs<TZDRSQLUnion>("SELECT * FROM a UNION CORRESPONDING BY (x, y) SELECT * FROM b");
  ASSERT_TRUE(query);
  const TZDRQueryExprNode& root = *query->ExprRoot;
  EXPECT_TRUE(root.Corresponding);
  ASSERT_NE(root.CorrespondingColumns, nullptr);
  ASSERT_EQ(root.CorrespondingColumns->Count(), 2);
  EXPECT_EQ(root.CorrespondingColumns->Get(1), u"y");
  // Without BY the flag is still set but there is no column list at all: null rather than an empty
  // list, so code reading the columns must test the pointer first.
  auto plain = ParseAs<TZDRSQLUnion>("SELECT * FROM a INTERSECT CORRESPONDING SELECT * FROM b");
  ASSERT_TRUE(plain);
  EXPECT_TRUE(plain->ExprRoot->Corresponding);
  EXPECT_EQ(plain->ExprRoot->CorrespondingColumns, nullptr);
}

TEST(SelectParseTest, TheIntoOfAUnionOperandIsTheStatementsButNotUnderExcept) {
  // The INTO moves up to the statement even from the right operand of a UNION. Under EXCEPT the
  // statement's destination stays empty, although the INTO stands in the first SELECT there.
  auto query = ParseAs<TZDRSQLUnion>("SELECT * FROM a UNION SELECT * INTO r FROM b");
  ASSERT_TRUE(query);
  EXPECT_EQ(query->IntoTableName, u"r");
  auto except = ParseAs<TZDRSQLUnion>("SELECT * INTO r FROM a EXCEPT SELECT * FROM b");
  ASSERT_TRUE(except);
  EXPECT_TRUE(except->IntoTableName.empty());
}

TEST(SelectParseTest, AliasesOfTheSelectListResolveInConditions) {
  auto query = ParseAs<TZDRSQLUnion>("SELECT t.a AS n, a + 1 AS m FROM t WHERE n > 2 AND m < 3 HAVING n = 1");
  ASSERT_TRUE(query);
  ASSERT_NE(OnlySelect(*query).Where, nullptr);
  // The alias of a plain column is that column; an expression's alias stays a name.
  EXPECT_EQ(DumpTree(OnlySelect(*query).Where->Root.get()), "AND(>(t.a,2),<(m,3))");
  // HAVING resolves aliases just as WHERE does, and it is accepted here without a GROUP BY.
  EXPECT_EQ(DumpTree(OnlySelect(*query).Having->Root.get()), "=(t.a,1)");
  // A star gives no aliases to look up, so n stays the name that was written.
  auto star = ParseAs<TZDRSQLUnion>("SELECT * FROM t WHERE n > 2");
  ASSERT_TRUE(star);
  EXPECT_EQ(DumpTree(OnlySelect(*star).Where->Root.get()), ">(n,2)");
}

TEST(SelectParseTest, EveryRuleRefusesWhatDoesNotContinueIt) {
  // A row holds a text that goes wrong at one point of the grammar and the native error code
  // expected there. Different causes may share a code: TOP x has no number and TOP 99999999999 has
  // one beyond 32 bits, and both give 30158.
  struct TCase {
    const char* Text;
    Integer Code;
  };
  // Many rules tell the end of the text from a wrong token. FROM with nothing after it gives 30161
  // but FROM with a comma 30180; after a first table, a comma at the end gives 30161 and a second
  // comma 30181.
  const TCase cases[] = {
      {"SELECT TOP x a FROM t", 30158},
      {"SELECT TOP 1, x a FROM t", 30159},
      {"SELECT TOP 99999999999 a FROM t", 30158},
      {"SELECT", 30160},
      {"SELECT a AS , b FROM t", 30162},
      {"SELECT a INTO , FROM t", 30165},
      {"SELECT a INTO MEMORY SELECT FROM t", 30231},
      {"SELECT a", 30184},
      {"SELECT a WHERE", 30184},
      {"SELECT a FROM", 30161},
      {"SELECT a FROM ,", 30180},
      {"SELECT a FROM t,", 30161},
      {"SELECT a FROM t, ,", 30181},
      {"SELECT a FROM MEMORY", 30180},
      {"SELECT a FROM db.", 30180},
      {"SELECT a FROM t AS , u", 30177},
      {"SELECT a FROM (SELECT b FROM u) AS ,", 11659},
      {"SELECT a FROM (SELECT b FROM u", 30059},
      {"SELECT a FROM t CROSS", 30161},
      {"SELECT a FROM t CROSS u", 30168},
      {"SELECT a FROM t NATURAL u", 30169},
      {"SELECT a FROM t INNER u", 30170},
      {"SELECT a FROM t LEFT u", 30171},
      {"SELECT a FROM t RIGHT u", 30172},
      {"SELECT a FROM t FULL u", 30173},
      {"SELECT a FROM t LEFT OUTER u", 30174},
      {"SELECT a FROM t LEFT OUTER WHERE", 30175},
      {"SELECT a FROM t JOIN ,", 30176},
      {"SELECT a FROM t JOIN u USING x", 30167},
      {"SELECT a FROM t GROUP a", 30185},
      {"SELECT a FROM t GROUP BY 1 + 2", 10409},
      {"SELECT a FROM t GROUP BY a, ,", 10410},
      {"SELECT a FROM t ORDER a", 30188},
      {"SELECT a FROM t ORDER BY ,", 30187},
      {"SELECT a FROM t ORDER BY a, ,", 30189},
      {"SELECT a FROM t ORDER BY t. ,", 30186},
      {"SELECT a FROM t ORDER BY INDEX ,", 11244},
      {"SELECT a FROM t ORDER BY 99999999999", 30187},
      {"SELECT a FROM t INTO r", 11337},
      {"GET a", 11978},
      {"SELECT * FROM a UNION CORRESPONDING BY x SELECT * FROM b", 30193},
      {"SELECT * FROM a UNION u", 30194},
      {"SELECT * FROM a UNION SELECT * FROM b JOIN c USING (x, )", 10406},
      {"SELECT a FROM t JOIN u USING ()", 10408},
      {"SELECT a FROM t WHER a = 1", ZDRErrorTokensAfterStatement},
      {"SELECT a FROM t x y", ZDRErrorTokensAfterStatement},
      {"SELECT a FROM t ORDER BY a LIMIT 3", ZDRErrorTokensAfterStatement},
  };
  for (const TCase& c : cases) {
    AnsiString message;
    // EXPECT lets the remaining rows run after a mismatch, and the text and message printed with
    // it tell which row failed.
    EXPECT_EQ(ParseError(c.Text, &message), c.Code) << c.Text << ": " << message;
  }
}

TEST(SelectParseTest, TokensLeftAfterTheStatementAreNamedWithTheirPlace) {
  AnsiString message;
  ASSERT_EQ(ParseError("SELECT a FROM t WHER a = 1", &message), ZDRErrorTokensAfterStatement);
  // The misspelt WHER is taken as the alias of t, so the first token that cannot be placed is a,
  // and the message must quote that one.
  EXPECT_NE(message.find("'a'"), AnsiString::npos) << message;
}

TEST(SelectParseTest, AssignCopiesTheWholeTreeDeeply) {
  // The text uses one of each part that a copy must duplicate: a join condition, a derived table,
  // an expression item, WHERE, GROUP BY, HAVING, a set operation and a sort key of the statement.
  auto source = ParseAs<TZDRSQLUnion>(
      "SELECT a, b + 1 s FROM t JOIN u ON t.k = u.k, (SELECT c FROM v) d WHERE a > 5 GROUP BY a HAVING a < 9 "
      "UNION SELECT x, y FROM w ORDER BY 1 DESC");
  ASSERT_TRUE(source);
  std::unique_ptr<TZDRSQLCommand> copy = TZDRSQLCommand::Clone(*source, nullptr, nullptr);
  // The cast to a reference throws when the clone is of another class, so this line also checks
  // the type that Clone made.
  auto& query = dynamic_cast<TZDRSQLUnion&>(*copy);
  EXPECT_TRUE(query.HasSetOperation);
  ASSERT_EQ(query.SortSpecCount(), 1);
  EXPECT_TRUE(query.SortKeys[0].Descending);
  ASSERT_NE(query.ExprRoot, nullptr);
  EXPECT_NE(query.ExprRoot.get(), source->ExprRoot.get());
  const TZDRSQLSelect& first = *query.ExprRoot->Left->Select;
  const TZDRSQLSelect& original = *source->ExprRoot->Left->Select;
  EXPECT_NE(&first, &original);
  ASSERT_EQ(first.SelectCount(), 2);
  // Equal dumps alone would also pass with a shared tree. The differing pointers, here and for the
  // join condition and WHERE below, prove that the copy has nodes of its own.
  EXPECT_NE(first.SelectList.Items(1).Expression.get(), original.SelectList.Items(1).Expression.get());
  ASSERT_EQ(first.TableRefCount(), 2);
  EXPECT_EQ(DumpReference(*first.TableRefs[0]), "INNER(t,u ON =(t.k,u.k))");
  EXPECT_NE(first.TableRefs[0]->OnCondition.get(), original.TableRefs[0]->OnCondition.get());
  EXPECT_EQ(first.TableRefs[1]->SubQuerySQL, original.TableRefs[1]->SubQuerySQL);
  ASSERT_NE(first.Where, nullptr);
  EXPECT_NE(first.Where.get(), original.Where.get());
  EXPECT_EQ(DumpTree(first.Where->Root.get()), DumpTree(original.Where->Root.get()));
  ASSERT_NE(first.Having, nullptr);
  EXPECT_EQ(first.GroupBy.Count(), 1);
  EXPECT_EQ(DumpQuery(*query.ExprRoot), "UNION(INNER(t,u ON =(t.k,u.k)),w)");

  // The copy stands alone once the source is gone.
  source.reset();
  EXPECT_EQ(DumpTree(first.Where->Root.get()), ">(a,5)");
}

TEST(SelectParseTest, AssignRefusesNoSourceAndAnotherClass) {
  auto query = ParseAs<TZDRSQLUnion>("SELECT * FROM t");
  ASSERT_TRUE(query);
  auto drop = ParseStatement("DROP TABLE t");
  EXPECT_EQ(ParseError("SELECT * FROM t"), -1);
  // The exception is caught by hand because its code and message are examined; ADD_FAILURE covers
  // the case that nothing is thrown.
  try {
    query->Assign(nullptr);
    ADD_FAILURE() << "no error";
  } catch (const EZDRException& e) {
    EXPECT_EQ(e.NativeError, 12184);
  }
  try {
    query->Assign(drop.get());
    ADD_FAILURE() << "no error";
  } catch (const EZDRException& e) {
    EXPECT_EQ(e.NativeError, 12185);
    // For a source of another class the message must name that class, here the one of the DROP
    // TABLE statement.
    EXPECT_NE(e.Message().find("TZDRDDLDropTable"), AnsiString::npos) << e.Message();
  }
  // Table references and query nodes check for a missing source themselves, with codes that differ
  // from the statement's 12184.
  TZDRTableReference reference;
  try {
    reference.Assign(nullptr);
    ADD_FAILURE() << "no error";
  } catch (const EZDRException& e) {
    EXPECT_EQ(e.NativeError, 12189);
  }
  TZDRQueryExprNode node;
  try {
    node.Assign(nullptr);
    ADD_FAILURE() << "no error";
  } catch (const EZDRException& e) {
    EXPECT_EQ(e.NativeError, 12194);
  }
}

TEST(SelectParseTest, AQueryWhoseTableCannotBeOpenedKeepsNoTree) {
  auto query = ParseAs<TZDRSQLUnion>("SELECT * FROM t");
  ASSERT_TRUE(query);
  bool readOnly = false;
  // No database: the table operator cannot open t.
  EXPECT_THROW(query->Execute(nullptr, true, nullptr, readOnly, false), EZDRException);
  // A failed Execute must leave neither an operator tree nor a cursor behind, so that nothing half
  // built can be reached through the statement.
  EXPECT_FALSE(query->Root);
  EXPECT_EQ(query->GetResultCursor(), nullptr);
}

}  // namespace
